#include "veltrane/server/numbering.h"

#include "veltrane/server/procedures.h"

#include "internal.h"

#include <algorithm>
#include <cctype>
#include <functional>
#include <string_view>

namespace veltrane::server {
namespace {

// Where the bills numbered by a sequence keep their numbers: the numbers of a company's and
// project's bills of the kind (?1 the company, ?2 the project). A sequence row may be younger than
// the bills (demo rows, a database kept from before the sequences ran per company and project), so
// its next number is taken above the highest number stored.
struct StoredNumbers {
    std::string_view kind;  // the numbering kind (GetID), or the end of a GetIDEx type after the project id
    std::string_view sql;
};

constexpr std::string_view kVariationSheets =
    "SELECT BillNO FROM BG001 WHERE ComID = ?1 AND ProjID = ?2 AND BillNO LIKE 'BGL.%' "
    "UNION ALL SELECT BillNO FROM bg002 WHERE ComID = ?1 AND ProjID = ?2 AND BillNO LIKE 'BGL.%'";

constexpr StoredNumbers kDocumentKinds[] = {
    // stock bills by their type
    {"材料入库", "SELECT BillNO FROM Oper002 WHERE ComID = ?1 AND ProjID = ?2 AND OperType = 0"},
    {"材料出库", "SELECT BillNO FROM Oper002 WHERE ComID = ?1 AND ProjID = ?2 AND OperType = 1"},
    {"直进直出", "SELECT BillNO FROM Oper002 WHERE ComID = ?1 AND ProjID = ?2 AND OperType = 2"},
    {"CLCZLIST", "SELECT BillNO FROM Oper002 WHERE ComID = ?1 AND ProjID = ?2 AND OperType = 2"},
    {"材料调拨", "SELECT BillNO FROM Oper002 WHERE ComID = ?1 AND ProjID = ?2 AND OperType = 3"},
    {"周材租赁", "SELECT BillNO FROM Oper002 WHERE ComID = ?1 AND ProjID = ?2 AND OperType = 4"},
    {"周材还租", "SELECT BillNO FROM Oper002 WHERE ComID = ?1 AND ProjID = ?2 AND OperType = 5"},
    {"周材月结", "SELECT BillNO FROM Oper002 WHERE ComID = ?1 AND ProjID = ?2 AND OperType = 6"},
    {"周材摊销", "SELECT BillNO FROM Oper002 WHERE ComID = ?1 AND ProjID = ?2 AND OperType = 7"},
    {"材料验收", "SELECT BillNO FROM Oper020 WHERE ComID = ?1 AND ProjID = ?2"},
    // equipment hire and purchase
    {"机械临设租赁", "SELECT BillNO FROM Oper003 WHERE ComID = ?1 AND ProjID = ?2 AND OperType = 0"},
    {"SBCGLIST", "SELECT BillNO FROM Oper003 WHERE ComID = ?1 AND ProjID = ?2 AND OperType = 2"},
    // vouchers and expenses
    // the receipt and payment vouchers, kept as such or booked against a contract, share their numbers
    {"财务收付凭证", "SELECT BillNO FROM Fina001 WHERE ComID = ?1 AND ProjID = ?2"},
    {"合同收支记账", "SELECT BillNO FROM Fina001 WHERE ComID = ?1 AND ProjID = ?2"},
    {"其它发生费用", "SELECT BillNO FROM Oper004 WHERE ComID = ?1 AND ProjID = ?2"},
    // the variation sheets share the project's "BGL." numbers
    {"变更工程量", kVariationSheets},
    {"材料变更", kVariationSheets},
    {"变更材料", kVariationSheets},
    {"变更人工费", kVariationSheets},
    {"其他变更", kVariationSheets},
};

// GetIDEx types named by what comes before the kind (?2): the project id, or the company and project ids.
constexpr StoredNumbers kProjectTypes[] = {
    {"BGQZNB", "SELECT BillNO FROM bg002 WHERE ProjID = ?2 AND BillNO LIKE 'BGX.%'"},          // works variations
    {"SBZLHZLIST", "SELECT BillNO FROM Oper003 WHERE ComID || ProjID = ?2 AND OperType = 1"},  // equipment hire settlements
};

// The bounds of a number (docs/protocol.md): its digits, the sequence's name, the stored text
// before and after the digits. What a caller names or a stored row holds beyond them is refused
// before anything is allocated or written.
constexpr std::int64_t kMostDigits = 18;
constexpr std::size_t kMostNameBytes = 200;
constexpr std::size_t kMostAffixBytes = 50;
constexpr std::int64_t kLargestNumber = 999'999'999'999'999'999;  // kMostDigits nines

void requireWidth(std::int64_t width, const std::string& name, const char* what) {
    if (width > kMostDigits)
        throw SqlError("The numbering sequence '" + name.substr(0, kMostNameBytes) + "': " + what + " " + std::to_string(width) +
                       " is above the most of " + std::to_string(kMostDigits) + " digits.");
}

void requireName(const std::string& name) {
    if (name.empty()) throw SqlError("a numbering sequence needs a name");
    if (name.size() > kMostNameBytes)
        throw SqlError("A numbering sequence's name holds at most " + std::to_string(kMostNameBytes) + " bytes (" +
                       std::to_string(name.size()) + " given).");
}

// The number a stored bill number ends in ("NO.005", "红字NO.005": 5); 0 for none.
std::int64_t trailingNumber(const std::string& text) {
    std::size_t end = text.size();
    std::size_t begin = end;
    while (begin > 0 && std::isdigit(static_cast<unsigned char>(text[begin - 1]))) --begin;
    if (begin == end || end - begin > 18) return 0;
    return std::stoll(text.substr(begin, end - begin));
}

std::int64_t highestStored(Database& db, std::string_view sql, const std::string& comId, const std::string& projId) {
    std::int64_t highest = 0;
    for (const auto& row : queryBound(db, sql, {comId, projId}).rows)
        if (!row.empty() && !isNull(row[0])) highest = std::max(highest, trailingNumber(valueText(row[0])));
    return highest;
}

// A sequence is its row of Sys006, found by name alone (the name is unique). comId and projId are
// written beside the name of a new row. `stored` is the highest number of the sequence's bills
// already stored: the number issued lies above it.
std::string issue(Database& db, const std::string& comId, const std::string& projId, const std::string& name, int defaultLength,
                  int fillLength, const std::function<std::int64_t()>& stored = {}) {
    requireName(name);
    requireWidth(defaultLength, name, "the width");
    requireWidth(fillLength, name, "the width");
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
            requireWidth(length, name, "the stored width");
            if (head.size() > kMostAffixBytes || tail.size() > kMostAffixBytes)
                throw SqlError("The numbering sequence '" + name + "': the stored text before or after its digits is longer than " +
                               std::to_string(kMostAffixBytes) + " bytes.");
        }
        if (stored) cur = std::max(cur, stored());
        if (cur > kLargestNumber || step > kLargestNumber - std::max<std::int64_t>(cur, 0) || begin > kLargestNumber)
            throw SqlError("The numbering sequence '" + name + "' has reached the largest number of " + std::to_string(kMostDigits) +
                           " digits.");
        std::int64_t next = cur < std::max<std::int64_t>(begin, 1) ? std::max<std::int64_t>(begin, 1) : cur + step;
        if (end > 0 && next > end)
            throw SqlError(refusalText("编号规则[" + name + "]的编号已经用到终止号" + std::to_string(end) + "，请在编号设置中调整！",
                                       "The numbering sequence '" + name + "' has reached its end number " + std::to_string(end) + "."));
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
    requireName(documentSequenceName(comId, projId, kind));
    std::function<std::int64_t()> stored;
    for (const StoredNumbers& k : kDocumentKinds)
        if (k.kind == kind) stored = [&db, &comId, &projId, sql = k.sql] { return highestStored(db, sql, comId, projId); };
    return issue(db, comId, projId, documentSequenceName(comId, projId, kind), 3, 0, stored);
}

std::string nextNumber(Database& db, const std::string& type, int defaultLength, int fillLength) {
    std::function<std::int64_t()> stored;
    for (const StoredNumbers& k : kProjectTypes)
        if (type.size() > k.kind.size() && std::string_view(type).substr(type.size() - k.kind.size()) == k.kind)
            stored = [&db, projId = type.substr(0, type.size() - k.kind.size()), sql = k.sql] {
                return highestStored(db, sql, std::string(), projId);
            };
    return issue(db, "", "", type, defaultLength, fillLength, stored);
}

}  // namespace veltrane::server
