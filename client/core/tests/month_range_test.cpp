/*
 * Steps two date pickers and their year and month boxes through months together, across the turn
 * of the year and through a short February.
 */
#include "veltrane/core/helpers/publicfun.h"

#include <QComboBox>
#include <QDateEdit>

#include <gtest/gtest.h>

using namespace veltrane::core;

TEST(MonthRangeWidgets, MovesBothPickersAndShowsTheNewMonth) {
    // The boxes start at 2020 and 1 while the pickers stand in December 2024, so the expected
    // January 2025 can only come from the pickers.
    QComboBox year, month;
    for (int y = 2020; y <= 2030; ++y) year.addItem(QString::number(y));
    for (int m = 1; m <= 12; ++m) month.addItem(QString::number(m));
    QDateEdit from(QDate(2024, 12, 1)), to(QDate(2024, 12, 31));

    NextMonthRange(&year, &month, &from, &to);
    EXPECT_EQ(from.date(), QDate(2025, 1, 1));
    EXPECT_EQ(to.date(), QDate(2025, 1, 31));
    EXPECT_EQ(year.currentText(), "2025");
    EXPECT_EQ(month.currentText(), "1");

    NextMonthRange(&year, &month, &from, &to);
    EXPECT_EQ(to.date(), QDate(2025, 2, 28));
    PrevMonthRange(&year, &month, &from, &to);
    PrevMonthRange(&year, &month, &from, &to);
    EXPECT_EQ(from.date(), QDate(2024, 12, 1));
    EXPECT_EQ(to.date(), QDate(2024, 12, 28));  // the day stays as February left it
    EXPECT_EQ(year.currentText(), "2024");
    EXPECT_EQ(month.currentText(), "12");
}
