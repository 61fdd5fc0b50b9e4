// The staff register on the demo database: the list per variant and scope, staff numbers and
// their duplicates, photos, identity cards (new, registered, odd content, no reader), "归入班组",
// moving in and out of the project group, the import, and the pick.

#include "admin_support.h"
#include "staff/clerk.h"
#include "staff/clerk_import.h"
#include "veltrane/admin/photo_window.h"
#include "veltrane/admin/photos.h"
#include "veltrane/framework/import/drsjanc.h"

#include <QBuffer>
#include <QLabel>
#include <QLineEdit>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>
#include "close_shown.h"

using namespace veltrane;
using namespace veltrane::admin;
using veltrane::admin::test::AdminFixture;

namespace {

// The macro must be a plain narrow string literal, because QStringLiteral joins the adjacent
// literals at compile time. The folder is not checked here: OddCardsAndNoReader passes one that
// does not exist and expects the read to do nothing.
QString cards(const char* card) { return QStringLiteral(VELTRANE_SOURCE_DIR "/platform/idcard/tests/cards/") + QString::fromLatin1(card); }

// The staff numbers listed, other areas' demo staff ("YG...") left out.
QStringList listed(dataset::ClientDataSet& ds) {
    // Reads cells by row index and does not locate anything, since StaffNumbers checks the current
    // record right after calling this.
    QStringList out;
    const int col = ds.fieldByName(QStringLiteral("ClerkID")).index();
    for (int r = 0; r < ds.rowsShown(); ++r)
        if (const QString id = ds.textAt(r, col); !id.startsWith(QLatin1String("YG"))) out << id;
    // Sorted so that a test does not depend on the order of the list. Expected lists must be
    // written in sorted order too, digits before letters: "01001" before "R0001".
    out.sort();
    return out;
}

// Opens one staff window of the given variant and replaces its hooks, so that no pick, card reader
// or certificates window of its own comes up. The hooks capture `this` and read the members when
// they are called, so a test steers them by changing `team` or by assigning another hook before
// the click.
struct ClerkFixture : AdminFixture {
    TfrmComClerk* w = nullptr;
    // The answer of the team pick. Resetting it stands for a cancelled pick, as in
    // IntoATeamAndOutOfTheProject.
    std::optional<TeamChoice> team = TeamChoice{QStringLiteral("BZ003"), QStringLiteral("砌筑班组"), QStringLiteral("CG004")};
    int beeps = 0;
    // Flat list of pairs: number, then name, for each call of ShowCertificates.
    QStringList certificates;
    std::function<std::optional<TeamChoice>()> windowLiveTeam;  // the window's own

    // The type is the record type the window is opened for. The default "99" gives the ordinary
    // register, while PickMode passes an empty one and gets the window with its OK button.
    explicit ClerkFixture(ClerkKind kind = ClerkKind::Company, const QString& type = QStringLiteral("99")) {
        const ClerkVariant& v = ClerkVariantOf(kind);
        w = &open<TfrmComClerk>(QString::fromLatin1(v.className), QString::fromUtf8(v.caption), type);
        // Must be saved before LiveTeam is replaced below; TheLiveTeamWindowFillsTheTeam puts it
        // back to test the real lookup.
        windowLiveTeam = w->LiveTeam;
        // Looks at `team` at the time of the click, so a change made after the window is open
        // still counts.
        w->PickTeam = [this](bool) { return team; };
        // No team window is alive by default, so new records start without a team and the tests
        // can check what the picks fill in.
        w->LiveTeam = [] { return std::optional<TeamChoice>(); };
        w->Beep = [this] { ++beeps; };
        // A null reader means that none is configured. readCard() replaces this hook with a reader
        // on a folder of card files.
        w->MakeCardReader = [] { return std::unique_ptr<idcard::IdCardReader>(); };
        w->ShowCertificates = [this](const QString& id, const QString& name) { certificates << id << name; };
    }
    // A field of the record being edited in the input panel, not of the list. The name is UTF-8
    // because some columns, such as 照片, have Chinese names.
    dataset::Field& panel(const char* name) { return w->CdsMaster.fieldByName(QString::fromUtf8(name)); }
    // Asks the server directly, so a check sees what was stored and not what the window still
    // holds in memory.
    QVariant db(const QString& sql) { return server.value(sql); }
    // Reads the card in the folder as the "身份证" button does, waiting for the timer-driven read.
    void readCard(const QString& folder) {
        // The folder is captured by value: the hook stays in the window after this function
        // returns, and a reference to the parameter would dangle by the next click on the button.
        w->MakeCardReader = [folder] { return std::make_unique<idcard::FixtureCardReader>(folder); };
        click(QStringLiteral("btnSFZ"));
        QElapsedTimer t;
        t.start();
        // Ends when the read leaves the waiting state, whether it succeeded or failed, when there
        // is no session at all, or after five seconds, so a stuck read fails the test and does not
        // hang it. Events must be processed here, because the read is driven by a timer that would
        // otherwise not fire.
        while (w->CardSession() && w->CardSession()->state() == idcard::CardReadSession::State::Waiting && t.elapsed() < 5000)
            QApplication::processEvents(QEventLoop::AllEvents, 50);
    }
};

// The resource catalogue's directory window as the registry gives it, answering one trade.
class TradeDirectory : public QWidget, public core::PickSource {
public:
    // The parent is passed on to QWidget, so the registry's factory can hand over the owner it was
    // given.
    explicit TradeDirectory(QWidget* parent) : QWidget(parent) {}
    // The code is given for "MaterialID" and the trade's name for whatever else is asked, so the
    // test can tell whether the two fields ended up in the right places: GZ09 in zylbid, 木工 in
    // zylbname.
    QVariant pickedValue(const QString& field) const override {
        return field == QStringLiteral("MaterialID") ? QVariant(QStringLiteral("GZ09")) : QVariant(QStringLiteral("木工"));
    }
};

// The format argument decides the encoding, whatever the extension says. Photos.SizesAndKinds uses
// this to write a PNG into a file named png.jpg.
QString writeImage(const QTemporaryDir& dir, const QString& name, int w, int h, const char* format) {
    QImage image(w, h, QImage::Format_RGB32);
    // A QImage made from a size has uninitialised pixels, so it is filled before saving. One
    // colour is enough, as the tests look at sizes and not at content.
    image.fill(qRgb(30, 120, 200));
    const QString path = dir.filePath(name);
    image.save(path, format);
    return path;
}

// A PNG padded with zero bytes after its end to exactly `size` bytes.
QString paddedPng(const QTemporaryDir& dir, const QString& name, qint64 size) {
    // The wanted size must be at least that of the small PNG, or the padding length turns
    // negative. Image readers stop at the PNG's end chunk, so the padded file still loads as 20x20
    // and the file size is the one thing that varies.
    const QString path = writeImage(dir, name, 20, 20, "PNG");
    QFile f(path);
    f.open(QIODevice::Append);
    // The padding is the wanted size less what is already on disk. The file is closed when `f`
    // goes out of scope, so the bytes are written before the caller opens the path.
    f.write(QByteArray(size - f.size(), '\0'));
    return path;
}

}  // namespace

// Runs the list for pairs of variant and scope, then pins the SQL text. The condition texts are
// compared character by character, odd spacing included, so a change in how they are put together
// shows here even when the rows stay the same.
TEST(ComClerk, ListPerVariantAndScope) {
    struct Case {
        ClerkKind kind;
        const char* scope;
        // In sorted order, as listed() returns them.
        QStringList expected;
    };
    // The group variant lists external workers, so the two staff with numbers 01001 and 01002 drop
    // out there.
    const Case cases[] = {
        // the office clerk belongs to the project group through base006R; the deleted worker never shows
        {ClerkKind::Company, "项目", {QStringLiteral("01001"), QStringLiteral("01002"), QStringLiteral("R0001"), QStringLiteral("R0002")}},
        {ClerkKind::Company, "公司", {QStringLiteral("01001"), QStringLiteral("01002"), QStringLiteral("R0001"), QStringLiteral("R0002")}},
        {ClerkKind::Project, "项目", {QStringLiteral("01001"), QStringLiteral("01002"), QStringLiteral("R0001"), QStringLiteral("R0002")}},
        {ClerkKind::Group, "项目", {QStringLiteral("R0001"), QStringLiteral("R0002")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(ClerkVariantOf(c.kind).className);
        SCOPED_TRACE(c.scope);
        // A window of its own for each case, so the scope and filters of one case do not reach the
        // next.
        ClerkFixture f(c.kind);
        f.w->Controls.setText(QStringLiteral("RGDWk"), QString::fromUtf8(c.scope));
        // The handler is called directly after the text is set, and it reloads the list for the
        // new scope.
        f.w->RGDWkClick();
        EXPECT_EQ(listed(f.w->ComClerkInfo), c.expected);
        // One button moves people both ways. Its caption follows the scope: out of the project
        // when the project's people are listed, into it when the company's are.
        EXPECT_EQ(f.w->Controls[QStringLiteral("btnMove")].caption,
                  QString::fromUtf8(c.scope) == QStringLiteral("项目") ? QStringLiteral("移出项目") : QStringLiteral("移入项目"));
    }
    // the texts as sent, in order
    ClerkFixture f(ClerkKind::Group);
    // Compares the end of the statement, so the column list stays free to change. The isnull
    // around 类别 counts a record without a category as an external worker, and the one around
    // isdelete counts a missing mark as not deleted.
    EXPECT_TRUE(
        f.w->ListSql().endsWith(QStringLiteral(" FROM  [Base006] where ") + f.session.Record().GetComFilter() +
                                QStringLiteral(" and isnull(isdelete,0)=0  and projid = '01001G' and isnull(类别, '外用工')='外用工'")));
    // Four filters are set together to pin the order of their conditions: scope first, then
    // contract, briefing, team and person.
    f.w->Controls.setChecked(QStringLiteral("ChkHT"), true);
    f.w->Controls.setChecked(QStringLiteral("ChkAQ"), true);
    f.w->Controls.setText(QStringLiteral("EdtBZ"), QStringLiteral("BZ"));
    f.w->Controls.setText(QStringLiteral("EdtBHName"), QStringLiteral("R"));
    // The team text matches the start of the team's number or a part of its name. The person text
    // matches a part of the number or name, but the start of EasyID. With "BZ" and "R" this gives
    // 'BZ%' and '%BZ%', then '%R%' twice and 'R%'.
    EXPECT_EQ(
        f.w->QueryConditions(),
        QStringLiteral(" and (projid like '01001G%' or clerkid in (select clerkid from base006R where orgid='01001G')) and isnull(isht,0)=0"
                       " and isnull(isAQ,0)=0 and (projgroupid like 'BZ%' or deptname like '%BZ%' ) and (clerkid like '%R%' or clerkname "
                       "like '%R%' or EasyID  like 'R%') "));
    f.click(QStringLiteral("btnQryEx"));
    EXPECT_EQ(listed(f.w->ComClerkInfo), QStringList{QStringLiteral("R0002")});  // R0001 has a contract and a briefing
    // quotes and "%" reach the server as values
    for (const char* bad : {"' or 1=1 --", "%'%", "刘'"}) {
        f.w->Controls.setText(QStringLiteral("EdtBHName"), QString::fromUtf8(bad));
        f.w->Controls.setText(QStringLiteral("EdtBZ"), QString::fromUtf8(bad));
        f.click(QStringLiteral("btnQryEx"));
        EXPECT_EQ(f.w->ComClerkInfo.recordCount(), 0) << bad;
    }
}

// Checks where a new record's number comes from: the typed one first, then the identity card
// number, then the sequence. A number held by a live record is refused, while one held by a
// deleted record may be used again.
TEST(ComClerk, StaffNumbers) {
    struct Case {
        const char* what;
        QString typed, sfid;
        QString expected;  // empty: refused
    };
    // "001" is the first number of the sequence, so that case relies on nothing having drawn from
    // it before.
    const Case cases[] = {
        {"typed", QStringLiteral("X900"), QString(), QStringLiteral("X900")},
        {"from the card number", QString(), QStringLiteral("110101200001010099"), QStringLiteral("110101200001010099")},
        {"from the sequence", QString(), QString(), QStringLiteral("001")},
        {"in use by a record not deleted", QStringLiteral("R0001"), QString(), QString()},
        {"in use only by a deleted record", QStringLiteral("R0003"), QString(), QStringLiteral("R0003")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new fixture for each case keeps the saved records and the sequence of one case out of
        // the next.
        ClerkFixture f;
        f.click(QStringLiteral("BtnInsert"));
        // The rest of the case writes into the panel's record, so it stops here if the insert did
        // not open the panel.
        ASSERT_TRUE(f.w->Controls.visible(QStringLiteral("pnlInput")));
        f.panel("ClerkID").setAsString(c.typed);
        f.panel("SFID").setAsString(c.sfid);
        f.panel("ClerkName").setAsString(QStringLiteral("新员工"));
        f.click(QStringLiteral("BtnApply"));
        // The message alone would not prove the refusal, so the table is checked for the name as
        // well.
        if (c.expected.isEmpty()) {
            EXPECT_EQ(f.lastText(), QStringLiteral("人员编号已经存在，请检查！"));
            EXPECT_EQ(f.db(QStringLiteral("select count(*) from base006 where clerkname='新员工'")).toInt(), 0);
            continue;
        }
        EXPECT_EQ(f.db(QStringLiteral("select ClerkID from base006 where clerkname='新员工'")).toString(), c.expected);
        // EasyID is filled from the name as its pinyin initials: 新员工 is xin yuan gong, hence XYG.
        // The person search matches the start of this field.
        EXPECT_EQ(f.db(QStringLiteral("select EasyID from base006 where clerkname='新员工'")).toString(), QStringLiteral("XYG"));
        // The company variant gives new records the category 职工; the group variant gives 外用工, see
        // VariantsOnTheirMainPath.
        EXPECT_EQ(f.db(QStringLiteral("select 类别 from base006 where clerkname='新员工'")).toString(), QStringLiteral("职工"));
        // project scope: the current project
        EXPECT_EQ(f.db(QStringLiteral("select ProjID from base006 where clerkname='新员工'")).toString(), QStringLiteral("01001G"));
        EXPECT_FALSE(f.w->Controls.visible(QStringLiteral("pnlInput")));
        // After a save the window closes the panel, keeps the number and reloads the list. The new
        // record must be in that list and be the current one, so the next button acts on it.
        EXPECT_EQ(f.w->RememberedClerkID(), c.expected);
        EXPECT_TRUE(listed(f.w->ComClerkInfo).contains(c.expected)) << listed(f.w->ComClerkInfo).join(QLatin1Char(',')).toStdString();
        EXPECT_EQ(f.w->ComClerkInfo.fieldByName(QStringLiteral("ClerkID")).asString(), c.expected);  // located after the reload
    }
}

// The counterpart of the project scope in StaffNumbers, where the same insert stores 01001G. In
// company scope no project is filled in.
TEST(ComClerk, CompanyScopeKeepsAnEmptyProject) {
    ClerkFixture f;
    f.w->Controls.setText(QStringLiteral("RGDWk"), QStringLiteral("公司"));
    f.w->RGDWkClick();
    f.click(QStringLiteral("BtnInsert"));
    f.panel("ClerkName").setAsString(QStringLiteral("公司人"));
    f.click(QStringLiteral("BtnApply"));
    // isnull turns a null project into an empty text, so the check accepts both forms of "no
    // project".
    EXPECT_EQ(f.db(QStringLiteral("select isnull(ProjID,'') from base006 where clerkname='公司人'")).toString(), QString());
}

// Loads files through LoadPictureFile and checks the size limit, the scaling of staff photos and
// the refusals. The kind of picture is found from the content, so a PNG under a JPEG name loads
// and a text under one does not.
TEST(Photos, SizesAndKinds) {
    QTemporaryDir dir;
    struct Case {
        const char* what;
        QString file;
        PictureUse use;
        QSize size;  // invalid: refused
        QString error;
    };
    // Written and closed before the table below is used, so the whole text is on disk when the
    // loader opens it.
    QFile text(dir.filePath(QStringLiteral("note.jpg")));
    text.open(QIODevice::WriteOnly);
    text.write("this is no picture");
    text.close();
    // Staff photos wider than 160 are scaled to that width with their proportions kept: 640x480 is
    // divided by four to 160x120, 320x100 by two to 160x50, 480x300 by three to 160x100. The
    // 100x50 one is not enlarged. The two padded files lie on either side of the size limit.
    const Case cases[] = {
        {"exactly 1 MiB", paddedPng(dir, QStringLiteral("exact.png"), kMaxPictureFileBytes), PictureUse::StaffPhoto, QSize(20, 20),
         QString()},
        {"one byte more", paddedPng(dir, QStringLiteral("over.png"), kMaxPictureFileBytes + 1), PictureUse::StaffPhoto, QSize(),
         kPictureTooLarge},
        {"640x480 JPEG", writeImage(dir, QStringLiteral("big.jpg"), 640, 480, "JPEG"), PictureUse::StaffPhoto, QSize(160, 120), QString()},
        {"100x50 kept", writeImage(dir, QStringLiteral("small.jpg"), 100, 50, "JPEG"), PictureUse::StaffPhoto, QSize(100, 50), QString()},
        {"PNG named .jpg", writeImage(dir, QStringLiteral("png.jpg"), 320, 100, "PNG"), PictureUse::StaffPhoto, QSize(160, 50), QString()},
        {"BMP", writeImage(dir, QStringLiteral("pic.bmp"), 480, 300, "BMP"), PictureUse::StaffPhoto, QSize(160, 100), QString()},
        {"a document keeps its size", writeImage(dir, QStringLiteral("doc.png"), 640, 480, "PNG"), PictureUse::Document, QSize(640, 480),
         QString()},
        {"a text file", dir.filePath(QStringLiteral("note.jpg")), PictureUse::StaffPhoto, QSize(), kNotAPicture},
        {"a missing file", dir.filePath(QStringLiteral("none.jpg")), PictureUse::Document, QSize(), kNotAPicture},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const PictureLoad load = LoadPictureFile(c.file, c.use);
        EXPECT_EQ(load.error, c.error);
        // A default QSize is invalid and marks a refusal in the table. Besides the error text the
        // bitmap must be empty, so a caller has nothing to store by mistake.
        if (!c.size.isValid()) {
            EXPECT_TRUE(load.bitmap.isEmpty());
            continue;
        }
        EXPECT_TRUE(load.bitmap.startsWith("BM"));  // stored as a bitmap
        // Decodes the stored bytes again, which checks both the scaling and that the bitmap can be
        // read back.
        EXPECT_EQ(PictureOfField(load.bitmap).size(), c.size);
    }
}

// Face data belongs to the photo it was taken from, so choosing another photo must empty it. `dir`
// is declared before the fixture and is therefore destroyed after it, which keeps the folder there
// for the hooks that write into it.
TEST(ComClerk, NewPhotoClearsTheFaceData) {
    QTemporaryDir dir;
    ClerkFixture f;
    // Gives some of the face fields values first, so that finding them null later shows they were
    // cleared and not just unset from the start.
    f.server.exec(QStringLiteral("update base006 set FaceImage='abc', Template='t', Eye1X=3, FacePositionW=9 where ClerkID='R0001'"));
    ASSERT_TRUE(f.w->ComClerkInfo.locate(QStringLiteral("ClerkID"), QStringLiteral("R0001")));
    f.click(QStringLiteral("BtnEdit"));
    // The file is written when the button asks for it. The hook answers the path as the file
    // dialog would.
    f.w->ChoosePictureFile = [&] { return writeImage(dir, QStringLiteral("p.jpg"), 640, 480, "JPEG"); };
    f.click(QStringLiteral("Button1"));
    f.click(QStringLiteral("BtnApply"));
    // In SQL a null makes the whole concatenation null, hence an isnull around each part.
    EXPECT_EQ(f.db(QStringLiteral("select isnull(FaceImage,'') + isnull(Template,'') from base006 where ClerkID='R0001'")).toString(),
              QString());
    // Goes through the shared list of face fields, so a field added to it is checked here without
    // a change to the test. They must be null, not empty or zero.
    for (const QString& field : FaceFields())
        EXPECT_EQ(
            f.db(QStringLiteral("select count(*) from base006 where ClerkID='R0001' and ") + field + QStringLiteral(" is null")).toInt(), 1)
            << field.toStdString();
    const QImage stored = PictureOfField(f.blob(QStringLiteral("select 照片 from base006 where ClerkID='R0001'"), QStringLiteral("照片")));
    EXPECT_EQ(stored.size(), QSize(160, 120));
    // a refused file changes nothing
    f.click(QStringLiteral("BtnEdit"));
    // One byte over the limit. The picture chosen before must stay in the panel when the new one
    // is refused.
    f.w->ChoosePictureFile = [&] { return paddedPng(dir, QStringLiteral("big.png"), kMaxPictureFileBytes + 1); };
    f.click(QStringLiteral("Button1"));
    EXPECT_EQ(f.lastText(), kPictureTooLarge);
    EXPECT_EQ(PictureOfField(f.panel("照片").asBytes()).size(), QSize(160, 120));
    // "删除照片"
    f.click(QStringLiteral("btnDelPhoto"));
    EXPECT_TRUE(f.panel("照片").isNull());
}

// Follows a card read from the button to the stored row and back to the photo shown in the panel.
TEST(ComClerk, CardOfANewPerson) {
    ClerkFixture f;
    f.click(QStringLiteral("BtnInsert"));
    // other timers keep firing while the read waits
    int ticks = 0;
    // Fires every 10 ms beside the card read. More than five ticks show that the read left the
    // event loop running; a read that blocked the thread would let hardly a tick through.
    QTimer other;
    QObject::connect(&other, &QTimer::timeout, [&] { ++ticks; });
    other.start(10);
    f.readCard(cards("utf16"));
    EXPECT_GT(ticks, 5);
    EXPECT_EQ(f.beeps, 1);
    // With no number typed, the card's number becomes the staff number. A registered person keeps
    // his own, see the next test.
    EXPECT_EQ(f.panel("ClerkID").asString(), QStringLiteral("110108199003150019"));
    EXPECT_EQ(f.panel("ClerkName").asString(), QStringLiteral("赵新民"));
    // The birthday is held as text in year-month-day form, while the end of validity is a real
    // date field, so the two are read differently.
    EXPECT_EQ(f.panel("bday").asString(), QStringLiteral("1990-03-15"));
    EXPECT_EQ(f.panel("yxqjs").asDate(), QDate(2035, 6, 1));
    // The card's photo keeps its 102x126 pixels, and must have the same size after the trip
    // through the database below.
    EXPECT_EQ(PictureOfField(f.panel("照片").asBytes()).size(), QSize(102, 126));
    f.click(QStringLiteral("BtnApply"));
    EXPECT_EQ(f.db(QStringLiteral("select ClerkName from base006 where ClerkID='110108199003150019'")).toString(),
              QStringLiteral("赵新民"));
    EXPECT_EQ(PictureOfField(f.blob(QStringLiteral("select 照片 from base006 where ClerkID='110108199003150019'"), QStringLiteral("照片")))
                  .size(),
              QSize(102, 126));
    // the panel shows the stored photo
    f.click(QStringLiteral("BtnEdit"));
    auto* photoWindow = qobject_cast<PhotoListWindow*>(f.window.data());
    // The cast gives null for a window of another class, so the test stops here before using the
    // pointer.
    ASSERT_NE(photoWindow, nullptr);
    EXPECT_FALSE(photoWindow->Picture()->pixmap().isNull());
    EXPECT_TRUE(photoWindow->Picture()->isVisible());
}

// No insert is clicked first: reading the card opens the panel by itself on the record of the
// person found. His number stays R0001, the address is taken from the card, and the save updates
// his row.
TEST(ComClerk, CardOfARegisteredPersonKeepsHisNumber) {
    ClerkFixture f;
    const int before = f.db(QStringLiteral("select count(*) from base006")).toInt();
    f.readCard(cards("registered"));
    EXPECT_TRUE(f.w->Controls.visible(QStringLiteral("pnlInput")));
    EXPECT_EQ(f.panel("ClerkID").asString(), QStringLiteral("R0001"));
    EXPECT_EQ(f.panel("addr").asString(), QStringLiteral("北京市东城区新地址8号"));
    f.click(QStringLiteral("BtnApply"));
    // The same number of rows as before shows that the person was updated and not entered a second
    // time.
    EXPECT_EQ(f.db(QStringLiteral("select count(*) from base006")).toInt(), before);
    EXPECT_EQ(f.db(QStringLiteral("select addr from base006 where ClerkID='R0001'")).toString(), QStringLiteral("北京市东城区新地址8号"));
}

// The search leaves one other person in the list, so the card's owner cannot be found among the
// loaded rows. The read must still find him in the database.
TEST(ComClerk, CardOfARegisteredPersonTheListDoesNotShow) {
    ClerkFixture f;
    f.w->Controls.setText(QStringLiteral("EdtBHName"), QStringLiteral("01001"));
    f.click(QStringLiteral("btnQryEx"));
    // Makes sure that R0001 is really out of the list, without which the test would repeat the one
    // above.
    ASSERT_EQ(listed(f.w->ComClerkInfo), QStringList{QStringLiteral("01001")});
    const int before = f.db(QStringLiteral("select count(*) from base006")).toInt();
    f.click(QStringLiteral("BtnInsert"));
    // An insert is already open here. The read must turn it into an edit of the registered person,
    // or the save would add a row, which the count below would show.
    f.readCard(cards("registered"));
    EXPECT_EQ(f.panel("ClerkID").asString(), QStringLiteral("R0001"));
    f.click(QStringLiteral("BtnApply"));
    EXPECT_EQ(f.db(QStringLiteral("select count(*) from base006")).toInt(), before);
    EXPECT_EQ(f.db(QStringLiteral("select addr from base006 where ClerkID='R0001'")).toString(), QStringLiteral("北京市东城区新地址8号"));
}

// The insert opened at the start stays open through both failed reads, and the card read after
// them fills that same record.
TEST(ComClerk, OddCardsAndNoReader) {
    ClerkFixture f;
    // no reader configured, or the fixture folder missing: silently nothing
    f.click(QStringLiteral("BtnInsert"));
    // The fixture's hook returns no reader, so this click starts no read. The next line has a
    // reader, but its folder is missing.
    f.click(QStringLiteral("btnSFZ"));
    f.readCard(cards("does-not-exist"));
    EXPECT_TRUE(f.boxes.shown.empty());
    EXPECT_EQ(f.beeps, 0);
    EXPECT_TRUE(f.panel("ClerkName").isNull());
    // quotes and "%" of a card are values; "长期" leaves the end empty
    f.panel("yxqjs").setAsDate(QDate(2030, 1, 1));
    f.readCard(cards("gbk"));
    // The date was set before the read, so a null here shows that the card cleared it. Without
    // that step an old end date left in place would go unnoticed.
    EXPECT_TRUE(f.panel("yxqjs").isNull());
    f.click(QStringLiteral("BtnApply"));
    EXPECT_EQ(f.db(QStringLiteral("select count(*) from base006 where ClerkName='钱小红' and yxqjs is null")).toInt(), 1);
    f.click(QStringLiteral("BtnInsert"));
    f.readCard(cards("quotes"));
    f.click(QStringLiteral("BtnApply"));
    // The doubled quote is SQL's way to write one quote inside a literal: the name looked for is
    // O'Neil%. The address must come back with its own quotes and percent sign unchanged.
    EXPECT_EQ(f.db(QStringLiteral("select addr from base006 where ClerkName='O''Neil%'")).toString(), QStringLiteral("Road 'A' 100%"));
}

TEST(ComClerk, IntoATeamAndOutOfTheProject) {
    ClerkFixture f;
    // The button acts on the current row of the list, so the person is located first.
    ASSERT_TRUE(f.w->ComClerkInfo.locate(QStringLiteral("ClerkID"), QStringLiteral("01001")));
    f.click(QStringLiteral("btnBZ"));
    // Five fields are compared as one text. A null in one of them would make the whole text null,
    // so this also shows that each was filled. The number itype is cast because "+" would
    // otherwise add instead of join.
    EXPECT_EQ(
        f.db(QStringLiteral(
                 "select 类别 + '/' + cast(itype as varchar(5)) + '/' + ProjGroupID + '/' + DeptName + '/' + CGComID from base006 where "
                 "ClerkID='01001'"))
            .toString(),
        QStringLiteral("外用工/1/BZ003/砌筑班组/CG004"));
    // cancelled: nothing
    f.team.reset();
    ASSERT_TRUE(f.w->ComClerkInfo.locate(QStringLiteral("ClerkID"), QStringLiteral("01002")));
    f.click(QStringLiteral("btnBZ"));
    // The person keeps his category, which a pick that went through would have changed to 外用工 as
    // above.
    EXPECT_EQ(f.db(QStringLiteral("select 类别 from base006 where ClerkID='01002'")).toString(), QStringLiteral("职工"));

    // out of the project group: only this prefix's membership goes
    f.server.exec(QStringLiteral("insert into base006R (clerkid, orgid) values ('01002','01002G'), ('01001','01001G')"));
    // The current row is still 01002, located before the cancelled pick. He now has a membership
    // in another project beside the one that lists him here, and just the latter may go.
    f.click(QStringLiteral("btnMove"));
    EXPECT_EQ(f.db(QStringLiteral("select count(*) from base006R where clerkid='01002'")).toInt(), 1);
    EXPECT_EQ(f.db(QStringLiteral("select orgid from base006R where clerkid='01002'")).toString(), QStringLiteral("01002G"));
    ASSERT_TRUE(f.w->ComClerkInfo.locate(QStringLiteral("ClerkID"), QStringLiteral("01001")));
    f.click(QStringLiteral("btnMove"));
    // The list is queried again, so the two checks below see what the server now answers and not
    // rows loaded earlier.
    f.click(QStringLiteral("btnQryEx"));
    EXPECT_FALSE(listed(f.w->ComClerkInfo).contains(QStringLiteral("01002")));
    EXPECT_TRUE(listed(f.w->ComClerkInfo).contains(QStringLiteral("01001")));  // his own project
    // and back in from the company scope
    f.w->Controls.setText(QStringLiteral("RGDWk"), QStringLiteral("公司"));
    // The scope change gives the button its other meaning, so the same click that removed a
    // membership now adds one for the session's project, 01001G.
    f.w->RGDWkClick();
    ASSERT_TRUE(f.w->ComClerkInfo.locate(QStringLiteral("ClerkID"), QStringLiteral("01002")));
    f.click(QStringLiteral("btnMove"));
    EXPECT_EQ(f.db(QStringLiteral("select count(*) from base006R where clerkid='01002' and orgid='01001G'")).toInt(), 1);
}

// Runs the remaining buttons in sequence on one window. The order matters: R0002 is located once
// and stays the current person for the audit, the revoke, the certificates and finally the delete.
TEST(ComClerk, ImportAuditDeleteAndCertificates) {
    ClerkFixture f;
    framework::ImportWizard wizard;
    // The wizard's columns carry budget names, and the staff import uses them for its own fields:
    // SubProjID for the number, SubProjName for the name, StandardNO for the identity card,
    // SubProjUnit for the sex and ResName for the bank.
    dataset::ClientDataSet& rows = wizard.CdsBudgetMaterial();
    // Number, name, identity card, sex. The three rows cover the three sources of a staff number:
    // 甲一 gets his card number, 乙二 keeps the given IM02, and 丙三, who has neither, gets 001 from the
    // sequence.
    const char* const people[][4] = {{"", "甲一", "110101199901010011", "男"}, {"IM02", "乙二", "", "女"}, {"", "丙三", "", "男"}};
    for (const auto& p : people) {
        rows.append();
        rows.fieldByName(QStringLiteral("SubProjID")).setAsString(QString::fromUtf8(p[0]));
        rows.fieldByName(QStringLiteral("SubProjName")).setAsString(QString::fromUtf8(p[1]));
        rows.fieldByName(QStringLiteral("StandardNO")).setAsString(QString::fromUtf8(p[2]));
        rows.fieldByName(QStringLiteral("SubProjUnit")).setAsString(QString::fromUtf8(p[3]));
        rows.fieldByName(QStringLiteral("ResName")).setAsString(QStringLiteral("工商银行"));
        rows.post();
    }
    // Plays the part of the wizard window: hands over the prepared rows and returns true, as if
    // the user had confirmed. The rows belong to `wizard`, so it must still exist when the button
    // is clicked.
    f.w->ShowImportWizard = [&](const std::function<void(dataset::ClientDataSet&)>& take) {
        take(rows);
        return true;
    };
    f.click(QStringLiteral("btnUnApply"));
    EXPECT_EQ(f.db(QStringLiteral("select ClerkID from base006 where ClerkName='甲一'")).toString(), QStringLiteral("110101199901010011"));
    EXPECT_EQ(f.db(QStringLiteral("select ClerkID from base006 where ClerkName='乙二'")).toString(), QStringLiteral("IM02"));
    // Number, bank and sex joined: 001, 工商银行 and 男.
    EXPECT_EQ(f.db(QStringLiteral("select ClerkID + bankname + sex from base006 where ClerkName='丙三'")).toString(),
              QStringLiteral("001工商银行男"));
    // audit and revoke of the current row
    ASSERT_TRUE(f.w->ComClerkInfo.locate(QStringLiteral("ClerkID"), QStringLiteral("R0002")));
    f.click(QStringLiteral("btnAudi"));
    EXPECT_EQ(f.db(QStringLiteral("select IsAudi from base006 where ClerkID='R0002'")).toInt(), 1);
    f.click(QStringLiteral("BtnReAudi"));
    EXPECT_EQ(f.db(QStringLiteral("select IsAudi from base006 where ClerkID='R0002'")).toInt(), 0);
    // the certificates of the current person
    f.w->BtnUploadClick();
    EXPECT_EQ(f.certificates, (QStringList{QStringLiteral("R0002"), QStringLiteral("陈工")}));
    // the window's own: the certificates window on that person, freed after
    ClerkFixture g;
    ASSERT_TRUE(g.w->ComClerkInfo.locate(QStringLiteral("ClerkID"), QStringLiteral("R0001")));
    g.w->ShowCertificates = f.w->ShowCertificates = nullptr;
    // The fixture has overwritten the window's own hook, so a newly made form supplies the
    // original one for the window under test.
    TfrmComClerk fresh(g.env);
    g.w->ShowCertificates = fresh.ShowCertificates;
    QString shownTitle;
    int shownRows = -1;
    // Called with the window that would be shown modally. It notes the title and the rows and
    // closes the window, so the click can return. It refers to local variables and must be taken
    // out again right after the click.
    core::SetModalShowHook([&](QWidget* w) {
        auto* a = qobject_cast<framework::AncestorWindow*>(w);
        shownTitle = w->windowTitle();
        // The row count stays at -1 if a window of another class comes up, and the check below
        // then fails.
        if (a) shownRows = a->Form().Controls[QStringLiteral("DBGEHMaster")].dataSet->recordCount();
        veltrane::testsupport::CloseShown(w);
    });
    g.click(QStringLiteral("BtnUpload"));
    core::SetModalShowHook({});
    EXPECT_EQ(shownTitle, QStringLiteral("人员证书信息"));
    EXPECT_EQ(shownRows, 1);  // 刘工's certificate
    // The window's reference is empty again once it has been closed, which shows that it was
    // freed.
    EXPECT_FALSE(core::FormRef(QStringLiteral("TFrmComClerkzs")));
    // delete (the message answers OK): the row leaves the table
    f.click(QStringLiteral("BtnDel"));
    // The row is really gone, unlike a certificate, which is marked as deleted and kept.
    EXPECT_EQ(f.db(QStringLiteral("select count(*) from base006 where ClerkID='R0002'")).toInt(), 0);
}

// Takes the variants through one insert each. The same button names do different work: "btn1"
// picks the team in the group variant and the project in the company variant.
TEST(ComClerk, VariantsOnTheirMainPath) {
    {
        ClerkFixture f(ClerkKind::Project);
        EXPECT_FALSE(f.w->Controls.visible(QStringLiteral("btnUnApply")));
        EXPECT_EQ(f.w->Controls[QStringLiteral("BtnUpload")].caption, QStringLiteral("证件"));
        EXPECT_EQ(f.w->Controls[QStringLiteral("DBEDeptName")].caption, QStringLiteral("部门/班组"));
        f.click(QStringLiteral("BtnInsert"));
        f.panel("ClerkName").setAsString(QStringLiteral("项目人"));
        // The team comes from the fixture's pick, BZ003. Unlike "归入班组", picking it in the panel
        // leaves the category at 职工.
        f.click(QStringLiteral("BtnPickGroup"));
        f.click(QStringLiteral("BtnApply"));
        EXPECT_EQ(f.db(QStringLiteral("select DeptName + '/' + ProjGroupID + '/' + 类别 from base006 where ClerkName='项目人'")).toString(),
                  QStringLiteral("砌筑班组/BZ003/职工"));
    }
    {
        ClerkFixture f(ClerkKind::Group);
        f.click(QStringLiteral("BtnInsert"));
        f.panel("ClerkName").setAsString(QStringLiteral("班组人"));
        f.click(QStringLiteral("btn1"));
        EXPECT_EQ(f.panel("ProjGroupID").asString(), QStringLiteral("BZ003"));
        f.click(QStringLiteral("BtnApply"));
        // The group variant files new people as external workers and puts them in the current
        // project. Without that category its own list would not show them, which the next check
        // covers.
        EXPECT_EQ(f.db(QStringLiteral("select 类别 + '/' + ProjID from base006 where ClerkName='班组人'")).toString(),
                  QStringLiteral("外用工/01001G"));
        EXPECT_TRUE(
            listed(f.w->ComClerkInfo).contains(f.db(QStringLiteral("select ClerkID from base006 where ClerkName='班组人'")).toString()));
    }
    {
        // the trade from the resource catalogue of the registry (a stand-in window here), the
        // project from the project pick
        ClerkFixture f;
        QVariantMap asked;
        core::ReplacedFormClass trades(QStringLiteral("TFrmResInput"),
                                       [](QWidget* parent) -> QWidget* { return new TradeDirectory(parent); });
        // Notes what the directory window was given, then answers it as accepted with result 1,
        // whereupon the clerk window takes the picked values.
        core::SetModalShowHook([&](QWidget* w) {
            asked[QStringLiteral("class")] = w->property("DirClass");
            // The type is read while the window is open, when it is lent as 777. After the click
            // it must be back at 99, or later windows would open with the wrong type.
            asked[QStringLiteral("type")] = QString::fromLatin1(core::HandedRunVars().TheType);
            w->setProperty("modalResult", 1);
            veltrane::testsupport::CloseShown(w);
        });
        f.picks[QStringLiteral("TfrmPickProj")] = {QStringLiteral("城东道路"), QStringLiteral("01002G")};
        f.installEnvironment();
        // The window holds its own environment, so it is assigned again after the project pick has
        // been added to the fixture.
        f.w->Env = f.env;
        f.click(QStringLiteral("BtnInsert"));
        f.click(QStringLiteral("btnGZLB"));
        f.click(QStringLiteral("btn1"));
        core::SetModalShowHook({});
        EXPECT_EQ(f.panel("zylbname").asString(), QStringLiteral("木工"));
        EXPECT_EQ(f.panel("zylbid").asString(), QStringLiteral("GZ09"));
        EXPECT_EQ(asked[QStringLiteral("class")].toString(), QStringLiteral("777"));
        EXPECT_EQ(asked[QStringLiteral("type")].toString(), QStringLiteral("777"));
        EXPECT_EQ(QString::fromLatin1(core::RunVars().TheType), QStringLiteral("99"));  // given back
        EXPECT_EQ(f.panel("ProjID").asString(), QStringLiteral("01002G"));
    }
}

// Opened without a record type the window serves as a pick: OK ends it with result 1, and the
// caller reads the fields of the current row through pickedValue().
TEST(ComClerk, PickMode) {
    ClerkFixture f(ClerkKind::Company, QString());
    EXPECT_TRUE(f.w->Controls.visible(QStringLiteral("btnOK")));
    ASSERT_TRUE(f.w->ComClerkInfo.locate(QStringLiteral("ClerkID"), QStringLiteral("R0001")));
    f.click(QStringLiteral("btnOK"));
    EXPECT_EQ(f.w->ModalResult, 1);
    EXPECT_EQ(f.window->pickedValue(QStringLiteral("ClerkName")).toString(), QStringLiteral("刘工"));
    EXPECT_EQ(f.window->pickedValue(QStringLiteral("sfID")).toString(), QStringLiteral("110101198001010011"));
}

TEST(ComClerk, TheLiveTeamWindowFillsTheTeam) {
    ClerkFixture f;
    // Puts the window's own lookup back in place of the fixture's, which answers that no team
    // window is alive.
    f.w->LiveTeam = f.windowLiveTeam;
    // the shared project-team window, alive on its current team
    std::unique_ptr<QWidget> teams(core::CreateWindowOfClass(QStringLiteral("TfrmProjGroupName")));
    auto* teamWindow = qobject_cast<framework::AncestorWindow*>(teams.get());
    ASSERT_NE(teamWindow, nullptr);
    // The lookup goes by class name, so the team window must be the one registered under it before
    // the insert is tried.
    ASSERT_EQ(core::FormRef(QStringLiteral("TfrmProjGroupName")).data(), teams.get());
    ASSERT_TRUE(teamWindow->Form().DSMaster->locate(QStringLiteral("ProjGroupID"), QStringLiteral("BZ001")));
    // No team is picked in this insert. Number, name and company must come from the row on which
    // the team window stands, BZ001.
    f.click(QStringLiteral("BtnInsert"));
    f.panel("ClerkName").setAsString(QStringLiteral("跟班组"));
    f.click(QStringLiteral("BtnApply"));
    EXPECT_EQ(f.db(QStringLiteral("select ProjGroupID + '/' + DeptName + '/' + CGComID from base006 where ClerkName='跟班组'")).toString(),
              QStringLiteral("BZ001/钢筋班组/CG004"));
    // gone: nothing more is filled
    teams.reset();
    // With the team window destroyed the same steps must save a record without a team, and not
    // reach for the window that is gone.
    f.click(QStringLiteral("BtnInsert"));
    f.panel("ClerkName").setAsString(QStringLiteral("无班组"));
    f.click(QStringLiteral("BtnApply"));
    EXPECT_EQ(f.db(QStringLiteral("select isnull(ProjGroupID,'') from base006 where ClerkName='无班组'")).toString(), QString());
}

// Checks which columns the import wizard offers for staff, and under which captions.
TEST(ComClerk, ImportWizardOffersTheStaffColumns) {
    AdminFixture f;
    TFrmDRSJclerk wizard(f.env.context);
    EXPECT_EQ(wizard.windowTitle(), QStringLiteral("导入人员"));
    const framework::ImportWizard& w = wizard.wizard();
    // Goes through the table of choices itself, so an entry added there is checked without
    // touching the test.
    for (const ClerkImportChoice& c : ClerkImportChoices()) {
        EXPECT_TRUE(w.itemVisible(QString::fromLatin1(c.item))) << c.item;
        EXPECT_EQ(w.itemCaption(QString::fromLatin1(c.item)), QString::fromUtf8(c.caption));
    }
    // Two of the wizard's budget columns that make no sense for staff must stay hidden.
    EXPECT_FALSE(w.itemVisible(QStringLiteral("pmiBudTotal")));
    EXPECT_FALSE(w.itemVisible(QStringLiteral("pmiResPrice")));
}

// Goes through core::PickClerkToEdits, the way other windows ask for a person, and checks that it
// reaches the project variant of this register.
TEST(ComClerk, ServesTheClientsStaffPick) {
    AdminFixture f;
    // Makes the window classes known, so that the core function can open the staff window by its
    // name.
    RegisterAdminWindows();
    core::ResetRunVars();  // a pick: no directory record type
    // the user picks 陈工 in the project staff window
    core::SetModalShowHook([](QWidget* w) {
        // A failed ASSERT leaves just this hook, not the test. The checks after the call then
        // report that nothing was picked.
        auto* a = qobject_cast<framework::AncestorWindow*>(w);
        ASSERT_NE(a, nullptr);
        auto& rules = a->FormAs<TfrmComClerk>();
        EXPECT_EQ(rules.Variant.kind, ClerkKind::Project);
        EXPECT_TRUE(rules.Controls.visible(QStringLiteral("btnOK")));
        ASSERT_TRUE(rules.ComClerkInfo.locate(QStringLiteral("ClerkID"), QStringLiteral("R0002")));
        // OK both accepts the current row and closes the window, which lets the modal call return.
        a->Click(QStringLiteral("btnOK"));
    });
    QLineEdit id, name;
    const bool picked = core::PickClerkToEdits(&id, &name);
    core::SetModalShowHook({});
    EXPECT_TRUE(picked);
    EXPECT_EQ(id.text(), QStringLiteral("R0002"));
    EXPECT_EQ(name.text(), QStringLiteral("陈工"));
    // The window must not stay behind once its values have been copied into the two edits.
    EXPECT_FALSE(core::FormRef(QStringLiteral("TfrmComClerkInfo")));
}
