/*
 * Passes pinyin lookups on to the os layer, converting between QString and the GBK bytes that
 * layer works on.
 */
#include "veltrane/core/helpers/pinyin.h"

#include "veltrane/os/gbk.h"
#include "veltrane/os/pinyin.h"

namespace veltrane::core {

// Flags are handed over as plain integers, so both sets of constants must have equal values.
static_assert(PinyinWholeSyllables == os::kPinyinWholeSyllables && PinyinMarkUnknown == os::kPinyinMarkUnknown &&
              PinyinKeepSigns == os::kPinyinKeepSigns);

const char* PinyinSyllable(int number) { return os::PinyinSyllable(number); }

int PinyinSyllableNumber(unsigned char lead, unsigned char trail) { return os::PinyinSyllableNumber(lead, trail); }

std::string GetPinyinCodeBytes(std::string_view text, int flags, int maxLength) { return os::GetPinyinCodeBytes(text, flags, maxLength); }

QString GetPinyinCode(const QString& text, int flags, int maxLength) {
    // This array must outlive the call below, which gets a view of its bytes.
    QByteArray g = os::toGbk(text);
    return os::fromGbk(GetPinyinCodeBytes(std::string_view(g.constData(), static_cast<size_t>(g.size())), flags, maxLength));
}

QString SetPinyinField(const QString& source, const QString& current) {
    // A blank source leaves the present code untouched.
    if (source.trimmed().isEmpty()) return current;
    return GetPinyinCode(source, PinyinMarkUnknown, 255);
}

}  // namespace veltrane::core
