#pragma once
// Pinyin search codes: the initials (or whole syllables) of the reading of a Chinese name, so
// that users can find a name by typing its initials.

#include <QString>

#include <string>
#include <string_view>

namespace veltrane::core {

// Flag bits of GetPinyinCode.
inline constexpr int PinyinWholeSyllables = 1;  // whole syllables instead of initials
inline constexpr int PinyinMarkUnknown = 2;     // "?" for a double-byte character without a code
inline constexpr int PinyinKeepSigns = 4;       // keep every single-byte character and full-width sign

// The code of a GBK text; negative flags give empty text; the result is cut to maxLength.
// With flags 2, 中国建筑 gives ZGJZ and C30混凝土 gives C30HNT; with flags 3, 中国 gives ZHONGGUO.
std::string GetPinyinCodeBytes(std::string_view gbk, int flags, int maxLength);
QString GetPinyinCode(const QString& text, int flags, int maxLength);

// The code field's new value: GetPinyinCode(source, 2, 255) when the trimmed source is not
// empty, else the field's current value.
QString SetPinyinField(const QString& source, const QString& current);

// The syllable table (1 to 405; 394 is empty) and the code table entry of a double-byte GBK
// code (0 when it has none).
const char* PinyinSyllable(int number);
int PinyinSyllableNumber(unsigned char lead, unsigned char trail);

}  // namespace veltrane::core
