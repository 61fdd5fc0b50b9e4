#pragma once
// TFrmConntList "连接信息": the connections the server holds, one line each; "历史" lists the users
// with their bound machines instead on the next "刷新"; "写入机器码" writes the chosen line's machine
// code and mainboard id into Secret and Secret2 of the user window's current user (saved there).

#include "password.h"

#include "veltrane/framework/context/module_context.h"

#include <QStringList>

#include <functional>

namespace veltrane::admin {

class TFrmConntList {
public:
    explicit TFrmConntList(framework::ModuleContext context);

    // The session and server the window works with.
    framework::ModuleContext Context;

    QStringList Lines;
    int Selected = -1;
    bool History = false;  // "历史"
    QString CountText;     // "当前共N个连接"
    bool Closed = false;

    // The server's lists (defaults: RSVRService.GetConnectList and GetUserListEx(0)).
    std::function<QString()> ConnectList, UserList;
    // The user window's writer: puts the codes into its current user; false when no user window
    // with a user is open (nothing written).
    std::function<bool(const MachineCode&)> WriteToUser;

    void FormShow();
    void btnRefreshClick();
    void btnWriteClick();
    void Button1Click() { Closed = true; }
};

}  // namespace veltrane::admin
