#include <veltrane/spreadsheet/workbook.h>

#include "compound_file.h"
#include "messages.h"
#include "readers.h"

#include <QFile>

namespace veltrane::spreadsheet {

Workbook::Workbook(std::shared_ptr<Reader> reader) : reader_(std::move(reader)) {}

Workbook Workbook::open(const QString& path, const ReadLimits& limits) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw SpreadsheetError(ErrorKind::CannotRead, QStringLiteral("无法打开%1：%2").arg(detail::shownName(path), file.errorString()));
    if (file.size() > limits.maxFileBytes) detail::throwTooLarge(path, QStringLiteral("文件超过%1字节").arg(limits.maxFileBytes));
    const QByteArray data = file.readAll();
    if (data.size() != file.size())
        throw SpreadsheetError(ErrorKind::CannotRead, QStringLiteral("无法读取%1：%2").arg(detail::shownName(path), file.errorString()));
    return fromData(data, path, limits);
}

Workbook Workbook::fromData(const QByteArray& data, const QString& fileName, const ReadLimits& limits) {
    if (data.size() > limits.maxFileBytes) detail::throwTooLarge(fileName, QStringLiteral("文件超过%1字节").arg(limits.maxFileBytes));
    const std::string_view bytes(data.constData(), static_cast<std::size_t>(data.size()));
    if (bytes.substr(0, 4) == std::string_view("PK\x03\x04", 4) || bytes.substr(0, 4) == std::string_view("PK\x05\x06", 4))
        return Workbook(detail::openXlsx(data, fileName, limits));
    if (bytes.substr(0, 8) == detail::kCompoundFileSignature) return Workbook(detail::openXls(data, fileName, limits));
    detail::throwNotSpreadsheet(fileName);
}

FileFormat Workbook::format() const { return reader_->format(); }

const QStringList& Workbook::sheetNames() const { return reader_->sheetNames(); }

bool Workbook::dateSystem1904() const { return reader_->dateSystem1904(); }

Sheet Workbook::sheet(int index) const {
    if (index < 0 || index >= sheetCount())
        throw SpreadsheetError(ErrorKind::NoSuchSheet,
                               QStringLiteral("工作簿中没有第%1个工作表（共%2个）。").arg(index + 1).arg(sheetCount()));
    return reader_->readSheet(index);
}

}  // namespace veltrane::spreadsheet
