// "月材料分析表": the measured items of a month with the material lines their quotas allow,
// against the measured totals and the issues per sub-project; the rows of one item are merged in
// the sheet.
#include "veltrane/core/helpers/errors.h"
#include "veltrane/core/helpers/sqltext.h"
#include "veltrane/core/mainwindow/windowhelpers.h"
#include "veltrane/core/session/runvars.h"
#include "veltrane/core/session/session.h"
#include "veltrane/materials/ledger_reports.h"
#include "ledger_common.h"
#include "veltrane/os/gbk.h"

namespace veltrane::materials {

using core::QuotedStr;
using framework::ControlKind;

// Turns one filter into three SQL texts, shows their results in a sheet and merges the rows that
// repeat an item. MonthAnalysisQueries derives several WHERE clauses from one growing string, so
// the order of its appends decides which query gets which condition. The window's Filter reads the
// controls and the run descriptor, and btnQryExClick sends the three texts as one batch and tells
// the answers apart by position. The merge comes last, because it compares cell texts that must
// already be in the sheet. FormCreate and MonthChanged both end in that same query.
MonthAnalysisSql MonthAnalysisQueries(const MonthAnalysisFilter& f, const std::function<void(const QString&)>& warn) {
    const QString proj = f.projId.trimmed();
    ledgers::CheckMonthAndProject(f.byMonth, f.year, f.month, proj, warn);
    QString begin, end;
    // Limits are read only when the date box is ticked. A blank one stays empty and adds no
    // condition further down, so a range may be open at either end.
    if (f.byDate) {
        begin = f.begin.trimmed(), end = f.end.trimmed();
        if (!begin.isEmpty()) core::CheckDateText(begin);
        if (!end.isEmpty()) core::CheckDateText(end);
    }
    // A table name is joined into the SQL without quotes, so QuotedStr cannot cover it. It goes
    // through CheckedTableName before any text is built.
    const QString measured = ledgers::CheckedTableName(f.measured), lines = ledgers::CheckedTableName(f.lines);
    // toInt leaves nothing but a number to enter the SQL, and text that is no number becomes 0.
    const int y = f.year.trimmed().toInt(), m = f.month.trimmed().toInt();
    const QString period = QStringLiteral(" and a.JSYear= %1 and a.JSMonth=%2").arg(y).arg(m);

    // The trailing % makes this a prefix match: project 0102 also brings in 010203.
    QString w = QStringLiteral(" where a.Comid = ") + QuotedStr(f.company) + QLatin1Char(' ') + QStringLiteral(" and a.ProjID Like ") +
                QuotedStr(proj + QLatin1Char('%'));
    // the issues: company, project, dates and period only (the items' name and kind are no issue's)
    QString issueWhere = w;
    if (!f.name.trimmed().isEmpty()) w += QStringLiteral(" and a.sName Like ") + QuotedStr(f.name.trimmed() + QLatin1Char('%'));
    QString dates;
    // These go to a string of their own because both the item and the issue conditions need them,
    // while the name condition above belongs to the items alone.
    if (!begin.isEmpty()) dates += QStringLiteral(" and a.JSDate>") + QuotedStr(begin) + QStringLiteral("  ");
    if (!end.isEmpty()) dates += QStringLiteral(" and a.JSDate<") + QuotedStr(end) + QLatin1Char(' ');
    w += dates;
    issueWhere += dates;
    // The cumulative condition is copied from w here, before the single month, the jstype and the
    // CurTotal conditions are added, so it keeps none of them. Year*100+month makes months
    // comparable across years: March 2024 gives 202403, and December 2023, as 202312, still falls
    // below it.
    const QString c = w + (f.byMonth ? QStringLiteral(" and a.JSYear*100+a.JSMonth<= %1").arg(y * 100 + m) : QString());
    if (f.byMonth) {
        w += period;
        issueWhere += period;
    }
    // From here on w is narrowed for the item rows alone. The totals and the issues keep counting
    // what these two conditions drop.
    if (f.quotaMode) w += QStringLiteral(" and (a.jstype='1' or a.jstype='2')");
    if (f.thisMonthOnly) w += QStringLiteral(" and a.CurTotal>0");
    // Joins the sub-project with its six-digit month, so sub-project 01 in March 2024 becomes
    // 01202403. Without the month part, rows of one sub-project from different months would share
    // a key.
    const QString key = QStringLiteral("a.subprojid+cast(a.jsyear*100+a.jsmonth as varchar(6)) as subprojid");

    MonthAnalysisSql out;
    // Runs on the cumulative condition, so with a month chosen it sums everything up to and
    // including that month.
    out.totals = QStringLiteral("select a.subprojid,sum(a.CurTotal) as SumTotal,sum(a.CurTotal) as SumCurTotal from ") + measured +
                 QStringLiteral(" as a ") + c + QStringLiteral(" group by a.subprojid");
    out.issues =
        QStringLiteral(
            "select a.subprojid+cast(a.jsyear*100+a.jsmonth as varchar(6)) as subprojid,sum(b.total) as sjl,sum(b.totalmoney) as sje "
            "from oper002 a,oper0021 b ") +
        issueWhere +
        QStringLiteral(
            " and a.machid=b.machid and (a.opertype=1 or a.opertype=2) group by a.subprojid+cast(a.jsyear*100+a.jsmonth as varchar(6)) ");
    // Picks the measured items whose sub-project has no line in the lines table. With a month
    // chosen the subquery looks at that month alone, so lines of another month do not hide an
    // item.
    QString noLines = QStringLiteral(" and a.subprojid not in (select subprojid from ") + lines + QStringLiteral(" where projid like ") +
                      QuotedStr(proj + QLatin1Char('%'));
    if (f.byMonth) noLines += QStringLiteral("  and  JSYear= %1 and JSMonth=%2").arg(y).arg(m);
    noLines += QLatin1Char(')');
    // The first half joins items to their material lines, which drops items without lines; the
    // second half adds those back with blank material columns, grouped, under a newid() key. Both
    // halves must list the same columns in the same order. The sort goes by position: 2 comid, 3
    // projid, 4 subprojid, 7 standardno, 25 aid, so a column inserted earlier shifts it. Quota
    // order leaves out 4, so standardno decides before the sub-project. The subquery c reuses the
    // cumulative text, which is why its table also has to be called a.
    out.items =
        QStringLiteral("select a.machid,a.comid,a.projid,") + (f.byMonth ? QStringLiteral("a.subprojid") : key) +
        QStringLiteral(
            ",a.sname,a.TheUnit,a.standardno,a.jsyear,a.jsmonth,a.jsdate,a.alltotal,a.curtotal,a.AccuTotal,a.CurTotalMoney,a.rgdj,"
            "a.cldj as fcdj,a.jxdj,a.zhdj,a.rgf,a.clf,a.jxf,a.zhf,a.price as ysj,a.declj,b.aid,b.sname as clmc,b.thetype as clgg,"
            "b.theunit as cldw,b.zysl,c.ljwcl,b.ysl,b.ysj as cldj,b.yse from ") +
        measured + QStringLiteral("  a,") + lines + QStringLiteral(" b ,") + QStringLiteral(" (select a.machid,sum(a.ysl) as ljwcl from ") +
        lines + QStringLiteral(" a ") + c + QStringLiteral(" and isnull(a.isth,0)=0 group by a.machid) as c ") + w +
        QStringLiteral(
            " and isnull(b.isth,0)=0 and a.comid=b.comid and a.subprojid=b.subprojid  and a.jsyear=b.jsyear and a.jsmonth=b.jsmonth "
            "and c.machid=b.machid ") +
        QStringLiteral(" union all (select newid() as machid,a.comid,a.projid,") + key + QLatin1Char(',') +
        QStringLiteral(
            "a.sname,a.TheUnit,a.standardno,a.jsyear,a.jsmonth,getdate() as "
            "jsdate,a.alltotal,sum(a.curtotal),a.AccuTotal,sum(a.CurTotalMoney),") +
        QStringLiteral(
            "avg(a.rgdj),avg(a.cldj) as fcdj,avg(a.jxdj),avg(a.zhdj),sum(a.rgf),sum(a.clf),sum(a.jxf),sum(a.zhf),avg(a.price) as "
            "ysj,avg(a.declj),") +
        QStringLiteral("0 as aid,''  as clmc,'' as clgg,'' as cldw,0.00 as zysl,0.00 as ljwcl,0.00 as ysl,0.00 as cldj,0.00 as yse from ") +
        measured + QStringLiteral(" a ") + w + noLines +
        QStringLiteral(
            " group by  a.comid,a.projid,a.subprojid,a.jsyear,a.jsmonth,a.sname,a.TheUnit,a.standardno,a.alltotal,a.AccuTotal)") +
        (f.quotaOrder ? QStringLiteral(" order by 2,3,7,25") : QStringLiteral(" order by 2,3,4,7,25"));
    return out;
}

// Finds stretches of two or more neighbouring equal keys and returns them as inclusive sheet rows.
// Keys A, A, B, C, C with firstRow 10 give {10,11} and {13,14}; the single B gives nothing. Equal
// keys that are not adjacent stay separate runs.
std::vector<std::pair<int, int>> MergeRuns(const std::vector<std::pair<QString, QString>>& keys, int firstRow) {
    std::vector<std::pair<int, int>> runs;
    int start = 0;
    for (int i = 0; i < static_cast<int>(keys.size()); ++i) {
        // An empty first part ends the scan: the open run is closed and later keys are ignored. At
        // index 0 the test compares -1 with 0, so no run is added.
        if (keys[static_cast<size_t>(i)].first.isEmpty()) {
            if (i - 1 > start) runs.push_back({firstRow + start, firstRow + i - 1});
            return runs;
        }
        if (i > 0 && keys[static_cast<size_t>(i)] != keys[static_cast<size_t>(i - 1)]) {
            if (i - 1 > start) runs.push_back({firstRow + start, firstRow + i - 1});
            start = i;
        }
    }
    // The loop closes a run only when the key changes, so one reaching the last key is closed
    // here. The size is cast to int before subtracting, since an unsigned 0 - 1 would wrap and
    // pass the test.
    if (static_cast<int>(keys.size()) - 1 > start) runs.push_back({firstRow + start, firstRow + static_cast<int>(keys.size()) - 1});
    return runs;
}

TFrmRepMonthclb::TFrmRepMonthclb(const framework::AncestorEnvironment& env) : TabbedSheetReport(env) {
    const services::TRunVarStruct& run = RunDescriptor();
    SetRunVars(run);
    // Descriptor texts are GBK bytes and need decoding. The caption and the template each have a
    // default for a descriptor that leaves them empty.
    Caption = run.CaptionName.isEmpty() ? QStringLiteral("月材料分析表") : os::fromGbk(run.CaptionName);
    const QString file = os::fromGbk(run.CellFileName);
    SetTemplateFile(file.isEmpty() ? QStringLiteral("CB材料收方.cll") : file);
    SetKeyFieldName(QStringLiteral("MachID"));
    Sheet().ShowByName = true;
    framework::ControlSet& c = Controls;
    for (const char* name : {"edtProjName", "edtProjID", "btnProj", "EdtMaterialName", "EdtYear", "EdtMonth", "ChkNY", "chk3", "medtBegin",
                             "medtEnd", "chkIndex"})
        c.setVisible(QString::fromLatin1(name), true);
    // The general index box is relabelled here, and Filter reads it as quotaOrder.
    c.setCaption(QStringLiteral("chkIndex"), QStringLiteral("定额排序"));
    c.setChecked(QStringLiteral("chkIndex"), false);
    c.setChecked(QStringLiteral("ChkNY"), true);
    c.add(QStringLiteral("CheckBox1"), ControlKind::Check, QStringLiteral("pnlQuery"), QStringLiteral("本月填报")).checked = true;
    c[QStringLiteral("btnQryEx")].onClick = [this] { btnQryExClick(); };
}

// The query reads its filter from the controls, so it has to stay behind the steps that fill them.
void TFrmRepMonthclb::FormCreate() {
    TFrmAncestorExCellRep::FormCreate();
    ledgers::ShowSessionProject(*this);
    Controls.setChecked(QStringLiteral("ChkNY"), true);
    btnQryExClick();
}

MonthAnalysisFilter TFrmRepMonthclb::Filter() const {
    MonthAnalysisFilter f;
    // The descriptor may be null. In that case quotaMode and both table names keep the defaults of
    // MonthAnalysisFilter.
    const services::TRunVarStruct* run = Sheet().OwnRunVars.get();
    f.company = OwnComID.isEmpty() ? Session().ComID : OwnComID;
    f.projId = Controls.text(QStringLiteral("edtProjID"));
    f.byMonth = Controls.checked(QStringLiteral("ChkNY"));
    f.year = Controls.text(QStringLiteral("EdtYear"));
    f.month = Controls.text(QStringLiteral("EdtMonth"));
    f.name = Controls.text(QStringLiteral("EdtMaterialName"));
    f.byDate = Controls.checked(QStringLiteral("chk3"));
    f.begin = Controls.text(QStringLiteral("medtBegin"));
    f.end = Controls.text(QStringLiteral("medtEnd"));
    f.thisMonthOnly = Controls.checked(QStringLiteral("CheckBox1"));
    f.quotaOrder = Controls.checked(QStringLiteral("chkIndex"));
    if (run) {
        // Only "1" turns quota mode off; an empty TheType leaves it on.
        f.quotaMode = os::fromGbk(run->TheType) != QStringLiteral("1");
        if (!run->Val1.isEmpty()) f.measured = os::fromGbk(run->Val1);
        if (!run->Val2.isEmpty()) f.lines = os::fromGbk(run->Val2);
    }
    return f;
}

void TFrmRepMonthclb::btnQryExClick() {
    const MonthAnalysisFilter f = Filter();
    // The SQL is built before the first cell is written, so a filter refused by an exception
    // leaves the sheet as it was.
    const MonthAnalysisSql q = MonthAnalysisQueries(f, [this](const QString& t) { WarnMsgTo(t); });
    framework::SheetBinder& b = Sheet();
    b.SetNamedCell(QStringLiteral("M_JSYear"), f.byMonth ? f.year.trimmed() : QStringLiteral("全部"));
    b.SetNamedCell(QStringLiteral("M_JSMonth"), f.byMonth ? f.month.trimmed() : QStringLiteral("**"));
    // Answers are taken by position: 0 totals, 1 items, 2 issues. Reordering this list means
    // changing the indexes below as well.
    const std::vector<QByteArray> packets = Ctx().Server().read(
        {{QStringLiteral("DSP_Cost133"), q.totals}, {QStringLiteral("DSP_Cost133"), q.items}, {QStringLiteral("DSP_Cost133"), q.issues}});
    // Checked before any data set is closed, so a short answer keeps the previous rows loaded.
    if (packets.size() < 3) throw core::Error(QStringLiteral("服务器没有返回数据"));
    CDSclhy.close();
    CDSclhy.setData(packets[2]);
    CostFactExSum.close();
    CostFactExSum.setData(packets[0]);
    CdsMaster.close();
    CdsMaster.setData(packets[1]);
    b.ShowDetailRows(CdsMaster, framework::kStateBrowse);
    // the rows of one item merged: columns 5 to 11, with the enterprise quota also 12 to 22
    b.LocateRecordEnd();
    // Each key pairs the trimmed texts of columns 5 and 6, so rows merge only when both agree.
    std::vector<std::pair<QString, QString>> keys;
    for (int r = b.FieldRow + 1; r <= b.LastRecordRow; ++r)
        keys.emplace_back(b.CellEx().getCellString(5, r, b.ActiveSheet).trimmed(), b.CellEx().getCellString(6, r, b.ActiveSheet).trimmed());
    // firstRow must equal the row where the loop above started, because key 0 belongs to that row.
    Merged = MergeRuns(keys, b.FieldRow + 1);
    const int lastCol = f.quotaMode ? 11 : 22;
    // Each column is merged on its own, so cells join downwards and never across columns.
    for (const auto& [r1, r2] : Merged)
        for (int col = 5; col <= lastCol; ++col) b.CellEx().mergeCells(col, r1, col, r2);
    b.SetNamedCell(QStringLiteral("M_ProjName"), Session().ProjName);
    b.SetNamedCell(QStringLiteral("M_UserName"), Session().UserName);
}

// A blank month is still written to the box, but the query waits until there is a month to ask
// for.
void TFrmRepMonthclb::MonthChanged(const QString& text) {
    Controls.setText(QStringLiteral("EdtMonth"), text);
    if (!text.trimmed().isEmpty()) btnQryExClick();
}

}  // namespace veltrane::materials
