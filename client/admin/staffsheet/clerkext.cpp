/*
 * Shows the staff records of base006 in a sheet, takes edits there and adds new rows from an
 * import wizard. Refreshing goes through btnQryExClick, which builds the query from the panel's
 * controls, loads CdsMaster and redraws the sheet from it. Posted rows, typed or imported, pass
 * CdsMasterBeforePost, which fills company and key, checks the number and stamps the record. An
 * import uses the same CdsMaster: it drops unsent changes, posts its rows locally and sends them
 * together at the end, so a cancelled import sends nothing.
 */
#include "clerkext.h"
#include "veltrane/framework/ancestors/ancestor_window.h"
#include "veltrane/framework/sheetforms/bound_sheet_window.h"
#include <QAction>
#include <QToolBar>

#include "common/rules_common.h"
#include "veltrane/framework/ancestors/directory_helpers.h"
#include "veltrane/framework/server/server.h"
#include "veltrane/core/helpers/errors.h"
#include "veltrane/core/helpers/msgbox.h"
#include "veltrane/core/mainwindow/windowhelpers.h"
#include "veltrane/core/session/runvars.h"
#include "veltrane/core/session/session.h"
#include "veltrane/framework/import/drsjanc.h"
#include "veltrane/os/gbk.h"

#include <QCoreApplication>
#include <QDialog>
#include <QElapsedTimer>

namespace veltrane::admin {

// Sets up names, template and controls; the first query waits for FormCreate. The key is MachID, a
// generated id, and not ClerkID, which the user types and may change.
TFrmComClerkExt::TFrmComClerkExt(const framework::AncestorEnvironment& env) : framework::TFrmAncestorExCellRow(env) {
    Caption = QStringLiteral("公司职员");
    CdsMaster.setName(QStringLiteral("CdsMaster"));
    CdsMaster.setProviderName(QStringLiteral("DSP_ComClerkInfo"));
    DSMaster = &CdsMaster;
    services::TRunVarStruct descriptor = RunDescriptor();
    // A descriptor without a template gets the staff sheet. It is completed before SetRunVars, so
    // the stored descriptor and SetTemplateFile name the same file.
    if (descriptor.CellFileName.isEmpty()) descriptor.CellFileName = os::toGbk(kStaffSheetFile);
    SetRunVars(descriptor);
    SetTemplateFile(os::fromGbk(descriptor.CellFileName));
    SetKeyFieldName(QStringLiteral("MachID"));
    KeyFieldName = QStringLiteral("MachID");
    Sheet().ShowByName = true;
    framework::ControlSet& c = Controls;
    c.setVisible(QStringLiteral("pnlQuery"), true);
    ControlState& id = c[QStringLiteral("edtProjID")];
    id.caption = QStringLiteral("公司编号");
    id.visible = true;
    id.readOnly = true;
    ControlState& name = c[QStringLiteral("edtProjName")];
    name.caption = QStringLiteral("公司名称");
    name.visible = true;
    c.setVisible(QStringLiteral("btnProj"), true);
    ControlState& who = c[QStringLiteral("EdtMaterialName")];
    who.caption = QStringLiteral("姓名编号");
    who.visible = true;
    ControlState& dept = c[QStringLiteral("EdtType")];
    dept.caption = QStringLiteral("部门/班组");
    dept.visible = true;
    c.add(QStringLiteral("chkName"), ControlKind::Check, QStringLiteral("pnlQuery"), QStringLiteral("姓名排序"));
    ControlState& kind = c.add(QStringLiteral("RGLB"), ControlKind::Combo, QStringLiteral("pnlQuery"), QStringLiteral("人员类别"));
    kind.items = {QString(), QStringLiteral("职工"), QStringLiteral("外用工")};
    kind.tag = 99;  // a fixed choice, no history
    c.setVisible(QStringLiteral("btnQryEx"), true);
    ControlState& import = c[QStringLiteral("BtnLookDetail")];
    import.caption = QStringLiteral("导入");
    import.visible = true;
    import.onClick = [this] { BtnLookDetailClick();
};
// the same import from the sheet's tool bar
c.add(QStringLiteral("ToolBtnImport"), ControlKind::ToolButton, QStringLiteral("ToolBarCell"), QStringLiteral("导入")).onClick = [this] {
    BtnLookDetailClick();
};

// The wizard lives for one run: `rows` reads its data set, so the delete comes after the callback.
// The delete also clears the QPointer, and the next call builds a new wizard. If the callback
// throws, the delete is skipped and the next call finds the old wizard again.
ShowImportWizard = [this](const std::function<void(ClientDataSet&)>& rows) {
    static QPointer<framework::TFrmDRSJ> wizard;
    if (!wizard) wizard = new framework::TFrmDRSJ(Ctx(), Owner);
    wizard->SetImportMode(2);
    // the staff fields of the resource columns
    wizard->ShowOnlyItems({{QStringLiteral("pmiResName"), QStringLiteral("姓名")},
                           {QStringLiteral("pmiResID"), QStringLiteral("员工编号")},
                           {QStringLiteral("pmiResType"), QStringLiteral("部门/班组")},
                           {QStringLiteral("pmiResUnit"), QStringLiteral("性别")}});
    const bool ok = core::ExecModal(wizard) == QDialog::Accepted;
    if (ok) rows(wizard->CdsBudgetMaterial());
    delete wizard.data();
    return ok;
};
}  // namespace veltrane::admin

// The order matters: the beforePost hook and the company texts are set before the first query,
// because QueryCondition reads edtProjID. An empty caption in the descriptor keeps the one from
// the constructor.
void TFrmComClerkExt::FormCreate() {
    UseConnection(CdsMaster, QStringLiteral("RODSBase"));
    MasterDataSet = &CdsMaster;
    MainDataSet = &CdsMaster;
    Session().CostKind.clear();
    TFrmAncestorExCellRow::FormCreate();
    Caption = os::fromGbk(RunDescriptor().CaptionName).isEmpty() ? Caption : os::fromGbk(RunDescriptor().CaptionName);
    CdsMaster.beforePost = [this](ClientDataSet& ds) { CdsMasterBeforePost(ds); };
    const core::TGVar& g = Session();
    Controls.setText(QStringLiteral("edtProjID"), g.ComID);
    Controls.setText(QStringLiteral("edtProjName"), g.ComName);
    btnQryExClick();
    LoadComboHistory();
}

// Builds the where clause; the session's company filter comes first and must yield a condition,
// since each further part is added with "and". Company "01" and category "职工" add: and comid like
// '01%' and 类别 ='职工'. Empty controls add nothing.
QString TFrmComClerkExt::QueryCondition() const {
    QString cond = QStringLiteral(" where ") + Session().GetComFilter();
    // Records marked as deleted are left out only when the sheet's own run variables carry a
    // TheType; a null isdelete counts as not deleted.
    if (Sheet().OwnRunVars && !Sheet().OwnRunVars->TheType.isEmpty()) cond += QStringLiteral(" and isnull(isdelete,0)<>1");
    // A prefix match, so "01" also finds the companies numbered below it, such as "0102".
    if (const QString t = Controls.text(QStringLiteral("edtProjID")).trimmed(); !t.isEmpty())
        cond += QStringLiteral(" and comid like ") + QuotedStr(t + QLatin1Char('%'));
    if (const QString t = Controls.text(QStringLiteral("EdtMaterialName")).trimmed(); !t.isEmpty()) {
        const QString like = QuotedLike(t);
        cond += QStringLiteral(" and (ClerkID like ") + like + QStringLiteral(" or ClerkName like ") + like + QStringLiteral("  )");
    }
    if (const QString t = Controls.text(QStringLiteral("EdtType")).trimmed(); !t.isEmpty())
        cond += QStringLiteral(" and DeptName like ") + QuotedStr(t + QLatin1Char('%'));
    const QString kind = Controls.text(QStringLiteral("RGLB"));
    // The empty entry of the combo matches neither branch and so lists both categories.
    if (kind == QStringLiteral("职工")) cond += QStringLiteral(" and 类别 ='职工'");
    else if (kind == QStringLiteral("外用工")) cond += QStringLiteral(" and 类别 ='外用工'");
    return cond;
}

QString TFrmComClerkExt::QueryOrder() const {
    return Controls.checked(QStringLiteral("chkName")) ? QStringLiteral(" order by ClerkName") : QStringLiteral(" order by ClerkID");
}

void TFrmComClerkExt::btnQryExClick() {
    // The descriptor's SqlVar lands between the condition and the order by, so it has to continue
    // a where clause, for example with a leading "and".
    const QString addition = Sheet().OwnRunVars ? os::fromGbk(Sheet().OwnRunVars->SqlVar) : QString();
    Ctx().Server().openSql(CdsMaster, QStringLiteral("select * from base006") + QueryCondition() + addition + QueryOrder());
    framework::SheetBinder& b = Sheet();
    b.ShowMasterCells(CdsMaster);
    b.ShowDetailRows(CdsMaster, framework::kStateBrowse);
    b.SetNamedCell(QStringLiteral("M_ProjName"), Session().ComName);
    SaveComboHistory();
}

// Values come back in the order of the field names asked for: 0 is ComID, 1 is ComName. A pick
// that is given up leaves both texts alone, and the list changes only with the next query.
void TFrmComClerkExt::btnProjClick() {
    if (!Env.pick) return;
    const auto picked = Env.pick(QStringLiteral("TFrmSysComName"), {QStringLiteral("ComID"), QStringLiteral("ComName")});
    if (!picked) return;
    Controls.setText(QStringLiteral("edtProjID"), picked->value(0));
    Controls.setText(QStringLiteral("edtProjName"), picked->value(1));
}

// Runs before each post to CdsMaster. Defaults are filled first, then the required fields and the
// number are checked, and the stamp comes last, so it is reached only by a row that passed the
// checks.
void TFrmComClerkExt::CdsMasterBeforePost(ClientDataSet& ds) {
    if (Field& com = ds.fieldByName(QStringLiteral("ComID")); com.asString().isEmpty())
        com.setAsString(Controls.text(QStringLiteral("edtProjID")).trimmed());
    // rows typed into the sheet or imported have no key yet: without one the server drops them
    if (Field& mach = ds.fieldByName(QStringLiteral("MachID")); mach.asString().isEmpty()) mach.setAsString(Env.newGuid());
    Field& clerk = ds.fieldByName(QStringLiteral("ClerkID"));
    RequireFieldAs(clerk, QStringLiteral("员工编号"));
    RequireFieldAs(ds.fieldByName(QStringLiteral("ClerkName")), QStringLiteral("员工姓名"));
    // An unchanged number is not looked up, because the query would find the record's own row in
    // base006 and refuse every edit of a saved person.
    if (!core::IsFieldUnchanged(clerk)) {
        // deleted records count here
        if (!Ctx()
                 .Server()
                 .lookup(QStringLiteral("select ClerkID From Base006 where   ClerkID = ") + QuotedStr(clerk.asString()))
                 .toString()
                 .isEmpty()) {
            core::DllMyMsgBoxEx(Owner, 32, 0);
            core::Abort();
        }
    }
    StampRecord(ds);
}

void TFrmComClerkExt::BtnLookDetailClick() {
    if (!ShowImportWizard) return;
    ShowImportWizard([this](ClientDataSet& rows) { ImportRows(rows); });
}

// Copies the wizard's rows into CdsMaster one by one: ResName becomes ClerkName, ResID ClerkID,
// ResType DeptName and ResUnit sex. An empty result or an answer other than yes changes nothing.
void TFrmComClerkExt::ImportRows(ClientDataSet& rows) {
    if (rows.isEmpty()) return;
    if (Ask(QStringLiteral("确定开始导入数据?"), core::BoxButtons::YesNo, core::BoxIcon::Question) != core::IDYES) return;
    // the gauge counts the rows; 取消 stops the import and keeps nothing of it
    ProgressScope progress(Env, rows.recordCount());
    // Earlier unsent edits are given up here, so that the changes sent at the end are the import's
    // own.
    CdsMaster.cancelUpdates();
    bool cancelled = false;
    for (rows.first(); !rows.eof() && !cancelled; rows.next()) {
        const QString name = rows.fieldByName(QStringLiteral("ResName")).asString().trimmed();
        if (!name.isEmpty()) {
            CdsMaster.append();
            CdsMaster.fieldByName(QStringLiteral("ClerkName")).setAsString(name);
            CdsMaster.fieldByName(QStringLiteral("ClerkID")).setAsString(rows.fieldByName(QStringLiteral("ResID")).asString().trimmed());
            CdsMaster.fieldByName(QStringLiteral("DeptName")).setAsString(rows.fieldByName(QStringLiteral("ResType")).asString().trimmed());
            CdsMaster.fieldByName(QStringLiteral("sex")).setAsString(rows.fieldByName(QStringLiteral("ResUnit")).asString().trimmed());
            // The post runs CdsMasterBeforePost, so each imported row gets its company and key and
            // has its number looked up on the server.
            CdsMaster.post();
        }
        progress.step();
        // A row without a name still moves the gauge, which was sized by all rows, but skips the
        // pause.
        if (name.isEmpty()) {
            cancelled = progress.aborted();
            continue;
        }
        // The pause keeps handling events, so that a click on 取消 can arrive between two rows. At
        // 100 ms, 50 named rows take at least 5 seconds; 0 turns the pause off.
        if (ImportPauseMs > 0) {
            QElapsedTimer t;
            t.start();
            while (t.elapsed() < ImportPauseMs && !progress.aborted())
                QCoreApplication::processEvents(QEventLoop::AllEvents, ImportPauseMs);
        }
        cancelled = progress.aborted();
    }
    // the display is gone before the save says how it went
    progress.end();
    // After a cancel the rows posted so far exist only in the change log; dropping them and
    // querying again brings the sheet back to the server's state.
    if (cancelled) {
        CdsMaster.cancelUpdates();
        btnQryExClick();
        return;
    }
    CdsMaster.first();
    // If no row had a name there is nothing to send, and the list stays as it is.
    if (CdsMaster.changeCount() > 0) {
        CdsMaster.applyUpdates(-1);
        btnQryExClick();
    }
}

// Adds the import to the sheet's tool bar as an action that clicks the form's ToolBtnImport, so
// both buttons end in BtnLookDetailClick. Without a sheet part or tool bar the button in the query
// panel remains.
QWidget* NewClerkExtWindow(const framework::AncestorEnvironment& env, QWidget* parent) {
    auto* w = new framework::SheetFormWindow(std::make_unique<TFrmComClerkExt>(env), parent);
    if (QToolBar* bar = w->SheetPart() ? w->SheetPart()->ToolBarCell() : nullptr) {
        const framework::ControlState& tool = w->Form().Controls[QStringLiteral("ToolBtnImport")];
        // beside "保存", where a narrow window still shows it
        auto* a = new QAction(tool.caption, bar);
        a->setObjectName(tool.name);
        // insertAction puts the action before "预览"; if that action is not found, Qt appends it at
        // the end.
        bar->insertAction(w->SheetPart()->Action(QStringLiteral("预览")), a);
        QObject::connect(a, &QAction::triggered, w, [w] { w->Click(QStringLiteral("ToolBtnImport")); });
    }
    return w;
}

}  // namespace veltrane::admin
