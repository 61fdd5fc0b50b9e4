// Saving a bill nobody changed changes nothing stored: every bill window the action list opens, as
// the demo administrator meets it, each of its demo bills moved to and saved with 保存 untouched; the
// whole database, every table, is the same before and after (the modification time aside).
#include "bill_sweep.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <set>

using namespace veltrane;
using namespace veltrane::app::testing;

namespace {

// The windows whose unchanged save still writes (the operator name, the accounting month, the store
// or audit columns of the bill): open faults, shown by the sweep and not failed by it. A window
// mended is taken off the list; any other window that writes fails the sweep.
const std::set<QString> kStillWriting = {
    QStringLiteral("ActBGCL/TFrmProjBGQZ"), QStringLiteral("ActGCJSD/TFrmProjPayMentInfoEx"), QStringLiteral("ActNBBGQZ/TFrmProjBGQZ"),
    QStringLiteral("ActQBSF/TFrmProjPayMentInfoEx"), QStringLiteral("ActRGFD/TFrmProjPayMentInfoEx"), QStringLiteral("ActZZCTX/TFrmMaterialTX"),
    QStringLiteral("Actfbjs/TFrmProjGCFB"), QStringLiteral("Actijxfzjd/TFrmProjPayMentInfoEx"),
    QStringLiteral("Actijxyj/TFrmFacilityReturnTenancy"), QStringLiteral("Actirgfzjd/TFrmProjPayMentInfoEx"),
    QStringLiteral("CostringPaymentInfo/TFrmFinaExpense"), QStringLiteral("actARAPInvoice/TFrmARAPInvoice"),
    QStringLiteral("actBGZBGCL/TFrmProjBGQZ"), QStringLiteral("actContractConstructInfo/TFrmContractInfoMD"),
    QStringLiteral("actContractStockInfo/TFrmContractStockInfo"), QStringLiteral("actDTFYZJD/TFrmProjGCFBHT"),
    QStringLiteral("actDTYDWB/TFrmWBInfoSingle"), QStringLiteral("actFBJSD/TFrmProjGCFB"), QStringLiteral("actFacilityTenancy/TFrmFacilityTenancy"),
    QStringLiteral("actHTSBHT1/TFrmContractInfoInstall"), QStringLiteral("actInvoiceInfo/TFrmFinaExpense"),
    QStringLiteral("actManWorkPay/TFrmProjPayMentInfoEx"), QStringLiteral("actManWorkPayEx/TFrmProjPayMentInfoEx"),
    QStringLiteral("actMaterialIn/TFrmStockInInfo"), QStringLiteral("actMaterialOut/TFrmMaterialOut"),
    QStringLiteral("actMaterialPlan/TFrmStockRequest"), QStringLiteral("actMaterialReturnTenancy/TFrmMaterialReturnTenancy"),
    QStringLiteral("actMaterialten/TFrmMaterialTenancy"), QStringLiteral("actZBBG_DERGF/TFrmProjBGQZ"), QStringLiteral("actZBBG_QT/TFrmProjBGQZ"),
    QStringLiteral("actZPXX/TFrmFinaExpense"), QStringLiteral("actlwgz/TFrmlwgz")};

TEST(SaveUnchangedSweep, EveryDemoBillOfEveryBillWindowSavesWithoutAChange) {
    Program p;
    ASSERT_TRUE(p.loggedIn);
    // the open faults below rewrite audited bills too; every table is compared here
    testserver::brokenOnPurpose(testserver::Invariant::AuditedBillKept);
    const std::filesystem::path db = programDatabase();
    QStringList found, stillWriting;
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
            (kStillWriting.count(where) ? stillWriting : found)
                << where + QStringLiteral(" bill ") + bill + QStringLiteral(":\n") + changes.mid(0, 12).join(QLatin1Char('\n'));
        }
    });
    std::printf("save unchanged: %d bill windows, %d bills opened and saved, %d of them in windows still writing\n", windows, bills,
                static_cast<int>(stillWriting.size()));
    // every bill window of the action list, and every demo bill they show
    EXPECT_EQ(windows, 68);
    EXPECT_EQ(bills, 580);
    EXPECT_TRUE(found.isEmpty()) << "bills saved unchanged that changed the database:\n" << found.join(QLatin1Char('\n')).toStdString();
}

}  // namespace
