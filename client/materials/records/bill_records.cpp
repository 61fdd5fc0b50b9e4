/*
 * Holds the table of material bill kinds and fills the common fields of a bill's master and line
 * records. The master goes first: PostMaterialBillMaster writes its MachID and OperType, and
 * PostMaterialBillLine copies both into the line. The OperType then picks the StockSign by which
 * StockQuantity turns a line's total into a signed stock change.
 */
#include "veltrane/materials/bill_records.h"

#include "veltrane/framework/ancestors/cell_forms.h"

namespace veltrane::materials {

using dataset::ClientDataSet;
using dataset::Field;

// FindMaterialBillKind uses the operation type as an index into this list, so the order of the
// rows must match the values of the kOper constants. The list is static, which keeps the pointers
// handed out valid.
const std::vector<MaterialBillKind>& MaterialBillKinds() {
    static const std::vector<MaterialBillKind> kinds = {
        {kOperStockIn, QStringLiteral("材料入库"), QStringLiteral("收料"), QStringLiteral("入库单"), StockSign::Plus},
        {kOperIssue, QStringLiteral("材料出库"), QStringLiteral("材料耗用"), QStringLiteral("出库单"), StockSign::Minus},
        {kOperDirect, QStringLiteral("直进直出"), QStringLiteral("收料(直)"), QStringLiteral("直进直出"), StockSign::None},
        {kOperTransfer, QStringLiteral("材料调拨"), QStringLiteral("调拨/代购"), QStringLiteral("调拨单"), StockSign::Minus},
        {kOperHire, QStringLiteral("周材租赁"), QStringLiteral("周材租赁"), QStringLiteral("租赁单"), StockSign::Plus},
        {kOperHireReturn, QStringLiteral("周材还租"), QStringLiteral("周材还租"), QStringLiteral("还租单"), StockSign::MinusWithLoss},
        {kOperHireMonth, QStringLiteral("周材月结"), QStringLiteral("周材月结"), QStringLiteral("月结单"), StockSign::None},
        {kOperAmortise, QStringLiteral("周材摊销"), QStringLiteral("周材摊销"), QString(), StockSign::None},
    };
    return kinds;
}

// Gives null for a type outside the table, so callers must test the result.
const MaterialBillKind* FindMaterialBillKind(int operType) {
    const auto& kinds = MaterialBillKinds();
    if (operType < 0 || operType >= static_cast<int>(kinds.size())) return nullptr;
    return &kinds[static_cast<size_t>(operType)];
}

// With a total of 10 and a loss of 2, a receipt gives 10, an issue -10 and a hire return -12,
// because lost pieces leave the stock as well. Kinds without a sign and unknown types give 0.
double StockQuantity(int operType, double total, double lossTotal) {
    const MaterialBillKind* kind = FindMaterialBillKind(operType);
    if (!kind) return 0;
    switch (kind->sign) {
        case StockSign::Plus:
            return total;
        case StockSign::Minus:
            return -total;
        case StockSign::MinusWithLoss:
            return -(total + lossTotal);
        case StockSign::None:
            break;
    }
    return 0;
}

// Each step may be unset and is then skipped. The order matters, since a later step can overwrite
// what an earlier one wrote.
void PostMaterialBillMaster(ClientDataSet& master, int operType, std::optional<int> itype, const MasterPostingSteps& steps) {
    if (steps.readMasterCells) steps.readMasterCells(master);
    if (steps.fillComProjFields) steps.fillComProjFields(master);
    if (steps.stampRecord) steps.stampRecord(master);
    Field& mach = master.fieldByName(QStringLiteral("MachID"));
    // A MachID that is already there is kept, so posting an existing bill again does not change
    // its key.
    if (mach.asString().trimmed().isEmpty() && steps.newGuid) mach.setAsString(steps.newGuid());
    if (steps.billDefaults) steps.billDefaults(master);
    if (steps.setAccountingMonth) steps.setAccountingMonth(master);
    // Written after all the steps, so none of them can leave another type in the record.
    master.fieldByName(QStringLiteral("OperType")).setAsInteger(operType);
    if (itype)
        if (Field* f = master.findField(QStringLiteral("itype"))) f->setAsInteger(*itype);
}

// The steps hold the window by reference and must not outlive it. billDefaults stays unset here,
// so it is skipped unless the caller supplies one.
MasterPostingSteps SheetBillSteps(framework::TFrmAncestorExCell& window) {
    MasterPostingSteps steps;
    steps.readMasterCells = [&window](ClientDataSet& ds) { window.Sheet().ReadMasterCells(ds); };
    steps.fillComProjFields = [&window](ClientDataSet& ds) { window.FillComProjFields(ds); };
    steps.stampRecord = [&window](ClientDataSet& ds) { window.StampRecord(ds); };
    steps.newGuid = [&window] { return window.Env.newGuid(); };
    steps.setAccountingMonth = [&window](ClientDataSet& ds) { window.SetAccountingMonth(ds); };
    return steps;
}

void PostMaterialBillLine(const ClientDataSet& master, ClientDataSet& line) {
    // The line takes its keys from the master. A key field the line does not have is passed over.
    for (const char* name : {"MachID", "ComID", "ProjID"}) {
        const QString field = QString::fromLatin1(name);
        if (Field* to = line.findField(field)) to->setAsString(master.fieldByName(field).asString());
    }
    const int operType = master.fieldByName(QStringLiteral("OperType")).asInteger();
    line.fieldByName(QStringLiteral("OperType")).setAsInteger(operType);
    // Only lines with a SycTotal field carry a stock quantity. A missing LossTotal counts as 0.
    if (Field* syc = line.findField(QStringLiteral("SycTotal"))) {
        const double total = line.fieldByName(QStringLiteral("Total")).asFloat();
        Field* loss = line.findField(QStringLiteral("LossTotal"));
        syc->setAsFloat(StockQuantity(operType, total, loss ? loss->asFloat() : 0));
    }
}

}  // namespace veltrane::materials
