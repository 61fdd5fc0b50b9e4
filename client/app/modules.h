// The windows and actions of every part of the client, registered once at start-up.
#pragma once

namespace veltrane::app {

// Installs the running client (the context windows start with) and registers the core's windows, the
// framework's picks and the five business modules' windows and actions.
void RegisterAllWindows();
// The five modules' rows of the action list only (RegisterAllWindows registers them too).
void RegisterAllActions();

}  // namespace veltrane::app
