/*
 * Keeps a material purchase contract and its lines in step with one sheet, and holds the lines to
 * their budget on posting. Scrolling to a contract reloads its lines and redraws the sheet; the
 * before-post handlers fill keys, apply defaults and stop the save when a rule is broken. After a
 * save the project's plan quantities are recalculated from the contract lines. The session's
 * control mode (IsAZ) selects the template, the picker's filter and the budget checks, so it has
 * to be settled before the form is constructed.
 */
#include "contract_stock.h"

#include "common/contract_common.h"
#include "stock/budget_check.h"
#include "veltrane/core/helpers/errors.h"
#include "veltrane/core/helpers/fieldtext.h"
#include "veltrane/core/session/runvars.h"
#include "veltrane/core/session/session.h"
#include "veltrane/core/helpers/sqltext.h"
#include "veltrane/framework/picks/pickdlg.h"
#include "veltrane/os/gbk.h"

namespace veltrane::contracts {

using core::Abort;
using core::QuotedStr;
using dataset::Field;
using framework::SheetBinder;

namespace {
const QString kType = QStringLiteral("材料采购合同");
}

TFrmContractStockInfo::TFrmContractStockInfo(const framework::AncestorEnvironment& env) : TFrmAncestorExCellMDEx(env) {
    ContractInfo.setName(QStringLiteral("ContractInfo"));
    ContractInfo.setProviderName(QStringLiteral("DSP_ContractInfoMaster"));
    ContractDetail.setName(QStringLiteral("ContractDetail"));
    ContractDetail.setProviderName(QStringLiteral("DSP_ContractDetail"));
    DSMaster = MasterDataSet = MainDataSet = &ContractInfo;
    DetailDataSet = &ContractDetail;
    SetRunVars(RunDescriptor());
    Caption = kType;
    const bool control = Session().IsAZ;
    SetTemplateFile(control ? QStringLiteral("HT材料采购合同表A.cll") : QStringLiteral("HT材料采购合同表.cll"));
    Sheet().AuditFieldNames[0] = QStringLiteral("IsAudi");
    Sheet().AuditFieldNames[1] = QStringLiteral("IsAudi1");
    Sheet().ShowByName = true;
    framework::ControlState& price = Controls.add(QStringLiteral("chkKZPrice"), framework::ControlKind::Check, QStringLiteral("PnlBotton"),
                                                  QStringLiteral("是否控制价格"));
    price.enabled = false;
    price.visible = control;
    // The box shows the opposite of chkkzj: floating prices leave it unticked. It is disabled
    // because it only displays the parameter; the check on posting reads chkkzj itself.
    price.checked = !Session().chkkzj;
    Controls.setChecked(QStringLiteral("ChkBoxCopy"), false);
    // The button cells pick materials of resource type 2 (before the framework's pick steps).
    sheet::TCellGA* ga = &Sheet().CellEx();
    QObject::connect(ga, &sheet::TCellGA::OnButtonCellClicked, ga, [this](int, int) {
        Store().SetTypeCode(QStringLiteral("2"));
        PreparePicker(true);
    });
}

TFrmContractStockInfo::~TFrmContractStockInfo() = default;

// Switching off restores an empty condition and mode 0, so the audited-only filter does not stay
// on the picker after this form is gone. A window of another class is left alone.
void TFrmContractStockInfo::PreparePicker(bool on) {
    framework::PickWindow* w = Ctx().PickWindows().Open(QStringLiteral("TFrmPickCtlMaterial"));
    if (auto* pick = dynamic_cast<framework::TFrmPickCtlMaterial*>(w)) {
        pick->ExtraWhere = on ? kAuditedControls : QString();
        pick->QueryMode = on ? 1 : 0;
    }
}

void TFrmContractStockInfo::FormCreate() {
    for (ClientDataSet* ds : {&ContractInfo, &ContractDetail}) UseConnection(*ds, QStringLiteral("RODSOper"));
    // Scrolling while the dataset's controls are disabled does not reload the lines, so code that
    // walks the contracts that way causes no detail query per step.
    ContractInfo.afterScroll = [this](ClientDataSet& ds) {
        if (!ds.controlsDisabled()) ContractInfoAfterScroll();
    };
    TFrmAncestorExCellMDEx::FormCreate();
    KeyContractSheet(*this);
    ContractInfo.beforePost = [this](ClientDataSet& ds) { ContractInfoBeforePost(ds); };
    ContractDetail.beforePost = [this](ClientDataSet& ds) { ContractDetailBeforePost(ds); };
    if (Session().IsAZ) PreparePicker(true);
    const QString condition = ContractOpenCondition(Session(), CompanyScope::UserOnly, kType, true);
    OpenQuietly(ContractInfo,
                QStringLiteral("select * from ") + QStringLiteral("Doc001") + QStringLiteral(" ") + QStringLiteral(" where ") + condition);
    const QString pending = Session().ContractID;
    if (!pending.isEmpty()) ContractInfo.locate(QStringLiteral("ContractID"), pending);
    // Called outright because the sheet must be filled even when there is no pending contract to
    // locate.
    ContractInfoAfterScroll();
}

void TFrmContractStockInfo::FormDestroy() {
    TFrmAncestorExCellMDEx::FormDestroy();
    // a window given no pick windows has none to reset
    if (Ctx().HasPickWindow(QStringLiteral("TFrmPickCtlMaterial"))) PreparePicker(false);
}

// Shows the current contract: header cells first, then its lines, then the column rights. Without
// a contract the id is empty, and the detail query asks for ContractID=''. UnlockExtraColumns
// comes last because it works on the range of rows that ShowDetailRows has just filled.
void TFrmContractStockInfo::ContractInfoAfterScroll() {
    SheetBinder& b = Sheet();
    const bool hasContract = ContractInfo.active() && !ContractInfo.isEmpty();
    b.ForceRowsReadOnly = hasContract && ContractInfo.fieldByName(QStringLiteral("IsAudi")).asBoolean();
    if (hasContract) b.ShowMasterCells(ContractInfo);
    const QString id = hasContract ? ContractInfo.fieldByName(QStringLiteral("ContractID")).asString() : QString();
    OpenSql(ContractDetail, QStringLiteral("select * from ") + QStringLiteral("Doc0011") + QStringLiteral(" ") +
                                QStringLiteral(" where  ContractID=") + QuotedStr(id));
    b.ShowDetailRows(ContractDetail, framework::kStateBrowse);
    UnlockExtraColumns();
}

// Only N_OtherExp is found by name; the other columns are taken by position. If it is column 12,
// columns 12 and 13 follow CanEdit and column 14, the approval, follows CanAudit. CellExChangeCell
// counts on the same layout, so a template change must keep these columns together.
void TFrmContractStockInfo::UnlockExtraColumns() {
    SheetBinder& b = Sheet();
    const int col = b.NameColumn(QStringLiteral("N_OtherExp"));
    if (col <= 0) return;
    b.LocateRecordEnd();
    // Without record rows below the field row there is no range to set.
    if (b.FieldRow <= 0 || b.LastRecordRow <= b.FieldRow) return;
    // The additional quantity is changed only by users who may change contracts; its approval
    // only by auditors.
    b.SetRangeReadOnly(col, b.FieldRow + 1, col + 1, b.LastRecordRow, !CanEdit);
    b.SetRangeReadOnly(col + 2, b.FieldRow + 1, col + 2, b.LastRecordRow, !CanAudit);
}

// Reads the header cells into the record before anything is checked, so the rules see what the
// user typed. The id is settled before RefuseRepeatedNumber, which is given it along with the
// number to tell this contract from others.
void TFrmContractStockInfo::ContractInfoBeforePost(ClientDataSet& ds) {
    SheetBinder& b = Sheet();
    b.ReadMasterCells(ds);
    FillComProjFields(ds);
    Field& id = ds.fieldByName(QStringLiteral("ContractID"));
    if (id.asString().isEmpty()) id.setAsString(Env.newGuid());
    Field& number = ds.fieldByName(QStringLiteral("ContractNO"));
    // The counter's key joins the company id and the caption, so changing Caption would move the
    // numbering to another counter.
    if (number.asString().trimmed().isEmpty())
        number.setAsString(QStringLiteral("CLHT") + Ctx().Server().nextNumber(GetComID() + Caption, 3));
    // a number copied with the header ("复制表头表尾") or typed is one contract's only
    RefuseRepeatedNumber(*this, Ctx().Server(), QStringLiteral("Doc001"), number.asString(), id.asString());
    // Filled only while empty, so a later save by someone else keeps the first operator.
    if (Field* op = ds.findField(QStringLiteral("OperaterID")); op && op->asString().isEmpty()) op->setAsString(Session().UserName);
    StampRecord(ds);
    ds.fieldByName(QStringLiteral("ContractType")).setAsString(kType);
    RequireFieldAs(ds.fieldByName(QStringLiteral("ProjID")), QStringLiteral("项目名称"));
    RequireFieldAs(ds.fieldByName(QStringLiteral("ContractName")), QStringLiteral("合同名称"));
    RequireFieldAs(ds.fieldByName(QStringLiteral("CGComID")), QStringLiteral("往来单位"));
    Field& amount = ds.fieldByName(QStringLiteral("TotalMoney"));
    RequireFieldAs(amount, QStringLiteral("合同总金额"));
    RefuseSmallAmount(*this, amount);
    // The default has to come before the requirement below; the other way round, a blank date
    // would be refused before it could be filled.
    DefaultSignDate(Ctx().Server(), ds);
    RequireFieldAs(ds.fieldByName(QStringLiteral("SignDate")), QStringLiteral("合同签订日期"));
}

void TFrmContractStockInfo::ContractDetailBeforePost(ClientDataSet& ds) {
    // Each line carries its header's keys. PlanUpdateSql sums lines by ComID and ProjID, so a line
    // with other values would be missing from its project's totals.
    for (const char* name : {"ContractID", "ComID", "ProjID"})
        ds.fieldByName(QString::fromLatin1(name)).setAsString(core::CurrentFieldText(ContractInfo, QString::fromLatin1(name)));
    RequireFieldAs(ds.fieldByName(QStringLiteral("sName")), QStringLiteral("材料名称"));
    RequireFieldAs(ds.fieldByName(QStringLiteral("Price")), QStringLiteral("单价"));
    RequireFieldAs(ds.fieldByName(QStringLiteral("Total")), QStringLiteral("数量"));
    Field& approved = ds.fieldByName(QStringLiteral("IsAudi1"));
    // Folds an approved additional quantity into the line: Total 100 with OtherExp 20 becomes
    // Total 120, OtherExp 0, approval off. Clearing both keeps the next post from adding the 20
    // again. This comes before the control checks so that they judge 120, not 100.
    if (approved.asBoolean()) {
        Field& total = ds.fieldByName(QStringLiteral("Total"));
        Field& extra = ds.fieldByName(QStringLiteral("OtherExp"));
        total.setAsFloat(total.asFloat() + extra.asFloat());
        extra.setAsFloat(0);
        approved.setAsBoolean(false);
    }
    if (Session().IsAZ) {
        // First the control quantity stored on the line itself, where 0 means no limit; the budget
        // list is asked only if that passes.
        const double kzl = ds.fieldByName(QStringLiteral("kzl")).asFloat();
        if (kzl > 0 && kzl < ds.fieldByName(QStringLiteral("Total")).asFloat()) {
            WarnMsgTo(QStringLiteral("合同量不能大于控制量！"));
            Abort();
        }
        const BudgetLine line{core::FieldText(ds, QStringLiteral("sID")), core::FieldText(ds, QStringLiteral("sName")),
                              core::FieldText(ds, QStringLiteral("TheType")), ds.fieldByName(QStringLiteral("Total")).asFloat(),
                              ds.fieldByName(QStringLiteral("Price")).asFloat()};
        // The list is requested for each posted line, so the check goes by what the pick data
        // returns then, not by the figures copied when the material was picked.
        const QString refusal = BudgetRefusal(line, BudgetControls(Ctx()), Session().chkkzj);
        if (!refusal.isEmpty()) {
            WarnMsgTo(refusal);
            Abort();
        }
    }
    StampRecord(ds);
}

void TFrmContractStockInfo::CellExChangeCell(int col, int row) {
    // Lines are keyed by the server's AID: a new row keeps an empty key (no GUID in column 1).
    framework::TFrmAncestorExCell::CellExChangeCell(col, row);
    SheetBinder& b = Sheet();
    const int extra = b.NameColumn(QStringLiteral("N_OtherExp"));
    b.LocateRecordEnd();
    // Changing the additional quantity withdraws its approval, two columns to the right, so a
    // figure approved earlier cannot be raised and still be folded in.
    if (extra > 0 && col == extra && row > b.FieldRow && row <= b.LastRecordRow) b.CellEx().setCellDouble(extra + 2, row, b.ActiveSheet, 0);
}

// Copies the picked material's limits into three neighbouring columns starting at N_KZL: with kzl
// 50 and cgxj 3.2 the cells become 50, 50 and 3.2. Outside control mode this needs chkclglht.
void TFrmContractStockInfo::AfterPickMaterial(int& row) {
    TFrmAncestorExCellMDEx::AfterPickMaterial(row);
    const core::TGVar& g = Session();
    if (!g.IsAZ && !g.chkclglht) return;
    SheetBinder& b = Sheet();
    const int col = b.NameColumn(QStringLiteral("N_KZL"));
    if (col <= 0) return;
    framework::PickWindow* w = Ctx().PickWindows().Open(QStringLiteral("TFrmPickCtlMaterial"));
    // The values come from the current row of the picker's dataset. Without a window or an open,
    // filled dataset the cells stay as they are.
    ClientDataSet* picked = w ? w->DataSet() : nullptr;
    if (!picked || !picked->active() || picked->isEmpty()) return;
    const double kzl = picked->fieldByName(QStringLiteral("kzl")).asFloat();
    sheet::TCellGA& ga = b.CellEx();
    ga.setCellDouble(col, row, b.ActiveSheet, kzl);
    ga.setCellDouble(col + 1, row, b.ActiveSheet, kzl);
    ga.setCellDouble(col + 2, row, b.ActiveSheet, picked->fieldByName(QStringLiteral("cgxj")).asFloat());
}

// Sums the contracted quantity per material over the whole project, not just this contract: lines
// of 30 and 20 for one material in two contracts give kzl 50. The last condition leaves rows that
// already agree untouched.
QString TFrmContractStockInfo::PlanUpdateSql() const {
    const QString c = QuotedStr(GetComID()), p = QuotedStr(GetProjID());
    return QStringLiteral("update plan002 set kzl=b.kzl from plan002 a,(select  sid,sum(total) as kzl from doc0011 where comid=") + c +
           QStringLiteral(" and projid=") + p + QStringLiteral(" group by  sid) b where a.materialid=b.sid and a.comid=") + c +
           QStringLiteral(" and a.projid=") + p + QStringLiteral(" and a.kzl<>b.kzl");
}

void TFrmContractStockInfo::AfterSave() {
    // Only the message needs a current contract. The plan update below runs even when the list is
    // empty, since it covers the project.
    if (ContractInfo.active() && !ContractInfo.isEmpty()) {
        const bool audited = ContractInfo.fieldByName(QStringLiteral("IsAudi")).asBoolean();
        SendMsgTip(core::CurrentFieldText(ContractInfo, QStringLiteral("ContractID")),
                   core::CurrentFieldText(ContractInfo, QStringLiteral("ContractNO")), QString(),
                   audited ? QStringLiteral("1") : QStringLiteral("0"));
    }
    // The contract is saved by now: a failing plan update is reported and keeps it so.
    try {
        Ctx().Server().exec(PlanUpdateSql());
    } catch (const core::SilentAbort&) {
    } catch (...) {
        core::HandleCurrentException();
    }
}

void TFrmContractStockInfo::BtnApplyClick() {
    TFrmAncestorExCellMDEx::BtnApplyClick();
    // New lines get their keys from the server: show the lines as it holds them.
    if (LastSave == SaveResult::Saved) ContractInfoAfterScroll();
}

}  // namespace veltrane::contracts
