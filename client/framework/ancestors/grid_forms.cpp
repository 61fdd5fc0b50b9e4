/*
 * Builds a chain of list windows, each class adding to its parent: two toolbars with user rights,
 * then one grid with input and query panels, then a master with a detail, and beside that a paged
 * report. Constructors create the controls and tie clicks to handlers; FormCreate later applies
 * rights and session texts to controls that must already exist. Handlers act on datasets reached
 * through pointers such as DSMaster, which the derived classes aim at their own members. In the
 * report, a query text becomes one page from Env.recordPage, fetched either by QueryPage or by a
 * server object placed in front of the dataset's own connection, and both ways end in PageShown.
 */
#include "veltrane/framework/ancestors/grid_forms.h"

#include "veltrane/core/helpers/errors.h"
#include "veltrane/core/session/runvars.h"
#include "veltrane/core/session/session.h"
#include "veltrane/core/helpers/sqltext.h"
#include "veltrane/dataset/remoteserver.h"
#include "veltrane/os/gbk.h"

namespace veltrane::framework {

using dataset::DataSetState;

namespace {

QByteArray gbk(const QString& s) { return os::toGbk(s); }

// checkBrowseMode comes before the count, so a record still being edited is settled first and its
// change is counted. A closed dataset counts as unchanged.
bool hasChanges(ClientDataSet& ds) {
    if (!ds.active()) return false;
    ds.checkBrowseMode();
    return ds.changeCount() > 0;
}

}  // namespace

// ================================================================================================
// TfrmAncestorEX

TfrmAncestorEX::TfrmAncestorEX(const ModuleContext& context) : TfrmAncestorEX(AncestorEnvironment::Of(context)) {}

TfrmAncestorEX::TfrmAncestorEX(const AncestorEnvironment& env) : TFrmAncestor(env) {
    using K = ControlKind;
    ControlSet& c = Controls;
    c.setVisible(QStringLiteral("PnlBotton"), true);
    c.add(QStringLiteral("ToolBarOpration"), K::ToolBar, QString()).visible = false;
    // The bar's name becomes the button's parent, which is how FormCreate finds the buttons of
    // ToolBarOpration again. The returned pointer serves changes made in the same statement, such
    // as switching a new button off.
    auto tool = [&](const char* bar, const char* name, const char* caption, bool visible, std::function<void()> fn) {
        ControlState& t = c.add(QString::fromLatin1(name), K::ToolButton, QString::fromLatin1(bar), QString::fromUtf8(caption));
        t.visible = visible;
        t.onClick = std::move(fn);
        return &t;
    };
    const char* op = "ToolBarOpration";
    tool(op, "ToolBtnAdd", "增加记录", true, [this] { BtnInsertClick(); });
    tool(op, "ToolBtnDel", "删除记录", true, [this] { BtnDelClick(); });
    tool(op, "ToolBtnDelAll", "全部删除", false, [this] { ToolBtnDelAllClick(); });
    tool(op, "ToolBtnEdit", "编辑记录", true, [this] { BtnEditClick(); });
    // An empty function leaves onClick without an action; a click handler must be bound before
    // such a button is of use.
    tool(op, "ToolBtnCopy", "复    制", false, {});
    tool(op, "ToolBtnAddChild", "增加下级", false, {});
    tool(op, "ToolBtnAddChildEx", "继续追加", false, {});
    tool(op, "ToolBtnSave", "暂时保存", false, [this] { BtnSaveClick(); });
    tool(op, "ToolBtnRoll", "取消修改", true, [this] { BtnRollClick(); });
    tool(op, "ToolBtnRopen", "刷新记录", true, [this] { BtnROpenClick(); });
    tool(op, "ToolBtnUnApply", "清空缓存", false, [this] { btnUnApplyClick(); });
    tool(op, "ToolBtnApply", "提    交", true, [this] { BtnApplyClick(); });
    tool(op, "ToolBtnQuery", "查询数据", false, {})->enabled = false;
    tool(op, "ToolBtnPrintView", "打印预览", false, {});
    tool(op, "ToolBtnPrint", "打印", false, {})->enabled = false;
    tool(op, "ToolBtnExport", "导出数据", false, {});
    tool(op, "ToolBtnAdvQry", "高级查询", true, {});
    tool(op, "ToolBtnClearQry", "清空查询", false, {});
    tool(op, "ToolBtnExit", "关    闭     ", true, [this] { BtnExitClick(); });

    c.add(QStringLiteral("ToolBarCell"), K::ToolBar, QString());
    const char* cell = "ToolBarCell";
    tool(cell, "TlbtnAdd", "增加", true, [this] { BtnInsertClick(); });
    tool(cell, "TlbtnEdit", "修改", true, [this] { BtnEditClick(); });
    tool(cell, "TlbtnDel", "删除", true, [this] { BtnDelClick(); });
    tool(cell, "TlbtnRoll", "取消", true, [this] { BtnRollClick(); });
    // Saves through BtnApplyClick, as ToolBtnApply does on the other bar. ToolBtnSave, in spite of
    // its like name, calls BtnSaveClick.
    tool(cell, "TlbtnSave", "保存", true, [this] { BtnApplyClick(); });
    tool(cell, "TbtnPreview", "预览", true, [this] { btnPreviewClick(); });
    tool(cell, "TbtnPrint", "打印", true, [this] { btnPrintClick(); });
    tool(cell, "TlbtnPrintThree", "三联", false, {});
    tool(cell, "BtnUpload", "附件", false, [this] { BtnUploadClick(); });
    tool(cell, "TbtnAudi", "审核", false, [this] { btnAudiClick(); });
    tool(cell, "TbtnReAudi", "反审", false, [this] { BtnReAudiClick(); });
    tool(cell, "BtnDownLoad", "流程", false, [this] { BtnDownLoadClick(); });
    tool(cell, "btnExportToExcel", "导出", true, [this] { btnExportToExcelClick(); });
    tool(cell, "btnFirst", "首笔", true, [this] { btnFirstClick(); });
    tool(cell, "btnPir", "上一笔", true, [this] { btnPirClick(); });
    tool(cell, "btnNext", "下一笔", true, [this] { btnNextClick(); });
    tool(cell, "btnLast", "末笔", true, [this] { btnLastClick(); });
    tool(cell, "TlBtnHelp", "帮助", true, [this] { btnHelpClick(); });
    tool(cell, "TlbtnClose", "关闭", true, [this] { BtnExitClick(); });
}

void TfrmAncestorEX::FormCreate() {
    TFrmAncestor::FormCreate();
    if (!Session().IsAdmin()) {
        // One right governs the matching buttons of both bars: CanSave, for instance, rules
        // TlbtnSave and ToolBtnApply. A new button that changes data needs its own row here, or it
        // stays enabled for users without the right. Administrators skip the table.
        const std::pair<const char*, bool> rules[] = {
            {"TlbtnEdit", CanEdit},     {"TlbtnAdd", CanAdd},       {"ToolBtnAddChild", CanAdd},     {"ToolBtnAddChildEx", CanAdd},
            {"TlbtnDel", CanDel},       {"ToolBtnQuery", CanQuery}, {"ToolBtnAdvQry", CanQuery},     {"TbtnPreview", CanPrint},
            {"TbtnPrint", CanPrint},    {"TlbtnSave", CanSave},     {"btnExportToExcel", CanExport}, {"ToolBtnAdd", CanAdd},
            {"ToolBtnEdit", CanEdit},   {"ToolBtnDel", CanDel},     {"ToolBtnApply", CanSave},       {"TbtnAudi", CanAudit},
            {"TbtnReAudi", CanReAudit},
        };
        for (const auto& [name, right] : rules) {
            ControlState& t = Controls[QString::fromLatin1(name)];
            // Rights can only take away. ToolBtnQuery is created disabled and stays so even when
            // CanQuery is true.
            if (t.enabled) t.enabled = right;
        }
    }
    // Runs after the rights, so a button they switched off gets no hint from here. A hint that is
    // already set is kept.
    for (ControlState* t : Controls.childrenOf(QStringLiteral("ToolBarOpration")))
        if (t->enabled && t->hint.isEmpty()) t->hint = t->caption;
}

// Any answer but Yes leaves the data alone, and so does a null, closed or empty dataset, for which
// the question is not even asked.
void TfrmAncestorEX::ToolBtnDelAllClick() {
    if (!DSMaster || !DSMaster->active() || DSMaster->isEmpty()) return;
    if (Ask(QStringLiteral("当前数据将被全部删除,您确定如此操作吗？"), core::BoxButtons::YesNoCancel) != core::IDYES) return;
    DSMaster->first();
    while (!DSMaster->isEmpty()) DSMaster->deleteRecord();
    // The deletions are held in the dataset's change log until they are applied, so the apply
    // button has to be usable now.
    enable(QStringLiteral("BtnApply"), true);
}

void TfrmAncestorEX::BtnApplyClick() {
    TFrmAncestor::BtnApplyClick();
    // The button is switched on again whatever the ancestor's save did to it, so that another save
    // can follow.
    enable(QStringLiteral("BtnApply"), true);
}

// The four move buttons follow NavDataSet, a pointer separate from DSMaster, and do nothing while
// it is null or closed.
void TfrmAncestorEX::btnFirstClick() {
    if (NavDataSet && NavDataSet->active()) NavDataSet->first();
}
void TfrmAncestorEX::btnPirClick() {
    if (NavDataSet && NavDataSet->active()) NavDataSet->prior();
}
void TfrmAncestorEX::btnNextClick() {
    if (NavDataSet && NavDataSet->active()) NavDataSet->next();
}
void TfrmAncestorEX::btnLastClick() {
    if (NavDataSet && NavDataSet->active()) NavDataSet->last();
}

// Gives three answers: an empty text when there is no record or no IsAudi field, otherwise "True"
// or "False". The windows opened by the two handlers below receive it in Val3, so they can tell
// "unknown" from "not audited".
QString TfrmAncestorEX::IsAudiText(ClientDataSet* ds) {
    if (!ds || !ds->active() || ds->isEmpty()) return QString();
    Field* f = ds->findField(QStringLiteral("IsAudi"));
    if (!f) return QString();
    return f->asBoolean() ? QStringLiteral("True") : QStringLiteral("False");
}

// AttachKey must hold the current record's key before this runs; TFrmAncestorEXSingle sets it and
// then calls here. With the caption 单据 and the key A1 the filter asks for the BillID 单据A1, so
// changing a window's caption also changes which attachments it finds.
void TfrmAncestorEX::BtnUploadClick() {
    // the window opened is handed this window's descriptor with the record's values
    services::TRunVarStruct rv;
    rv.assign(RunDescriptor());
    rv.CaptionName = gbk(Caption);
    rv.ModuleName = gbk(Caption);
    rv.TheType = gbk(QStringLiteral("附件"));
    rv.MasterTableName = "TransLog";
    rv.Val1 = gbk(AttachKey);
    rv.Val2 = gbk(AttachKey);
    rv.Val3 = gbk(IsAudiText(DSMaster));
    // The attachments of a record are keyed by the caption joined to the record key.
    rv.SqlVar = gbk(QStringLiteral("  BillID = ") + core::QuotedStr(Caption + AttachKey) + QStringLiteral("   "));
    // Has to be a named object: it lives until the method returns and so spans the whole modal run
    // of the window opened below. A temporary would be destroyed before that window opens.
    const core::HandOverRunVars handed(rv);
    if (DSMaster && DSMaster->active() && !DSMaster->isEmpty()) Env.showModalForm(QStringLiteral("TFrmFileList"));
}

// The key is read here from the current record through KeyFieldName, not taken from AttachKey, and
// the filter uses it without the caption. GetBillNo adds the bill number, which the attachment
// handler does not pass on.
void TfrmAncestorEX::BtnDownLoadClick() {
    // the window opened is handed this window's descriptor with the record's values
    services::TRunVarStruct rv;
    rv.assign(RunDescriptor());
    QString key;
    if (DSMaster && DSMaster->active() && !DSMaster->isEmpty() && !KeyFieldName.isEmpty())
        if (Field* f = DSMaster->findField(KeyFieldName)) key = f->asString();
    rv.CaptionName = gbk(Caption);
    rv.ModuleName = gbk(Caption);
    rv.TheType = gbk(QStringLiteral("流程"));
    rv.MasterTableName = "FlowDocAudi";
    rv.Val1 = gbk(key);
    rv.Val2 = gbk(key);
    rv.Val3 = gbk(IsAudiText(DSMaster));
    rv.BillNO = gbk(GetBillNo());
    rv.SqlVar = gbk(QStringLiteral("  MachID = ") + core::QuotedStr(key) + QStringLiteral("   "));
    // Named for the same reason as in BtnUploadClick: it must outlive the modal call.
    const core::HandOverRunVars handed(rv);
    if (DSMaster && DSMaster->active() && !DSMaster->isEmpty()) Env.showModalForm(QStringLiteral("TFrmFlowList"));
}

// ================================================================================================
// TFrmAncestorEXSingle

TFrmAncestorEXSingle::TFrmAncestorEXSingle(const ModuleContext& context) : TFrmAncestorEXSingle(AncestorEnvironment::Of(context)) {}

TFrmAncestorEXSingle::TFrmAncestorEXSingle(const AncestorEnvironment& env) : TfrmAncestorEX(env) {
    using K = ControlKind;
    CdsMaster.setName(QStringLiteral("CdsMaster"));
    CdsMaster.setProviderName(QStringLiteral("DSP_PickData"));
    // From here on the handlers of TfrmAncestorEX that work through DSMaster, such as delete-all
    // and the audit text, act on this window's own dataset.
    DSMaster = &CdsMaster;
    ControlSet& c = Controls;
    c.add(QStringLiteral("pnlTitle"), K::Panel, QString(), QStringLiteral("信息"));
    c.add(QStringLiteral("pnlInput"), K::Panel, QString()).visible = false;
    // Stays hidden until a descendant shows it, as TFrmAncestorEXRep does in its constructor. The
    // boxes and buttons inside are hidden one by one as well, so a descendant must show the panel
    // and each control it wants.
    c.add(QStringLiteral("pnlQuery"), K::Panel, QString()).visible = false;
    c.add(QStringLiteral("pnlGRID"), K::Panel, QString());
    c.add(QStringLiteral("DBGEHMaster"), K::Grid, QStringLiteral("pnlGRID")).readOnly = true;
    ControlState& clear = c.add(QStringLiteral("BtnClearQryInfo"), K::Button, QStringLiteral("pnlQuery"), QStringLiteral("清空(&G)"));
    clear.tag = 55;
    clear.visible = false;
    clear.onClick = [this] { BtnClearQryInfoClick(); };
    ControlState& qry = c.add(QStringLiteral("btnQryEx"), K::Button, QStringLiteral("pnlQuery"), QStringLiteral("查询(&F)"));
    qry.tag = 55;
    qry.visible = false;
    qry.onClick = [this] { btnQryExClick(); };
    // the query boxes carry their captions; a descendant names them after what they hold there
    ControlState& comId = c.add(QStringLiteral("EdtComID"), K::Edit, QStringLiteral("pnlQuery"), QStringLiteral("公司编号"));
    comId.readOnly = true;
    comId.visible = false;
    c.add(QStringLiteral("EdtComName"), K::Edit, QStringLiteral("pnlQuery"), QStringLiteral("公司名称")).visible = false;
    ControlState& com = c.add(QStringLiteral("BtnCom"), K::Button, QStringLiteral("pnlQuery"), QStringLiteral(".."));
    com.visible = false;
    com.onClick = [this] { BtnComClick(); };
    c.add(QStringLiteral("EdtBHName"), K::Edit, QStringLiteral("pnlQuery"), QStringLiteral("编号名称")).visible = false;
    c.add(QStringLiteral("EdtCGComID"), K::Edit, QStringLiteral("pnlQuery"), QStringLiteral("往来单位编号")).visible = false;
    for (const char* name : {"btnAudi", "BtnReAudi", "btnOK"}) c.setVisible(QString::fromLatin1(name), true);
}

void TFrmAncestorEXSingle::FormCreate() {
    UseConnection(CdsMaster, QStringLiteral("RODSC"));
    TfrmAncestorEX::FormCreate();
    // A descriptor whose TheType is "99" opens the list without picking: a double click no longer
    // acts as OK and the OK button is hidden. Any other value keeps the picking behaviour.
    directory_ = os::fromGbk(RunDescriptor().TheType) == QStringLiteral("99");
    if (directory_) {
        GridDblClickPicks = false;
        Controls.setVisible(QStringLiteral("btnOK"), false);
    }
    GridQueryMenu = true;
    const core::TGVar& g = Session();
    // The three print texts are filled only when empty, so a descendant that sets its own before
    // calling this method keeps them. A caption of 示例单据目录 gives the title 示例单据目录一览表.
    if (bbmc.isEmpty()) bbmc = Caption + QStringLiteral("一览表");
    if (Left_Head_str.isEmpty()) Left_Head_str = QStringLiteral("公司:") + g.ComName;
    if (right_Head_str.isEmpty()) right_Head_str = QStringLiteral("项目:") + g.ProjName;
    // These two boxes are overwritten without a test, so a descendant has to set other values
    // after this call.
    Controls.setText(QStringLiteral("EdtComID"), g.ComID);
    Controls.setText(QStringLiteral("EdtComName"), g.ComName);
}

void TFrmAncestorEXSingle::CdsBeforePost(ClientDataSet&) { showInput(true); }

void TFrmAncestorEXSingle::AfterCancel() { showInput(false); }

// The input panel is shown before the ancestor starts the insert, so the inputs are already there
// when the new record appears. BtnEditClick keeps the same order.
void TFrmAncestorEXSingle::BtnInsertClick() {
    showInput(true);
    TfrmAncestorEX::BtnInsertClick();
}

void TFrmAncestorEXSingle::BtnEditClick() {
    showInput(true);
    TfrmAncestorEX::BtnEditClick();
}

// The inputs are hidden only after the ancestor's save has returned. If the save throws, they stay
// on screen with what was typed.
void TFrmAncestorEXSingle::BtnApplyClick() {
    TfrmAncestorEX::BtnApplyClick();
    showInput(false);
}

// The grid itself is reached only through the GridCommand callback. While none is set, printing
// and preview do no more than the ancestor's handler.
void TFrmAncestorEXSingle::btnPrintClick() {
    TfrmAncestorEX::btnPrintClick();
    if (GridCommand) GridCommand(GridAction::Print);
}

void TFrmAncestorEXSingle::btnPreviewClick() {
    TfrmAncestorEX::btnPreviewClick();
    if (GridCommand) GridCommand(GridAction::Preview);
}

void TFrmAncestorEXSingle::btnExportToExcelClick() {
    if (GridCommand) GridCommand(GridAction::ColumnSetup);
}

void TFrmAncestorEXSingle::DBGEHMasterDblClick() {
    if (GridDblClickPicks) btnOKClick();
}

// Combos tagged 99 are fixed choices and keep their text, as the report's year and month do. The
// company boxes are emptied too, although FormCreate had filled them from the session.
void TFrmAncestorEXSingle::BtnClearQryInfoClick() {
    for (ControlState& c : Controls.all())
        if (c.kind == ControlKind::Combo && c.tag != 99) c.text.clear();
    for (const char* name : {"EdtComID", "EdtComName", "EdtBHName", "EdtCGComID"}) Controls.setText(QString::fromLatin1(name), QString());
}

// The picked values come back in the order of the fields asked for, so value 0 is ComID and value
// 1 is ComName. Without a picker, or when nothing is picked, the boxes keep their text.
void TFrmAncestorEXSingle::BtnComClick() {
    if (!Env.pick) return;
    const auto picked = Env.pick(QStringLiteral("TFrmSysComName"), {QStringLiteral("ComID"), QStringLiteral("ComName")});
    if (!picked) return;
    Controls.setText(QStringLiteral("EdtComID"), picked->value(0));
    Controls.setText(QStringLiteral("EdtComName"), picked->value(1));
}

void TFrmAncestorEXSingle::BtnUploadClick() {
    // Cleared first so that the key of an earlier record cannot be used when there is no current
    // record or no key field. The ancestor builds its filter from AttachKey, so the call comes
    // last.
    AttachKey.clear();
    if (CdsMaster.active() && !CdsMaster.isEmpty() && !KeyFieldName.isEmpty())
        if (Field* f = CdsMaster.findField(KeyFieldName)) AttachKey = f->asString();
    TfrmAncestorEX::BtnUploadClick();
}

// ================================================================================================
// TFrmAncestorEXMD

TFrmAncestorEXMD::TFrmAncestorEXMD(const ModuleContext& context) : TFrmAncestorEXMD(AncestorEnvironment::Of(context)) {}

TFrmAncestorEXMD::TFrmAncestorEXMD(const AncestorEnvironment& env) : TFrmAncestorEXSingle(env) {
    CdsDetail.setName(QStringLiteral("CdsDetail"));
    CdsDetail.setProviderName(QStringLiteral("DSP_PickData"));
    DataSources.push_back(&CdsDetail);
}

// The detail uses the connection RODSBase while the parent gives the master RODSC. Both pointers
// are set before the parent's FormCreate, and BtnApplyClick needs them to be non-null.
void TFrmAncestorEXMD::FormCreate() {
    UseConnection(CdsDetail, QStringLiteral("RODSBase"));
    MasterDataSet = &CdsMaster;
    DetailDataSet = &CdsDetail;
    TFrmAncestorEXSingle::FormCreate();
}

// Sends master and detail in one call, then reloads what changed. When only a line was edited,
// masterDelta stays Null and key stays invalid, the detail's log alone is merged, and only the
// detail is opened again. This replaces the parent's save and does not call it.
void TFrmAncestorEXMD::BtnApplyClick() {
    if (Env.beginProgress) Env.beginProgress();
    // The destructor ends the progress display on every way out, the early return and exceptions
    // included.
    struct End {
        AncestorEnvironment& env;
        ~End() {
            if (env.endProgress) env.endProgress();
        }
    } end{Env};
    ClientDataSet& master = *MasterDataSet;
    ClientDataSet& detail = *DetailDataSet;
    Delta masterDelta, detailDelta;
    QVariant key;
    // hasChanges settles an open edit, so it has to run before the delta and the key are read. The
    // key is taken now because the reload below loses the current position; a master emptied by
    // deletions has none.
    const bool masterChanged = hasChanges(master);
    if (masterChanged) {
        masterDelta = master.delta();
        if (!KeyFieldName.isEmpty() && !master.isEmpty())
            if (Field* f = master.findField(KeyFieldName)) key = f->value();
    }
    const bool detailChanged = hasChanges(detail);
    if (detailChanged) detailDelta = detail.delta();
    // One call with both packets (Null for an unchanged dataset); an error leaves both change
    // logs as they are, so the save can be repeated.
    const bool saved = Env.saveMasterDetail(master.providerName(), masterDelta, detail.providerName(), detailDelta);
    if (saved) {
        // Both logs are merged: a detail change merged only in the server would be sent again
        // by the next save.
        if (masterChanged) master.mergeChangeLog();
        if (detailChanged) detail.mergeChangeLog();
        if (masterChanged) {
            // Closing, opening and locating pass through positions the bound controls should not
            // follow. The catch block enables them again before rethrowing, as otherwise the
            // controls would stay cut off from the dataset after a failed opening.
            master.disableControls();
            try {
                master.close();
                master.open();
                // Without this step the reopened master would stand on its first record and not on
                // the one just saved.
                if (key.isValid() && !key.isNull()) master.locate(KeyFieldName, key);
            } catch (...) {
                master.enableControls();
                throw;
            }
            master.enableControls();
        } else if (detailChanged) {
            // Only the lines changed, so the master is left open on its record and the detail
            // alone is fetched anew.
            detail.close();
            detail.open();
        }
    }
    showInput(true);
    // The save call above is made even when neither dataset has changes; only the message is left
    // out then.
    if (!masterChanged && !detailChanged) return;
    if (saved) WarnMsgTo(QStringLiteral("保存成功！"));
    else WarnMsgTo(QStringLiteral("-----保存失败-------！"));
}

void TFrmAncestorEXMD::BtnInsertClick() {
    TFrmAncestorEXSingle::BtnInsertClick();
    showInput(true);
}

void TFrmAncestorEXMD::BtnEditClick() {
    TFrmAncestorEXSingle::BtnEditClick();
    showInput(true);
}

// Inputs stay on screen after insert, edit, save and cancel alike. The parent class differs here:
// its BtnApplyClick and AfterCancel hide them.
void TFrmAncestorEXMD::BtnRollClick() {
    TFrmAncestor::BtnRollClick();
    showInput(true);
}

// ================================================================================================
// TFrmAncestorEXRep

// CdsMaster's server once the list paged: an opening of a text fetches one page of it, as the
// query button does; changes and a text-less opening go to the data connection.
class TFrmAncestorEXRep::PagedRows : public dataset::RemoteServer {
public:
    // Keeps the former connection as a plain pointer without owning it, so that connection has to
    // outlive this object.
    PagedRows(TFrmAncestorEXRep& form, dataset::RemoteServer* connection) : form_(form), connection_(connection) {}
    dataset::RemoteServer* connection() const { return connection_; }

    dataset::GetRecordsReply getRecords(const dataset::GetRecordsRequest& request) override {
        if (request.commandText.trimmed().isEmpty() || !form_.Env.recordPage) return viaConnection().getRecords(request);
        const RecordPage page = form_.FetchPage(request.commandText);
        // A page without a packet is reported as an error, so the dataset's opening fails openly
        // and does not take an empty reply for a result.
        if (page.packet.isEmpty()) throw core::Error(QStringLiteral("查询结果读取失败，请重新查询！"));
        dataset::GetRecordsReply reply;
        reply.packet = page.packet;
        reply.recordsOut = 0;  // the page is all there is
        return reply;
    }
    dataset::ApplyUpdatesReply applyUpdates(const QString& provider, const QByteArray& delta, int maxErrors) override {
        return viaConnection().applyUpdates(provider, delta, maxErrors);
    }

private:
    // The connection may be null, since it is whatever server the dataset had when it was wrapped.
    // That is reported at the first use, not at construction.
    dataset::RemoteServer& viaConnection() const {
        if (!connection_) throw core::Error(QStringLiteral("没有连接到服务器！"));
        return *connection_;
    }
    TFrmAncestorEXRep& form_;
    dataset::RemoteServer* connection_;
};

// CdsMaster comes from the parent and outlives Paged, so it gets its own connection back before
// the wrapper is destroyed. A server set by someone else in the meantime is left in place.
TFrmAncestorEXRep::~TFrmAncestorEXRep() {
    if (Paged && CdsMaster.remoteServer() == Paged.get()) CdsMaster.setRemoteServer(Paged->connection());
}

TFrmAncestorEXRep::TFrmAncestorEXRep(const ModuleContext& context) : TFrmAncestorEXRep(AncestorEnvironment::Of(context)) {}

TFrmAncestorEXRep::TFrmAncestorEXRep(const AncestorEnvironment& env)
    : TFrmAncestorEXSingle(env), ReportColor(QColor::fromRgb(243, 203, 12)) {
    using K = ControlKind;
    ControlSet& c = Controls;
    // a page that came through the dataset's own opening is counted when its rows are there
    CdsMaster.addObserver([this](const dataset::DataEvent& e) {
        if (e.kind != dataset::DataEvent::Reset || !PageArrived || !CdsMaster.active()) return;
        PageArrived = false;
        PageShown();
    });
    c.setVisible(QStringLiteral("pnlQuery"), true);
    // every list and report queries through its own blinking query button
    c.setVisible(QStringLiteral("btnQryEx"), true);
    const QString q = QStringLiteral("pnlQuery");
    ControlState& year = c.add(QStringLiteral("EdtYear"), K::Combo, q, QStringLiteral("年份"));
    for (int y = 2003; y <= 2012; ++y) year.items << QString::number(y);
    // The tag keeps the choice when the query boxes are cleared; see BtnClearQryInfoClick.
    year.tag = 99;
    year.visible = false;
    ControlState& month = c.add(QStringLiteral("EdtMonth"), K::Combo, q, QStringLiteral("月份"));
    for (int m = 1; m <= 12; ++m) month.items << QString::number(m);
    month.tag = 99;
    month.visible = false;
    c.add(QStringLiteral("ChkNy"), K::Check, q, QStringLiteral("年月")).visible = false;
    c.add(QStringLiteral("pnlColor"), K::Label, q, QStringLiteral("颜色")).visible = false;
    ControlState& size = c.add(QStringLiteral("EdtPageSize"), K::Edit, q, QStringLiteral("每页条数"));
    size.text = QStringLiteral("150");
    size.visible = false;
    ControlState& page = c.add(QStringLiteral("EdtPage"), K::Edit, q, QStringLiteral("页码"));
    page.text = QStringLiteral("1");
    page.visible = false;
    ControlState& prior = c.add(QStringLiteral("BtnPirPage"), K::Button, q, QStringLiteral("上一页"));
    prior.visible = false;
    prior.onClick = [this] { BtnPirPageClick(); };
    ControlState& next = c.add(QStringLiteral("BtnNextPage"), K::Button, q, QStringLiteral("下一页"));
    next.visible = false;
    next.onClick = [this] { BtnNextPageClick(); };
    c.add(QStringLiteral("lblTotal"), K::Label, q, QStringLiteral("共 条")).visible = false;
    ControlState& deptId = c.add(QStringLiteral("edtDeptID"), K::Edit, q, QStringLiteral("部门编号"));
    deptId.readOnly = true;
    deptId.visible = false;
    c.add(QStringLiteral("edtDeptName"), K::Edit, q, QStringLiteral("部门名称")).visible = false;
    ControlState& dept = c.add(QStringLiteral("btnDept"), K::Button, q, QStringLiteral(".."));
    dept.visible = false;
    dept.onClick = [this] { btnDeptClick(); };
    ControlState& hide = c.add(QStringLiteral("btnHide"), K::Button, QString(), QStringLiteral("↓"));
    hide.hint = QStringLiteral("显示/隐藏查询条件");
    hide.onClick = [this] { btnHideClick(); };
    // the editing buttons of the ancestor are hidden
    for (const char* name : {"BtnInsert", "BtnEdit", "BtnDel", "BtnSave", "BtnRoll", "BtnApply"})
        c.setVisible(QString::fromLatin1(name), false);
}

void TFrmAncestorEXRep::FormCreate() {
    TFrmAncestorEXSingle::FormCreate();
    const core::TGVar& g = Session();
    Controls.setText(QStringLiteral("EdtYear"), QString::number(g.ACYear));
    Controls.setText(QStringLiteral("EdtMonth"), QString::number(g.ACMonth));
    Controls.setCaption(QStringLiteral("pnlColor"), QStringLiteral("颜色"));
    DisableEditing();
}

void TFrmAncestorEXRep::FormShow() {
    TFrmAncestor::FormShow();
    // Read by QueryPage during this one click: if FormCreate of a descendant already ran the same
    // query, its stored page is used and the server is not asked twice.
    ShowQuery = true;
    Controls.click(QStringLiteral("btnQryEx"));
    ShowQuery = false;
    // from now on every query asks the server again
    Shown = true;
    // A page left over because the first query differed is dropped, so it cannot be shown later as
    // fresh data.
    Opening.reset();
}

bool TFrmAncestorEXRep::RequeryData() { return Controls.clickIfLive(QStringLiteral("btnQryEx")); }

void TFrmAncestorEXRep::DSMasterDataChange() { GridFooterRows = CdsMaster.active() && !CdsMaster.isEmpty() ? 1 : 0; }

// A text that is no number reads as 0, here and in Page. FetchPage raises both values to at least
// 1 before asking for rows.
int TFrmAncestorEXRep::PageSize() const { return Controls.text(QStringLiteral("EdtPageSize")).trimmed().toInt(); }
int TFrmAncestorEXRep::Page() const { return Controls.text(QStringLiteral("EdtPage")).trimmed().toInt(); }

// From page 3 this goes to page 2 and queries. From page 1 the result would be 0, so the box is
// set back to 1 and no query runs.
void TFrmAncestorEXRep::BtnPirPageClick() {
    const int page = Page() - 1;
    if (page > 0) {
        Controls.setText(QStringLiteral("EdtPage"), QString::number(page));
        TurnPage();
    } else {
        Controls.setText(QStringLiteral("EdtPage"), QStringLiteral("1"));
    }
}

// Goes on while the total is not below the number of rows the pages so far can hold. With 320
// records and 150 to a page, pages 1 and 2 pass (320 against 150 and 300), and page 3 stops (320
// against 450).
void TFrmAncestorEXRep::BtnNextPageClick() {
    const int page = Page();
    if (TotalRecordCount < page * PageSize()) return;
    Controls.setText(QStringLiteral("EdtPage"), QString::number(page + 1));
    TurnPage();
}

void TFrmAncestorEXRep::TurnPage() {
    // while the grid menu's sort or condition holds, the pages are those of its text
    if (Paged && CdsMaster.remoteServer() == Paged.get() && !PagedSql.isEmpty() && PagedSql != QueriedSql) {
        // Reopening leads through PagedRows to FetchPage. The text there equals PagedSql, so the
        // page number just written to EdtPage is kept; a click on the query button would go back
        // to the text without the sort or condition.
        CdsMaster.close();
        CdsMaster.open();
        return;
    }
    Controls.click(QStringLiteral("btnQryEx"));
}

void TFrmAncestorEXRep::btnHideClick() {
    const bool show = !Controls.visible(QStringLiteral("pnlQuery"));
    Controls.setVisible(QStringLiteral("pnlQuery"), show);
    Controls.setCaption(QStringLiteral("btnHide"), show ? QStringLiteral("↓") : QStringLiteral("↑"));
}

void TFrmAncestorEXRep::tmrQryTimer() {
    ++BlinkCount;
    Controls[QStringLiteral("btnQryEx")].fontColor = BlinkCount % 2 ? QColor(Qt::red) : QColor(Qt::green);
    // The reset happens at 100000, an even count shown in green, and the next tick gives 1, which
    // is red, so the alternation is not broken.
    if (BlinkCount > 99999) BlinkCount = 0;
}

void TFrmAncestorEXRep::btnDeptClick() {
    if (!Env.pick) return;
    const auto picked = Env.pick(QStringLiteral("TFrmSysComName"), {QStringLiteral("ComID"), QStringLiteral("ComName")});
    if (!picked) return;
    Controls.setText(QStringLiteral("edtDeptID"), picked->value(0));
    Controls.setText(QStringLiteral("edtDeptName"), picked->value(1));
}

// Shows the page of a query text given by a descendant's btnQryExClick. It stores the page's total
// and text, makes sure later openings of the dataset are paged too, loads the rows and updates the
// count label.
void TFrmAncestorEXRep::QueryPage(const QString& sql) {
    const int size = PageSize(), index = Page();
    RecordPage page;
    if (ShowQuery && Opening && Opening->sql == sql && Opening->size == size && Opening->index == index) {
        // the show's query of the page the creation fetched a moment before
        page = std::move(Opening->page);
        // The stored page serves once; its content has been moved out and must not be matched
        // again.
        Opening.reset();
    } else {
        page = Env.recordPage(sql, size, index);
        // A page is kept only while the window is being created, for the query that FormShow will
        // make. Text, size and page number are stored with it because all three must match.
        if (Shown || ShowQuery) Opening.reset();
        else Opening = OpeningPage{sql, size, index, page};
    }
    TotalRecordCount = page.total;
    QueriedPage = std::max(1, index);
    QueriedSize = std::max(1, size);
    // Equal texts mean that no sort or condition of the grid menu is in force. FetchPage changes
    // only PagedSql, and TurnPage reads the difference.
    PagedSql = QueriedSql = sql;
    // from now on the dataset's own openings page its text too
    if (!Paged || CdsMaster.remoteServer() != Paged.get()) {
        // Wraps whatever server the dataset has at this moment. The test above keeps a wrapper
        // from being wrapped again, and a connection changed since the last query gets a new
        // wrapper.
        Paged = std::make_unique<PagedRows>(*this, CdsMaster.remoteServer());
        CdsMaster.setRemoteServer(Paged.get());
    }
    CdsMaster.setCommandText(sql);
    // Must come before setData, whose Reset event would otherwise make the observer count the page
    // as well.
    PageArrived = false;
    if (!page.packet.isEmpty()) CdsMaster.setData(page.packet);
    PageShown();
}

RecordPage TFrmAncestorEXRep::FetchPage(const QString& sql) {
    // another text (a sort, a condition of the grid menu) starts at its first page
    if (sql != PagedSql) Controls.setText(QStringLiteral("EdtPage"), QStringLiteral("1"));
    // Read after the box may have been set back to 1 above, so a new text really asks for its
    // first page.
    const int size = std::max(1, PageSize()), index = std::max(1, Page());
    RecordPage page = Env.recordPage(sql, size, index);
    TotalRecordCount = page.total;
    QueriedPage = index;
    QueriedSize = size;
    PagedSql = sql;
    PageArrived = true;
    return page;
}

// Page 3 of 320 records at 150 to a page holds the last 20, and the label then reads 已列出20条;共320条.
// The total must be stored before this is called, as both fetching methods do.
void TFrmAncestorEXRep::PageShown() {
    const int shown = CdsMaster.active() ? CdsMaster.recordCount() : 0;
    Controls.setCaption(QStringLiteral("lblTotal"), QStringLiteral("已列出") + QString::number(shown) + QStringLiteral("条;共") +
                                                        QString::number(TotalRecordCount) + QStringLiteral("条"));
    DSMasterDataChange();
}

}  // namespace veltrane::framework
