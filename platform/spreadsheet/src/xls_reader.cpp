// .xls through freexl. freexl reads from a path, so the cleaned workbook (see biff.h) is handed to it through an
// anonymous in-memory file.

#include "biff.h"
#include "compound_file.h"
#include "libraries.h"
#include "messages.h"
#include "readers.h"

#include <QTemporaryFile>

#include <freexl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>

namespace veltrane::spreadsheet::detail {

namespace {

QString freexlErrorText(int code) {
    switch (code) {
        case FREEXL_INSUFFICIENT_MEMORY:
            return QStringLiteral("内存不足");
        case FREEXL_INVALID_CFBF_HEADER:
        case FREEXL_CFBF_INVALID_SIGNATURE:
        case FREEXL_CFBF_INVALID_SECTOR_SIZE:
            return QStringLiteral("文件头无效");
        case FREEXL_CFBF_READ_ERROR:
        case FREEXL_CFBF_SEEK_ERROR:
        case FREEXL_CFBF_EMPTY_FAT_CHAIN:
        case FREEXL_CFBF_ILLEGAL_FAT_ENTRY:
        case FREEXL_INVALID_MINI_STREAM:
        case FREEXL_CFBF_ILLEGAL_MINI_FAT_ENTRY:
            return QStringLiteral("文件结构无效");
        case FREEXL_BIFF_INVALID_BOF:
        case FREEXL_BIFF_WORKBOOK_NOT_FOUND:
            return QStringLiteral("工作簿无效");
        case FREEXL_BIFF_INVALID_SST:
        case FREEXL_BIFF_ILLEGAL_SST_INDEX:
            return QStringLiteral("共享字符串表无效");
        case FREEXL_INVALID_CHARACTER:
        case FREEXL_UNSUPPORTED_CHARSET:
            return QStringLiteral("文字编码无效");
        case FREEXL_ILLEGAL_CELL_ROW_COL:
            return QStringLiteral("单元格位置超出工作表范围");
        case FREEXL_ILLEGAL_RK_VALUE:
            return QStringLiteral("数值无效");
        case FREEXL_CRAFTED_FILE:
            return QStringLiteral("文件结构被篡改");
        default:
            return QStringLiteral("读取错误%1").arg(code);
    }
}

struct FreexlHandle {
    const void* handle = nullptr;
    FreexlHandle() = default;
    FreexlHandle(const FreexlHandle&) = delete;
    FreexlHandle& operator=(const FreexlHandle&) = delete;
    ~FreexlHandle() {
        if (handle != nullptr) LIBFREEXL(freexl_close)(handle);
    }
};

// Opens `bytes` with freexl through a file that lives only in memory (a temporary file where that is not possible).
void openWithFreexl(const std::string& bytes, FreexlHandle& out, const QString& fileName) {
    requireLibrary(freexlLibrary(), fileName);
    int rc = FREEXL_FILE_NOT_FOUND;
    const int fd = memfd_create("veltrane-xls", MFD_CLOEXEC);
    if (fd >= 0) {
        std::size_t written = 0;
        while (written < bytes.size()) {
            const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            written += static_cast<std::size_t>(n);
        }
        if (written == bytes.size()) {
            const std::string path = "/proc/self/fd/" + std::to_string(fd);
            rc = LIBFREEXL(freexl_open)(path.c_str(), &out.handle);
        }
        ::close(fd);
    }
    if (rc == FREEXL_FILE_NOT_FOUND) {
        if (out.handle != nullptr) LIBFREEXL(freexl_close)(out.handle);
        out.handle = nullptr;
        QTemporaryFile file;
        if (!file.open() || file.write(bytes.data(), static_cast<qint64>(bytes.size())) != static_cast<qint64>(bytes.size()) ||
            !file.flush())
            throw SpreadsheetError(ErrorKind::CannotRead, QStringLiteral("无法读取%1：临时文件无法写入。").arg(shownName(fileName)));
        rc = LIBFREEXL(freexl_open)(QFile::encodeName(file.fileName()).constData(), &out.handle);
    }
    if (rc != FREEXL_OK) throwDamaged(fileName, freexlErrorText(rc));
}

// Number cells reach freexl through an XF it does not have (see biff.h), so it gives no dates of its own.
Cell cellFromFreexl(const FreeXL_CellValue& v) {
    switch (v.type) {
        case FREEXL_CELL_INT:
            return Cell::number(v.value.int_value);
        case FREEXL_CELL_DOUBLE:
            return Cell::number(v.value.double_value);
        case FREEXL_CELL_TEXT:
        case FREEXL_CELL_SST_TEXT:
        case FREEXL_CELL_DATE:
        case FREEXL_CELL_DATETIME:
        case FREEXL_CELL_TIME:
            return Cell::text(QString::fromUtf8(v.value.text_value));
        default:
            return {};
    }
}

class XlsReader final : public Workbook::Reader {
public:
    XlsReader(const QByteArray& data, const QString& fileName, const ReadLimits& limits) : fileName_(fileName), limits_(limits) {
        const CompoundStream stream = readWorkbookStream(std::string_view(data.constData(), data.size()), fileName_);
        BiffWorkbook biff = readBiff(stream.bytes, limits_, fileName_);
        date1904_ = biff.date1904;
        extras_ = std::move(biff.sheets);
        openWithFreexl(writeCompoundFile({stream.name, std::move(biff.stream)}), freexl_, fileName_);

        unsigned int count = 0;
        LIBFREEXL(freexl_get_info)(freexl_.handle, FREEXL_BIFF_SHEET_COUNT, &count);
        if (count != extras_.size()) throwDamaged(fileName_, QStringLiteral("工作表目录与内容不符"));
        for (unsigned int i = 0; i < count; ++i) {
            const char* name = nullptr;
            if (LIBFREEXL(freexl_get_worksheet_name)(freexl_.handle, static_cast<unsigned short>(i), &name) != FREEXL_OK)
                throwDamaged(fileName_, QStringLiteral("工作表名称无效"));
            names_.push_back(QString::fromUtf8(name));
        }
    }

    FileFormat format() const override { return FileFormat::Xls; }
    const QStringList& sheetNames() const override { return names_; }
    bool dateSystem1904() const override { return date1904_; }

    Sheet readSheet(int index) const override {
        const auto i = static_cast<unsigned short>(index);
        int rc = LIBFREEXL(freexl_select_active_worksheet)(freexl_.handle, i);
        unsigned int rows = 0;
        unsigned short columns = 0;
        if (rc == FREEXL_OK) rc = LIBFREEXL(freexl_worksheet_dimensions)(freexl_.handle, &rows, &columns);
        if (rc != FREEXL_OK) throwDamaged(fileName_, freexlErrorText(rc));

        std::vector<CellEntry> cells;
        for (unsigned int r = 0; r < rows; ++r) {
            for (unsigned short c = 0; c < columns; ++c) {
                FreeXL_CellValue value;
                if (LIBFREEXL(freexl_get_cell_value)(freexl_.handle, r, c, &value) != FREEXL_OK || value.type == FREEXL_CELL_NULL) continue;
                if (static_cast<std::int64_t>(cells.size()) >= limits_.maxCells)
                    throwTooLarge(fileName_, QStringLiteral("一个工作表超过%1个单元格").arg(limits_.maxCells));
                cells.push_back({static_cast<int>(r) + 1, static_cast<int>(c) + 1, cellFromFreexl(value)});
            }
        }
        // Last, so that they win where freexl gave a stand-in (a number for a boolean or an error).
        const auto& extras = extras_[index].cells;
        if (static_cast<std::int64_t>(cells.size() + extras.size()) > limits_.maxCells)
            throwTooLarge(fileName_, QStringLiteral("一个工作表超过%1个单元格").arg(limits_.maxCells));
        cells.insert(cells.end(), extras.begin(), extras.end());
        return Sheet(names_[index], std::move(cells));
    }

private:
    QString fileName_;
    ReadLimits limits_;
    FreexlHandle freexl_;
    bool date1904_ = false;
    std::vector<BiffSheet> extras_;
    QStringList names_;
};

}  // namespace

std::shared_ptr<Workbook::Reader> openXls(const QByteArray& data, const QString& fileName, const ReadLimits& limits) {
    return std::make_shared<XlsReader>(data, fileName, limits);
}

}  // namespace veltrane::spreadsheet::detail
