#pragma once
// A session the server no longer knows: it was restarted (its sessions live in its memory) or the
// session ended. Every call then comes back "ESessionNotFound"; the program says so where the call
// was made and, once the message loop runs again, lets the user log in again in the running program
// instead of leaving every later call to fail until the program is started anew.

#include "veltrane/remoting/errors.h"

#include <functional>

namespace veltrane::core {

// The server's answer to a call on a session it does not know (raised for "ESessionNotFound").
class SessionNotFoundError : public remoting::ServerException {
public:
    using remoting::ServerException::ServerException;
};

// Registers SessionNotFoundError for the server's class name. From then on such an answer, on any
// thread, asks for `relogin` once: it runs on the main thread as soon as the event loop runs and no
// message box is open (the box that says why is read first). Answers that come while it is asked
// for or runs end as a silent abort (the user has been told once); answers while `active` says there
// is no session to take up again (before a login, while the program ends) ask nothing. An empty
// `relogin` only registers the class.
void InstallSessionLostHandler(std::function<void()> relogin, std::function<bool()> active = {});

// Whether a login again has been asked for and has not finished yet.
bool SessionLostPending();

}  // namespace veltrane::core
