// Procedures of the materials area: "合并材料" (UpdateHBCL) gives every bill line of a resource's
// name, specification and unit the resource's code; "提取材料" (ReMakeCLB) files the materials of a
// project's bills that the catalogue lacks under a directory. The stock bills: the used quantity of
// plan lines (UpdateMaterialPlan), the stock of a material for levelling (GetCKJETZ), the receipt a
// transfer makes in the receiving project (MaterialMove) and the rows of a month's count (GetClMonth).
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

// UpdateMaterialPlan 'ComID','ProjID','MachID',mode
// Mode 5 (after a receipt, an issue or a direct in-and-out bill is saved): every plan line that a
// line of the bill names (MaterialID and PlanID) gets as used quantity sjl the sum of the received
// and direct quantities of the project's bill lines naming it. Other modes belong to the plans.
std::vector<ResultSet> updateMaterialPlan(ProcedureCall& call) {
    if (call.integer(3) != 5) return {};
    execBound(call.db, R"(
UPDATE Plan002 SET sjl = (
  SELECT ifnull(sum(ifnull(l.Total, 0)), 0) FROM Oper0021 l
  WHERE l.ComID = Plan002.ComID COLLATE NOCASE AND l.ProjID = Plan002.ProjID COLLATE NOCASE AND l.OperType IN (0, 2)
    AND l.MaterialID = Plan002.MaterialID COLLATE NOCASE AND l.PlanID = CAST(Plan002.PlanID AS TEXT) COLLATE NOCASE)
WHERE ComID = ?1 COLLATE NOCASE AND ProjID = ?2 COLLATE NOCASE
  AND EXISTS (SELECT 1 FROM Oper0021 b WHERE b.MachID = ?3 COLLATE NOCASE AND ifnull(b.PlanID, '') <> ''
              AND b.MaterialID = Plan002.MaterialID COLLATE NOCASE AND b.PlanID = CAST(Plan002.PlanID AS TEXT) COLLATE NOCASE))",
              {call.text(0), call.text(1), call.text(2)});
    return {};
}

// GetCKJETZ 'ComID','ProjID','CGComID','MaterialID',Price,'PKID',flag
// The stock of a material from one supplier in a project, without the line PKID: kcl, the sum of
// SycTotal, and kcje, the money of the receipts less that of the issues and transfers.
std::vector<ResultSet> getCKJETZ(ProcedureCall& call) {
    ResultSet r = queryBound(call.db, R"(
SELECT round(ifnull(sum(ifnull(SycTotal, 0)), 0), 5) AS kcl,
       round(ifnull(sum(CASE WHEN OperType = 0 THEN ifnull(TotalMoney, 0)
                             WHEN OperType IN (1, 3) THEN -ifnull(TotalMoney, 0) ELSE 0 END), 0), 2) AS kcje
FROM Oper0021
WHERE ComID = ?1 COLLATE NOCASE AND ProjID = ?2 COLLATE NOCASE AND ifnull(CGComID, '') = ?3 COLLATE NOCASE
  AND MaterialID = ?4 COLLATE NOCASE AND OperType IN (0, 1, 3) AND PKID <> ?5 COLLATE NOCASE)",
                             {call.text(0), call.text(1), call.text(2), call.text(3), call.text(5)});
    return {r};
}

// MaterialMove 'ComID','ProjID','MachID',flag
// A transfer to another project of the company (its CGComID a project id) becomes a receipt of
// that project keyed "<MachID>-DBRK" with the transferred lines. The receipt is made again from
// the transfer on every call, so running it twice leaves one receipt; a transfer to a party
// outside leaves none.
std::vector<ResultSet> materialMove(ProcedureCall& call) {
    const std::string mach = call.text(2);
    const std::string copy = mach + "-DBRK";
    execBound(call.db, "DELETE FROM Oper0021 WHERE MachID = ?1 COLLATE NOCASE", {copy});
    execBound(call.db, "DELETE FROM Oper002 WHERE MachID = ?1 COLLATE NOCASE", {copy});
    const ResultSet t = queryBound(call.db, R"(
SELECT m.CGComID FROM Oper002 m JOIN base002 p ON p.ProjID = m.CGComID COLLATE NOCASE
WHERE m.MachID = ?1 COLLATE NOCASE AND m.OperType = 3 AND m.ComID = ?2 COLLATE NOCASE AND m.ProjID = ?3 COLLATE NOCASE)",
                                   {mach, call.text(0), call.text(1)});
    if (t.rows.empty()) return {};
    execBound(call.db, R"(
INSERT INTO Oper002 (MachID, BillNO, ComID, ProjID, OperType, itype, JSType, JSYear, JSMonth, JSDate, CGComID, CGComName,
                     CostID, OperaterID, UpdateTime, IsAudi)
SELECT ?2, BillNO, ComID, CGComID, 0, 0, '内部调拨', JSYear, JSMonth, JSDate, ProjID, ProjID, CostID, OperaterID,
       UpdateTime, 0
FROM Oper002 WHERE MachID = ?1 COLLATE NOCASE)",
              {mach, copy});
    execBound(call.db, R"(
INSERT INTO Oper0021 (PKID, MachID, ComID, ProjID, OperType, CGComID, CostID, MaterialID, sName, TheType, TheUnit, Price,
                      Total, TotalMoney, SycTotal, JSType, FromPKID, OperaterID, UpdateTime)
SELECT l.PKID || '-DBRK', ?2, l.ComID, m.CGComID, 0, l.ProjID, l.CostID, l.MaterialID, l.sName, l.TheType, l.TheUnit,
       l.Price, l.Total, l.TotalMoney, l.Total, '内部调拨', l.PKID, l.OperaterID, l.UpdateTime
FROM Oper0021 l JOIN Oper002 m ON m.MachID = l.MachID
WHERE l.MachID = ?1 COLLATE NOCASE AND l.OperType = 3)",
              {mach, copy});
    return {};
}

// GetClMonth 'ComID','ProjID','','','',year,month,kind
// Prepares the rows of a month's count: kind 0 one row in KC001 per material in stock in the
// project (kcl its stock), kind 1 one row in Base0061 per worker of the project. A row already
// there is kept as it is, so running it again adds nothing.
std::vector<ResultSet> getClMonth(ProcedureCall& call) {
    const std::string comId = call.text(0), projId = call.text(1);
    const std::int64_t year = call.integer(5), month = call.integer(6);
    if (year <= 0 || month < 1 || month > 12) throw SqlError("GetClMonth: no such month");
    const std::string key = "upper(hex(randomblob(4))) || '-' || upper(hex(randomblob(2))) || '-' || upper(hex(randomblob(2)))"
                            " || '-' || upper(hex(randomblob(2))) || '-' || upper(hex(randomblob(6)))";
    if (call.integer(7) == 1) {
        execBound(call.db, R"(
INSERT INTO Base0061 (MachID, ComID, ProjID, JSYear, JSMonth, ClerkID, ClerkName, IsAudi, IsDelete, UpdateTime)
SELECT '{' || )" + key + R"( || '}', ComID, ProjID, ?3, ?4, ClerkID, max(ClerkName), 0, 0, datetime('now', 'localtime')
FROM base006 c
WHERE ComID = ?1 COLLATE NOCASE AND substr(ProjID, 1, length(?2)) = ?2 COLLATE NOCASE AND ifnull(IsDelete, 0) = 0
  AND ifnull(ClerkID, '') <> ''
  AND NOT EXISTS (SELECT 1 FROM Base0061 b WHERE b.ComID = c.ComID AND b.ProjID = c.ProjID AND b.JSYear = ?3
                  AND b.JSMonth = ?4 AND b.ClerkID = c.ClerkID)
GROUP BY ComID, ProjID, ClerkID)",
                  {comId, projId, year, month});
        return {};
    }
    execBound(call.db, R"(
INSERT INTO KC001 (MachID, ComID, ProjID, JSYear, JSMonth, MaterialID, sName, TheType, TheUnit, kcl, SycTotal, IsAudi,
                   IsDelete, UpdateTime)
SELECT '{' || )" + key + R"( || '}', ComID, ProjID, ?3, ?4, MaterialID, max(sName), max(TheType), max(TheUnit),
       round(sum(ifnull(SycTotal, 0)), 5), 0, 0, 0, datetime('now', 'localtime')
FROM Oper0021 l
WHERE ComID = ?1 COLLATE NOCASE AND substr(ProjID, 1, length(?2)) = ?2 COLLATE NOCASE AND OperType IN (0, 1, 3)
  AND ifnull(MaterialID, '') <> ''
  AND NOT EXISTS (SELECT 1 FROM KC001 k WHERE k.ComID = l.ComID AND k.ProjID = l.ProjID AND k.JSYear = ?3
                  AND k.JSMonth = ?4 AND k.MaterialID = l.MaterialID)
GROUP BY ComID, ProjID, MaterialID
HAVING round(sum(ifnull(SycTotal, 0)), 5) <> 0)",
              {comId, projId, year, month});
    return {};
}

}  // namespace

void registerMaterialProcedures(ProcedureRegistry& registry) {
    registry.add("UpdateHBCL", updateHBCL);
    registry.add("ReMakeCLB", reMakeCLB);
    registry.add("UpdateMaterialPlan", updateMaterialPlan);
    registry.add("GetCKJETZ", getCKJETZ);
    registry.add("MaterialMove", materialMove);
    registry.add("GetClMonth", getClMonth);
}

}  // namespace veltrane::server::procedures
