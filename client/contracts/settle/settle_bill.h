#pragma once
// The settlement bills of labour teams and subcontractors, one master/detail sheet each:
// - TFrmProjPayMentInfoEx "班组收方": the labour-team bills of every kind (0 labour cost, 1
//   measurement, 2 provisional and 5 supplementary labour settlement, 6 labour cost, 7 auxiliary
//   materials, 8 machinery, 9 turnover materials), told apart by the bill type of the action that
//   opened it; the "零星工程收方" opening (its template) is the odd-job mode;
// - TFrmProjGCFB "工程分包结算单": the subcontract settlements (1 provisional, 5 supplementary).
// SettlementBill holds what the two share: the datasets, the bill shown, the pick of completed
// quantities into consecutive rows, the checks of the lines against the control quantities of the
// cost plan (before any server call) and the server procedures after a save. What differs is data
// (SettlementRules).

#include "veltrane/core/session/session.h"
#include "veltrane/core/mainwindow/actiontable.h"
#include "veltrane/framework/ancestors/ancestor_window.h"
#include "veltrane/framework/ancestors/cell_forms.h"

#include <QStringList>

namespace veltrane::contracts {

using dataset::ClientDataSet;

// Runs the handler of a bill window's action with that action as its sender (its caption), as the
// lists and reports open a bill through their context's opener: "actManWorkPay" runs
// actManWorkPayExecute, the others their own.
void CallSettlementHandler(const framework::ModuleContext& context, const QString& action);
// The same handing the window the handler opens values of the caller's own (the bill it is to show).
void CallSettlementHandlerWith(const framework::ModuleContext& context, const QString& action, const std::vector<core::RunSet>& handed);

// The session's project filter ("  ProjID like '<project>%'  ").
QString SettlementProjectFilter(const core::TGVar& session);

// What a settlement window does differently.
struct SettlementRules {
    QString refusalNoParty;      // a pick before the labour team / subcontractor is known
    QString pickCode;            // the completed-quantity pick: "15" / "85"
    QString defaultCostID;       // "001" / "005"
    bool exemptTimeWork = true;  // lines "计时工" / "计日工" skip the control check
    bool pickOnLastRow = true;   // the pick also starts from the last record row
    // "no control quantity": "%1" project name, "%2" item ("SubProjID--SName").
    QString noControl;
};

// The flags of MoveBZSFToRJF: 1 "辅材单", 10 "机械单", 100 "周材单", 1000 "人工单", as eight digits.
QString GenerationFlags(bool aux, bool machinery, bool turnover, bool labour);

// One line of the control check and what the server answered for its sub-item.
struct ControlLine {
    QString subProjId, name;
    double total = 0;
};
struct ControlRow {
    double measured = 0;
    bool hasKzl = false;
    double kzl = 0;
};
// The refusal of a line ("" when it passes): no row, an empty control quantity, or more than it.
QString ControlRefusal(const SettlementRules& rules, const QString& projName, const ControlLine& line, const ControlRow* row);

class SettlementBill : public framework::TFrmAncestorExCellMDEx {
public:
    SettlementBill(const framework::AncestorEnvironment& env, SettlementRules rules);

    ClientDataSet Master;  // the bills of the kind ("Oper001" / "Oper008")
    ClientDataSet Detail;  // the lines of the bill shown ("Oper0011" / "Oper0081")
    ClientDataSet CDSlj;   // the control rows ("DSP_PickData" on RODSBase)
    const SettlementRules Rules;
    QString BillType;                  // the run descriptor's TheType
    QString MasterTable, DetailTable;  // the bill tables

    // The labour firm / subcontractor and the team the picks and checks use (the binder's).
    QString TeamCGComID() const;
    QString TeamGroupID() const;

    void FormCreate() override;
    void FormDestroy() override;
    void BtnInsertClick() override;
    void CheckBeforeSave() override;
    bool PickMaterial() override { return false; }
    // A stored bill of this kind in the project carries the number (another window lists bills of
    // the kind this one does not, by their settlement type).
    bool StoredWithNumber(const QString& number) override;

    // The bill shown: master cells, its lines ("dsBrowse"), the team and the project it names.
    virtual void MasterAfterScroll();
    // The bill the opening is to show: the one the window that opened it handed it (MachID of its
    // run descriptor), else the session's pending id of the kind, which the document router sets.
    QString BillToShow() const;
    virtual QString PendingBillID() const = 0;
    // The opening condition of the list of bills.
    virtual QString OpenCondition() const;
    // The control check applies (window mode, parameters).
    virtual bool ControlCheckApplies() const;
    virtual QString ControlSql() const = 0;
    // After the framework's button-cell handler.
    virtual void ButtonCellClicked(int col, int row) = 0;

    // The pick of completed quantities into the clicked row and the rows below it.
    void PickCompletedQuantities();
    // The clicked cell is in the record area of N_SubProjName (not its header row).
    bool InSubItemColumn(bool lastRowToo) const;
    // Refuses with the window's message when no labour firm / subcontractor is known.
    void RequireParty();

protected:
    void MasterBeforePostCommon(ClientDataSet& ds);
    void DetailBeforePostCommon(ClientDataSet& ds);
    // Required field with its label, when the dataset has it.
    void Require(ClientDataSet& ds, const char* field, const QString& label);
    // A required number of a line (quantity, payment ratio): empty or 0 is refused.
    void RequireNumber(ClientDataSet& ds, const char* field, const QString& label);
    double Number(ClientDataSet& ds, const char* field) const;
    void ExecQuietly(const QString& sql);
    // A line's amount: what the template's amount column "N_TotalMoney" computes when that column
    // carries a formula on its field-name row; otherwise (a column without a formula, or none) the
    // price times the quantity, rounded to cents, so that no line is stored without its amount or
    // with the amount of an earlier quantity.
    void SetLineAmount(ClientDataSet& ds, double quantity);
    bool TemplateComputesAmount();
};

class TFrmProjPayMentInfoEx : public SettlementBill {
public:
    explicit TFrmProjPayMentInfoEx(const framework::AncestorEnvironment& env);
    ~TFrmProjPayMentInfoEx() override;

    bool OddJob = false;  // opened by "零星工程收方" (its template)

    void FormCreate() override;
    QString PendingBillID() const override { return Session().LabourBillID; }
    QString OpenCondition() const override;
    bool ControlCheckApplies() const override;
    QString ControlSql() const override;
    void ButtonCellClicked(int col, int row) override;
    void AfterSave() override;

    void Oper001BeforePost(ClientDataSet& ds);
    void Oper0011BeforePost(ClientDataSet& ds);
    // "付款比例调整": the ratio into N_DisCount of the rows of the stored lines.
    void BitBtn1Click();
    // Keys of Edit1: digits, "." and backspace pass; any other is dropped (the window beeps).
    static bool Edit1KeyAccepted(QChar key);
    // "生成单据": the related bills of a type-1 bill (messages only when clicked).
    void btn1Click();
    void GenerateRelatedBills(bool withMessages);
    // "-强制删除行-".
    void N1DelRowClick();
    // The texts the window sends after a save (empty when none).
    QString GenerationSql() const;
};

class TFrmProjGCFB : public SettlementBill {
public:
    explicit TFrmProjGCFB(const framework::AncestorEnvironment& env);
    ~TFrmProjGCFB() override;

    void FormCreate() override;
    QString PendingBillID() const override { return Session().SubcontractID; }
    QString ControlSql() const override;
    void ButtonCellClicked(int col, int row) override;
    void AfterSave() override;
    void MasterAfterScroll() override;

    void Oper008BeforePost(ClientDataSet& ds);
    void Oper0081BeforePost(ClientDataSet& ds);
    QString CarryOverSql() const;
};

// The window of the labour-team bills: the sheet window whose ratio box lets only digits, "." and
// backspace through.
class SettlementBillWindow : public framework::SheetFormWindow {
    Q_OBJECT
public:
    explicit SettlementBillWindow(std::unique_ptr<SettlementBill> form, QWidget* parent = nullptr);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

}  // namespace veltrane::contracts
