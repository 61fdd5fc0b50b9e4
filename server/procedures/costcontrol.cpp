// Procedures of the cost-control windows:
// - GetCtlCost 'ComID','ProjID','<pinyin>%','<code>','<name>',mode: its modes dispatched here, to
//   the bill area's enterprise-quota items (15, 25) and the materials area's list of main materials
//   from the material targets (2);
// - InitProj's part of this area (the projects area owns the procedure): the project group's cost
//   accounts from the defaults (Fina002def): every default account the group lacks is added under
//   the group prefix;
// - SyncFina002 'ComID','ProjID','group prefix': "同步科目", the group's accounts a unit work lacks
//   are copied into it; the whole copy is one transaction, so a failure leaves nothing copied;
// - SetCtlTargetDetail 'ComID','ProjID' (SPService): the target details recomputed: the control
//   amount of every target of the project is its control quantity times its control price;
// - audiDataEx 'ComID','ProjID','caption','ProjID',1,class: the approval flow of a target list
//   ended with approval: the targets of the class (2002 is "002002") become audited;
// - audiData 'ComID','ProjID','caption','ProjID',1,type: the same for the total cost sheets: the
//   project's cost accounts of class 0 become audited;
// - BGHBMaterial's parts of this area (the materials area owns the procedure): a merge (mode 1)
//   gives the material targets of that name, model and unit the code given; mode 1121 renumbers:
//   each group of targets with one name, model and unit takes its smallest code;
// - UpdateCost 'ComID','ProjID','','','',0: each level-1 account with children takes the sums of
//   the bid, drawing-based and control amounts of its level-2 accounts;
// - GetQryData code 9011011: the material targets of the project whose code is used by more than
//   one target (shown after a save of the class window).
// Measured output of a month (Cost001 by quota, Cost020 by enterprise quota, Cost010 by the
// owner's bill); "P%" below is the project and every unit work whose id begins with it:
// - MonthClearingWork 'ComID','ProjID',year,month,'',kind: the month's rows from the budget, one
//   per bill item of P% that has no row of that month yet (a second call adds nothing): kinds 2
//   (bid budget base130) and 3 (drawing budget base230) into Cost001, kinds 0 (base130) and 1
//   (base230) into Cost010; each row takes the item's MachID, name, codes, unit, prices and its
//   quantity as AllTotal, tab "1", dated today; AccuTotal is the item's CurTotal of earlier months;
// - MonthClearingWorkJZ 'ComID','ProjID',year,month,'',kind: aligns the codes of the month's
//   Cost010 rows of P% with the budget (kind 0 base130, 1 base230): a row whose MachID is a bill
//   item's takes its SubProjID, StandardNO, name, unit, parent and short code;
// - MonthJZSGCZ 'ComID','ProjID',year,month,0 (after a save of Cost001): the month's amounts of
//   P%: TotalMoney = Total x Price, CurTotalMoney = CurTotal x Price, the labour, material,
//   machinery and other amounts of CurTotal, AccuTotal and HaveFinish = CurTotal of the item up
//   to and including the month;
// - UpdateCWYJQYDE 'ComID','ProjID',year,month (after a save of Cost020): the month's amounts of
//   the project: TotalMoney, CurTotalMoney and the labour, material, machinery and other amounts;
// - UpdateCWYJ (SPService, "生成月报"): the month's report rows of Cost010: per project of P% one
//   tab-5 row "本月产值合计" (MachID "YB" + ProjID + yyyymm) with the sums of TotalMoney and
//   CurTotalMoney of the month's tabs 1-4; an unaudited report row of the month is replaced;
// - GetQryData 1012 (Cost001) and 1011 (Cost010), arguments company and project group prefix:
//   the projects of the group (idx 1, unit works 2 under their project) with a node per recorded
//   month (idx 4, key ProjID + the six digits of year x 100 + month, JSYear and JSMonth).
// Actual cost:
// - GetCostDetail 'ComID','ProjID','counterparty',year,month,'begin','end',0,'kind': the
//   cost-bearing lines of the project and its unit works (labour-team bills oper009/oper0091 as
//   "劳务费用" or, kinds 7-9, "清包费用", a measurement bill (kind 1) only while no labour bill
//   (kind 6) was generated from it; material issues and direct bills Oper002/Oper0021 as
//   "材料耗用"; subcontract bills Oper008/Oper0081 as "分包支出"; turnover-material hire
//   settlements and amortisations Oper002/Oper0021 kinds 6 and 7 as "周材月结" / "周材摊销";
//   equipment hire settlements and amortisations Oper003/Oper0031 kinds 3 and 2 as "设备月结" /
//   "设备采购摊销"; other-expense bills Oper004/Oper0041 as "其它费用"), each with its bill's MachID,
//   OperType and counterparty. Year or month 0 and empty dates take every month; the counterparty
//   is matched as a part of the name, the kind against the bill kind (sType) or the cost class
//   (JSType). Deleted bills are left out.
// - UpdateCostEx / UpdateCostTimeEx (the finance cost tree): see updateCostEx;
// - GetCostMonth (SPService.GetCostMonth, the monthly total cost): see getCostMonth;
// - GetQryData code 91 (the labour measurement detail): see labourMeasurementDetail;
// - GetCostTotal (SPService.GetCostTotal and GetCostTotalFXB, the cost analysis): see getCostTotal;
// - GetComSCRep (the output value reports, through CostService.GetDataList): see getComSCRep.
// Each of these refuses a company the calling user may not see (requireVisibleCompany).
#include "areas.h"

#include "veltrane/server/companies.h"

namespace veltrane::server::procedures {
namespace {

void expectArgs(const ProcedureCall& call, std::size_t n) {
    if (call.args.size() != n)
        throw SqlError(call.name + ": " + std::to_string(n) + " arguments expected, " + std::to_string(call.args.size()) + " given");
}

std::string groupPrefix(const std::string& projId) {
    const auto g = projId.find('G');
    return g == std::string::npos ? std::string() : projId.substr(0, g + 1);
}

constexpr const char* kAccountColumns =
    "CostID, MachID, CostName, OperName, OperLogic, scale, sType, RepSet, DefVar, JSGS, XH, sNO, hbsrkm, hbzckm, ACType, "
    "sLevel, ParentID, sLayer, IsSys, isLast";

std::vector<ResultSet> syncFina002(ProcedureCall& call) {
    expectArgs(call, 3);
    const std::string com = call.text(0), proj = call.text(1), prefix = call.text(2);
    if (com.empty() || proj.empty() || prefix.empty()) throw SqlError("SyncFina002: company, project and group are required");
    if (proj == prefix) throw SqlError("SyncFina002: 项目[" + proj + "]不是单位工程");
    if (proj.rfind(prefix, 0) != 0) throw SqlError("SyncFina002: 单位工程[" + proj + "]不属于项目[" + prefix + "]");
    const ResultSet known = queryBound(call.db, "SELECT count(*) FROM base002 WHERE ComID = ?1 AND ProjID = ?2", {com, proj});
    if (valueInteger(known.rows.at(0).at(0)) == 0) throw SqlError("SyncFina002: 单位工程[" + proj + "]不存在");
    const std::string cols = kAccountColumns;
    execBound(call.db,
              "INSERT INTO Fina002 (ComID, ProjID, " + cols + ") SELECT ?1, ?2, " + cols +
                  " FROM Fina002 b WHERE b.ComID = ?1 AND b.ProjID = ?3 AND b.CostID NOT IN "
                  "(SELECT CostID FROM Fina002 WHERE ComID = ?1 AND ProjID = ?2)",
              {com, proj, prefix});
    return {};
}

std::vector<ResultSet> setCtlTargetDetail(ProcedureCall& call) {
    expectArgs(call, 2);
    execBound(call.db,
              "UPDATE Ctl0011 SET kze = round(kzl * kzj, 2) WHERE ComID = ?1 AND ProjID LIKE ?2 || '%' "
              "AND kzl IS NOT NULL AND kzj IS NOT NULL",
              {call.text(0), call.text(1)});
    return {};
}

std::string classCode(std::int64_t n) {
    if (n == 2002) return "002002";
    std::string s = std::to_string(n);
    while (s.size() < 3) s.insert(s.begin(), '0');
    return s;
}

std::vector<ResultSet> audiDataEx(ProcedureCall& call) {
    expectArgs(call, 6);
    execBound(call.db, "UPDATE Ctl0011 SET IsAudi = 1 WHERE ComID = ?1 AND ProjID = ?2 AND CostID = ?3",
              {call.text(0), call.text(1), classCode(call.integer(5))});
    return {};
}

std::vector<ResultSet> audiData(ProcedureCall& call) {
    expectArgs(call, 6);
    execBound(call.db, "UPDATE Fina002 SET IsAudi = 1 WHERE ComID = ?1 AND ProjID = ?2 AND ifnull(ACType, 0) = 0",
              {call.text(0), call.text(1)});
    return {};
}

}  // namespace

std::vector<ResultSet> initProjectAccounts(ProcedureCall& call) {
    expectArgs(call, 4);
    const std::string com = call.text(0), prefix = groupPrefix(call.text(1));
    if (com.empty() || prefix.empty()) throw SqlError("InitProj: company and project are required");
    const std::string cols = kAccountColumns;
    execBound(call.db,
              "INSERT INTO Fina002 (ComID, ProjID, " + cols + ") SELECT ?1, ?2, " + cols +
                  " FROM Fina002def d WHERE NOT EXISTS (SELECT 1 FROM Fina002 f WHERE f.ComID = ?1 AND f.ProjID = ?2 "
                  "AND f.CostID = d.CostID)",
              {com, prefix});
    return {};
}

std::vector<ResultSet> mergeTargetMaterials(ProcedureCall& call) {
    expectArgs(call, 7);
    if (call.text(2).empty()) throw SqlError("BGHBMaterial: 材料编号不能为空");
    execBound(call.db,
              "UPDATE Ctl0011 SET MaterialID = ?3 WHERE ComID = ?1 AND ProjID = ?2 AND CostID LIKE '002%' AND sName = ?4 "
              "AND ifnull(TheType, '') = ?5 AND ifnull(TheUnit, '') = ?6",
              {call.text(0), call.text(1), call.text(2), call.text(3), call.text(4), call.text(5)});
    return {};
}

std::vector<ResultSet> renumberTargetMaterials(ProcedureCall& call) {
    expectArgs(call, 7);
    execBound(call.db,
              "UPDATE Ctl0011 SET MaterialID = (SELECT min(b.MaterialID) FROM Ctl0011 b WHERE b.ComID = Ctl0011.ComID "
              "AND b.ProjID = Ctl0011.ProjID AND b.CostID LIKE '002%' AND b.sName = Ctl0011.sName "
              "AND ifnull(b.TheType, '') = ifnull(Ctl0011.TheType, '') AND ifnull(b.TheUnit, '') = ifnull(Ctl0011.TheUnit, '') "
              "AND ifnull(b.MaterialID, '') <> '') WHERE ComID = ?1 AND ProjID = ?2 AND CostID LIKE '002%' "
              "AND ifnull(MaterialID, '') <> ''",
              {call.text(0), call.text(1)});
    return {};
}

namespace {

// GetCtlCost 'ComID','ProjID','<pinyin>%','<code>','<name>',mode: the enterprise-quota items
// (modes 15 and 25, the bill area's) or the list of main materials from the material targets
// (mode 2, the materials area's).
std::vector<ResultSet> getCtlCost(ProcedureCall& call) {
    const std::int64_t mode = call.integer(5);
    switch (mode) {
        case 2:
            return mainMaterialTargets(call);
        case 15:
        case 25:
            return enterpriseQuotaList(call);
        default:
            throw SqlError("GetCtlCost: mode " + std::to_string(mode) + " is not supported");
    }
}

std::vector<ResultSet> updateCost(ProcedureCall& call) {
    expectArgs(call, 6);
    for (const char* col : {"SubSum", "tssr", "CtlMoney"})
        execBound(call.db,
                  std::string("UPDATE Fina002 SET ") + col + " = (SELECT round(ifnull(sum(c." + col +
                      "), 0), 2) FROM Fina002 c WHERE c.ComID = Fina002.ComID AND c.ProjID = Fina002.ProjID AND c.ParentID = "
                      "Fina002.CostID) WHERE ComID = ?1 AND ProjID = ?2 AND sLevel = '一级' AND EXISTS (SELECT 1 FROM Fina002 c "
                      "WHERE c.ComID = Fina002.ComID AND c.ProjID = Fina002.ProjID AND c.ParentID = Fina002.CostID)",
                  {call.text(0), call.text(1)});
    return {};
}

std::vector<ResultSet> repeatedCodes(ProcedureCall& call) {
    return {queryBound(call.db,
                       "SELECT a.* FROM Ctl0011 a WHERE a.ComID = ?1 AND a.ProjID = ?2 AND a.CostID LIKE '002%' "
                       "AND ifnull(a.MaterialID, '') <> '' AND (SELECT count(*) FROM Ctl0011 b WHERE b.ComID = a.ComID "
                       "AND b.ProjID = a.ProjID AND b.CostID LIKE '002%' AND upper(trim(b.MaterialID)) = upper(trim(a.MaterialID))) > 1 "
                       "ORDER BY a.MaterialID, a.AID",
                       {call.text(0), call.text(1)})};
}

// ---------------------------------------------------------------- measured output

std::int64_t yearMonthArg(const ProcedureCall& call, std::size_t i, const char* what) {
    const std::string t = call.text(i);
    if (t.empty() || t.find_first_not_of(" 0123456789") != std::string::npos)
        throw SqlError(call.name + ": " + what + " '" + t + "' is not a whole number");
    return call.integer(i);
}

struct MonthArgs {
    std::string com, proj;
    std::int64_t year = 0, month = 0;
};

MonthArgs monthArgs(const ProcedureCall& call) {
    MonthArgs a{call.text(0), call.text(1), yearMonthArg(call, 2, "year"), yearMonthArg(call, 3, "month")};
    if (a.com.empty() || a.proj.empty()) throw SqlError(call.name + ": company and project are required");
    if (a.month < 1 || a.month > 12) throw SqlError(call.name + ": month " + std::to_string(a.month) + " is out of range");
    return a;
}

std::vector<ResultSet> monthClearingWork(ProcedureCall& call) {
    const MonthArgs a = monthArgs(call);
    const std::int64_t kind = call.integer(5);
    const char* target = kind == 2 || kind == 3 ? "Cost001" : kind == 0 || kind == 1 ? "Cost010" : nullptr;
    if (!target) throw SqlError("MonthClearingWork: kind " + call.text(5) + " is not supported");
    const char* budget = kind == 2 || kind == 0 ? "Base130" : "Base230";
    const std::string t = target;
    execBound(call.db,
              "INSERT INTO " + t +
                  " (MachID, ComID, ProjID, JSYear, JSMonth, JSDate, JSType, SName, TheUnit, SubProjID, StandardNO, Price, "
                  "AllTotal, AccuTotal, Total, CurTotal, rgdj, cldj, jxdj, ZHDJ, dergj, CostID, ParentID, EasyID, IsAudi, UpdateTime) "
                  "SELECT b.MachID, ?1, b.ProjID, ?3, ?4, date('now', 'localtime'), '1', b.SubProjName, b.TheUnit, b.SubProjID, "
                  "b.StandardNO, b.ysj, b.ysl, (SELECT ifnull(sum(c.CurTotal), 0) FROM " +
                  t +
                  " c WHERE c.MachID = b.MachID AND c.ComID = ?1 AND c.JSYear * 100 + c.JSMonth < ?3 * 100 + ?4), 0, 0, "
                  "b.rgdj, b.cldj, b.jxdj, b.zhdj, b.dergj, b.CostID, b.ParentID, b.EasyID, 0, datetime('now', 'localtime') "
                  "FROM " +
                  std::string(budget) + " b WHERE b.ProjID LIKE ?2 || '%' AND ifnull(b.IsDelete, 0) = 0 AND NOT EXISTS (SELECT 1 FROM " +
                  t + " x WHERE x.MachID = b.MachID AND x.ComID = ?1 AND x.JSYear = ?3 AND x.JSMonth = ?4)",
              {a.com, a.proj, a.year, a.month});
    return {};
}

std::vector<ResultSet> monthClearingWorkJZ(ProcedureCall& call) {
    const MonthArgs a = monthArgs(call);
    const std::int64_t kind = call.integer(5);
    if (kind != 0 && kind != 1) throw SqlError("MonthClearingWorkJZ: kind " + call.text(5) + " is not supported");
    const std::string budget = kind == 0 ? "Base130" : "Base230";
    // each row column from the bill item's column of that name (the row's name is the item's SubProjName)
    const std::pair<const char*, const char*> columns[] = {{"SubProjID", "SubProjID"}, {"StandardNO", "StandardNO"},
                                                           {"TheUnit", "TheUnit"},     {"ParentID", "ParentID"},
                                                           {"EasyID", "EasyID"},       {"SName", "SubProjName"}};
    for (const auto& [col, from] : columns)
        execBound(call.db,
                  std::string("UPDATE Cost010 SET ") + col + " = (SELECT b." + from + " FROM " + budget +
                      " b WHERE b.MachID = Cost010.MachID) WHERE ComID = ?1 AND ProjID LIKE ?2 || '%' AND JSYear = ?3 AND "
                      "JSMonth = ?4 AND ifnull(IsAudi, 0) = 0 AND EXISTS (SELECT 1 FROM " +
                      budget + " b WHERE b.MachID = Cost010.MachID)",
                  {a.com, a.proj, a.year, a.month});
    return {};
}

// The amounts of a month's rows: Total and CurTotal priced, and CurTotal by the four unit prices.
constexpr const char* kMonthAmounts =
    "TotalMoney = round(ifnull(Total, 0) * ifnull(Price, 0), 2), CurTotalMoney = round(ifnull(CurTotal, 0) * ifnull(Price, 0), 2), "
    "rgf = round(ifnull(CurTotal, 0) * ifnull(rgdj, 0), 2), clf = round(ifnull(CurTotal, 0) * ifnull(cldj, 0), 2), "
    "jxf = round(ifnull(CurTotal, 0) * ifnull(jxdj, 0), 2), zhf = round(ifnull(CurTotal, 0) * ifnull(ZHDJ, 0), 2)";

std::vector<ResultSet> monthJZSGCZ(ProcedureCall& call) {
    const MonthArgs a = monthArgs(call);
    execBound(
        call.db,
        std::string("UPDATE Cost001 SET ") + kMonthAmounts +
            ", dergf = round(ifnull(CurTotal, 0) * ifnull(dergj, 0), 2), "
            "AccuTotal = (SELECT ifnull(sum(c.CurTotal), 0) FROM Cost001 c WHERE c.ComID = Cost001.ComID AND c.MachID = Cost001.MachID "
            "AND c.JSType = Cost001.JSType AND c.JSYear * 100 + c.JSMonth <= ?3 * 100 + ?4) "
            "WHERE ComID = ?1 AND ProjID LIKE ?2 || '%' AND JSYear = ?3 AND JSMonth = ?4",
        {a.com, a.proj, a.year, a.month});
    execBound(call.db,
              "UPDATE Cost001 SET HaveFinish = AccuTotal WHERE ComID = ?1 AND ProjID LIKE ?2 || '%' AND JSYear = ?3 AND JSMonth = ?4",
              {a.com, a.proj, a.year, a.month});
    return {};
}

std::vector<ResultSet> updateCWYJQYDE(ProcedureCall& call) {
    const MonthArgs a = monthArgs(call);
    execBound(call.db,
              std::string("UPDATE Cost020 SET ") + kMonthAmounts + " WHERE ComID = ?1 AND ProjID = ?2 AND JSYear = ?3 AND JSMonth = ?4",
              {a.com, a.proj, a.year, a.month});
    return {};
}

std::vector<ResultSet> updateCWYJ(ProcedureCall& call) {
    const MonthArgs a = monthArgs(call);
    const std::vector<Value> args{a.com, a.proj, a.year, a.month};
    execBound(call.db,
              "DELETE FROM Cost010 WHERE ComID = ?1 AND ProjID LIKE ?2 || '%' AND JSYear = ?3 AND JSMonth = ?4 AND JSType = '5' "
              "AND MachID LIKE 'YB%' AND ifnull(IsAudi, 0) = 0",
              args);
    execBound(call.db,
              "INSERT INTO Cost010 (MachID, ComID, ProjID, JSYear, JSMonth, JSDate, JSType, SName, SubProjID, TotalMoney, "
              "CurTotalMoney, IsAudi, UpdateTime) SELECT 'YB' || c.ProjID || printf('%06d', ?3 * 100 + ?4), ?1, c.ProjID, ?3, ?4, "
              "date('now', 'localtime'), '5', '本月产值合计', 'YB', round(sum(ifnull(c.TotalMoney, 0)), 2), "
              "round(sum(ifnull(c.CurTotalMoney, ifnull(c.CurTotal, 0) * ifnull(c.Price, 0))), 2), 0, datetime('now', 'localtime') "
              "FROM Cost010 c WHERE c.ComID = ?1 AND c.ProjID LIKE ?2 || '%' AND c.JSYear = ?3 AND c.JSMonth = ?4 "
              "AND ifnull(c.JSType, '1') IN ('1', '2', '3', '4') AND NOT EXISTS (SELECT 1 FROM Cost010 y WHERE y.ComID = ?1 "
              "AND y.ProjID = c.ProjID AND y.MachID = 'YB' || c.ProjID || printf('%06d', ?3 * 100 + ?4) AND y.JSYear = ?3 "
              "AND y.JSMonth = ?4) GROUP BY c.ProjID",
              args);
    return {};
}

std::vector<ResultSet> monthProjectTree(ProcedureCall& call, const char* table) {
    const std::string com = call.text(0), prefix = call.text(1);
    const std::string t = table;
    return {queryBound(call.db,
                       "SELECT p.ComID, p.ProjID AS sID, p.ProjID, CASE WHEN ifnull(p.IsSingleProj, 0) = 1 THEN ifnull(p.ParentID, '') "
                       "ELSE '' END AS ParentID, p.ProjName, CASE WHEN ifnull(p.IsSingleProj, 0) = 1 THEN 2 ELSE 1 END AS idx, "
                       "NULL AS JSYear, NULL AS JSMonth FROM base002 p WHERE p.ComID LIKE ?1 || '%' AND p.ProjID LIKE ?2 || '%' "
                       "AND ifnull(p.IsDelete, 0) = 0 "
                       "UNION ALL SELECT m.ComID, m.ProjID, m.ProjID || printf('%06d', m.JSYear * 100 + m.JSMonth), m.ProjID, "
                       "m.JSYear || '年' || m.JSMonth || '月', 4, m.JSYear, m.JSMonth FROM (SELECT DISTINCT ComID, ProjID, JSYear, "
                       "JSMonth FROM " +
                           t +
                           " WHERE ComID LIKE ?1 || '%' AND ProjID LIKE ?2 || '%' AND JSYear IS NOT NULL AND JSMonth IS NOT NULL) m "
                           "ORDER BY 3",
                       {com, prefix})};
}

// The cost-bearing lines of the bills, one row each, with the bill's kind for the router. A
// labour-team measurement bill (kind 1) measures what its team did; saving it generates the
// provisional labour bill (kind 6, SourceID the measurement's MachID) that carries the same lines
// as cost. Each labour cost is taken once: a measurement bill counts only while no live kind-6
// bill was generated from it.
constexpr const char* kCostLines =
    "SELECT h.MachID, h.ComID, h.ProjID, h.JSYear, h.JSMonth, h.JSDate, h.CGComID, h.CGComName, d.MaterialID, d.sName AS SName, "
    "d.TheType AS theType, d.TheUnit AS theUnit, NULL AS BeginTime, NULL AS EndTime, d.Price, d.Total, d.TotalMoney, "
    "CASE WHEN h.OperType IN (7, 8, 9) THEN '清包费用' ELSE '劳务费用' END AS sType, h.JSType, h.OperType, h.CostID, "
    "ifnull(h.isDelete, 0) AS del FROM oper009 h JOIN oper0091 d ON d.MachID = h.MachID "
    "WHERE h.OperType <> 1 OR NOT EXISTS (SELECT 1 FROM oper009 g WHERE g.SourceID = h.MachID AND g.OperType = 6 "
    "AND ifnull(g.isDelete, 0) = 0) "
    "UNION ALL SELECT h.MachID, h.ComID, h.ProjID, h.JSYear, h.JSMonth, h.JSDate, h.CGComID, h.CGComName, d.MaterialID, d.sName, "
    "d.TheType, d.TheUnit, d.BeginTime, d.EndTime, d.Price, d.Total, d.TotalMoney, '材料耗用', h.JSType, h.OperType, "
    "ifnull(d.CostID, h.CostID), ifnull(h.isDelete, 0) FROM Oper002 h JOIN Oper0021 d ON d.MachID = h.MachID WHERE h.OperType IN (1, 2) "
    "UNION ALL SELECT h.MachID, h.ComID, h.ProjID, h.JSYear, h.JSMonth, h.JSDate, h.CGComID, h.CGComName, NULL, d.sName, "
    "d.TheType, d.TheUnit, NULL, NULL, d.Price, d.Total, d.TotalMoney, '分包支出', h.JSType, h.OperType, h.CostID, "
    "ifnull(h.isDelete, 0) FROM Oper008 h JOIN Oper0081 d ON d.MachID = h.MachID "
    "UNION ALL SELECT h.MachID, h.ComID, h.ProjID, h.JSYear, h.JSMonth, h.JSDate, h.CGComID, h.CGComName, d.MaterialID, d.sName, "
    "d.TheType, d.TheUnit, d.BeginTime, d.EndTime, d.Price, d.Total, d.TotalMoney, "
    "CASE h.OperType WHEN 6 THEN '周材月结' ELSE '周材摊销' END, h.JSType, h.OperType, ifnull(d.CostID, ifnull(h.CostID, '004')), "
    "ifnull(h.isDelete, 0) FROM Oper002 h JOIN Oper0021 d ON d.MachID = h.MachID WHERE h.OperType IN (6, 7) "
    "UNION ALL SELECT h.MachID, h.ComID, h.ProjID, h.JSYear, h.JSMonth, h.JSDate, h.CGComID, h.CGComName, d.FacilityID, d.sName, "
    "d.TheType, d.TheUnit, d.BeginTime, d.EndTime, d.Price, d.Total, d.TotalMoney, "
    "CASE h.OperType WHEN 3 THEN '设备月结' ELSE '设备采购摊销' END, h.JSType, h.OperType, ifnull(h.CostID, '003'), "
    "ifnull(h.isDelete, 0) FROM Oper003 h JOIN Oper0031 d ON d.MachID = h.MachID WHERE h.OperType IN (2, 3) "
    "UNION ALL SELECT h.MachID, h.ComID, h.ProjID, h.JSYear, h.JSMonth, h.JSDate, h.CGComID, h.CGComName, NULL, d.sName, "
    "NULL, NULL, NULL, NULL, d.Price, d.Total, d.TotalMoney, '其它费用', NULL, ifnull(h.OperType, 0), d.CostID, 0 "
    "FROM Oper004 h JOIN Oper0041 d ON d.MachID = h.MachID WHERE ifnull(h.TheType, '费用') = '费用'";

std::vector<ResultSet> getCostDetail(ProcedureCall& call) {
    const std::string com = call.text(0), proj = call.text(1);
    if (com.empty()) throw SqlError("GetCostDetail: company is required");
    requireVisibleCompany(call.db, com, "GetCostDetail");
    const std::string lines = kCostLines;
    return {queryBound(call.db,
                       "SELECT MachID, ComID, ProjID, JSYear, JSMonth, JSDate, CGComID, CGComName, MaterialID, SName, theType, theUnit, "
                       "BeginTime, EndTime, Price, Total, TotalMoney, sType, JSType, OperType FROM (" +
                           lines +
                           ") WHERE del = 0 AND ComID = ?1 AND ProjID LIKE ?2 || '%' AND (?3 = '' OR instr(ifnull(CGComName, ''), ?3) > 0) "
                           "AND (?4 = 0 OR JSYear = ?4) AND (?5 = 0 OR JSMonth = ?5) "
                           "AND (?6 = '' OR date(JSDate) >= date(?6)) AND (?7 = '' OR date(JSDate) <= date(?7)) "
                           "AND (?8 = '' OR sType = ?8 OR JSType = ?8) ORDER BY JSYear, JSMonth, JSDate, MachID",
                       {com, proj, call.text(2), call.integer(3), call.integer(4), call.text(5), call.text(6), call.text(8)})};
}

// UpdateCostEx 'ComID','ProjID','','code','name','','',0 and UpdateCostTimeEx with the two dates:
// the project's accounts (code prefix, part of the name) with sje, the actual amount of the cost
// lines booked on the account or below it (within the dates when given).
std::vector<ResultSet> updateCostEx(ProcedureCall& call, bool dated) {
    const std::string com = call.text(0), proj = call.text(1);
    if (com.empty() || proj.empty()) throw SqlError(call.name + ": company and project are required");
    requireVisibleCompany(call.db, com, call.name);
    const std::string begin = dated ? call.text(5) : std::string(), end = dated ? call.text(6) : std::string();
    return {
        queryBound(call.db,
                   std::string("WITH lines AS (SELECT CostID, TotalMoney FROM (") + kCostLines +
                       ") WHERE del = 0 AND ComID = ?1 AND ProjID LIKE ?2 || '%' AND (?5 = '' OR date(JSDate) >= date(?5)) "
                       "AND (?6 = '' OR date(JSDate) <= date(?6))) "
                       "SELECT f.AID, f.ComID, f.ProjID, f.CostID, f.CostName, f.OperName, f.OperLogic, f.ParentID, f.sLevel, f.isLast, "
                       "f.scale, NULL AS Total, NULL AS TotalMoney, f.CtlMoney, f.CtlTotal, f.SubSum, "
                       "round((SELECT ifnull(sum(l.TotalMoney), 0) FROM lines l WHERE l.CostID LIKE f.CostID || '%'), 5) AS sje "
                       "FROM Fina002 f WHERE f.ComID = ?1 AND f.ProjID = ?2 AND ifnull(f.IsDelete, 0) = 0 AND f.CostID LIKE ?3 || '%' "
                       "AND (?4 = '' OR instr(f.CostName, ?4) > 0) ORDER BY f.CostID",
                   {com, proj, call.text(3), call.text(4), begin, end})};
}

// GetCostMonth 'ComID','ProjID','',year,month,'begin','end',0 (SPService.GetCostMonth): one row per
// month of the cost lines (an empty project: every project of the company; year or month 0 and
// empty dates: no limit) with the amounts by cost class: a labour (001), b material (002),
// c machinery (003), d subcontract (005), f turnover material (004), zjf other direct (011),
// jjf indirect (012), e the rest, z the month's total; NY labels the month "2024年03月".
std::vector<ResultSet> getCostMonth(ProcedureCall& call) {
    const std::string com = call.text(0);
    if (com.empty()) throw SqlError("GetCostMonth: company is required");
    requireVisibleCompany(call.db, com, "GetCostMonth");
    auto cls = [](const char* code, const char* alias) {
        return std::string("round(sum(CASE WHEN substr(ifnull(CostID, ''), 1, 3) = '") + code +
               "' THEN ifnull(TotalMoney, 0) ELSE 0 END), 5) AS " + alias + ", ";
    };
    return {queryBound(
        call.db,
        "SELECT printf('%s%04d%02d', ?1, JSYear, JSMonth) AS MachID, JSYear, JSMonth, printf('%04d年%02d月', JSYear, JSMonth) AS NY, " +
            cls("001", "a") + cls("002", "b") + cls("003", "c") + cls("005", "d") +
            "round(sum(CASE WHEN substr(ifnull(CostID, ''), 1, 3) IN ('001', '002', '003', '004', '005', '011', '012') THEN 0 "
            "ELSE ifnull(TotalMoney, 0) END), 5) AS e, " +
            cls("004", "f") + "round(sum(ifnull(TotalMoney, 0)), 5) AS z, " + cls("011", "zjf") +
            "round(sum(CASE WHEN substr(ifnull(CostID, ''), 1, 3) = '012' THEN ifnull(TotalMoney, 0) ELSE 0 END), 5) AS jjf "
            "FROM (" +
            kCostLines +
            ") WHERE del = 0 AND ComID = ?1 AND ProjID LIKE ?2 || '%' AND JSYear IS NOT NULL AND JSMonth IS NOT NULL "
            "AND (?3 = 0 OR JSYear = ?3) AND (?4 = 0 OR JSMonth = ?4) AND (?5 = '' OR date(JSDate) >= date(?5)) "
            "AND (?6 = '' OR date(JSDate) <= date(?6)) GROUP BY JSYear, JSMonth ORDER BY JSYear, JSMonth",
        {com, call.text(1), call.integer(3), call.integer(4), call.text(5), call.text(6)})};
}

// GetQryData code 91 (the labour measurement detail): 'ComID','ProjID','counterparty','team',
// 'item','item','model','year','month','begin','end','',91: the lines of the labour-team
// measurement bills (oper009/oper0091) of the project, each text matched as a part, year, month
// and dates only when given.
std::vector<ResultSet> labourMeasurementDetail(ProcedureCall& call) {
    const std::string com = call.text(0);
    if (com.empty()) throw SqlError("GetQryData 91: company is required");
    requireVisibleCompany(call.db, com, "GetQryData 91");
    return {
        queryBound(call.db,
                   "SELECT h.MachID, h.BillNO, h.ComID, h.ProjID, h.JSYear, h.JSMonth, h.JSDate, h.CGComID, h.CGComName, h.ProjGroupName, "
                   "h.GroupMgr, h.OperType, d.SubProjID, d.sName, d.TheType, d.TheUnit, d.Total, d.Price, d.TotalMoney, h.IsAudi "
                   "FROM oper009 h JOIN oper0091 d ON d.MachID = h.MachID WHERE ifnull(h.isDelete, 0) = 0 AND h.ComID = ?1 "
                   "AND h.ProjID LIKE ?2 || '%' AND (?3 = '' OR instr(ifnull(h.CGComName, ''), ?3) > 0) "
                   "AND (?4 = '' OR instr(ifnull(h.ProjGroupName, ''), ?4) > 0) AND (?5 = '' OR instr(ifnull(d.sName, ''), ?5) > 0) "
                   "AND (?6 = '' OR instr(ifnull(d.TheType, ''), ?6) > 0) AND (?7 = '' OR h.JSYear = CAST(?7 AS INTEGER)) "
                   "AND (?8 = '' OR h.JSMonth = CAST(?8 AS INTEGER)) AND (?9 = '' OR date(h.JSDate) >= date(?9)) "
                   "AND (?10 = '' OR date(h.JSDate) <= date(?10)) ORDER BY h.JSDate, h.MachID, d.AID",
                   {com, call.text(1), call.text(2), call.text(3), call.text(4), call.text(6), call.text(7), call.text(8), call.text(9),
                    call.text(10)})};
}

// GetCostTotal 'ComID','ProjID','',year,month,'begin','end',kind (SPService.GetCostTotal and, with
// year, month and dates left out, GetCostTotalFXB): the cost analysis of the project. Per item of
// the cost class (kind 1 labour 001, 2 material 002, 3 machinery 003, 4 subcontract 005, 5 other
// direct 011, 6 indirect 012, 7 measures 015, 0 every class) the budget and target of Ctl0011
// beside the actual quantity and amount of the cost lines (matched by class, name, model and unit),
// the quantity and amount differences lc = kzl - sjl and jc = kze - sje, and the reduction rate;
// after each class a "合计" row and at the end a "总计" row (their sType empty).
std::vector<ResultSet> getCostTotal(ProcedureCall& call) {
    const std::string com = call.text(0), proj = call.text(1);
    if (com.empty()) throw SqlError("GetCostTotal: company is required");
    requireVisibleCompany(call.db, com, "GetCostTotal");
    static const char* const classes[] = {"", "001", "002", "003", "005", "011", "012", "015"};
    const std::int64_t kind = call.integer(7);
    if (kind < 0 || kind > 7) throw SqlError("GetCostTotal: kind " + std::to_string(kind) + " is not supported");
    const std::string sql =
        std::string("WITH lines AS (SELECT substr(ifnull(CostID, ''), 1, 3) AS cls, SName, theType, theUnit, Total, TotalMoney FROM (") +
        kCostLines +
        ") WHERE del = 0 AND ComID = ?1 AND ProjID LIKE ?2 || '%' AND (?3 = 0 OR JSYear = ?3) AND (?4 = 0 OR JSMonth = ?4) "
        "AND (?5 = '' OR date(JSDate) >= date(?5)) AND (?6 = '' OR date(JSDate) <= date(?6)) "
        "AND (?7 = '' OR substr(ifnull(CostID, ''), 1, 3) = ?7)), "
        "t AS (SELECT substr(ifnull(CostID, ''), 1, 3) AS cls, max(MaterialID) AS MaterialID, sName, ifnull(TheType, '') AS TheType, "
        "ifnull(TheUnit, '') AS TheUnit, sum(ifnull(ysl, 0)) AS ysl, sum(ifnull(yse, 0)) AS yse, sum(ifnull(kzl, 0)) AS kzl, "
        "sum(ifnull(kze, 0)) AS kze FROM Ctl0011 WHERE ComID = ?1 AND ProjID LIKE ?2 || '%' AND ifnull(isdelete, 0) = 0 "
        "AND (?7 = '' OR substr(ifnull(CostID, ''), 1, 3) = ?7) GROUP BY 1, 3, 4, 5), "
        "a AS (SELECT cls, SName AS sName, ifnull(theType, '') AS TheType, ifnull(theUnit, '') AS TheUnit, sum(ifnull(Total, 0)) AS sjl, "
        "sum(ifnull(TotalMoney, 0)) AS sje FROM lines GROUP BY 1, 2, 3, 4), "
        "items AS (SELECT t.cls, t.MaterialID, t.sName, t.TheType, t.TheUnit, t.ysl, t.yse, t.kzl, t.kze, ifnull(a.sjl, 0) AS sjl, "
        "ifnull(a.sje, 0) AS sje FROM t LEFT JOIN a ON a.cls = t.cls AND a.sName = t.sName AND a.TheType = t.TheType "
        "AND a.TheUnit = t.TheUnit UNION ALL SELECT a.cls, NULL, a.sName, a.TheType, a.TheUnit, 0, 0, 0, 0, a.sjl, a.sje FROM a "
        "WHERE NOT EXISTS (SELECT 1 FROM t WHERE t.cls = a.cls AND t.sName = a.sName AND t.TheType = a.TheType "
        "AND t.TheUnit = a.TheUnit)), "
        "named AS (SELECT *, CASE cls WHEN '001' THEN '人工费' WHEN '002' THEN '材料费' WHEN '003' THEN '机械费' "
        "WHEN '004' THEN '周转材料费' WHEN '005' THEN '分包费' WHEN '011' THEN '其它直接费' WHEN '012' THEN '间接费' "
        "WHEN '015' THEN '安全文明施工' ELSE '其它费用' END AS kindName FROM items), "
        "rows AS (SELECT cls, 0 AS ord, kindName AS sType, MaterialID, sName, TheType, TheUnit, ysl, yse, kzl, kze, sjl, sje FROM named "
        "UNION ALL SELECT cls, 1, '', NULL, '合计', '', '', sum(ysl), sum(yse), sum(kzl), sum(kze), sum(sjl), sum(sje) FROM named GROUP BY "
        "cls "
        "UNION ALL SELECT '~', 2, '', NULL, '总计', '', '', sum(ysl), sum(yse), sum(kzl), sum(kze), sum(sjl), sum(sje) FROM named) "
        "SELECT ?1 AS comid, ?2 AS projid, printf('%s%03d', cls, row_number() OVER (ORDER BY cls, ord, sName, TheType)) AS MachID, "
        "sType, MaterialID, sName, TheType, TheUnit, round(ysl, 5) AS ysl, "
        "CASE WHEN ysl <> 0 THEN round(yse / ysl, 2) END AS ysj, round(yse, 2) AS yse, round(kzl, 5) AS kzl, "
        "CASE WHEN kzl <> 0 THEN round(kze / kzl, 2) END AS kzj, round(kze, 2) AS kze, round(sjl, 5) AS sjl, "
        "CASE WHEN sjl <> 0 THEN round(sje / sjl, 2) END AS sjj, round(sje, 2) AS sje, round(kzl - sjl, 5) AS lc, "
        "round(kze - sje, 2) AS jc, NULL AS tsl, cls AS ParentID FROM rows ORDER BY cls, ord, sName, TheType";
    return {
        queryBound(call.db, sql, {com, proj, call.integer(3), call.integer(4), call.text(5), call.text(6), std::string(classes[kind])})};
}

// GetComSCRep 'ComID','ProjID',year,month,1,1,3,tab (the output value reports): the output value of
// SG010 summed per project for the month (bywcl) and for the year up to it (ljwcl), each project's
// row keyed ProjID + yyyymm, then a "总计" row; an empty project takes every project of the company.
std::vector<ResultSet> getComSCRep(ProcedureCall& call) {
    const std::string com = call.text(0);
    if (com.empty()) throw SqlError("GetComSCRep: company is required");
    requireVisibleCompany(call.db, com, "GetComSCRep");
    const std::int64_t year = call.integer(2), month = call.integer(3);
    if (year < 1899 || year > 2999 || month < 1 || month > 12) throw SqlError("GetComSCRep: year and month are required");
    return {queryBound(call.db,
                       "WITH s AS (SELECT g.ProjID, sum(CASE WHEN g.JSMonth = ?4 THEN ifnull(g.bywcl, 0) ELSE 0 END) AS bywcl, "
                       "sum(ifnull(g.bywcl, 0)) AS ljwcl FROM SG010 g WHERE g.ComID = ?1 AND g.ProjID LIKE ?2 || '%' AND g.JSYear = ?3 "
                       "AND g.JSMonth <= ?4 GROUP BY g.ProjID) "
                       "SELECT s.ProjID || printf('%04d%02d', ?3, ?4) AS MachID, s.ProjID, printf('%04d年%02d月', ?3, ?4) AS NY, "
                       "ifnull(p.ProjName, s.ProjID) AS ProjName, round(s.bywcl, 2) AS bywcl, round(s.ljwcl, 2) AS ljwcl, 0 AS ord FROM s "
                       "LEFT JOIN base002 p ON p.ComID = ?1 AND p.ProjID = s.ProjID "
                       "UNION ALL SELECT 'ZJ' || printf('%04d%02d', ?3, ?4), '', '', '总计', round(ifnull(sum(bywcl), 0), 2), "
                       "round(ifnull(sum(ljwcl), 0), 2), 1 FROM s ORDER BY 7, 2",
                       {com, call.text(1), year, month})};
}

}  // namespace

void registerCostControlProcedures(ProcedureRegistry& registry) {
    registry.add("GetCtlCost", getCtlCost);
    registry.add("SyncFina002", syncFina002);
    registry.add("SetCtlTargetDetail", setCtlTargetDetail);
    registry.add("audiDataEx", audiDataEx);
    registry.add("audiData", audiData);
    registry.add("UpdateCost", updateCost);
    registry.addQueryCode(9011011, repeatedCodes);
    registry.add("MonthClearingWork", monthClearingWork);
    registry.add("MonthClearingWorkJZ", monthClearingWorkJZ);
    registry.add("MonthJZSGCZ", monthJZSGCZ);
    registry.add("UpdateCWYJQYDE", updateCWYJQYDE);
    registry.add("UpdateCWYJ", updateCWYJ);
    registry.addQueryCode(1012, [](ProcedureCall& call) { return monthProjectTree(call, "Cost001"); });
    registry.addQueryCode(1011, [](ProcedureCall& call) { return monthProjectTree(call, "Cost010"); });
    registry.add("GetCostDetail", getCostDetail);
    registry.add("UpdateCostEx", [](ProcedureCall& call) { return updateCostEx(call, false); });
    registry.add("UpdateCostTimeEx", [](ProcedureCall& call) { return updateCostEx(call, true); });
    registry.add("GetCostMonth", getCostMonth);
    registry.addQueryCode(91, labourMeasurementDetail);
    registry.add("GetCostTotal", getCostTotal);
    registry.add("GetComSCRep", getComSCRep);
}

}  // namespace veltrane::server::procedures
