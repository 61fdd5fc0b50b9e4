/*
 * Checks that text enciphered under a key comes back unchanged, and pins the exact stored form:
 * eight hex digits of length, then whole AES blocks as hex. Byte-level calls are tested for
 * lengths, a published vector, key shaping and rejected input. The QString calls add GBK
 * conversion and trimming on top. The last test covers the key for a remembered password, which is
 * chosen from machine values and then fed to the same cipher.
 */
#include "veltrane/core/helpers/cipher.h"

#include <gtest/gtest.h>

using namespace veltrane::core;

namespace {
// One plain-text length with the hex size it must give: 8 digits of prefix plus 32 per started
// 16-byte block. For 17 bytes that is 2 blocks, so 8 + 64 = 72.
struct LengthCase {
    size_t bytes;
    size_t digits;
    const char* start;
};
// GoogleTest finds this by argument-dependent lookup and names a failing case by its byte count.
void PrintTo(const LengthCase& c, std::ostream* os) { *os << c.bytes << " bytes"; }
}  // namespace

class CipherLength : public ::testing::TestWithParam<LengthCase> {};

TEST_P(CipherLength, LengthPrefixAndWholeBlocks) {
    const LengthCase& c = GetParam();
    std::string plain(c.bytes, 'x');
    std::string hex = EncipherBytes(plain, "key");
    EXPECT_EQ(hex.size(), c.digits);
    // The prefix is the plain length as a little-endian 32-bit number: 300 is 0x12C, hence
    // 2C010000.
    EXPECT_EQ(hex.substr(0, 8), c.start);
    EXPECT_EQ(hex.find_first_not_of("0123456789ABCDEF"), std::string::npos) << "upper-case digits only";
    EXPECT_EQ(DecipherBytes(hex, "key"), plain);
}

INSTANTIATE_TEST_SUITE_P(Texts, CipherLength,
                         ::testing::Values(LengthCase{1, 40, "01000000"}, LengthCase{5, 40, "05000000"}, LengthCase{16, 40, "10000000"},
                                           LengthCase{17, 72, "11000000"}, LengthCase{32, 72, "20000000"},
                                           LengthCase{300, 8 + 32 * 19, "2C010000"}));

TEST(Cipher, KnownAnswerOfAes256Ecb) {
    // FIPS-197 C.3: key 00..1F, block 00112233..FF -> 8EA2B7CA516745BFEAFC49904B496089.
    std::string key;
    for (int i = 0; i < 32; ++i) key += static_cast<char>(i);
    std::string block = HexDigitsToText("00112233445566778899AABBCCDDEEFF");
    // Sixteen bytes fill one block exactly, so no padding block follows and the output is the
    // prefix plus 32 digits.
    EXPECT_EQ(EncipherBytes(block, key),
              "10000000"
              "8EA2B7CA516745BFEAFC49904B496089");
}

TEST(Cipher, KeyIsCutAt32BytesAndZeroFilled) {
    const std::string key40 = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcd";
    ASSERT_EQ(key40.size(), 40u);
    EXPECT_EQ(EncipherBytes("secret", key40), EncipherBytes("secret", key40.substr(0, 32)));
    // The 31-character key gets a zero as its last byte where the longer one has 'V', so the
    // results must differ.
    EXPECT_NE(EncipherBytes("secret", key40.substr(0, 31)), EncipherBytes("secret", key40.substr(0, 32)));
    // A short key is padded with zero bytes; an empty key is the all-zero key.
    EXPECT_EQ(EncipherBytes("secret", "ab"), EncipherBytes("secret", std::string("ab\0\0", 4)));
    EXPECT_EQ(EncipherBytes("secret", ""), EncipherBytes("secret", std::string(32, '\0')));
}

TEST(Cipher, TextFormsUseGbkBytesAndRoundTrip) {
    QString plain = QString::fromUtf8("密码Ab1");
    QString hex = EncipherText(plain, QString::fromUtf8("硬盘序列号"));
    EXPECT_TRUE(hex.startsWith("07000000"));  // 2 + 2 + 3 GBK bytes
    EXPECT_EQ(DecipherText(hex, QString::fromUtf8("硬盘序列号")), plain);
    // Deciphering takes hex digits in either case, although enciphering writes upper case.
    EXPECT_EQ(DecipherText(hex.toLower(), QString::fromUtf8("硬盘序列号")), plain);
    EXPECT_NE(DecipherText(hex, "other"), plain);  // a wrong key is not detected
    EXPECT_EQ(EncipherText("", "k"), "");
    EXPECT_EQ(DecipherText("", "k"), "");
}

TEST(Cipher, BlanksAtTheEndsAreLost) { EXPECT_EQ(DecipherText(EncipherText(" \tpass word\r\n", "k"), "k"), "pass word"); }

TEST(Cipher, BadInputGivesTheFormatOrConversionError) {
    // Three bytes give 40 digits, 8 of prefix and 32 of cipher text. The cases below cut or extend
    // that one block, or put a non-hex digit in the prefix or in the first cipher byte.
    std::string good = EncipherBytes("abc", "k");
    struct Case {
        std::string hex;
        const char* message;
    } cases[] = {
        {good.substr(0, 38), "格式不正确！"},  // 15 bytes of cipher text
        {good + "00", "格式不正确！"},         // 17 bytes
        {good.substr(0, 37), "格式不正确！"},  // odd length: the last digit is a byte of its own
        {"0500000G", "'0x0G' is not a valid integer value"},
        {good.substr(0, 8) + "ZZ" + good.substr(10), "'0xZZ' is not a valid integer value"},
    };
    for (const Case& c : cases) {
        try {
            DecipherBytes(c.hex, "k");
            // Reached only when nothing was thrown; the failure is recorded and the loop goes on
            // to the next case.
            ADD_FAILURE() << "no error for " << c.hex;
        } catch (const Error& e) {
            EXPECT_EQ(e.message().toStdString(), c.message) << c.hex;
        }
    }
    EXPECT_THROW(DecipherBytes("0500000G", "k"), ConvertError);
    EXPECT_THROW(DecipherText(QString::fromUtf8("05中"), "k"), ConvertError);
}

TEST(HexDigits, BothWays) {
    EXPECT_EQ(TextToHexDigits(std::string("\x00\x0A\xFF", 3)), "000AFF");
    // An odd last digit becomes a byte of its own with a zero high half: "414" gives 41 and 04.
    EXPECT_EQ(HexDigitsToText("414"), std::string("\x41\x04", 2));
    EXPECT_EQ(HexDigitsToText("4a4B"), "JK");
    EXPECT_EQ(HexDigitsToText(""), "");
}

TEST(RememberedPasswordKey, NeverEmptyAndNeverAllZero) {
    EXPECT_EQ(RememberedPasswordKeyFrom("  WD-123 ", "abc", "host"), "WD-123");
    QString fromId = RememberedPasswordKeyFrom("", "3de1a7f9978077108861aa418e665a5a", "host");
    // Thirty-two characters fill the cipher's key exactly, so nothing is cut or zero-filled.
    EXPECT_EQ(fromId.size(), 32);
    EXPECT_NE(fromId, RememberedPasswordKeyFrom("", "0123456789abcdef0123456789abcdef", "host"));
    // A blank first argument counts as missing, and the host has no influence while the second
    // argument is present.
    EXPECT_EQ(fromId, RememberedPasswordKeyFrom("  ", "3de1a7f9978077108861aa418e665a5a", "other"));
    EXPECT_FALSE(RememberedPasswordKeyFrom("", "", "host").isEmpty());
    EXPECT_FALSE(RememberedPasswordKeyFrom("", "", "").isEmpty());
    EXPECT_FALSE(RememberedPasswordKey().isEmpty());
    // Enciphered under it, the password differs from the all-zero key's form.
    EXPECT_NE(EncipherText("907318", fromId), EncipherText("907318", ""));
}
