/*
 * Edits material variations as a flat list that sets each material's budgeted quantity, price and
 * amount against the changed ones. The filter controls build a query on BG005; handlers on the
 * changed quantity and price keep the new amount current, and a calculated field shows its
 * distance from the budget. Picking a material fills both sides alike, so a row starts without a
 * difference. Posting completes key, number and dates and refuses changes that conflict with stock
 * already received. A successful save of pending work runs a server procedure and sends a notice;
 * auditing merely sets a flag for the next save to carry.
 */
#include "veltrane/boq/variation.h"
#include "veltrane/framework/server/server.h"

#include "veltrane/boq/billfamily.h"

#include "veltrane/core/helpers/errors.h"
#include "veltrane/core/helpers/fieldtext.h"
#include "veltrane/core/helpers/sqltext.h"
#include "veltrane/core/session/session.h"
#include "veltrane/framework/grid/dbgrideh.h"
#include "veltrane/framework/grid/rownumbers.h"
#include "veltrane/framework/sheetforms/sheet_server.h"

using namespace Qt::StringLiterals;

namespace veltrane::boq {

using dataset::Field;

namespace {

double num(const ClientDataSet& ds, const char* name) { return ds.fieldByName(QString::fromLatin1(name)).asFloat(); }

// The list's columns (field, title), in their order.
Columns listColumns() {
    // This order serves twice: ShowColumns takes it after each query, and the constructor copies
    // the names into GridColumnOrder. RecNO and jecy are calculated fields; the other names have
    // to come from the query.
    static const char* const list[][2] = {
        {"RecNO", "序号"},  {"IsAudi", "审"},        {"BillNO", "变更单号"},      {"JSDate", "日期"},      {"MaterialID", "原始编号"},
        {"SName", "名称"},  {"TheType", "规格型号"}, {"TheUnit", "单位"},         {"ysl", "预算量"},       {"ysj", "预算价"},
        {"yse", "预算额"},  {"BGSName", "新名称"},   {"BGTheType", "新规格型号"}, {"BGTheUnit", "新单位"}, {"bgl", "新用量"},
        {"bgdj", "新单价"}, {"bge", "新金额"},       {"jecy", "金额差异"},        {"IsRun", "执行"}};
    Columns out;
    for (const auto& c : list) out.emplace_back(QString::fromLatin1(c[0]), QString::fromUtf8(c[1]));
    return out;
}

}  // namespace

MaterialVariationModel::MaterialVariationModel(const framework::AncestorEnvironment& env) : framework::TFrmAncestorEXSingle(env) {
    FormName = QStringLiteral("FrmProjBGQZCL");
    KeyFieldName = QStringLiteral("MachID");
    CdsMaster.setName(QStringLiteral("CdsMaster"));
    CdsMaster.setProviderName(QStringLiteral("DSP_BG005"));
    // the grid's "序号" and "金额差异"
    CdsMaster.addCalculatedField(QStringLiteral("RecNO"), dataset::DataType::Integer);
    CdsMaster.addCalculatedField(QStringLiteral("jecy"), dataset::DataType::Float);
    CdsMaster.onCalcFields = [](ClientDataSet& d) {
        // Positive means the change costs more than the budget: a new amount of 120 against a
        // budgeted 100 gives 20, and 80 gives -20.
        d.fieldByName(QStringLiteral("jecy")).setAsFloat(RoundDecimal(num(d, "bge") - num(d, "yse")));
    };
    framework::NumberRows(CdsMaster, QStringLiteral("RecNO"), framework::RowNumbering::Record);
    // under the list: "成本增加" and the sum of the amount differences
    GridFooterTexts = {{QStringLiteral("BGTheType"), u"成本增加"_s}};
    GridFooterSums = {QStringLiteral("jecy")};
    for (const auto& column : listColumns()) GridColumnOrder << column.first;
    Hooks = VariationHooks::coreDefaults(Env);
    using framework::ControlKind;
    framework::ControlSet& c = Controls;
    c.setVisible(QStringLiteral("btnAudi"), true);
    // Re-audit is both hidden and disabled, and the chkIsAudi box below is read-only, so in this
    // window IsAudi is set through btnAudiClick.
    c.setVisible(QStringLiteral("BtnReAudi"), false);
    c.setEnabled(QStringLiteral("BtnReAudi"), false);
    c.add(QStringLiteral("pnlQuery"), ControlKind::Panel, QString());
    c.add(QStringLiteral("EdtQry"), ControlKind::Edit, QStringLiteral("pnlQuery"), u"编号名称"_s);
    c.add(QStringLiteral("chkPrice"), ControlKind::Check, QStringLiteral("pnlQuery"), u"变了价格"_s);
    c.add(QStringLiteral("chkQty"), ControlKind::Check, QStringLiteral("pnlQuery"), u"变了量"_s);
    c.add(QStringLiteral("btnQryEx"), ControlKind::Button, QStringLiteral("pnlQuery"), u"查询(&F)"_s).onClick = [this] { btnQryExClick(); };
    c.add(QStringLiteral("pnlInput"), ControlKind::Panel, QString(), u"材料变更信息"_s);
    // the bill's header, then the budgeted values and the changed ones, each group in rows of its own
    QString panel = QStringLiteral("pnlInput");
    // The lambda captures panel by reference, so each later assignment to panel redirects the
    // edits that follow into another group. Edits made before an assignment stay where they were
    // put.
    auto edit = [&](const char* name, const char* caption, const char* field, ControlKind k = ControlKind::Edit, bool ro = false) {
        framework::ControlState& s = c.add(QString::fromLatin1(name), k, panel, QString::fromUtf8(caption));
        s.dataSet = &CdsMaster;
        s.field = QString::fromLatin1(field);
        s.readOnly = ro;
        return &s;
    };
    edit("EdtBillNO", "变更单号", "BillNO");
    edit("EdtProjMgr", "项目经理", "ProjMgr");
    edit("EdtsMemo", "变更说明", "sMemo");
    edit("EdtAssessor", "批准人", "AssessorID");
    edit("EdtJSDate", "日  期", "JSDate");
    edit("cbbJSType", "变更类型", "JSType", ControlKind::Combo)->items = {u"A类"_s, u"B类"_s, u"C类"_s, u"D类"_s, u"E类"_s, u"F类"_s};
    edit("chkIsAudi", "审核(审核后生效)", "IsAudi", ControlKind::Check, true);
    c.add(QStringLiteral("pnlBudget"), ControlKind::Panel, QStringLiteral("pnlInput"));
    panel = QStringLiteral("pnlBudget");
    edit("EdtMaterialID", "原始编号", "MaterialID", ControlKind::Edit, true);
    c.add(QStringLiteral("SpeedButton2"), ControlKind::Button, panel, QStringLiteral("..")).onClick = [this] { PickMaterial(); };
    edit("EdtSName", "名称", "SName", ControlKind::Edit, true);
    edit("EdtTheType", "规格型号", "TheType", ControlKind::Edit, true);
    edit("EdtTheUnit", "单位", "TheUnit", ControlKind::Edit, true);
    edit("Edtysl", "预算量", "ysl", ControlKind::Edit, true);
    edit("Edtysj", "预算价", "ysj", ControlKind::Edit, true);
    edit("Edtyse", "预算额", "yse", ControlKind::Edit, true);
    edit("Edtrkl", "已入库", "rkl", ControlKind::Edit, true);
    c.add(QStringLiteral("pnlChanged"), ControlKind::Panel, QStringLiteral("pnlInput"));
    panel = QStringLiteral("pnlChanged");
    edit("EdtStandardNO", "新编号", "StandardNO");
    edit("EdtBGSName", "新名称", "BGSName");
    edit("EdtBGTheType", "新规格型号", "BGTheType");
    edit("EdtBGTheUnit", "新单位", "BGTheUnit");
    edit("Edtbgdj", "新单价", "bgdj");
    edit("Edtbgl", "新用量", "bgl");
    // Read-only because the amount is derived: the handlers from btnQryExClick write it whenever
    // bgl or bgdj changes.
    edit("Edtbge", "新金额", "bge", ControlKind::Edit, true);
    c.add(QStringLiteral("lblNote"), ControlKind::Label, QStringLiteral("pnlInput"), u"变更后的数量不能小于已经操作入库的数量"_s);
    c.add(QStringLiteral("pnlGRID"), ControlKind::Panel, QString());
    framework::ControlState& g = c.add(QStringLiteral("DBGEHMaster"), ControlKind::Grid, QStringLiteral("pnlGRID"));
    g.dataSet = &CdsMaster;
}

// The row handlers are attached after the ancestor's FormCreate and before the first query, so the
// rows of that query are already served by them.
void MaterialVariationModel::FormCreate() {
    UseConnection(CdsMaster, QStringLiteral("RODSdrsj"));
    TFrmAncestorEXSingle::FormCreate();
    Caption = u"材料变更"_s;
    Controls.setVisible(QStringLiteral("btnOK"), false);  // not a pick window
    CdsMaster.beforePost = [this](ClientDataSet& ds) { CdsBeforePost(ds); };
    CdsMaster.afterScroll = [this](ClientDataSet&) {
        showInput(true);
        // Attachments follow the current row; with a closed or empty list the key is cleared, so
        // no attachment stays tied to a row that has gone.
        AttachKey = CdsMaster.active() && !CdsMaster.isEmpty() ? core::TrimmedFieldText(CdsMaster, "MachID") : QString();
    };
    btnQryExClick();
}

// Builds everything after the table name. With company C1, project P1 and only chkPrice ticked,
// and no own-records filter, the result is " where comid='C1' and ProjID='P1' and bgdj<>ysj order
// by jsdate". Each extra condition brings its own leading " and".
QString MaterialVariationModel::QueryWhere() const {
    const core::TGVar& g = Session();
    QString cond;
    if (g.IsAZ && g.UserProjLevel <= 77) cond += g.OwnRecordsFilterText();
    const QString text = Controls.text(QStringLiteral("EdtQry")).trimmed();
    if (!text.isEmpty()) {
        const QString like = core::QuotedLike(text);
        // The parentheses matter: without them the "or" would let rows of other companies and
        // projects through whenever the name matches.
        cond += QStringLiteral(" and (materialid like ") + like + QStringLiteral(" or sname like ") + like + QLatin1Char(')');
    }
    if (Controls.checked(QStringLiteral("chkPrice"))) cond += QStringLiteral(" and bgdj<>ysj");
    if (Controls.checked(QStringLiteral("chkQty"))) cond += QStringLiteral(" and bgl<>ysl");
    return QStringLiteral(" where comid=") + core::QuotedStr(GetComID()) + QStringLiteral(" and ProjID=") + core::QuotedStr(GetProjID()) +
           cond + QStringLiteral(" order by jsdate");
}

void MaterialVariationModel::btnQryExClick() {
    CdsMaster.close();
    Ctx().Server().open(CdsMaster, QStringLiteral("select * from BG005 ") + QueryWhere(), framework::OpenMode::Retry);
    ShowColumns(CdsMaster, listColumns());
    // Attached again after every open, to the fields the dataset then has; a column the query did
    // not return is skipped. A quantity of 0.333 at a price of 0.333 gives 0.110889, stored as
    // 0.1109. Writing bge starts no further step, since bge has no handler here.
    auto validate = [this](const char* name) {
        if (Field* f = CdsMaster.findField(QString::fromLatin1(name)))
            f->onChange = [](Field& fld) {
                ClientDataSet& d = fld.dataSet();
                d.fieldByName(QStringLiteral("bge")).setAsFloat(RoundDecimal(num(d, "bgl") * num(d, "bgdj")));
            };
    };
    validate("bgl");
    validate("bgdj");
}

void MaterialVariationModel::BtnInsertClick() {
    TFrmAncestorEXSingle::BtnInsertClick();
    if (FocusControl) FocusControl(QStringLiteral("EdtBillNO"));
    CdsMaster.fieldByName(QStringLiteral("JSDate")).setAsDateTime(Env.now());
}

void MaterialVariationModel::BtnEditClick() {
    TFrmAncestorEXSingle::BtnEditClick();
    if (FocusControl) FocusControl(QStringLiteral("EdtBillNO"));
}

// Defaults are filled in before the checks that depend on them: an empty date becomes today before
// it is required, and year and month are taken from it. The stock checks come last and abort the
// post.
void MaterialVariationModel::CdsBeforePost(ClientDataSet& ds) {
    TFrmAncestorEXSingle::CdsBeforePost(ds);
    FillComProjFields(ds);
    StampRecord(ds);
    // MachID is the key field. Only a row without one gets a new GUID, so an edited row keeps its
    // identity and its attachments.
    if (core::TrimmedFieldText(ds, "MachID").isEmpty()) ds.fieldByName(QStringLiteral("MachID")).setAsString(Env.newGuid());
    RequireFieldAs(ds.fieldByName(QStringLiteral("JSType")), u"变更类型"_s, QStringLiteral("cbbJSType"));
    Field& date = ds.fieldByName(QStringLiteral("JSDate"));
    if (date.isNull()) date.setAsDateTime(Env.now());
    // The counter's key starts with the project, so each project numbers its own bills. A number
    // already present, typed or drawn earlier, is kept.
    if (core::TrimmedFieldText(ds, "BillNO").isEmpty())
        ds.fieldByName(QStringLiteral("BillNO"))
            .setAsString(QStringLiteral("BGCL.") + Ctx().Server().nextNumber(GetProjID() + QStringLiteral("BGQZCL"), 3));
    RequireFieldAs(date, u"日期"_s, QStringLiteral("EdtJSDate"));
    RequireFieldAs(ds.fieldByName(QStringLiteral("MaterialID")), u"材料"_s, QStringLiteral("EdtMaterialID"));
    ds.fieldByName(QStringLiteral("JSYear")).setAsInteger(date.asDate().year());
    ds.fieldByName(QStringLiteral("JSMonth")).setAsInteger(date.asDate().month());
    RequireFieldAs(ds.fieldByName(QStringLiteral("JSYear")), u"年"_s);
    RequireFieldAs(ds.fieldByName(QStringLiteral("JSMonth")), u"月"_s);
    RequireFieldAs(ds.fieldByName(QStringLiteral("sMemo")), u"变更说明"_s, QStringLiteral("EdtsMemo"));
    const double rkl = num(ds, "rkl");
    // With 10 received, a new quantity of 8 is refused while exactly 10 passes.
    if (rkl > num(ds, "bgl")) {
        WarnMessageBox(u"变更后的数量不能小于已经操作入库的数量！"_s);
        core::Abort();
    }
    // Once anything has been received, name, specification and unit must still equal the
    // originals, ignoring outer blanks. Price and new code are not compared, so they may still
    // change.
    if (rkl > 0 && (core::TrimmedFieldText(ds, "SName") != core::TrimmedFieldText(ds, "BGSName") ||
                    core::TrimmedFieldText(ds, "TheType") != core::TrimmedFieldText(ds, "BGTheType") ||
                    core::TrimmedFieldText(ds, "TheUnit") != core::TrimmedFieldText(ds, "BGTheUnit"))) {
        WarnMessageBox(u"该材料已有入库，不允许变更名称和规格单位！"_s);
        core::Abort();
    }
}

void MaterialVariationModel::PickMaterial() {
    if (!Hooks.pickMaterialTotal) return;
    const auto row = Hooks.pickMaterialTotal();
    if (!row) return;
    CdsMaster.edit();
    // The positions must match the field list that pickMaterialTotal requests: 0 to 4 are texts, 5
    // to 7 numbers, and 8, the received quantity, is read separately below. Reordering either list
    // alone would put values into the wrong columns.
    const char* from[] = {"ProjID", "MaterialID", "SName", "TheType", "TheUnit", "ysl", "ysj", "yse"};
    for (int i = 0; i < 8; ++i) {
        Field& f = CdsMaster.fieldByName(QString::fromLatin1(from[i]));
        if (i < 5) f.setAsString(row->value(i));
        else f.setAsFloat(RoundDecimal(row->value(i).toDouble()));
    }
    // Copies the budget side to the changed side. The amount goes last on purpose: setting bgl and
    // bgdj recomputes bge, and for 3 at 3.3333 that gives 9.9999, whereas copying a budgeted 10
    // afterwards brings the difference back to 0.
    auto set = [&](const char* to, const char* fromField) {
        CdsMaster.fieldByName(QString::fromLatin1(to)).setValue(CdsMaster.fieldByName(QString::fromLatin1(fromField)).value());
    };
    set("StandardNO", "MaterialID");
    set("BGSName", "SName");
    set("BGTheType", "TheType");
    set("BGTheUnit", "TheUnit");
    set("bgl", "ysl");
    set("bgdj", "ysj");
    set("bge", "yse");
    CdsMaster.fieldByName(QStringLiteral("rkl")).setAsFloat(RoundDecimal(row->value(8).toDouble()));
}

// Leaves the row in edit with the flag set; nothing is posted or sent here. BtnApplyClick sees the
// open edit as pending work.
void MaterialVariationModel::btnAudiClick() {
    if (!CdsMaster.active() || CdsMaster.isEmpty()) return;
    CdsMaster.edit();
    CdsMaster.fieldByName(QStringLiteral("IsAudi")).setAsBoolean(true);
}

// Yields "1" when no loaded row is unaudited, which includes an empty list, and "0" as soon as one
// is. It walks a cloned cursor, so the grid's current row does not move.
QString MaterialVariationModel::NoticeFlag() const {
    ClientDataSet c;
    c.cloneCursor(const_cast<ClientDataSet&>(CdsMaster));
    for (c.first(); !c.eof(); c.next())
        if (!c.fieldByName(QStringLiteral("IsAudi")).asBoolean()) return QStringLiteral("0");
    return QStringLiteral("1");
}

// For company C1 and project P1 in install mode this gives "Exec UpdateBGQZCL 'C1','P1',0";
// otherwise the Ctl procedure gets the same arguments.
QString MaterialVariationModel::AfterApplySql() const {
    const bool az = Hooks.installMode && Hooks.installMode();
    return (az ? QStringLiteral("Exec UpdateBGQZCL ") : QStringLiteral("Exec UpdateBGQZCLCtl ")) + core::QuotedStr(GetComID()) +
           QLatin1Char(',') + core::QuotedStr(GetProjID()) + QStringLiteral(",0");
}

void MaterialVariationModel::BtnApplyClick() {
    // Must be read before the ancestor saves, because a finished save leaves neither an open edit
    // nor a change count to test. Without it, every click on save would run the procedure and send
    // a notice.
    const bool pending = CdsMaster.active() && (CdsMaster.state() != dataset::DataSetState::Browse || CdsMaster.changeCount() > 0);
    TFrmAncestorEXSingle::BtnApplyClick();
    if (pending && SaveSucceeded) {
        const QString flag = NoticeFlag();
        Env.execSql(AfterApplySql());
        SendMsgTip(Caption, Caption, flag, flag);
    }
    showInput(true);
}

void MaterialVariationModel::BtnROpenClick() {
    // The key is remembered because the reload loses the position. If the filter no longer returns
    // that row, locate simply finds nothing.
    const QString keep = CdsMaster.active() && !CdsMaster.isEmpty() ? core::TrimmedFieldText(CdsMaster, "MachID") : QString();
    btnQryExClick();
    if (!keep.isEmpty()) CdsMaster.locate(QStringLiteral("MachID"), QVariantList{keep});
}

void MaterialVariationModel::DBGEHMasterDblClick() {
    if (!CdsMaster.active() || CdsMaster.isEmpty()) return;
    if (Hooks.showValuationImport) Hooks.showValuationImport(core::TrimmedFieldText(CdsMaster, "MaterialID"), 2);
}

void MaterialVariationModel::BtnUploadClick() {
    // Taken afresh because a new row gets its MachID only when posted, which may be after the last
    // scroll set AttachKey.
    AttachKey = CdsMaster.active() && !CdsMaster.isEmpty() ? core::TrimmedFieldText(CdsMaster, "MachID") : QString();
    TFrmAncestorEXSingle::BtnUploadClick();
}

TFrmProjBGQZCL::TFrmProjBGQZCL(const framework::AncestorEnvironment& env, QWidget* parent)
    : TFrmProjBGQZCL(std::make_unique<MaterialVariationModel>(env), parent) {}

TFrmProjBGQZCL::TFrmProjBGQZCL(std::unique_ptr<MaterialVariationModel> model, QWidget* parent) : AncestorWindow(std::move(model), parent) {
    setObjectName(QStringLiteral("FrmProjBGQZCL"));
    setWindowTitle(Model().Caption);
    // One footer row holds both the caption and the sum that the model configures. The cast gives
    // null for a missing or different widget, and the step is then skipped.
    if (auto* grid = qobject_cast<framework::TDBGridEhEx*>(Widget(QStringLiteral("DBGEHMaster")))) grid->setFooterRowCount(1);
}

}  // namespace veltrane::boq
