/*
 * Queries plan lines, request heads and request lines, and leads from a found row to the request
 * itself. Each form builds its SQL from the session's project or company and from its query boxes,
 * then shows the result in a grid or a sheet. To open a request, its MachID is put into the
 * session's MaterialRequestID and the request action is run. The key travels only through the
 * session, so it must be set before the action runs.
 */
#include "veltrane/framework/grid/fieldtitles.h"
#include "veltrane/framework/grid/rownumbers.h"
#include "veltrane/materials/request_lists.h"
#include "veltrane/materials/bill_lists.h"

#include "veltrane/core/helpers/clock.h"
#include "veltrane/core/helpers/errors.h"
#include "veltrane/core/helpers/sqltext.h"
#include "veltrane/core/mainwindow/operation.h"
#include "veltrane/core/mainwindow/windowhelpers.h"
#include "veltrane/core/session/runvars.h"
#include "veltrane/core/session/session.h"

namespace veltrane::materials {

using core::Abort;
using core::QuotedLike;
using core::QuotedStr;
using framework::ControlKind;

namespace {
// Must match the name of the action row that opens TFrmStockRequest. All three forms here use it.
const QString kRequestAction = QStringLiteral("actStockRequest");

// The two dates of a "日期从" range, each tested; empty dates are left out.
QString dateRange(const framework::ControlSet& c, const QString& field) {
    QString out;
    const QString from = c.text(QStringLiteral("medtBegin")).trimmed(), to = c.text(QStringLiteral("medtEnd")).trimmed();
    // Both dates are tested before either goes into the SQL text.
    core::CheckDateText(from);
    core::CheckDateText(to);
    // Both ends belong to the range. With only the first date filled in, the range has no upper
    // end, and the other way round.
    if (!from.isEmpty()) out += QStringLiteral(" and ") + field + QStringLiteral(" >= ") + QuotedStr(from);
    if (!to.isEmpty()) out += QStringLiteral(" and ") + field + QStringLiteral(" <= ") + QuotedStr(to);
    return out;
}

// Reads a box as a whole number, or warns and aborts. Blank text is no number either, so callers
// must test for an empty box first. The warning speaks of the plan number, so the function suits
// only that box.
int whole(const framework::ControlSet& c, const char* box, const TFrmPlanList* owner) {
    const QString t = c.text(QString::fromLatin1(box)).trimmed();
    bool ok = false;
    const int n = t.toInt(&ok);
    if (!ok) {
        owner->WarnMsgTo(QStringLiteral("计划编号必须是整数！"));
        Abort();
    }
    return n;
}

// One page of the statement inside the progress display.
void pagedQuery(framework::TFrmAncestorEXRep& w, const QString& sql) {
    if (w.Env.beginProgress) w.Env.beginProgress();
    // Ends the progress display from a destructor, so it also closes when the query throws.
    struct End {
        framework::AncestorEnvironment& env;
        ~End() {
            if (env.endProgress) env.endProgress();
        }
    } end{w.Env};
    w.QueryPage(sql);
}

// The names are fixed because dateRange reads medtBegin and medtEnd by name. The detail report
// shows boxes of the same names and can therefore use dateRange as well.
void dateBoxes(framework::ControlSet& c, const QString& q) {
    c.add(QStringLiteral("chk3"), ControlKind::Check, q, QStringLiteral("日期从"));
    c.add(QStringLiteral("medtBegin"), ControlKind::Date, q);
    c.add(QStringLiteral("medtEnd"), ControlKind::Date, q, QStringLiteral("到"));
}
}  // namespace

// Runs the action with no values handed over.
void ExecuteProgramAction(const framework::ModuleContext& context, const QString& action) { ExecuteProgramActionWith(context, action, {}); }

void ExecuteProgramActionWith(const framework::ModuleContext& context, const QString& action, const std::vector<core::RunSet>& handed) {
    context.Opener().execute(action, handed);
}

// ---- plan lines -------------------------------------------------------------------------------------

TFrmPlanList::TFrmPlanList(const framework::AncestorEnvironment& env) : TFrmAncestorEXRep(env) {
    Caption = QStringLiteral("采购申请列表");
    framework::ControlSet& c = Controls;
    c.setCaption(QStringLiteral("pnlTitle"), QStringLiteral("采购需用计划列表"));
    const QString q = QStringLiteral("pnlQuery");
    framework::ControlState& cat = c.add(QStringLiteral("edt1"), ControlKind::Combo, q, QStringLiteral("材料类别"));
    // The chosen text is compared with cllb for equality, so these entries must be spelled exactly
    // as the categories stored in the plan lines.
    cat.items = {QStringLiteral("合同材料"), QStringLiteral("非合同材料"), QStringLiteral("分类材料"), QStringLiteral("非合同辅材"),
                 QStringLiteral("甲供材料")};
    c.add(QStringLiteral("edt2"), ControlKind::Edit, q, QStringLiteral("名称编号"));
    c.add(QStringLiteral("edtType"), ControlKind::Edit, q, QStringLiteral("规格型号"));
    c.add(QStringLiteral("edt3"), ControlKind::Edit, q, QStringLiteral("计划编号"));
    c.add(QStringLiteral("chk2"), ControlKind::Check, q, QStringLiteral("已审核"));
    dateBoxes(c, q);
    // The paging controls have to be visible here, since the list is fetched one page at a time.
    for (const char* name : {"EdtPageSize", "EdtPage", "BtnPirPage", "BtnNextPage", "lblTotal"})
        c.setVisible(QString::fromLatin1(name), true);
    Controls[QStringLiteral("btnQryEx")].onClick = [this] { btnQryExClick(); };
}

// One table of field names and titles, built on the first call. FormCreate uses it for the titles
// and the window registration uses it for the column order.
const framework::FieldTitles& TFrmPlanList::ListColumns() {
    static const framework::FieldTitles columns = [] {
        framework::FieldTitles out;
        const char* const titled[][2] = {
            {"xh", "序号"},       {"PlanID", "计划号"},       {"JDID", "用户计划号"},  {"CostID", "用户计划号"},
            {"cllb", "材料类别"}, {"MaterialID", "材料编号"}, {"SName", "名称"},       {"theType", "规格型号"},
            {"theUnit", "单位"},  {"ZLDJ", "品牌质量"},       {"AllTotal", "总量"},    {"HaveTotal", "已采购量"},
            {"ysl", "预算量"},    {"ysj", "预算价"},          {"yse", "预算额"},       {"kzl", "控制量"},
            {"kzj", "控制价"},    {"kze", "控制额"},          {"sjl", "实际量"},       {"sjj", "实际价"},
            {"sje", "实际额"},    {"xyl", "合计需用量"},      {"zjxyl", "本次需用量"}, {"syzxl", "剩余执行量"},
            {"qyxj", "企业限价"}, {"cgxj", "采购限价"},       {"jhj", "计划价"},       {"ysjhj", "原计划价"},
            {"IsAudi", "审核"},   {"UpdateTime", "日期"}};
        // Field names are plain ASCII, but the titles are Chinese and have to be read as UTF-8.
        // Latin-1 would garble them.
        for (const auto& [field, title] : titled) out.emplace_back(QString::fromLatin1(field), QString::fromUtf8(title));
        return out;
    }();
    return columns;
}

void TFrmPlanList::FormCreate() {
    UseConnection(CdsMaster, QStringLiteral("RODSMaterial"));
    TFrmAncestorEXRep::FormCreate();
    // The row number goes into xh, the field that ListColumns puts first and titles 序号.
    framework::NumberRows(CdsMaster, QStringLiteral("xh"), framework::RowNumbering::Record);
    framework::KeepFieldTitles(CdsMaster, ListColumns(), true);
    // The environment's clock comes first if it is set, otherwise today's date is taken. On
    // 2024-05-17 the boxes start with 2024-01-01 and 2024-12-31.
    const QDate today = Env.now ? Env.now().date() : core::Today();
    Controls.setText(QStringLiteral("medtBegin"), QDate(today.year(), 1, 1).toString(QStringLiteral("yyyy-MM-dd")));
    Controls.setText(QStringLiteral("medtEnd"), QDate(today.year(), 12, 31).toString(QStringLiteral("yyyy-MM-dd")));
    GridQueryMenu = true;
}

// The number itself is dropped. The call is made for its warning and abort when the plan number is
// not a whole number. An empty box passes.
void TFrmPlanList::CheckQueryInputs() const {
    if (!Controls.text(QStringLiteral("edt3")).trimmed().isEmpty()) whole(Controls, "edt3", this);
}

// Builds the where clause for the plan lines. The project filter follows "where" directly and must
// be a complete condition, because everything after it starts with "and". Empty boxes add nothing.
QString TFrmPlanList::QueryCondition() const {
    CheckQueryInputs();
    QString c = QStringLiteral(" where ") + Session().ProjFilterText();
    const QString cat = Controls.text(QStringLiteral("edt1")).trimmed();
    if (!cat.isEmpty()) c += QStringLiteral(" and cllb = ") + QuotedStr(cat);
    const QString name = Controls.text(QStringLiteral("edt2")).trimmed();
    // The brackets hold the two name tests together. Without them the "or" would let in rows that
    // miss the project filter.
    if (!name.isEmpty())
        c += QStringLiteral(" and  (materialid like  ") + QuotedLike(name) + QStringLiteral(" or sName like ") + QuotedLike(name) +
             QLatin1Char(')');
    const QString spec = Controls.text(QStringLiteral("edtType")).trimmed();
    if (!spec.isEmpty()) c += QStringLiteral(" and TheType like ") + QuotedLike(spec);
    // The number is written back from the parsed integer, so " 012 " becomes PlanID=12 and no
    // typed text reaches the SQL.
    if (!Controls.text(QStringLiteral("edt3")).trimmed().isEmpty())
        c += QStringLiteral(" and PlanID=") + QString::number(whole(Controls, "edt3", this));
    // Ticked, only audited lines are listed. Unticked, there is no condition and both sorts
    // appear.
    if (Controls.checked(QStringLiteral("chk2"))) c += QStringLiteral(" and isaudi=1");
    return c;
}

// The condition is built before pagedQuery starts, so a wrong plan number aborts before the
// progress display appears.
void TFrmPlanList::btnQryExClick() { pagedQuery(*this, QStringLiteral("select * from Plan002 ") + QueryCondition()); }

// Takes the request key from the current row. With no row, the key already in the session is left
// as it was and the action still runs.
void TFrmPlanList::OpenRequest() {
    if (CdsMaster.active() && !CdsMaster.isEmpty())
        Session().MaterialRequestID = CdsMaster.fieldByName(QStringLiteral("MachID")).asString();
    if (ExecuteAction) ExecuteAction(kRequestAction);
}

// ---- request heads ---------------------------------------------------------------------------------

TFrmStockRequestList::TFrmStockRequestList(const framework::AncestorEnvironment& env) : TFrmAncestorEXRep(env) {
    Caption = QStringLiteral("采购申请列表");
    framework::ControlSet& c = Controls;
    c.setCaption(QStringLiteral("pnlTitle"), QStringLiteral("采购需用计划列表"));
    const QString q = QStringLiteral("pnlQuery");
    for (const char* name : {"EdtYear", "EdtMonth", "ChkNy", "EdtPageSize", "EdtPage", "BtnPirPage", "BtnNextPage", "lblTotal"})
        c.setVisible(QString::fromLatin1(name), true);
    c.setCaption(QStringLiteral("ChkNy"), QStringLiteral("年月"));
    c.add(QStringLiteral("edtBillNo"), ControlKind::Edit, q, QStringLiteral("单据编号"));
    dateBoxes(c, q);
    c.add(QStringLiteral("chkIndex"), ControlKind::Check, q, QStringLiteral("日期排序"));
    Controls[QStringLiteral("btnQryEx")].onClick = [this] { btnQryExClick(); };
    // Keeps the session's request key in step with the selected row, which DBGEHMasterDblClick
    // relies on. An empty list leaves the last key in place.
    CdsMaster.afterScroll = [this](ClientDataSet& ds) {
        if (!ds.isEmpty()) Session().MaterialRequestID = ds.fieldByName(QStringLiteral("machid")).asString();
    };
}

void TFrmStockRequestList::FormCreate() {
    UseConnection(CdsMaster, QStringLiteral("RODSOper"));
    TFrmAncestorEXRep::FormCreate();
    // the row number counts through the pages
    if (!CdsMaster.findField(QStringLiteral("RecNo"))) CdsMaster.addCalculatedField(QStringLiteral("RecNo"), dataset::DataType::Integer);
    // Computed from the page and page size of the query as well as the row's place in the dataset,
    // so a row number depends on the page it was fetched with.
    CdsMaster.onCalcFields = [this](ClientDataSet& ds) {
        ds.fieldByName(QStringLiteral("RecNo")).setAsInteger(ListRecNo(QueriedPage, QueriedSize, ds.recNo()));
    };
    // the request heads with the labels of the list
    framework::KeepFieldTitles(CdsMaster,
                               {{"RecNo", "序号"},
                                {"ComID", "公司编号"},
                                {"ProjID", "工程编号"},
                                {"ProjName", "项目名称"},
                                {"JSYear", "年"},
                                {"JSMonth", "月"},
                                {"isLock", "锁定"},
                                {"JSDate", "日期"},
                                {"BillNO", "计划编号"},
                                {"IsAudi", "审核"},
                                {"OperaterID", "操作员"},
                                {"UpdateTime", "操作日期"},
                                {"sMemo", "说明"},
                                {"ProjMgr", "项目负责人"},
                                {"RequestMan", "申请人"}},
                               true);
}

// Builds the whole statement for the request heads. As in the plan list, the project filter has to
// be a complete condition, since the others are joined to it with "and".
QString TFrmStockRequestList::QuerySql() const {
    QString c = QStringLiteral(" where ") + Session().ProjFilterText();
    if (Controls.checked(QStringLiteral("ChkNy"))) {
        // Year and month are handled separately, and a blank one is skipped. With 2024 and no
        // month, only " and JSyear = 2024" is added. Anything that is not a whole number warns and
        // aborts.
        for (const auto& [box, field] : {std::pair{"EdtYear", "JSyear"}, std::pair{"EdtMonth", "JSMonth"}}) {
            const QString t = Controls.text(QString::fromLatin1(box)).trimmed();
            if (t.isEmpty()) continue;
            bool ok = false;
            const int n = t.toInt(&ok);
            if (!ok) {
                WarnMsgTo(QStringLiteral("年月必须是整数！"));
                Abort();
            }
            c += QStringLiteral(" and ") + QString::fromLatin1(field) + QStringLiteral(" = ") + QString::number(n);
        }
    }
    const QString number = Controls.text(QStringLiteral("edtBillNo")).trimmed();
    if (!number.isEmpty()) c += QStringLiteral(" and billno like ") + QuotedLike(number);
    // The dates count only when the box is ticked, so a wrong date in an unticked range is not
    // even tested.
    if (Controls.checked(QStringLiteral("chk3"))) c += dateRange(Controls, QStringLiteral("jsdate"));
    QString sql = QStringLiteral("select * from ST001 ") + c;
    // The order must come after all the conditions. aid settles the order of requests with the
    // same date.
    if (Controls.checked(QStringLiteral("chkIndex"))) sql += QStringLiteral(" order by jsdate,aid ");
    return sql;
}

void TFrmStockRequestList::btnQryExClick() {
    // Built first, so a wrong entry aborts before the progress display starts and before the
    // current list is touched.
    const QString sql = QuerySql();
    pagedQuery(*this, sql);
    // Moves to the first row and stores its key explicitly, so a double click straight after the
    // query opens the request that is shown as current. With no result the session keeps its
    // earlier key.
    if (CdsMaster.active() && !CdsMaster.isEmpty()) {
        CdsMaster.first();
        Session().MaterialRequestID = CdsMaster.fieldByName(QStringLiteral("machid")).asString();
    }
}

// Reads nothing from the row itself. The key was put into the session by the scroll handler or by
// the query.
void TFrmStockRequestList::DBGEHMasterDblClick() {
    if (ExecuteAction) ExecuteAction(kRequestAction);
}

// ---- request lines report -------------------------------------------------------------------------

TFrmQryMaterialDetail::TFrmQryMaterialDetail(const framework::AncestorEnvironment& env) : TFrmAncestorExCellRep(env) {
    Caption = QStringLiteral("材料计划明细");
    CdsMaster.setProviderName(QStringLiteral("DSP_RepMaterialDetail"));
    SetRunVars(RunDescriptor());
    SetTemplateFile(QStringLiteral("cl材料计划明细表.cll"));
    Sheet().ShowByName = true;
    framework::ControlSet& c = Controls;
    for (const char* name : {"edtProjName", "edtProjID", "btnProj", "EdtMaterialName", "EdtType", "EdtYear", "EdtMonth", "ChkNY", "chk3",
                             "medtBegin", "medtEnd", "BtnLookDetail"})
        c.setVisible(QString::fromLatin1(name), true);
    c.add(QStringLiteral("edtBillNo"), ControlKind::Edit, QStringLiteral("pnlQuery"), QStringLiteral("计划编号"));
    // The row is read at the moment of the click, so the button follows the sheet's current cell.
    c[QStringLiteral("BtnLookDetail")].onClick = [this] { ShowRequest(Sheet().CellEx().currentRow()); };
}

// Fills in the session's project and runs the query at once. The boxes must be filled first,
// because QuerySql reads the project from them.
void TFrmQryMaterialDetail::FormCreate() {
    UseConnection(CdsMaster, QStringLiteral("RODSMaterial"));
    TFrmAncestorExCellRep::FormCreate();
    const core::TGVar& g = Session();
    Controls.setText(QStringLiteral("edtProjID"), g.GetProjID());
    Controls.setText(QStringLiteral("edtProjName"), g.ProjName);
    btnQryExClick();
}

// Starts from the user's company as a prefix: a UserComID of 01 finds 01 and also 0102. The
// conditions need the aliases a for the heads in ST001 and b for the lines in ST0011, since the
// two tables share field names.
QString TFrmQryMaterialDetail::QuerySql() const {
    QString c = QStringLiteral(" where a.comID like ") + QuotedStr(Session().UserComID + QLatin1Char('%')) + QLatin1Char(' ');
    // Adds a condition only for a filled box. With contains the text goes through QuotedLike,
    // otherwise it is a prefix: project 0101 also finds 010102.
    auto add = [&](const char* box, const QString& before, bool contains) {
        const QString t = Controls.text(QString::fromLatin1(box)).trimmed();
        if (!t.isEmpty()) c += before + (contains ? QuotedLike(t) : QuotedStr(t + QLatin1Char('%')));
    };
    add("edtProjID", QStringLiteral(" and a.projid like "), false);
    add("edtBillNo", QStringLiteral(" and a.BillNO like "), true);
    add("EdtMaterialName", QStringLiteral(" and b.sName like "), true);
    add("EdtType", QStringLiteral(" and b.TheType like "), true);
    if (Controls.checked(QStringLiteral("ChkNY")))
        c += QStringLiteral(" and a.JSYear = ") + QuotedStr(Controls.text(QStringLiteral("EdtYear")).trimmed()) +
             QStringLiteral(" and a.jsMonth=") + QuotedStr(Controls.text(QStringLiteral("EdtMonth")).trimmed());
    if (Controls.checked(QStringLiteral("chk3"))) c += dateRange(Controls, QStringLiteral("a.JSdate"));
    // Heads and lines are joined on company, project and MachID together. A request without lines
    // gives no row, and one with three lines gives three rows with the same MachID, which is why
    // ShowRequest can start from any of them.
    return QStringLiteral(
               "select a.MachID, a.BillNO,a.JSYear,a.JSMonth,a.JSDate,a.RequestMan,b.aid,b.MaterialID,b.sName,b.TheUnit,b.TheType,"
               "b.price,b.Total,b.TotalMoney  from  ST001 a,ST0011 b ") +
           c + QStringLiteral("  and a.comid=b.comid and a.projid=b.projid ") +
           QStringLiteral(" and a.machid=b.machid  order by a.JSYear,a.JSMonth,b.sName,b.theType");
}

void TFrmQryMaterialDetail::btnQryExClick() {
    // Built before the dataset is closed, so an aborted query leaves the earlier rows open.
    const QString sql = QuerySql();
    CdsMaster.close();
    CdsMaster.setCommandText(sql);
    CdsMaster.open();
    framework::SheetBinder& b = Sheet();
    b.ShowDetailRows(CdsMaster, framework::kStateBrowse);
    b.SetNamedCell(QStringLiteral("M_ProjName"), Controls.text(QStringLiteral("edtProjName")));
    // LastRecordRow is used in the next step, so the end has to be located after the new rows are
    // in the sheet.
    b.LocateRecordEnd();
    // Records lie below FieldRow. With FieldRow 5 and LastRecordRow 8, rows 6 to 8 are locked from
    // column 1 to FieldEndCol. A result without rows below FieldRow locks nothing.
    if (b.FieldRow > 0 && b.LastRecordRow > b.FieldRow) b.SetRangeReadOnly(1, b.FieldRow + 1, b.FieldEndCol, b.LastRecordRow, true);
}

// Opens the request behind a sheet row. The record range is located again first, so the test uses
// the sheet as it is now.
void TFrmQryMaterialDetail::ShowRequest(int row) {
    framework::SheetBinder& b = Sheet();
    b.LocateRecordEnd();
    // FieldRow itself is not a record. With FieldRow 5 and LastRecordRow 8, only rows 6 to 8 are
    // accepted, and a click elsewhere does nothing.
    if (b.FieldRow <= 0 || row <= b.FieldRow || row > b.LastRecordRow) return;
    // The key is read from the sheet, not from the dataset, so the dataset's cursor need not stand
    // on the clicked row.
    const QString key = b.GetColumnCellText(QStringLiteral("N_MachID"), row);
    if (key.isEmpty()) return;
    Session().MaterialRequestID = key;
    if (ExecuteAction) ExecuteAction(kRequestAction);
    // The key is cleared once the action returns, so it does not stay behind for a later opening.
    // The two lists, in contrast, leave theirs in the session.
    Session().MaterialRequestID.clear();
}

}  // namespace veltrane::materials
