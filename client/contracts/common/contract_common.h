#pragma once
// What the contract windows share: the link to the open contract list (whose project box narrows
// or widens what the contract windows open with), the opening condition built from it, the amount
// rule, and the cell helpers of the payment and line checks.

#include "veltrane/framework/server/server.h"
#include "veltrane/dataset/clientdataset.h"
#include "veltrane/framework/ancestors/cell_forms.h"
#include "veltrane/framework/grid/fieldtitles.h"

#include <QString>
#include <QWidget>

#include <utility>
#include <vector>

#include <functional>
#include <optional>

namespace veltrane::sheet {
class TCellGA;
}

namespace veltrane::contracts {

// Runs `handler` after the framework's own handler of a cell signal of the sheet (OnButtonCellClicked,
// OnCheckCellChanged ...); an error goes to the program's handler, a silent abort ends it.
void AfterCellSignal(sheet::TCellGA* ga, void (sheet::TCellGA::*signal)(int, int), std::function<void(int, int)> handler);

// The contract list lends its project-id box while it lives (a nullptr function takes the owner's
// box back). The list opened first counts: a second instance the opener frees at once changes nothing.
void SetContractListProjectBox(const void* owner, std::function<QString()> box);
// The box's trimmed text, or nothing when the list is not open.
std::optional<QString> ContractListProjectBox();

enum class CompanyScope {
    UserOrCurrent,  // the user's or the current company (contract sheet)
    UserOnly,       // the user's own company (single sheets, purchase contracts)
};

// The opening condition of a contract window in the session: the project filter, or with the list
// open and its project box empty the company filter of the scope; then the contract type; then,
// when `pendingWidens` and a pending contract is set, " or ContractID=..." so it is listed anyway.
QString ContractOpenCondition(const core::TGVar& session, CompanyScope scope, const QString& contractType, bool pendingWidens);

// "合同金额不能为0，请检查！" for an amount of 0.1 or less (compared in cents).
bool AmountTooSmall(double amount);
inline const QString kAmountTooSmall = QStringLiteral("合同金额不能为0，请检查！");

// An amount in whole cents (rounded half away from zero).
long long Cents(double amount);

// The text holds a whole number above 0 (a page box).
bool PositiveNumber(const QString& text);

// The conditions of a bill list's query boxes: each non-blank box (trimmed) as its condition + the
// quoted '%text%'; with "chk3" ticked, "medtBegin" and "medtEnd" must both be dates ("日期不正确,请检查!")
// and a non-empty one bounds jsdate.
QString ListBoxConditions(const framework::ControlSet& controls, std::initializer_list<std::pair<const char*, const char*>> boxes);

// A field's number of the current record (0 when the field is absent or empty).
double FieldNumber(const dataset::ClientDataSet& ds, const char* name);
// Writes a text into a field of the current record when the dataset has the field.
void SetFieldText(dataset::ClientDataSet& ds, const char* name, const QString& value);

// The name of a project of the session's project list (SysProjName); "" when the list is not
// loaded or holds no such project.
QString SessionProjectName(const core::SessionStore& session, const QString& projId);

// Opens a dataset with a text (close, command text, open).
void OpenSql(dataset::ClientDataSet& ds, const QString& sql);

// The names of the companies the session's user may see, in the order of the company list (the
// company boxes of the list windows), read into `names`.
QStringList VisibleCompanyNames(const core::TGVar& session, dataset::ClientDataSet& names);
// The project pick (TfrmPickProj) into a project-id box and a project-name box of the window.
void PickProjectInto(framework::TFrmAncestor& form, const QString& idBox, const QString& nameBox);
// The end of a paged list's query panel: "日期从" (chk3) with the range medtBegin..medtEnd, "日期排序"
// (chk2), and the page, query and clear controls of the report ancestor shown.
void AddDateRangeAndPaging(framework::ControlSet& c, const QString& panel);

// The grid columns of a dataset: only these fields, in this order of titles (field, title).
void ShowOnlyFields(dataset::ClientDataSet& ds, const std::vector<std::pair<QString, QString>>& fields);
// Titles of some fields; the others stay as they are.
using framework::SetFieldTitles;

// The amount rule: "合同金额不能为0，请检查！" and the post is aborted.
void RefuseSmallAmount(const framework::TFrmAncestor& form, const dataset::Field& amount);
// A contract number already on another contract (another ContractID) of the window's company
// prefix: "合同编号重复，请检查！" and the post is aborted. An empty number is not checked.
void RefuseRepeatedNumber(const framework::TFrmAncestor& form, const framework::ServerFacade& server, const QString& table,
                          const QString& number, const QString& contractId);
// An empty SignDate becomes the server's date.
void DefaultSignDate(const framework::ServerFacade& server, dataset::ClientDataSet& ds);

// Opens a dataset with its controls disabled (the views follow once, at the end).
void OpenQuietly(dataset::ClientDataSet& ds, const QString& sql);

using framework::ProgressScope;

// What the contract windows read of the run descriptor the action filled; the window takes its own
// copy and its template.
struct ContractRun {
    QString caption, type, val3, master, detail;
    bool stdCell = false;
};
ContractRun TakeRunDescriptor(framework::TFrmAncestorExCell& form);

// After the sheet ancestor's creation: the contract is the window's key (ContractID), its lines are
// keyed by the server's AID and placed by their N_ columns.
void KeyContractSheet(framework::TFrmAncestorExCell& form);

// Column 4 of a record row := the row's ordinal (row minus the field-name row); nothing outside
// the record rows. True when the row is a record row.
bool WriteRowOrdinal(framework::SheetBinder& sheet, int row);

// The grids placed in a window's panels take the panel's whole width.
void WidenGrids(QWidget* window);

}  // namespace veltrane::contracts
