#pragma once
// TemplateEditor: the template editing mode of every sheet window, without widgets.
//
// It holds the state of the design panel (hidden until "模板" shows it): the table list, the
// prefix, name and label boxes, the radio group "字段" / "变量" / "标识", the list of fields,
// names or items, the check boxes "双击设定" and "模版修改" (ChkBMB, which is the binder's
// TemplateEditing flag), the save button and the alignment buttons. Its handlers define names at
// the current cell, set cell types by field type, change the format of the selection (read-only,
// merging, notes with their ">>" button, rows and columns, borders, formulas, hidden rows, row
// heights, alignment) and save the template: protected with the template password and stored
// scrambled in TemplateFile.
//
// The editor works on its binder's sheet control (the current selection of the current sheet).
// What needs the screen (the notice, the note question, the control's dialogs, maximising, the
// designer program) goes through replaceable functions, so that tests drive it without a display.

#include "veltrane/dataset/field.h"
#include "veltrane/framework/sheetforms/sheet_binder.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace veltrane::framework {

// The radio group rg1.
enum class TemplateListKind { Fields = 0, Names = 1, Items = 2 };

// The cell type a field of the type gets ("双击设定" on a field): 1 numbers, 2 currency, 3 dates
// (with date style 1), 7 text and everything else.
int TemplateCellTypeFor(dataset::DataType type);

// The markers and the tag names MarkersToTags gives them.
struct MarkerTag {
    const char* marker;
    const char* tag;
};
inline constexpr MarkerTag kMarkerTags[] = {
    {"_RecordEnd_", "tag_Record_End_"},    {"_FieldName_Begin_", "tag_Field_Begin_"},
    {"_FieldName_End_", "tag_Field_End_"}, {"_FieldName_BeginEx_", "tag_Field_BeginEx_"},
    {"_CellEnd_", "tag_Cell_End_"},
};

class TemplateEditor : public QObject {
    Q_OBJECT
public:
    explicit TemplateEditor(SheetBinder& binder, QObject* parent = nullptr);

    SheetBinder& Binder() { return binder_; }

    // ---- the fixed items of the boxes
    static QStringList PrefixItems();    // edtQZ: "", "M_", "N_", "X_", "Y_", "Z_", "sys_"
    static QStringList NameItems();      // edtName
    static QStringList LabelItems();     // edtLable
    static QStringList ListKindItems();  // rg1: "字段", "变量", "标识"

    // ---- panel state (the widget shows it and writes the boxes back)
    bool PanelVisible = false;
    int PanelWidth = 0;
    QStringList TableNames;  // cbbTableName: dataset names ("ClientDataSet" + place when unnamed)
    QString TableName;       // chosen in cbbTableName
    TemplateListKind ListKind = TemplateListKind::Fields;
    QStringList ListItems;                  // lstFieldname
    QString Prefix = QStringLiteral("M_");  // edtQZ
    QString Name;                           // edtName
    QString Label;                          // edtLable
    bool SetOnDoubleClick = false;          // chksjsd "双击设定"
    bool SaveEnabled = false;               // "保存设置" after "重新打开表单"
    bool AlignButtonsVisible = false;
    // ChkBMB "模版修改": the binder's TemplateEditing.
    bool ChkBMB() const { return binder_.TemplateEditing; }
    void SetChkBMB(bool on);

    // ---- surroundings (defaults: the real screen; tests replace them)
    // The window's client datasets (default: the binder's dataset roles, each once).
    std::function<std::vector<ClientDataSet*>()> DataSets;
    // The designer program in the program folder ("CellDesign.exe" or "CellDesign"); empty when
    // there is none.
    std::function<QString()> DesignerProgram;
    // Starts a program with its arguments without waiting.
    std::function<void(const QString& program, const QStringList& arguments)> StartProgram;
    // The window "设置信息挑选" with "挑选内容:" + the current note; the chosen text, or nothing
    // when cancelled.
    std::function<std::optional<QString>(const QString& currentNote)> AskNote;
    // Shows the window maximised.
    std::function<void()> Maximise;

    // ---- the handlers
    // "模板" (Ctrl+Shift+A): the notice and the table list when the panel is hidden, then the
    // panel's visibility toggles.
    void TlbtnPrintThreeClick();
    // "重新打开表单": after the question, the designer (when present), the template loaded again
    // in design mode with ChkBMB ticked and the markers' tag names; enables the save.
    void TlbtnLoadCellClick();
    // "保存设置": only while ChkBMB is ticked. False when nothing was saved (a failure is shown).
    bool Tlbtnlbtn1SaveCellClick();
    // Each marker name of the workbook is also defined as its tag name at the same cell.
    void MarkersToTags();

    void btndefVarClick();    // prefix + name as the name of the current cell
    void btnDefBTClick();     // the label into the current cell
    void btnDefinvarClick();  // the control's name dialog
    void rg1Click(TemplateListKind kind);
    void cbbTableNameChange(const QString& table);
    void lstFieldnameClick(const QString& item);
    void lstFieldnameDblClick(const QString& item);

    // cell-format tools (the current selection of the current sheet)
    void TlbtnReadOnlyClick();
    void TlbtnPropertyClick();
    void TlbtnMergCellClick();
    void TlbtnUnMergeCellClick();
    void TlbtnSetNotClick();
    void TlbtnInsertRowExClick();
    // False when the current row is the field-name row or the last record row (nothing deleted).
    bool TlbtnDeleterowExClick();
    void btnInsertColClick();
    // False unless the current column is after column 3 and not the field-end column.
    bool btnMultiLineExClick();
    void TlbtnLineClick();
    void TlbtnBootomLineClick();
    void TlbtnClearLintClick();
    void ToolButton4Click();   // "设置公式"
    void ToolButton5Click();   // "隐藏行"
    void BtnHeightRowClick();  // "平均分布各行": height 28
    void btnAlignLeftClick();
    void btnAlignCenterClick();
    void btnAlignRightClick();
    void btnAlignTopClick();
    void btnAlignMiddleClick();
    void btnAlignBottomClick();

signals:
    // The state changed; the widget shows it again.
    void changed();

private:
    SheetBinder& binder_;
    // The window's datasets with the names the table list shows.
    std::vector<std::pair<QString, ClientDataSet*>> tables() const;
    ClientDataSet* dataSetNamed(const QString& name) const;
    QStringList workbookNames() const;
    void selection(int* c1, int* r1, int* c2, int* r2) const;
};

}  // namespace veltrane::framework
