/*
 * Runs the contract window: a header, its detail lines and its payment terms, edited in a sheet
 * plus a terms panel and saved together. Moving to a contract reloads its lines and terms through
 * ContractInfoAfterScroll. Posting a record runs its beforePost handler, which fills keys and
 * refuses incomplete data, but the change stays in the client dataset until BtnApplyClick sends
 * the deltas of all three datasets in one call. Lines and terms copy their keys from the current
 * header record, so the header has to be read and posted first. ContractSheetWindow adds the terms
 * panel and keeps its height in step with PanelHeight.
 */
#include "contract_sheet.h"

#include "veltrane/framework/grid/dbgrideh.h"

#include "common/contract_common.h"
#include "fundplans/fund_plans.h"
#include "person/contract_person.h"
#include "veltrane/core/helpers/fieldtext.h"
#include "veltrane/core/session/dm.h"
#include "veltrane/core/helpers/errors.h"
#include "veltrane/core/helpers/msgbox.h"
#include "veltrane/core/session/runvars.h"
#include "veltrane/core/session/session.h"
#include "veltrane/core/helpers/sqltext.h"
#include "veltrane/core/mainwindow/windowhelpers.h"
#include "veltrane/framework/sheetforms/bound_sheet_window.h"
#include "veltrane/os/gbk.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QAbstractItemView>
#include <QEvent>
#include <QTabBar>
#include <QVBoxLayout>

namespace veltrane::contracts {

using core::Abort;
using core::QuotedStr;
using dataset::DataSetState;
using dataset::Field;
using framework::ControlKind;
using framework::ControlState;
using framework::SheetBinder;

namespace {

// The same text stands in the filters of ApplyTermFilter and in the grid's list of kinds; if one
// differs, a new advance payment no longer shows on its own tab.
const QString kAdvance = QStringLiteral("预付款");

// Insert counts as editing. Callers pair this with isEmpty because a first record that is not yet
// posted may leave the dataset looking empty.
bool editing(const ClientDataSet& ds) { return ds.state() == DataSetState::Edit || ds.state() == DataSetState::Insert; }

// No value means there is nothing to send, and BtnApplyClick then leaves that table out of the
// save. A pending edit must be posted before the call to be part of the delta.
std::optional<QByteArray> changes(ClientDataSet& ds) {
    if (!ds.active() || ds.changeCount() == 0) return std::nullopt;
    return ds.delta();
}

// The decision rests on the exact window caption, so renaming either caption in the run descriptor
// switches off the template lock and the row filling in BeforeSave.
bool installSubcontract(const QString& caption) {
    return caption == QStringLiteral("安装分包合同") || caption == QStringLiteral("安装分包(新)");
}

// A named cell's number; false when the cell is missing or holds no number.
bool namedNumber(const SheetBinder& b, const QString& name, double* out) {
    int col = 0, row = 0;
    if (!b.LocateName(name, &col, &row)) return false;
    bool ok = false;
    const double v = b.GetNamedCellText(name).trimmed().remove(QLatin1Char(',')).toDouble(&ok);
    if (ok) *out = v;
    return ok;
}

// The executors window run modally over a contract; its rows as they stand when it closes.
std::optional<TFrmContractInfoMD::Persons> runPersonWindow(const framework::AncestorEnvironment& env, const QString& contractId,
                                                           QWidget* owner) {
    if (contractId.isEmpty()) return std::nullopt;
    auto* window = new ContractPersonWindow(std::make_unique<TFrmContractPersonSet>(env, contractId), owner);
    window->setWindowFlag(Qt::Window);
    // The unique_ptr below owns the window. Deletion on close has to be off, or closing would
    // destroy the form before its persons are read and the pointer would delete it again.
    window->setAttribute(Qt::WA_DeleteOnClose, false);
    std::unique_ptr<QWidget> guard(window);
    core::ExecModal(window);
    TFrmContractInfoMD::Persons p;
    auto& form = window->FormAs<TFrmContractPersonSet>();
    form.ChosenPersons(&p.ids, &p.names);
    return p;
}

}  // namespace

// The position of a tab is its meaning: ApplyTermFilter shows the advance payments at 0, the other
// terms at 1 and unfiltered terms beyond, and the term buttons work only at 0 and 1.
QStringList PaymentTermTabs() {
    return {QStringLiteral("--预付款约定条件--"), QStringLiteral("合同进度与付款约定"), QStringLiteral("附件信息"),
            QStringLiteral("变更信息"), QStringLiteral("审批信息")};
}

// ================================================================================================
// TFrmContractInfoMD

TFrmContractInfoMD::TFrmContractInfoMD(const framework::AncestorEnvironment& env) : TFrmAncestorExCellMDEx(env) {
    SetClipboard = [](const QString& text) {
        if (QClipboard* c = QGuiApplication::clipboard()) c->setText(text);
    };
    ContractInfo.setName(QStringLiteral("ContractInfo"));
    ContractInfo.setProviderName(QStringLiteral("DSP_ContractInfoMaster"));
    ContractDetail.setName(QStringLiteral("ContractDetail"));
    ContractDetail.setProviderName(QStringLiteral("DSP_ContractDetail"));
    Doc0016.setName(QStringLiteral("Doc0016"));
    Doc0016.setProviderName(QStringLiteral("DSP_Doc0016"));
    DSMaster = MasterDataSet = MainDataSet = &ContractInfo;
    DetailDataSet = &ContractDetail;
    DataSources.push_back(&Doc0016);

    const ContractRun run = TakeRunDescriptor(*this);
    Caption = run.caption;
    TheType = run.type;
    Val3 = run.val3;
    MasterTable = run.master;
    DetailTable = run.detail;
    // The default names matter beyond loading: ContractInfoBeforePost applies its last group of
    // checks only when the header table is doc001.
    if (MasterTable.isEmpty()) MasterTable = QStringLiteral("doc001");
    if (DetailTable.isEmpty()) DetailTable = QStringLiteral("doc0011");
    Sheet().ShowByName = true;

    using K = ControlKind;
    framework::ControlSet& c = Controls;
    c.setCaption(QStringLiteral("btnOK"), QStringLiteral("执行人员(&W)"));
    // Stays hidden here; TFrmContractInfoInstall shows it once its FormCreate has run.
    c.setVisible(QStringLiteral("btnOK"), false);
    c.add(QStringLiteral("btn1"), K::Button, QStringLiteral("PnlBotton"), QStringLiteral("导入数据")).visible = false;
    c[QStringLiteral("btn1")].onClick = [this] { btn1Click(); };
    c.add(QStringLiteral("N13delrow"), K::MenuItem, QStringLiteral("pmDelDetail"), QStringLiteral("-强制删除行-")).onClick = [this] {
        N13delrowClick();
    };
    // the payment-term panel (shown by the installation contracts)
    c.add(QStringLiteral("pnlHT"), K::Panel, QString()).visible = false;
    c.add(QStringLiteral("tlbHT"), K::ToolBar, QStringLiteral("pnlHT"));
    auto tool = [&](const char* name, const char* caption, std::function<void()> fn) {
        c.add(QString::fromLatin1(name), K::ToolButton, QStringLiteral("tlbHT"), QString::fromUtf8(caption)).onClick = std::move(fn);
    };
    tool("btnHTAdd", "增加", [this] { btnHTAddClick(); });
    tool("btnHTDel", "删除", [this] { btnHTDelClick(); });
    tool("btnAudiHT", "审核", [this] { btnAudiHTClick(); });
    tool("btnHTSave", "保存", [this] { btnHTSaveClick(); });
    ControlState& grid = c.add(QStringLiteral("DBGridEhEx2"), K::Grid, QStringLiteral("pnlHT"));
    grid.dataSet = &Doc0016;
    // the kind and the direction of a term are chosen from their lists
    grid.columns = {{QStringLiteral("Feetype"),
                     QStringLiteral("类别"),
                     {QStringLiteral("预付款"), QStringLiteral("进度款"), QStringLiteral("结算款"), QStringLiteral("质保款")},
                     {}},
                    {QStringLiteral("JSType"), QStringLiteral("收支方向"), {QStringLiteral("收入"), QStringLiteral("支出")}, {}}};

    // These two hooks keep the modal windows replaceable. Their callers test them for null, and
    // FormDestroy clears them.
    RunPersonWindow = [this](const QString& id) { return runPersonWindow(Env, id, Owner); };
    RunImportWindow = [this] { return RunFundPlanImport(Owner, Ctx()); };

    // The sheet's button cells: after the framework's pick steps (connected when the template binds).
    sheet::TCellGA* ga = &Sheet().CellEx();
    QObject::connect(ga, &sheet::TCellGA::OnButtonCellClicked, ga, [this](int col, int row) {
        // The handler is called from a Qt signal, and Qt does not support exceptions passing
        // through its signal delivery, so errors such as a refused post are handled here.
        try {
            CellExButtonCellClicked(col, row);
        } catch (...) {
            core::HandleCurrentException();
        }
    });
}

TFrmContractInfoMD::~TFrmContractInfoMD() = default;

// One flag is enough: if any of the five session settings is on, contract numbers are typed by
// hand whatever the contract type of this window.
bool TFrmContractInfoMD::NumbersTyped() const {
    const core::TGVar& g = Session();
    return g.chklwglht || g.Chkclcgglht || g.Chkzjglht || g.Chkjxglht || g.Chkfbglht;
}

void TFrmContractInfoMD::FormCreate() {
    for (ClientDataSet* ds : {&ContractInfo, &ContractDetail, &Doc0016}) UseConnection(*ds, QStringLiteral("RODSOper"));
    ContractInfo.afterScroll = [this](ClientDataSet& ds) {
        // While controls are disabled the cursor may move many times; skipping those moves avoids
        // a server round trip for lines and terms at each step.
        if (!ds.controlsDisabled()) ContractInfoAfterScroll();
    };
    // A new contract gets its key at once, before it is posted, so that lines and terms can
    // already refer to it.
    ContractInfo.afterInsert = [this](ClientDataSet& ds) {
        Field& id = ds.fieldByName(QStringLiteral("ContractID"));
        if (id.asString().isEmpty()) id.setAsString(Env.newGuid());
    };
    // 1-3
    TFrmAncestorExCellMDEx::FormCreate();
    KeyContractSheet(*this);
    // Assigned after the base FormCreate, so these are the handlers in force whatever the base set
    // up before.
    ContractInfo.beforePost = [this](ClientDataSet& ds) { ContractInfoBeforePost(ds); };
    ContractDetail.beforePost = [this](ClientDataSet& ds) { ContractDetailBeforePost(ds); };
    Doc0016.beforePost = [this](ClientDataSet& ds) { Doc0016BeforePost(ds); };
    // 4, 5
    const QString condition = ContractOpenCondition(Session(), CompanyScope::UserOrCurrent, TheType, false);
    {
        ProgressScope progress(Env);
        OpenQuietly(ContractInfo, QStringLiteral(" select * from ") + MasterTable + QStringLiteral("  where ") + condition);
    }
    // A contract id waiting in the session selects the record to open on. If the loaded rows do
    // not contain it, the failed locate is not treated as an error.
    const QString pending = Session().ContractID;
    if (!pending.isEmpty()) ContractInfo.locate(QStringLiteral("ContractID"), pending);
    ContractInfoAfterScroll();
    // 6
    if (FundPlan()) Controls.setVisible(QStringLiteral("btn1"), true);
}

void TFrmContractInfoMD::FormDestroy() {
    TFrmAncestorExCellMDEx::FormDestroy();
    RunPersonWindow = nullptr;
    RunImportWindow = nullptr;
}

void TFrmContractInfoMD::ContractInfoAfterScroll() {
    SheetBinder& b = Sheet();
    // 1
    if (installSubcontract(Caption)) b.TemplateEditable = false;
    // A header being inserted counts as a contract even while the dataset is still empty, so that
    // its cells are shown as well.
    const bool hasContract = ContractInfo.active() && (!ContractInfo.isEmpty() || editing(ContractInfo));
    // An audited contract locks its lines, whatever rights the user has.
    b.ForceRowsReadOnly = hasContract && ContractInfo.fieldByName(QStringLiteral("IsAudi")).asBoolean();
    // 2
    if (hasContract) b.ShowMasterCells(ContractInfo);
    // 3, 4
    LoadLinesAndTerms(hasContract ? core::CurrentFieldText(ContractInfo, QStringLiteral("ContractID")) : QString());
    // Comes after LoadLinesAndTerms, which has just replaced the rows of ContractDetail. Without a
    // contract the load still runs with an empty key, so the previous contract's rows do not stay
    // on screen.
    b.ShowDetailRows(ContractDetail, framework::kStateBrowse);
}

void TFrmContractInfoMD::LoadLinesAndTerms(const QString& contractId) {
    Controls[QStringLiteral("DBGridEhEx2")].readOnly = !CanEdit;
    const QString lines = QStringLiteral("select * from ") + DetailTable + QStringLiteral("  ") + QStringLiteral(" where  ContractID=") +
                          QuotedStr(contractId) + QStringLiteral(" ") + QStringLiteral(" order by pxno");
    const QString terms = QStringLiteral("select * from doc0016  ") + QStringLiteral(" where  ContractID=") + QuotedStr(contractId) +
                          QStringLiteral(" ") + QStringLiteral(" order by actNum");
    // Both queries travel in one request, and the packets are taken by position: lines first,
    // terms second. Changing the order here means changing the indexes below.
    const std::vector<QByteArray> packets = Ctx().Server().batch(framework::BatchService::Oper,
                                                                 {{ContractDetail.providerName(), lines}, {Doc0016.providerName(), terms}});
    // Checked before either dataset is touched, so a short answer leaves the former lines and
    // terms in place together.
    if (packets.size() < 2) throw core::Error(QStringLiteral("Array index out of bounds (%1).").arg(packets.size()));
    ContractDetail.setCommandText(lines);
    ContractDetail.setData(packets[0]);
    Doc0016.setCommandText(terms);
    Doc0016.setData(packets[1]);
    ShowOnlyFields(Doc0016, {{QStringLiteral("IsAudi"), QStringLiteral("审核")},
                             {QStringLiteral("actNum"), QStringLiteral("顺序")},
                             {QStringLiteral("Feetype"), QStringLiteral("类别")},
                             {QStringLiteral("CostName"), QStringLiteral("费用名称")},
                             {QStringLiteral("tjEndDate"), QStringLiteral("条件日期")},
                             {QStringLiteral("TotalMoney1"), QStringLiteral("参照金额")},
                             {QStringLiteral("DisCount"), QStringLiteral("比例")},
                             {QStringLiteral("TotalMoney"), QStringLiteral("总金额")},
                             {QStringLiteral("decPay"), QStringLiteral("厂商扣款")},
                             {QStringLiteral("JSType"), QStringLiteral("收支方向")},
                             {QStringLiteral("sje"), QStringLiteral("实际金额")}});
    // The new rows must again be narrowed to the kind of term that the open tab shows.
    ApplyTermFilter();
}

void TFrmContractInfoMD::BtnInsertClick() {
    TFrmAncestorExCellMDEx::BtnInsertClick();
    // "合同总金额" is the amount typed for each contract, whatever its lines add up to: a new
    // contract copying the header shown does not take it
    if (Field* amount = ContractInfo.findField(QStringLiteral("TotalMoney")); amount && editing(ContractInfo)) {
        amount->clear();
        Sheet().SetNamedCell(QStringLiteral("M_TotalMoney"), QString());
    }
    // Replaces the key set by afterInsert with one that starts with the record count plus one:
    // when recordCount gives 12, the key is "13" followed by a new GUID.
    if (Field* id = ContractInfo.findField(QStringLiteral("ContractID")))
        id->setAsString(QString::number(ContractInfo.recordCount() + 1) + Env.newGuid());
}

// Prepares and checks the header before it is posted. The sheet's cells are read first, so the
// checks see what was typed; then key and number are filled in, and only after that are repeated
// numbers and empty fields refused. A post from any button passes through here, not just the one
// made while saving.
void TFrmContractInfoMD::ContractInfoBeforePost(ClientDataSet& ds) {
    const core::TGVar& g = Session();
    // 1
    Sheet().ReadMasterCells(ds);
    FillComProjFields(ds);
    // 2
    Field& id = ds.fieldByName(QStringLiteral("ContractID"));
    if (id.asString().isEmpty()) id.setAsString(Env.newGuid());
    // 3
    Field& number = ds.fieldByName(QStringLiteral("ContractNO"));
    // With typed numbers a blank one is accepted until the contract is audited. Otherwise a blank
    // number is drawn from the server, from a sequence named by company and caption, and prefixed
    // with Val3. A number already present is kept, so posting again does not use up another.
    if (NumbersTyped()) {
        Field* audit = ds.findField(QStringLiteral("IsAudi"));
        if (audit && audit->asBoolean()) RequireFieldAs(number, QStringLiteral("合同编号"));
    } else if (number.asString().trimmed().isEmpty()) {
        number.setAsString(Val3 + Ctx().Server().nextNumber(GetComID() + Caption, 3));
    }
    // 4
    if (Field* op = ds.findField(QStringLiteral("OperaterID")); op && op->asString().isEmpty()) op->setAsString(g.UserName);
    StampKeepingKey(ds);
    // 5
    RefuseRepeatedNumber(*this, Ctx().Server(), MasterTable, number.asString(), id.asString());
    // 6, 7
    if (Field* type = ds.findField(QStringLiteral("ContractType"))) type->setAsString(TheType);
    RequireFieldAs(ds.fieldByName(QStringLiteral("ComID")), QStringLiteral("公司"));
    RequireFieldAs(ds.fieldByName(QStringLiteral("ProjID")), QStringLiteral("项目名称"));
    // 8
    if (MasterTable.compare(QStringLiteral("doc001"), Qt::CaseInsensitive) != 0) return;
    // Reached only for headers kept in doc001; other header tables need just the company and the
    // project checked above.
    if (Field* name = ds.findField(QStringLiteral("ContractName"))) RequireFieldAs(*name, QStringLiteral("合同名称"));
    RequireFieldAs(ds.fieldByName(QStringLiteral("CGComID")), QStringLiteral("往来单位"));
    Field& amount = ds.fieldByName(QStringLiteral("TotalMoney"));
    RequireFieldAs(amount, QStringLiteral("合同总金额"));
    RefuseSmallAmount(*this, amount);
    DefaultSignDate(Ctx().Server(), ds);
}

void TFrmContractInfoMD::ContractDetailBeforePost(ClientDataSet& ds) {
    // The keys are copied from the current header at each post, overwriting what the line held.
    // The cursor of ContractInfo must therefore stand on the contract the line belongs to.
    for (const char* name : {"ContractID", "ComID", "ProjID"})
        if (Field* f = ds.findField(QString::fromLatin1(name)))
            f->setAsString(core::CurrentFieldText(ContractInfo, QString::fromLatin1(name)));
    StampRecord(ds);
    RequireFieldAs(ds.fieldByName(QStringLiteral("sName")), QStringLiteral("名称"));
}

void TFrmContractInfoMD::Doc0016BeforePost(ClientDataSet& ds) {
    for (const char* name : {"ContractID", "ContractNO", "ComID", "ProjID"})
        if (Field* f = ds.findField(QString::fromLatin1(name)))
            f->setAsString(core::CurrentFieldText(ContractInfo, QString::fromLatin1(name)));
    Field& ratio = ds.fieldByName(QStringLiteral("DisCount"));
    // A ratio that is set and not zero decides the amount and overwrites a typed one: 0.3 of a
    // reference amount of 100000 gives 30000. With an empty or zero ratio the typed amount stands.
    // This precedes the check for an empty amount, so a computed one satisfies it.
    if (!ratio.isNull() && ratio.asFloat() != 0)
        ds.fieldByName(QStringLiteral("TotalMoney")).setAsFloat(ratio.asFloat() * ds.fieldByName(QStringLiteral("TotalMoney1")).asFloat());
    StampKeepingKey(ds);
    RequireFieldAs(ds.fieldByName(QStringLiteral("CostName")), QStringLiteral("名称"));
    RequireFieldAs(ds.fieldByName(QStringLiteral("tjEndDate")), QStringLiteral("日期"));
    RequireFieldAs(ds.fieldByName(QStringLiteral("actNum")), QStringLiteral("顺序"));
    RequireFieldAs(ds.fieldByName(QStringLiteral("TotalMoney")), QStringLiteral("金额"));
    RequireFieldAs(ds.fieldByName(QStringLiteral("JSType")), QStringLiteral("收支方向"));
}

void TFrmContractInfoMD::StampKeepingKey(ClientDataSet& ds) {
    // The stamp empties ContractID beside an empty ContractNO (bills whose contract was taken
    // off); a contract or term waiting for its typed number keeps its key.
    Field& id = ds.fieldByName(QStringLiteral("ContractID"));
    // Read before stamping, since the field itself may come back empty.
    const QString key = id.asString();
    StampRecord(ds);
    if (id.asString().isEmpty() && !key.isEmpty()) id.setAsString(key);
}

// Only an excess is refused; terms adding up to less than the contract pass. The difference is
// compared in the whole units Cents returns: 100 over still passes, 101 does not. Adding integers
// keeps small rounding errors of many terms from piling up.
bool TFrmContractInfoMD::TermsWithinContract(const ClientDataSet& terms, double contractAmount) {
    ClientDataSet all;
    // The clone has its own cursor, so walking through the terms does not move the record shown in
    // the grid.
    all.cloneCursor(const_cast<ClientDataSet&>(terms));
    long long sum = 0;
    if (Field* amount = all.findField(QStringLiteral("TotalMoney")))
        for (all.first(); !all.eof(); all.next()) sum += Cents(amount->asFloat());
    return sum - Cents(contractAmount) <= 100;
}

void TFrmContractInfoMD::BtnApplyClick() {
    if (!CanSave) return;
    SyncBinder();
    SheetBinder& b = Sheet();
    // 1
    b.SaveTempSheet(b.TempCopyName(QString()));
    // Ends an open cell edit, so that the text still being typed is in the cell before the cells
    // are read.
    b.CellEx().endEdit();
    // 3: without a contract nothing is read or sent
    if (!ContractInfo.active() || (ContractInfo.isEmpty() && !editing(ContractInfo))) {
        WarnMsgTo(QStringLiteral("请输入合同主要数据！"));
        return;
    }
    // 2
    b.ReadMasterCells(ContractInfo);
    // Settles a pending edit before the delta is taken. Posting runs ContractInfoBeforePost, so a
    // refused header stops the save here, before lines, terms or the server are touched.
    ContractInfo.checkBrowseMode();
    const std::optional<QByteArray> master = changes(ContractInfo);
    // 4
    BeforeSave();
    // Must follow BeforeSave: rows typed without a state get one there, and reading stops at the
    // first row that has none.
    b.ReadDetailRows(ContractDetail);
    ContractDetail.checkBrowseMode();
    const std::optional<QByteArray> lines = changes(ContractDetail);
    if (lines) CheckBeforeSave();
    // 5
    if (Doc0016.active()) {
        Doc0016.checkBrowseMode();
        // The filter hides the terms of the other tab; they have to count in the sum against the
        // contract amount.
        Doc0016.setFiltered(false);
        if (!Doc0016.isEmpty() && !TermsWithinContract(Doc0016, ContractInfo.fieldByName(QStringLiteral("TotalMoney")).asFloat())) {
            core::DllMyMsgBoxEx(Owner, 31, 1);
            return;
        }
    }
    const std::optional<QByteArray> terms = changes(Doc0016);
    // 6, 7
    std::vector<framework::SaveItem> items;
    const QString provider = QStringLiteral("DSP_PickData");
    if (master) items.push_back({provider, MasterTable, *master});
    if (lines) items.push_back({provider, DetailTable, *lines});
    if (terms) items.push_back({provider, QStringLiteral("doc0016"), *terms});
    // One call carries the header, lines and terms that changed, in that order. With no changes
    // nothing is sent, yet the reload and the message below still follow.
    if (!items.empty()) Ctx().Server().save(items);
    // 8
    for (ClientDataSet* ds : {&ContractInfo, &ContractDetail, &Doc0016})
        if (ds->active()) ds->mergeChangeLog();
    // 9: the contract again as the server holds it (new lines and terms get their keys)
    const QString id = core::CurrentFieldText(ContractInfo, QStringLiteral("ContractID"));
    OpenQuietly(ContractInfo, ContractInfo.commandText());
    // If the contract is no longer among the reloaded rows, the window goes to the last one rather
    // than staying wherever the reload left the cursor.
    if (!ContractInfo.locate(QStringLiteral("ContractID"), id)) ContractInfo.last();
    ContractInfoAfterScroll();
    b.SetRowState(-1, framework::kStateBrowse);
    // 10, 11
    core::DllMyMsgBoxEx(Owner, 11, 1);
    AfterSave();
}

void TFrmContractInfoMD::AfterSave() {
    if (!ContractInfo.active() || ContractInfo.isEmpty()) return;
    // The notice goes out only when the session has the approval flow switched on; its last
    // argument tells whether the contract is audited, "1" or "0".
    if (!Session().IsFlow) return;
    const bool audited = ContractInfo.fieldByName(QStringLiteral("IsAudi")).asBoolean();
    SendMsgTip(core::CurrentFieldText(ContractInfo, QStringLiteral("ContractID")),
               core::CurrentFieldText(ContractInfo, QStringLiteral("ContractNO")), QString(),
               audited ? QStringLiteral("1") : QStringLiteral("0"));
}

void TFrmContractInfoMD::SetTermsAudited(bool audited) {
    if (!Doc0016.active()) return;
    Doc0016.checkBrowseMode();
    // Taken off so that the terms of both kinds get the mark, not just those on the open tab.
    Doc0016.setFiltered(false);
    SetAllAudited(Doc0016, audited);
}

void TFrmContractInfoMD::btnAudiClick() {
    TFrmAncestorExCellMDEx::btnAudiClick();
    // The terms follow the header: they are marked after the base class has handled the audit, and
    // BtnReAudiClick clears them in the same order.
    SetTermsAudited(true);
}

void TFrmContractInfoMD::BtnReAudiClick() {
    TFrmAncestorExCellMDEx::BtnReAudiClick();
    SetTermsAudited(false);
    Controls.setVisible(QStringLiteral("tlbHT"), true);
}

// Covers both a term still being typed and terms already posted locally but not yet sent.
bool TFrmContractInfoMD::TermsPending() const { return Doc0016.active() && (editing(Doc0016) || Doc0016.changeCount() > 0); }

bool TFrmContractInfoMD::FormCloseQuery() {
    // Asks about terms only when the user may change or add; otherwise, or with no pending terms,
    // the base class decides alone. Any answer other than yes or no keeps the window open.
    if (TermsPending() && (CanEdit || CanAdd)) {
        switch (core::DllMyMsgBoxEx(Owner, 1, 1)) {
            case core::IDYES:
                BtnApplyClick();
                return true;
            case core::IDNO:
                return true;
            default:
                return false;
        }
    }
    return TFrmAncestorExCellMDEx::FormCloseQuery();
}

// After the base class has put the counterparty into the row, fetches that counterparty's totals
// for the company and project and writes them into the row's amount cells. When the query returns
// no row, the cells keep what they had.
void TFrmContractInfoMD::AfterPickRowCounterparty(int row) {
    TFrmAncestorExCellMDEx::AfterPickRowCounterparty(row);
    SheetBinder& b = Sheet();
    const QString cgcomid = b.GetColumnCellText(QStringLiteral("N_CGComID"), row);
    const QString sql = QStringLiteral("exec   GetCGComARAPTotal ") + QuotedStr(GetComID()) + QStringLiteral(", ") +
                        QuotedStr(GetProjID()) + QStringLiteral(", ") + QuotedStr(cgcomid) + QStringLiteral(", 0, 0, '', '',0");
    // the data module's work dataset (the window's own when the program has no data module)
    ClientDataSet* shared = Ctx().SharedData(QStringLiteral("CDSlj"));
    ClientDataSet& lj = shared ? *shared : CDSlj;
    lj.setData(Ctx().Server().sqlPacket(sql));
    if (!lj.active() || lj.isEmpty()) return;
    const double htje = lj.fieldByName(QStringLiteral("htje")).asFloat();
    const double zyf = lj.fieldByName(QStringLiteral("zyf")).asFloat();
    const double zhf = lj.fieldByName(QStringLiteral("zhf")).asFloat();
    sheet::TCellGA& ga = b.CellEx();
    ga.WriteCellByMarker(QStringLiteral("N_htje"), row, htje, 1);
    ga.WriteCellByMarker(QStringLiteral("N_ljjzje"), row, zyf, 1);
    ga.WriteCellByMarker(QStringLiteral("N_ljzfje"), row, zhf, 1);
    // The open amount is the difference and the share is the quotient: zyf 80000 and zhf 50000
    // give 30000 and 0.625. The share is skipped when zyf is not positive, which also avoids
    // dividing by zero.
    ga.WriteCellByMarker(QStringLiteral("N_ljqkje"), row, zyf - zhf, 1);
    if (zyf > 0) ga.WriteCellByMarker(QStringLiteral("N_sjfkbl"), row, zhf / zyf, 1);
    ga.recalculate(b.ActiveSheet);
}

bool TFrmContractInfoMD::PickMaterial() { return Sheet().PickDirectoryMaterials(); }

void TFrmContractInfoMD::btnOKClick() {
    const QString id = core::CurrentFieldText(ContractInfo, QStringLiteral("ContractID"));
    if (id.isEmpty() || !RunPersonWindow) return;
    const std::optional<Persons> p = RunPersonWindow(id);
    if (!p || p->ids.isEmpty()) return;
    // The zero column says that no cell was clicked, so ShowPersons puts the names into M_ProjMgr.
    ShowPersons(*p, 0, 0);
}

void TFrmContractInfoMD::ShowPersons(const Persons& p, int cellCol, int cellRow) {
    SheetBinder& b = Sheet();
    QString ids, names;
    // A semicolon follows each entry, the last one included: two ids become "a;b;".
    for (const QString& i : p.ids) ids += i + QLatin1Char(';');
    for (const QString& n : p.names) names += n + QLatin1Char(';');
    b.SetNamedCell(QStringLiteral("M_WBUserID"), ids);
    if (cellCol > 0) {
        b.CellEx().setCellString(cellCol, cellRow, b.ActiveSheet, names);
        // A write from code has to be marked as a change of the row, or saving would not know that
        // the row differs.
        b.MarkRowChanged(cellRow);
    } else {
        b.SetNamedCell(QStringLiteral("M_ProjMgr"), names);
    }
    // The cells alone do not change the dataset; the edit state gives the next save a pending
    // header to deal with.
    if (!editing(ContractInfo)) ContractInfo.edit();
}

void TFrmContractInfoMD::CellExButtonCellClicked(int col, int row) {
    SheetBinder& b = Sheet();
    sheet::TCellGA& ga = b.CellEx();
    // Read once at the start, because the pick steps below may change the cell before the text is
    // tested again.
    const QString text = ga.getCellString(col, row, b.ActiveSheet);
    // 1
    if (!text.isEmpty() && SetClipboard) SetClipboard(text);
    // 2
    b.LocateRecordEnd();
    // Acts only inside the shown detail rows and only in the N_SubProjName column; the test on col
    // keeps a column number of zero from matching a name that is not in the template.
    if (row > b.FieldRow && row <= b.LastRecordRow && b.NameColumn(QStringLiteral("N_SubProjName")) == col && col > 0) {
        if (Session().IsAZ) PickSubProjItems();
        else b.PickResourcesAsSubProj();
    }
    // 3
    if (text.contains(QStringLiteral("维保员工")) || ga.getCellNote(col, row, b.ActiveSheet).contains(QStringLiteral("维保员工"))) {
        b.ReadMasterCells(ContractInfo);
        // The header is posted before the persons window opens, so the checks of
        // ContractInfoBeforePost have run and the contract has its key. A refused post means the
        // window does not open.
        ContractInfo.post();
        const QString id = core::CurrentFieldText(ContractInfo, QStringLiteral("ContractID"));
        if (id.isEmpty() || !RunPersonWindow) return;
        const std::optional<Persons> p = RunPersonWindow(id);
        if (!p || p->ids.isEmpty()) return;
        ShowPersons(*p, col, row);
    }
}

void TFrmContractInfoMD::N13delrowClick() {
    SheetBinder& b = Sheet();
    // The binder deletes at its own CurrentRow, which is first brought to the cell the user stands
    // on.
    b.CurrentRow = b.CellEx().currentRow();
    b.DeleteDetailRow(DetailTable);
}

void TFrmContractInfoMD::btn1Click() {
    SheetBinder& b = Sheet();
    b.CellEx().endEdit();
    // Takes over the header as typed so far, since posting the imported lines copies company and
    // project from it.
    if (ContractInfo.active() && (!ContractInfo.isEmpty() || editing(ContractInfo))) b.ReadMasterCells(ContractInfo);
    if (!RunImportWindow) return;
    const std::optional<QByteArray> rows = RunImportWindow();
    if (!rows) return;
    ClientDataSet source;
    source.setData(*rows);
    // Drops a half-entered line so that the appends below start from a settled dataset.
    ContractDetail.cancel();
    // line field <- import field; numbers where the line holds amounts
    static const struct {
        const char* line;
        const char* from;
    } map[] = {{"CGComID", "SubProjID"}, {"CGComName", "SubProjName"},
               {"sName", "SubProjName"}, {"zjxz", "StandardNO"},
               {"SMemo", "SubProjUnit"}, {"htje", "BudMoney"},
               {"ljjzje", "rgdj"},       {"ljqkje", "cldj"},
               {"sjfkbl", "jxdj"},       {"qkje", "zhdj"},
               {"jhzfje", "rg"},         {"ljzfje", "cl"},
               {"zfdate", "fksj"},       {"audije", "jx"}};
    // Remembers how many lines existed, to tell stored lines from imported ones when the row
    // states are set below.
    const int before = ContractDetail.recordCount();
    for (source.first(); !source.eof(); source.next()) {
        ContractDetail.append();
        for (const auto& m : map) {
            Field* to = ContractDetail.findField(QString::fromLatin1(m.line));
            Field* from = source.findField(QString::fromLatin1(m.from));
            // A field missing on either side, or null in the source, is passed over, so the line
            // keeps whatever append gave it.
            if (!to || !from || from->isNull()) continue;
            if (from->asString().trimmed().isEmpty()) continue;  // a date only when given
            to->setValue(from->value());
        }
        // Posting runs ContractDetailBeforePost, which adds the contract keys and demands a name.
        // sName comes from SubProjName, so an imported row without that value is refused.
        ContractDetail.post();
    }
    // The stored lines stay as they are; only the imported ones are new (showing every line as
    // new would store the stored ones a second time).
    b.ShowDetailRowsByName(ContractDetail, framework::kStateBrowse);
    // Row n of the dataset sits n rows below FieldRow. With 10 lines before and 3 imported, rows
    // 11 to 13 are marked as new.
    for (int n = before + 1; n <= ContractDetail.recordCount(); ++n) b.SetRowState(b.FieldRow + n, framework::kStateInsert);
}

// ---- the payment-term panel ----

void TFrmContractInfoMD::ApplyTermFilter() {
    if (!Doc0016.active()) return;
    // the advance payments, the other terms, or all of them
    if (PaymentTab <= 1) Doc0016.setFilter(PaymentTab == 0 ? QStringLiteral("Feetype='预付款'") : QStringLiteral("Feetype<>'预付款'"));
    Doc0016.setFiltered(PaymentTab <= 1);
}

void TFrmContractInfoMD::btnHTAddClick() {
    SheetBinder& b = Sheet();
    b.ReadMasterCells(ContractInfo);
    // The contract is posted before the term is added because Doc0016BeforePost copies its id,
    // number, company and project into the term.
    ContractInfo.post();
    Doc0016.append();
    Doc0016.fieldByName(QStringLiteral("actNum")).setAsInteger(1);
    Doc0016.fieldByName(QStringLiteral("CostID")).setAsString(QStringLiteral("005"));
    double amount = 0, amount2 = 0;
    if (PaymentTab == 0) {
        Doc0016.fieldByName(QStringLiteral("CostName")).setAsString(QStringLiteral("进场费"));
        Doc0016.fieldByName(QStringLiteral("Feetype")).setAsString(kAdvance);
        // An advance payment takes M_YFK both as its amount and as its reference amount. If the
        // cell is missing or holds no number, a warning appears and the new term stays open with
        // empty amounts.
        if (namedNumber(b, QStringLiteral("M_YFK"), &amount)) {
            Doc0016.fieldByName(QStringLiteral("TotalMoney")).setAsFloat(amount);
            Doc0016.fieldByName(QStringLiteral("TotalMoney1")).setAsFloat(amount);
        } else {
            WarnMsgTo(QStringLiteral("表单中未定义预付款M_YFK，无法获取数据！"));
        }
    } else {
        Doc0016.fieldByName(QStringLiteral("CostName")).setAsString(QStringLiteral("劳务费"));
        Doc0016.fieldByName(QStringLiteral("Feetype")).setAsString(QStringLiteral("进度款"));
        // Both cells must hold numbers, otherwise neither amount is filled in. M_TotalMoney
        // becomes the reference amount and M_TotalMoney2 the amount of the term.
        if (namedNumber(b, QStringLiteral("M_TotalMoney"), &amount) && namedNumber(b, QStringLiteral("M_TotalMoney2"), &amount2)) {
            Doc0016.fieldByName(QStringLiteral("TotalMoney1")).setAsFloat(amount);
            Doc0016.fieldByName(QStringLiteral("TotalMoney")).setAsFloat(amount2);
        } else {
            WarnMsgTo(QStringLiteral("表单中未定义总金额M_TotalMoney，无法获取数据！"));
        }
    }
    const QString begin = b.GetNamedCellText(QStringLiteral("M_BeginTime"));
    if (!begin.isEmpty()) Doc0016.fieldByName(QStringLiteral("tjEndDate")).setAsString(begin);
    Doc0016.fieldByName(QStringLiteral("JSType")).setAsString(b.GetNamedCellText(QStringLiteral("M_JSType")));
    const QString cost = b.GetNamedCellText(QStringLiteral("M_CostName"));
    // A cost name on the sheet replaces the default name set above; an empty cell leaves the
    // default.
    if (!cost.isEmpty()) Doc0016.fieldByName(QStringLiteral("CostName")).setAsString(cost);
}

void TFrmContractInfoMD::btnHTDelClick() {
    if (PaymentTab > 1 || !Doc0016.active() || (Doc0016.isEmpty() && !editing(Doc0016))) return;
    // A term still being inserted is not a stored record yet, so it is cancelled rather than
    // deleted. Deleting a posted term is local as well, and reaches the server with the next save.
    if (Doc0016.state() == DataSetState::Insert) {
        Doc0016.cancel();
        return;
    }
    Doc0016.deleteRecord();
}

// Marks just the current term, unlike SetTermsAudited. The post runs the checks of
// Doc0016BeforePost, so an incomplete term is refused.
void TFrmContractInfoMD::btnAudiHTClick() {
    if (PaymentTab > 1 || !Doc0016.active() || (Doc0016.isEmpty() && !editing(Doc0016))) return;
    if (!editing(Doc0016)) Doc0016.edit();
    Doc0016.fieldByName(QStringLiteral("IsAudi")).setAsBoolean(true);
    Doc0016.post();
}

void TFrmContractInfoMD::btnHTSaveClick() {
    if (PaymentTab > 1 || !Doc0016.active()) return;
    // Posts into the client dataset only; BtnApplyClick is what sends the terms to the server.
    if (editing(Doc0016)) Doc0016.post();
}

void TFrmContractInfoMD::DBGridEhEx1EditButtonClick() {
    if (!Env.pick || !Doc0016.active()) return;
    const auto picked = Env.pick(QStringLiteral("TfrmFinanceLogic"), {QStringLiteral("CostID"), QStringLiteral("CostName")});
    // Cleared before the result is looked at, so a cancelled pick does not leave the session's
    // cost kind behind for a later window.
    Session().CostKind.clear();
    if (!picked) return;
    if (!editing(Doc0016)) Doc0016.edit();
    Doc0016.fieldByName(QStringLiteral("CostID")).setAsString(picked->value(0));
    Doc0016.fieldByName(QStringLiteral("CostName")).setAsString(picked->value(1));
}

// A term still being edited is posted, and the tab change is then refused once. The next attempt
// finds nothing in edit and goes through.
bool TFrmContractInfoMD::pgcHTChanging() {
    if (Doc0016.active() && editing(Doc0016)) {
        Doc0016.post();
        return false;
    }
    return true;
}

void TFrmContractInfoMD::pgcHTChange(int tab) {
    if (!pgcHTChanging()) return;
    PaymentTab = tab;
    // The panel takes half the window while its tabs are in use. The caller has to refresh
    // WindowHeight first, or the half is taken from an old height.
    PanelHeight = WindowHeight / 2;
    ApplyTermFilter();
}

void TFrmContractInfoMD::pgcHTEnter() { PanelHeight = WindowHeight / 2; }

void TFrmContractInfoMD::CellExEnter() { PanelHeight = 136; }

// ================================================================================================
// TFrmContractInfoInstall

TFrmContractInfoInstall::TFrmContractInfoInstall(const framework::AncestorEnvironment& env) : TFrmContractInfoMD(env) {}

void TFrmContractInfoInstall::FormCreate() {
    TFrmContractInfoMD::FormCreate();
    // Shown after the base FormCreate, since the base constructor creates both the panel and the
    // button hidden.
    Controls.setVisible(QStringLiteral("pnlHT"), true);
    Controls.setVisible(QStringLiteral("btnOK"), true);
}

void TFrmContractInfoInstall::BeforeSave() {
    if (!installSubcontract(Caption)) return;
    SheetBinder& b = Sheet();
    b.LocateRecordEnd();
    sheet::TCellGA& ga = b.CellEx();
    // (a cell the template's formula fills, such as an amount of 0.00, was not typed)
    auto typed = [&](int row) {
        // Starts at column 3 because column 2 holds the row state, which must not count as typed
        // content.
        for (int col = 3; col <= b.FieldEndCol; ++col)
            if (!ga.model().hasFormula(col, row, b.ActiveSheet) && !ga.getCellString(col, row, b.ActiveSheet).trimmed().isEmpty())
                return true;
        return false;
    };
    // Finds the last typed row, so that blank rows after it keep no state and still end the
    // reading. With rows 1, 2 and 4 typed and 3 and 5 blank, rows 1, 2 and 4 become new, row 3 is
    // marked as merely shown, and row 5 is left alone.
    int last = 0;
    for (int row = b.FieldRow + 1; row <= b.LastRecordRow && b.FieldRow > 0; ++row)
        if (typed(row)) last = row;
    // Rows typed without a state become new lines. Empty rows in between are passed over (reading
    // the rows stops at the first row without a state; an empty line would be refused).
    for (int row = b.FieldRow + 1; row <= last; ++row)
        if (b.RowState(row).isEmpty())
            ga.setCellString(2, row, b.ActiveSheet, typed(row) ? framework::kStateInsert : framework::kStateBrowse);
}

// ================================================================================================
// ContractSheetWindow

ContractSheetWindow::ContractSheetWindow(std::unique_ptr<TFrmContractInfoMD> form, QWidget* parent)
    : SheetFormWindow(std::move(form), parent) {
    // the payment-term panel below the sheet (the sheet window is built by now)
    QWidget* panel = Widget(QStringLiteral("pnlHT"));
    if (!panel) {
        auto* box = new QWidget(this);
        auto* col = new QVBoxLayout(box);
        col->setContentsMargins(0, 0, 0, 0);
        tabs_ = new QTabBar(box);
        tabs_->setObjectName(QStringLiteral("pgcHT"));
        for (const QString& t : PaymentTermTabs()) tabs_->addTab(t);
        col->addWidget(tabs_);
        QWidget* inner = BuildPanel(QStringLiteral("pnlHT"), box);
        col->addWidget(inner, 1);
        // Registered under its own name because applyPanelHeight looks the box up through Widget.
        widgets_[QStringLiteral("pnlHTBox")] = box;
        // The sheet may lie in a nested layout, so the layouts are searched for the one that holds
        // it, and the panel goes directly below the sheet.
        for (QVBoxLayout* l : findChildren<QVBoxLayout*>()) {
            const int at = l->indexOf(SheetPart());
            if (at >= 0) {
                l->insertWidget(at + 1, box);
                break;
            }
        }
        connect(tabs_, &QTabBar::currentChanged, this, [this](int tab) {
            Run([&] {
                TFrmContractInfoMD& f = Contract();
                f.WindowHeight = height();
                f.pgcHTChange(tab);
                // When the form refused the change, the tab bar is set back to match it. This
                // fires the signal again, but the term is posted by then, so the second pass goes
                // through with the old tab.
                if (f.PaymentTab != tab) tabs_->setCurrentIndex(f.PaymentTab);
            });
            applyPanelHeight();
        });
        box->setVisible(Contract().Controls.visible(QStringLiteral("pnlHT")));
        // the amounts and the supplier deductions are summed under their columns
        if (auto* terms = qobject_cast<framework::TDBGridEhEx*>(Widget(QStringLiteral("DBGridEhEx2")))) {
            terms->setFooterRowCount(1);
            terms->setColumnFooter(QStringLiteral("TotalMoney"), {framework::FooterValueType::Sum, QString()});
            terms->setColumnFooter(QStringLiteral("decPay"), {framework::FooterValueType::Sum, QString()});
        }
        if (QWidget* grid = Widget(QStringLiteral("DBGridEhEx2")))
            if (auto* view = qobject_cast<QAbstractItemView*>(grid)) {
                connect(view, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& at) {
                    if (at.isValid() && Contract().Doc0016.findField(QStringLiteral("CostName")) &&
                        at.column() == Contract().Doc0016.fieldByName(QStringLiteral("CostName")).index())
                        Run([this] { Contract().DBGridEhEx1EditButtonClick(); });
                });
            }
        WidenGrids(this);
        applyPanelHeight();
        // The tab bar and the sheet are both watched, so that eventFilter can tell which of the
        // two the user has turned to.
        tabs_->installEventFilter(this);
        if (SheetPart() && SheetPart()->Sheet()) SheetPart()->Sheet()->installEventFilter(this);
    }
}

bool ContractSheetWindow::eventFilter(QObject* watched, QEvent* e) {
    // A click or focus on the tab bar enlarges the terms panel, and one on anything else watched
    // shrinks it to leave room for the sheet. The event is then passed on, so the widget still
    // handles it.
    if (e->type() == QEvent::MouseButtonPress || e->type() == QEvent::FocusIn) {
        TFrmContractInfoMD& f = Contract();
        f.WindowHeight = height();
        if (watched == tabs_) f.pgcHTEnter();
        else f.CellExEnter();
        applyPanelHeight();
    }
    return SheetFormWindow::eventFilter(watched, e);
}

void ContractSheetWindow::BuildBody(QVBoxLayout* body) { SheetFormWindow::BuildBody(body); }

void ContractSheetWindow::resizeEvent(QResizeEvent* e) {
    SheetFormWindow::resizeEvent(e);
    // Only the window height is renewed here. PanelHeight keeps its value, so the panel takes half
    // of the new height when its tabs are next used.
    Contract().WindowHeight = height();
    applyPanelHeight();
}

void ContractSheetWindow::applyPanelHeight() {
    // The height does not fall below 120, even when PanelHeight is smaller. A resize may arrive
    // before the box exists, and then nothing is done.
    if (QWidget* box = Widget(QStringLiteral("pnlHTBox"))) box->setFixedHeight(std::max(Contract().PanelHeight, 120));
}

}  // namespace veltrane::contracts
