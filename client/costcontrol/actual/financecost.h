#pragma once
// TFrmRepFinanceCost "财务成本": the project's cost accounts as a tree with their accumulated actual
// amount (UpdateCostEx, or UpdateCostTimeEx within a date range), the saving against the control
// amount and the reduction rate; the level-1 total; a double click opens the actual-cost dialog.

#include "veltrane/framework/ancestors/grid_forms.h"

#include <QColor>

#include <functional>

namespace veltrane::costcontrol {

// "#,##0.00".
QString MoneyText(double v);
// The reduction rate of a control amount and an actual amount: "" when the control amount is not
// above 0, else (ctl - actual) x 100 / ctl as "#0.00" followed by "%".
QString ReductionRate(double ctlMoney, double sje);

class TFrmRepFinanceCost : public framework::TFrmAncestorEXRep {
public:
    explicit TFrmRepFinanceCost(const framework::AncestorEnvironment& env);

    QString LastSql;
    QString OwnComID, OwnProjID;        // the project of the boxes (changed by the project pick)
    std::function<void()> TreeChanged;  // the window shows the rows again

    void FormCreate() override;
    void btnQryExClick() override;
    void DBGEHMasterDblClick() override;
    void BtnInsertClick() override {}
    void BtnEditClick() override {}
    void BtnDelClick() override {}
    void btnProjClick();
    // The exec text of the boxes (after the date check).
    QString QuerySql() const;
    // The background of a row: the over-limit colour when the saving is negative, clInfoBk on odd
    // rows, else none (invalid).
    QColor RowColor(const dataset::ClientDataSet& ds) const;
    // The same for a shown row of the master dataset (0-based), as the tree paints it.
    QColor RowColorAt(int row) const;
    // The sum of sje over the level-1 rows.
    double LevelOneTotal() const;
};

}  // namespace veltrane::costcontrol
