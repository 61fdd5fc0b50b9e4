#pragma once
// The records booked against a contract, one pattern for two windows: the contract above, its
// records in the record rows of the sheet, each with an audit tick ("N_IsAudi") that only auditors
// may change and that locks the row's content columns.
// - TFrmPayInfo "合同收付款": the receipts and payments of the contract (Fina0011, OperType 0);
// - TFrmReportInfo "合同实施报告": its implementation reports (doc005), unchangeable once stamped.
// Column 4 of a record row holds the row's ordinal (row minus the field-name row).

#include "veltrane/framework/server/server.h"
#include "veltrane/framework/ancestors/cell_forms.h"

#include <utility>
#include <vector>

namespace veltrane::contracts {

using dataset::ClientDataSet;

class ContractRecordsForm : public framework::TFrmAncestorExCellMD {
public:
    explicit ContractRecordsForm(const framework::AncestorEnvironment& env);

    ClientDataSet ContractInfo;  // "DSP_QryContractInfo" on RODSC, 10 records a packet

    void FormCreate() override;
    // Shows the current contract and its records.
    virtual void ContractInfoAfterScroll() = 0;
    // Audit / re-audit of every record row at once (the changes reach the server with the save).
    void btnAudiClick() override;
    void BtnReAudiClick() override;
    void BtnApplyClick() override;
    void CellExChangeCell(int col, int row) override;
    virtual void CheckCellChanged(int col, int row);

    // The records of the record rows.
    virtual ClientDataSet& Records() = 0;
    // Column ranges a tick locks.
    virtual std::vector<std::pair<int, int>> LockedColumns() const = 0;
    bool IsRecordRow(int row);
    void WriteOrdinal(int row);
    void LockRow(int row, bool locked);
    // Every record row with a state whose tick differs gets it, "dsEdit" and its lock.
    void TickAllRows(bool tick);
    // Shows the records with "dsBrowse": audited rows locked, the tick open to auditors only.
    void ShowRecords();

protected:
    virtual QString ContractsSql() const = 0;
    // A row whose record refuses every change (a stamped report); reports it when `report`.
    virtual bool RefusesChange(int row, bool checkCell, bool report) { return false; }
    QString PendingContractCondition() const;
    int AuditColumn();
    void CopyContractFields(ClientDataSet& ds, std::initializer_list<const char*> names);
};

class TFrmPayInfo : public ContractRecordsForm {
public:
    explicit TFrmPayInfo(const framework::AncestorEnvironment& env);

    ClientDataSet ARAPDetail;  // "DSP_ARAPDetail" on RODSOper, rows of Fina0011 with OperType 0

    void FormCreate() override;
    void ContractInfoAfterScroll() override;
    ClientDataSet& Records() override { return ARAPDetail; }
    std::vector<std::pair<int, int>> LockedColumns() const override { return {{5, 6}, {9, 11}}; }
    void ARAPDetailBeforePost(ClientDataSet& ds);
    void CheckCellChanged(int col, int row) override;

    static QString LinesWhere(const QString& contractId);

protected:
    QString ContractsSql() const override;
};

class TFrmReportInfo : public ContractRecordsForm {
public:
    explicit TFrmReportInfo(const framework::AncestorEnvironment& env);

    ClientDataSet ReportInfo;  // "DSP_ReportInfo" on RODSC, rows of doc005

    void FormCreate() override;
    void ContractInfoAfterScroll() override;
    ClientDataSet& Records() override { return ReportInfo; }
    std::vector<std::pair<int, int>> LockedColumns() const override { return {{5, 7}, {10, 10}, {12, 13}}; }
    void ReportInfoBeforePost(ClientDataSet& ds);
    // Every record row with a state: a report number, none repeated; refuses with the message.
    void CheckReportNumbers();
    void BtnApplyClick() override;

    static QString ReportsSql(const QString& contractId);

protected:
    QString ContractsSql() const override;
    bool RefusesChange(int row, bool checkCell, bool report) override;
};

}  // namespace veltrane::contracts
