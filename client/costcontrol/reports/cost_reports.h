#pragma once
// Two read-only cost report sheets:
// - TFrmMonthSGCZ "产值月报": the income report, the monthly output rows (Cost010 kind 5) of the
//   project, titled by the month or "全部--";
// - TFrmRepPaymentTotal "清包收方明细": the labour measurement detail (GetQryData 91); a double click
//   opens the row's labour bill.
// Box texts reach SQL only through QuotedStr.

#include "veltrane/core/mainwindow/actiontable.h"
#include "veltrane/framework/ancestors/cell_forms.h"

#include <functional>

namespace veltrane::costcontrol {

// The title of the income report: "<year>年<month>月<title>" with the year/month tick, else
// "全部--<title>".
QString IncomeTitle(bool yearMonth, const QString& year, const QString& month, const QString& titleName);

// A report sheet of the module: its template, the key MachID, the rows of one query.
class CostSheetReport : public framework::TFrmAncestorExCellRep {
public:
    CostSheetReport(const framework::AncestorEnvironment& env, const QString& caption, const QString& templateFile);

    QString LastSql;
    QString TitleName;  // the run descriptor's

    void btnQryExClick() override;
    virtual QString QuerySql() const = 0;
    virtual QString RowsState() const;
    virtual void AfterQuery() {}
    virtual void CellExMouseDClick(int /*col*/, int /*row*/) {}
};

class TFrmMonthSGCZ : public CostSheetReport {
public:
    explicit TFrmMonthSGCZ(const framework::AncestorEnvironment& env);
    void btnQryExClick() override;
    QString QuerySql() const override;
    QString RowsState() const override;
    void AfterQuery() override;
};

class TFrmRepPaymentTotal : public CostSheetReport {
public:
    explicit TFrmRepPaymentTotal(const framework::AncestorEnvironment& env);
    // Runs an action as the menu does, handing the window it opens the line's bill (the context's
    // opener unless replaced by tests).
    std::function<void(const QString& action, const std::vector<core::RunSet>& handed)> RunAction;
    QString QuerySql() const override;
    void CellExMouseDClick(int col, int row) override;
};

}  // namespace veltrane::costcontrol
