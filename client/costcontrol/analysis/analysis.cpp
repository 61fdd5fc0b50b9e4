/*
 * Loads one cost class of a project into a sheet and then marks the rows by reading the sheet's
 * own cell texts. btnQryExClick gathers the arguments, fetches the packet into CdsMaster, shows it
 * and calls MarkRows, which finds the total rows, groups the rows around them and highlights those
 * beyond the tolerances. TabIndex selects the class and goes to the server as the kind, so a tab
 * change is simply a new query. The free functions hold the row rules without touching the sheet,
 * which lets them be tried on plain values.
 */
#include "analysis/analysis.h"
#include "veltrane/framework/server/server.h"

#include "common/opensql.h"

#include "veltrane/core/helpers/clock.h"
#include "veltrane/core/helpers/errors.h"
#include "veltrane/core/helpers/fieldtext.h"
#include "veltrane/core/mainwindow/windowhelpers.h"
#include "veltrane/core/session/runvars.h"
#include "veltrane/core/session/session.h"
#include "veltrane/os/gbk.h"
#include "veltrane/remoting/dataconnection.h"
#include "veltrane/remoting/httpchannel.h"
#include "veltrane/services/services.h"

#include <QDateTime>

namespace veltrane::costcontrol {

using dataset::ClientDataSet;

QStringList AnalysisTabs() {
    // The constructor clamps the start tab to 0..7, the indexes of these eight names; adding or
    // removing a tab means changing that range too.
    return {QStringLiteral("与计划分析对比"), QStringLiteral("人工费用"),   QStringLiteral("材料费用"), QStringLiteral("机械费用"),
            QStringLiteral("分包费用"),       QStringLiteral("其它直接费"), QStringLiteral("间接费"),   QStringLiteral("安全文明施工")};
}

double ToleranceOf(const QString& text, const QString& box) {
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok);
    if (!ok) throw core::Error(QStringLiteral("“") + box + QStringLiteral("”必须是数字!"));
    return v;
}

std::optional<QRgb> HighlightOf(int row, const QString& tested, const QString& qtyDiff, const QString& amountDiff, double q, double a) {
    bool ok = false;
    const double t = tested.trimmed().toDouble(&ok);
    // Written as a negated comparison so that a NaN is turned away along with 0 and negative
    // numbers.
    if (!ok || !(t > 0)) return std::nullopt;
    const double dq = qtyDiff.trimmed().toDouble();
    const double da = amountDiff.trimmed().toDouble();
    // equal to the negative tolerance is within it (rounded to the cents the sheet shows)
    auto below = [](double v) { return std::round(v * 1e6) < 0; };
    // One difference beyond its tolerance is enough. With q = 0.1 a difference of -0.1 gives 0 and
    // stays plain, while -0.11 gives -0.01 and is highlighted. Positive differences do not trigger
    // it as long as the tolerances are not negative, and an empty text counts as 0.
    if (below(dq + q) || below(da + a)) return row % 2 ? kOddHighlight : kEvenHighlight;
    return std::nullopt;
}

AnalysisGroups GroupRows(const std::vector<int>& totalRows, int firstRow, int lastRow, const std::function<QString(int row)>& groupText) {
    AnalysisGroups out;
    // Total rows 10 and 15 give the group 11 to 14; totals in adjacent rows such as 10 and 11 have
    // nothing between them and give none. The row numbers must be ascending.
    for (std::size_t i = 1; i < totalRows.size(); ++i)
        if (totalRows[i] - totalRows[i - 1] > 1) out.groups.emplace_back(totalRows[i - 1] + 1, totalRows[i] - 1);
    std::vector<int> noted;
    QString current;
    for (int row = firstRow; row <= lastRow; ++row) {
        const QString t = groupText(row).trimmed();
        if (!t.isEmpty() && t != current) {
            noted.push_back(row);
            out.heads.push_back(row);
            current = t;
        } else if (t.isEmpty() && !current.isEmpty()) {
            // The empty row itself stays outside the run: text in rows 5 to 7 and none in row 8
            // notes 5 and 7, which the pairing below turns into the group 5 to 7.
            noted.push_back(row - 1);
            current.clear();
        }
    }
    for (std::size_t i = 0; i + 1 < noted.size(); i += 2) out.groups.emplace_back(noted[i], noted[i + 1]);
    return out;
}

std::optional<double> ReductionOf(double kze, double sje) {
    if (kze == 0) return std::nullopt;
    // A fraction, not a percentage: kze 200 and sje 150 give 0.25. Spending above kze gives a
    // negative value.
    return (kze - sje) / kze;
}

TFrmProjCostingAnalyseCell::TFrmProjCostingAnalyseCell(const framework::AncestorEnvironment& env) : TFrmAncestorExCellRep(env) {
    const services::TRunVarStruct& run = RunDescriptor();
    Caption = QStringLiteral("成本分析");
    const QString cell = os::fromGbk(run.CellFileName).trimmed();
    SetTemplateFile(cell.isEmpty() ? QStringLiteral("CB成本分析报表.cll") : cell);
    const QString caption = os::fromGbk(run.CaptionName).trimmed();
    if (!caption.isEmpty()) Caption = caption;
    // Empty or non-numeric text converts to 0 and so starts on the first tab; a number outside the
    // range is pulled to the nearest tab, 9 to 7 for instance.
    TabIndex = std::clamp(os::fromGbk(run.TheType).trimmed().toInt(), 0, 7);
    SetKeyFieldName(QStringLiteral("MachID"));
    Sheet().ShowByName = true;
    MainDataSet = &CdsMaster;
    framework::ControlSet& c = Controls;
    for (const char* name :
         {"EdtComID", "edtProjID", "edtProjName", "EdtYear", "EdtMonth", "chk3", "medtBegin", "medtEnd", "BtnLookDetail"})
        c.setVisible(QString::fromLatin1(name), true);
    c.setCaption(QStringLiteral("chk3"), QStringLiteral("日期从"));
    c.setCaption(QStringLiteral("BtnLookDetail"), QStringLiteral("查看明细"));
    c[QStringLiteral("BtnLookDetail")].onClick = [this] { BtnLookDetailClick(); };
    CdsMaster.addCalculatedField(QStringLiteral("RecNO"), dataset::DataType::Integer);
    CdsMaster.addCalculatedField(QStringLiteral("jdl"), dataset::DataType::Float);
    CdsMaster.addCalculatedField(QStringLiteral("tsj"), dataset::DataType::Float);
    // Only the row's own fields: the session's cached packets stay as they are.
    CdsMaster.onCalcFields = [](ClientDataSet& ds) {
        // A field that is missing from the packet or null counts as 0, so one handler serves
        // packets with different columns.
        auto num = [&ds](const char* f) {
            const dataset::Field* x = ds.findField(QString::fromLatin1(f));
            return x && !x->isNull() ? x->asFloat() : 0.0;
        };
        ds.fieldByName(QStringLiteral("RecNO")).setAsInteger(std::abs(ds.recNo()));
        const std::optional<double> r = ReductionOf(num("kze"), num("sje"));
        if (r) ds.fieldByName(QStringLiteral("jdl")).setAsFloat(*r);
        else ds.fieldByName(QStringLiteral("jdl")).clear();
        ds.fieldByName(QStringLiteral("tsj")).setAsFloat(num("sjj"));
    };
    GetCostTotal = [this](const AnalysisArgs& a) {
        return Ctx().Server().costTotal(a.comId, a.projId, a.dateRange, a.begin, a.end, a.kind);
    };
    OpenBill = [this](const core::BillRow& row) { Ctx().Opener().openBill(row); };
}

void TFrmProjCostingAnalyseCell::FormCreate() {
    TFrmAncestorExCellRep::FormCreate();
    MainDataSet = &CdsMaster;
    SyncBinder();
    Sheet().SetNamedCell(QStringLiteral("M_ProjName"), Session().ProjName);
    Sheet().SetNamedCell(QStringLiteral("M_JSDate"), core::Now().toString(QStringLiteral("yyyy-MM-dd")));
    // The year and month boxes hold the two tolerances in this window, despite their names. They
    // are filled before the first query because MarkRows refuses an empty box.
    Controls.setCaption(QStringLiteral("EdtYear"), QStringLiteral("允许量差"));
    Controls.setText(QStringLiteral("EdtYear"), QStringLiteral("0.1"));
    Controls.setCaption(QStringLiteral("EdtMonth"), QStringLiteral("允许合价差"));
    Controls.setText(QStringLiteral("EdtMonth"), QStringLiteral("1"));
    btnQryExClick();
}

AnalysisArgs TFrmProjCostingAnalyseCell::Arguments() const {
    AnalysisArgs a;
    a.comId = Controls.text(QStringLiteral("EdtComID"));
    a.projId = Controls.text(QStringLiteral("edtProjID")).trimmed();
    a.kind = TabIndex;
    a.dateRange = Controls.checked(QStringLiteral("chk3"));
    // Without the tick the dates stay empty and unchecked, so leftover text in the boxes neither
    // reaches the server nor raises a message.
    if (a.dateRange) {
        a.begin = Controls.text(QStringLiteral("medtBegin")).trimmed();
        a.end = Controls.text(QStringLiteral("medtEnd")).trimmed();
        core::CheckDateText(a.begin);
        core::CheckDateText(a.end);
    }
    return a;
}

void TFrmProjCostingAnalyseCell::btnQryExClick() {
    const AnalysisArgs args = Arguments();
    LastArgs = args;
    {
        // The progress display ends with this block, before MarkRows can throw on a tolerance. The
        // history is saved ahead of MarkRows as well, so a bad tolerance does not lose it.
        framework::ProgressScope progress(Env);
        const QByteArray packet = GetCostTotal(args);
        CdsMaster.close();
        CdsMaster.setData(packet);
        Sheet().ShowDetailRows(CdsMaster, framework::kStateReadOnly);
    }
    SaveComboHistory();
    MarkRows();
}

void TFrmProjCostingAnalyseCell::TBCListChange(int tab) {
    TabIndex = tab;
    btnQryExClick();
}

void TFrmProjCostingAnalyseCell::MarkRows() {
    framework::SheetBinder& b = Sheet();
    sheet::TCellGA& ga = b.CellEx();
    const int sh = b.ActiveSheet;
    // Has to run before LastRecordRow is read below, since the row range of the whole marking pass
    // depends on it.
    b.LocateRecordEnd();
    const int first = b.FieldRow + 1, last = b.LastRecordRow;
    auto text = [&](int col, int row) { return ga.getCellString(col, row, sh).trimmed(); };
    // total rows: blue in columns 7, 8 and 21; every one counts
    TotalRowsShown.clear();
    const int blue = ga.findColorIndex(kTotalRowColor, 1);
    for (int row = first; row <= last; ++row) {
        const QString t = text(kAnalysisTotalCol, row);
        if (t != QStringLiteral("合计") && t != QStringLiteral("总计")) continue;
        for (int col : {7, 8, 21}) ga.setCellTextColor(col, row, sh, blue);
        TotalRowsShown.push_back(row);
    }
    // groups first, so a bad tolerance still leaves them drawn
    GroupsShown = GroupRows(TotalRowsShown, first, last, [&](int row) { return text(kAnalysisGroupCol, row); });
    const int purple = ga.findColorIndex(kGroupHeadColor, 1);
    for (int head : GroupsShown.heads)
        if (head - 1 >= first)
            for (int col : {7, 8, 9, 10}) ga.setCellTextColor(col, head - 1, sh, purple);
    for (const auto& [from, to] : GroupsShown.groups) ga.model().groupRows(from, to, sh);
    // the tolerance highlight
    HighlightedRows = 0;
    const double q = ToleranceOf(Controls.text(QStringLiteral("EdtYear")), QStringLiteral("允许量差"));
    const double a = ToleranceOf(Controls.text(QStringLiteral("EdtMonth")), QStringLiteral("允许合价差"));
    const int x = b.NameColumn(QStringLiteral("N_sje"));
    // The two columns right of N_sje are read as the differences, so a template must keep them
    // adjacent. In a template without that name no row is tested and HighlightedRows stays 0.
    if (x > 0) {
        const int odd = ga.findColorIndex(kOddHighlight, 1), even = ga.findColorIndex(kEvenHighlight, 1);
        for (int row = first; row <= last; ++row) {
            const std::optional<QRgb> colour = HighlightOf(row, text(kAnalysisTestedCol, row), text(x + 1, row), text(x + 2, row), q, a);
            if (!colour) continue;
            ++HighlightedRows;
            for (int col = 4; col <= b.FieldEndCol; ++col) ga.setCellBackColor(col, row, sh, *colour == kOddHighlight ? odd : even);
        }
    }
    ga.redraw();
}

void TFrmProjCostingAnalyseCell::BtnLookDetailClick() {
    if (!CdsMaster.active() || CdsMaster.isEmpty() || !OpenBill) return;
    framework::SheetBinder& b = Sheet();
    const int row = b.CellEx().currentRow();
    const QString key = b.RowKey(row).trimmed();
    // a row of the data whose kind is the sheet row's kind text (total rows have none)
    if (key.isEmpty() || !b.RowKeyValueExists(CdsMaster, row, kAnalysisKindCol, QStringLiteral("sType"))) return;
    // The check above compares the kind; this puts the cursor on the record, from which the bill's
    // sType is then read.
    if (!CdsMaster.locate(QStringLiteral("MachID"), key)) return;
    core::BillRow bill;
    bill.sType = core::CurrentFieldText(CdsMaster, QStringLiteral("sType"));
    bill.machId = key;
    OpenBill(bill);
}

}  // namespace veltrane::costcontrol
