// Procedures of the materials area: "合并材料" (UpdateHBCL) gives every bill line of a resource's
// name, specification and unit the resource's code; "提取材料" (ReMakeCLB) files the materials of a
// project's bills that the catalogue lacks under a directory.
#include "areas.h"

#include "veltrane/server/numbering.h"

namespace veltrane::server::procedures {
namespace {

// The group prefix of a project id: up to and including its first "G" (empty when it has none).
std::string groupPrefix(const std::string& projId) {
    const std::size_t g = projId.find_first_of("Gg");
    return g == std::string::npos ? std::string() : projId.substr(0, g + 1);
}

// UpdateHBCL 'ComID','ProjID','MaterialID','sName','TheType','TheUnit',flag
// The lines of the material bills, plan lines and control targets whose name, specification and
// unit equal the given ones take the code: flag 1 over every project of the company group, 0 over
// the project alone. An empty code changes nothing.
std::vector<ResultSet> updateHBCL(ProcedureCall& call) {
    const std::string comId = call.text(0);
    const std::string projId = call.text(1);
    const std::string code = call.text(2);
    if (code.empty()) throw SqlError("UpdateHBCL: no material code");
    const bool group = call.integer(6) == 1;
    const std::string scope = group ? groupPrefix(projId) : projId;
    if (scope.empty()) throw SqlError("UpdateHBCL: no project");
    const std::string where =
        " WHERE ComID = ?2 COLLATE NOCASE AND "
        "(CASE WHEN ?6 = 1 THEN substr(ProjID, 1, length(?3)) = ?3 COLLATE NOCASE ELSE ProjID = ?3 COLLATE NOCASE END)"
        " AND sName = ?4 COLLATE NOCASE AND ifnull(TheType, '') = ?5 COLLATE NOCASE AND ifnull(TheUnit, '') = ?7 COLLATE NOCASE";
    const std::vector<Value> params = {code, comId, scope, call.text(3), call.text(4), std::int64_t(group ? 1 : 0), call.text(5)};
    for (const char* table : {"Oper0021", "Plan002", "Ctl0011"})
        execBound(call.db, std::string("UPDATE ") + table + " SET MaterialID = ?1" + where, params);
    return {};
}

// ReMakeCLB 'ComID','ProjID','directory code',kind
// The directory is looked up in the project's, the company's and then the system library. Every
// material of the project's bill lines whose code the catalogue does not hold becomes a resource
// of that directory's library and class; a line without code gets the directory's code followed by
// the next number of "材料名称" + directory. Materials of one name, specification and unit are
// filed once.
std::vector<ResultSet> reMakeCLB(ProcedureCall& call) {
    const std::string comId = call.text(0);
    const std::string projId = call.text(1);
    const std::string dir = call.text(2);
    const ResultSet d = queryBound(call.db, R"(
SELECT ComID, ProjID, TheClass FROM base008
WHERE ifnull(IsDir, 0) <> 0 AND MaterialID = ?1 COLLATE NOCASE
  AND ((ComID = ?2 COLLATE NOCASE AND ProjID = ?3 COLLATE NOCASE) OR (ComID = ?2 COLLATE NOCASE AND ProjID = ?2 COLLATE NOCASE)
       OR (ComID = 'def' AND ProjID = 'def'))
ORDER BY CASE WHEN ProjID = ?3 COLLATE NOCASE THEN 0 WHEN ProjID = ?2 COLLATE NOCASE THEN 1 ELSE 2 END
LIMIT 1)",
                                     {dir, comId, projId});
    if (d.rows.empty()) throw SqlError("ReMakeCLB: directory '" + dir + "' not found");
    const std::string libCom = valueText(d.rows[0][0]);
    const std::string libProj = valueText(d.rows[0][1]);
    const Value theClass = d.rows[0][2];
    const ResultSet missing = queryBound(call.db, R"(
SELECT ifnull(MaterialID, ''), sName, ifnull(TheType, ''), ifnull(TheUnit, ''), max(ifnull(Price, 0))
FROM Oper0021
WHERE ComID = ?1 COLLATE NOCASE AND ProjID = ?2 COLLATE NOCASE AND ifnull(sName, '') <> ''
  AND (ifnull(MaterialID, '') = '' OR MaterialID NOT IN (SELECT MaterialID FROM base008 WHERE ifnull(IsDir, 0) = 0
                                                         AND MaterialID IS NOT NULL))
GROUP BY ifnull(MaterialID, ''), sName, ifnull(TheType, ''), ifnull(TheUnit, '')
ORDER BY 1, 2)",
                                          {comId, projId});
    for (const auto& row : missing.rows) {
        std::string code = valueText(row[0]);
        const std::string name = valueText(row[1]), type = valueText(row[2]), unit = valueText(row[3]);
        const bool filed = valueInteger(queryBound(call.db, R"(
SELECT count(*) FROM base008 WHERE ComID = ?1 COLLATE NOCASE AND ProjID = ?2 COLLATE NOCASE AND ifnull(IsDir, 0) = 0
  AND sName = ?3 COLLATE NOCASE AND ifnull(TheType, '') = ?4 COLLATE NOCASE AND ifnull(TheUnit, '') = ?5 COLLATE NOCASE)",
                                                            {libCom, libProj, name, type, unit})
                                                     .rows[0][0]) > 0;
        if (filed) continue;
        // A code the catalogue already holds (a line of another name) is not taken twice.
        auto taken = [&](const std::string& c) {
            return valueInteger(queryBound(call.db, "SELECT count(*) FROM base008 WHERE ifnull(IsDir, 0) = 0 AND MaterialID = ?1",
                                           {c})
                                    .rows[0][0]) > 0;
        };
        while (code.empty() || taken(code)) code = dir + nextNumber(call.db, "材料名称" + dir, 3, 0);
        execBound(call.db, R"(
INSERT INTO base008 (MaterialID, sNO, ResID, ComID, ProjID, ParentID, SName, TheType, TheUnit, Price, Total, MachID,
                     IsDir, IsAudi, TheClass, IsMajor, IsUse, UpdateTime)
VALUES (?1, ?1, ?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, 0, '{' || upper(hex(randomblob(4))) || '-' || upper(hex(randomblob(2))) || '-'
        || upper(hex(randomblob(2))) || '-' || upper(hex(randomblob(2))) || '-' || upper(hex(randomblob(6))) || '}',
        0, 0, ?9, 1, 1, datetime('now', 'localtime')))",
                  {code, libCom, libProj, dir, name, type, unit, row[4], theClass});
    }
    return {};
}

}  // namespace

void registerMaterialProcedures(ProcedureRegistry& registry) {
    registry.add("UpdateHBCL", updateHBCL);
    registry.add("ReMakeCLB", reMakeCLB);
}

}  // namespace veltrane::server::procedures
