#pragma once
// TFrmSelProj "消息提醒": the floating reminder of the main window. It polls GetMsgInfo for what
// waits for the user (flow actions naming the user among their receivers, approval notices),
// lets the user enter a message's project and opens a message's bill in the current construction
// project through the kind table below (pending field of the session, then the bill window's action
// or the items of a main-menu entry, only what the user's rights enable).

#include "veltrane/dataset/clientdataset.h"
#include "veltrane/framework/context/module_context.h"

#include <QSize>
#include <QString>

#include <functional>
#include <vector>

namespace veltrane::admin {

// One message kind: the bill window it opens.
struct MessageKind {
    QStringList kinds;        // sType values
    QString pendingField;     // "PendingLabourBillID" ..., or empty
    QString action;           // the action to run, or empty
    QString menu;             // the main-menu entry whose items of caption sType are clicked, or empty
    bool labourWork = false;  // CostKind := "人工", TypeCode := "1" as well
};
const std::vector<MessageKind>& MessageKinds();
const MessageKind* FindMessageKind(const QString& sType);

// What the reminder does in the client besides its dataset; the window sets the client's.
struct ReminderHooks {
    std::function<void(const QString& field, const QString& value)> setSession;  // pending fields, "CostKind", "TypeCode"
    std::function<bool(const QString& action)> actionEnabled;
    std::function<void(const QString& action)> runAction;
    std::function<int(const QString& menu, const QString& caption)> clickMenuItems;
    std::function<void(const QString& text)> warn;
    std::function<bool(const QString& question)> ask;  // yes
    // The session moves to the company and project (the global SQL filters rebuilt).
    std::function<void(const QString& com, const QString& proj)> enterProject;
};

class TFrmSelProj {
public:
    // `context`: the session and the server the reminder works with.
    explicit TFrmSelProj(framework::ModuleContext context);

    // The session and the server the reminder works with.
    framework::ModuleContext Context;
    dataset::ClientDataSet MsgInfo;  // "DSP_MsgInfo"
    ReminderHooks Hooks;

    bool CurrentProject = true;                 // "当前项目"
    bool StopRefresh = false;                   // "停止刷新"
    QString CountText = QStringLiteral("25");   // "条数"
    QString MinutesText = QStringLiteral("5");  // "刷新时间"
    int TimerInterval = 10000;                  // ms
    bool TimerEnabled = true;
    QSize Size{210, 360};

    static constexpr int kFirstPollMs = 10000;

    // The text of the poll, or empty when there is no user or no project.
    QString PollSql() const;
    // Timer1Timer: polls; true when it ran. A failed poll warns once until a poll succeeds.
    bool Timer1Timer();
    // "刷新时间" changed: the interval in minutes (1 to 10); anything else keeps the interval.
    void Edit2Change(const QString& text);
    void CheckBox2Click(bool stop);
    void BitBtn3Click();  // "关闭": the timer stops, the window shrinks
    // Double click on the window: 210 × 360 when collapsed, else 60 × 60.
    void FormDblClick();
    // "进入项目": the session moves to the message's company and project (after the question and
    // the project right). True when it moved.
    bool BitBtn4Click();
    // The message belongs to the current construction project.
    static bool InCurrentProject(const QString& currentProject, const QString& messageProject);
    // Double click on a message: the pending field and the action or menu items of its kind. True
    // when something was opened.
    bool DBGrid1DblClick();

private:
    bool failed_ = false;
    QString field(const char* name) const;
};

}  // namespace veltrane::admin
