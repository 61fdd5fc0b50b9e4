#pragma once
// The two file formats behind Workbook.

#include <veltrane/spreadsheet/workbook.h>

#include <memory>

namespace veltrane::spreadsheet::detail {

std::shared_ptr<Workbook::Reader> openXls(const QByteArray& data, const QString& fileName, const ReadLimits& limits);
std::shared_ptr<Workbook::Reader> openXlsx(const QByteArray& data, const QString& fileName, const ReadLimits& limits);

}  // namespace veltrane::spreadsheet::detail
