// Editing a bound sheet: row deletes with their refusals, range deletes, saving (a failed save
// leaves everything as it was), required fields, the template's server procedures, the close
// question, keys and sizing.
#include "binder_support.h"

#include "veltrane/core/helpers/errors.h"

#include <gtest/gtest.h>

using namespace veltrane;
using namespace veltrane::framework;
using namespace veltrane::framework::test;
using dataset::DataType;
using dataset::FieldDef;
using dataset::UpdateKind;

namespace {

FieldDef boolField(const char* name) {
    FieldDef d;
    d.name = QString::fromLatin1(name);
    d.type = DataType::Boolean;
    return d;
}

// The fixture's detail with the lock and the other audit fields, shown again.
struct DeleteFixture : BillFixture {
    ClientDataSet lines;
    ApplyServer linesServer;
    DeleteFixture() {
        auto defs = samples::sampleDetailFields();
        for (const char* f : {"IsLock", "IsAudi1", "IsAudi2", "IsAudi3"}) defs.push_back(boolField(f));
        lines.setRemoteServer(&linesServer);
        fill(
            lines, defs,
            {{{"PKID", "L1"}, {"MaterialName", "甲"}}, {{"PKID", "L2"}, {"MaterialName", "乙"}}, {{"PKID", "L3"}, {"MaterialName", "丙"}}});
        binder->MainDataSet = binder->DetailDataSet = binder->DSMasterDataSet = &lines;
        binder->ShowDetailRows(lines, kStateBrowse);
    }
    void setFlag(const char* key, const char* field) {
        ASSERT_TRUE(lines.locate(QStringLiteral("PKID"), QString::fromLatin1(key)));
        lines.edit();
        lines.fieldByName(QString::fromLatin1(field)).setAsBoolean(true);
        lines.post();
        lines.mergeChangeLog();
    }
    QStringList keys() {
        QStringList out;
        for (lines.first(); !lines.eof(); lines.next()) out << lines.fieldByName(QStringLiteral("PKID")).asString();
        return out;
    }
    QRgb colour(int r) { return ga().model().style(5, r, 0).backColor; }
};

}  // namespace

// ------------------------------------------------------------------------------------------------
// deleting one row

struct RefusalCase {
    const char* name;
    const char* flag;  // field set true on L2
    bool canDel;
    const char* box;  // expected warning; empty: silent abort
};

std::ostream& operator<<(std::ostream& os, const RefusalCase& c) { return os << c.name; }

class DeleteRefusals : public testing::TestWithParam<RefusalCase> {};

TEST_P(DeleteRefusals, LeaveTheRowAndTheRecord) {
    const RefusalCase& c = GetParam();
    DeleteFixture f;
    if (*c.flag) f.setFlag("L2", c.flag);
    f.binder->Rights.CanDel = c.canDel;
    f.ga().moveToCell(5, f.row(2));
    EXPECT_THROW(f.binder->DeleteCurrentRow(), core::SilentAbort);
    if (*c.box) {
        ASSERT_EQ(f.boxes.shown.size(), 1u);
        EXPECT_EQ(f.boxes.last().text, QString::fromUtf8(c.box));
    } else {
        EXPECT_TRUE(f.boxes.shown.empty());
    }
    EXPECT_EQ(f.keys(), (QStringList{"L1", "L2", "L3"}));
    EXPECT_TRUE(f.linesServer.deltas.empty());
    EXPECT_EQ(f.binder->RowKey(f.row(2)), QStringLiteral("L2"));
}

INSTANTIATE_TEST_SUITE_P(Rows, DeleteRefusals,
                         testing::Values(RefusalCase{"NoDeleteRight", "", false,
                                                     "系统提示：当前数据处于锁定或者您尚未获得授权，不能删除数据!"},
                                         RefusalCase{"Audited", "IsAudi", true, "数据已经审核,不能删除已经审核的数据!"},
                                         RefusalCase{"AuditedLevel1", "IsAudi1", true, "数据已经审核,不能删除已经审核的数据!"},
                                         RefusalCase{"AuditedLevel2", "IsAudi2", true, "数据已经审核,不能删除已经审核的数据!"},
                                         RefusalCase{"Locked", "IsLock", true, ""}),
                         [](const testing::TestParamInfo<RefusalCase>& info) { return std::string(info.param.name); });

TEST(DeleteRow, TheLastRowOfTheAreaIsNeverDeleted) {
    DeleteFixture f;
    SheetBinder& b = *f.binder;
    f.ga().deleteRows(f.row(2), b.LastRecordRow - f.row(2) + 1, 0);  // one row left
    f.ga().moveToCell(5, f.row(1));
    EXPECT_THROW(b.DeleteCurrentRow(), core::SilentAbort);
    EXPECT_EQ(f.boxes.last().text, QStringLiteral("为保证计算正确，不能删除最后的一行！"));
    EXPECT_EQ(b.LastRecordRow, f.row(1));
}

TEST(DeleteRow, AThirdLevelAuditDoesNotRefuseAndTheConfirmedRowGoes) {
    DeleteFixture f;
    f.setFlag("L2", "IsAudi3");
    f.ga().moveToCell(5, f.row(2));
    const int lastBefore = f.binder->LastRecordRow;
    f.binder->DeleteCurrentRow();
    // the message library's question number 3 was asked, then the delete reached the server at once
    ASSERT_EQ(f.boxes.shown.size(), 1u);
    EXPECT_EQ(f.keys(), (QStringList{"L1", "L3"}));
    ASSERT_EQ(f.linesServer.deltas.size(), 1u);
    EXPECT_EQ(f.linesServer.lastChanges()[0].kind, UpdateKind::Delete);
    EXPECT_EQ(f.lines.changeCount(), 0);
    EXPECT_EQ(f.binder->LastRecordRow, lastBefore - 1);
    EXPECT_EQ(f.binder->RowKey(f.row(2)), QStringLiteral("L3"));
    // after a stored delete the after-save procedure ran
    ASSERT_EQ(f.sql.execs.size(), 1u);
    EXPECT_TRUE(f.sql.execs[0].startsWith(QStringLiteral("Exec AfterSaveLogicProc ")));
}

TEST(DeleteRow, AnsweringNoPaintsTheRowWhiteAgain) {
    DeleteFixture f;
    f.boxes.answers = {core::IDCANCEL};
    f.ga().moveToCell(5, f.row(1));
    EXPECT_THROW(f.binder->DeleteCurrentRow(), core::SilentAbort);
    EXPECT_EQ(f.colour(f.row(1)), kRowPlainColor);
    EXPECT_EQ(f.keys().size(), 3);
}

TEST(DeleteRow, UnsavedRowsAskOnlyWhenUsed) {
    DeleteFixture f;
    f.ga().moveToCell(5, f.row(4));  // unused row: no question
    f.binder->DeleteCurrentRow();
    EXPECT_TRUE(f.boxes.shown.empty());
    f.type(5, f.row(4), QStringLiteral("新"));  // now "dsInsert"
    f.binder->DeleteCurrentRow();
    EXPECT_EQ(f.boxes.shown.size(), 1u);
    EXPECT_TRUE(f.linesServer.deltas.empty());
    // outside the record area nothing is deleted
    const int rows = f.ga().rowCount(0);
    f.ga().moveToCell(5, 2);
    f.binder->DeleteCurrentRow();
    EXPECT_EQ(f.ga().rowCount(0), rows);
}

TEST(DeleteRow, AServerRefusalKeepsTheRow) {
    DeleteFixture f;
    f.linesServer.refuseWith = QStringLiteral("记录已被引用");
    f.ga().moveToCell(5, f.row(1));
    try {
        f.binder->DeleteCurrentRow();
        FAIL() << "no error";
    } catch (const core::Error& e) {
        EXPECT_EQ(e.message(), QStringLiteral("记录已被引用"));
    }
    EXPECT_EQ(f.binder->RowKey(f.row(1)), QStringLiteral("L1"));
    EXPECT_EQ(f.colour(f.row(1)), kRowPlainColor);
}

TEST(DeleteRow, TheLocalCopyExistsBeforeTheDelete) {
    DeleteFixture f;
    f.binder->Env.now = [] { return QDateTime(QDate(2024, 3, 3), QTime(14, 5, 9)); };
    const QString copy = f.path(QStringLiteral("tempFile/del20240303140509sample_bill.cll"));
    struct Watch : core::RecordingMessageBoxes {
        QString path;
        bool existed = false;
        int show(const core::BoxRequest& r) override {
            existed = QFileInfo::exists(path);
            return RecordingMessageBoxes::show(r);
        }
    } watch;
    watch.path = copy;
    f.ga().moveToCell(5, f.row(2));
    f.binder->BtnDelClick();
    EXPECT_TRUE(watch.existed);
    EXPECT_EQ(f.keys(), (QStringList{"L1", "L3"}));
    // the copy holds the sheet as it was before the delete, with its keys and states
    sheet::TCellGA copyGa;
    ASSERT_TRUE(copyGa.openFile(copy, f.binder->Env.templatePassword()).ok());
    EXPECT_EQ(copyGa.getCellString(1, f.row(2), 0), QStringLiteral("L2"));
    EXPECT_EQ(copyGa.getCellString(2, f.row(2), 0), kStateBrowse);
    EXPECT_FALSE(copyGa.openFile(copy, "wrong").ok());  // protected with the template password
}

// ------------------------------------------------------------------------------------------------
// deleting a range

TEST(DeleteRange, KeepsAuditedAndLockedRowsAndRemovesTheOthers) {
    DeleteFixture f;
    f.setFlag("L2", "IsAudi");
    f.type(5, f.row(4), QStringLiteral("新"));  // an unsaved row in the range
    f.select(f.row(1), f.row(4));
    f.binder->DeleteCurrentRow();
    EXPECT_EQ(f.keys(), (QStringList{"L2"}));
    ASSERT_EQ(f.linesServer.deltas.size(), 1u);  // one apply for the range
    EXPECT_EQ(f.linesServer.lastChanges().size(), 2u);
    EXPECT_EQ(f.binder->RowKey(f.row(1)), QStringLiteral("L2"));
    EXPECT_EQ(f.colour(f.row(1)), kRowPlainColor);
    EXPECT_EQ(f.state(f.row(2)), QString());
    EXPECT_EQ(f.binder->LastRecordRow, f.row(2));  // five rows less three removed
}

TEST(DeleteRange, AnythingButOkLeavesEveryRowWhiteAndTheDataUnchanged) {
    DeleteFixture f;
    f.boxes.answers = {core::IDCANCEL};
    f.select(f.row(1), f.row(3));
    f.binder->DeleteCurrentRow();  // no abort: the range delete just ends
    for (int n = 1; n <= 3; ++n) EXPECT_EQ(f.colour(f.row(n)), kRowPlainColor) << n;
    EXPECT_EQ(f.keys().size(), 3);
    EXPECT_TRUE(f.linesServer.deltas.empty());
}

TEST(DeleteRange, InAnAreaOfTwoRowsOnlyClearsTheRowsWithoutRecord) {
    DeleteFixture f;
    SheetBinder& b = *f.binder;
    f.ga().deleteRows(f.row(3), b.LastRecordRow - f.row(3) + 1, 0);  // rows L1, L2 left
    b.ShowByName = true;
    f.ga().setCellString(1, f.row(2), 0, QString());  // row 2 has no stored record any more
    f.ga().setCellString(2, f.row(2), 0, kStateInsert);
    f.select(f.row(1), f.row(2));
    b.DeleteCurrentRow();
    EXPECT_EQ(b.LastRecordRow - b.FieldRow, 2);  // both rows stay
    EXPECT_EQ(f.state(f.row(2)), QString());     // the unsaved one was cleared
    EXPECT_EQ(f.cell("N_MaterialName", f.row(2)), QString());
    EXPECT_EQ(f.state(f.row(1)), QString());  // the stored one was deleted and cleared
    EXPECT_EQ(f.keys(), (QStringList{"L2", "L3"}));
}

TEST(DeleteRange, AServerRefusalKeepsTheStoredRows) {
    DeleteFixture f;
    f.linesServer.refuseWith = QStringLiteral("拒绝");
    f.type(5, f.row(4), QStringLiteral("新"));
    f.select(f.row(3), f.row(4));
    EXPECT_THROW(f.binder->DeleteCurrentRow(), core::Error);
    EXPECT_EQ(f.binder->RowKey(f.row(3)), QStringLiteral("L3"));  // the server kept it: so does the sheet
    EXPECT_EQ(f.colour(f.row(3)), kRowPlainColor);
    EXPECT_EQ(f.state(f.row(4)), QString());  // the unsaved row is gone
}

// ------------------------------------------------------------------------------------------------
// detail rows of bills

TEST(DeleteDetailRow, WithATableNameDeletesOnTheServerByAid) {
    DeleteFixture f;
    auto defs = samples::sampleDetailFields();
    FieldDef aid;
    aid.name = QStringLiteral("AID");
    aid.type = DataType::Integer;
    defs.push_back(aid);
    ClientDataSet rows;
    fill(rows, defs, {{{"PKID", "A1"}, {"AID", 41}, {"MaterialName", "甲"}}, {{"PKID", "A2"}, {"AID", 42}, {"MaterialName", "乙"}}});
    f.binder->DetailDataSet = &rows;
    f.binder->ShowDetailRows(rows, kStateBrowse);
    f.ga().moveToCell(5, f.row(2));
    f.binder->DeleteDetailRow(QStringLiteral("SampleBillDetail"));
    ASSERT_EQ(f.sql.execs.size(), 2u);  // the row's delete, then the bill's after-save procedure
    EXPECT_EQ(f.sql.execs[0], QStringLiteral("delete SampleBillDetail where AID=42"));
    EXPECT_TRUE(f.sql.execs[1].startsWith(QStringLiteral("Exec AfterSaveLogicProc "))) << f.sql.execs[1].toStdString();
    EXPECT_EQ(rows.recordCount(), 1);
    EXPECT_EQ(rows.changeCount(), 0);
    EXPECT_EQ(f.binder->RowKey(f.row(2)), QString());
}

// The stored line is deleted, then the bill's after-save procedure is refused: the sheet drops the
// line and the header is applied again (its total without the line) before the refusal is shown.
TEST(DeleteDetailRow, ARefusedAfterSaveStepStillLeavesTheSheetAndHeaderWithoutTheLine) {
    struct CountingBinder : SheetBinder {
        using SheetBinder::SheetBinder;
        int headerApplied = 0;
        void AfterDetailRowDelete() override { ++headerApplied; }
    };
    CountingBinder* binder = nullptr;
    BillFixture f([&](const ModuleContext& context) {
        auto own = std::make_unique<CountingBinder>(context);
        binder = own.get();
        return own;
    });
    f.binder->MainDataSet = &f.master;
    f.show();
    f.sql.onExec = [](const QString& sql) {
        if (sql.startsWith(QStringLiteral("Exec AfterSaveLogicProc "))) throw core::Error(QStringLiteral("您没有这项操作的权限！"));
    };
    f.ga().moveToCell(5, f.row(1));
    EXPECT_THROW(f.binder->DeleteDetailRow(), core::Error);
    ASSERT_EQ(f.detailServer.deltas.size(), 1u);  // the line's delete reached the server
    EXPECT_EQ(f.detail.recordCount(), 2);
    EXPECT_EQ(f.binder->RowKey(f.row(1)), QStringLiteral("D2"));
    EXPECT_EQ(f.binder->RowKey(f.row(2)), QStringLiteral("D3"));
    EXPECT_EQ(binder->headerApplied, 1);
}

// A bill audited in its header alone (its lines carry no audit flag of their own, or one left
// false): 删除行 of a stored line is refused as the bill's delete is, and the line stays.
TEST(DeleteDetailRow, ALineOfAnAuditedBillIsRefused) {
    BillFixture f;
    f.master.edit();
    f.master.fieldByName(QStringLiteral("IsAudi")).setAsBoolean(true);
    f.master.post();
    f.master.mergeChangeLog();
    f.binder->MainDataSet = &f.master;
    f.binder->DetailDataSet = &f.detail;
    f.binder->ShowDetailRows(f.detail, kStateBrowse);
    const int count = f.detail.recordCount();
    f.ga().moveToCell(5, f.row(1));
    EXPECT_THROW(f.binder->DeleteDetailRow(), core::SilentAbort);
    ASSERT_EQ(f.boxes.shown.size(), 1u);
    EXPECT_EQ(f.boxes.last().text, QStringLiteral("数据已经审核,不能删除已经审核的数据!"));
    EXPECT_EQ(f.detail.recordCount(), count);
    EXPECT_TRUE(f.detailServer.deltas.empty());
    EXPECT_EQ(f.binder->RowKey(f.row(1)), QStringLiteral("D1"));
}

// ------------------------------------------------------------------------------------------------
// saving

TEST(Save, ASaveThatSucceedsSaysSoOnlyAfterTheServerTookIt) {
    BillFixture f;
    f.show();
    std::size_t boxesAtApply = 99;
    f.detailServer.refuseWith.clear();
    struct Counter : dataset::RemoteServer {
        ApplyServer& inner;
        core::RecordingMessageBoxes& boxes;
        std::size_t& at;
        Counter(ApplyServer& i, core::RecordingMessageBoxes& b, std::size_t& a) : inner(i), boxes(b), at(a) {}
        dataset::GetRecordsReply getRecords(const dataset::GetRecordsRequest& r) override { return inner.getRecords(r); }
        dataset::ApplyUpdatesReply applyUpdates(const QString& p, const QByteArray& d, int m) override {
            at = boxes.shown.size();
            return inner.applyUpdates(p, d, m);
        }
    } counter(f.detailServer, f.boxes, boxesAtApply);
    f.detail.setRemoteServer(&counter);
    f.type(f.col("N_Total"), f.row(1), QStringLiteral("4"));
    f.type(f.col("N_MaterialName"), f.row(4), QStringLiteral("碎石"));
    ASSERT_TRUE(f.binder->BtnApplyClick());
    EXPECT_EQ(boxesAtApply, 0u);
    ASSERT_EQ(f.boxes.shown.size(), 1u);
    EXPECT_EQ(f.boxes.last().text, QStringLiteral("保存成功！"));
    auto changes = f.detailServer.lastChanges();
    ASSERT_EQ(changes.size(), 2u);
    // every row shown again from the dataset, as saved
    for (int n = 1; n <= 4; ++n) EXPECT_EQ(f.state(f.row(n)), kStateBrowse) << n;
    EXPECT_EQ(f.ga().getCellDouble(f.col("N_Total"), f.row(1), 0), 4);
    EXPECT_EQ(f.detail.changeCount(), 0);
    // and the after-save procedure ran
    EXPECT_TRUE(f.sql.execs.join(QLatin1Char('\n')).contains(QStringLiteral("Exec AfterSaveLogicProc")));
}

struct FailCase {
    const char* name;
    bool refuse;  // the server refuses the rows (else the call fails)
};

class SaveFailure : public testing::TestWithParam<FailCase> {};

TEST_P(SaveFailure, LeavesTheSheetAndTheDataSetAsTheyWere) {
    BillFixture f;
    f.show();
    f.type(f.col("N_Total"), f.row(1), QStringLiteral("4"));
    f.type(f.col("N_MaterialName"), f.row(4), QStringLiteral("碎石"));
    if (GetParam().refuse) f.detailServer.refuseWith = QStringLiteral("Violation of PRIMARY KEY");
    else f.detailServer.throwWith = QStringLiteral("网络忙或掉线,无法连接服务器，请稍候再试!");
    if (GetParam().refuse) {
        EXPECT_FALSE(f.binder->BtnApplyClick());
        ASSERT_EQ(f.boxes.shown.size(), 1u);
        EXPECT_EQ(f.boxes.last().text, QStringLiteral("-----保存失败-------！"));
    } else {
        EXPECT_THROW(f.binder->BtnApplyClick(), core::Error);
        EXPECT_TRUE(f.boxes.shown.empty());
    }
    // the dataset: nothing pending, values as loaded
    EXPECT_EQ(f.detail.changeCount(), 0);
    EXPECT_EQ(f.detail.recordCount(), 3);
    ASSERT_TRUE(f.detail.locate(QStringLiteral("PKID"), QStringLiteral("D1")));
    EXPECT_EQ(f.detail.fieldByName(QStringLiteral("Total")).asFloat(), 2.5);
    // the sheet: the edits and their row states, so that the next save sends them again
    EXPECT_EQ(f.state(f.row(1)), kStateEdit);
    EXPECT_EQ(f.state(f.row(4)), kStateInsert);
    EXPECT_EQ(f.ga().getCellDouble(f.col("N_Total"), f.row(1), 0), 4);
    EXPECT_EQ(f.cell("N_MaterialName", f.row(4)), QStringLiteral("碎石"));
    EXPECT_FALSE(f.sql.execs.join(QLatin1Char('\n')).contains(QStringLiteral("AfterSaveLogicProc")));
    // the next save sends them again
    f.detailServer.refuseWith.clear();
    f.detailServer.throwWith.reset();
    f.boxes.shown.clear();
    ASSERT_TRUE(f.binder->BtnApplyClick());
    EXPECT_EQ(f.detailServer.lastChanges().size(), 2u);
}

INSTANTIATE_TEST_SUITE_P(Server, SaveFailure, testing::Values(FailCase{"RowsRefused", true}, FailCase{"CallFailed", false}),
                         [](const testing::TestParamInfo<FailCase>& info) { return std::string(info.param.name); });

TEST(Save, ARequiredDetailFieldStopsTheSaveAtItsCell) {
    BillFixture f;
    f.show();
    f.detail.beforePost = [&](ClientDataSet& ds) { f.binder->StampRecord(ds); };
    f.type(f.col("N_Total"), f.row(4), QStringLiteral("12"));  // a new row without material
    EXPECT_THROW(f.binder->BtnApplyClick(), core::SilentAbort);
    ASSERT_EQ(f.boxes.shown.size(), 1u);
    EXPECT_EQ(f.boxes.last().text, QStringLiteral("系统提示：[材料名称] 不能为空，请检查并且输入！"));
    EXPECT_EQ(f.ga().currentRow(), f.row(4));
    EXPECT_EQ(f.ga().currentCol(), f.col("N_MaterialName"));
    EXPECT_EQ(f.detail.recordCount(), 3);
    EXPECT_EQ(f.detail.changeCount(), 0);
    EXPECT_TRUE(f.detailServer.deltas.empty());
}

TEST(Save, ARequiredMasterFieldMovesToItsCell) {
    BillFixture f;
    f.show();
    f.master.edit();
    f.master.fieldByName(QStringLiteral("CGComName")).clear();
    EXPECT_THROW(f.binder->StampRecord(f.master), core::SilentAbort);
    EXPECT_EQ(f.boxes.last().text, QStringLiteral("系统提示：[供应单位] 不能为空，请检查并且输入！"));
    int c = 0, r = 0;
    f.binder->LocateName(QStringLiteral("M_CGComName"), &c, &r);
    EXPECT_EQ(f.ga().currentRow(), r);
    EXPECT_EQ(f.ga().currentCol(), c);
}

// ------------------------------------------------------------------------------------------------
// the template's server procedures

TEST(CheckProcs, TheCallsAsTheTemplateNamesThem) {
    BillFixture f;
    f.show();
    SheetBinder& b = *f.binder;
    EXPECT_EQ(b.CheckProcSql(), QStringList{QStringLiteral("Exec ChkLogicProc '01','01001G','M1','RK-001','RK-001', '一号库房',1")});
    EXPECT_EQ(b.AfterSaveProcSql(), QStringLiteral("Exec AfterSaveLogicProc '01','01001G','M1','RK-001','RK-001', '一号库房',1"));
    // the row check takes A and B from the detail record and C and D from the row's cells
    f.detail.first();
    EXPECT_EQ(b.RowCheckProcSql(f.row(1)), QStringLiteral("Exec ChkLogicProc '01','01001G','螺纹钢','吨','2.50', '4120.00',2"));
}

TEST(CheckProcs, AnEmptyTypeCellLeavesTheCallEndingInAComma) {
    BillFixture f;
    f.show();
    SheetBinder& b = *f.binder;
    b.SetNamedCell(QStringLiteral("sys_ChkLogicProcRowType"), QString());
    f.detail.first();
    EXPECT_EQ(b.RowCheckProcSql(f.row(1)), QStringLiteral("Exec ChkLogicProc '01','01001G','螺纹钢','吨','2.50', '4120.00',"));
    b.SetNamedCell(QStringLiteral("sys_ChkLogicProcType"), QString());
    EXPECT_TRUE(b.CheckProcSql().value(0).endsWith(QStringLiteral("'一号库房',")));
}

TEST(CheckProcs, TypedTextWithQuotesStaysOneValue) {
    BillFixture f;
    f.show();
    SheetBinder& b = *f.binder;
    b.SetNamedCell(QStringLiteral("M_BillNo"), QStringLiteral("RK-'01',1;drop table SampleBill --"));
    b.SetNamedCell(QStringLiteral("sys_ChkLogicProcType"), QStringLiteral("1;delete base001"));
    EXPECT_EQ(b.CheckProcSql().value(0),
              QStringLiteral("Exec ChkLogicProc '01','01001G','M1','RK-001','RK-''01'',1;drop table SampleBill --', "
                             "'一号库房','1;delete base001'"));
}

TEST(CheckProcs, AServerErrorStopsTheCheckBeforeSave) {
    BillFixture f;
    f.show();
    f.sql.onQuery = [](ClientDataSet&, const QString& sql) {
        if (sql.startsWith(QStringLiteral("Exec ChkLogicProc"))) throw core::Error(QStringLiteral("单据编号[RK-001]已经存在!"));
    };
    EXPECT_THROW(f.binder->CheckBeforeSave(), core::Error);
    // a template without settings cells runs nothing
    SheetBinder bare(f.context);
    EXPECT_TRUE(bare.CheckProcSql().isEmpty());
    EXPECT_TRUE(bare.AfterSaveProcSql().isEmpty());
}

// ------------------------------------------------------------------------------------------------
// closing, keys, sizing, rows

TEST(Close, AnInsertRowAsksAndYesSavesAndKeepsTheWindow) {
    BillFixture f;
    f.show();
    f.type(f.col("N_MaterialName"), f.row(4), QStringLiteral("碎石"));
    f.boxes.answers = {core::IDYES};
    EXPECT_EQ(f.binder->FormClose(), SheetBinder::CloseAction::Keep);
    EXPECT_EQ(f.detailServer.deltas.size(), 1u);
    EXPECT_EQ(f.state(f.row(4)), kStateBrowse);

    f.type(f.col("N_MaterialName"), f.row(5), QStringLiteral("碎石"));
    f.boxes.answers = {core::IDCANCEL};
    EXPECT_THROW(f.binder->FormClose(), core::SilentAbort);
    f.boxes.answers = {core::IDNO};
    EXPECT_EQ(f.binder->FormClose(), SheetBinder::CloseAction::Close);
    // without the edit and add rights the window closes without asking
    f.boxes.shown.clear();
    f.binder->Rights.CanEdit = f.binder->Rights.CanAdd = false;
    EXPECT_EQ(f.binder->FormClose(), SheetBinder::CloseAction::Close);
    EXPECT_TRUE(f.boxes.shown.empty());
}

TEST(Keys, CutIsDroppedCopyPasteUseTheWindowsClipAndDeleteMarksTheRow) {
    BillFixture f;
    f.show();
    TCellGA& ga = f.ga();
    ga.moveToCell(f.col("N_TheType"), f.row(1));
    EXPECT_FALSE(ga.keyDown(Qt::Key_X, Qt::ControlModifier));
    EXPECT_FALSE(ga.keyDown(Qt::Key_C, Qt::ControlModifier));
    EXPECT_EQ(f.binder->ClipValue, QStringLiteral("HRB400"));
    ga.moveToCell(f.col("N_TheType"), f.row(3));
    EXPECT_FALSE(ga.keyDown(Qt::Key_V, Qt::ControlModifier));
    EXPECT_EQ(f.cell("N_TheType", f.row(3)), QStringLiteral("HRB400"));
    EXPECT_EQ(f.state(f.row(3)), kStateEdit);
    ga.moveToCell(f.col("N_Memo"), f.row(2));
    EXPECT_TRUE(ga.keyDown(Qt::Key_Delete, {}));
    EXPECT_EQ(f.state(f.row(2)), kStateEdit);
    // a paste into a number cell gives a number; a read-only cell refuses it
    f.binder->ClipValue = QStringLiteral("12.5");
    ga.moveToCell(f.col("N_Total"), f.row(1));
    f.binder->btnPasteClick();
    EXPECT_EQ(ga.getCellDouble(f.col("N_Total"), f.row(1), 0), 12.5);
    ga.moveToCell(f.col("N_Money"), f.row(1));
    f.binder->btnPasteClick();
    EXPECT_NE(ga.getCellDouble(f.col("N_Money"), f.row(1), 0), 12.5);
}

// Delete on a selection of several lines empties the cell of each: every one of them is saved with
// it (only the line of the current cell was, so the others showed empty and kept their values).
TEST(Keys, DeleteOnSeveralLinesMarksEachLineItEmpties) {
    BillFixture f;
    f.show();
    TCellGA& ga = f.ga();
    const int type = f.col("N_TheType");
    ga.moveToCell(type, f.row(1));
    ga.setSelection(type, f.row(1), type, f.row(3));
    EXPECT_TRUE(ga.keyDown(Qt::Key_Delete, {}));
    for (int n : {1, 2, 3}) {
        EXPECT_EQ(f.cell("N_TheType", f.row(n)), QString()) << n;
        EXPECT_EQ(f.state(f.row(n)), kStateEdit) << n;
    }
}

TEST(Sizing, KeyColumnsAndTheRowsAroundTheFieldRowKeepTheirSize) {
    BillFixture f;
    for (int c : {1, 2, 3}) EXPECT_FALSE(f.ga().allowSizeCol(c)) << c;
    EXPECT_TRUE(f.ga().allowSizeCol(5));
    for (int r : {4, 5, 6}) EXPECT_FALSE(f.ga().allowSizeRow(r)) << r;
    EXPECT_TRUE(f.ga().allowSizeRow(7));
}

// A window whose lines form a tree counts only some rows in the total row (a level row already
// holds the sum of the rows below it): a row it leaves out changes no total, whatever is typed in it.
TEST(RowOps, TheTotalRowSumsOnlyTheRowsTheWindowCounts) {
    BillFixture f;
    SheetBinder& b = *f.binder;
    const int money = f.col("N_Money");
    // the amount's total as the binder fills it (the template's own sum taken away)
    b.LocateRecordEnd();
    f.ga().setFormula(money, b.RecordEndRow, 0, QString());
    b.CountsInTotals = [&f](int row) { return row != f.row(3); };
    f.show();
    b.LocateRecordEnd();
    // 2.5 × 4120 and 10 × 465; the third line's 30 × 138 left out
    EXPECT_EQ(f.ga().getCellDouble(money, b.RecordEndRow, 0), 10300 + 4650);
    f.type(f.col("N_Total"), f.row(3), QStringLiteral("50"));
    EXPECT_EQ(f.ga().getCellDouble(money, f.row(3), 0), 50 * 138);
    EXPECT_EQ(f.ga().getCellDouble(money, b.RecordEndRow, 0), 10300 + 4650);
    f.type(f.col("N_Total"), f.row(1), QStringLiteral("4"));
    EXPECT_EQ(f.ga().getCellDouble(money, b.RecordEndRow, 0), 4 * 4120 + 4650);
}

// A row that is itself a sum (a report's "小计", "总  计") never counts in the total row, whatever
// amount it shows; the other lines still do.
TEST(RowOps, TheTotalRowLeavesOutSubtotalAndTotalRows) {
    BillFixture f;
    f.detail.first();
    f.detail.next();
    f.detail.edit();
    f.detail.fieldByName(QStringLiteral("MaterialName")).setAsString(QStringLiteral("小计"));
    f.detail.post();
    f.detail.next();
    f.detail.edit();
    f.detail.fieldByName(QStringLiteral("MaterialName")).setAsString(QStringLiteral("总  计"));
    f.detail.post();
    SheetBinder& b = *f.binder;
    const int money = f.col("N_Money");
    b.LocateRecordEnd();
    f.ga().setFormula(money, b.RecordEndRow, 0, QString());
    f.show();
    b.LocateRecordEnd();
    EXPECT_TRUE(b.IsTotalRow(f.row(2)));
    EXPECT_TRUE(b.IsTotalRow(f.row(3)));
    EXPECT_FALSE(b.IsTotalRow(f.row(1)));
    EXPECT_EQ(f.ga().getCellDouble(money, b.RecordEndRow, 0), 10300);
}

TEST(RowOps, AddAndInsertRows) {
    BillFixture f;
    f.show();
    SheetBinder& b = *f.binder;
    const int last = b.LastRecordRow;
    b.AddRecordRow();
    EXPECT_EQ(b.LastRecordRow, last + 1);
    EXPECT_EQ(f.ga().getRowHeight(1, b.LastRecordRow, 0), 28);
    // the totals follow the new row
    f.type(f.col("N_Total"), b.LastRecordRow, QStringLiteral("100"));
    EXPECT_EQ(f.ga().getCellDouble(f.col("N_Total"), b.RecordEndRow, 0), 2.5 + 10 + 30 + 100);
    f.ga().moveToCell(5, f.row(2));
    b.InsertCurrentRow();
    EXPECT_EQ(b.LastRecordRow, last + 2);
    EXPECT_EQ(b.RowKey(f.row(3)), QStringLiteral("D2"));
    EXPECT_FALSE(f.ga().getFormula(f.col("N_Money"), f.row(2), 0).isEmpty());  // row formula filled
    f.ga().moveToCell(5, 2);                                                   // outside the area
    b.InsertCurrentRow();
    EXPECT_EQ(b.LastRecordRow, last + 2);
}
