// The company window on the demo database: the tree of the user's companies, ids of new companies
// and branches, the short name, the pick by double click outside directory mode.

#include "admin_support.h"
#include "companies/syscomname.h"

#include "veltrane/core/mainwindow/windowhelpers.h"

#include <QLineEdit>
#include <gtest/gtest.h>

using namespace veltrane;
using namespace veltrane::admin;
using veltrane::admin::test::AdminFixture;

namespace {

const QString kCls = QStringLiteral("TFrmSysComName");
const QString kCaption = QStringLiteral("组织机构");

TEST(SysComName, OpensTheUsersCompaniesAsATreeWithRightsOfTheDirectory) {
    AdminFixture f;
    TFrmSysComName& w = f.open<TFrmSysComName>(kCls, kCaption, QStringLiteral("99"));
    EXPECT_EQ(w.RightsObjectName, kCaption);
    EXPECT_EQ(w.CdsMaster.recordCount(), 2);  // 01 and 0101C; company 02 is not the user's
    ASSERT_NE(f.treeWindow()->Tree(), nullptr);
    // Only top-level nodes are counted: two companies are loaded, but 0101C hangs under 01, which
    // leaves one root.
    EXPECT_EQ(f.treeWindow()->Tree()->model()->rowCount(), 1);
    ASSERT_TRUE(f.treeWindow()->ClickNode(QStringLiteral("0101C")));
    EXPECT_EQ(w.CdsMaster.fieldByName(QStringLiteral("ComID")).asString(), QStringLiteral("0101C"));
    // record type "99": the double click picks nothing, the pick button does
    w.DBGEHMasterDblClick();
    // ModalResult stays 0 while nothing has been picked and becomes 1 with a pick.
    EXPECT_EQ(w.ModalResult, 0);
    EXPECT_TRUE(w.Controls.visible(QStringLiteral("btnOK")));
    f.click(QStringLiteral("btnOK"));
    EXPECT_EQ(w.ModalResult, 1);
}

// Each case stands on a row, presses one of the two insert buttons and checks the parent, id and
// layer that the server stored after saving.
TEST(SysComName, IdsOfNewCompanies) {
    struct Case {
        const char* what;
        const char* focused;  // the row the user is on
        const char* button;   // BtnInsert or btnAddex
        // Empty means that the test leaves ComID alone and the window numbers the company.
        QString typedId;
        QString parent, id;
    };
    // A generated id is the parent's id, a two-digit number and "C". Under 01 the number 01 is
    // taken by 0101C, so the next is 0102C; under 0101C nothing exists yet, which gives 0101C01C.
    // BtnInsert on a branch adds beside it, while btnAddex adds below the focused row.
    const Case cases[] = {
        {"root focused: a child of the root", "01", "BtnInsert", QString(), QStringLiteral("01"), QStringLiteral("0102C")},
        {"branch focused: a sibling of the branch", "0101C", "BtnInsert", QString(), QStringLiteral("01"), QStringLiteral("0102C")},
        {"a branch of the branch", "0101C", "btnAddex", QString(), QStringLiteral("0101C"), QStringLiteral("0101C01C")},
        {"typed 0 is numbered", "01", "btnAddex", QStringLiteral("0"), QStringLiteral("01"), QStringLiteral("0102C")},
        {"a typed id stays", "01", "btnAddex", QStringLiteral("01X9"), QStringLiteral("01"), QStringLiteral("01X9")},
    };
    for (const Case& c : cases) {
        // A fresh fixture for each case keeps the saved companies apart. With a shared one, the
        // second case would find 0102C already taken.
        AdminFixture f;
        TFrmSysComName& w = f.open<TFrmSysComName>(kCls, kCaption, QStringLiteral("99"));
        ASSERT_TRUE(f.treeWindow()->ClickNode(QString::fromLatin1(c.focused))) << c.what;
        f.click(QString::fromLatin1(c.button));
        ASSERT_EQ(w.CdsMaster.state(), dataset::DataSetState::Insert) << c.what;
        if (!c.typedId.isEmpty()) w.CdsMaster.fieldByName(QStringLiteral("ComID")).setAsString(c.typedId);
        w.CdsMaster.fieldByName(QStringLiteral("ComName")).setAsString(QStringLiteral("新公司"));
        f.click(QStringLiteral("BtnApply"));
        EXPECT_EQ(f.server.value(QStringLiteral("select ParentID from base001 where ComName='新公司'")).toString(), c.parent) << c.what;
        EXPECT_EQ(f.server.value(QStringLiteral("select ComID from base001 where ComName='新公司'")).toString(), c.id) << c.what;
        // The layer joins the parent's id and the company's own: 01 and 0102C give 010102C. For a
        // branch of 0101C it is 0101C0101C01C, without a separate 01 for the root in front.
        EXPECT_EQ(f.server.value(QStringLiteral("select sLayer from base001 where ComName='新公司'")).toString(), c.parent + c.id)
            << c.what;
        EXPECT_EQ(f.server.value(QStringLiteral("select sContprefix+sReportprefix from base001 where ComName='新公司'")).toString(),
                  QStringLiteral("HTREP"))
            << c.what;
    }
}

TEST(SysComName, ShortNameReplacesTheNameAndItsCode) {
    AdminFixture f;
    TFrmSysComName& w = f.open<TFrmSysComName>(kCls, kCaption, QStringLiteral("99"));
    f.click(QStringLiteral("BtnEdit"));
    w.CdsMaster.fieldByName(QStringLiteral("ComName")).setAsString(QStringLiteral("示范集团"));
    // The code is made of the first letters of the name's pinyin: 示范集团, shi fan ji tuan, gives
    // SFJT.
    EXPECT_EQ(w.CdsMaster.fieldByName(QStringLiteral("EasyID")).asString(), QStringLiteral("SFJT"));
    // Setting the short name overwrites ComName, and the code follows the new name, so SFJT turns
    // into BFJS.
    w.CdsMaster.fieldByName(QStringLiteral("ComSimName")).setAsString(QStringLiteral("北方建设"));
    EXPECT_EQ(w.CdsMaster.fieldByName(QStringLiteral("ComName")).asString(), QStringLiteral("北方建设"));
    EXPECT_EQ(w.CdsMaster.fieldByName(QStringLiteral("EasyID")).asString(), QStringLiteral("BFJS"));
    // an empty name is refused with its label
    w.CdsMaster.fieldByName(QStringLiteral("ComSimName")).setAsString(QString());
    w.CdsMaster.fieldByName(QStringLiteral("ComName")).setAsString(QString());
    // The post goes through the window's Run, so the refusal ends as a message that lastText can
    // read, not as an exception leaving the test.
    f.window->Run([&] { w.CdsMaster.post(); });
    EXPECT_EQ(f.lastText(), QStringLiteral("系统提示：[公司名称] 不能为空，请检查并且输入！"));
}

TEST(SysComName, PickerModeClosesWithTheChosenCompany) {
    AdminFixture f;
    // With record type "0" in place of "99" the double click picks the focused company and closes
    // with result 1.
    TFrmSysComName& w = f.open<TFrmSysComName>(kCls, kCaption, QStringLiteral("0"));
    EXPECT_TRUE(w.Controls.visible(QStringLiteral("btnOK")));
    ASSERT_TRUE(f.treeWindow()->ClickNode(QStringLiteral("0101C")));
    w.DBGEHMasterDblClick();
    EXPECT_EQ(w.ModalResult, 1);
    EXPECT_EQ(f.window->pickedValue(QStringLiteral("ComName")).toString(), QStringLiteral("示范建设集团第一工程有限公司"));
}

TEST(SysComName, TheClientsCompanyPickFillsTwoBoxes) {
    AdminFixture f;
    core::ResetRunVars();
    // The hook plays the user while the window is shown modally: it finds the company and presses
    // btnOK. It must be set before PickCompanyToEdits opens the window. A failed assertion inside
    // leaves only the hook, not the test.
    core::SetModalShowHook([](QWidget* shown) {
        auto* w = qobject_cast<framework::AncestorWindow*>(shown);
        ASSERT_NE(w, nullptr);
        ASSERT_TRUE(w->Form().DSMaster->locate(QStringLiteral("ComID"), QStringLiteral("0101C")));
        w->Click(QStringLiteral("btnOK"));
    });
    QLineEdit id, name;
    EXPECT_TRUE(core::PickCompanyToEdits(&id, &name));
    // The hook is global, so it is taken out again; otherwise it would also answer modal windows
    // of later tests in this process.
    core::SetModalShowHook({});
    EXPECT_EQ(id.text(), QStringLiteral("0101C"));
    EXPECT_EQ(name.text(), QStringLiteral("示范建设集团第一工程有限公司"));
}

}  // namespace
