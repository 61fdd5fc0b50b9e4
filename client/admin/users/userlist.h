#pragma once
// What the users window and the rights view share as windows: the user list of sys001 with its
// input panel, the posting, edit and delete rules of a user record, the password cleared by
// "清除密码", unsent user changes sent before a tree click, and the page change that sends or
// refuses pending rows.

#include "userrules.h"
#include "veltrane/framework/ancestors/grid_forms.h"

#include <functional>
#include <initializer_list>
#include <utility>

namespace veltrane::admin {

class UserListForm : public framework::TFrmAncestorEXSingle {
public:
    // The caption, the title, the user list and the input boxes both windows have; `levelCaption`
    // is the radio group's caption on UserLevel, `clearCaption` the caption of the button that
    // clears the password,
    // `levels` the texts of its three items, stored as "99", "88" and "77".
    UserListForm(const framework::AncestorEnvironment& env, const char* caption, const char* title, const char* levelCaption,
                 const QStringList& levels, const char* clearCaption);

    // The companies; the list shows the user's company by name ("ComName") and the row's
    // number ("xh").
    dataset::ClientDataSet SysComName;
    int ActivePage = 0;
    bool Building = false;  // set while a tree is filled: clicks are ignored
    // Called when a page's tree was filled again (the window shows it then: messages may run
    // while the rows are read, so a window that showed the tree meanwhile showed the old one).
    std::function<void()> TreeBuilt;

    void BtnInsertClick() override;
    void BtnEditClick() override;
    void btnClearClick();  // the password cleared
    // Opens the user list again and returns to the same user.
    void BtnROpenClick() override;
    void PageControl2Change(int page);
    // Rebuilds the tree of the active page.
    virtual void Sys_UserAfterScroll() {}
    void Sys_UserBeforePost(dataset::ClientDataSet& ds);

protected:
    // Binds the user list's events (after the ancestor's FormCreate).
    void bindUserList();
    virtual UserPostRules PostRules() const = 0;
    QString userField(const char* field) const;
    // Sends the user list's pending rows ("用户信息保存失败,请检查!" when refused); false when there
    // were none. UserRowsSent follows a send.
    bool sendUserRows();
    virtual void UserRowsSent() {}
    // What follows the arrival of a page's rows on the server, by the save or by leaving the page.
    virtual void RowsSent(dataset::ClientDataSet& rows) { (void)rows; }
    // Unsent user changes are sent first; without the save right "请先提交用户数据!" and false.
    bool sendUserChanges();
    // Leaving a page: pending rows are sent with the save right (each set sent is followed by
    // RowsSent, as with the save); without it "请先提交数据!" and false when any is pending.
    bool leavePage(std::initializer_list<std::pair<dataset::ClientDataSet*, const char*>> rows);
    // Lays out the input panel once every box is declared: the ".." buttons beside their boxes,
    // "级" after the level boxes, `last` (the remaining boxes) on the last row.
    void placeInputRows(const QStringList& last);
    // The query's conditions of the query panel: the chosen company, the login or display name.
    QString queryConditions() const;
    // The user list opened again at the same user, and "保存成功！".
    void reopenAtSameUser(const QString& autoId);

private:
    QVariant passwordAtEdit_;
};

// Rows being edited or not yet sent.
bool PendingRows(const dataset::ClientDataSet& ds);

}  // namespace veltrane::admin
