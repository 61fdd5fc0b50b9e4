// The binder: row operations with their refusals, saving and closing, the required-field check
// and the template's server procedures, the ancestor side's defaults, the control's events and
// the context menu.
#include "binder_internal.h"

#include "veltrane/core/helpers/errors.h"
#include "veltrane/core/helpers/fieldtext.h"
#include "veltrane/core/helpers/msgbox.h"
#include "veltrane/core/helpers/publicfun.h"
#include "veltrane/core/session/session.h"
#include "veltrane/core/helpers/settings.h"
#include "veltrane/core/helpers/sqltext.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QRegularExpression>
#include <algorithm>

namespace veltrane::framework {

using namespace detail;
using dataset::DataSetState;

namespace {
// An empty name or a field the dataset lacks reads as false, so a table without, say, an IsLock
// column counts as unlocked instead of raising an error.
bool trueField(ClientDataSet& ds, const QString& name) {
    if (name.isEmpty()) return false;
    Field* f = ds.findField(name);
    return f && f->asBoolean();
}
}  // namespace

// ------------------------------------------------------------------------------------------------
// row operations

void SheetBinder::AddRecordRow() {
    TCellGA& ga = CellEx();
    ga.ExpandRecordRows();
    ga.setRowHeight(1, 28, ga.lastRecordRow, ActiveSheet);
    // The bounds are read before AfterRowInsert so that it works with the enlarged record area,
    // and again after it in case its work moved the end.
    LocateRecordEnd();
    AfterRowInsert();
    LocateRecordEnd();
}

// The new row must fall strictly between the field row and the record end: with FieldRow 5 and
// RecordEndRow 9, rows 6 to 8 qualify. Elsewhere no row is inserted, though the steps after the
// check still run.
void SheetBinder::InsertCurrentRow() {
    TCellGA& ga = CellEx();
    CurrentRow = ga.currentRow();
    LocateRecordEnd();
    if (FieldRow < CurrentRow && CurrentRow < RecordEndRow) {
        ga.insertRows(CurrentRow, 1, ActiveSheet);
        ga.FillRecordRows();
    }
    LocateRecordEnd();
    AfterRowInsert();
    LocateRecordEnd();
}

// Unlike InsertCurrentRow, the row is taken as given with no range check, so the caller must pass
// one inside the record area.
void SheetBinder::InsertRecordRow(int row) {
    TCellGA& ga = CellEx();
    ga.insertRows(row, 1, ActiveSheet);
    ga.FillRecordRows();
    LocateRecordEnd();
    AfterRowInsert();
    LocateRecordEnd();
}

// Returns normally only when the user agreed, that is on answer 1. Any other answer puts the plain
// colour back and aborts, and callers rely on Abort not returning: they go straight on to the
// deletion. After agreement the row keeps the delete colour, so a caller whose deletion then fails
// has to reset it.
void SheetBinder::ConfirmRowDelete(int row) {
    ColourRow(row, kRowDeleteColor);
    if (core::DllMyMsgBoxEx(Owner, 3, 1) != 1) {
        ColourRow(row, kRowPlainColor);
        core::Abort();
    }
}

// The two kinds of refusal differ. A set IsLock aborts here without a message, while an audit flag
// returns true so that the caller can show its own warning first. The flags are read from the
// record the dataset stands on, so it must already be positioned.
bool SheetBinder::RecordLockedForDelete(ClientDataSet& ds) const {
    if (trueField(ds, QStringLiteral("IsLock"))) core::Abort();
    for (int i = 0; i < 3; ++i)
        if (trueField(ds, AuditFieldNames[static_cast<size_t>(i)])) return true;
    return false;
}

// Looks at the bill that owns the lines. It answers false when there is no bill record to ask,
// when the bill is still being inserted, and when the lines are the main dataset itself, whose
// flags RecordLockedForDelete has already read.
bool SheetBinder::BillAudited(const ClientDataSet& lines) const {
    ClientDataSet* bill = MainDataSet;
    if (!bill || bill == &lines || !bill->active() || bill->isEmpty() || bill->state() == dataset::DataSetState::Insert) return false;
    for (int i = 0; i < 3; ++i)
        if (trueField(*bill, AuditFieldNames[static_cast<size_t>(i)])) return true;
    return false;
}

void SheetBinder::RemoveSheetRow(int row) {
    TCellGA& ga = CellEx();
    LocateRecordEnd();
    // A short record area is emptied instead of shrunk. With FieldRow 5 and LastRecordRow 7 the
    // difference is 2, so the row's contents are cleared and its colour reset; with LastRecordRow
    // 8 it is 3 and the row is taken out. The bounds are located on each call because
    // DeleteRowRange calls this in a loop and each removal moves them.
    if (LastRecordRow - FieldRow < 3) {
        ga.clearArea(1, row, FieldEndCol, row, ActiveSheet, sheet::kClearContents);
        ColourRow(row, kRowPlainColor);
    } else {
        ga.deleteRows(row, 1, ActiveSheet);
    }
    LocateRecordEnd();
}

// Deletes on the server first and on the sheet last, so a refused or failed delete leaves the row
// where it was. A selection of several rows is handed to DeleteRowRange, which has its own rules
// for locked rows.
void SheetBinder::DeleteCurrentRow() {
    TCellGA& ga = CellEx();
    CurrentRow = ga.currentRow();
    LocateRecordEnd();
    int c1 = 0, r1 = 0, c2 = 0, r2 = 0;
    ga.getSelection(&c1, &r1, &c2, &r2);
    if (r2 > r1) {
        DeleteRowRange(r1, r2);
        return;
    }
    // A difference of 2 means a single row is left between the field row and the record end, for
    // example row 6 between 5 and 7. Deleting it is refused, whether or not it was ever saved.
    if (RecordEndRow - FieldRow == 2) {
        core::WarnMsgTo(Owner, QStringLiteral("为保证计算正确，不能删除最后的一行！"));
        core::Abort();
    }
    if (!InRecordArea(CurrentRow)) return;
    const int row = CurrentRow;
    // deleteRecord and the lock checks act on the dataset's current record, so this branch depends
    // on RowKeyExists leaving MainDataSet on the record that belongs to the row.
    if (RowKeyExists(row)) {
        ClientDataSet& ds = *MainDataSet;
        if (!Rights.CanDel) {
            core::WarnMsgTo(Owner, QStringLiteral("系统提示：当前数据处于锁定或者您尚未获得授权，不能删除数据!"));
            core::Abort();
        }
        if (RecordLockedForDelete(ds)) {
            core::WarnMsgTo(Owner, QStringLiteral("数据已经审核,不能删除已经审核的数据!"));
            core::Abort();
        }
        ConfirmRowDelete(row);
        // If the server refuses, the row loses its delete colour and the error goes on to the
        // caller before anything has been removed from the sheet.
        try {
            ds.deleteRecord();
            applyStrict(ds);
        } catch (...) {
            ColourRow(row, kRowPlainColor);
            throw;
        }
        AfterSave();
    } else if (!RowState(row).isEmpty()) {
        // No stored key but a row state: there is something to lose on the sheet though nothing on
        // the server, so the user is asked. A row with neither goes without a question.
        ConfirmRowDelete(row);
    }
    ga.deleteRows(row, 1, ActiveSheet);
    ga.recalculate(ActiveSheet);
    LocateRecordEnd();
    FillRecordTotals();
}

// Deletes a selection as one batch with one question. Rows that may not be deleted are passed over
// and stay on the sheet, instead of stopping the whole batch as a locked row does in
// DeleteCurrentRow.
void SheetBinder::DeleteRowRange(int firstRow, int lastRow) {
    TCellGA& ga = CellEx();
    LocateRecordEnd();
    // The selection is cut down to the record rows. With FieldRow 5 and LastRecordRow 20, a
    // selection of rows 3 to 8 becomes 6 to 8, and one of rows 1 to 4 leaves first above last and
    // ends the call.
    const int first = std::max(firstRow, FieldRow + 1);
    const int last = std::min(lastRow, LastRecordRow);
    if (first > last || FieldRow <= 0) return;
    for (int r = first; r <= last; ++r) ColourRow(r, kRowDeleteColor);
    if (core::DllMyMsgBoxEx(Owner, 3, 1) != 1) {
        for (int r = first; r <= last; ++r) ColourRow(r, kRowPlainColor);
        return;
    }
    // Rows are taken off the sheet only after the server took the deletes, bottom up.
    struct Removal {
        int row;
        bool stored;
    };
    // Filled from the bottom row upwards, and the removal loop below depends on that order. The
    // stored flag separates rows that need the server's consent from rows that exist only on the
    // sheet.
    std::vector<Removal> removals;
    ClientDataSet* ds = MainDataSet;
    for (int r = last; r >= first; --r) {
        if (!RowKeyExists(r)) {
            removals.push_back({r, false});
            continue;
        }
        bool keep = !Rights.CanDel;
        if (!keep) {
            // IsLock is read directly and not through RecordLockedForDelete, which would abort in
            // the middle of the batch with deletes already pending in the dataset.
            if (trueField(*ds, QStringLiteral("IsLock"))) keep = true;
            for (int i = 0; i < 3 && !keep; ++i)
                if (trueField(*ds, AuditFieldNames[static_cast<size_t>(i)])) keep = true;
        }
        if (keep) {
            ColourRow(r, kRowPlainColor);
            continue;
        }
        ds->deleteRecord();
        removals.push_back({r, true});
    }
    bool applied = true;
    std::exception_ptr failure;
    // All deletes of the batch are sent together. A failure is held back, not thrown at once,
    // because the sheet still has to be brought in line with the outcome.
    if (ds && ds->active() && ds->changeCount() > 0) {
        try {
            applyStrict(*ds);
        } catch (...) {
            applied = false;
            failure = std::current_exception();
        }
    }
    for (const Removal& rm : removals) {  // bottom up: the rows above keep their numbers
        // After a failed apply the stored rows stay and get their plain colour back, while rows
        // that were never on the server are still removed.
        if (rm.stored && !applied) {
            ColourRow(rm.row, kRowPlainColor);
            continue;
        }
        RemoveSheetRow(rm.row);
    }
    ga.recalculate(ActiveSheet);
    LocateRecordEnd();
    FillRecordTotals();
    // Thrown only now, when rows, formulas and totals agree again. It also skips AfterSave, which
    // is meant for deletes the server took.
    if (failure) std::rethrow_exception(failure);
    if (std::any_of(removals.begin(), removals.end(), [](const Removal& r) { return r.stored; })) AfterSave();
}

// Deletes the current line from DetailDataSet. With a table name the line is removed by a direct
// SQL delete on its AID; with an empty one the delete goes through the dataset's own change log.
// In both cases the sheet row is removed after the server work.
void SheetBinder::DeleteDetailRow(const QString& tableName) {
    TCellGA& ga = CellEx();
    CurrentRow = ga.currentRow();
    LocateRecordEnd();
    if (RecordEndRow - FieldRow == 2) {
        core::WarnMsgTo(Owner, QStringLiteral("为保证计算正确，不能删除最后的一行！"));
        core::Abort();
    }
    if (!InRecordArea(CurrentRow) || !DetailDataSet) return;
    const int row = CurrentRow;
    ClientDataSet& ds = *DetailDataSet;
    // Remembered in a variable because the answer is needed again at the end, when the record is
    // already gone and could not be looked up. The lock checks and deletes below need
    // DetailDataSet to stand on this row's record.
    const bool stored = RowKeyInDataSet(ds, row);
    std::exception_ptr afterSaveFailure;
    if (stored) {
        if (!Rights.CanDel) {
            core::WarnMsgTo(Owner, QStringLiteral("您无权限删除数据!"));
            core::Abort();
        }
        // a line of an audited bill is as locked as the bill, whether or not it has an audit flag of its own
        if (RecordLockedForDelete(ds) || BillAudited(ds)) {
            core::WarnMsgTo(Owner, QStringLiteral("数据已经审核,不能删除已经审核的数据!"));
            core::Abort();
        }
        ConfirmRowDelete(row);
        try {
            if (!tableName.isEmpty()) {
                Field* aidField = ds.findField(QStringLiteral("AID"));
                const QString aid = aidField ? aidField->asString().trimmed() : QString();
                // Without an AID the statement would have no row to name, so the line is kept, its
                // colour is reset and nothing is sent.
                if (aid.isEmpty()) {
                    ColourRow(row, kRowPlainColor);
                    return;
                }
                static const QRegularExpression number(QStringLiteral("^-?\\d+$"));
                // An AID made of digits goes into the statement bare and any other text is quoted:
                // 42 gives "where AID=42", while A7 is passed through QuotedStr first.
                const QString value = number.match(aid).hasMatch() ? aid : core::QuotedStr(aid);
                if (!Server) throw core::Error(QStringLiteral("没有连接服务器！"));
                Server->ExecSql(QStringLiteral("delete ") + tableName + QStringLiteral(" where AID=") + value);
                ds.deleteRecord();
                // The SQL above has already deleted the row on the server. Merging the log keeps
                // the local delete from being sent a second time by a later apply.
                ds.mergeChangeLog();
            } else {
                ds.deleteRecord();
                applyStrict(ds);
            }
        } catch (...) {
            ColourRow(row, kRowPlainColor);
            throw;
        }
        // The line is gone on the server: the sheet and the bill's header follow it even when the
        // bill's after-save work fails; that failure is reported afterwards.
        try {
            AfterSave();
        } catch (...) {
            afterSaveFailure = std::current_exception();
        }
    } else if (!RowState(row).isEmpty()) {
        ConfirmRowDelete(row);
    }
    ga.deleteRows(row, 1, ActiveSheet);
    ga.recalculate(ActiveSheet);
    LocateRecordEnd();
    FillRecordTotals();
    // Runs after the row is gone and the totals are refilled, and only for a line that was stored.
    // The held-back AfterSave error follows it, so that error cannot keep this step from running.
    if (stored) AfterDetailRowDelete();
    if (afterSaveFailure) std::rethrow_exception(afterSaveFailure);
}

QString SheetBinder::TempFolder() const { return core::AppPath() + QStringLiteral("tempFile"); }

QString SheetBinder::TempCopyName(const QString& prefix) const {
    return LocalCopyName(TempFolder(), prefix, Env.now(), TemplateFileName());
}

void SheetBinder::BtnDelClick() {
    // The sheet is copied to the temp folder before any check or question, so a copy is written
    // even when the delete is then refused or cancelled.
    SaveTempSheet(TempCopyName(QStringLiteral("del")));
    DeleteCurrentRow();
}

void SheetBinder::BtnDelDetailRowClick(const QString& tableName) {
    SaveTempSheet(TempCopyName(QStringLiteral("del")));
    DeleteDetailRow(tableName);
}

// ------------------------------------------------------------------------------------------------
// saving and closing

bool SheetBinder::BtnApplyClick() {
    if (!MainDataSet) return false;
    ClientDataSet& ds = *MainDataSet;
    // A refused or failed save leaves MainDataSet as it was before the sheet was read into it;
    // the sheet keeps its rows and states, so the user can save again.
    auto restore = [&ds] {
        try {
            if (ds.active()) {
                ds.cancel();
                ds.cancelUpdates();
            }
        } catch (...) {
        }
    };
    bool saved = false;
    try {
        // Both branches bring the sheet's rows into the dataset; AncestorApply then sends them. A
        // check that aborts during the reading ends in the catch below like any other failure.
        if (ShowByName) ReadDetailRows(ds);
        else BtnSaveClick();
        saved = AncestorApply();
    } catch (...) {
        restore();
        throw;
    }
    if (!saved) {
        restore();
        return false;
    }
    // Outside the try on purpose of order: the server has accepted the data by now, so an error
    // from the after-save procedure must not roll the dataset back.
    AfterSave();
    if (SkipRefreshAfterSave) return true;
    // A refill clears the record area first and then shows the dataset's rows afresh. Without one
    // the rows stay as typed and just their state returns to browse, so that HasChangedRows stops
    // reporting them.
    if (RefillAfterSave) btnUnApplyClick();
    if (RefillAfterSave) ShowDetailRows(ds, kStateBrowse);
    else SetRowState(0, kStateBrowse);
    return true;
}

// Drops unsent changes and empties the record area. The cell editor is closed first, so no edit is
// left open on a cell that is about to be cleared.
void SheetBinder::btnUnApplyClick() {
    AncestorUnApply();
    CellEx().endEdit();
    ClearRecordArea();
}

// Goes by the state text in column 2 of the first sheet and does not compare values. The narrow
// form uses LastRecordRow, so LocateRecordEnd must have run before it; the whole-sheet form needs
// no bounds.
bool SheetBinder::HasChangedRows(bool wholeSheet) const {
    const TCellGA& ga = CellEx();
    const int last = wholeSheet ? ga.rowCount(0) : LastRecordRow;
    const int first = wholeSheet ? 1 : FieldRow;
    // Rows count from 1, so the start is raised to 1 when FieldRow is still 0.
    for (int r = std::max(first, 1); r <= last; ++r) {
        const QString s = ga.getCellString(2, r, 0);
        if (s == kStateEdit || s == kStateInsert) return true;
    }
    return false;
}

namespace {
bool pending(ClientDataSet* ds) {
    return ds && ds->active() && (ds->state() == DataSetState::Edit || ds->state() == DataSetState::Insert || ds->changeCount() > 0);
}
}  // namespace

SheetBinder::CloseAction SheetBinder::FormClose() {
    if (!Rights.CanEdit && !Rights.CanAdd) return CloseAction::Close;
    if (pending(DSMasterDataSet)) return CloseAction::Close;
    LocateRecordEnd();
    if (!HasChangedRows(false)) return CloseAction::Close;
    switch (core::DllMyMsgBoxEx(Owner, 1, 1)) {
        // There is no break here: the switch relies on Abort not returning, otherwise Cancel would
        // run on into the save.
        case core::IDCANCEL:
            core::Abort();
        // The window is kept whether the save succeeded or was refused, since the result of
        // BtnApplyClick is not looked at.
        case core::IDYES:
            BtnApplyClick();
            return CloseAction::Keep;
        case core::IDNO:
            return CloseAction::Close;
        default:
            return CloseAction::Close;
    }
}

// The early returns leave canClose as the caller set it. Once something is unsaved, the window
// closes only after a successful save or an explicit No.
void SheetBinder::ChkFormCloseQuery(bool& canClose) {
    if (!Rights.CanEdit && !Rights.CanAdd) return;
    // a dataset the window put into edit or insert by itself is no change of the user's
    const bool unsent = DSMasterDataSet && DSMasterDataSet->active() &&
                        (DSMasterDataSet->changeCount() > 0 ||
                         (DSMasterDataSet->state() == DataSetState::Edit && DSMasterDataSet->modified()));
    if (!unsent && !HasChangedRows(true)) return;
    // Set before the question, so the window also stays open when the save leaves with an
    // exception instead of a result.
    canClose = false;
    switch (core::DllMyMsgBoxEx(Owner, 1, 1)) {
        case core::IDYES:
            // a refused save keeps the window open with what was typed
            canClose = BtnApplyClick();
            break;
        case core::IDNO:
            canClose = true;
            break;
        default:
            break;
    }
}

// ------------------------------------------------------------------------------------------------
// checks

void SheetBinder::CheckRequiredFields(ClientDataSet& ds) {
    // The list comes from a named cell of the template and has the form "Qty(Amount);Price": field
    // names split by semicolons, each with an optional label for the message. If master and detail
    // are the same dataset, the detail list replaces the master one. Any other dataset has no list
    // and passes.
    QString list;
    if (&ds == MasterDataSet) list = GetNamedCellText(QStringLiteral("sys_NotNullMaster"));
    if (&ds == DetailDataSet) list = GetNamedCellText(QStringLiteral("sys_NotNullDetail")).trimmed();
    if (list.isEmpty()) return;
    for (const QString& item : list.split(QLatin1Char(';'))) {
        const int open = item.indexOf(QLatin1Char('('));
        const QString name = (open >= 0 ? item.left(open) : item).trimmed();
        QString label;
        if (open >= 0) {
            const int close = item.indexOf(QLatin1Char(')'), open);
            // For "Qty(Amount)" the brackets are at 3 and 10, so 6 characters are taken from
            // position 4, giving "Amount". If the closing bracket is missing, the length -1 takes
            // the rest of the text.
            label = item.mid(open + 1, close >= 0 ? close - open - 1 : -1);
        }
        if (name.isEmpty()) continue;
        // Names the dataset does not have are skipped. The check ends at the first empty field,
        // because RequireCellField aborts there, so the user sees one message at a time.
        if (Field* f = ds.findField(name)) RequireCellField(*f, label);
    }
}

// Blanks alone count as empty, while a 0 counts as filled in. For an empty field the cursor is
// moved to its cell, M_ plus the field name for the master and N_ plus the field name for a detail
// column, and Abort then stops the save in progress.
void SheetBinder::RequireCellField(Field& field, const QString& label) {
    if (!field.asString().trimmed().isEmpty()) return;
    core::ShowBox(Owner, QStringLiteral("提示"), QStringLiteral("系统提示：[") + label + QStringLiteral("] 不能为空，请检查并且输入！"),
                  core::BoxIcon::Warning, core::BoxButtons::Ok);
    if (&field.dataSet() == MasterDataSet) {
        int c = 0, r = 0;
        if (LocateName(QStringLiteral("M_") + field.fieldName(), &c, &r)) CellEx().moveToCell(c, r);
    } else if (&field.dataSet() == DetailDataSet) {
        SelectNamedCell(QStringLiteral("N_") + field.fieldName(), true);
    }
    if (QWidget* view = CellEx().view()) view->setFocus();
    core::Abort();
}

namespace {

// Arguments named by a template text, in order. The first two are dataset field names; the last
// two name cells or, in the row check, columns of the sheet.
struct ProcParts {
    QString a, b, c, d;
};

ProcParts splitProc(const QString& text) {
    ProcParts p;
    QStringList parts;
    // Empty pieces are dropped before counting, so later ones move up: "BillNo;;Total" gives
    // BillNo and Total as the first two parts. Parts that are missing come out as empty strings.
    for (const QString& s : text.split(QLatin1Char(';')))
        if (!s.isEmpty()) parts << s;
    p.a = parts.value(0);
    p.b = parts.value(1);
    p.c = parts.value(2);
    p.d = parts.value(3);
    return p;
}

// The last argument: the template's type text. A number goes as it stands (an empty text leaves
// the call ending in "," and the server refuses it); any other text as one quoted value.
QString typeArgument(const QString& text) {
    // A sign and a decimal part are accepted, so -1.5 stays bare, while 1e3 or "1." does not match
    // and is quoted.
    static const QRegularExpression number(QStringLiteral("^[+-]?\\d+(\\.\\d+)?$"));
    const QString t = text.trimmed();
    if (t.isEmpty() || number.match(t).hasMatch()) return t;
    return core::QuotedStr(t);
}

}  // namespace

namespace {
QString procCall(const QString& proc, const QString& com, const QString& proj, const QString& a, const QString& b, const QString& c,
                 const QString& d, const QString& type) {
    using core::QuotedStr;
    // The order of the seven arguments is the contract with the server procedures. Values pass
    // through QuotedStr, but the procedure name is inserted as it stands, so callers must pass a
    // fixed name and never text from the sheet.
    return QStringLiteral("Exec ") + proc + QLatin1Char(' ') + QuotedStr(com) + QLatin1Char(',') + QuotedStr(proj) + QLatin1Char(',') +
           QuotedStr(a) + QLatin1Char(',') + QuotedStr(b) + QLatin1Char(',') + QuotedStr(c) + QStringLiteral(", ") + QuotedStr(d) +
           QLatin1Char(',') + typeArgument(type);
}
}  // namespace

// Builds one call for each filled cell whose name contains sys_ChkLogicProc_, such as
// sys_ChkLogicProc_1. The final underscore matters: it keeps out sys_ChkLogicProcType and the
// sys_ChkLogicProcRow names, which serve other purposes. All calls share the one type text.
QStringList SheetBinder::CheckProcSql() const {
    QStringList out;
    const TCellGA& ga = CellEx();
    const QString type = GetNamedCellText(QStringLiteral("sys_ChkLogicProcType"));
    for (int i = 0; i < ga.nameCount(); ++i) {
        QString name;
        if (!ga.nameByIndex(i, &name, nullptr)) continue;
        if (!name.contains(QStringLiteral("sys_ChkLogicProc_"), Qt::CaseInsensitive)) continue;
        const QString text = GetNamedCellText(name);
        if (text.isEmpty()) continue;
        const ProcParts p = splitProc(text);
        out << procCall(QStringLiteral("ChkLogicProc"), GetComID(), GetProjID(), core::FieldText(MasterDataSet, p.a),
                        core::FieldText(MasterDataSet, p.b), GetNamedCellText(p.c), GetNamedCellText(p.d), type);
    }
    return out;
}

// The first two values come from DetailDataSet's current record and the last two from the given
// sheet row, so the dataset has to stand on that row's record when this is called.
QString SheetBinder::RowCheckProcSql(int row) const {
    const QString text = GetNamedCellText(QStringLiteral("sys_ChkLogicProcRow"));
    if (text.isEmpty()) return {};
    const ProcParts p = splitProc(text);
    return procCall(QStringLiteral("ChkLogicProc"), GetComID(), GetProjID(), core::FieldText(DetailDataSet, p.a),
                    core::FieldText(DetailDataSet, p.b), GetColumnCellText(p.c, row), GetColumnCellText(p.d, row),
                    GetNamedCellText(QStringLiteral("sys_ChkLogicProcRowType")));
}

// The fields are read from MasterDataSet at the time of the call, so the procedure receives the
// values as they are after the save.
QString SheetBinder::AfterSaveProcSql() const {
    const QString text = GetNamedCellText(QStringLiteral("sys_AfterSaveLogicProc"));
    if (text.isEmpty()) return {};
    const ProcParts p = splitProc(text);
    return procCall(QStringLiteral("AfterSaveLogicProc"), GetComID(), GetProjID(), core::FieldText(MasterDataSet, p.a),
                    core::FieldText(MasterDataSet, p.b), GetNamedCellText(p.c), GetNamedCellText(p.d),
                    GetNamedCellText(QStringLiteral("sys_AfterSaveLogicProcType")));
}

void SheetBinder::RunCheckProcs() {
    const QStringList calls = CheckProcSql();
    if (calls.isEmpty()) return;
    // A missing connection is an error only when the template asks for a check; templates without
    // check cells get past this point without a server.
    if (!Server) throw core::Error(QStringLiteral("没有连接服务器！"));
    for (const QString& sql : calls) {
        // The result set is discarded, so a procedure can stop the save only by raising an error,
        // which leaves the loop and skips the remaining calls.
        ClientDataSet result;
        Server->OpenQuery(result, sql, QueryMode::Quick);
    }
}

void SheetBinder::RunRowCheckProc(int row) {
    const QString sql = RowCheckProcSql(row);
    if (sql.isEmpty()) return;
    if (!Server) throw core::Error(QStringLiteral("没有连接服务器！"));
    ClientDataSet result;
    Server->OpenQuery(result, sql, QueryMode::Quick);
}

void SheetBinder::RunAfterSaveProc() {
    const QString sql = AfterSaveProcSql();
    if (sql.isEmpty()) return;
    if (!Server) throw core::Error(QStringLiteral("没有连接服务器！"));
    Server->ExecSql(sql);
}

// ------------------------------------------------------------------------------------------------
// ancestor side

QString SheetBinder::GetComID() const { return OwnComID.isEmpty() ? Session().ComID : OwnComID; }
// An ID set on the binder takes precedence and an empty one falls back to the session's; GetComID
// follows the same rule.
QString SheetBinder::GetProjID() const { return OwnProjID.isEmpty() ? Session().GetProjID() : OwnProjID; }

// Returns false without a message when saving is not allowed or no dataset is open, and true
// without a message when there is nothing to send. Once an apply has been tried, the user is told
// the outcome; an exception passes through with no box.
bool SheetBinder::AncestorApply() {
    if (!CanSave || !MainDataSet || !MainDataSet->active()) return false;
    ClientDataSet& ds = *MainDataSet;
    // Posts an edit that is still open, so that it is counted in changeCount and goes out with
    // this apply.
    ds.checkBrowseMode();
    if (ds.changeCount() == 0) return true;
    bool succeeded = true;
    auto previous = ds.onReconcileError;
    // Wraps the handler already installed: its decision is kept, and an Abort is noted as a
    // failure. With no handler, every conflict counts as Abort. The lambda refers to a local
    // variable, which is why the old handler must be put back on both the normal and the exception
    // path.
    ds.onReconcileError = [&succeeded, previous](ClientDataSet& d, const dataset::ReconcileError& e) {
        const dataset::ReconcileAction a = previous ? previous(d, e) : dataset::ReconcileAction::Abort;
        if (a == dataset::ReconcileAction::Abort) succeeded = false;
        return a;
    };
    int errors = 0;
    try {
        errors = ds.applyUpdates(0);
    } catch (...) {
        ds.onReconcileError = previous;
        throw;
    }
    ds.onReconcileError = previous;
    // Catches errors that were counted without the handler having answered Abort.
    if (errors > 0) succeeded = false;
    if (succeeded)
        core::ShowBox(Owner, QStringLiteral("提示"), QStringLiteral("保存成功！"), core::BoxIcon::Information, core::BoxButtons::Ok);
    else
        core::ShowBox(Owner, QStringLiteral("提示"), QStringLiteral("-----保存失败-------！"), core::BoxIcon::Warning,
                      core::BoxButtons::Ok);
    return succeeded;
}

void SheetBinder::AncestorUnApply() {
    if (DSMasterDataSet && DSMasterDataSet->active()) DSMasterDataSet->cancelUpdates();
}

void SheetBinder::AncestorCheckBeforeSave() {
    if (DSMasterDataSet) CheckDataSet(*DSMasterDataSet);
}

// Aborting here keeps the dataset out of edit state. The audit flag matters only in bill mode, and
// a user with the CanReAudit right may edit an audited record all the same.
void SheetBinder::DataSetBeforeEdit(ClientDataSet& ds) {
    if (!Rights.CanEdit) {
        core::ShowBox(Owner, QStringLiteral("提示"), QStringLiteral("警告：您没有编辑数据的权限！"), core::BoxIcon::Warning,
                      core::BoxButtons::Ok);
        core::Abort();
    }
    if (BillMode && !Rights.CanReAudit && trueField(ds, QStringLiteral("IsAudi"))) {
        core::ShowBox(Owner, QStringLiteral("提示"), QStringLiteral("错误：数据已经审核,不允许修改!"), core::BoxIcon::Warning,
                      core::BoxButtons::Ok);
        core::Abort();
    }
}

void SheetBinder::StampRecord(ClientDataSet& ds) {
    // Stamping comes first so that fields it fills in are no longer empty when the required-field
    // check looks at them.
    AncestorStampRecord(ds);
    CheckRequiredFields(ds);
}

void SheetBinder::CheckBeforeSave() {
    // The local check goes first; if it aborts, no procedure is run on the server.
    AncestorCheckBeforeSave();
    RunCheckProcs();
}

void SheetBinder::SetSheetAudited(bool audited) {
    if (audited) AuditSheet();
    else UnauditSheet();
    SaveSheet();
}

void SheetBinder::AfterSave() { RunAfterSaveProc(); }

// ------------------------------------------------------------------------------------------------
// control events

namespace {
// Runs an event handler so that its errors are reported where they happen and never cross the
// control's signal.
template <typename F>
void guarded(F&& f) {
    try {
        f();
    } catch (...) {
        core::HandleCurrentException();
    }
}
}  // namespace

void SheetBinder::ConnectControlEvents() {
    TCellGA* ga = &CellEx();
    // The control is the context object, so these connections end with it. The lambdas hold the
    // binder's this pointer, so the binder must exist for as long as the control can emit.
    QObject::connect(ga, &TCellGA::OnChangeCell, ga, [this](int c, int r) { guarded([&] { CellExChangeCell(c, r); }); });
    QObject::connect(ga, &TCellGA::OnCheckCellChanged, ga, [this](int, int r) { guarded([&] { MarkRowChanged(r); }); });
    QObject::connect(ga, &TCellGA::OnDropCellSelected, ga, [this](int, int r) { guarded([&] { MarkRowChanged(r); }); });
    QObject::connect(ga, &TCellGA::OnKeyDown, ga, [this](sheet::KeyDownArgs* a) {
        guarded([&] {
            // The order matters: CellExKeyDown sets the key to 0 when it has used it up, and the
            // digit handler then finds no digit to act on.
            CellExKeyDown(a);
            if (DigitKeyEntry) CellDigitKeyDown(a->key);
        });
    });
    QObject::connect(ga, &TCellGA::OnSelChanged, ga,
                     [this](int c, int r, int oc, int orow) { guarded([&] { CellExSelChanged(c, r, oc, orow); }); });
    QObject::connect(ga, &TCellGA::OnAllowSizeCol, ga, [this](int c, bool* a) { guarded([&] { CellExAllowSizeCol(c, a); }); });
    QObject::connect(ga, &TCellGA::OnAllowSizeRow, ga, [this](int r, bool* a) { guarded([&] { CellExAllowSizeRow(r, a); }); });
    QObject::connect(ga, &TCellGA::OnButtonCellClicked, ga, [this](int c, int r) { guarded([&] { CellExButtonCellClicked(c, r); }); });
}

// The line is rolled up before the totals are filled, so that the totals take in the new line
// values.
void SheetBinder::CellExChangeCell(int col, int row) {
    MarkRowChanged(row);
    RollUpLine(col, row);
    FillRecordTotals();
}

void SheetBinder::CellExKeyDown(sheet::KeyDownArgs* args) {
    TCellGA& ga = CellEx();
    const bool ctrl = args->modifiers & Qt::ControlModifier;
    const bool shift = args->modifiers & Qt::ShiftModifier;
    // A key set to 0 counts as handled and the control does nothing more with it. Ctrl+X is
    // dropped entirely, so cells cannot be cut from the keyboard.
    if (ctrl && args->key == Qt::Key_X) {
        args->key = 0;
        return;
    }
    // Copy and paste go through the binder, which marks the row and refreshes totals. While the
    // template is being edited the keys are left to the control.
    if (!TemplateEditing && ctrl && (args->key == Qt::Key_C || args->key == Qt::Key_V)) {
        if (args->key == Qt::Key_C) btnCopyClick();
        else btnPasteClick();
        args->key = 0;
        return;
    }
    const int col = ga.currentCol(), row = ga.currentRow();
    if ((args->key == Qt::Key_Delete || args->key == Qt::Key_Backspace) && !ga.editing()) {
        // the sheet empties every cell of the selection it may: each row it empties is saved
        int c1 = col, r1 = row, c2 = col, r2 = row;
        ga.getSelection(&c1, &r1, &c2, &r2);
        // The corners may come in either order, hence min and max. One writable cell is enough to
        // mark a row, so the inner loop stops there, and rows made up of read-only cells stay
        // unmarked.
        for (int r = std::min(r1, r2); r <= std::max(r1, r2); ++r)
            for (int c = std::min(c1, c2); c <= std::max(c1, c2); ++c)
                if (ga.getCellInput(c, r, ga.currentSheet()) != sheet::kInputReadOnly) {
                    MarkRowChanged(r);
                    break;
                }
        return;
    }
    if ((args->key == Qt::Key_Delete || args->key == Qt::Key_Backspace) &&
        ga.getCellInput(col, row, ga.currentSheet()) != sheet::kInputReadOnly) {
        MarkRowChanged(row);
        return;
    }
    if (ctrl && shift && args->key == Qt::Key_A) {
        TemplateButtonClick();
        return;
    }
    if ((args->key == Qt::Key_Return || args->key == Qt::Key_Enter) && !ctrl && ga.editing()) {
        // memo fields take line breaks
        auto memo = [](ClientDataSet* ds, const QString& field) {
            // A field takes line breaks by its type or by having "Memo" in its name, which covers
            // memo texts kept in ordinary string fields.
            if (!ds || field.isEmpty()) return false;
            Field* f = ds->findField(field);
            return f && (f->dataType() == DataType::Memo || f->dataType() == DataType::WideMemo ||
                         f->fieldName().contains(QStringLiteral("Memo"), Qt::CaseInsensitive));
        };
        LocateRecordEnd();
        for (int i = 0; i < ga.nameCount(); ++i) {
            QString name;
            if (!ga.nameByIndex(i, &name, nullptr)) continue;
            int c = 0, r = 0;
            if (!LocateName(name, &c, &r)) continue;
            // A master field matches at its exact cell outside the record area, a detail field by
            // column alone on any record row. If N_Remark sits in column 6, Enter in column 6 of
            // any record row looks up Remark in DetailDataSet.
            const bool master = !InRecordArea(row) && c == col && r == row && name.startsWith(QStringLiteral("M_"), Qt::CaseInsensitive) &&
                                memo(MainDataSet, name.mid(2));
            const bool detail = InRecordArea(row) && c == col && name.startsWith(QStringLiteral("N_"), Qt::CaseInsensitive) &&
                                memo(DetailDataSet, name.mid(2));
            if (master || detail) {
                ga.insertIntoEditor(QStringLiteral("\n"));
                args->key = 0;
                return;
            }
        }
    }
}

void SheetBinder::CellDigitKeyDown(int& key) {
    TCellGA& ga = CellEx();
    const int col = ga.currentCol(), row = ga.currentRow(), s = ga.currentSheet();
    if (key >= Qt::Key_0 && key <= Qt::Key_9 && ga.getCellInput(col, row, s) == sheet::kInputNumber) {
        ga.insertIntoEditor(QStringLiteral("\n"));
        ga.setCellDouble(col, row, s, 0);
    }
}

void SheetBinder::CellExSelChanged(int col, int row, int oldCol, int oldRow) {
    TCellGA& ga = CellEx();
    const int s = ga.currentSheet();
    const int plain = ga.findColorIndex(kHeaderColor, 1);
    const int current = ga.findColorIndex(kHeaderCurrentColor, 1);
    // Row 0 is the column header. Every header cell is repainted, so the former column loses its
    // highlight without having to be tracked.
    for (int c = 1; c <= ga.colCount(s); ++c) ga.setCellBackColor(c, 0, s, c == col ? current : plain);
}

void SheetBinder::CellExAllowSizeCol(int col, bool* allow) {
    // Columns 1 to 3 keep their width; column 2 carries the row state that HasChangedRows reads.
    // Columns narrower than 10 are refused as well, so they cannot be dragged wider by hand.
    if (col >= 1 && col <= 3) *allow = false;
    else if (CellEx().getColWidth(0, col, CellEx().currentSheet()) < 10) *allow = false;
}

void SheetBinder::CellExAllowSizeRow(int row, bool* allow) {
    // Protects the field row and its two neighbours, rows 4 to 6 when FieldRow is 5. While no
    // field row is known, nothing is blocked.
    if (FieldRow > 0 && row >= FieldRow - 1 && row <= FieldRow + 1) *allow = false;
}

void SheetBinder::CellExButtonCellClicked(int col, int row) { RunPickChain(Env.cursorPos ? Env.cursorPos() : QPoint()); }

// ------------------------------------------------------------------------------------------------
// context menu and tools

void SheetBinder::btnCopyClick() {
    TCellGA& ga = CellEx();
    ClipValue = ga.getCellString(ga.currentCol(), ga.currentRow(), ga.currentSheet());
    // The text is kept in ClipValue in any case; the system clipboard exists only under a GUI
    // application, so it is left alone otherwise.
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        if (QClipboard* cb = QGuiApplication::clipboard()) cb->setText(ClipValue);
}

// Pastes what btnCopyClick stored in ClipValue, not the system clipboard. Read-only cells, and
// cells for which the control's query answers other than 0, are left untouched.
void SheetBinder::btnPasteClick() {
    TCellGA& ga = CellEx();
    const int col = ga.currentCol(), row = ga.currentRow(), s = ga.currentSheet();
    const int kind = ga.getCellInput(col, row, s);
    if (kind == sheet::kInputReadOnly || ga.queryBeforePaste(col, row, s) != 0) return;
    if (sheet::isNumericInput(kind)) {
        // Text that is not a number converts to 0, so pasting a word into a numeric cell writes 0.
        ga.setCellDouble(col, row, s, ClipValue.trimmed().toDouble());
        ga.recalculate(s);
    } else {
        ga.setCellString(col, row, s, ClipValue);
    }
    // The same three steps as in CellExChangeCell, in the same order, carried out here for a value
    // set by code.
    MarkRowChanged(row);
    RollUpLine(col, row);
    FillRecordTotals();
    ga.refresh();
}

void SheetBinder::WidenColumns(int delta) {
    TCellGA& ga = CellEx();
    int c1, r1, c2, r2;
    ga.getSelection(&c1, &r1, &c2, &r2);
    // Columns 1 and 2 are left out even when selected. Widths stop at 0: a column of 10 with a
    // delta of -15 ends at 0 and not at -5.
    for (int c = std::max(c1, 3); c <= c2; ++c)
        ga.setColWidth(0, std::max(0, ga.getColWidth(0, c, ga.currentSheet()) + delta), c, ga.currentSheet());
}

void SheetBinder::HeightenRows(int delta) {
    TCellGA& ga = CellEx();
    int c1, r1, c2, r2;
    ga.getSelection(&c1, &r1, &c2, &r2);
    for (int r = r1; r <= r2; ++r) ga.setRowHeight(1, std::max(0, ga.getRowHeight(1, r, ga.currentSheet()) + delta), r, ga.currentSheet());
}

void SheetBinder::BestRowHeights() {
    TCellGA& ga = CellEx();
    for (int r = 1; r < ga.rowCount(0); ++r) {
        const int h = ga.getRowHeight(1, r, 0);
        // Rows of height 10 or less are left as they are, so collapsed rows do not open up. The
        // step is relative, so each call adds another 5.
        if (h > 10) ga.setRowHeight(1, h + 5, r, 0);
    }
}

void SheetBinder::HideSelectedRows() {
    int c1, r1, c2, r2;
    CellEx().getSelection(&c1, &r1, &c2, &r2);
    CellEx().hideRows(r1, r2);
}

// One digit per column, the first for column 1: with just column 4 hidden the text starts "0001".
QString SheetBinder::HiddenColumnDigits() const {
    QString digits;
    for (bool h : HiddenColumns) digits += h ? QLatin1Char('1') : QLatin1Char('0');
    return digits;
}

void SheetBinder::SaveHiddenColumns() {
    core::ClientSettings settings;
    settings.setHiddenColumns(Session().GetProjPrefix(), FormName, Caption, HiddenColumnDigits());
}

void SheetBinder::HideSelectedColumns() {
    TCellGA& ga = CellEx();
    int c1, r1, c2, r2;
    ga.getSelection(&c1, &r1, &c2, &r2);
    // Columns 1 to 3 cannot be hidden this way. A selection of columns 2 to 6 hides 4 to 6, and
    // one inside 1 to 3 does nothing.
    c1 = std::max(c1, 4);
    if (c1 > c2) return;
    ga.hideCols(c1, c2);
    // Column c is stored at index c - 1, and flags are kept up to column 50. They are set before
    // the question, whose answer decides just whether they are written to the settings now.
    for (int c = c1; c <= std::min(c2, 50); ++c) HiddenColumns[static_cast<size_t>(c - 1)] = true;
    if (core::ShowBox(Owner, QStringLiteral("提示"), QStringLiteral("是否记住该设置，这样下次打开则默认继续隐藏？"),
                      core::BoxIcon::Question, core::BoxButtons::YesNo) == core::IDYES)
        SaveHiddenColumns();
}

void SheetBinder::UnhideSelection() {
    TCellGA& ga = CellEx();
    int c1, r1, c2, r2;
    ga.getSelection(&c1, &r1, &c2, &r2);
    ga.showRows(r1, r2);
    // Showing the selected rows may have uncovered the field row, which is to stay hidden, so it
    // is hidden again.
    if (FieldRow > 0) ga.hideRows(FieldRow, FieldRow);
    for (int c = std::max(c1, 4); c <= std::min(c2, 50); ++c) {
        // Only columns flagged as hidden are shown again; one hidden without a flag, by the
        // template for instance, stays hidden. The new state is then saved without asking.
        if (!HiddenColumns[static_cast<size_t>(c - 1)]) continue;
        ga.showCols(c, c);
        HiddenColumns[static_cast<size_t>(c - 1)] = false;
    }
    SaveHiddenColumns();
}

void SheetBinder::CancelRowChanges() {
    int c1, r1, c2, r2;
    CellEx().getSelection(&c1, &r1, &c2, &r2);
    // Resets the state text and nothing else: the typed values stay in the cells, but
    // HasChangedRows no longer counts these rows.
    for (int r = r1; r <= r2; ++r) CellEx().setCellString(2, r, ActiveSheet, kStateBrowse);
}

void SheetBinder::LockColumns(bool lock) {
    if (lock) CellEx().setFixedCols(1, CellEx().currentCol());
    else CellEx().setFixedCols(-1, -1);
}

void SheetBinder::btnViewFullClick(int sheetWidth) {
    TCellGA& ga = CellEx();
    const int s = ga.currentSheet();
    // Works as a toggle: any zoom other than 1.0 goes back to 1.0, and from 1.0 the sheet is
    // fitted to the given width.
    if (ga.getZoom(s) != 1.0) {
        ga.setZoom(s, 1.0);
        return;
    }
    int sum = 0;
    for (int c = 1; c <= ga.colCount(s); ++c)
        if (!ga.model().colHidden(c, s)) sum += ga.getColWidth(0, c, s);
    // Allows for the margin, which is larger with the side header shown. Visible columns of 985
    // without it make 1000, so a width of 800 gives a zoom of 0.8.
    sum += ga.sideHeaderShown(s) ? 55 : 15;
    if (sum > 0 && sheetWidth > 0) ga.setZoom(s, static_cast<double>(sheetWidth) / sum);
}

void SheetBinder::btnColRowClick() {
    TCellGA& ga = CellEx();
    const int s = ga.currentSheet();
    // Both headers are hidden only when both are shown; if one of them is missing, both are turned
    // on, so they never end up in different states.
    const int show = ga.topHeaderShown(s) && ga.sideHeaderShown(s) ? 0 : 1;
    ga.showTopHeader(show, s);
    ga.showSideHeader(show, s);
}

void SheetBinder::btnMultiLineClick() {
    TCellGA& ga = CellEx();
    const int s = ga.currentSheet();
    int c1, r1, c2, r2;
    ga.getSelection(&c1, &r1, &c2, &r2);
    for (int r = r1; r <= r2; ++r) {
        // The height is noted before wrapping and written back afterwards, so the row keeps it
        // even if the new style changes the height.
        const int h = ga.getRowHeight(1, r, s);
        for (int c = c1; c <= c2; ++c) ga.setCellTextStyle(c, r, s, sheet::kTextWrap);
        ga.setRowHeight(1, h, r, s);
    }
}

void SheetBinder::AlignSelection(int align) {
    TCellGA& ga = CellEx();
    const int s = ga.currentSheet();
    int c1, r1, c2, r2;
    ga.getSelection(&c1, &r1, &c2, &r2);
    const bool horizontal = (align & sheet::kAlignHMask) != 0;
    for (int r = r1; r <= r2; ++r)
        for (int c = c1; c <= c2; ++c) {
            const int old = ga.getCellAlign(c, r, s);
            // Only the axis that align addresses is replaced and the other keeps its old bits:
            // centring horizontally leaves a top alignment in place. The caller should pass bits
            // of one axis per call.
            ga.setCellAlign(c, r, s, horizontal ? (old & sheet::kAlignVMask) | align : (old & sheet::kAlignHMask) | align);
        }
}

void SheetBinder::SetSelectionFont(const QString& font) {
    TCellGA& ga = CellEx();
    const int index = ga.findFontIndex(font, 1);
    int c1, r1, c2, r2;
    ga.getSelection(&c1, &r1, &c2, &r2);
    for (int r = r1; r <= r2; ++r)
        for (int c = c1; c <= c2; ++c) ga.setCellFont(c, r, ga.currentSheet(), index);
}

void SheetBinder::SetSelectionFontSize(int size) {
    TCellGA& ga = CellEx();
    int c1, r1, c2, r2;
    ga.getSelection(&c1, &r1, &c2, &r2);
    for (int r = r1; r <= r2; ++r)
        for (int c = c1; c <= c2; ++c) ga.setCellFontSize(c, r, ga.currentSheet(), size);
}

// 0 goes to the first record, 1 back, 2 forward, and any other number to the last. At either end a
// further step is ignored.
void SheetBinder::MoveMaster(int where) {
    if (!MasterDataSet || !MasterDataSet->active()) return;
    ClientDataSet& ds = *MasterDataSet;
    switch (where) {
        case 0:
            ds.first();
            break;
        case 1:
            if (!ds.bof()) ds.prior();
            break;
        case 2:
            if (!ds.eof()) ds.next();
            break;
        default:
            ds.last();
            break;
    }
}

}  // namespace veltrane::framework
