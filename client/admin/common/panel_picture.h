#pragma once
// What the list windows with a panel record share: its picture ("加入照片", "删除照片", "查看全图"),
// the saving of the list's rows, the attachment list of the current record ("附件"), and the modal opening of a spreadsheet
// import wizard that is freed after a confirmed import.

#include "veltrane/admin/photos.h"
#include "veltrane/core/mainwindow/windowhelpers.h"
#include "veltrane/dataset/clientdataset.h"
#include "veltrane/framework/ancestors/ancestor.h"

#include <QDateTime>
#include <QDialog>
#include <QPointer>

#include <functional>

namespace veltrane::admin {

class PanelPicture {
public:
    PanelPicture(framework::TFrmAncestor& form, dataset::ClientDataSet& ds, QString field)
        : form_(form), ds_(ds), field_(std::move(field)) {}
    // The chosen file decoded by its content and stored as a bitmap (a refusal is shown).
    void Load(const QString& fileName, PictureUse use = PictureUse::Document);
    // Asks for a file with `choose` and loads it.
    void Choose(const std::function<QString()>& choose);
    void Clear();
    // Writes the picture to a temporary file and opens it with the shell; the file ("" when none).
    QString View();

private:
    framework::TFrmAncestor& form_;
    dataset::ClientDataSet& ds_;
    QString field_;
};

// The list's pending rows posted and applied, no error allowed ("保存失败！" otherwise).
void ApplyListRows(dataset::ClientDataSet& list);
// Nothing pending in the panel record and the list (a record being edited is posted first).
bool PanelAndListSaved(dataset::ClientDataSet& panel, dataset::ClientDataSet& list);

// The buttons' steps around the panel record (`show` shows or hides the input panel):
// "修改": nothing without a current list row; else the panel shown with that row loaded (`load`);
// true when the panel then holds a record for the ancestor's edit.
bool ShowPanelForEdit(dataset::ClientDataSet& list, dataset::ClientDataSet& panel, const std::function<void(bool)>& show,
                      const std::function<void()>& load);
// The panel record posted when being edited; the text of its field ("" without a record).
QString PostPanel(dataset::ClientDataSet& panel, const char* field);
// After the ancestor saved the panel record: a failed save shows the panel again; otherwise the list
// is read again (`requery`), its row whose `keyField` is `key` becomes current and the panel hides.
void AfterPanelSave(bool saved, dataset::ClientDataSet& list, const char* keyField, const QString& key,
                    const std::function<void(bool)>& show, const std::function<void()>& requery);
// "删除": the list's current row marked deleted (isdelete, UpdateTime := now); false without one.
bool MarkListRowDeleted(dataset::ClientDataSet& list, const QDateTime& now);

// The attachment list of a record: the run descriptor for TFrmFileList, shown modally.
void ShowRecordAttachments(framework::TFrmAncestor& form, const QString& key);

// A wizard of the class shown modally (one instance, owned by `owner`, over the context of the
// window that shows it); on OK `rows` gets its result and the wizard is freed.
using ImportWizardRun = std::function<bool(const std::function<void(dataset::ClientDataSet& rows)>& rows)>;
template <typename Wizard>
ImportWizardRun ModalImportWizard(QWidget* const& owner, const framework::ModuleContext& context) {
    return [&owner, context](const std::function<void(dataset::ClientDataSet&)>& rows) {
        static QPointer<Wizard> wizard;
        if (!wizard) wizard = new Wizard(context, owner);
        wizard->SetContext(context);  // a kept wizard shown by another window
        const bool ok = core::ExecModal(wizard) == QDialog::Accepted;
        if (ok) rows(wizard->CdsBudgetMaterial());
        if (ok) delete wizard.data();
        return ok;
    };
}

}  // namespace veltrane::admin
