#pragma once
// TFrmTotalCtlTarget ("总成本指标"): the cost accounts (Fina002) as total cost sheets, nine kinds
// held as data (TheType, template and filter of the action's run descriptor): bid revenue,
// cost expense, measures, indirect, finance and other direct cost targets, fee formulas, the
// cost initialisation and the read-only revenue and expense summary (type 99, after UpdateCost).
// Some kinds write subtotal formulas so that each level row sums the rows below it.

#include "veltrane/framework/server/server.h"
#include "veltrane/framework/ancestors/cell_forms.h"

#include <functional>
#include <utility>
#include <vector>

namespace veltrane::costcontrol {

class TFrmTotalCtlTarget : public framework::TFrmAncestorExCellRow {
public:
    explicit TFrmTotalCtlTarget(const framework::AncestorEnvironment& env);

    dataset::ClientDataSet CdsMaster;  // "DSP_FinanceLogic" on RODSBase, table Fina002

    QString TheType() const;
    QString SqlVar() const;
    // The level whose rows get subtotal formulas ("" for none).
    static QString SubtotalLevel(const QString& theType);
    QString QuerySql() const;

    void FormCreate() override;
    void btnQryExClick() override;
    void BeforePost(dataset::ClientDataSet& ds);
    void AfterSave() override;
    void SetSheetAudited(bool audited) override;
    // The audit and re-audit of the rows are stored at once: the sheet shown again (audited rows
    // locked) and the user told.
    void btnAudiClick() override;
    void BtnReAudiClick() override;
    void TB_UndoClick() override;
    // Writes the subtotal formulas of the level into the sheet; the number of groups.
    int WriteSubtotals(const QString& level);
    void ProjectClicked(const QString& comId, const QString& projId, const QString& projName);
    // The entries of "查看导入": caption and action (the valuation windows and the cost sheets).
    static const std::vector<std::pair<QString, QString>>& LookDetailActions();
    // Runs an action of the action list as its menu entry does (the client core's by default).
    std::function<void(const QString& action)> RunAction;

    // The account code of a record row ("" on a row without a line) and the codes of all lines.
    QString LineCode(int row) const;
    QStringList LineCodes() const;
    // The record row of a line's parent account (0: a first-level line, or a row without a line).
    int ParentLineRow(int row) const;

private:
    void writeTotals();
    void storeAudit(const QString& said);
};

}  // namespace veltrane::costcontrol
