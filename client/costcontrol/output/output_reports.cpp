/*
 * Fills one of six output value reports from a stored procedure, for a company, an optional
 * project, a year and a month. The tab number selects both the sheet template and the procedure's
 * last argument, so the two change together. Each query checks the boxes, fetches the report rows
 * and the company record in one request, writes them into the sheet and then adds the heading
 * cells. Creating the form, changing the tab and entering a month all end in btnQryExClick. On the
 * first tab the total rows are also coloured and the rows between them grouped.
 */
#include "output/output_reports.h"
#include "veltrane/framework/server/server.h"

#include "analysis/analysis.h"
#include "common/opensql.h"

#include "veltrane/core/helpers/clock.h"
#include "veltrane/core/helpers/errors.h"
#include "veltrane/core/helpers/fieldtext.h"
#include "veltrane/core/helpers/sqltext.h"
#include "veltrane/core/session/runvars.h"
#include "veltrane/core/session/session.h"
#include "veltrane/os/gbk.h"
#include "veltrane/services/services.h"

#include <QDateTime>

namespace veltrane::costcontrol {

using core::QuotedStr;

// The position in this list is the tab number less one, and that number also goes to the stored
// procedure. Reordering the entries would pair templates with the wrong data.
const std::vector<OutputTab>& OutputTabs() {
    static const std::vector<OutputTab> tabs = {{"单位工程产值月报", "SG单位工程月报.cll"}, {"项目产值月报", "SG项目产值月报.cll"},
                                                {"竣工完成分析", "SG竣工完成分析.cll"},     {"施工完成情况", "SG施工完成情况.cll"},
                                                {"施工生产快报", "SG施工生产快报.cll"},     {"总产值计划分析", "SG产值计划分析.cll"}};
    return tabs;
}

TFrmRepProjSGCZ::TFrmRepProjSGCZ(const framework::AncestorEnvironment& env) : TFrmAncestorExCellRep(env) {
    const services::TRunVarStruct& run = RunDescriptor();
    SetRunVars(run);
    Caption = os::fromGbk(run.CaptionName).trimmed();
    if (Caption.isEmpty()) Caption = QStringLiteral("施工产值报表");
    TheType = os::fromGbk(run.TheType).trimmed();
    // A type that is empty or no number converts to 0 and gives tab 1, and 9 gives tab 6, so the
    // index into OutputTabs stays within 0 to 5.
    TabIndex = std::clamp(TheType.toInt(), 1, 6);
    SetTemplateFile(QString::fromUtf8(OutputTabs()[TabIndex - 1].templateFile));
    SetKeyFieldName(QStringLiteral("MachID"));
    Sheet().ShowByName = true;
    MainDataSet = &CdsMaster;
    for (const char* name : {"EdtComID", "edtProjID", "edtProjName", "EdtYear", "EdtMonth"})
        Controls.setVisible(QString::fromLatin1(name), true);
    Controls.setVisible(QStringLiteral("BtnLookDetail"), false);
    // The packets must come back in the order of the requests, since btnQryExClick tells them
    // apart by position alone.
    GetDataList = [this](const std::vector<std::pair<QString, QString>>& items) {
        std::vector<framework::ProviderSql> list;
        for (const auto& [provider, sql] : items) list.push_back({provider, sql});
        return Ctx().Server().dataList(list);
    };
}

void TFrmRepProjSGCZ::FormCreate() {
    TFrmAncestorExCellRep::FormCreate();
    MainDataSet = &CdsMaster;
    SyncBinder();
    const core::TGVar& g = Session();
    // Above level 77 the report starts without a project. At exactly 77 btnQryExClick refuses an
    // empty one.
    if (g.UserProjLevel > 77) {
        Controls.setText(QStringLiteral("edtProjID"), QString());
        Controls.setText(QStringLiteral("edtProjName"), QString());
    }
    // The user's own company takes precedence; the session's company stands in when the user has
    // none.
    const QString own = g.UserComID.isEmpty() ? g.ComID : g.UserComID;
    Controls.setText(QStringLiteral("EdtComID"), own);
    Controls.setText(QStringLiteral("EdtComName"), QString());
    OwnComID = own;
    // The first query runs at once, so the year and month boxes must already hold whole numbers
    // here, or it throws.
    btnQryExClick();
}

void TFrmRepProjSGCZ::btnQryExClick() {
    const core::TGVar& g = Session();
    OwnComID = Controls.text(QStringLiteral("EdtComID")).trimmed();
    const QString year = Controls.text(QStringLiteral("EdtYear")).trimmed(), month = Controls.text(QStringLiteral("EdtMonth")).trimmed();
    // The checks come before any cell or dataset is touched, so a refused query leaves the report
    // on screen as it was; only OwnComID has been taken over by then.
    if (year.isEmpty()) throw core::Error(QStringLiteral("年份不能为空!"));
    if (month.isEmpty()) throw core::Error(QStringLiteral("月份不能为空!"));
    bool okYear = false, okMonth = false;
    const int y = year.toInt(&okYear), m = month.toInt(&okMonth);
    if (!okYear || !okMonth) throw core::Error(QStringLiteral("年份和月份必须是整数!"));
    const QString p = Controls.text(QStringLiteral("edtProjID")).trimmed();
    if (g.UserProjLevel == 77 && p.isEmpty()) throw core::Error(QStringLiteral("工程项目不能为空!"));
    framework::SheetBinder& b = Sheet();
    b.SetNamedCell(QStringLiteral("M_JSYear"), y);
    b.SetNamedCell(QStringLiteral("M_JSMonth"), m);
    // For company A, project P1, May 2024 and tab 3 the text is Exec GetComSCRep 'A',
    // 'P1',2024,5,1,1,3,3, where the last number is the tab. The second request fetches the
    // company record for the heading.
    LastItems = {{QStringLiteral("DSP_ProjProdValEx"), QStringLiteral("Exec GetComSCRep  ") + QuotedStr(OwnComID) + QStringLiteral(", ") +
                                                           QuotedStr(p) + QLatin1Char(',') + QString::number(y) + QLatin1Char(',') +
                                                           QString::number(m) + QStringLiteral(",1,1,3,") + QString::number(TabIndex)},
                 {QStringLiteral("DSP_LookCom"), QStringLiteral("select * from base001 where comid = ") + QuotedStr(OwnComID)}};
    {
        framework::ProgressScope progress(Env);
        const std::vector<QByteArray> packets = GetDataList(LastItems);
        // Both packets are read by index below, so a short answer has to stop here, before the old
        // rows are closed.
        if (packets.size() < 2) throw core::Error(QStringLiteral("Array index out of bounds (%1).").arg(packets.size()));
        CdsMaster.close();
        CdsMaster.setData(packets[0]);
        CdsCom.close();
        CdsCom.setData(packets[1]);
        b.ShowDetailRows(CdsMaster, framework::kStateBrowse);
    }
    // totals of tab 1: blue, the rows between them grouped; every total counts
    TotalRowsShown.clear();
    if (TabIndex == 1) {
        sheet::TCellGA& ga = b.CellEx();
        // The number of rows differs from query to query, so the record end is located again after
        // the filling and before the loop relies on LastRecordRow.
        b.LocateRecordEnd();
        const int blue = ga.findColorIndex(kTotalRowColor, 1);
        for (int row = b.FieldRow + 1; row <= b.LastRecordRow; ++row) {
            // Column 7 holds the text that marks a total. Only an exact match after trimming
            // counts; a longer text that merely contains the word is treated as an ordinary row.
            const QString t = ga.getCellString(7, row, b.ActiveSheet).trimmed();
            if (t != QStringLiteral("总计") && t != QStringLiteral("小计")) continue;
            for (int col : {6, 7}) ga.setCellTextColor(col, row, b.ActiveSheet, blue);
            TotalRowsShown.push_back(row);
        }
        for (const auto& [from, to] : GroupRows(TotalRowsShown, 0, -1, [](int) { return QString(); }).groups)
            ga.model().groupRows(from, to, b.ActiveSheet);
    }
    const QString name = core::CurrentFieldText(CdsCom, QStringLiteral("ComName"));
    Controls.setText(QStringLiteral("EdtComName"), name);
    b.SetNamedCell(QStringLiteral("M_ComName"), name);
    b.SetNamedCell(QStringLiteral("M_JSDate"), core::Now().toString(QStringLiteral("yyyy-MM-dd")));
    b.CellEx().redraw();
}

void TFrmRepProjSGCZ::TBCListChange(int tab) {
    // Numbers outside 1 to 6 are ignored, which keeps the list access below in range and the
    // current tab in place.
    if (tab < 1 || tab > 6) return;
    TabIndex = tab;
    SetTemplateFile(QString::fromUtf8(OutputTabs()[tab - 1].templateFile));
    // The new template must be in place before the query, because btnQryExClick writes its named
    // cells and rows into the current sheet.
    SyncBinder();
    btnQryExClick();
}

void TFrmRepProjSGCZ::EdtMonthChange() {
    // An empty month would make the query throw, so clearing the box leaves the report as it is.
    if (!Controls.text(QStringLiteral("EdtMonth")).trimmed().isEmpty()) btnQryExClick();
}

void TFrmRepProjSGCZ::BtnClearQryInfoClick() {
    TFrmAncestorExCellRep::BtnClearQryInfoClick();
    const core::TGVar& g = Session();
    // Up to level 77 the result of the inherited clearing stands, and the company and project are
    // not reset here.
    if (g.UserProjLevel <= 77) return;
    Controls.setText(QStringLiteral("edtProjID"), QString());
    Controls.setText(QStringLiteral("edtProjName"), QString());
    const QString own = g.UserComID.isEmpty() ? g.ComID : g.UserComID;
    Controls.setText(QStringLiteral("EdtComID"), own);
    OwnComID = own;
    // No query runs here, so the name is shown only if the company record last fetched belongs to
    // this company. Otherwise the box stays empty until the next query fills it.
    Controls.setText(QStringLiteral("EdtComName"), core::CurrentFieldText(CdsCom, QStringLiteral("ComID")) == own
                                                       ? core::CurrentFieldText(CdsCom, QStringLiteral("ComName"))
                                                       : QString());
}

}  // namespace veltrane::costcontrol
