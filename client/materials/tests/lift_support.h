#pragma once
// Helpers of the lift window tests in process: the stock fixture (forms in FormList, the demo
// database) with the batched provider reads and the server's clock, the descriptor of each lift
// action, and the rows of a sheet by state.

#include "lift_rows.h"
#include "stock_support.h"
#include "veltrane/materials/lift_windows.h"
#include "veltrane/server/packets.h"
#include "veltrane/server/query.h"

namespace veltrane::materials::test {

struct LiftFixture : StockFixture {
    int batches = 0;
    QDateTime serverNow = QDateTime(QDate(2024, 3, 27), QTime(12, 0));

    LiftFixture() {
        calls.batch = [this, run = calls.batch](framework::BatchService via, const std::vector<framework::ProviderSql>& items) {
            ++batches;
            return run(via, items);
        };
        calls.serverTime = [this] { return serverNow; };
        // a text of several statements runs as one batch, as the server's ExecSQL does
        env.execSql = [this](const QString& text) {
            execs << text;
            server::executeSql(*server.db, text.toStdString(), server::StatementLimit::Batch);
        };
        installEnvironment();
        session.Record().LabourBillID.clear();
        session.Record().SubcontractID.clear();
        session.Record().ContractTypeFilter.clear();
    }

    // The descriptor of a lift action.
    static void lift(const char* caption, const char* form, const char* master, const char* detail = "", const char* theType = "",
                     const char* sqlVar = "") {
        descriptor(theType, form, caption);
        services::TRunVarStruct& r = core::RunVars();
        r.MasterTableName = os::toGbk(QString::fromLatin1(master));
        r.DetailTableName = os::toGbk(QString::fromLatin1(detail));
        r.SqlVar = os::toGbk(QString::fromLatin1(sqlVar));
    }
    static void planWindow() { lift("电梯维保计划", "DT电梯维保计划.cll", "plan005"); }
    static void executionWindow() { lift("电梯维保统计", "DT电梯维保记录.cll", "plan005"); }
    static void performanceWindow() { lift("维保月度绩效", "HR员工绩效表.cll", "HR001", "", "1", " "); }
    static void recordWindow() { lift("电梯维保记录", "WB电梯维保.cll", "WB003", "WB0031", "1"); }
    static void reportWindow() { lift("电梯维保报告", "WB电梯维保作业.cll", "WB002", "WB0021", "1"); }
    static void settlementWindow() { lift("电梯安装暂结", "FB分包暂结单HT.cll", "oper108", "oper1081", "1"); }
};

}  // namespace veltrane::materials::test
