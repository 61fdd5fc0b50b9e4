// Procedures of the materials area: "合并材料" (UpdateHBCL) gives every bill line of a resource's
// name, model and unit the resource's code; "提取材料" (ReMakeCLB) files the materials of a
// project's bills that the catalogue lacks under a directory. The stock bills: the used quantity of
// plan lines (UpdateMaterialPlan), the stock of a material for levelling (GetCKJETZ), the receipt a
// transfer makes in the receiving project (MaterialMove) and the rows of a month's count (GetClMonth).
#include "areas.h"
#include "stock_report.h"

#include "veltrane/server/datetime.h"
#include "veltrane/server/guard.h"
#include "veltrane/server/hire.h"
#include "veltrane/server/numbering.h"

#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <exception>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace veltrane::server::procedures {
namespace {

// The group prefix of a project id: up to and including its first "G" (empty when it has none).
std::string groupPrefix(const std::string& projId) {
    const std::size_t g = projId.find_first_of("Gg");
    return g == std::string::npos ? std::string() : projId.substr(0, g + 1);
}

// UpdateHBCL 'ComID','ProjID','MaterialID','sName','TheType','TheUnit',flag
// The lines of the material bills, plan lines and control targets whose name, model and
// unit equal the given ones take the code: flag 1 over every project of the company group, 0 over
// the project alone. An empty code changes nothing. Lines of audited bills keep their code unless an
// administrator merges.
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
    // An audited bill keeps its lines as audited: for anyone but an administrator the merge leaves
    // the lines of audited bills (and audited plan and target lines) with their old code.
    const Caller* caller = currentCaller();
    const bool keepAudited = caller && !caller->admin;
    struct Lines {
        const char* table;
        const char* auditedBill;  // the condition under which a line's bill is audited, "" for none
    };
    static const Lines kLines[] = {
        {"Oper0021", "EXISTS (SELECT 1 FROM Oper002 h WHERE h.MachID = Oper0021.MachID AND ifnull(h.IsAudi, 0) <> 0)"},
        {"Plan002", "EXISTS (SELECT 1 FROM st001 h WHERE h.MachID = Plan002.MachID AND ifnull(h.IsAudi, 0) <> 0)"},
        {"Ctl0011", ""},
    };
    for (const Lines& l : kLines) {
        std::string sql = std::string("UPDATE ") + l.table + " SET MaterialID = ?1" + where;
        if (keepAudited) {
            sql += " AND ifnull(IsAudi, 0) = 0";
            if (*l.auditedBill) sql += std::string(" AND NOT ") + l.auditedBill;
        }
        execBound(call.db, sql, params);
    }
    return {};
}

// ReMakeCLB 'ComID','ProjID','directory code',kind
// The directory is looked up in the project's, the company's and then the system library. Every
// material of the project's bill lines whose code the catalogue does not hold becomes a resource
// of that directory's library and class; a line without code gets the directory's code followed by
// the next number of "材料名称" + directory. Materials of one name, model and unit are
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
            return valueInteger(
                       queryBound(call.db, "SELECT count(*) FROM base008 WHERE ifnull(IsDir, 0) = 0 AND MaterialID = ?1", {c}).rows[0][0]) >
                   0;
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

// UpdateMaterialPlan 'ComID','ProjID','MachID',5
// Mode 5 (after a receipt, an issue or a direct in-and-out bill is saved): every plan line that a
// line of the bill names (MaterialID and PlanID) gets as used quantity sjl the sum of the received
// and direct quantities of the project's bill lines naming it.
std::vector<ResultSet> updateMaterialPlanFromBills(ProcedureCall& call) {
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
// outside leaves none. The receipt is numbered among the receiving project's receipts (the
// transfer's number belongs to the sending project's transfers and may be a receipt's number
// there): it draws the next receipt number of that project once and keeps it when made again. A
// levelled line is received at its amount: its price is that amount over its quantity (to 4
// places), so that the receipt's line reads quantity × price as its bill computes it.
std::vector<ResultSet> materialMove(ProcedureCall& call) {
    const std::string mach = call.text(2);
    const std::string copy = mach + "-DBRK";
    const ResultSet made = queryBound(call.db, "SELECT ProjID, BillNO FROM Oper002 WHERE MachID = ?1 COLLATE NOCASE", {copy});
    execBound(call.db, "DELETE FROM Oper0021 WHERE MachID = ?1 COLLATE NOCASE", {copy});
    execBound(call.db, "DELETE FROM Oper002 WHERE MachID = ?1 COLLATE NOCASE", {copy});
    const ResultSet t = queryBound(call.db, R"(
SELECT m.CGComID, m.ComID, ifnull(m.BillNO, '') FROM Oper002 m JOIN base002 p ON p.ProjID = m.CGComID COLLATE NOCASE
WHERE m.MachID = ?1 COLLATE NOCASE AND m.OperType = 3 AND m.ComID = ?2 COLLATE NOCASE AND m.ProjID = ?3 COLLATE NOCASE)",
                                   {mach, call.text(0), call.text(1)});
    if (t.rows.empty()) return {};
    const std::string target = valueText(t.rows[0][0]);
    std::string number;
    if (!made.rows.empty() && !isNull(made.rows[0][1]) && valueText(made.rows[0][0]) == target) number = valueText(made.rows[0][1]);
    else {
        // the transfer's text before its digits ("NO."), then the receiving project's next receipt number
        std::string head = valueText(t.rows[0][2]);
        while (!head.empty() && std::isdigit(static_cast<unsigned char>(head.back()))) head.pop_back();
        number = head + nextDocumentNumber(call.db, valueText(t.rows[0][1]), target, "材料入库");
    }
    execBound(call.db, R"(
INSERT INTO Oper002 (MachID, BillNO, ComID, ProjID, OperType, itype, JSType, JSYear, JSMonth, JSDate, CGComID, CGComName,
                     CostID, OperaterID, UpdateTime, IsAudi)
SELECT ?2, ?3, ComID, ?4, 0, 0, '内部调拨', JSYear, JSMonth, JSDate, ProjID, ProjID, CostID, OperaterID,
       UpdateTime, 0
FROM Oper002 WHERE MachID = ?1 COLLATE NOCASE)",
              {mach, copy, number, target});
    execBound(call.db, R"(
INSERT INTO Oper0021 (PKID, MachID, ComID, ProjID, OperType, CGComID, CostID, MaterialID, sName, TheType, TheUnit, Price,
                      Total, TotalMoney, SycTotal, JSType, FromPKID, OperaterID, UpdateTime)
SELECT l.PKID || '-DBRK', ?2, l.ComID, m.CGComID, 0, l.ProjID, l.CostID, l.MaterialID, l.sName, l.TheType, l.TheUnit,
       CASE WHEN ifnull(l.Total, 0) <> 0 AND abs(round(l.Total * ifnull(l.Price, 0), 2) - ifnull(l.TotalMoney, 0)) >= 0.005
            THEN round(l.TotalMoney * 1.0 / l.Total, 4) ELSE l.Price END,
       l.Total, l.TotalMoney, l.Total, '内部调拨', l.PKID, l.OperaterID, l.UpdateTime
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
    const std::string key =
        "upper(hex(randomblob(4))) || '-' || upper(hex(randomblob(2))) || '-' || upper(hex(randomblob(2)))"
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

// A new GUID text in braces, as the client's MachID fields hold them.
constexpr const char* kGuidSql =
    "'{' || upper(hex(randomblob(4))) || '-' || upper(hex(randomblob(2))) || '-' || upper(hex(randomblob(2))) || '-' || "
    "upper(hex(randomblob(2))) || '-' || upper(hex(randomblob(6))) || '}'";

// The control classes (Ctl0011.cllb) a plan category draws its materials from, and which audit
// level makes a target usable: the owner-supplied materials the first, the others the second.
struct CategoryClasses {
    std::vector<std::string> classes;
    const char* auditColumn;
};

CategoryClasses classesOf(const std::string& cllb) {
    if (cllb == "甲供材料") return {{"甲供材料", "甲控材料"}, "Isaudi1"};
    if (cllb == "合同材料") return {{"招标定价", "大宗控价"}, "isaudi2"};
    if (cllb == "非合同材料") return {{"零星控价", "乙供非控价材料"}, "isaudi2"};
    if (cllb == "非合同辅材") return {{"辅材"}, "isaudi2"};
    if (cllb == "分类材料") return {{"分类材料"}, "isaudi2"};
    throw SqlError("unknown material category '" + cllb + "'");
}

// The highest plan version of a category (0 when it has none). Request lines (whose MachID is a
// request head's) do not count as plan lines.
constexpr const char* kPlanLines =
    " ComID = ?1 COLLATE NOCASE AND ProjID = ?2 COLLATE NOCASE AND cllb = ?3 COLLATE NOCASE"
    " AND ifnull(MachID, '') NOT IN (SELECT MachID FROM st001)";

std::int64_t latestPlan(Database& db, const std::string& comId, const std::string& projId, const std::string& cllb) {
    return valueInteger(
        queryBound(db, std::string("SELECT ifnull(max(PlanID), 0) FROM Plan002 WHERE") + kPlanLines, {comId, projId, cllb}).rows[0][0]);
}

// GetMaterialPlanEx 'ComID','ProjID','name','model','cllb',DataLevel,limit
// Brings the latest plan version of the category up to the audited control targets: a target of
// the category's classes (name or code containing the name filter, model containing its
// filter, data level not above the given one) that the version lacks becomes a line of it with the
// target's figures; the lines it has take the target's control quantity, price and purchase limit.
// Without any version the lines make version 1. At most `limit` lines are added.
std::vector<ResultSet> getMaterialPlanEx(ProcedureCall& call) {
    const std::string comId = call.text(0), projId = call.text(1), name = call.text(2), spec = call.text(3), cllb = call.text(4);
    const std::int64_t level = call.integer(5);
    const std::int64_t limit = call.args.size() > 6 ? call.integer(6) : 9999;
    const CategoryClasses c = classesOf(cllb);
    std::int64_t plan = latestPlan(call.db, comId, projId, cllb);
    if (plan <= 0) plan = 1;
    std::string in;
    std::vector<Value> params = {comId, projId, cllb, std::int64_t(plan), name, spec, level, limit};
    for (const std::string& cls : c.classes) {
        params.emplace_back(cls);
        in += (in.empty() ? "?" : ",?") + std::to_string(params.size());
    }
    const std::string targets = std::string(
                                    " FROM Ctl0011 t WHERE t.ComID = ?1 COLLATE NOCASE AND t.ProjID = ?2 COLLATE NOCASE AND t.cllb IN (") +
                                in + ") AND ifnull(t." + c.auditColumn + ", 0) = 1 AND ifnull(t.isdelete, 0) = 0" +
                                " AND (?5 = '' OR instr(lower(t.sName), lower(?5)) > 0 OR instr(lower(t.MaterialID), lower(?5)) > 0)"
                                " AND (?6 = '' OR instr(lower(ifnull(t.TheType, '')), lower(?6)) > 0)"
                                " AND ifnull(t.DataLevel, 0) <= ?7"
                                " AND NOT EXISTS (SELECT 1 FROM Ctl0011 k WHERE k.ComID = t.ComID AND k.ProjID = t.ProjID"
                                " AND k.ParentID = t.MaterialID)";
    execBound(call.db,
              std::string("UPDATE Plan002 SET kzl = t.kzl, kzj = t.kzj, cgxj = t.cgxj, sjl = t.sjl") + targets +
                  " AND t.MaterialID = Plan002.MaterialID AND Plan002.PlanID = ?4 AND Plan002.ComID = ?1 COLLATE NOCASE"
                  " AND Plan002.ProjID = ?2 COLLATE NOCASE AND Plan002.cllb = ?3 COLLATE NOCASE"
                  " AND ifnull(Plan002.MachID, '') NOT IN (SELECT MachID FROM st001)",
              params);
    execBound(
        call.db,
        std::string("INSERT INTO Plan002 (ComID, ProjID, GProjID, JSYear, JSMonth, JSDate, MachID, MaterialID, ResID, SName, theType,"
                    " theUnit, ZLDJ, cllb, PlanID, JDID, AllTotal, HaveTotal, ysl, ysj, yse, kzl, kzj, kze, sjl, xyl, zjxyl, qyxj,"
                    " cgxj, jhj, UseAddr, DataLevel, IsAudi, UpdateTime)"
                    " SELECT t.ComID, t.ProjID, t.ProjID, CAST(strftime('%Y', 'now', 'localtime') AS INTEGER),"
                    " CAST(strftime('%m', 'now', 'localtime') AS INTEGER), date('now', 'localtime'), ") +
            kGuidSql +
            ", t.MaterialID, t.ResID, t.sName, t.TheType, t.TheUnit, t.zldj, ?3, ?4, 'NO.', t.kzl, 0, t.ysl, t.ysj, t.yse, t.kzl, t.kzj,"
            " t.kze, t.sjl, 0, 0, t.qyxj, t.cgxj, t.cgxj, t.UseAddr, ifnull(t.DataLevel, 0), 0, datetime('now', 'localtime')" +
            targets +
            " AND NOT EXISTS (SELECT 1 FROM Plan002 p WHERE p.ComID = ?1 COLLATE NOCASE AND p.ProjID = ?2 COLLATE NOCASE"
            " AND p.cllb = ?3 COLLATE NOCASE AND p.PlanID = ?4 AND p.MaterialID = t.MaterialID"
            " AND ifnull(p.MachID, '') NOT IN (SELECT MachID FROM st001)) ORDER BY t.MaterialID LIMIT ?8",
        params);
    return {};
}

// NewMaterialPlan 'ComID','ProjID','cllb',2
// Copies the latest version of the category to the next number, unaudited; the earlier version
// stays as it is (and in force until the new one is audited).
std::vector<ResultSet> newMaterialPlan(ProcedureCall& call) {
    const std::string comId = call.text(0), projId = call.text(1), cllb = call.text(2);
    const std::int64_t plan = latestPlan(call.db, comId, projId, cllb);
    if (plan <= 0) throw SqlError("NewMaterialPlan: the category '" + cllb + "' has no plan");
    const char* columns =
        "RecNO, ComID, ProjID, GProjID, SubProjID, JSYear, JSMonth, JSDate, OperType, MaterialID, ResID, SName, theType, theUnit, "
        "ZLDJ, cllb, JDID, CostID, BeginTime, EndTime, AllTotal, HaveTotal, ysl, ysj, yse, kzl, kzj, kze, sjl, sjj, sje, xyl, zjxyl, "
        "syzxl, qyxj, cgxj, jhj, ysjhj, OtherFee, UseAddr, DataLevel, isLock, sMemo, OperaterID";
    execBound(call.db,
              std::string("INSERT INTO Plan002 (") + columns +
                  ", MachID, PlanID, IsAudi, AudiFlag, ReqAudi, isDelete, UpdateTime) SELECT " + columns + ", " + kGuidSql +
                  ", ?4 + 1, 0, 0, NULL, 0, datetime('now', 'localtime') FROM Plan002 WHERE" + kPlanLines +
                  " AND PlanID = ?4 ORDER BY RecNO, AID",
              {comId, projId, cllb, plan});
    return {};
}

// UpdateMaterialPlan 'ComID','ProjID','request MachID',category | 1
// The purchased quantities (HaveTotal) of the latest plan lines follow the audited requests of the
// project: with a category, the lines of its category requests (Plan002 lines of audited heads);
// with 1, the lines of the plain requests (st0011 of audited heads), over every category; 5 is the
// bills' (above).
std::vector<ResultSet> updateMaterialPlan(ProcedureCall& call) {
    const std::string comId = call.text(0), projId = call.text(1), kind = call.text(3);
    if (kind == "1") {
        execBound(call.db, R"(
UPDATE Plan002 SET HaveTotal = (SELECT ifnull(sum(l.Total), 0) FROM st0011 l JOIN st001 h ON h.MachID = l.MachID
                                WHERE h.ComID = ?1 COLLATE NOCASE AND h.ProjID = ?2 COLLATE NOCASE AND ifnull(h.IsAudi, 0) = 1
                                  AND ifnull(h.isDelete, 0) = 0 AND l.MaterialID = Plan002.MaterialID)
WHERE ComID = ?1 COLLATE NOCASE AND ProjID = ?2 COLLATE NOCASE AND ifnull(MachID, '') NOT IN (SELECT MachID FROM st001))",
                  {comId, projId});
        return {};
    }
    if (kind == "5") return updateMaterialPlanFromBills(call);
    classesOf(kind);  // a known category
    execBound(call.db, R"(
UPDATE Plan002 SET HaveTotal = (SELECT ifnull(sum(l.xyl), 0) FROM Plan002 l JOIN st001 h ON h.MachID = l.MachID
                                WHERE h.ComID = ?1 COLLATE NOCASE AND h.ProjID = ?2 COLLATE NOCASE AND ifnull(h.IsAudi, 0) = 1
                                  AND ifnull(h.isDelete, 0) = 0 AND l.cllb = ?3 COLLATE NOCASE AND l.MaterialID = Plan002.MaterialID)
WHERE ComID = ?1 COLLATE NOCASE AND ProjID = ?2 COLLATE NOCASE AND cllb = ?3 COLLATE NOCASE
  AND ifnull(MachID, '') NOT IN (SELECT MachID FROM st001))",
              {comId, projId, kind});
    return {};
}

}  // namespace

// GetCtlCost 'ComID','ProjID','','','',2 (the cost-control area owns the procedure)
// The list of main materials outside control mode: the project's control targets of the material
// classes, one row per material code, with the shape of Ctl133.
std::vector<ResultSet> mainMaterialTargets(ProcedureCall& call) {
    ResultSet rs = queryBound(call.db, R"(
SELECT min(AID) AS AID, ComID, ProjID, MaterialID, max(ifnull(ParentID, '')) AS ParentID, max(ResID) AS ResID, max(sName) AS SName,
       max(TheType) AS TheType, max(TheUnit) AS TheUnit, max(EasyID) AS EasyID, sum(ifnull(ysl, 0)) AS ysl,
       CASE WHEN sum(ifnull(ysl, 0)) = 0 THEN 0 ELSE sum(ifnull(yse, 0)) / sum(ifnull(ysl, 0)) END AS ysj, sum(ifnull(yse, 0)) AS yse,
       sum(ifnull(kzl, 0)) AS kzl, max(ifnull(kzj, 0)) AS kzj, sum(ifnull(kze, 0)) AS kze, sum(ifnull(rkl, 0)) AS rkl,
       sum(ifnull(sjl, 0)) AS sjl, max(ifnull(IsAudi, 0)) AS IsAudi, max(MachID) AS MachID
FROM Ctl0011
WHERE ComID = ?1 COLLATE NOCASE AND ProjID = ?2 COLLATE NOCASE AND substr(ifnull(CostID, ''), 1, 3) = '002'
  AND ifnull(isdelete, 0) = 0 AND ifnull(MaterialID, '') <> ''
GROUP BY ComID, ProjID, MaterialID
ORDER BY ProjID, SName)",
                              {call.text(0), call.text(1)});
    rs.describeAs({"IsAudi"}, FieldKind::Boolean, "BIT");  // a target's audit, as Ctl133 has it
    return {std::move(rs)};
}

namespace {

// BGHBMaterial mode 1, the list of main materials: merges into the given material every other row
// of the list with its name, model and unit (quantities and amounts added, the codes of the
// project's plan lines and control targets following).
std::vector<ResultSet> mergeMainMaterials(ProcedureCall& call) {
    const std::string comId = call.text(0), projId = call.text(1);
    const std::string code = call.text(2);
    if (code.empty()) throw SqlError("BGHBMaterial: no material code");
    const std::vector<Value> p = {comId, projId, code, call.text(3), call.text(4), call.text(5)};
    const std::string others =
        " FROM Ctl133 o WHERE o.ComID = ?1 COLLATE NOCASE AND o.ProjID = ?2 COLLATE NOCASE AND o.MaterialID <> ?3 COLLATE NOCASE"
        " AND o.SName = ?4 COLLATE NOCASE AND ifnull(o.TheType, '') = ?5 COLLATE NOCASE AND ifnull(o.TheUnit, '') = ?6 COLLATE NOCASE";
    std::string sums;
    for (const char* f : {"ysl", "yse", "kzl", "kze", "rkl", "sjl"})
        sums += std::string(sums.empty() ? "" : ", ") + f + " = ifnull(" + f + ", 0) + (SELECT ifnull(sum(o." + f + "), 0)" + others + ")";
    execBound(
        call.db,
        "UPDATE Ctl133 SET " + sums + " WHERE ComID = ?1 COLLATE NOCASE AND ProjID = ?2 COLLATE NOCASE AND MaterialID = ?3 COLLATE NOCASE",
        p);
    for (const char* table : {"Plan002", "Ctl0011"})
        execBound(call.db,
                  std::string("UPDATE ") + table +
                      " SET MaterialID = ?3 WHERE ComID = ?1 COLLATE NOCASE AND ProjID = ?2 COLLATE NOCASE"
                      " AND MaterialID IN (SELECT o.MaterialID" +
                      others + ")",
                  p);
    execBound(call.db, "DELETE FROM Ctl133 WHERE AID IN (SELECT o.AID" + others + ")", p);
    return {};
}

// BGHBMaterial mode 3 files the list of main materials into the material control targets: a
// target per row with the list's budget figures; a row refining a class (with a parent) becomes a
// classified material (isfl), the class and its refinements of the category "分类材料".
std::vector<ResultSet> fileMainMaterialsAsTargets(ProcedureCall& call) {
    const std::vector<Value> p = {call.text(0), call.text(1)};
    execBound(call.db, R"(
UPDATE Ctl0011 SET ysl = c.ysl, ysj = c.ysj, yse = c.yse, sName = c.SName, TheType = c.TheType, TheUnit = c.TheUnit,
                   ParentID = c.ParentID, isfl = ifnull(c.ParentID, '') <> ''
FROM Ctl133 c
WHERE c.ComID = ?1 COLLATE NOCASE AND c.ProjID = ?2 COLLATE NOCASE AND Ctl0011.ComID = c.ComID AND Ctl0011.ProjID = c.ProjID
  AND Ctl0011.MaterialID = c.MaterialID)",
              p);
    execBound(call.db, std::string(R"(
INSERT INTO Ctl0011 (MachID, ComID, ProjID, CostID, JSType, MaterialID, ResID, EasyID, sName, TheType, TheUnit, ysl, ysj, yse,
                     kzl, kzj, kze, cllb, ParentID, isfl, IsAudi, UpdateTime)
SELECT )") + kGuidSql + R"(, c.ComID, c.ProjID, '002', '材料', c.MaterialID, c.ResID, c.EasyID, c.SName, c.TheType, c.TheUnit,
       c.ysl, c.ysj, c.yse, c.kzl, c.kzj, c.kze,
       CASE WHEN ifnull(c.ParentID, '') <> '' OR EXISTS (SELECT 1 FROM Ctl133 k WHERE k.ComID = c.ComID AND k.ProjID = c.ProjID
                                                         AND k.ParentID = c.MaterialID)
            THEN '分类材料' ELSE NULL END,
       c.ParentID, ifnull(c.ParentID, '') <> '', 0,
       datetime('now', 'localtime')
FROM Ctl133 c
WHERE c.ComID = ?1 COLLATE NOCASE AND c.ProjID = ?2 COLLATE NOCASE AND ifnull(c.IsDelete, 0) = 0
  AND NOT EXISTS (SELECT 1 FROM Ctl0011 t WHERE t.ComID = c.ComID AND t.ProjID = c.ProjID AND t.MaterialID = c.MaterialID))",
              p);
    // The quantities taken into stock so far come back to the list.
    execBound(call.db, R"(
UPDATE Ctl133 SET rkl = (SELECT ifnull(sum(t.rkl), 0) FROM Ctl0011 t WHERE t.ComID = Ctl133.ComID AND t.ProjID = Ctl133.ProjID
                         AND t.MaterialID = Ctl133.MaterialID)
WHERE ComID = ?1 COLLATE NOCASE AND ProjID = ?2 COLLATE NOCASE)",
              p);
    return {};
}

// BGHBMaterial 'ComID','ProjID','MaterialID','SName','TheType','TheUnit',mode: a merge (1) gives
// the code to the material targets, then the list of main materials takes in its namesakes, then
// the budgets' unaudited material lines follow; 1121 renumbers the material targets; 3 files the
// list of main materials into the targets.
std::vector<ResultSet> mergeMaterials(ProcedureCall& call) {
    const std::int64_t mode = call.integer(6);
    switch (mode) {
        case 1:
            mergeTargetMaterials(call);
            mergeMainMaterials(call);
            mergeBudgetMaterials(call);
            return {};
        case 1121:
            return renumberTargetMaterials(call);
        case 3:
            return fileMainMaterialsAsTargets(call);
        default:
            throw SqlError("BGHBMaterial: mode " + std::to_string(mode) + " is not supported");
    }
}

// MoveCLCtlTarget 'ComID','ProjID','base333',2
// Outside control mode the list of main materials is the targets' own (GetCtlCost): moving it into
// the material control plan marks the project's material targets as taken over (IsKZ).
std::vector<ResultSet> moveCLCtlTarget(ProcedureCall& call) {
    if (call.text(2) != "base333" || call.integer(3) != 2) throw SqlError("MoveCLCtlTarget: only 'base333',2 is supported");
    execBound(call.db,
              "UPDATE Ctl0011 SET IsKZ = 1 WHERE ComID = ?1 COLLATE NOCASE AND ProjID = ?2 COLLATE NOCASE"
              " AND substr(ifnull(CostID, ''), 1, 3) = '002' AND ifnull(isdelete, 0) = 0",
              {call.text(0), call.text(1)});
    return {};
}

// ------------------------------------------------------------------------------------------------
// Hire settlement: MaterialZLJZ (turnover materials, bills Oper002/Oper0021 of kinds 4 hire, 5
// return, 6 settlement) and JXZLJZ (equipment, Oper003/Oper0031 of kinds 0 hire, 1 return,
// 3 settlement), both called 'ComID','ProjID',year,month,'begin','end',mode.
// Per lessor (the bill's CGComID) and item of the project, the quantity on hire is charged day by
// day inside [begin, end] at the price of the item's latest hire line: a hire counts from its day
// (BeginTime, else the bill's date), a return (Total + LossTotal) stops the charge after its day
// (EndTime, else the bill's date). Mode 0 writes one line per item, mode 1 one line per stretch
// between movements. The run replaces each lessor's settlement bill of that year and month.

struct HireBooks {
    const char* procedure;
    const char* master;
    const char* lines;
    const char* item;     // the line's item column
    const char* lossSql;  // the lost quantity of a line
    int hireKind, returnKind, settleKind;
    const char* lineJSType;
    const char* costId;
};

const HireBooks kMaterialBooks{"MaterialZLJZ", "Oper002", "Oper0021", "MaterialID", "ifnull(l.LossTotal, 0)", 4, 5, 6, "周材月结", "004"};
const HireBooks kEquipmentBooks{"JXZLJZ", "Oper003", "Oper0031", "FacilityID", "0", 0, 1, 3, "机械费", "003"};

double numberOf(const Value& v) {
    if (const double* d = std::get_if<double>(&v)) return *d;
    if (const std::int64_t* i = std::get_if<std::int64_t>(&v)) return static_cast<double>(*i);
    if (const std::string* s = std::get_if<std::string>(&v)) return std::strtod(s->c_str(), nullptr);
    return 0;
}

QDate dateArgument(const HireBooks& books, const std::string& text, const char* what) {
    const std::optional<QDateTime> dt = parseDateTime(text);
    if (!dt) throw SqlError(std::string(books.procedure) + ": the " + what + " date '" + text + "' is no date");
    return dt->date();
}

QDate dateOf(const Value& v) {
    if (isNull(v)) return {};
    const std::optional<QDateTime> dt = parseDateTime(valueText(v));
    return dt ? dt->date() : QDate();
}

struct HireItem {
    std::string lessor, lessorName, item, name, type, unit;
    std::vector<HireMove> moves;
    QDate priceDay;
    double price = 0;
};

std::vector<ResultSet> hireSettlement(ProcedureCall& call, const HireBooks& books) {
    Database& db = call.db;
    const std::string comId = call.text(0), projId = call.text(1);
    const std::int64_t year = call.integer(2), month = call.integer(3);
    if (year < 1900 || year > 2999 || month < 1 || month > 12)
        throw SqlError(std::string(books.procedure) + ": no accounting year and month");
    const QDate begin = dateArgument(books, call.text(4), "begin");
    const QDate end = dateArgument(books, call.text(5), "end");
    if (begin > end) throw SqlError(std::string(books.procedure) + ": the begin date lies after the end date");
    const bool stretches = call.integer(6) == 1;
    const std::string m = books.master, l = books.lines, item = books.item;

    const ResultSet rows = queryBound(db,
                                      "SELECT ifnull(b.CGComID, ''), ifnull(b.CGComName, ''), ifnull(l." + item +
                                          ", ''), ifnull(l.sName, ''), "
                                          "ifnull(l.TheType, ''), ifnull(l.TheUnit, ''), ifnull(l.Price, 0), ifnull(l.Total, 0), " +
                                          books.lossSql + ", l.OperType, l.BeginTime, l.EndTime, b.JSDate FROM " + l + " l JOIN " + m +
                                          " b ON b.MachID = l.MachID "
                                          "WHERE l.ComID = ?1 COLLATE NOCASE AND l.ProjID = ?2 COLLATE NOCASE AND l.OperType IN (?3, ?4) "
                                          "AND b.OperType = l.OperType AND ifnull(b.isDelete, 0) = 0",
                                      {comId, projId, std::int64_t{books.hireKind}, std::int64_t{books.returnKind}});
    std::map<std::pair<std::string, std::string>, HireItem> items;
    std::vector<std::string> lessors;
    for (const auto& r : rows.rows) {
        const std::string lessor = lowerAscii(valueText(r[0]));
        if (std::find(lessors.begin(), lessors.end(), lessor) == lessors.end()) lessors.push_back(lessor);
        HireItem& it = items[{lessor, lowerAscii(valueText(r[2]))}];
        if (it.item.empty()) {
            it.lessor = valueText(r[0]);
            it.item = valueText(r[2]);
        }
        if (it.lessorName.empty()) it.lessorName = valueText(r[1]);
        if (it.name.empty()) it.name = valueText(r[3]), it.type = valueText(r[4]), it.unit = valueText(r[5]);
        const bool hire = valueInteger(r[9]) == books.hireKind;
        QDate day = dateOf(hire ? r[10] : r[11]);
        if (!day.isValid()) day = dateOf(r[12]);
        if (!day.isValid()) continue;
        const double quantity = hire ? numberOf(r[7]) : numberOf(r[7]) + numberOf(r[8]);
        it.moves.push_back(HireMove{day, quantity, hire});
        if (hire && day <= end && (!it.priceDay.isValid() || day >= it.priceDay)) {
            it.priceDay = day;
            it.price = numberOf(r[6]);
        }
    }

    const std::vector<Value> month4 = {comId, projId, std::int64_t{books.settleKind}, year, month};
    for (const std::string& lessor : lessors) {
        std::vector<Value> p = month4;
        p.push_back(lessor);
        const std::string bills = "SELECT MachID FROM " + m +
                                  " WHERE ComID = ?1 COLLATE NOCASE AND ProjID = ?2 COLLATE NOCASE "
                                  "AND OperType = ?3 AND JSYear = ?4 AND JSMonth = ?5 AND ifnull(CGComID, '') = ?6 COLLATE NOCASE";
        execBound(db, "DELETE FROM " + l + " WHERE MachID IN (" + bills + ")", p);
        execBound(db, "DELETE FROM " + m + " WHERE MachID IN (" + bills + ")", p);
    }

    const std::string endText = formatDate(end);
    for (const std::string& lessor : lessors) {
        std::string machId;
        double billMoney = 0;
        std::string lessorId, lessorName;
        // the lines are written after their bill (a line without its bill is refused)
        std::vector<std::vector<Value>> pendingLines;
        for (auto& [key, it] : items) {
            if (key.first != lessor) continue;
            const std::vector<HireStretch> parts = HireStretches(it.moves, begin, end, it.price);
            if (parts.empty()) continue;
            if (machId.empty()) {
                lessorId = it.lessor;
                lessorName = it.lessorName;
                const std::int64_t count = valueInteger(queryBound(db, "SELECT count(*) FROM " + m).rows[0][0]);
                machId = std::to_string(count + 1) + valueText(queryBound(db, std::string("SELECT ") + kGuidSql).rows[0][0]);
            }
            std::vector<HireStretch> lines = parts;
            if (!stretches) {
                HireStretch one{parts.front().begin, end, parts.back().end == end ? parts.back().quantity : 0, 0, 0};
                for (const HireStretch& s : parts) one.days += s.days, one.money += s.money;
                one.money = std::round(one.money * 100.0) / 100.0;
                lines = {one};
            }
            for (const HireStretch& s : lines) {
                billMoney += s.money;
                pendingLines.push_back({machId, comId, projId, std::int64_t{books.settleKind}, it.item, it.name, it.type, it.unit, it.price,
                                        s.quantity, s.money, std::string(books.lineJSType), formatDate(s.begin), formatDate(s.end),
                                        std::int64_t{s.days}, it.lessor});
            }
        }
        if (machId.empty()) continue;
        const std::string billNo = books.settleKind == 6 ? "NO." + nextDocumentNumber(db, comId, projId, "周材月结")
                                                         : nextNumber(db, comId + projId + "SBZLHZLIST", 3, 0);
        execBound(db,
                  "INSERT INTO " + m +
                      " (MachID, BillNO, ComID, ProjID, OperType, JSType, JSYear, JSMonth, JSDate, "
                      "CGComID, CGComName, CostID, TotalMoney, OperaterID, UpdateTime, IsAudi) VALUES (?1, ?2, ?3, ?4, ?5, ?6, "
                      "?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, datetime('now', 'localtime'), 0)",
                  {machId, billNo, comId, projId, std::int64_t{books.settleKind},
                   std::string(books.settleKind == 6 ? "周材月结" : "租赁月结"), year, month, endText, lessorId, lessorName,
                   std::string(books.costId), std::round(billMoney * 100.0) / 100.0, std::string("月结")});
        const std::string lineSql =
            "INSERT INTO " + l + " (PKID, MachID, ComID, ProjID, OperType, " + item +
            ", sName, TheType, TheUnit, Price, Total, TotalMoney, SycTotal, JSType, BeginTime, EndTime, "
            "TotalTime, CGComID, UpdateTime) VALUES (" +
            kGuidSql + ", ?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, 0, ?12, ?13, ?14, ?15, ?16, datetime('now', 'localtime'))";
        for (const std::vector<Value>& line : pendingLines) execBound(db, lineSql, line);
    }
    return {};
}

// GetQryData 3013 ('ComID','ProjID','CGComID', ten more, 3013): the equipment of the project still
// on hire from the lessor, one row per item and hire start with the quantity left (kinds 0 and 1,
// sum of SycTotal above 0), in the line columns of the return and settlement sheets.
std::vector<ResultSet> equipmentOnHire(ProcedureCall& call) {
    return {queryBound(call.db, R"(
SELECT l.FacilityID, max(l.sName) AS sName, max(l.TheType) AS TheType, max(l.TheUnit) AS TheUnit,
       max(CASE WHEN l.OperType = 0 THEN l.Price END) AS Price, round(sum(ifnull(l.SycTotal, 0)), 5) AS Total,
       l.BeginTime, '机械费' AS JSType
FROM Oper0031 l JOIN Oper003 b ON b.MachID = l.MachID
WHERE l.ComID = ?1 COLLATE NOCASE AND l.ProjID = ?2 COLLATE NOCASE AND ifnull(b.CGComID, '') = ?3 COLLATE NOCASE
  AND l.OperType IN (0, 1) AND b.OperType = l.OperType AND ifnull(b.isDelete, 0) = 0
GROUP BY l.FacilityID, l.BeginTime
HAVING round(sum(ifnull(l.SycTotal, 0)), 5) > 0
ORDER BY l.FacilityID, l.BeginTime)",
                       {call.text(0), call.text(1), call.text(2)})};
}

}  // namespace

// ---- stock totals, balance corrections and the month audit of the material bills -------------------
namespace {

double num(const Value& v) {
    if (const double* d = std::get_if<double>(&v)) return *d;
    if (const std::int64_t* i = std::get_if<std::int64_t>(&v)) return static_cast<double>(*i);
    if (const std::string* s = std::get_if<std::string>(&v)) return std::strtod(s->c_str(), nullptr);
    return 0;
}
std::string txt(const Value& v) {
    if (const std::string* s = std::get_if<std::string>(&v)) return *s;
    if (const std::int64_t* i = std::get_if<std::int64_t>(&v)) return std::to_string(*i);
    if (const double* d = std::get_if<double>(&v)) return formatDouble(*d);
    return {};
}
// A date written "YYYY-MM-DD" or "YYYY-MM-DD HH:MM:SS", a day of its month (years 1000 to 9999)
// and a time of the day: the day SQLite's date() makes of it is its first ten characters.
bool isPlainDate(std::string_view d) {
    if (d.size() != 10 && d.size() != 19) return false;
    auto digits = [&](std::size_t at, std::size_t n, int& v) {
        v = 0;
        for (std::size_t k = at; k < at + n; ++k) {
            if (d[k] < '0' || d[k] > '9') return false;
            v = v * 10 + (d[k] - '0');
        }
        return true;
    };
    int year = 0, month = 0, dayOfMonth = 0;
    if (!digits(0, 4, year) || d[4] != '-' || !digits(5, 2, month) || d[7] != '-' || !digits(8, 2, dayOfMonth)) return false;
    if (year < 1000 || !QDate::isValid(year, month, dayOfMonth)) return false;
    if (d.size() == 10) return true;
    int hour = 0, minute = 0, second = 0;
    return d[10] == ' ' && digits(11, 2, hour) && d[13] == ':' && digits(14, 2, minute) && d[16] == ':' && digits(17, 2, second) &&
           hour < 24 && minute < 60 && second < 60;
}
double round5(double v) { return std::round(v * 100000.0) / 100000.0; }
double round2(double v) { return std::round(v * 100.0) / 100.0; }

// The totals of one material (or of a group of them).
struct StockSums {
    double qc = 0, qcMoney = 0, rk = 0, rkMoney = 0, ck = 0, ckMoney = 0;
    double jc() const { return qc + rk - ck; }
    double jcMoney() const { return qcMoney + rkMoney - ckMoney; }
    void add(const StockSums& o) { qc += o.qc, qcMoney += o.qcMoney, rk += o.rk, rkMoney += o.rkMoney, ck += o.ck, ckMoney += o.ckMoney; }
};

const char* const kTotalColumns[] = {"AID",          "RowKind", "parentid",     "CGComID", "CGComName",    "MaterialID",   "sName",
                                     "TheType",      "TheUnit", "BillNO",       "JSDate",  "qcTotal",      "qcTotalMoney", "rkTotal",
                                     "rkTotalMoney", "ckTotal", "ckTotalMoney", "jcTotal", "jcTotalMoney", "jcPrice"};

std::vector<ColumnInfo> totalsShape() {
    std::vector<ColumnInfo> r;
    for (const char* name : kTotalColumns) {
        ColumnInfo c;
        c.name = name;
        const bool number = std::string_view(name).find("Total") != std::string_view::npos || std::string_view(name) == "jcPrice";
        c.kind = std::string_view(name) == "RowKind" || std::string_view(name) == "AID" ? FieldKind::Integer
                 : number                                                               ? FieldKind::Float
                                                                                        : FieldKind::Text;
        c.width = number ? 0 : 100;
        r.push_back(c);
    }
    return r;
}

// The rows of a report made one by one: each written into one row held for them all (its texts
// keep their room from row to row) and handed to the sink, numbered from 1 in AID.
class TotalsRows {
public:
    explicit TotalsRows(const RowSink& sink) : sink_(sink), row_(std::size(kTotalColumns)) {}
    std::int64_t count() const { return count_; }
    void push(std::int64_t kind, const std::string& parent, const std::string& cgcom, const std::string& cgname, const std::string& id,
              const std::string& name, const std::string& type, const std::string& unit, const std::string& billNo, const std::string& date,
              const StockSums& s) {
        const double jc = round5(s.jc()), jcMoney = round2(s.jcMoney());
        std::size_t k = 0;
        row_[k++] = ++count_;
        row_[k++] = kind;
        for (const std::string* text : {&parent, &cgcom, &cgname, &id, &name, &type, &unit, &billNo, &date}) {
            Value& cell = row_[k++];
            if (std::string* held = std::get_if<std::string>(&cell)) held->assign(*text);
            else cell = *text;
        }
        for (const double v :
             {round5(s.qc), round2(s.qcMoney), round5(s.rk), round2(s.rkMoney), round5(s.ck), round2(s.ckMoney), jc, jcMoney})
            row_[k++] = v;
        row_[k] = std::abs(jc) > 1e-9 ? Value(round5(jcMoney / jc)) : Value();
        sink_(row_);
    }

private:
    const RowSink& sink_;
    std::vector<Value> row_;
    std::int64_t count_ = 0;
};

// One bill line of the stock report as its rows need it, its texts kept in its batch's bytes: the
// material's texts on the line that opens it (the first of the material, per supplier the first of
// the material from its supplier), the movement's on a movement of the period.
struct BillLine {
    enum Text : std::size_t { Id, Supplier, Parent, Name, Type, Unit, SupplierName, BillNo, Day, kTexts };
    std::array<std::size_t, kTexts> from{}, size{};
    bool opens = false;
    double part = 0;  // 1 the opening stock, 2 a movement of the period, 0 neither
    double quantity = 0, money = 0;
    std::int64_t kind = 0;
};

struct LineBatch {
    static constexpr std::size_t kLines = 1024, kBytes = 4 << 20;
    std::vector<BillLine> lines;
    std::string bytes;

    bool full() const { return lines.size() >= kLines || bytes.size() >= kBytes; }
    void put(BillLine& l, BillLine::Text t, std::string_view text) {
        l.from[t] = bytes.size(), l.size[t] = text.size();
        bytes.append(text.data(), text.size());
    }
    std::string_view text(const BillLine& l, BillLine::Text t) const { return {bytes.data() + l.from[t], l.size[t]}; }
    void clear() { lines.clear(), bytes.clear(); }
};

// The batches of lines handed from the thread that steps the statement to a thread that makes the
// rows from them, in order; at most kWaiting wait (the stepping waits for room). The rows stop at
// the first error of theirs (finish() throws it); a stepping that fails leaves them unfinished.
class LineFeed {
public:
    using Take = std::function<void(const LineBatch&)>;

    LineFeed() = default;
    LineFeed(const LineFeed&) = delete;
    LineFeed& operator=(const LineFeed&) = delete;
    ~LineFeed() { abandon(); }

    bool started() const { return worker_.joinable(); }
    void start(Take take, std::function<void()> end) {
        worker_ = std::thread([this, take = std::move(take), end = std::move(end)] { run(take, end); });
    }
    // An empty batch, with the room of one the rows are done with.
    std::unique_ptr<LineBatch> fresh() {
        std::lock_guard lock(mutex_);
        if (spare_.empty()) return std::make_unique<LineBatch>();
        std::unique_ptr<LineBatch> b = std::move(spare_.back());
        spare_.pop_back();
        b->clear();
        return b;
    }
    // False once the rows have stopped.
    bool hand(std::unique_ptr<LineBatch> batch) {
        std::unique_lock lock(mutex_);
        room_.wait(lock, [&] { return waiting_.size() < kWaiting || stopped_; });
        if (stopped_) return false;
        waiting_.push_back(std::move(batch));
        more_.notify_one();
        return true;
    }
    // After the last batch: waits until the rows are made; throws what stopped them.
    void finish() {
        {
            std::lock_guard lock(mutex_);
            ended_ = true;
        }
        more_.notify_one();
        worker_.join();
        if (error_) std::rethrow_exception(error_);
    }

private:
    static constexpr std::size_t kWaiting = 32;

    void run(const Take& take, const std::function<void()>& end) {
        try {
            for (;;) {
                std::unique_ptr<LineBatch> b;
                {
                    std::unique_lock lock(mutex_);
                    more_.wait(lock, [&] { return !waiting_.empty() || ended_ || abandoned_; });
                    if (abandoned_) return;
                    if (waiting_.empty()) break;
                    b = std::move(waiting_.front());
                    waiting_.pop_front();
                }
                room_.notify_one();
                take(*b);
                std::lock_guard lock(mutex_);
                spare_.push_back(std::move(b));
            }
            end();
        } catch (...) {
            std::lock_guard lock(mutex_);
            error_ = std::current_exception();
            stopped_ = true;
            room_.notify_one();
        }
    }
    void abandon() {
        if (!worker_.joinable()) return;
        {
            std::lock_guard lock(mutex_);
            abandoned_ = true;
        }
        more_.notify_one();
        worker_.join();
    }

    std::mutex mutex_;
    std::condition_variable more_, room_;
    std::deque<std::unique_ptr<LineBatch>> waiting_;
    std::vector<std::unique_ptr<LineBatch>> spare_;
    bool ended_ = false, abandoned_ = false, stopped_ = false;
    std::exception_ptr error_;
    std::thread worker_;
};

// GetClTotal 'ComID','ProjID','MaterialID','sName','TheType','BeginTime','EndTime',iType: opening,
// receipts, issues and closing stock per material from the lines of the material bills (modes in
// docs/protocol.md).
void writeClTotal(Database& db, const std::string& comId, const std::string& projId, const std::string& materialId,
                  const std::string& sName, const std::string& theType, const std::string& beginTime, const std::string& endTime,
                  std::int64_t iType, const RowSink& sink) {
    const bool byMonth = iType >= 10;
    const int mode = static_cast<int>(iType % 10);
    const bool turnover = mode == 1 || mode == 3;
    const bool perSupplier = mode >= 6;
    const bool details = mode == 0 || mode == 1 || mode == 6 || mode == 9;
    // the period: year and month, or two dates, or (both empty) everything. Between two dates a
    // line's part is found from its bill's date as the rows are read (partOfDate below); the
    // statement then carries no part of its own.
    const bool betweenDates = !byMonth && (!beginTime.empty() || !endTime.empty());
    std::string partSql = "2";
    std::vector<Value> params = {comId, projId, materialId, sName, theType};
    if (byMonth && !beginTime.empty()) {
        const std::int64_t y = std::atoll(beginTime.c_str()), m = std::atoll(endTime.c_str());
        params.push_back(y);
        if (m > 0) {
            // a month of the year; without one (an empty month) the whole year, binding the year alone
            params.push_back(m);
            partSql =
                "CASE WHEN (b.JSYear < ?6 OR (b.JSYear = ?6 AND b.JSMonth < ?7)) THEN 1 WHEN (b.JSYear = ?6 AND b.JSMonth = ?7) "
                "THEN 2 ELSE 0 END";
        } else {
            partSql = "CASE WHEN b.JSYear < ?6 THEN 1 WHEN b.JSYear = ?6 THEN 2 ELSE 0 END";
        }
    } else if (betweenDates) {
        partSql = "0";
    }
    const std::string kinds = turnover ? "(4, 5, 6)" : "(0, 1, 2, 3)";
    // The columns the lines are sorted by are read as they are (a missing one is read as an empty
    // text below), so that the sorter holds them once; the bill's date is cut to its day as the
    // lines are read (readDate below).
    // The supplier's id is read only where the report is made per supplier.
    const std::string sql =
        "SELECT l.MaterialID, ifnull(l.sName, ''), ifnull(l.TheType, ''), ifnull(l.TheUnit, ''), "
        "ifnull(c.ParentID, ''), " +
        std::string(perSupplier ? "ifnull(l.CGComID, '')" : "''") +
        ", ifnull(b.CGComName, ''), b.BillNO, b.JSDate, ifnull(l.SycTotal, 0), ifnull(l.TotalMoney, 0), l.OperType, " + partSql +
        " AS part "
        "FROM Oper0021 l JOIN Oper002 b ON b.MachID = l.MachID AND b.OperType = l.OperType "
        "LEFT JOIN base008 c ON c.MaterialID = l.MaterialID AND ifnull(c.IsDir, 0) = 0 "
        "WHERE l.ComID = ?1 COLLATE NOCASE AND substr(l.ProjID, 1, length(?2)) = ?2 COLLATE NOCASE "
        "AND l.OperType IN " +
        kinds +
        " AND ifnull(b.isDelete, 0) = 0 "
        "AND (?3 = '' OR l.MaterialID = ?3 COLLATE NOCASE) AND (?4 = '' OR instr(lower(ifnull(l.sName, '')), lower(?4)) > 0 "
        "OR instr(lower(ifnull(l.MaterialID, '')), lower(?4)) > 0) AND (?5 = '' OR instr(lower(ifnull(l.TheType, '')), lower(?5)) > 0) "
        "ORDER BY " +
        std::string(perSupplier ? "ifnull(l.CGComID, ''), " : "") + "ifnull(c.ParentID, ''), l.MaterialID, b.JSDate, l.OperType, b.BillNO";
    // The lines are read as they come, one material's lines at a time (they follow one another in
    // this order): a year's lines are never all held at once, and a line is read from the
    // statement's own columns, keeping only what the rows of its material need.
    Statement lines(db.handle(), sql);
    for (std::size_t k = 0; k < params.size(); ++k) lines.bind(static_cast<int>(k) + 1, params[k]);
    sqlite3_stmt* const st = lines.get();
    constexpr int kLineColumns = 13;
    std::array<std::string, kLineColumns> spare;  // a column that is no text, in its text form
    auto text = [&](int c) -> std::string_view {
        if (sqlite3_column_type(st, c) == SQLITE_TEXT) {
            const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(st, c));
            return {p, static_cast<std::size_t>(sqlite3_column_bytes(st, c))};
        }
        std::string& held = spare[static_cast<std::size_t>(c)];
        held = txt(lines.column(c));
        return held;
    };
    auto number = [&](int c) -> double {
        switch (sqlite3_column_type(st, c)) {
            case SQLITE_INTEGER:
                return static_cast<double>(sqlite3_column_int64(st, c));
            case SQLITE_FLOAT:
                return sqlite3_column_double(st, c);
            case SQLITE_TEXT:
                return std::strtod(reinterpret_cast<const char*>(sqlite3_column_text(st, c)), nullptr);
            default:
                return 0;
        }
    };
    // The bill's date of the line being read: its day as shown (the first ten characters of the
    // date) and, between two dates, the day date() makes of it. A plain "YYYY-MM-DD" (with or
    // without a time of the day) is both as it stands; any other value is left to SQLite.
    Statement otherDates;
    std::string dayShown;
    std::optional<std::string> day;
    auto readDate = [&] {
        const int c = 8;
        if (sqlite3_column_type(st, c) == SQLITE_TEXT) {
            const std::string_view d(reinterpret_cast<const char*>(sqlite3_column_text(st, c)),
                                     static_cast<std::size_t>(sqlite3_column_bytes(st, c)));
            if (isPlainDate(d)) {
                dayShown.assign(d.substr(0, 10));
                if (betweenDates) day = dayShown;
                return;
            }
        }
        if (!otherDates.get()) otherDates = Statement(db.handle(), "SELECT ifnull(substr(?1, 1, 10), ''), date(?1)");
        sqlite3_stmt* const q = otherDates.get();
        sqlite3_reset(q);
        sqlite3_bind_value(q, 1, sqlite3_column_value(st, c));
        if (!otherDates.step()) throw SqlError("GetClTotal: a bill's date could not be read");
        dayShown = txt(otherDates.column(0));
        if (sqlite3_column_type(q, 1) == SQLITE_NULL) day.reset();
        else day = txt(otherDates.column(1));
    };
    // Between two dates: a line before the first date is part of the opening stock (1), one from
    // the first to the last date a movement of the period (2), any other left out (0); a bound or a
    // line's date that date() cannot read compares as nothing, as it would in SQL.
    std::optional<std::string> firstDay, lastDay;
    if (betweenDates) {
        Statement bounds(db.handle(), "SELECT date(?1), date(?2)");
        bounds.bind(1, beginTime), bounds.bind(2, endTime);
        bounds.step();
        if (sqlite3_column_type(bounds.get(), 0) != SQLITE_NULL) firstDay = txt(bounds.column(0));
        if (sqlite3_column_type(bounds.get(), 1) != SQLITE_NULL) lastDay = txt(bounds.column(1));
    }
    auto partOfDate = [&]() -> double {
        if (!beginTime.empty() && day && firstDay && *day < *firstDay) return 1;
        const bool fromFirst = beginTime.empty() || (day && firstDay && *day >= *firstDay);
        const bool toLast = endTime.empty() || (day && lastDay && *day <= *lastDay);
        return fromFirst && toLast ? 2 : 0;
    };

    // A line's part of the sums: a positive quantity is a receipt, a negative one an issue; a line
    // without quantity moves money only (a receipt's adds it, a direct in-and-out's nothing, any
    // other kind's takes it off).
    auto sumsOf = [](double q, double money, std::int64_t kind, double part) {
        StockSums s;
        // a direct in-and-out line without stock quantity goes in and out at once: no part of the sums
        if (std::abs(q) < 1e-12 && kind == 2) return s;
        const bool receipt = q > 0 || (std::abs(q) < 1e-12 && (kind == 0 || kind == 4));
        const double signedMoney = q < 0 ? -std::abs(money) : q > 0 ? std::abs(money) : (receipt ? money : -money);
        if (part == 1) {
            s.qc = q, s.qcMoney = signedMoney;
        } else if (receipt) {
            s.rk = q, s.rkMoney = signedMoney;
        } else {
            s.ck = -q, s.ckMoney = -signedMoney;
        }
        return s;
    };

    TotalsRows out(sink);
    StockSums subtotal, supplierTotal, grand;
    std::string curSupplier, curSupplierName, curParent;
    bool anySub = false, anySupplier = false;
    auto closeSub = [&] {
        if (anySub) out.push(2, curParent, curSupplier, curSupplierName, "", "小计", "", "", "", "", subtotal);
        subtotal = {};
        anySub = false;
    };
    auto closeSupplier = [&] {
        closeSub();
        if (perSupplier && anySupplier) out.push(3, curSupplier, curSupplier, curSupplierName, "", "合计", "", "", "", "", supplierTotal);
        supplierTotal = {};
        anySupplier = false;
    };
    // The material being read: its first line's texts, its sums and its movements of the period.
    struct Move {
        StockSums sums;
        std::string supplierName, type, unit, billNo, date;
    };
    std::string id, supplier, parent, headName, headType, headUnit, headSupplierName;
    StockSums material;
    std::vector<Move> moves;  // the first moveCount are the material's; the others keep their room
    std::size_t moveCount = 0;
    auto closeMaterial = [&] {
        const std::string& parentCol = perSupplier ? supplier : parent;
        out.push(0, parentCol, supplier, perSupplier ? headSupplierName : std::string(), id, headName, headType, headUnit, "", "",
                 material);
        if (details) {
            // the movements of the period, each with the stock after it
            StockSums running;
            running.qc = material.qc, running.qcMoney = material.qcMoney;
            for (std::size_t k = 0; k < moveCount; ++k) {
                const Move& m = moves[k];
                const StockSums& s = m.sums;
                running.rk += s.rk, running.rkMoney += s.rkMoney, running.ck += s.ck, running.ckMoney += s.ckMoney;
                StockSums row = s;
                row.qc = running.jc() - s.rk + s.ck;
                row.qcMoney = running.jcMoney() - s.rkMoney + s.ckMoney;
                out.push(1, parentCol, supplier, m.supplierName, id, "", m.type, m.unit, m.billNo, m.date, row);
            }
        }
        subtotal.add(material), supplierTotal.add(material), grand.add(material);
        anySub = anySupplier = true;
    };
    // The rows are made from the lines on a thread of their own while this thread steps the
    // statement and copies each line's texts into batches (the rows' sink then runs on that
    // thread; this report's columns name no table, so the packet asks nothing of the connection).
    // A report of one batch makes its rows here after its lines. The thread is the report's own, not
    // one of the process's pool: it waits for batches for as long as the statement steps, and the
    // packet it fills is compressed ahead on the pool, which a waiting pool thread could hold up.
    bool open = false;  // a material is being read
    auto takeLine = [&](const LineBatch& batch, const BillLine& l) {
        if (l.opens) {
            if (open) closeMaterial();
            open = true;
            id.assign(batch.text(l, BillLine::Id));
            const std::string_view lineSupplier = batch.text(l, BillLine::Supplier), lineParent = batch.text(l, BillLine::Parent);
            if (perSupplier && (!anySupplier || lineSupplier != curSupplier)) closeSupplier();
            if (anySub && lineParent != curParent) closeSub();
            supplier.assign(lineSupplier), parent.assign(lineParent);
            curSupplier = supplier, curParent = parent;
            headName.assign(batch.text(l, BillLine::Name)), headType.assign(batch.text(l, BillLine::Type));
            headUnit.assign(batch.text(l, BillLine::Unit)), headSupplierName.assign(batch.text(l, BillLine::SupplierName));
            if (perSupplier) curSupplierName = headSupplierName;
            material = {};
            moveCount = 0;
        }
        if (l.part == 0) return;
        const StockSums s = sumsOf(l.quantity, l.money, l.kind, l.part);
        material.add(s);
        if (l.part == 2 && details) {
            // a movement's texts written into the room an earlier material's movement left
            if (moveCount == moves.size()) moves.emplace_back();
            Move& m = moves[moveCount++];
            m.sums = s;
            m.supplierName.assign(batch.text(l, BillLine::SupplierName)), m.type.assign(batch.text(l, BillLine::Type));
            m.unit.assign(batch.text(l, BillLine::Unit)), m.billNo.assign(batch.text(l, BillLine::BillNo));
            m.date.assign(batch.text(l, BillLine::Day));
        }
    };
    auto takeBatch = [&](const LineBatch& batch) {
        for (const BillLine& l : batch.lines) takeLine(batch, l);
    };
    auto finishRows = [&] {
        if (open) closeMaterial();
        closeSupplier();
        if (out.count() > 0) out.push(4, "", "", "", "", "总计", "", "", "", "", grand);
    };

    LineFeed feed;
    std::unique_ptr<LineBatch> batch = feed.fresh();
    std::string lastId, lastSupplier;
    bool anyLine = false;
    while (lines.step()) {
        const std::string_view lineId = text(0);
        const std::string_view lineSupplier = perSupplier ? text(5) : std::string_view();
        // a line of another material (per supplier: or of another supplier) opens it
        const bool opens = !anyLine || lineId != lastId || (perSupplier && lineSupplier != lastSupplier);
        if (opens) {
            lastId.assign(lineId), lastSupplier.assign(lineSupplier);
            anyLine = true;
        }
        if (betweenDates) readDate();
        const double part = betweenDates ? partOfDate() : number(12);
        if (part == 0 && !opens) continue;
        const bool move = part == 2 && details;
        BillLine& l = batch->lines.emplace_back();
        l.opens = opens, l.part = part;
        if (opens) {
            batch->put(l, BillLine::Id, lastId), batch->put(l, BillLine::Supplier, lastSupplier);
            batch->put(l, BillLine::Parent, text(4)), batch->put(l, BillLine::Name, text(1));
        }
        if (opens || move) {
            batch->put(l, BillLine::Type, text(2)), batch->put(l, BillLine::Unit, text(3));
            batch->put(l, BillLine::SupplierName, text(6));
        }
        if (part != 0) l.quantity = number(9), l.money = number(10), l.kind = static_cast<std::int64_t>(number(11));
        if (move) {
            if (!betweenDates) readDate();
            batch->put(l, BillLine::BillNo, text(7)), batch->put(l, BillLine::Day, dayShown);
        }
        if (!batch->full()) continue;
        if (!feed.started()) feed.start(takeBatch, finishRows);
        if (!feed.hand(std::move(batch))) break;  // the rows stopped: finish() says why
        batch = feed.fresh();
    }
    if (!feed.started()) {
        takeBatch(*batch);
        finishRows();
        return;
    }
    feed.hand(std::move(batch));
    feed.finish();  // throws what stopped the rows
}

std::vector<ResultSet> getClTotal(ProcedureCall& call) {
    ResultSet out;
    out.columns = clTotalColumns();
    clTotalRows(call, [&out](const std::vector<Value>& row) { out.rows.push_back(row); });
    std::vector<ResultSet> sets;
    sets.push_back(std::move(out));
    return sets;
}

// The money-only correction line of a material whose stock is used up while money is left: an
// issue bill carrying the money and no quantity ("余额调整"), dated as the material's last bill so
// that every report whose period holds the last movement closes at nothing; the money is the line's
// levelling amount (an issue line's amount is its quantity × price less it). autoTZYE2 does the same
// for the lines of one supplier (its third argument).
std::vector<ResultSet> balanceCorrection(Database& db, const std::string& comId, const std::string& projId, const std::string& supplier,
                                         bool bySupplier, const std::string& materialId, double money) {
    if (materialId.empty()) throw SqlError("autoTZYE: no material");
    if (std::abs(money) < 0.005) return {};
    const ResultSet m = queryBound(db, R"(
SELECT l.sName, l.TheType, l.TheUnit, ifnull(l.CGComID, ''), ifnull(l.CostID, ''), substr(b.JSDate, 1, 10) FROM Oper0021 l
JOIN Oper002 b ON b.MachID = l.MachID
WHERE l.ComID = ?1 COLLATE NOCASE AND substr(l.ProjID, 1, length(?2)) = ?2 COLLATE NOCASE AND l.MaterialID = ?3 COLLATE NOCASE
  AND (?4 = 0 OR ifnull(l.CGComID, '') = ?5 COLLATE NOCASE) AND l.OperType IN (0, 1, 2, 3)
ORDER BY b.JSDate DESC, l.AID DESC LIMIT 1)",
                                   {comId, projId, materialId, std::int64_t{bySupplier ? 1 : 0}, supplier});
    if (m.rows.empty()) throw SqlError("autoTZYE: the material has no bill lines");
    const ResultSet guid = queryBound(db, std::string("SELECT ") + kGuidSql + ", " + kGuidSql);
    const std::string machId = txt(guid.rows[0][0]), pkId = txt(guid.rows[0][1]);
    const std::string cgcom = bySupplier ? supplier : txt(m.rows[0][3]);
    execBound(db,
              "INSERT INTO Oper002 (MachID, BillNO, ComID, ProjID, OperType, JSType, JSYear, JSMonth, JSDate, CGComID, CostID, "
              "OperaterID, UpdateTime, IsAudi, TotalMoney) VALUES (?1, '余额调整', ?2, ?3, 1, '余额调整', "
              "CAST(strftime('%Y', ?7) AS INTEGER), CAST(strftime('%m', ?7) AS INTEGER), ?7, ?4, ?5, '余额调整', "
              "datetime('now', 'localtime'), 1, ?6)",
              {machId, comId, projId, cgcom, txt(m.rows[0][4]), round2(money), txt(m.rows[0][5])});
    execBound(db,
              "INSERT INTO Oper0021 (PKID, MachID, ComID, ProjID, OperType, CGComID, CostID, MaterialID, sName, TheType, TheUnit, "
              "Price, Total, TotalMoney, SycTotal, JSType, IsAudi, UpdateTime, wxje) VALUES (?1, ?2, ?3, ?4, 1, ?5, ?6, ?7, ?8, ?9, ?10, "
              "0, 0, ?11, 0, '余额调整', 1, datetime('now', 'localtime'), ?12)",
              {pkId, machId, comId, projId, cgcom, txt(m.rows[0][4]), materialId, txt(m.rows[0][0]), txt(m.rows[0][1]), txt(m.rows[0][2]),
               round2(money), -round2(money)});
    return {};
}

// AuditMaterialBills 'ComID','ProjID','BeginDate','EndDate','user': every material bill of the
// company's projects beginning with the project id dated from the first to the last day (both
// included) audited with its lines.
std::vector<ResultSet> auditMaterialBills(ProcedureCall& call) {
    const std::string begin = call.text(2), end = call.text(3);
    if (begin.empty() || end.empty()) throw SqlError("AuditMaterialBills: no date range");
    // the auditor is the caller (an administrator may name another)
    const Caller* caller = currentCaller();
    const std::string auditor = caller && !caller->admin ? caller->userId : call.text(4);
    const std::vector<Value> p = {call.text(0), call.text(1), begin, end, auditor};
    const char* bills =
        "ComID = ?1 COLLATE NOCASE AND substr(ProjID, 1, length(?2)) = ?2 COLLATE NOCASE "
        "AND date(JSDate) >= date(?3) AND date(JSDate) <= date(?4) AND ifnull(isDelete, 0) = 0";
    execBound(call.db, std::string("UPDATE Oper0021 SET IsAudi = 1 WHERE MachID IN (SELECT MachID FROM Oper002 WHERE ") + bills + ")",
              {p[0], p[1], p[2], p[3]});
    execBound(call.db,
              std::string("UPDATE Oper002 SET IsAudi = 1, AssessorID = ?5, AuditingTime = datetime('now', 'localtime') WHERE ") + bills, p);
    return {};
}

}  // namespace

std::vector<ColumnInfo> clTotalColumns() { return totalsShape(); }

void clTotalRows(ProcedureCall& call, const RowSink& sink) {
    writeClTotal(call.db, call.text(0), call.text(1), call.text(2), call.text(3), call.text(4), call.text(5), call.text(6), call.integer(7),
                 sink);
}

// ---- the equipment hire ledger and the single-machine report --------------------------------------
namespace {

// The equipment bill lines of a company's projects (beginning with the project id) with their
// bill's head: the conditions both reports share. `p` gets the bound values; `first` the number of
// the first placeholder.
std::string equipmentLines(std::vector<Value>& p, const std::string& comId, const std::string& projId, const std::string& cgcomName,
                           const std::string& year, const std::string& month, const std::string& begin, const std::string& end) {
    std::string w =
        " WHERE a.ComID = ?1 COLLATE NOCASE AND substr(a.ProjID, 1, length(?2)) = ?2 COLLATE NOCASE "
        "AND ifnull(a.isDelete, 0) = 0 AND (?3 = '' OR instr(lower(ifnull(a.CGComName, '')), lower(?3)) > 0) ";
    p = {comId, projId, cgcomName};
    if (!year.empty()) {
        p.push_back(std::int64_t{std::atoll(year.c_str())});
        w += " AND a.JSYear = ?" + std::to_string(p.size());
    }
    if (!month.empty()) {
        p.push_back(std::int64_t{std::atoll(month.c_str())});
        w += " AND a.JSMonth = ?" + std::to_string(p.size());
    }
    if (!begin.empty()) {
        p.push_back(begin);
        w += " AND date(a.JSDate) >= date(?" + std::to_string(p.size()) + ")";
    }
    if (!end.empty()) {
        p.push_back(end);
        w += " AND date(a.JSDate) <= date(?" + std::to_string(p.size()) + ")";
    }
    return w;
}

// GetQryData 31 ('ComID','ProjID','CGComName','kind','','name','category','year','month','begin','end','','order',31):
// the equipment hire ledger, one row per bill line with its bill's head; kind "" every kind, else
// the bill kind 0-3; name found in the machine's name; category ("临设", "机械费") the line's
// JSType. The order is one of the ledger's two fixed texts (any other text: the second).
std::vector<ResultSet> equipmentLedger(ProcedureCall& call) {
    std::vector<Value> p;
    std::string w = equipmentLines(p, call.text(0), call.text(1), call.text(2), call.text(7), call.text(8), call.text(9), call.text(10));
    if (!call.text(3).empty()) {
        p.push_back(std::int64_t{std::atoll(call.text(3).c_str())});
        w += " AND a.OperType = ?" + std::to_string(p.size());
    }
    if (!call.text(5).empty()) {
        p.push_back(call.text(5));
        w += " AND instr(lower(ifnull(b.sName, '')), lower(?" + std::to_string(p.size()) + ")) > 0";
    }
    if (!call.text(6).empty()) {
        p.push_back(call.text(6));
        w += " AND ifnull(b.JSType, '') = ?" + std::to_string(p.size());
    }
    // the order: only the ledger's own two texts, compared without their spaces
    std::string order = call.text(12);
    order.erase(std::remove(order.begin(), order.end(), ' '), order.end());
    const char* orderBy = order == "orderbya.jsyear,a.jsmonth,a.jsdate" ? " ORDER BY a.JSYear, a.JSMonth, a.JSDate, a.BillNO, b.AID"
                                                                        : " ORDER BY a.ComID, a.ProjID, a.BillNO, b.AID";
    return {queryBound(call.db,
                       "SELECT a.MachID, a.OperType, a.BillNO, a.JSYear, a.JSMonth, substr(a.JSDate, 1, 10) AS JSDate, a.CGComID, "
                       "a.CGComName, a.ProjID, b.FacilityID, b.sName, b.TheType, b.TheUnit, b.Price, b.Total, b.TotalTime, "
                       "b.TotalMoney, substr(b.BeginTime, 1, 10) AS BeginTime, substr(b.EndTime, 1, 10) AS EndTime, b.JSType, "
                       "CASE a.OperType WHEN 0 THEN '租赁单' WHEN 1 THEN '还租单' WHEN 2 THEN '摊销单' WHEN 3 THEN '月结单' END AS sKind "
                       "FROM Oper003 a JOIN Oper0031 b ON b.MachID = a.MachID" +
                           w + orderBy,
                       p)};
}

// GetFacDetail 'ComID','ProjID','CGComName','year','month','begin','end','FacilityID','FacilityName','',0:
// the cost of one machine (number, else name found): its bill lines of every kind with the kind's
// name (sType) for the bill router, and a "合计" row of the money.
std::vector<ResultSet> getFacDetail(ProcedureCall& call) {
    std::vector<Value> p;
    std::string w = equipmentLines(p, call.text(0), call.text(1), call.text(2), call.text(3), call.text(4), call.text(5), call.text(6));
    if (!call.text(7).empty()) {
        p.push_back(call.text(7));
        w += " AND b.FacilityID = ?" + std::to_string(p.size()) + " COLLATE NOCASE";
    } else if (!call.text(8).empty()) {
        p.push_back(call.text(8));
        w += " AND instr(lower(ifnull(b.sName, '')), lower(?" + std::to_string(p.size()) + ")) > 0";
    }
    const std::string lines =
        "SELECT a.MachID, a.OperType, CASE a.OperType WHEN 0 THEN '设备租赁' WHEN 1 THEN '设备还租' WHEN 2 THEN '设备采购' "
        "WHEN 3 THEN '设备月结' END AS sType, a.BillNO, substr(a.JSDate, 1, 10) AS JSDate, a.CGComName, b.FacilityID, b.sName, "
        "b.TheType, b.TheUnit, b.Price, b.Total, b.TotalTime, round(ifnull(b.TotalMoney, 0), 2) AS TotalMoney, b.JSType, 0 AS RowKind "
        "FROM Oper003 a JOIN Oper0031 b ON b.MachID = a.MachID" +
        w;
    return {queryBound(call.db,
                       "SELECT * FROM (" + lines +
                           " UNION ALL SELECT '', NULL, '', '', '', '', '', '合计', '', '', NULL, NULL, NULL, "
                           "round(ifnull(sum(TotalMoney), 0), 2), '', 1 FROM (" +
                           lines + ")) ORDER BY RowKind, JSDate, BillNO",
                       p)};
}

}  // namespace

// ---- the monthly material totals (control mode) -----------------------------------------------
namespace {

// GetCLYB 'ComID','ProjID',year,month,itype: per material of the project's measured items
// (cost133, itype 1 cost233; year 0: every month) the consumption the quotas allow (yslsum, ysj,
// ysesum), the targets' budget quantity (clzl) and their issued quantity (ljsjl), the cumulative
// measured consumption up to the month (ljxh) and the month's issues (sjl, sjj, sje).
std::vector<ResultSet> getCLYB(ProcedureCall& call) {
    const std::string table = call.integer(4) == 1 ? "cost233" : "cost133";
    const std::int64_t year = call.integer(2), month = call.integer(3);
    // year 0: every month
    const std::string period = " AND (?3 = 0 OR (m.jsyear = ?3 AND m.jsmonth = ?4))";
    const std::string upTo = " AND (?3 = 0 OR c.jsyear * 100 + c.jsmonth <= ?3 * 100 + ?4)";
    const std::string issues = " AND (?3 = 0 OR (a.JSYear = ?3 AND a.JSMonth = ?4))";
    const std::string sql =
        "SELECT m.MaterialID, max(m.sName) AS SName, max(m.TheType) AS TheType, max(m.TheUnit) AS TheUnit, "
        "round(sum(m.ysl), 5) AS yslsum, CASE WHEN sum(m.ysl) = 0 THEN NULL ELSE round(sum(m.yse) / sum(m.ysl), 5) END AS ysj, "
        "round(sum(m.yse), 2) AS ysesum, "
        "(SELECT round(sum(t.ysl), 5) FROM Ctl0011 t WHERE t.ComID = ?1 AND substr(t.ProjID, 1, length(?2)) = ?2 COLLATE NOCASE "
        "   AND t.MaterialID = m.MaterialID AND ifnull(t.isth, 0) = 0) AS clzl, "
        "(SELECT round(sum(c.ysl), 5) FROM " +
        table +
        " c WHERE c.ComID = ?1 AND substr(c.ProjID, 1, length(?2)) = ?2 COLLATE NOCASE "
        "   AND c.MaterialID = m.MaterialID AND ifnull(c.isth, 0) = 0" +
        upTo +
        ") AS ljxh, "
        "(SELECT round(sum(b.Total), 5) FROM Oper002 a JOIN Oper0021 b ON a.MachID = b.MachID AND a.OperType = b.OperType "
        "   WHERE a.ComID = ?1 AND a.ProjID = ?2 COLLATE NOCASE AND a.OperType IN (1, 2) AND b.MaterialID = m.MaterialID" +
        issues +
        ") AS sjl, "
        "(SELECT CASE WHEN sum(b.Total) = 0 THEN NULL ELSE round(sum(b.TotalMoney) / sum(b.Total), 5) END FROM Oper002 a JOIN Oper0021 b "
        "   ON a.MachID = b.MachID AND a.OperType = b.OperType WHERE a.ComID = ?1 AND a.ProjID = ?2 COLLATE NOCASE "
        "   AND a.OperType IN (1, 2) AND b.MaterialID = m.MaterialID" +
        issues +
        ") AS sjj, "
        "(SELECT round(sum(b.TotalMoney), 2) FROM Oper002 a JOIN Oper0021 b ON a.MachID = b.MachID AND a.OperType = b.OperType "
        "   WHERE a.ComID = ?1 AND a.ProjID = ?2 COLLATE NOCASE AND a.OperType IN (1, 2) AND b.MaterialID = m.MaterialID" +
        issues +
        ") AS sje, "
        "(SELECT round(sum(t.sjl), 5) FROM Ctl0011 t WHERE t.ComID = ?1 AND substr(t.ProjID, 1, length(?2)) = ?2 COLLATE NOCASE "
        "   AND t.MaterialID = m.MaterialID AND ifnull(t.isth, 0) = 0) AS ljsjl "
        "FROM " +
        table + " m WHERE m.ComID = ?1 AND substr(m.ProjID, 1, length(?2)) = ?2 COLLATE NOCASE AND ifnull(m.isth, 0) = 0" + period +
        " GROUP BY m.MaterialID ORDER BY m.MaterialID";
    return {queryBound(call.db, sql, {call.text(0), call.text(1), year, month})};
}

}  // namespace

void registerMaterialProcedures(ProcedureRegistry& registry) {
    registry.add("UpdateHBCL", updateHBCL);
    registry.add("ReMakeCLB", reMakeCLB);
    registry.add("GetMaterialPlanEx", getMaterialPlanEx);
    registry.add("NewMaterialPlan", newMaterialPlan);
    registry.add("UpdateMaterialPlan", updateMaterialPlan);
    registry.add("BGHBMaterial", mergeMaterials);
    registry.add("MoveCLCtlTarget", moveCLCtlTarget);
    registry.add("GetCKJETZ", getCKJETZ);
    registry.add("MaterialMove", materialMove);
    registry.add("GetClMonth", getClMonth);
    registry.add("MaterialZLJZ", [](ProcedureCall& c) { return hireSettlement(c, kMaterialBooks); });
    registry.add("JXZLJZ", [](ProcedureCall& c) { return hireSettlement(c, kEquipmentBooks); });
    registry.addQueryCode(3013, equipmentOnHire);
    registry.add("GetClTotal", getClTotal);
    registry.add("autoTZYE", [](ProcedureCall& c) {
        return balanceCorrection(c.db, c.text(0), c.text(1), {}, false, c.text(2), num(c.args.size() > 3 ? c.args[3] : Value()));
    });
    registry.add("autoTZYE2", [](ProcedureCall& c) {
        return balanceCorrection(c.db, c.text(0), c.text(1), c.text(2), true, c.text(3), num(c.args.size() > 4 ? c.args[4] : Value()));
    });
    registry.add("AuditMaterialBills", auditMaterialBills);
    registry.addQueryCode(31, equipmentLedger);
    registry.add("GetFacDetail", getFacDetail);
    registry.add("GetCLYB", getCLYB);
}

}  // namespace veltrane::server::procedures

namespace veltrane::server {

std::vector<HireStretch> HireStretches(const std::vector<HireMove>& moves, const QDate& begin, const QDate& end, double price) {
    std::vector<HireStretch> out;
    if (!begin.isValid() || !end.isValid() || begin > end) return out;
    // the day from which each move changes the quantity
    std::map<QDate, double> changes;
    double atBegin = 0;
    for (const HireMove& mv : moves) {
        const QDate from = mv.hire ? mv.day : mv.day.addDays(1);
        const double delta = mv.hire ? mv.quantity : -mv.quantity;
        if (from <= begin) atBegin += delta;
        else if (from <= end) changes[from] += delta;
    }
    double quantity = atBegin;
    QDate stretchBegin = begin;
    auto close = [&](const QDate& last) {
        if (quantity > 1e-9 && stretchBegin <= last) {
            const int days = static_cast<int>(stretchBegin.daysTo(last)) + 1;
            out.push_back(HireStretch{stretchBegin, last, quantity, days, std::round(quantity * days * price * 100.0) / 100.0});
        }
    };
    for (const auto& [day, delta] : changes) {
        if (std::abs(delta) < 1e-12) continue;
        close(day.addDays(-1));
        quantity += delta;
        stretchBegin = day;
    }
    close(end);
    return out;
}

}  // namespace veltrane::server
