#pragma once
// The contract sheet: one contract type at a time (or the fund plan), the contract in the M_ cells,
// its lines in the record rows and its payment terms in a grid panel below the sheet.
// - TFrmContractInfoMD: numbering (typed, or the window's prefix + the server's next number),
//   the duplicate-number check, the required fields and the amount rule; the lines and terms of a
//   contract read in one OperService.GetProviderData call and saved with the contract in one
//   OperService.SaveDataToProvider call (contract, lines, terms); audit and re-audit carry the
//   terms along; the counterparty totals after a counterparty is picked into a row; executors;
//   the fund-plan import.
// - TFrmContractInfoInstall: lift installation, maintenance and refit contracts and installation
//   subcontracts: the payment-term panel and the executors button are shown, and the typed rows
//   of the installation-subcontract sheets without a row state are saved as new lines.
// The payment-term panel: tabs "--预付款约定条件--" (advance payments) and "合同进度与付款约定"
// (the other terms) filter one dataset; "增加" seeds a term from named cells; terms are posted
// locally and reach the server only with the contract.

#include "veltrane/framework/server/server.h"
#include "veltrane/framework/ancestors/ancestor_window.h"
#include "veltrane/framework/ancestors/cell_forms.h"

#include <QStringList>

class QTabBar;

namespace veltrane::contracts {

using dataset::ClientDataSet;
using framework::TFrmAncestorExCellMDEx;

// The tabs of the payment-term panel.
QStringList PaymentTermTabs();

class TFrmContractInfoMD : public TFrmAncestorExCellMDEx {
public:
    explicit TFrmContractInfoMD(const framework::AncestorEnvironment& env);
    ~TFrmContractInfoMD() override;

    ClientDataSet ContractInfo;    // "DSP_ContractInfoMaster" on RODSOper
    ClientDataSet ContractDetail;  // "DSP_ContractDetail"
    ClientDataSet Doc0016;         // "DSP_Doc0016": the payment terms
    ClientDataSet CDSlj;           // counterparty totals when the program has no data module
    // Puts a clicked cell's text on the clipboard (the system's unless replaced).
    std::function<void(const QString& text)> SetClipboard;

    QString MasterTable;  // "doc001" unless the descriptor names one
    QString DetailTable;  // "doc0011" unless the descriptor names one
    QString TheType, Val3;

    // The payment-term panel: its tab (0 advance payments, 1 progress, 2..4 the empty tabs) and
    // height; the window's height for the half-height rule.
    int PaymentTab = 0;
    int PanelHeight = 136;
    int WindowHeight = 600;

    // ---- operations ----
    void FormCreate() override;
    void FormDestroy() override;
    void ContractInfoAfterScroll();
    // The lines and terms of a contract in one call.
    void LoadLinesAndTerms(const QString& contractId);
    void BtnInsertClick() override;
    void BtnApplyClick() override;
    void btnAudiClick() override;
    void BtnReAudiClick() override;
    bool FormCloseQuery() override;
    void AfterSave() override;
    void AfterPickRowCounterparty(int row) override;
    bool PickMaterial() override;
    // Lines are keyed by the server's AID: a new row keeps an empty key (no GUID in column 1).
    void CellExChangeCell(int col, int row) override { framework::TFrmAncestorExCell::CellExChangeCell(col, row); }
    virtual void btnOKClick() override;  // "执行人员(&W)"
    virtual void CellExButtonCellClicked(int col, int row);
    void N13delrowClick();  // "-强制删除行-"
    void btn1Click();       // "导入数据"
    // Payment-term panel.
    void btnHTAddClick();
    void btnHTDelClick();
    void btnAudiHTClick();
    void btnHTSaveClick();
    void DBGridEhEx1EditButtonClick();
    // Tab change: false when refused (a term was being edited: it is posted and the tab stays).
    bool pgcHTChanging();
    void pgcHTChange(int tab);
    void pgcHTEnter();
    void CellExEnter();

    // The executors window's choice (ids and names), run modally; nullopt when the window ended
    // without a contract id. Replaceable for tests; the default opens TFrmContractPersonSet.
    struct Persons {
        QStringList ids, names;
    };
    std::function<std::optional<Persons>(const QString& contractId)> RunPersonWindow;
    // The fund-plan import window: its rows (CdsBudgetMaterial) after OK; nullopt when cancelled.
    // Replaceable for tests; the default opens TFrmDRzjjh.
    std::function<std::optional<QByteArray>()> RunImportWindow;

    // The pure rules, for tests.
    // The term check of a save: false (message 31) when the terms exceed the contract by more
    // than 1 (compared in cents).
    static bool TermsWithinContract(const ClientDataSet& terms, double contractAmount);
    // The link parameters: a number is typed, not generated.
    bool NumbersTyped() const;

protected:
    void ContractInfoBeforePost(ClientDataSet& ds);
    void ContractDetailBeforePost(ClientDataSet& ds);
    void Doc0016BeforePost(ClientDataSet& ds);
    void StampKeepingKey(ClientDataSet& ds);
    // Before the save list is built (the installation subcontract marks its new rows here).
    virtual void BeforeSave() {}
    void ApplyTermFilter();
    void SetTermsAudited(bool audited);
    bool TermsPending() const;
    void ShowPersons(const Persons& p, int cellCol, int cellRow);
    bool FundPlan() const { return Val3 == QLatin1String("zjjh"); }
};

class TFrmContractInfoInstall : public TFrmContractInfoMD {
public:
    explicit TFrmContractInfoInstall(const framework::AncestorEnvironment& env);
    void FormCreate() override;
    // For the installation subcontracts: typed rows without a state become new rows.
    void BeforeSave() override;
};

// The window: the sheet window with the payment-term panel (tool bar, tabs, grid) below the sheet.
class ContractSheetWindow : public framework::SheetFormWindow {
    Q_OBJECT
public:
    explicit ContractSheetWindow(std::unique_ptr<TFrmContractInfoMD> form, QWidget* parent = nullptr);
    TFrmContractInfoMD& Contract() { return static_cast<TFrmContractInfoMD&>(SheetForm()); }
    QTabBar* TermTabs() const { return tabs_; }

protected:
    void BuildBody(QVBoxLayout* body) override;
    void resizeEvent(QResizeEvent* e) override;
    // Entering the tabs raises the panel to half the window, entering the sheet lowers it.
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    QTabBar* tabs_ = nullptr;
    void applyPanelHeight();
};

}  // namespace veltrane::contracts
