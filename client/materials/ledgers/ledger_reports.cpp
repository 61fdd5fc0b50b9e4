// The material ledger and the stock balance reports: their query panels, tabs and templates, the
// queries, the running balances written as formulas, the colouring of the totals, and the menu
// commands ("更改单位", "审核本月", "修改目录", "自动调余额").
#include "veltrane/core/helpers/clock.h"
#include "veltrane/core/helpers/errors.h"
#include "veltrane/core/helpers/msgbox.h"
#include "veltrane/core/helpers/sqltext.h"
#include "veltrane/core/mainwindow/smalltools.h"
#include "veltrane/core/mainwindow/windowhelpers.h"
#include "veltrane/core/mainwindow/windowregistry.h"
#include "veltrane/core/session/runvars.h"
#include "veltrane/core/session/session.h"
#include "veltrane/materials/ledger_reports.h"
#include "ledger_common.h"
#include "veltrane/framework/server/server.h"
#include "veltrane/materials/request_lists.h"
#include "veltrane/os/gbk.h"
#include "veltrane/remoting/httpchannel.h"
#include "veltrane/remoting/dataconnection.h"
#include "veltrane/services/services.h"
#include "veltrane/sheet/types.h"

#include <QDate>
#include <QHash>

#include <algorithm>

namespace veltrane::materials {

using core::QuotedStr;
using framework::ControlKind;

namespace {

// The action names of the bill windows by their captions.
QString actionOfCaption(const QString& caption) {
    // Built once, on the first call. The captions must equal the texts LedgerBillAction returns,
    // character for character; an unknown one gives an empty name, which SheetDblClick takes as
    // nothing to open.
    static const std::map<QString, QString> names = {{QStringLiteral("零星采购"), QStringLiteral("actlxcg")},
                                                     {QStringLiteral("材料入库"), QStringLiteral("actMaterialIn")},
                                                     {QStringLiteral("材料出库"), QStringLiteral("actMaterialOut")},
                                                     {QStringLiteral("直进直出"), QStringLiteral("actStockInout")},
                                                     {QStringLiteral("材料调拨"), QStringLiteral("actMaterialMove")},
                                                     {QStringLiteral("周材租赁"), QStringLiteral("actMaterialten")},
                                                     {QStringLiteral("周材还租"), QStringLiteral("actMaterialReturnTenancy")},
                                                     {QStringLiteral("周材月结"), QStringLiteral("ActiZCYJ")}};
    const auto it = names.find(caption);
    return it == names.end() ? QString() : it->second;
}

// A hook, if set, decides in place of the message box. Both OK and Yes count as consent, so the
// answer does not depend on which of the two buttons the numbered box shows.
bool numberedConfirm(const std::function<bool(int)>& hook, int number) {
    if (hook) return hook(number);
    const int answer = core::DllMyMsgBoxEx(nullptr, number, 1);
    return answer == core::IDOK || answer == core::IDYES;
}

// The ended progress display of a query, however it ends.
struct ProgressScope {
    // Kept by reference, so the environment must outlive the scope. The destructor also runs when
    // the query throws, which is what keeps the progress display from staying open after an error.
    framework::AncestorEnvironment& env;
    explicit ProgressScope(framework::AncestorEnvironment& e) : env(e) {
        if (env.beginProgress) env.beginProgress();
    }
    ~ProgressScope() {
        if (env.endProgress) env.endProgress();
    }
};

// A column the result lacks and a null value both count as 0, so the caller needs no test of its
// own.
double fieldNumber(ClientDataSet& ds, const char* name) {
    dataset::Field* f = ds.findField(QString::fromLatin1(name));
    return f && !f->isNull() ? f->asFloat() : 0.0;
}
}  // namespace

// ---- the ledger ------------------------------------------------------------------------------------

TFrmRepMaterialInOutDetail::TFrmRepMaterialInOutDetail(const framework::AncestorEnvironment& env, bool settlement)
    : TabbedSheetReport(env), Settlement(settlement) {
    Caption = QStringLiteral("收发台帐");
    ExecuteAction = [this](const QString& action, const std::vector<core::RunSet>& handed) {
        ExecuteProgramActionWith(Ctx(), action, handed);
    };
    CdsMaster.setProviderName(QStringLiteral("DSP_QryMaterialOperDetail"));
    SetRunVars(RunDescriptor());
    // The settlement form is used whatever the tab; TabChange makes the same choice again.
    SetTemplateFile(settlement ? kSettlementForm : LedgerTabs()[0].form);
    // The sheet rows are keyed by AID, the same key ChangeSupplier uses to find the line it
    // updates.
    SetKeyFieldName(QStringLiteral("AID"));
    Sheet().ShowByName = true;
    framework::ControlSet& c = Controls;
    for (const char* name :
         {"edtProjName", "edtProjID", "btnProj", "edtCGComName", "EdtMaterialName", "EdtType", "EdtYear", "EdtMonth", "ChkNY", "chk3",
          "medtBegin", "medtEnd", "chkIndex", "edtKF", "EdtSubID", "EdtSubName", "BtnLookDetail", "EdtComID"})
        c.setVisible(QString::fromLatin1(name), true);
    c.setCaption(QStringLiteral("edtCGComName"), QStringLiteral("往来单位/领料班组"));
    c.setCaption(QStringLiteral("edtKF"), QStringLiteral("业务类别"));
    c.setCaption(QStringLiteral("EdtSubID"), QStringLiteral("出库材料单位编号"));
    c.setCaption(QStringLiteral("EdtSubName"), QStringLiteral("出库材料单位"));  // the issuer's name the ".." fills
    c.setCaption(QStringLiteral("BtnLookDetail"), QStringLiteral("价格走势"));
    c.setChecked(QStringLiteral("chkIndex"), true);
    const QString q = QStringLiteral("pnlQuery");
    c.add(QStringLiteral("edtdj"), ControlKind::Edit, q, QStringLiteral("单价"));
    c.add(QStringLiteral("edtsl"), ControlKind::Edit, q, QStringLiteral("数量"));
    c.add(QStringLiteral("btncg"), ControlKind::Button, q, QStringLiteral(".."));
    c.add(QStringLiteral("lblHint"), ControlKind::Label, q,
          QStringLiteral("(双击即可看到原始单据,默认查询当前年月,查单一材料可看价格走势)"));
    c.add(QStringLiteral("N1dw"), ControlKind::MenuItem, QStringLiteral("PopupMenu1"), QStringLiteral("更改单位"));
    // "单价调平" on the sheet's tool bar empties the record rows of the sheet (nothing else)
    c.add(QStringLiteral("ToolBtnClearQry"), ControlKind::ToolButton, QStringLiteral("ToolBarCell"), QStringLiteral("单价调平")).onClick =
        [this] { Sheet().ToolBtnClearQryClick(); };
    c[QStringLiteral("btnQryEx")].onClick = [this] { btnQryExClick(); };
    c[QStringLiteral("BtnLookDetail")].onClick = [this] { ShowPriceTrend(); };
    c[QStringLiteral("btncg")].onClick = [this] {
        if (!Env.pick) return;
        const auto picked = Env.pick(QStringLiteral("TfrmCGComName"), {QStringLiteral("CGComID"), QStringLiteral("CGComName")});
        if (!picked) return;
        // Only the code reaches the query, through Filter(); the name is there for the user to
        // read.
        Controls.setText(QStringLiteral("EdtSubID"), picked->value(0));
        Controls.setText(QStringLiteral("EdtSubName"), picked->value(1));
    };
    c[QStringLiteral("N1dw")].onClick = [this] {
        if (!Env.pick) return;
        // The row is read before the picker opens, so the change goes to the row the user chose
        // even if the current cell moves meanwhile.
        const int row = Sheet().CellEx().currentRow();
        const auto picked = Env.pick(QStringLiteral("TfrmCGComName"), {QStringLiteral("CGComID"), QStringLiteral("CGComName")});
        if (picked) ChangeSupplier(row, picked->value(0));
    };
}

QStringList TFrmRepMaterialInOutDetail::TabCaptions() const {
    QStringList out;
    // Captions, templates and tab numbers come from the same table, so an index means the same tab
    // in all three.
    for (const LedgerTab& t : LedgerTabs()) out << t.caption;
    return out;
}

void TFrmRepMaterialInOutDetail::FormCreate() {
    // The connection must be set before btnQryExClick opens the dataset at the end.
    UseConnection(CdsMaster, QStringLiteral("RODSMaterial"));
    TFrmAncestorExCellRep::FormCreate();
    const core::TGVar& g = Session();
    ledgers::ShowSessionProject(*this);
    // A company already in the box is kept; the session's company only fills an empty one.
    if (Controls.text(QStringLiteral("EdtComID")).isEmpty()) Controls.setText(QStringLiteral("EdtComID"), g.ComID);
    // Ticked before the first query so that it reads one month and not the whole ledger.
    Controls.setChecked(QStringLiteral("ChkNY"), true);
    LoadComboHistory();
    // The user may decline the first query; the window then opens without rows until the query
    // button is pressed.
    if (numberedConfirm(confirmNumbered, 6)) btnQryExClick();
}

LedgerFilter TFrmRepMaterialInOutDetail::Filter() const {
    LedgerFilter f;
    const framework::ControlSet& c = Controls;
    f.tab = TabIndex;
    f.company = c.text(QStringLiteral("EdtComID")).trimmed();
    // An empty company box means the session's company, so the filter carries a company whenever
    // the session has one.
    if (f.company.isEmpty()) f.company = Session().ComID;
    f.projId = c.text(QStringLiteral("edtProjID"));
    f.projName = c.text(QStringLiteral("edtProjName"));
    f.byMonth = c.checked(QStringLiteral("ChkNY"));
    f.year = c.text(QStringLiteral("EdtYear"));
    f.month = c.text(QStringLiteral("EdtMonth"));
    f.counterparty = c.text(QStringLiteral("edtCGComName"));
    f.businessType = c.text(QStringLiteral("edtKF"));
    f.price = c.text(QStringLiteral("edtdj"));
    f.quantity = c.text(QStringLiteral("edtsl"));
    f.material = c.text(QStringLiteral("EdtMaterialName"));
    f.spec = c.text(QStringLiteral("EdtType"));
    f.issuerCode = c.text(QStringLiteral("EdtSubID"));
    f.byDate = c.checked(QStringLiteral("chk3"));
    f.begin = c.text(QStringLiteral("medtBegin"));
    f.end = c.text(QStringLiteral("medtEnd"));
    f.dateOrder = c.checked(QStringLiteral("chkIndex"));
    return f;
}

void TFrmRepMaterialInOutDetail::btnQryExClick() {
    // Built outside the progress scope: a refused filter aborts here, before the display appears
    // and while the old rows are still loaded.
    const QString sql = LedgerSql(Filter(), [this](const QString& t) { WarnMsgTo(t); });
    {
        ProgressScope progress(Env);
        CdsMaster.close();
        CdsMaster.setCommandText(sql);
        CdsMaster.open();
        framework::SheetBinder& b = Sheet();
        b.ShowDetailRows(CdsMaster, framework::kStateReadOnly);
        b.SetNamedCell(QStringLiteral("M_ProjName"), Controls.text(QStringLiteral("edtProjName")));
        // The settlement form names the counterparty in its heading and shows "未选择" when none was
        // entered.
        if (Settlement) {
            const QString party = Controls.text(QStringLiteral("edtCGComName")).trimmed();
            b.SetNamedCell(QStringLiteral("M_CGComName"), party.isEmpty() ? QStringLiteral("未选择") : party);
        }
    }
    // Runs after the rows are on the sheet, since the formulas refer to their cells. The
    // settlement form gets no running balances.
    if (!Settlement) WriteRunningBalances();
    SaveComboHistory();
}

// Finds the block of record rows, picks the quantity column for the tab, and has RunningFormulas
// build the formulas, which are then written and calculated once.
void TFrmRepMaterialInOutDetail::WriteRunningBalances() {
    framework::SheetBinder& b = Sheet();
    b.LocateRecordEnd();
    if (b.FieldRow <= 0) return;
    const int first = b.FieldRow + 1;
    // Starting one above the first row stands for "no records", which the test below the loop
    // catches.
    int last = first - 1;
    // LastRecordRow itself counts only if it has a key. With FieldRow 4, LastRecordRow 9 and keys
    // on rows 5 to 8, `last` becomes 8; with a key on row 9 too it becomes 9. A row without a key
    // in between does not end the search.
    for (int r = first; r < b.LastRecordRow || (r == b.LastRecordRow && !b.RowKey(r).isEmpty()); ++r)
        if (!b.RowKey(r).isEmpty()) last = r;
    if (last < first) return;
    // each material keeps its own stock and balance
    QStringList materials;
    // One entry per row, keyless rows included, so entry 0 belongs to `first` and the positions
    // stay in step. A template without the column leaves the list empty.
    if (b.NameColumn(QStringLiteral("N_MaterialID")) > 0)
        for (int r = first; r <= last; ++r) materials << b.GetColumnCellText(QStringLiteral("N_MaterialID"), r).trimmed();
    std::vector<CellFormula> formulas;
    const int stock = b.NameColumn(QStringLiteral("N_KCL"));
    const int balance = b.NameColumn(QStringLiteral("N_YE")), money = b.NameColumn(QStringLiteral("N_TotalMoney"));
    // Tabs 0 and 1 run on N_SycTotal, tabs 2 and 3 on N_Total.
    if (TabIndex <= 3) {
        const QString q = TabIndex <= 1 ? QStringLiteral("N_SycTotal") : QStringLiteral("N_Total");
        formulas = RunningFormulas(TabIndex, stock, balance, money, b.NameColumn(q), first, last, materials);
    } else if (TabIndex == 8) {
        // Tab 8 carries only a running stock, so 0 is passed for the balance and money columns.
        // The tabs not named here leave the list empty, and nothing is written or recalculated.
        formulas = RunningFormulas(8, stock, 0, 0, b.NameColumn(QStringLiteral("N_SycTotal")), first, last, materials);
    }
    for (const CellFormula& f : formulas) b.CellEx().setFormula(f.col, f.row, b.ActiveSheet, f.formula);
    // One calculation after the whole set, since a running balance depends on the rows above it.
    if (!formulas.empty()) b.CellEx().recalculate(b.ActiveSheet);
}

void TFrmRepMaterialInOutDetail::TabChange(int tab) {
    // A negative tab must be stopped here, because the index is converted to an unsigned type
    // below.
    if (tab < 0 || tab >= static_cast<int>(LedgerTabs().size())) return;
    TabIndex = tab;
    SetTemplateFile(Settlement ? kSettlementForm : LedgerTabs()[static_cast<size_t>(tab)].form);
    // The new template has to be bound before the query, so that the rows are laid out by its
    // columns; TabIndex is set earlier still because Filter() reads it.
    BindTemplate();
    btnQryExClick();
}

void TFrmRepMaterialInOutDetail::SheetDblClick(int row) {
    framework::SheetBinder& b = Sheet();
    b.LocateRecordEnd();
    if (row <= b.FieldRow || row > b.LastRecordRow || !b.RowKeyInDataSet(CdsMaster, row)) return;
    // These reads take the record of the clicked row, which the test above has found in the
    // dataset by its key.
    const int kind = CdsMaster.fieldByName(QStringLiteral("OperType")).asInteger();
    dataset::Field* it = CdsMaster.findField(QStringLiteral("itype"));
    // Goes in two steps, from the bill's kind to a caption and from the caption to an action name.
    // A missing or null itype counts as 0.
    const QString action = actionOfCaption(LedgerBillAction(kind, it && !it->isNull() ? it->asInteger() : 0));
    const QString bill = CdsMaster.fieldByName(QStringLiteral("MachID")).asString();
    if (!action.isEmpty() && ExecuteAction) ExecuteAction(action, {{core::RunField::MachID, bill}});
    if (Env.endProgress) Env.endProgress();
}

// Moves one ledger line to another supplier. The order is edit right, then a real record row, then
// the audit mark; only a line that passes all three is updated.
void TFrmRepMaterialInOutDetail::ChangeSupplier(int row, const QString& cgcomId) {
    if (!CanEdit) {
        WarnMsgTo(QStringLiteral("您没有修改权限！"));
        core::Abort();
    }
    framework::SheetBinder& b = Sheet();
    b.LocateRecordEnd();
    if (row <= b.FieldRow || row > b.LastRecordRow || !b.RowKeyInDataSet(CdsMaster, row)) return;
    dataset::Field* audited = CdsMaster.findField(QStringLiteral("IsAudi"));
    // An audited line is closed to changes. A null mark, or a result without the column, counts as
    // not audited.
    if (audited && !audited->isNull() && audited->asInteger() != 0) {
        WarnMsgTo(QStringLiteral("该材料已审核，不能更改单位！"));
        core::Abort();
    }
    const QString key = CdsMaster.fieldByName(QStringLiteral("AID")).asString();
    // Written straight to the table by AID. The sheet is not reloaded, so it shows the old
    // supplier until the next query.
    if (Env.execSql)
        Env.execSql(QStringLiteral(" Update oper0021 set cgcomid=") + QuotedStr(cgcomId) + QStringLiteral(" where AID=") + QuotedStr(key) +
                    QLatin1Char(' '));
}

void TFrmRepMaterialInOutDetail::ShowPriceTrend() {
    // The chart reads Price and jsdate from the loaded rows, so it needs an open dataset, and it
    // is offered on tab 1 only.
    if (TabIndex != 1 || !CdsMaster.active()) return;
    core::TFrmChartWiz chart;
    chart.ShowPriceTrendChart(CdsMaster, QStringLiteral("Price"), QStringLiteral("jsdate"));
    // The chart is a local object, so it has to be shown modally: it is destroyed when this method
    // returns.
    core::ExecModal(&chart);
}

// ---- the stock balance reports ---------------------------------------------------------------------

namespace {
struct SfcTab {
    const char* caption;
    const char* form;
};
// The first index is the report variant, the second the tab. Both reports have three tabs, but in
// another order: tab 1 is the turnover material in the first report and the cover sheet in the
// second.
const SfcTab kSfcTabs[2][3] = {
    {{"直接材料", "CL材料收发存月报表.cll"}, {"周转材", "CL周材收发存月报表.cll"}, {"单位统计", "CL单位收发存月报表.cll"}},
    {{"单位统计", "CL单位收发存月报表AZ.cll"}, {"报表封面", "CL材料收发存月报表封面.cll"}, {"直接材料", "CL材料收发存月报表.cll"}}};
}  // namespace

TFrmRepMaterialSFC::TFrmRepMaterialSFC(const framework::AncestorEnvironment& env, bool variant) : TabbedSheetReport(env), Variant(variant) {
    Caption = variant ? QStringLiteral("收发存月报2") : QStringLiteral("收发存月报");
    SetRunVars(RunDescriptor());
    SetTemplateFile(QString::fromUtf8(kSfcTabs[variant ? 1 : 0][0].form));
    SetKeyFieldName(QStringLiteral("AID"));  // the row number GetClTotal gives
    Sheet().ShowByName = true;
    framework::ControlSet& c = Controls;
    for (const char* name : {"edtProjName", "edtProjID", "btnProj", "EdtMaterialName", "EdtType", "EdtYear", "EdtMonth", "ChkNY", "chk3",
                             "medtBegin", "medtEnd", "BtnPirPage", "BtnNextPage"})
        c.setVisible(QString::fromLatin1(name), true);
    c.setCaption(QStringLiteral("BtnPirPage"), QStringLiteral("上一月"));
    c.setCaption(QStringLiteral("BtnNextPage"), QStringLiteral("下一月"));
    c.setCaption(QStringLiteral("BtnLookDetail"), QStringLiteral("审核本月"));
    // The date range is the default; the handlers below untick it when the month box is ticked.
    c.setChecked(QStringLiteral("chk3"), true);
    const QString q = QStringLiteral("pnlQuery");
    c.add(QStringLiteral("ChkDetail"), ControlKind::Check, q, QStringLiteral("显示明细数据"));
    c.add(QStringLiteral("lblHint"), ControlKind::Label, q, QStringLiteral("选中材料点击鼠标右键可修改材料所属目录"));
    c.add(QStringLiteral("mniNPaste"), ControlKind::MenuItem, QStringLiteral("PopupMenu1"), QStringLiteral("修改目录"));
    if (!variant) c.add(QStringLiteral("mniNye"), ControlKind::MenuItem, QStringLiteral("PopupMenu1"), QStringLiteral("自动调余额"));
    c[QStringLiteral("btnQryEx")].onClick = [this] { btnQryExClick(); };
    c[QStringLiteral("BtnPirPage")].onClick = [this] { MoveMonth(-1); };
    c[QStringLiteral("BtnNextPage")].onClick = [this] { MoveMonth(1); };
    c[QStringLiteral("BtnLookDetail")].onClick = [this] { AuditMonth(); };
    // The two period boxes exclude each other. Each handler acts only when its own box is ticked,
    // so clearing the other sets off no chain, and both may be off, which queries without a
    // period.
    c[QStringLiteral("ChkNY")].onClick = [this] {
        if (Controls.checked(QStringLiteral("ChkNY"))) Controls.setChecked(QStringLiteral("chk3"), false);
    };
    c[QStringLiteral("chk3")].onClick = [this] {
        if (Controls.checked(QStringLiteral("chk3"))) Controls.setChecked(QStringLiteral("ChkNY"), false);
    };
    c[QStringLiteral("mniNPaste")].onClick = [this] {
        // Only the rows of the selection matter; ChangeDirectory reads the code and name from
        // fixed columns.
        int c1 = 0, r1 = 0, c2 = 0, r2 = 0;
        Sheet().CellEx().getSelection(&c1, &r1, &c2, &r2);
        ChangeDirectory(r1, r2);
    };
    // The menu entry exists only in the first report, hence the same condition as where it was
    // added.
    if (!variant) c[QStringLiteral("mniNye")].onClick = [this] { AdjustBalance(Sheet().CellEx().currentRow()); };
    // the resource directory window on the materials: the picked directory's code
    pickDirectory = [this]() -> std::optional<QString> {
        if (!Env.pick) return std::nullopt;
        const auto picked = Env.pick(QStringLiteral("TFrmResInput"), {QStringLiteral("MaterialID")});
        // A cancelled picker, an empty result and an empty code are all reported as no choice, so
        // ChangeDirectory has one case to test.
        if (!picked || picked->isEmpty() || picked->value(0).isEmpty()) return std::nullopt;
        return picked->value(0);
    };
}

QStringList TFrmRepMaterialSFC::TabCaptions() const {
    QStringList out;
    for (const SfcTab& t : kSfcTabs[Variant ? 1 : 0]) out << QString::fromUtf8(t.caption);
    return out;
}

void TFrmRepMaterialSFC::FormCreate() {
    TFrmAncestorExCellRep::FormCreate();
    const core::TGVar& g = Session();
    ledgers::ShowSessionProject(*this);
    // An invalid period date in the session leaves the box as it was.
    if (g.PeriodBegin.isValid()) Controls.setText(QStringLiteral("medtBegin"), g.PeriodBegin.toString(QStringLiteral("yyyy-MM-dd")));
    if (g.PeriodEnd.isValid()) Controls.setText(QStringLiteral("medtEnd"), g.PeriodEnd.toString(QStringLiteral("yyyy-MM-dd")));
    // Hiding the button is only a convenience: AuditBillsOfRange tests the audit right again
    // before it writes.
    Controls.setVisible(QStringLiteral("BtnLookDetail"), !Variant && CanAudit);
    Sheet().SetNamedCell(QStringLiteral("M_ProjName"), g.ProjName);
    if (numberedConfirm(confirmNumbered, 8)) btnQryExClick();
}

// Turns the period boxes into a begin and end pair plus a mode number, asks the server for the
// totals, fills the sheet, then colours the rows. The same pair carries either two dates or a year
// and a month, so the mode must agree with the branch that filled it.
void TFrmRepMaterialSFC::btnQryExClick() {
    // The cover sheet has no rows: it gets the date and the server is not asked.
    if (Variant && TabIndex == 1) {
        Sheet().SetNamedCell(QStringLiteral("M_JSDate"), (Env.now ? Env.now() : core::Now()).toString(QStringLiteral("yyyy-MM-dd")));
        return;
    }
    const bool details = Controls.checked(QStringLiteral("ChkDetail"));
    const bool byMonth = Controls.checked(QStringLiteral("ChkNY"));
    const bool byDate = Controls.checked(QStringLiteral("chk3"));
    QString begin, end, period = QStringLiteral("全部");
    // The date range wins when both boxes are ticked. It gives a heading such as
    // "2024-01-01~2024-01-31"; the month branch puts "2024" and "3" in the pair and gives
    // "2024年3月".
    if (byDate) {
        begin = Controls.text(QStringLiteral("medtBegin")).trimmed();
        end = Controls.text(QStringLiteral("medtEnd")).trimmed();
        core::CheckDateText(begin);
        core::CheckDateText(end);
        period = begin + QLatin1Char('~') + end;
    } else if (byMonth) {
        begin = Controls.text(QStringLiteral("EdtYear")).trimmed();
        end = Controls.text(QStringLiteral("EdtMonth")).trimmed();
        CheckYearMonth(begin, end, [this](const QString& t) { WarnMsgTo(t); });
        period = begin + QStringLiteral("年") + end + QStringLiteral("月");
    }
    // Repeats the precedence above: the month counts only when no date range is in use, or the
    // server would read dates as year and month.
    const int mode = StockModeNumber(details, byMonth && !byDate, TabIndex, Variant);
    // The second report's tab 0 is shaped like the first one's tab 2, and its tab 2 like tab 0;
    // its tab 1 has already returned.
    const int dataTab = Variant ? (TabIndex == 2 ? 0 : 2) : TabIndex;  // the first report's tab the data is shaped as
    // Turnover material has its own dataset, so after that tab CdsMaster still holds the rows of
    // an earlier query.
    ClientDataSet& ds = dataTab == 1 ? CdsTurnover : CdsMaster;
    {
        ProgressScope progress(Env);
        // Called before the dataset is closed, so an exception here leaves the old rows in place.
        const QByteArray packet = Ctx().Server().clTotal(OwnComID.isEmpty() ? Session().ComID : OwnComID,
                                                         Controls.text(QStringLiteral("edtProjID")).trimmed(), QString(),
                                                         Controls.text(QStringLiteral("EdtMaterialName")).trimmed(),
                                                         Controls.text(QStringLiteral("EdtType")).trimmed(), begin, end, mode);
        ds.close();
        ds.setData(packet);
        framework::SheetBinder& b = Sheet();
        b.SetNamedCell(QStringLiteral("M_JSDate"), period);
        b.ShowDetailRows(ds, framework::kStateReadOnly);
        b.LocateRecordEnd();
        // the totals in red, materials used up with money left in the second colour, the runs between totals grouped
        std::vector<QString> captions;
        const int first = b.FieldRow + 1;
        // One caption per row from column 8, blanks included, so entry i belongs to row first + i;
        // MarkStockRows is given `first` to turn positions back into rows.
        for (int r = first; r <= b.LastRecordRow; ++r) captions.push_back(b.CellEx().getCellString(8, r, b.ActiveSheet).trimmed());
        const StockRowMarks marks = MarkStockRows(captions, first);
        auto& ga = b.CellEx();
        const int red = ga.findColorIndex(qRgb(255, 0, 0), 1), pink = ga.findColorIndex(qRgb(255, 0, 132), 1);
        for (int r : marks.totalRows)
            for (int col : {7, 8, 21}) ga.setCellTextColor(col, r, b.ActiveSheet, red);
        const int qtyCol = b.NameColumn(QStringLiteral("N_JCTotal")), moneyCol = b.NameColumn(QStringLiteral("N_JCTotalMoney"));
        // Both columns must exist in the template, otherwise no row gets the second colour.
        if (qtyCol > 0 && moneyCol > 0)
            for (int r = first; r <= b.LastRecordRow; ++r) {
                // Total rows keep their red even when their quantity is zero.
                if (std::find(marks.totalRows.begin(), marks.totalRows.end(), r) != marks.totalRows.end()) continue;
                if (ga.getCellString(8, r, b.ActiveSheet).trimmed().isEmpty()) continue;
                // Compared with a small tolerance, since sums of decimals seldom come out at
                // exactly 0. Quantity 0 with money 12.5 is marked; quantity 0 with money 0 is not.
                if (std::abs(ga.getCellDouble(qtyCol, r, b.ActiveSheet)) < 1e-9 &&
                    std::abs(ga.getCellDouble(moneyCol, r, b.ActiveSheet)) > 1e-9) {
                    ga.setCellTextColor(moneyCol, r, b.ActiveSheet, pink);
                    ga.setCellTextColor(8, r, b.ActiveSheet, pink);
                }
            }
        Marks = marks;
        b.SetNamedCell(QStringLiteral("M_ProjName"), Controls.text(QStringLiteral("edtProjName")));
    }
}

void TFrmRepMaterialSFC::TabChange(int tab) {
    if (tab < 0 || tab > 2) return;
    TabIndex = tab;
    SetTemplateFile(QString::fromUtf8(kSfcTabs[Variant ? 1 : 0][tab].form));
    BindTemplate();
    btnQryExClick();
}

// Moves the year, the month and the date range together by one step, so both period choices stay
// on the same month. Only the boxes change; the user still has to run the query.
void TFrmRepMaterialSFC::MoveMonth(int step) {
    QDate begin = QDate::fromString(Controls.text(QStringLiteral("medtBegin")).trimmed(), QStringLiteral("yyyy-MM-dd"));
    QDate end = QDate::fromString(Controls.text(QStringLiteral("medtEnd")).trimmed(), QStringLiteral("yyyy-MM-dd"));
    int y = Controls.text(QStringLiteral("EdtYear")).toInt(), m = Controls.text(QStringLiteral("EdtMonth")).toInt();
    // An empty or unreadable year or month converts to 0, and then the date range is not moved
    // either.
    if (y <= 0 || m <= 0) return;
    m += step;
    // One correction is enough because the buttons pass only -1 or 1: January 2024 back gives
    // month 0, which becomes December 2023.
    if (m < 1) m = 12, --y;
    if (m > 12) m = 1, ++y;
    Controls.setText(QStringLiteral("EdtYear"), QString::number(y));
    Controls.setText(QStringLiteral("EdtMonth"), QString::number(m));
    // the range moves a month too; a range ending on a month's last day keeps ending on it
    if (begin.isValid()) Controls.setText(QStringLiteral("medtBegin"), begin.addMonths(step).toString(QStringLiteral("yyyy-MM-dd")));
    if (end.isValid()) {
        QDate e = end.addMonths(step);
        // addMonths keeps the day where it can: 2023-02-28 plus one month is 2023-03-28, which
        // this raises to 2023-03-31. The other way, 2023-03-31 minus one month is already cut to
        // 2023-02-28.
        if (end.day() == end.daysInMonth()) e = QDate(e.year(), e.month(), e.daysInMonth());
        Controls.setText(QStringLiteral("medtEnd"), e.toString(QStringLiteral("yyyy-MM-dd")));
    }
}

void TFrmRepMaterialSFC::AuditMonth() {
    // Passes only company and project; the range is read from the two date boxes, not from the
    // year and month.
    ledgers::AuditBillsOfRange(*this, OwnComID.isEmpty() ? Session().ComID : OwnComID,
                               Controls.text(QStringLiteral("edtProjID")).trimmed());
}

void TFrmRepMaterialSFC::ChangeDirectory(int firstRow, int lastRow) {
    if (!pickDirectory) return;
    const std::optional<QString> dir = pickDirectory();
    if (!dir) return;
    const core::TGVar& g = Session();
    // Later lines override earlier ones: the box's project gives way to the session's DataProjID,
    // and ResSelect "9" replaces both company and project with "def".
    QString comId = OwnComID.isEmpty() ? g.ComID : OwnComID, projId = Controls.text(QStringLiteral("edtProjID")).trimmed();
    if (!g.DataProjID.isEmpty()) projId = g.DataProjID;
    if (g.ResSelect == QStringLiteral("9")) comId = projId = QStringLiteral("def");
    framework::SheetBinder& b = Sheet();
    b.LocateRecordEnd();
    // The selection is cut to the record rows, so a selected heading or blank area has no effect:
    // with FieldRow 5 and LastRecordRow 20, a selection of rows 3 to 30 becomes 6 to 20.
    for (int r = std::max(firstRow, b.FieldRow + 1); r <= std::min(lastRow, b.LastRecordRow); ++r) {
        const QString id = b.CellEx().getCellString(5, r, b.ActiveSheet).trimmed();
        const QString name = b.CellEx().getCellString(8, r, b.ActiveSheet).trimmed();
        // Subtotals and totals are no materials, so their rows are passed over, as are rows
        // lacking a code or a name.
        if (id.isEmpty() || name.isEmpty() || name == QStringLiteral("小计") || name == QStringLiteral("合计") ||
            name == QStringLiteral("总计"))
            continue;
        // Sends one statement per material, and the sheet keeps showing the old directories until
        // the next query.
        if (Env.execSql) Env.execSql(ChangeDirectorySql(*dir, comId, projId, id, name));
    }
}

void TFrmRepMaterialSFC::AdjustBalance(int row) {
    // Tab 1 loads CdsTurnover while the code below reads CdsMaster, so only tabs 0 and 2 are
    // allowed.
    if (Variant || (TabIndex != 0 && TabIndex != 2)) return;
    if (!CanEdit) {
        WarnMsgTo(QStringLiteral("您没有修改权限！"));
        core::Abort();
    }
    framework::SheetBinder& b = Sheet();
    b.LocateRecordEnd();
    if (row <= b.FieldRow || row > b.LastRecordRow || !b.RowKeyInDataSet(CdsMaster, row)) return;
    // A subtotal row can have a key in the dataset as well, so it has to be refused by name.
    if (CdsMaster.fieldByName(QStringLiteral("sName")).asString() == QStringLiteral("小计")) return;
    const QString id = CdsMaster.fieldByName(QStringLiteral("MaterialID")).asString();
    // Built from the row's remaining quantity and money before the user is asked. No statement
    // means there is nothing to correct, and the method ends without a question.
    const std::optional<QString> sql = BalanceCorrectionSql(TabIndex, OwnComID.isEmpty() ? Session().ComID : OwnComID,
                                                            Controls.text(QStringLiteral("edtProjID")).trimmed(),
                                                            CdsMaster.fieldByName(QStringLiteral("parentid")).asString(), id,
                                                            fieldNumber(CdsMaster, "jcTotal"), fieldNumber(CdsMaster, "jcTotalMoney"));
    if (!sql) return;
    const QString question = QStringLiteral("材料[") + id + CdsMaster.fieldByName(QStringLiteral("sName")).asString() +
                             QStringLiteral("]的余额需要调整，确定自动调整吗？");
    // Only OK goes on to the update; closing or cancelling the question leaves the balance
    // unchanged.
    if (Ask(question, core::BoxButtons::OkCancel, core::BoxIcon::Question) != core::IDOK) return;
    if (Env.execSql) Env.execSql(*sql);
    // The sheet still shows the old balance at this point, so the message asks the user to query
    // again.
    WarnMsgTo(QStringLiteral("调整完成，请查询刷新数据。"));
}

}  // namespace veltrane::materials
