#pragma once
// The template password of the designer. The program holds it only enciphered, as the client
// does: a text of hexadecimal digits deciphered under a key (4-byte length, then AES-256-ECB
// blocks; the key text zero-padded or cut to 32 bytes; characters of code 32 or below trimmed
// from both ends of the result). Both are settings of "CellDesign.ini" in the program folder,
// section [Template], keys Password and Key, defaulting to the values the client uses.

#include <QString>
#include <optional>
#include <string>

namespace veltrane::celldesign {

extern const char* const kDefaultEncipheredPassword;
extern const char* const kDefaultPasswordKey;

// Deciphers hex under key; nothing when the text is not hexadecimal or its blocks are cut.
std::optional<std::string> decipherText(const QString& hex, const std::string& key);
// The inverse, for tests and for writing the setting.
QString encipherText(const std::string& plain, const std::string& key);

// The template password from the settings file beside the program (defaults when absent).
std::optional<std::string> templatePassword(const QString& programDir);

}  // namespace veltrane::celldesign
