#pragma once
// The material bill records: masters in Oper002 (key MachID), lines in Oper0021 (key PKID), told
// apart by the bill kind OperType. Every material bill window (receipts, issues, direct purchases,
// transfers, the hire bills) takes the kinds, the signed stock quantity and the posting order of
// its master and lines from here.

#include "veltrane/dataset/clientdataset.h"

namespace veltrane::framework {
class TFrmAncestorExCell;
}

#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace veltrane::materials {

// Providers of the bill windows' datasets (OperService, DM.RODSOper).
inline const QString kMaterialOperProvider = QStringLiteral("DSP_MaterialOper");
inline const QString kMaterialOperDetailProvider = QStringLiteral("DSP_MaterialOperDetail");

enum MaterialOperType : int {
    kOperStockIn = 0,     // receipt into stock
    kOperIssue = 1,       // issue to production
    kOperDirect = 2,      // direct in-and-out
    kOperTransfer = 3,    // transfer to another project or party
    kOperHire = 4,        // hire of turnover materials
    kOperHireReturn = 5,  // return of hired turnover materials
    kOperHireMonth = 6,   // monthly hire settlement
    kOperAmortise = 7,    // amortisation of turnover materials
};

// How a kind changes the stock quantity of its lines (SycTotal).
enum class StockSign { Plus, Minus, None, MinusWithLoss };

struct MaterialBillKind {
    int operType;
    QString action;     // caption of the action of its window
    QString sType;      // the kind name under which the bill router and the cross-bill lists hand it over
    QString ledgerTab;  // the ledger tab that shows it (empty: none)
    StockSign sign;
};

// The eight kinds, by OperType.
const std::vector<MaterialBillKind>& MaterialBillKinds();
// The kind of an OperType; nullptr outside 0..7.
const MaterialBillKind* FindMaterialBillKind(int operType);
// The signed stock quantity of a line of the kind: +Total, -Total, 0 or -(Total + LossTotal).
double StockQuantity(int operType, double total, double lossTotal = 0);

// The posting order of a master row, common to the receipt, issue, direct, transfer and
// acceptance bills: the master cells into the record, the company and project, the operator
// stamp, a new MachID when empty (a braced GUID), the bill's own defaults and required fields, the
// accounting month, and last the kind (and on receipts itype). The window gives each step.
struct MasterPostingSteps {
    std::function<void(dataset::ClientDataSet&)> readMasterCells;
    std::function<void(dataset::ClientDataSet&)> fillComProjFields;
    std::function<void(dataset::ClientDataSet&)> stampRecord;
    std::function<QString()> newGuid;  // "{xxxxxxxx-...}"
    std::function<void(dataset::ClientDataSet&)> billDefaults;
    std::function<void(dataset::ClientDataSet&)> setAccountingMonth;
};
void PostMaterialBillMaster(dataset::ClientDataSet& master, int operType, std::optional<int> itype, const MasterPostingSteps& steps);
// The steps as a sheet bill window takes them: its master cells, company and project, stamp, the
// environment's braced GUID and the accounting month; the bill's own defaults are left to it.
MasterPostingSteps SheetBillSteps(framework::TFrmAncestorExCell& window);

// A line posted under its master: the master's MachID, ComID, ProjID and OperType, then SycTotal
// from the kind and the line's Total (and LossTotal on returns of hire).
void PostMaterialBillLine(const dataset::ClientDataSet& master, dataset::ClientDataSet& line);

}  // namespace veltrane::materials
