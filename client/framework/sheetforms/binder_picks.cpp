// The binder: the pick operations of the cell buttons and the contract lines.
#include "binder_internal.h"

#include <QApplication>
#include <QPointer>

#include "veltrane/core/helpers/errors.h"
#include "veltrane/core/helpers/fieldtext.h"
#include "veltrane/core/helpers/msgbox.h"
#include "veltrane/core/helpers/publicfun.h"
#include "veltrane/core/session/session.h"
#include "veltrane/core/helpers/sqltext.h"

#include <QRegularExpression>
#include <functional>
#include <vector>

namespace veltrane::framework {

using namespace detail;

namespace {

// The text of a field of the window's chosen record; empty when the window or field is missing.
QString pv(PickWindow* w, const QString& field, const QString& dataSet = QString()) {
    // A dataset that is closed or lacks the field does not end the search: the window's own value
    // of the same name is tried next. The record read is the dataset's current one, so multi-row
    // picks must locate their record before calling this.
    if (!w) return {};
    ClientDataSet* ds = w->DataSet(dataSet);
    Field* f = ds && ds->active() ? ds->findField(field) : nullptr;
    return f ? f->asString() : w->Value(field).toString();
}

// The numeric counterpart of pv, limited to the window's main dataset. A missing window gives 0,
// and so does a value that cannot be read as a number.
double pn(PickWindow* w, const QString& field) {
    if (!w) return 0;
    ClientDataSet* ds = w->DataSet();
    Field* f = ds && ds->active() ? ds->findField(field) : nullptr;
    return f ? f->asFloat() : w->Value(field).toDouble();
}

// The comparison is case-sensitive. The parts are read as UTF-8 because some callers pass Chinese
// keywords.
bool containsAny(const QString& text, std::initializer_list<const char*> parts) {
    for (const char* p : parts)
        if (text.contains(QString::fromUtf8(p))) return true;
    return false;
}

// Visits the nodes depth first, each node before its children.
template <typename F>
void walk(const std::vector<PickNode>& nodes, F&& fn) {
    // Multi-row picks write sheet rows from inside fn, so this visiting order is also the order of
    // the rows in the sheet.
    for (const PickNode& n : nodes) {
        fn(n);
        walk(n.children, fn);
    }
}

// Releases the window of a pick that frees it afterwards, also on failure.
struct FreeAfter {
    PickWindows& windows;
    QString cls;
    // An empty class name switches the release off, which lets runPick declare the guard for
    // windows that are kept as well. Declared before the window is opened, it covers the early
    // returns, a cancelled dialog and exceptions alike.
    ~FreeAfter() {
        if (!cls.isEmpty()) windows.Free(cls);
    }
};

}  // namespace

PickWindow* SheetBinder::OpenPick(const QString& className) { return Context.PickWindows().Open(className); }

// The note of the current cell is what ties a master cell to a pick: the pick methods compare it
// with keywords or search it for them. PickTarget must be set by then, which RunPickChain does
// when it is still null.
QString SheetBinder::CurrentNote() const {
    const TCellGA& ga = *PickTarget;
    return ga.getCellNote(ga.currentCol(), ga.currentRow(), ga.currentSheet());
}

// The record-row picks use this as their gate. With FieldRow 5 and LastRecordRow 9 it accepts rows
// 6 to 9 of the named column. A template without the column or without a field row is refused, so
// the pick does nothing there.
bool SheetBinder::InNamedColumn(const QString& name) const {
    const TCellGA& ga = *PickTarget;
    const int col = NameColumn(name);
    if (col <= 0 || ga.currentCol() != col) return false;
    const int row = ga.currentRow();
    return row > FieldRow && row <= LastRecordRow && FieldRow > 0;
}

// The last argument of WriteCellByMarker tells a number (1) from text (0), and the value is
// converted to match. With asNumber set, a text that is not a number is written as 0.
void SheetBinder::WriteRowCell(const QString& name, int row, const QVariant& value, bool asNumber) {
    PickTarget->WriteCellByMarker(name, row, asNumber ? QVariant(value.toDouble()) : QVariant(value.toString()), asNumber ? 1 : 0);
}

// The catalogue, control and plan picks know the material, not who supplies it (their ResID is the
// material's own code): a picked line takes the bill's supplier, when the bill names one.
void SheetBinder::WriteBillSupplier(int row) {
    int c = 0, r = 0;
    // A template without the supplier cell, or a bill whose supplier is still blank, leaves the
    // supplier columns of the row as they are instead of emptying them.
    if (!LocateName(QStringLiteral("M_CGComID"), &c, &r)) return;
    const QString id = GetNamedCellText(QStringLiteral("M_CGComID")).trimmed();
    if (id.isEmpty()) return;
    WriteRowCell(QStringLiteral("N_CGComID"), row, id);
    WriteRowCell(QStringLiteral("N_CGComName"), row, GetNamedCellText(QStringLiteral("M_CGComName")).trimmed());
}

namespace {
void setCurrentText(TCellGA& ga, const QString& text) { ga.setCellString(ga.currentCol(), ga.currentRow(), ga.currentSheet(), text); }
}  // namespace

// ------------------------------------------------------------------------------------------------
// the chain

void SheetBinder::RunPickChain(QPoint mouse) {
    // Each pick decides from the current cell whether it applies, and the results are not looked
    // at, so one click can run more than one: a note holding both "单位" and "部门" opens the
    // counterparty window and later the department window. A new pick must therefore have a
    // condition that stays false for the cells of the others.
    if (!PickTarget) PickTarget = &CellEx();
    // InNamedColumn compares the current row with LastRecordRow, so the end of the records has to
    // be located before the first pick asks.
    LocateRecordEnd();
    QWidget* view = CellEx().view();
    // Disabling the sheet while the pick runs moves the keyboard focus to the next control of the
    // window; the sheet takes it back afterwards, so that what the user types next reaches the cell
    // the pick wrote into instead of a check box or button of the window.
    QPointer<QWidget> focused = QApplication::focusWidget();
    // Read before the sheet is disabled, since disabling it moves the focus. A child of the view
    // counts too, for example an editor open inside a cell. It is false without a view, which is
    // why the lambda below may use view once this is true.
    const bool sheetFocused = view && focused && (focused == view || view->isAncestorOf(focused));
    if (view) view->setEnabled(false);
    // Runs after success and after failure, so an exception cannot leave the sheet disabled.
    // Enabling comes before setFocus because a disabled widget does not accept the focus. The
    // totals follow last, when the picks have written their values.
    auto done = [&] {
        if (view) view->setEnabled(true);
        if (sheetFocused && view->isVisible()) view->setFocus(Qt::OtherFocusReason);
        FillRecordTotals();
        CellEx().redraw();
    };
    try {
        // The date pick goes by the cell's type and not by its note, unlike the picks that follow.
        PickDate(mouse);
        PickProject();
        PickRowFacility();
        PickTeam();
        PickContract();
        PickRowContract();
        PickStoreRoom();
        PickCounterparty();
        PickFacility();
        PickRowCounterparty();
        PickPerson();
        PickClerk();
        PickCostID();
        PickRowCostItem();
        PickMaterial();
        PickSubProject();
        PickDictionaryText();
        PickOrganization();
        PickStage();
        PickRowStage();
        PickTaxPrice();
    } catch (...) {
        done();
        throw;
    }
    done();
}

// ------------------------------------------------------------------------------------------------
// the one-record picks: a description each, run by one function

namespace {

// Where a pick writes a value of the chosen record: "" the current cell, "<" the cell left of it
// (when there is one), ">n" the cell n columns right of it, "M_…" a named master cell, "N_…" the
// named column's cell in the current row.
// A Text is the field's text, a Number its number, a WindowNumber the window's own value as a number.
enum class PickValue { Text, Number, WindowNumber };
// One value to transfer: the target in the notation above, the source field, and how to read it.
// Text is the default, so numbers have to be asked for.
struct PickWrite {
    const char* to;
    const char* field;
    PickValue value = PickValue::Text;
};

// Describes a whole pick as data, so that a new one-record pick usually needs only a constant and
// a condition. The writes are carried out in the order in which they are listed.
struct PickSpec {
    const char* window;  // the pick window's class
    bool freeAfter;      // freed after the pick (otherwise kept for the next one)
    std::vector<PickWrite> writes;
    bool markChanged = true;        // the current row is marked changed afterwards
    const char* dataSet = nullptr;  // the window's dataset holding the record (its main one by default)
};

using PickStep = std::function<void(PickWindow& w, int& row)>;

// Opens the window, lets `before` prepare it, shows it; when the user chose a record, writes what
// the description says, runs `after` and marks the row. False when nothing was picked.
bool runPick(SheetBinder& b, const PickSpec& spec, const PickStep& before = {}, const PickStep& after = {}, const QString& window = {}) {
    // A window name passed by the caller replaces the one in the description while the writes stay
    // the same. PickSubProject uses this to offer another window for the same cells.
    const QString cls = window.isEmpty() ? QString::fromLatin1(spec.window) : window;
    FreeAfter free{b.Context.PickWindows(), spec.freeAfter ? cls : QString()};
    PickWindow* w = b.Context.PickWindows().Open(cls);
    if (!w) return false;
    if (before) {
        // The row goes to the preparing step as a copy, so a change made there is lost. The row
        // that counts is read again after the dialog closes.
        int current = b.PickTarget->currentRow();
        before(*w, current);
    }
    if (w->ShowModal() != kPickOk) return false;
    TCellGA& ga = *b.PickTarget;
    // Taken once and passed by reference to the final step. If that step moves it, the changed
    // mark goes to the new row.
    int row = ga.currentRow();
    const QString dataSet = spec.dataSet ? QString::fromLatin1(spec.dataSet) : QString();
    for (const PickWrite& p : spec.writes) {
        const QString field = QString::fromLatin1(p.field);
        // Text and Number look in the dataset first and then at the window. WindowNumber skips the
        // dataset, for windows that work out the value themselves, as the tax price pick needs.
        const QVariant value = p.value == PickValue::Text     ? QVariant(pv(w, field, dataSet))
                               : p.value == PickValue::Number ? QVariant(pn(w, field))
                                                              : QVariant(w->Value(field).toDouble());
        const QString to = QString::fromLatin1(p.to);
        if (to.isEmpty()) setCurrentText(ga, value.toString());
        else if (to == QLatin1String("<")) {
            // In the first column there is no cell to the left, so the value is dropped without an
            // error.
            if (ga.currentCol() > 1) ga.setCellString(ga.currentCol() - 1, ga.currentRow(), ga.currentSheet(), value.toString());
        } else if (to.startsWith(QLatin1Char('>'))) {
            // The offset counts from the current column: ">2" with the cursor in column 4 writes
            // to column 6. Numbers are stored as doubles so that formulas can calculate with them.
            const int col = ga.currentCol() + to.mid(1).toInt();
            if (p.value == PickValue::Text) ga.setCellString(col, row, ga.currentSheet(), value.toString());
            else ga.setCellDouble(col, row, ga.currentSheet(), value.toDouble());
        } else if (to.startsWith(QLatin1String("M_"))) b.SetNamedCell(to, value);
        else
            ga.WriteCellByMarker(to, row, p.value == PickValue::Text ? QVariant(value.toString()) : value,
                                 p.value == PickValue::Text ? 0 : 1);
    }
    // Runs after the listed writes and can therefore add to or replace them. PickProject and
    // PickRowCostItem fill the current cell here with a text that is not a single record field.
    if (after) after(*w, row);
    if (spec.markChanged) b.MarkRowChanged(row);
    return true;
}

// The record is taken from the window's "Detail" dataset and not from its main one.
const PickSpec kDictionaryText{"TFrmSysBaseInfo", true, {{"", "sName"}}, true, "Detail"};
const PickSpec kCounterparty{"TfrmCGComName",
                             true,
                             {{"", "CGComName"},
                              {"M_CGComID", "CGComID"},
                              {"M_tel", "tel"},
                              {"M_fax", "fax"},
                              {"M_sAddr", "addr"},
                              {"M_Artificialperson", "lxr"},
                              {"M_Shopcard", "zch"},
                              {"M_BankName", "BankName"},
                              {"M_BankID", "BankID"},
                              {"M_CountNO", "BankID"}}};
const PickSpec kOrganization{"TFrmSysComName", true, {{"", "ComName"}, {"M_ComID", "ComID"}}};
// Opens the same window and reads the same fields as the organization pick. Only the cell that
// receives the ID differs.
const PickSpec kDepartment{"TFrmSysComName", true, {{"", "ComName"}, {"M_DeptID", "ComID"}}};
const PickSpec kPerson{
    "TfrmComClerk",
    true,
    {{"", "ClerkName"}, {"M_SFID", "SFID"}, {"M_sex", "sex"}, {"M_tel", "tel"}, {"M_ADDR", "ADDR"}, {"M_ProjGroupName", "DeptName"}}};
// The window is kept after the pick, as for kRowCostItem, which uses the same class. The next pick
// can find it in the state in which it was left.
const PickSpec kCostID{"TfrmFinanceLogic", false, {{"", "CostID"}}};
// Fills master cells only, so the current row is not marked as changed.
const PickSpec kStoreRoom{"TFrmStoreRoomInfo", true, {{"M_StoreRoomName", "sName"}, {"M_StoreRoomID", "sID"}}, false};
const PickSpec kStage{"TFrmJDInfo", true, {{"M_UseAddr", "sName"}, {"M_JDMC", "sName"}, {"M_JDID", "JDID"}}, false};
const PickSpec kSubProject{"TFrmSubProjQD", true, {{"", "SubProjName"}, {"M_SubProjID", "SubProjID"}}};
// the bill item's quantity is its "工程量"
const PickSpec kSubProjIntoColumns{
    "TFrmSubProjQD", true, {{"", "SubProjName"}, {">1", "SubProjID"}, {">2", "TheUnit"}, {">3", "kzl", PickValue::Number}}};
// The project name is missing here on purpose of the code below: PickProject writes it from the
// window's own value after the ID is set.
const PickSpec kProject{"TfrmPickProj", false, {{"M_ProjID", "ProjID"}}};
const PickSpec kProjectAsCounterparty{"TfrmPickProj", false, {{"", "ProjName"}, {"M_CGComID", "ProjID"}}};
const PickSpec kFacility{"TfrmFacilityInfo", true, {{"M_FacilityID", "FacilityID"}, {"M_FacilityName", "sName"}}, false};
const PickSpec kCompanyTeam{
    "TfrmComGroupName", true, {{"", "ProjGroupName"}, {"M_GroupMgr", "GroupMgr"}, {"M_ProjGroupID", "ProjGroupID"}}, false};
// The row form of the team pick puts the ID into the cell left of the name, so the template must
// keep these two columns side by side in that order.
const PickSpec kCompanyTeamInRow{"TfrmComGroupName", true, {{"", "ProjGroupName"}, {"<", "ProjGroupID"}}, false};
const PickSpec kSubcontractTeam{"TfrmProjGroupName",
                                true,
                                {{"M_CGComID", "CGComID"},
                                 {"M_CGcomName", "CGcomName"},
                                 {"M_ProjGroupName", "ProjGroupName"},
                                 {"M_GroupMgr", "GroupMgr"},
                                 {"M_ProjGroupID", "ProjGroupID"}},
                                false};
const PickSpec kRowCounterparty{"TfrmCGComName", true, {{"N_CGComName", "CGComName"}, {"N_CGComID", "CGComID"}}};
const PickSpec kClerk{"TfrmComClerk", true, {{"N_ClerkName", "ClerkName"}, {"N_ClerkID", "ClerkID"}, {"N_userID", "ClerkID"}}};
const PickSpec kRowCostItem{
    "TfrmFinanceLogic",
    false,
    {{"N_CostID", "CostID"}, {"N_sLevel", "sLevel"}, {"N_OperLogic", "OperLogic"}, {"N_CtlMoney", "CtlMoney", PickValue::Number}}};
const PickSpec kRowFacility{
    "TfrmFacilityInfo", true, {{"N_FacilityID", "FacilityID"}, {"", "sName"}, {"N_TheType", "TheType"}, {"N_TheUnit", "TheUnit"}}};
const PickSpec kRowStage{"TFrmJDInfo", true, {{"N_JDID", "JDID"}, {"N_JDMC", "sName"}}};
// The price and tax are results held by the window itself, not fields of a record.
const PickSpec kTaxPrice{"TfrmCalPrice", false, {{"N_Price", "Price", PickValue::WindowNumber}, {"N_Tax", "Tax", PickValue::WindowNumber}}};
const PickSpec kResourceIntoRow{"TFrmResInput", true, {{"", "SName"}, {"<", "MaterialID"}}};
const PickSpec kPlanMaterial{"TFrmPickCtlMaterialPlan",
                             false,
                             {{"", "SName"},
                              {"N_MaterialID", "MaterialID"},
                              {"N_sID", "MaterialID"},
                              {"N_ResID", "ResID"},
                              {"N_theType", "theType"},
                              {"N_theUnit", "theUnit"}}};

}  // namespace

bool SheetBinder::PickDictionaryText() { return CurrentNote().contains(QStringLiteral("辅助信息")) && runPick(*this, kDictionaryText); }

bool SheetBinder::PickCounterparty() {
    const QString note = CurrentNote();
    if (!note.contains(QStringLiteral("CGComName")) && !note.contains(QStringLiteral("单位"))) return false;
    // The chosen ID is kept both in the session, where code beyond this form can read it, and in
    // the binder. Both are set before AfterPickCounterparty runs, so that step can rely on them.
    if (!runPick(*this, kCounterparty, {}, [this](PickWindow& w, int&) {
            const QString id = pv(&w, QStringLiteral("CGComID"));
            Session().CGComID = id;
            CounterpartyID = id;
        }))
        return false;
    AfterPickCounterparty();
    return true;
}

bool SheetBinder::PickOrganization() {
    const QString note = CurrentNote();
    bool any = false;
    // The whole note is compared here because a search for "ComName" would also hit "CGComName",
    // which belongs to the counterparty pick.
    if (note.compare(QStringLiteral("ComName"), Qt::CaseInsensitive) == 0 || note.contains(QStringLiteral("组织机构")))
        any = runPick(*this, kOrganization);
    // Tested independently of the first condition, so a note naming both runs both picks. runPick
    // stands left of the "or": the other way round, a successful first pick would keep the second
    // window from opening.
    if (note.contains(QStringLiteral("部门"))) any = runPick(*this, kDepartment) || any;
    return any;
}

bool SheetBinder::PickPerson() {
    return containsAny(CurrentNote(), {"Pick_Clerk", "人员", "ProjMgr", "lzy", "ysy", "ny", "zay", "lzfzr"}) && runPick(*this, kPerson);
}

bool SheetBinder::PickCostID() { return CurrentNote().contains(QStringLiteral("CostID")) && runPick(*this, kCostID); }

bool SheetBinder::PickStoreRoom() {
    const QString note = CurrentNote();
    return (note.contains(QStringLiteral("StoreRoomName")) || note.contains(QStringLiteral("库房"))) && runPick(*this, kStoreRoom);
}

bool SheetBinder::PickStage() {
    const QString note = CurrentNote();
    return (note.contains(QStringLiteral("JDMC")) || note.contains(QStringLiteral("阶段部位"))) && runPick(*this, kStage);
}

bool SheetBinder::PickSubProjIntoColumns() { return InNamedColumn(QStringLiteral("N_SubProjName")) && runPick(*this, kSubProjIntoColumns); }

bool SheetBinder::PickSubProject() {
    const QString note = CurrentNote();
    if (note != QLatin1String("SubProjName") && note != QStringLiteral("分部分项")) return false;
    // Only the window depends on IsAZ. The empty name in the other case makes runPick fall back to
    // the one in the description.
    return runPick(*this, kSubProject, {}, {}, Session().IsAZ ? QStringLiteral("TFrmSubProjQYDE") : QString());
}

bool SheetBinder::PickProject() {
    const QString note = CurrentNote();
    if (note != QLatin1String("ProjName") && note != QStringLiteral("工程名称")) return false;
    // The project's company and ID are remembered in the binder, and the current cell gets the
    // window's PickedProjName instead of a field of the record.
    return runPick(*this, kProject, {}, [this](PickWindow& w, int&) {
        OwnComID = pv(&w, QStringLiteral("ComID"));
        OwnProjID = pv(&w, QStringLiteral("ProjID"));
        setCurrentText(*PickTarget, w.Value(QStringLiteral("PickedProjName")).toString());
    });
}

bool SheetBinder::PickProjectAsCounterparty() {
    return CurrentNote() == QLatin1String("ProjNameNBDB") && runPick(*this, kProjectAsCounterparty);
}

bool SheetBinder::PickFacility() {
    // the register is made for the pick and freed after it
    const QString note = CurrentNote();
    return (note.contains(QStringLiteral("FacilityName")) || note.contains(QStringLiteral("作业设备"))) && runPick(*this, kFacility);
}

bool SheetBinder::PickTeam() {
    TCellGA& ga = *PickTarget;
    const QString note = CurrentNote();
    // The order of the tests decides which window opens: a note for a company team comes first,
    // then the row column, and the subcontract team last.
    if (note.contains(QStringLiteral("公司班组"))) return runPick(*this, kCompanyTeam);
    if (InNamedColumn(QStringLiteral("N_ComGroupName"))) return runPick(*this, kCompanyTeamInRow);
    bool act = note.contains(QStringLiteral("分包班组"));
    if (!act) {
        int c1 = 0, r1 = 0, c2 = 0, r2 = 0, s = 0;
        // Without a matching note, the cell still counts when it is the top left cell of the range
        // named M_ProjGroupName.
        act = ga.findRangeName(QStringLiteral("M_ProjGroupName"), &c1, &r1, &c2, &r2, &s) && ga.currentCol() == c1 && ga.currentRow() == r1;
    }
    return act && runPick(*this, kSubcontractTeam, {}, [this](PickWindow& w, int&) {
               CounterpartyID = pv(&w, QStringLiteral("CGComID"));
               TeamID = pv(&w, QStringLiteral("ProjGroupID"));
           });
}

// ------------------------------------------------------------------------------------------------
// picks with rules of their own

QString SheetBinder::ContractFilterPreset() const {
    // Starts from the session's filter, which remains when the caption holds none of the words.
    // The tests are not exclusive and the last match wins: "人工分包" first gives "劳务分包合同" and ends as
    // "工程分包合同". Moving a line therefore changes the result for captions with two keywords.
    QString filter = Session().ContractTypeFilter;
    const QString& c = Caption;
    if (c.contains(QStringLiteral("材料入库")) || c.contains(QStringLiteral("直进直出"))) filter = QStringLiteral("材料采购合同");
    if (c.contains(QStringLiteral("周材")) || c.contains(QStringLiteral("材料还租"))) filter = QStringLiteral("材料租赁合同");
    if (c.contains(QStringLiteral("人工")) || c.contains(QStringLiteral("班组")) || c.contains(QStringLiteral("清包")))
        filter = QStringLiteral("劳务分包合同");
    if (c.contains(QStringLiteral("分包"))) filter = QStringLiteral("工程分包合同");
    if (c.contains(QStringLiteral("机械")) || c.contains(QStringLiteral("设备"))) filter = QStringLiteral("设备租赁合同");
    return filter;
}

bool SheetBinder::PickContract() {
    const QString note = CurrentNote();
    // Has to be tested separately, because "主合同" also contains "合同" and would otherwise be taken
    // for an ordinary contract.
    const bool main = note.contains(QStringLiteral("主合同"));
    if (!main && !note.contains(QStringLiteral("ContractNO")) && !note.contains(QStringLiteral("合同"))) return false;
    PickWindow* w = OpenPick(QStringLiteral("TfrmPickContract"));
    if (!w) return false;
    // The contract window is not freed after the pick and other picks open it too, so a filter
    // left in it would narrow their lists. The guard clears it on cancel, on success and when an
    // error is raised below.
    struct ClearFilter {
        PickWindow* w;
        ~ClearFilter() { w->SetValue(QStringLiteral("Filter"), QString()); }
    } clear{w};
    w->SetValue(QStringLiteral("Filter"), main ? QStringLiteral("电梯安装合同") : ContractFilterPreset());
    const int result = w->ShowModal();
    // The user asked for no contract: the number and ID are emptied and the row is marked, so this
    // counts as a successful pick. AfterPickContract is not called, since there is no contract to
    // follow up.
    if (result == kPickCleared) {
        SetNamedCell(QStringLiteral("M_ContractNO"), QString());
        SetNamedCell(QStringLiteral("M_ContractID"), QString());
        MarkRowChanged(PickTarget->currentRow());
        return true;
    }
    if (result != kPickOk) return false;
    const QString contractId = pv(w, QStringLiteral("ContractID"));
    const QString com = pv(w, QStringLiteral("CGComID"));
    // A main contract fills its own pair of master cells, with a name such as "A-12-Tower" built
    // from number "A-12" and name "Tower". It leaves the session's counterparty alone, while the
    // ordinary branch replaces it.
    if (main) {
        SetNamedCell(QStringLiteral("M_MasterHTID"), contractId);
        SetNamedCell(QStringLiteral("M_MasterHTName"),
                     pv(w, QStringLiteral("ContractNO")) + QLatin1Char('-') + pv(w, QStringLiteral("ContractName")));
        // The template names the fields to fetch; only a plain list of field names reaches the SQL.
        const QString fields = GetNamedCellText(QStringLiteral("M_FldName")).trimmed();
        // Accepts a single star or names separated by commas: "sName, Price" passes, while "a b"
        // and "count(*)" raise the error below. Blanks around the commas are allowed.
        static const QRegularExpression list(QStringLiteral("^(\\*|[A-Za-z_][A-Za-z0-9_]*(\\s*,\\s*[A-Za-z_][A-Za-z0-9_]*)*)$"));
        ClientDataSet* detail = w->DataSet(QStringLiteral("ContractDetail"));
        // A template without a field list just skips the fetch. The contract cells written above
        // and the counterparty below do not depend on it.
        if (!fields.isEmpty() && detail) {
            if (!list.match(fields).hasMatch()) throw core::Error(QStringLiteral("字段列表不正确：") + fields);
            if (!Server) throw core::Error(QStringLiteral("没有连接服务器！"));
            Server->OpenQuery(*detail,
                              QStringLiteral("select ") + fields + QStringLiteral("   from ") + QStringLiteral("doc001 where ContractID=") +
                                  core::QuotedStr(contractId),
                              QueryMode::Load);
            // Hands the fetched record to the master cells, after the contract's ID and name are
            // already in place.
            ShowMasterCells(*detail);
        }
        CounterpartyID = com;
    } else {
        setCurrentText(*PickTarget, pv(w, QStringLiteral("ContractNO")));
        SetNamedCell(QStringLiteral("M_ContractID"), contractId);
        SetNamedCell(QStringLiteral("M_ContractName"), pv(w, QStringLiteral("ContractName")));
        SetNamedCell(QStringLiteral("M_CGComID"), com);
        SetNamedCell(QStringLiteral("M_CGComName"), pv(w, QStringLiteral("CGComName")));
        Session().CGComID = com;
        CounterpartyID = com;
    }
    MarkRowChanged(PickTarget->currentRow());
    AfterPickContract();
    return true;
}

bool SheetBinder::PickDate(QPoint mouse) {
    TCellGA& ga = *PickTarget;
    const int col = ga.currentCol(), row = ga.currentRow(), s = ga.currentSheet();
    // Decided before any window is opened, so a click on another type of cell costs nothing.
    if (ga.getCellType(col, row, s) != sheet::kTypeDate) return false;
    const QString cls = QStringLiteral("TFrmPickDate");
    FreeAfter free{Context.PickWindows(), cls};
    PickWindow* w = OpenPick(cls);
    if (!w) return false;
    const int width = w->Value(QStringLiteral("Width")).toInt();
    // Places the window so that its right edge lies 20 pixels right of the mouse: x 500 and width
    // 200 give left 320. Near the left border the result is held at 0, so x 50 does not push the
    // window off the screen.
    w->SetValue(QStringLiteral("Left"), std::max(0, mouse.x() - width + 20));
    w->SetValue(QStringLiteral("Top"), mouse.y() + 15);
    double v = 0;
    // Only a number later than 1900-01-01 is passed to the window. For an empty cell, a text or a
    // small number the window keeps the date it has by itself.
    if (cellHoldsNumber(ga, col, row, s, &v) && v > sheet::dateToNumber(1900, 1, 1))
        w->SetValue(QStringLiteral("Date"), numberToDateTime(v).date());
    if (w->ShowModal() != kPickOk) return false;
    const QDate date = w->Value(QStringLiteral("Date")).toDate();
    if (!date.isValid()) return false;
    // Stores the day alone as a number, so a time of day that the cell held before is gone.
    ga.setCellDouble(col, row, s, sheet::dateToNumber(date.year(), date.month(), date.day()));
    LocateRecordEnd();
    // A date outside the records is taken as the date of the bill, and its year and month are
    // copied to the master cells. A date in a record row leaves them alone. The record end is
    // located just before, so that this test uses the current area.
    if (!InRecordArea(row)) {
        SetNamedCell(QStringLiteral("M_JSYear"), date.year());
        SetNamedCell(QStringLiteral("M_JSMonth"), date.month());
    }
    MarkRowChanged(row);
    ga.moveToCell(col, row);
    return true;
}

bool SheetBinder::PickRowContract() {
    if (!InNamedColumn(QStringLiteral("N_ContractNO"))) return false;
    PickWindow* w = OpenPick(QStringLiteral("TfrmPickContract"));
    if (!w) return false;
    // Guards the shared contract window in the same way as in PickContract. It is needed although
    // the filter is set for some captions only, and clearing an empty filter changes nothing.
    struct ClearFilter {
        PickWindow* w;
        ~ClearFilter() { w->SetValue(QStringLiteral("Filter"), QString()); }
    } clear{w};
    if (Caption.contains(QStringLiteral("维保"))) w->SetValue(QStringLiteral("Filter"), QStringLiteral("电梯维保合同"));
    const int result = w->ShowModal();
    const int row = PickTarget->currentRow();
    if (result == kPickCleared) {
        WriteRowCell(QStringLiteral("N_ContractNO"), row, QString());
        WriteRowCell(QStringLiteral("N_ContractID"), row, QString());
        MarkRowChanged(row);
        return true;
    }
    if (result != kPickOk) return false;
    // The record's field names and the sheet's column names differ only by the "N_" prefix, so one
    // list serves both. A further column needs just its field name here.
    for (const char* f : {"ContractNO", "ContractID", "ContractName", "CGComID", "CGComName"})
        WriteRowCell(QStringLiteral("N_") + QLatin1String(f), row, pv(w, QLatin1String(f)));
    MarkRowChanged(row);
    return true;
}

// ------------------------------------------------------------------------------------------------
// record-row picks

bool SheetBinder::PickRowCounterparty() {
    return InNamedColumn(QStringLiteral("N_CGComName")) &&
           runPick(
               *this, kRowCounterparty, [](PickWindow& w, int&) { w.SetValue(QStringLiteral("ChooseVisible"), true); },
               [this](PickWindow&, int& row) { AfterPickRowCounterparty(row); });
}

bool SheetBinder::PickClerk() { return InNamedColumn(QStringLiteral("N_ClerkName")) && runPick(*this, kClerk); }

bool SheetBinder::PickRowCostItem() {
    // The current cell shows ID and name joined without a separator: "01" and "Labour" give
    // "01Labour". The ID alone goes to N_CostID through the description.
    return InNamedColumn(QStringLiteral("N_CostName")) && runPick(*this, kRowCostItem, {}, [this](PickWindow& w, int&) {
               setCurrentText(*PickTarget, pv(&w, QStringLiteral("CostID")) + pv(&w, QStringLiteral("CostName")));
           });
}

bool SheetBinder::PickRowFacility() { return InNamedColumn(QStringLiteral("N_FacilityName")) && runPick(*this, kRowFacility); }

bool SheetBinder::PickRowStage() { return InNamedColumn(QStringLiteral("N_JDMC")) && runPick(*this, kRowStage); }

bool SheetBinder::PickTaxPrice() { return InNamedColumn(QStringLiteral("N_Price")) && runPick(*this, kTaxPrice); }

bool SheetBinder::PickResourceIntoRow() { return InNamedColumn(QStringLiteral("N_mlmc")) && runPick(*this, kResourceIntoRow); }

bool SheetBinder::PickPlanMaterial() {
    return InNamedColumn(QStringLiteral("N_MaterialName")) && runPick(*this, kPlanMaterial, {}, [this](PickWindow& w, int& row) {
               TCellGA& ga = *PickTarget;
               // These two numbers go by position and not by name: with the material name in
               // column 4 they land in columns 9 and 10. Inserting a column between them in a
               // template would misplace them.
               ga.setCellDouble(ga.currentCol() + 5, row, ga.currentSheet(), pn(&w, QStringLiteral("kzl")));
               ga.setCellDouble(ga.currentCol() + 6, row, ga.currentSheet(), pn(&w, QStringLiteral("cgxj")));
               // The supplier is written before AfterPickMaterial, so the follow-up sees the
               // complete row.
               WriteBillSupplier(row);
               AfterPickMaterial(row);
           });
}

// ------------------------------------------------------------------------------------------------
// picks of several rows

namespace {

// The rows of a multi-row pick: each written record is marked changed and the next record goes
// into a new row inserted below it; the row left over after the last record is removed again
// when nothing was written into it.
struct RowFiller {
    SheetBinder& b;
    int row;
    // Without growing, next() steps on to rows that already exist, and room() has to be asked
    // before each write.
    bool grow = true;  // insert the next row (a frozen template writes into existing rows only)
    int written = 0;

    // A growing filler always has room because it makes its own. A fixed one stops after the last
    // record row: with LastRecordRow 12 and a start in row 10 it takes three records and refuses
    // the fourth.
    bool room() const { return grow || row <= b.LastRecordRow; }
    void next() {
        // The finished row is marked before the counter moves on. Starting in row 7, three records
        // fill rows 7, 8 and 9, and row 10 has been inserted for a fourth that does not come.
        b.MarkRowChanged(row);
        ++written;
        ++row;
        if (grow) b.InsertRecordRow(row);
    }
    void finish() {
        // When nothing was written no row was inserted, so there is none to take back, and the row
        // the user started from stays.
        if (!grow || written == 0) return;
        TCellGA& ga = b.CellEx();
        // The second column decides whether the spare row is empty. A row with text there is kept,
        // for example when a template fills it on insertion. After a deletion the record end has
        // moved and is located again.
        if (ga.getCellString(2, row, 0).isEmpty()) {
            ga.deleteRows(row, 1, b.ActiveSheet);
            b.LocateRecordEnd();
        }
    }
};

// Accepts a ticked node on any level. The callers then look its key up in the dataset, and a node
// without a record, such as a plain group, is passed over.
bool ticked(const PickNode& n) { return n.imageIndex == 1; }
// For trees in which only the end nodes stand for materials. A ticked group is not written as a
// row of its own.
bool tickedLeaf(const PickNode& n) { return n.imageIndex == 1 && n.children.empty(); }

}  // namespace

bool SheetBinder::PickMaterial() {
    if (!InNamedColumn(QStringLiteral("N_MaterialName"))) return false;
    const core::TGVar& g = Session();
    if (g.IsAZ || g.chkclglht) {
        if (PickWindow* w = OpenPick(QStringLiteral("TFrmPickCtlMaterial")))
            w->SetValue(QStringLiteral("Table"), QStringLiteral("Ctl0011"));
        if (g.TypeCode.isEmpty()) return false;
        if (g.TypeCode.trimmed().toDouble() < 3) return PickCtlMaterialRows();
    }
    return PickDirectoryMaterials();
}

bool SheetBinder::PickCtlMaterialRows() {
    // Asked again although PickMaterial has already checked it, so the method also holds when it
    // is called directly.
    if (!InNamedColumn(QStringLiteral("N_MaterialName"))) return false;
    PickWindow* w = OpenPick(QStringLiteral("TFrmPickCtlMaterial"));
    if (!w || w->ShowModal() != kPickOk) return false;
    ClientDataSet* ds = w->DataSet();
    const int col = PickTarget->currentCol();
    RowFiller rows{*this, PickTarget->currentRow()};
    walk(w->Nodes(), [&](const PickNode& n) {
        if (!tickedLeaf(n)) return;
        const int r = rows.row;
        const int s = PickTarget->currentSheet();
        if (!n.text(5).isEmpty()) PickTarget->setCellDouble(col + 5, r, s, n.text(5).toDouble());
        if (!n.text(7).isEmpty()) PickTarget->setCellDouble(col + 6, r, s, n.text(7).toDouble());
        // Makes the node's record the current one, which pv reads in the lines below. Without it
        // they would repeat the values of whichever record was current before. A material that is
        // not found uses up no row.
        if (!ds || !ds->locate(QStringLiteral("MaterialID"), n.text(1))) return;
        PickTarget->setCellString(col, r, s, pv(w, QStringLiteral("SName")));
        WriteRowCell(QStringLiteral("N_MaterialID"), r, n.text(1));
        WriteRowCell(QStringLiteral("N_sID"), r, n.text(1));
        WriteRowCell(QStringLiteral("N_ResID"), r, pv(w, QStringLiteral("ResID")));
        WriteRowCell(QStringLiteral("N_theType"), r, pv(w, QStringLiteral("theType")));
        WriteRowCell(QStringLiteral("N_theUnit"), r, pv(w, QStringLiteral("theUnit")));
        // The ResID written above is not the supplier here, so the supplier comes from the bill.
        WriteBillSupplier(r);
        // The follow-up must run before next(), which moves the filler on to another row.
        AfterPickMaterial(rows.row);
        rows.next();
    });
    rows.finish();
    return rows.written > 0;
}

bool SheetBinder::PickStockMaterial() {
    if (!InNamedColumn(QStringLiteral("N_MaterialName"))) return false;
    PickWindow* w = OpenPick(QStringLiteral("TFrmPickCtlMaterialKCL"));
    if (!w || w->ShowModal() != kPickOk) return false;
    ClientDataSet* ds = w->DataSet();
    const int col = PickTarget->currentCol();
    RowFiller rows{*this, PickTarget->currentRow()};
    walk(w->Nodes(), [&](const PickNode& n) {
        if (!tickedLeaf(n)) return;
        const int r = rows.row;
        const QString total = n.text(6).trimmed();
        // Empty texts of the node are skipped, so the quantity and price cells are not overwritten
        // with 0.
        if (!total.isEmpty()) WriteRowCell(QStringLiteral("N_Total"), r, total.toDouble(), true);
        if (!n.text(7).trimmed().isEmpty()) {
            // One price goes into two columns. A template that lacks either name depends on how
            // WriteCellByMarker treats it.
            WriteRowCell(QStringLiteral("N_Price"), r, n.text(7).trimmed().toDouble(), true);
            WriteRowCell(QStringLiteral("N_xsdj"), r, n.text(7).trimmed().toDouble(), true);
        }
        // The search needs both keys, because one material can be in stock under several ResID
        // values, each with its own quantity and price.
        if (!ds || !ds->locate(QStringLiteral("MaterialID;ResID"), {n.text(1), n.text(8).trimmed()})) return;
        PickTarget->setCellString(col, r, PickTarget->currentSheet(), pv(w, QStringLiteral("SName")));
        WriteRowCell(QStringLiteral("N_MaterialID"), r, pv(w, QStringLiteral("MaterialID")));
        WriteRowCell(QStringLiteral("N_sID"), r, pv(w, QStringLiteral("MaterialID")));
        WriteRowCell(QStringLiteral("N_ResID"), r, pv(w, QStringLiteral("ResID")));
        // In stock picks the ResID does name the supplier, so it fills the supplier column
        // directly and WriteBillSupplier is not called.
        WriteRowCell(QStringLiteral("N_CGComID"), r, pv(w, QStringLiteral("ResID")));
        WriteRowCell(QStringLiteral("N_theType"), r, pv(w, QStringLiteral("theType")));
        WriteRowCell(QStringLiteral("N_theUnit"), r, pv(w, QStringLiteral("theUnit")));
        WriteRowCell(QStringLiteral("N_sjl"), r, pn(w, QStringLiteral("sjl")), true);
        AfterPickMaterial(rows.row);
        rows.next();
    });
    rows.finish();
    return rows.written > 0;
}

bool SheetBinder::PickDirectoryMaterials() {
    if (!InNamedColumn(QStringLiteral("N_MaterialName"))) return false;
    const QString cls = QStringLiteral("TFrmMaterialInfo");
    FreeAfter free{Context.PickWindows(), cls};
    PickWindow* w = OpenPick(cls);
    if (!w) return false;
    // The pick works on ticked tree nodes, so the tree is shown and the grid hidden before the
    // dialog opens.
    w->SetValue(QStringLiteral("TreeVisible"), true);
    w->SetValue(QStringLiteral("GridVisible"), false);
    if (w->ShowModal() != kPickOk) return false;
    ClientDataSet* ds = w->DataSet();
    const int col = PickTarget->currentCol();
    RowFiller rows{*this, PickTarget->currentRow()};
    // A template that may not be edited gets no new rows. The records then overwrite the existing
    // rows from the current one downwards, and those beyond the last row are left out.
    rows.grow = TemplateEditable;
    walk(w->Nodes(), [&](const PickNode& n) {
        // The room test has to come before the writes. The walk itself cannot be stopped, so the
        // remaining nodes are visited and skipped.
        if (!ticked(n) || !rows.room()) return;
        if (!ds || !ds->locate(QStringLiteral("MaterialID"), n.text(2))) return;
        const int r = rows.row;
        WriteRowCell(QStringLiteral("N_mlbh"), r, pv(w, QStringLiteral("ParentID")));
        WriteRowCell(QStringLiteral("N_mlmc"), r, pv(w, QStringLiteral("DirName")));
        PickTarget->setCellString(col, r, PickTarget->currentSheet(), pv(w, QStringLiteral("SName")));
        WriteRowCell(QStringLiteral("N_MaterialID"), r, pv(w, QStringLiteral("MaterialID")));
        WriteRowCell(QStringLiteral("N_sID"), r, pv(w, QStringLiteral("MaterialID")));
        WriteRowCell(QStringLiteral("N_ResID"), r, pv(w, QStringLiteral("ResID")));
        WriteBillSupplier(r);
        WriteRowCell(QStringLiteral("N_theType"), r, pv(w, QStringLiteral("theType")));
        WriteRowCell(QStringLiteral("N_theUnit"), r, pv(w, QStringLiteral("theUnit")));
        WriteRowCell(QStringLiteral("N_Price"), r, pn(w, QStringLiteral("Price")), true);
        AfterPickMaterial(rows.row);
        rows.next();
    });
    rows.finish();
    return rows.written > 0;
}

// Holds what the two resource picks share: opening the tree, finding the records, advancing the
// rows and the follow-up. The callback only fills the cells of one row and can rely on the
// window's dataset standing on the right record.
bool SheetBinder::PickTickedResources(const std::function<void(PickWindow& w, int col, int row)>& write) {
    if (!InNamedColumn(QStringLiteral("N_SubProjName"))) return false;
    const QString cls = QStringLiteral("TFrmMaterialInfo");
    FreeAfter free{Context.PickWindows(), cls};
    Store().SetTypeCode(QStringLiteral("1"));
    PickWindow* w = OpenPick(cls);
    if (!w) return false;
    w->SetValue(QStringLiteral("TreeVisible"), true);
    w->SetValue(QStringLiteral("GridVisible"), false);
    if (w->ShowModal() != kPickOk) return false;
    ClientDataSet* ds = w->DataSet();
    const int col = PickTarget->currentCol();
    RowFiller rows{*this, PickTarget->currentRow()};
    rows.grow = TemplateEditable;
    walk(w->Nodes(), [&](const PickNode& n) {
        if (!ticked(n) || !rows.room()) return;
        if (!ds || !ds->locate(QStringLiteral("MaterialID"), n.text(2))) return;
        // Gets the filler's current row, not the sheet's current one, which does not follow along
        // as rows are added.
        write(*w, col, rows.row);
        AfterPickMaterial(rows.row);
        rows.next();
    });
    rows.finish();
    return rows.written > 0;
}

bool SheetBinder::PickResourcesAsSubProj() {
    // Writes the resource into the columns by name, with the material's ID in the column of the
    // bill item's ID.
    return PickTickedResources([this](PickWindow& w, int col, int r) {
        PickTarget->setCellString(col, r, PickTarget->currentSheet(), pv(&w, QStringLiteral("SName")));
        WriteRowCell(QStringLiteral("N_subprojid"), r, pv(&w, QStringLiteral("MaterialID")));
        WriteRowCell(QStringLiteral("N_theType"), r, pv(&w, QStringLiteral("theType")));
        WriteRowCell(QStringLiteral("N_theUnit"), r, pv(&w, QStringLiteral("theUnit")));
    });
}

bool SheetBinder::PickResourcesIntoColumns() {
    // Writes by position instead: name, ID and unit go into three neighbouring columns starting at
    // the current one, so a template needs no names for the last two.
    return PickTickedResources([this](PickWindow& w, int col, int r) {
        const int s = PickTarget->currentSheet();
        PickTarget->setCellString(col, r, s, pv(&w, QStringLiteral("SName")));
        PickTarget->setCellString(col + 1, r, s, pv(&w, QStringLiteral("MaterialID")));
        PickTarget->setCellString(col + 2, r, s, pv(&w, QStringLiteral("theUnit")));
    });
}

bool SheetBinder::PickSubProjRows(int exceptRow) {
    // The caller can exclude one row from the pick. The column test comes first, so outside the
    // column exceptRow has no influence.
    if (!InNamedColumn(QStringLiteral("N_SubProjName")) || PickTarget->currentRow() == exceptRow) return false;
    const QString cls = QStringLiteral("TFrmSubProjQD");
    FreeAfter free{Context.PickWindows(), cls};
    PickWindow* w = OpenPick(cls);
    if (!w || w->ShowModal() != kPickOk) return false;
    ClientDataSet* ds = w->DataSet();
    const int col = PickTarget->currentCol();
    RowFiller rows{*this, PickTarget->currentRow()};
    walk(w->Nodes(), [&](const PickNode& n) {
        if (!ticked(n)) return;
        if (!ds || !ds->locate(QStringLiteral("SubProjID"), n.text(3))) return;
        const int r = rows.row;
        WriteRowCell(QStringLiteral("N_SubProjID"), r, pv(w, QStringLiteral("SubProjID")));
        PickTarget->setCellString(col, r, PickTarget->currentSheet(), pv(w, QStringLiteral("SubProjName")));
        const QString unit = pv(w, QStringLiteral("TheUnit"));
        // A record without a unit leaves the unit already in the row, since writing the blank
        // would erase it.
        if (!unit.trimmed().isEmpty()) WriteRowCell(QStringLiteral("N_TheUnit"), r, unit);
        rows.next();
    });
    rows.finish();
    PickTarget->redraw();
    return rows.written > 0;
}

bool SheetBinder::PickSubProjItems() {
    if (!InNamedColumn(QStringLiteral("N_SubProjName"))) return false;
    const QString cls = QStringLiteral("TFrmSubProjQYDE");
    FreeAfter free{Context.PickWindows(), cls};
    // Must be asked before OpenPick, after which the window would exist in either case. Only a
    // newly made window gets the bill's project and runs its query. One that was already there is
    // shown with the data it holds.
    const bool existed = Context.PickWindows().Exists(cls);
    PickWindow* w = OpenPick(cls);
    if (!w) return false;
    if (!existed) {
        w->SetValue(QStringLiteral("ProjID"), GetNamedCellText(QStringLiteral("M_ProjID")));
        w->Run(QStringLiteral("Query"));
    }
    if (w->ShowModal() != kPickOk) return false;
    ClientDataSet* ds = w->DataSet();
    const int col = PickTarget->currentCol();
    RowFiller rows{*this, PickTarget->currentRow()};
    walk(w->Nodes(), [&](const PickNode& n) {
        if (!ticked(n)) return;
        // The fourth text of the node, counted from 0, is the key of its record. It is looked up
        // before the first write, so a node without a record leaves the row untouched.
        if (!ds || !ds->locate(QStringLiteral("SubProjID"), n.text(3))) return;
        const int r = rows.row;
        WriteRowCell(QStringLiteral("N_SubProjID"), r, pv(w, QStringLiteral("SubProjID")));
        PickTarget->setCellString(col, r, PickTarget->currentSheet(), pv(w, QStringLiteral("SubProjName")));
        const QString unit = pv(w, QStringLiteral("TheUnit"));
        if (!unit.trimmed().isEmpty()) WriteRowCell(QStringLiteral("N_TheUnit"), r, unit);
        WriteRowCell(QStringLiteral("N_Price"), r, pn(w, QStringLiteral("ysj")), true);
        WriteRowCell(QStringLiteral("N_rgdj"), r, pn(w, QStringLiteral("rgdj")), true);
        WriteRowCell(QStringLiteral("N_cldj"), r, pn(w, QStringLiteral("cldj")), true);
        WriteRowCell(QStringLiteral("N_declj"), r, pn(w, QStringLiteral("declj")), true);
        WriteRowCell(QStringLiteral("N_jxdj"), r, pn(w, QStringLiteral("jxdj")), true);
        // The same quantity fills two columns, N_gcl and N_kzl, which can be changed separately in
        // the sheet afterwards.
        WriteRowCell(QStringLiteral("N_gcl"), r, pn(w, QStringLiteral("ysl")), true);
        WriteRowCell(QStringLiteral("N_kzl"), r, pn(w, QStringLiteral("ysl")), true);
        WriteRowCell(QStringLiteral("N_ljwcl"), r, pn(w, QStringLiteral("wcl")), true);
        WriteRowCell(QStringLiteral("N_OldMachid"), r, pv(w, QStringLiteral("MachID")));
        rows.next();
    });
    // Takes back the spare row before the redraw, so that it does not appear on the screen for a
    // moment.
    rows.finish();
    PickTarget->redraw();
    return rows.written > 0;
}

void SheetBinder::LoadContractLines() {
    // Opens the contract window without showing it and uses the record it stands on. This relies
    // on an earlier contract pick: that window is kept and not freed, so its last choice can still
    // be read here.
    PickWindow* w = OpenPick(QStringLiteral("TfrmPickContract"));
    if (!w) return;
    ClientDataSet* lines = w->DataSet(QStringLiteral("ContractDetail"));
    if (!lines) return;
    // Raised before the query, since the lines can come only from the server. A missing window or
    // dataset, in contrast, ends the method silently.
    if (!Server) throw core::Error(QStringLiteral("没有连接服务器！"));
    Server->OpenQuery(*lines,
                      QStringLiteral("select sID,sName,TheType,TheUnit,Price,Total from Doc0011 where  ContractID=") +
                          core::QuotedStr(pv(w, QStringLiteral("ContractID"))),
                      QueryMode::Retry);
    // The lines are shown as inserted records, because they are new to this bill although they
    // exist in the contract. A contract without lines leaves the rows of the sheet as they are.
    if (!lines->isEmpty()) ShowDetailRows(*lines, kStateInsert);
}

}  // namespace veltrane::framework
