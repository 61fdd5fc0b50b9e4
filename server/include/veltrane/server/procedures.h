#pragma once
// Stored procedures written in C++: "exec Name 'a','b',3" reaches the function registered under
// Name (letter case ignored) with the parsed arguments and the connection.

#include "veltrane/server/database.h"
#include "veltrane/server/value.h"

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace veltrane::server {

struct ProcedureCall {
    Database& db;
    std::string name;
    std::vector<Value> args;

    // Argument i as text / whole number; a missing argument reads as "" / 0.
    std::string text(std::size_t i) const;
    std::int64_t integer(std::size_t i) const;
};

using Procedure = std::function<std::vector<ResultSet>(ProcedureCall&)>;

class ProcedureRegistry {
public:
    // Registers a procedure; a name registered before (letter case ignored) is refused with
    // std::logic_error: every procedure has one owner.
    void add(std::string name, Procedure fn);
    const Procedure* find(std::string_view name) const;
    std::vector<std::string> names() const;

    // GetQryData is one procedure with many query codes (its last argument); each business area
    // adds the codes it answers (a code added twice is refused with std::logic_error). The code's
    // function gets the call with all its arguments.
    void addQueryCode(std::int64_t code, Procedure fn);
    const Procedure* findQueryCode(std::int64_t code) const;

private:
    std::map<std::string, std::pair<std::string, Procedure>> procs_;  // key: lower-case name
    std::map<std::int64_t, Procedure> queryCodes_;
};

// The registry with every procedure of server/procedures/, built on first use (a procedure or query
// code registered twice throws std::logic_error here; the server program builds it at start-up).
const ProcedureRegistry& builtinProcedures();

// Calls a procedure of the database's registry; throws SqlError for an unknown name. A
// procedure runs inside a transaction: what it wrote stays only when it returns normally.
std::vector<ResultSet> callProcedure(Database& db, std::string_view name, const std::vector<Value>& args);

// Building blocks for procedures: run SQLite text with bound parameters (no dialect) into a
// result set, or for its side effects.
ResultSet queryBound(Database& db, std::string_view sqliteSql, const std::vector<Value>& params = {});
std::int64_t execBound(Database& db, std::string_view sqliteSql, const std::vector<Value>& params = {});

}  // namespace veltrane::server
