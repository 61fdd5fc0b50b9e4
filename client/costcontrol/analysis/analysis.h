#pragma once
// TFrmProjCostingAnalyseCell "成本分析": budget, target and actual side by side per cost item
// (SPService.GetCostTotalFXB, or GetCostTotal over a date range), one tab per cost class; total
// rows in blue, items beyond the tolerances highlighted, the rows between totals and of one kind
// grouped; "查看明细" opens the bill of a row.

#include "veltrane/core/mainwindow/operation.h"
#include "veltrane/framework/ancestors/cell_forms.h"

#include <QRgb>

#include <functional>
#include <optional>
#include <vector>

namespace veltrane::costcontrol {

// The fixed columns of the analysis templates.
inline constexpr int kAnalysisTotalCol = 8;                 // "合计" / "总计"
inline constexpr int kAnalysisKindCol = 7;                  // the row's kind ("查看明细" opens the bill of a row whose kind it is)
inline constexpr int kAnalysisGroupCol = kAnalysisKindCol;  // the runs of one kind are grouped
inline constexpr int kAnalysisTestedCol = 13;               // only rows with a number above 0 here are tested
inline constexpr QRgb kTotalRowColor = qRgb(0, 0, 255);
inline constexpr QRgb kGroupHeadColor = qRgb(110, 0, 255);
inline constexpr QRgb kOddHighlight = qRgb(239, 130, 135);
inline constexpr QRgb kEvenHighlight = qRgb(239, 105, 135);

// The tabs; a tab's index is the kind sent to the server.
QStringList AnalysisTabs();

// A tolerance box: a number ("" is refused too), else a message naming the box.
double ToleranceOf(const QString& text, const QString& box);

// The highlight of a row: tested = the text of column 13, qtyDiff / amountDiff = the texts of the
// two columns after "N_sje"; Q and A the tolerances. Nothing (nullopt) when the row is not
// highlighted, else its colour by the row's parity.
std::optional<QRgb> HighlightOf(int row, const QString& tested, const QString& qtyDiff, const QString& amountDiff, double q, double a);

// The row groups: between consecutive total rows, then the runs of one group text (the kind column)
// (a run opens at a row whose text differs from the open one and closes at the row above the
// first empty text). Every total row counts, however many there are.
struct AnalysisGroups {
    std::vector<std::pair<int, int>> groups;  // first and last row of each group, in order
    std::vector<int> heads;                   // rows opening a run (the row above is coloured)
};
AnalysisGroups GroupRows(const std::vector<int>& totalRows, int firstRow, int lastRow, const std::function<QString(int row)>& groupText);

// jdl: (kze - sje) / kze, none when kze is 0.
std::optional<double> ReductionOf(double kze, double sje);

struct AnalysisArgs {
    QString comId, projId;
    bool dateRange = false;
    QString begin, end;
    int kind = 0;
};

class TFrmProjCostingAnalyseCell : public framework::TFrmAncestorExCellRep {
public:
    explicit TFrmProjCostingAnalyseCell(const framework::AncestorEnvironment& env);

    int TabIndex = 0;
    AnalysisArgs LastArgs;
    std::vector<int> TotalRowsShown;
    AnalysisGroups GroupsShown;
    int HighlightedRows = 0;
    // The server call (GetCostTotalFXB / GetCostTotal with the channel's time-out x10 unless
    // replaced by tests): the data packet.
    std::function<QByteArray(const AnalysisArgs&)> GetCostTotal;
    // Opens the bill of a row (the core's router unless replaced by tests).
    std::function<void(const core::BillRow&)> OpenBill;

    void FormCreate() override;
    void btnQryExClick() override;
    void TBCListChange(int tab);
    void BtnLookDetailClick();
    AnalysisArgs Arguments() const;
    // Colours, highlights and groups of the rows shown.
    void MarkRows();
};

}  // namespace veltrane::costcontrol
