#pragma once
// The labour teams of base005.
// - TfrmProjGroupName "项目班组信息": teams of labour firms on the company's projects: the current
//   construction project's own and linked teams ("项目") or every team of the visible companies
//   ("公共"), sub-teams, the labour firm picked from the counterparties, "归入项目", "同步编号"
//   (the renamed teams' names into labour bills, wage sheets and staff of the project) and
//   "添加人员". One instance (FormRef), whose current team the staff windows read.
// - TfrmComGroupName "公司班组信息": the company's own teams (labour firm = the company), opened only
//   by the sheet team pick; its rights are those of the window that asked.
// Both refuse to pick a team that is unsaved or not audited.

#include "veltrane/framework/ancestors/grid_forms.h"

#include <functional>

class QWidget;

namespace veltrane::admin {

// What both team windows share: the team dataset, its input panel, the team-name list, the pick.
class TeamListBase : public framework::TFrmAncestorEXSingle {
public:
    explicit TeamListBase(const framework::AncestorEnvironment& env);

    void FormCreate() override;
    bool IsSaved() override;
    void BtnInsertClick() override;
    void BtnEditClick() override;
    void BtnApplyClick() override;
    // The pick: refused for an unsaved or unaudited team.
    void btnOKClick() override;

protected:
    // The required fields in order, then the stamp.
    void RequireTeamFields(dataset::ClientDataSet& ds, std::initializer_list<const char*> fields);
    // An empty MachID gets a new GUID text.
    void FillMachID(dataset::ClientDataSet& ds);
    // Refuses a team number another team already has ("班组编号重复，请检查！").
    void CheckDuplicate(const QString& countSql);
    QString firstInput_;  // the box that gets the focus on insert and edit
};

class TfrmProjGroupName : public TeamListBase {
public:
    explicit TfrmProjGroupName(const framework::AncestorEnvironment& env);

    // The labour firm chosen in the counterparty picker (titled "劳务单位"): its id and name, or
    // nothing when cancelled.
    std::function<std::optional<std::pair<QString, QString>>()> PickLabourCompany;
    // Runs an action of the client ("actGroupClerk").
    std::function<void(const QString& action)> RunAction;

    QString QuerySql() const;
    QString SyncSql() const;  // "同步编号": one text of three statements

    void FormCreate() override;
    void btnQryExClick() override;
    void RGDWkClick() { btnQryExClick(); }
    void btnAddexClick();
    void btn1Click();
    void btnMoveClick();
    void BtnClearQryInfoClick() override;  // "添加人员"
    void BtnPickComClick();
    void ProjGroupNameBeforePost(dataset::ClientDataSet& ds);
};

class TfrmComGroupName : public TeamListBase {
public:
    explicit TfrmComGroupName(const framework::AncestorEnvironment& env);

    void FormCreate() override;
    void ProjGroupNameBeforePost(dataset::ClientDataSet& ds);
};

// The project teams' window: the teams' tree beside the list.
QWidget* NewProjGroupWindow(const framework::AncestorEnvironment& env, QWidget* parent);

}  // namespace veltrane::admin
