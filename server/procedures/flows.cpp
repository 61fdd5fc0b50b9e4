// Approval flows: the message reminder's GetMsgInfo and the set-up's sp_copyFlow.
#include "areas.h"
#include "veltrane/server/guard.h"

namespace veltrane::server::procedures {
namespace {

// GetMsgInfo 'ComID','ProjID','UserID','',count,1: what waits for the user, newest first: the
// unfinished flow rows that name the user among their receivers, and the approval notices of the
// bills saved in the company (SendMsgTip). A project id limits both to its construction project.
std::vector<ResultSet> getMsgInfo(ProcedureCall& call) {
    const std::string com = call.text(0), project = call.text(1);
    // what waits for the caller (an administrator may ask for another user)
    const Caller* caller = currentCaller();
    const std::string user = caller && !caller->admin ? caller->userId : call.text(2);
    std::int64_t count = call.integer(4);
    if (count <= 0) count = 25;
    const auto g = project.find('G');
    const std::string prefix = g == std::string::npos ? project : project.substr(0, g + 1);
    const std::string sql = R"(
SELECT * FROM (
  SELECT f.aid AS AID, p.ProjName AS ProjName, f.jstype AS sType,
         replace(ifnull(f.Title, ''), ifnull(f.jstype, '') || '审核流程', '') AS BillNO,
         f.Title AS MsgTitle, f.UpdateTime AS UpdateTime, f.ProjID AS ProjID, f.ComID AS ComID, f.MachID AS BillMachID,
         ifnull(f.stepName, '') || '：' || ifnull(f.sMemo, '') || '（' || ifnull(f.senduser, '') || '）' AS sMsgInfo
  FROM FlowDocAudi f
  LEFT JOIN base002 p ON p.ProjID = f.ProjID
  JOIN sys001 u ON u.UserID = ?3
  WHERE ifnull(f.isComplete, 0) = 0 AND ifnull(f.isAudi, 0) <> 0
    AND instr(';' || ifnull(f.receiveUser, ''), ';' || u.UserName || ';') > 0
    AND (?2 = '' OR f.ProjID LIKE ?2 || '%')
  UNION ALL
  SELECT 1000000000 + n.AID, p.ProjName, n.ObjectName, n.BillNO,
         ifnull(n.BillNO, '') || ifnull(n.ObjectName, '') || '待审核', n.SendTime, n.ProjID, n.ComID, n.BillKey,
         ifnull(n.StatusText, '')
  FROM SysAuditNotice n
  LEFT JOIN base002 p ON p.ProjID = n.ProjID
  WHERE ifnull(n.IsAudi, 0) = 0 AND n.ComID LIKE ?1 || '%'
    AND (?2 = '' OR n.ProjID LIKE ?2 || '%')
) ORDER BY UpdateTime DESC, AID DESC LIMIT ?4)";
    ResultSet rs = queryBound(call.db, sql, {com, prefix, user, count});
    return {std::move(rs)};
}

// sp_copyFlow 'source','target','flow id': the target's flow of that window becomes a copy of
// the source's (steps and persons); the same owner twice changes nothing.
std::vector<ResultSet> copyFlow(ProcedureCall& call) {
    const std::string src = call.text(0), dst = call.text(1), flow = call.text(2);
    if (equalsNoCase(src, dst) || dst.empty()) return {};
    execBound(call.db, "DELETE FROM FlowStepPerson WHERE comid = ?1 AND Flowid = ?2", {dst, flow});
    execBound(call.db, "DELETE FROM flowStep WHERE comid = ?1 AND FlowID = ?2", {dst, flow});
    const char* newKey =
        "'{' || upper(hex(randomblob(4)) || '-' || hex(randomblob(2)) || '-' || hex(randomblob(2)) || '-' || "
        "hex(randomblob(2)) || '-' || hex(randomblob(6))) || '}'";
    execBound(call.db,
              std::string(
                  "INSERT INTO flowStep (MachID, comid, ProjID, FlowID, FlowName, StepID, ActionID, ActName, je, ishq, dodays, shComLevel) "
                  "SELECT ") +
                  newKey +
                  ", ?2, ?2, FlowID, FlowName, StepID, ActionID, ActName, je, ishq, dodays, shComLevel "
                  "FROM flowStep WHERE comid = ?1 AND FlowID = ?3 ORDER BY StepID",
              {src, dst, flow});
    execBound(call.db,
              std::string("INSERT INTO FlowStepPerson (MachID, comid, ProjID, Flowid, stepid, FlowName, ActionID, UserID, UserName, Type) "
                          "SELECT ") +
                  newKey +
                  ", ?2, ?2, Flowid, stepid, FlowName, ActionID, UserID, UserName, Type "
                  "FROM FlowStepPerson WHERE comid = ?1 AND Flowid = ?3 ORDER BY aid",
              {src, dst, flow});
    return {};
}

}  // namespace

void registerFlowProcedures(ProcedureRegistry& registry) {
    registry.add("GetMsgInfo", getMsgInfo);
    registry.add("sp_copyFlow", copyFlow);
}

}  // namespace veltrane::server::procedures
