#pragma once
// The records around the stock that are not movement bills:
// - TFrmMaterialCheck "材料验收": acceptance bills of delivered materials (Oper020 / Oper0201),
//   lines picked from the requirement plan;
// - TFrmStoreRoomInfo "库房信息": the store rooms of a company group (base020);
// - TFrmRepStoreDetail "材料盘点" (KC001) / "每月工资报送" (Base0061): the month's count or wage
//   rows, prepared by the server (GetClMonth) and edited as the record rows of one sheet.

#include "veltrane/framework/ancestors/cell_forms.h"
#include "veltrane/framework/ancestors/grid_forms.h"
#include "veltrane/framework/grid/fieldtitles.h"

namespace veltrane::materials {

using dataset::ClientDataSet;

class TFrmMaterialCheck : public framework::TFrmAncestorExCellMDEx {
public:
    explicit TFrmMaterialCheck(const framework::AncestorEnvironment& env);
    ClientDataSet MaterialOper;        // "DSP_Oper020"
    ClientDataSet MaterialOperDetail;  // "DSP_Oper0201"

    // The bill list beside the sheet ("DBGridEhEx1"): its columns, titled, in their order, and the
    // name its printout carries.
    static const framework::FieldTitles& ListColumns();
    static QString ListPrintTitle() { return QStringLiteral("变更一览表"); }
    QString ListSql() const;
    void FormCreate() override;
    void MaterialOperAfterOpen();
    bool PickMaterial() override;
    bool PickPlanMaterial() override;
    void CellExChangeCell(int col, int row) override;
    void MaterialOperBeforePost(ClientDataSet& ds);
    void MaterialOperDetailBeforePost(ClientDataSet& ds);
    // Column 4 of a record row := its line number.
    void NumberRow(int row);
};

class TFrmStoreRoomInfo : public framework::TFrmAncestorEXSingle {
public:
    explicit TFrmStoreRoomInfo(const framework::AncestorEnvironment& env);
    // The list's columns, titled, in their order; the grid shows no others.
    static const framework::FieldTitles& ListColumns();
    QString ListSql() const;
    void FormCreate() override;
    void BtnInsertClick() override;
    void CdsBeforePost(ClientDataSet& ds) override;
};

class TFrmRepStoreDetail : public framework::TFrmAncestorExCellRow {
public:
    explicit TFrmRepStoreDetail(const framework::AncestorEnvironment& env);
    ClientDataSet CdsMaster;  // "DSP_CostPlanDetail" on RODSOper over KC001 or Base0061
    QString Mode;             // "0" materials, "1" wages
    QString MasterTableName;

    // The query's condition and order, and the server's preparation of the month.
    QString QueryWhere() const;
    QString PrepareSql() const;
    void FormCreate() override;
    void AfterBindTemplate() override;
    void btnQryExClick() override;
    void CellExChangeCell(int col, int row) override;
    void BtnApplyClick() override;
    bool PickMaterial() override { return false; }
    void CdsMasterBeforePost(ClientDataSet& ds);
};

// A count row's year and month: the refusal's text, empty when they are valid.
QString CountPeriodError(int year, int month);
// A count difference needs a note whenever it is not 0.
bool CountNeedsNote(double difference, const QString& note);

}  // namespace veltrane::materials
