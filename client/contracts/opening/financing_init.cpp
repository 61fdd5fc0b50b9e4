/*
 * Edits the opening balances per counterparty in ARAP001, limited to the session's project.
 * FormCreate opens the rows and hooks the fields: a change of AR or AP runs CdsMasterARAPValidate,
 * which may set Balance, and posting a row runs CdsBeforePost, which completes its keys and date
 * parts. The input controls are bound to CdsMaster, so typing, picking a counterparty and the
 * calculations all work on the same current row.
 */
#include "opening/financing_init.h"

#include "finance/finance_rules.h"
#include "veltrane/core/helpers/clock.h"
#include "veltrane/framework/grid/fieldtitles.h"
#include "veltrane/core/helpers/errors.h"
#include "veltrane/core/session/session.h"

#include <QDateTime>

namespace veltrane::contracts {

using dataset::ClientDataSet;
using dataset::Field;
using framework::ControlKind;
using framework::ControlState;

TFrmFinancingInit::TFrmFinancingInit(const framework::AncestorEnvironment& env) : TFrmAncestorEXSingle(env) {
    Caption = QStringLiteral("资金初始化");
    KeyFieldName = QStringLiteral("CGComID");
    bbmc = QStringLiteral("资金初始化信息");
    framework::ControlSet& c = Controls;
    c.setCaption(QStringLiteral("pnlTitle"), QStringLiteral("资金初始化信息"));
    // Adds an input bound to a field of CdsMaster, as a plain edit unless another kind is given.
    // The control keeps a pointer to the form's own data set, so it must not outlive the form.
    auto input = [&](const char* name, const char* caption, const char* field, ControlKind kind = ControlKind::Edit) {
        ControlState& s = c.add(QString::fromLatin1(name), kind, QStringLiteral("pnlInput"), QString::fromUtf8(caption));
        s.dataSet = &CdsMaster;
        s.field = QString::fromLatin1(field);
    };
    input("edtCGComName", "往来单位", "CGComName");
    ControlState& pick = c.add(QStringLiteral("BtnQD"), ControlKind::Button, QStringLiteral("pnlInput"), QStringLiteral(".."));
    pick.hint = QStringLiteral("查询记录");
    pick.onClick = [this] { btnPickClick(); };
    input("edtAR", "应收", "AR");
    input("edtAP", "应付", "AP");
    input("edtBalance", "余额", "Balance");
    input("edtCurrency", "货币", "Currency");
    input("edtJSDate", "结算日期", "JSDate", ControlKind::Date);
    input("edtReceiptMoney", "已收", "ReceiptMoney");
    input("edtPayMoney", "已付", "PayMoney");
    c.add(QStringLiteral("lblJSNY"), ControlKind::Label, QStringLiteral("pnlInput"), QStringLiteral("结算年月"));
    // Year and month are shown as inputs, but CdsBeforePost overwrites both from JSDate, so the
    // settlement date decides what is stored.
    input("edtJSYear", "年", "JSYear");
    input("edtJSMonth", "月", "JSMonth");
    c.add(QStringLiteral("lblNote"), ControlKind::Label, QStringLiteral("pnlInput"),
          QStringLiteral("说明:普通单位填应收或应付,银行类单位填余额"));
    c[QStringLiteral("DBGEHMaster")].caption = QStringLiteral("资金初始化信息");
    // Goes together with the empty DBGEHMasterDblClick override: a double click on the grid
    // neither picks nor opens a row.
    GridDblClickPicks = false;
    GridColumnOrder = {QStringLiteral("JSYear"),   QStringLiteral("JSMonth"), QStringLiteral("CGComName"),
                       QStringLiteral("AR"),       QStringLiteral("AP"),      QStringLiteral("ReceiptMoney"),
                       QStringLiteral("PayMoney"), QStringLiteral("Balance"), QStringLiteral("Currency")};
}

void TFrmFinancingInit::FormCreate() {
    UseConnection(CdsMaster, QStringLiteral("RODSC"));
    CdsMaster.setProviderName(QStringLiteral("DSP_FinancingInit"));
    TFrmAncestorEXSingle::FormCreate();
    // Assigned after the inherited FormCreate so that this handler is the one in force when rows
    // are posted.
    CdsMaster.beforePost = [this](ClientDataSet& ds) { CdsBeforePost(ds); };
    // Closed first so that the set is opened afresh with the project's own select, whatever the
    // inherited step had loaded.
    CdsMaster.close();
    CdsMaster.setCommandText(QStringLiteral("select * from ARAP001 where ") + Session().ProjFilterText());
    CdsMaster.open();
    // Hooked after open, when the fields of the result can be found; one that is missing is
    // skipped. Balance gets no handler, so writing it from the validation does not start the
    // calculation again.
    for (const char* f : {"AR", "AP"})
        if (Field* field = CdsMaster.findField(QString::fromLatin1(f))) field->onChange = [this](Field&) { CdsMasterARAPValidate(); };
    static const std::pair<const char*, const char*> labels[] = {
        {"CGComName", "往来单位"}, {"AR", "应收"},           {"AP", "应付"},           {"Balance", "余额"}, {"Currency", "货币"},
        {"JSYear", "结算至|年"},   {"JSMonth", "结算至|月"}, {"ReceiptMoney", "已收"}, {"PayMoney", "已付"}};
    // only the labelled fields are the grid's columns
    framework::FieldTitles titles;
    for (const auto& [f, label] : labels) titles.emplace_back(QString::fromLatin1(f), QString::fromUtf8(label));
    framework::KeepFieldTitles(CdsMaster, std::move(titles), true);
}

void TFrmFinancingInit::BtnInsertClick() {
    TFrmAncestorEXSingle::BtnInsertClick();
    if (FocusControl) FocusControl(QStringLiteral("edtCGComName"));
}

void TFrmFinancingInit::btnPickClick() {
    if (!Env.pick) return;
    // The requested order fixes the indexes: 0 is the name and 1 the id. Name and id are written
    // together so that the row does not pair one counterparty's name with another's id.
    const auto picked = Env.pick(QStringLiteral("TfrmCGComName"), {QStringLiteral("CGComName"), QStringLiteral("CGComID")});
    if (!picked) return;
    // Only a row at rest is switched to edit; one already being inserted or edited simply receives
    // the values.
    if (CdsMaster.state() == dataset::DataSetState::Browse) CdsMaster.edit();
    CdsMaster.fieldByName(QStringLiteral("CGComName")).setAsString(picked->value(0));
    CdsMaster.fieldByName(QStringLiteral("CGComID")).setAsString(picked->value(1));
}

// Replaces Balance only when both amounts are above 0. With AR 500 and AP 200 the calculated
// balance is stored; with AR 500 and AP 0 the present one stays, which keeps a balance typed by
// hand.
void TFrmFinancingInit::CdsMasterARAPValidate() {
    Field& balance = CdsMaster.fieldByName(QStringLiteral("Balance"));
    const double ar = CdsMaster.fieldByName(QStringLiteral("AR")).asFloat();
    const double ap = CdsMaster.fieldByName(QStringLiteral("AP")).asFloat();
    const double now = finance::OpeningBalance(ar, ap, balance.asFloat());
    if (ar > 0 && ap > 0) balance.setAsFloat(now);
}

// Completes the row before it is posted. The date default must come before the date parts, since
// they are taken from it.
void TFrmFinancingInit::CdsBeforePost(ClientDataSet& ds) {
    TFrmAncestorEXSingle::CdsBeforePost(ds);
    FillComProjFields(ds);
    Field& mach = ds.fieldByName(QStringLiteral("MachID"));
    // Only a blank MachID gets a new id, so a row that is edited later keeps the one it has.
    if (mach.asString().trimmed().isEmpty()) mach.setAsString(Env.newGuid ? Env.newGuid() : QString());
    Field& date = ds.fieldByName(QStringLiteral("JSDate"));
    if (date.isNull() || date.asString().trimmed().isEmpty()) date.setAsDateTime(Env.now ? Env.now() : core::Now());
    // The parts are derived at each post, so they follow a changed date: 2024-03-15 gives year
    // 2024, month 3 and day 15.
    const QDate d = date.asDateTime().date();
    ds.fieldByName(QStringLiteral("JSYear")).setAsInteger(d.year());
    ds.fieldByName(QStringLiteral("JSMonth")).setAsInteger(d.month());
    ds.fieldByName(QStringLiteral("JSDay")).setAsInteger(d.day());
    RequireFieldAs(ds.fieldByName(QStringLiteral("CGComName")), QStringLiteral("往来单位"), QStringLiteral("edtCGComName"));
}

}  // namespace veltrane::contracts
