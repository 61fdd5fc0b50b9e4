// Prints, for every double-byte GBK code (lead 0x81..0xFE, trail 0x40..0xFE), one line
// "LLTT<TAB>syllable" with the toneless reading of the character from ICU's Han-Latin
// transliteration (ü written as v), or "LLTT<TAB>-" when the code is no Han character or ICU
// has no reading for it. Input of make_pinyin_table.py; not part of the build.
//
//   g++ -std=c++20 -O2 dump_gbk_pinyin.cpp $(pkg-config --cflags --libs icu-i18n icu-uc) -o dump
//   ./dump > gbk_pinyin.txt
#include <unicode/translit.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/uscript.h>
#include <unicode/unistr.h>

#include <iconv.h>

#include <cstdio>
#include <memory>
#include <string>

int main() {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Transliterator> han(icu::Transliterator::createInstance("Han-Latin", UTRANS_FORWARD, status));
    if (U_FAILURE(status)) {
        std::fprintf(stderr, "Han-Latin: %s\n", u_errorName(status));
        return 1;
    }
    const icu::Normalizer2* nfd = icu::Normalizer2::getNFDInstance(status);
    iconv_t cd = iconv_open("UTF-32LE", "GBK");
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        std::perror("iconv");
        return 1;
    }

    for (int lead = 0x81; lead <= 0xFE; ++lead) {
        for (int trail = 0x40; trail <= 0xFE; ++trail) {
            std::string syllable = "-";
            char in[2] = {static_cast<char>(lead), static_cast<char>(trail)};
            char32_t cp = 0;
            char* src = in;
            size_t srcLeft = 2;
            char* dst = reinterpret_cast<char*>(&cp);
            size_t dstLeft = 4;
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
            if (trail != 0x7F && iconv(cd, &src, &srcLeft, &dst, &dstLeft) != static_cast<size_t>(-1) && dstLeft == 0) {
                UErrorCode e = U_ZERO_ERROR;
                if (uscript_getScript(static_cast<UChar32>(cp), &e) == USCRIPT_HAN) {
                    icu::UnicodeString s(static_cast<UChar32>(cp));
                    han->transliterate(s);
                    icu::UnicodeString d = nfd->normalize(s, status);
                    std::string out;
                    bool ok = !d.isEmpty();
                    for (int i = 0; i < d.length() && ok; ++i) {
                        char16_t c = d.charAt(i);
                        if (c >= 'a' && c <= 'z') {
                            out += static_cast<char>(c);
                        } else if (c >= 'A' && c <= 'Z') {
                            out += static_cast<char>(c - 'A' + 'a');
                        } else if (c == 0x0308 && !out.empty() && out.back() == 'u') {
                            out.back() = 'v';  // ü
                        } else if (c >= 0x0300 && c <= 0x036F) {
                            // tone mark: dropped
                        } else {
                            ok = false;  // still a Han character, or a separator: no single reading
                        }
                    }
                    if (ok && !out.empty()) syllable = out;
                }
            }
            std::printf("%02X%02X\t%s\n", lead, trail, syllable.c_str());
        }
    }
    iconv_close(cd);
    return 0;
}
