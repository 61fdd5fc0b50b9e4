#include "veltrane/os/gbk.h"

#include <gtest/gtest.h>

using namespace veltrane::os;

namespace {
struct GbkCase {
    const char* utf8;
    const char* gbkHex;
};

std::string hex(std::string_view s) {
    static const char* digits = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : s) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}
}  // namespace

class GbkRoundTrip : public ::testing::TestWithParam<GbkCase> {};

TEST_P(GbkRoundTrip, EncodesAndDecodes) {
    const auto& c = GetParam();
    std::string g = utf8ToGbk(c.utf8);
    EXPECT_EQ(hex(g), c.gbkHex);
    EXPECT_EQ(gbkToUtf8(g), c.utf8);
    EXPECT_EQ(fromGbk(toGbk(QString::fromUtf8(c.utf8))), QString::fromUtf8(c.utf8));
}

INSTANTIATE_TEST_SUITE_P(Texts, GbkRoundTrip,
                         ::testing::Values(GbkCase{"", ""}, GbkCase{"Admin", "41646D696E"}, GbkCase{"中国", "D6D0B9FA"},
                                           GbkCase{"提示", "CCE1CABE"}, GbkCase{"C30混凝土", "433330BBECC4FDCDC1"}, GbkCase{"①", "A2D9"},
                                           GbkCase{"ＡＢ", "A3C1A3C2"}));

TEST(Gbk, CharacterOutsideGbkBecomesQuestionMark) {
    EXPECT_EQ(utf8ToGbk("a😀b"), "a?b");
    EXPECT_FALSE(fitsGbk(QString::fromUtf8("a😀b")));
    EXPECT_TRUE(fitsGbk(QString::fromUtf8("建筑")));
}

TEST(Gbk, InvalidBytesBecomeReplacementCharacter) {
    // A lone lead byte at the end, and a lead byte followed by an invalid trail byte.
    EXPECT_EQ(gbkToUtf8(std::string("a\xD6", 2)), "a\xEF\xBF\xBD");
    EXPECT_EQ(gbkToUtf8(std::string("\xD6\x20z", 3)), "\xEF\xBF\xBD z");
    // Broken UTF-8 does not swallow the next character.
    EXPECT_EQ(utf8ToGbk(std::string("\xE4\xB8x", 3)), "?x");
}

TEST(Gbk, LongTextGrowsTheBuffer) {
    std::string u;
    for (int i = 0; i < 5000; ++i) u += "建";
    EXPECT_EQ(utf8ToGbk(u).size(), 10000u);
    EXPECT_EQ(gbkToUtf8(utf8ToGbk(u)), u);
}

namespace {

// The conversion into a caller's buffer (a table per character) gives iconv's bytes for every text,
// broken ones included, and never writes more bytes than the UTF-8 had.
TEST(Gbk, ConversionIntoABufferMatchesIconv) {
    const std::string cases[] = {
        "",
        "plain ascii 123",
        "螺纹钢 HRB400 Φ12mm 吨",
        "€ ¥ £ © ° ± × ÷ — … ‰ ※ ①",
        "emoji 😀 beyond the plane",
        "\xC3",               // cut two-byte sequence
        "a\xE4\xB8",          // cut three-byte sequence at the end
        "\xC0\xAF overlong",  // overlong '/'
        "\xED\xA0\x80 surrogate",
        "\x80\x80 stray continuations",
        "\xFF\xFE bad lead bytes",
        "中\xE4\x00文",  // NUL inside a cut sequence
        std::string(3000, 'x') + "长",
    };
    for (const std::string& text : cases) {
        SCOPED_TRACE(text);
        for (int twice = 0; twice < 2; ++twice) {  // the table is filled the first time
            std::string out(text.size() + 16, '#');
            const std::size_t n = veltrane::os::utf8ToGbkInto(text, out.data());
            ASSERT_LE(n, text.size());
            EXPECT_EQ(out.substr(0, n), veltrane::os::utf8ToGbk(text));
            EXPECT_EQ(out.substr(text.size()), std::string(16, '#')) << "wrote past the text's size";
        }
    }
}

// Decoding looks two-byte characters up in a table: every lead and trail byte, within a text and
// alone, broken and unmapped ones included, decodes as iconv decodes it, the first time and after.
TEST(Gbk, DecodingEveryTwoByteSequenceMatchesIconv) {
    int differences = 0;
    for (int twice = 0; twice < 2; ++twice)
        for (int lead = 0x80; lead <= 0xFF; ++lead)
            for (int trail = 0; trail <= 0xFF; ++trail) {
                const char pair[2] = {static_cast<char>(lead), static_cast<char>(trail)};
                for (const std::string& text : {std::string(pair, 2), "a" + std::string(pair, 2) + "\xD6\xD0z", std::string(pair, 1)}) {
                    const std::string u = veltrane::os::gbkToUtf8(text);
                    if (veltrane::os::fromGbk(std::string_view(text)) != QString::fromUtf8(u.data(), static_cast<qsizetype>(u.size())) &&
                        ++differences <= 5)
                        ADD_FAILURE() << "bytes " << hex(text);
                }
            }
    EXPECT_EQ(differences, 0);
    EXPECT_EQ(veltrane::os::fromGbk(std::string_view("C30\xBB\xEC\xC4\xFD\xCD\xC1")), QString::fromUtf8("C30混凝土"));
}

}  // namespace
