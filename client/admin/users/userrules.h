#pragma once
// What the users window and the rights view share: check trees of a user's projects, and the
// rules of posting, editing and deleting a user record.

#include "veltrane/dataset/clientdataset.h"

#include <QStringList>
#include <QVariant>

#include <functional>
#include <vector>

namespace veltrane::core {
class TGVar;
}

namespace veltrane::framework {
class TFrmAncestor;
}

namespace veltrane::admin {

// One node of a check tree: check image 0 not ticked, 1 ticked, 2 partly ticked; value "1"/"0".
struct CheckNode {
    QString name, code, extra;  // caption, code, hidden column (company of a project)
    int image = 0;
    QString value = QStringLiteral("0");
    std::vector<CheckNode> children;
    void tick(bool on) {
        image = on ? 1 : 0;
        value = on ? QStringLiteral("1") : QStringLiteral("0");
    }
    // A parent after its children changed: image from ParentImage, value "1" unless none ticked.
    void follow();
};

// A parent's image from its children: 1 when all are ticked (and there is one), 2 when some, else 0.
int ParentImage(const std::vector<CheckNode>& children);

// A node per company (companies: ComID, ComName) with a node per project of it (projects: ComID,
// ProjID, ProjName), ticked where `granted` holds the project id.
std::vector<CheckNode> ProjectNodes(dataset::ClientDataSet& companies, dataset::ClientDataSet& projects, const QStringList& granted);

// A click on a project tree's state image: a company node passes its new state to its projects, a
// project node sets its company's image after it. `apply` adds or removes one project row.
void ClickProjectNode(std::vector<CheckNode>& tree, int top, int child,
                      const std::function<void(const QString& comId, const QString& projId, bool on)>& apply);

// Adds (on, when missing) or deletes (off) the sys020 row of a project among the rows shown.
void SetProjectRow(dataset::ClientDataSet& rows, const QString& comId, const QString& userAutoId, const QString& projId, bool on);

// The steps of posting a user record in order (defaults, login name required and unique, the
// password digested when it changed since `passwordAtEdit`, "admin" kept as "Admin", levels, the
// stored id, company and name required). The rights view neither trims the name nor forms eMail.
struct UserPostRules {
    bool trimLoginName = true;
    bool defaultValide = true;
    QString mailDomain;  // empty: eMail is not formed
};
void PostUserRecord(framework::TFrmAncestor& form, dataset::ClientDataSet& ds, const QVariant& passwordAtEdit, const UserPostRules& rules);

// The stored id follows the login name as it is typed (UserID's validation sets AutoID).
void BindLoginName(dataset::ClientDataSet& ds);

// "不允许修改高等级用户资料!" unless the session's levels reach the record's.
void GuardUserEdit(const core::TGVar& session, dataset::ClientDataSet& ds);
// "不允许删除高等级用户资料!" for a record above the session's project level (not "admin").
void GuardUserDelete(const core::TGVar& session, dataset::ClientDataSet& ds);
bool IsAdminLogin(const QString& name);

// Sends the dataset's pending rows (a pending edit posted first); false when there were none. A
// refusal or failure raises `failure` as the error shown.
bool SendRows(dataset::ClientDataSet& ds, const char* failure);

}  // namespace veltrane::admin
