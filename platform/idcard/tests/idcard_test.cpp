// The card text in its encodings and odd shapes, the fixture reader and the wait for a card: a
// card read, a time-out, a port that does not open, the port closed on every exit, and other
// timers firing while the wait runs.

#include "veltrane/idcard/idcard.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

using namespace veltrane::idcard;

namespace {

// The trailing slash lets callers append a card folder's name directly.
QString cards() { return QStringLiteral(VELTRANE_SOURCE_DIR "/platform/idcard/tests/cards/"); }

// An unreadable file gives an empty array, which parses to empty fields; a missing card file
// therefore shows up as a wrong name in the table test.
QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// QTimer and QEventLoop need an application object. QCoreApplication keeps references to argc and
// argv, so these are static, and one instance serves all tests that ask for it.
QCoreApplication& app() {
    static int argc = 1;
    static char name[] = "idcard_tests";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* a = QCoreApplication::instance() ? nullptr : new QCoreApplication(argc, argv);
    (void)a;
    return *QCoreApplication::instance();
}

// Runs the event loop until the session reports or `ms` passed.
void runUntilDone(CardReadSession& s, int ms) {
    QEventLoop loop;
    // With the loop as context, the shot is dropped if the loop is destroyed first, so an early
    // finish leaves no stray quit.
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    // The test's own callback is kept and called first, so its results are stored before the loop
    // ends.
    auto done = s.Done;
    s.Done = [&](bool ok, const CardData& c, const QString& p) {
        if (done) done(ok, c, p);
        loop.quit();
    };
    // When the port did not open, Done has already run inside Start and nothing would quit the
    // loop early; skipping it saves the full wait.
    if (s.state() == CardReadSession::State::Waiting) loop.exec();
}

}  // namespace

TEST(CardText, EncodingsAndShapes) {
    struct Case {
        // Names the folder under cards() and also labels the failure trace.
        const char* card;
        QString name, sex, bday, address, number, yxqks, yxqjs;
    };
    const Case cases[] = {
        {"utf16", QStringLiteral("赵新民"), QStringLiteral("男"), QStringLiteral("1990-03-15"), QStringLiteral("北京市海淀区中关村大街1号"),
         QStringLiteral("110108199003150019"), QStringLiteral("2015-06-01"), QStringLiteral("2035-06-01")},
        {"utf8", QStringLiteral("赵新民"), QStringLiteral("男"), QStringLiteral("1990-03-15"), QStringLiteral("北京市海淀区中关村大街1号"),
         QStringLiteral("110108199003150019"), QStringLiteral("2015-06-01"), QStringLiteral("2035-06-01")},
        // GBK, valid without end ("长期")
        {"gbk", QStringLiteral("钱小红"), QStringLiteral("女"), QStringLiteral("1985-11-20"), QStringLiteral("上海市徐汇区漕溪北路2号"),
         QStringLiteral("310104198511200028"), QStringLiteral("2010-01-01"), QString()},
        // four lines, the last one short: empty fields, no crash
        {"short", QStringLiteral("孙短"), QStringLiteral("男"), QString(), QString(), QString(), QString(), QString()},
    };
    // Each row goes through the whole path from raw bytes to fields, so a wrongly chosen encoding
    // shows up as garbled names, and a shifted line as a value in the wrong field.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.card);
        const CardData d = parseCardText(readFile(cards() + QString::fromLatin1(c.card) + QStringLiteral("/wz.txt")));
        EXPECT_EQ(d.name, c.name);
        EXPECT_EQ(d.sex, c.sex);
        EXPECT_EQ(d.bday, c.bday);
        EXPECT_EQ(d.address, c.address);
        EXPECT_EQ(d.number, c.number);
        EXPECT_EQ(d.yxqks, c.yxqks);
        EXPECT_EQ(d.yxqjs, c.yxqjs);
    }
}

TEST(CardText, OddLines) {
    EXPECT_EQ(parseCardText(QByteArray()).name, QString());
    EXPECT_EQ(parseCardText(QByteArray("\xFF\xFE", 2)).number, QString());
    EXPECT_EQ(parseCardText(QByteArray("\xFF\xFE\x41", 3)).name, QString());  // an odd byte count: the last byte is no character
    const CardData d = parseCardText("A\nB\n\n2001x\n\nN\n\n20010101-2002\n");
    EXPECT_EQ(d.name, QStringLiteral("A"));
    EXPECT_EQ(d.bday, QString());  // not eight digits
    EXPECT_EQ(d.number, QStringLiteral("N"));
    EXPECT_EQ(d.yxqks, QStringLiteral("2001-01-01"));
    EXPECT_EQ(d.yxqjs, QString());
    EXPECT_EQ(parseCardText("a\nb\nc\n20011340\n").bday, QString());  // no such day
    // 2024 is a leap year, so 29 February passes the calendar check.
    EXPECT_EQ(digitsToDate(QStringLiteral("20240229")), QStringLiteral("2024-02-29"));
    EXPECT_EQ(digitsToDate(QStringLiteral("２０２４０２２９")), QString());  // full-width digits
}

TEST(FixtureReader, AuthenticatesOnceBothFilesExist) {
    QTemporaryDir dir;
    FixtureCardReader r(dir.path());
    EXPECT_EQ(r.InitComm(kReaderPort), 1);
    // The port is open but the folder is still empty; a poll at this point simply means no card
    // yet.
    EXPECT_EQ(r.Authenticate(), 0);
    QFile::copy(cards() + QStringLiteral("utf8/wz.txt"), dir.filePath(QStringLiteral("wz.txt")));
    EXPECT_EQ(r.Authenticate(), 0);
    QFile::copy(cards() + QStringLiteral("utf8/zp.bmp"), dir.filePath(QStringLiteral("zp.bmp")));
    EXPECT_EQ(r.Authenticate(), 1);
    EXPECT_EQ(r.ReadContent(1), 1);
    // Compares bytes, since ReadContent copies the text without decoding it. The output folder is
    // shared with other tests, so a text left there earlier must have been replaced for this to
    // match.
    EXPECT_EQ(readFile(QDir(CardOutputFolder()).filePath(QStringLiteral("wz.txt"))), readFile(cards() + QStringLiteral("utf8/wz.txt")));
    FixtureCardReader missing(dir.path() + QStringLiteral("/none"));
    EXPECT_EQ(missing.InitComm(kReaderPort), 0);
}

TEST(LibraryReader, LoadedByFileNameAtRunTime) {
    LibraryCardReader r(QStringLiteral(IDCARD_FAKE_READER));
    ASSERT_TRUE(r.Loaded());
    EXPECT_EQ(r.InitComm(kReaderPort), 1);
    EXPECT_EQ(r.Authenticate(), 1);
    EXPECT_EQ(r.ReadContent(1), 1);
    EXPECT_EQ(r.CloseComm(), 1);
    // The fake library sets its port back to 0 on close, and Authenticate answers 1 only while
    // that port is 1001.
    EXPECT_EQ(r.Authenticate(), 0);  // closed
    EXPECT_EQ(r.InitComm(7), 0);
    EXPECT_NE(dynamic_cast<LibraryCardReader*>(MakeReader(QString(), QStringLiteral(IDCARD_FAKE_READER)).get()), nullptr);
    // Both settings are given here, and the fixture folder wins over the library file.
    EXPECT_NE(dynamic_cast<FixtureCardReader*>(MakeReader(cards(), QStringLiteral(IDCARD_FAKE_READER)).get()), nullptr);
}

TEST(LibraryReader, AbsentLibraryFailsTheOpen) {
    LibraryCardReader r(QStringLiteral("/nonexistent/libtermb.so"));
    EXPECT_FALSE(r.Loaded());
    EXPECT_EQ(r.InitComm(kReaderPort), 0);
    // With no library loaded, closing answers 0 as well; the session ignores that answer.
    EXPECT_EQ(r.CloseComm(), 0);
    EXPECT_EQ(MakeReader(QString(), QString()), nullptr);
}

TEST(CardReadSession, ReadsACardAndClosesThePort) {
    app();
    FixtureCardReader r(cards() + QStringLiteral("gbk"));
    CardReadSession s(r);
    // Set before Start, which hands the interval to the timer.
    s.pollMs = 10;
    bool ok = false;
    CardData card;
    QString photo;
    s.Done = [&](bool o, const CardData& c, const QString& p) {
        ok = o;
        card = c;
        photo = p;
    };
    // another timer keeps firing while the reader is polled
    int ticks = 0;
    QTimer other;
    QObject::connect(&other, &QTimer::timeout, [&] { ++ticks; });
    other.start(1);
    ASSERT_TRUE(s.Start());
    EXPECT_EQ(s.state(), CardReadSession::State::Waiting);  // Start does not block
    runUntilDone(s, 5000);
    EXPECT_TRUE(ok);
    EXPECT_EQ(card.number, QStringLiteral("310104198511200028"));
    EXPECT_TRUE(QFile::exists(photo));
    // The port is closed once by finish; the session's destructor adds no second close because the
    // state is no longer Waiting.
    EXPECT_EQ(r.CloseCount(), 1);
    EXPECT_FALSE(r.IsOpen());
    EXPECT_GT(ticks, 0);
}

TEST(CardReadSession, TimesOutAndFailsSilently) {
    app();
    struct Cases {
        const char* what;
        QString folder;
        bool started;
    };
    QTemporaryDir empty;
    // The first and third rows open the port and run out of time, because Authenticate answers 0
    // while either file is missing. The second fails inside Start, which reports before it returns
    // false.
    const Cases cases[] = {
        {"no card within the time", empty.path(), true},
        {"missing fixture folder", empty.path() + QStringLiteral("/missing"), false},
        {"no photo", cards() + QStringLiteral("nophoto"), true},
    };
    for (const Cases& c : cases) {
        SCOPED_TRACE(c.what);
        FixtureCardReader r(c.folder);
        CardReadSession s(r);
        s.pollMs = 5;
        // Polling every 5 ms, the session gives up at the first tick after 60 ms, far inside the
        // 3000 ms guard below.
        s.timeoutMs = 60;
        int reports = 0;
        // Starts as true so that the check for false passes only if Done really reported a
        // failure.
        bool ok = true;
        s.Done = [&](bool o, const CardData&, const QString&) {
            ++reports;
            ok = o;
        };
        EXPECT_EQ(s.Start(), c.started);
        runUntilDone(s, 3000);
        EXPECT_EQ(reports, 1);
        EXPECT_FALSE(ok);
        // Holds for the unopened port too, since Start calls CloseComm even when InitComm fails.
        EXPECT_EQ(r.CloseCount(), 1);
        EXPECT_EQ(s.state(), CardReadSession::State::Done);
    }
}
