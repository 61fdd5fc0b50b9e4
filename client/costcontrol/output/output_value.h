#pragma once
// TFrmProjSGCZ "项目施工产值": the output value of the project's unit works per owner and month
// (table SG010), entered in a row sheet; year and month follow each row's date; every row has its
// attachments.

#include "veltrane/framework/ancestors/cell_forms.h"

#include <QDate>

#include <optional>

namespace veltrane::costcontrol {

// The year and month of a record date text ("2024-03-15" or a date-time); nothing when invalid.
std::optional<QDate> OutputDateOf(const QString& text);

class TFrmProjSGCZ : public framework::TFrmAncestorExCellRow {
public:
    explicit TFrmProjSGCZ(const framework::AncestorEnvironment& env);

    dataset::ClientDataSet CdsMaster;  // SG010 ("DSP_ProjProdVal")
    QString TheType;                   // carried, not evaluated
    QString LastSql;

    void FormCreate() override;
    void btnQryExClick() override;
    void CdsMasterBeforePost(dataset::ClientDataSet& ds);
    void CellExButtonCellClicked(int col, int row);
    void BtnApplyClick() override;
    void RefreshData() {}
};

}  // namespace veltrane::costcontrol
