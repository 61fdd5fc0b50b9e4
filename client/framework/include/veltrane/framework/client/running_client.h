#pragma once
// The running client: the one place where the framework reaches the client core's globals. It
// makes the context of the logged-in program once — the session record, the server facade over the
// client core's helpers (TDM_Client, TDM's message and channel, the update module's attachments and
// file transfers), the opener over the action list, the pick data over the session's connections,
// the pick windows (one RegistryPickWindows for the run),
// the data module's shared datasets, the client's id — and the environment the windows start with over that context
// (AncestorEnvironment::Of plus the client core's rights, progress window, reconcile dialog, modal opener and pick windows).
//
// The program (client/app) makes one at its start and installs it; the connections behind it are
// reached on each call, so it serves every login of the run. A window made without a context of
// its own (the window registry's factories) starts with the installed environment; with none
// installed it is refused (std::logic_error), never given the core's globals behind its back.
// A test installs an environment over its own context and server double instead.

#include "veltrane/framework/ancestors/environment.h"
#include "veltrane/framework/context/module_context.h"
#include "veltrane/framework/context/pick_data.h"
#include "veltrane/framework/server/server.h"

#include <memory>

namespace veltrane::framework {

class RunningClient {
public:
    RunningClient();
    ~RunningClient();
    RunningClient(const RunningClient&) = delete;
    RunningClient& operator=(const RunningClient&) = delete;

    // The context over the client core.
    const ModuleContext& Context() const { return environment_.context; }
    // The environment over it (the client core's dialogs and progress window).
    const AncestorEnvironment& Environment() const { return environment_; }

    // Makes the environment the window registry's factories hand the windows they make (a copy of
    // `env`); the program installs its running client's once, a test its own.
    static void Install(const AncestorEnvironment& env);
    // Takes it away again (the end of a test).
    static void Remove();
    static bool IsInstalled();
    // The installed environment; std::logic_error when none is installed.
    static const AncestorEnvironment& Installed();
    // Its context.
    static const ModuleContext& InstalledContext() { return Installed().context; }

private:
    struct Parts;
    std::unique_ptr<Parts> parts_;
    AncestorEnvironment environment_;
};

// The opener over the client core's action list (the running client's): each call reaches the
// program's action list, and does nothing while there is none. A test whose windows open through
// the action list it builds hands it to their context.
const Opener& ProgramOpener();

// The program's running client, made on the first call and installed on every call (client/app
// calls it once at its start, before any window is made).
RunningClient& InstallRunningClient();

}  // namespace veltrane::framework
