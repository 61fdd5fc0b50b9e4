#pragma once
// Labour wage sheets: one sheet per counterparty, team and month (gz001) with a line per worker
// (gz0011).
// - TFrmlwgz "劳务工资" (actlwgz): the sheet as a master/detail bill on "HR劳务工资表.cll"; the
//   worker pick fills the person's cells of a line, "导入Excel(&L)" imports lines (TFrmDRSJgzb),
//   "导入上月(&W)" asks the server for last month's sheet (gzbjz);
// - TFrmRepgzb "工资表明细" (actlwgzdetail): the lines of many sheets (GetgzbData) read-only on
//   "hr劳务工资明细.cll"; a double click or "查看明细" opens the line's sheet; the bottom delete
//   button stands for the action "人工费暂结单" (ActRGFD): its caption, state and command.

#include "veltrane/core/mainwindow/actiontable.h"
#include "veltrane/framework/ancestors/cell_forms.h"
#include "veltrane/framework/import/drsjanc.h"

#include <functional>
#include <optional>
#include <vector>

class QWidget;

namespace veltrane::admin {

inline const QString kWageSheetFile = QStringLiteral("HR劳务工资表.cll");
inline const QString kWageDetailFile = QStringLiteral("hr劳务工资明细.cll");

// An amount with two decimals, halves away from zero (1234.565 -> 1234.57).
double RoundMoney(double v);

// The import wizard's choices: item ("pmi" + wizard field), caption, line field; hidden ones are
// mapped but not offered.
struct WageImportChoice {
    const char* item;
    const char* caption;
    const char* lineField;
    bool hidden;
};
const std::vector<WageImportChoice>& WageImportChoices();

class TFrmDRSJgzb : public framework::TFrmDRSJAnc {
public:
    explicit TFrmDRSJgzb(const framework::ModuleContext& context, QWidget* parent = nullptr);
};

class TFrmlwgz : public framework::TFrmAncestorExCellMDEx {
public:
    explicit TFrmlwgz(const framework::AncestorEnvironment& env);

    dataset::ClientDataSet MaterialOper;        // gz001, "DSP_BG001" on RODSOper
    dataset::ClientDataSet MaterialOperDetail;  // gz0011, "DSP_BG0011" on RODSOper
    std::function<bool(const std::function<void(dataset::ClientDataSet& rows)>& rows)> ShowImportWizard;

    QString ListSql() const;
    QString LastMonthSql() const;  // "Exec gzbjz ..." from the master cells (year and month checked)
    void FormCreate() override;
    void MaterialOperAfterScroll();
    bool PickClerk() override;
    void AfterSave() override;
    void BtnQryClick();          // "导入Excel(&L)"
    void btnOKClick() override;  // "导入上月(&W)"
    void ImportRows(dataset::ClientDataSet& rows);
    void MaterialOperBeforePost(dataset::ClientDataSet& ds);
    void MaterialOperDetailBeforePost(dataset::ClientDataSet& ds);

private:
    void openList();
};

// The action the wage detail report's bottom delete button stands for.
inline const QString kWageReportAction = QStringLiteral("ActRGFD");

class TFrmRepgzb : public framework::TFrmAncestorExCellRep {
public:
    explicit TFrmRepgzb(const framework::AncestorEnvironment& env);
    // Executes an action, handing the window it opens the bill it is to show (replaceable for tests).
    std::function<void(const QString& action, const std::vector<core::RunSet>& handed)> ExecuteAction;
    // The caption, enabled and visible state of an action of the action list (nothing when there
    // is no action list).
    struct LinkedAction {
        QString caption;
        bool enabled = true;
        bool visible = true;
    };
    std::function<std::optional<LinkedAction>(const QString& action)> ActionState;

    QString QuerySql() const;
    void FormCreate() override;
    void btnQryExClick() override;
    void btnCLPickClick() override;  // ".." beside 班组名称
    void BtnDelClick() override;     // runs the action "人工费暂结单"
    void BtnEditClick() override {}  // "查看(&E)": the lines are read-only
    // A double click or "查看明细" on a row: the wage sheet of its line, when the row holds one.
    void CellExMouseDClick(int row);
};

// The wage detail report's window (TFrmRepgzb): a double click on a row opens its bill.
QWidget* NewRepgzbWindow(const framework::AncestorEnvironment& env, QWidget* parent);

}  // namespace veltrane::admin
