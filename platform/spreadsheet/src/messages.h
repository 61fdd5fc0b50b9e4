#pragma once
// The texts of SpreadsheetError, in one place.

#include <veltrane/spreadsheet/workbook.h>

#include <QFileInfo>

namespace veltrane::spreadsheet::detail {

inline QString shownName(const QString& fileName) {
    const QString name = QFileInfo(fileName).fileName();
    return name.isEmpty() ? QStringLiteral("Excel文件") : QStringLiteral("“%1”").arg(name);
}

[[noreturn]] inline void throwDamaged(const QString& fileName, const QString& detail) {
    throw SpreadsheetError(ErrorKind::Damaged, QStringLiteral("%1已损坏，无法读取：%2。").arg(shownName(fileName), detail));
}

[[noreturn]] inline void throwTooLarge(const QString& fileName, const QString& detail) {
    throw SpreadsheetError(ErrorKind::TooLarge, QStringLiteral("%1太大，无法导入：%2。").arg(shownName(fileName), detail));
}

[[noreturn]] inline void throwEncrypted(const QString& fileName) {
    throw SpreadsheetError(ErrorKind::Encrypted,
                           QStringLiteral("%1设有密码保护，请在电子表格程序中取消密码后再导入。").arg(shownName(fileName)));
}

[[noreturn]] inline void throwNotSpreadsheet(const QString& fileName) {
    throw SpreadsheetError(ErrorKind::NotSpreadsheet,
                           QStringLiteral("%1不是Excel工作簿（.xls或.xlsx），无法导入。").arg(shownName(fileName)));
}

[[noreturn]] inline void throwNoWorkbook(const QString& fileName) {
    throw SpreadsheetError(ErrorKind::NoWorkbook, QStringLiteral("%1中没有Excel工作簿，无法导入。").arg(shownName(fileName)));
}

}  // namespace veltrane::spreadsheet::detail
