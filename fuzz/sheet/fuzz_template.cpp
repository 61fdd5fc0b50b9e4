// The template reader on any bytes. An input whose first byte is even is read as a stored
// template (scrambled workbook file); one whose first byte is odd is the workbook's JSON text,
// put into a right container first, so that the fuzzer reaches the reading of the content past
// the check sum. What opens is calculated, shown cell by cell and written again, which must
// read back.
#include "veltrane/sheet/template_file.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <zlib.h>

using namespace veltrane::sheet;

namespace {
QByteArray container(const QByteArray& json) {
    uLongf bound = compressBound(static_cast<uLong>(json.size()));
    QByteArray out(kWorkbookHeaderSize + static_cast<int>(bound), '\0');
    uLongf clen = bound;
    compress2(reinterpret_cast<Bytef*>(out.data() + kWorkbookHeaderSize), &clen, reinterpret_cast<const Bytef*>(json.constData()),
              static_cast<uLong>(json.size()), 1);
    out.resize(kWorkbookHeaderSize + static_cast<int>(clen));
    auto put32 = [&out](int at, uint32_t v) {
        for (int i = 0; i < 4; ++i) out[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
    };
    std::memcpy(out.data(), "VCLL", 4);
    out[4] = 1;
    out[5] = out[6] = out[7] = 0;
    put32(8, static_cast<uint32_t>(json.size()));
    put32(12, static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(json.constData()), json.size())));
    put32(16, static_cast<uint32_t>(clen));
    return out;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const QByteArray rest(reinterpret_cast<const char*>(data + 1), static_cast<qsizetype>(size - 1));
    SheetModel m;
    OpenResult r;
    if (data[0] & 1) {
        r = readWorkbook(container(rest), "", &m);
    } else {
        r = readTemplate(rest, "", &m);
    }
    if (!r.ok()) {
        if (r.message.isEmpty()) std::abort();
        return 0;
    }
    m.recalculate();
    for (int s = 0; s < m.sheetCount(); ++s) {
        const int rows = std::min(m.rowCount(s), 200), cols = std::min(m.colCount(s), 50);
        for (int row = 0; row <= rows; ++row)
            for (int col = 0; col <= cols; ++col) (void)m.cellText(col, row, s);
    }
    SheetModel again;
    if (!readTemplate(writeTemplate(m, r.currentSheet), "", &again).ok()) std::abort();
    return 0;
}
