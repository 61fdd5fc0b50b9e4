#include "veltrane/os/gbk.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <iconv.h>
#include <stdexcept>

namespace veltrane::os {
namespace {

// One iconv descriptor per thread and direction: iconv_t is not thread-safe.
class Converter {
public:
    Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {
        if (cd_ == reinterpret_cast<iconv_t>(-1)) throw std::runtime_error(std::string("iconv cannot convert from ") + from + " to " + to);
    }
    ~Converter() { iconv_close(cd_); }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    // Converts, replacing what cannot be converted by `replacement` (in the target encoding);
    // `skipIn` tells how many input bytes to skip on a bad sequence (utf-8: the whole sequence).
    template <typename Skip>
    std::string run(std::string_view in, std::string_view replacement, Skip skipBad, bool* lossless = nullptr) {
        std::string out;
        out.resize(in.size() * 2 + 8);
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        char* src = const_cast<char*>(in.data());
        size_t srcLeft = in.size();
        size_t used = 0;
        if (lossless) *lossless = true;
        while (srcLeft > 0) {
            char* dst = out.data() + used;
            size_t dstLeft = out.size() - used;
            size_t r = iconv(cd_, &src, &srcLeft, &dst, &dstLeft);
            used = out.size() - dstLeft;
            if (r != static_cast<size_t>(-1)) break;
            if (errno == E2BIG) {
                out.resize(out.size() * 2 + 16);
            } else {  // EILSEQ or EINVAL: a character that has no form, or a cut sequence
                if (lossless) *lossless = false;
                if (out.size() - used < replacement.size()) out.resize(out.size() * 2 + 16);
                out.replace(used, replacement.size(), replacement);
                used += replacement.size();
                size_t n = skipBad(src, srcLeft);
                src += n;
                srcLeft -= n;
                iconv(cd_, nullptr, nullptr, nullptr, nullptr);
            }
        }
        out.resize(used);
        return out;
    }

private:
    iconv_t cd_;
};

size_t utf8SequenceLength(const char* p, size_t left) {
    auto c = static_cast<unsigned char>(*p);
    size_t n = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 1;
    if (n > left) n = left;
    // Never swallow the start of the next character when the sequence is broken.
    for (size_t i = 1; i < n; ++i)
        if ((static_cast<unsigned char>(p[i]) & 0xC0) != 0x80) return i;
    return n;
}

size_t gbkSequenceLength(const char* p, size_t left) {
    auto c = static_cast<unsigned char>(*p);
    if (c >= 0x81 && c <= 0xFE && left >= 2) {
        auto d = static_cast<unsigned char>(p[1]);
        // A lead byte followed by a valid trail byte is one (unmapped) character.
        if (d >= 0x40 && d <= 0xFE && d != 0x7F) return 2;
    }
    return 1;
}

Converter& toGbkConverter() {
    thread_local Converter c("GBK", "UTF-8");
    return c;
}
Converter& fromGbkConverter() {
    thread_local Converter c("UTF-8", "GBK");
    return c;
}

bool isAscii(std::string_view s) {
    for (unsigned char c : s)
        if (c >= 0x80) return false;
    return true;
}

}  // namespace

std::string utf8ToGbk(std::string_view utf8) {
    if (isAscii(utf8)) return std::string(utf8);
    return toGbkConverter().run(utf8, "?", utf8SequenceLength);
}

namespace {

// GBK of each character of the Basic Multilingual Plane, as iconv gives it: 0 not looked up yet,
// below 0x100 one byte, else the lead byte in the high half. Filled on first use of a character;
// two threads that look one up together store the same value.
std::atomic<std::uint16_t> gbkOfChar[0x10000];

std::uint16_t lookUpGbk(std::uint32_t cp, std::string_view utf8) {
    std::uint16_t g = gbkOfChar[cp].load(std::memory_order_relaxed);
    if (g != 0) return g;
    const std::string one = toGbkConverter().run(utf8, "?", utf8SequenceLength);
    if (one.size() == 1) g = static_cast<unsigned char>(one[0]);
    else if (one.size() == 2 && static_cast<unsigned char>(one[0]) != 0)
        g = static_cast<std::uint16_t>((static_cast<unsigned char>(one[0]) << 8) | static_cast<unsigned char>(one[1]));
    else return 0;  // not a one-character GBK form: left to iconv
    gbkOfChar[cp].store(g, std::memory_order_relaxed);
    return g;
}

// Converts a text of well-formed UTF-8 characters of the plane (no surrogates, no overlong forms);
// npos when it holds anything else.
std::size_t tableConvert(std::string_view in, char* out) {
    const auto* p = reinterpret_cast<const unsigned char*>(in.data());
    const auto* end = p + in.size();
    char* o = out;
    while (p < end) {
        // ASCII is itself: eight bytes at a time while they are.
        while (end - p >= 8) {
            std::uint64_t eight;
            std::memcpy(&eight, p, 8);
            if (eight & 0x8080808080808080ull) break;
            std::memcpy(o, &eight, 8);
            p += 8;
            o += 8;
        }
        if (p == end) break;
        const unsigned char c = *p;
        if (c < 0x80) {
            *o++ = static_cast<char>(c);
            ++p;
            continue;
        }
        std::uint32_t cp;
        std::size_t n;
        if ((c & 0xE0) == 0xC0 && end - p >= 2 && (p[1] & 0xC0) == 0x80) {
            cp = ((c & 0x1Fu) << 6) | (p[1] & 0x3Fu);
            n = 2;
            if (cp < 0x80) return std::string_view::npos;
        } else if ((c & 0xF0) == 0xE0 && end - p >= 3 && (p[1] & 0xC0) == 0x80 && (p[2] & 0xC0) == 0x80) {
            cp = ((c & 0x0Fu) << 12) | ((p[1] & 0x3Fu) << 6) | (p[2] & 0x3Fu);
            n = 3;
            if (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF)) return std::string_view::npos;
        } else {
            return std::string_view::npos;
        }
        const std::uint16_t g = lookUpGbk(cp, std::string_view(reinterpret_cast<const char*>(p), n));
        if (g == 0) return std::string_view::npos;
        if (g < 0x100) {
            *o++ = static_cast<char>(g);
        } else {
            *o++ = static_cast<char>(g >> 8);
            *o++ = static_cast<char>(g & 0xFF);
        }
        p += n;
    }
    return static_cast<std::size_t>(o - out);
}

}  // namespace

std::size_t utf8ToGbkInto(std::string_view utf8, char* out) {
    const std::size_t n = tableConvert(utf8, out);
    if (n != std::string_view::npos) return n;
    const std::string g = utf8ToGbk(utf8);
    std::memcpy(out, g.data(), g.size());
    return g.size();
}

std::string gbkToUtf8(std::string_view gbk) {
    if (isAscii(gbk)) return std::string(gbk);
    return fromGbkConverter().run(gbk, "\xEF\xBF\xBD", gbkSequenceLength);
}

QByteArray toGbk(const QString& text) {
    QByteArray utf8 = text.toUtf8();
    std::string g = utf8ToGbk(std::string_view(utf8.constData(), static_cast<size_t>(utf8.size())));
    return QByteArray(g.data(), static_cast<qsizetype>(g.size()));
}

namespace {

// The UTF-16 character of each two-byte GBK sequence (lead byte in the high half), as iconv gives
// it: 0 not looked up yet, kNoChar when iconv gives anything but one character of the Basic
// Multilingual Plane. Filled on first use of a sequence; two threads that look one up together
// store the same value.
constexpr std::uint16_t kNoChar = 0xFFFF;
std::atomic<std::uint16_t> charOfGbk[0x10000];

std::uint16_t lookUpChar(unsigned char lead, unsigned char trail) {
    const std::uint16_t key = static_cast<std::uint16_t>(lead << 8 | trail);
    std::uint16_t c = charOfGbk[key].load(std::memory_order_relaxed);
    if (c != 0) return c;
    const char pair[2] = {static_cast<char>(lead), static_cast<char>(trail)};
    bool lossless = false;
    const std::string u = fromGbkConverter().run(std::string_view(pair, 2), "\xEF\xBF\xBD", gbkSequenceLength, &lossless);
    const QString q = QString::fromUtf8(u.data(), static_cast<qsizetype>(u.size()));
    c = lossless && q.size() == 1 && !q[0].isSurrogate() && q[0].unicode() != 0 && q[0].unicode() != kNoChar ? q[0].unicode() : kNoChar;
    charOfGbk[key].store(c, std::memory_order_relaxed);
    return c;
}

// Decodes a text of ASCII and well-formed two-byte sequences into `out` (room for gbk.size()
// characters); false when it holds anything else, which is left to iconv.
bool tableDecode(std::string_view gbk, QString& out) {
    char16_t* o = reinterpret_cast<char16_t*>(out.data());
    const auto* p = reinterpret_cast<const unsigned char*>(gbk.data());
    const auto* end = p + gbk.size();
    qsizetype n = 0;
    while (p < end) {
        const unsigned char c = *p;
        if (c < 0x80) {
            o[n++] = c;
            ++p;
            continue;
        }
        if (c < 0x81 || c > 0xFE || end - p < 2) return false;
        const unsigned char d = p[1];
        if (d < 0x40 || d > 0xFE || d == 0x7F) return false;
        const std::uint16_t u = lookUpChar(c, d);
        if (u == kNoChar) return false;
        o[n++] = u;
        p += 2;
    }
    out.resize(n);
    return true;
}

}  // namespace

QString fromGbk(std::string_view gbk) {
    // Most texts are ASCII and well-formed two-byte characters: looked up in a table, one string
    // made; anything else goes through iconv.
    QString out(static_cast<qsizetype>(gbk.size()), Qt::Uninitialized);
    if (tableDecode(gbk, out)) return out;
    std::string u = gbkToUtf8(gbk);
    return QString::fromUtf8(u.data(), static_cast<qsizetype>(u.size()));
}

QString fromGbk(const QByteArray& gbk) { return fromGbk(std::string_view(gbk.constData(), static_cast<size_t>(gbk.size()))); }

bool fitsGbk(const QString& text) {
    QByteArray utf8 = text.toUtf8();
    std::string_view in(utf8.constData(), static_cast<size_t>(utf8.size()));
    if (isAscii(in)) return true;
    bool lossless = true;
    toGbkConverter().run(in, "?", utf8SequenceLength, &lossless);
    return lossless;
}

}  // namespace veltrane::os
