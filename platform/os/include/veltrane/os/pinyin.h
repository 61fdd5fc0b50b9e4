#pragma once
// Pinyin search codes of GBK text: the initials (or whole syllables) of the reading of a Chinese
// name. The client's search-code fields and the server's SQL function getpy use the same rules.

#include <string>
#include <string_view>

namespace veltrane::os {

inline constexpr int kPinyinWholeSyllables = 1;  // whole syllables instead of initials
inline constexpr int kPinyinMarkUnknown = 2;     // "?" for a double-byte character without a code
inline constexpr int kPinyinKeepSigns = 4;       // keep every single-byte character and full-width sign

// The code of a GBK text; negative flags give empty text; the result is cut to maxLength.
std::string GetPinyinCodeBytes(std::string_view gbk, int flags, int maxLength);

// The syllable table (1 to 405; 394 is empty) and the code table entry of a double-byte GBK
// code (0 when it has none).
const char* PinyinSyllable(int number);
int PinyinSyllableNumber(unsigned char lead, unsigned char trail);

}  // namespace veltrane::os
