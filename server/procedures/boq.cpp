// Procedures of the bills of quantities: carrying a saved budget over (into the enterprise-quota
// items base033 and into the budget amounts per cost account BudCostSum), finding and merging
// materials that one unit project keeps under several codes, and the enterprise-quota items with
// their measured quantities. BGHBMaterial (materials.cpp), GetCtlCost (costcontrol.cpp) and
// GetGCWCLZJ (settlements.cpp) call this area's parts of them through areas.h.
#include "areas.h"

namespace veltrane::server::procedures {
namespace {

// The material tables of the four budget families.
const char* const kMaterialTables[] = {"Base133", "Base233", "Base333", "Base533"};

// The columns every family's material table has.
const char* const kMaterialColumns =
    "m.AID, m.MachID, m.ComID, m.ProjID, m.IsAudi, m.OperaterID, m.UpdateTime, m.ParentID, m.SubProjID, m.StandardNO, "
    "m.MaterialID, m.ResID, m.SName, m.TheType, m.TheUnit, m.yl, m.ysl, m.ysj, m.yse, m.oldysl, m.oldysj, m.IsZC, m.IsTH, "
    "m.IsZZC, m.IsAdd, m.UseAddr, m.CostID, m.JDID, m.isLock, m.isDelete, m.xh, m.easyid";

// The columns base033 takes from a bill item or a quota line of the cost budget.
const char* const kItemColumns =
    "MachID, ComID, ProjID, SubProjID, ParentID, SubProjName, TheUnit, EasyID, StandardNO, ysl, ysj, yse, "
    "rgdj, cldj, jxdj, zhdj, declj, rgf, clf, jxf, zhf, dergj, dergf, iType, IsAdd, IsCS, IsCC, IsAudi, "
    "IsValid, IsUse, CostID, sLayer";

// Removes the project's unaudited carried rows of one kind (materials: iType 3) before a new carry.
void clearCarried(ProcedureCall& call, bool materials) {
    execBound(call.db,
              std::string("DELETE FROM base033 WHERE ComID = ?1 AND ProjID = ?2 AND ifnull(IsAudi, 0) = 0 AND ") +
                  (materials ? "ifnull(iType, 0) = 3" : "ifnull(iType, 0) <> 3"),
              {call.text(0), call.text(1)});
}

// MoveSubToQYDE_QDex (company, project, mode): the cost budget priced by bills (mode 1): every bill
// item of Base330 becomes an enterprise-quota item of base033, its quota lines below it.
std::vector<ResultSet> moveBills(ProcedureCall& call) {
    clearCarried(call, false);
    const std::string cols = kItemColumns;
    execBound(call.db,
              "INSERT OR IGNORE INTO base033 (" + cols + ") SELECT " + cols +
                  " FROM Base330 WHERE ComID = ?1 AND ProjID = ?2 AND ifnull(IsDelete, 0) = 0 ORDER BY AID",
              {call.text(0), call.text(1)});
    // quota lines: under their bill item (ParentID = the item's SubProjID), keyed by their own MachID
    execBound(call.db,
              "INSERT OR IGNORE INTO base033 (MachID, ComID, ProjID, SubProjID, ParentID, SubProjName, TheUnit, EasyID, "
              "StandardNO, ysl, ysj, yse, rgdj, cldj, jxdj, zhdj, declj, rgf, clf, jxf, zhf, dergj, dergf, iType, IsAdd, "
              "IsCS, IsAudi, CostID, sLayer) "
              "SELECT MachID, ComID, ProjID, StandardNO || '-' || AID, SubProjID, SubProjName, TheUnit, EasyID, StandardNO, "
              "ysl, ysj, yse, rgdj, cldj, jxdj, zhdj, declj, rgf, clf, jxf, zhf, dergj, dergf, 1, IsAdd, IsCS, IsAudi, CostID, "
              "SubProjID || StandardNO FROM Base331 WHERE ComID = ?1 AND ProjID = ?2 AND ifnull(IsDelete, 0) = 0 ORDER BY AID",
              {call.text(0), call.text(1)});
    return {};
}

// MoveSubToQYDE_QD (company, project): the cost budget as a secondary enterprise-quota budget: the
// quota lines of Base331 are the items.
std::vector<ResultSet> moveQuotas(ProcedureCall& call) {
    if (call.text(0).empty() || call.text(1).empty()) throw SqlError("MoveSubToQYDE_QD: company and project are required");
    clearCarried(call, false);
    execBound(call.db,
              "INSERT OR IGNORE INTO base033 (MachID, ComID, ProjID, SubProjID, ParentID, SubProjName, TheUnit, EasyID, "
              "StandardNO, ysl, ysj, yse, rgdj, cldj, jxdj, zhdj, declj, rgf, clf, jxf, zhf, dergj, dergf, iType, IsAdd, "
              "IsCS, IsAudi, CostID, sLayer) "
              "SELECT MachID, ComID, ProjID, StandardNO, '', SubProjName, TheUnit, EasyID, StandardNO, ysl, ysj, yse, rgdj, "
              "cldj, jxdj, zhdj, declj, rgf, clf, jxf, zhf, dergj, dergf, iType, IsAdd, IsCS, IsAudi, CostID, StandardNO "
              "FROM Base331 WHERE ComID = ?1 AND ProjID = ?2 AND ifnull(IsDelete, 0) = 0 ORDER BY AID",
              {call.text(0), call.text(1)});
    return {};
}

// MoveSubToQYDECLZB (company, project): the materials of the cost budget, one row per material code
// with its quantity and amount summed (iType 3).
std::vector<ResultSet> moveMaterials(ProcedureCall& call) {
    clearCarried(call, true);
    execBound(call.db,
              "INSERT OR IGNORE INTO base033 (MachID, ComID, ProjID, SubProjID, ParentID, SubProjName, TheUnit, EasyID, "
              "StandardNO, ysl, ysj, yse, cldj, clf, iType, IsAdd, CostID, sLayer) "
              "SELECT 'CL-' || ProjID || '-' || MaterialID, ComID, ProjID, MaterialID, '', "
              "max(SName) || CASE WHEN ifnull(max(TheType), '') = '' THEN '' ELSE ' ' || max(TheType) END, max(TheUnit), "
              "max(easyid), MaterialID, sum(ysl), CASE WHEN sum(ysl) <> 0 THEN sum(yse) / sum(ysl) ELSE max(ysj) END, "
              "sum(yse), max(ysj), sum(yse), 3, max(ifnull(IsAdd, 0)), max(CostID), MaterialID "
              "FROM Base333 WHERE ComID = ?1 AND ProjID = ?2 AND ifnull(isDelete, 0) = 0 AND ifnull(MaterialID, '') <> '' "
              "GROUP BY ComID, ProjID, MaterialID",
              {call.text(0), call.text(1)});
    return {};
}

// MoveDataToSub / MoveDataToSubTS (company, project): the amounts of a unit project's saved bid
// (family 1) or drawing-based (family 2) budget summed per cost account into BudCostSum: bill
// items by yse, measure fees and fee summary by je; rows without a cost account are left out, and
// a fee-summary account "&&..." counts without its marks.
std::vector<ResultSet> moveToAccounts(ProcedureCall& call, const std::string& family, int budType) {
    execBound(call.db, "DELETE FROM BudCostSum WHERE ComID = ?1 AND ProjID = ?2 AND BudType = ?3",
              {call.text(0), call.text(1), std::int64_t{budType}});
    const std::string sql =
        "INSERT INTO BudCostSum (ComID, ProjID, BudType, CostID, je, UpdateTime) "
        "SELECT ?1, ?2, ?3, c, sum(v), datetime('now', 'localtime') FROM ("
        " SELECT trim(CostID) AS c, yse AS v FROM Base" +
        family +
        "30 WHERE ComID = ?1 AND ProjID = ?2"
        " UNION ALL SELECT trim(CostID), je FROM Base" +
        family +
        "01 WHERE ComID = ?1 AND ProjID = ?2"
        " UNION ALL SELECT trim(replace(CostID, '&&', '')), je FROM Base" +
        family +
        "00 WHERE ComID = ?1 AND ProjID = ?2)"
        " WHERE ifnull(c, '') <> '' GROUP BY c";
    execBound(call.db, sql, {call.text(0), call.text(1), std::int64_t{budType}});
    return {};
}

// GetQryData 9011333 (company, project, ..., 9011333): the materials of the unit project that one
// name, model and unit keep under several codes, from every family's material table,
// grouped by name, model and unit.
std::vector<ResultSet> duplicateMaterials(ProcedureCall& call) {
    std::string sql;
    for (const char* t : kMaterialTables) {
        if (!sql.empty()) sql += " UNION ALL ";
        sql += std::string("SELECT ") + kMaterialColumns + " FROM " + t +
               " m WHERE m.ComID = ?1 AND m.ProjID = ?2 AND EXISTS (SELECT 1 FROM " + t +
               " o WHERE o.ComID = m.ComID AND o.ProjID = m.ProjID AND ifnull(o.SName, '') = ifnull(m.SName, '') "
               "AND ifnull(o.TheType, '') = ifnull(m.TheType, '') AND ifnull(o.TheUnit, '') = ifnull(m.TheUnit, '') "
               "AND ifnull(o.MaterialID, '') <> ifnull(m.MaterialID, ''))";
    }
    sql = "SELECT * FROM (" + sql + ") ORDER BY SName, TheType, TheUnit, MaterialID, AID";
    return {queryBound(call.db, sql, {call.text(0), call.text(1)})};
}

}  // namespace

// BGHBMaterial (company, project, code, name, model, unit, 1), the budgets' part of a merge: every
// unaudited material row of the unit project with that name, model and unit takes the code.
std::vector<ResultSet> mergeBudgetMaterials(ProcedureCall& call) {
    if (call.text(2).empty()) throw SqlError("BGHBMaterial: the material code is empty");
    for (const char* t : kMaterialTables)
        execBound(call.db,
                  std::string("UPDATE ") + t +
                      " SET MaterialID = ?3 WHERE ComID = ?1 AND ProjID = ?2 AND ifnull(IsAudi, 0) = 0 "
                      "AND ifnull(SName, '') = ?4 AND ifnull(TheType, '') = ?5 AND ifnull(TheUnit, '') = ?6",
                  {call.text(0), call.text(1), call.text(2), call.text(3), call.text(4), call.text(5)});
    return {};
}

namespace {

// The enterprise-quota items of a unit project (base033) with their quota lines and materials:
// the top items that match the search (pinyin code pattern, a part of the code, a part of the
// name; empty texts match all) and every row below them. ParentID comes back as the parent's
// SubProjID (a row carried over with the parent's MachID is given its code), wcl as 0 when
// nothing was measured.
ResultSet enterpriseQuotaItems(ProcedureCall& call, const std::string& easyPattern, const std::string& code, const std::string& name) {
    return queryBound(call.db, R"(
WITH RECURSIVE
rows AS (
  SELECT b.*, CASE WHEN p.SubProjID IS NOT NULL THEN p.SubProjID ELSE ifnull(b.ParentID, '') END AS PID
  FROM base033 b LEFT JOIN base033 p ON p.MachID = b.ParentID AND p.ComID = b.ComID AND p.ProjID = b.ProjID
  WHERE b.ComID = ?1 COLLATE NOCASE AND b.ProjID = ?2 COLLATE NOCASE AND ifnull(b.IsDelete, 0) = 0),
tops AS (
  SELECT SubProjID FROM rows
  WHERE PID = '' AND (?3 = '' OR ifnull(EasyID, '') LIKE ?3) AND ifnull(SubProjID, '') LIKE '%' || ?4 || '%'
    AND ifnull(SubProjName, '') LIKE '%' || ?5 || '%'),
tree AS (
  SELECT SubProjID FROM tops
  UNION SELECT r.SubProjID FROM rows r JOIN tree t ON r.PID = t.SubProjID COLLATE NOCASE)
SELECT AID, MachID, ComID, ProjID, SubProjID, PID AS ParentID, SubProjName, TheUnit, EasyID, StandardNO, ysl, ysj, yse,
       rgdj, cldj, jxdj, zhdj, declj, zzcdj, rgf, clf, jxf, zhf, zzcf, dergj, dergf, ifnull(wcl, 0) AS wcl, iType,
       IsAdd, IsCS, IsCC, IsAudi, AudiFlag, IsValid, IsUse, IsDelete, CostID, sLayer
FROM rows WHERE SubProjID IN (SELECT SubProjID FROM tree)
ORDER BY AID)",
                      {call.text(0), call.text(1), easyPattern, code, name});
}

}  // namespace

// GetCtlCost 'ComID','ProjID','<pinyin>%','<code>','<name>',mode, modes 15 (the variation sheet of
// other variations) and 25 (every other caller): the enterprise-quota items.
std::vector<ResultSet> enterpriseQuotaList(ProcedureCall& call) {
    return {enterpriseQuotaItems(call, call.text(2), call.text(3), call.text(4))};
}

// GetGCWCLZJ 'ComID','ProjID','<pinyin>%','<code>','<name>',code, codes 2 (installation mode) and
// 5 (the subcontract settlement window open: the name alone): the enterprise-quota items.
std::vector<ResultSet> enterpriseQuotaMeasured(ProcedureCall& call) {
    if (call.integer(5) == 5) return {enterpriseQuotaItems(call, std::string(), std::string(), call.text(4))};
    return {enterpriseQuotaItems(call, call.text(2), call.text(3), call.text(4))};
}

namespace {

// The audit and the carrying into effect of a variation bill (UpdateBGQZCtl, UpdateBGQZQYDE:
// company, project, bill MachID, code). Code 2 audits the bill (bg002 or BG001, whichever holds it)
// and its lines (bg003, bg0021, BG0011, BG0012); any other code marks an audited bill as in effect
// (IsRun). Rows already in that state stay as they are, so a second run changes nothing more.
std::vector<ResultSet> variationBill(ProcedureCall& call) {
    if (call.text(2).empty()) throw SqlError("variation bill: the bill key is empty");
    const std::int64_t code = call.integer(3);
    if (code == 2) {
        for (const char* t : {"bg002", "BG001"})
            execBound(call.db,
                      std::string("UPDATE ") + t +
                          " SET IsAudi = 1, AuditingTime = datetime('now', 'localtime') WHERE ComID = ?1 AND ProjID = ?2 "
                          "AND MachID = ?3 AND ifnull(IsAudi, 0) = 0",
                      {call.text(0), call.text(1), call.text(2)});
        for (const char* t : {"bg003", "bg0021", "BG0011", "BG0012"})
            execBound(call.db, std::string("UPDATE ") + t + " SET IsAudi = 1 WHERE MachID = ?1 AND ifnull(IsAudi, 0) = 0", {call.text(2)});
        return {};
    }
    for (const char* t : {"bg002", "BG001"})
        execBound(call.db,
                  std::string("UPDATE ") + t +
                      " SET IsRun = 1 WHERE ComID = ?1 AND ProjID = ?2 AND MachID = ?3 AND ifnull(IsAudi, 0) <> 0 "
                      "AND ifnull(IsRun, 0) = 0",
                  {call.text(0), call.text(1), call.text(2)});
    return {};
}

// UpdateBGQZCL / UpdateBGQZCLCtl (company, project, 0): the audited material variations of the
// project that are not in effect yet become so (IsRun); nothing else changes.
std::vector<ResultSet> materialVariations(ProcedureCall& call) {
    execBound(call.db, "UPDATE BG005 SET IsRun = 1 WHERE ComID = ?1 AND ProjID = ?2 AND ifnull(IsAudi, 0) <> 0 AND ifnull(IsRun, 0) = 0",
              {call.text(0), call.text(1)});
    return {};
}

}  // namespace

void registerBoqProcedures(ProcedureRegistry& registry) {
    registry.add("MoveSubToQYDE_QDex", moveBills);
    registry.add("MoveSubToQYDE_QD", moveQuotas);
    registry.add("MoveSubToQYDECLZB", moveMaterials);
    registry.add("MoveDataToSub", [](ProcedureCall& c) { return moveToAccounts(c, "1", 0); });
    registry.add("MoveDataToSubTS", [](ProcedureCall& c) { return moveToAccounts(c, "2", 1); });
    registry.addQueryCode(9011333, duplicateMaterials);
    registry.add("UpdateBGQZCtl", variationBill);
    registry.add("UpdateBGQZQYDE", variationBill);
    registry.add("UpdateBGQZCL", materialVariations);
    registry.add("UpdateBGQZCLCtl", materialVariations);
}

}  // namespace veltrane::server::procedures
