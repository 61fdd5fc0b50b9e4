// The approval flow rows a client writes (FlowDocAudi) are checked against the flow's rules for the
// session's user: a new row must be the one the flow engine gives that user for the stored rows
// (its step, its countersign flag, its receivers, its completion, its sender), a return must come
// from a user, older rows may only be closed (isComplete, isBack set) or the newest reopened after
// its delete, and only the newest row may be deleted by its own sender. A client cannot forge,
// skip or take over a step.
#include "handlers.h"

#include "veltrane/server/procedures.h"
#include "veltrane/server/query.h"
#include "veltrane/workflow/flow_engine.h"

#include <QString>

namespace veltrane::server::handlers {

namespace {

namespace wf = veltrane::workflow;

// Names match without regard to case and the first match wins. The pointer refers into the
// caller's vector, so it holds only while that vector is alive and unchanged; null means the field
// was not sent.
const FieldValue* field(const std::vector<FieldValue>& fields, std::string_view name) {
    for (const FieldValue& f : fields)
        if (equalsNoCase(f.name, name)) return &f;
    return nullptr;
}

std::string textOf(const Value& v) {
    if (auto* s = std::get_if<std::string>(&v)) return *s;
    if (auto* i = std::get_if<std::int64_t>(&v)) return std::to_string(*i);
    if (auto* d = std::get_if<double>(&v)) return std::to_string(static_cast<long long>(*d));
    return {};
}
// Numbers count as true when nonzero, but text only when it is "1" or "true" in any case; the text
// "2" is false while the number 2 is true.
bool boolOf(const Value& v) {
    if (auto* i = std::get_if<std::int64_t>(&v)) return *i != 0;
    if (auto* d = std::get_if<double>(&v)) return *d != 0;
    if (auto* s = std::get_if<std::string>(&v)) return *s == "1" || equalsNoCase(*s, "true");
    return false;
}
// A field that was not sent and one sent as null both come back as empty text, so callers cannot
// tell them apart.
std::string text(const std::vector<FieldValue>& fields, std::string_view name) {
    const FieldValue* f = field(fields, name);
    return f ? textOf(f->value) : std::string();
}
bool flag(const std::vector<FieldValue>& fields, std::string_view name) {
    const FieldValue* f = field(fields, name);
    return f && boolOf(f->value);
}
QString q(const std::string& s) { return QString::fromStdString(s); }

// Throwing here ends the check of the whole packet, not just of the current row.
[[noreturn]] void refuse(const std::string& why) { throw svc::ServiceError("EWriteRefused", "审批流程记录无效：" + why); }

// billOf fills this by position, so the order of the members must stay jstype, MachID, ComID,
// ProjID.
struct Bill {
    std::string caption, key, com, proj;
};

// Rows come in aid order, which makes the last one the newest. When keys is given, keys[i] is the
// PKID of rows[i]; the delete and reopen tests rely on that pairing.
std::vector<wf::FlowRow> storedRows(Database& db, const Bill& b, std::vector<std::string>* keys = nullptr) {
    const ResultSet rs = queryBound(db,
                                    "SELECT PKID, StepID, isAudi, isHQ, isBack, isComplete, receiveUser, senduser, OperaterID "
                                    "FROM FlowDocAudi WHERE jstype = ?1 AND MachID = ?2 ORDER BY aid",
                                    {b.caption, b.key});
    std::vector<wf::FlowRow> rows;
    for (const auto& r : rs.rows) {
        wf::FlowRow row;
        // std::stoll throws on empty text, so an empty StepID is read as 0.
        row.stepId = static_cast<int>(std::stoll(textOf(r[1]).empty() ? "0" : textOf(r[1])));
        row.isAudi = boolOf(r[2]);
        row.isHQ = boolOf(r[3]);
        row.isBack = boolOf(r[4]);
        row.isComplete = boolOf(r[5]);
        row.receiveUser = q(textOf(r[6]));
        row.sendUser = q(textOf(r[7]));
        row.operaterId = q(textOf(r[8]));
        rows.push_back(row);
        if (keys) keys->push_back(textOf(r[0]));
    }
    return rows;
}

// Steps are looked up under the project first and under the company only if the project has none.
// The id that was used goes out through owner, so that the persons come from the same place as the
// steps.
wf::FlowDefinition definition(Database& db, const Bill& b, std::string* owner) {
    auto stepsOf = [&](const std::string& o) {
        return queryBound(
            db, "SELECT StepID, ActName, ishq, shComLevel, FlowID FROM flowStep WHERE comid = ?1 AND FlowName = ?2 ORDER BY StepID",
            {o, b.caption});
    };
    ResultSet steps = stepsOf(b.proj);
    *owner = b.proj;
    // The fallback is all or nothing: a single step stored for the project hides every step of the
    // company.
    if (steps.rows.empty()) {
        *owner = b.com;
        steps = stepsOf(b.com);
    }
    wf::FlowDefinition def;
    for (const auto& r : steps.rows)
        def.steps.push_back({static_cast<int>(std::stoll(textOf(r[0]).empty() ? "0" : textOf(r[0]))), q(textOf(r[1])), boolOf(r[2]),
                             q(textOf(r[3])), q(textOf(r[4]))});
    const ResultSet persons = queryBound(
        db, "SELECT stepid, UserID, UserName FROM FlowStepPerson WHERE comid = ?1 AND FlowName = ?2 ORDER BY stepid, aid",
        {*owner, b.caption});
    for (const auto& r : persons.rows)
        def.persons.push_back({static_cast<int>(std::stoll(textOf(r[0]).empty() ? "0" : textOf(r[0]))), q(textOf(r[1])), q(textOf(r[2]))});
    return def;
}

// The bill of a row: from the new row, or from the stored row of an update or delete.
Bill billOf(Database& db, const RowChange& rc) {
    Bill b;
    if (rc.kind == ChangeKind::Insert) {
        b = {text(rc.changed, "jstype"), text(rc.changed, "MachID"), text(rc.changed, "ComID"), text(rc.changed, "ProjID")};
        return b;
    }
    // An update or delete is tied to its bill through the stored row, so jstype or MachID values
    // sent along with it do not choose the flow it is judged by.
    const std::string key = text(rc.original, "PKID");
    const ResultSet rs = queryBound(db, "SELECT jstype, MachID, ComID, ProjID FROM FlowDocAudi WHERE PKID = ?1", {key});
    if (rs.rows.empty()) refuse("找不到记录");
    return {textOf(rs.rows[0][0]), textOf(rs.rows[0][1]), textOf(rs.rows[0][2]), textOf(rs.rows[0][3])};
}

}  // namespace

// Nothing is written in this loop, so a change is judged against the rows as stored, not against
// the effect of an earlier change in the same packet.
void checkFlowRows(Database& db, const DeltaChanges& changes, const std::optional<Session>& session) {
    if (!session) refuse("没有登录");
    const wf::FlowUser user{q(session->userId), q(session->userName)};
    int inserts = 0;
    bool deletesNewest = false;
    for (const RowChange& rc : changes.rows) {
        const Bill bill = billOf(db, rc);
        std::string owner;
        const wf::FlowDefinition def = definition(db, bill, &owner);
        std::vector<std::string> keys;
        const std::vector<wf::FlowRow> rows = storedRows(db, bill, &keys);
        if (rc.kind == ChangeKind::Insert) {
            // The count runs over the whole packet, whatever bill each row belongs to. A second
            // new row would be judged without the first one among the stored rows.
            if (++inserts > 1) refuse("一次只能发送一条");
            const int step = std::stoi(text(rc.changed, "StepID").empty() ? "0" : text(rc.changed, "StepID"));
            if (!equalsNoCase(text(rc.changed, "senduser"), session->userName) ||
                !equalsNoCase(text(rc.changed, "OperaterID"), session->userName))
                refuse("发送人不是当前用户");
            if (step == wf::kReturnStep) {
                if (!wf::Return(rows, def, user)) refuse("流程还未发起");
                continue;
            }
            // The lambda holds owner and bill by reference, so it must not be kept beyond this
            // pass of the loop.
            const wf::ProjectPersons persons = [&](int s) {
                return q(
                    textOf(queryBound(db, "SELECT vt_getstepperson(?1, ?2, ?3, ?4, 2)", {owner, bill.proj, bill.caption, std::int64_t{s}})
                               .rows.at(0)
                               .at(0)));
            };
            // Only isAudi and sMemo are taken from the client as input; the engine works out the
            // rest of the row, which is then compared with what was sent.
            const wf::SendResult r = wf::Send(rows, def, user, flag(rc.changed, "isAudi"), q(text(rc.changed, "sMemo")), persons);
            if (!r.refusal.isEmpty()) refuse(r.refusal.toStdString());
            // If the engine gives step 2 and the client sent 3, the row is refused. receiveUser
            // must match exactly, including case, unlike the sender's name above.
            if (r.row.stepId != step || r.row.isHQ != flag(rc.changed, "isHQ") || r.row.isComplete != flag(rc.changed, "isComplete") ||
                r.row.receiveUser != q(text(rc.changed, "receiveUser")) || flag(rc.changed, "isBack"))
                refuse("与流程设置不符");
            continue;
        }
        const std::string key = text(rc.original, "PKID");
        if (rc.kind == ChangeKind::Delete) {
            // The empty test has to come first, because back() on an empty vector is undefined.
            // With stored keys A, B, C only C can pass, and the engine must agree as well.
            if (keys.empty() || keys.back() != key || !wf::CanDelete(rows, def, user)) refuse("只能删除自己发送的最后一条记录");
            deletesNewest = true;
            continue;
        }
        // updates: closing older rows, or reopening the row before a deleted newest one
        for (const FieldValue& f : rc.changed) {
            if (equalsNoCase(f.name, "UpdateTime")) continue;
            // Only setting the flag passes; clearing isBack falls through to the refusal below.
            if (equalsNoCase(f.name, "isBack") && boolOf(f.value)) continue;
            if (equalsNoCase(f.name, "isComplete") && boolOf(f.value)) continue;
            // This is reached only when isComplete is being cleared. With keys A, B, C the index 3
            // - 2 = 1 picks B, the row before the newest; the size test keeps the unsigned
            // subtraction from wrapping.
            if (equalsNoCase(f.name, "isComplete") && keys.size() >= 2 && keys[keys.size() - 2] == key) {
                // The delete may stand after this update in the packet, so all changes are
                // searched. That delete still gets its own check when the loop reaches it.
                deletesNewest = deletesNewest || std::any_of(changes.rows.begin(), changes.rows.end(),
                                                             [](const RowChange& o) { return o.kind == ChangeKind::Delete; });
                if (deletesNewest) continue;
            }
            // Fields are refused by default, so a new column stays closed to client updates until
            // a line above lets it through.
            refuse("不能修改字段 " + f.name);
        }
    }
}

}  // namespace veltrane::server::handlers
