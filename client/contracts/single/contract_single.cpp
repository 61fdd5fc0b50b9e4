/*
 * Edits contracts of one type on a sheet backed by a single dataset, ContractInfo. The constructor
 * takes the type, number prefix and caption from the run descriptor; FormCreate then wires the
 * dataset events and loads the matching Doc001 rows. Scrolling copies the current row into the
 * cells, posting completes and checks the record, and a finished save sends a message about it.
 */
#include "contract_single.h"

#include "common/contract_common.h"
#include "veltrane/core/helpers/clock.h"
#include "veltrane/core/helpers/errors.h"
#include "veltrane/core/helpers/fieldtext.h"
#include "veltrane/core/session/runvars.h"
#include "veltrane/core/session/session.h"
#include "veltrane/os/gbk.h"

namespace veltrane::contracts {

using core::Abort;
using dataset::Field;

TFrmContractInfoSingle::TFrmContractInfoSingle(const framework::AncestorEnvironment& env) : TFrmAncestorExCellSingle(env) {
    ContractInfo.setName(QStringLiteral("ContractInfo"));
    ContractInfo.setProviderName(QStringLiteral("DSP_ContractInfoMaster"));
    ContractInfo.setPacketRecords(10);
    DSMaster = MasterDataSet = MainDataSet = &ContractInfo;
    // TheType and Val3 must be set before FormCreate runs: the first selects the rows to load, the
    // second starts generated contract numbers.
    const ContractRun run = TakeRunDescriptor(*this);
    Caption = run.caption;
    TheType = run.type;
    Val3 = run.val3;
    Sheet().KeepRowHeights = run.stdCell;
    KeyFieldName = QStringLiteral("ContractID");
    SetKeyFieldName(QStringLiteral("ContractID"));
    // the hints of the sheet tool bar's attachments and approval-flow buttons
    Controls[QStringLiteral("TB_Undo")].hint = QStringLiteral("显示上传文件");
    Controls[QStringLiteral("TB_Redo")].hint = QStringLiteral("隐藏原始文件");
}

void TFrmContractInfoSingle::FormCreate() {
    UseConnection(ContractInfo, QStringLiteral("RODSOper"));
    // Repaints the cells only in Browse state, so a scroll event during an edit or insert does not
    // replace what the sheet holds.
    ContractInfo.afterScroll = [this](ClientDataSet& ds) {
        if (!ds.controlsDisabled() && !ds.isEmpty() && ds.state() == dataset::DataSetState::Browse) Sheet().ShowMasterCells(ds);
    };
    TFrmAncestorExCellSingle::FormCreate();
    KeyFieldName = QStringLiteral("ContractID");
    SetKeyFieldName(QStringLiteral("ContractID"));
    ContractInfo.beforePost = [this](ClientDataSet& ds) { ContractInfoBeforePost(ds); };
    const QString condition = ContractOpenCondition(Session(), CompanyScope::UserOnly, TheType, true);
    OpenQuietly(ContractInfo, QStringLiteral("select * from Doc001 where ") + condition);
    // Rows arrive in packets of 10, so a contract in 25th place would not be local after the first
    // one. Fetching until a call brings nothing lets the locate below search the whole result.
    while (ContractInfo.getNextPacket() > 0) {
    }
    const QString pending = Session().ContractID;
    if (!pending.isEmpty()) ContractInfo.locate(QStringLiteral("ContractID"), pending);
    // Shown explicitly because, without a pending id, nothing here moves the cursor after loading.
    if (!ContractInfo.isEmpty()) Sheet().ShowMasterCells(ContractInfo);
}

void TFrmContractInfoSingle::ContractInfoBeforePost(ClientDataSet& ds) {
    // 1-3
    FillComProjFields(ds);
    Field& id = ds.fieldByName(QStringLiteral("ContractID"));
    const QDateTime now = Env.now ? Env.now() : core::Now();
    // Only an empty key is filled, so an existing contract keeps its ContractID when posted again.
    if (id.asString().isEmpty()) id.setAsString(now.toString(QStringLiteral("yyyyMMddhhss")) + Env.newGuid());
    Field& number = ds.fieldByName(QStringLiteral("ContractNO"));
    // A typed number is kept; a blank one becomes Val3 plus the server's next number, counted
    // under company id and caption together.
    if (number.asString().trimmed().isEmpty()) number.setAsString(Val3 + Ctx().Server().nextNumber(GetComID() + Caption, 3));
    // 4, 5
    RequireFieldAs(ds.fieldByName(QStringLiteral("ComID")), QStringLiteral("公司"));
    RequireFieldAs(ds.fieldByName(QStringLiteral("ContractName")), QStringLiteral("合同名称"));
    ds.fieldByName(QStringLiteral("ContractType")).setAsString(TheType);
    // 6
    Field& amount = ds.fieldByName(QStringLiteral("TotalMoney"));
    RefuseSmallAmount(*this, amount);
    // 7, 8
    RequireFieldAs(number, QStringLiteral("合同编号"));
    RequireField(ds.fieldByName(QStringLiteral("CGComName")));
    RequireFieldAs(amount, QStringLiteral("合同总金额"));
    StampRecord(ds);
    // 9
    DefaultSignDate(Ctx().Server(), ds);
    RequireFieldAs(ds.fieldByName(QStringLiteral("SignDate")), QStringLiteral("合同签订日期"));
}

void TFrmContractInfoSingle::AfterSave() {
    if (!ContractInfo.active() || ContractInfo.isEmpty()) return;
    // The last message argument carries the audit state of the current row: "1" when IsAudi is
    // set, otherwise "0".
    const bool audited = ContractInfo.fieldByName(QStringLiteral("IsAudi")).asBoolean();
    SendMsgTip(core::CurrentFieldText(ContractInfo, QStringLiteral("ContractID")),
               core::CurrentFieldText(ContractInfo, QStringLiteral("ContractNO")), QString(),
               audited ? QStringLiteral("1") : QStringLiteral("0"));
}

}  // namespace veltrane::contracts
