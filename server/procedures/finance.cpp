// Procedures of the finance windows:
// - GetCGComARAPTotal (the contract and finance windows' ledgers of counterparties): receivables
//   and payables per counterparty (types 0 and 10-60, one category each) and per business line
//   (type 3), from the payable bills, the contracts' receivables, the vouchers and the opening
//   balances;
// - GetCGComARAPDetail: the same totals per counterparty and month;
// - BGCGComName: merge same-named counterparties (1) or move one counterparty's business to another
//   (2, data level 9 and up);
// - MoveCWToFY: the payment lines of a voucher become an expense bill, once;
// - CWJZMonth: the month's profit-and-loss balances carried over into one 本年利润 voucher, once;
// - QryKMMX: the account ledger (0: a row per account; 1: an opening row and the lines);
// - KMHZTJ: opening, closing and year-to-date amounts per account for the statements.
#include "areas.h"
#include "veltrane/server/datetime.h"
#include "veltrane/server/guard.h"
#include "veltrane/server/numbering.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace veltrane::server::procedures {
namespace {

// An amount of a result (NULL 0).
double amountOf(const Value& v) {
    if (isNull(v)) return 0;
    if (auto* i = std::get_if<std::int64_t>(&v)) return static_cast<double>(*i);
    return std::holds_alternative<double>(v) ? std::get<double>(v) : std::atof(valueText(v).c_str());
}

void requireArgs(const ProcedureCall& call, std::size_t n) {
    if (call.args.size() == n) return;
    throw SqlError(call.name + ": " + std::to_string(n) + " arguments expected, " + std::to_string(call.args.size()) + " given");
}

void typeColumns(ResultSet& rs, std::initializer_list<const char*> names, FieldKind kind) {
    for (auto& c : rs.columns)
        for (const char* n : names)
            if (equalsNoCase(c.name, n)) {
                c.kind = kind;
                if (kind == FieldKind::Text && c.width < 50) c.width = 255;
                c.declaredType.clear();
            }
}

// Every business movement of a company and project prefix (?1, ?2): the payable lines of the bills
// summed per bill, the income contracts' receivables, the vouchers' receipts and payments and the
// opening balances. cat is the category of the bill kind (10 labour, 20 material supply, 30
// material hire, 40 machinery, 50 subcontract, 60 other; 0 for money and opening balances, which
// take the categories of the counterparty's bills).
const char* kMovements = R"(
mv AS (
  SELECT '劳务费用' AS sType, a.MachID, ifnull(a.OperType, 0) AS OperType, a.BillNO AS Billno, a.ComID, a.ProjID,
         a.CGComID, a.CGComName, a.JSYear, a.JSMonth, a.JSDate, 10 AS cat,
         sum(ifnull(b.RealyPay, ifnull(b.TotalMoney, 0))) AS yf, 0 AS ys, 0 AS yis, 0 AS yif
    FROM oper001 a JOIN Oper0011 b ON b.MachID = a.MachID
   WHERE a.ComID = ?1 AND a.ProjID LIKE ?2 || '%' AND ifnull(a.isDelete, 0) = 0 GROUP BY a.MachID
  UNION ALL
  SELECT '分包支出', a.MachID, ifnull(a.OperType, 0), a.BillNO, a.ComID, a.ProjID, a.CGComID, a.CGComName,
         a.JSYear, a.JSMonth, a.JSDate, 50, sum(ifnull(b.RealyPay, ifnull(b.TotalMoney, 0))), 0, 0, 0
    FROM Oper008 a JOIN Oper0081 b ON b.MachID = a.MachID
   WHERE a.ComID = ?1 AND a.ProjID LIKE ?2 || '%' AND ifnull(a.isDelete, 0) = 0 GROUP BY a.MachID
  UNION ALL
  SELECT CASE a.OperType WHEN 0 THEN '收料' WHEN 2 THEN '收料(直)' WHEN 5 THEN '周材还租' ELSE '周材月结' END,
         a.MachID, a.OperType, a.BillNO, a.ComID, a.ProjID, a.CGComID, a.CGComName, a.JSYear, a.JSMonth, a.JSDate,
         CASE WHEN a.OperType IN (0, 2) THEN 20 ELSE 30 END, sum(ifnull(b.TotalMoney, 0)), 0, 0, 0
    FROM Oper002 a JOIN Oper0021 b ON b.MachID = a.MachID
   WHERE a.ComID = ?1 AND a.ProjID LIKE ?2 || '%' AND a.OperType IN (0, 2, 5, 6) AND ifnull(a.isDelete, 0) = 0
   GROUP BY a.MachID
  UNION ALL
  SELECT CASE a.OperType WHEN 1 THEN '设备租赁' WHEN 3 THEN '设备月结' ELSE '设备采购' END,
         a.MachID, a.OperType, a.BillNO, a.ComID, a.ProjID, a.CGComID, a.CGComName, a.JSYear, a.JSMonth, a.JSDate,
         40, sum(ifnull(b.TotalMoney, 0)), 0, 0, 0
    FROM Oper003 a JOIN Oper0031 b ON b.MachID = a.MachID
   WHERE a.ComID = ?1 AND a.ProjID LIKE ?2 || '%' AND a.OperType IN (1, 2, 3) GROUP BY a.MachID
  UNION ALL
  SELECT '其它费用', a.MachID, ifnull(a.OperType, 0), a.BillNO, a.ComID, a.ProjID, a.CGComID, a.CGComName,
         a.JSYear, a.JSMonth, a.JSDate, 60, sum(ifnull(b.TotalMoney, 0)), 0, 0, 0
    FROM Oper004 a JOIN Oper0041 b ON b.MachID = a.MachID
   WHERE a.ComID = ?1 AND a.ProjID LIKE ?2 || '%' AND ifnull(a.TheType, '费用') = '费用' GROUP BY a.MachID
  UNION ALL
  SELECT '合同收入', c.ContractID, 0, c.ContractNO, c.ComID, c.ProjID, c.CGComID, c.CGComName,
         CAST(strftime('%Y', c.SignDate) AS INTEGER), CAST(strftime('%m', c.SignDate) AS INTEGER), c.SignDate, 0,
         0, ifnull(c.TotalMoney, 0), 0, 0
    FROM Doc001 c
   WHERE c.ComID = ?1 AND c.ProjID LIKE ?2 || '%' AND ifnull(c.isDelete, 0) = 0 AND c.ContractType IN ('建设施工合同', '施工合同收入')
  UNION ALL
  SELECT '资金收支', a.MachID, 0, a.BillNO, a.ComID, a.ProjID, a.CGComID, a.CGComName, a.JSYear, a.JSMonth, a.JSDate, 0,
         0, 0, sum(ifnull(b.ReceiptMoney, 0)), sum(ifnull(b.PayMoney, 0))
    FROM Fina001 a JOIN Fina0011 b ON b.MachID = a.MachID
   WHERE a.ComID = ?1 AND a.ProjID LIKE ?2 || '%' AND ifnull(a.OperType, 0) = 0 AND ifnull(a.isDelete, 0) = 0
   GROUP BY a.MachID
  UNION ALL
  SELECT '期初余额', a.MachID, 0, '', a.ComID, a.ProjID, a.CGComID, a.CGComName, a.JSYear, a.JSMonth, a.JSDate, 0,
         ifnull(a.AP, 0), ifnull(a.AR, 0), ifnull(a.ReceiptMoney, 0), ifnull(a.PayMoney, 0)
    FROM ARAP001 a
   WHERE a.ComID = ?1 AND a.ProjID LIKE ?2 || '%' AND ifnull(a.isDelete, 0) = 0),
-- The movements the arguments select: ?3 a counterparty id exactly or a name in part, ?4 / ?5 the
-- year and month (0: any), ?6 / ?7 the dates (compared by day, both included; empty: open), ?8 the
-- category (0: all).
sel AS (
  SELECT m.* FROM mv m
   WHERE ifnull(m.CGComID, '') <> ''
     AND (?3 = '' OR m.CGComID = ?3 OR instr(lower(ifnull(m.CGComName, '')), lower(?3)) > 0)
     AND (?4 = 0 OR m.JSYear = ?4) AND (?5 = 0 OR m.JSMonth = ?5)
     AND (?6 = '' OR date(m.JSDate) >= date(?6)) AND (?7 = '' OR date(m.JSDate) <= date(?7))
     AND (?8 = 0 OR m.cat = ?8 OR (m.cat = 0 AND (
           EXISTS (SELECT 1 FROM mv k WHERE k.CGComID = m.CGComID AND k.cat = ?8)
           OR (?8 = 60 AND NOT EXISTS (SELECT 1 FROM mv k WHERE k.CGComID = m.CGComID AND k.cat > 0))))))
)";

// A date argument: empty, or a date SQLite reads.
void checkDate(ProcedureCall& call, std::size_t i) {
    const std::string t = call.text(i);
    if (t.empty()) return;
    ResultSet rs = queryBound(call.db, "SELECT date(?1) IS NOT NULL", {Value(t)});
    if (rs.rows.empty() || valueInteger(rs.rows[0][0]) == 0) throw SqlError(call.name + ": '" + t + "' is not a date");
}

std::vector<Value> movementParams(ProcedureCall& call, std::int64_t category) {
    checkDate(call, 5);
    checkDate(call, 6);
    return {Value(call.text(0)),    Value(call.text(1)), Value(call.text(2)), Value(call.integer(3)),
            Value(call.integer(4)), Value(call.text(5)), Value(call.text(6)), Value(category)};
}

void typeAmounts(ResultSet& rs) {
    typeColumns(rs, {"应付", "应收", "已收", "已付", "余额", "htje", "zyf", "zhf"}, FieldKind::Float);
    typeColumns(rs, {"sType", "Billno", "CGComName", "CGComID", "MachID"}, FieldKind::Text);
}

// GetCGComARAPTotal 'ComID','ProjID','CGComID',JSYear,JSMonth,'BeginTime','EndTime',iType
std::vector<ResultSet> arapTotal(ProcedureCall& call) {
    requireArgs(call, 8);
    const std::int64_t type = call.integer(7);
    const bool lines = type == 3;
    if (!lines && (type < 0 || type > 60 || type % 10 != 0))
        throw SqlError("GetCGComARAPTotal: type " + std::to_string(type) + " is not supported");
    std::string sql = std::string("WITH ") + kMovements;
    if (lines) {
        sql += R"(
SELECT MachID, ComID, ProjID, JSYear, JSMonth, JSDate, CGComID, CGComName, sType, yf AS 应付, ys AS 应收, yis AS 已收,
       yif AS 已付, OperType, Billno
  FROM sel ORDER BY CGComID, JSDate, sType, Billno)";
    } else {
        // One row per counterparty; MachID is its id (the sheet's row key). htje, zyf and zhf are
        // the contract window's totals: its contracts, its bills and its contracts' paid terms.
        sql += R"(,
parties AS (SELECT CGComID, max(CGComName) AS CGComName FROM sel GROUP BY CGComID
            UNION SELECT c.CGComID, max(c.CGComName) FROM Doc001 c
             WHERE ?8 = 0 AND c.ComID = ?1 AND c.ProjID LIKE ?2 || '%' AND ifnull(c.isDelete, 0) = 0
               AND ifnull(c.CGComID, '') <> '' AND (?3 = '' OR c.CGComID = ?3 OR instr(lower(ifnull(c.CGComName, '')), lower(?3)) > 0)
               AND NOT EXISTS (SELECT 1 FROM sel s WHERE s.CGComID = c.CGComID)
             GROUP BY c.CGComID)
SELECT p.CGComID AS MachID, p.CGComID, p.CGComName,
       ifnull((SELECT sum(s.yf) FROM sel s WHERE s.CGComID = p.CGComID), 0) AS 应付,
       ifnull((SELECT sum(s.ys) FROM sel s WHERE s.CGComID = p.CGComID), 0) AS 应收,
       ifnull((SELECT sum(s.yis) FROM sel s WHERE s.CGComID = p.CGComID), 0) AS 已收,
       ifnull((SELECT sum(s.yif) FROM sel s WHERE s.CGComID = p.CGComID), 0) AS 已付,
       ifnull((SELECT sum(s.ys - s.yis - s.yf + s.yif) FROM sel s WHERE s.CGComID = p.CGComID), 0) AS 余额,
       ifnull((SELECT sum(c.TotalMoney) FROM Doc001 c WHERE c.ComID = ?1 AND c.ProjID LIKE ?2 || '%'
                 AND ifnull(c.isDelete, 0) = 0 AND c.CGComID = p.CGComID), 0) AS htje,
       ifnull((SELECT sum(s.yf) FROM sel s WHERE s.CGComID = p.CGComID AND s.cat > 0), 0) AS zyf,
       ifnull((SELECT sum(t.sje) FROM doc0016 t JOIN Doc001 c ON c.ContractID = t.ContractID
                WHERE c.ComID = ?1 AND c.ProjID LIKE ?2 || '%' AND t.JSType = '支出' AND c.CGComID = p.CGComID), 0) AS zhf
  FROM parties p ORDER BY p.CGComID)";
    }
    ResultSet rs = queryBound(call.db, sql, movementParams(call, lines ? 0 : type));
    typeAmounts(rs);
    return {rs};
}

// GetCGComARAPDetail 'ComID','ProjID','CGComID',JSYear,JSMonth,'BeginTime','EndTime': the totals
// per counterparty and month; MachID is the counterparty id with the year and month.
std::vector<ResultSet> arapDetail(ProcedureCall& call) {
    requireArgs(call, 7);
    std::vector<Value> params = movementParams(call, 0);
    const std::string sql = std::string("WITH ") + kMovements + R"(
SELECT CGComID || '-' || ifnull(JSYear, 0) || '-' || ifnull(JSMonth, 0) AS MachID, CGComID, max(CGComName) AS CGComName,
       JSYear, JSMonth, sum(yf) AS 应付, sum(ys) AS 应收, sum(yis) AS 已收, sum(yif) AS 已付,
       sum(ys - yis - yf + yif) AS 余额
  FROM sel GROUP BY CGComID, JSYear, JSMonth ORDER BY CGComID, JSYear, JSMonth)";
    ResultSet rs = queryBound(call.db, sql, params);
    typeAmounts(rs);
    return {rs};
}

// The tables whose rows name a counterparty by CGComID and CGComName.
const char* const kCounterpartyTables[] = {"oper001", "oper009", "Oper002",  "Oper003", "Oper004",  "Oper008",
                                           "Doc001",  "Fina001", "Fina0011", "Fina006", "Fina0012", "ARAP001"};

bool hasColumn(Database& db, const std::string& table, const char* column) {
    ResultSet rs = queryBound(db, "SELECT count(*) FROM pragma_table_info(?1) WHERE name = ?2 COLLATE NOCASE",
                              {Value(table), Value(std::string(column))});
    return !rs.rows.empty() && valueInteger(rs.rows[0][0]) > 0;
}

// BGCGComName 'ComID','ProjID','CGComID','CGComName','NewID','NewName',mode
std::vector<ResultSet> bgCGComName(ProcedureCall& call) {
    requireArgs(call, 7);
    const std::string com = call.text(0), proj = call.text(1), id = call.text(2), name = call.text(3);
    const std::int64_t mode = call.integer(6);
    if (com.empty() || id.empty()) throw SqlError("BGCGComName: company and counterparty are required");
    if (mode != 1 && mode != 2) throw SqlError("BGCGComName: mode " + std::to_string(mode) + " is not supported");
    std::string newId = id, newName = name;
    if (mode == 2) {
        const Caller* caller = currentCaller();
        if (caller && !caller->admin && caller->dataLevel < 9) throw SqlError("BGCGComName: 变更往来单位需9级权限");
        newId = call.text(4);
        newName = call.text(5);
        if (newId.empty()) throw SqlError("BGCGComName: the new counterparty is required");
    }
    for (const char* table : kCounterpartyTables) {
        const std::string t = table;
        if (!hasColumn(call.db, t, "CGComID") || !hasColumn(call.db, t, "ComID")) continue;
        const bool named = hasColumn(call.db, t, "CGComName");
        const bool byProject = hasColumn(call.db, t, "ProjID");
        std::string where = " WHERE ComID = ?1" + std::string(byProject ? " AND ProjID LIKE ?2 || '%'" : " AND ?2 = ?2");
        if (mode == 1) {
            if (!named) continue;
            execBound(call.db, "UPDATE " + t + " SET CGComID = ?3" + where + " AND CGComName = ?4 AND ifnull(CGComID, '') <> ?3",
                      {Value(com), Value(proj), Value(id), Value(name)});
        } else {
            execBound(call.db,
                      "UPDATE " + t + " SET CGComID = ?3" + std::string(named ? ", CGComName = ?4" : "") + where + " AND CGComID = ?5" +
                          std::string(named ? "" : " AND ?4 = ?4"),
                      {Value(com), Value(proj), Value(newId), Value(newName), Value(id)});
        }
    }
    return {};
}

// MoveCWToFY 'ComID','ProjID','MachID': the payment lines of the voucher become one expense bill
// (Oper004 "费用" keyed "FY" + the voucher's key); a voucher is moved once. The bill keeps the
// voucher's number unless an expense bill of the project carries it already; it then takes the
// next number of the project's expenses. A voucher that an expense bill, invoice or cheque was
// handed over as (MoveDJToZJ: OperMachID names the bill) is refused: its expense is recorded already.
std::vector<ResultSet> moveCWToFY(ProcedureCall& call) {
    requireArgs(call, 3);
    const std::string com = call.text(0), proj = call.text(1), mach = call.text(2);
    ResultSet head = queryBound(
        call.db,
        "SELECT BillNO, CGComID, CGComName, ContractNO, JSYear, JSMonth, JSDate, ifnull(OperMachID, '') FROM Fina001 "
        "WHERE MachID = ?1 AND ComID = ?2 AND ProjID = ?3",
        {Value(mach), Value(com), Value(proj)});
    if (head.rows.empty()) throw SqlError("MoveCWToFY: 凭证[" + mach + "]不存在");
    if (const std::string from = valueText(head.rows[0][7]); !from.empty())
        for (const char* bills : {"Oper004", "FP001", "ZP001"})
            if (valueInteger(
                    queryBound(call.db, std::string("SELECT count(*) FROM ") + bills + " WHERE MachID = ?1", {Value(from)}).rows[0][0]) > 0)
                throw SqlError("MoveCWToFY: 该凭证由费用单据转入，不能再列入费用");
    const std::string billId = "FY" + mach;
    if (valueInteger(queryBound(call.db, "SELECT count(*) FROM Oper004 WHERE MachID = ?1", {Value(billId)}).rows[0][0]) > 0)
        throw SqlError("MoveCWToFY: 该凭证已列入费用，不能重复转入");
    const std::int64_t lines = valueInteger(
        queryBound(call.db, "SELECT count(*) FROM Fina0011 WHERE MachID = ?1 AND ComID = ?2 AND ifnull(PayMoney, 0) <> 0",
                   {Value(mach), Value(com)})
            .rows[0][0]);
    if (lines == 0) throw SqlError("MoveCWToFY: 凭证没有支出金额");
    std::string number = isNull(head.rows[0][0]) ? std::string() : valueText(head.rows[0][0]);
    const bool taken = valueInteger(
                           queryBound(call.db,
                                      "SELECT count(*) FROM Oper004 WHERE ComID = ?1 AND ProjID = ?2 AND OperType = 0 AND BillNO = ?3",
                                      {Value(com), Value(proj), Value(number)})
                               .rows[0][0]) > 0;
    if (taken) number = "NO." + nextDocumentNumber(call.db, com, proj, "其它发生费用");
    execBound(
        call.db,
        "INSERT INTO Oper004 (MachID, ComID, ProjID, OperType, BillNO, CGComID, CGComName, ContractNO, JSYear, JSMonth, JSDate, TheType) "
        "SELECT ?1, ComID, ProjID, 0, ?3, CGComID, CGComName, ContractNO, JSYear, JSMonth, JSDate, '费用' FROM Fina001 WHERE MachID = "
        "?2",
        {Value(billId), Value(mach), number.empty() && isNull(head.rows[0][0]) ? Value() : Value(number)});
    execBound(call.db,
              "INSERT INTO Oper0041 (PKID, MachID, ComID, ProjID, OperType, CostID, sName, TotalMoney, Total, Price, Notes) "
              "SELECT ?1 || '-' || AID, ?1, ComID, ?3, 0, CostID, ifnull(Quote, CostName), PayMoney, 0, 0, Notes FROM Fina0011 "
              "WHERE MachID = ?2 AND ComID = ?4 AND ifnull(PayMoney, 0) <> 0",
              {Value(billId), Value(mach), Value(proj), Value(com)});
    return {};
}

// CWJZMonth 'ComID','ProjID',JSYear,JSMonth,0: the balances of the month's profit-and-loss accounts
// (Fina002 sType '损益') on the accounting vouchers are reversed into one voucher against 本年利润
// (the account named so, else CostID 4103); a month is carried over once.
std::vector<ResultSet> cwJZMonth(ProcedureCall& call) {
    requireArgs(call, 5);
    const std::string com = call.text(0), proj = call.text(1);
    const std::int64_t year = call.integer(2), month = call.integer(3);
    if (com.empty() || proj.empty() || year <= 0 || month < 1 || month > 12)
        throw SqlError("CWJZMonth: company, project, year and month are required");
    char key[64];
    std::snprintf(key, sizeof key, "-%04lld%02lld", static_cast<long long>(year), static_cast<long long>(month));
    const std::string mach = "JZ-" + com + "-" + proj + key;
    if (valueInteger(queryBound(call.db, "SELECT count(*) FROM Fina006 WHERE MachID = ?1", {Value(mach)}).rows[0][0]) > 0)
        throw SqlError("CWJZMonth: " + std::to_string(year) + "年" + std::to_string(month) + "月已结转，不能重复结转");
    const std::string prefix = proj.substr(0, proj.find('G') == std::string::npos ? proj.size() : proj.find('G') + 1);
    ResultSet balances = queryBound(call.db, R"(
SELECT l.CostID, max(l.CostName), sum(ifnull(l.ReceiptMoney, 0)) - sum(ifnull(l.PayMoney, 0)) AS bal
  FROM Fina006 h JOIN Fina0061 l ON l.MachID = h.MachID AND l.ComID = h.ComID
 WHERE h.ComID = ?1 AND h.ProjID = ?2 AND h.JSYear = ?3 AND h.JSMonth = ?4 AND ifnull(h.isDelete, 0) = 0
   AND l.CostID IN (SELECT CostID FROM Fina002 WHERE ComID = ?1 AND (ProjID = ?2 OR ProjID = ?5) AND sType = '损益')
 GROUP BY l.CostID HAVING round(bal, 5) <> 0 ORDER BY l.CostID)",
                                    {Value(com), Value(proj), Value(year), Value(month), Value(prefix)});
    if (balances.rows.empty()) throw SqlError("CWJZMonth: 该月没有需要结转的损益科目");
    ResultSet profit = queryBound(call.db,
                                  "SELECT CostID, CostName FROM Fina002 WHERE ComID = ?1 AND (ProjID = ?2 OR ProjID = ?3) "
                                  "AND (CostName = '本年利润' OR CostID = '4103') ORDER BY CostName = '本年利润' DESC LIMIT 1",
                                  {Value(com), Value(proj), Value(prefix)});
    const Value profitId = profit.rows.empty() ? Value(std::string("4103")) : profit.rows[0][0];
    const Value profitName = profit.rows.empty() ? Value(std::string("本年利润")) : profit.rows[0][1];
    char date[64];
    std::snprintf(date, sizeof date, "%04lld-%02lld-01", static_cast<long long>(year), static_cast<long long>(month));
    execBound(call.db,
              "INSERT INTO Fina006 (MachID, ComID, ProjID, JSTYPE, JSYear, JSMonth, JSDay, JSDate, BillNO, CGComName, CGComID, "
              "OperType, CredenceType, sMemo, UpdateTime, IsHZ) VALUES (?1, ?2, ?3, '结转', ?4, ?5, 1, date(?6, '+1 month', '-1 day'), "
              "'JZ' || ?7, '本项目', ?3, 0, '结转', '月末结转本年利润', datetime('now', 'localtime'), 0)",
              {Value(mach), Value(com), Value(proj), Value(year), Value(month), Value(std::string(date)), Value(std::string(key + 1))});
    double total = 0;
    int n = 0;
    for (const auto& row : balances.rows) {
        const double bal = amountOf(row[2]);
        total += bal;
        // The account's balance reversed: a debit balance is credited, a credit balance debited.
        execBound(call.db,
                  "INSERT INTO Fina0061 (PKID, MachID, CostID, CostName, Quote, ReceiptMoney, PayMoney, Direction, ComID, ProjID, JSType, "
                  "OperType, UpdateTime) "
                  "VALUES (?1 || '-' || ?2, ?1, ?3, ?4, '结转本年利润', ?5, ?6, ?7, ?8, ?9, '结转', 0, datetime('now', 'localtime'))",
                  {Value(mach), Value(std::int64_t(++n)), row[0], row[1], Value(bal < 0 ? -bal : 0.0), Value(bal > 0 ? bal : 0.0),
                   Value(std::string(bal < 0 ? "借" : "贷")), Value(com), Value(proj)});
    }
    execBound(call.db,
              "INSERT INTO Fina0061 (PKID, MachID, CostID, CostName, Quote, ReceiptMoney, PayMoney, Direction, ComID, ProjID, JSType, "
              "OperType, UpdateTime) "
              "VALUES (?1 || '-' || ?2, ?1, ?3, ?4, '结转本年利润', ?5, ?6, ?7, ?8, ?9, '结转', 0, datetime('now', 'localtime'))",
              {Value(mach), Value(std::int64_t(++n)), profitId, profitName, Value(total > 0 ? total : 0.0), Value(total < 0 ? -total : 0.0),
               Value(std::string(total > 0 ? "借" : "贷")), Value(com), Value(proj)});
    return {};
}

// ---- account books ----
// The lines of both voucher kinds of a company and project prefix (?1, ?2): receipt and payment
// vouchers (Fina001 / Fina0011) and accounting vouchers (Fina006 / Fina0061). ReceiptMoney is the
// debit and PayMoney the credit of the line's account; d is the voucher's day.
const char* kBookLines = R"(
ln AS (
  SELECT h.MachID, h.JSYear, h.JSMonth, h.JSDay, h.JSDate, date(h.JSDate) AS d,
         ifnull(nullif(h.CredenceNO, ''), h.BillNO) AS CredenceNO, l.CostID, l.CostName, l.Quote,
         ifnull(l.ReceiptMoney, 0) AS dr, ifnull(l.PayMoney, 0) AS cr, ifnull(l.JSType, '') AS JSType, 0 AS kind, l.AID AS lineNo
    FROM Fina001 h JOIN Fina0011 l ON l.MachID = h.MachID
   WHERE h.ComID = ?1 AND h.ProjID LIKE ?2 || '%' AND ifnull(h.isDelete, 0) = 0 AND ifnull(h.OperType, 0) = 0
  UNION ALL
  SELECT h.MachID, h.JSYear, h.JSMonth, h.JSDay, h.JSDate, date(h.JSDate),
         ifnull(nullif(h.CredenceNO, ''), h.BillNO), l.CostID, l.CostName, l.Quote,
         ifnull(l.ReceiptMoney, 0), ifnull(l.PayMoney, 0), ifnull(l.JSType, ''), 1, l.AID
    FROM Fina006 h JOIN Fina0061 l ON l.MachID = h.MachID AND l.ComID = h.ComID
   WHERE h.ComID = ?1 AND h.ProjID LIKE ?2 || '%' AND ifnull(h.isDelete, 0) = 0 AND ifnull(h.OperType, 0) = 0
))";

// A date argument in the canonical day form; a text that is no date is refused.
std::string dayArgument(const ProcedureCall& call, std::size_t i) {
    const std::string t = call.text(i);
    const auto c = canonicalDateText(t);
    if (!c) throw SqlError(call.name + ": '" + t + "' is no date");
    return c->substr(0, 10);
}

// The period of a query: the date range, narrowed to the year (and month) when they are given.
struct Period {
    std::string begin, end, yearBegin;
};

Period periodOf(const ProcedureCall& call, std::size_t yearArg) {
    const std::int64_t year = call.integer(yearArg), month = call.integer(yearArg + 1);
    if (year < 0 || year > 9999 || month < 0 || month > 12) throw SqlError(call.name + ": year or month out of range");
    Period p{dayArgument(call, yearArg + 2), dayArgument(call, yearArg + 3), {}};
    if (year > 0) {
        char b[16], e[16];
        if (month > 0) {
            const QDate first(static_cast<int>(year), static_cast<int>(month), 1);
            std::snprintf(b, sizeof b, "%s", first.toString(QStringLiteral("yyyy-MM-dd")).toLatin1().constData());
            std::snprintf(e, sizeof e, "%s", first.addMonths(1).addDays(-1).toString(QStringLiteral("yyyy-MM-dd")).toLatin1().constData());
        } else {
            std::snprintf(b, sizeof b, "%04lld-01-01", static_cast<long long>(year));
            std::snprintf(e, sizeof e, "%04lld-12-31", static_cast<long long>(year));
        }
        p.begin = std::max(p.begin, std::string(b));
        p.end = std::min(p.end, std::string(e));
    }
    p.yearBegin = p.end.substr(0, 4) + "-01-01";
    return p;
}

// The project's group prefix ("01001G" of "01001G001"): the accounts are kept per project or group.
std::string groupPrefix(const std::string& proj) {
    const auto g = proj.find('G');
    return g == std::string::npos ? proj : proj.substr(0, g + 1);
}

// QryKMMX 'ComID','ProjID',JSYear,JSMonth,'BeginTime','EndTime','CostID','CostName','Quote',page
// Page 0: a row per account of the project (code prefix and name in part) with its opening
// balance (qcje), the period's debit and credit and its closing balance (qmye). Page 1: one opening row of the
// chosen accounts (the opening balance as debit, or as credit when negative), then their lines of
// the period in date order, each with its voucher's MachID: a running sum of debit less credit
// over the rows yields the balance after each line.
std::vector<ResultSet> qryKMMX(ProcedureCall& call) {
    requireArgs(call, 10);
    const std::string com = call.text(0), proj = call.text(1);
    const Period p = periodOf(call, 2);
    const std::string code = call.text(6), name = call.text(7), quote = call.text(8);
    const std::int64_t page = call.integer(9);
    if (com.empty()) throw SqlError("QryKMMX: the company is required");
    if (page != 0 && page != 1) throw SqlError("QryKMMX: page " + std::to_string(page) + " is not supported");
    std::vector<Value> params{Value(com),  Value(proj), Value(p.begin), Value(p.end),
                              Value(code), Value(name), Value(quote),   Value(groupPrefix(proj))};
    const std::string accounts = R"(
ac AS (
  SELECT CostID, max(CostName) AS CostName FROM Fina002
   WHERE ComID = ?1 AND (ProjID = ?2 OR ProjID = ?8) AND ifnull(CostID, '') <> ''
     AND CostID LIKE ?5 || '%' AND ifnull(CostName, '') LIKE '%' || ?6 || '%' GROUP BY CostID
  UNION
  SELECT CostID, max(CostName) FROM ln
   WHERE ifnull(CostID, '') <> '' AND CostID LIKE ?5 || '%' AND ifnull(CostName, '') LIKE '%' || ?6 || '%'
     AND CostID NOT IN (SELECT CostID FROM Fina002 WHERE ComID = ?1 AND (ProjID = ?2 OR ProjID = ?8) AND CostID IS NOT NULL)
   GROUP BY CostID
))";
    ResultSet rs;
    if (page == 0) {
        rs = queryBound(call.db, std::string("WITH") + kBookLines + "," + accounts + R"(
SELECT a.CostID AS MachID, a.CostID, a.CostName, ?3 AS JSDate, CAST(substr(?4, 1, 4) AS INTEGER) AS JSYear,
       round(ifnull((SELECT sum(dr - cr) FROM ln WHERE ln.CostID LIKE a.CostID || '%' AND ln.d < ?3), 0), 5) AS qcje,
       round(ifnull((SELECT sum(dr) FROM ln WHERE ln.CostID LIKE a.CostID || '%' AND ln.d BETWEEN ?3 AND ?4 AND ifnull(ln.Quote, '') LIKE '%' || ?7 || '%'), 0), 5) AS ReceiptMoney,
       round(ifnull((SELECT sum(cr) FROM ln WHERE ln.CostID LIKE a.CostID || '%' AND ln.d BETWEEN ?3 AND ?4 AND ifnull(ln.Quote, '') LIKE '%' || ?7 || '%'), 0), 5) AS PayMoney,
       round(ifnull((SELECT sum(dr - cr) FROM ln WHERE ln.CostID LIKE a.CostID || '%' AND ln.d <= ?4), 0), 5) AS qmye
  FROM ac a ORDER BY a.CostID)",
                        params);
        // Accounts without an amount are left out.
        ResultSet kept = rs;
        kept.rows.clear();
        for (auto& row : rs.rows) {
            double sum = 0;
            for (std::size_t c = 5; c < 9; ++c) sum += std::fabs(amountOf(row[c]));
            if (sum > 0) kept.rows.push_back(row);
        }
        rs = std::move(kept);
    } else {
        rs = queryBound(call.db, std::string("WITH") + kBookLines + "," + accounts + R"(,
sel AS (SELECT * FROM ln WHERE CostID IN (SELECT CostID FROM ac))
SELECT '' AS MachID, CAST(substr(?3, 1, 4) AS INTEGER) AS JSYear, CAST(substr(?3, 6, 2) AS INTEGER) AS JSMonth,
       CAST(substr(?3, 9, 2) AS INTEGER) AS JSDay, ?3 AS JSDate, '' AS CredenceNO,
       CASE WHEN ?5 = '' AND ?6 = '' THEN '全部科目' ELSE ifnull((SELECT CostName FROM ac ORDER BY length(CostID), CostID LIMIT 1), '') END AS CostName,
       '期初余额' AS Quote, max(round(ifnull(sum(dr - cr), 0), 5), 0) AS ReceiptMoney, max(round(-ifnull(sum(dr - cr), 0), 5), 0) AS PayMoney,
       '' AS CostID, -1 AS kind, 0 AS ord, '' AS sortDate, 0 AS lineNo
  FROM sel WHERE d < ?3
UNION ALL
SELECT MachID, JSYear, CAST(substr(d, 6, 2) AS INTEGER), CAST(substr(d, 9, 2) AS INTEGER), JSDate, CredenceNO, CostName, Quote, dr, cr,
       CostID, kind, 1, d, lineNo
  FROM sel WHERE d BETWEEN ?3 AND ?4 AND ifnull(Quote, '') LIKE '%' || ?7 || '%'
ORDER BY ord, sortDate, kind, CredenceNO, lineNo)",
                        params);
    }
    // The side of each row's amount (the opening row: of its balance).
    ColumnInfo direction;
    direction.name = "Direction";
    direction.kind = FieldKind::Text;
    direction.width = 10;
    rs.columns.push_back(direction);
    const std::size_t dr = *rs.columnIndex("ReceiptMoney"), cr = *rs.columnIndex("PayMoney");
    const std::size_t ye = page == 0 ? *rs.columnIndex("qmye") : dr;
    for (auto& row : rs.rows) {
        const double v = page == 0 ? amountOf(row[ye]) : amountOf(row[dr]) - amountOf(row[cr]);
        row.push_back(Value(std::string(v > 0 ? "借" : v < 0 ? "贷" : "平")));
    }
    typeColumns(rs, {"qcje", "ReceiptMoney", "PayMoney", "qmye"}, FieldKind::Float);
    typeColumns(rs, {"MachID", "CostID", "CostName", "Quote", "CredenceNO", "Direction"}, FieldKind::Text);
    return {rs};
}

// KMHZTJ 'ComID','ProjID',JSYear,JSMonth,'BeginTime','EndTime',page
// A row per account of the project with an amount: the opening balance (qcje), the period's debit
// and credit, the closing balance (YE) and the year's amount up to the period's end without the
// carry-over lines (bnljye). Amounts of an account include its sub-accounts (codes it begins);
// liabilities, equity and income count credit less debit, every other account debit less credit.
std::vector<ResultSet> kmHZTJ(ProcedureCall& call) {
    requireArgs(call, 7);
    const std::string com = call.text(0), proj = call.text(1);
    const Period p = periodOf(call, 2);
    const std::int64_t page = call.integer(6);
    if (com.empty()) throw SqlError("KMHZTJ: the company is required");
    if (page < 0 || page > 2) throw SqlError("KMHZTJ: page " + std::to_string(page) + " is not supported");
    ResultSet rs = queryBound(call.db, std::string("WITH") + kBookLines + R"(,
ac AS (
  SELECT CostID, max(CostName) AS CostName, max(ifnull(sType, '')) AS sType FROM Fina002
   WHERE ComID = ?1 AND (ProjID = ?2 OR ProjID = ?6) AND ifnull(CostID, '') <> '' GROUP BY CostID
),
sg AS (
  SELECT CostID, CostName, CASE WHEN sType IN ('负债', '权益') OR (sType = '损益' AND (CostName LIKE '%收入%' OR CostName LIKE '%收益%'))
                               THEN -1 ELSE 1 END AS sg FROM ac
),
am AS (
  SELECT a.CostID, a.CostName, a.sg,
         ifnull((SELECT sum(dr - cr) FROM ln WHERE ln.CostID LIKE a.CostID || '%' AND ln.d < ?3), 0) AS qc,
         ifnull((SELECT sum(dr) FROM ln WHERE ln.CostID LIKE a.CostID || '%' AND ln.d BETWEEN ?3 AND ?4), 0) AS jf,
         ifnull((SELECT sum(cr) FROM ln WHERE ln.CostID LIKE a.CostID || '%' AND ln.d BETWEEN ?3 AND ?4), 0) AS df,
         ifnull((SELECT sum(dr - cr) FROM ln WHERE ln.CostID LIKE a.CostID || '%' AND ln.d <= ?4), 0) AS qm,
         ifnull((SELECT sum(dr - cr) FROM ln WHERE ln.CostID LIKE a.CostID || '%' AND ln.d BETWEEN ?5 AND ?4 AND ln.JSType <> '结转'), 0) AS lj
    FROM sg a
)
SELECT CostID AS MachID, CostID, CostName, round(sg * qc, 5) AS qcje, round(jf, 5) AS ReceiptMoney, round(df, 5) AS PayMoney,
       round(sg * qm, 5) AS YE, round(sg * lj, 5) AS bnljye
  FROM am WHERE round(qc, 5) <> 0 OR round(jf, 5) <> 0 OR round(df, 5) <> 0 OR round(qm, 5) <> 0 OR round(lj, 5) <> 0
 ORDER BY CostID)",
                              {Value(com), Value(proj), Value(p.begin), Value(p.end), Value(p.yearBegin), Value(groupPrefix(proj))});
    typeColumns(rs, {"qcje", "ReceiptMoney", "PayMoney", "YE", "bnljye"}, FieldKind::Float);
    typeColumns(rs, {"MachID", "CostID", "CostName"}, FieldKind::Text);
    return {rs};
}

}  // namespace

void registerFinanceProcedures(ProcedureRegistry& registry) {
    registry.add("GetCGComARAPTotal", arapTotal);
    registry.add("GetCGComARAPDetail", arapDetail);
    registry.add("BGCGComName", bgCGComName);
    registry.add("MoveCWToFY", moveCWToFY);
    registry.add("CWJZMonth", cwJZMonth);
    registry.add("QryKMMX", qryKMMX);
    registry.add("KMHZTJ", kmHZTJ);
}

}  // namespace veltrane::server::procedures
