#pragma once
// The server's clock: the wall-clock time of "today", getdate() and the session table, and a
// monotonic time for waits (login throttling). The server runs on the system's clock; a test sets a
// clock of its own: one that stands until it is moved (in-process servers), or one that reads its
// time from a file the test rewrites (the program started with --clock FILE, for tests only).
// Thread-safe.

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <chrono>
#include <filesystem>
#include <memory>
#include <mutex>

namespace veltrane::server {

class Clock {
public:
    using Steady = std::chrono::steady_clock;
    virtual ~Clock() = default;
    // Local wall-clock time.
    virtual QDateTime now() const;
    // The same instant as now(), as milliseconds since the epoch (the system's clock reads it without
    // any time-zone work).
    virtual qint64 nowMs() const;
    // A time that never goes back, for measuring waits.
    virtual Steady::time_point steadyNow() const;

    // The system's clock, shared.
    static std::shared_ptr<Clock> system();
};

// A clock that stands at the time it was set to until a test moves it; both of its times move
// together.
class ManualClock : public Clock {
public:
    explicit ManualClock(QDateTime start);
    QDateTime now() const override;
    qint64 nowMs() const override { return now().toMSecsSinceEpoch(); }
    Steady::time_point steadyNow() const override;
    void set(const QDateTime& t);  // forward or back; the steady time moves forward only
    void advance(std::chrono::milliseconds d);

private:
    mutable std::mutex mutex_;
    QDateTime now_;
    Steady::time_point steady_;
};

// A clock that reads the time written in a file ("yyyy-MM-dd hh:mm:ss") and runs on from it in
// real time; writing a later time into the file moves it forward (a time before the last one read
// moves the wall time back but never the steady time). A file that cannot be read keeps the last
// time. For tests of the server program.
class FileClock : public Clock {
public:
    // Throws std::runtime_error when the file does not hold a time.
    explicit FileClock(std::filesystem::path file);
    QDateTime now() const override;
    qint64 nowMs() const override { return now().toMSecsSinceEpoch(); }
    Steady::time_point steadyNow() const override;

private:
    void refresh() const;  // with the mutex held
    std::filesystem::path file_;
    mutable std::mutex mutex_;
    mutable QByteArray text_;                  // the file's text last read
    mutable QDateTime base_;                   // the time read from the file
    mutable Steady::time_point readAt_{};      // when it was read (the real steady time)
    mutable Steady::duration steadyOffset_{};  // what the file's jumps added to the steady time
};

// The text a FileClock reads, e.g. "2024-03-15 10:00:00".
QString clockFileText(const QDateTime& t);

}  // namespace veltrane::server
