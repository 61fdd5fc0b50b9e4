#pragma once
// Helpers of the procedure tests: single values of a query and the named columns of result rows.
#include "veltrane/server/query.h"

#include <string>
#include <vector>

namespace veltrane::server::test {

inline std::int64_t count(Database& db, const std::string& sql) { return std::get<std::int64_t>(lookupValue(db, sql)); }

// A number of a result (-1 for NULL).
inline double number(const Value& v) {
    if (const auto* i = std::get_if<std::int64_t>(&v)) return static_cast<double>(*i);
    if (isNull(v)) return -1;
    return std::get<double>(v);
}

// The named columns of each row joined by "|" ("-" for NULL).
inline std::vector<std::string> rows(const ResultSet& rs, std::initializer_list<const char*> columns) {
    std::vector<std::string> out;
    for (std::size_t r = 0; r < rs.rows.size(); ++r) {
        std::string line;
        bool first = true;
        for (const char* c : columns) {
            if (!first) line += '|';
            first = false;
            const Value& v = rs.at(r, c);
            line += isNull(v) ? std::string("-") : valueText(v);
        }
        out.push_back(line);
    }
    return out;
}

}  // namespace veltrane::server::test
