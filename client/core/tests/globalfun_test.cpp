/*
 * Runs the year and month checks over tables of texts, each marked as accepted or refused. A
 * refusal is a thrown Error whose message must match in full, line break included; acceptance is
 * simply returning.
 */
#include "veltrane/core/helpers/globalfun.h"

#include "veltrane/core/helpers/errors.h"

#include <gtest/gtest.h>

using namespace veltrane::core;

TEST(FieldChecks, YearAndMonth) {
    const char* yearMessage = "年份输入不正确，请重新输入！\r\n按ESC取消。";
    const char* monthMessage = "月份不正确，请重新输入！\r\n按ESC取消。";
    struct {
        const char* text;
        bool ok;
    } years[] = {{"1899", false}, {"10000", false}, {"1900", true},  {"2024", true},
                 {"9999", true},  {"", false},      {"20a4", false}, {"02024", false}},
      months[] = {{"0", true}, {"12", true}, {"13", false}, {"-1", false}, {"", true}, {"x", false}, {"6", true}};
    // "02024" is refused although its number, 2024, lies within 1900 to 9999, so the length counts
    // too. An empty text is refused as a year but accepted as a month.
    for (const auto& y : years) {
        if (y.ok) {
            EXPECT_NO_THROW(CheckYearField(y.text)) << y.text;
            continue;
        }
        try {
            CheckYearField(y.text);
            // Records the failure without leaving the loop, so the remaining texts are still
            // checked.
            ADD_FAILURE() << "accepted " << y.text;
        } catch (const Error& e) {
            EXPECT_EQ(e.message().toStdString(), yearMessage);
        }
    }
    for (const auto& m : months) {
        if (m.ok) {
            EXPECT_NO_THROW(CheckMonthField(m.text)) << m.text;
            continue;
        }
        try {
            CheckMonthField(m.text);
            ADD_FAILURE() << "accepted " << m.text;
        } catch (const Error& e) {
            EXPECT_EQ(e.message().toStdString(), monthMessage);
        }
    }
}
