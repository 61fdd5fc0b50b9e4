#pragma once
// User groups and their rights.
// - TFrmSysEmpwr "系统用户组": the groups of a company (or of the template company "def" after
//   "模版"), the system objects as a tree and the rights rows (sys003) of the current group.
//   "授权" adds a row for the focused object, and when asked for its whole subtree (children
//   before their parent), only where the group has none yet, with the ticked rights; "全部应用修改"
//   sets one right column of every row of the group from its check box; "全选" ticks or unticks
//   every box; "全删除" deletes every row of the group. After the rows reach the server, the server
//   recomputes the rights of every user of the company ("AllUser").
// - TFrmSysRole "系统用户组" (title "系统用户组信息"): the group editor. A group without number gets
//   the next number of "<company>用户组编号"; after a save the rights, users' rights and
//   memberships of groups that no longer exist are deleted in one statement text.

#include "veltrane/framework/ancestors/grid_forms.h"

#include <QStringList>

#include <array>
#include <functional>

class QWidget;

namespace veltrane::admin {

// The ten rights in the order of the grant panel's check boxes; the rights list shows each, and
// "sother", as a check box ("1" ticked, "0" not).
struct RightBox {
    const char* control;
    const char* caption;
    const char* field;
};
const std::array<RightBox, 10>& GrantBoxes();

class TFrmSysEmpwr : public framework::TFrmAncestorEXSingle {
public:
    explicit TFrmSysEmpwr(const framework::AncestorEnvironment& env);

    dataset::ClientDataSet SysRole;      // groups (sys002) of Company
    dataset::ClientDataSet SysObject;    // every system object (Sys005)
    dataset::ClientDataSet ObjectNames;  // a copy of the system objects: the rights rows' "模块名称"
    QString Company;                     // the company whose groups are shown, or "def"
    QString CompanyLabel;
    QString RoleSql;        // the group list's text, for refreshing
    QString FocusedObject;  // the object tree's focused node

    // The company (id, name) of the users window's current user when that window is open.
    std::function<std::optional<std::pair<QString, QString>>()> UserWindowCompany;
    // The server's recompute of users' rights (core::ApplyUserEmpower).
    std::function<void(const QString& comId, const QString& userId)> ApplyEmpower;
    // Opens the group editor (pop-up "增加修改组").
    std::function<void()> ShowGroupEditor;

    void FormCreate() override;
    void BtnInsertClick() override;  // "增加组(&A)"
    void N1Click();                  // "修改组(&E)"
    void BtnDelClick() override;     // "全删除"
    void TlbtnDelClick();            // deletes the current rights row
    void btnAudiClick() override;    // "授权"
    void btnRunClick();              // "全部应用修改"
    void chkAllClick();              // "全选"
    void btnMBClick();               // "模版"
    void N2Click();                  // "刷新用户组"
    void BtnApplyClick() override;
    void Sys_RoleAfterOpen();
    void Sys_EmpowerBeforePost(dataset::ClientDataSet& ds);

    // The object ids of a node and all nodes below it: children before their parent, the node last.
    QStringList CollectSubtree(const QString& objectId);
    bool HasChildren(const QString& objectId);
    // Sets one right column of every rights row of the group.
    void ApplyRightToAll(const QString& field, bool on);

private:
    void grant(const QString& objectId);
    bool hasRow(const QString& objectId);
};

class TFrmSysRole : public framework::TFrmAncestorEXSingle {
public:
    explicit TFrmSysRole(const framework::AncestorEnvironment& env);

    QString Company;
    // The company of the group that is current in the group window, or of the users window's user.
    std::function<std::optional<QString>()> OpenerCompany;
    std::function<QString()> OpenerRole;  // the group current in the group window
    std::function<void()> RefreshGroups;  // the group window's "刷新用户组"

    void FormCreate() override;
    void FormShow() override;
    void BtnInsertClick() override;
    void BtnApplyClick() override;
    void Sys_RoleBeforePost(dataset::ClientDataSet& ds);
    // The three deletes of rows whose group is gone, joined by CR LF: one statement text.
    QString OrphanDeleteSql() const;
};

// The user groups' window (TFrmSysEmpwr): the rights objects' tree beside the groups; the group
// editor opens from it.
QWidget* NewSysEmpwrWindow(const framework::AncestorEnvironment& env, QWidget* parent);
// The group editor (TFrmSysRole): the company and group of the window that opened it.
QWidget* NewSysRoleWindow(const framework::AncestorEnvironment& env, QWidget* parent);

}  // namespace veltrane::admin
