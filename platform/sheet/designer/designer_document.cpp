/*
 * Keeps the file side of an open workbook (path, form, passwords, saved revision) and turns tool
 * commands into calls on the TCellGA it was given. Bytes are read and written here, while the
 * control holds the model. Whether the document is modified is derived by comparing the model's
 * revision with the one noted at the last new, successful open or successful save. The tools read
 * the selection as inclusive column and row bounds.
 */
#include "designer_document.h"

#include "veltrane/sheet/template_file.h"

#include <QFile>

namespace veltrane::celldesign {

using namespace veltrane::sheet;

// The control is borrowed, not owned, and has to outlive this object. The revision is noted after
// design mode is set, so that step cannot count as an edit.
DesignerDocument::DesignerDocument(TCellGA* ga) : ga_(ga) {
    ga_->setDesignMode(true);
    savedRevision_ = ga_->model().revision();
}

void DesignerDocument::newWorkbook(int rows, int cols) {
    ga_->setModel(SheetModel(rows, cols));
    path_.clear();
    form_ = Form::Template;
    savedRevision_ = ga_->model().revision();
}

OpenResult DesignerDocument::open(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        OpenResult r;
        r.status = OpenStatus::NotFound;
        r.message = QStringLiteral("无法打开文件：%1").arg(path);
        return r;
    }
    QByteArray bytes = f.readAll();
    const Form form = looksLikeTemplate(bytes) ? Form::Template : Form::Workbook;
    if (form == Form::Template) scrambleBytes(bytes);
    std::vector<std::string> tries = knownPasswords;
    // Guarantees one pass of the loop below when no password is known; otherwise openBytes would
    // not be called.
    if (tries.empty()) tries.push_back(std::string());
    OpenResult r;
    // Stops at the first result other than a wrong password, be it success or another failure. If
    // the second of three known passwords fits, openBytes runs twice.
    for (const auto& pw : tries) {
        r = ga_->openBytes(bytes, pw);
        if (r.status != OpenStatus::WrongPassword) break;
    }
    while (r.status == OpenStatus::WrongPassword && askPassword) {
        std::optional<std::string> pw = askPassword();
        // Giving up leaves r at WrongPassword, which the caller receives as a failure.
        if (!pw) break;
        r = ga_->openBytes(bytes, *pw);
        if (r.ok() && std::find(knownPasswords.begin(), knownPasswords.end(), *pw) == knownPasswords.end()) knownPasswords.push_back(*pw);
    }
    // These fields change only on success, so a failed open leaves the former path and form in
    // place.
    if (r.ok()) {
        path_ = path;
        form_ = form;
        savedRevision_ = ga_->model().revision();
    }
    return r;
}

bool DesignerDocument::save(QString* error) {
    if (path_.isEmpty()) {
        if (error) *error = QStringLiteral("请先选择保存位置。");
        return false;
    }
    ga_->endEdit();
    const QByteArray bytes = form_ == Form::Template ? writeTemplate(ga_->model(), ga_->currentSheet())
                                                     : writeWorkbook(ga_->model(), WorkbookKind::Copy, ga_->currentSheet());
    if (!writeFileAtomically(path_, bytes, error)) return false;
    // Reached only after the write succeeded, so a failed save still counts as modified.
    savedRevision_ = ga_->model().revision();
    return true;
}

bool DesignerDocument::saveAs(const QString& path, QString* error) {
    const QString old = path_;
    // save() writes to path_, so the new path goes in first and is put back on failure. form_ is
    // untouched: a plain workbook stays one under its new name.
    path_ = path;
    if (!save(error)) {
        path_ = old;
        return false;
    }
    return true;
}

bool DesignerDocument::isModified() const { return ga_->model().revision() != savedRevision_; }

bool DesignerDocument::protect(bool on) {
    if (!on) {
        ga_->setFilePassword(std::string());
        return true;
    }
    // An empty password is what removes the protection above, so it cannot serve to switch it on.
    if (knownPasswords.empty() || knownPasswords.front().empty()) return false;
    ga_->setFilePassword(knownPasswords.front());
    return true;
}

bool DesignerDocument::defineNameAtSelection(const QString& name) {
    int c1, r1, c2, r2;
    selection(&c1, &r1, &c2, &r2);
    const int s = ga_->currentSheet();
    bool ok = (c1 == c2 && r1 == r2) ? ga_->defineName(name, c1, r1, s) : ga_->model().defineRangeName(name, c1, r1, c2, r2, s);
    ga_->redraw();
    return ok;
}

void DesignerDocument::setNoteWithButton(const QString& note) {
    int c1, r1, c2, r2;
    selection(&c1, &r1, &c2, &r2);
    const int s = ga_->currentSheet();
    for (int r = r1; r <= r2; ++r) {
        for (int c = c1; c <= c2; ++c) {
            ga_->setCellNote(c, r, s, note);
            ga_->setCellButton(c, r, s, note.isEmpty() ? QString() : QStringLiteral(">>"), 0, QString(), 7);
        }
    }
}

void DesignerDocument::toggleReadOnly() {
    int c1, r1, c2, r2;
    selection(&c1, &r1, &c2, &r2);
    const int s = ga_->currentSheet();
    // The first cell decides for the whole selection, so a mixed selection becomes uniform.
    const int kind = ga_->getCellInput(c1, r1, s) == kInputReadOnly ? kInputAny1 : kInputReadOnly;
    ga_->setSelectionInput(kind);
}

void DesignerDocument::mergeSelection() {
    int c1, r1, c2, r2;
    selection(&c1, &r1, &c2, &r2);
    ga_->mergeCells(c1, r1, c2, r2);
}

void DesignerDocument::unmergeSelection() {
    int c1, r1, c2, r2;
    selection(&c1, &r1, &c2, &r2);
    ga_->unmergeCells(c1, r1, c2, r2);
}

void DesignerDocument::insertRowsAtSelection() {
    int c1, r1, c2, r2;
    selection(&c1, &r1, &c2, &r2);
    // Rows 3 to 5 give 5 - 3 + 1 = 3 new rows at row 3. hideRows, in contrast, takes the first and
    // last row, not a count.
    ga_->insertRows(r1, r2 - r1 + 1, ga_->currentSheet());
}

void DesignerDocument::deleteSelectedRows() {
    int c1, r1, c2, r2;
    selection(&c1, &r1, &c2, &r2);
    ga_->deleteRows(r1, r2 - r1 + 1, ga_->currentSheet());
}

void DesignerDocument::insertColumn() { ga_->insertCols(ga_->currentCol(), 1, ga_->currentSheet()); }

void DesignerDocument::deleteSelectedColumns() {
    int c1, r1, c2, r2;
    selection(&c1, &r1, &c2, &r2);
    ga_->deleteCols(c1, c2 - c1 + 1, ga_->currentSheet());
}

void DesignerDocument::hideSelectedRows() {
    int c1, r1, c2, r2;
    selection(&c1, &r1, &c2, &r2);
    ga_->hideRows(r1, r2);
}

void DesignerDocument::hideSelectedColumns() {
    int c1, r1, c2, r2;
    selection(&c1, &r1, &c2, &r2);
    ga_->hideCols(c1, c2);
}

void DesignerDocument::showAllRowsAndColumns() {
    const int s = ga_->currentSheet();
    ga_->showRows(1, ga_->rowCount(s));
    ga_->showCols(1, ga_->colCount(s));
}

void DesignerDocument::setSelectionRowHeight(int height) {
    int c1, r1, c2, r2;
    selection(&c1, &r1, &c2, &r2);
    for (int r = r1; r <= r2; ++r) ga_->setRowHeight(1, height, r, ga_->currentSheet());
}

void DesignerDocument::setSelectionColumnWidth(int width) {
    int c1, r1, c2, r2;
    selection(&c1, &r1, &c2, &r2);
    for (int c = c1; c <= c2; ++c) ga_->setColWidth(1, width, c, ga_->currentSheet());
}

}  // namespace veltrane::celldesign
