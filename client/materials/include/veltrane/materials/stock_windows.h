#pragma once
// The Qt side of the stock bills, acceptance, store rooms and count sheets: their registration in
// the window registry, and the levelling dialog "智能调平" (TFrmTZje), made once at start-up.

#include <QDialog>

class QLineEdit;

namespace veltrane::materials {

class TFrmTZje;

class TZjeDialog : public QDialog {
    Q_OBJECT
public:
    explicit TZjeDialog(QWidget* parent = nullptr);
    ~TZjeDialog() override;
    // The three amounts of the rules in the read-only edits.
    void Show(const TFrmTZje& rules);

private:
    QLineEdit *rk_ = nullptr, *ck_ = nullptr, *kt_ = nullptr;
};

// Registers TFrmStockInInfo, TFrmMaterialOut, TFrmMaterialMove, TFrmStockInOut, TFrmMaterialCheck,
// TFrmStoreRoomInfo, TFrmRepStoreDetail and TFrmTZje.
void RegisterStockWindows();

}  // namespace veltrane::materials
