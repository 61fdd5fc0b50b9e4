// The binder: printing, preview, export and local copies of the sheet.
#include "binder_internal.h"

#include "veltrane/core/helpers/msgbox.h"
#include "veltrane/core/helpers/settings.h"

#include <QDir>
#include <QFileInfo>

namespace veltrane::framework {

namespace {

// The path with its extension replaced (or added).
QString withExtension(const QString& path, const QString& ext) {
    QFileInfo fi(path);
    const QString suffix = fi.suffix();
    if (suffix.isEmpty()) return path + ext;
    return path.left(path.size() - suffix.size() - 1) + ext;
}

// A sheet wider than the paper is printed scaled down to the page width, never with its last
// columns on pages of their own.
void FitToPageWidth(TCellGA& ga, int sheet) {
    sheet::PageSetup page = ga.model().page(sheet);
    if (page.fitWidth) return;
    page.fitWidth = true;
    ga.model().setPage(sheet, page);
}

}  // namespace

void SheetBinder::PreparePrint() {
    TCellGA& ga = CellEx();
    LocateRecordEnd();
    const int rows = ga.rowCount(0);
    if (PrintFooterEveryPage) ga.setPrintBottomTitle(LastRecordRow + 3, rows);
    else ga.setPrintBottomTitle(rows, rows);
    FitToPageWidth(ga, ga.currentSheet());
    ga.setPrinter(Env.defaultPrinter());
}

void SheetBinder::TbtnPreviewClick() {
    PreparePrint();
    CellEx().setOption(804);
    CellEx().printPreview(1, CellEx().currentSheet());
}

void SheetBinder::TbtnPrintClick() {
    PreparePrint();
    CellEx().printSheet(0, CellEx().currentSheet());
}

void SheetBinder::btnPrintClick() {
    FitToPageWidth(CellEx(), 0);
    CellEx().printPreview(1, 0);
}

void SheetBinder::btnPreviewClick() {
    QString path;
    int index = 0;
    // the control writes an Office Open XML workbook: the file is named for what it holds
    if (!Env.saveFileName(QStringLiteral("Excel文档|*.xlsx|Word文档|*.doc|压缩文件|*.rar|所有文件|*.*"), &path, &index)) return;
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == QLatin1String("xls")) path = withExtension(path, QStringLiteral(".xlsx"));
    else if (suffix != QLatin1String("xlsx")) path += QStringLiteral(".xlsx");
    CellEx().exportExcelFile(path);
}

void SheetBinder::btnExportToExcelClick() {
    QString path;
    int index = 1;
    if (!Env.saveFileName(QStringLiteral("Excel文件(*.xlsx)|*.xlsx|Html文件（*.html）|*.html|PDF文件(*.PDF)|*.PDF|文本文件(*.txt)|*.txt"),
                          &path, &index))
        return;
    TCellGA& ga = CellEx();
    const int s = ga.currentSheet();
    ga.endEdit();
    // The export shows the sheet without its key and state columns and with both header bars;
    // afterwards the sheet is put back as it was, also when the export fails.
    ga.keepSheet(1);
    auto putBack = [&] {
        ga.restoreSheet();
        ga.showTopHeader(0, s);
        ga.showSideHeader(0, s);
        ga.keepSheet(0);
    };
    QString written;
    try {
        ga.deleteCols(1, 2, s);
        ga.showTopHeader(1, s);
        ga.showSideHeader(1, s);
        if (index == 1) {
            written = withExtension(path, QStringLiteral(".xlsx"));  // an Office Open XML workbook
            if (!ga.exportExcelFile(written)) written.clear();
        } else if (index == 3) {
            written = withExtension(path, QStringLiteral(".pdf"));
            FitToPageWidth(ga, s);
            if (!ga.exportPdfFile(written, s, 0, ga.pageCount(s) + 1)) written.clear();
        }
        // html and text: no writer; nothing is written
    } catch (...) {
        putBack();
        throw;
    }
    if (!written.isEmpty()) Env.openWithShell(written);
    putBack();
}

void SheetBinder::chkBWPrintClick(bool checked) {
    PrintFooterEveryPage = checked;
    core::ClientSettings settings;
    settings.setPrintFooterOnEveryPage(checked);
}

bool SheetBinder::SaveSheetAs(const QString& path) {
    TCellGA& ga = CellEx();
    ga.endEdit();
    ga.setFilePassword(Env.templatePassword());
    const bool ok = ga.saveFile(path, sheet::WorkbookKind::Copy);
    ga.settle();
    return ok;
}

QString SheetBinder::SaveTempSheet(const QString& fileName) {
    QDir().mkpath(TempFolder());
    const QString path = QDir(TempFolder()).filePath(fileName);
    SaveSheetAs(path);
    return path;
}

void SheetBinder::ToolBtnSaveClick() {
    QString path;
    int index = 0;
    if (!Env.saveFileName(QStringLiteral("本地文档(*.cll)|*.cll"), &path, &index)) return;
    if (QFileInfo(path).suffix().toUpper() != QLatin1String("CLL")) path += QStringLiteral(".cll");
    if (SaveSheetAs(path))
        core::ShowBox(Owner, QStringLiteral("提示"), QStringLiteral("本地保存成功!"), core::BoxIcon::Information, core::BoxButtons::Ok);
    else core::WarnMsgTo(Owner, CellEx().lastError());
}

void SheetBinder::ToolBtnOpenSaveClick() {
    QString path;
    if (!Env.openFileName(QStringLiteral("本地文档(*.cll)|*.cll|所有文件|*.*"), &path)) return;
    if (core::ShowBox(Owner, QStringLiteral("提示"), QStringLiteral("确定要打开本地临时保存文件吗?"), core::BoxIcon::Warning,
                      core::BoxButtons::YesNo) != core::IDYES)
        return;
    if (!QFileInfo::exists(path)) return;
    // Any failure leaves the sheet as far as the control got.
    try {
        TCellGA& ga = CellEx();
        ga.openFile(path, Env.templatePassword());
        ga.settle();
        LocateRecordEnd();
    } catch (...) {
    }
}

}  // namespace veltrane::framework
