#pragma once
// The workbook file of the sheet control (".cll") and the template form of it.
//
// A workbook file is a 20-byte header followed by a zlib stream of the workbook as JSON
// (layout in docs/architecture.md, "platform/sheet"). A template file is a workbook file under
// the one-byte scramble: every byte combined by exclusive or with kTemplateScrambleKey; the
// scramble applied twice gives the file back. Local copies of sheets are plain workbook files
// of the kind "copy", which also keep the results of formulas.
//
// Readers never change the target model unless the whole file was read and the password
// matched; every failure comes with a message for the user.

#include "veltrane/sheet/sheet_model.h"

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <string>

namespace veltrane::sheet {

// The key byte of the template scramble, shared by the client, the designer and the template
// upload (which stores the scrambled bytes unchanged).
constexpr uint8_t kTemplateScrambleKey = 0xA7;

enum class WorkbookKind { Template, Copy };

enum class OpenStatus {
    Ok = 0,
    NotFound = 1,  // the file cannot be read
    Damaged = 2,   // not a workbook, cut short, failed check sum or content out of range
    WrongPassword = 3,
    TooNew = 4,  // written by a later version of the format
};

struct OpenResult {
    OpenStatus status = OpenStatus::Ok;
    QString message;  // empty when Ok
    WorkbookKind kind = WorkbookKind::Template;
    int currentSheet = 0;
    bool ok() const { return status == OpenStatus::Ok; }
};

// Combines every byte with key by exclusive or, in place.
void scrambleBytes(QByteArray& bytes, uint8_t key = kTemplateScrambleKey);
void scrambleBytes(char* data, size_t size, uint8_t key = kTemplateScrambleKey);

// Scrambles a file in place through a memory mapping. Raises SheetError with "无法打开文件."
// when the file cannot be opened for reading and writing, "建立映射文件失败." when no mapping can
// be made of it (an empty file) and "Failed   to   map   view   of   file." when the mapping fails.
void ScrambleFile(const QString& path, uint8_t key = kTemplateScrambleKey);

// Plain workbook bytes and back.
QByteArray writeWorkbook(const SheetModel& model, WorkbookKind kind, int currentSheet = 0);
OpenResult readWorkbook(const QByteArray& bytes, const std::string& password, SheetModel* model);

// Template bytes (scrambled workbook) and back.
QByteArray writeTemplate(const SheetModel& model, int currentSheet = 0);
OpenResult readTemplate(const QByteArray& scrambled, const std::string& password, SheetModel* model);

// Files. Writing goes through a temporary file that replaces the target only when complete.
OpenResult readWorkbookFile(const QString& path, const std::string& password, SheetModel* model);
bool writeFileAtomically(const QString& path, const QByteArray& bytes, QString* error);

// True when the bytes start like a template (scrambled workbook) / a plain workbook.
bool looksLikeTemplate(const QByteArray& bytes);
bool looksLikeWorkbook(const QByteArray& bytes);

constexpr int kWorkbookHeaderSize = 20;
constexpr int kWorkbookFormatVersion = 1;
constexpr qint64 kMaxWorkbookJson = 64 * 1024 * 1024;

}  // namespace veltrane::sheet
