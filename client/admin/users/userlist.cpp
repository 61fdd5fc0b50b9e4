/*
 * Holds what the user list forms share: the dataset of users with its company lookup, the input
 * and query controls, and the way from an edit to the server. The constructor creates datasets and
 * controls, and bindUserList then hooks the dataset events. An edit passes the guard, remembers
 * the password, and is checked by PostUserRecord when posted. Posted rows go out through
 * sendUserRows or leavePage, which call UserRowsSent and RowsSent so that a derived form can
 * follow up.
 */
#include "userlist.h"

#include "common/rules_common.h"
#include "veltrane/framework/ancestors/directory_helpers.h"
#include "veltrane/framework/grid/rownumbers.h"
#include "veltrane/framework/server/server.h"
#include "veltrane/core/helpers/msgbox.h"

namespace veltrane::admin {

// Counts both a record still being edited and posted changes not yet sent. A closed dataset has
// nothing pending and is not asked further.
bool PendingRows(const ClientDataSet& ds) { return ds.active() && (Editing(ds) || ds.changeCount() > 0); }

UserListForm::UserListForm(const framework::AncestorEnvironment& env, const char* caption, const char* title, const char* levelCaption,
                           const QStringList& levels, const char* clearCaption)
    : framework::TFrmAncestorEXSingle(env) {
    Caption = QString::fromUtf8(caption);
    KeyFieldName = QStringLiteral("AutoID");
    CdsMaster.setName(QStringLiteral("Sys_User"));
    CdsMaster.setProviderName(QStringLiteral("DSP_Sys_User"));
    SysComName.setProviderName(QStringLiteral("DSP_SysComName"));
    // the user's company by its name, from the company list
    CdsMaster.addLookupField(QStringLiteral("ComName"), dataset::DataType::String, 250, QStringLiteral("ComID"), &SysComName,
                             QStringLiteral("ComID"), QStringLiteral("ComName"));
    // the row's record number
    framework::NumberRows(CdsMaster, QStringLiteral("xh"), framework::RowNumbering::Record);
    framework::ControlSet& c = Controls;
    c.setCaption(QStringLiteral("pnlTitle"), QString::fromUtf8(title));
    const char* const inputs[][3] = {{"DBEUserID", "登 陆 名", "UserID"},
                                     {"DBEUserName", "用户名称", "UserName"},
                                     {"DBEPassword", "用户密码", "sPassword"},
                                     {"DBEDataLevel", "数据等级", "DataLevel"},
                                     {"DBEAudiLevel", "审核等级", "AudiLevel"}};
    // Each triple is control name, caption and the field of CdsMaster it edits.
    for (const auto& in : inputs) BoundControl(c, in[0], ControlKind::Edit, QStringLiteral("pnlInput"), in[1], CdsMaster, in[2]);
    ControlState& kind = BoundControl(c, "DBCEmpowerType", ControlKind::Combo, QStringLiteral("pnlInput"), "授权类型", CdsMaster,
                                      "EmpowerType");
    kind.items = {QStringLiteral("身份锁"), QStringLiteral("机器锁定"), QStringLiteral("机器和身份锁"), QStringLiteral("仅密码验证")};
    ControlState& level = BoundControl(c, "DBRGUserLevel", ControlKind::Combo, QStringLiteral("pnlInput"), levelCaption, CdsMaster,
                                       "UserLevel");
    // Captions and stored values pair by position: the first caption stands for 99, the second for
    // 88, the third for 77. A form must therefore pass three captions in this order.
    level.items = levels;
    level.values = {QStringLiteral("99"), QStringLiteral("88"), QStringLiteral("77")};  // whole system, whole company, given projects
    c.add(QStringLiteral("btnClear"), ControlKind::Button, QStringLiteral("pnlInput"), QString::fromUtf8(clearCaption)).onClick = [this] {
        btnClearClick();
    };
    c.setVisible(QStringLiteral("pnlQuery"), true);
    c.add(QStringLiteral("edtQry"), ControlKind::Edit, QStringLiteral("pnlQuery"), QStringLiteral("登陆名/用户名称"));
    // the company of the query is chosen in the company window (".."), shown by its name; "清空"
    // takes the choice back
    c.setCaption(QStringLiteral("EdtComName"), QStringLiteral("公司"));
    // The query filters by EdtComID, so a name typed here would not change the result.
    c[QStringLiteral("EdtComName")].readOnly = true;
    for (const char* name : {"EdtComName", "BtnCom", "btnQryEx", "BtnClearQryInfo"}) c.setVisible(QString::fromLatin1(name), true);
    c[QStringLiteral("pnlQuery")].rows = {{QStringLiteral("edtQry"), QStringLiteral("EdtComName"), QStringLiteral("BtnCom"),
                                           QStringLiteral("btnQryEx"), QStringLiteral("BtnClearQryInfo")}};
}

// Call this after the form has added its own controls, because names not present yet are left out
// of the rows. The unit labels are added only when missing, so a second call doesn't double them.
// The row in last is used as given, without that test.
void UserListForm::placeInputRows(const QStringList& last) {
    // each ".." beside the box it fills, each level box followed by its unit
    framework::ControlSet& c = Controls;
    for (const char* unit : {"lblDataLevelUnit", "lblAudiLevelUnit"})
        if (!c.has(QString::fromLatin1(unit)))
            c.add(QString::fromLatin1(unit), ControlKind::Label, QStringLiteral("pnlInput"), QStringLiteral("级"));
    // Keeps the given order and drops controls that this form doesn't have, so one layout serves
    // forms with different inputs.
    auto present = [&c](std::initializer_list<const char*> names) {
        QStringList row;
        for (const char* n : names)
            if (c.has(QString::fromLatin1(n))) row << QString::fromLatin1(n);
        return row;
    };
    c[QStringLiteral("pnlInput")].rows = {
        present({"DBEUserID", "DBEUserName", "btnPick", "DBEPassword", "btnClear"}),
        present({"DBCEmpowerType", "DBEComName", "BtnPickCom", "DBEOtherCompID", "Button4"}),
        present({"DBEDataLevel", "lblDataLevelUnit", "DBEAudiLevel", "lblAudiLevelUnit", "DBCZW"}),
        last,
    };
}

// Clears the company of the query and ties the dataset events to this form. The handlers capture
// this, so they are valid only as long as the form lives.
void UserListForm::bindUserList() {
    GridDblClickPicks = false;
    // no company chosen for the query until the user chooses one
    for (const char* name : {"EdtComID", "EdtComName"}) Controls.setText(QString::fromLatin1(name), QString());
    CdsMaster.beforePost = [this](ClientDataSet& ds) { Sys_UserBeforePost(ds); };
    CdsMaster.beforeEdit = [this](ClientDataSet& ds) { GuardUserEdit(Session(), ds); };
    // Taken when the edit opens, before the user can type, so that posting can tell a changed
    // password from an untouched one. A new record has no earlier password, hence the null value
    // on insert.
    CdsMaster.afterEdit = [this](ClientDataSet& ds) { passwordAtEdit_ = ds.fieldByName(QStringLiteral("sPassword")).value(); };
    CdsMaster.afterInsert = [this](ClientDataSet&) { passwordAtEdit_ = QVariant(); };
    CdsMaster.afterScroll = [this](ClientDataSet&) { Sys_UserAfterScroll(); };
}

// PostRules is virtual: each form chooses its own checks, while the remembered password comes from
// the hooks above.
void UserListForm::Sys_UserBeforePost(ClientDataSet& ds) { PostUserRecord(*this, ds, passwordAtEdit_, PostRules()); }

// Gives an empty string when there is no current record, so callers can't tell that case from an
// empty field.
QString UserListForm::userField(const char* field) const {
    return HasRecord(CdsMaster) ? CdsMaster.fieldByName(QString::fromLatin1(field)).asString() : QString();
}

// The panel is shown before the focus is set, as the box to be focused lies in it. FocusControl
// may be unset and is tested first.
void UserListForm::BtnInsertClick() {
    showInput(true);
    if (FocusControl) FocusControl(QStringLiteral("DBEUserID"));
    TFrmAncestorEXSingle::BtnInsertClick();
}

// Here the base runs first, so if it raises, the focus stays where it was.
void UserListForm::BtnEditClick() {
    TFrmAncestorEXSingle::BtnEditClick();
    if (FocusControl) FocusControl(QStringLiteral("DBEUserID"));
}

// EditRecord comes before the change, so that afterEdit can store the old password first. The
// cleared field is not posted here.
void UserListForm::btnClearClick() {
    if (!HasRecord(CdsMaster)) return;
    EditRecord(CdsMaster);
    CdsMaster.fieldByName(QStringLiteral("sPassword")).setAsString(QString());
}

// The page is stored before the scroll handler is called, so the handler already sees the new
// page.
void UserListForm::PageControl2Change(int page) {
    ActivePage = page;
    Sys_UserAfterScroll();
}

// With nothing pending the answer is true whether or not the user may save; the right matters only
// when there are rows to send.
bool UserListForm::sendUserChanges() {
    if (!PendingRows(CdsMaster)) return true;
    if (!CanSave) {
        core::WarnMsg(QStringLiteral("请先提交用户数据!"));
        return false;
    }
    sendUserRows();
    return true;
}

// UserRowsSent is called only after a successful send, so follow-up work in a derived form can
// count on the rows being on the server.
bool UserListForm::sendUserRows() {
    if (!SendRows(CdsMaster, "用户信息保存失败,请检查!")) return false;
    UserRowsSent();
    return true;
}

// With the save right, the rows of each dataset are sent, and RowsSent follows for those that
// succeeded. Without it nothing is sent: the first dataset with pending rows brings the warning
// and keeps the user on the page.
bool UserListForm::leavePage(std::initializer_list<std::pair<ClientDataSet*, const char*>> rows) {
    if (CanSave) {
        for (const auto& [ds, failure] : rows)
            if (SendRows(*ds, failure)) RowsSent(*ds);
        return true;
    }
    for (const auto& row : rows)
        if (PendingRows(*row.first)) {
            core::WarnMsg(QStringLiteral("请先提交数据!"));
            return false;
        }
    return true;
}

// Returns conditions that each begin with " and", so they must follow an existing where clause;
// with both boxes blank the result is empty. Company "01" and text "li" give: and comid like '01%'
// and (UserID like 'li%' or UserName like 'li%'). The brackets are needed because "and" binds
// tighter than "or".
QString UserListForm::queryConditions() const {
    QString sql;
    const QString com = Controls.text(QStringLiteral("EdtComID")).trimmed();
    if (!com.isEmpty()) sql += QStringLiteral(" and comid like ") + QuotedStr(com + QLatin1Char('%'));
    const QString text = Controls.text(QStringLiteral("edtQry")).trimmed();
    if (!text.isEmpty()) {
        const QString like = QuotedStr(text + QLatin1Char('%'));
        sql += QStringLiteral(" and (UserID like ") + like + QStringLiteral(" or UserName like ") + like + QLatin1Char(')');
    }
    return sql;
}

// The id is read before the query runs again, because reopening replaces the rows and the current
// position.
void UserListForm::BtnROpenClick() {
    const QString id = userField("AutoID");
    Ctx().Server().openSql(CdsMaster, CdsMaster.commandText());
    core::LocateFieldText(CdsMaster, QStringLiteral("AutoID"), id);
}

// Reports success without testing anything, so call it only after the save has succeeded. The
// caller passes the id of the user to return to.
void UserListForm::reopenAtSameUser(const QString& autoId) {
    Ctx().Server().openSql(CdsMaster, CdsMaster.commandText());
    core::LocateFieldText(CdsMaster, QStringLiteral("AutoID"), autoId);
    core::ShowBox(nullptr, QStringLiteral("提示"), QStringLiteral("保存成功！"), core::BoxIcon::Information, core::BoxButtons::Ok);
}

}  // namespace veltrane::admin
