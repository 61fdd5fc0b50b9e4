#pragma once
// TFrmRepTotalCost "综合成本": the monthly total cost of the project (SPService.GetCostMonth) in the
// sheet "Rep综合月结成本.cll"; a month opens the actual-cost dialog for that month; "图表" hands the
// rows to the family library's chart, "累进图表" shows the running total.

#include "veltrane/core/helpers/family.h"
#include "veltrane/framework/ancestors/cell_forms.h"

#include <QDate>

#include <functional>

namespace veltrane::costcontrol {

// The arguments of GetCostMonth.
struct CostMonthArgs {
    QString comId, projId;
    int year = 0, month = 0;
    QDate begin, end;
    bool operator==(const CostMonthArgs&) const = default;
};

// The arguments from the boxes: the project only with chkProj ticked; year and month 0 without the
// year/month tick; 1900-01-01 and 2099-01-01 without the date tick. Texts that are no whole
// number or date give a message.
CostMonthArgs CostMonthArguments(const QString& comId, const QString& projId, bool chkProj, bool yearMonth, const QString& year,
                                 const QString& month, bool dateRange, const QString& begin, const QString& end);

// "累进图表": the chart window with the running total of z by NY, shown modally and freed.
void ShowRunningTotal(dataset::ClientDataSet& ds);
// "图表" without the family library: the month's cost (z) of every month (NY) as bars.
void ShowMonthlyCost(dataset::ClientDataSet& ds);

class TFrmRepTotalCost : public framework::TFrmAncestorExCellRep {
public:
    explicit TFrmRepTotalCost(const framework::AncestorEnvironment& env);

    CostMonthArgs LastArgs;
    // The server call (SPService.GetCostMonth through the context's server): the data packet.
    std::function<QByteArray(const CostMonthArgs&)> GetCostMonth;
    // Shows the actual-cost dialog with the presets of a month (the module's dialog unless replaced).
    std::function<void(bool yearMonth, int year, int month, bool dateRange, const QString& begin, const QString& end)> OpenDetail;
    // The family library's chart and the running-total chart (replaceable by tests).
    std::function<core::FamilyCall(QObject* application, void* dataset)> ShowChartTotal;
    std::function<void(dataset::ClientDataSet& ds)> ShowTrend;

    void FormCreate() override;
    void btnQryExClick() override;
    void btnUnApplyClick() override;  // "图表"
    void BtnRollClick() override;     // "累进图表"
    void AdvGlowButton1Click();       // "查看明细", also a double click in the sheet
    CostMonthArgs Arguments() const;
};

}  // namespace veltrane::costcontrol
