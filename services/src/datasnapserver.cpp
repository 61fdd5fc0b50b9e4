/*
 * Turns the dataset's two requests into calls on the connection's app server and unpacks the
 * replies. Packets travel as a variant inside a binary stream: applyUpdates wraps the delta that
 * way, and both methods unwrap the result through packetOf.
 */
#include "veltrane/services/datasnapserver.h"

#include "veltrane/remoting/variant.h"

namespace veltrane::services {

namespace {

// The packet inside a Binary result; none, Null and Empty give no packet.
QByteArray packetOf(const remoting::Binary& result) {
    // The test for a value comes first because an absent result must not be dereferenced.
    if (!result || result->isEmpty()) return {};
    const remoting::Variant v = remoting::variantFromStream(*result);
    if (v.isNull() || v.isEmpty()) return {};
    return v.bytes();
}

}  // namespace

dataset::GetRecordsReply DataSnapRemoteServer::getRecords(const dataset::GetRecordsRequest& request) {
    std::int32_t recsOut = 0;
    remoting::Binary params;
    // Sent with the request and overwritten by the reply, so the same variable is read again
    // below. Characters outside Latin-1 do not survive the conversion.
    QByteArray ownerData = request.ownerData.toLatin1();
    const remoting::Binary result = connection_.appServer()->AS_GetRecords(request.providerName, request.count, recsOut, request.options,
                                                                           request.commandText, params, ownerData);
    dataset::GetRecordsReply reply;
    reply.packet = packetOf(result);
    reply.recordsOut = recsOut;
    reply.ownerData = QString::fromLatin1(ownerData);
    return reply;
}

dataset::ApplyUpdatesReply DataSnapRemoteServer::applyUpdates(const QString& providerName, const QByteArray& delta, int maxErrors) {
    std::int32_t errorCount = 0;
    QByteArray ownerData;
    // The reverse of what packetOf does with a result.
    const remoting::Binary stream = remoting::variantToStream(remoting::Variant::fromBytes(delta));
    const remoting::Binary result = connection_.appServer()->AS_ApplyUpdates(providerName, stream, maxErrors, errorCount, ownerData);
    dataset::ApplyUpdatesReply reply;
    reply.errorCount = errorCount;
    reply.errors = packetOf(result);
    return reply;
}

}  // namespace veltrane::services
