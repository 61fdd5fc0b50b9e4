#pragma once
// The valuation import window's imports: the valuation reader's exchange file (tables jjb and
// gfb), the other vendor's XML export, spreadsheets through the import wizard or in the standard
// layout, and the two edits of imported rows. Every import appends rows to the window's datasets
// through their posting rules; nothing reaches the server until the window saves.

#include "veltrane/boq/valuation.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

namespace veltrane::access {
struct Table;
}

namespace veltrane::boq {

// What the imports ask of the client core by default (ValuationHooks::coreDefaults).
void AddImportDefaults(ValuationHooks& h);
// Wires the entries of the import and operation menus to the handlers below.
void InstallImportEntries(ValuationImportModel& m);

// ---- numbers ----
// A quantity text: empty gives 0; "[x]" loses its first and last characters; the rest is taken
// with "." as the decimal separator. Raises core::Error("Invalid float") for a text that is no number.
double ParseBracketNumber(const QString& text);
// A cell text, trimmed: empty gives 0, else as above without the brackets.
double ParseNumberOrZero(const QString& text);

// ---- the exchange file ----
// MenuItem1Click: the library chosen by the entry's tag writes "hydb.mdb" into the work folder,
// which is read and deleted again on every path.
void MenuItem1Click(ValuationImportModel& m, int tag);
// The rows of jjb (in xh order) and, when jjb has rows and the user agrees, of gfb. True when the
// rows were taken (false: jjb empty or answered No).
bool ImportExchangeTables(ValuationImportModel& m, const access::Table& jjb, const std::function<access::Table()>& readGfb);

// Material codes of the exchange import: the code, the first row with the same name, model
// and unit, or the code made unique by the row's xh. Built over the material dataset once per run.
class ImportedMaterialIndex {
public:
    explicit ImportedMaterialIndex(dataset::ClientDataSet& materials);
    QString FindImportedMaterialId(const QString& code, const QString& name, const QString& spec, const QString& unit,
                                   const QString& xh) const;
    // A row appended with these values.
    void add(const QString& code, const QString& name, const QString& spec, const QString& unit);

private:
    struct Entry {
        QString name, spec, unit;
    };
    QHash<QString, Entry> byCode_;
    QHash<QString, QString> byDescription_;
};

// ---- the XML export ----
// The document's bytes as UTF-8: a declaration naming GBK, GB2312 or GB18030 is converted from
// GB18030; UTF-8 and UTF-16 with a byte-order mark pass unchanged. Raises core::Error naming the
// offset of the first byte the converter rejects.
QByteArray XmlBytesAsUtf8(const QByteArray& raw, QString* declared = nullptr);
// Excel2Click: a file chosen, read, walked (ImportXml) and the cost accounts preset.
void Excel2Click(ValuationImportModel& m);
// The walk over a document's bytes; nothing is appended when the document cannot be read.
void ImportXmlDocument(ValuationImportModel& m, const QByteArray& raw);

// ---- spreadsheets ----
// mniExcel1Click: the wizard for the page shown, then its rows into the page's dataset.
void mniExcel1Click(ValuationImportModel& m);
// The wizard's rows (a CdsBudgetMaterial packet) into the dataset of a page.
void ImportWizardRows(ValuationImportModel& m, int page, const ImportWizardRun& run);
// Layout A (an item list) and layout B (a unit-price analysis) over the preview sheet's texts.
void ImportItemList(ValuationImportModel& m, const std::vector<QStringList>& sheet, bool measures);
void ImportPriceAnalysis(ValuationImportModel& m, const std::vector<QStringList>& sheet, bool measures);
// Excel1Click: a workbook in the standard layout (sheets "分部分项工程量清单" and "材料表").
void ImportStandardWorkbook(ValuationImportModel& m, const QString& path);
void Excel1Click(ValuationImportModel& m);
// mbxls1Click: the template "help/mb.xls" of the program folder.
void mbxls1Click(ValuationImportModel& m);
// Button2Click: names split into name and model at the first blank.
void Button2Click(ValuationImportModel& m);
// Button3Click: the quota lines renumbered "<n>-<old SubProjID>".
void Button3Click(ValuationImportModel& m);

}  // namespace veltrane::boq
