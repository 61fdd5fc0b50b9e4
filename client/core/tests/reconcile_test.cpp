/*
 * Tests the choice a user gets when the server refuses a changed row, first as a model without
 * widgets, then as the form that shows it. The model turns an error record into caption, message,
 * columns and filtered rows, and the form passes its check boxes, buttons and cell edits on to the
 * model. One sample record with a conflict serves both. The form tests need a running
 * QApplication, because they create widgets and enter a modal loop.
 */
#include "veltrane/core/helpers/reconcile.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTableWidget>
#include <QTimer>

#include <gtest/gtest.h>

using namespace veltrane::core;

namespace {

// Each field gives name, kind, new value, old value and conflicting value, in that order; nullopt
// means there is none. The four fields differ on purpose: MachID is unchanged, TotalMoney is
// changed and in conflict, Remark is only changed, FileBlob is changed and binary.
ReconcileErrorInfo modifyWithConflict() {
    ReconcileErrorInfo info;
    info.dataSetName = "CdsMaster";
    info.kind = UpdateKind::Modify;
    info.message = "Record Changed by another user";
    info.context = "Table: ht001";
    info.fields = {
        {"MachID", FieldValueKind::Plain, std::nullopt, QString("1$@GUID"), std::nullopt},
        {"TotalMoney", FieldValueKind::Plain, QString("1200.00"), QString("1000.00"), QString("1100.00")},
        {"Remark", FieldValueKind::Plain, QString("new"), QString("old"), std::nullopt},
        {"FileBlob", FieldValueKind::Binary, QString("x"), QString("y"), std::nullopt},
    };
    return info;
}

QStringList row(const ReconcileErrorModel& m, int r) {
    QStringList out;
    for (int c = 0; c < m.columnTitles().size(); ++c) out << m.cell(r, c);
    return out;
}

}  // namespace

TEST(ReconcileModel, ModifyWithConflict) {
    ReconcileErrorModel m(modifyWithConflict());
    EXPECT_EQ(m.caption(), QString::fromUtf8("提交服务器失败 - CdsMaster"));
    EXPECT_EQ(m.updateTypeText(), QString::fromUtf8("更新数据"));
    EXPECT_EQ(m.errorText(), QString::fromUtf8("数据被其它用户修改,需要重新读取,请刷新或重新打开窗口！\r\nTable: ht001"));
    EXPECT_EQ(m.columnTitles(), (QStringList{QString::fromUtf8("数据名称"), QString::fromUtf8("Modified 当前值"),
                                             QString::fromUtf8("冲突的数据"), QString::fromUtf8("原来的数据")}));
    // Conflicts only, at first.
    EXPECT_TRUE(m.conflictsOnly());
    ASSERT_EQ(m.rowCount(), 1);
    // The columns are not in the order of the record: the conflicting value 1100.00 stands before
    // the old value 1000.00.
    EXPECT_EQ(row(m, 0), (QStringList{"TotalMoney", "1200.00", "1100.00", "1000.00"}));

    m.setConflictsOnly(false);
    ASSERT_EQ(m.rowCount(), 4);
    EXPECT_EQ(row(m, 0), (QStringList{"MachID", QString::fromUtf8("数据没有改变"), QString::fromUtf8("数据没有改变"), "1$@GUID"}));
    EXPECT_EQ(row(m, 3), (QStringList{"FileBlob", "(Binary)", QString::fromUtf8("数据没有改变"), "(Binary)"}));
    // This drops MachID, which has no new value, so 3 of the 4 rows stay and TotalMoney moves up
    // to row 0. Row numbers count the visible rows, also in the setNewValue calls below.
    m.setChangedOnly(true);
    EXPECT_EQ(m.rowCount(), 3);
    EXPECT_EQ(m.cell(0, 0), "TotalMoney");

    EXPECT_EQ(m.actionTexts(), (QStringList{QString::fromUtf8("跳过"), QString::fromUtf8("取消"), QString::fromUtf8("重试"),
                                            QString::fromUtf8("刷新"), QString::fromUtf8("合并")}));
    EXPECT_EQ(m.action(), 0);
    EXPECT_FALSE(m.newValuesEditable());
    // While action 0 is chosen a new value is ignored without an error; action 2 opens the column
    // for edits.
    m.setNewValue(0, "9");
    EXPECT_EQ(m.cell(0, 1), "1200.00");
    m.setAction(2);
    EXPECT_TRUE(m.newValuesEditable());
    m.setNewValue(0, "9");
    EXPECT_EQ(m.cell(0, 1), "9");
    // Action 2 is still chosen here, yet the result is Abort: the choice does not reach the
    // result.
    EXPECT_EQ(m.result(), ReconcileAction::Abort);
}

TEST(ReconcileModel, InsertAndDeleteColumns) {
    ReconcileErrorInfo ins;
    ins.dataSetName = "Sys_Empower";
    ins.kind = UpdateKind::Insert;
    ins.message = "Violation of PRIMARY KEY constraint";
    ins.fields = {{"ObjectName", FieldValueKind::Plain, QString::fromUtf8("合同"), std::nullopt, std::nullopt}};
    ReconcileErrorModel mi(ins);
    EXPECT_EQ(mi.updateTypeText(), QString::fromUtf8("新增数据"));
    EXPECT_EQ(mi.columnTitles(), (QStringList{QString::fromUtf8("数据名称"), QString::fromUtf8("Inserted 当前值")}));
    EXPECT_EQ(mi.errorText(), QString::fromUtf8("数据录入重复(可能是编号或者名称)，请检查！"));
    // The filter starts off when no field has a conflict; switched on, it would hide the single
    // row.
    EXPECT_FALSE(mi.conflictsOnly());
    EXPECT_EQ(mi.actionTexts().size(), 3);

    // The copy keeps the data set name and the message, so kind and fields are what changes the
    // columns.
    ReconcileErrorInfo del = ins;
    del.kind = UpdateKind::Delete;
    del.fields = {{"ObjectName", FieldValueKind::Array, std::nullopt, QString("a"), std::nullopt}};
    ReconcileErrorModel md(del);
    EXPECT_EQ(md.updateTypeText(), QString::fromUtf8("删除数据"));
    EXPECT_EQ(md.columnTitles(), (QStringList{QString::fromUtf8("数据名称"), QString::fromUtf8("原来的数据")}));
    EXPECT_EQ(md.cell(0, 1), "(Array)");
    EXPECT_FALSE(md.hasNewValueColumn());
    md.setChangedOnly(true);  // no new-value column: the box does nothing
    EXPECT_EQ(md.rowCount(), 1);

    ReconcileErrorInfo empty = ins;
    empty.fields.clear();
    ReconcileErrorModel me(empty);
    // A record without fields shows one row with a notice in place of an empty grid.
    EXPECT_EQ(me.rowCount(), 1);
    EXPECT_EQ(me.cell(0, 0), QString::fromUtf8("没有记录"));
}

TEST(ReconcileForm, ShowsTheModelAndAnswersAbort) {
    TReconcileErrorForm form(modifyWithConflict());
    EXPECT_EQ(form.windowTitle(), QString::fromUtf8("提交服务器失败 - CdsMaster"));
    EXPECT_EQ(form.updateTypeLabel()->text(), QString::fromUtf8("更新数据"));
    EXPECT_TRUE(form.errorBox()->toPlainText().startsWith(QString::fromUtf8("数据被其它用户修改")));
    EXPECT_TRUE(form.conflictsOnlyBox()->isEnabled());
    EXPECT_TRUE(form.conflictsOnlyBox()->isChecked());
    EXPECT_TRUE(form.changedOnlyBox()->isEnabled());
    EXPECT_EQ(form.grid()->columnCount(), 4);
    EXPECT_EQ(form.grid()->rowCount(), 1);
    form.conflictsOnlyBox()->setChecked(false);
    EXPECT_EQ(form.grid()->rowCount(), 4);
    // With the filter off, row 1 is TotalMoney and column 1 its new value, which is locked until
    // the third button is chosen.
    EXPECT_FALSE(form.grid()->item(1, 1)->flags() & Qt::ItemIsEditable);
    ASSERT_EQ(form.actionButtons().size(), 5u);
    EXPECT_TRUE(form.actionButtons()[0]->isChecked());
    form.actionButtons()[2]->setChecked(true);  // "重试"
    EXPECT_TRUE(form.grid()->item(1, 1)->flags() & Qt::ItemIsEditable);
    // Text set in the grid must reach the model, which the next line reads.
    form.grid()->item(1, 1)->setText("1300.00");
    EXPECT_EQ(form.model().cell(1, 1), "1300.00");

    ReconcileErrorInfo info = modifyWithConflict();
    for (bool accept : {true, false}) {
        // The timer is set before ShowReconcileError blocks and fires inside its modal loop, where
        // it closes the dialog. Without it the test would hang. Closing by accept and by reject
        // must both give Abort.
        QTimer::singleShot(0, [accept] {
            auto* dlg = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(dlg, nullptr);
            accept ? dlg->accept() : dlg->reject();
        });
        EXPECT_EQ(ShowReconcileError(info), ReconcileAction::Abort);
    }
}
