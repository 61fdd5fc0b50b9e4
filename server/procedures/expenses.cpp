// Procedures of the expense windows:
// - MoveDJToZJ 'ComID','ProjID','MachID',kind: an expense bill (kind 5: other expenses, invoices and
//   cheques, wherever the bill is kept) is handed over to the fund records as paid: one payment
//   voucher (Fina001/Fina0011, keyed "ZJ" + the bill's key, OperMachID the bill's key) with a payment
//   line per expense line, and the lines' HavePay set to their amounts. A bill is handed over once:
//   while its fund record exists a second hand-over is refused and writes nothing. The button is the
//   bill window's add right: a client caller needs the add, edit or delete right on one of the
//   expense windows ("其它发生费用", "发票信息", "支票信息"), or to be an administrator.
#include "areas.h"
#include "veltrane/server/guard.h"

#include <array>

namespace veltrane::server::procedures {
namespace {

struct BillTables {
    const char* head;
    const char* lines;
};

// The tables a bill of kind 5 may live in, searched in this order.
constexpr std::array<BillTables, 3> kExpenseTables{{{"Oper004", "Oper0041"}, {"FP001", "FP0011"}, {"ZP001", "ZP0011"}}};

std::vector<ResultSet> moveDJToZJ(ProcedureCall& call) {
    if (call.args.size() != 4) throw SqlError("MoveDJToZJ: 4 arguments expected, " + std::to_string(call.args.size()) + " given");
    const std::string com = call.text(0), proj = call.text(1), mach = call.text(2);
    const std::int64_t kind = call.integer(3);
    if (kind != 5) throw SqlError("MoveDJToZJ: 单据类别[" + std::to_string(kind) + "]不能转入资金单");
    if (com.empty() || mach.empty()) throw SqlError("MoveDJToZJ: company and bill are required");
    if (const Caller* caller = currentCaller(); caller && !caller->admin) {
        const auto& rights = caller->writeRights;
        if (!rights.count("其它发生费用") && !rights.count("发票信息") && !rights.count("支票信息"))
            throw SqlError("MoveDJToZJ: 没有转入资金单的权限");
    }

    const BillTables* found = nullptr;
    for (const BillTables& t : kExpenseTables) {
        const ResultSet r = queryBound(call.db, std::string("SELECT count(*) FROM ") + t.head + " WHERE MachID = ?1 AND ComID = ?2",
                                       {Value(mach), Value(com)});
        if (valueInteger(r.rows[0][0]) > 0) {
            found = &t;
            break;
        }
    }
    if (!found) throw SqlError("MoveDJToZJ: 单据[" + mach + "]不存在");

    const std::string fundId = "ZJ" + mach;
    const ResultSet existing = queryBound(call.db, "SELECT count(*) FROM Fina001 WHERE MachID = ?1 OR OperMachID = ?2",
                                          {Value(fundId), Value(mach)});
    if (valueInteger(existing.rows[0][0]) > 0) throw SqlError("MoveDJToZJ: 该单据已列入资金已支付，不能重复转入");

    const std::string head = found->head, lines = found->lines;
    const ResultSet amounts = queryBound(call.db, "SELECT count(*) FROM " + lines + " WHERE MachID = ?1 AND ifnull(TotalMoney, 0) <> 0",
                                         {Value(mach)});
    if (valueInteger(amounts.rows[0][0]) == 0) throw SqlError("MoveDJToZJ: 单据没有金额");

    // The voucher stays in the bill's own project (a sub-project's bill stays there); the caller's
    // project only has to be the bill's project group.
    execBound(
        call.db,
        "INSERT INTO Fina001 (MachID, ComID, ProjID, BillNO, CredenceType, JSTYPE, JSYear, JSMonth, JSDay, JSDate, CGComID, CGComName, "
        "ContractID, ContractNO, OperType, OperaterID, UpdateTime, IsAudi, IsHZ, OperMachID, sMemo) "
        "SELECT ?1, ComID, ifnull(ProjID, ?3), BillNO, '付款', '费用', JSYear, JSMonth, CAST(strftime('%d', JSDate) AS INTEGER), JSDate, "
        "CGComID, CGComName, ContractID, ContractNO, 0, OperaterID, datetime('now', 'localtime'), 0, ifnull(IsHZ, 0), ?2, "
        "'其它费用转入' FROM " +
            head + " WHERE MachID = ?2",
        {Value(fundId), Value(mach), Value(proj)});
    execBound(call.db,
              "INSERT INTO Fina0011 (MachID, PKID, ComID, ProjID, CostID, CostName, Quote, ReceiptMoney, PayMoney, TotalMoney, Direction, "
              "JSType, OperType, OperMachID, ContractID, JSYear, JSMonth, JSDate, CGComID, CGComName, BillNO, UpdateTime) "
              "SELECT ?1, ?1 || '-' || l.rowid, l.ComID, ifnull(l.ProjID, h.ProjID), l.CostID, l.sName, ifnull(l.Quote, l.sName), 0, "
              "l.TotalMoney, l.TotalMoney, '贷', '收支', 0, ?2, l.ContractID, h.JSYear, h.JSMonth, h.JSDate, h.CGComID, h.CGComName, "
              "h.BillNO, datetime('now', 'localtime') "
              "FROM " +
                  lines + " l JOIN " + head + " h ON h.MachID = l.MachID WHERE l.MachID = ?2 AND ifnull(l.TotalMoney, 0) <> 0",
              {Value(fundId), Value(mach)});
    execBound(call.db, "UPDATE " + lines + " SET HavePay = TotalMoney WHERE MachID = ?1", {Value(mach)});
    return {};
}

}  // namespace

void registerExpenseProcedures(ProcedureRegistry& registry) { registry.add("MoveDJToZJ", moveDJToZJ); }

}  // namespace veltrane::server::procedures
