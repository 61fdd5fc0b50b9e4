/*
 * Works out what each action on a bill's flow writes, from the rows so far and the definition,
 * without keeping state or touching storage; the caller stores the results. Send asks decidingRow
 * where the flow stands, picks the step the new row belongs to, checks that the user may act on
 * it, then names the next receivers or completes the flow. Return builds the row after which Send
 * starts over. CanDelete, ReopenedAfterDelete and State look at the newest row only, so rows must
 * be passed oldest first.
 */
#include "veltrane/workflow/flow_engine.h"

#include <algorithm>

namespace veltrane::workflow {

// The pointer leads into steps and holds only while that vector is unchanged; nullptr means no
// step has this number, which Send uses to detect the end of the flow.
const FlowStep* FlowDefinition::step(int id) const {
    for (const FlowStep& s : steps)
        if (s.stepId == id) return &s;
    return nullptr;
}

// Keeps the order of persons, which becomes the order of names in receiver lists and in
// Description.
std::vector<const StepPerson*> FlowDefinition::personsOf(int step) const {
    std::vector<const StepPerson*> out;
    for (const StepPerson& p : persons)
        if (p.stepId == step) out.push_back(&p);
    return out;
}

// Blank items are dropped after trimming, so "ab;b; c ;" gives ab, b, c. Whole items let a caller
// test membership without "b" matching inside "ab".
QStringList NameItems(const QString& list) {
    QStringList out;
    for (const QString& item : list.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const QString t = item.trimmed();
        if (!t.isEmpty()) out << t;
    }
    return out;
}

// Only the project is asked; the company is returned even if it has no steps either.
QString FlowOwner(const QString& projectId, const QString& companyId, const std::function<bool(const QString&)>& hasSteps) {
    return hasSteps(projectId) ? projectId : companyId;
}

namespace {

bool isRangeTwo(const FlowStep& s) { return s.range.trimmed() == QLatin1String("2"); }
// Own company ("1") is handled like all: the definition's persons are taken unfiltered. A value
// other than empty, "0", "1" or "2" matches neither helper and leaves the receivers empty.
bool isRangeAll(const FlowStep& s) {
    const QString r = s.range.trimmed();
    return r.isEmpty() || r == QLatin1String("0") || r == QLatin1String("1");
}

QString personNames(const FlowDefinition& def, int step) {
    QString out;
    for (const StepPerson* p : def.personsOf(step)) out += p->userName + QLatin1Char(';');
    return out;
}

// The newest row that decides where the flow stands: a row that did not pass on a step is no
// approval, so it is skipped (returns, which never pass, count).
int decidingRow(const std::vector<FlowRow>& rows) {
    // With a passed start row and then a refused row of step 1, the result is index 0, so the next
    // send is again for step 1.
    for (int i = static_cast<int>(rows.size()) - 1; i >= 0; --i) {
        const FlowRow& r = rows[static_cast<size_t>(i)];
        if (r.stepId < 0 || r.isAudi) return i;
    }
    return -1;
}

}  // namespace

QString Description(const FlowDefinition& def, const ProjectPersons& projectPersons) {
    if (def.steps.empty()) return QStringLiteral("流程未设置！");
    QString out = QStringLiteral("流程设置:发起->");
    for (const FlowStep& s : def.steps) {
        // Range "2" shows the project's persons instead of the definition's; without a callback
        // the brackets stay empty.
        const QString persons = isRangeTwo(s) ? (projectPersons ? projectPersons(s.stepId) : QString()) : personNames(def, s.stepId);
        out += s.actName + QLatin1Char('(') + persons + QStringLiteral(")->");
    }
    return out + QStringLiteral("结束");
}

ButtonStates Buttons(bool audited, bool canReaudit, const QString& val5) {
    ButtonStates b;
    if (audited) {
        b.send = false;
        b.del = false;
        b.back = canReaudit && val5 != QLatin1String("True");
    }
    return b;
}

// On a refusal, row may already be partly filled, so the caller must test refusal before using
// anything else.
SendResult Send(const std::vector<FlowRow>& rows, const FlowDefinition& def, const FlowUser& user, bool pass, const QString& opinion,
                const ProjectPersons& projectPersons) {
    SendResult res;
    const int last = def.lastStep();
    bool start = false, countersign = false, advance = true, allSigned = true;
    QStringList signedList;
    const int decide = decidingRow(rows);
    int f = 0;
    if (decide < 0) {
        start = true;
    } else {
        f = rows[static_cast<size_t>(decide)].stepId;
        // The newest deciding row is a return, so the flow begins again with a start row.
        if (f < 0) start = true;
    }
    if (f > 0 && f < 99) {
        const FlowStep* s = def.step(f);
        countersign = s && s->isHQ;
    }
    // Capped at the last step: with three steps, f = 0 gives 1 and f = 3 stays 3. Without steps it
    // gives 0, which matches no step.
    int next = std::min(f + 1, last);
    if (countersign) {
        int persons = 0, unsignedCount = 0;
        for (const StepPerson* p : def.personsOf(f)) {
            ++persons;
            // A signature is a passed row of this step by this person that no return has marked;
            // rows from before a return therefore don't count.
            const bool found = std::any_of(rows.begin(), rows.end(), [&](const FlowRow& r) {
                return r.stepId == f && !r.isBack && r.isAudi && r.sendUser == p->userName;
            });
            if (found) signedList << p->userName;
            else {
                allSigned = false;
                ++unsignedCount;
            }
        }
        if (allSigned) {
            const FlowStep* n = def.step(next);
            countersign = n && n->isHQ;
            if (countersign) advance = false;
            // These names signed step f. Kept, they would drop a person who also belongs to the
            // next step from its receivers.
            signedList.clear();
        } else {
            if (signedList.contains(user.name)) {
                res.refusal = QStringLiteral("您已会签完成，等待其他人会签！");
                return res;
            }
            // The sender hasn't signed yet, so one missing signature is the sender's own. With b
            // and c signed, d's send moves the flow on; with only b signed, it stays on the step.
            advance = unsignedCount == 1;
            next = f;
        }
    } else {
        // After a return f is -1 and next is 0, so step 1 is looked up directly to give the start
        // row its isHQ.
        const FlowStep* n = def.step(f < 0 ? 1 : next);
        countersign = n && n->isHQ;
        if (countersign) advance = false;
    }

    FlowRow& row = res.row;
    row.stepName = QStringLiteral("未定义");
    row.stepId = kUndefinedStep;
    if (!def.steps.empty()) row.flowId = def.steps.front().flowId;
    QString memo = opinion;
    if (start) {
        row.stepName = QStringLiteral("发起");
        row.stepId = kStartStep;
        // Overrides the false set above when step 1 is a countersign; otherwise the start row
        // would target step 0 instead of step 1.
        advance = true;
        if (memo.isEmpty()) memo = QStringLiteral("发起");
    } else {
        if (memo.isEmpty()) memo = QStringLiteral("同意");
        if (const FlowStep* n = def.step(next)) {
            row.stepId = next;
            row.flowId = n->flowId;
            row.stepName = n->actName;
            const auto persons = def.personsOf(next);
            // Authorisation compares user ids, whereas signatures and project lists compare names.
            const bool mine = std::any_of(persons.begin(), persons.end(), [&](const StepPerson* p) { return p->userId == user.id; });
            if (!mine) {
                res.refusal = QStringLiteral("第%1步[%2]该步骤中没有您的流程授权！").arg(next).arg(n->actName);
                return res;
            }
            if (isRangeTwo(*n)) {
                const QString list = projectPersons ? projectPersons(next) : QString();
                // The definition's check has already passed, so a person of range "2" must be in
                // both lists. An empty project list refuses everyone.
                if (!NameItems(list).contains(user.name)) {
                    // The two-argument arg fills %2 and %3 in one pass, so a % mark inside the
                    // step name is not replaced by the list.
                    res.refusal =
                        QStringLiteral("第%1步[%2]该步骤中只允许所在项目人员[%3]审批！您未在该项目中。").arg(next).arg(n->actName, list);
                    return res;
                }
            }
        } else if (f == last && f > 1) {
            res.warnAlreadyComplete = true;
        }
    }
    row.isComplete = false;
    row.isBack = false;
    row.isHQ = countersign;
    row.isAudi = pass;
    row.sMemo = memo;
    row.sendUser = user.name;
    row.operaterId = user.name;

    const int h = row.stepId;
    if (h >= 0 && h <= 98 && pass) {
        // While a countersign is open the target is the row's own step, so its remaining persons
        // are named as receivers.
        const int target = advance ? h + 1 : h;
        if (const FlowStep* n = def.step(target)) {
            QString receivers;
            if (isRangeAll(*n)) {
                for (const StepPerson* p : def.personsOf(target)) {
                    // Of b, c and d, b's first signature leaves "c;d;".
                    if (!advance && (signedList.contains(p->userName) || p->userName == user.name)) continue;
                    receivers += p->userName + QLatin1Char(';');
                }
            } else if (isRangeTwo(*n)) {
                receivers = projectPersons ? projectPersons(target) : QString();
            }
            // A row that did not pass never gets here and keeps an empty receiver list.
            row.receiveUser = receivers;
        } else if (!def.steps.empty()) {
            // No step has the target number, for example 4 after step 3, so the flow ends. An
            // empty definition never completes.
            row.isComplete = true;
            res.completed = true;
        }
    }
    // Indices refer to the rows as passed in, before the new row is appended.
    for (size_t i = 0; i < rows.size(); ++i)
        if (!rows[i].isComplete) res.completeOlder.push_back(static_cast<int>(i));
    return res;
}

// Only the new row is built; marking the older rows isBack and isComplete is left to the caller,
// and Send relies on isBack to ignore old signatures.
std::optional<ReturnResult> Return(const std::vector<FlowRow>& rows, const FlowDefinition& def, const FlowUser& user) {
    if (rows.empty()) return std::nullopt;
    ReturnResult r;
    r.row.stepId = kReturnStep;
    r.row.stepName = QStringLiteral("退回");
    if (!def.steps.empty()) r.row.flowId = def.steps.front().flowId;
    r.row.isBack = true;
    r.row.isComplete = true;
    r.row.isAudi = false;
    r.row.sMemo = QStringLiteral("退回流程");
    r.row.sendUser = user.name;
    r.row.operaterId = user.name;
    return r;
}

bool CanDelete(const std::vector<FlowRow>& rows, const FlowDefinition& def, const FlowUser& user) {
    if (rows.empty()) return false;
    const FlowRow& newest = rows.back();
    // operaterId holds the user's name, as Send and Return write it, not the id.
    if (newest.operaterId != user.name) return false;
    const int s = newest.stepId;
    // With three steps, rows of steps 0 to 2 qualify; a row of the last step does not, even in an
    // unfinished countersign. Return rows fail because -1 is below 0.
    return (s >= 0 && s <= def.lastStep() - 1) || s == kUndefinedStep;
}

std::optional<int> ReopenedAfterDelete(const std::vector<FlowRow>& rows) {
    if (rows.empty()) return std::nullopt;
    const int s = rows.back().stepId;
    // After a return or undefined row nothing awaits action, so no row is reopened.
    if (s >= 0 && s <= 98) return static_cast<int>(rows.size()) - 1;
    return std::nullopt;
}

BillState State(const std::vector<FlowRow>& rows, const FlowDefinition& def) {
    if (rows.empty()) return BillState::NotStarted;
    const FlowRow& newest = rows.back();
    if (newest.stepId == kReturnStep) return BillState::Returned;
    if (newest.stepId == kUndefinedStep) return BillState::Stopped;
    // isComplete alone isn't enough, since older rows get it too once a newer one follows; the
    // newest row must also be of the last step.
    if (newest.isComplete && !def.steps.empty() && newest.stepId == def.lastStep()) return BillState::Complete;
    return BillState::Waiting;
}

}  // namespace veltrane::workflow
