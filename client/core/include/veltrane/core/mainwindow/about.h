#pragma once
// The About box "关于": the program's picture and its version.

#include <QDialog>
#include <QString>

#include <functional>

class QLabel;

namespace veltrane::core {

// The caption of the About box: "内部版本：(V" + the installed version + ") " + the program's own
// version as four numbers ("1.0.0" gives "1.0.0.0").
QString AboutCaption(const QString& softVer, const QString& programVersion);

// Where the installed version comes from (the local update log of the software update); empty
// text when not set.
void SetAboutVersionSource(std::function<QString()> source);

class TFrmAboutX : public QDialog {
    Q_OBJECT
public:
    explicit TFrmAboutX(QWidget* parent = nullptr);
    QLabel* picture() const { return picture_; }

protected:
    void showEvent(QShowEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    QLabel* picture_;
};

// Registers the windows of this layer with the window registry ("TFrmAboutX").
void RegisterCoreWindows();

}  // namespace veltrane::core
