// "月材料总表": the consumption the measured items allow per material for a month, against the
// cumulative measured consumption, the control targets and the month's issues, read in one batch
// of four (or, in control mode, computed by the server's GetCLYB).
#include "veltrane/core/helpers/errors.h"
#include "veltrane/core/helpers/sqltext.h"
#include "veltrane/core/session/runvars.h"
#include "veltrane/core/session/session.h"
#include "veltrane/materials/ledger_reports.h"
#include "ledger_common.h"
#include "veltrane/os/gbk.h"

namespace veltrane::materials {

using core::QuotedStr;
using framework::ControlKind;

// Lists a month's material consumption and sets cumulative, target and issue figures beside it.
// Outside control mode, MonthTotalsQueries builds four grouped queries; the month's rows fill
// CdsMaster, whose lookup fields fetch the other figures by MaterialID from three helper data
// sets. In control mode none of this SQL is used, and one server call fills ClientDataSet1
// instead. ControlMode is fixed in the constructor and also decides whether the user may switch
// the month condition off. Both paths take their input from Filter and share the sheet's heading
// cells.
MonthTotalsSql MonthTotalsQueries(const MonthTotalsFilter& f, const std::function<void(const QString&)>& warn) {
    const QString proj = f.projId.trimmed();
    ledgers::CheckMonthAndProject(f.byMonth, f.year, f.month, proj, warn);
    const QString measured = ledgers::CheckedTableName(f.measured), targets = ledgers::CheckedTableName(f.targets);
    const int y = f.year.trimmed().toInt(), m = f.month.trimmed().toInt();

    QString w = QStringLiteral(" where Comid = ") + QuotedStr(f.company) + QLatin1Char(' ');
    w += QStringLiteral(" and ProjID like ") + QuotedStr(proj + QLatin1Char('%'));
    // The box text is the LIKE pattern itself, with no % added. FormCreate puts % in the box for
    // that reason: an emptied box would match only empty names.
    w += QStringLiteral(" and sName Like ") + QuotedStr(f.name.trimmed());
    // The targets' condition is copied here, before type, unit and month are added, so target sums
    // cover the whole project whatever month is asked for.
    const QString t = w + QStringLiteral(" and isnull(isth,0)=0");
    w += QStringLiteral(" and thetype Like ") + QuotedStr(f.type.trimmed());
    w += QStringLiteral(" and TheUnit Like ") + QuotedStr(f.unit.trimmed());
    // Copied before the single month is added to w. The cumulative query gets its own upper limit
    // from it below.
    QString c = w + QStringLiteral(" and isnull(isth,0)=0");
    if (f.byMonth) w += QStringLiteral(" and JSYear= %1 and JSMonth=%2").arg(y).arg(m);
    // The issues match the project exactly, not by prefix, and ignore the name, type and unit
    // boxes.
    QString issues = QStringLiteral(" where a.comid=") + QuotedStr(f.company) + QStringLiteral(" and a.ProjID=") + QuotedStr(proj) +
                     QStringLiteral(" and a.opertype=b.opertype and a.machid=b.machid");
    if (f.byMonth) issues += QStringLiteral(" and a.JSYear= %1 and a.JSMonth=%2").arg(y).arg(m);
    w += QStringLiteral(" and isnull(isth,0)=0");
    // Year*100+month orders months across years. For March 2024 the limit is 202403, so the rows
    // cover that month while the cumulative sums also take in 202402, 202312 and earlier.
    if (f.byMonth) c += QStringLiteral(" and JSYear*100+JSMonth<= %1").arg(y * 100 + m);
    // averages over a quantity sum of 0 stay empty instead of failing the whole read
    MonthTotalsSql out;
    out.cumulative = QStringLiteral("select  MaterialID,sum(ysl) as ysl,sum(yse) as yse from ") + measured + QStringLiteral("  ") + c +
                     QStringLiteral(" Group by MaterialID,thetype,theunit");
    // The price is weighted by quantity, not an average of prices. Lines of 10 for 100 and 30 for
    // 240 give 340/40 = 8.5, where averaging the prices 10 and 8 would give 9.
    out.rows =
        QStringLiteral(
            "select  MaterialID,sname,thetype,theunit,sum(ysl) as yslsum,case when sum(ysl)=0 then null else sum(yse)/sum(ysl) end as ysj,"
            "sum(yse) as ysesum from ") +
        measured + QStringLiteral("  ") + w + QStringLiteral(" Group by MaterialID,sname,thetype,theunit ") +
        QStringLiteral(" order by MaterialID");
    out.targets = QStringLiteral(
                      "select MaterialID,sum(ysl) as ysl,sum(yse) as yse,sum(sjl) as sjl,case when sum(sjl)=0 then null else "
                      "sum(sje)/sum(sjl) end as sjj,sum(sje) as sje from ") +
                  targets + QLatin1Char(' ') + t + QStringLiteral(" Group by MaterialID,thetype,theunit");
    // Quantities and money come from the lines in oper0021, while company, project, month and the
    // two accepted opertype values are tested on oper002.
    out.issues =
        QStringLiteral(
            "select MaterialID, sum(b.Total) as sjl,case when sum(b.Total)=0 then null else sum(b.TotalMoney)/sum(b.Total) end as sjj,"
            "sum(b.TotalMoney) as sje from oper002 a,oper0021 b ") +
        issues + QStringLiteral(" and (a.opertype=1 or a.opertype=2) Group by b.MaterialID");
    return out;
}

TFrmRepMonthclbEx::TFrmRepMonthclbEx(const framework::AncestorEnvironment& env) : TabbedSheetReport(env) {
    const services::TRunVarStruct& run = RunDescriptor();
    Caption = QStringLiteral("月材料总表");
    SetRunVars(run);
    SetTemplateFile(QStringLiteral("CB月材料总表.cll"));
    SetKeyFieldName(QStringLiteral("MaterialID"));
    Sheet().ShowByName = true;
    // Read once from the session. FormCreate, Filter and btnQryExClick all branch on it, so it has
    // to be set before any of them runs.
    ControlMode = Session().IsAZ;
    framework::ControlSet& c = Controls;
    for (const char* name : {"edtProjName", "edtProjID", "btnProj", "EdtMaterialName", "EdtType", "EdtYear", "EdtMonth", "ChkNY"})
        c.setVisible(QString::fromLatin1(name), true);
    // This box is added here, and both FormCreate and Filter address it by this name.
    c.add(QStringLiteral("edtUnit"), ControlKind::Edit, QStringLiteral("pnlQuery"), QStringLiteral("单位"));
    c[QStringLiteral("btnQryEx")].onClick = [this] { btnQryExClick(); };
    CdsMaster.setProviderName(QStringLiteral("DSP_Cost133"));
    ClientDataSet1.setProviderName(QStringLiteral("DSP_Cost133"));
    CdsMaster.addCalculatedField(QStringLiteral("RecNO"), dataset::DataType::Integer);
    struct L {
        const char* name;
        dataset::ClientDataSet* from;
        const char* field;
    };
    // Each entry gives the new field, the data set it looks in and the field it takes there. Two
    // pairs share a source field name: clzl and ljxh both read ysl, from Ctl0011 and Cost133, and
    // sjl and ljsjl both read sjl, from Oper0021 and Ctl0011. The data set in the entry is what
    // tells them apart.
    for (const L& l : {L{"clzl", &Ctl0011, "ysl"}, L{"ljxh", &Cost133, "ysl"}, L{"sjl", &Oper0021, "sjl"}, L{"sjj", &Oper0021, "sjj"},
                       L{"sje", &Oper0021, "sje"}, L{"ljsjl", &Ctl0011, "sjl"}})
        CdsMaster.addLookupField(QString::fromLatin1(l.name), dataset::DataType::Float, 0, QStringLiteral("MaterialID"), l.from,
                                 QStringLiteral("MaterialID"), QString::fromLatin1(l.field));
    // Numbers the rows by their position in the data set. The handler uses only its argument and
    // captures nothing of the window.
    CdsMaster.onCalcFields = [](dataset::ClientDataSet& ds) { ds.fieldByName(QStringLiteral("RecNO")).setAsInteger(ds.recNo()); };
}

void TFrmRepMonthclbEx::FormCreate() {
    TFrmAncestorExCellRep::FormCreate();
    ledgers::ShowSessionProject(*this);
    // Must come before the query at the end, since these texts go into LIKE unchanged and % lets
    // every non-null value through.
    for (const char* box : {"EdtMaterialName", "EdtType", "edtUnit"}) Controls.setText(QString::fromLatin1(box), QStringLiteral("%"));
    // Outside control mode the month condition is fixed, so its box is ticked and hidden.
    if (!ControlMode) {
        Controls.setChecked(QStringLiteral("ChkNY"), true);
        Controls.setVisible(QStringLiteral("ChkNY"), false);
    }
    btnQryExClick();
}

MonthTotalsFilter TFrmRepMonthclbEx::Filter() const {
    MonthTotalsFilter f;
    const services::TRunVarStruct* run = Sheet().OwnRunVars.get();
    f.company = OwnComID.isEmpty() ? Session().ComID : OwnComID;
    f.projId = Controls.text(QStringLiteral("edtProjID"));
    // Outside control mode this is true whatever the box holds, so the rule does not depend on the
    // hidden control.
    f.byMonth = !ControlMode || Controls.checked(QStringLiteral("ChkNY"));
    f.year = Controls.text(QStringLiteral("EdtYear"));
    f.month = Controls.text(QStringLiteral("EdtMonth"));
    f.name = Controls.text(QStringLiteral("EdtMaterialName"));
    f.type = Controls.text(QStringLiteral("EdtType"));
    f.unit = Controls.text(QStringLiteral("edtUnit"));
    // A descriptor may replace the table names; without one, or with empty values, the filter's
    // defaults stay.
    if (run) {
        if (!run->Val1.isEmpty()) f.measured = os::fromGbk(run->Val1);
        if (!run->Val2.isEmpty()) f.targets = os::fromGbk(run->Val2);
    }
    return f;
}

void TFrmRepMonthclbEx::btnQryExClick() {
    const MonthTotalsFilter f = Filter();
    framework::SheetBinder& b = Sheet();
    const auto warn = [this](const QString& t) { WarnMsgTo(t); };
    // Control mode never reaches MonthTotalsQueries, so this is its only check of month and
    // project. It also runs before the heading cells are written.
    ledgers::CheckMonthAndProject(f.byMonth, f.year, f.month, f.projId, warn);
    b.SetNamedCell(QStringLiteral("M_JSYear"), f.byMonth ? f.year.trimmed() : QStringLiteral("全部"));
    b.SetNamedCell(QStringLiteral("M_JSMonth"), f.byMonth ? f.month.trimmed() : QStringLiteral("**"));
    if (ControlMode) {
        const services::TRunVarStruct* run = Sheet().OwnRunVars.get();
        // A missing descriptor or a TheType that is no number gives 0.
        const int type = run ? os::fromGbk(run->TheType).toInt() : 0;
        // Year and month are passed as 0 when no month condition is wanted, whatever the boxes
        // still contain.
        const QByteArray packet = Ctx().Server().clyb(f.company, f.projId.trimmed(), f.byMonth ? f.year.trimmed().toInt() : 0,
                                                      f.byMonth ? f.month.trimmed().toInt() : 0, type);
        ClientDataSet1.close();
        ClientDataSet1.setData(packet);
        b.ShowDetailRows(ClientDataSet1, framework::kStateBrowse);
    } else {
        const MonthTotalsSql q = MonthTotalsQueries(f, warn);
        // The answers are matched by position: 0 cumulative, 1 rows, 2 targets, 3 issues.
        const std::vector<QByteArray> packets = Ctx().Server().read({{QStringLiteral("DSP_Cost133"), q.cumulative},
                                                                     {QStringLiteral("DSP_Cost133"), q.rows},
                                                                     {QStringLiteral("DSP_Cost133"), q.targets},
                                                                     {QStringLiteral("DSP_Cost133"), q.issues}});
        // Tested before the first close, so an incomplete answer never leaves new and old data
        // mixed in the four data sets.
        if (packets.size() < 4) throw core::Error(QStringLiteral("服务器没有返回数据"));
        // The three lookup sources are filled before CdsMaster, whose lookup fields read from
        // them. Loading the rows first would pair them with figures of the previous query.
        Cost133.close();
        Cost133.setData(packets[0]);
        Ctl0011.close();
        Ctl0011.setData(packets[2]);
        Oper0021.close();
        Oper0021.setData(packets[3]);
        CdsMaster.close();
        CdsMaster.setData(packets[1]);
        b.ShowDetailRows(CdsMaster, framework::kStateBrowse);
    }
    b.SetNamedCell(QStringLiteral("M_ProjName"), Session().ProjName);
    b.SetNamedCell(QStringLiteral("M_UserName"), Session().UserName);
}

// Clearing the month updates the box without starting a query that has no month.
void TFrmRepMonthclbEx::MonthChanged(const QString& text) {
    Controls.setText(QStringLiteral("EdtMonth"), text);
    if (!text.trimmed().isEmpty()) btnQryExClick();
}

}  // namespace veltrane::materials
