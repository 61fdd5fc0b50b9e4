#pragma once
// The compound file ("structured storage") that holds an .xls workbook: reading one stream out of it, and writing a
// compound file that holds one stream.

#include <veltrane/spreadsheet/workbook.h>

#include <string>
#include <string_view>

namespace veltrane::spreadsheet::detail {

inline constexpr std::string_view kCompoundFileSignature{"\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8};

struct CompoundStream {
    std::u16string name;  // as stored ("Workbook" or "Book")
    std::string bytes;
};

// The workbook stream of an .xls file. Raises SpreadsheetError: Encrypted for a password-protected .xlsx (which is a
// compound file with an "EncryptedPackage" stream), NotSpreadsheet for a compound file without a workbook (a .doc),
// Damaged for a broken container.
CompoundStream readWorkbookStream(std::string_view file, const QString& fileName);

// A compound file (4096-byte sectors) holding only the given stream. Raises TooLarge past what one header can index.
std::string writeCompoundFile(const CompoundStream& stream);

}  // namespace veltrane::spreadsheet::detail
