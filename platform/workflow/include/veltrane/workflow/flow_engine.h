#pragma once
// The approval flow of one bill: who acts next, what a send, a return or a delete writes, and when
// the flow is complete. The rows are the bill's actions in their order (table FlowDocAudi), the
// definition the steps and persons of the bill window's flow (flowStep, FlowStepPerson) under the
// owner that has one (the project, else the company).
//
// A row that did not pass ("不通过") neither approves its step nor signs a countersign: the flow
// waits on that step until a person of it passes it or the flow is returned.

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

namespace veltrane::workflow {

// Step numbers of the rows besides the steps of the definition.
constexpr int kStartStep = 0;
constexpr int kReturnStep = -1;
constexpr int kUndefinedStep = 999;

struct FlowRow {
    int stepId = 0;
    QString stepName;
    QString flowId;
    bool isAudi = false;  // passed ("通过")
    bool isHQ = false;
    bool isBack = false;
    bool isComplete = false;
    QString receiveUser;  // "name;name;"
    QString sMemo;
    QString sendUser;
    QString operaterId;
};

struct FlowStep {
    int stepId = 0;
    QString actName;
    bool isHQ = false;  // countersign: every person of the step signs
    QString range;      // shComLevel: "0" all, "1" own company, "2" own project ("" counts as "0")
    QString flowId;
};

struct StepPerson {
    int stepId = 0;
    QString userId;
    QString userName;
};

struct FlowDefinition {
    std::vector<FlowStep> steps;  // ordered by StepID
    std::vector<StepPerson> persons;

    const FlowStep* step(int id) const;
    int lastStep() const { return steps.empty() ? 0 : steps.back().stepId; }
    std::vector<const StepPerson*> personsOf(int step) const;
};

struct FlowUser {
    QString id;
    QString name;
};

// The server's list of the project persons of a step of range "2" ("name;name;").
using ProjectPersons = std::function<QString(int step)>;

// The owner whose flow applies: the project when it has steps, else the company.
QString FlowOwner(const QString& projectId, const QString& companyId, const std::function<bool(const QString& owner)>& hasSteps);

// "流程未设置！", or "流程设置:发起->" + each step's "name(persons)->" + "结束".
QString Description(const FlowDefinition& def, const ProjectPersons& projectPersons);

// The window's buttons for a bill: audited bills can neither be sent nor deleted, and are returned
// only with the re-audit right (and val5 not "True").
struct ButtonStates {
    bool send = true;
    bool back = true;
    bool del = true;
};
ButtonStates Buttons(bool audited, bool canReaudit, const QString& val5);

// What a send writes. refusal non-empty: nothing is written.
struct SendResult {
    QString refusal;
    FlowRow row;                       // the new row (stepId, stepName, flowId, isHQ, isAudi, receiveUser, sMemo, isComplete)
    std::vector<int> completeOlder;    // indices of older rows whose isComplete turns True
    bool completed = false;            // the flow is complete with this row
    bool warnAlreadyComplete = false;  // "流程审核已经完成！" (the row is still written)
};
SendResult Send(const std::vector<FlowRow>& rows, const FlowDefinition& def, const FlowUser& user, bool pass, const QString& opinion,
                const ProjectPersons& projectPersons);

// A return: the new row and the older rows (all turn isBack and isComplete True).
struct ReturnResult {
    FlowRow row;
};
std::optional<ReturnResult> Return(const std::vector<FlowRow>& rows, const FlowDefinition& def, const FlowUser& user);

// Whether the user may delete the newest row; after the delete, the index of the row that awaits
// action again (isComplete False), if any.
bool CanDelete(const std::vector<FlowRow>& rows, const FlowDefinition& def, const FlowUser& user);
std::optional<int> ReopenedAfterDelete(const std::vector<FlowRow>& rowsAfterDelete);

enum class BillState { NotStarted, Waiting, Complete, Returned, Stopped };
BillState State(const std::vector<FlowRow>& rows, const FlowDefinition& def);

// The items of a "name;name;" list.
QStringList NameItems(const QString& list);

}  // namespace veltrane::workflow
