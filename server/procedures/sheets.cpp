// Procedures of the sheet windows: the template's check procedure ChkLogicProc, run before a bill
// is saved (once per check cell) and for every line read, and the after-save procedure
// AfterSaveLogicProc. Both take the company, the project, two field values (A, B), two cell texts
// (C, D) and a kind; what each kind checks or does is the server's. The kinds here serve the
// sample bill (tables SampleBill and SampleBillDetail); other kinds pass.
#include "areas.h"

#include <cmath>
#include <cstdlib>

namespace veltrane::server::procedures {
namespace {

constexpr std::size_t kArgs = 7;

void checkArguments(const ProcedureCall& call) {
    if (call.args.size() != kArgs)
        throw SqlError(call.name + ": " + std::to_string(kArgs) + " arguments expected, " + std::to_string(call.args.size()) + " given");
}

// A text that is a number other than 0.
bool nonZeroNumber(const std::string& text) {
    const char* b = text.c_str();
    while (*b == ' ') ++b;
    if (!*b) return false;
    char* end = nullptr;
    const double v = std::strtod(b, &end);
    while (end && *end == ' ') ++end;
    return end && !*end && std::isfinite(v) && v != 0;
}

// ChkLogicProc 'ComID','ProjID','A','B','C','D',kind
//   kind 1, a bill header: A its key, B its number: the number must not belong to another bill of
//           the project ("单据编号[B]已经存在!");
//   kind 2, a line: A the material, C the quantity typed: a number other than 0
//           ("[A] 数量不能为空或为零!").
std::vector<ResultSet> chkLogicProc(ProcedureCall& call) {
    checkArguments(call);
    const std::string com = call.text(0), proj = call.text(1), a = call.text(2), b = call.text(3), c = call.text(4);
    switch (call.integer(6)) {
        case 1: {
            ResultSet other = queryBound(call.db,
                                         "SELECT count(*) FROM SampleBill WHERE ComID = ?1 AND ProjID = ?2 AND BillNo = ?3 "
                                         "AND PKID <> ?4",
                                         {com, proj, b, a});
            if (valueInteger(other.rows.at(0).at(0)) > 0) throw SqlError("单据编号[" + b + "]已经存在!");
            break;
        }
        case 2:
            if (!nonZeroNumber(c)) throw SqlError("[" + a + "] 数量不能为空或为零!");
            break;
        default:
            break;
    }
    return {queryBound(call.db, "SELECT 1 AS Result")};
}

// AfterSaveLogicProc 'ComID','ProjID','A','B','C','D',kind
//   kind 1, a bill header: A its key: the header's TotalMoney becomes the sum of its lines' Money.
std::vector<ResultSet> afterSaveLogicProc(ProcedureCall& call) {
    checkArguments(call);
    if (call.integer(6) == 1)
        execBound(call.db,
                  "UPDATE SampleBill SET TotalMoney = (SELECT round(ifnull(sum(Money), 0), 2) FROM SampleBillDetail "
                  "WHERE MasterID = ?1) WHERE PKID = ?1",
                  {call.text(2)});
    return {};
}

}  // namespace

void registerSheetProcedures(ProcedureRegistry& registry) {
    registry.add("ChkLogicProc", chkLogicProc);
    registry.add("AfterSaveLogicProc", afterSaveLogicProc);
}

}  // namespace veltrane::server::procedures
