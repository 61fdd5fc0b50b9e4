#pragma once
// Logs a demo user in over a channel (the demo administrator, or another by name and password).

#include "veltrane/remoting/binmessage.h"
#include "veltrane/remoting/dataconnection.h"
#include "veltrane/services/services.h"

#include <memory>

namespace veltrane::server::testdata {

// Logs a user in over a channel; the message carries the session from then on.
inline void loginAs(const char* user, const char* password, const std::shared_ptr<remoting::BinMessage>& message,
                    const std::shared_ptr<remoting::TROTransportChannel>& channel) {
    services::TLoginInfo info;
    auto ret = std::make_unique<services::TLoginReturn>();
    bool moveOne = false;
    remoting::TRORemoteService(message, channel, "LoginService")
        .as<services::ILoginService>()
        ->Login(user, password, 2, &info, ret, moveOne);
    message->setClientId(QUuid::fromString(QString::fromLatin1(ret->aSessionID)));
}

inline void loginAsAdmin(const std::shared_ptr<remoting::BinMessage>& message,
                         const std::shared_ptr<remoting::TROTransportChannel>& channel) {
    loginAs("Admin", "admin888", message, channel);
}

}  // namespace veltrane::server::testdata
