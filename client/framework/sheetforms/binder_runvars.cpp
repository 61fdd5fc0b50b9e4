// The binder: the run descriptor (the template's settings), the attachment and workflow lists.
#include "binder_internal.h"

#include "veltrane/core/helpers/fieldtext.h"
#include "veltrane/core/session/dm.h"
#include "veltrane/core/update/dm_update.h"
#include "veltrane/core/helpers/errors.h"
#include "veltrane/core/helpers/msgbox.h"
#include "veltrane/core/session/runvars.h"
#include "veltrane/core/helpers/sqltext.h"
#include "veltrane/os/gbk.h"

namespace veltrane::framework {

namespace {

QByteArray gbk(const QString& text) { return os::toGbk(text); }

// The order of the tests matters: a null pointer stops at the first one, and isEmpty is asked only
// of an active set.
bool hasRecord(ClientDataSet* ds) { return ds && ds->active() && !ds->isEmpty(); }

}  // namespace

void SheetBinder::ApplyTemplateSettings() {
    if (OwnRunVars) ApplyTemplateSqlSettings(*OwnRunVars);
}

// The settings are read from named cells of the sheet. An empty cell leaves the descriptor's value
// as it was, so a template overrides only what it fills in.
void SheetBinder::ApplyTemplateSqlSettings(services::TRunVarStruct& d) {
    auto setting = [this](const char* name) { return GetNamedCellText(QString::fromLatin1(name)); };
    QString t = setting("sys_sqlvar");
    // This replaces the former condition instead of adding to it: "a=1" becomes " and (a=1)". The
    // parentheses keep an OR inside the template's text from binding to conditions placed before
    // it.
    if (!t.isEmpty()) d.SqlVar = gbk(QStringLiteral(" and (") + t + QLatin1Char(')'));
    t = setting("sys_sqlvarord");
    if (!t.isEmpty()) {
        // The text is read back from the descriptor, so the ordering lands behind the condition
        // just set, or behind the earlier one when sys_sqlvar is empty. It must therefore stay
        // after that step. "BillDate" is appended as " order by  BillDate"; text that already
        // contains ORDER, in either case, is appended unchanged.
        QString sql = os::fromGbk(d.SqlVar);
        sql += t.toUpper().contains(QStringLiteral("ORDER")) ? t : QStringLiteral(" order by  ") + t;
        d.SqlVar = gbk(sql);
    }
    // Each row pairs a cell name with a pointer to the member it fills, so a further text setting
    // needs only one more row.
    const struct {
        const char* name;
        QByteArray services::TRunVarStruct::*field;
    } texts[] = {
        {"sys_MasterTableName", &services::TRunVarStruct::MasterTableName},
        {"sys_DetailTableName", &services::TRunVarStruct::DetailTableName},
        {"sys_sqlval1", &services::TRunVarStruct::Val1},
        {"sys_sqlval2", &services::TRunVarStruct::Val2},
        {"sys_sqlval3", &services::TRunVarStruct::Val3},
        {"sys_TheType", &services::TRunVarStruct::TheType},
        {"sys_ModuleName", &services::TRunVarStruct::ModuleName},
        {"sys_CaptionName", &services::TRunVarStruct::CaptionName},
        {"sys_UserDataLevel", &services::TRunVarStruct::UserDataLevel},
    };
    for (const auto& s : texts) {
        t = setting(s.name);
        if (!t.isEmpty()) d.*(s.field) = gbk(t);
    }
    t = setting("sys_SaveMode");
    if (!t.isEmpty()) {
        // Blanks around the number are accepted, so " 2 " gives 2. Text such as "abc" throws
        // before SaveMode is assigned.
        bool ok = false;
        const int mode = t.trimmed().toInt(&ok);
        if (!ok) throw core::Error(QStringLiteral("'%1' is not a valid integer value").arg(t));
        d.SaveMode = mode;
    }
}

// The loop does not stop at the first hit, so the last name present wins: with both ContractNO and
// billNO in the set, billNO's value is returned, even if it is empty. Without an active master set
// the result is empty.
QString SheetBinder::GetBillNo() const {
    QString no;
    for (const char* name : {"ContractNO", "billNO", "CredenceNO"})
        if (MainDataSet && MainDataSet->active() && MainDataSet->findField(QString::fromLatin1(name)))
            no = MainDataSet->findField(QString::fromLatin1(name))->asString();
    return no;
}

void SheetBinder::TB_UndoClick() {
    // the attachments window is handed the window's descriptor, with the record's values
    services::TRunVarStruct rv = WindowDescriptor();
    rv.CaptionName = rv.ModuleName = gbk(Caption);
    rv.TheType = gbk(QStringLiteral("附件"));
    rv.MasterTableName = "TransLog";
    rv.Val1 = rv.Val2 = gbk(AttachKey);
    Field* audit = hasRecord(DSMasterDataSet) ? DSMasterDataSet->findField(QStringLiteral("IsAudi")) : nullptr;
    rv.Val3 = gbk(audit ? audit->asString() : QString());
    // The caption is part of the key, so equal keys under different captions stay apart: caption
    // "Orders" with key "12" looks for "Orders12".
    rv.SqlVar = gbk(QStringLiteral("  BillID = ") + core::QuotedStr(Caption + AttachKey) + QStringLiteral("   "));
    // The object is named so that it lives to the end of the method and still exists while the
    // modal window is open.
    const core::HandOverRunVars handed(rv);
    if (hasRecord(DSMasterDataSet)) Env.showModalForm(QStringLiteral("TFrmFileList"));
}

// Callers get an object of their own and overwrite its fields for the window they open. Without
// OwnRunVars they start from a default one.
services::TRunVarStruct SheetBinder::WindowDescriptor() const {
    services::TRunVarStruct rv;
    if (OwnRunVars) rv.assign(*OwnRunVars);
    return rv;
}

void SheetBinder::TB_RedoClick() {
    services::TRunVarStruct rv = WindowDescriptor();
    const QString key = core::CurrentFieldText(DSMasterDataSet, KeyFieldName);
    rv.CaptionName = rv.ModuleName = gbk(Caption);
    rv.TheType = gbk(QStringLiteral("流程"));
    rv.MasterTableName = "FlowDocAudi";
    rv.Val1 = rv.Val2 = gbk(key);
    rv.Val3 = gbk(core::CurrentFieldText(DSMasterDataSet, QStringLiteral("IsAudi")));
    rv.BillNO = gbk(GetBillNo());
    rv.SqlVar = gbk(QStringLiteral("  MachID = ") + core::QuotedStr(key) + QStringLiteral("   "));
    // Leaving here means that without a record no descriptor is handed over and no window opens.
    if (!hasRecord(DSMasterDataSet)) return;
    const core::HandOverRunVars handed(rv);
    const int result = Env.showModalForm(QStringLiteral("TFrmFlowList"));
    // Only the results 1 and 5 change the sheet's audit state; with other results it stays as it
    // is.
    if (result == 1) SetSheetAudited(true);
    else if (result == 5) SetSheetAudited(false);
}

void SheetBinder::BtnUploadClick() {
    if (!Rights.CanAdd) return;
    const QString key = core::CurrentFieldText(DSMasterDataSet, KeyFieldName);
    Field* audit = hasRecord(DSMasterDataSet) ? DSMasterDataSet->findField(QStringLiteral("isAudi")) : nullptr;
    // An audited record takes no more attachments, and the click ends without a message. A set
    // without the isAudi field counts as not audited.
    if (audit && audit->asBoolean()) return;
    if (key.isEmpty()) {
        core::WarnMsgTo(Owner, QStringLiteral("请先输入相关内容并保存数据再上传！"));
        core::Abort();
    }
    Context.Server().uploadBillAttachment(Owner, Caption, key);
}

// Unlike the upload, this does not look at the audit state, so attachments of audited records can
// still be opened.
void SheetBinder::BtnDownLoadClick() {
    if (!Rights.CanQuery) return;
    const QString key = core::CurrentFieldText(DSMasterDataSet, KeyFieldName);
    if (key.isEmpty()) {
        core::WarnMsgTo(Owner, QStringLiteral("原始文件不存在！"));
        core::Abort();
    }
    Context.Server().openBillAttachment(Owner, Caption, key);
}

}  // namespace veltrane::framework
