// The transport channel interface: busy while a request is in flight, also when it fails.

#include "veltrane/remoting/transport.h"

#include <gtest/gtest.h>

using namespace veltrane::remoting;

namespace {

TEST(TransportChannel, IsBusyOnlyWhileARequestIsInFlight) {
    TROLocalChannel* self = nullptr;
    bool busyInside = false;
    // The handler looks at the channel through self, because the lambda has to exist before the
    // channel it is handed to.
    TROLocalChannel channel([&](const QByteArray& request) {
        busyInside = self->busy();
        return request + "!";
    });
    // Has to precede the first dispatch: the handler dereferences self, which is null until here.
    self = &channel;
    EXPECT_FALSE(channel.busy());
    EXPECT_EQ(channel.dispatch("ping"), QByteArray("ping!"));
    EXPECT_TRUE(busyInside);
    EXPECT_FALSE(channel.busy());
}

// The exception reaches the caller of dispatch, and the busy state must be cleared on that path
// too.
TEST(TransportChannel, AFailedRequestLeavesTheChannelIdle) {
    TROLocalChannel channel([](const QByteArray&) -> QByteArray { throw TransportError("no connection"); });
    EXPECT_THROW(channel.dispatch("ping"), TransportError);
    EXPECT_FALSE(channel.busy());
}

TEST(TransportChannel, KeepsItsTimeout) {
    TROLocalChannel channel(nullptr);
    EXPECT_EQ(channel.timeout(), TROTransportChannel::kDefaultTimeout);
    channel.setTimeout(30000);
    EXPECT_EQ(channel.timeout(), 30000);
    // A channel made without a handler can still be configured; only dispatching on it throws.
    EXPECT_THROW(channel.dispatch("x"), TransportError);
}

}  // namespace
