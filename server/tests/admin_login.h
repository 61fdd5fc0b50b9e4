#pragma once
// Logs the demo administrator in over a channel; the message carries the session from then on.

#include "veltrane/remoting/binmessage.h"
#include "veltrane/remoting/dataconnection.h"
#include "veltrane/services/services.h"

#include <memory>

namespace veltrane::server::testdata {

inline void loginAsAdmin(const std::shared_ptr<remoting::BinMessage>& message,
                         const std::shared_ptr<remoting::TROTransportChannel>& channel) {
    services::TLoginInfo info;
    auto ret = std::make_unique<services::TLoginReturn>();
    bool moveOne = false;
    remoting::TRORemoteService(message, channel, "LoginService")
        .as<services::ILoginService>()
        ->Login("Admin", "admin888", 2, &info, ret, moveOne);
    message->setClientId(QUuid::fromString(QString::fromLatin1(ret->aSessionID)));
}

}  // namespace veltrane::server::testdata
