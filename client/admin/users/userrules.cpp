/*
 * Builds two-level check trees of companies and projects, and decides whether a user record may be
 * posted, changed or deleted. A tree is filled from two datasets walked by their cursors; a click
 * then alters its nodes in place and reports each project it touched through a callback, so that
 * the matching row can be added or removed. The record rules compare the record with the session's
 * levels, and a refusal shows its message and aborts, so nothing after it runs. Posting works
 * directly on the fields of the current record, and its later steps rely on values settled by the
 * earlier ones.
 */
#include "userrules.h"

#include "common/rules_common.h"
#include "password.h"
#include "veltrane/framework/ancestors/directory_helpers.h"
#include "veltrane/framework/server/server.h"
#include "veltrane/core/helpers/errors.h"
#include "veltrane/core/helpers/msgbox.h"
#include "veltrane/core/session/session.h"
#include "veltrane/framework/ancestors/ancestor.h"

namespace veltrane::admin {

namespace {

// An empty level counts as 0, so a record without a level stands below every positive session
// level.
int asLevel(const Field& f) { return f.isNull() ? 0 : f.asInteger(); }

// Does not return, so the callers need no exit of their own after a refusal.
[[noreturn]] void refuse(const QString& text) {
    core::WarnMsg(text);
    core::Abort();
}

// Moves the cursor of the dataset: on a match it stays on the found row, which SetProjectRow then
// deletes; on a miss it ends behind the last row.
bool findRow(ClientDataSet& ds, const QString& field, const QString& value) {
    for (ds.first(); !ds.eof(); ds.next())
        if (ds.fieldByName(field).asString() == value) return true;
    return false;
}

}  // namespace

bool IsAdminLogin(const QString& name) { return name.trimmed().compare(QStringLiteral("admin"), Qt::CaseInsensitive) == 0; }

// Only children with image 1 count as ticked. Of three children with images 1, 1 and 0, two are
// ticked, which is neither none nor all, so the result is 2.
int ParentImage(const std::vector<CheckNode>& children) {
    int ticked = 0;
    for (const CheckNode& c : children) ticked += c.image == 1 ? 1 : 0;
    if (children.empty() || ticked == 0) return 0;
    return ticked == static_cast<int>(children.size()) ? 1 : 2;
}

void CheckNode::follow() {
    image = ParentImage(children);
    value = image == 0 ? QStringLiteral("0") : QStringLiteral("1");
}

// Walks the projects once for each company, so both cursors are moved and the tree keeps the order
// of the datasets. A company without projects still gets a node, not ticked; a project whose
// company is not listed gets none.
std::vector<CheckNode> ProjectNodes(ClientDataSet& companies, ClientDataSet& projects, const QStringList& granted) {
    std::vector<CheckNode> out;
    for (companies.first(); !companies.eof(); companies.next()) {
        const QString com = companies.fieldByName(QStringLiteral("ComID")).asString();
        CheckNode c{companies.fieldByName(QStringLiteral("ComName")).asString(), com, com};
        for (projects.first(); !projects.eof(); projects.next()) {
            if (projects.fieldByName(QStringLiteral("ComID")).asString() != com) continue;
            CheckNode p{projects.fieldByName(QStringLiteral("ProjName")).asString(),
                        projects.fieldByName(QStringLiteral("ProjID")).asString(), com};
            p.tick(granted.contains(p.code));
            c.children.push_back(p);
        }
        // Must come after the last child is added, since the company's image is worked out from
        // its children.
        c.follow();
        out.push_back(c);
    }
    return out;
}

// A negative `child` means the company node itself was clicked. Indexes outside the tree are
// ignored.
void ClickProjectNode(std::vector<CheckNode>& tree, int top, int child,
                      const std::function<void(const QString& comId, const QString& projId, bool on)>& apply) {
    if (top < 0 || top >= static_cast<int>(tree.size())) return;
    CheckNode& c = tree[top];
    if (child < 0) {
        // A partly ticked company (image 2) becomes fully ticked; only a fully ticked one is
        // cleared. `apply` is also called for projects that already had the new state, so it has
        // to tolerate repeats, as SetProjectRow does.
        const bool on = c.image != 1;
        c.tick(on);
        for (CheckNode& p : c.children) {
            p.tick(on);
            apply(c.code, p.code, on);
        }
        return;
    }
    if (child >= static_cast<int>(c.children.size())) return;
    CheckNode& p = c.children[child];
    p.tick(p.image != 1);
    apply(c.code, p.code, p.image == 1);
    c.follow();
}

// Repeating a call changes nothing: a row is added only when the project is missing and deleted
// only when it is there.
void SetProjectRow(ClientDataSet& rows, const QString& comId, const QString& userAutoId, const QString& projId, bool on) {
    const bool found = findRow(rows, QStringLiteral("ProjID"), projId);
    if (on && !found) {
        rows.append();
        rows.fieldByName(QStringLiteral("ComID")).setAsString(comId);
        rows.fieldByName(QStringLiteral("UserID")).setAsString(userAutoId);
        rows.fieldByName(QStringLiteral("ProjID")).setAsString(projId);
        rows.post();
    } else if (!on && found) {
        rows.deleteRecord();
    }
}

void PostUserRecord(framework::TFrmAncestor& form, ClientDataSet& ds, const QVariant& passwordAtEdit, const UserPostRules& rules) {
    const core::TGVar& g = form.Session();
    Field& com = ds.fieldByName(QStringLiteral("ComID"));
    // The session's company fills an empty field here, so the check for a company near the end
    // fails only if the session has none either.
    if (com.asString().isEmpty()) com.setAsString(g.ComID);
    Field& kind = ds.fieldByName(QStringLiteral("EmpowerType"));
    if (kind.asString().isEmpty()) kind.setAsString(QStringLiteral("仅密码验证"));
    Field& user = ds.fieldByName(QStringLiteral("UserID"));
    form.RequireFieldAs(user, QStringLiteral("登陆名"), QStringLiteral("DBEUserID"));
    if (rules.trimLoginName) user.setAsString(user.asString().trimmed());
    // Null for a new record, which therefore always goes through the lookup for a name already in
    // use.
    const QVariant oldName = user.oldValue();
    // a change of letter case only is no new name: the lookup (letter case ignored) finds the row itself
    const bool renamed = oldName.isNull() || oldName.toString().trimmed().compare(user.asString().trimmed(), Qt::CaseInsensitive) != 0;
    if (renamed && !form.Ctx()
                        .Server()
                        .lookup(QStringLiteral("select UserID From sys001 where   UserID = ") + QuotedStr(user.asString()))
                        .toString()
                        .isEmpty()) {
        if (form.FocusControl) form.FocusControl(QStringLiteral("DBEUserID"));
        refuse(QStringLiteral("用户登陆名重复!请检查！"));
    }
    // the password: digested only when it changed in this edit; an untouched digest stays
    Field& password = ds.fieldByName(QStringLiteral("sPassword"));
    // The second condition keeps an empty password from being digested when two null values of
    // different type compare as unequal.
    if (password.value() != passwordAtEdit && !(password.isNull() && passwordAtEdit.isNull()))
        password.setAsString(PasswordDigest(password.asString()));
    // Goes by the name before the edit, so renaming the administrator's record is undone.
    if (!oldName.isNull() && IsAdminLogin(oldName.toString())) user.setAsString(QStringLiteral("Admin"));
    Field& level = ds.fieldByName(QStringLiteral("UserLevel"));
    if (level.isNull()) level.setAsInteger(77);
    if (rules.defaultValide)
        if (Field& valide = ds.fieldByName(QStringLiteral("Valide")); valide.isNull()) valide.setAsBoolean(false);
    // A session at 99 may grant any level. With a session at 88 and a record at 99, the field is
    // lowered to 88 and the post is still refused.
    if (g.UserProjLevel < 99 && g.UserProjLevel < level.asInteger()) {
        level.setAsInteger(g.UserProjLevel);
        refuse(QStringLiteral("您无权授予这么高的数据访问等级!请检查！"));
    }
    if (!rules.mailDomain.isEmpty()) {
        const QString qq = ds.fieldByName(QStringLiteral("QQ")).asString();
        if (!qq.isEmpty()) ds.fieldByName(QStringLiteral("eMail")).setAsString(qq + QLatin1Char('@') + rules.mailDomain);
    }
    // Worked out only now, because trimming or the step that restores "Admin" may have changed the
    // name.
    ds.fieldByName(QStringLiteral("AutoID")).setAsString(core::HexOfUpperText(user.asString()));
    form.RequireFieldAs(com, QStringLiteral("所属公司"), QStringLiteral("DBEComName"));
    form.RequireFieldAs(ds.fieldByName(QStringLiteral("UserName")), QStringLiteral("用户名称"), QStringLiteral("DBEUserName"));
}

bool SendRows(ClientDataSet& ds, const char* failure) {
    if (!ds.active()) return false;
    // Stands outside the try block, so a refusal raised by the posting rules reaches the caller
    // unchanged.
    if (Editing(ds)) ds.post();
    if (ds.changeCount() == 0) return false;
    try {
        if (ds.applyUpdates(0) != 0) throw core::Error(QString::fromUtf8(failure));
    } catch (const core::Error&) {
        // Keeps the text of an error of this type; other exceptions are replaced by `failure`
        // below.
        throw;
    } catch (const std::exception&) {
        throw core::Error(QString::fromUtf8(failure));
    }
    return true;
}

void BindLoginName(ClientDataSet& ds) {
    if (Field* user = ds.findField(QStringLiteral("UserID")))
        user->onValidate = [&ds](Field& f) {
            if (Field* id = ds.findField(QStringLiteral("AutoID"))) id->setAsString(core::HexOfUpperText(f.asString()));
        };
}

void GuardUserEdit(const core::TGVar& g, ClientDataSet& ds) {
    // Both levels must reach the record's: a session with project level 88 and data level 77 may
    // not edit a record with 77 and 88.
    if (g.UserProjLevel < asLevel(ds.fieldByName(QStringLiteral("UserLevel"))) ||
        g.UserDataLevel < asLevel(ds.fieldByName(QStringLiteral("DataLevel"))))
        refuse(QStringLiteral("不允许修改高等级用户资料!"));
}

void GuardUserDelete(const core::TGVar& session, ClientDataSet& ds) {
    if (!IsAdminLogin(ds.fieldByName(QStringLiteral("UserID")).asString()) &&
        asLevel(ds.fieldByName(QStringLiteral("UserLevel"))) > session.UserProjLevel)
        refuse(QStringLiteral("不允许删除高等级用户资料!"));
}

}  // namespace veltrane::admin
