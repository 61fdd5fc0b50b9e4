#pragma once
// The client's clock: "now" and "today" as the windows' rules read them (default dates, the
// accounting month, file names with the date, log files). It is the system's clock unless a test
// sets one; a set clock stands until it is set again.

#include <QDate>
#include <QDateTime>

namespace veltrane::core {

QDateTime Now();
QDate Today();

// For tests: the clock stands at `t` from now on; an invalid time gives the system's clock back.
void SetClock(const QDateTime& t);

// For tests: the clock stands at `t` while the object lives, then is what it was before.
class ScopedClock {
public:
    explicit ScopedClock(const QDateTime& t);
    explicit ScopedClock(const QDate& d) : ScopedClock(QDateTime(d, QTime(12, 0))) {}
    ~ScopedClock();
    ScopedClock(const ScopedClock&) = delete;
    ScopedClock& operator=(const ScopedClock&) = delete;

private:
    QDateTime before_;
};

}  // namespace veltrane::core
