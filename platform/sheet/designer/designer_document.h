#pragma once
// The non-visual part of the designer: the open workbook with its file, form and password, and
// the editing steps of the designer's tools.

#include "veltrane/sheet/tcellga.h"

#include <QString>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace veltrane::celldesign {

class DesignerDocument {
public:
    enum class Form { Template, Workbook };

    explicit DesignerDocument(sheet::TCellGA* ga);

    // A new workbook of one sheet.
    void newWorkbook(int rows = 40, int cols = 12);
    // Opens a template (scrambled) or a plain workbook. A protected file is tried with the known
    // passwords first, then with what askPassword answers (nothing: give up).
    sheet::OpenResult open(const QString& path);
    // Writes the workbook back in the form it was read (a new workbook: template form).
    bool save(QString* error);
    bool saveAs(const QString& path, QString* error);

    bool isModified() const;
    QString path() const { return path_; }
    Form form() const { return form_; }

    std::vector<std::string> knownPasswords;
    std::function<std::optional<std::string>()> askPassword;

    // Protects the workbook with the template password (the first known one) or removes it.
    bool protect(bool on);
    bool isProtected() const { return ga_->model().hasPassword(); }

    // --- tools, on the selection of the current sheet
    // One cell selected: a name of that cell; more: a name of the range.
    bool defineNameAtSelection(const QString& name);
    // Every selected cell gets the note and a ">>" button (style 7); an empty note removes both.
    void setNoteWithButton(const QString& note);
    // Read-only when the first selected cell is editable, else editable (input kind 1).
    void toggleReadOnly();
    void mergeSelection();
    void unmergeSelection();
    void insertRowsAtSelection();  // as many rows as selected, at the selection's first row
    void deleteSelectedRows();
    void insertColumn();  // one column at the current column
    void deleteSelectedColumns();
    void hideSelectedRows();
    void hideSelectedColumns();
    void showAllRowsAndColumns();
    void setSelectionRowHeight(int height);
    void setSelectionColumnWidth(int width);

private:
    sheet::TCellGA* ga_;
    QString path_;
    Form form_ = Form::Template;
    uint64_t savedRevision_ = 0;
    void selection(int* c1, int* r1, int* c2, int* r2) const { ga_->getSelection(c1, r1, c2, r2); }
};

}  // namespace veltrane::celldesign
