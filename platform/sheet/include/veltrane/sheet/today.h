#pragma once
// Today's date as the sheets use it (a date cell's editor opened on an empty cell starts on it). It
// is the system's date unless the program hands in a clock of its own; the client hands in its
// clock, so that a date its tests set reaches the sheets too.

#include <QDate>

namespace veltrane::sheet {

using TodaySource = QDate (*)();

// nullptr gives the system's date back.
void setTodaySource(TodaySource source);
QDate today();

}  // namespace veltrane::sheet
