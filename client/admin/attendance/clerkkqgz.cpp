/*
 * Loads the attendance rows of one year and month into a sheet, lets them be edited, and on saving
 * asks the server for the wage sheet. The query boxes feed QueryCondition and QueryOrder;
 * btnQryExClick runs the result through CdsMaster and fills the sheet. On the way back,
 * CdsMasterBeforePost completes and checks a record before it is posted. The record type from the
 * sheet's run variables decides which filters, checks and sort orders apply. The team list is read
 * once into dsBase and filtered in memory afterwards.
 */
#include "clerkkqgz.h"

#include "common/rules_common.h"
#include "veltrane/framework/ancestors/directory_helpers.h"
#include "veltrane/framework/server/server.h"
#include "veltrane/core/helpers/errors.h"
#include "veltrane/core/session/session.h"
#include "veltrane/os/gbk.h"
#include "veltrane/sheet/types.h"

namespace veltrane::admin {

namespace {
using K = framework::ControlKind;
const QString kTick = QStringLiteral("√");
}  // namespace

// Works on the current record of ds and compares the whole text of a field: a first field followed
// by "√", "", "√" gives 2. CdsMasterBeforePost stores the result for type "6".
int PresentDays(const ClientDataSet& ds) {
    int n = 0;
    for (int i = 1; i < ds.fieldCount(); ++i)
        if (ds.field(i).asString() == kTick) ++n;
    return n;
}

TFrmClerkKQGZ::TFrmClerkKQGZ(const framework::AncestorEnvironment& env) : framework::TFrmAncestorExCellRow(env) {
    Caption = QStringLiteral("项目考勤工资");
    CdsMaster.setName(QStringLiteral("CdsMaster"));
    CdsMaster.setProviderName(QStringLiteral("DSP_CostPlanDetail"));
    dsBase.setName(QStringLiteral("dsBase"));
    dsBase.setProviderName(QStringLiteral("DSP_PickData"));
    DSMaster = &CdsMaster;
    services::TRunVarStruct descriptor = RunDescriptor();
    // Defaults fill only what the descriptor leaves empty, so one that names its own sheet file or
    // table keeps it. SetTemplateFile below reads the completed value.
    if (descriptor.CellFileName.isEmpty()) descriptor.CellFileName = os::toGbk(kAttendanceSheetFile);
    if (descriptor.MasterTableName.isEmpty()) descriptor.MasterTableName = "base0066";
    SetRunVars(descriptor);
    SetTemplateFile(os::fromGbk(descriptor.CellFileName));
    SetKeyFieldName(QStringLiteral("MachID"));
    KeyFieldName = QStringLiteral("MachID");
    Sheet().ShowByName = true;
    framework::ControlSet& c = Controls;
    const QString q = QStringLiteral("pnlQuery");
    c.setVisible(q, true);
    for (const char* name :
         {"edtProjID", "edtProjName", "btnProj", "EdtMaterialName", "EdtType", "btnCLPick", "EdtYear", "EdtMonth", "btnQryEx"})
        c.setVisible(QString::fromLatin1(name), true);
    c.setCaption(QStringLiteral("edtProjID"), QStringLiteral("项目编号"));
    c.setCaption(QStringLiteral("edtProjName"), QStringLiteral("项目名称"));
    c.setCaption(QStringLiteral("EdtMaterialName"), QStringLiteral("姓名/编号"));
    c.setCaption(QStringLiteral("EdtType"), QStringLiteral("劳务班组"));
    c.setCaption(QStringLiteral("EdtYear"), QStringLiteral("年份"));
    c.setCaption(QStringLiteral("EdtMonth"), QStringLiteral("月份"));
    ControlState& limit = c.add(QStringLiteral("CheckBox2xm"), K::Check, q);
    limit.checked = true;
    limit.onClick = [this] { CheckBox2xmClick(); };
    // Hidden holder of the picked team's ID. The query and the wage sheet use this ID, while
    // EdtType shows the name, so code that changes the team has to keep both in step.
    c.add(QStringLiteral("edtGroupID"), K::Edit, q).visible = false;
    ControlState& year = c[QStringLiteral("EdtYear")];
    year.items.clear();
    for (int y = 2018; y <= 2026; ++y) year.items << QString::number(y);
    // Both sort boxes may be ticked at once; QueryOrder then lets the name win.
    c.add(QStringLiteral("chkBH"), K::Check, q, QStringLiteral("编号排序")).checked = true;
    c.add(QStringLiteral("chkName"), K::Check, q, QStringLiteral("姓名排序"));
    ControlState& kind = c.add(QStringLiteral("RGLB"), K::Combo, q, QStringLiteral("类别"));
    // The blank first entry stands for both kinds: QueryCondition adds no jsType filter for it.
    kind.items = {QString(), QStringLiteral("职工"), QStringLiteral("外用工")};
    kind.tag = 99;  // a fixed choice, no history
    c.setCaption(QStringLiteral("BtnApply"), QStringLiteral("工资表(&S)"));
}

// Without own run variables the type is empty, which matches none of the types tested here: no
// person or team filter, order by AID, and no type-specific checks on posting.
QString TFrmClerkKQGZ::recordType() const { return Sheet().OwnRunVars ? os::fromGbk(Sheet().OwnRunVars->TheType) : QString(); }

void TFrmClerkKQGZ::FormCreate() {
    UseConnection(CdsMaster, QStringLiteral("RODSOper"));
    UseConnection(dsBase, QStringLiteral("RODSC"));
    MasterDataSet = &CdsMaster;
    MainDataSet = &CdsMaster;
    const QDate today = Env.now().date();
    TFrmAncestorExCellRow::FormCreate();
    Caption = os::fromGbk(RunDescriptor().CaptionName).isEmpty() ? Caption : os::fromGbk(RunDescriptor().CaptionName);
    // The boxes need values before the query at the end of this method, since QueryCondition
    // requires both year and month.
    Controls.setText(QStringLiteral("EdtYear"), QString::number(today.year()));
    Controls.setText(QStringLiteral("EdtMonth"), QString::number(today.month()));
    Sheet().AuditFieldNames[0] = QStringLiteral("IsAudi");
    CdsMaster.beforePost = [this](ClientDataSet& ds) { CdsMasterBeforePost(ds); };
    LoadComboHistory();
    // the teams: of the company, or of the project group for a user of level 77 or below
    const core::TGVar& g = Session();
    QString teams = QStringLiteral("select distinct projid,deptname from base006 where   ") + g.GetComFilter();
    // For such a user the prefix limits the teams on the server already: a prefix of "P01" gives
    // projid like 'P01%'.
    if (g.UserProjLevel <= 77) teams += QStringLiteral(" and projid like ") + QuotedStr(g.GetProjPrefix() + QLatin1Char('%'));
    Ctx().Server().openSql(dsBase, teams);
    // The project limit is ticked and locked and the project button hidden, so this user can't
    // widen the list or the query through them.
    if (g.UserProjLevel <= 77) {
        Controls.setChecked(QStringLiteral("CheckBox2xm"), true);
        Controls.setEnabled(QStringLiteral("CheckBox2xm"), false);
        Controls.setVisible(QStringLiteral("btnProj"), false);
    }
    fillTeams();
    btnQryExClick();
}

// Rebuilds the choices of EdtType from the rows already in dsBase, without asking the server
// again. It has to run after each change of the project or of the limit box.
void TFrmClerkKQGZ::fillTeams() {
    if (!dsBase.active()) return;
    const bool limit = Controls.checked(QStringLiteral("CheckBox2xm")) || Session().UserProjLevel <= 77;
    const QString project = Controls.text(QStringLiteral("edtProjID")).trimmed();
    QStringList names;
    for (dsBase.first(); !dsBase.eof(); dsBase.next()) {
        // The whole project number must match here, ignoring case, unlike the prefix match in
        // QueryCondition. With the limit on and no project entered, only teams without a projid
        // remain.
        if (limit && dsBase.fieldByName(QStringLiteral("projid")).asString().compare(project, Qt::CaseInsensitive) != 0) continue;
        const QString name = dsBase.fieldByName(QStringLiteral("deptname")).asString();
        // dsBase is distinct by project and team together, so without the limit the same team name
        // can come up under several projects; it is listed once.
        if (!name.isEmpty() && !names.contains(name)) names << name;
    }
    Controls[QStringLiteral("EdtType")].items = names;
}

void TFrmClerkKQGZ::CheckBox2xmClick() { fillTeams(); }

void TFrmClerkKQGZ::btnProjClick() {
    TFrmAncestorExCellRow::btnProjClick();
    // The chosen team belonged to the former project, so name and ID are both cleared. fillTeams
    // comes last because it reads the project box as the base handler left it.
    Controls.setText(QStringLiteral("EdtType"), QString());
    Controls.setText(QStringLiteral("edtGroupID"), QString());
    fillTeams();
}

void TFrmClerkKQGZ::BtnClearQryInfoClick() {
    TFrmAncestorExCellRow::BtnClearQryInfoClick();
    // This box is invisible: an ID left in it would go on filtering the query with nothing on
    // screen to show why.
    Controls.setText(QStringLiteral("edtGroupID"), QString());
}

void TFrmClerkKQGZ::btnCLPickClick() {
    if (!Env.pick) return;
    const auto picked = WithRecordType(*this, "0", [this] {
        return Env.pick(QStringLiteral("TfrmProjGroupName"), {QStringLiteral("ProjGroupName"), QStringLiteral("ProjGroupID")});
    });
    // A cancelled pick leaves the former team's name and ID as they were.
    if (!picked) return;
    Controls.setText(QStringLiteral("EdtType"), picked->value(0));
    Controls.setText(QStringLiteral("edtGroupID"), picked->value(1));
}

// Builds the where clause from the boxes. Year and month pass through NumberBoxValue and enter the
// SQL as plain integers: 2024 and 3 give " and JSYear= 2024 and JSMonth=3". Text from the boxes is
// quoted. Rows flagged isdelete are left out, and isnull keeps those whose flag was never set.
QString TFrmClerkKQGZ::QueryCondition() {
    RequireControlText(QStringLiteral("年份"), QStringLiteral("EdtYear"));
    RequireControlText(QStringLiteral("月份"), QStringLiteral("EdtMonth"));
    const int y = NumberBoxValue(Controls.text(QStringLiteral("EdtYear")), QStringLiteral("年份"));
    const int m = NumberBoxValue(Controls.text(QStringLiteral("EdtMonth")), QStringLiteral("月份"));
    QString c = QStringLiteral(" where ") + Session().GetComFilter() + QStringLiteral(" and isnull(isdelete,0)<>1");
    const QString project = Controls.text(QStringLiteral("edtProjID")).trimmed();
    // A prefix match: project "P01" also brings the rows of "P0102".
    if (Controls.checked(QStringLiteral("CheckBox2xm")) && !project.isEmpty())
        c += QStringLiteral(" and projid like ") + QuotedStr(project + QLatin1Char('%'));
    c += QStringLiteral(" and JSYear= ") + QString::number(y) + QStringLiteral(" and JSMonth=") + QString::number(m);
    const QString type = recordType();
    // The person and team filters apply to types "1" and "6"; for other types the two boxes have
    // no effect on the query.
    if (type == QLatin1String("1") || type == QLatin1String("6")) {
        if (const QString t = Controls.text(QStringLiteral("EdtMaterialName")).trimmed(); !t.isEmpty()) {
            const QString like = QuotedLike(t);
            c += QStringLiteral(" and (ClerkID like ") + like + QStringLiteral("  or ClerkName like  ") + like + QLatin1Char(')');
        }
        // Attendance rows are matched by their clerkid against base006, where the team ID is again
        // a prefix: "03" includes the people of "0301".
        if (const QString g = Controls.text(QStringLiteral("edtGroupID")).trimmed(); !g.isEmpty())
            c += QStringLiteral(" and clerkid in (select clerkid from base006 where deptid  like  ") + QuotedStr(g + QLatin1Char('%')) +
                 QLatin1Char(')');
    }
    const QString kind = Controls.text(QStringLiteral("RGLB"));
    if (kind == QStringLiteral("职工")) c += QStringLiteral(" and jsType ='职工'");
    else if (kind == QStringLiteral("外用工")) c += QStringLiteral(" and jsType ='外用工'");
    return c;
}

// For types "1" and "6" the name box is tested first, then the number box, which starts out
// ticked. AID is the order when neither is ticked, and for the other types.
QString TFrmClerkKQGZ::QueryOrder() const {
    const QString type = recordType();
    if (type != QLatin1String("1") && type != QLatin1String("6")) return QStringLiteral(" order by AID");
    if (Controls.checked(QStringLiteral("chkName"))) return QStringLiteral(" order by ClerkName");
    if (Controls.checked(QStringLiteral("chkBH"))) return QStringLiteral(" order by ClerkID");
    return QStringLiteral(" order by AID");
}

void TFrmClerkKQGZ::btnQryExClick() {
    // Built first because it checks the year and month boxes, before the heading cells are changed
    // or the server is asked.
    const QString condition = QueryCondition();
    framework::SheetBinder& b = Sheet();
    b.SetNamedCell(QStringLiteral("M_JSYear"), Controls.text(QStringLiteral("EdtYear")).trimmed());
    b.SetNamedCell(QStringLiteral("M_JSMonth"), Controls.text(QStringLiteral("EdtMonth")).trimmed());
    // Two fallbacks lead to base0066: no own run variables at all, or run variables with an empty
    // table name.
    const QString table = Sheet().OwnRunVars ? os::fromGbk(Sheet().OwnRunVars->MasterTableName) : QStringLiteral("base0066");
    Ctx().Server().openSql(
        CdsMaster, QStringLiteral("select * from ") + (table.isEmpty() ? QStringLiteral("base0066") : table) + condition + QueryOrder());
    // The rows must be on the sheet before WriteCountFormulas, which goes by their keys and by the
    // last record row.
    b.ShowDetailRows(CdsMaster, framework::kStateEdit);
    b.ShowMasterCells(CdsMaster);
    b.SetNamedCell(QStringLiteral("M_ProjName"), Controls.text(QStringLiteral("edtProjName")));
    b.SetNamedCell(QStringLiteral("M_ProjGroupName"), Controls.text(QStringLiteral("EdtType")));
    WriteCountFormulas();
    SaveComboHistory();
}

// With N_D1 in column E and N_D31 in column AI, row 8 gets count(E8:AI8,loopcell()="√") in the
// column after AI, so the number follows the ticks while the user edits. A template that lacks
// either name gets no formulas.
void TFrmClerkKQGZ::WriteCountFormulas() {
    framework::SheetBinder& b = Sheet();
    int c1 = 0, c31 = 0, row = 0, sheet = 0;
    if (!b.LocateName(QStringLiteral("N_D1"), &c1, &row, &sheet) || !b.LocateName(QStringLiteral("N_D31"), &c31, &row, &sheet)) return;
    const QString first = sheet::columnLetters(c1), last = sheet::columnLetters(c31);
    if (first.isEmpty() || last.isEmpty()) return;
    // Records start below FieldRow; a FieldRow of 0 means there is no record area, and the loop
    // then does nothing.
    for (int r = b.FieldRow + 1; r <= b.LastRecordRow && b.FieldRow > 0; ++r) {
        if (b.RowKey(r).isEmpty()) continue;  // only rows that hold a record
        const QString n = QString::number(r);
        b.CellEx().setFormula(c31 + 1, r, b.ActiveSheet,
                              QStringLiteral("count(") + first + n + QLatin1Char(':') + last + n + QStringLiteral(",loopcell()=\"√\")"));
    }
}

void TFrmClerkKQGZ::AfterBindTemplate() {
    TFrmAncestorExCellRow::AfterBindTemplate();
    // the audit column only for a user with the audit right
    framework::SheetBinder& b = Sheet();
    const int col = b.NameColumn(QStringLiteral("N_IsAudi"));
    // Hiding the column is only the visible half of the rule; CdsMasterBeforePost also clears an
    // audit mark set without the right.
    if (col > 0 && !CanAudit) b.CellEx().model().setColsHidden(col, col, b.ActiveSheet, true);
}

// Keeps the row number and key of an edited record row: with FieldRow 5, a change in row 8 writes
// 3 into column 4. A row without a key gets a new one in column 1; an existing key is kept, so the
// row stays tied to its record.
void TFrmClerkKQGZ::CellExChangeCell(int col, int row) {
    framework::SheetBinder& b = Sheet();
    if (b.FieldRow <= 0 || row <= b.FieldRow || row > b.GetCellEndRow()) return;
    b.CellEx().setCellString(4, row, b.ActiveSheet, QString::number(row - b.FieldRow));
    if (b.RowKey(row).isEmpty()) b.CellEx().setCellString(1, row, b.ActiveSheet, Env.newGuid());
}

// Runs before a record of CdsMaster is posted: fills in what can be derived, then checks.
// core::Abort stops the post, whereas a missing audit right only removes the mark and lets the
// record through.
void TFrmClerkKQGZ::CdsMasterBeforePost(ClientDataSet& ds) {
    FillComProjFields(ds);
    framework::SheetBinder& b = Sheet();
    // Empty year and month are taken from the sheet's heading. This has to come before the checks
    // below, which would otherwise refuse a newly entered row; values already in the record are
    // kept.
    if (Field* y = ds.findField(QStringLiteral("JSYear")); y && y->asString().isEmpty()) b.NamedCellToField(QStringLiteral("M_JSYear"), *y);
    if (Field* m = ds.findField(QStringLiteral("JSMonth")); m && m->asString().isEmpty())
        b.NamedCellToField(QStringLiteral("M_JSMonth"), *m);
    const QString type = recordType();
    if (type == QLatin1String("0")) {
        RequireFieldAs(ds.fieldByName(QStringLiteral("MaterialID")), QStringLiteral("编号"));
        RequireFieldAs(ds.fieldByName(QStringLiteral("sName")), QStringLiteral("名称"));
        // A nonzero SycTotal must be explained in sMemo; with zero the memo may stay empty.
        if (ds.fieldByName(QStringLiteral("SycTotal")).asInteger() != 0 && ds.fieldByName(QStringLiteral("sMemo")).asString().isEmpty()) {
            WarnMsgTo(QStringLiteral("请填写 说明!"));
            core::Abort();
        }
    }
    if (type == QLatin1String("1")) {
        RequireFieldAs(ds.fieldByName(QStringLiteral("ClerkID")), QStringLiteral("编号"));
        RequireFieldAs(ds.fieldByName(QStringLiteral("ClerkName")), QStringLiteral("姓名"));
    }
    Field& year = ds.fieldByName(QStringLiteral("JSYear"));
    Field& month = ds.fieldByName(QStringLiteral("JSMonth"));
    RequireFieldAs(year, QStringLiteral("年份"));
    RequireFieldAs(month, QStringLiteral("月份"));
    bool ok = false;
    // The whole text must be a number, so "2024年" is refused just like a year outside 1899 to
    // 2999.
    const int y = year.asString().trimmed().toInt(&ok);
    if (!ok || y < 1899 || y > 2999) {
        WarnMsgTo(QStringLiteral("年份错误!请检查!"));
        core::Abort();
    }
    const int m = month.asString().trimmed().toInt(&ok);
    if (!ok || m < 1 || m > 12) {
        WarnMsgTo(QStringLiteral("月份错误!请检查!"));
        core::Abort();
    }
    // Only a missing key is created, so saving an existing record again doesn't change its
    // identity.
    if (Field& mach = ds.fieldByName(QStringLiteral("MachID")); mach.asString().isEmpty()) mach.setAsString(Env.newGuid());
    if (Field* audit = ds.findField(QStringLiteral("IsAudi")); audit && audit->asBoolean() && !CanAudit) {
        WarnMsgTo(QStringLiteral("没有审核权限！审核无效！"));
        audit->setAsBoolean(false);
    }
    if (Field* recno = ds.findField(QStringLiteral("recno"))) recno->clear();
    ds.fieldByName(QStringLiteral("UpdateTime")).setAsDateTime(Env.now());
    // The count is taken from the record's fields at posting, apart from the formula on the sheet.
    if (type == QLatin1String("6")) ds.fieldByName(QStringLiteral("cqDate")).setAsInteger(PresentDays(ds));
    ds.fieldByName(QStringLiteral("OperaterID")).setAsString(Session().UserName);
}

// For company C1, project P1, team G1 and March 2024 the call is exec kqjzgzb
// 'C1','P1','G1',2024,3,'2024-3-1',0. The date is the first of the month, without leading zeros.
QString TFrmClerkKQGZ::WageSheetSql() const {
    const int y = NumberBoxValue(Controls.text(QStringLiteral("EdtYear")), QStringLiteral("年份"));
    const int m = NumberBoxValue(Controls.text(QStringLiteral("EdtMonth")), QStringLiteral("月份"));
    const QString year = QString::number(y), month = QString::number(m);
    return QStringLiteral("exec kqjzgzb ") + QuotedStr(GetComID()) + QLatin1Char(',') + QuotedStr(GetProjID()) + QLatin1Char(',') +
           QuotedStr(Controls.text(QStringLiteral("edtGroupID")).trimmed()) + QLatin1Char(',') + year + QLatin1Char(',') + month +
           QLatin1Char(',') + QuotedStr(year + QLatin1Char('-') + month + QStringLiteral("-1")) + QStringLiteral(",0 ");
}

void TFrmClerkKQGZ::BtnApplyClick() {
    const QString sql = WageSheetSql();  // the boxes are checked before anything is saved
    TFrmAncestorExCellRow::BtnApplyClick();
    // After a failed save the procedure is not called, so no wage sheet is requested for rows that
    // didn't reach the server.
    if (!SaveSucceeded) return;
    Ctx().Server().exec(sql);
    framework::SheetBinder& b = Sheet();
    b.SetNamedCell(QStringLiteral("M_JSYear"), Controls.text(QStringLiteral("EdtYear")).trimmed());
    b.SetNamedCell(QStringLiteral("M_JSMonth"), Controls.text(QStringLiteral("EdtMonth")).trimmed());
    b.SetNamedCell(QStringLiteral("M_ProjName"), Controls.text(QStringLiteral("edtProjName")));
    b.SetNamedCell(QStringLiteral("M_ProjGroupName"), Controls.text(QStringLiteral("EdtType")));
    // the saved rows are shown again: their counts with them
    WriteCountFormulas();
}

}  // namespace veltrane::admin
