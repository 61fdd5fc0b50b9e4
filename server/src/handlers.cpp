// The handlers every service shares, and the registration of all of them.

#include "handlers.h"

#include "veltrane/os/gbk.h"
#include "veltrane/remoting/types.h"
#include "veltrane/server/datetime.h"
#include "veltrane/server/packets.h"

#include <QDateTime>
#include <array>
#include <limits>

namespace veltrane::server {

namespace handlers {

namespace {

// Supplies the conversions and lookups that the service handlers share. On the way in, request
// text goes from GBK to UTF-8 and the call's client id leads to its session; on the way out,
// database values become Variants and text goes back to GBK. Provider requests resolve their query
// and target table against one constant table, where what the client or packet gives wins over the
// built-in entry. Saves pass through a helper that turns a refused row into an exception, so the
// caller's transaction decides what is kept.
bool ascii(std::string_view s) {
    for (char c : s)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

// Providers that the client names with a table of their own (the rest are generic and write to the
// table their packet names). A module adds its providers here.
constexpr std::array kProviders{
    ProviderDef{"DSP_SysComName", "base001", "select * from base001"},
    ProviderDef{"DSP_SysProjName", "base002", "select * from base002"},
    ProviderDef{"DSP_SysParams", "Sys090", "select * from Sys090"},
    ProviderDef{"DSP_Sys_User", "sys001", "select * from sys001"},
    ProviderDef{"DSP_SysUserRole", "Sys030", "select * from Sys030"},
    ProviderDef{"DSP_SysSerial", "Sys006", "select * from Sys006"},
    ProviderDef{"DSP_SysBaseInfo", "Sys007", "select * from Sys007"},
    ProviderDef{"sys_object", "Sys005", "select * from Sys005"},
    ProviderDef{"sys_role", "sys002", "select * from sys002"},
    ProviderDef{"sys_empower", "sys003", "select * from sys003"},
    ProviderDef{"Sys_UserEmpower", "sys004", "select * from sys004"},
    ProviderDef{"DSP_ProjManger", "sys020", "select * from sys020"},
    ProviderDef{"DSP_BudFieldMapping", "BudFieldMapping", "select * from BudFieldMapping where FldMapAttr=1"},
    ProviderDef{"DSP_CurSoftInfo", "CurSoftInfo", "select * from CurSoftInfo"},
    ProviderDef{"DSP_DownLoadFileLog", "DownLoadFileLog", "select * from DownLoadFileLog"},
    ProviderDef{"DSP_CGComName", "base004", "select * from base004"},
    ProviderDef{"DSP_ProjGroupName", "base005", "select * from base005"},
    ProviderDef{"DSP_ComClerkInfo", "Base006", "select * from Base006"},
    ProviderDef{"DSP_Base030", "base006zs", "select * from base006zs"},
    ProviderDef{"DSP_CostPlanDetail", "", ""},  // monthly attendance rows, stock and target rows: the packet names its table
    // Wage sheets by default; the variation windows open the same provider names on their bill
    // tables (bg002, BG001, BG0011), so a change packet names its table.
    ProviderDef{"DSP_BG001", "", "select * from gz001"},
    ProviderDef{"DSP_BG0011", "", "select * from gz0011"},
    ProviderDef{"DSP_FlowStep", "flowStep", "select * from flowStep"},
    ProviderDef{"DSP_FlowStepPerson", "", ""},  // flow persons, contract executors, maintenance workers: the packet names its table
    ProviderDef{"DSP_Log001", "Log001", "select * from Log001"},
    ProviderDef{"DSP_MsgInfo", "", ""},
    ProviderDef{"DSP_FileCtl", "", ""},
    ProviderDef{"DSP_SysProjNameTree", "", ""},
    ProviderDef{"DSP_PickData", "", ""},
    ProviderDef{"DSP_QryLookup", "", ""},
    ProviderDef{"DSP_LookUpPwr", "", ""},
    ProviderDef{"qryexec", "", ""},
};

}  // namespace

// Pure ASCII has the same bytes in both encodings, so it is copied without conversion. Testing for
// bytes from 0x80 up is enough to find GBK characters: the second byte of a pair may look like
// ASCII, but the first never does. For example, D6 D0 becomes E4 B8 AD.
std::string utf8(const QByteArray& gbk) {
    const std::string_view v(gbk.constData(), static_cast<std::size_t>(gbk.size()));
    return ascii(v) ? std::string(v) : os::gbkToUtf8(v);
}

QByteArray gbk(std::string_view utf8) {
    if (ascii(utf8)) return QByteArray(utf8.data(), static_cast<qsizetype>(utf8.size()));
    const std::string g = os::utf8ToGbk(utf8);
    return QByteArray(g.data(), static_cast<qsizetype>(g.size()));
}

// Empty when no session is found under the call's client id; the file handlers then serve
// downloads from the update list only.
std::optional<Session> sessionOf(ServerContext& ctx, const svc::CallContext& call) { return ctx.sessions.find(call.clientId); }

remoting::Variant toVariant(const Value& v, FieldKind kind) {
    using remoting::Variant;
    // NULL has to leave here, because the std::get at the end throws for a value that holds no
    // Blob.
    if (isNull(v)) return Variant::null();
    if (auto* i = std::get_if<std::int64_t>(&v)) {
        // Both limits are inclusive: 2147483647 still goes out as Integer, 2147483648 as Int64.
        if (*i >= std::numeric_limits<std::int32_t>::min() && *i <= std::numeric_limits<std::int32_t>::max())
            return Variant::fromInteger(static_cast<std::int32_t>(*i));
        return Variant::fromInt64(*i);
    }
    if (auto* d = std::get_if<double>(&v)) return Variant::fromDouble(*d);
    if (auto* s = std::get_if<std::string>(&v)) {
        // The column kind matters for texts only. A date text that does not parse falls through
        // and is sent as a wide string instead of failing the whole result.
        if (kind == FieldKind::DateTime || kind == FieldKind::Date)
            if (auto dt = parseDateTime(*s)) return Variant::fromDate(remoting::toDateTime(*dt));
        return Variant::fromWideString(QString::fromStdString(*s));
    }
    const Blob& b = std::get<Blob>(v);
    return Variant::fromBytes(QByteArray(reinterpret_cast<const char*>(b.data()), static_cast<qsizetype>(b.size())));
}

// Ignores case, so "dsp_flowstep" finds DSP_FlowStep. The pointer leads into the constant table
// and stays valid for the whole run; null means the name is not listed.
const ProviderDef* findProvider(std::string_view name) {
    for (const ProviderDef& p : kProviders)
        if (equalsNoCase(p.name, name)) return &p;
    return nullptr;
}

std::vector<std::string_view> providerNames() {
    std::vector<std::string_view> out;
    for (const ProviderDef& p : kProviders) out.push_back(p.name);
    return out;
}

std::string providerSql(std::string_view provider, const std::string& clientSql) {
    // A command of blanks and line breaks counts as none; any other text is returned unchanged,
    // outer blanks included.
    if (clientSql.find_first_not_of(" \t\r\n") != std::string::npos) return clientSql;
    const ProviderDef* p = findProvider(provider);
    // A listed provider without a query, such as DSP_MsgInfo, fails just like an unknown name.
    if (!p || p->sql.empty())
        throw svc::ServiceError("EProviderError", "The provider '" + std::string(provider) + "' has no command text.");
    return std::string(p->sql);
}

std::string providerTable(std::string_view provider, const std::string& given) {
    if (!given.empty()) return given;
    const ProviderDef* p = findProvider(provider);
    // An empty result does not tell an unknown provider from a listed one without a table, such as
    // DSP_BG001.
    return p ? std::string(p->table) : std::string();
}

// Opens no transaction itself, so call it inside one and let SaveError leave that scope; catching
// it and committing would break the all-or-none rule.
void applyAllOrNone(Database& db, const std::optional<DeltaChanges>& changes) {
    if (!changes) return;
    const ApplyOutcome r = applyDeltaChanges(db, *changes, 0, /*callerUndoes=*/true);
    if (r.errorCount > 0) throw SaveError(r.firstError);
}

}  // namespace handlers

// Handlers keep a reference to the context, not a copy, so it must outlive the dispatcher's last
// call.
void registerHandlers(services::server::ServiceDispatcher& dispatcher, ServerContext& context) {
    handlers::registerLogin(dispatcher, context);
    handlers::registerProviders(dispatcher, context);
    handlers::registerRsvrService(dispatcher, context);
    handlers::registerSpService(dispatcher, context);
    handlers::registerOperService(dispatcher, context);
    handlers::registerDrsjService(dispatcher, context);
    handlers::registerFiles(dispatcher, context);
}

}  // namespace veltrane::server
