// The contract and voucher windows through their widgets, against the stand-in server: the total
// row of a contract sums its lines; voucher windows opened and closed untouched ask nothing.
#include "contract_e2e_support.h"
#include "sheet_driving.h"

namespace veltrane::contracts::e2e {
namespace {

using framework::test::SheetDriver;

TEST(ContractWidgets, ConstructionContractTotalRowSumsItsLines) {
    Client c;
    ASSERT_TRUE(c.loggedIn);
    core::GVar().ContractID = QStringLiteral("HT34-01");
    bool seen = false;
    c.run(QStringLiteral("actContractConstructInfo"), [&](QWidget* w) {
        SheetDriver d(w);
        ASSERT_TRUE(d.ok());
        seen = true;
        EXPECT_EQ(d.line(QStringLiteral("N_sName"), 1), QStringLiteral("土建工程"));
        EXPECT_EQ(d.line(QStringLiteral("N_sName"), 2), QStringLiteral("安装工程"));
        EXPECT_EQ(d.line(QStringLiteral("N_TotalMoney"), 1), QStringLiteral("52000000.00"));
        EXPECT_EQ(d.line(QStringLiteral("N_TotalMoney"), 2), QStringLiteral("34000000.00"));
        d.sheet().LocateRecordEnd();
        EXPECT_EQ(d.shown(d.col(QStringLiteral("N_TotalMoney")), d.sheet().RecordEndRow), QStringLiteral("86000000.00"));
        if (const char* dir = std::getenv("VELTRANE_SHOT_DIR")) {
            w->resize(1280, 760);
            SheetDriver::settle();
            w->grab().save(QDir(QString::fromLocal8Bit(dir)).filePath(QStringLiteral("contract-total-row.png")));
        }
    });
    core::GVar().ContractID.clear();
    EXPECT_TRUE(seen);
}

// Closing a voucher window nobody touched asks nothing.
class UntouchedVoucher : public ::testing::TestWithParam<const char*> {};

TEST_P(UntouchedVoucher, ClosesWithoutAskingToSave) {
    Client c;
    ASSERT_TRUE(c.loggedIn);
    bool closed = false;
    c.run(QString::fromLatin1(GetParam()), [&](QWidget* w) {
        SheetDriver::settle();
        c.client->boxes.shown.clear();
        w->close();
        SheetDriver::settle();
        closed = !w->isVisible();
        QStringList asked;
        for (const auto& b : c.client->boxes.shown) asked << b.text;
        EXPECT_EQ(asked, QStringList()) << GetParam();
        if (w->isVisible()) w->hide();
    });
    EXPECT_TRUE(closed);
}

INSTANTIATE_TEST_SUITE_P(Windows, UntouchedVoucher, ::testing::Values("actCWPZ", "actARAPInvoice"));

}  // namespace
}  // namespace veltrane::contracts::e2e
