// The approval notice of the bill windows: SendMsgTip, run after a bill is saved while the approval
// workflow is on. It leaves one notice per bill of a window for the message reminder; a later
// notice of the same bill replaces the earlier one.
#include "areas.h"

namespace veltrane::server::procedures {
namespace {

// SendMsgTip 'ComID','ProjID','window caption','bill key','bill number','status text',flag
//   flag: 1 followed by the audit digit, so 10 (not audited) or 11 (audited).
std::vector<ResultSet> sendMsgTip(ProcedureCall& call) {
    if (call.args.size() != 7) throw SqlError("SendMsgTip: 7 arguments expected, " + std::to_string(call.args.size()) + " given");
    const std::int64_t flag = call.integer(6);
    if (flag != 10 && flag != 11) throw SqlError("SendMsgTip: the last argument must be 10 or 11, not " + call.text(6));
    const std::string com = call.text(0), proj = call.text(1), caption = call.text(2), key = call.text(3);
    execBound(call.db, "DELETE FROM SysAuditNotice WHERE ComID = ?1 AND ObjectName = ?2 AND BillKey = ?3", {com, caption, key});
    execBound(call.db,
              "INSERT INTO SysAuditNotice (ComID, ProjID, ObjectName, BillKey, BillNO, StatusText, IsAudi, SendTime) "
              "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, strftime('%Y-%m-%d %H:%M:%S', 'now', 'localtime'))",
              {com, proj, caption, key, call.text(4), call.text(5), std::int64_t{flag == 11 ? 1 : 0}});
    return {};
}

}  // namespace

void registerNoticeProcedures(ProcedureRegistry& registry) { registry.add("SendMsgTip", sendMsgTip); }

}  // namespace veltrane::server::procedures
