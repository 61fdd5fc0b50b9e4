#pragma once
// The control target sheet and its variants: one row sheet (TFrmAncestorExCellRow) that reads and
// writes target records, described by a variant record (table and provider, the tree beside the
// sheet, the query and post rules, the import's id rule, what follows a save and the extras):
// - TFrmMaterialCtlTarget: the control target sheet of about twenty actions (Ctl0011 / Ctl011);
// - TFrmFBCtlTarget: labour and subcontract quota lines (base331 on DSP_Base131);
// - TFrmPlanCtlTarget: the stage targets (ctl911jd) with a stage tree instead of the projects.
// The window reads everything else from its own copy of the run descriptor (template, TheType,
// table, Val1, Val2, SqlVar).

#include "veltrane/framework/server/server.h"
#include "targets/target_rules.h"
#include "veltrane/framework/ancestors/cell_forms.h"

#include <functional>

namespace veltrane::costcontrol {

using dataset::ClientDataSet;

struct TargetVariant {
    const char* className;
    const char* designCaption;
    const char* connection;  // data connection of the dataset
    const char* provider;
    TargetQueryKind kind;  // query and post rules
    int importMode;        // mode of the import wizard (2 resources, 1 bill items)
    bool stageTree;        // the stage tree (else the project tree)
    bool transferToAux;    // "转入辅材" on material sheets
    bool links;            // link cells (link_OperName, link_qdxc, link_tsxc)
    bool summary;          // "汇总": the control target sheet of the class
    bool targetDetails;    // SPService.SetCtlTargetDetail after a save
};

const TargetVariant& MaterialTargetVariant();
const TargetVariant& QuotaTargetVariant();
const TargetVariant& StageTargetVariant();

// A row of the import (the wizard's CdsBudgetMaterial) as the sheet takes it.
class TCtlTargetSheet : public framework::TFrmAncestorExCellRow {
public:
    TCtlTargetSheet(const framework::AncestorEnvironment& env, const TargetVariant& variant);

    const TargetVariant& Variant;
    ClientDataSet CdsMaster;
    ClientDataSet dsJDInfo;  // the stage tree (stage variant)

    // The run descriptor's values.
    QString TheType() const;
    QString Val1() const;
    QString Val2() const;
    QString Table() const;
    QString SqlVar() const;

    QString ChosenStage;  // stage variant: the node chosen in the tree ("" at first)

    void FormCreate() override;
    void btnQryExClick() override;
    TargetQuery Query() const;
    QString QuerySql() const;
    void BeforePost(ClientDataSet& ds);
    void BtnApplyClick() override;
    void AfterSave() override;
    void BtnReAudiClick() override;
    void CellExChangeCell(int col, int row) override;
    void AfterPickMaterial(int& row) override;
    // The name column's text into the record's name ("N_sName") of the row, for the material classes.
    void CopyNameToRecord(int row);
    void SetSheetAudited(bool audited) override;
    void TB_UndoClick() override;
    void TB_RedoClick() override;

    // Cell buttons after the framework's handling: the resources multi-pick into the name column,
    // the link windows.
    void ButtonCellClicked(int col, int row);
    // "转入辅材".
    void TransferToAux();
    // "汇总": the control target sheet of the class over the global run descriptor, put back after.
    void SummaryClick();
    // "导入Excel": the wizard, then the import of its rows.
    void BtnImportClick();
    // The import of the wizard's rows (after the question); the stage and place of its edits.
    void ImportRows(ClientDataSet& rows, const QString& stage, const QString& place);
    // The tree beside the sheet.
    void ProjectClicked(const QString& comId, const QString& projId, const QString& projName);
    void StageClicked(const QString& projId, const QString& jdid);
    QString StageTreeSql() const;

    // What the window replaces in tests: the import wizard (its rows, stage and place edits; nullptr
    // when left without "确定") and the link windows (class, key, caption, sum field; the modal result).
    std::function<ClientDataSet*(int mode, QString* stage, QString* place)> RunImportWizard;
    std::function<int(const QString& cls)> OpenLinkWindow;

    // The saved rows of the last save held an audited one (5.106's carry-over).
    bool SavedAudited = false;

private:
    bool rowAudited(int row) const;
    void colourAuditedRows();
    QSet<QString> usedCodes(const QString& field) const;
    void linkSums(int col, int row, int classNo, const QString& key, const QString& table);
};

class TFrmMaterialCtlTarget : public TCtlTargetSheet {
public:
    explicit TFrmMaterialCtlTarget(const framework::AncestorEnvironment& env) : TCtlTargetSheet(env, MaterialTargetVariant()) {}
};
class TFrmFBCtlTarget : public TCtlTargetSheet {
public:
    explicit TFrmFBCtlTarget(const framework::AncestorEnvironment& env) : TCtlTargetSheet(env, QuotaTargetVariant()) {}
};
class TFrmPlanCtlTarget : public TCtlTargetSheet {
public:
    explicit TFrmPlanCtlTarget(const framework::AncestorEnvironment& env) : TCtlTargetSheet(env, StageTargetVariant()) {}
};

}  // namespace veltrane::costcontrol
