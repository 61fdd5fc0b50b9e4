#pragma once
// The spreadsheet import wizard "数据导入" (TFrmDRSJAnc, and TFrmDRSJ "导入数据" that the module
// windows show): a worksheet of a .xls or .xlsx file is shown in a sheet grid, the user marks the
// first and last data rows and tells for each column which field it fills, and on confirming the
// rows become records of the local dataset CdsBudgetMaterial, which the calling window imports.
// Field mappings can be saved by name (CdsFieldMapping, provider "DSP_BudFieldMapping").
//
// ImportWizard holds the wizard's state and rules (the grid, rows, mappings, reading) and is driven
// without a display; the windows show it.

#include "veltrane/dataset/clientdataset.h"
#include "veltrane/framework/context/module_context.h"
#include "veltrane/sheet/tcellga.h"

#include <QDialog>
#include <QString>
#include <QStringList>
#include <map>
#include <memory>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QRadioButton;

namespace veltrane::spreadsheet {
class Workbook;
}

namespace veltrane::sheet {
class SheetWidget;
}

namespace veltrane::framework {

// One item of the column menu: its component name ("pmi" + field), caption, whether it is hidden
// in the base layout, and its hint.
struct ImportFieldItem {
    QString item;
    QString caption;
    bool hidden = false;
    QString hint;
    QString field() const { return item.mid(3); }  // the item's name without "pmi"
};
const std::vector<ImportFieldItem>& ImportFieldItems();

// The fields of CdsBudgetMaterial, in order (saved mappings count on this order).
std::vector<dataset::FieldDef> BudgetMaterialFieldDefs();

// Colours of the grid.
inline constexpr QRgb kMappedColumnColor = qRgb(255, 179, 175);
inline constexpr QRgb kSavedMappedColumnColor = qRgb(255, 170, 175);
inline constexpr QRgb kMarkedRowColor = qRgb(255, 0, 0);

class ImportWizard {
public:
    // Extra fields of a descendant follow the base fields.
    explicit ImportWizard(std::vector<dataset::FieldDef> extraFields = {});
    ~ImportWizard();

    dataset::ClientDataSet& CdsBudgetMaterial() { return *target_; }
    sheet::TCellGA& CellWebFieldMapping() { return cell_; }
    const sheet::SheetModel& grid() const { return cell_.model(); }

    // ---- mode and items ----
    int ImportMode = 0;
    void SetImportMode(int mode);
    bool itemVisible(const QString& item) const;
    QString itemCaption(const QString& item) const;
    // A window's own choice list: only the items named stay visible, under the captions given
    // (item name "pmi" + field, caption).
    void ShowOnlyItems(const std::vector<std::pair<QString, QString>>& items);
    // Another caption for one item of the column menu (a window's own words for it).
    void SetItemCaption(const QString& item, const QString& caption);

    // ---- the file ----
    // Reads the file's worksheet names and its first worksheet into the grid; empties the dataset.
    // Raises core::Error with the reader's message for a file that cannot be read.
    void OpenFile(const QString& path);
    // Reads another worksheet (from 0) of the same file.
    void LoadSheet(int index);
    QString fileName;
    QStringList sheetNames;
    int sheetIndex = 0;
    QString edtAddrName = QStringLiteral("CL");  // number prefix: the file name without folder and extension

    // ---- rows ----
    int BeginRow = 0;
    int EndRow = 0;
    // The row becomes the first (last) data row; false when refused (row 0, the same row, or a
    // last row not after the first).
    bool SetBeginRow(int row);
    bool SetEndRow(int row);

    // ---- columns ----
    // The column of the grid's current cell is mapped to the field; the current row is its header row.
    void MapCurrentColumn(const QString& fieldName, const QString& caption);
    void UnmapCurrentColumn();
    // "取消所有对应": every column loses its mapping; the current cell returns to column 1, row 1.
    void UnmapAll();
    int fieldColumn(const QString& fieldName) const;     // 0: not mapped
    int fieldHeaderRow(const QString& fieldName) const;  // 0: not mapped
    int highestHeaderRow() const { return highestHeaderRow_; }

    // ---- reading ----
    // Reads the rows into the dataset (below); raises core::Error with the alignment message for a
    // text that does not fit its field (the rows read before stay).
    void ReadRowsIntoDataSet(const QString& keyField, bool multiColumn);
    // "确定": reads with the key field of the mode, then takes the year, month and number prefix.
    void Finish(bool multiColumn, const QString& year, const QString& month);
    // The wizard was left without confirming: the dataset holds no rows.
    void Cancel();
    int ImportYear = 0;
    int ImportMonth = 0;
    QString NumberPrefix;
    QString MaterialKind;
    static QString keyFieldOfMode(int mode);
    // The fields a descendant added after the base fields (their menu items are "pmi" + name).
    QStringList ExtraFieldNames() const;

    // ---- saved mappings ----
    // One line per field of the dataset: identifier (+ "_" + header row when mapped), "=", column,
    // ",", display label.
    QStringList MappingLines() const;
    void ApplyMappingLines(const QStringList& lines, int storedBeginRow, int storedEndRow);
    // CdsFieldMapping: FldMapID, FldMapName, FldMapAttr, FldMapValues, iBeginRow, iEndRow.
    void SaveMapping(dataset::ClientDataSet& mappings, const QString& name) const;
    // The names and ids of the saved mappings, for CBFieldMapping.
    static std::vector<std::pair<QString, int>> MappingList(dataset::ClientDataSet& mappings);
    bool ApplySavedMapping(dataset::ClientDataSet& mappings, int id);
    void DeleteMapping(dataset::ClientDataSet& mappings, int id) const;

private:
    struct Mapping {
        int column = 0;
        int headerRow = 0;
    };
    int fieldIndex(const QString& name) const;
    // Worksheet `index` of the open workbook into the grid.
    void showSheet(const spreadsheet::Workbook& book, int index);
    void paintRow(int row, bool marked, const QString& label);
    void paintColumn(int col, QRgb color);
    void recomputeHighest();

    struct ItemState {
        bool visible = true;
        QString caption;
    };
    std::map<QString, ItemState> items_;
    std::unique_ptr<dataset::ClientDataSet> target_;
    sheet::TCellGA cell_;
    std::vector<Mapping> mappings_;  // per field of the dataset
    int highestHeaderRow_ = 0;
    int baseFieldCount_ = 0;
};

// A field mapping dataset (CdsFieldMapping) made locally with the mapping table's fields, for a
// wizard without a server.
void CreateLocalMappingDataSet(dataset::ClientDataSet& ds);

class TFrmDRSJAnc : public QDialog {
    Q_OBJECT
public:
    explicit TFrmDRSJAnc(const ModuleContext& context, QWidget* parent = nullptr, std::vector<dataset::FieldDef> extraFields = {});
    ~TFrmDRSJAnc() override;
    ImportWizard& wizard() { return wizard_; }
    dataset::ClientDataSet& CdsBudgetMaterial() { return wizard_.CdsBudgetMaterial(); }
    void SetImportMode(int mode);
    // ImportWizard::ShowOnlyItems, shown in the column menu.
    void ShowOnlyItems(const std::vector<std::pair<QString, QString>>& items);

    // The context the wizard reaches the server through: the one it was made with, or the one the
    // window that shows a kept wizard hands it.
    void SetContext(const ModuleContext& context) { context_ = context; }
    const ModuleContext& Ctx() const { return context_; }

    // The saved mappings (provider "DSP_BudFieldMapping" on the context's connection "RODSBase"
    // when it has one; else a local dataset).
    dataset::ClientDataSet& CdsFieldMapping() { return mappings_; }
    void FillMappingList();

    // Opens the file as "打开Excel" does after its file dialog (tests and callers that know the file).
    void openFile(const QString& path);

    // Controls (named as the window's).
    QComboBox* edtSheet = nullptr;
    QComboBox* cbb1 = nullptr;
    QCheckBox* chkExcelStd = nullptr;
    QRadioButton* RadioButton1 = nullptr;
    QRadioButton* RadioButton2 = nullptr;
    QCheckBox* ChkCS = nullptr;
    QLineEdit* EdtYear = nullptr;
    QLineEdit* EdtMonth = nullptr;
    QComboBox* CBFieldMapping = nullptr;
    QLineEdit* edtAddrName = nullptr;
    QLineEdit* EdtJDID = nullptr;
    QCheckBox* CkMultiCol = nullptr;
    QCheckBox* chkzcfc = nullptr;
    sheet::SheetWidget* CellWebFieldMappingWidget = nullptr;
    QMenu* PMFieldMapping = nullptr;
    QPushButton* BtnFinish = nullptr;
    QPushButton* btnOpenExcel = nullptr;
    QPushButton* btnDeleteRows = nullptr;
    QPushButton* btnBeginRow = nullptr;
    QPushButton* btnEndRow = nullptr;
    QPushButton* btnMapColumn = nullptr;
    QPushButton* btnSaveMapping = nullptr;
    QPushButton* btnOpenMapping = nullptr;
    QPushButton* btnUnmapAll = nullptr;
    QPushButton* btnDeleteMapping = nullptr;

    void BtnFinishClick();
    void SaveMappingClick(const QString& name);
    void DeleteMappingClick();
    void ApplySelectedMapping();
    void BtnQDClick();  // the project pick: EdtJDID := ProjID, edtAddrName := ProjName

protected:
    void closeEvent(QCloseEvent* e) override;
    void done(int r) override;

private:
    void buildMenu();
    void syncMenu();
    void refreshGrid();
    void chooseSheet(int index);
    ImportWizard wizard_;
    ModuleContext context_;
    dataset::ClientDataSet mappings_;
    bool fillingMappings_ = false;
};

// The plain wizard the module windows show.
class TFrmDRSJ : public TFrmDRSJAnc {
    Q_OBJECT
public:
    explicit TFrmDRSJ(const ModuleContext& context, QWidget* parent = nullptr);
    ~TFrmDRSJ() override;
};

}  // namespace veltrane::framework
