#include "veltrane/core/helpers/clock.h"

#include "veltrane/sheet/today.h"

#include <mutex>

namespace veltrane::core {

namespace {

std::mutex clockMutex;
QDateTime setTime;  // invalid: the system's clock

// the sheets' "today" (a date cell's editor on an empty cell) is the client's
const bool sheetsReadTheClientsClock = (sheet::setTodaySource(&Today), true);

}  // namespace

QDateTime Now() {
    {
        std::lock_guard lock(clockMutex);
        if (setTime.isValid()) return setTime;
    }
    return QDateTime::currentDateTime();
}

QDate Today() { return Now().date(); }

void SetClock(const QDateTime& t) {
    std::lock_guard lock(clockMutex);
    setTime = t;
}

ScopedClock::ScopedClock(const QDateTime& t) {
    {
        std::lock_guard lock(clockMutex);
        before_ = setTime;
    }
    SetClock(t);
}

ScopedClock::~ScopedClock() { SetClock(before_); }

}  // namespace veltrane::core
