// The material consumption reports: the issues of a project (or, in the analysis report, of every
// project of the user's company) per material, with the cumulative issues and the control
// quantities of the targets beside them, read in one batch of three texts.
#include "veltrane/core/helpers/clock.h"
#include "veltrane/core/helpers/errors.h"
#include "veltrane/core/helpers/sqltext.h"
#include "veltrane/core/mainwindow/windowhelpers.h"
#include "veltrane/core/session/runvars.h"
#include "veltrane/core/session/session.h"
#include "veltrane/materials/ledger_reports.h"
#include "veltrane/os/gbk.h"
#include "veltrane/services/services.h"

#include <QDate>
#include <QDateTime>

namespace veltrane::materials {

using core::QuotedLike;
using core::QuotedStr;
using framework::ControlKind;

namespace {

// Does not return, so the checks below use it as a plain statement and the code after them may
// rely on the value being there. An empty `warn` skips the message but still aborts.
[[noreturn]] void refuse(const std::function<void(const QString&)>& warn, const QString& text) {
    if (warn) warn(text);
    core::Abort();
}
}  // namespace

// A total of zero or less takes the server's price, which also keeps zero out of the division: 4
// units for 10.0 give 2.5, 0 units give `serverPrice`.
double AveragePrice(double total, double money, double serverPrice) { return total > 0 ? money / total : serverPrice; }

// Runs the checks first, so a refused filter yields no text, then grows one where clause in `w`
// and copies it at two points: `base` for the control quantities and `c` for the cumulative
// issues. The point where a copy is taken decides which conditions that query gets.
ConsumptionSql ConsumptionQueries(const ConsumptionFilter& f, const std::function<void(const QString&)>& warn) {
    const QString year = f.year.trimmed(), month = f.month.trimmed(), proj = f.projId.trimmed();
    // checks first
    if (f.analysis || f.byMonth) {
        // The analysis needs a year and month even when `byMonth` is off, because its queries are
        // monthly in any case.
        if (year.isEmpty()) refuse(warn, QStringLiteral("年份不能为空！"));
        if (month.isEmpty()) refuse(warn, QStringLiteral("月份不能为空！"));
        CheckYearMonth(year, month, warn);
    }
    if (!f.analysis && proj.isEmpty()) refuse(warn, QStringLiteral("工程项目不能为空！"));
    // Both stay empty unless `byDate` is set; the conditions further down test for empty text, so
    // a range may be open at either end.
    QString begin, end;
    if (f.byDate) {
        begin = f.begin.trimmed(), end = f.end.trimmed();
        if (!begin.isEmpty()) core::CheckDateText(begin);
        if (!end.isEmpty()) core::CheckDateText(end);
    }
    const int y = year.toInt(), m = month.toInt();

    // The analysis takes the company as a prefix, so "01" becomes like '01%' and brings in "0102"
    // as well; the other report wants the exact company.
    QString w = f.analysis ? QStringLiteral(" where a.comID like ") + QuotedStr(f.company + QLatin1Char('%')) + QLatin1Char(' ')
                           : QStringLiteral(" where a.comID = ") + QuotedStr(f.company) + QLatin1Char(' ');
    if (!proj.isEmpty() || !f.analysis) w += QStringLiteral(" and a.projid like ") + QuotedStr(proj + QLatin1Char('%'));
    // Copied before the material and period conditions: the control query reads Ctl0011 alone and
    // has no table `b` for them to refer to.
    const QString base = w;
    const QString material = f.material.trimmed(), spec = f.spec.trimmed(), kind = f.businessType.trimmed();
    if (!material.isEmpty())
        w += f.analysis ? QStringLiteral(" and b.sName like ") + QuotedLike(material)
                        : QStringLiteral(" and (b.MaterialID like ") + QuotedLike(material) + QStringLiteral(" or b.sName like ") +
                              QuotedLike(material) + QLatin1Char(')');
    if (!spec.isEmpty()) w += QStringLiteral(" and b.TheType like ") + QuotedLike(spec);
    if (!f.analysis && !kind.isEmpty()) w += QStringLiteral(" and b.JStype like ") + QuotedLike(kind);
    if (!begin.isEmpty()) w += QStringLiteral(" and a.JSdate >= ") + QuotedStr(begin);
    if (!end.isEmpty()) w += QStringLiteral(" and a.JSdate <= ") + QuotedStr(end);
    // From here `c` and `w` can differ only in the month: `w` takes the one month, `c` the months
    // up to and including it. A date range was added above and so holds for both.
    QString c = w;
    const bool monthly = f.analysis || f.byMonth;
    if (monthly) {
        w += QStringLiteral(" and a.JSYear = %1 and a.JSMonth = %2").arg(y).arg(m);
        // Year times 100 plus month orders months across years: for March 2024 the limit is
        // 202403, so December 2023 (202312) counts and April 2024 (202404) does not.
        c += QStringLiteral(" and a.JSYear*100+a.JSMonth<=%1").arg(y * 100 + m);
    }
    ConsumptionSql out;
    if (f.analysis) {
        // Company, project and material are joined into one MaterialID because a material can
        // occur under several projects and the window looks up the other two results by this
        // single field. The three analysis texts must build the key in the same order.
        out.rows =
            QStringLiteral(
                "select a.comID,a.ProjID,a.comID+a.ProjID+b.MaterialID as MaterialID,c.projname,b.Sname,b.TheType,b.TheUnit,a.jsyear,"
                "a.jsmonth,avg(b.price) as fPrice, sum(b.total) as fTotal,sum(b.totalmoney) as fTotalMoney   from Oper002 a,Oper0021 b,"
                "base002 c ") +
            w + QStringLiteral(" and a.machid=b.machid and a.opertype=b.opertype and a.opertype=1   ") +
            QStringLiteral(" and a.ComID=c.ComID and a.ProjID=c.ProjID ") +
            QStringLiteral(" Group by a.ComID,a.ProjID,c.projname,a.JSYear,a.JSMonth,b.MaterialID,b.sName,b.TheType,b.TheUnit");
        out.cumulative = QStringLiteral(
                             "select b.comID+b.ProjID+b.MaterialID as MaterialID,sum(b.total) as fTotal   from Oper002 a,Oper0021 b ") +
                         c + QStringLiteral(" and a.machid=b.machid and a.opertype=b.opertype and a.opertype=1   ") +
                         QStringLiteral(" Group by b.comID,b.ProjID,b.MaterialID");
        out.control = QStringLiteral("select comID+ProjID+MaterialID as MaterialID,sum(kzl) as fTotal,sum(tsl) as fTsl from Ctl0011 a ") +
                      base + QStringLiteral(" and CostID like '002%' group by comID,ProjID,MaterialID");
    } else {
        // Rows and cumulative issues share this text so that both sum the same bill types, 1 and
        // 2; the analysis counts type 1 alone.
        const QString kinds = QStringLiteral(" and a.machid=b.machid and a.opertype=b.opertype and (a.opertype=1 or a.opertype=2) ");
        // Without a month the year and month come as constant 0, which keeps the columns the same
        // in both forms. JSType is part of the grouping here but not in the cumulative query, so a
        // material with two types gives two rows with the same cumulative figure.
        out.rows = QStringLiteral("select  b.MaterialID,b.Sname,b.TheType,b.TheUnit,") +
                   (monthly ? QStringLiteral("a.jsyear,a.jsmonth,") : QStringLiteral("0 as jsyear,0 as jsmonth,")) +
                   QStringLiteral(
                       "b.JSType,0 as fPrice, sum(b.total) as fTotal,cast(sum(b.totalmoney) as decimal(18,2)) as fTotalMoney   from "
                       "Oper002 a,Oper0021 b ") +
                   w + kinds +
                   (monthly ? QStringLiteral(" Group by  a.JSYear,a.JSMonth,b.MaterialID,b.sName,b.TheType,b.TheUnit,b.JSType")
                            : QStringLiteral(" Group by b.MaterialID,b.sName,b.TheType,b.TheUnit,b.JSType"));
        if (f.nameOrder) out.rows += QStringLiteral(" order by b.sname ");
        out.cumulative = QStringLiteral("select b.MaterialID,sum(b.total) as fTotal   from Oper002 a,Oper0021 b ") + c + kinds +
                         QStringLiteral(" Group by b.MaterialID");
        out.control = QStringLiteral("select MaterialID,sum(kzl) as fTotal,sum(tsl) as fTsl from Ctl0011 a ") + base +
                      QStringLiteral(" and CostID like '002%' group by MaterialID");
    }
    return out;
}

// ---- the windows -----------------------------------------------------------------------------------

TFrmRepMaterialMonth::TFrmRepMaterialMonth(const framework::AncestorEnvironment& env, bool analysis)
    : TabbedSheetReport(env), Analysis(analysis) {
    Caption = analysis ? QStringLiteral("材料分析报表") : QStringLiteral("材料耗用月报");
    SetRunVars(RunDescriptor());
    SetTemplateFile(analysis ? QStringLiteral("CB材料月报1.cll") : QStringLiteral("CB材料月报.cll"));
    SetKeyFieldName(QStringLiteral("MaterialID"));
    Sheet().ShowByName = true;
    framework::ControlSet& c = Controls;
    for (const char* name : {"edtProjName", "edtProjID", "btnProj", "EdtMaterialName", "EdtType", "EdtYear", "EdtMonth", "ChkNY", "chk3",
                             "medtBegin", "medtEnd"})
        c.setVisible(QString::fromLatin1(name), true);
    if (!analysis) {
        c.setVisible(QStringLiteral("edtKF"), true);
        c.setCaption(QStringLiteral("edtKF"), QStringLiteral("类  别"));
        c.add(QStringLiteral("chkName"), ControlKind::Check, QStringLiteral("pnlQuery"), QStringLiteral("名称排序"));
    }
    // Ticked from the start, so the query that FormCreate runs is limited to one month.
    c.setChecked(QStringLiteral("ChkNY"), true);
    c[QStringLiteral("btnQryEx")].onClick = [this] { btnQryExClick(); };
    // the row number, and the cumulative and control figures looked up by material
    CdsMaster.addCalculatedField(QStringLiteral("RecNo"), dataset::DataType::Integer);
    // The lookups match MaterialID against the two side datasets, so those must hold the results
    // of the same query as CdsMaster; btnQryExClick loads them first.
    CdsMaster.addLookupField(QStringLiteral("fAcuTotal"), dataset::DataType::Float, 0, QStringLiteral("MaterialID"), &CDSTEmp,
                             QStringLiteral("MaterialID"), QStringLiteral("fTotal"));
    CdsMaster.addLookupField(QStringLiteral("fCtlTotal"), dataset::DataType::Float, 0, QStringLiteral("MaterialID"), &cdsCtl,
                             QStringLiteral("MaterialID"), QStringLiteral("fTotal"));
    CdsMaster.addLookupField(QStringLiteral("fTsl"), dataset::DataType::Float, 0, QStringLiteral("MaterialID"), &cdsCtl,
                             QStringLiteral("MaterialID"), QStringLiteral("fTsl"));
    CdsMaster.onCalcFields = [](dataset::ClientDataSet& ds) { ds.fieldByName(QStringLiteral("RecNo")).setAsInteger(ds.recNo()); };
}

void TFrmRepMaterialMonth::FormCreate() {
    TFrmAncestorExCellRep::FormCreate();
    const core::TGVar& g = Session();
    Controls.setText(QStringLiteral("edtProjID"), g.GetProjID());
    Controls.setText(QStringLiteral("edtProjName"), g.ProjName);
    const QDate today = Env.now ? Env.now().date() : core::Today();
    Controls.setText(QStringLiteral("medtBegin"), QDate(today.year(), 1, 1).toString(QStringLiteral("yyyy-MM-dd")));
    Controls.setText(QStringLiteral("medtEnd"), QDate(today.year(), 12, 31).toString(QStringLiteral("yyyy-MM-dd")));
    Sheet().SetNamedCell(QStringLiteral("M_ProjName"), g.ProjName);
    LoadComboHistory();
    btnQryExClick();
}

ConsumptionFilter TFrmRepMaterialMonth::Filter() const {
    ConsumptionFilter f;
    const core::TGVar& g = Session();
    f.analysis = Analysis;
    // The next line catches an empty company. Without it the analysis would search for like '%'
    // and read the bills of every company.
    f.company = Analysis ? g.UserComID : (OwnComID.isEmpty() ? g.ComID : OwnComID);
    if (f.company.isEmpty()) f.company = g.ComID;
    f.projId = Controls.text(QStringLiteral("edtProjID"));
    f.byMonth = Controls.checked(QStringLiteral("ChkNY"));
    f.year = Controls.text(QStringLiteral("EdtYear"));
    f.month = Controls.text(QStringLiteral("EdtMonth"));
    f.material = Controls.text(QStringLiteral("EdtMaterialName"));
    f.spec = Controls.text(QStringLiteral("EdtType"));
    f.businessType = Analysis ? QString() : Controls.text(QStringLiteral("edtKF"));
    f.byDate = Controls.checked(QStringLiteral("chk3"));
    f.begin = Controls.text(QStringLiteral("medtBegin"));
    f.end = Controls.text(QStringLiteral("medtEnd"));
    // The check box is added only for the consumption report, so `Analysis` is tested before the
    // box is read.
    f.nameOrder = !Analysis && Controls.checked(QStringLiteral("chkName"));
    return f;
}

void TFrmRepMaterialMonth::btnQryExClick() {
    const ConsumptionFilter f = Filter();
    const ConsumptionSql q = ConsumptionQueries(f, [this](const QString& t) { WarnMsgTo(t); });
    // The packets come back in the order of the texts: control, cumulative, rows. The datasets are
    // closed only after this call, so a refused filter or a failed call leaves the previous result
    // in place.
    const std::vector<QByteArray> packets = Ctx().Server().sqlData({q.control, q.cumulative, q.rows});
    if (packets.size() < 3) throw core::Error(QStringLiteral("服务器没有返回数据"));
    cdsCtl.close();
    cdsCtl.setData(packets[0]);
    CDSTEmp.close();
    CDSTEmp.setData(packets[1]);
    CdsMaster.close();
    CdsMaster.setData(packets[2]);
    framework::SheetBinder& b = Sheet();
    b.ShowDetailRows(CdsMaster, framework::kStateReadOnly);
    // the average price: money over quantity where there is quantity, else the server's price
    b.LocateRecordEnd();
    // A template without the N_fPrice column gives no positive number, and the loop is then
    // skipped.
    const int priceCol = b.NameColumn(QStringLiteral("N_fPrice"));
    // Records start on the row below FieldRow, and row and record advance together. This relies on
    // ShowDetailRows having written one row per record in dataset order; with FieldRow 5 the first
    // record is on row 6.
    int row = b.FieldRow + 1;
    for (CdsMaster.first(); priceCol > 0 && !CdsMaster.eof(); CdsMaster.next(), ++row)
        b.CellEx().setCellDouble(priceCol, row, b.ActiveSheet,
                                 AveragePrice(CdsMaster.fieldByName(QStringLiteral("fTotal")).asFloat(),
                                              CdsMaster.fieldByName(QStringLiteral("fTotalMoney")).asFloat(),
                                              CdsMaster.fieldByName(QStringLiteral("fPrice")).asFloat()));
    b.SetNamedCell(QStringLiteral("M_JSDate"), (Env.now ? Env.now() : core::Now()).toString(QStringLiteral("yyyy-MM-dd")));
    b.SetNamedCell(QStringLiteral("M_OperaterID"), Session().UserName);
    // A monthly query for 2024 and 3 is titled "2024年3月份材料表"; without a month the title is fixed.
    b.SetNamedCell(QStringLiteral("M_Title"),
                   Analysis || f.byMonth ? f.year.trimmed() + QStringLiteral("年") + f.month.trimmed() + QStringLiteral("月份材料表")
                                         : QStringLiteral("总计消耗材料表"));
}

void TFrmRepMaterialMonth::BtnClearQryInfoClick() {
    TFrmAncestorExCellRep::BtnClearQryInfoClick();
    // Only the analysis empties the project here, since it can run without one; ConsumptionQueries
    // refuses an empty project for the other report.
    if (Analysis) {
        Controls.setText(QStringLiteral("edtProjID"), QString());
        Controls.setText(QStringLiteral("edtProjName"), QString());
    }
}

}  // namespace veltrane::materials
