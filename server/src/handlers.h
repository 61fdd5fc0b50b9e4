#pragma once
// Shared pieces of the service handlers (internal to the server).

#include "veltrane/remoting/variant.h"
#include "veltrane/server/appserver.h"
#include "veltrane/server/database.h"
#include "veltrane/server/packets.h"
#include "veltrane/server/value.h"
#include "veltrane/services/server/dispatcher.h"

#include <QByteArray>
#include <QString>
#include <optional>
#include <string>
#include <string_view>

namespace veltrane::server::handlers {

namespace svc = veltrane::services::server;

// Texts of the client's String values are GBK; the database works in UTF-8.
std::string utf8(const QByteArray& gbk);
QByteArray gbk(std::string_view utf8);

// The session of the call, if there is one.
std::optional<Session> sessionOf(ServerContext& ctx, const svc::CallContext& call);

// A value of the database as a Variant: whole numbers as Integer (Int64 when they do not fit),
// floats as Double, dates (of a DATETIME column) as Date, texts as wide strings, bytes as a byte
// array, NULL as Null.
remoting::Variant toVariant(const Value& v, FieldKind kind);

// Raised for a refused save: the caller's changes stay pending.
class SaveError : public svc::ServiceError {
public:
    explicit SaveError(const std::string& message) : svc::ServiceError("ESaveError", message) {}
};

// The providers a service knows by name: the table its changes go to and the query it runs when
// the client sends no command text. Every other provider name runs the client's command text and
// writes to the table its packet names.
struct ProviderDef {
    std::string_view name;
    std::string_view table;
    std::string_view sql;  // empty: the client's command text is needed
};
const ProviderDef* findProvider(std::string_view name);
std::vector<std::string_view> providerNames();

// The query of a provider item: the client's SQL text, else the provider's own.
std::string providerSql(std::string_view provider, const std::string& clientSql);
// The table a provider's changes go to: the given one, else the provider's, else (empty) the packet's.
std::string providerTable(std::string_view provider, const std::string& given = {});

// Applies the changes of one change packet (read before; none for an empty packet) as part of an
// all-or-none save: any refused row raises SaveError, and the caller's transaction then rolls
// everything back.
void applyAllOrNone(Database& db, const std::optional<DeltaChanges>& changes);

void registerLogin(svc::ServiceDispatcher& d, ServerContext& ctx);
// May a user of that login restriction (sys001.EmpowerType, Secret, Secret2) log in from a machine
// that reports these machine code and mainboard id?
bool machineAllowed(const std::string& kind, const std::string& secret, const std::string& secret2, const std::string& ideSn,
                    const std::string& biosInfo);
// The provider requests of every provider service, and the batched reads and saves that several
// services share (handlers_providers.cpp).
void registerProviders(svc::ServiceDispatcher& d, ServerContext& ctx);
// One file per service for the rest of its methods: handlers_<service>.cpp.
void registerRsvrService(svc::ServiceDispatcher& d, ServerContext& ctx);
void registerSpService(svc::ServiceDispatcher& d, ServerContext& ctx);
void registerOperService(svc::ServiceDispatcher& d, ServerContext& ctx);
void registerDrsjService(svc::ServiceDispatcher& d, ServerContext& ctx);
// FileTransferService and the camera's FileTranService (handlers_files.cpp).
void registerFiles(svc::ServiceDispatcher& d, ServerContext& ctx);

// The approval flow rows of a change packet to FlowDocAudi, checked for the session's user
// (flow_rows.cpp).
void checkFlowRows(Database& db, const DeltaChanges& changes, const std::optional<Session>& session);

}  // namespace veltrane::server::handlers
