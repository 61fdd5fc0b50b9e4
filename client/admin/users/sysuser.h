#pragma once
// TfrmSysUserRole "系统用户": the accounts of sys001 with their groups (Sys030) and projects (sys020).
// Posting a user runs the ten steps in order (company and kind defaults, login name required and
// unique, the password digested only when it changed in this edit, "admin" kept as "Admin", level
// defaults and the level limit, eMail from QQ, the stored id, company and name required); users of
// higher level are neither edited nor deleted, the account "admin" never deleted. The pages
// "用户组设置" and "项目权限" are check trees (CheckTree) of the current user's groups and projects;
// their rows reach the server with the save or when the page is left, and memberships that reach it
// either way are followed by the server's recompute of the user's rights.

#include "userlist.h"

#include <QStringList>

#include <functional>
#include <vector>

class QWidget;

namespace veltrane::admin {

class TfrmSysUserRole : public UserListForm {
public:
    explicit TfrmSysUserRole(const framework::AncestorEnvironment& env);
    // The fields the user list shows, in its column order.
    static const QStringList& GridColumns();
    // The titles of the name and code columns of a page's tree.
    static QStringList TreeTitles(int page);

    dataset::ClientDataSet SysUserRole, SysRole, SysUserProj, SysProjName;
    std::vector<CheckNode> GroupTree;    // one root "全部用户组" with a child per group
    std::vector<CheckNode> ProjectTree;  // a node per company with its projects
    // The mail domain after QQ numbers: "Client.ini" [Mail] QQDomain, "qq.com" by default.
    QString MailDomain;

    // Pickers (the company and the staff windows); nothing when cancelled.
    std::function<std::optional<QString>()> PickCompany;
    std::function<std::optional<std::pair<QString, QString>>()> PickClerk;  // ClerkID, ClerkName
    // Asks the server to recompute a user's rights (core::ApplyUserEmpower).
    std::function<void(const QString& comId, const QString& userId)> ApplyEmpower;
    // The group window (shown modally, kept) opened by "用户组权限".
    std::function<void()> ShowGroupWindow;
    // Runs an action of the client ("权限查看" from the hidden "详细权限").
    std::function<void(const QString& action)> RunAction;
    // The connection list opened by "改机器码".
    std::function<void()> ShowConnectionList;

    void FormCreate() override;
    void BtnDelClick() override;
    void BtnApplyClick() override;
    void btnQryExClick() override;
    void btnSetUserRoleClick();  // "用户组权限"
    void BtnPickComClick();
    void Button4Click();
    void btnPickClick();

    // Page change: false (and "请先提交数据!") when rows are pending without the save right.
    bool PageControl2Changing();
    // A click on the state image of a node (path: root index, child index or -1).
    void dxTreeListRoleClick(int top, int child);
    void dxTreeListProjClick(int top, int child);

    void BuildGroupTree();
    void BuildProjectTree();
    void SetGroupMembership(const QString& roleId, bool on);
    void SetProjectRight(const QString& comId, const QString& projId, bool on);

    void Sys_UserAfterScroll() override;
    // The machine code and mainboard id of the connection list into the current user.
    bool WriteMachine(const QString& machine, const QString& board);

    QString QuerySql() const;
    QString UsersSql() const;
    QString CompaniesSql() const;

protected:
    UserPostRules PostRules() const override { return UserPostRules{true, true, MailDomain}; }
    void UserRowsSent() override;
    // Memberships on the server: the server recomputes the current user's rights.
    void RowsSent(dataset::ClientDataSet& rows) override;
};

// The company (id and name) of the users window's current user, when that window is open.
std::optional<std::pair<QString, QString>> UserWindowCompany();

}  // namespace veltrane::admin
