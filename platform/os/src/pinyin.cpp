/*
 * Turns double-byte Chinese text into a short pinyin code: the first letter of each character's
 * syllable, or the whole syllable when the flag asks for it. GetPinyinCodeBytes walks the bytes
 * and sorts each pair by its lead byte. Signs, full-width ASCII and Greek have rules of their own;
 * other pairs go through PinyinSyllableNumber to a number and through PinyinSyllable to its text.
 */
#include "veltrane/os/pinyin.h"

namespace veltrane::os {
namespace {

#include "pinyin_table.inc"

// Row 0xA2: numbers in circles, brackets and Roman numerals, by trail byte from 0xA1.
std::string rowA2(unsigned char c) {
    struct Range {
        unsigned char from, to;
    };
    // Each range counts from 1 again: 0xB1 gives "1" and 0xC4 gives "20". A byte in a gap, such as
    // 0xE3, gives nothing.
    static const Range ranges[] = {{0xA1, 0xAA}, {0xB1, 0xC4}, {0xC5, 0xD8}, {0xD9, 0xE2}, {0xE5, 0xEE}, {0xF1, 0xFC}};
    for (const Range& r : ranges)
        if (c >= r.from && c <= r.to) return std::to_string(c - r.from + 1);
    return {};
}

// Row 0xA6: Greek capitals 0xA1..0xB8 and small letters 0xC1..0xD8, in alphabet order.
const char* const kGreek[24] = {"A", "B", "G", "D", "E", "Z", "E", "TH", "I",  "K",  "L",  "M",
                                "N", "X", "O", "P", "R", "S", "T", "U",  "PH", "KH", "PS", "O"};

bool isAsciiAlnum(unsigned char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

char asciiUpper(unsigned char c) { return static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c); }

}  // namespace

const char* PinyinSyllable(int number) {
    // Numbers start at 1, as 0 stands for a pair without a syllable.
    if (number < 1 || number > 405) return "";
    return kSyllables[number - 1];
}

int PinyinSyllableNumber(unsigned char lead, unsigned char trail) {
    if (lead < 0x81 || lead > 0xFE || trail < 0x40 || trail > 0xFE) return 0;
    // Each lead byte has a row of 191 cells for the trail bytes 0x40 to 0xFE. 0xB0 0xA1 is at 47 *
    // 191 + 97 = 9074.
    return kCodeTable[(lead - 0x81) * 191 + (trail - 0x40)];
}

std::string GetPinyinCodeBytes(std::string_view text, int flags, int maxLength) {
    if (flags < 0) return {};
    const bool whole = flags & kPinyinWholeSyllables;
    const bool mark = flags & kPinyinMarkUnknown;
    const bool keep = flags & kPinyinKeepSigns;
    std::string out;
    size_t i = 0;
    while (i < text.size()) {
        auto b = static_cast<unsigned char>(text[i]);
        auto c = static_cast<unsigned char>(i + 1 < text.size() ? text[i + 1] : 0);
        // A lead byte at the very end has c = 0 and lands here too. Only one byte is used up, so
        // the next one is looked at afresh.
        if (b < 0x81 || c < 0x40) {
            if (keep || isAsciiAlnum(b)) out += asciiUpper(b);
            i += 1;
            continue;
        }
        i += 2;
        if (b == 0xA2) {
            if (c >= 0xA1) out += rowA2(c);
            else if (mark) out += '?';
        } else if (b == 0xA3) {
            // Taking off 0x80 gives the ASCII character: 0xA3 0xC1 becomes 0x41, 'A'.
            auto ch = static_cast<unsigned char>(c - 0x80);  // full-width ASCII, case kept
            if (keep || isAsciiAlnum(ch)) out += static_cast<char>(ch);
        } else if (b == 0xA6) {
            if (c >= 0xA1 && c <= 0xB8) out += kGreek[c - 0xA1];
            else if (c >= 0xC1 && c <= 0xD8) out += kGreek[c - 0xC1];
            else if (mark) out += '?';
        } else {
            int s = PinyinSyllableNumber(b, c);
            const char* syl = PinyinSyllable(s);
            if (s == 0 || !*syl) {
                if (mark) out += '?';
            } else if (whole) {
                for (const char* p = syl; *p; ++p) out += asciiUpper(static_cast<unsigned char>(*p));
            } else {
                out += asciiUpper(static_cast<unsigned char>(syl[0]));
            }
        }
    }
    if (maxLength < 0) maxLength = 0;
    // The limit counts bytes of the finished code, so a whole syllable can be cut in its middle;
    // zero or less gives an empty code.
    if (out.size() > static_cast<size_t>(maxLength)) out.resize(static_cast<size_t>(maxLength));
    return out;
}

}  // namespace veltrane::os
