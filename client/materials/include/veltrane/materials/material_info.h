#pragma once
// TFrmMaterialInfo ("人材机资源"): the resource catalogue. A directory tree (MaterialInfoDir) on
// the left, a paged list of the resources of a directory (MaterialInfo, the master dataset) with an
// input panel, a query bar and the library choice. It keeps resources and is the pick source of
// resources for every bill: a single pick reads the current record of MaterialInfo, a multi-pick
// the ticked nodes of the tree list over it (the window keeps the ticks).
//
// Rows of base008 belong to one library: system ("def", "def"), company (company id twice) or
// project (company id, project id). The window's class is its tab index + 1 (1 labour, 2
// materials, 3 machinery, 4 turnover materials). What the window types into SQL goes through
// core::QuotedStr.

#include "veltrane/framework/ancestors/grid_forms.h"
#include "veltrane/framework/server/server.h"

#include <QByteArray>
#include <QStringList>

#include <functional>
#include <optional>

namespace veltrane::materials {

using dataset::ClientDataSet;
using dataset::Field;

class TFrmResInput;

// The library a catalogue opens with.
struct LibraryChoice {
    QString resSelect;  // "0" project, "1" company, "9" system library
    QString comId, projId;
    QString caption;  // "项目库", "公司库", "系统库"
};
// Step 1 and 2 of the catalogue's creation: from the session's ResSelect, IsAZ and TypeCode, the
// window's company and project, and, for a single project, its parent project.
LibraryChoice ChooseLibrary(const QString& resSelect, bool isAZ, const QString& typeCode, const QString& comId, const QString& projId,
                            bool isSingleProj, const QString& parentProjId);

// The row number of a listed resource: (page - 1) x page size + position in the page (from 1).
int ListRowNumber(int page, int pageSize, int position);

// The captions of the four tabs; the tab index + 1 is the class.
QStringList CatalogueTabCaptions();
// The names the tree list's name column offers when a name is edited there.
QStringList TreeListNameChoices();

// The spreadsheet import wizard in resource mode (TFrmDRSJ, mode 2, over the window's context): the data packet of its result
// list (columns ResID, ResName, ResType, ResUnit, ResPrice, ResTotal), or none when it was
// cancelled.
std::optional<QByteArray> RunResourceImportWizard(const framework::ModuleContext& context);

class TFrmMaterialInfo : public framework::TfrmAncestorEX {
public:
    explicit TFrmMaterialInfo(const framework::AncestorEnvironment& env);
    ~TFrmMaterialInfo() override;

    ClientDataSet MaterialInfoDir;  // "DSP_MaterialDir" on RODSBase
    ClientDataSet MaterialInfo;     // "DSP_MaterialInfo" on RODSBase; the master dataset

    // ---- state ----
    QString LibComID, LibProjID;
    QString ParentDirID;     // set by "增下级", cleared by "编辑目录"
    bool Loading = false;    // silences directory clicks while the window fills
    bool QueryDone = false;  // an explicit query's result is not replaced by the cached list
    bool CloseAllowed = true;
    int BlinkCount = 0;
    int TabIndex = 1;              // the class - 1
    int RecordTotal = 0;           // rows of the last paged read
    int PageOffset = 0;            // (page - 1) x page size of the list shown
    bool TreeListVisible = false;  // the multi-pick tree list shown in place of the grid

    int ClassCode() const { return TabIndex + 1; }
    QString ClassText() const { return QString::number(ClassCode()); }
    QString TabCaption() const;

    // ---- life cycle ----
    void FormCreate() override;
    void FormShow() override;
    bool FormCloseQuery() override { return CloseAllowed; }
    void FormDestroy() override;

    // ---- listing ----
    // Statements of the window (what it sends).
    QString DirectorySql() const;                            // the directory list at show
    QString DirectoryWhere() const;                          // "刷新目录"
    QString DirectoryListSql(const QString& dirCode) const;  // a directory's resources
    QString QuerySql() const;                                // "查询(&F)" with the query bar's texts
    QString FirstPageSql() const;                            // opening without a cached list: its first page
    static constexpr int kFirstPageSize = 50;
    void DirectoryClick();               // the directory list moved (not while loading)
    void btnQryExClick();                // "查询(&F)"
    void BtnNextPageClick();             // "下一页"
    void BtnPirPageClick();              // "上一页"
    void BtnClearQryInfoClick();         // "清空(&G)"
    void RefreshDirectories();           // "刷新目录"
    void TabChange(int index);           // the tab set
    void ChooseLibraryClick(int index);  // RGClk: 0 project, 1 company, 2 system
    void MaterialAfterScroll();
    // The list's columns: captions of the shown fields, the others hidden.
    void DataSetAfterOpen(ClientDataSet& ds) override;
    void tmrQryTimer();
    int PageSize() const;
    int Page() const;

    // ---- editing ----
    void BtnInsertClick() override;
    void AddChildClick();  // "增下级"
    void CopyCurrent();
    void BtnEditClick() override;
    void BtnRollClick() override;
    void BtnApplyClick() override;
    void BtnROpenClick() override {}  // "刷新(&N)" reloads nothing here
    void DataSetBeforeEdit(ClientDataSet& ds) override;
    void DataSetBeforeDelete(ClientDataSet& ds) override;
    // The posting rules of a resource row, in their order.
    void MaterialBeforePost(ClientDataSet& ds);
    void btnAudiClick() override;
    void btnOKClick() override;  // "选择(&W)"
    void BtnExitClick() override;

    // ---- server operations and other windows ----
    void MergeMaterialsClick();     // "合并材料"
    void ExtractMaterialsClick();   // "提取材料"
    void EditDirectoriesClick();    // "编辑目录"
    void PickRowDirectory();        // "查询记录" beside "所属目录"
    void ImportSpreadsheetClick();  // "导入Excel"
    // The rows "导入Excel" imports: RunResourceImportWizard unless set (tests hand in their rows).
    std::function<std::optional<QByteArray>()> ImportWizard;

    // ---- the directory list ----
    void DirectoryBeforePost(ClientDataSet& ds);
    bool DirectoryHasChildren(const QString& code) const;
    QString CurrentDirectoryCode() const;

    // The catalogue window while it exists (the directory editor works on its list then).
    static TFrmMaterialInfo* Current();

private:
    void declareLayout();
    void showPage(const QByteArray& packet, int total, int page, int pageSize);
    // A save: the resource list's changes to the server, then the page shown is read again, so
    // that new rows carry their server keys (AID) for later changes.
    bool saveResources();
    QString pageSql_;
    int page_ = 1, pageSize_ = 150;
    void createFirstDirectory();
    void cacheLists();
    void locateDirectory(const QString& code);
    void showInputPanel(bool on);
    bool materialsTab() const { return ClassCode() == 2; }
    bool sameDirectory() const;
    std::map<QString, int> positions_;  // MachID -> position in the page shown
};

}  // namespace veltrane::materials
