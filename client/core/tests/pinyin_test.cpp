/*
 * Turns Chinese text into pinyin codes and checks the layers under it: the code for a whole
 * string, the table from GBK byte pairs to syllables, and the rule for filling a code field. The
 * string function works on GBK bytes, so the UTF-8 examples are converted first.
 */
#include "veltrane/core/helpers/pinyin.h"

#include "veltrane/os/gbk.h"

#include <gtest/gtest.h>

using namespace veltrane::core;

namespace {
struct Case {
    const char* text;  // UTF-8, or GBK bytes when gbk is set
    int flags;
    int maxLength;
    const char* want;
    bool gbk = false;
};
// GoogleTest finds this by argument lookup, so it must stay in the namespace of Case; it names the
// failing example in the output.
void PrintTo(const Case& c, std::ostream* os) { *os << c.text << " flags " << c.flags; }
}  // namespace

class PinyinCode : public ::testing::TestWithParam<Case> {};

TEST_P(PinyinCode, GivesTheCode) {
    const Case& c = GetParam();
    std::string gbk = c.gbk ? std::string(c.text) : veltrane::os::utf8ToGbk(c.text);
    EXPECT_EQ(GetPinyinCodeBytes(gbk, c.flags, c.maxLength), c.want);
}

// Flag 1 gives whole syllables, also together with 2; flag 2 alone gives initials and a ? for a
// character without a code; flag 4 keeps blanks and signs such as the hyphen. The length cuts the
// finished code, so ZGJZ at 3 becomes ZGJ. One literal is split before its A because A is a hex
// digit and would join the escape.
INSTANTIATE_TEST_SUITE_P(Examples, PinyinCode,
                         ::testing::Values(Case{"中国建筑", 2, 255, "ZGJZ"}, Case{"C30混凝土", 2, 255, "C30HNT"},
                                           Case{"中国", 3, 255, "ZHONGGUO"}, Case{"ABC-12", 2, 255, "ABC12"},
                                           Case{"ABC-12", 6, 255, "ABC-12"}, Case{"abc", 0, 255, "ABC"}, Case{"ＡＢ", 2, 255, "AB"},
                                           Case{"ａ", 2, 255, "a"}, Case{"Ａ－１", 0, 255, "A1"}, Case{"Ａ－１", 4, 255, "A-1"},
                                           Case{"①", 2, 255, "1"}, Case{"⑩", 2, 255, "10"}, Case{"⒛", 2, 255, "20"}, Case{"⑴", 2, 255, "1"},
                                           Case{"Ⅻ", 2, 255, "12"}, Case{"㈠", 2, 255, "1"}, Case{"ⅰ", 2, 255, "1"},
                                           Case{"ΑΘ", 2, 255, "ATH"}, Case{"ωψ", 0, 255, "OPS"}, Case{"中国建筑", 2, 3, "ZGJ"},
                                           Case{"中国", 1, 5, "ZHONG"}, Case{"中国", -1, 255, ""}, Case{"座啊丂", 3, 255, "ZUOAYU"},
                                           Case{"绿女", 3, 255, "LVNV"}, Case{"钢筋 混凝土", 2, 255, "GJHNT"},
                                           Case{"钢筋 混凝土", 6, 255, "GJ HNT"},
                                           // 0xFE4F has no code; 0xA2A0 (row 0xA2 below 0xA1) and 0xA6E0 neither.
                                           Case{"\xFE\x4F", 2, 255, "?", true}, Case{"\xFE\x4F", 0, 255, "", true},
                                           Case{"\xA2\xA0"
                                                "A",
                                                2, 255, "?A", true},
                                           Case{"\xA6\xE0", 2, 255, "?", true}, Case{"\xA2\xAB", 2, 255, "", true},
                                           // A lead byte at the very end is a single byte, skipped without flag 4.
                                           Case{"A\xD6", 2, 255, "A", true}));

TEST(PinyinTable, FixedEntries) {
    struct {
        unsigned char lead, trail;
        int number;
        const char* syllable;
    } cases[] = {{0xB0, 0xA1, 1, "a"},     {0xB9, 0xFA, 104, "guo"}, {0xD6, 0xD0, 376, "zhong"},
                 {0xD7, 0xF9, 393, "zuo"}, {0x81, 0x40, 354, "yu"},  {0xFE, 0x4F, 0, ""}};
    for (const auto& c : cases) {
        EXPECT_EQ(PinyinSyllableNumber(c.lead, c.trail), c.number);
        EXPECT_STREQ(PinyinSyllable(c.number), c.syllable);
    }
    // Numbers 1 to 393 are in strict alphabetical order, 394 is empty, and the eleven additions
    // from 395 on stand outside that order.
    EXPECT_STREQ(PinyinSyllable(394), "");
    const char* extras[] = {"ei", "m", "n", "dia", "cen", "nou", "jv", "qv", "xv", "lv", "nv"};
    for (int i = 0; i < 11; ++i) EXPECT_STREQ(PinyinSyllable(395 + i), extras[i]);
    for (int i = 2; i <= 393; ++i) EXPECT_LT(std::string(PinyinSyllable(i - 1)), std::string(PinyinSyllable(i)));
    // Just outside the table on either side: a lead byte above 0xFE, then a trail byte below 0x40.
    EXPECT_EQ(PinyinSyllableNumber(0xFF, 0x40), 0);
    EXPECT_EQ(PinyinSyllableNumber(0x81, 0x3F), 0);
    int withCode = 0;
    // The loops count in int and cast at the call, covering each lead and trail pair in the range;
    // pairs without a syllable give 0 and are not counted.
    for (int lead = 0x81; lead <= 0xFE; ++lead)
        for (int trail = 0x40; trail <= 0xFE; ++trail)
            if (PinyinSyllableNumber(static_cast<unsigned char>(lead), static_cast<unsigned char>(trail))) ++withCode;
    EXPECT_EQ(withCode, 20902);  // the GBK characters the table gives a syllable
}

// A blank source keeps the old code, while a usable one replaces it even if only part of its text
// can be coded.
TEST(PinyinField, OnlyANonBlankSourceChangesTheField) {
    EXPECT_EQ(SetPinyinField(QString::fromUtf8("中国建筑"), "OLD"), "ZGJZ");
    EXPECT_EQ(SetPinyinField("   ", "OLD"), "OLD");
    EXPECT_EQ(SetPinyinField(QString::fromUtf8("钢\xEF\xBF\xBD"), ""), "G");  // a character outside GBK is dropped
    EXPECT_EQ(GetPinyinCode(QString::fromUtf8("建设项目"), 2, 255), "JSXM");
}
