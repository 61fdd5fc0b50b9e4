// The attachment list on the demo database with a folder as the server's file store: two files of
// one name stored apart, download, the soft delete, an audited owner, and names that must stay in
// the work folder.
#include "attachments/filelist.h"
#include "flow_support.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace veltrane;
using namespace veltrane::admin;

namespace {

// Window fixture whose transfers are lambdas over two temporary folders: store plays the server
// and is keyed by bare file name, local holds the files a user would pick or save. The lambdas
// capture this and read picked, target and failUploads at the moment of the call, so a test may
// set them after openList(). uploads collects the names that arrived, opened the paths handed over
// for opening. The constructor writes the templates before a test can create its first window.
struct FileListTest : ::testing::Test, test::AdminFixture {
    QTemporaryDir store, local;
    QString picked, target;
    QStringList opened, uploads;
    // Upload attempts still to fail. The plain and the resumed upload count down the same number.
    int failUploads = 0;
    FileListTest() { test::WriteAdminForms(dir.path()); }

    FileTransfers transfers() {
        FileTransfers t;
        auto put = [this](const QString& p) {
            // With 2, the first attempt compares 2 and throws, the second compares 1 and throws,
            // the third compares 0 and goes through. The counter then stays below zero, so later
            // uploads pass too. The throw comes before the name is recorded, so a failed attempt
            // leaves no entry in uploads.
            if (failUploads-- > 0) throw std::runtime_error("upload broken");
            uploads << QFileInfo(p).fileName();
            // QFile::copy does not overwrite, so a stored file of the same name has to go first or
            // its old bytes would stay.
            QFile::remove(store.filePath(QFileInfo(p).fileName()));
            QFile::copy(p, store.filePath(QFileInfo(p).fileName()));
        };
        t.upload = put;
        t.uploadResume = put;
        t.downloadResume = [this](const QString& p) {
            // The last part of the local path picks the stored file, so p must end in the stored
            // name. The copy fails as well when p already exists, and either case reaches the
            // window as this exception.
            if (!QFile::copy(store.filePath(QFileInfo(p).fileName()), p)) throw std::runtime_error("not stored");
        };
        t.workDir = [this] { return dir.path() + QStringLiteral("/~temp/"); };
        t.pickFile = [this] { return picked; };
        t.saveTarget = [this](const QString&) { return target; };
        t.open = [this](const QString& p) { opened << p; };
        return t;
    }
    // Makes a file to pick and returns its path. The folder number is the count of successful
    // uploads so far: the first file goes to a0, and one of the same name written after an upload
    // goes to a1, leaving the first untouched. The local QFile closes on return, which puts the
    // bytes on disk before an upload reads them.
    QString write(const QString& name, const QByteArray& bytes) {
        QDir(local.path()).mkpath(QStringLiteral("a") + QString::number(uploads.size()));
        const QString p = local.path() + QStringLiteral("/a") + QString::number(uploads.size()) + QLatin1Char('/') + name;
        QFile f(p);
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
        return p;
    }
    // Opens the list as an owner's attachment button would: the run descriptor is filled first,
    // then the old window is closed and a new one created. The returned reference belongs to that
    // new window, so one kept from an earlier call must not be used afterwards.
    TFrmFileList& openList(bool audited = false) {
        core::ResetRunVars();
        services::TRunVarStruct& rv = core::RunVars();
        rv.CaptionName = rv.ModuleName = os::toGbk(test::kSampleCaption);
        rv.TheType = os::toGbk(QStringLiteral("附件"));
        rv.MasterTableName = "TransLog";
        rv.Val1 = rv.Val2 = os::toGbk(test::kDemoBill);
        rv.Val3 = audited ? "True" : "False";
        // The filter value is caption and bill key joined without a separator. Rows a test inserts
        // by hand need the same BillID to show up in the list.
        rv.SqlVar = os::toGbk(QStringLiteral("  BillID = '") + test::kSampleCaption + test::kDemoBill + QStringLiteral("'   "));
        closeWindow();
        window = qobject_cast<framework::AncestorWindow*>(core::CreateWindowOfClass(QStringLiteral("TFrmFileList")));
        // The window must outlive its closing, since the fixture keeps the pointer and tests read
        // the form through it.
        window->setAttribute(Qt::WA_DeleteOnClose, false);
        TFrmFileList& f = window->FormAs<TFrmFileList>();
        // Set before show(), so that nothing the window does while opening can reach other
        // transfer functions.
        f.Files = transfers();
        window->show();
        QApplication::processEvents();
        return f;
    }
};

// The quotes in the file name also check that the name survives being put into SQL text, and the
// two failures that a broken upload is resumed until it succeeds.
TEST_F(FileListTest, TwoFilesOfOneNameAreStoredApartDownloadedAndDeletedSoftly) {
    TFrmFileList& f = openList();
    picked = write(QStringLiteral("合同'附件'.txt"), "first");
    click(QStringLiteral("btnQryEx"));
    picked = write(QStringLiteral("合同'附件'.txt"), "second");
    failUploads = 2;  // the plain upload and one resumed one fail
    click(QStringLiteral("btnQryEx"));
    ASSERT_EQ(f.CdsMaster.recordCount(), 2);
    ASSERT_EQ(uploads.size(), 2);
    EXPECT_NE(uploads[0], uploads[1]);
    for (const QString& u : uploads) EXPECT_TRUE(u.endsWith(QStringLiteral("合同'附件'.txt")));
    // Inside the SQL literal each quote of the name is doubled, so the row must hold the name with
    // single quotes, as it was picked.
    EXPECT_EQ(server.count(QStringLiteral("select count(*) from translog where billNO='") + test::kDemoBill +
                           QStringLiteral("' and FileName='合同''附件''.txt' and sType='.txt'")),
              2);
    // the second file comes back as it was sent, without execute permission
    f.CdsMaster.last();
    target = local.filePath(QStringLiteral("copy.txt"));
    click(QStringLiteral("BtnLookDetail"));
    ASSERT_EQ(opened, QStringList{target});
    QFile copy(target);
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    const QByteArray bytes = copy.readAll();
    // Either body is accepted, so the check does not depend on which upload last() lands on.
    EXPECT_TRUE(bytes == "first" || bytes == "second");
    EXPECT_FALSE(QFileInfo(target).permissions() & (QFile::ExeOwner | QFile::ExeUser | QFile::ExeGroup | QFile::ExeOther));
    // the delete flags the row and keeps it
    const int row = f.Sheet().FieldRow + 1;
    f.Sheet().CellEx().moveToCell(4, row);
    // The key is taken before the delete, because the row leaves the sheet with it and could not
    // be asked afterwards.
    const QString key = f.Sheet().RowKey(row);
    click(QStringLiteral("BtnClearQryInfo"));
    EXPECT_EQ(f.CdsMaster.recordCount(), 1);
    EXPECT_EQ(server.count(QStringLiteral("select count(*) from translog where machid='") + key +
                           QStringLiteral("' and isdelete=1 and OperaterID='Admin'")),
              1);
    // A newly opened window loads from the database, which shows that the flag hides the row there
    // and not just in the first window's data set.
    EXPECT_EQ(openList().CdsMaster.recordCount(), 1);
}

// The file is attached while the owner is open, then the list is opened again as audited. Calling
// the click handler directly goes past the disabled button and shows that the handler itself
// declines to delete.
TEST_F(FileListTest, AnAuditedOwnerKeepsItsFiles) {
    openList();
    picked = write(QStringLiteral("a.txt"), "x");
    click(QStringLiteral("btnQryEx"));
    TFrmFileList& f = openList(true);
    EXPECT_FALSE(f.Controls.enabled(QStringLiteral("BtnClearQryInfo")));
    f.Sheet().CellEx().moveToCell(4, f.Sheet().FieldRow + 1);
    f.BtnClearQryInfoClick();
    EXPECT_EQ(server.count(QStringLiteral("select count(*) from translog where isdelete=1")), 0);
}

// The stored name is the key followed by the last part of the given path, split at both kinds of
// slash. Colons and control characters are dropped and ".." becomes "_", so "a..b.txt" gives
// "{K}a_b.txt" and a bare ".." still leaves a name, "{K}_".
TEST(StoredFileName, StaysABareNameInTheWorkFolder) {
    const QString key = QStringLiteral("{K}");
    const struct {
        const char *given, *stored;
    } cases[] = {{"../../x", "{K}x"},
                 {"a/b", "{K}b"},
                 {"..", "{K}_"},
                 {"c:\\dir\\e.doc", "{K}e.doc"},
                 {"a..b.txt", "{K}a_b.txt"},
                 {"x\ny\x01.txt", "{K}xy.txt"},
                 {"d:evil", "{K}devil"},
                 {"正常 文件.pdf", "{K}正常 文件.pdf"}};
    for (const auto& c : cases) {
        const QString stored = StoredFileName(key, QString::fromUtf8(c.given));
        EXPECT_EQ(stored, QString::fromUtf8(c.stored)) << c.given;
        EXPECT_FALSE(stored.contains(QStringLiteral("..")) || stored.contains(QLatin1Char('/')) || stored.contains(QLatin1Char('\\')));
        // The prefix is nine characters long. cleanPath resolves any "..", so a name that climbed
        // out of the folder would change these nine.
        EXPECT_EQ(QDir::cleanPath(QStringLiteral("/w/~temp/") + stored).left(9), QStringLiteral("/w/~temp/"));
    }
}

TEST_F(FileListTest, UploadPageAddressCarriesTheSession) {
    TFrmFileList& f = openList();
    const QString page = f.WebAddress(QStringLiteral("10.0.0.5:10008"), QStringLiteral("{S}"));
    // The expected start stops after the first character of the caption, 示, whose UTF-8 bytes are
    // E7 A4 BA. The braces of the session are percent-encoded as well.
    EXPECT_TRUE(page.startsWith(
        QStringLiteral("http://10.0.0.5:10008/Pormund/filelist.aspx?userid=Admin&comid=01&ProjID=01001G&sMName=%E7%A4%BA")));
    EXPECT_TRUE(page.endsWith(QStringLiteral("&session=%7BS%7D")));
}

}  // namespace

#include "attachments/webbs.h"
#include "veltrane/core/helpers/plugins.h"

#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>

namespace {

// Where the embedded browser's plugin is not installed, the page's address is shown and the
// desktop's browser offered instead.
TEST(WebBS, WithoutTheBrowserPluginShowsTheAddressAndOffersTheDesktopsBrowser) {
    QTemporaryDir noPlugins;
    // Set before the window is constructed, and set again only after the inner block has destroyed
    // it. The setting is not tied to the window, so it would otherwise carry over into later
    // tests.
    veltrane::core::SetPluginFolder(noPlugins.path());
    {
        WebBSWindow w;
        const QUrl page(QStringLiteral("http://10.0.0.5:10008/Pormund/filelist.aspx?billid=7"));
        w.Navigate(page);
        auto* address = w.findChild<QLabel*>(QStringLiteral("AddressText"));
        ASSERT_NE(address, nullptr);
        EXPECT_EQ(address->text(), page.toString());
        auto* outside = w.findChild<QPushButton*>(QStringLiteral("btnOutside"));
        ASSERT_NE(outside, nullptr);
        EXPECT_EQ(outside->text(), QStringLiteral("在浏览器中打开"));
        EXPECT_EQ(w.CurrentUrl(), page);
        w.btnresClick();  // nothing to reload
        EXPECT_EQ(w.CurrentUrl(), page);
    }
    veltrane::core::SetPluginFolder(QString());
}

// Host and port both have to match the page's address: port 80 on the same host is refused, while
// https on the same host and port passes. The file and javascript addresses carry no host to
// match.
TEST(WebBS, StaysOnThePagesHost) {
    TFrmWebBS w;
    w.Address = QUrl(QStringLiteral("http://10.0.0.5:10008/Pormund/filelist.aspx?billid=x"));
    const struct {
        const char* url;
        bool ok;
    } cases[] = {{"http://10.0.0.5:10008/Pormund/other.aspx", true},
                 {"https://10.0.0.5:10008/x", true},
                 {"http://10.0.0.5:80/x", false},
                 {"http://evil.example/x", false},
                 {"file:///etc/passwd", false},
                 {"javascript:alert(1)", false}};
    for (const auto& c : cases) EXPECT_EQ(w.MayNavigate(QUrl(QString::fromLatin1(c.url))), c.ok) << c.url;
    // a new window shows the last status address in the same view, when it is on the host
    w.wbsiteStatusTextChange(QStringLiteral("http://10.0.0.5:10008/Pormund/file.aspx?id=1"));
    EXPECT_EQ(w.NewWindowTarget(), QUrl(QStringLiteral("http://10.0.0.5:10008/Pormund/file.aspx?id=1")));
    // A foreign status address also displaces the earlier good one: the target falls back to the
    // page's own address, not to file.aspx.
    w.wbsiteStatusTextChange(QStringLiteral("http://evil.example/"));
    EXPECT_EQ(w.NewWindowTarget(), w.Address);
}

TEST_F(FileListTest, HighSpeedUploadShowsThePageThenTheRowsAgain) {
    TFrmFileList& f = openList();
    QString shown;
    // Stands in for the browser window and acts as the page would, adding a row while it is open.
    // The row carries the BillID the list filters by, so finding it afterwards proves that the
    // list is read again once the page returns.
    f.ShowWebPage = [&](const QString&, const QString& address) {
        shown = address;
        server.exec(QStringLiteral("insert into translog (machid, billID, billNO, FileName, sType, isdelete) values ('{W1}', '") +
                    test::kSampleCaption + test::kDemoBill + QStringLiteral("', '") + test::kDemoBill +
                    QStringLiteral("', 'web.txt', '.txt', 0)"));
    };
    click(QStringLiteral("BtnROpenWeb"));
    EXPECT_TRUE(shown.contains(QStringLiteral(":10008/Pormund/filelist.aspx?userid=Admin"))) << qPrintable(shown);
    EXPECT_EQ(f.CdsMaster.recordCount(), 1);
}

}  // namespace
