#pragma once
// CellDesign's main window: the sheet widget in design mode with tools for layout, names,
// notes, formulas, styles and page set-up; it writes the file back in the template format.

#include "designer_document.h"
#include "veltrane/sheet/sheet_widget.h"

#include <QMainWindow>
#include <functional>

class QComboBox;
class QFontComboBox;
class QLabel;
class QLineEdit;
class QSpinBox;
class QTabBar;

namespace veltrane::celldesign {

class DesignerWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit DesignerWindow(const QString& programDir, QWidget* parent = nullptr);
    ~DesignerWindow() override;

    sheet::TCellGA& control() { return ga_; }
    DesignerDocument& document() { return doc_; }
    sheet::SheetWidget* sheetWidget() const { return sheet_; }
    QAction* action(const QString& objectName) const;

    bool openFile(const QString& path);
    bool saveFile();

    // How messages reach the user (a warning box unless replaced, as tests do).
    std::function<void(const QString&)> showMessage;

protected:
    void closeEvent(QCloseEvent* e) override;

private:
    sheet::TCellGA ga_;
    DesignerDocument doc_;
    sheet::SheetWidget* sheet_ = nullptr;
    QLabel* address_ = nullptr;
    QLineEdit* content_ = nullptr;
    QTabBar* tabs_ = nullptr;
    QComboBox* prefix_ = nullptr;
    QComboBox* name_ = nullptr;
    QFontComboBox* font_ = nullptr;
    QSpinBox* size_ = nullptr;
    bool updating_ = false;

    QAction* addAction(QMenu* menu, const QString& objectName, const QString& text, std::function<void()> fn, const QKeySequence& key = {});
    void buildUi();
    void refresh();
    void refreshTabs();
    void refreshTitle();
    void pageSetup();
    void chooseColor(bool back);
    bool askSave();
    QString askText(const QString& title, const QString& label, const QString& value, bool* ok);
};

}  // namespace veltrane::celldesign
