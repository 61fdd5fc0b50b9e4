/*
 * Supplies wall time and steady time from the system, from a value set by hand, or from a file
 * that is read again at each query. In the manual and file clocks a forward jump of the wall time
 * moves the steady time by the same amount, while a jump back leaves it alone, so steady time
 * never runs backwards. Both keep their state under a mutex, and FileClock::refresh relies on its
 * callers holding it.
 */
#include "veltrane/server/clock.h"

#include <QFile>

#include <stdexcept>
#include <system_error>

namespace veltrane::server {

namespace {

const QString kClockFormat = QStringLiteral("yyyy-MM-dd hh:mm:ss");

QByteArray readClockText(const std::filesystem::path& file) {
    QFile f(QString::fromStdString(file.string()));
    // A file that cannot be opened reads as empty text, which is no valid time: the constructor
    // throws on it, refresh keeps the last time.
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.read(64).trimmed();
}

QDateTime clockTime(const QByteArray& text) { return QDateTime::fromString(QString::fromLatin1(text), kClockFormat); }

}  // namespace

QDateTime Clock::now() const { return QDateTime::currentDateTime(); }

qint64 Clock::nowMs() const { return QDateTime::currentMSecsSinceEpoch(); }

Clock::Steady::time_point Clock::steadyNow() const { return Steady::now(); }

std::shared_ptr<Clock> Clock::system() {
    static const std::shared_ptr<Clock> clock = std::make_shared<Clock>();
    return clock;
}

// ---------------------------------------------------------------- ManualClock

ManualClock::ManualClock(QDateTime start) : now_(std::move(start)), steady_(Steady::now()) {}

QDateTime ManualClock::now() const {
    std::lock_guard lock(mutex_);
    return now_;
}

Clock::Steady::time_point ManualClock::steadyNow() const {
    std::lock_guard lock(mutex_);
    return steady_;
}

void ManualClock::set(const QDateTime& t) {
    std::lock_guard lock(mutex_);
    const qint64 ms = now_.msecsTo(t);
    if (ms > 0) steady_ += std::chrono::milliseconds(ms);
    now_ = t;
}

void ManualClock::advance(std::chrono::milliseconds d) {
    std::lock_guard lock(mutex_);
    if (d.count() <= 0) return;
    now_ = now_.addMSecs(d.count());
    steady_ += d;
}

// ---------------------------------------------------------------- FileClock

FileClock::FileClock(std::filesystem::path file) : file_(std::move(file)) {
    text_ = readClockText(file_);
    base_ = clockTime(text_);
    if (!base_.isValid()) throw std::runtime_error("the clock file " + file_.string() + " does not hold a time (yyyy-MM-dd hh:mm:ss)");
    readAt_ = Steady::now();
}

void FileClock::refresh() const {
    // Read every time: a file's time stamp may not change between two quick writes.
    const QByteArray text = readClockText(file_);
    // Rewriting the same text does not restart the clock; it runs on from the earlier reading.
    if (text == text_) return;
    const QDateTime t = clockTime(text);
    if (!t.isValid()) return;  // not a time: the last one stays
    text_ = text;
    const auto real = Steady::now();
    // The jump is measured from the time shown now, not from the old text: 10:00:00 read 30 s ago
    // shows 10:00:30, so a new 10:05:00 adds 270000 ms to the steady offset, and a new 10:00:10
    // adds nothing.
    const QDateTime shown = base_.addMSecs(std::chrono::duration_cast<std::chrono::milliseconds>(real - readAt_).count());
    const qint64 jump = shown.msecsTo(t);
    if (jump > 0) steadyOffset_ += std::chrono::milliseconds(jump);
    base_ = t;
    readAt_ = real;
}

QDateTime FileClock::now() const {
    std::lock_guard lock(mutex_);
    refresh();
    return base_.addMSecs(std::chrono::duration_cast<std::chrono::milliseconds>(Steady::now() - readAt_).count());
}

Clock::Steady::time_point FileClock::steadyNow() const {
    std::lock_guard lock(mutex_);
    refresh();
    return Steady::now() + steadyOffset_;
}

QString clockFileText(const QDateTime& t) { return t.toString(kClockFormat); }

}  // namespace veltrane::server
