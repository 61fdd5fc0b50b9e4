#pragma once
// TFrmMaterialTotal ("材料总表"): a project's list of main materials (Ctl133) with budget,
// control, stock-in and check quantities; classified materials are refined by child rows. In
// control mode the list is edited (rows added only at the project group level, codes from the
// numbering of the caption and parent, names checked against the group's catalogue, audit of one
// or all rows, merging of one material's codes, the server's totals after every save and the
// transfer into the material control plan); otherwise it is the server's read-only result
// (GetCtlCost). A tree of the session's projects at the left switches the project.

#include "veltrane/framework/ancestors/grid_forms.h"
#include "veltrane/framework/grid/fieldtitles.h"
#include "veltrane/framework/server/server.h"

namespace veltrane::materials {

using dataset::ClientDataSet;

class TFrmMaterialTotal : public framework::TfrmAncestorEX {
public:
    explicit TFrmMaterialTotal(const framework::AncestorEnvironment& env);
    ~TFrmMaterialTotal() override;

    ClientDataSet CdsMaster;     // "DSP_Ctl133" on RODSMaterial
    ClientDataSet Projects;      // the session's projects of the group (left tree)
    ClientDataSet MaterialInfo;  // "DSP_MaterialInfo" on RODSBase: the catalogue look-up
    // Opens the valuation window on its third page with a search text (ShowValuationImport).
    std::function<void(const QString& materialId)> OpenValuation;

    bool ControlMode() const { return control_; }
    // The columns of the material tree and of the grid below it, titled, in their order; the
    // grid shows no others.
    static const framework::FieldTitles& ListColumns();

    void FormCreate() override;
    // ---- query ----
    QString Condition() const;
    QString DuplicatesSql() const;
    QString ListSql() const;        // outside control mode
    void btnQryExClick();           // "查询(&F)"
    void BtnROpenClick() override;  // "刷新(&N)": the query again on the same row
    void ProjectClick(const QString& comId, const QString& projId);
    // ---- editing ----
    void BtnInsertClick() override;  // "增加(&A)", "增下级" and "增加下级"
    void RowBeforePost(ClientDataSet& ds);
    void btnAudiClick() override;
    void BtnApplyClick() override;
    void TransferClick();  // "转入材料指标"
    void MergeClick();     // "合并材料"
    void RowDblClick();
    bool IsSaved() override;

private:
    void declareLayout();
    void openRows(const QString& sql);
    void calcFields(ClientDataSet& ds);
    void exec(const QString& sql);
    QString comProj() const;
    bool control_ = false;
};

}  // namespace veltrane::materials
