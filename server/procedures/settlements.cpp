// Procedures of the labour-team and subcontract settlement bills:
// - GetGCWCLZJ: completed and controlled quantities of a labour team or subcontractor (the
//   control-quantity check of a bill and the completed-quantity pick);
// - MoveBZSFToRJF: the provisional bills a saved measurement bill generates;
// - MoveBZSFToRJFex: the settled totals per sub-item after a provisional settlement was saved;
// - GetQryData 81, 3, 301-303, 1, 2, 101-104, 5 and 6: the settlement ledgers and summaries.
#include "areas.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cmath>
#include <cstdlib>
#include <map>

namespace veltrane::server::procedures {
namespace {

double number(const Value& v) {
    if (auto* d = std::get_if<double>(&v)) return *d;
    if (auto* i = std::get_if<std::int64_t>(&v)) return static_cast<double>(*i);
    if (isNull(v)) return 0;
    return std::atof(valueText(v).c_str());
}

void typeAsFloat(ResultSet& rs, std::initializer_list<const char*> names) {
    for (auto& c : rs.columns)
        for (const char* n : names)
            if (equalsNoCase(c.name, n)) {
                c.kind = FieldKind::Float;
                c.declaredType.clear();
            }
}

void typeAsText(ResultSet& rs, std::initializer_list<const char*> names) {
    for (auto& c : rs.columns)
        for (const char* n : names)
            if (equalsNoCase(c.name, n)) {
                c.kind = FieldKind::Text;
                if (c.width < 50) c.width = 255;
                c.declaredType.clear();
            }
}

// The bill tables of a labour bill kind: oper001 / Oper0011 for 0, 2 and 5, oper009 / oper0091
// for the others.
struct BillTables {
    const char* head;
    const char* lines;
};
BillTables labourTables(std::int64_t kind) {
    if (kind == 0 || kind == 2 || kind == 5) return {"oper001", "Oper0011"};
    return {"oper009", "oper0091"};
}

// ------------------------------------------------------------------------------------------------
// GetGCWCLZJ 'ComID','ProjID','CGComID','ProjGroupID','text',code
//
// Codes 110-119 (labour bill of kind code-110) and 811 (subcontract bill of kind 1), the control
// check: one row per control target of the project's labour (CostID 001...) or subcontract
// (005...) targets with a sub-item: subprojid, total (what the team's other bills of that kind
// measured of the item; text = the bill being checked, left out) and kzl (the control quantity,
// NULL when the target sets none).
//
// Codes 15 / 151 (labour team) and 85 / 851 (subcontractor), the pick of completed quantities:
// the settled totals per sub-item and scope (SettleTotals) with RecNO, SubProjID, sname, TheUnit,
// JSType, price, zjl, yjje, havepay, kkje, kzl and ye (what of zjl is not yet settled by the
// supplementary settlements); text narrows by sub-item id or name; a trailing "1" keeps ye > 0.
std::vector<ResultSet> controlRows(ProcedureCall& call, const char* head, const char* lines, std::int64_t kind, const char* costPrefix,
                                   bool byTeam) {
    const std::string sql = std::string(R"(
WITH measured AS (
  SELECT b.SubProjID, sum(ifnull(b.Total, 0)) AS total
    FROM )") + head + " a JOIN " +
                            lines + R"( b ON b.MachID = a.MachID
   WHERE a.ComID = ?1 AND a.ProjID = ?2 AND a.OperType = ?6 AND a.MachID <> ?5
     AND a.CGComID = ?3 AND (?7 = 0 OR ifnull(a.ProjGroupID, '') = ?4)
   GROUP BY b.SubProjID),
targets AS (
  SELECT SubProjID, CASE WHEN count(kzl) = 0 THEN NULL ELSE sum(kzl) END AS kzl FROM Ctl0011
   WHERE ComID = ?1 AND ProjID = ?2 AND CostID LIKE ?8 || '%' AND ifnull(SubProjID, '') <> '' AND ifnull(isdelete, 0) = 0
   GROUP BY SubProjID)
SELECT t.SubProjID AS subprojid, ifnull(m.total, 0) AS total, t.kzl AS kzl
  FROM targets t LEFT JOIN measured m ON m.SubProjID = t.SubProjID
 ORDER BY t.SubProjID)";
    ResultSet rs = queryBound(call.db, sql,
                              {call.text(0), call.text(1), call.text(2), call.text(3), call.text(4), kind, std::int64_t(byTeam ? 1 : 0),
                               std::string(costPrefix)});
    typeAsFloat(rs, {"total", "kzl"});
    typeAsText(rs, {"subprojid"});
    return {rs};
}

std::vector<ResultSet> pickRows(ProcedureCall& call, const char* kind, const char* costPrefix, const char* supplementHead,
                                const char* supplementLines, bool balanceOnly, bool byTeam) {
    const std::string sql = std::string(R"(
WITH settled AS (
  SELECT b.SubProjID, ifnull(b.JSType, '') AS JSType, sum(ifnull(b.sjl, 0)) AS sjl
    FROM )") + supplementHead +
                            " a JOIN " + supplementLines + R"( b ON b.MachID = a.MachID
   WHERE a.ComID = ?1 AND a.ProjID = ?2 AND a.OperType = 5 AND a.CGComID = ?3 AND (?8 = 0 OR ifnull(a.ProjGroupID, '') = ?4)
   GROUP BY b.SubProjID, ifnull(b.JSType, '')),
targets AS (
  SELECT SubProjID, sum(kzl) AS kzl FROM Ctl0011
   WHERE ComID = ?1 AND ProjID = ?2 AND CostID LIKE ?7 || '%' AND ifnull(SubProjID, '') <> '' AND ifnull(isdelete, 0) = 0
   GROUP BY SubProjID),
rows AS (
  SELECT t.SubProjID, t.sName, t.TheUnit, t.JSType, t.Price, t.zjl, t.yjje, t.havepay, t.kkje, c.kzl,
         ifnull(t.zjl, 0) - ifnull(s.sjl, 0) AS ye
    FROM SettleTotals t
    LEFT JOIN settled s ON s.SubProjID = t.SubProjID AND s.JSType = t.JSType
    LEFT JOIN targets c ON c.SubProjID = t.SubProjID
   WHERE t.Kind = ?6 AND t.ComID = ?1 AND t.ProjID = ?2 AND t.CGComID = ?3 AND (?8 = 0 OR t.ProjGroupID = ?4)
     AND (?5 = '' OR t.SubProjID LIKE '%' || ?5 || '%' OR t.sName LIKE '%' || ?5 || '%'))
SELECT row_number() OVER (ORDER BY SubProjID, JSType) AS RecNO, SubProjID, sName AS sname, TheUnit, JSType, Price AS price,
       zjl, yjje, havepay, kkje, kzl, ye
  FROM rows WHERE ?9 = 0 OR ye > 0
 ORDER BY SubProjID, JSType)";
    ResultSet rs = queryBound(call.db, sql,
                              {call.text(0), call.text(1), call.text(2), call.text(3), call.text(4), std::string(kind),
                               std::string(costPrefix), std::int64_t(byTeam ? 1 : 0), std::int64_t(balanceOnly ? 1 : 0)});
    typeAsFloat(rs, {"price", "zjl", "yjje", "havepay", "kkje", "kzl", "ye"});
    typeAsText(rs, {"SubProjID", "sname", "TheUnit", "JSType"});
    for (auto& c : rs.columns)
        if (equalsNoCase(c.name, "RecNO")) {
            c.kind = FieldKind::Integer;
            c.declaredType.clear();
        }
    return {rs};
}

// GetGCWCLZJ's codes: 110-119 the control rows of a labour-team bill kind, 811 of a subcontract
// bill, 15/151 and 85/851 the pick rows of labour-team and subcontract settlements (151 and 851
// with the balance), 2 and 5 the bill area's enterprise-quota items with their measured quantities.
const std::map<std::int64_t, Procedure>& completedQuantityCodes() {
    static const std::map<std::int64_t, Procedure> codes = [] {
        std::map<std::int64_t, Procedure> m;
        for (std::int64_t kind = 0; kind <= 9; ++kind)
            m[110 + kind] = [kind](ProcedureCall& c) {
                const BillTables t = labourTables(kind);
                return controlRows(c, t.head, t.lines, kind, "001", true);
            };
        m[811] = [](ProcedureCall& c) { return controlRows(c, "Oper008", "Oper0081", 1, "005", false); };
        for (const bool balance : {false, true}) {
            m[balance ? 151 : 15] = [balance](ProcedureCall& c) { return pickRows(c, "RG", "001", "oper001", "Oper0011", balance, true); };
            m[balance ? 851 : 85] = [balance](ProcedureCall& c) { return pickRows(c, "FB", "005", "Oper008", "Oper0081", balance, false); };
        }
        m[2] = enterpriseQuotaMeasured;
        m[5] = enterpriseQuotaMeasured;
        return m;
    }();
    return codes;
}

std::vector<ResultSet> getGCWCLZJ(ProcedureCall& call) {
    if (call.args.size() != 6) throw SqlError("GetGCWCLZJ: 6 arguments expected, " + std::to_string(call.args.size()) + " given");
    const std::int64_t code = call.integer(5);
    const auto& codes = completedQuantityCodes();
    const auto it = codes.find(code);
    if (it == codes.end()) throw SqlError("GetGCWCLZJ: code " + std::to_string(code) + " is not supported");
    return it->second(call);
}

// ------------------------------------------------------------------------------------------------
// MoveBZSFToRJF 'ComID','ProjID','MachID','x<8 digits>'
// From a saved measurement bill (oper009, kind 1): the provisional labour cost bill (kind 6) always,
// auxiliary materials (7) when the last digit is 1, machinery (8) for the tens, turnover materials
// (9) for the hundreds, and a provisional labour settlement (oper001, kind 2) for the thousands. The
// bills carry the source in SourceID; a run first removes what earlier runs made of that source.
// The generated bills copy the header and the lines (quantities; prices of the labour bills, none
// for the material and machinery bills, which are priced by hand).
std::vector<ResultSet> moveBZSFToRJF(ProcedureCall& call) {
    if (call.args.size() != 4) throw SqlError("MoveBZSFToRJF: 4 arguments expected, " + std::to_string(call.args.size()) + " given");
    const std::string comId = call.text(0), projId = call.text(1), machId = call.text(2);
    std::string flags = call.text(3);
    if (!flags.empty() && (flags[0] == 'x' || flags[0] == 'X')) flags.erase(0, 1);
    if (flags.size() != 8 || flags.find_first_not_of("01") != std::string::npos)
        throw SqlError("MoveBZSFToRJF: flags '" + call.text(3) + "' are not x followed by eight digits 0 or 1");
    const ResultSet src = queryBound(
        call.db, "SELECT MachID FROM oper009 WHERE MachID = ?1 AND ComID = ?2 AND ProjID = ?3 AND OperType = 1", {machId, comId, projId});
    if (src.rows.empty()) throw SqlError("MoveBZSFToRJF: no measurement bill '" + machId + "'");
    const bool aux = flags[7] == '1', machinery = flags[6] == '1', turnover = flags[5] == '1', labour = flags[4] == '1';

    // what earlier runs made of this source
    execBound(call.db, "DELETE FROM oper0091 WHERE MachID IN (SELECT MachID FROM oper009 WHERE SourceID = ?1)", {machId});
    execBound(call.db, "DELETE FROM oper009 WHERE SourceID = ?1", {machId});
    execBound(call.db, "DELETE FROM Oper0011 WHERE MachID IN (SELECT MachID FROM oper001 WHERE SourceID = ?1)", {machId});
    execBound(call.db, "DELETE FROM oper001 WHERE SourceID = ?1", {machId});

    auto make = [&](const char* head, const char* lines, int kind, bool priced) {
        const std::string id = machId + "-" + std::to_string(kind);
        const std::string headSql = std::string("INSERT INTO ") + head + R"( (MachID, BillNO, ComID, ProjID, ProjName, CGComID, CGComName,
  ProjGroupID, ProjGroupName, GroupMgr, JSYear, JSMonth, JSDate, JSType, OperType, CostID, ContractNO, ContractID, sMemo, SourceID,
  OperaterID, UpdateTime, IsAudi)
SELECT ?1, BillNO || '-' || ?2, ComID, ProjID, ProjName, CGComID, CGComName, ProjGroupID, ProjGroupName, GroupMgr, JSYear, JSMonth,
       JSDate, JSType, ?2, CostID, ContractNO, ContractID, sMemo, MachID, OperaterID, datetime('now', 'localtime'), 0
  FROM oper009 WHERE MachID = ?3)";
        execBound(call.db, headSql, {id, std::int64_t(kind), machId});
        const std::string lineSql = std::string("INSERT INTO ") + lines + R"( (PKID, MachID, ComID, ProjID, OperType, SubProjID, MaterialID,
  sName, TheType, TheUnit, Price, Total, TotalMoney, DisCount, JSType, sMemo, IsAudi, OperaterID, UpdateTime)
SELECT ?1 || '-' || AID, ?1, ComID, ProjID, ?2, SubProjID, MaterialID, sName, TheType, TheUnit,
       CASE WHEN ?4 = 1 THEN Price ELSE 0 END, Total, CASE WHEN ?4 = 1 THEN round(ifnull(Price, 0) * ifnull(Total, 0), 2) ELSE 0 END,
       ifnull(DisCount, 100), JSType, sMemo, 0, OperaterID, datetime('now', 'localtime')
  FROM oper0091 WHERE MachID = ?3)";
        execBound(call.db, lineSql, {id, std::int64_t(kind), machId, std::int64_t(priced ? 1 : 0)});
    };
    make("oper009", "oper0091", 6, true);
    if (aux) make("oper009", "oper0091", 7, false);
    if (machinery) make("oper009", "oper0091", 8, false);
    if (turnover) make("oper009", "oper0091", 9, false);
    if (labour) make("oper001", "Oper0011", 2, true);
    return {};
}

// ------------------------------------------------------------------------------------------------
// MoveBZSFToRJFex 'ComID','ProjID','MachID',code
// After a provisional settlement was saved (102: a labour settlement of kind 2 in oper001; 801: a
// subcontract settlement of kind 1 in Oper008): the settled totals (SettleTotals) of the bill's
// team or subcontractor are computed again from all its provisional settlements of the project,
// replacing what was there (never adding to it).
std::vector<ResultSet> moveBZSFToRJFex(ProcedureCall& call) {
    if (call.args.size() != 4) throw SqlError("MoveBZSFToRJFex: 4 arguments expected, " + std::to_string(call.args.size()) + " given");
    const std::int64_t code = call.integer(3);
    const char *head = nullptr, *lines = nullptr, *kind = nullptr;
    std::int64_t operType = 0;
    if (code == 102) {
        head = "oper001", lines = "Oper0011", kind = "RG", operType = 2;
    } else if (code == 801) {
        head = "Oper008", lines = "Oper0081", kind = "FB", operType = 1;
    } else {
        throw SqlError("MoveBZSFToRJFex: code " + std::to_string(code) + " is not supported");
    }
    const std::string comId = call.text(0), projId = call.text(1), machId = call.text(2);
    const ResultSet bill = queryBound(
        call.db, std::string("SELECT CGComID, ifnull(ProjGroupID, '') FROM ") + head + " WHERE MachID = ?1 AND ComID = ?2 AND ProjID = ?3",
        {machId, comId, projId});
    if (bill.rows.empty()) throw SqlError("MoveBZSFToRJFex: no bill '" + machId + "'");
    const std::string firm = valueText(bill.rows[0][0]);
    // the subcontract totals are kept per subcontractor, the labour totals per team
    const std::string team = code == 801 ? std::string() : valueText(bill.rows[0][1]);
    execBound(call.db, "DELETE FROM SettleTotals WHERE Kind = ?1 AND ComID = ?2 AND ProjID = ?3 AND CGComID = ?4 AND ProjGroupID = ?5",
              {std::string(kind), comId, projId, firm, team});
    const std::string sql = std::string(R"(
INSERT INTO SettleTotals (Kind, ComID, ProjID, CGComID, ProjGroupID, SubProjID, JSType, sName, TheUnit, Price, zjl, yjje, kkje, havepay)
SELECT ?1, ?2, ?3, ?4, ?5, b.SubProjID, ifnull(b.JSType, ''), max(b.sName), max(b.TheUnit),
       CASE WHEN sum(ifnull(b.Total, 0)) = 0 THEN max(b.Price)
            ELSE round(sum(ifnull(b.TotalMoney, 0)) / sum(ifnull(b.Total, 0)), 5) END,
       sum(ifnull(b.Total, 0)), round(sum(ifnull(b.TotalMoney, 0)), 2), round(sum(ifnull(b.kkje, 0)), 2),
       round(sum(ifnull(b.RealyPay, ifnull(b.TotalMoney, 0) * ifnull(b.DisCount, 100) / 100.0)), 2)
  FROM )") + head + " a JOIN " +
                            lines + R"( b ON b.MachID = a.MachID
 WHERE a.ComID = ?2 AND a.ProjID = ?3 AND a.OperType = ?6 AND a.CGComID = ?4 AND (?7 = 1 OR ifnull(a.ProjGroupID, '') = ?5)
   AND ifnull(b.SubProjID, '') <> ''
 GROUP BY b.SubProjID, ifnull(b.JSType, ''))";
    execBound(call.db, sql, {std::string(kind), comId, projId, firm, team, operType, std::int64_t(code == 801 ? 1 : 0)});
    return {};
}

// ------------------------------------------------------------------------------------------------
// GetQryData for the settlement reports. Arguments (14): 1 company, 2 project (prefix), 3
// counterparty name, 4 team name, 5 sub-item, 6 sub-item / type text, 7 kind / type text, 8 year, 9
// month, 10 begin, 11 end, 12 (unused), 13 order (one of the reports' own order texts), 14 code.
// Empty texts select everything; year and month narrow when given, the dates when both are given.

struct ReportArgs {
    std::string com, proj, party, team, sub5, sub6, kind7, year, month, begin, end, order;
};

ReportArgs reportArgs(ProcedureCall& call) {
    if (call.args.size() != 14)
        throw SqlError("GetQryData: 14 arguments expected for the settlement reports, " + std::to_string(call.args.size()) + " given");
    return {call.text(0), call.text(1), call.text(2), call.text(3), call.text(4),  call.text(5),
            call.text(6), call.text(7), call.text(8), call.text(9), call.text(10), call.text(12)};
}

// The header filter shared by every report over headers a and lines b (parameters ?1..?9).
const char* kHeadFilter = R"( a.ComID = ?1 AND a.ProjID LIKE ?2 || '%'
   AND (?3 = '' OR a.CGComName LIKE '%' || ?3 || '%') AND (?4 = '' OR ifnull(a.ProjGroupName, '') LIKE '%' || ?4 || '%')
   AND (?5 = '' OR ifnull(b.SubProjID, '') LIKE '%' || ?5 || '%' OR ifnull(b.sName, '') LIKE '%' || ?5 || '%')
   AND (?6 = '' OR ifnull(b.JSType, '') LIKE '%' || ?6 || '%' OR ifnull(b.TheType, '') LIKE '%' || ?6 || '%')
   AND (?7 = '' OR ifnull(a.JSYear, 0) = CAST(?7 AS INTEGER)) AND (?8 = '' OR ifnull(a.JSMonth, 0) = CAST(?8 AS INTEGER))
   AND (?9 = '' OR ?10 = '' OR (date(a.JSDate) >= date(?9) AND date(a.JSDate) <= date(?10))) )";

std::vector<Value> filterParams(const ReportArgs& a, const std::string& sub, const std::string& type) {
    return {a.com, a.proj, a.party, a.team, sub, type, a.year, a.month, a.begin, a.end};
}

// The order texts the reports send; any other text orders by the default.
std::string orderClause(const std::string& requested, const std::string& fallback) {
    static const std::array<const char*, 4> known = {
        " order by a.jsyear,a.jsmonth,a.jsdate ", " order by a.comid,a.projID,a.jsyear,a.jsmonth",
        " order by a.ProjID,a.cgcomname,a.jsyear,a.jsmonth,a.jsdate ", " order by a.projID,a.cgcomname,a.jsyear,a.jsmonth"};
    for (const char* k : known)
        if (equalsNoCase(requested, k)) return requested;
    return fallback;
}

void typeReport(ResultSet& rs) {
    typeAsFloat(rs, {"Price", "Total", "sjl", "zjl", "TotalMoney", "DisCount", "RealyPay", "kzl"});
    typeAsText(rs, {"sMark", "SName", "SubProjID", "CGComName", "ProjGroupName", "ProjName", "TheUnit", "JSType", "BillNO"});
}

// 81: the subcontract ledger, one row per line.
std::vector<ResultSet> subcontractLedger(ProcedureCall& call) {
    const ReportArgs a = reportArgs(call);
    const std::string sql = std::string(R"(
SELECT a.MachID, a.OperType, a.BillNO, a.JSYear, a.JSMonth, date(a.JSDate) AS JSDate, a.ProjName, a.CGComName, a.ProjGroupName,
       b.SubProjID, b.sName AS SName, b.TheUnit, b.JSType, b.Price, b.Total, b.sjl, b.TotalMoney, b.DisCount,
       round(ifnull(b.RealyPay, ifnull(b.TotalMoney, 0) * ifnull(b.DisCount, 100) / 100.0), 2) AS RealyPay,
       CASE a.OperType WHEN 1 THEN '暂结单' ELSE '结算单' END AS sMark
  FROM Oper008 a JOIN Oper0081 b ON b.MachID = a.MachID
 WHERE )") + kHeadFilter + orderClause(a.order, " order by a.comid,a.projID,a.jsyear,a.jsmonth");
    ResultSet rs = queryBound(call.db, sql, filterParams(a, a.sub6, a.kind7));
    typeReport(rs);
    return {rs};
}

// 3, 301, 302, 303, 5, 6: sub-item summaries. Rows: SubProjID, SName, TheUnit, Total, Price (the
// average), TotalMoney, and the counterparty and team for 5 and 6.
std::vector<ResultSet> summary(ProcedureCall& call, const char* head, const char* lines, const std::string& kinds, bool perParty) {
    const ReportArgs a = reportArgs(call);
    const std::string group = perParty ? "a.CGComName, a.ProjGroupName, b.SubProjID, b.sName" : "b.SubProjID, b.sName";
    const std::string sql = std::string("SELECT ") + (perParty ? "a.CGComName, a.ProjGroupName, " : "") + R"(b.SubProjID, b.sName AS SName,
       max(b.TheUnit) AS TheUnit, sum(ifnull(b.Total, 0) + ifnull(b.sjl, 0)) AS Total,
       CASE WHEN sum(ifnull(b.Total, 0) + ifnull(b.sjl, 0)) = 0 THEN 0
            ELSE round(sum(ifnull(b.TotalMoney, 0)) / sum(ifnull(b.Total, 0) + ifnull(b.sjl, 0)), 2) END AS Price,
       round(sum(ifnull(b.TotalMoney, 0)), 2) AS TotalMoney
  FROM )" + head + " a JOIN " +
                            lines + " b ON b.MachID = a.MachID WHERE a.OperType IN (" + kinds + ") AND " + kHeadFilter + " GROUP BY " +
                            group + " ORDER BY " + group;
    ResultSet rs = queryBound(call.db, sql, filterParams(a, a.sub5, a.kind7));
    typeReport(rs);
    return {rs};
}

// 1, 2, 101-104: sub-item details. Lines of the bills in the report's order with a subtotal row
// per sub-item ("合计" in SName) and a grand total ("总计"). Code 2 and 104 sum per unit work and
// team instead of listing lines.
std::vector<ResultSet> detail(ProcedureCall& call, const char* head, const char* lines, const std::string& kinds, bool perUnit) {
    const ReportArgs a = reportArgs(call);
    std::string sql;
    if (perUnit) {
        sql = std::string(R"(
SELECT NULL AS MachID, NULL AS OperType, a.ProjName, a.CGComName, a.ProjGroupName, NULL AS BillNO, NULL AS JSDate, b.SubProjID,
       b.sName AS SName, max(b.TheUnit) AS TheUnit, sum(ifnull(b.Total, 0) + ifnull(b.sjl, 0)) AS Total, NULL AS Price,
       round(sum(ifnull(b.TotalMoney, 0)), 2) AS TotalMoney
  FROM )") + head +
              " a JOIN " + lines + " b ON b.MachID = a.MachID WHERE a.OperType IN (" + kinds + ") AND " + kHeadFilter +
              " GROUP BY a.ProjID, a.ProjName, a.CGComName, a.ProjGroupName, b.SubProjID, b.sName"
              " ORDER BY a.ProjID, a.CGComName, a.ProjGroupName, b.SubProjID";
    } else {
        sql = std::string(R"(
SELECT a.MachID, a.OperType, a.ProjName, a.CGComName, a.ProjGroupName, a.BillNO, date(a.JSDate) AS JSDate, b.SubProjID,
       b.sName AS SName, b.TheUnit, ifnull(b.Total, 0) + ifnull(b.sjl, 0) AS Total, b.Price, b.TotalMoney
  FROM )") + head +
              " a JOIN " + lines + " b ON b.MachID = a.MachID WHERE a.OperType IN (" + kinds + ") AND " + kHeadFilter +
              orderClause(a.order, " order by a.projID,a.cgcomname,a.jsyear,a.jsmonth");
    }
    ResultSet rs = queryBound(call.db, sql, filterParams(a, a.sub6, a.kind7));
    // subtotals per sub-item (in the order the lines came) and the grand total
    const auto sub = rs.columnIndex("SubProjID"), name = rs.columnIndex("SName"), total = rs.columnIndex("Total"),
               money = rs.columnIndex("TotalMoney");
    std::vector<std::vector<Value>> out;
    std::map<std::string, std::pair<double, double>> sums;
    std::vector<std::string> order;
    std::map<std::string, std::vector<std::vector<Value>>> bySub;
    double allTotal = 0, allMoney = 0;
    for (auto& row : rs.rows) {
        const std::string key = valueText(row[*sub]);
        if (!sums.count(key)) order.push_back(key);
        auto& s = sums[key];
        const double q = number(row[*total]);
        const double m = number(row[*money]);
        s.first += q;
        s.second += m;
        allTotal += q;
        allMoney += m;
        bySub[key].push_back(row);
    }
    const std::size_t width = rs.columns.size();
    auto totalRow = [&](const std::string& subId, const char* mark, double q, double m) {
        std::vector<Value> r(width, Value{});
        r[*sub] = subId;
        r[*name] = std::string(mark);
        r[*total] = q;
        r[*money] = std::round(m * 100.0) / 100.0;
        return r;
    };
    for (const std::string& key : order) {
        for (auto& r : bySub[key]) out.push_back(std::move(r));
        out.push_back(totalRow(key, "合计", sums[key].first, sums[key].second));
    }
    if (!order.empty()) out.push_back(totalRow(std::string(), "总计", allTotal, allMoney));
    rs.rows = std::move(out);
    typeReport(rs);
    typeAsText(rs, {"MachID", "JSDate"});
    for (auto& c : rs.columns)
        if (equalsNoCase(c.name, "OperType")) {
            c.kind = FieldKind::Integer;
            c.declaredType.clear();
        }
    return {rs};
}

}  // namespace

void registerSettlementProcedures(ProcedureRegistry& registry) {
    registry.add("GetGCWCLZJ", getGCWCLZJ);
    registry.add("MoveBZSFToRJF", moveBZSFToRJF);
    registry.add("MoveBZSFToRJFex", moveBZSFToRJFex);
    registry.addQueryCode(81, subcontractLedger);
    registry.addQueryCode(3, [](ProcedureCall& c) { return summary(c, "oper001", "Oper0011", "2", false); });
    registry.addQueryCode(301, [](ProcedureCall& c) { return summary(c, "oper009", "oper0091", "7", false); });
    registry.addQueryCode(302, [](ProcedureCall& c) { return summary(c, "oper009", "oper0091", "9", false); });
    registry.addQueryCode(303, [](ProcedureCall& c) { return summary(c, "oper009", "oper0091", "8", false); });
    registry.addQueryCode(5, [](ProcedureCall& c) { return summary(c, "Oper008", "Oper0081", "1,5", true); });
    registry.addQueryCode(6, [](ProcedureCall& c) { return summary(c, "oper009", "oper0091", "1", true); });
    registry.addQueryCode(1, [](ProcedureCall& c) { return detail(c, "oper001", "Oper0011", "2,5", false); });
    registry.addQueryCode(2, [](ProcedureCall& c) { return detail(c, "oper001", "Oper0011", "2,5", true); });
    registry.addQueryCode(101, [](ProcedureCall& c) { return detail(c, "oper009", "oper0091", "7", false); });
    registry.addQueryCode(102, [](ProcedureCall& c) { return detail(c, "oper009", "oper0091", "9", false); });
    registry.addQueryCode(103, [](ProcedureCall& c) { return detail(c, "oper009", "oper0091", "8", false); });
    registry.addQueryCode(104, [](ProcedureCall& c) { return detail(c, "oper001", "Oper0011", "2,5", true); });
}

}  // namespace veltrane::server::procedures
