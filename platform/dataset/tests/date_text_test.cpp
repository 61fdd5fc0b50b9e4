// Date and time cells turned into the text a grid shows: the exact texts, and no system call per
// cell (a local QDateTime asked the system for its time zone, a stat of /etc/localtime, each time).

#include "support.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstddef>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <ucontext.h>
#include <unistd.h>

using namespace veltrane::dataset;
using namespace veltrane::dataset::test;

namespace {

constexpr double kDay = 86400000.0;

// Day 1 is 0001-01-01, so stamp(QDate(1, 1, 1), 0, 0, 1) is 86400000 + 1000 = 86401000. Even in
// the year 9999 the sum stays below 2^53, where a double holds each whole millisecond exactly.
double stamp(const QDate& d, int h, int m, int s, int ms = 0) {
    return (QDate(1, 1, 1).daysTo(d) + 1) * kDay + ((h * 60 + m) * 60 + s) * 1000.0 + ms;
}

struct DateCase {
    const char* what;
    Value value;
    QString text;
};

TEST(DateCells, ReadAsTheirDateAndTimeOfDay) {
    // Read once, so the value and its expected text come from the same day even if midnight passes
    // during the test.
    const QDate today = QDate::currentDate();
    // On 2026-03-29 much of Europe moves its clocks forward and 02:30 does not exist there, so a
    // conversion through local time could shift that case.
    const DateCase cases[] = {
        {"a date", Value::fromDate(QDate(2026, 12, 16)), QStringLiteral("2026-12-16")},
        {"today", Value::fromDate(today), today.toString(QStringLiteral("yyyy-MM-dd"))},
        {"a year of three digits", Value::fromDate(QDate(987, 3, 4)), QStringLiteral("0987-03-04")},
        {"the first day", Value::fromDate(QDate(1, 1, 1)), QStringLiteral("0001-01-01")},
        {"the last day", Value::fromDate(QDate(9999, 12, 31)), QStringLiteral("9999-12-31")},
        {"a leap day", Value::fromDate(QDate(2024, 2, 29)), QStringLiteral("2024-02-29")},
        {"a stamp at midnight", Value::fromStampMs(stamp(QDate(2026, 12, 16), 0, 0, 0)), QStringLiteral("2026-12-16")},
        {"a stamp in the day", Value::fromStampMs(stamp(QDate(2026, 12, 16), 9, 5, 7)), QStringLiteral("2026-12-16 09:05:07")},
        {"a stamp a second before midnight", Value::fromStampMs(stamp(QDate(2025, 12, 31), 23, 59, 59)),
         QStringLiteral("2025-12-31 23:59:59")},
        {"milliseconds after midnight", Value::fromStampMs(stamp(QDate(2026, 3, 29), 0, 0, 0, 500)), QStringLiteral("2026-03-29 00:00:00")},
        {"milliseconds cut, not rounded", Value::fromStampMs(stamp(QDate(2026, 3, 29), 2, 30, 59, 999)),
         QStringLiteral("2026-03-29 02:30:59")},
        {"a stamp from a QDateTime", Value::fromDateTime(QDateTime(QDate(2026, 12, 16), QTime(17, 45))),
         QStringLiteral("2026-12-16 17:45:00")},
        {"a stamp no date can hold", Value::fromStampMs(1e30), QString()},
        {"a time", Value::fromTime(QTime(8, 30, 15)), QStringLiteral("08:30:15")},
    };
    for (const DateCase& c : cases) {
        EXPECT_EQ(c.value.toString(), c.text) << c.what;
    }
    // The date and the time of a stamp, apart.
    const Value v = Value::fromStampMs(stamp(QDate(2026, 12, 16), 13, 14, 15, 160));
    EXPECT_EQ(v.toDate(), QDate(2026, 12, 16));
    EXPECT_EQ(v.toTime(), QTime(13, 14, 15, 160));
    EXPECT_EQ(v.toDateTime(), QDateTime(QDate(2026, 12, 16), QTime(13, 14, 15, 160)));
}

#if defined(__x86_64__)

// Calls of the stat family made by this process, counted by a seccomp filter that traps them
// (the trapped call then fails with ENOENT).
volatile sig_atomic_t statCalls = 0;

// Runs in place of the trapped call. The caller gets what is left in RAX as the result, and a
// negative errno there is how the kernel reports an error.
void onStat(int, siginfo_t*, void* context) {
    ++statCalls;
    static_cast<ucontext_t*>(context)->uc_mcontext.gregs[REG_RAX] = -ENOENT;
}

// The handler goes in before the filter, since a trap with no SIGSYS handler ends the process. The
// filter cannot be taken off again, so the test calls this in a child process.
bool trapStatCalls() {
    struct sigaction sa {};
    sa.sa_sigaction = onStat;
    sa.sa_flags = SA_SIGINFO;
    if (::sigaction(SIGSYS, &sa, nullptr) != 0) return false;
    const long trapped[] = {SYS_stat, SYS_lstat, SYS_fstat, SYS_newfstatat, SYS_statx};
    std::vector<sock_filter> f = {BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr))};
    for (long nr : trapped) {
        // On a match the jump goes 0 ahead, to the trap that follows; otherwise 1 ahead, past it
        // to the next comparison. Five numbers give 1 + 5 * 2 + 1 = 12 instructions.
        f.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<__u32>(nr), 0, 1));
        f.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_TRAP));
    }
    f.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
    sock_fprog prog{static_cast<unsigned short>(f.size()), f.data()};
    // An unprivileged process may install a filter only after it has given up gaining privileges,
    // so the order of these calls matters.
    return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 && ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &prog) == 0;
}

TEST(DateCells, AGridOfDatesTakesNoSystemCallPerCell) {
    constexpr int kRows = 1000;
    DataPacket p;
    p.fields = {FieldDescriptor::integer("ID"), FieldDescriptor::date("JSDate"), FieldDescriptor::timeStamp("UpdateTime")};
    // The seconds are always 30, so no stamp falls on midnight and loses its time part: each text
    // has 19 characters.
    for (int i = 0; i < kRows; ++i)
        p.records.push_back({0,
                             {Value::fromInt(i), Value::fromDate(QDate(2026, 1, 1).addDays(i % 365)),
                              Value::fromStampMs(stamp(QDate(2026, 12, 16).addDays(-i), i % 24, i % 60, 30))}});
    ClientDataSet ds;
    ds.setData(p.write());
    Field& day = ds.fieldByName("JSDate");
    Field& updated = ds.fieldByName("UpdateTime");
    // The cells' texts in a child process whose stat calls are counted: it exits with their count
    // (capped), or 255 when the count could not be set up.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // _exit leaves out the exit handlers and the flushing of buffers that the child copied
        // from the test runner.
        if (!trapStatCalls()) ::_exit(255);
        qsizetype characters = 0;
        for (int r = 0; r < ds.rowsShown(); ++r) {
            characters += ds.textAt(r, day.index()).size() + ds.textAt(r, updated.index()).size();
        }
        // The same cells again, now through the cursor and the fields: 2 * 1000 texts each way
        // make the 4,000.
        for (ds.first(); !ds.eof(); ds.next()) characters += day.asString().size() + updated.asString().size();
        const int calls = statCalls;
        // Shows that the texts were really made, as a count of 0 would otherwise mean nothing: 2 *
        // 1000 * (10 + 19) = 58000.
        if (characters != 2 * kRows * (10 + 19)) ::_exit(254);
        ::_exit(calls > 200 ? 200 : calls);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_NE(WEXITSTATUS(status), 255) << "the stat calls could not be counted here";
    ASSERT_NE(WEXITSTATUS(status), 254) << "the cells' texts are not those of dates and stamps";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "stat calls while 4,000 date cells were read as text";
}

#endif

}  // namespace
