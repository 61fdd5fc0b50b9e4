#include "veltrane/core/helpers/sqltext.h"

#include <gtest/gtest.h>

using namespace veltrane::core;

TEST(QuotedStr, DoublesEveryQuoteAndEnclosesTheText) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"", "''"}, {"01", "'01'"}, {"O'Neil", "'O''Neil'"}, {"'", "''''"}, {"x' or '1'='1", "'x'' or ''1''=''1'"}, {"张三'", "'张三'''"},
    };
    for (const Case& c : cases) EXPECT_EQ(QuotedStr(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;
}

TEST(HexOfUpperText, UpperCasesLettersAndWritesBytesWithoutPadding) {
    EXPECT_EQ(HexOfUpperText(QStringLiteral("001")), QStringLiteral("303031"));
    EXPECT_EQ(HexOfUpperText(QStringLiteral("abc")), QStringLiteral("414243"));
    EXPECT_EQ(HexOfUpperText(QStringLiteral("ABC")), QStringLiteral("414243"));
    EXPECT_EQ(HexOfUpperText(QStringLiteral("Admin")), QStringLiteral("41444D494E"));
    EXPECT_EQ(HexOfUpperText(QStringLiteral("zhangsan")), QStringLiteral("5A48414E4753414E"));
    // A byte below 16 gives a single digit.
    EXPECT_EQ(HexOfUpperText(QString(QChar(0x09)) + QLatin1Char('A')), QStringLiteral("941"));
    // Chinese characters are written as their GBK bytes, unchanged by the upper-casing.
    EXPECT_EQ(HexOfUpperText(QString::fromUtf8("张")), QStringLiteral("D5C5"));
    // A quote stays a byte of the id: the SQL literal around it is QuotedStr's job.
    EXPECT_EQ(HexOfUpperText(QStringLiteral("a'")), QStringLiteral("4127"));
}

TEST(QuotedLike, EnclosesTheTextInPercentSignsAndQuotesIt) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"", "'%%'"}, {"ab", "'%ab%'"}, {"O'Neil", "'%O''Neil%'"}, {"x%' or 1=1 --", "'%x%'' or 1=1 --%'"}, {"钢筋", "'%钢筋%'"},
    };
    for (const Case& c : cases) EXPECT_EQ(QuotedLike(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;
}
