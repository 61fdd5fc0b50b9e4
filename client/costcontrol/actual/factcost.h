#pragma once
// The actual-cost list: every cost-bearing bill line of the project (GetCostDetail), filtered by
// counterparty, year and month, date range and cost kind; a double click opens the line's bill.
// - TFrmFactCost "实际成本明细一览表": the tabbed list of the menu;
// - TFrmFactCostSingle "分项查看": the same list as a dialog, preset and opened by the cost reports.
// Box texts reach the procedure call only through QuotedStr.

#include "veltrane/core/mainwindow/operation.h"
#include "veltrane/framework/ancestors/grid_forms.h"

#include <functional>

namespace veltrane::costcontrol {

// The boxes of one actual-cost query.
struct CostDetailQuery {
    QString comId, projId, counterparty, kind;
    bool yearMonth = false;
    QString year, month;
    bool dateRange = false;
    QString begin, end;
};

// "exec GetCostDetail 'C', 'P', 'G', Y, M, 'begin', 'end', 0,'K'": Y and M are 0 without the
// year/month tick or with an empty box; the dates only with the date tick (checked before).
// A year or month that is not a whole number is refused with a message.
QString CostDetailSql(const CostDetailQuery& q);

class TFrmFactCost : public framework::TFrmAncestorEXRep {
public:
    explicit TFrmFactCost(const framework::AncestorEnvironment& env);

    QString LastSql;
    // Opens the bill of a row (the core's router unless replaced by tests).
    std::function<void(const core::BillRow&)> OpenBill;

    void FormCreate() override;
    void btnQryExClick() override;
    void DBGEHMasterDblClick() override;
    void BtnInsertClick() override {}
    void BtnEditClick() override {}
    void BtnDelClick() override {}
    void btnProjClick();
    void btnCGComClick();
    // The query of the boxes.
    CostDetailQuery Query() const;
    // Presets of an opener (the cost reports): the year/month of a row, the date range.
    void Preset(bool yearMonth, int year, int month, bool dateRange, const QString& begin, const QString& end);
};

class TFrmFactCostSingle : public TFrmFactCost {
public:
    explicit TFrmFactCostSingle(const framework::AncestorEnvironment& env);
};

}  // namespace veltrane::costcontrol
