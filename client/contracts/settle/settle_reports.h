#pragma once
// The settlement reports, each one query of the server shown read-only in its template:
// - TFrmRepPayMentDetail "工程分包明细": the subcontract ledger (GetQryData 81);
// - TFrmRepPaymentTotalSub "分部分项汇总": labour settlements per sub-item, a tab per cost kind;
// - TFrmRepPayMentDetailEx "分部分项明细": their lines with subtotals, or the unit-work summary;
// - TFrmRepGCFBTJ "工程分包汇总": subcontract or team measurement summaries with the head count;
// - TFrmRepGCFBTJrgfx "班组完成量人工分析": the per-team analysis of attendance.
// Box texts reach SQL only through QuotedStr.

#include "veltrane/framework/ancestors/ancestor_window.h"
#include "settle/settle_bill.h"
#include "veltrane/framework/ancestors/cell_forms.h"

#include <functional>

namespace veltrane::contracts {

using dataset::ClientDataSet;

class SettlementReport : public framework::TFrmAncestorExCellRep {
public:
    // copyDescriptor: the window keeps its own copy of the run descriptor and takes its template.
    SettlementReport(const framework::AncestorEnvironment& env, const QString& designCaption, const QString& fixedTemplate);

    // Runs an action's handler, handing the window it opens the bill it is to show.
    std::function<void(const QString& action, const std::vector<core::RunSet>& handed)> CallHandler =
        [this](const QString& action, const std::vector<core::RunSet>& handed) { CallSettlementHandlerWith(Ctx(), action, handed); };
    QString BillType;  // the descriptor's TheType
    QString LastSql;   // the last query sent
    QStringList Tabs;  // tbc1 (empty: none)
    int TabIndex = 0;

    void BtnEditClick() override {}
    void btnQryExClick() override;
    virtual void tbc1Change(int tab);
    // The query of the window and what it does with the rows.
    virtual QString QuerySql() const = 0;
    virtual void AfterQuery() {}
    // A double-click on the sheet.
    virtual void CellExMouseDClick(int col, int row) {}
    virtual void CellExSelChanged(int col, int row) {}
    // The result row's OperType of a sheet row (-1 when it holds none; its MachID: RowBill).
    int RowOperType(int row) const;

protected:
    // The texts of the boxes ("'a','b'"), trimmed and quoted.
    QString Box(const char* name) const;
    // The query's rows into the dataset and the sheet ("dsReadOnly").
    void Open(ClientDataSet& ds, const QString& sql);
    void ShowRows();
    QString AttendanceSql(int n) const;
    // The histories of the query panel's combo boxes, kept under the window's name: a report with
    // a FormName has them restored when its window is built, and its queries save them.
    void saveComboHistories() {
        if (!FormName.isEmpty()) SaveComboHistory();
    }
};

class TFrmRepPayMentDetail : public SettlementReport {
public:
    explicit TFrmRepPayMentDetail(const framework::AncestorEnvironment& env);
    QString QuerySql() const override;
    void CellExMouseDClick(int col, int row) override;
};

class TFrmRepPaymentTotalSub : public SettlementReport {
public:
    explicit TFrmRepPaymentTotalSub(const framework::AncestorEnvironment& env);
    QString QuerySql() const override;
    QString Code() const;
    void AfterQuery() override;
};

class TFrmRepPayMentDetailEx : public SettlementReport {
public:
    explicit TFrmRepPayMentDetailEx(const framework::AncestorEnvironment& env);
    QString TemplateOfDescriptor;
    void FormCreate() override;
    QString QuerySql() const override;
    QString Code() const;
    void AfterQuery() override;
    void tbc1Change(int tab) override;
    void CellExMouseDClick(int col, int row) override;
    void BtnLookDetailClick();
    void btnbzpickClick();
};

class TFrmRepGCFBTJ : public SettlementReport {
public:
    explicit TFrmRepGCFBTJ(const framework::AncestorEnvironment& env);
    ClientDataSet ComClerkInfo;  // the head count ("DSP_PickData" of OAService)
    QString QuerySql() const override;
    void AfterQuery() override;
    void btnCLPickClick() override;
};

class TFrmRepGCFBTJrgfx : public SettlementReport {
public:
    explicit TFrmRepGCFBTJrgfx(const framework::AncestorEnvironment& env);
    void FormCreate() override;
    QString QuerySql() const override;
    void btnCLPickClick() override;
};

// The report windows: the tab bar tbc1 and the double-click on the sheet.
class SettlementReportWindow : public framework::SheetFormWindow {
    Q_OBJECT
public:
    explicit SettlementReportWindow(std::unique_ptr<SettlementReport> form, QWidget* parent = nullptr);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

}  // namespace veltrane::contracts
