/*
 * Runs the wage sheet, the wizard that imports its lines, and the report that lists wage lines
 * across bills. In the wage sheet, moving to another bill loads that bill's lines, and posting
 * takes the head from the sheet's cells and gives each line the keys of its bill. Lines arrive
 * through the wizard or through a server procedure, after which the bill list is opened again. The
 * report turns its query boxes into one procedure call and hands the bill number of a row to the
 * action it starts; the wage sheet looks for such a number when it is created.
 */
#include "lwgz.h"
#include "veltrane/framework/ancestors/ancestor_window.h"
#include "veltrane/framework/ancestors/sheet_double_click.h"

#include "common/panel_picture.h"
#include "common/rules_common.h"
#include "veltrane/framework/ancestors/directory_helpers.h"
#include "veltrane/framework/server/server.h"
#include "veltrane/core/helpers/errors.h"
#include "veltrane/core/mainwindow/operation.h"
#include "veltrane/core/mainwindow/windowhelpers.h"
#include "veltrane/core/session/session.h"
#include "veltrane/os/gbk.h"

#include <QPointer>

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace veltrane::admin {

namespace {
using K = framework::ControlKind;

// A bottom button of the ancestor, shown with the window's caption and handler.
void showButton(framework::ControlSet& c, const char* name, const char* caption, std::function<void()> fn) {
    // A button the ancestor already has is reused where it stands; otherwise one is added to the
    // bottom panel.
    ControlState& b = c.find(QString::fromLatin1(name)) ? c[QString::fromLatin1(name)]
                                                        : c.add(QString::fromLatin1(name), K::Button, QStringLiteral("PnlBotton"));
    b.caption = QString::fromUtf8(caption);
    b.visible = true;
    b.onClick = std::move(fn);
}
}  // namespace

double RoundMoney(double v) {
    // Infinity and NaN have no cents to round and go back as they came.
    if (!std::isfinite(v)) return v;
    // on the decimal value the number shows, so that 2.675 gives 2.68
    char buf[64];
    // Fifteen significant digits drop the binary error of the product: 1.005 * 100 is
    // 100.49999999999999, is printed as 100.5, rounds to 101 and gives 1.01. Halves go away from
    // zero, so -1.005 gives -1.01.
    std::snprintf(buf, sizeof buf, "%.15g", v * 100.0);
    const double r = std::round(std::strtod(buf, nullptr)) / 100.0;
    // Turns a negative zero into a plain one: -0.001 would otherwise come back as -0.
    return r == 0 ? 0 : r;
}

// ---- the import wizard ------------------------------------------------------------------------------

const std::vector<WageImportChoice>& WageImportChoices() {
    // One table serves the wizard's list and the import. Each item name must start with "pmi",
    // because ImportRows cuts three characters off to get the wizard's column: "pmiResID" becomes
    // "ResID", whose value goes to the line field "tel". A hidden entry is not offered in the
    // wizard but is still looked for during the import.
    static const std::vector<WageImportChoice> choices = {
        {"pmiAID", "序号", "xh", false},
        {"pmiSubProjID", "员工编号", "clerkID", false},
        {"pmiSubProjName", "姓名", "clerkName", false},
        {"pmiStandardNO", "身份证号码", "sfID", false},
        {"pmiResID", "电话", "tel", false},
        {"pmiResName", "银行名称", "yhmc", false},
        {"pmiSubProjUnit", "银行卡号", "yhkh", false},
        {"pmiResType", "结算时段", "jssd", false},
        {"pmiBudPrice", "日薪", "Price", true},
        {"pmiBudTotal", "出勤天数", "Total", false},
        {"pmiBudMoney", "应领工资", "je11", false},
        {"pmiJXDJ", "缺勤", "jbf", false},
        {"pmiRGDJ", "罚款", "jj", false},
        {"pmiCLDJ", "扣款小计", "kk", false},
        {"pmizhdj", "保险", "bxf", true},
        {"pmiRG", "税费", "sj", false},
        {"pmiQT", "本期应发", "TotalMoney", false},
        {"pmiResMoney", "实领工资", "RealyPay", false},
        {"pmiiskq", "是否考勤", "iskq", false},
        {"pmiisjy", "是否入场教育", "isjy", false},
        {"pmiiszh", "是否专户", "iszh", false},
        {"pmismemo1", "特殊说明", "smemo1", false},
        {"pmiBZ", "备注", "smemo", false},
    };
    return choices;
}

TFrmDRSJgzb::TFrmDRSJgzb(const framework::ModuleContext& context, QWidget* parent) : TFrmDRSJAnc(context, parent) {
    setWindowTitle(QStringLiteral("导入工资表"));
    std::vector<std::pair<QString, QString>> items;
    for (const WageImportChoice& c : WageImportChoices())
        if (!c.hidden) items.emplace_back(QString::fromLatin1(c.item), QString::fromUtf8(c.caption));
    // the wizard's own two choices stay, feeding no line field
    items.emplace_back(QStringLiteral("pmiCL"), QStringLiteral("本 "));
    items.emplace_back(QStringLiteral("pmiJX"), QStringLiteral("机械费"));
    ShowOnlyItems(items);
}

// ---- the wage sheet ---------------------------------------------------------------------------------

TFrmlwgz::TFrmlwgz(const framework::AncestorEnvironment& env) : framework::TFrmAncestorExCellMDEx(env) {
    MaterialOper.setName(QStringLiteral("MaterialOper"));
    MaterialOper.setProviderName(QStringLiteral("DSP_BG001"));
    MaterialOperDetail.setName(QStringLiteral("MaterialOperDetail"));
    MaterialOperDetail.setProviderName(QStringLiteral("DSP_BG0011"));
    // The three master pointers name the same bill dataset, so ancestor code reaches the same rows
    // through whichever it uses.
    DSMaster = MasterDataSet = MainDataSet = &MaterialOper;
    DetailDataSet = &MaterialOperDetail;
    SetRunVars(RunDescriptor());
    Caption = QStringLiteral("劳务工资");
    SetTemplateFile(kWageSheetFile);
    Sheet().AuditFieldNames[0] = QStringLiteral("IsAudi");
    Sheet().ShowByName = true;
    // Both buttons do other work here than their names suggest: BtnQry imports from Excel and
    // btnOK brings in last month's sheet.
    showButton(Controls, "BtnQry", "导入Excel(&L)", [this] { BtnQryClick(); });
    showButton(Controls, "btnOK", "导入上月(&W)", [this] { btnOKClick(); });
    // Held as a function, so the wizard can be replaced; BtnQryClick does nothing while it is
    // empty.
    ShowImportWizard = ModalImportWizard<TFrmDRSJgzb>(Owner, Ctx());
}

// The session's project filter follows "where" directly, so it has to be a complete condition by
// itself.
QString TFrmlwgz::ListSql() const {
    return QStringLiteral("select * from gz001 where ") + Session().ProjFilterText() + QStringLiteral(" order by jsdate");
}

void TFrmlwgz::FormCreate() {
    // The connections are set before the ancestor's FormCreate and before the first query, so both
    // datasets have theirs by the time they are opened.
    for (ClientDataSet* ds : {&MaterialOper, &MaterialOperDetail}) UseConnection(*ds, QStringLiteral("RODSOper"));
    MaterialOper.afterScroll = [this](ClientDataSet& ds) {
        // While controls are disabled the scroll is ignored. btnOKClick relies on this to reopen
        // the list and search it without loading the lines of every bill it passes.
        if (!ds.controlsDisabled()) MaterialOperAfterScroll();
    };
    TFrmAncestorExCellMDEx::FormCreate();
    Caption = QStringLiteral("劳务工资");
    KeyFieldName = QStringLiteral("MachID");
    SetKeyFieldName(QStringLiteral("PKID"));
    // Assigned after the ancestor's FormCreate, so these handlers take the place of any it may
    // have set on the two datasets.
    MaterialOper.beforePost = [this](ClientDataSet& ds) { MaterialOperBeforePost(ds); };
    MaterialOperDetail.beforePost = [this](ClientDataSet& ds) { MaterialOperDetailBeforePost(ds); };
    openList();
    // the sheet handed by the detail report it was opened from
    const QString pending = os::fromGbk(RunDescriptor().MachID);
    // Without a handed number the list stays where opening left it.
    if (!pending.isEmpty()) MaterialOper.locate(QStringLiteral("MachID"), pending);
    // Called directly so that the sheet is filled even if neither the opening nor the search
    // caused a scroll event, for instance with an empty list.
    MaterialOperAfterScroll();
}

// Hands the bill store the fresh rows on every opening, so that the store and the list do not
// drift apart.
void TFrmlwgz::openList() {
    Ctx().Server().openSql(MaterialOper, ListSql());
    Store().SetBillListData(MaterialOper.data());
}

void TFrmlwgz::MaterialOperAfterScroll() {
    framework::SheetBinder& b = Sheet();
    const bool has = MaterialOper.active() && !MaterialOper.isEmpty();
    if (has) b.ShowMasterCells(MaterialOper);
    // Without a bill the key is empty and the head cells are left alone, but the line query still
    // runs, so the line dataset is replaced and does not keep the lines of an earlier bill.
    const QString key = has ? core::FieldText(MaterialOper, "MachID") : QString();
    Ctx().Server().openSql(MaterialOperDetail,
                           QStringLiteral("select * from gz0011 where  MachID=") + QuotedStr(key) + QStringLiteral(" order by xh "));
    b.ShowDetailRows(MaterialOperDetail, framework::kStateBrowse);
    // Comes from the session and not from the bill, and is written last, over whatever the cell
    // held.
    b.SetNamedCell(QStringLiteral("M_ProjName"), Session().ProjName);
}

void TFrmlwgz::MaterialOperBeforePost(ClientDataSet& ds) {
    // The cells are read first, so the defaults below fill only what the user left empty, and the
    // required fields are checked on the final values.
    Sheet().ReadMasterCells(ds);
    FillComProjFields(ds);
    if (core::FieldText(ds, "OperaterID").isEmpty()) ds.fieldByName(QStringLiteral("OperaterID")).setAsString(Session().UserName);
    StampRecord(ds);
    // A bill gets its number at its first post and keeps it afterwards. The lines copy this
    // number, so it has to exist before any of them is posted.
    if (core::FieldText(ds, "MachID").isEmpty()) ds.fieldByName(QStringLiteral("MachID")).setAsString(Env.newGuid());
    if (core::FieldText(ds, "CostID").isEmpty()) ds.fieldByName(QStringLiteral("CostID")).setAsString(QStringLiteral("002"));
    if (core::FieldText(ds, "JSType").isEmpty()) ds.fieldByName(QStringLiteral("JSType")).setAsString(QStringLiteral("生产耗用"));
    RequireFieldAs(ds.fieldByName(QStringLiteral("ProjID")), QStringLiteral("项目名称"));
    RequireFieldAs(ds.fieldByName(QStringLiteral("JSYear")), QStringLiteral("核算年"));
    RequireFieldAs(ds.fieldByName(QStringLiteral("JSMonth")), QStringLiteral("核算月"));
    RequireFieldAs(ds.fieldByName(QStringLiteral("JSDate")), QStringLiteral("核算日期"));
    // Comes after the checks of year, month and date, so all three are filled when it runs.
    SetAccountingMonth(ds);
    ds.fieldByName(QStringLiteral("OperType")).setAsInteger(1);
    const core::TGVar& g = Session();
    // Session switches decide which further fields are required: either of these two asks for the
    // team, the next one for the sub-project.
    if (g.IsAZ || g.chkBZBX) RequireFieldAs(ds.fieldByName(QStringLiteral("ProjGroupID")), QStringLiteral("领料班组"));
    if (g.chkBWBX) RequireFieldAs(ds.fieldByName(QStringLiteral("SubProjID")), QStringLiteral("分部分项"));
}

void TFrmlwgz::MaterialOperDetailBeforePost(ClientDataSet& ds) {
    // The keys are copied from the bill the master cursor stands on, so the master must stay on
    // the line's own bill while lines are posted.
    for (const char* f : {"MachID", "ComID", "ProjID"})
        ds.fieldByName(QString::fromLatin1(f)).setAsString(core::FieldText(MaterialOper, f));
    ds.fieldByName(QStringLiteral("opertype")).setAsInteger(1);
    if (core::FieldText(ds, "PKID").isEmpty()) ds.fieldByName(QStringLiteral("PKID")).setAsString(Env.newGuid());
    RequireFieldAs(ds.fieldByName(QStringLiteral("clerkName")), QStringLiteral("姓名"));
    RequireFieldAs(ds.fieldByName(QStringLiteral("sfid")), QStringLiteral("身份证号"));
    Field& money = ds.fieldByName(QStringLiteral("TotalMoney"));
    // An empty amount stays empty and does not become 0; 1234.565 is stored as 1234.57.
    if (!money.isNull()) money.setAsFloat(RoundMoney(money.asFloat()));
    StampRecord(ds);
}

// Opens the clerk list only for the name column and only for rows that hold lines: with the field
// row at 5 and the last record at 9, rows 6 to 9 qualify. The result is true on every path,
// whether or not a clerk was chosen.
bool TFrmlwgz::PickClerk() {
    framework::SheetBinder& b = Sheet();
    sheet::TCellGA& ga = b.CellEx();
    const int col = ga.currentCol(), row = ga.currentRow();
    // Brings LastRecordRow up to date before the row is compared with it.
    b.LocateRecordEnd();
    if (b.FieldRow <= 0 || col != b.NameColumn(QStringLiteral("N_ClerkName")) || row <= b.FieldRow || row > b.LastRecordRow) return true;
    if (!Env.pick) return true;
    // A named object, so that it lasts until the method ends and therefore spans the pick.
    const core::HandOverRunVars handed(core::RunVarsOfType(RunDescriptor(), ""));
    const auto picked = Env.pick(QStringLiteral("TfrmComClerk"),
                                 {QStringLiteral("ClerkName"), QStringLiteral("ClerkID"), QStringLiteral("sfID"), QStringLiteral("sex"),
                                  QStringLiteral("tel"), QStringLiteral("bankName"), QStringLiteral("acctNO")});
    if (!picked) return true;
    const char* cells[] = {"N_ClerkName", "N_ClerkID", "N_sfID", "N_sex", "N_tel", "N_yhmc", "N_yhkh"};
    // The cells match the picked fields by position, so both lists must keep the same order: index
    // 5 takes "bankName" to "N_yhmc". A shorter result fills only the first cells.
    for (int i = 0; i < 7 && i < picked->size(); ++i) b.SetColumnCell(QString::fromLatin1(cells[i]), picked->value(i), 0, row);
    // The cells were written by code and not typed, so the row has to be marked as changed
    // explicitly.
    b.MarkRowChanged(row);
    return true;
}

void TFrmlwgz::AfterSave() { TFrmAncestorExCellMDEx::AfterSave(); }

void TFrmlwgz::BtnQryClick() {
    if (!ShowImportWizard) return;
    // Head entries that so far exist only in the sheet's cells are taken into the bill before the
    // wizard opens. With no bill in the list there is nothing to take and the wizard opens
    // directly.
    if (MaterialOper.active() && !MaterialOper.isEmpty()) {
        EditRecord(MaterialOper);
        Sheet().ReadMasterCells(MaterialOper);
    }
    ShowImportWizard([this](ClientDataSet& rows) { ImportRows(rows); });
}

// Adds one line for each wizard row behind the lines already there. A line still being edited is
// cancelled first, so its unposted changes are dropped.
void TFrmlwgz::ImportRows(ClientDataSet& rows) {
    if (Editing(MaterialOperDetail)) MaterialOperDetail.cancel();
    MaterialOperDetail.disableControls();
    // The destructor enables the controls again even when a post throws. It runs at the end of the
    // method, so the sheet is filled while they are still disabled.
    struct Enable {
        ClientDataSet& ds;
        ~Enable() { ds.enableControls(); }
    } enable{MaterialOperDetail};
    for (rows.first(); !rows.eof(); rows.next()) {
        MaterialOperDetail.append();
        for (const WageImportChoice& c : WageImportChoices()) {
            // The wizard's column is the item name without "pmi": "pmiResName" reads "ResName" and
            // feeds "yhmc". A column that is missing or null leaves the line field untouched.
            Field* from = rows.findField(QString::fromLatin1(c.item + 3));
            if (!from || from->isNull()) continue;
            MaterialOperDetail.fieldByName(QString::fromLatin1(c.lineField)).setAsString(from->asString().trimmed());
        }
        // Runs MaterialOperDetailBeforePost for the row, which adds the bill's keys and a line id,
        // rounds the amount, and requires a name and an identity number.
        MaterialOperDetail.post();
    }
    Sheet().ShowDetailRows(MaterialOperDetail, framework::kStateInsert);
}

// Builds the procedure call from the head cells of the sheet, not from the stored bill, so entries
// not yet saved count. Year and month go in as bare numbers, for example 2024,5, while the other
// cells are trimmed and quoted.
QString TFrmlwgz::LastMonthSql() const {
    const framework::SheetBinder& b = Sheet();
    const int y = NumberBoxValue(b.GetNamedCellText(QStringLiteral("M_jsyear")), QStringLiteral("核算年"));
    const int m = NumberBoxValue(b.GetNamedCellText(QStringLiteral("M_jsmonth")), QStringLiteral("核算月"));
    return QStringLiteral("Exec gzbjz ") + QuotedStr(GetComID()) + QLatin1Char(',') + QuotedStr(GetProjID()) + QLatin1Char(',') +
           QuotedStr(b.GetNamedCellText(QStringLiteral("M_cgcomid")).trimmed()) + QLatin1Char(',') +
           QuotedStr(b.GetNamedCellText(QStringLiteral("M_projgroupid")).trimmed()) + QLatin1Char(',') + QString::number(y) +
           QLatin1Char(',') + QString::number(m) + QLatin1Char(',') + QuotedStr(b.GetNamedCellText(QStringLiteral("M_jsdate")).trimmed()) +
           QStringLiteral(",2");
}

void TFrmlwgz::btnOKClick() {
    const framework::SheetBinder& b = Sheet();
    // Built before anything is sent, so a year or month that NumberBoxValue refuses stops the
    // method with the list unchanged.
    const QString sql = LastMonthSql();
    const int y = b.GetNamedCellText(QStringLiteral("M_jsyear")).trimmed().toInt();
    const int m = b.GetNamedCellText(QStringLiteral("M_jsmonth")).trimmed().toInt();
    // Counterparty and team, like year and month, are read before the list is reopened, because
    // the sheet shows the located bill afterwards.
    const QString cgcom = b.GetNamedCellText(QStringLiteral("M_cgcomid")).trimmed();
    const QString team = b.GetNamedCellText(QStringLiteral("M_projgroupid")).trimmed();
    Ctx().Server().exec(sql);
    // Silences the scroll handler during reopening and search; the lines are then loaded once by
    // the direct call at the end.
    MaterialOper.disableControls();
    openList();
    // the sheet of that counterparty and team, else the first of that month
    if (!MaterialOper.locate(QStringLiteral("JSYear;JSMonth;CGComID;projgroupid"), QVariantList{y, m, cgcom, team}))
        MaterialOper.locate(QStringLiteral("JSYear;JSMonth"), QVariantList{y, m});
    MaterialOper.enableControls();
    MaterialOperAfterScroll();
}

// ---- the detail report ------------------------------------------------------------------------------

TFrmRepgzb::TFrmRepgzb(const framework::AncestorEnvironment& env) : framework::TFrmAncestorExCellRep(env) {
    Caption = QStringLiteral("工资表明细");
    CdsMaster.setProviderName(QStringLiteral("DSP_PickData"));
    services::TRunVarStruct descriptor = RunDescriptor();
    // The caller may name another sheet layout; the default applies only when none is given. The
    // descriptor holds GBK text, hence the conversion here and back again for the template.
    if (descriptor.CellFileName.isEmpty()) descriptor.CellFileName = os::toGbk(kWageDetailFile);
    SetRunVars(descriptor);
    SetTemplateFile(os::fromGbk(descriptor.CellFileName));
    // Makes the bill number the key of a sheet row; CellExMouseDClick passes on what RowKey
    // returns for it.
    SetKeyFieldName(QStringLiteral("MachID"));
    Sheet().ShowByName = true;
    framework::ControlSet& c = Controls;
    for (const char* name : {"EdtComID", "edtProjID", "edtProjName", "edtCGComName", "EdtMaterialName", "btnCLPick", "EdtType",
                             "EdtSubName", "edtKF", "EdtYear", "EdtMonth", "ChkNY", "chk3", "medtBegin", "medtEnd", "BtnLookDetail"})
        c.setVisible(QString::fromLatin1(name), true);
    // Several boxes hold something other than their names say: EdtMaterialName the team, EdtType
    // the identity number, EdtSubName the person's name, edtKF the category. QuerySql reads them
    // in this sense.
    c.setCaption(QStringLiteral("EdtComID"), QStringLiteral("公司"));
    c.setCaption(QStringLiteral("edtProjID"), QStringLiteral("项目"));
    c.setCaption(QStringLiteral("edtCGComName"), QStringLiteral("往来单位"));
    c.setCaption(QStringLiteral("EdtMaterialName"), QStringLiteral("班组名称"));
    c.setCaption(QStringLiteral("EdtType"), QStringLiteral("身份证号"));
    c.setCaption(QStringLiteral("EdtSubName"), QStringLiteral("姓名"));
    c.setCaption(QStringLiteral("edtKF"), QStringLiteral("类别"));
    c.setCaption(QStringLiteral("ChkNY"), QStringLiteral("年月"));
    // Takes the same path as a double click, applied to the current row.
    c[QStringLiteral("BtnLookDetail")].onClick = [this] { CellExMouseDClick(Sheet().CellEx().currentRow()); };
    c[QStringLiteral("btnCLPick")].onClick = [this] { btnCLPickClick(); };
    // the query boxes in their order, the team pick beside the team name; the buttons follow
    c[QStringLiteral("pnlQuery")].rows = {
        {QStringLiteral("EdtComID"), QStringLiteral("edtProjID"), QStringLiteral("edtProjName"), QStringLiteral("edtCGComName"),
         QStringLiteral("EdtMaterialName"), QStringLiteral("btnCLPick")},
        {QStringLiteral("EdtType"), QStringLiteral("EdtSubName"), QStringLiteral("edtKF"), QStringLiteral("ChkNY"),
         QStringLiteral("EdtYear"), QStringLiteral("EdtMonth"), QStringLiteral("chk3"), QStringLiteral("medtBegin"),
         QStringLiteral("medtEnd"), QStringLiteral("chkIndex")}};
    // "查看(&E)" changes nothing; the bottom delete button stands for the action "人工费暂结单"
    c.setCaption(QStringLiteral("BtnEdit"), QStringLiteral("查看(&E)"));
    c.setVisible(QStringLiteral("BtnEdit"), true);
    ControlState& del = c[QStringLiteral("BtnDel")];
    del.caption = QStringLiteral("人工费暂结单");
    del.visible = true;
    ExecuteAction = [this](const QString& action, const std::vector<core::RunSet>& handed) { Ctx().Opener().execute(action, handed); };
    // An action the opener does not know gives no state, and FormCreate then leaves the button as
    // it was set up here.
    ActionState = [this](const QString& action) -> std::optional<LinkedAction> {
        const std::optional<framework::ActionShown> s = Ctx().Opener().action(action);
        if (!s) return std::nullopt;
        return LinkedAction{s->caption, s->enabled, s->visible};
    };
}

void TFrmRepgzb::FormCreate() {
    UseConnection(CdsMaster, QStringLiteral("RODSC"));
    TFrmAncestorExCellRep::FormCreate();
    // The caption handed by the caller wins; an empty one keeps the present caption.
    Caption = os::fromGbk(RunDescriptor().CaptionName).isEmpty() ? Caption : os::fromGbk(RunDescriptor().CaptionName);
    const core::TGVar& g = Session();
    // The boxes are filled before the query at the end of this method, so the first result is
    // already limited to the session's company and project.
    Controls.setText(QStringLiteral("EdtComID"), g.ComID);
    Controls.setText(QStringLiteral("edtProjID"), g.GetProjID());
    Controls.setText(QStringLiteral("edtProjName"), g.ProjName);
    // the delete button follows its action, not the report's rights
    if (const std::optional<LinkedAction> a = ActionState ? ActionState(kWageReportAction) : std::nullopt) {
        ControlState& del = Controls[QStringLiteral("BtnDel")];
        // An action without a caption leaves the button the one it got in the constructor.
        if (!a->caption.isEmpty()) del.caption = a->caption;
        del.enabled = a->enabled;
        del.visible = a->visible;
    }
    btnQryExClick();
}

void TFrmRepgzb::BtnDelClick() {
    // the labour bill of the current row goes to the window the action opens
    const QString bill = CdsMaster.active() && !CdsMaster.isEmpty() ? core::FieldText(CdsMaster, "machid") : QString();
    // With no current row the action still runs, with an empty bill number.
    if (ExecuteAction) ExecuteAction(kWageReportAction, {{core::RunField::MachID, bill}});
}

QString TFrmRepgzb::QuerySql() const {
    // Trims and quotes the text of a box: " A1 " becomes 'A1'.
    auto box = [this](const char* name) { return QuotedStr(Controls.text(QString::fromLatin1(name)).trimmed()); };
    // The sort clause is passed to the procedure as quoted text. With chkIndex ticked, rows of the
    // same month are sorted by date before their line number.
    const QString order = Controls.checked(QStringLiteral("chkIndex"))
                              ? QStringLiteral(" order by ipx,a.ProjID,a.cgcomname,a.jsyear,a.jsmonth,a.jsdate,xh ")
                              : QStringLiteral(" order by ipx,a.projID,a.cgcomname,a.jsyear,a.jsmonth,xh");
    if (Controls.checked(QStringLiteral("ChkNY"))) {
        // The results are not used; the two calls serve only to check the boxes while the year and
        // month filter is on.
        NumberBoxValue(Controls.text(QStringLiteral("EdtYear")), QStringLiteral("年份"));
        NumberBoxValue(Controls.text(QStringLiteral("EdtMonth")), QStringLiteral("月份"));
    }
    // The procedure takes its values by position, so the order of the boxes here must not change.
    return QStringLiteral(" Exec GetgzbData ") + QuotedStr(Controls.text(QStringLiteral("EdtComID"))) + QLatin1Char(',') +
           box("edtProjID") + QLatin1Char(',') + box("edtCGComName") + QLatin1Char(',') + box("EdtMaterialName") + QLatin1Char(',') +
           box("EdtType") + QLatin1Char(',') + box("EdtSubName") + QLatin1Char(',') + box("edtKF") + QLatin1Char(',') + YearMonthParams() +
           QLatin1Char(',') + DateRangeParams() + QStringLiteral(",'',") + QuotedStr(order) + QStringLiteral(",1");
}

void TFrmRepgzb::btnQryExClick() {
    // Built before the progress display starts and before the dataset is touched, so a refused
    // year or month leaves the rows shown as they were.
    const QString sql = QuerySql();
    ProgressScope progress(Env);
    Ctx().Server().openSql(CdsMaster, sql);
    framework::SheetBinder& b = Sheet();
    b.ShowDetailRows(CdsMaster, framework::kStateReadOnly);
    // The headings repeat the query boxes and not the rows found, so an empty box gives an empty
    // heading.
    b.SetNamedCell(QStringLiteral("M_ProjName"), Controls.text(QStringLiteral("edtProjName")));
    b.SetNamedCell(QStringLiteral("M_CGComName"), Controls.text(QStringLiteral("edtCGComName")));
    b.SetNamedCell(QStringLiteral("M_ProjGroupName"), Controls.text(QStringLiteral("EdtMaterialName")));
}

void TFrmRepgzb::btnCLPickClick() {
    if (!Env.pick) return;
    // The record type is set only around the pick. The two results come in the order of the
    // requested fields, counterparty first, and both boxes are replaced together; a cancelled pick
    // changes neither.
    const auto picked = WithRecordType(*this, "0", [this] {
        return Env.pick(QStringLiteral("TfrmProjGroupName"), {QStringLiteral("CGComName"), QStringLiteral("ProjGroupName")});
    });
    if (!picked) return;
    Controls.setText(QStringLiteral("edtCGComName"), picked->value(0));
    Controls.setText(QStringLiteral("EdtMaterialName"), picked->value(1));
}

// Reacts only to rows below the field row and up to the last record, after finding that last row
// anew.
void TFrmRepgzb::CellExMouseDClick(int row) {
    framework::SheetBinder& b = Sheet();
    b.LocateRecordEnd();
    if (b.FieldRow <= 0 || row <= b.FieldRow || row > b.LastRecordRow) return;
    const QString key = b.RowKey(row);
    if (key.isEmpty()) return;  // a heading or an empty row
    // The key travels as the run field MachID, the same one TFrmlwgz::FormCreate reads to find its
    // bill.
    if (ExecuteAction) ExecuteAction(QStringLiteral("actlwgz"), {{core::RunField::MachID, key}});
}

QWidget* NewRepgzbWindow(const framework::AncestorEnvironment& env, QWidget* parent) {
    auto rules = std::make_unique<TFrmRepgzb>(env);
    // Taken before the rules are moved into the window. The window then owns them, and the
    // double-click callback uses this pointer, so it must not be called once the window has
    // released them.
    TFrmRepgzb* r = rules.get();
    auto* w = new framework::SheetFormWindow(std::move(rules), parent);
    framework::OnSheetDoubleClick(w, [r] { r->CellExMouseDClick(r->Sheet().CellEx().currentRow()); });
    return w;
}

}  // namespace veltrane::admin
