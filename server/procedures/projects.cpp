// Procedures of the project area: the trees of companies, projects and unit works that the
// project pick dialog and the project windows show, and InitProj, which sets up a new project group.
#include "areas.h"

#include "veltrane/server/datetime.h"
#include "veltrane/server/guard.h"

#include <optional>

namespace veltrane::server::procedures {
namespace {

// The user a client's call answers for: the caller's own record (login name, company, project
// level) for every caller but the administrators, whatever user and company the call names;
// nothing for the administrators and the server's own work, which name any user.
struct OwnUser {
    std::string userId;
    std::string comId;
    std::int64_t level = 0;
};

std::optional<OwnUser> callerOwnUser(Database& db) {
    const Caller* caller = currentCaller();
    if (!caller || caller->userId.empty() || caller->admin) return std::nullopt;
    OwnUser own{caller->userId, {}, 0};
    const ResultSet r = queryBound(db, "SELECT ifnull(ComID, ''), ifnull(UserLevel, 77) FROM sys001 WHERE UserID = ?1", {own.userId});
    if (!r.rows.empty()) {
        own.comId = valueText(r.rows[0][0]);
        own.level = valueInteger(r.rows[0][1]);
    }
    return own;
}

// GetQryData 97, the project pick dialog. Arguments: 1 the user's company, 2 the current project
// group prefix, 3 the dialog's filter field (not used), 5 the search text, 6 the user's project
// level, 7 "1" to list only the current group. Rows: companies (imgindex 0), projects (1) and
// unit works (4), as a tree by sID / lParentID.
std::vector<ResultSet> projectPickTree(ProcedureCall& call) {
    std::string userCom = call.text(0);
    const std::string prefix = call.text(1);
    const std::string search = call.text(4);
    std::int64_t level = call.text(5).empty() ? 0 : call.integer(5);
    if (const std::optional<OwnUser> own = callerOwnUser(call.db)) {
        userCom = own->comId;
        level = own->level;
    }
    const bool currentOnly = call.text(6) == "1";
    static const char* sql = R"(
WITH comps AS (
  SELECT ComID, ComName, ParentID FROM base001
  WHERE ifnull(isDelete, 0) = 0 AND (?2 >= 99 OR substr(ComID, 1, length(?1)) = ?1 COLLATE NOCASE)),
projs AS (
  SELECT p.ComID, p.ProjID, p.ProjName, p.ParentID, ifnull(p.IsSingleProj, 0) AS IsSingleProj, p.ProjMgr, p.ADDR
  FROM base002 p JOIN comps c ON c.ComID = p.ComID
  WHERE ifnull(p.IsDelete, 0) = 0 AND (?3 = '' OR substr(p.ProjID, 1, length(?3)) = ?3 COLLATE NOCASE)),
hit AS (
  SELECT ProjID, ParentID, IsSingleProj FROM projs
  WHERE ?4 = '' OR instr(lower(ProjName), lower(?4)) > 0 OR instr(lower(ProjID), lower(?4)) > 0),
shown AS (
  SELECT * FROM projs p
  WHERE p.ProjID IN (SELECT ProjID FROM hit)
     OR p.ProjID IN (SELECT ParentID FROM hit WHERE IsSingleProj = 1)
     OR (p.IsSingleProj = 1 AND p.ParentID IN (SELECT ProjID FROM hit)))
SELECT p.ProjID AS sID,
       CASE WHEN p.IsSingleProj = 1 THEN p.ParentID ELSE p.ComID END AS lParentID,
       CASE WHEN p.IsSingleProj = 1 THEN 4 ELSE 1 END AS imgindex,
       b.ProjID, b.ProjName, b.ComID, c.ComName, b.ProjMgr AS 项目经理, b.ADDR AS 项目地址
FROM shown p JOIN base002 b ON b.ProjID = p.ProjID JOIN comps c ON c.ComID = p.ComID
UNION ALL
SELECT c.ComID, CASE WHEN c.ParentID IN (SELECT ComID FROM comps) THEN c.ParentID ELSE '' END, 0,
       '', c.ComName, c.ComID, c.ComName, '', ''
FROM comps c
WHERE EXISTS (SELECT 1 FROM shown s WHERE substr(s.ComID, 1, length(c.ComID)) = c.ComID COLLATE NOCASE)
ORDER BY ComID, sID)";
    return {queryBound(call.db, sql, {userCom, level, currentOnly ? prefix : std::string(), search})};
}

// GetQryData 99 (and 98, the unit-work window): the company and project tree of a user.
// Arguments: 1 the user's company, 5 the user id, 7 a project state ("施工", "竣工", "中止"; empty:
// all), 10 and 11 a range of start dates (empty: open). What a user sees follows the user's
// project level: 99 every company, 88 the own company range, 77 only the projects granted in
// sys020. Rows: companies (IsSingleProj 9, IDX 0), projects (0, IDX 1) and unit works (1, IDX 2)
// as a tree by sID / ParentID.
std::vector<ResultSet> projectTree(ProcedureCall& call) {
    std::string userCom = call.text(0);
    std::string userId = call.text(4);
    if (const std::optional<OwnUser> own = callerOwnUser(call.db)) {
        userCom = own->comId;
        userId = own->userId;
    }
    const std::string state = call.text(6);
    auto dateArg = [&](std::size_t i) -> std::string {
        std::string t = call.text(i);
        if (t.find_first_not_of(' ') == std::string::npos) return {};
        auto c = canonicalDateText(t);
        if (!c) throw SqlError("GetQryData: '" + t + "' is not a valid date");
        return *c;
    };
    const std::string from = dateArg(9);
    const std::string to = dateArg(10);

    std::int64_t level = 0;
    std::string autoId, otherCom;
    ResultSet user = queryBound(call.db, "SELECT ifnull(UserLevel, 77), AutoID, ifnull(OtherCompID, '') FROM sys001 WHERE UserID = ?1",
                                {userId});
    if (!user.rows.empty()) {
        level = valueInteger(user.rows[0][0]);
        autoId = valueText(user.rows[0][1]);
        otherCom = valueText(user.rows[0][2]);
    }
    static const char* sql = R"(
WITH comps AS (
  SELECT ComID, ComName, ParentID FROM base001
  WHERE ifnull(isDelete, 0) = 0
    AND (?2 >= 99 OR substr(ComID, 1, length(?1)) = ?1 COLLATE NOCASE OR (?3 <> '' AND ComID = ?3 COLLATE NOCASE))),
projs AS (
  SELECT p.* FROM base002 p JOIN comps c ON c.ComID = p.ComID
  WHERE ifnull(p.IsDelete, 0) = 0 AND ifnull(p.IsSingleProj, 0) = 0
    AND (?2 >= 88 OR p.ProjID IN (SELECT ProjID FROM sys020 WHERE UserID = ?4))
    AND (?5 = '' OR p.State = ?5)
    AND (?6 = '' OR p.BeginTime >= ?6) AND (?7 = '' OR p.BeginTime <= ?7)),
units AS (
  SELECT u.* FROM base002 u JOIN projs p ON p.ProjID = u.ParentID
  WHERE ifnull(u.IsDelete, 0) = 0 AND u.IsSingleProj = 1)
SELECT 'XM' || p.ComID || p.ProjID AS sID, p.ProjID, p.ComID, p.ComID AS ParentID, p.ProjName,
       0 AS IsSingleProj, 1 AS IDX, p.BeginTime
FROM projs p
UNION ALL
SELECT 'DWGC' || u.ComID || u.ProjID, u.ProjID, u.ComID, 'XM' || u.ComID || u.ParentID, u.ProjName, 1, 2, u.BeginTime
FROM units u
UNION ALL
SELECT c.ComID, '', c.ComID, CASE WHEN c.ParentID IN (SELECT ComID FROM comps) THEN c.ParentID ELSE '' END,
       c.ComName, 9, 0, NULL
FROM comps c
ORDER BY ComID, ProjID)";
    return {queryBound(call.db, sql, {userCom, level, otherCom, autoId, state, from, to})};
}

// InitProj's first part: gives the project's group (the id up to its first "G") every parameter row
// it lacks, with the defaults; rows already there keep their values, so a second call changes
// nothing.
std::vector<ResultSet> initProjectParameters(ProcedureCall& call) {
    const std::string comId = call.text(0);
    const std::string projId = call.text(1);
    const std::size_t g = projId.find_first_of("Gg");
    const std::string group = g == std::string::npos ? std::string() : projId.substr(0, g + 1);
    if (comId.empty() || group.empty()) throw SqlError("InitProj: '" + projId + "' is not a project id");
    static const char* sql = R"(
INSERT OR IGNORE INTO Sys090 (ComID, ProjID, sName, sVale)
SELECT ?1, ?2, p.column1, p.column2
FROM (VALUES ('ACBegin', '26'), ('ACEnd', '25'), ('rgCellType', '0'), ('ResSelect', '0'),
             ('sbksTime', '3:00'), ('sbjsTime', '9:00'), ('xbksTime', '17:00'), ('xbjsTime', '23:00'),
             ('chkIsAZNot', '0'), ('Chk_isFlow', '0'), ('ChkYDJQ', '0'), ('ChkYMJQ', '0'),
             ('IsMaterialPlan', '0'), ('chkSubProj', '0'), ('QTControl', '0'), ('ChkZBQD', '0'),
             ('ChkTSQD', '0'), ('AutoReg', '0')) AS p)";
    execBound(call.db, sql, {comId, group});
    return {};
}

// InitProj 'company','project','123',kind: a new project group gets its parameters, then its cost
// accounts (the cost-control area's). No rows.
std::vector<ResultSet> initProject(ProcedureCall& call) {
    initProjectParameters(call);
    initProjectAccounts(call);
    return {};
}

}  // namespace

void registerProjectProcedures(ProcedureRegistry& registry) {
    registry.add("InitProj", initProject);
    registry.addQueryCode(97, projectPickTree);
    registry.addQueryCode(98, projectTree);
    registry.addQueryCode(99, projectTree);
}

}  // namespace veltrane::server::procedures
