#pragma once
// What a client dataset needs of its server: the provider requests that fetch rows and apply a
// change packet. The data connections of the remoting layer implement it by sending AS_GetRecords
// and AS_ApplyUpdates under their service name; tests and tools implement it directly.
// Packets cross this interface as raw packet bytes; the connection wraps them as Variants.

#include <QByteArray>
#include <QString>

namespace veltrane::dataset {

// Options of a records request.
enum GetRecordsOption : int {
    GetMetaData = 1,  // the first packet of an open (the dataset sends 0 for the next packets)
};

struct GetRecordsRequest {
    QString providerName;
    int count = -1;       // records wanted, -1 all
    int options = 0;      // GetRecordsOption bits
    QString commandText;  // the dataset's SQL text, empty for the provider's own
    QString ownerData;    // empty for the first packet, then what the previous reply returned
};

struct GetRecordsReply {
    QByteArray packet;   // a whole data packet (field list included, also for next packets)
    int recordsOut = 0;  // records in the packet; fewer than asked means no more follow
    QString ownerData;   // handed back with the next request
};

struct ApplyUpdatesReply {
    int errorCount = 0;
    QByteArray errors;  // apply result packet (see writeApplyErrors), empty when nothing failed
};

class RemoteServer {
public:
    virtual ~RemoteServer() = default;
    virtual GetRecordsReply getRecords(const GetRecordsRequest& request) = 0;
    // maxErrors -1: apply every row that can be applied; n >= 0: when more than n rows fail the server
    // applies nothing (its transaction is rolled back) and reports the failures found.
    virtual ApplyUpdatesReply applyUpdates(const QString& providerName, const QByteArray& delta, int maxErrors) = 0;
};

}  // namespace veltrane::dataset
