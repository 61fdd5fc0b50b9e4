// Procedures of the cost-control windows:
// - InitProj 'ComID','ProjID','',9999: after the projects area's part (the group's parameters), the
//   project group's cost accounts from the defaults (Fina002def): every default account the group
//   lacks is added under the group prefix;
// - SyncFina002 'ComID','ProjID','group prefix': "同步科目", the group's accounts a unit work lacks
//   are copied into it; the whole copy is one transaction, so a failure leaves nothing copied;
// - SetCtlTargetDetail 'ComID','ProjID' (SPService): the target details recomputed: the control
//   amount of every target of the project is its control quantity times its control price;
// - audiDataEx 'ComID','ProjID','caption','ProjID',1,class: the approval flow of a target list
//   ended with approval: the targets of the class (2002 is "002002") become audited;
// - audiData 'ComID','ProjID','caption','ProjID',1,type: the same for the total cost sheets: the
//   project's cost accounts of class 0 become audited;
// - BGHBMaterial 'ComID','ProjID','MaterialID','sName','TheType','TheUnit',mode: mode 1 merges
//   the material targets of that name, model and unit under the code given (after the
//   bill area's merge of its unaudited material lines, server/procedures/boq.cpp); mode 1121
//   renumbers: each group of targets with one name, model and unit takes its smallest code;
// - UpdateCost 'ComID','ProjID','','','',0: each level-1 account with children takes the sums of
//   the bid, drawing-based and control amounts of its level-2 accounts;
// - MoveSubToQYDE_QD is the bill area's (server/procedures/boq.cpp);
// - GetQryData code 9011011: the material targets of the project whose code is used by more than
//   one target (shown after a save of the class window).
#include "areas.h"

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

std::vector<ResultSet> initProj(ProcedureCall& call) {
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

std::vector<ResultSet> bghbMaterial(ProcedureCall& call) {
    expectArgs(call, 7);
    const std::string com = call.text(0), proj = call.text(1);
    switch (call.integer(6)) {
    case 1:
        if (call.text(2).empty()) throw SqlError("BGHBMaterial: 材料编号不能为空");
        execBound(call.db,
                  "UPDATE Ctl0011 SET MaterialID = ?3 WHERE ComID = ?1 AND ProjID = ?2 AND CostID LIKE '002%' AND sName = ?4 "
                  "AND ifnull(TheType, '') = ?5 AND ifnull(TheUnit, '') = ?6",
                  {com, proj, call.text(2), call.text(3), call.text(4), call.text(5)});
        break;
    case 1121:
        execBound(call.db,
                  "UPDATE Ctl0011 SET MaterialID = (SELECT min(b.MaterialID) FROM Ctl0011 b WHERE b.ComID = Ctl0011.ComID "
                  "AND b.ProjID = Ctl0011.ProjID AND b.CostID LIKE '002%' AND b.sName = Ctl0011.sName "
                  "AND ifnull(b.TheType, '') = ifnull(Ctl0011.TheType, '') AND ifnull(b.TheUnit, '') = ifnull(Ctl0011.TheUnit, '') "
                  "AND ifnull(b.MaterialID, '') <> '') WHERE ComID = ?1 AND ProjID = ?2 AND CostID LIKE '002%' "
                  "AND ifnull(MaterialID, '') <> ''",
                  {com, proj});
        break;
    default: throw SqlError("BGHBMaterial: mode " + call.text(6) + " is not supported");
    }
    return {};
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

}  // namespace

void registerCostControlProcedures(ProcedureRegistry& registry) {
    // one InitProj initialises a project: what the areas registered before, then the accounts
    Procedure before;
    if (const Procedure* p = registry.find("InitProj")) before = *p;
    registry.add("InitProj", [before](ProcedureCall& call) {
        if (before) before(call);
        return initProj(call);
    });
    registry.add("SyncFina002", syncFina002);
    registry.add("SetCtlTargetDetail", setCtlTargetDetail);
    registry.add("audiDataEx", audiDataEx);
    registry.add("audiData", audiData);
    // one BGHBMaterial for every area: the targets' modes here, the others' (the list of main
    // materials, the bill tables) as they registered them; a merge (1) runs in each
    Procedure mergedBefore;
    if (const Procedure* p = registry.find("BGHBMaterial")) mergedBefore = *p;
    registry.add("BGHBMaterial", [mergedBefore](ProcedureCall& call) {
        const std::int64_t mode = call.integer(6);
        if (mode != 1 && mode != 1121 && mergedBefore) return mergedBefore(call);
        std::vector<ResultSet> out = bghbMaterial(call);
        if (mode == 1 && mergedBefore) mergedBefore(call);
        return out;
    });
    registry.add("UpdateCost", updateCost);
    registry.addQueryCode(9011011, repeatedCodes);
}

}  // namespace veltrane::server::procedures
