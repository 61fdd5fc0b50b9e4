#pragma once
// DataSnapRemoteServer: lets a client dataset use a data connection as its provider. Opening sends
// AS_GetRecords and applying sends AS_ApplyUpdates, under the connection's service name; refused
// rows come back in the apply result packet, which the dataset hands to its reconcile handler.
//
//   remoting::TRODataSnapConnection connection(message, channel, "RSVRService");
//   services::DataSnapRemoteServer server(connection);
//   dataset::ClientDataSet cds;
//   cds.setRemoteServer(&server);
//   cds.setProviderName("DSP_PickData");
//   cds.setCommandText("select * from base002");
//   cds.open();
//   ... edit ...
//   cds.applyUpdates(-1);   // refused rows go to cds.onReconcileError

#include "veltrane/dataset/remoteserver.h"
#include "veltrane/remoting/dataconnection.h"

namespace veltrane::services {

class DataSnapRemoteServer : public dataset::RemoteServer {
public:
    // The connection must outlive this object.
    explicit DataSnapRemoteServer(remoting::TRODataSnapConnection& connection) : connection_(connection) {}

    dataset::GetRecordsReply getRecords(const dataset::GetRecordsRequest& request) override;
    dataset::ApplyUpdatesReply applyUpdates(const QString& providerName, const QByteArray& delta, int maxErrors) override;

private:
    remoting::TRODataSnapConnection& connection_;
};

}  // namespace veltrane::services
