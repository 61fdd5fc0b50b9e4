#pragma once
// The pick dialogs: modal windows in which the user chooses a project, a contract, controlled or
// stocked materials, plan lines or completed quantities; the project selection window that
// switches the session's project; and the small date picker of the sheet cells.
//
// Every pick derives TFrmPickDlg ("挑选窗口"): a search box, query and clear buttons, a tree over the
// client dataset CDSMaster, OK ("选取(&W)") and close ("关闭(&Q)"). Callers show a pick modally and,
// on OK, read the chosen row from CDSMaster (the current record) or the ticked nodes of the tree.
// The SQL texts and service calls of each pick are built by functions beside it, which tests drive
// without a display. A pick reads its rows through the pick data of its context and the session
// (company, project, the ids it leaves for the caller) through the context's session.

#include "veltrane/dataset/clientdataset.h"
#include "veltrane/framework/context/module_context.h"
#include "veltrane/framework/sheetforms/pick_windows.h"

#include <QDate>
#include <QDialog>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTreeWidget>
#include <functional>
#include <memory>
#include <vector>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTimer;

namespace veltrane::framework {

// Modal results of the picks (the dialog codes the callers compare): kPickOk (1), kPickCancel (2),
// kPickCleared (7, "去除").
inline constexpr int kPickCancel = 2;

// ---------------------------------------------------------------- the tree

// A tree list over a dataset: one node per shown record, under the node whose key equals its parent
// field (a record whose parent is empty, itself or not shown is a top-level node). Each node knows
// its record (Qt::UserRole) and, in check mode, its check image (0 unticked, 1 ticked, 2 partly).
class PickTree : public QTreeWidget {
    Q_OBJECT
public:
    struct Column {
        Column(QString f, QString c, QString fmt = QString()) : field(std::move(f)), caption(std::move(c)), format(std::move(fmt)) {}
        QString field;
        QString caption;
        QString format;  // a display format of the values (FormatDisplayValue), none when empty
    };
    explicit PickTree(QWidget* parent = nullptr);
    void setSource(dataset::ClientDataSet* ds, const QString& keyField, const QString& parentField, const QString& imageField,
                   std::vector<Column> columns, bool checkImages);
    // Builds the nodes again from the dataset.
    void reload();
    int rowOf(const QTreeWidgetItem* item) const;  // 0-based shown row of the dataset, -1 for none
    QTreeWidgetItem* itemOfRow(int row) const;
    int imageIndex(const QTreeWidgetItem* item) const;  // the image field's value
    bool checkImages() const { return checkImages_; }
    // The nodes whose check image is 1, depth first, children before their parent.
    std::vector<QTreeWidgetItem*> tickedItems() const;
    // Toggles the check of the node (0 or 2 -> 1, 1 -> 0), children and parents follow.
    void toggleCheck(QTreeWidgetItem* item);
    // Ticks the current node (if any); children and parents follow.
    void tickCurrent();
    // Sizes every column to its widest text, collapsed nodes included, then takes the widths the
    // user dragged before when the columns are remembered. reload() calls it.
    void fitColumns();
    // Remembers the column widths the user drags in "Client.ini" ([DBGRID], key = the window
    // caption + the tree's name + the column's field), like the grids do.
    void rememberColumns(const QString& formCaption);
    // The nodes as a pick window hands them out: texts by column, check image (or the image
    // field's value without check images) and children.
    std::vector<PickNode> nodes() const;
    // The field's column offers these texts in an editable drop-down when its cell is edited (F2,
    // or a click on the current node's cell); the text chosen goes into the field of the node's
    // record. Nothing is edited while the tree is read-only (the default: no edit right).
    void setColumnChoices(const QString& field, const QStringList& choices);
    QStringList columnChoices(int column) const;
    void setReadOnly(bool readOnly);
    // Writes an edited text of a node's cell into its record's field (the node shows it too).
    void writeCell(QTreeWidgetItem* item, int column, const QString& text);

private:
    // The width that shows every text of a column whole.
    int contentWidth(int column) const;

    dataset::ClientDataSet* ds_ = nullptr;
    QString key_, parent_, image_;
    std::vector<Column> columns_;
    bool checkImages_ = false;
    std::vector<QTreeWidgetItem*> byRow_;
    QString memoryCaption_;
    bool fitting_ = false;
    std::map<int, QStringList> choices_;  // by column
    bool readOnly_ = true;
};

// ---------------------------------------------------------------- the ancestor

// Every pick is also a PickWindow, which the sheet windows open by class name through the window
// registry: DataSet() is CDSMaster, Nodes() the tree with its check images.
class TFrmPickDlg : public QDialog, public PickWindow {
    Q_OBJECT
public:
    explicit TFrmPickDlg(const ModuleContext& context, QWidget* parent = nullptr);
    ~TFrmPickDlg() override;

    dataset::ClientDataSet* DataSet(const QString& name = QString()) override;
    std::vector<PickNode> Nodes() const override;

    dataset::ClientDataSet& CDSMaster() { return cdsMaster_; }

    // What the pick works with: the session it reads and writes and the pick data it queries (the
    // context it was made with, or one a caller hands it later).
    const ModuleContext& Ctx() const { return context_; }
    void SetContext(const ModuleContext& context) { context_ = context; }

    QString PickKeyField;
    QString PickComID;
    QString PickProjID;
    QString PickFilter;
    bool CloseAllowed = true;

    QString GetPickComID() const;   // PickComID, or the session's company
    QString GetPickProjID() const;  // PickProjID, or the session's project
    // A new value is kept and CDSMaster closed, so the next showing queries again.
    void SetPickFilter(const QString& filter);
    void SetPickProjID(const QString& projId);

    // Shows the window modally; kPickOk, kPickCancel or kPickCleared.
    int ShowModal() override;

    // Handlers (the members add to them).
    virtual void FormShow();
    virtual void BtnQryClick();
    void BtnClearClick();
    virtual void OKBtnClick() {}
    virtual void CancelBtnClick();
    virtual void DBGrid1DblClick();
    virtual bool FormCloseQuery() { return true; }
    void ExpandFirstBranch();
    void LocateCurrent();

    // Controls.
    QLabel* label = nullptr;
    QComboBox* EdtID = nullptr;
    QPushButton* BtnQry = nullptr;
    QPushButton* BtnClear = nullptr;
    PickTree* DBGrid1 = nullptr;
    QPushButton* OKBtn = nullptr;
    QPushButton* CancelBtn = nullptr;
    QLineEdit* FilterField = nullptr;
    QCheckBox* CheckBox = nullptr;
    QPushButton* Button1 = nullptr;

    // The text of the search box, trimmed.
    QString searchText() const;

protected:
    void showEvent(QShowEvent* e) override;
    void done(int r) override;
    void closeEvent(QCloseEvent* e) override;
    // Moves the dataset to the node's record.
    void syncCurrent();
    // Fills the tree from CDSMaster again.
    void reloadTree();
    QWidget* topPanel() const { return topPanel_; }
    QWidget* bottomPanel() const { return bottomPanel_; }

private:
    ModuleContext context_;
    dataset::ClientDataSet cdsMaster_;
    QWidget* topPanel_ = nullptr;
    QWidget* bottomPanel_ = nullptr;
    bool closing_ = false;
};

// ---------------------------------------------------------------- the members

// " Exec GetQryData '<company>','<prefix>','<filter>','','<search>','<level>','<1|0>','','','','','','',97"
// with every text quoted.
QString PickProjSql(const QString& userComId, const QString& projPrefix, const QString& filter, const QString& search, int userProjLevel,
                    bool currentOnly);

class TfrmPickProj : public TFrmPickDlg {
    Q_OBJECT
public:
    explicit TfrmPickProj(const ModuleContext& context, QWidget* parent = nullptr);
    QCheckBox* chkCur = nullptr;
    QString PickedProjID;
    QVariant Value(const QString& name) const override;  // "PickedProjName"
    // The row's ProjName; for a unit work (imgindex 4) the project's name + "-" + its own name (the
    // dataset then stays on the project's row).
    QString PickedProjName();
    void FormShow() override;
    void BtnQryClick() override;
    void OKBtnClick() override;
    void DBGrid1DblClick() override;
    void CancelBtnClick() override;
    bool FormCloseQuery() override { return CloseAllowed; }
};

// The contract pick's query: one group row per contract type (imgindex 0) with the contracts below
// it (imgindex 4); `where` begins with " where ".
QString PickContractSql(const QString& dataProjFilter, const QString& contractType, const QString& search);

class TfrmPickContract : public TFrmPickDlg {
    Q_OBJECT
public:
    explicit TfrmPickContract(const ModuleContext& context, QWidget* parent = nullptr);
    QPushButton* btnLook = nullptr;
    // The lines of a chosen contract, for the sheet windows that fill their rows from them.
    dataset::ClientDataSet ContractDetail;
    dataset::ClientDataSet* DataSet(const QString& name = QString()) override;  // "" or "ContractDetail"
    void SetValue(const QString& name, const QVariant& value) override;         // "Filter"
    void FormShow() override;
    void BtnQryClick() override;
    void OKBtnClick() override;
    void DBGrid1DblClick() override;
    void CancelBtnClick() override;
    bool FormCloseQuery() override { return CloseAllowed; }
    void btnLookClick();
    // Opens the contract window of a type (the router of the action list, replaceable).
    static void SetContractOpener(std::function<void(const QString& contractType)> opener);
};

// The condition texts of the controlled-material pick: without and with the search text.
struct CtlMaterialWhere {
    QString whereEx;  // without the search condition
    QString where;    // with it
};
CtlMaterialWhere PickCtlMaterialWhere(const QString& comProjFilter, const QString& extraWhere, int queryMode, const QString& category,
                                      const QString& search);

class TFrmPickCtlMaterial : public TFrmPickDlg {
    Q_OBJECT
public:
    explicit TFrmPickCtlMaterial(const ModuleContext& context, QWidget* parent = nullptr);
    QString SourceTable = QStringLiteral("Ctl0011");
    QString ExtraWhere;
    int QueryMode = 0;
    void QueryCtlMaterials();
    void SetValue(const QString& name, const QVariant& value) override;                // "Table", "Code"
    void Run(const QString& operation, const QString& argument = QString()) override;  // "Query"
    void FormShow() override;
    void BtnQryClick() override;
    void OKBtnClick() override;
    void DBGrid1DblClick() override;
    void CancelBtnClick() override;
    bool FormCloseQuery() override { return CloseAllowed; }
    void dxDBTList1Click(QTreeWidgetItem* item);
};

class TFrmPickCtlMaterialKCL : public TFrmPickDlg {
    Q_OBJECT
public:
    explicit TFrmPickCtlMaterialKCL(const ModuleContext& context, QWidget* parent = nullptr);
    QCheckBox* chkKC = nullptr;
    QString SourceTable = QStringLiteral("Plan002");
    int QueryMode = 3;
    QString ExtraFilter;
    void chkKCClick();
    void FormShow() override;
    void BtnQryClick() override;
    void OKBtnClick() override;
    void DBGrid1DblClick() override;
    void CancelBtnClick() override;
    bool FormCloseQuery() override { return CloseAllowed; }
};

class TFrmPickCtlMaterialPlan : public TFrmPickDlg {
    Q_OBJECT
public:
    explicit TFrmPickCtlMaterialPlan(const ModuleContext& context, QWidget* parent = nullptr);
    QLineEdit* EdtPageSize = nullptr;
    QLineEdit* EdtPage = nullptr;
    QLabel* lblx = nullptr;
    // Fills the list with the plan lines of the filter (empty: the search text).
    void QueryPlanPage(const QString& filter = QString());
    void SetValue(const QString& name, const QVariant& value) override;                // "Page"
    void Run(const QString& operation, const QString& argument = QString()) override;  // "QueryPlanPage"
    void FormShow() override;
    void BtnQryClick() override;
    void OKBtnClick() override;
    void DBGrid1DblClick() override;
    void CancelBtnClick() override;
    bool FormCloseQuery() override { return CloseAllowed; }
};

// " Exec GetGCWCLZJ '<company>','<project>','<firm>','<team>','<search>',<code>[1]" with every text quoted.
QString PickGCWCLSql(const QString& comId, const QString& projId, const QString& firmId, const QString& teamId, const QString& search,
                     const QString& code, bool balanceOnly);

class TFrmPickGCWCL : public TFrmPickDlg {
    Q_OBJECT
public:
    explicit TFrmPickGCWCL(const ModuleContext& context, QWidget* parent = nullptr);
    QCheckBox* chk1 = nullptr;
    QString LabourFirmID;
    void SetQueryCode(const QString& code);
    QString QueryCode() const { return code_; }
    void BtnQryClick() override;

private:
    QString code_;
};

// The project selection window "选择项目".
class TFrmSelectProj : public QDialog {
    Q_OBJECT
public:
    // The window of a context: the session whose project it switches and the pick data it reads
    // the tree with.
    explicit TFrmSelectProj(const ModuleContext& context, QWidget* parent = nullptr);
    ~TFrmSelectProj() override;
    dataset::ClientDataSet SysComName, SysProjName, CDSTree;
    PickTree* dxDBTreeList1 = nullptr;
    QWidget* Panel5 = nullptr;  // the company panel
    QWidget* Panel4 = nullptr;  // the project panel
    QPushButton *btn1, *btn2, *btn3, *AdvGlowButton1, *BtnXM;
    QDateEdit *dxDateEdit1, *dxDateEdit3;

    // The three provider and SQL pairs of the project tree.
    static std::vector<std::pair<QString, QString>> ProjectTreeSql(const QString& comFilter, const QString& userComId,
                                                                   const QString& userId, const QString& status, const QString& dateA,
                                                                   const QString& dateB);
    void LoadProjectTree(const QString& status, const QString& dateA, const QString& dateB);
    void dxDBTLCompProjClick();
    void BtnXMClick();

    const ModuleContext& Ctx() const { return context_; }

private:
    ModuleContext context_;
    void showPanels();
    std::vector<std::pair<QString, QLabel*>> comLabels_, projLabels_;
};

// The date picker "选择日期时间" of the sheet cells.
class TFrmPickDate : public QDialog, public PickWindow {
    Q_OBJECT
public:
    explicit TFrmPickDate(QWidget* parent = nullptr);
    QDateEdit* DTPDate = nullptr;
    QDate date() const;
    void setDate(const QDate& d);
    int ShowModal() override;
    dataset::ClientDataSet* DataSet(const QString&) override { return nullptr; }
    QVariant Value(const QString& name) const override;                  // "Date", "Width"
    void SetValue(const QString& name, const QVariant& value) override;  // "Left", "Top", "Date"

private:
    QTimer* tmr1 = nullptr;
    int ticks_ = 0;
};

// Registers the window classes of the grids, picks, condition window and import wizard with the
// window registry ("TfrmPickProj", "TfrmPickContract", "TFrmPickCtlMaterial", "TFrmPickCtlMaterialKCL",
// "TFrmPickCtlMaterialPlan", "TFrmPickGCWCL", "TFrmSelectProj", "TFrmPickDate", "Tfrm_cxtj_input",
// "TFrmDRSJ", "TfrmCGComName"); each window is made over the installed running client's context.
void RegisterFrameworkPickWindows();

}  // namespace veltrane::framework
