// An audited bill is locked in every bill window the action list opens: the window's audited demo
// bill (or its newest bill, audited with 审核 first where the demo has none, and stored with 保存 where
// the window's 审核 leaves that to the user), worked by a user
// without the re-audit right: 删除 of the whole bill and 删除行 of a stored line are refused with the
// framework's texts, a cell typed into a line is refused or its 保存 sends nothing, and the database
// is the same after all of it (the modification time aside).
#include "bill_sweep.h"

#include "veltrane/core/helpers/msgbox.h"
#include "veltrane/framework/sheetforms/sheet_binder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <set>

using namespace veltrane;
using namespace veltrane::app::testing;

namespace {

// The record shown is a stored bill (not a new one the window started) and audited.
bool audited(dataset::ClientDataSet& master) {
    dataset::Field* f = master.findField(QStringLiteral("IsAudi"));
    return f && master.recordCount() > 0 && master.state() != dataset::DataSetState::Insert && f->asBoolean();
}

// Moves the window to its first audited bill; false when it has none.
bool moveToAuditedBill(framework::TFrmAncestorExCellMDEx& form) {
    dataset::ClientDataSet& master = *form.MasterDataSet;
    runHandler([&] { form.MoveMaster(0); });
    for (int n = 0; n < master.recordCount(); ++n) {
        if (audited(master)) return true;
        runHandler([&] { form.MoveMaster(2); });
    }
    return audited(master);
}

// The text of the last box with only an OK button since `from`.
QString lastRefusal(const Program& p, std::size_t from) {
    for (std::size_t i = p.boxes.shown.size(); i > from; --i)
        if (p.boxes.shown[i - 1].buttons == core::BoxButtons::Ok) return p.boxes.shown[i - 1].text;
    return QString();
}

TEST(AuditedLockedSweep, EveryBillWindowRefusesToDeleteOrChangeItsAuditedBill) {
    Program p;
    ASSERT_TRUE(p.loggedIn);
    const std::filesystem::path db = programDatabase();
    QStringList found, notAudited, noBill;
    int windows = 0, auditedHere = 0;
    ForEveryActionWindow(p, [&](const QString& action, QWidget* w) {
        framework::TFrmAncestorExCellMDEx* form = billFormOf(w);
        if (!form || !form->MasterDataSet || !form->MasterDataSet->active() || form->MasterDataSet->isEmpty()) return;
        dataset::ClientDataSet& master = *form->MasterDataSet;
        if (!master.findField(QStringLiteral("IsAudi"))) return;
        const QString where = action + QLatin1Char('/') + WindowClassOf(w);
        if (!moveToAuditedBill(*form)) {
            // the newest bill, audited with 审核 as the auditor does
            runHandler([&] { form->MoveMaster(3); });
            // a window that lists no stored bill (it started a new one) has none to audit
            if (master.recordCount() == 0) {
                noBill << where;
                return;
            }
            p.boxes.answers.clear();
            if (framework::ControlState* audit = form->Controls.find(QStringLiteral("btnAudi")); audit && audit->onClick)
                runHandler([&] { audit->onClick(); });
            settle();
            // a window whose 审核 marks the bill and leaves it to 保存 is saved as its user does
            if (audited(master) &&
                (master.state() != dataset::DataSetState::Browse || master.changeCount() > 0 || form->Sheet().HasChangedRows(true))) {
                p.boxes.answers.clear();
                runHandler([&] { form->BtnApplyClick(); });
                settle();
            }
            // an audit the save did not store leaves the bill pending, not audited
            if (!audited(master) || master.state() != dataset::DataSetState::Browse || master.changeCount() > 0) {
                notAudited << where;
                return;
            }
            ++auditedHere;
        }
        ++windows;
        settle();
        const QString bill = billName(*form);
        // the user holds every right of the window but the re-audit
        form->CanDel = form->CanEdit = form->CanSave = true;
        form->CanReAudit = false;
        form->SyncBinder();
        const TableRows before = readTables(db);
        framework::SheetBinder& sheet = form->Sheet();
        // a step the user confirms (every question answered with its first button, OK or Yes),
        // whose last message must be a refusal naming the audit
        auto refused = [&](const QString& step, const std::function<void()>& handler) {
            const std::size_t from = p.boxes.shown.size();
            p.boxes.answers.clear();
            runHandler(handler);
            settle();
            const QString said = lastRefusal(p, from);
            if (!said.contains(QStringLiteral("审核")))
                found << where + QStringLiteral(" bill ") + bill + QStringLiteral(": ") + step + QStringLiteral(" said \"") + said +
                             QLatin1Char('"');
        };
        // 删除: the whole bill
        refused(QStringLiteral("删除"), [&] { form->BtnDelClick(); });
        // 删除行: its first line, when it has a stored one
        sheet.LocateRecordEnd();
        const int line = sheet.FieldRow + 1;
        if (sheet.FieldRow > 0 && !sheet.RowKey(line).trimmed().isEmpty()) {
            sheet.CellEx().moveToCell(sheet.FieldBeginCol + 1, line);
            refused(QStringLiteral("删除行"), [&] { form->TlbtnDelRowClick(); });
            // a cell of the line typed into (a locked cell refuses it), then 保存
            for (const char* name : {"N_sMemo", "N_Memo", "N_Notes", "N_sName", "N_Total"})
                if (const int col = sheet.NameColumn(QString::fromLatin1(name)); col > 0) {
                    sheet.CellEx().commitEdit(col, line, QStringLiteral("7"));
                    break;
                }
            p.boxes.answers.clear();
            runHandler([&] { form->BtnApplyClick(); });
            settle();
        }
        const QStringList changes = tableChanges(before, readTables(db));
        if (!changes.isEmpty())
            found << where + QStringLiteral(" bill ") + bill + QStringLiteral(" changed:\n") + changes.mid(0, 12).join(QLatin1Char('\n'));
    });
    std::printf("audited is locked: %d bill windows with an audited bill (%d audited by the sweep), %d with no stored bill:\n%s\n", windows,
                auditedHere, static_cast<int>(noBill.size()), qPrintable(noBill.join(QLatin1Char('\n'))));
    // every bill window of the action list has a stored bill: 28 show an audited demo bill, 40 have
    // their newest bill audited here
    EXPECT_EQ(windows, 68);
    EXPECT_EQ(auditedHere, 40);
    EXPECT_EQ(noBill.size(), 0);
    EXPECT_TRUE(found.isEmpty()) << "audited bills not locked:\n" << found.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(notAudited.isEmpty()) << "bill windows without a bill their 审核 and 保存 audit:\n"
                                      << notAudited.join(QLatin1Char('\n')).toStdString();
}

}  // namespace
