#pragma once
// Work grids of the valuation reader: a headless string grid, its grid information with the cell
// templates, column descriptors, row structures with their links, the cell records, the set-up
// of bill, material and fee grids, and the loading of grid files.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace veltrane::valuation {

enum class TGridType : std::uint8_t { gtBase = 0, gtTree = 1, gtJjb = 2 };
enum class TJjbType : std::uint8_t { jtFbfx = 0, jtCs = 1, jtQt = 2, jtQzSp = 3, jtUnknow = 4 };
enum class TJjbParagraphType : std::uint8_t {
    paCl = 0,
    paFy,
    paJs,
    paDe,
    paQd,
    PaFb,
    paZj,
    PaXj,
    paUser,
    paNull,
    paDeCs,
    paQdCs,
    paPgCs,
    paHj,
    paFxQd,
    paCsQd,
    paQtQd,
    paSpQd,
    paNotXjPg
};
enum class TJjbDataType : std::uint8_t { jdtGcl = 0, jdtNumber = 1, jdtText = 2, jdtCheckBox = 3, jdtButton = 4 };

class TWorkGrid;
class TBaseRowStruc;

// --- cell records ---------------------------------------------------------------------------

class TJjbTextRec {
public:
    explicit TJjbTextRec(TBaseRowStruc* AOwner) : Owner(AOwner) {}
    virtual ~TJjbTextRec() = default;
    virtual const char* className() const { return "TJjbTextRec"; }
    virtual void DisplayValue();
    virtual QString SaveToStr() const;
    void SetText(const QString& Value);
    virtual void LoadTextValue(const QString& Value);
    const QString& Text() const { return FText; }

    TBaseRowStruc* Owner;
    QString Name;
    int GroupIndex = 0;
    TJjbDataType DataType = TJjbDataType::jdtText;
    int ColumnIndex = -1;
    int FieldIndex = 0;

protected:
    // The grid column of this record, or -1.
    int gridColumn() const;
    QString FText;
};

class TJjbCheckBoxRec : public TJjbTextRec {
public:
    using TJjbTextRec::TJjbTextRec;
    const char* className() const override { return "TJjbCheckBoxRec"; }
    void DisplayValue() override;
    QString SaveToStr() const override;
    void LoadTextValue(const QString& Value) override;
};

class TJjbButtonRec : public TJjbTextRec {
public:
    using TJjbTextRec::TJjbTextRec;
    const char* className() const override { return "TJjbButtonRec"; }
    void DisplayValue() override;
    QString SaveToStr() const override;
    void LoadTextValue(const QString& Value) override;
};

class TJjbNumberRec : public TJjbTextRec {
public:
    using TJjbTextRec::TJjbTextRec;
    const char* className() const override { return "TJjbNumberRec"; }
    QString SaveToStr() const override;
    void LoadNumberValue(double AValue, bool AEmpty, int ADecimal, const QString& AText);
    double Value = 0;
    bool Empty = true;
    int Decimal = -1;
};

class TJjbGclRec : public TJjbTextRec {
public:
    using TJjbTextRec::TJjbTextRec;
    const char* className() const override { return "TJjbGclRec"; }
    QString SaveToStr() const override;
    void LoadGclValue(double AValue, bool AEmpty, int ADecimal, int AUseFormulas, const QString& AText, const QString& AFormula,
                      const QString& AFormulas);
    double Value = 0;
    bool Empty = true;
    int Decimal = 2;
    int UseFormulas = 0;
    QString Formula;
    QString Formulas;
};

// "Value" in the general form with at most 15 significant digits.
QString formatGeneral(double v);

// --- templates and columns ------------------------------------------------------------------

struct TCellRec {
    QString Name;
    int ColIndex = -1;
    TJjbDataType FieldStyle = TJjbDataType::jdtText;
    int GroupIndex = 0;
    int FieldIndex = 0;
    QString Formula;
};

struct TColumnRec {
    QString Caption;
    QString Name;
    int InnerIndex = 0;
    int GroupIndex = 0;
    int FieldIndex = 0;
    int ColumnIndex = -1;
    TJjbDataType FieldStyle = TJjbDataType::jdtText;
    int EditProperty = 0;
    bool IsPriceFormulaProperty = false;
    QString Formula;
    bool Locked = false;
};

struct TGroupIndexBuf {
    int Index = 0;
    std::vector<int> Buff;
};

// --- grid information -----------------------------------------------------------------------

// The cell templates as a row takes them when it is made: the kind, group, field and name of each.
// Rows made while the templates stay the same share one.
struct TCellLayout {
    struct Entry {
        const TCellRec* from = nullptr;
        TJjbDataType kind = TJjbDataType::jdtText;
        int group = 0;
        int field = 0;
        QString name;
    };
    std::vector<Entry> entries;
    // True when the templates are still the ones this layout was taken from.
    bool matches(const std::vector<std::unique_ptr<TCellRec>>& cells) const;
};

class TBaseGridInfo {
public:
    explicit TBaseGridInfo(TWorkGrid* AOwner) : Owner(AOwner) {}
    virtual ~TBaseGridInfo() = default;
    virtual const char* className() const { return "TBaseGridInfo"; }
    // The layout of the current templates (taken again when they changed).
    std::shared_ptr<const TCellLayout> rowLayout() const;
    TWorkGrid* Owner;
    TGridType GridType = TGridType::gtBase;
    int AuditId = 0;
    int GridIndex = 0;
    int ZxgcId = 0;
    int MaxRowNum = -1;
    int MaxColNum = -1;
    QString FormName;
    QString GridName;
    std::vector<std::unique_ptr<TCellRec>> Cells;
    QString Content;

private:
    mutable std::shared_ptr<const TCellLayout> layout_;
};

class TTreeGridInfo : public TBaseGridInfo {
public:
    using TBaseGridInfo::TBaseGridInfo;
    const char* className() const override { return "TTreeGridInfo"; }
    int Level() const { return FLevel; }
    void setLevel(int v);
    bool AutoWidth = true;

private:
    int FLevel = -1;
};

class TJjbRowStruc;

class TJjbGridInfo : public TTreeGridInfo {
public:
    using TTreeGridInfo::TTreeGridInfo;
    const char* className() const override { return "TJjbGridInfo"; }
    TJjbType JjbType = TJjbType::jtFbfx;
    std::vector<int> FJjbSingleFieldIndex;
    std::vector<TGroupIndexBuf> FGroupFieldIndex;
    TBaseRowStruc* TotalRow = nullptr;
    QString LastXmCode, LastQuotaCode, LastQuotaXh;
    int InputOrder = 0;
};

// --- row structures -------------------------------------------------------------------------

class TBaseRowStruc {
public:
    explicit TBaseRowStruc(TWorkGrid* AOwner);
    virtual ~TBaseRowStruc();
    TBaseRowStruc(const TBaseRowStruc&) = delete;
    TBaseRowStruc& operator=(const TBaseRowStruc&) = delete;
    virtual const char* className() const { return "TBaseRowStruc"; }
    bool CopyCells();
    // Takes the given layout of the grid's current templates (one taken for many rows at once).
    bool CopyCells(std::shared_ptr<const TCellLayout> layout);
    TWorkGrid* Owner;
    int CurIndex = -1;
    int ParentIndex = -1;
    int AuditId = -1;
    int Row = -1;
    QString Content;

    // The row's cell records, one per cell template the grid had when the row took its cells
    // (CopyCells). A record is made when it is first asked for: most rows fill a few of their
    // many cells, and a record never made reads as an empty one. The records live in blocks the
    // row owns (one allocation for most rows, never one per cell).
    std::size_t cellCount() const { return layout_ ? layout_->entries.size() : 0; }
    // The record at the place, made now when needed; nullptr beyond the row's cells.
    TJjbTextRec* cell(std::size_t place);
    // The record at the place if it was made, else nullptr.
    const TJjbTextRec* cellIfMade(std::size_t place) const { return made_ && place < cellCount() ? made_[place] : nullptr; }
    // The text of the cell at the place (empty for a record never made).
    QString cellText(std::size_t place) const;

private:
    void releaseCells();
    void* allocateCell(std::size_t bytes);
    std::shared_ptr<const TCellLayout> layout_;
    // The first block begins with the record of each place (nullptr until made); records follow.
    std::unique_ptr<std::byte[]> first_;
    std::vector<std::unique_ptr<std::byte[]>> more_;
    TJjbTextRec** made_ = nullptr;
    std::byte* block_ = nullptr;
    std::size_t blockUsed_ = 0;
    std::size_t blockSize_ = 0;
};

class TTreeRowStruc : public TBaseRowStruc {
public:
    using TBaseRowStruc::TBaseRowStruc;
    const char* className() const override { return "TTreeRowStruc"; }
    TJjbParagraphType ParagraphType = TJjbParagraphType::paNull;
    TTreeRowStruc* Parent = nullptr;
    TTreeRowStruc* Subtotal = nullptr;
    int Level = 0;
    bool Expand() const { return FExpand; }
    void setExpand(bool v);
    std::vector<TTreeRowStruc*> Children;
    int CellHeight = 0;

private:
    void hide(TTreeRowStruc* r);
    void show(TTreeRowStruc* r);
    void hideBlock(TTreeRowStruc* x, bool j);
    void showChildSteps(TTreeRowStruc* c, bool j);
    void showBlock(TTreeRowStruc* x, bool j);
    bool FExpand = true;
};

class TJjbRowStruc : public TTreeRowStruc {
public:
    using TTreeRowStruc::TTreeRowStruc;
    const char* className() const override { return "TJjbRowStruc"; }
    QString OldBh, DBName, ZyName;
    bool IsUserDefine = false;
    std::vector<TTreeRowStruc*> PsfLine;
};

// --- the work grid --------------------------------------------------------------------------

// A string grid that is never shown: cell texts, one object per row (the row structure), row
// heights, column widths, fixed rows, header merges, cell graphics, a grid information and one
// column descriptor per column.
class TWorkGrid {
public:
    explicit TWorkGrid(const QString& name) : Name(name) {}
    QString Name;

    int RowCount() const { return static_cast<int>(rows_.size()); }
    int ColCount() const { return colCount_; }
    void setRowCount(int n);
    void setColCount(int n);
    int FixedRows = 0;
    int FixedCols = 0;
    int FixedFooters = 0;
    int Row = 0;
    int Col = 0;
    int repaints = 0;
    // A grid read for its rows' records only and never shown: loading a grid file leaves the texts
    // of its data rows' cells empty (their records hold them).
    bool RecordsOnly = false;

    QString cell(int col, int row) const;
    void setCell(int col, int row, const QString& text);
    TBaseRowStruc* rowObject(int row) const;
    // Attaches (and owns) a row structure; returns the one it replaces.
    std::unique_ptr<TBaseRowStruc> setRowObject(int row, std::unique_ptr<TBaseRowStruc> s);
    int rowHeight(int row) const;
    void setRowHeight(int row, int h);
    int colWidth(int col) const;
    void setColWidth(int col, int w);
    TColumnRec* column(int col) const;
    void setColumn(int col, std::unique_ptr<TColumnRec> c);
    TColumnRec& columnOrNew(int col);

    struct Merge {
        int cols = 1, rows = 1;
        bool base = false;
    };
    std::map<std::pair<int, int>, Merge> merges;  // (col,row)
    void unmergeAll() { merges.clear(); }

    enum class Graphic { None, CheckBox, Button };
    struct CellGraphic {
        Graphic kind = Graphic::None;
        bool checked = false;
        QString caption;
        int width = 0, height = 0;
    };
    std::map<std::pair<int, int>, CellGraphic> graphics;
    CellGraphic graphic(int col, int row) const;

    std::unique_ptr<TBaseGridInfo> info;

private:
    struct RowData {
        QStringList cells;
        std::unique_ptr<TBaseRowStruc> object;
        int height = 20;
    };
    std::vector<RowData> rows_;
    int colCount_ = 0;
    std::vector<int> widths_;
    std::vector<std::unique_ptr<TColumnRec>> columns_;
    friend void ClearGrid(TWorkGrid&);
};

// --- model functions ------------------------------------------------------------------------

bool IsGridInfoObject(const TBaseGridInfo* o);
bool IsClassOfKind(const char* objectClass, const QString& className);
void BuildSingleFieldIndex(TWorkGrid& grid);
void BuildGroupFieldIndex(TWorkGrid& grid);
int FindFieldCellIndex(const TWorkGrid& grid, int field, int group);
TJjbTextRec* GetRowCell(const TWorkGrid& grid, int field, int group, int row);
QString GetCellText(const TWorkGrid& grid, int row, int field, int group);

// --- set-up ---------------------------------------------------------------------------------

struct FieldDef {
    int index;
    const char* name;
    TJjbDataType style;
};
const std::vector<FieldDef>& baseCellDefs();  // fields 1 to 42
const std::vector<FieldDef>& sumCellDefs();   // fields 2001 to 2014
const QStringList& materialFieldNames();      // clbGrid, fields 1 to 18
std::vector<TJjbDataType> materialFieldStyles();
std::vector<int> materialColumnMap();
const QStringList& feeFieldNames();  // fybGrid, fields 1 to 7
std::vector<TJjbDataType> feeFieldStyles();
std::vector<int> feeColumnMap();

void ClearGrid(TWorkGrid& grid);
TBaseGridInfo& CreateGridInfo(const QString& formName, TWorkGrid& grid, TGridType type);
void ResetCellDefs(std::vector<std::unique_ptr<TCellRec>>& defs);
void ResetRows(TWorkGrid& grid, int first, int last);
void FillMissingRows(TWorkGrid& grid, int first, int last);
void SetupJjbGrid(TWorkGrid& grid, const QString& formName, int dataRows, int gridIndex, int zxgcId, int auditId);
void SetupListGrid(TWorkGrid& grid, const QStringList& names, const std::vector<TJjbDataType>& styles, const std::vector<int>& columnMap,
                   TGridType type, const QString& formName, int gridIndex, int zxgcId, int auditId);
std::unique_ptr<TBaseRowStruc> newRowStruc(TWorkGrid& grid);
// A row structure with the given layout of the grid's current templates.
std::unique_ptr<TBaseRowStruc> newRowStruc(TWorkGrid& grid, std::shared_ptr<const TCellLayout> layout);

// --- grid files -----------------------------------------------------------------------------

QString GridFilePath(int auditId, int zxgcId, int gridIndex);
int MapInputOrder(int stored, int section);
// Limits on what a grid file may ask for; a file beyond them is refused as damaged.
constexpr int kMaxGridRows = 200000;
constexpr int kMaxGridColumns = 1000;
// Loads a grid file from bytes; false and `error` set on failure.
bool LoadGridData(TWorkGrid& grid, const QByteArray& data, bool select, QString& error);
// Loads the grid file of the audit, sub-project and grid index from the work folder.
bool LoadGridFile(TWorkGrid& grid, int zxgcId, int auditId, bool select, const QString& workFolder, int gridIndex, QString& error);

}  // namespace veltrane::valuation
