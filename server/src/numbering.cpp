#include "veltrane/server/numbering.h"

#include "veltrane/server/procedures.h"

namespace veltrane::server {
namespace {

// A sequence is its row of Sys006, found by name alone (the name is unique). comId and projId are
// written beside the name of a new row.
std::string issue(Database& db, const std::string& comId, const std::string& projId, const std::string& name, int defaultLength,
                  int fillLength) {
    if (name.empty()) throw SqlError("a numbering sequence needs a name");
    return inTransaction(db, [&] {
        ResultSet row = queryBound(db, "SELECT CurID, BeginID, iStep, MLength, EndID, BegBZ, EndBZ FROM Sys006 WHERE sName = ?1", {name});
        std::int64_t cur = 0, begin = 1, step = 1, end = 0;
        std::int64_t length = defaultLength > 0 ? defaultLength : 3;
        std::string head, tail;
        if (row.rows.empty()) {
            execBound(db,
                      "INSERT INTO Sys006 (sName, ComID, ProjID, BeginID, CurID, iStep, MLength, EndID, BegBZ, EndBZ) "
                      "VALUES (?1, ?2, ?3, 1, 0, 1, ?4, 0, '', '')",
                      {name, comId, projId, length});
        } else {
            const auto& r = row.rows.front();
            cur = isNull(r[0]) ? 0 : valueInteger(r[0]);
            begin = isNull(r[1]) ? 1 : valueInteger(r[1]);
            step = isNull(r[2]) || valueInteger(r[2]) < 1 ? 1 : valueInteger(r[2]);
            if (!isNull(r[3]) && valueInteger(r[3]) > 0) length = valueInteger(r[3]);
            end = isNull(r[4]) ? 0 : valueInteger(r[4]);
            head = valueText(r[5]);
            tail = valueText(r[6]);
        }
        std::int64_t next = cur < std::max<std::int64_t>(begin, 1) ? std::max<std::int64_t>(begin, 1) : cur + step;
        if (end > 0 && next > end)
            throw SqlError("The numbering sequence '" + name + "' has reached its end number " + std::to_string(end) + ".");
        execBound(db, "UPDATE Sys006 SET CurID = ?2 WHERE sName = ?1", {name, next});
        std::string digits = std::to_string(next);
        std::size_t width = static_cast<std::size_t>(fillLength > 0 ? fillLength : length);
        if (digits.size() < width) digits.insert(0, width - digits.size(), '0');
        return head + digits + tail;
    });
}

}  // namespace

std::string documentSequenceName(const std::string& comId, const std::string& projId, const std::string& kind) {
    return comId + projId + kind;
}

std::string nextDocumentNumber(Database& db, const std::string& comId, const std::string& projId, const std::string& kind) {
    if (kind.empty()) throw SqlError("a numbering sequence needs a name");
    return issue(db, comId, projId, documentSequenceName(comId, projId, kind), 3, 0);
}

std::string nextNumber(Database& db, const std::string& type, int defaultLength, int fillLength) {
    return issue(db, "", "", type, defaultLength, fillLength);
}

}  // namespace veltrane::server
