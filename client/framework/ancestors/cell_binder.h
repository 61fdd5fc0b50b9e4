#pragma once
// The binder of a sheet window: the ancestor's part of the sheet side goes to the window, the
// hooks too. Internal to the ancestors.

#include "veltrane/framework/ancestors/cell_forms.h"

namespace veltrane::framework {

// ================================================================================================
// the binder of a sheet window: the ancestor's part goes to the window, the hooks too

class TFrmAncestorExCell::Binder : public SheetBinder {
public:
    using SheetBinder::ColourRow;
    using SheetBinder::InNamedColumn;
    using SheetBinder::InRecordArea;
    using SheetBinder::OpenPick;

    explicit Binder(TFrmAncestorExCell& form) : SheetBinder(form.Env.context), form_(form) {}

    QString GetComID() const override { return form_.GetComID(); }
    QString GetProjID() const override { return form_.GetProjID(); }
    void AncestorStampRecord(ClientDataSet& ds) override { form_.TFrmAncestor::StampRecord(ds); }
    void CheckDataSet(ClientDataSet& ds) override { form_.CheckDataSet(ds); }
    bool AncestorApply() override { return form_.ApplyMasterUpdates(); }
    void AncestorUnApply() override { form_.TFrmAncestor::btnUnApplyClick(); }
    void AncestorCheckBeforeSave() override { form_.TFrmAncestor::CheckBeforeSave(); }
    void DataSetBeforeEdit(ClientDataSet& ds) override { form_.DataSetBeforeEdit(ds); }
    void StampRecord(ClientDataSet& ds) override { form_.StampRecord(ds); }
    void CheckBeforeSave() override { form_.CheckBeforeSave(); }
    QString GetBillNo() const override { return form_.GetBillNo(); }
    services::TRunVarStruct WindowDescriptor() const override {
        services::TRunVarStruct rv;
        rv.assign(form_.RunDescriptor());
        return rv;
    }

    void AfterRowInsert() override { form_.AfterRowInsert(); }
    void AfterBindTemplate() override { form_.AfterBindTemplate(); }
    void AfterPickCounterparty() override { form_.AfterPickCounterparty(); }
    void AfterPickRowCounterparty(int row) override { form_.AfterPickRowCounterparty(row); }
    void AfterPickMaterial(int& row) override { form_.AfterPickMaterial(row); }
    void AfterPickContract() override { form_.AfterPickContract(); }
    void SetSheetAudited(bool audited) override { form_.SetSheetAudited(audited); }
    void AuditSheet() override { form_.AuditSheet(); }
    void UnauditSheet() override { form_.UnauditSheet(); }
    void SaveSheet() override { form_.SaveSheet(); }
    void AfterSave() override { form_.AfterSave(); }
    void AfterDetailRowDelete() override { form_.AfterDetailRowDelete(); }
    void FillMasterDefaults() override { form_.FillMasterDefaults(); }
    void FillFromPickedContract() override { form_.FillFromPickedContract(); }
    void ApplyTemplateSettings() override { form_.ApplyTemplateSettings(); }
    bool PickClerk() override { return form_.PickClerk(); }
    bool PickTeam() override { return form_.PickTeam(); }
    bool PickMaterial() override { return form_.PickMaterial(); }
    bool PickPlanMaterial() override { return form_.PickPlanMaterial(); }
    bool PickStockMaterial() override { return form_.PickStockMaterial(); }
    bool PickSubProjItems() override { return form_.PickSubProjItems(); }

private:
    TFrmAncestorExCell& form_;
};

// The pending changes of a dataset as a change packet to send, or none when nothing really
// changed (a posted edit whose values are all as they were is merged, not sent).
Delta RealChanges(ClientDataSet& ds);

}  // namespace veltrane::framework
