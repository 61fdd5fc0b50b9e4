#pragma once
// Shared by the tests of the grids, picks, query menu and import wizard.

#include <QString>
#include <ostream>

// Readable QStrings in test failures.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
