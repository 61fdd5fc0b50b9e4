// The layers the .xls reader runs before freexl, under libFuzzer: the compound file (an input that starts with its
// signature) and the workbook stream's records (any other input, taken as the stream itself). The cleaned stream must
// come back unchanged through a compound file written and read again.

#include "biff.h"
#include "compound_file.h"

#include <cstdint>
#include <cstdlib>
#include <string>

using namespace veltrane::spreadsheet;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    ReadLimits limits;
    limits.maxCells = 200000;
    try {
        std::string stream;
        if (input.substr(0, 8) == detail::kCompoundFileSignature) {
            stream = detail::readWorkbookStream(input, {}).bytes;
        } else {
            stream = std::string(input);
        }
        const detail::BiffWorkbook book = detail::readBiff(stream, limits, {});
        const std::string file = detail::writeCompoundFile({u"Workbook", book.stream});
        if (detail::readWorkbookStream(file, {}).bytes != book.stream) std::abort();
        for (const auto& sheet : book.sheets)
            for (const CellEntry& e : sheet.cells) (void)e.cell.displayText();
    } catch (const SpreadsheetError&) {
    }
    return 0;
}
