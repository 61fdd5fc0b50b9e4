/*
 * Holds the helpers the contract windows share: SQL conditions, checks that refuse a save, dataset
 * opening, grid layout and cell sheet set-up. The one state kept between calls is a list of
 * project box readers, registered per owner, which decides how wide ContractOpenCondition
 * searches. The refusing helpers show a message and abort, so callers need no result to test.
 * Conditions are returned as text fragments for the caller's statement.
 */
#include "contract_common.h"

#include "veltrane/core/session/session.h"
#include "veltrane/core/helpers/errors.h"
#include "veltrane/core/helpers/sqltext.h"
#include "veltrane/core/mainwindow/windowhelpers.h"
#include "veltrane/core/session/runvars.h"
#include "veltrane/os/gbk.h"
#include "veltrane/sheet/tcellga.h"

#include <QAbstractItemView>
#include <QGridLayout>

#include <algorithm>
#include <cmath>

namespace veltrane::contracts {

namespace {
std::vector<std::pair<const void*, std::function<QString()>>>& listBoxes() {
    // Kept in order of registration; ContractListProjectBox reads the first entry.
    static std::vector<std::pair<const void*, std::function<QString()>>> boxes;
    return boxes;
}
}  // namespace

void SetContractListProjectBox(const void* owner, std::function<QString()> box) {
    auto& boxes = listBoxes();
    // The owner's earlier entry goes first, so an owner has at most one and registering again
    // moves it to the end. An empty function merely unregisters; an owner must do so before what
    // its reader uses is gone.
    boxes.erase(std::remove_if(boxes.begin(), boxes.end(), [owner](const auto& b) { return b.first == owner; }), boxes.end());
    if (box) boxes.emplace_back(owner, std::move(box));
}

std::optional<QString> ContractListProjectBox() {
    const auto& boxes = listBoxes();
    // No registered list gives nullopt, a blank box gives an empty string. ContractOpenCondition
    // treats the two differently.
    if (boxes.empty()) return std::nullopt;
    return boxes.front().second().trimmed();
}

QString ContractOpenCondition(const core::TGVar& session, CompanyScope scope, const QString& contractType, bool pendingWidens) {
    using core::QuotedLike;
    using core::QuotedStr;
    const core::TGVar& g = session;
    QString condition;
    const std::optional<QString> box = ContractListProjectBox();
    // A blank project box means the whole company. With text in the box, or no list registered,
    // the session's project decides, not the box's text; project 0102 then also takes in 010203.
    if (box && box->isEmpty()) {
        if (scope == CompanyScope::UserOrCurrent)
            condition = QStringLiteral(" (comid like ") + QuotedStr(g.UserComID + QLatin1Char('%')) + QStringLiteral(" or comid like ") +
                        QuotedStr(g.ComID + QLatin1Char('%')) + QLatin1Char(')');
        else condition = QStringLiteral(" comid like ") + QuotedStr(g.UserComID + QLatin1Char('%'));
    } else {
        condition = QStringLiteral("  ProjID like ") + QuotedStr(g.GetProjID() + QLatin1Char('%')) + QStringLiteral("  ");
    }
    condition += QStringLiteral(" and ContractType=") + QuotedStr(contractType) + QLatin1Char(' ');
    // "and" binds tighter than "or", so the session's contract matches even when its project or
    // type differs from the conditions before it.
    if (pendingWidens && !g.ContractID.isEmpty()) condition += QStringLiteral(" or ContractID=") + QuotedStr(g.ContractID);
    return condition;
}

// Rounds instead of truncating, because 19.99 * 100 lands just under 1999 in binary and would lose
// a cent.
long long Cents(double amount) { return std::llround(amount * 100.0); }

// Compares whole cents: 0.10 is too small, 0.11 passes, and zero or negative amounts are too small
// as well.
bool AmountTooSmall(double amount) { return Cents(amount) <= 10; }

QString SessionProjectName(const core::SessionStore& session, const QString& projId) {
    core::SessionBackend* backend = session.Backend();
    if (!backend) return QString();
    dataset::ClientDataSet& projects = backend->SysProjName();
    // A lookup needs an open dataset; without one, or without a backend, the name is simply empty.
    if (!projects.active()) return QString();
    return projects.lookup(QStringLiteral("ProjID"), {projId}, QStringLiteral("ProjName")).toString();
}

void OpenSql(dataset::ClientDataSet& ds, const QString& sql) {
    // Closed first, so that the new text takes effect with the open.
    ds.close();
    ds.setCommandText(sql);
    ds.open();
}

QStringList VisibleCompanyNames(const core::TGVar& session, dataset::ClientDataSet& names) {
    // The caller's dataset is reused for the query and stays open, standing past its last row.
    OpenSql(names, QStringLiteral("select ComName from base001 where ") + session.GetComFilter() +
                       QStringLiteral(" order by IDX ,comid Desc,ComName Desc"));
    QStringList items;
    for (names.first(); !names.eof(); names.next()) items << names.fieldByName(QStringLiteral("ComName")).asString();
    return items;
}

void AddDateRangeAndPaging(framework::ControlSet& c, const QString& panel) {
    using K = framework::ControlKind;
    // ListBoxConditions reads chk3, medtBegin and medtEnd by these names, so they must change
    // together.
    c.add(QStringLiteral("chk3"), K::Check, panel, QStringLiteral("日期从"));
    c.add(QStringLiteral("medtBegin"), K::Date, panel, QStringLiteral("从"));
    c.add(QStringLiteral("medtEnd"), K::Date, panel, QStringLiteral("到"));
    c.add(QStringLiteral("chk2"), K::Check, panel, QStringLiteral("日期排序"));
    for (const char* name : {"EdtPageSize", "EdtPage", "BtnPirPage", "BtnNextPage", "lblTotal", "btnQryEx", "BtnClearQryInfo"})
        c.setVisible(QString::fromLatin1(name), true);
}

void PickProjectInto(framework::TFrmAncestor& form, const QString& idBox, const QString& nameBox) {
    if (!form.Env.pick) return;
    const auto picked = form.Env.pick(QStringLiteral("TfrmPickProj"), {QStringLiteral("ProjName"), QStringLiteral("ProjID")});
    // A cancelled pick leaves both boxes as they were. Value 0 is the name and 1 the ID, as
    // requested above.
    if (!picked) return;
    form.Controls.setText(nameBox, picked->value(0));
    form.Controls.setText(idBox, picked->value(1));
}

void RefuseSmallAmount(const framework::TFrmAncestor& form, const dataset::Field& amount) {
    if (!AmountTooSmall(amount.asFloat())) return;
    form.WarnMsgTo(kAmountTooSmall);
    core::Abort();
}

void RefuseRepeatedNumber(const framework::TFrmAncestor& form, const framework::ServerFacade& server, const QString& table,
                          const QString& number, const QString& contractId) {
    // A contract without a number is not checked, so several may have none.
    if (number.isEmpty()) return;
    // The company prefix also covers sub-companies. Excluding the contract's own ID lets it be
    // saved again under its unchanged number.
    const QString found = server.lookupText(QStringLiteral("select ContractNO from ") + table + QStringLiteral(" where comid like ") +
                                            core::QuotedStr(form.GetComID() + QLatin1Char('%')) + QStringLiteral(" and ContractNO=") +
                                            core::QuotedStr(number) + QStringLiteral(" and ContractID<>") + core::QuotedStr(contractId));
    if (found.isEmpty()) return;
    form.WarnMsgTo(QStringLiteral("合同编号重复，请检查！"));
    core::Abort();
}

void DefaultSignDate(const framework::ServerFacade& server, dataset::ClientDataSet& ds) {
    dataset::Field& signDate = ds.fieldByName(QStringLiteral("SignDate"));
    // A date already entered is kept; the default is the server's day, not the workstation's
    // clock.
    if (signDate.isNull() || signDate.asString().isEmpty())
        signDate.setAsString(server.serverTime().date().toString(QStringLiteral("yyyy-MM-dd")));
}

void OpenQuietly(dataset::ClientDataSet& ds, const QString& sql) {
    ds.disableControls();
    // The destructor enables the controls again even when the open throws; otherwise the bound
    // grids would stay frozen.
    struct Enable {
        dataset::ClientDataSet& d;
        ~Enable() { d.enableControls(); }
    } enable{ds};
    OpenSql(ds, sql);
}

bool PositiveNumber(const QString& text) {
    bool ok = false;
    // Blank text, "2.5", 0, negatives and values beyond int all give false.
    const int v = text.trimmed().toInt(&ok);
    return ok && v > 0;
}

ContractRun TakeRunDescriptor(framework::TFrmAncestorExCell& form) {
    const services::TRunVarStruct& rv = form.RunDescriptor();
    form.SetRunVars(rv);
    form.SetTemplateFile(os::fromGbk(rv.CellFileName));
    // The values fill ContractRun by position, so their order must follow its members. Texts are
    // converted from GBK here, and callers work with QString.
    return {os::fromGbk(rv.CaptionName),     os::fromGbk(rv.TheType),         os::fromGbk(rv.Val3),
            os::fromGbk(rv.MasterTableName), os::fromGbk(rv.DetailTableName), rv.StdCell};
}

void KeyContractSheet(framework::TFrmAncestorExCell& form) {
    // Two keys are in play: the form goes by ContractID, the sheet rows by AID. The binder is
    // synchronised after both are set.
    form.KeyFieldName = QStringLiteral("ContractID");
    form.SetKeyFieldName(QStringLiteral("AID"));
    form.Sheet().ShowByName = true;
    form.SyncBinder();
}

double FieldNumber(const dataset::ClientDataSet& ds, const char* name) {
    const dataset::Field* f = ds.findField(QString::fromLatin1(name));
    // A missing field and a null one both count as 0, so callers cannot tell them from a stored
    // zero.
    return f && !f->isNull() ? f->asFloat() : 0.0;
}

void SetFieldText(dataset::ClientDataSet& ds, const char* name, const QString& value) {
    // A dataset without the field is left unchanged, with no error.
    if (dataset::Field* f = ds.findField(QString::fromLatin1(name))) f->setAsString(value);
}

QString ListBoxConditions(const framework::ControlSet& controls, std::initializer_list<std::pair<const char*, const char*>> boxes) {
    auto box = [&controls](const char* name) { return controls.text(QString::fromLatin1(name)).trimmed(); };
    QString w;
    // The quoted value is appended directly, so a condition must bring its own " and ", column and
    // operator, such as " and ContractNO like ". Blank boxes add nothing.
    for (const auto& [name, condition] : boxes)
        if (!box(name).isEmpty()) w += QString::fromLatin1(condition) + core::QuotedLike(box(name));
    if (controls.checked(QStringLiteral("chk3"))) {
        const QString begin = box("medtBegin"), end = box("medtEnd");
        // A bad date leaves from here as an exception, before any date condition is added; showing
        // it is up to the caller.
        core::CheckDateText(begin);
        core::CheckDateText(end);
        if (!begin.isEmpty()) w += QStringLiteral(" and jsdate >= ") + core::QuotedStr(begin);
        if (!end.isEmpty()) w += QStringLiteral(" and jsdate <= ") + core::QuotedStr(end);
    }
    return w;
}

void ShowOnlyFields(dataset::ClientDataSet& ds, const std::vector<std::pair<QString, QString>>& fields) {
    // Everything is hidden first, so a field missing from the list stays hidden; listed names the
    // dataset lacks are skipped.
    for (int i = 0; i < ds.fieldCount(); ++i) ds.field(i).setVisible(false);
    for (const auto& [name, title] : fields)
        if (dataset::Field* f = ds.findField(name)) {
            f->setVisible(true);
            f->setDisplayLabel(title);
        }
    // the grids take the new columns at the dataset's next reset
    if (!ds.active()) return;
    // Flipping the filter and back triggers that reset and ends with the filter as it was.
    const bool on = ds.filtered();
    ds.setFiltered(!on);
    ds.setFiltered(on);
}

void WidenGrids(QWidget* window) {
    for (QAbstractItemView* view : window->findChildren<QAbstractItemView*>()) {
        QWidget* panel = view->parentWidget();
        auto* grid = panel ? qobject_cast<QGridLayout*>(panel->layout()) : nullptr;
        if (!grid) continue;
        const int at = grid->indexOf(view);
        if (at < 0) continue;
        int row = 0, col = 0, rows = 0, cols = 0;
        grid->getItemPosition(at, &row, &col, &rows, &cols);
        grid->removeWidget(view);
        // The view keeps its row and row span but starts at column 0; a column span of -1
        // stretches it to the layout's right edge. It is removed first so the layout does not hold
        // it twice.
        grid->addWidget(view, row, 0, rows, -1);
        grid->setRowStretch(row, 1);
    }
}

bool WriteRowOrdinal(framework::SheetBinder& sheet, int row) {
    sheet.LocateRecordEnd();
    if (sheet.FieldRow <= 0 || row <= sheet.FieldRow || row > sheet.LastRecordRow) return false;
    // Counts from the field row: with fields in row 5, row 8 gets 3. Column 4 is fixed, so
    // templates must keep it for the ordinal.
    sheet.CellEx().setCellDouble(4, row, sheet.ActiveSheet, row - sheet.FieldRow);
    return true;
}

void AfterCellSignal(sheet::TCellGA* ga, void (sheet::TCellGA::*signal)(int, int), std::function<void(int, int)> handler) {
    // Qt calls slots in the order they were connected, so the handler follows those already
    // attached. With ga as context, the connection ends when ga is destroyed.
    QObject::connect(ga, signal, ga, [handler = std::move(handler)](int col, int row) {
        try {
            handler(col, row);
        } catch (const core::SilentAbort&) {
        } catch (...) {
            core::HandleCurrentException();
        }
    });
}

}  // namespace veltrane::contracts
