#pragma once
// The login user's rights. The server keeps one rights row per user, company and protected object
// (sys004 joined with the objects of Sys005); the client reads the user's rows once into a cache
// and uses them for the main menu (ApplyMenuRights) and for each module window (GetUserObjectRights).
// The users "Admin" and "001" (any letter case) bypass both: ApplyMenuRights does nothing for them
// and the ancestor window does not ask GetUserObjectRights for them.

#include <QString>

#include <functional>
#include <vector>

namespace veltrane::dataset {
class ClientDataSet;
}

namespace veltrane::core {

class TGVar;

// The rights of one window's object.
struct TUserRights {
    bool CanSee = false;
    bool CanAdd = false;
    bool CanDel = false;
    bool CanEdit = false;
    bool CanQuery = false;
    bool CanCopy = false;
    bool CanAudit = false;
    bool CanReAudit = false;
    bool CanExport = false;
    bool CanPrint = false;
    int MulAudi = 0;  // approval steps of the object
};

// An action of the main menu as the rights see it; several entries may share one.
struct MenuRightsAction {
    bool enabled = true;
    bool visible = true;
    QString caption;
};

// One entry of the main menu. Pass the entries in the order the rights walk them: for every
// top-level menu except the last two ("窗口" and " 帮助"), for every second-level entry, first its
// third-level entries, then the entry itself. Entries captioned "-" and entries with tag 999 may be
// passed; they are left as they are.
struct MenuRightsEntry {
    QString caption;
    int tag = 0;
    MenuRightsAction* action = nullptr;  // the entry's action, or none
    bool enabled = true;                 // result: the entry's enabled state
};

// The cache of the login user's rights rows (TDM_Client's Sys_UserEmpower).
class RightsCache {
public:
    // Opens the dataset with an SQL text (the data helpers' OpenDataSetSql).
    using Opener = std::function<void(dataset::ClientDataSet&, const QString&)>;
    RightsCache(dataset::ClientDataSet& cache, Opener open, const TGVar& session);

    dataset::ClientDataSet& DataSet() { return cache_; }
    // Loads the rows when the cache is closed (closing it makes the next use read them again).
    void Ensure();

    // The first row whose ObjectName equals the caption exactly and whose CanSee is "1": true, its
    // ActName and visible = not isclose. None: false, actCaption untouched, visible true.
    bool GetRowRights(const QString& caption, QString& actCaption, bool& visible);
    // Every row whose SysFlag + ObjectName + "/" + ActName contains the key grants the rights it
    // holds ("1"); MulAudi comes from the last matching row.
    TUserRights GetUserObjectRights(const QString& key);
    // Enables, renames and hides the entries and their actions; nothing for administrators.
    void ApplyMenuRights(std::vector<MenuRightsEntry>& entries);

private:
    dataset::ClientDataSet& cache_;
    Opener open_;
    const TGVar& session_;
};

// The SQL text of the rights cache for the session's user and user company.
QString UserEmpowerSql(const TGVar& session);

// The same operations on the application's cache (TDM_Client's). Raise when no cache is set.
bool GetRowRights(const QString& caption, QString& actCaption, bool& visible);
TUserRights GetUserObjectRights(const QString& key);
void ApplyMenuRights(std::vector<MenuRightsEntry>& entries);
// The cache the free functions use (set by TDM_Client; nullptr to unset).
void SetRightsCache(RightsCache* cache);
RightsCache* CurrentRightsCache();

}  // namespace veltrane::core
