// The layers of the .xls reader, under libFuzzer: the compound file (an input that starts with its
// signature) and the workbook stream's records (any other input, taken as the stream itself). A stream read must
// come back unchanged through a compound file written and read again, and every cell read must show its text.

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
        const std::string file = detail::writeCompoundFile({u"Workbook", stream});
        if (detail::readWorkbookStream(file, {}).bytes != stream) std::abort();
        for (const auto& sheet : book.sheets)
            for (const CellEntry& e : sheet.cells) (void)e.cell.displayText();
    } catch (const SpreadsheetError&) {
    }
    return 0;
}
