/*
 * Moves a picture between a file and a record's field, and carries list-and-panel windows through
 * edit, save and delete. The free functions keep no state: callers pass in the datasets and the
 * callbacks that show, load or requery. The key that PostPanel returns is what AfterPanelSave
 * needs to find the row again, and a row marked by MarkListRowDeleted still has to go through
 * ApplyListRows.
 */
#include "common/panel_picture.h"

#include "common/rules_common.h"
#include "veltrane/core/helpers/errors.h"
#include "veltrane/core/session/runvars.h"
#include "veltrane/os/gbk.h"

namespace veltrane::admin {

void PanelPicture::Load(const QString& fileName, PictureUse use) {
    if (!HasRecord(ds_)) return;
    // The file is decoded before the record enters edit state, so a refused file leaves the
    // dataset untouched.
    const PictureLoad load = LoadPictureFile(fileName, use);
    if (!load.error.isEmpty()) {
        form_.WarnMessageBox(load.error);
        return;
    }
    EditRecord(ds_);
    ds_.fieldByName(field_).setAsBytes(load.bitmap);
}

void PanelPicture::Choose(const std::function<QString()>& choose) {
    if (!choose) return;
    const QString file = choose();
    if (!file.isEmpty()) Load(file);
}

void PanelPicture::Clear() { ClearPicture(ds_, field_); }

QString PanelPicture::View() {
    if (!HasRecord(ds_)) return {};
    const QString file = WritePictureForView(ds_.fieldByName(field_).asBytes(), QStringLiteral("abc123.bmp"));
    if (!file.isEmpty() && form_.Env.shellOpen) form_.Env.shellOpen(file);
    return file;
}

void ApplyListRows(ClientDataSet& list) {
    // An open edit is posted first so that changeCount includes it; with zero errors tolerated,
    // one rejected row raises the exception.
    if (Editing(list)) list.post();
    if (list.changeCount() > 0 && list.applyUpdates(0) > 0) throw core::Error(QStringLiteral("保存失败！"));
}

bool PanelAndListSaved(ClientDataSet& panel, ClientDataSet& list) {
    for (ClientDataSet* ds : {&panel, &list}) {
        // A closed dataset counts as saved. Pending changes in the panel return false before an
        // open edit in the list is posted.
        if (!ds->active()) continue;
        if (Editing(*ds)) ds->post();
        if (ds->changeCount() > 0) return false;
    }
    return true;
}

bool ShowPanelForEdit(ClientDataSet& list, ClientDataSet& panel, const std::function<void(bool)>& show, const std::function<void()>& load) {
    if (!list.active() || list.isEmpty()) return false;
    show(true);
    load();
    return !panel.isEmpty();
}

QString PostPanel(ClientDataSet& panel, const char* field) {
    if (Editing(panel)) panel.post();
    return panel.isEmpty() ? QString() : panel.fieldByName(QString::fromLatin1(field)).asString();
}

void AfterPanelSave(bool saved, ClientDataSet& list, const char* keyField, const QString& key, const std::function<void(bool)>& show,
                    const std::function<void()>& requery) {
    if (!saved) {
        show(true);
        return;
    }
    // The requery may move the current row, so locate has to follow it; an empty key keeps the
    // position the requery left.
    requery();
    if (!key.isEmpty()) list.locate(QString::fromLatin1(keyField), key);
    show(false);
}

bool MarkListRowDeleted(ClientDataSet& list, const QDateTime& now) {
    if (!list.active() || list.isEmpty()) return false;
    // The row is still in edit state on return; ApplyListRows posts it.
    list.edit();
    list.fieldByName(QStringLiteral("isdelete")).setAsBoolean(true);
    list.fieldByName(QStringLiteral("UpdateTime")).setAsDateTime(now);
    return true;
}

void ShowRecordAttachments(framework::TFrmAncestor& form, const QString& key) {
    // the attachments window is handed the form's own descriptor with the record's values
    services::TRunVarStruct rv = form.RunDescriptor();
    rv.CaptionName = os::toGbk(form.Caption);
    rv.ModuleName = os::toGbk(form.Caption);
    rv.TheType = os::toGbk(QStringLiteral("附件"));
    rv.MasterTableName = "TransLog";
    rv.Val1 = os::toGbk(key);
    rv.Val2 = os::toGbk(key);
    // With caption 合同 and key 12 the filter compares BillID with 合同12, so equal keys under
    // different captions stay apart.
    rv.SqlVar = os::toGbk(QStringLiteral("  BillID = ") + QuotedStr(form.Caption + key) + QStringLiteral("   "));
    const core::HandOverRunVars handed(rv);
    if (form.Env.showModalForm) form.Env.showModalForm(QStringLiteral("TFrmFileList"));
}

}  // namespace veltrane::admin
