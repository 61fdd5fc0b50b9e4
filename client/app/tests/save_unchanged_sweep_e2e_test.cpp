// Saving a bill nobody changed changes nothing stored: every bill window the action list opens, as
// the demo administrator meets it, each of its demo bills moved to and saved with 保存 untouched; the
// whole database, every table, is the same before and after (the modification time aside).
#include "bill_sweep.h"

#include <gtest/gtest.h>

#include <cstdio>

using namespace veltrane;
using namespace veltrane::app::testing;

namespace {

TEST(SaveUnchangedSweep, EveryDemoBillOfEveryBillWindowSavesWithoutAChange) {
    Program p;
    ASSERT_TRUE(p.loggedIn);
    const std::filesystem::path db = programDatabase();
    QStringList found;
    int windows = 0, bills = 0;
    ForEveryActionWindow(p, [&](const QString& action, QWidget* w) {
        framework::TFrmAncestorExCellMDEx* form = billFormOf(w);
        if (!form || !form->MasterDataSet || !form->MasterDataSet->active()) return;
        ++windows;
        dataset::ClientDataSet& master = *form->MasterDataSet;
        if (master.isEmpty()) return;
        const QString where = action + QLatin1Char('/') + WindowClassOf(w);
        const int count = master.recordCount();
        // from the first bill on, as the user pages through them
        if (master.recNo() > 1) runHandler([&] { form->MoveMaster(0); });
        settle();
        for (int n = 0; n < count; ++n) {
            const TableRows before = readTables(db);
            if (n > 0) runHandler([&] { form->MoveMaster(2); });
            settle();
            const QString bill = billName(*form);
            p.boxes.answers.clear();
            runHandler([&] { form->BtnApplyClick(); });
            settle();
            ++bills;
            const QStringList changes = tableChanges(before, readTables(db));
            if (changes.isEmpty()) continue;
            found << where + QStringLiteral(" bill ") + bill + QStringLiteral(":\n") + changes.mid(0, 12).join(QLatin1Char('\n'));
        }
    });
    std::printf("save unchanged: %d bill windows, %d bills opened and saved\n", windows, bills);
    // every bill window of the action list, and every demo bill they show
    EXPECT_EQ(windows, 68);
    EXPECT_EQ(bills, 603);
    EXPECT_TRUE(found.isEmpty()) << "bills saved unchanged that changed the database:\n" << found.join(QLatin1Char('\n')).toStdString();
}

}  // namespace
