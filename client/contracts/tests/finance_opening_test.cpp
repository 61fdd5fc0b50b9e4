// The opening balances without a display: the balance from AR and AP, the counterparty pick, the
// completed record and the required counterparty, saved into ARAP001.
#include "finance_support.h"
#include "opening/financing_init.h"

#include <gtest/gtest.h>

using namespace veltrane;
using namespace veltrane::contracts;
using namespace veltrane::contracts::test;

namespace {

TEST(OpeningBalances, BalanceFromArAndApAndTheCompletedRecord) {
    FinanceFixture fx;
    TFrmFinancingInit w(fx.env);
    w.FormCreate();
    EXPECT_EQ(w.CdsMaster.recordCount(), 2);  // the demo balances of 01001G
    w.BtnInsertClick();
    dataset::ClientDataSet& ds = w.CdsMaster;
    ds.fieldByName(QStringLiteral("Balance")).setAsFloat(77);
    ds.fieldByName(QStringLiteral("AR")).setAsFloat(1000);
    EXPECT_DOUBLE_EQ(ds.fieldByName(QStringLiteral("Balance")).asFloat(), 77);  // AR alone keeps it
    ds.fieldByName(QStringLiteral("AP")).setAsFloat(400);
    EXPECT_DOUBLE_EQ(ds.fieldByName(QStringLiteral("Balance")).asFloat(), 600);
    // no counterparty: refused
    EXPECT_ANY_THROW(ds.post());
    EXPECT_FALSE(fx.boxes.shown.empty());
    fx.picks[QStringLiteral("TfrmCGComName")] = {QStringLiteral("华北建材贸易有限公司"), QStringLiteral("CG002")};
    w.btnPickClick();
    ds.post();
    EXPECT_EQ(ds.fieldByName(QStringLiteral("JSYear")).asInteger(), 2024);
    EXPECT_EQ(ds.fieldByName(QStringLiteral("JSMonth")).asInteger(), 3);
    EXPECT_EQ(ds.fieldByName(QStringLiteral("JSDay")).asInteger(), 27);
    w.BtnApplyClick();
    EXPECT_EQ(
        fx.count(QStringLiteral("select count(*) from ARAP001 where CGComID='CG002' and Balance=600 and ProjID='01001G' and ComID='01'")),
        1);
}

}  // namespace
