#pragma once
// The fund plans around the plan sheet (the contract sheet in its plan mode, tables jh001/jh0011):
// - TFrmAPListList "资金计划列表": the plans of the companies the user may see, one page per query
//   (SPService.GetRecordFromPage); a row opens its plan in the plan sheet (action "actzjjh"),
//   positioned on it. Users up to project level 77 keep the current project in the project boxes
//   and cannot switch the company and project conditions off.
// - TFrmDRzjjh "导入资金计划": the spreadsheet import wizard with the plan's own column choices and
//   the payment date fksj; the plan sheet appends its rows as plan lines. One instance is kept from
//   start-up; a confirmed import frees it, a cancelled one keeps it (file and mapping) for the next.
// Box texts reach SQL only through QuotedStr; the page boxes take whole numbers only.

#include "veltrane/framework/ancestors/ancestor_window.h"
#include "veltrane/framework/ancestors/grid_forms.h"
#include "veltrane/framework/import/drsjanc.h"

#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace veltrane::contracts {

using dataset::ClientDataSet;

class TFrmAPListList : public framework::TFrmAncestorEXRep {
public:
    explicit TFrmAPListList(const framework::AncestorEnvironment& env);

    ClientDataSet Names;  // the company names of the box edt2
    QString LastSql;      // the text of the last page query
    // Executes an action of the program (replaceable for tests).
    std::function<void(const QString& action)> ExecuteAction;

    void FormCreate() override;
    void FormShow() override;
    void btnQryExClick() override;
    // Opens the plan of the current row; nothing on an empty list.
    void DBGEHMasterDblClick() override;
    void BtnInsertClick() override { DBGEHMasterDblClick(); }
    void BtnEditClick() override { DBGEHMasterDblClick(); }
    void BtnDelClick() override { DBGEHMasterDblClick(); }
    void BtnClearQryInfoClick() override;
    void btnProjClick();
    void btnCGComClick();

    // The query of the boxes (without the page): the list's data fields from jh001 with the
    // company filter and the ticked conditions.
    QString QuerySql() const;
    // The data fields of the list in grid order, with their titles.
    static const std::vector<std::pair<QString, QString>>& ListFields();

private:
    void CalcFields(ClientDataSet& ds);
};

// The list window: its page boxes take whole numbers only.
class FundPlanListWindow : public framework::AncestorWindow {
    Q_OBJECT
public:
    explicit FundPlanListWindow(std::unique_ptr<TFrmAPListList> form, QWidget* parent = nullptr);
};

// The column choices of the plan import: menu item, caption (the wizard field is the item's name
// without "pmi").
const std::vector<std::pair<QString, QString>>& FundPlanImportChoices();

class TFrmDRzjjh : public framework::TFrmDRSJAnc {
    Q_OBJECT
public:
    explicit TFrmDRzjjh(const framework::ModuleContext& context, QWidget* parent = nullptr);
    ~TFrmDRzjjh() override;
};

// The kept import window (nullptr once freed).
TFrmDRzjjh* FrmDRzjjh();

// The plan sheet's import: the kept window (made again, owned by `owner`, when it is gone) shown
// modally over the sheet's context; after OK its rows (CdsBudgetMaterial) and the window is freed;
// after a cancel nullopt, and the window stays.
std::optional<QByteArray> RunFundPlanImport(QWidget* owner, const framework::ModuleContext& context);

}  // namespace veltrane::contracts
