// Grid files and the member readers over arbitrary bytes: the first byte picks the reader.
#include "veltrane/valuation/grid.h"
#include "veltrane/valuation/reader.h"

#include <cstddef>
#include <cstdint>

using namespace veltrane::valuation;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The first byte is the selector, so an input of one byte still runs a reader, on empty
    // content.
    if (size < 1) return 0;
    const QByteArray bytes(reinterpret_cast<const char*>(data + 1), static_cast<qsizetype>(size - 1));
    QString error;
    // Remainders 0 to 2 load a grid, 3 to 6 fill a project record. A first byte of 9 gives 2, the
    // fee grid; 13 gives 6, ReadSysData.
    switch (data[0] % 7) {
        case 0: {
            TWorkGrid g(QStringLiteral("JjbGrid"));
            SetupJjbGrid(g, QString(), 10, 3003, 1, 1);
            // The grid is set up before the load. The error text is not looked at, since refusing
            // the bytes is a valid outcome.
            LoadGridData(g, bytes, true, error);
            break;
        }
        case 1: {
            TWorkGrid g(QStringLiteral("clbGrid"));
            SetupListGrid(g, materialFieldNames(), materialFieldStyles(), materialColumnMap(), TGridType::gtBase, QString(), 3007, 1, 1);
            LoadGridData(g, bytes, true, error);
            break;
        }
        case 2: {
            TWorkGrid g(QStringLiteral("fybGrid"));
            SetupListGrid(g, feeFieldNames(), feeFieldStyles(), feeColumnMap(), TGridType::gtTree, QString(), 3010, 1, 1);
            LoadGridData(g, bytes, true, error);
            break;
        }
        // The record is built anew for each input, so nothing read from one input carries over to
        // the next.
        default: {
            TProjectRec p(QString(), false);
            if (data[0] % 7 == 3) ReadConfigData(p, bytes);
            else if (data[0] % 7 == 4) ReadAuditData(p, bytes);
            else if (data[0] % 7 == 5) ReadTreeData(p, 1, bytes);
            else ReadSysData(p, 1, bytes);
            break;
        }
    }
    return 0;
}
