#pragma once
// The grid form ancestors, between TFrmAncestor and the list windows of the business modules:
// - TfrmAncestorEX: the tool bars with their rights, record navigation, delete-all, attachments and
//   the workflow button;
// - TFrmAncestorEXSingle: the single-table list: CdsMaster ("DSP_PickData" on RODSC) in the grid
//   DBGEHMaster, an input panel shown while a record is added or edited, a query panel, the
//   company pick and the pick mode of a directory window;
// - TFrmAncestorEXMD: a master and a detail dataset saved in one SaveMasterDetail call;
// - TFrmAncestorEXRep: the read-only list or report with a query panel, paging and a blinking query
//   button. Once a page was queried, every later opening of CdsMaster (刷新, the grid menu's sort
//   and conditions) fetches a page of its text in the same way.
//
// The grid itself lives in the window; the rules reach it through GridCommand (print, preview,
// column set-up). A descendant declares its input and query controls in its constructor (parent
// "pnlInput" / "pnlQuery"), gives btnQryEx its handler and binds the datasets.

#include "veltrane/framework/ancestors/ancestor.h"

#include <memory>
#include <optional>

namespace veltrane::framework {

enum class GridAction { Print, Preview, ColumnSetup };

class TfrmAncestorEX : public TFrmAncestor {
public:
    explicit TfrmAncestorEX(const ModuleContext& context);
    explicit TfrmAncestorEX(const AncestorEnvironment& env);

    void FormCreate() override;
    void BtnApplyClick() override;
    virtual void ToolBtnDelAllClick();
    virtual void btnFirstClick();
    virtual void btnPirClick();
    virtual void btnNextClick();
    virtual void btnLastClick();
    // "附件": the attachment list of the current record (TFrmFileList), keyed by caption + AttachKey.
    virtual void BtnUploadClick();
    // "流程": the approval flow of the current record (TFrmFlowList).
    virtual void BtnDownLoadClick();
    virtual void btnExportToExcelClick() {}

    // What the window does for the grid (set by the window).
    std::function<void(GridAction)> GridCommand;

    // The list grid's columns as the window draws them (kept over every reopen of the dataset):
    // these fields first, in this order; under their columns the footer row shows a text ("合计"),
    // the sum or the count of the shown rows.
    QStringList GridColumnOrder;
    bool GridColumnsOnly = false;                                 // the grid shows the columns of GridColumnOrder only
    std::vector<std::pair<QString, QString>> GridDisplayFormats;  // (field, "#,##0.00", "yyyy-mm-dd" ...): FormatDisplayValue
    std::vector<std::pair<QString, QString>> GridFooterTexts;     // (field, text)
    QStringList GridFooterSums;
    QStringList GridFooterCounts;

protected:
    // The run descriptor texts of the two buttons.
    static QString IsAudiText(ClientDataSet* ds);
};

class TFrmAncestorEXSingle : public TfrmAncestorEX {
public:
    explicit TFrmAncestorEXSingle(const ModuleContext& context);
    explicit TFrmAncestorEXSingle(const AncestorEnvironment& env);

    ClientDataSet CdsMaster;  // "DSP_PickData" on the connection RODSC

    // Texts of the printed grid page (defaults at FormCreate, each only when empty).
    QString bbmc, Left_Head_str, right_Head_str;
    // The grid answers a double click with btnOK (false in plain directory mode, TheType "99").
    bool GridDblClickPicks = true;
    // The grid query menu is installed on the grid.
    bool GridQueryMenu = false;
    // The directory mode of the run descriptor (TheType "99").
    bool DirectoryMode() const { return directory_; }

    void FormCreate() override;
    // BeforePost of the descendants' datasets: shows the input panel.
    virtual void CdsBeforePost(ClientDataSet& ds);
    void AfterCancel() override;
    void BtnInsertClick() override;
    void BtnEditClick() override;
    void BtnApplyClick() override;
    void btnPrintClick() override;
    void btnPreviewClick() override;
    void btnExportToExcelClick() override;
    virtual void DBGEHMasterDblClick();
    virtual void DBGEHMasterTitleClick() {}
    virtual void BtnClearQryInfoClick();
    virtual void BtnComClick();
    void BtnUploadClick() override;
    // The query button: each descendant gives it its handler.
    virtual void btnQryExClick() {}

protected:
    void showInput(bool on) { Controls.setVisible(QStringLiteral("pnlInput"), on); }

private:
    bool directory_ = false;
};

class TFrmAncestorEXMD : public TFrmAncestorEXSingle {
public:
    explicit TFrmAncestorEXMD(const ModuleContext& context);
    explicit TFrmAncestorEXMD(const AncestorEnvironment& env);

    ClientDataSet CdsDetail;  // the detail dataset of dsDetail ("DSP_PickData" on RODSBase)

    void FormCreate() override;
    // Master and detail changes in one SaveMasterDetail call.
    void BtnApplyClick() override;
    void BtnInsertClick() override;
    void BtnEditClick() override;
    void BtnRollClick() override;
};

class TFrmAncestorEXRep : public TFrmAncestorEXSingle {
public:
    explicit TFrmAncestorEXRep(const ModuleContext& context);
    explicit TFrmAncestorEXRep(const AncestorEnvironment& env);
    ~TFrmAncestorEXRep() override;

    int TotalRecordCount = 0;  // rows of the last paged query
    int BlinkCount = 0;
    QColor ReportColor;      // 838643: RGB(243, 203, 12)
    int GridFooterRows = 0;  // one footer row while the master dataset is not empty

    void FormCreate() override;
    void FormShow() override;
    // a refresh of rows no provider can fetch again runs the query of the panel again
    bool RequeryData() override;
    bool MaximiseOnActivate() const override { return MdiChild; }
    virtual void DSMasterDataChange();
    virtual void BtnPirPageClick();
    virtual void BtnNextPageClick();
    virtual void btnHideClick();
    virtual void tmrQryTimer();
    virtual void btnDeptClick();
    // One page of a complete SELECT text into CdsMaster with EdtPageSize and EdtPage
    // (SPService.GetRecordFromPage); the total into TotalRecordCount and lblTotal. While the window
    // opens (a list's creation queries, and its show queries again) the same page is fetched once.
    // The text becomes CdsMaster's command text: reopening the dataset (刷新) fetches the page again,
    // and a text the grid menu gives it (a sort, a condition) is fetched from its first page.
    void QueryPage(const QString& sql);
    int PageSize() const;
    int Page() const;
    // The page and page size of the rows shown (their row numbers run on over the pages).
    int QueriedPage = 1, QueriedSize = 150;

private:
    class PagedRows;
    friend class PagedRows;
    // One page of the text: page and size from the boxes (page 1 for a text other than the last
    // one), the total and the shown page kept.
    RecordPage FetchPage(const QString& sql);
    // The total label and the footer row after the rows of a page came.
    void PageShown();
    // 上一页, 下一页: the page of the query button, or of the grid menu's text while that holds.
    void TurnPage();
    std::unique_ptr<PagedRows> Paged;
    QString QueriedSql;        // the text of the window's own query
    QString PagedSql;          // the text of the page shown
    bool PageArrived = false;  // a page came through CdsMaster's own opening
    // The page the creation fetched, held for the query of the window's show.
    struct OpeningPage {
        QString sql;
        int size = 0, index = 0;
        RecordPage page;
    };
    std::optional<OpeningPage> Opening;
    bool Shown = false, ShowQuery = false;
};

}  // namespace veltrane::framework
