#pragma once
// The two windows of a project's items that the sheets pick from:
// - TFrmSubProjQD ("分部分项名称"): the cost plan items of the control target table ctl0011, paged
//   50 a page, with the kind filter, adding and editing (resources from the catalogue), posting
//   with the duplicate-code look-up, audit and the pick of the ticked items;
// - TFrmSubProjQYDE ("企业定额量"): the bill items, quota lines and materials priced by the
//   enterprise quota with budget, measured and remaining quantities, read by a server procedure
//   chosen by the windows open, and the variation bills behind a row.
// Both are directories (record type "99": a double click only ticks) and pick windows: after OK
// every ticked node of the item tree, in node order, is a chosen row; its column 3 holds
// SubProjID. User text reaches SQL only through core::QuotedStr.

#include "veltrane/framework/ancestors/ancestor_window.h"
#include "veltrane/framework/ancestors/grid_forms.h"
#include "veltrane/framework/sheetforms/pick_windows.h"

#include <optional>

namespace veltrane::framework {
class PickTree;
}

namespace veltrane::boq {

using dataset::ClientDataSet;

// What both windows need of the server besides their environment.
struct SubProjHooks {
    // The resource catalogue as a multi-pick: (MaterialID, sname, theType, theUnit) per ticked node.
    std::function<std::optional<std::vector<QStringList>>()> pickResources;
    // Whether a window of the class is open now (core::FormRef), and the record type it runs with.
    std::function<bool(const QString& className)> windowOpen;
    std::function<QString(const QString& className)> windowType;
    // Runs a menu action ("ActNBBGQZ" ...) through the client's operations.
    std::function<void(const QString& action)> runAction;
    // The parameter "chkSubProj".
    std::function<bool()> chkSubProj;
    // The name of a unit project in the session's project list (empty when it is not there).
    std::function<QString(const QString& projId)> projectName;

    // The client core's, over the session and the shared datasets of the context (what a new
    // window starts with; the module's registration may hand a window others).
    static SubProjHooks coreDefaults(const framework::ModuleContext& context);
};

// The rules of both windows that do not depend on their data.
class SubProjModelBase : public framework::TfrmAncestorEX {
public:
    explicit SubProjModelBase(const framework::AncestorEnvironment& env);
    ClientDataSet SubProjName;
    SubProjHooks Hooks;
    QString TheType;                // RunVars.TheType at creation; "99" is the directory mode
    std::function<void()> Queried;  // after every query (the window shows the rows again)

    QString comId() const { return OwnComID.isEmpty() ? Session().ComID : OwnComID; }
    QString projId() const { return OwnProjID.isEmpty() ? Session().GetProjID() : OwnProjID; }
    void RefreshData() override {}
    bool DirectoryMode() const { return TheType == QLatin1String("99"); }
    // A click in the unit-project tree: a project other than the window's becomes its own and the
    // query runs inside the progress display.
    void SwitchProject(const QString& comId, const QString& projId);
    // "选择(&W)": posts, refuses while changes are pending ("系统提示: 数据未保存，不能选用！"),
    // else closes with OK. Descendants add their guards.
    void btnOKClick() override;
    virtual void Query() = 0;
    void BtnROpenClick() override;
    void BtnApplyClick() override;
    void BtnRollClick() override;
};

class SubProjItemsModel : public SubProjModelBase {
public:
    explicit SubProjItemsModel(const framework::AncestorEnvironment& env);
    int Total = 0;

    void FormCreate() override;
    void FormShow() override;
    void Query() override;        // "查询(&F)"
    QString QuerySql() const;     // the SELECT of the query
    void PriorPage();             // "上一页"
    void NextPage();              // "下一页"
    void BtnClearQryInfoClick();  // "清空(&G)"
    void BtnInsertClick() override;
    void BtnEditClick() override;
    void NqdClick();       // "增加清单": a row, then the resource pick
    void PickResources();  // the sName column's button
    void btnAudiClick() override;
    int PageSize() const;
    int PageNo() const;

private:
    void beforePost(ClientDataSet& ds);
    // CostID and jsType of a new row from the kind chosen in "类  别".
    void newRowDefaults();
};

class SubProjQuotaModel : public SubProjModelBase {
public:
    explicit SubProjQuotaModel(const framework::AncestorEnvironment& env);
    ClientDataSet BG001;         // the variation bills of a row ("DSP_BGList")
    bool FocusedTicked = false;  // set by the window before "选择(&W)"

    void FormCreate() override;
    void Query() override;     // "查询(&F)"
    QString QuerySql() const;  // the procedure call the windows open choose
    void RowChanged();         // "查看变更" follows the row
    void BtnLookBGClick();     // "查看变更"
    void BGRowChanged();       // PendingVariationBillID follows the bill
    void BGDoubleClick();      // "变更工程量" / "增加变更项目"
    void btnOKClick() override;
    // The variation bills' columns (field, title), in the grid's order.
    static std::vector<std::pair<QString, QString>> BillColumns();
};

// The item tree of both windows: a flat list (TFrmSubProjQD) or the tree by SubProjID and
// ParentID (TFrmSubProjQYDE), with check images.
class SubProjWindow : public framework::AncestorWindow, public framework::PickWindow {
    Q_OBJECT
public:
    SubProjWindow(std::unique_ptr<SubProjModelBase> model, QWidget* parent);
    SubProjModelBase& Base() { return FormAs<SubProjModelBase>(); }
    framework::PickTree* Tree() const { return tree_; }
    // The tree shown again from the dataset (after each query).
    void ReloadTree();
    // A double click on the focused node: ticks it and, unless the window says otherwise, chooses.
    void NodeDoubleClicked();

    using AncestorWindow::Run;
    // PickWindow
    int ShowModal() override;
    dataset::ClientDataSet* DataSet(const QString& name = QString()) override;
    std::vector<framework::PickNode> Nodes() const override;
    void SetValue(const QString& name, const QVariant& value) override;
    void Run(const QString& operation, const QString& argument = QString()) override;

protected:
    void BuildBody(QVBoxLayout* body) override;
    virtual void buildExtra(QVBoxLayout*) {}
    framework::PickTree* tree_ = nullptr;
};

class TFrmSubProjQD : public SubProjWindow {
    Q_OBJECT
public:
    explicit TFrmSubProjQD(const framework::AncestorEnvironment& env, QWidget* parent = nullptr, SubProjHooks hooks = {});
    SubProjItemsModel& Model() { return FormAs<SubProjItemsModel>(); }
};

class TFrmSubProjQYDE : public SubProjWindow {
    Q_OBJECT
public:
    explicit TFrmSubProjQYDE(const framework::AncestorEnvironment& env, QWidget* parent = nullptr, SubProjHooks hooks = {});
    SubProjQuotaModel& Model() { return FormAs<SubProjQuotaModel>(); }

protected:
    void buildExtra(QVBoxLayout* body) override;
};

}  // namespace veltrane::boq
