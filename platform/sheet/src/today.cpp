/*
 * Gives the current date from a replaceable atomic function pointer, or from the system's local
 * date while that is null.
 */
#include "veltrane/sheet/today.h"

#include <atomic>

namespace veltrane::sheet {

namespace {
std::atomic<TodaySource> todaySource{nullptr};
}  // namespace

void setTodaySource(TodaySource source) { todaySource.store(source); }

QDate today() {
    const TodaySource source = todaySource.load();
    return source ? source() : QDate::currentDate();
}

}  // namespace veltrane::sheet
