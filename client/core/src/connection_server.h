/*
 * Turns a dataset's two requests, fetching rows and applying a delta, into calls on the app server
 * that the connection hands out, and turns the answers back into plain byte arrays. Output
 * arguments are fresh locals in each call, so the object keeps nothing between calls except its
 * reference to the connection. Both replies go through one unwrapping step, which yields an empty
 * packet for a result that holds no byte array.
 */
#pragma once
// A client dataset's server over a data connection: the provider requests AS_GetRecords and
// AS_ApplyUpdates sent under the connection's service name. Packets travel inside a Binary as the
// Variant stream of a byte array.

#include "veltrane/dataset/remoteserver.h"
#include "veltrane/remoting/dataconnection.h"
#include "veltrane/remoting/variant.h"

namespace veltrane::core::detail {

class ConnectionServer : public dataset::RemoteServer {
public:
    // The connection is borrowed, not owned, so it must outlive this object.
    explicit ConnectionServer(remoting::TRODataSnapConnection& connection) : connection_(connection) {}

    dataset::GetRecordsReply getRecords(const dataset::GetRecordsRequest& r) override {
        std::int32_t recsOut = 0;
        remoting::Binary params;
        // Owner data crosses as Latin-1 in both directions, one byte per character; the same
        // buffer is read back after the call.
        QByteArray ownerData = r.ownerData.toLatin1();
        remoting::Binary result = connection_.appServer()->AS_GetRecords(r.providerName, r.count, recsOut, r.options,
                                                                         r.commandText, params, ownerData);
        dataset::GetRecordsReply reply;
        reply.packet = packetOf(result);
        reply.recordsOut = recsOut;
        reply.ownerData = QString::fromLatin1(ownerData);
        return reply;
    }

    dataset::ApplyUpdatesReply applyUpdates(const QString& providerName, const QByteArray& delta, int maxErrors) override {
        std::int32_t errorCount = 0;
        QByteArray ownerData;
        remoting::Binary result = connection_.appServer()->AS_ApplyUpdates(
            providerName, remoting::Binary(remoting::variantToStream(remoting::Variant::fromBytes(delta))), maxErrors,
            errorCount, ownerData);
        dataset::ApplyUpdatesReply reply;
        reply.errorCount = errorCount;
        reply.errors = packetOf(result);
        return reply;
    }

    // The null and empty test comes first, so that no variant is read from a stream with no
    // content.
    static QByteArray packetOf(const remoting::Binary& b) {
        if (!b || b->isEmpty()) return {};
        remoting::Variant v = remoting::variantFromStream(b);
        return v.isByteArray() ? v.bytes() : QByteArray();
    }

private:
    remoting::TRODataSnapConnection& connection_;
};

}  // namespace veltrane::core::detail
