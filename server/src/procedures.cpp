/*
 * Keeps stored procedures as C++ functions, looked up by name without regard to letter case, and
 * runs them for SQL callers. GetQryData is one name shared by many functions, which a numeric code
 * in its last argument tells apart. A call passes through callProcedure, which finds the function,
 * checks the company named in the first argument and then runs it in a transaction. The bound
 * helpers at the end run SQL with parameters.
 */
#include "veltrane/server/procedures.h"

#include "../procedures/areas.h"
#include "veltrane/server/companies.h"
#include "veltrane/server/query.h"

#include <sqlite3.h>

#include <stdexcept>

namespace veltrane::server {

std::string ProcedureCall::text(std::size_t i) const { return i < args.size() ? valueText(args[i]) : std::string(); }

// A missing or NULL argument reads as 0, so a procedure can't tell it from a real 0. Text that is
// no number raises SqlError, which counts arguments from 1: a bad args[1] is reported as argument
// 2.
std::int64_t ProcedureCall::integer(std::size_t i) const {
    if (i >= args.size() || isNull(args[i])) return 0;
    try {
        return valueInteger(args[i]);
    } catch (const std::invalid_argument&) {
        throw SqlError(name + ": argument " + std::to_string(i + 1) + " ('" + valueText(args[i]) + "') is not a number");
    }
}

// The lower-cased name is the key, while the spelling first given is kept beside it for names()
// and the error text.
void ProcedureRegistry::add(std::string name, Procedure fn) {
    std::string key = lowerAscii(name);
    if (const auto it = procs_.find(key); it != procs_.end())
        throw std::logic_error("procedure '" + name + "' is registered twice (first as '" + it->second.first +
                               "'): a procedure has one owner");
    procs_.emplace(std::move(key), std::pair{std::move(name), std::move(fn)});
}

const Procedure* ProcedureRegistry::find(std::string_view name) const {
    auto it = procs_.find(lowerAscii(name));
    return it == procs_.end() ? nullptr : &it->second.second;
}

std::vector<std::string> ProcedureRegistry::names() const {
    std::vector<std::string> out;
    for (const auto& entry : procs_) out.push_back(entry.second.first);
    return out;
}

// The first code added also registers the GetQryData dispatcher; later codes find it present and
// only extend the table.
void ProcedureRegistry::addQueryCode(std::int64_t code, Procedure fn) {
    if (!queryCodes_.emplace(code, std::move(fn)).second)
        throw std::logic_error("GetQryData code " + std::to_string(code) + " is registered twice: a query code has one owner");
    if (!find("GetQryData")) {
        add("GetQryData", [](ProcedureCall& call) -> std::vector<ResultSet> {
            if (call.args.empty()) throw SqlError("GetQryData: the query code is missing");
            std::int64_t code = call.integer(call.args.size() - 1);
            // The registry is reached through the call's database, not a captured this:
            // builtinProcedures fills a local registry and returns it by value, so a captured
            // pointer could dangle.
            const Procedure* fn = call.db.procedures().findQueryCode(code);
            if (!fn) throw SqlError("GetQryData: query code " + std::to_string(code) + " is not supported");
            return (*fn)(call);
        });
    }
}

const Procedure* ProcedureRegistry::findQueryCode(std::int64_t code) const {
    auto it = queryCodes_.find(code);
    return it == queryCodes_.end() ? nullptr : &it->second;
}

const ProcedureRegistry& builtinProcedures() {
    // Built once, on the first call. A name or code registered twice throws logic_error here.
    static const ProcedureRegistry registry = [] {
        ProcedureRegistry r;
        procedures::registerProjectProcedures(r);
        procedures::registerSheetProcedures(r);
        procedures::registerNoticeProcedures(r);
        procedures::registerTransferProcedures(r);
        procedures::registerTipProcedures(r);
        procedures::registerBoqProcedures(r);
        procedures::registerMaterialProcedures(r);
        procedures::registerLiftProcedures(r);
        procedures::registerFlowProcedures(r);
        procedures::registerCostControlProcedures(r);
        procedures::registerSettlementProcedures(r);
        procedures::registerFinanceProcedures(r);
        procedures::registerAttendanceProcedures(r);
        procedures::registerExpenseProcedures(r);
        return r;
    }();
    return registry;
}

std::vector<ResultSet> callProcedure(Database& db, std::string_view name, const std::vector<Value>& args) {
    const Procedure* fn = db.procedures().find(name);
    if (!fn) throw SqlError("Could not find stored procedure '" + std::string(name) + "'.");
    ProcedureCall call{db, std::string(name), args};
    // The company of nearly every procedure is its first argument: a caller who does not see every
    // company names one of his own. The project trees (GetQryData 97-99) answer about the caller's
    // own company whichever they are given.
    const bool callersTree = equalsNoCase(name, "GetQryData") && !args.empty() &&
                             (valueText(args.back()) == "97" || valueText(args.back()) == "98" || valueText(args.back()) == "99");
    // Runs before the transaction opens, so a refused call starts no work.
    if (!args.empty() && !callersTree) requireVisibleNamedCompany(db, valueText(args[0]), name);
    return inTransaction(db, [&] { return (*fn)(call); });
}

ResultSet queryBound(Database& db, std::string_view sqliteSql, const std::vector<Value>& params) {
    Statement st(db.handle(), sqliteSql);
    // SQLite numbers parameters from 1, so params[0] fills ?1.
    for (std::size_t i = 0; i < params.size(); ++i) st.bind(static_cast<int>(i) + 1, params[i]);
    return readResultSet(db, st);
}

std::int64_t execBound(Database& db, std::string_view sqliteSql, const std::vector<Value>& params) {
    Statement st(db.handle(), sqliteSql);
    for (std::size_t i = 0; i < params.size(); ++i) st.bind(static_cast<int>(i) + 1, params[i]);
    while (st.step()) {
    }
    // Counts rows the statement changed itself, not those changed by triggers.
    return sqlite3_changes64(db.handle());
}

}  // namespace veltrane::server
