/*
 * Fills two report sheets, each from a single query. The shared base settles caption, template and
 * title at construction, and a query click then takes the SQL from QuerySql, loads CdsMaster, lays
 * the rows out in the state given by RowsState, and lets AfterQuery write the heading cells before
 * the redraw. The two reports differ through these overrides: the income report refuses to query
 * without a project and writes a title, while the labour report passes its boxes to a stored
 * procedure and opens a bill on a double click.
 */
#include "reports/cost_reports.h"

#include "veltrane/core/helpers/clock.h"
#include "veltrane/core/helpers/errors.h"
#include "veltrane/core/helpers/sqltext.h"
#include "veltrane/core/mainwindow/operation.h"
#include "veltrane/core/session/runvars.h"
#include "veltrane/core/session/session.h"
#include "veltrane/framework/sheetforms/sheet_server.h"
#include "veltrane/os/gbk.h"

namespace veltrane::costcontrol {

using core::QuotedStr;
using dataset::ClientDataSet;

// With the tick, year " 2024 ", month "5" and title "T" give "2024年5月T": both numbers are trimmed
// and the month is not padded. Without the tick year and month are ignored, so whatever is left in
// the boxes does no harm.
QString IncomeTitle(bool yearMonth, const QString& year, const QString& month, const QString& titleName) {
    if (yearMonth) return year.trimmed() + QStringLiteral("年") + month.trimmed() + QStringLiteral("月") + titleName;
    return QStringLiteral("全部--") + titleName;
}

CostSheetReport::CostSheetReport(const framework::AncestorEnvironment& env, const QString& caption, const QString& templateFile)
    : TFrmAncestorExCellRep(env) {
    // The caller's caption stands unless the run descriptor carries one that is not blank, see
    // below.
    Caption = caption;
    const services::TRunVarStruct& run = RunDescriptor();
    // Descriptor texts arrive as GBK and are converted before trimming. A template named there
    // wins over the templateFile argument.
    const QString cell = os::fromGbk(run.CellFileName).trimmed();
    SetTemplateFile(cell.isEmpty() ? templateFile : cell);
    TitleName = os::fromGbk(run.TitleName).trimmed();
    const QString runCaption = os::fromGbk(run.CaptionName).trimmed();
    if (!runCaption.isEmpty()) Caption = runCaption;
    SetKeyFieldName(QStringLiteral("MachID"));
    Sheet().ShowByName = true;
    MainDataSet = &CdsMaster;
    QueryOnCreate = true;
    ShowBox("EdtComID", "公司编号");
    ShowBox("edtProjID", "项目编号");
    ShowBox("edtProjName", "项目名称");
}

QString CostSheetReport::RowsState() const { return framework::kStateReadOnly; }

// QuerySql may throw on bad input. It runs before anything else, so LastSql and the sheet then
// keep the state of the previous query.
void CostSheetReport::btnQryExClick() {
    LastSql = QuerySql();
    {
        // The inner block ends the progress display once the rows are in the sheet, before
        // AfterQuery runs.
        framework::ProgressScope progress(Env);
        SheetSql().OpenQuery(CdsMaster, LastSql, framework::QueryMode::Retry);
        Sheet().ShowDetailRows(CdsMaster, RowsState());
    }
    // Runs after the rows are placed and before the redraw, so that named cells written here
    // appear together with the rows.
    AfterQuery();
    Sheet().CellEx().redraw();
    SaveComboHistory();
}

// ================================================================================================
// TFrmMonthSGCZ

TFrmMonthSGCZ::TFrmMonthSGCZ(const framework::AncestorEnvironment& env)
    : CostSheetReport(env, QStringLiteral("产值月报"), QStringLiteral("SG产值月报.cll")) {
    ShowBox("EdtYear", "年");
    ShowBox("EdtMonth", "月");
    ShowBox("ChkNY", "年月");
    // TitleName was trimmed by the base, so a title of blanks in the run descriptor also gets this
    // default.
    if (TitleName.isEmpty()) TitleName = QStringLiteral("工程收入汇总表");
}

void TFrmMonthSGCZ::btnQryExClick() {
    // Checked ahead of the base click, so that a missing project stops the query before LastSql
    // changes or the sheet is touched.
    if (Controls.text(QStringLiteral("edtProjID")).trimmed().isEmpty()) throw core::Error(QStringLiteral("工程项目不能为空!"));
    CostSheetReport::btnQryExClick();
}

QString TFrmMonthSGCZ::QuerySql() const {
    const QString p = Controls.text(QStringLiteral("edtProjID")).trimmed();
    QString sql = QStringLiteral("select * from  Cost010   ") + QStringLiteral(" where ") + Session().ComFilterText();
    // The project is matched as a prefix: "P01" becomes like 'P01%' and also takes in "P0102".
    if (!p.isEmpty()) sql += QStringLiteral(" and (ProjID like ") + QuotedStr(p + QLatin1Char('%')) + QStringLiteral(")");
    if (Controls.checked(QStringLiteral("ChkNY"))) {
        // Each box counts by itself: year 2024 with an empty month adds just JSYear=2024. The
        // parsed number is written, not the text, so "05" reaches the SQL as 5 and text that is no
        // integer stops the query.
        for (const auto& [box, column] : {std::pair{"EdtYear", "  and JSYear="}, std::pair{"EdtMonth", "  and JSMonth="}}) {
            const QString t = Controls.text(QString::fromLatin1(box)).trimmed();
            if (t.isEmpty()) continue;
            bool ok = false;
            const int v = t.toInt(&ok);
            if (!ok) throw core::Error(QStringLiteral("年月必须是整数!"));
            sql += QString::fromLatin1(column) + QString::number(v);
        }
    }
    return sql + QStringLiteral(" and JSType='5' order by JSYear,JSMonth,ProjID,AID");
}

QString TFrmMonthSGCZ::RowsState() const { return framework::kStateBrowse; }

void TFrmMonthSGCZ::AfterQuery() {
    Sheet().SetNamedCell(QStringLiteral("M_ProjName"), Session().ProjName);
    Sheet().SetNamedCell(QStringLiteral("M_JSDate"), core::Now().toString(QStringLiteral("yyyy-MM-dd")));
    Sheet().SetNamedCell(QStringLiteral("M_OperaterID"), Session().UserName);
    // The boxes are read again here, after the query, so the title follows the same tick, year and
    // month that QuerySql used.
    Sheet().SetNamedCell(QStringLiteral("M_Title"),
                         IncomeTitle(Controls.checked(QStringLiteral("ChkNY")), Controls.text(QStringLiteral("EdtYear")),
                                     Controls.text(QStringLiteral("EdtMonth")), TitleName));
}

// ================================================================================================
// TFrmRepPaymentTotal

TFrmRepPaymentTotal::TFrmRepPaymentTotal(const framework::AncestorEnvironment& env)
    : CostSheetReport(env, QStringLiteral("清包收方明细"), QStringLiteral("RG清包收方明细.cll")) {
    // Set again after the base constructor, so this template replaces one that the run descriptor
    // may have named.
    SetTemplateFile(QStringLiteral("RG清包收方明细.cll"));
    ShowBox("edtCGComName", "往来单位");
    ShowBox("EdtMaterialName", "班组名称");
    ShowBox("EdtSubName", "分部分项");
    ShowBox("EdtYear", "年");
    ShowBox("EdtMonth", "月");
    ShowBox("ChkNY", "年月");
    ShowBox("chk3", "日期从");
    ShowBox("medtBegin", "");
    ShowBox("medtEnd", "到");
    RunAction = [this](const QString& action, const std::vector<core::RunSet>& handed) { Ctx().Opener().execute(action, handed); };
}

QString TFrmRepPaymentTotal::QuerySql() const {
    auto box = [this](const char* name) { return QuotedStr(Controls.text(QString::fromLatin1(name)).trimmed()); };
    const QString item = box("EdtSubName");
    // The procedure takes its arguments by position, so the order of this list must not change.
    // EdtSubName fills two places in a row, and EdtComID is quoted without trimming, unlike the
    // others.
    const QStringList texts = {QuotedStr(Controls.text(QStringLiteral("EdtComID"))),
                               box("edtProjID"),
                               box("edtCGComName"),
                               box("EdtMaterialName"),
                               item,
                               item,
                               box("EdtType")};
    return QStringLiteral(" Exec GetQryData ") + texts.join(QLatin1Char(',')) + QLatin1Char(',') + YearMonthParams() + QLatin1Char(',') +
           DateRangeParams() + QStringLiteral(",'',91");
}

void TFrmRepPaymentTotal::CellExMouseDClick(int, int row) {
    // A row without a bill, which gives an empty text, is ignored. The column plays no part.
    const QString bill = RowBill(row);
    if (bill.isEmpty()) return;
    // the bill window is handed the line's bill
    if (RunAction)
        RunAction(Session().IsAZ ? QStringLiteral("actManWorkPay") : QStringLiteral("ActQBSF"), {{core::RunField::MachID, bill}});
}

}  // namespace veltrane::costcontrol
