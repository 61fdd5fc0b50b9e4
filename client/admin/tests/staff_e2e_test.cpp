// The staff windows against the real stand-in server: a card read into a new record and into a
// registered person, staff imported, a certificate with its picture, a briefing audited, and
// quotes in the boxes.

#include "admin_e2e_support.h"
#include "staff/clerk.h"
#include "staffdocs/clerkdocs.h"
#include "admin_forms.h"
#include "staffsheet/clerkext.h"
#include "veltrane/admin/photos.h"
#include "veltrane/framework/import/drsjanc.h"
#include "veltrane/sheet/template_file.h"

#include <QDir>
#include <QElapsedTimer>
#include <QImage>

#include <gtest/gtest.h>

using namespace veltrane;
using namespace veltrane::admin;
using namespace veltrane::admin::test;

namespace {

// The folder sits under the source tree, so the fixtures are found wherever the test is started
// from: "utf8" becomes .../idcard/tests/cards/utf8.
QString cards(const char* card) { return QStringLiteral(VELTRANE_SOURCE_DIR "/platform/idcard/tests/cards/") + QString::fromLatin1(card); }

// Opens the window in directory mode and swaps its Beep for an empty function, so that a card read
// makes no sound during the run.
TfrmComClerk& openStaff(Client& c) {
    TfrmComClerk& w = c.open<TfrmComClerk>("TfrmComClerk", QStringLiteral("公司职员"), QStringLiteral("99"));
    w.Beep = [] {};
    return w;
}

// "身份证" pressed: waits while the read polls the reader.
void pressCardButton(Client& c, TfrmComClerk& w) {
    // The click only starts the read, and its result arrives through later events. A test that
    // looked at the fields straight after the click would still find the session in Waiting.
    c.click("btnSFZ");
    QElapsedTimer t;
    t.start();
    // Events must be processed here, or the polling would get no turn. The loop ends when there is
    // no session, when the session leaves Waiting, or after 5 seconds. A timeout is not reported
    // here; it shows up in the caller's expectations.
    while (w.CardSession() && w.CardSession()->state() == idcard::CardReadSession::State::Waiting && t.elapsed() < 5000)
        QApplication::processEvents(QEventLoop::AllEvents, 50);
}

// Puts a fixture reader in place of the one from the settings and then presses the button. The
// factory must be set before the press, and it holds its own copy of the folder because the window
// keeps it after this function has returned.
void readCard(Client& c, TfrmComClerk& w, const char* card) {
    const QString folder = cards(card);
    w.MakeCardReader = [folder] { return std::make_unique<idcard::FixtureCardReader>(folder); };
    pressCardButton(c, w);
}

TEST(StaffE2E, CardOfANewPersonSavesWithPhotoAndCardNumber) {
    Client c(QStringLiteral("Admin"), QStringLiteral("admin888"));
    ASSERT_TRUE(c.loggedIn);
    // the reader of the settings: the fixture folder of "Client.ini" [IdCard]
    core::ClientSettings(core::ClientIniPath()).ini().writeString(QStringLiteral("IdCard"), QStringLiteral("FixtureFolder"), cards("utf8"));
    TfrmComClerk& w = openStaff(c);
    // A new record is opened before the card is read, so the card fills that record. The test of
    // the registered person leaves this step out.
    c.click("BtnInsert");
    pressCardButton(c, w);
    c.click("BtnApply");
    EXPECT_EQ(c.lastText(), QStringLiteral("保存成功！"));
    EXPECT_EQ(c.value(QStringLiteral("select ClerkName from Base006 where ClerkID='110108199003150019'")), QStringLiteral("赵新民"));
    // All three conditions stand in one query, so a count of 1 means that the same row has the
    // photo and the birth date. The date agrees with digits 7 to 14 of the card number, 19900315.
    EXPECT_EQ(c.count(QStringLiteral(
                  "select count(*) from Base006 where ClerkID='110108199003150019' and 照片 is not null and bday='1990-03-15'")),
              1);
    // the reloaded panel shows the stored bitmap
    ASSERT_TRUE(w.ComClerkInfo.locate(QStringLiteral("ClerkID"), QStringLiteral("110108199003150019")));
    c.click("BtnEdit");
    // Decoding the stored bytes proves more than "is not null" above: damaged picture data would
    // give an empty picture and not 102 by 126.
    EXPECT_EQ(PictureOfField(w.CdsMaster.fieldByName(QStringLiteral("照片")).asBytes()).size(), QSize(102, 126));
    c.click("BtnApply");
}

TEST(StaffE2E, CardOfARegisteredPersonUpdatesHimAndAddsNoRow) {
    Client c(QStringLiteral("Admin"), QStringLiteral("admin888"));
    ASSERT_TRUE(c.loggedIn);
    TfrmComClerk& w = openStaff(c);
    // Counted before the read and compared afterwards, so the test does not depend on how many
    // staff the demo data holds.
    const int before = c.count(QStringLiteral("select count(*) from Base006"));
    readCard(c, w, "registered");
    // Nothing was inserted or located by the test: the read itself has moved the window to the
    // person registered with this card, under his existing ClerkID R0001.
    EXPECT_EQ(w.CdsMaster.fieldByName(QStringLiteral("ClerkID")).asString(), QStringLiteral("R0001"));
    c.click("BtnApply");
    EXPECT_EQ(c.count(QStringLiteral("select count(*) from Base006")), before);
    EXPECT_EQ(c.value(QStringLiteral("select addr from Base006 where ClerkID='R0001'")), QStringLiteral("北京市东城区新地址8号"));
}

TEST(StaffE2E, ThreeStaffImportedAndQuotesInTheBoxes) {
    Client c(QStringLiteral("Admin"), QStringLiteral("admin888"));
    ASSERT_TRUE(c.loggedIn);
    TfrmComClerk& w = openStaff(c);
    framework::ImportWizard wizard;
    // The rows belong to the wizard, and the lambda below refers to them, so the wizard has to
    // live until the import has run.
    dataset::ClientDataSet& rows = wizard.CdsBudgetMaterial();
    for (const char* name : {"导入甲", "导入乙", "O'Hara%"}) {
        rows.append();
        // The import takes the name from SubProjName and the phone number from ResID; the queries
        // on ClerkName and tel below rely on this mapping.
        rows.fieldByName(QStringLiteral("SubProjName")).setAsString(QString::fromUtf8(name));
        rows.fieldByName(QStringLiteral("ResID")).setAsString(QStringLiteral("139'%"));
        rows.post();
    }
    // Stands in for the wizard's dialog: it hands the prepared rows to the window's own import
    // function and returns true, as if the user had confirmed.
    w.ShowImportWizard = [&](const std::function<void(dataset::ClientDataSet&)>& take) {
        take(rows);
        return true;
    };
    const int before = c.count(QStringLiteral("select count(*) from Base006"));
    c.click("btnUnApply");
    EXPECT_EQ(c.count(QStringLiteral("select count(*) from Base006")), before + 3);
    // In SQL a quote inside a literal is written twice, so 'O''Hara%' looks for the name O'Hara%
    // exactly as it was imported.
    EXPECT_EQ(c.value(QStringLiteral("select tel from Base006 where ClerkName='O''Hara%'")), QStringLiteral("139'%"));
    // three numbers of the sequence, distinct
    EXPECT_EQ(c.count(QStringLiteral("select count(distinct ClerkID) from Base006 where tel='139''%'")), 3);
    // quotes and "%" in every query box are values
    for (const char* box : {"EdtBHName", "EdtBZ"}) {
        // Each box is emptied again after its query, so the second box is tried alone and not
        // together with the first one's filter.
        w.Controls.setText(QString::fromLatin1(box), QStringLiteral("O'Hara%"));
        c.click("btnQryEx");
        w.Controls.setText(QString::fromLatin1(box), QString());
    }
    EXPECT_TRUE(c.boxes.shown.empty() || c.lastText() == QStringLiteral("保存成功！"));

    // the staff sheet saves an edited row of one of them
    QString error;
    QDir(c.dir.path()).mkpath(QStringLiteral("FormList"));
    sheet::writeFileAtomically(c.dir.filePath(QStringLiteral("FormList/") + kStaffSheetFile), sheet::writeTemplate(forms::StaffSheetForm()),
                               &error);
    // From here c.click acts on the sheet window, so btnQryEx filters the sheet. The staff
    // window's reference w is no longer used.
    TFrmComClerkExt& sheetWindow = c.open<TFrmComClerkExt>("TFrmComClerkExt", QStringLiteral("员工报表"), QString());
    sheetWindow.Controls.setText(QStringLiteral("EdtMaterialName"), QStringLiteral("导入甲"));
    c.click("btnQryEx");
    framework::SheetBinder& b = sheetWindow.Sheet();
    // The data starts one row below FieldRow. The assertion stops the test if another person
    // stands there, before the edit could change the wrong row.
    ASSERT_EQ(b.GetColumnCellText(QStringLiteral("N_ClerkName"), b.FieldRow + 1), QStringLiteral("导入甲"));
    ASSERT_TRUE(b.CellEx().commitEdit(b.NameColumn(QStringLiteral("N_DeptName")), b.FieldRow + 1, QStringLiteral("后勤部")));
    sheetWindow.BtnApplyClick();
    EXPECT_EQ(c.lastText(), QStringLiteral("保存成功！"));
    EXPECT_EQ(c.value(QStringLiteral("select DeptName from Base006 where ClerkName='导入甲'")), QStringLiteral("后勤部"));
}

// The three blocks open the same class, TFrmClerkDocs, under three registered names, which decide
// whether it shows certificates, briefings or violations.
TEST(StaffE2E, CertificateWithPictureAndBriefingAuditTicksTheStaffFlag) {
    Client c(QStringLiteral("Admin"), QStringLiteral("admin888"));
    ASSERT_TRUE(c.loggedIn);
    {
        TFrmClerkDocs& w = c.open<TFrmClerkDocs>("TFrmComClerkzs", QStringLiteral("人员证书信息"), QString());
        w.clerkid = QStringLiteral("R0002");
        w.clerkname = QStringLiteral("陈工");
        // The window was opened without a person, so FormShow is run again once clerkid and
        // clerkname are set. The saved certificate is then looked up under R0002.
        w.FormShow();
        c.click("BtnInsert");
        w.CdsMaster.fieldByName(QStringLiteral("zsbh")).setAsString(QStringLiteral("E2E-ZS"));
        QTemporaryDir dir;
        QImage image(300, 200, QImage::Format_RGB32);
        image.fill(Qt::red);
        image.save(dir.filePath(QStringLiteral("c.png")));
        w.LoadPicture(dir.filePath(QStringLiteral("c.png")));
        c.click("BtnApply");
        EXPECT_EQ(c.count(QStringLiteral("select count(*) from base006zs where zsbh='E2E-ZS' and ClerkID='R0002' and photo is not null")),
                  1);
        EXPECT_EQ(w.ComClerkInfo.recordCount(), 1);
        // Deleting a certificate only marks it: the row stays in base006zs with isdelete=1, which
        // is why the query still counts one.
        c.click("BtnDel");
        EXPECT_EQ(c.count(QStringLiteral("select count(*) from base006zs where zsbh='E2E-ZS' and isdelete=1")), 1);
    }
    {
        TFrmClerkDocs& w = c.open<TFrmClerkDocs>("TFrmClerkAQPXJD", QStringLiteral("安全交底"), QString());
        ASSERT_TRUE(w.ComClerkInfo.locate(QStringLiteral("billno"), QStringLiteral("JD-002")));
        // The flag may still be null before the first audit, hence isnull. Here count() returns
        // the flag's value, not a number of rows: 0 before the audit, 1 after it and 0 again once
        // the audit is taken back.
        EXPECT_EQ(c.count(QStringLiteral("select isnull(isaq,0) from Base006 where ClerkID='R0002'")), 0);
        c.click("btnAudi");
        EXPECT_EQ(c.count(QStringLiteral("select isaq from Base006 where ClerkID='R0002'")), 1);
        c.click("BtnReAudi");
        EXPECT_EQ(c.count(QStringLiteral("select isaq from Base006 where ClerkID='R0002'")), 0);
    }
    {
        TFrmClerkDocs& w = c.open<TFrmClerkDocs>("TFrmClerkWZinfo", QStringLiteral("违章记录"), QString());
        EXPECT_EQ(w.ComClerkInfo.recordCount(), 1);
        // Joined into the SQL as it stands, this text would end the literal and make the condition
        // true for every row. Finding 0 rows instead of 1 shows that it is compared as plain text.
        w.Controls.setText(QStringLiteral("EdtSearch"), QStringLiteral("' or '1'='1"));
        c.click("btnQryEx");
        EXPECT_EQ(w.ComClerkInfo.recordCount(), 0);
    }
}

}  // namespace
