// The equipment register and the equipment hire, return, settlement and purchase bills.
#include "veltrane/framework/grid/fieldtitles.h"
#include "veltrane/core/helpers/fieldtext.h"
#include "veltrane/materials/equipment_bills.h"

#include "veltrane/core/helpers/errors.h"
#include "veltrane/core/helpers/msgbox.h"
#include "veltrane/core/helpers/sqltext.h"
#include "veltrane/core/session/runvars.h"
#include "veltrane/core/session/session.h"
#include "veltrane/framework/sheetforms/sheet_server.h"
#include "veltrane/materials/materials_common.h"
#include "veltrane/framework/server/server.h"
#include "veltrane/os/gbk.h"

namespace veltrane::materials {

using core::QuotedLike;
using core::QuotedStr;
using framework::ControlKind;
using framework::ControlState;

namespace {
const QString kFacilityPick = QStringLiteral("TfrmFacilityInfo");

// Gives an invalid QDate when the field is missing, null or blank, so callers test isValid() and
// need not ask first whether the data set has the field. The blank test stands before asDateTime()
// so that empty text is not read as a date.
QDate dateOf(const ClientDataSet& ds, const char* field) {
    const dataset::Field* f = ds.findField(QString::fromLatin1(field));
    if (!f || f->isNull() || f->asString().trimmed().isEmpty()) return {};
    return f->asDateTime().date();
}

// Gives a line the bill's JSDate when it has no date of its own; a date already entered is kept.
// The empty QTime makes it midnight of that day. If the bill has no valid date either, the field
// stays as it was, so a caller cannot count on a date afterwards.
void defaultDate(ClientDataSet& line, const char* field, const ClientDataSet& master) {
    if (dateOf(line, field).isValid()) return;
    const QDate billDate = dateOf(master, "JSDate");
    if (billDate.isValid()) line.fieldByName(QString::fromLatin1(field)).setAsDateTime(QDateTime(billDate, QTime()));
}

// Read while the window is created (before its ancestor is), from what it is being handed.
QString caption(const QString& design) {
    // The handed-over name is GBK text and is decoded before it is trimmed and tested; a blank one
    // leaves the design caption.
    const QString c = os::fromGbk(core::HandedRunVars().CaptionName).trimmed();
    return c.isEmpty() ? design : c;
}

// Takes the bill kind from the handed-over TheType. 0 is a valid kind, so success is judged by ok
// and not by the value: "3" gives 3 and "0" gives 0, while blank or non-numeric text gives the
// fallback.
int descriptorKind(int fallback) {
    bool ok = false;
    const int t = os::fromGbk(core::HandedRunVars().TheType).trimmed().toInt(&ok);
    return ok ? t : fallback;
}
}  // namespace

// ================================================================================================
// the register's rules

QString FacilityNumber(const QString& parentId, const std::function<QString(const QString& kind)>& nextNumber) {
    // A record without a parent gets "NO." and the next number of the general counter. A child
    // gets its parent's full number as prefix and draws from a counter whose name ends in that
    // parent, so the children of each parent are numbered apart. With parent "NO.001" and "002"
    // drawn, the result is "NO.001002".
    const QString parent = parentId.trimmed();
    if (parent.isEmpty()) return QStringLiteral("NO.") + nextNumber(QStringLiteral("设备编号"));
    return parent + nextNumber(QStringLiteral("设备编号") + parent);
}

// Looks for the number in every project whose projid starts with groupPrefix, not just in the
// current one. Pass a blank aid for a new record; for a stored one pass its AID, or the record
// would find itself and be reported as its own duplicate.
QString FacilityDuplicateSql(const QString& groupPrefix, const QString& facilityId, const QString& aid) {
    QString sql = QStringLiteral("select FacilityID from base009 where projid like ") + QuotedStr(groupPrefix + QLatin1Char('%')) +
                  QStringLiteral(" and FacilityID=") + QuotedStr(facilityId);
    // The AID goes in unquoted, so it is passed through a number first; text that is no number
    // becomes 0 and the statement stays well formed.
    if (!aid.trimmed().isEmpty()) sql += QStringLiteral(" and AID<>") + QString::number(aid.trimmed().toLongLong());
    return sql;
}

// The filter is pasted straight after "where", so it must be a complete, non-empty condition. A
// blank search adds nothing and lists all that the filter lets through.
QString FacilityListWhere(const QString& filter, const QString& search) {
    QString where = QStringLiteral(" where ") + filter;
    const QString s = search.trimmed();
    if (!s.isEmpty()) {
        // One pattern serves both columns. The parentheses around the "or" matter: without them a
        // match on SName would bring in rows outside the filter.
        const QString like = QuotedLike(s);
        where += QStringLiteral(" and (FacilityID like ") + like + QStringLiteral(" or SName like ") + like + QLatin1Char(')');
    }
    return where;
}

// ================================================================================================
// TfrmFacilityInfo

TfrmFacilityInfo::TfrmFacilityInfo(const framework::AncestorEnvironment& env) : TFrmAncestorEXSingle(env) {
    Caption = QStringLiteral("设备信息");
    // Caption must be set first, since it is the fallback here. The rights name follows the
    // handed-over caption while the window keeps its design title.
    RightsObjectName = caption(Caption);
    KeyFieldName = QStringLiteral("FacilityID");
    // the amortisation proportion is a percentage: shown with its sign
    GridDisplayFormats = {{QStringLiteral("tsbl"), QStringLiteral("#0.00％")}};
    CdsMaster.setName(QStringLiteral("FacilityInfo"));
    CdsMaster.setProviderName(QStringLiteral("DSP_FacilityInfo"));
    // the ancestor's title, query panel (number or name, "查询(&F)") and input panel
    Controls.setCaption(QStringLiteral("pnlTitle"), QStringLiteral("进场设备、购买设备、工具用具信息登记"));
    for (const char* name : {"pnlQuery", "EdtBHName", "btnQryEx"}) Controls.setVisible(QString::fromLatin1(name), true);
    // the ancestor's hidden tool buttons, shown beside the query
    ControlState& child = Controls.add(QStringLiteral("ToolBtnAddChild"), ControlKind::Button, QStringLiteral("pnlQuery"),
                                       QStringLiteral("增加下级"));
    child.visible = true;
    child.onClick = [this] { ToolBtnAddChildClick(); };
    ControlState& more = Controls.add(QStringLiteral("ToolBtnAddChildEx"), ControlKind::Button, QStringLiteral("pnlQuery"),
                                      QStringLiteral("继续追加"));
    more.visible = true;
    // Stays disabled until ToolBtnAddChildClick has stored a ChildParent, because adding a further
    // child needs one.
    more.enabled = false;
    more.onClick = [this] { ToolBtnAddChildExClick(); };
    // Each row holds the control name, the label and the bound field. The labels are Chinese and
    // are read as UTF-8 below, the other two as Latin-1.
    const char* const inputs[][3] = {{"DBEFacilityID", "设备编号", "FacilityID"},
                                     {"DBEsName", "设备名称", "sName"},
                                     {"DBETheType", "规    格", "TheType"},
                                     {"DBEtheUnit", "计量单位", "theUnit"},
                                     {"DBEParentID", "上级编号", "ParentID"},
                                     {"DBETheClass", "设备类别", "TheClass"},
                                     {"DBEContractNO", "业务合同号", "ContractNO"},
                                     {"DBECGComID", "往来单位", "CGComID"},
                                     {"DBECGComName", "往来单位", "CGComName"},
                                     {"DBEPrice", "单价", "Price"},
                                     {"DBETotal", "数量", "Total"},
                                     {"DBEUseDept", "使用部门", "UseDept"},
                                     {"DBECheckMonth", "年检月份", "CheckMonth"},
                                     {"DBECheckDate", "年检日期", "CheckDate"}};
    for (const auto& in : inputs) {
        ControlState& s = Controls.add(QString::fromLatin1(in[0]), ControlKind::Edit, QStringLiteral("pnlInput"), QString::fromUtf8(in[1]));
        s.dataSet = &CdsMaster;
        s.field = QString::fromLatin1(in[2]);
    }
    // the class is owned or hired equipment: a fixed list (no history)
    ControlState& kind = Controls[QStringLiteral("DBETheClass")];
    // The loop above has added this control as a plain edit and bound it to TheClass; here only
    // its kind and items change, so this has to come after the loop.
    kind.kind = ControlKind::Combo;
    kind.items = {QStringLiteral("自有"), QStringLiteral("租赁")};
    kind.tag = 1;
    Controls.add(QStringLiteral("btnPick"), ControlKind::Button, QStringLiteral("pnlInput"), QStringLiteral("..")).onClick = [this] {
        btnPickClick();
    };
    Controls.add(QStringLiteral("btn1"), ControlKind::Button, QStringLiteral("pnlInput"), QStringLiteral("..")).onClick = [this] {
        btn1Click();
    };
}

void TfrmFacilityInfo::FormCreate() {
    UseConnection(CdsMaster, QStringLiteral("RODSBase"));
    TFrmAncestorEXSingle::FormCreate();
    // Assigned after the ancestor's FormCreate, so this handler is the one in force. It forwards
    // to CdsBeforePost, which calls the ancestor's checks itself.
    CdsMaster.beforePost = [this](ClientDataSet& ds) { CdsBeforePost(ds); };
    // the register's columns with the labels the window shows
    framework::KeepFieldTitles(CdsMaster,
                               {{"RecNo", "序号"},
                                {"ComID", "公司编号"},
                                {"ProjID", "工程编号"},
                                {"FacilityID", "设备编号"},
                                {"ParentID", "上级编号"},
                                {"sName", "设备名称"},
                                {"TheType", "规格型号"},
                                {"theUnit", "计量单位"},
                                {"TheClass", "设备类别"},
                                {"ContractNO", "业务合同号"},
                                {"CGComName", "往来单位"},
                                {"jcrq", "购买日期"},
                                {"现在价值", "总金额"},
                                {"租赁押金", "租赁押金"},
                                {"负责人", "管理负责人"},
                                {"设备状态", "设备状态"},
                                {"设备所有人", "设备所有人"},
                                {"用途", "用途"},
                                {"说明", "说明"},
                                {"工作时限", "工作时限"},
                                {"CheckMonth", "年检月份"},
                                {"CheckDate", "年检日期"},
                                {"完成工程量", "完成工程量"},
                                {"工程单位", "工程单位"},
                                {"Price", "单价"},
                                {"Total", "数量"},
                                {"UseDept", "使用部门"},
                                {"tsbl", "摊销比例"},
                                {"Istx", "是否摊销"},
                                {"IsAudi", "审核"}},
                               true);
    // The first load comes last, when the connection, the post rules and the column titles are in
    // place.
    btnQryExClick();
}

// Builds the command anew from the session's project filter and the search box, with the set
// closed while the text changes. Reopening loses the current row; BtnROpenClick is the variant
// that goes back to it.
void TfrmFacilityInfo::btnQryExClick() {
    CdsMaster.close();
    CdsMaster.setCommandText(QStringLiteral("select * from base009") +
                             FacilityListWhere(Session().ProjFilterText(), Controls.text(QStringLiteral("EdtBHName"))));
    CdsMaster.open();
}

void TfrmFacilityInfo::BtnInsertClick() {
    TFrmAncestorEXSingle::BtnInsertClick();
    if (FocusControl) FocusControl(QStringLiteral("DBEsName"));
}

void TfrmFacilityInfo::BtnEditClick() {
    TFrmAncestorEXSingle::BtnEditClick();
    if (FocusControl) FocusControl(QStringLiteral("DBEsName"));
}

void TfrmFacilityInfo::BtnROpenClick() {
    // Read before the query, as the requery replaces the rows. A record that the search text now
    // leaves out cannot be found again.
    const QString id = core::TrimmedFieldText(CdsMaster, "FacilityID");
    btnQryExClick();
    if (!id.isEmpty()) CdsMaster.locate(QStringLiteral("FacilityID"), id);
}

void TfrmFacilityInfo::btnOKClick() {
    // With no record to confirm, the button does nothing and the window stays open.
    if (!CdsMaster.active() || CdsMaster.isEmpty()) return;
    // A pending edit is posted before ModalResult is set, so the checks in CdsBeforePost run
    // before the window closes.
    if (CdsMaster.state() != dataset::DataSetState::Browse) CdsMaster.post();
    ModalResult = 1;
    if (CloseWindow) CloseWindow();
}

void TfrmFacilityInfo::ToolBtnAddChildClick() {
    // The parent's number must be taken before BtnInsertClick, since afterwards the current record
    // is the new one. In an empty register ChildParent is empty, and the new record stands at the
    // top level.
    ChildParent = CdsMaster.active() && !CdsMaster.isEmpty() ? core::TrimmedFieldText(CdsMaster, "FacilityID") : QString();
    BtnInsertClick();
    SetTextOf(CdsMaster, "ParentID", ChildParent);
    Controls.setEnabled(QStringLiteral("ToolBtnAddChildEx"), true);
}

// Adds a sibling of the child entered last: that child is posted first, then a new record gets the
// remembered ChildParent. The current row is deliberately not asked, since it is by now the child:
// after a first child of "NO.001" the next one again gets ParentID "NO.001", not the child's
// number.
void TfrmFacilityInfo::ToolBtnAddChildExClick() {
    if (CdsMaster.state() != dataset::DataSetState::Browse) CdsMaster.post();
    BtnInsertClick();
    SetTextOf(CdsMaster, "ParentID", ChildParent);
}

void TfrmFacilityInfo::btnPickClick() {
    if (!Env.pick) return;
    // the type code without emptying the material packets
    Store().Update([](core::TGVar& s) { s.TypeCode = QStringLiteral("3"); });
    const auto picked = Env.pick(QStringLiteral("TFrmMaterialInfo"), {QStringLiteral("MaterialID"), QStringLiteral("SName"),
                                                                      QStringLiteral("theType"), QStringLiteral("theUnit")});
    if (!picked) return;
    // Only a set in Browse state needs edit(); an insert or edit already under way goes on and
    // receives the values.
    if (CdsMaster.state() == dataset::DataSetState::Browse) CdsMaster.edit();
    // The indexes follow the column order passed to the pick, so the two must change together. The
    // material's number becomes the FacilityID; unless it is "0", CdsBeforePost then keeps it and
    // draws none.
    SetTextOf(CdsMaster, "FacilityID", picked->value(0));
    SetTextOf(CdsMaster, "sName", picked->value(1));
    SetTextOf(CdsMaster, "TheType", picked->value(2));
    SetTextOf(CdsMaster, "theUnit", picked->value(3));
}

void TfrmFacilityInfo::btn1Click() {
    if (!Env.pick) return;
    // Held in a named local so that it lasts until the pick has returned; as a temporary it would
    // be gone before the pick window is created.
    const core::HandOverRunVars handed(core::RunVarsOfType(RunDescriptor(), "0"));
    const auto picked = Env.pick(QStringLiteral("TfrmCGComName"), {QStringLiteral("CGComID"), QStringLiteral("CGComName")});
    if (!picked) return;
    if (CdsMaster.state() == dataset::DataSetState::Browse) CdsMaster.edit();
    SetTextOf(CdsMaster, "CGComID", picked->value(0));
    SetTextOf(CdsMaster, "CGComName", picked->value(1));
}

// The order counts: the number is drawn before it is required and checked for duplicates, and the
// record is stamped only after the checks.
void TfrmFacilityInfo::CdsBeforePost(ClientDataSet& ds) {
    TFrmAncestorEXSingle::CdsBeforePost(ds);
    FillComProjFields(ds);
    // A data set without CheckMonth passes; 12 is accepted, 13 is refused.
    if (const dataset::Field* month = ds.findField(QStringLiteral("CheckMonth")); month && month->asInteger() > 12) {
        WarnMsgTo(QStringLiteral("月份不能大于12！"));
        core::Abort();
    }
    // "0" is the sign for "draw a number on saving". A blank number is not: it goes on to the
    // required-field check below. The counter is asked for with the company and project as well as
    // the kind FacilityNumber builds.
    if (core::TrimmedFieldText(ds, "FacilityID") == QStringLiteral("0"))
        SetTextOf(ds, "FacilityID", FacilityNumber(core::TrimmedFieldText(ds, "ParentID"), [this](const QString& kind) {
                      return Env.billNumber(GetComID(), GetProjID(), kind);
                  }));
    RequireFieldAs(ds.fieldByName(QStringLiteral("FacilityID")), QStringLiteral("设备编号"), QStringLiteral("DBEsName"));
    // A record being inserted has no stored row to leave out of the duplicate search; an edited
    // one leaves out its own AID.
    const QString aid = ds.state() == dataset::DataSetState::Insert ? QString() : core::TrimmedFieldText(ds, "AID");
    const QVariant hit = Ctx().Server().lookup(
        FacilityDuplicateSql(Session().GetProjPrefix(), core::TrimmedFieldText(ds, "FacilityID"), aid));
    // A null or blank answer means the number is free.
    if (!hit.isNull() && !hit.toString().trimmed().isEmpty()) {
        core::ShowBox(nullptr, QStringLiteral("提示"), QStringLiteral("系统提示:编号重复!请重新设定编号!"), core::BoxIcon::Warning,
                      core::BoxButtons::Ok);
        if (FocusControl) FocusControl(QStringLiteral("DBEsName"));
        core::Abort();
    }
    RequireFieldAs(ds.fieldByName(QStringLiteral("sName")), QStringLiteral("设备名称"), QStringLiteral("DBEsName"));
    StampRecord(ds);
}

// ================================================================================================
// EquipmentBill

EquipmentBill::EquipmentBill(const framework::AncestorEnvironment& env, int operType, const QString& caption, const QString& defaultForm)
    : MaterialBill(env, operType, caption, defaultForm) {
    // The hire, return, settlement and purchase bills share these two tables; the OperType written
    // to the master and to each line tells them apart.
    MasterTable = QStringLiteral("Oper003");
    DetailTable = QStringLiteral("Oper0031");
    MasterProvider = QStringLiteral("DSP_FacilityTenancy");
    DetailProvider = QStringLiteral("DSP_FacilityTenancyDetail");
    // A pointer to member: it names the session field for this bill family, not a value read now.
    PendingBill = &core::TGVar::EquipmentBillID;
    UpdatesPlan = false;
    Controls.setVisible(QStringLiteral("cbbMS"), false);
}

bool EquipmentBill::PickMaterial() { return Sheet().PickDirectoryMaterials(); }

// The counter is chosen by the window's Caption, which the caller may have handed over, so another
// caption draws from another counter. The return and purchase bills define their own numbering.
QString EquipmentBill::NextBillNo() { return BillPrefix + Env.billNumber(GetComID(), GetProjID(), Caption); }

// Draws a fresh number at each call and writes it to the sheet cell, not to the record; NumberBill
// handles the record.
void EquipmentBill::NewBillNo() { Sheet().SetNamedCell(QStringLiteral("M_BillNo"), NextBillNo()); }

void EquipmentBill::NumberBill(ClientDataSet& ds) {
    // A bill that already has its number keeps it, so saving again uses up no further one.
    if (!core::TrimmedFieldText(ds, "BillNO").isEmpty()) return;
    SetTextOf(ds, "BillNO", NextBillNo());
    // shown in the sheet, so a save refused later keeps the number drawn
    Sheet().SetNamedCell(QStringLiteral("M_BillNo"), core::TrimmedFieldText(ds, "BillNO"));
}

void EquipmentBill::BillDefaults(ClientDataSet& ds) {
    ds.fieldByName(QStringLiteral("OperType")).setAsInteger(OperType);
    // The contract is demanded only when the session option is on, and not for a purchase (type
    // 2).
    if (OperType != 2 && Session().Chkjxglht) RequireAll(ds, {{"ContractNO", "合同编号"}, {"ContractID", "合同编号"}});
    if (core::TrimmedFieldText(ds, "CostID").isEmpty()) SetTextOf(ds, "CostID", QStringLiteral("003"));
    // Drawn before the required fields are checked, so a bill refused just below has already used
    // a number.
    NumberBill(ds);
    // Only the wording of the message differs: a purchase has a trading partner, the other kinds a
    // lessor.
    const char* lessor = OperType == 2 ? "往来单位" : "租赁单位";
    RequireAll(ds, {{"ProjID", "项目名称"},
                    {"CGComID", lessor},
                    {"CGComName", lessor},
                    {"JSYear", "核算年"},
                    {"JSMonth", "核算月"},
                    {"JSDate", "核算日期"}});
}

void EquipmentBill::MaterialOperDetailBeforePost(ClientDataSet& ds) {
    // The bill's keys are copied into the line first, so PostLine works on a line that already
    // belongs to its bill. PostLine holds the rules of the particular bill kind; the stamp follows
    // once they have passed.
    CopyFields(MaterialOper, ds, {"MachID", "ComID", "ProjID", "SubProjID", "CGComID"});
    ds.fieldByName(QStringLiteral("OperType")).setAsInteger(OperType);
    PostLine(ds);
    StampRecord(ds);
}

// ================================================================================================
// TFrmFacilityTenancy

TFrmFacilityTenancy::TFrmFacilityTenancy(const framework::AncestorEnvironment& env)
    : EquipmentBill(env, descriptorKind(0), caption(QStringLiteral("设备租赁")), QStringLiteral("JX设备租赁单")) {}

// The defaults come before the checks that depend on them: JSType is filled before it is required,
// and BeginTime before its accounting period is checked.
void TFrmFacilityTenancy::PostLine(ClientDataSet& ds) {
    if (core::TrimmedFieldText(ds, "JSType").isEmpty()) SetTextOf(ds, "JSType", QStringLiteral("机械费"));
    RequireAll(ds, {{"JSType", "费用类别"}, {"FacilityID", "设备名称"}, {"Price", "单价"}, {"Total", "数量"}});
    defaultDate(ds, "BeginTime", MaterialOper);
    // SycTotal is the signed quantity: a hire counts plus, a return minus and a settlement 0. Ten
    // hired and four returned give 10 - 4 = 6 as the sum.
    ds.fieldByName(QStringLiteral("SycTotal")).setAsFloat(NumberOf(ds, "Total"));
    CheckAccountingPeriod(MaterialOper, dateOf(ds, "BeginTime"));
}

// ================================================================================================
// TFrmFacilityReturnTenancy

TFrmFacilityReturnTenancy::TFrmFacilityReturnTenancy(const framework::AncestorEnvironment& env)
    : EquipmentBill(env, descriptorKind(1), caption(descriptorKind(1) == 3 ? QStringLiteral("设备月结") : QStringLiteral("设备还租")),
                    descriptorKind(1) == 3 ? QStringLiteral("JX设备月结单") : QStringLiteral("JX设备还租单")) {
    ControlState& redo = Controls[QStringLiteral("BtnWriteZJ")];
    redo.caption = QStringLiteral("重新月结");
    redo.visible = true;
    redo.onClick = [this] { BtnWriteZJClick(); };
    // The month panel is installed before handlers are attached to its buttons. The two speed
    // buttons shift it by one back and one forward; BtnRun starts the settlement.
    Panel.Install(Controls, QStringLiteral("pnlQuery"), false);
    Controls[QStringLiteral("SpeedButton1")].onClick = [this] { Panel.Shift(Controls, -1, Session()); };
    Controls[QStringLiteral("SpeedButton2")].onClick = [this] { Panel.Shift(Controls, 1, Session()); };
    Controls[QStringLiteral("BtnRun")].onClick = [this] { BtnRunClick(); };
}

void TFrmFacilityReturnTenancy::FormCreate() {
    const core::TGVar& g = Session();
    // The panel starts at the session's accounting year and month. SetMonth comes before FillDates
    // so that the dates are filled for that month.
    Panel.SetMonth(Controls, g.ACYear, g.ACMonth);
    Panel.FillDates(Controls, Session());
    EquipmentBill::FormCreate();
    // CanAdd is read after the ancestor's FormCreate has run. Without that right the settlement
    // panel cannot be opened from this button.
    Controls.setEnabled(QStringLiteral("BtnWriteZJ"), CanAdd);
}

// The counter key is made of company, project and a fixed name, so returns and monthly settlements
// draw from the same series whatever the caption. BillPrefix is not put in front here.
QString TFrmFacilityReturnTenancy::NextBillNo() {
    return Ctx().Server().nextNumber(GetComID() + GetProjID() + QStringLiteral("SBZLHZLIST"), 3);
}

// The start date must be entered, whereas a missing end date is taken from the bill's JSDate
// before the date checks use it.
void TFrmFacilityReturnTenancy::PostLine(ClientDataSet& ds) {
    RequireAll(ds, {{"FacilityID", "设备名称"}, {"Price", "单价"}, {"Total", "数量"}, {"BeginTime", "开始日期"}});
    defaultDate(ds, "EndTime", MaterialOper);
    if (core::TrimmedFieldText(ds, "JSType").isEmpty()) SetTextOf(ds, "JSType", QStringLiteral("机械费"));
    RequireText(ds, "JSType", QStringLiteral("费用类别"));
    if (Settlement()) {
        // an empty number cell reads as 0: no hire time
        if (NumberOf(ds, "TotalTime") == 0) ds.fieldByName(QStringLiteral("TotalTime")).clear();
        RequireText(ds, "TotalTime", QStringLiteral("租赁天数或月数"));
    }
    const QDate end = dateOf(ds, "EndTime"), begin = dateOf(ds, "BeginTime"), billDate = dateOf(MaterialOper, "JSDate");
    CheckAccountingPeriod(MaterialOper, end);
    // A bill dated the 30th accepts a line that ends on the 30th and refuses one that ends on the
    // 31st. Without a bill date there is nothing to compare.
    if (billDate.isValid() && end > billDate) {
        WarnMsgTo(QStringLiteral("系统提示:主表核算日期不能小于明细表中租赁结算日期,请检查"));
        core::Abort();
    }
    // Start and end on the same day are allowed; only a start after the end is refused.
    if (begin.isValid() && begin > end) {
        WarnMsgTo(QStringLiteral("系统提示:明细表中租赁结算日期不能小于租赁开始日期,请检查"));
        core::Abort();
    }
    // A return takes its quantity off what is on hire, hence the minus: a Total of 4 gives -4. A
    // monthly settlement leaves the equipment where it is and counts 0.
    ds.fieldByName(QStringLiteral("SycTotal")).setAsFloat(Settlement() ? 0.0 : -NumberOf(ds, "Total"));
}

QString TFrmFacilityReturnTenancy::OnHireSql(const QString& lessor) const {
    QString sql = QStringLiteral(" Exec GetQryData ") + QuotedStr(GetComID()) + QLatin1Char(',') + QuotedStr(GetProjID()) +
                  QLatin1Char(',') + QuotedStr(lessor);
    // The arguments go by position: company, project, lessor, ten empty ones, then 3013 as the
    // fourteenth. Another loop count would move 3013 to the wrong place.
    for (int i = 0; i < 10; ++i) sql += QStringLiteral(",''");
    return sql + QStringLiteral(",3013");
}

void TFrmFacilityReturnTenancy::AfterPickCounterparty() {
    // The ancestor's step runs first; the lessor is then read from the sheet.
    EquipmentBill::AfterPickCounterparty();
    AddEquipmentOnHire(Sheet().CounterpartyID);
}

// Lists the lessor's equipment on hire in the sheet, filling free rows first and adding rows when
// none is left. What is listed already is skipped, so picking the same lessor again does not
// double the lines. A blank lessor or an empty answer changes nothing.
void TFrmFacilityReturnTenancy::AddEquipmentOnHire(const QString& lessor) {
    if (lessor.trimmed().isEmpty()) return;
    ClientDataSet zld;
    zld.setName(QStringLiteral("zld"));
    auto& server = SheetSql();
    server.OpenQuery(zld, OnHireSql(lessor.trimmed()), framework::QueryMode::Retry);
    if (!zld.active() || zld.isEmpty()) return;
    framework::SheetBinder& b = Sheet();
    b.LocateRecordEnd();
    // Brings dates to one spelling for the comparison: the first ten characters are read as
    // year-month-day, so a time behind the date drops away. Text that is no such date comes back
    // trimmed and is compared as it stands.
    const auto dayText = [](const QString& t) {
        const QDate d = QDate::fromString(t.trimmed().left(10), QStringLiteral("yyyy-MM-dd"));
        return d.isValid() ? d.toString(Qt::ISODate) : t.trimmed();
    };
    for (zld.first(); !zld.eof(); zld.next()) {
        const QString facility = core::TrimmedFieldText(zld, "FacilityID");
        const dataset::Field* start = zld.findField(QStringLiteral("BeginTime"));
        // The field's date value is preferred; a null or invalid one falls back to the field's
        // text through dayText.
        const QDate startDay = start && !start->isNull() ? start->asDateTime().date() : QDate();
        const QString begin = startDay.isValid() ? startDay.toString(Qt::ISODate) : dayText(core::TrimmedFieldText(zld, "BeginTime"));
        // what the sheet already lists with the same start is not added again
        int row = 0;
        bool listed = false;
        // One pass does two things: it looks for the same hire and remembers the first free row.
        // It goes on after finding a free row, since the hire may be listed further down.
        for (int r = b.FieldRow + 1; r <= b.LastRecordRow && !listed; ++r) {
            const QString id = b.GetColumnCellText(QStringLiteral("N_FacilityID"), r).trimmed();
            if (id.isEmpty()) {
                // A row counts as free only if number and name are both blank; one with a name but
                // no number holds someone's entry and is not overwritten.
                if (row == 0 && b.GetColumnCellText(QStringLiteral("N_FacilityName"), r).trimmed().isEmpty()) row = r;
                continue;
            }
            // The number alone is not enough: the same equipment hired from another day is a
            // separate hire and gets its own line. Letter case in the number is ignored.
            listed = id.compare(facility, Qt::CaseInsensitive) == 0 &&
                     dayText(b.GetColumnCellText(QStringLiteral("N_BeginTime"), r)) == begin;
        }
        if (listed) continue;
        // No free row was found, so one is appended. LocateRecordEnd has to run again before
        // LastRecordRow is read, so that it stands for the new row.
        if (row == 0) {
            b.AddRecordRow();
            b.LocateRecordEnd();
            row = b.LastRecordRow;
        }
        b.SetColumnCell(QStringLiteral("N_FacilityID"), facility, 0, row);
        b.SetColumnCell(QStringLiteral("N_FacilityName"), core::TrimmedFieldText(zld, "sName"), 0, row);
        b.SetColumnCell(QStringLiteral("N_TheType"), core::TrimmedFieldText(zld, "TheType"), 0, row);
        b.SetColumnCell(QStringLiteral("N_TheUnit"), core::TrimmedFieldText(zld, "TheUnit"), 0, row);
        b.SetColumnCell(QStringLiteral("N_JSType"), core::TrimmedFieldText(zld, "JSType"), 0, row);
        b.SetColumnCell(QStringLiteral("N_Price"), NumberOf(zld, "Price"), 1, row);
        b.SetColumnCell(QStringLiteral("N_Total"), NumberOf(zld, "Total"), 1, row);
        // Written in the same spelling that was compared above, so the next run recognises the
        // line.
        b.SetColumnCell(QStringLiteral("N_BeginTime"), begin, 0, row);
        // Marked as an insert whether the row was appended or a blank one was reused.
        b.MarkRowChanged(row, framework::kStateInsert);
    }
}

void TFrmFacilityReturnTenancy::BtnWriteZJClick() {
    // Each click turns the panel on or off; the dates are then filled again from the month it
    // shows.
    Panel.Show(Controls, !Panel.Shown(Controls));
    Panel.FillDates(Controls, Session());
}

void TFrmFacilityReturnTenancy::BtnRunClick() {
    // Panel.Run supplies the period and calls back with it; the callback executes the settlement
    // statement for the current company and project. If it reports that nothing ran, the bill on
    // screen stays untouched.
    const bool ran = Panel.Run(
        *this, QStringLiteral("机械设备（临设）"),
        [this](const QString& year, const QString& month, const QString& begin, const QString& end, int) {
            Env.execSql(SettlementSql(QStringLiteral("JXZLJZ"), GetComID(), GetProjID(), year, month, begin, end, 0));
        });
    if (!ran) return;
    // Remembered before LocateSettlement moves to another bill, so that the search can prefer the
    // lessor on screen; with no bill it is empty.
    const QString lessor = HasRows() ? core::TrimmedFieldText(MaterialOper, "CGComID") : QString();
    // In the return window the run is finished here; only the settlement window goes on to look
    // for the bill of that year and month.
    if (!Settlement()) return;
    LocateSettlement(*this, Controls.text(QStringLiteral("EdtYear")).trimmed(), Controls.text(QStringLiteral("EdtMonth")).trimmed(),
                     lessor);
    MaterialOperAfterScroll();
}

// ================================================================================================
// TFrmFacilityStock

TFrmFacilityStock::TFrmFacilityStock(const framework::AncestorEnvironment& env)
    : EquipmentBill(env, 2, caption(QStringLiteral("设备采购")), QStringLiteral("JX机械费用摊销单")) {
    // The purchase bill is always kind 2 and uses this one form; unlike the hire and return
    // windows it does not take its kind from the caller.
    CellFileName = QStringLiteral("JX机械费用摊销单");
    SetTemplateFile(CellFileName + QStringLiteral(".cll"));
}

// Uses a fixed counter name instead of the Caption, so a caption handed over by the caller does
// not change the number series.
QString TFrmFacilityStock::NextBillNo() { return BillPrefix + Env.billNumber(GetComID(), GetProjID(), QStringLiteral("SBCGLIST")); }

// A purchase line has no hire period, so there are no date defaults or period checks and SycTotal
// is not set.
void TFrmFacilityStock::PostLine(ClientDataSet& ds) { RequireAll(ds, {{"FacilityID", "设备名称"}, {"Price", "单价"}, {"Total", "数量"}}); }

}  // namespace veltrane::materials
