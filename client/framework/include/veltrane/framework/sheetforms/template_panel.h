#pragma once
// TemplatePanel: the design panel of a sheet window (hidden until "模板" shows it). It shows the
// window's TemplateEditor and forwards every click and box change to it: the prefix, name and
// label boxes with their "设定" buttons, the radio group "字段" / "变量" / "标识", the table list
// and the list of fields or names, the check boxes "双击设定" and "模版修改", the buttons
// "重新打开表单" and "保存设置" and the cell-format tools. The controls carry the editor's names
// as object names (edtQZ, edtName, edtLable, rg1, chksjsd, cbbTableName, lstFieldname, ChkBMB, ...).

#include "veltrane/framework/sheetforms/template_editor.h"

#include <QWidget>

class QCheckBox;
class QComboBox;
class QListWidget;
class QPushButton;
class QRadioButton;

namespace veltrane::framework {

class TemplatePanel : public QWidget {
    Q_OBJECT
public:
    explicit TemplatePanel(TemplateEditor& editor, QWidget* parent = nullptr);
    ~TemplatePanel() override;

    TemplateEditor& Editor() { return editor_; }
    // Shows the editor's state again (visibility, width, boxes, lists).
    void Sync();

private:
    TemplateEditor& editor_;
    bool syncing_ = false;
    QComboBox* prefix_ = nullptr;
    QComboBox* name_ = nullptr;
    QComboBox* label_ = nullptr;
    QComboBox* tables_ = nullptr;
    QRadioButton* kinds_[3] = {};
    QCheckBox* doubleClick_ = nullptr;
    QCheckBox* editing_ = nullptr;
    QListWidget* list_ = nullptr;
    QPushButton* save_ = nullptr;
};

}  // namespace veltrane::framework
