#pragma once
// TFrmSysEmpwrEx "权限查看": the users like the users window, and per functional area every system
// object with the current user's own rights (sys004), ticked and unticked one by one in six right
// groups (object id + "1".."6": 查看, 基本操作, 审核, 反审核, 打印, 导出); the page "项目权限" holds
// the user's projects and shows only for users below level 78. The logged-in user's own rights rows
// reaching the server, by the save or by leaving the page, drop the session's rights cache so that
// it is read again.

#include "users/userlist.h"

#include <array>
#include <functional>
#include <optional>

class QWidget;

namespace veltrane::admin {

struct RightsArea {
    const char* caption;
    const char* prefix;  // parent-id prefix of the objects the page shows
};
// The twelve area pages in order ("工程信息" first); the project page "项目权限" comes before them.
const std::array<RightsArea, 12>& RightsAreas();

// The right group of a node key's last digit: its node caption and the rights it sets.
struct RightGroup {
    char digit;
    const char* caption;
    std::vector<const char*> fields;
};
const std::array<RightGroup, 6>& RightGroups();

class TFrmSysEmpwrEx : public UserListForm {
public:
    explicit TFrmSysEmpwrEx(const framework::AncestorEnvironment& env);
    // The fields the user list shows, in its column order.
    static const QStringList& GridColumns();
    // The titles of the name and code columns of a page's tree (0: the projects).
    static QStringList TreeTitles(int page);

    dataset::ClientDataSet SysUserEmpower, SysUserProj, SysObject, SysProjName;
    std::vector<CheckNode> RightsTree, ProjectTree;  // pages: 0 "项目权限", 1.. the areas
    bool ProjectPageVisible = true;

    std::function<std::optional<QString>()> UserWindowCompany;
    std::function<void()> DropRightsCache;  // closes the session's rights cache

    void FormCreate() override;
    void BtnDelClick() override;  // "禁用"
    void BtnApplyClick() override;
    void btnQryExClick() override;
    void Sys_UserAfterScroll() override;
    bool PageControl2Changing();
    void BuildRightsTree(const QString& prefix);
    void BuildProjectTree();
    void dxTreeList1Click(int top, int child);
    void dxTreeListProjClick(int top, int child);
    QString QuerySql() const;

protected:
    UserPostRules PostRules() const override { return UserPostRules{false, false, QString()}; }
    void RowsSent(dataset::ClientDataSet& rows) override;

private:
    QString rightsCompany_;
};

// The rights window (TFrmSysEmpwrEx): the user list with the project page and a page per rights area.
QWidget* NewSysEmpwrExWindow(const framework::AncestorEnvironment& env, QWidget* parent);

}  // namespace veltrane::admin
