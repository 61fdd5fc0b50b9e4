// Attendance and labour wages: GetKQInfo (punch statistics per person and day, head count, per
// team), kqjzgzb (the team's wage sheet of a month from the monthly attendance rows), gzbjz (last
// month's wage sheet carried over) and GetgzbData (the wage lines of many sheets for the report).
#include "areas.h"

#include "veltrane/server/datetime.h"

#include <QUuid>

#include <optional>
#include <set>

namespace veltrane::server::procedures {
namespace {

std::string newKey() { return QUuid::createUuid().toString(QUuid::WithBraces).toUpper().toStdString(); }

std::string trimmed(std::string s) {
    const auto b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos) return {};
    const auto e = s.find_last_not_of(" \t\r\n");
    return s.substr(b, e - b + 1);
}

// Range bounds as the windows send them: "" (no bound), a date, or a date with a time of day
// (hours possibly unpadded). A bare end date takes the whole day.
struct Bound {
    std::string text;  // canonical form
    bool dateOnly = false;
};

std::optional<Bound> boundOf(const std::string& raw, const char* what) {
    const std::string t = trimmed(raw);
    if (t.empty()) return std::nullopt;
    auto dt = parseDateTime(t);
    if (!dt) throw SqlError(std::string("GetKQInfo: the ") + what + " '" + t + "' is no date");
    Bound b;
    b.dateOnly = t.find(':') == std::string::npos;
    b.text = b.dateOnly ? formatDate(dt->date()) : formatDateTime(*dt);
    return b;
}

// GetKQInfo 'ComID','ProjID','','team',0,0,'','begin','end','name',mode
//   mode 0: one row per person and day with the first (dd1) and the last punch (dd2; a day with
//           one punch has it as both, so its working time is 0) and the person's staff columns;
//   mode 1: one row: the head count rs (persons with punches) and the person-days grs;
//   mode 2: one row per labour team: ProjGroupID, ProjGroupName, CGComID, CGComName, rs (head
//           count), grs (person-days), ts (days with punches) and pjrs (persons per day).
// The project id selects the project with its unit works; the team id selects the punches of
// that team (punch, or the person's department or team in the staff register) and its sub-teams.
std::vector<ResultSet> getKQInfo(ProcedureCall& call) {
    const std::string com = call.text(0), project = trimmed(call.text(1)), team = trimmed(call.text(3));
    const std::optional<Bound> from = boundOf(call.text(7), "range start");
    const std::optional<Bound> to = boundOf(call.text(8), "range end");
    const std::string name = trimmed(call.text(9));
    const std::int64_t mode = call.integer(10);
    if (mode < 0 || mode > 2) throw SqlError("GetKQInfo: mode " + std::to_string(mode) + " is not supported");

    // One row per punch that passes the filters, with its person and team.
    const std::string punches = R"(
  SELECT h.ComID AS ComID, h.projid AS ProjID, h.ClerkID AS ClerkID, h.jsdate AS jsdate, substr(h.jsdate, 1, 10) AS kqday,
         h.ClerkName AS ClerkName, h.sfid AS hsfid, h.zylbname AS hzylbname, h.IsAudi AS IsAudi, h.OperaterID AS OperaterID,
         h.AssessorID AS AssessorID, h.isdelete AS isDelete,
         ifnull(nullif(h.ProjGroupID, ''), ifnull(nullif(b.DeptID, ''), b.ProjGroupID)) AS GroupID, b.MachID AS StaffKey
  FROM hr009 h
  LEFT JOIN base006 b ON b.MachID = (SELECT s.MachID FROM base006 s WHERE s.ClerkID = h.ClerkID AND s.ComID = h.ComID
                                     ORDER BY ifnull(s.IsDelete, 0), s.AID LIMIT 1)
  WHERE ifnull(h.isdelete, 0) = 0 AND h.ComID = ?1 AND h.jsdate IS NOT NULL
    AND (?2 = '' OR h.projid LIKE ?2 || '%')
    AND (?3 = '' OR h.ProjGroupID LIKE ?3 || '%' OR b.DeptID LIKE ?3 || '%' OR b.ProjGroupID LIKE ?3 || '%')
    AND (?4 = '' OR h.jsdate >= ?4)
    AND (?5 = '' OR (?6 = 1 AND substr(h.jsdate, 1, 10) <= ?5) OR (?6 = 0 AND h.jsdate <= ?5))
    AND (?7 = '' OR h.ClerkID LIKE '%' || ?7 || '%' OR h.ClerkName LIKE '%' || ?7 || '%' OR h.sfid LIKE '%' || ?7 || '%'))";
    const std::vector<Value> params{
        com, project, team, from ? from->text : std::string(), to ? to->text : std::string(), std::int64_t(to && to->dateOnly ? 1 : 0),
        name};
    const std::string days = "WITH p AS (" + punches + R"(),
d AS (SELECT ComID, ProjID, ClerkID, kqday, min(jsdate) AS dd1, max(jsdate) AS last, count(*) AS n, max(ClerkName) AS ClerkName,
             max(hsfid) AS hsfid, max(hzylbname) AS hzylbname, max(ifnull(IsAudi, 0)) AS IsAudi, max(OperaterID) AS OperaterID,
             max(AssessorID) AS AssessorID, max(ifnull(isDelete, 0)) AS isDelete, max(GroupID) AS GroupID, max(StaffKey) AS StaffKey
      FROM p GROUP BY ComID, ProjID, ClerkID, kqday)
)";
    if (mode == 0) {
        ResultSet rs = queryBound(call.db, days + R"(
SELECT d.ComID AS ComID, d.ClerkID AS ClerkID, ifnull(b.ClerkName, d.ClerkName) AS ClerkName, b.DeptID AS DeptID,
       b.deptName AS DeptName, ifnull(b.SFID, d.hsfid) AS sfid, b.xl AS xl, b.类别 AS 类别, d.dd1 AS dd1,
       d.last AS dd2, b.tel AS tel, ifnull(d.hzylbname, b.zylbname) AS zylbname,
       b.CGComID AS CGComID, d.GroupID AS ProjGroupID, d.ProjID AS ProjID, d.IsAudi AS IsAudi, d.OperaterID AS OperaterID,
       d.AssessorID AS AssessorID, b.EasyID AS EasyID, pr.ProjName AS ProjName, d.isDelete AS isDelete, d.kqday AS kqday
FROM d
LEFT JOIN base006 b ON b.MachID = d.StaffKey
LEFT JOIN base002 pr ON pr.ProjID = d.ProjID
ORDER BY d.kqday, d.ClerkID, d.ProjID)",
                                  params);
        rs.describeAs({"dd1", "dd2"}, FieldKind::DateTime, "DATETIME");
        rs.describeAs({"IsAudi"}, FieldKind::Boolean, "BIT");
        return {std::move(rs)};
    }
    if (mode == 1) return {queryBound(call.db, days + "SELECT count(DISTINCT ClerkID) AS rs, count(*) AS grs FROM d", params)};
    return {queryBound(call.db, days + R"(
SELECT d.GroupID AS ProjGroupID, max(g.ProjGroupName) AS ProjGroupName, max(g.CGCOMID) AS CGComID, max(g.CGcomName) AS CGComName,
       count(DISTINCT d.ClerkID) AS rs, count(*) AS grs, count(DISTINCT d.kqday) AS ts,
       round(count(*) * 1.0 / count(DISTINCT d.kqday), 2) AS pjrs
FROM d
LEFT JOIN base005 g ON g.ProjGroupID = d.GroupID
GROUP BY d.GroupID
ORDER BY d.GroupID)",
                       params)};
}

std::int64_t checkedYear(std::int64_t y, const char* proc) {
    if (y < 1899 || y > 2999) throw SqlError(std::string(proc) + ": the year " + std::to_string(y) + " is out of range");
    return y;
}
std::int64_t checkedMonth(std::int64_t m, const char* proc) {
    if (m < 1 || m > 12) throw SqlError(std::string(proc) + ": the month " + std::to_string(m) + " is out of range");
    return m;
}

std::string sheetDate(const std::string& raw, std::int64_t y, std::int64_t m) {
    if (auto dt = parseDateTime(trimmed(raw))) return formatDate(dt->date());
    return formatDate(QDate(static_cast<int>(y), static_cast<int>(m), 1));
}

// A new wage sheet head of a team and month; returns its key.
std::string insertSheet(Database& db, const std::string& com, const std::string& project, const std::string& cgcom, const std::string& team,
                        std::int64_t y, std::int64_t m, const std::string& date, const std::string& user) {
    const std::string key = newKey();
    char no[64];
    std::snprintf(no, sizeof no, "NO.%04lld%02lld", static_cast<long long>(y), static_cast<long long>(m));
    execBound(db, R"(
INSERT INTO gz001 (MachID, ComID, ProjID, CGComID, CGComName, ProjGroupID, ProjGroupName, GroupMgr, JSYear, JSMonth, JSDate,
                   CostID, JSType, OperType, BillNO, IsAudi, isDelete, OperaterID, UpdateTime)
SELECT ?1, ?2, ?3, ifnull(nullif(?4, ''), g.CGCOMID), ifnull(c.CGComName, g.CGcomName), ?5, g.ProjGroupName, g.GroupMgr, ?6, ?7, ?8,
       '002', '生产耗用', 1, ?9 || '-' || ?5, 0, 0, ?10, strftime('%Y-%m-%d %H:%M:%S', 'now', 'localtime')
FROM (SELECT 1) one
LEFT JOIN base005 g ON g.ProjGroupID = ?5
LEFT JOIN base004 c ON c.CGComID = ifnull(nullif(?4, ''), g.CGCOMID))",
              {key, com, project, cgcom, team, y, m, date, std::string(no), user});
    return key;
}

// kqjzgzb 'ComID','ProjID','team',year,month,'yyyy-m-1',0: the team's wage sheet of the month gets
// one line per person of the team with a monthly attendance row, Total := the present days
// (cqDate) and je11 := Price × Total. A missing sheet is created; an audited sheet stays as it is;
// running it again refreshes the days. An empty team id does this for every team of the month.
std::vector<ResultSet> kqjzgzb(ProcedureCall& call) {
    const std::string com = call.text(0), project = trimmed(call.text(1)), team = trimmed(call.text(2));
    const std::int64_t y = checkedYear(call.integer(3), "kqjzgzb"), m = checkedMonth(call.integer(4), "kqjzgzb");
    const std::string date = sheetDate(call.text(5), y, m);
    if (project.empty()) throw SqlError("kqjzgzb: the project id is missing");

    // Persons of the month with their team (department of the staff register).
    const std::string persons = R"(
SELECT k.clerkID AS clerkID, ifnull(b.ClerkName, k.clerkName) AS clerkName, ifnull(b.SFID, k.SFID) AS sfID, b.sex AS sex,
       b.tel AS tel, b.bankname AS yhmc, b.acctNO AS yhkh, ifnull(k.cqDate, 0) AS cqDate,
       ifnull(nullif(b.DeptID, ''), b.ProjGroupID) AS team
FROM base0066 k
LEFT JOIN base006 b ON b.MachID = (SELECT s.MachID FROM base006 s WHERE s.ClerkID = k.clerkID AND s.ComID = k.comid
                                   ORDER BY ifnull(s.IsDelete, 0), s.AID LIMIT 1)
WHERE k.comid = ?1 AND k.projid = ?2 AND k.jsyear = ?3 AND k.jsmonth = ?4 AND ifnull(k.isdelete, 0) <> 1
  AND (?5 = '' OR b.DeptID LIKE ?5 || '%' OR b.ProjGroupID LIKE ?5 || '%')
ORDER BY k.clerkID)";
    const ResultSet rows = queryBound(call.db, persons, {com, project, y, m, team});
    std::set<std::string> teams;
    for (std::size_t r = 0; r < rows.rows.size(); ++r) {
        const std::string t = valueText(rows.at(r, "team"));
        teams.insert(team.empty() ? t : team);
    }
    if (!team.empty()) teams.insert(team);
    teams.erase(std::string());

    for (const std::string& t : teams) {
        const ResultSet sheet = queryBound(call.db, R"(
SELECT MachID, ifnull(IsAudi, 0) AS IsAudi FROM gz001
WHERE ComID = ?1 AND ProjID = ?2 AND ProjGroupID = ?3 AND JSYear = ?4 AND JSMonth = ?5 AND ifnull(isDelete, 0) = 0
ORDER BY UpdateTime DESC LIMIT 1)",
                                           {com, project, t, y, m});
        std::string key;
        if (sheet.rows.empty()) {
            key = insertSheet(call.db, com, project, std::string(), t, y, m, date, "kqjzgzb");
        } else {
            if (valueInteger(sheet.at(0, "IsAudi")) != 0) continue;  // an audited sheet stays
            key = valueText(sheet.at(0, "MachID"));
        }
        for (std::size_t r = 0; r < rows.rows.size(); ++r) {
            if ((team.empty() ? valueText(rows.at(r, "team")) : team) != t) continue;
            const Value clerk = rows.at(r, "clerkID");
            const Value days = rows.at(r, "cqDate");
            const std::int64_t updated = execBound(call.db, R"(
UPDATE gz0011 SET Total = ?3, je11 = CASE WHEN Price IS NULL THEN je11 ELSE round(Price * ?3, 2) END,
                  UpdateTime = strftime('%Y-%m-%d %H:%M:%S', 'now', 'localtime')
WHERE MachID = ?1 AND clerkID = ?2)",
                                                   {key, clerk, days});
            if (updated > 0) continue;
            execBound(call.db, R"(
INSERT INTO gz0011 (PKID, MachID, ComID, ProjID, opertype, xh, clerkID, clerkName, sfID, sex, tel, yhmc, yhkh, jssd, Total,
                    iskq, OperaterID, UpdateTime)
VALUES (?1, ?2, ?3, ?4, 1, (SELECT ifnull(max(xh), 0) + 1 FROM gz0011 WHERE MachID = ?2), ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13,
        '是', 'kqjzgzb', strftime('%Y-%m-%d %H:%M:%S', 'now', 'localtime')))",
                      {newKey(), key, com, project, clerk, rows.at(r, "clerkName"), rows.at(r, "sfID"), rows.at(r, "sex"),
                       rows.at(r, "tel"), rows.at(r, "yhmc"), rows.at(r, "yhkh"), std::to_string(y) + "-" + std::to_string(m), days});
        }
        execBound(call.db,
                  "UPDATE gz001 SET TotalMoney = (SELECT round(sum(ifnull(TotalMoney, 0)), 2) FROM gz0011 WHERE MachID = ?1) "
                  "WHERE MachID = ?1",
                  {key});
    }
    return {};
}

// gzbjz 'ComID','ProjID','CGComID','team',year,month,'date',2: when the month has no sheet of that
// counterparty and team, the previous month's sheet of theirs is copied into it (head and lines,
// new keys, not audited, dated with the date given). Nothing to copy, or a sheet already there:
// nothing changes.
std::vector<ResultSet> gzbjz(ProcedureCall& call) {
    const std::string com = call.text(0), project = trimmed(call.text(1)), cgcom = trimmed(call.text(2)), team = trimmed(call.text(3));
    const std::int64_t y = checkedYear(call.integer(4), "gzbjz"), m = checkedMonth(call.integer(5), "gzbjz");
    const std::string date = sheetDate(call.text(6), y, m);
    const std::int64_t py = m == 1 ? y - 1 : y, pm = m == 1 ? 12 : m - 1;
    const char* sheetOf = R"(
SELECT MachID FROM gz001
WHERE ComID = ?1 AND ProjID = ?2 AND ifnull(CGComID, '') = ?3 AND ifnull(ProjGroupID, '') = ?4 AND JSYear = ?5 AND JSMonth = ?6
  AND ifnull(isDelete, 0) = 0
ORDER BY UpdateTime DESC LIMIT 1)";
    if (!queryBound(call.db, sheetOf, {com, project, cgcom, team, y, m}).rows.empty()) return {};
    const ResultSet prev = queryBound(call.db, sheetOf, {com, project, cgcom, team, py, pm});
    if (prev.rows.empty()) return {};
    const std::string from = valueText(prev.at(0, "MachID")), key = newKey();
    execBound(call.db, R"(
INSERT INTO gz001 (MachID, ComID, ProjID, CGComID, CGComName, ProjGroupID, ProjGroupName, GroupMgr, SubProjID, JSYear, JSMonth,
                   JSDate, CostID, JSType, OperType, BillNO, sMemo, TotalMoney, IsAudi, isDelete, OperaterID, UpdateTime)
SELECT ?2, ComID, ProjID, CGComID, CGComName, ProjGroupID, ProjGroupName, GroupMgr, SubProjID, ?3, ?4, ?5, CostID, JSType,
       OperType, ?6, sMemo, TotalMoney, 0, 0, OperaterID, strftime('%Y-%m-%d %H:%M:%S', 'now', 'localtime')
FROM gz001 WHERE MachID = ?1)",
              {from, key, y, m, date, "NO." + std::to_string(y) + (m < 10 ? "0" : "") + std::to_string(m) + "-" + team});
    const ResultSet lines = queryBound(call.db, "SELECT PKID FROM gz0011 WHERE MachID = ?1 ORDER BY xh, PKID", {from});
    for (std::size_t r = 0; r < lines.rows.size(); ++r)
        execBound(call.db, R"(
INSERT INTO gz0011 (PKID, MachID, ComID, ProjID, opertype, xh, clerkID, clerkName, sfID, sex, tel, yhmc, yhkh, jssd, Price, Total,
                    je11, jbf, jj, kk, bxf, sj, TotalMoney, RealyPay, iskq, isjy, iszh, smemo1, smemo, OperaterID, UpdateTime)
SELECT ?2, ?3, ComID, ProjID, opertype, xh, clerkID, clerkName, sfID, sex, tel, yhmc, yhkh, ?4, Price, Total,
       je11, jbf, jj, kk, bxf, sj, TotalMoney, RealyPay, iskq, isjy, iszh, smemo1, smemo, OperaterID,
       strftime('%Y-%m-%d %H:%M:%S', 'now', 'localtime')
FROM gz0011 WHERE PKID = ?1)",
                  {lines.rows[r][0], newKey(), key, std::to_string(y) + "-" + std::to_string(m)});
    return {};
}

// GetgzbData 'ComID','ProjID','counterparty name','team name','id-card','name','category',
//            'year','month','begin','end','','order',1
// The wage lines of the sheets that pass every filter, each with its sheet's columns (a.*) and
// ipx (0 for a line). The order argument is one of the report's two order texts; any other text
// gives the report's default order.
std::vector<ResultSet> getgzbData(ProcedureCall& call) {
    const std::string com = trimmed(call.text(0)), project = trimmed(call.text(1)), cgcom = trimmed(call.text(2)),
                      team = trimmed(call.text(3)), sfid = trimmed(call.text(4)), name = trimmed(call.text(5)),
                      kind = trimmed(call.text(6)), year = trimmed(call.text(7)), month = trimmed(call.text(8));
    const std::optional<Bound> from = boundOf(call.text(9), "begin date");
    const std::optional<Bound> to = boundOf(call.text(10), "end date");
    auto number = [](const std::string& t, const char* what) -> std::int64_t {
        if (t.empty()) return 0;
        std::size_t used = 0;
        long long v = 0;
        try {
            v = std::stoll(t, &used);
        } catch (...) {
            used = 0;
        }
        if (used != t.size()) throw SqlError(std::string("GetgzbData: the ") + what + " '" + t + "' is no number");
        return v;
    };
    const std::int64_t y = number(year, "year"), m = number(month, "month");

    auto squeeze = [](const std::string& t) {
        std::string out;
        for (char c : t)
            if (c != ' ') out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return out;
    };
    const std::string order = squeeze(call.text(12));
    std::string orderBy = " ORDER BY ipx, a.ProjID, a.CGComName, a.JSYear, a.JSMonth, b.xh";
    if (order == squeeze(" order by ipx,a.ProjID,a.cgcomname,a.jsyear,a.jsmonth,a.jsdate,xh "))
        orderBy = " ORDER BY ipx, a.ProjID, a.CGComName, a.JSYear, a.JSMonth, a.JSDate, b.xh";

    const std::string sql = R"(
SELECT 0 AS ipx, a.MachID AS MachID, a.ComID AS ComID, a.ProjID AS ProjID, p.ProjName AS ProjName, a.CGComID AS CGComID,
       ifnull(a.CGComName, c.CGComName) AS CGComName, a.ProjGroupID AS ProjGroupID, a.ProjGroupName AS ProjGroupName,
       a.JSYear AS JSYear, a.JSMonth AS JSMonth, a.JSDate AS JSDate, a.BillNO AS BillNO, a.IsAudi AS IsAudi,
       b.PKID AS PKID, b.xh AS xh, b.clerkID AS clerkID, b.clerkName AS clerkName, b.sfID AS sfID, b.sex AS sex, b.tel AS tel,
       b.yhmc AS yhmc, b.yhkh AS yhkh, b.jssd AS jssd, b.Price AS Price, b.Total AS Total, b.je11 AS je11, b.jbf AS jbf,
       b.jj AS jj, b.kk AS kk, b.bxf AS bxf, b.sj AS sj, b.TotalMoney AS TotalMoney, b.RealyPay AS RealyPay, b.iskq AS iskq,
       b.isjy AS isjy, b.iszh AS iszh, b.smemo1 AS smemo1, b.smemo AS smemo
FROM gz0011 b
JOIN gz001 a ON a.MachID = b.MachID
LEFT JOIN base004 c ON c.CGComID = a.CGComID
LEFT JOIN base002 p ON p.ProjID = a.ProjID
WHERE ifnull(a.isDelete, 0) = 0
  AND (?1 = '' OR a.ComID LIKE ?1 || '%')
  AND (?2 = '' OR a.ProjID LIKE ?2 || '%')
  AND (?3 = '' OR ifnull(a.CGComName, c.CGComName) LIKE '%' || ?3 || '%')
  AND (?4 = '' OR a.ProjGroupName LIKE '%' || ?4 || '%')
  AND (?5 = '' OR b.sfID LIKE '%' || ?5 || '%')
  AND (?6 = '' OR b.clerkName LIKE '%' || ?6 || '%' OR b.clerkID LIKE '%' || ?6 || '%')
  AND (?7 = '' OR a.JSType = ?7 OR EXISTS (SELECT 1 FROM base006 s WHERE s.ClerkID = b.clerkID AND s.ComID = a.ComID AND s.类别 = ?7))
  AND (?8 = 0 OR a.JSYear = ?8)
  AND (?9 = 0 OR a.JSMonth = ?9)
  AND (?10 = '' OR a.JSDate >= ?10)
  AND (?11 = '' OR substr(a.JSDate, 1, 10) <= substr(?11, 1, 10)))" +
                            orderBy;
    ResultSet rs = queryBound(
        call.db, sql,
        {com, project, cgcom, team, sfid, name, kind, y, m, from ? from->text : std::string(), to ? to->text : std::string()});
    rs.describeAs({"JSDate"}, FieldKind::DateTime, "DATETIME");
    return {std::move(rs)};
}

}  // namespace

void registerAttendanceProcedures(ProcedureRegistry& registry) {
    registry.add("GetKQInfo", getKQInfo);
    registry.add("kqjzgzb", kqjzgzb);
    registry.add("gzbjz", gzbjz);
    registry.add("GetgzbData", getgzbData);
}

}  // namespace veltrane::server::procedures
