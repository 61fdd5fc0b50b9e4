#pragma once
// The action list bound to the program's globals: the run descriptor RunVars (runvars.h) and the
// session record GVar (session.h).

#include "veltrane/core/mainwindow/operation.h"
#include "veltrane/core/session/session.h"
#include "veltrane/services/types.h"

#include <QList>
#include <QPair>

#include <vector>

namespace veltrane::core {

// Writes the values into a descriptor as an action's handler does (`caption`: the value of the
// writes marked fromCaption).
void ApplyRunSets(services::TRunVarStruct& descriptor, const std::vector<RunSet>& values, const QString& caption = QString());

// RunVars: reset renews it (ResetRunVars); texts are kept as GBK bytes.
class GlobalRunDescriptor : public RunDescriptorAccess {
public:
    void reset() override;
    void set(RunField field, const QString& value) override;
    QString get(RunField field) const override;
};

// A session store (the run's, or a test's own): TypeCode through SetTypeCode, the material caches
// emptied, the pending ids.
class SessionRecordAccess : public SessionAccess {
public:
    explicit SessionRecordAccess(SessionStore& store) : store_(store) {}
    void set(SessionField field, const QString& value) override;
    void setPendingId(PendingId id, const QString& value) override;
    bool installMode() const override;
    bool chkSubProj() const override;
    int userProjLevel() const override;
    int userDataLevel() const override;
    QString comId() const override;
    QString projId() const override;
    QString userId() const override;
    QString userName() const override;
    bool isAdmin() const override;

private:
    SessionStore& store_;
};

// Every field of the descriptor a window being created is handed (HandedRunVars: RunVars outside
// an opening) with its value, in declared order (the placeholder window shows them).
QList<QPair<QString, QString>> DescribeRunVars();

}  // namespace veltrane::core
