#pragma once
// The purchase requests: a head in st001 and its lines, by material category as plan lines in
// Plan002 checked against the remaining control quantity (TFrmStockRequestEx, opened by the plan
// menu's category actions), or plain lines in st0011 (TFrmStockRequest, "材料需用计划"). Both
// take their category, template and tables from their own copy of the run descriptor, open the
// heads of the current project and its units, locate the pending request (MaterialRequestID)
// and, after the save of an audited request, have the server update the plan's purchased
// quantities (UpdateMaterialPlan with the category as a bare word, or 1).

#include "veltrane/framework/ancestors/cell_forms.h"

namespace veltrane::materials {

using dataset::ClientDataSet;

// The control-material pick condition of a request category.
QString RequestPickCondition(const QString& category, const QString& comId, const QString& projId);

class TFrmStockRequestBase : public framework::TFrmAncestorExCellMDEx {
public:
    explicit TFrmStockRequestBase(const framework::AncestorEnvironment& env);
    ~TFrmStockRequestBase() override;

    ClientDataSet StockRequest;  // heads: "DSP_StockRequest" on RODSOper
    ClientDataSet Lines;         // lines: "DSP_StockRequestDetail" on RODSOper
    QString TheType, SqlVar, MasterTable, DetailTable;

    void FormCreate() override;
    void FormDestroy() override;
    QString HeadsSql() const;
    void HeadBeforePost(ClientDataSet& ds);
    virtual void LineChecks(ClientDataSet& ds) = 0;
    // The plan update after the save of an audited request.
    QString UpdatePlanSql() const;
    void AfterSave() override;
    void CellExChangeCell(int col, int row) override;

protected:
    void preparePick(bool on, const QString& condition);
    // The kind of the last pick into a row: 0 control materials, 1 catalogue, 2 plan.
    int lastPick_ = 0;
};

class TFrmStockRequestEx : public TFrmStockRequestBase {
public:
    explicit TFrmStockRequestEx(const framework::AncestorEnvironment& env);
    void LineChecks(ClientDataSet& ds) override;
    bool PickMaterial() override;
    bool PickPlanMaterial() override;
    void AfterPickMaterial(int& row) override;
    // The plan pick's row into the sheet row, counted from the "N_MaterialName" column.
    void FillFromPlanRow(ClientDataSet& plan, int row);
};

class TFrmStockRequest : public TFrmStockRequestBase {
public:
    explicit TFrmStockRequest(const framework::AncestorEnvironment& env);
    void FormCreate() override;
    void LineChecks(ClientDataSet& ds) override;
    bool PickMaterial() override;
};

}  // namespace veltrane::materials
