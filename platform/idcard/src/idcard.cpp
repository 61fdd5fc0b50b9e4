/*
 * Gets a card's text fields and photo path from a reader without blocking the event loop. A
 * session opens the port, lets a timer call Authenticate until it answers 1, has the reader write
 * its files, closes the port and parses the text for the Done callback. Card data passes from
 * reader to session through the files in CardOutputFolder(), not through return values, so the
 * fixture and the library are interchangeable behind IdCardReader.
 */
#include "veltrane/idcard/idcard.h"

#include "veltrane/os/gbk.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

namespace veltrane::idcard {

namespace {

const QString kTextFile = QStringLiteral("wz.txt");
const QString kPhotoFile = QStringLiteral("zp.bmp");

QString decodeCardText(const QByteArray& bytes) {
    if (bytes.startsWith("\xFF\xFE")) {
        QStringDecoder utf16(QStringDecoder::Utf16LE);
        return utf16.decode(bytes.mid(2));
    }
    QByteArray body = bytes;
    if (body.startsWith("\xEF\xBB\xBF")) body.remove(0, 3);
    QStringDecoder utf8(QStringDecoder::Utf8);
    // The decoder converts when its result is assigned to a QString, so hasError() means something
    // only after this line.
    QString text = utf8.decode(body);
    if (!utf8.hasError()) return text;
    return os::fromGbk(body);
}

bool copyReplacing(const QString& from, const QString& to) {
    // QFile::copy refuses to overwrite, so a file left by an earlier card must go first.
    QFile::remove(to);
    return QFile::copy(from, to);
}

}  // namespace

QString CardOutputFolder() { return QDir::temp().filePath(QStringLiteral("chinaidcard")); }

// ---- fixture ----

int FixtureCardReader::InitComm(int) {
    open_ = !folder_.isEmpty() && QFileInfo(folder_).isDir();
    return open_ ? 1 : 0;
}

int FixtureCardReader::Authenticate() {
    if (!open_) return 0;
    const QDir dir(folder_);
    return dir.exists(kTextFile) && dir.exists(kPhotoFile) ? 1 : 0;
}

int FixtureCardReader::ReadContent(int) {
    // Authenticate covers both a closed port and a missing file, so neither reaches the copying.
    if (Authenticate() != 1) return 0;
    const QString out = CardOutputFolder();
    if (!QDir().mkpath(out)) return 0;
    const QDir dir(folder_), target(out);
    const bool ok = copyReplacing(dir.filePath(kTextFile), target.filePath(kTextFile)) &&
                    copyReplacing(dir.filePath(kPhotoFile), target.filePath(kPhotoFile));
    return ok ? 1 : 0;
}

int FixtureCardReader::CloseComm() {
    open_ = false;
    ++closes_;
    return 1;
}

// ---- vendor library ----

LibraryCardReader::LibraryCardReader(const QString& fileName) : lib_(fileName) {
    // Returning here leaves all four pointers null, so Loaded() is false and each call answers 0.
    if (fileName.isEmpty() || !lib_.load()) return;
    init_ = reinterpret_cast<IntFn>(lib_.resolve("CVR_InitComm"));
    auth_ = reinterpret_cast<VoidFn>(lib_.resolve("CVR_Authenticate"));
    read_ = reinterpret_cast<IntFn>(lib_.resolve("CVR_Read_Content"));
    close_ = reinterpret_cast<VoidFn>(lib_.resolve("CVR_CloseComm"));
}

int LibraryCardReader::InitComm(int port) { return Loaded() ? init_(port) : 0; }
int LibraryCardReader::Authenticate() { return Loaded() ? auth_() : 0; }
int LibraryCardReader::ReadContent(int mode) { return Loaded() ? read_(mode) : 0; }
int LibraryCardReader::CloseComm() { return Loaded() ? close_() : 0; }

std::unique_ptr<IdCardReader> MakeReader(const QString& fixtureFolder, const QString& libraryFile) {
    if (!fixtureFolder.isEmpty()) return std::make_unique<FixtureCardReader>(fixtureFolder);
    if (!libraryFile.isEmpty()) return std::make_unique<LibraryCardReader>(libraryFile);
    // CardReadSession takes a reference, so a caller must test for null before building one.
    return nullptr;
}

// ---- card text ----

QString digitsToDate(const QString& eight) {
    if (eight.size() != 8) return {};
    for (QChar c : eight)
        if (!c.isDigit() || c.unicode() > 127) return {};
    const QDate d(eight.left(4).toInt(), eight.mid(4, 2).toInt(), eight.mid(6, 2).toInt());
    if (!d.isValid()) return {};
    return eight.left(4) + QLatin1Char('-') + eight.mid(4, 2) + QLatin1Char('-') + eight.mid(6, 2);
}

CardData parseCardText(const QByteArray& bytes) {
    QString text = decodeCardText(bytes);
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    const QStringList lines = text.split(QLatin1Char('\n'));
    auto line = [&lines](int n) { return n <= lines.size() ? lines.at(n - 1).trimmed() : QString(); };
    CardData c;
    c.name = line(1);
    c.sex = line(2);
    c.birthDigits = line(4);
    c.bday = digitsToDate(c.birthDigits.left(8));
    c.address = line(5);
    c.number = line(6);
    c.validity = line(8);
    c.yxqks = digitsToDate(c.validity.left(8));
    // For "20150601-20350601" the dash is at index 8 and the end date starts at 9.
    if (c.validity.size() > 8 && c.validity.at(8) == QLatin1Char('-')) c.yxqjs = digitsToDate(c.validity.mid(9, 8));
    return c;
}

// ---- the wait ----

CardReadSession::CardReadSession(IdCardReader& reader, QObject* parent) : QObject(parent), reader_(reader) {
    timer_.setSingleShot(false);
    connect(&timer_, &QTimer::timeout, this, &CardReadSession::poll);
}

CardReadSession::~CardReadSession() {
    // Destroying a waiting session closes the port without calling Done; the reader must outlive
    // the session.
    if (state_ == State::Waiting) {
        timer_.stop();
        reader_.CloseComm();
    }
}

bool CardReadSession::Start() {
    if (state_ == State::Waiting) return true;
    if (reader_.InitComm(kReaderPort) != 1) {
        reader_.CloseComm();
        state_ = State::Done;
        // Runs before Start returns, so Done must be set beforehand.
        if (Done) Done(false, {}, {});
        return false;
    }
    state_ = State::Waiting;
    started_.start();
    timer_.start(pollMs);
    return true;
}

void CardReadSession::poll() {
    if (state_ != State::Waiting) return;
    // The card is tried before the clock, so one found on the last tick is still read. A failed
    // read ends the session without another try.
    if (reader_.Authenticate() == 1) {
        const bool read = reader_.ReadContent(1) == 1;
        finish(read);
        return;
    }
    if (started_.elapsed() > timeoutMs) finish(false);
}

void CardReadSession::finish(bool ok) {
    timer_.stop();
    // Port and state are settled before Done runs, so the callback sees a finished session.
    reader_.CloseComm();
    state_ = State::Done;
    CardData card;
    QString photo;
    if (ok) {
        const QDir out(CardOutputFolder());
        QFile text(out.filePath(kTextFile));
        if (text.open(QIODevice::ReadOnly)) card = parseCardText(text.readAll());
        else ok = false;
        photo = out.filePath(kPhotoFile);
    }
    if (Done) Done(ok, card, photo);
}

}  // namespace veltrane::idcard
