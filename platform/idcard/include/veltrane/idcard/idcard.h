#pragma once
// The identity-card reader: its four calls, the card text it leaves behind and the wait for a
// card.
//
// - IdCardReader: open the port, wait for a card (Authenticate), read it (the reader writes
//   "wz.txt" and "zp.bmp" into "chinaidcard" under the temporary folder), close the port; each
//   call answers 1 on success.
// - FixtureCardReader: a stand-in that reads a configured folder holding "wz.txt" and "zp.bmp"
//   (tests, demonstrations, machines without a reader).
// - LibraryCardReader: the vendor library loaded by file name at run time (nothing is linked at
//   load time, so the program runs without a reader); a library that cannot be loaded or lacks a
//   call fails the open.
// - CardReadSession: the wait as a timer-driven state machine: polls every 200 ms, gives up after
//   20 s, closes the port on every exit and reports a failure without a message.
// - parseCardText: the card text as fields.

#include <QByteArray>
#include <QElapsedTimer>
#include <QLibrary>
#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>
#include <memory>

namespace veltrane::idcard {

// The reader's port, as the client opens it.
inline constexpr int kReaderPort = 1001;
inline constexpr int kPollMs = 200;
inline constexpr int kTimeoutMs = 20000;
// The reader model shown beside the button.
inline constexpr const char* kReaderModel = "CVR100UD";

// The folder the reader leaves its files in: "chinaidcard" under the temporary folder.
QString CardOutputFolder();

class IdCardReader {
public:
    virtual ~IdCardReader() = default;
    virtual int InitComm(int port) = 0;
    virtual int Authenticate() = 0;
    virtual int ReadContent(int mode) = 0;
    virtual int CloseComm() = 0;
};

class FixtureCardReader : public IdCardReader {
public:
    explicit FixtureCardReader(QString folder) : folder_(std::move(folder)) {}
    // 1 when the folder exists.
    int InitComm(int port) override;
    // 1 once the folder holds both "wz.txt" and "zp.bmp".
    int Authenticate() override;
    // Copies both files into CardOutputFolder(); 1 when both were copied.
    int ReadContent(int mode) override;
    int CloseComm() override;
    bool IsOpen() const { return open_; }
    int CloseCount() const { return closes_; }

private:
    QString folder_;
    bool open_ = false;
    int closes_ = 0;
};

class LibraryCardReader : public IdCardReader {
public:
    explicit LibraryCardReader(const QString& fileName);
    bool Loaded() const { return init_ && auth_ && read_ && close_; }
    int InitComm(int port) override;
    int Authenticate() override;
    int ReadContent(int mode) override;
    int CloseComm() override;

private:
    using IntFn = int (*)(int);
    using VoidFn = int (*)();
    QLibrary lib_;
    IntFn init_ = nullptr;
    VoidFn auth_ = nullptr;
    IntFn read_ = nullptr;
    VoidFn close_ = nullptr;
};

// The reader a configuration asks for: the fixture folder when set, else the library file when
// set, else none.
std::unique_ptr<IdCardReader> MakeReader(const QString& fixtureFolder, const QString& libraryFile);

// The fields of a card text. Dates are "yyyy-mm-dd", or empty when the text holds no date there.
struct CardData {
    QString name, sex, birthDigits, bday, address, number, validity, yxqks, yxqjs;
};

// The text of "wz.txt": UTF-16LE with its byte-order mark, else UTF-8 when the bytes are valid
// UTF-8, else GBK. Lines: 1 name, 2 sex, 3 not used, 4 birth date (8 digits), 5 address,
// 6 card number, 7 not used, 8 validity (two 8-digit dates joined by "-"), 9 not used. Missing
// or short lines give empty fields; a validity end that is no date (a card valid without end)
// leaves yxqjs empty.
CardData parseCardText(const QByteArray& bytes);
// "yyyymmdd" -> "yyyy-mm-dd" when the eight characters are a valid date, else empty.
QString digitsToDate(const QString& eight);

// One reading: Start opens the port and polls for a card without blocking; Done reports the card
// (read from the output folder) or nothing when the port did not open, no card came in time or
// the read failed. The port is closed on every exit.
class CardReadSession : public QObject {
    Q_OBJECT
public:
    enum class State { Idle, Waiting, Done };
    explicit CardReadSession(IdCardReader& reader, QObject* parent = nullptr);
    ~CardReadSession() override;

    // false when the port did not open (Done has already been reported then).
    bool Start();
    State state() const { return state_; }
    // Milliseconds of the time-out and the poll (tests shorten them).
    int timeoutMs = kTimeoutMs;
    int pollMs = kPollMs;

    // ok, the card's text fields and the photo file.
    std::function<void(bool ok, const CardData& card, const QString& photoFile)> Done;

private:
    void poll();
    void finish(bool ok);
    IdCardReader& reader_;
    QTimer timer_;
    QElapsedTimer started_;
    State state_ = State::Idle;
};

}  // namespace veltrane::idcard
