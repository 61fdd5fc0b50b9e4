#pragma once
// The budget tree of the valuation import window ("预算树"): bill items, their quota lines and
// the quota lines' materials as one editable tree of 28 text cells per node. Editing a cell
// recalculates the node, scales the quantities below it by their conversion factors, sums the
// quota amounts into the bill item and writes the changed nodes back into the three datasets by
// MachID (the datasets' own posting rules apply). No widgets: the window mirrors the nodes.

#include "veltrane/dataset/clientdataset.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

namespace veltrane::boq {

// Cell indexes of a node.
namespace TreeCell {
inline constexpr int ID = 0, State = 1, Kind = 2, Label = 3, Audit = 4, BillCode = 5, QuotaCode = 6, Name = 7, Spec = 8, Unit = 9,
                     Factor = 10, Qty = 11, Price = 12, Amount = 13, FirstPrice = 14, FirstFee = 18, Count = 28;
}

// The captions of the 28 cells, in order.
QStringList BudgetTreeCaptions();

struct BudgetTreeNode {
    QStringList cells;  // TreeCell::Count texts
    BudgetTreeNode* parent = nullptr;
    std::vector<std::unique_ptr<BudgetTreeNode>> children;
    int image = 0;  // bill items 0, quota lines 4, materials 2

    QString cell(int i) const { return cells.value(i); }
    QString kind() const { return cells.value(TreeCell::Kind); }
    QString state() const { return cells.value(TreeCell::State); }
    int indexInParent() const;
};

// "#0.###"-style text: at most `decimals` fraction digits, no trailing zeros.
QString FormatTreeNumber(double v, int decimals = 3);

class BudgetTreeModel {
public:
    BudgetTreeModel(dataset::ClientDataSet& bills, dataset::ClientDataSet& quotas, dataset::ClientDataSet& materials);

    std::function<QString()> newGuid;  // a new GUID text

    std::vector<std::unique_ptr<BudgetTreeNode>> Top;
    // Clears the nodes and builds them from the rows the datasets hold (the quota and material
    // datasets go to their first rows).
    void Build();
    void Clear() { Top.clear(); }

    // A cell typed in (TreeListEdited). A calculation cell that holds text that is no number
    // raises core::Error before anything is flagged or written back; the text stays in the cell.
    void Edited(BudgetTreeNode* node, int column, const QString& text);

    void FlagTreeNodeChanged(BudgetTreeNode* node);
    void RecalcTreeNode(BudgetTreeNode* node);
    void PropagateTreeQuantities(BudgetTreeNode* node);
    void RollUpQuotaAmounts(BudgetTreeNode* node);
    void WriteTreeNodeBack(BudgetTreeNode* node);

    // "增加清单": rows (debh, xmmc, dw) inserted before the focused node, each further one before
    // the one inserted before it. Answers the first inserted node.
    BudgetTreeNode* AddBillItems(const std::vector<QStringList>& rows, BudgetTreeNode* focused);
    // "增加定额": the quota (debh, xmmc, dw, jj, rgf, clf, jxf, zhf) with its materials
    // (clbh, clmc, clxh, cldw, clyl, cldj), placed by the focused node.
    BudgetTreeNode* AddQuota(const QStringList& quota, const std::vector<QStringList>& materials, BudgetTreeNode* focused);
    // "删除项次": the node and its children leave the tree; the rows stay.
    void Remove(BudgetTreeNode* node);
    // A click: the dataset of the node's kind moves to its row.
    bool LocateNode(const BudgetTreeNode* node);

    // Depth-first walk, parents before children.
    void ForEach(const std::function<void(BudgetTreeNode&)>& fn);
    int NodeCount();

private:
    dataset::ClientDataSet& dataSetOf(const QString& kind);
    std::unique_ptr<BudgetTreeNode> makeNode(const QString& kind, const QString& label, int image);
    void recalc(BudgetTreeNode* node);
    void checkNumbers(BudgetTreeNode* node);
    std::vector<std::unique_ptr<BudgetTreeNode>>& siblingsOf(BudgetTreeNode* node);
    BudgetTreeNode* insertAt(std::vector<std::unique_ptr<BudgetTreeNode>>& list, BudgetTreeNode* parent, size_t at,
                             std::unique_ptr<BudgetTreeNode> node);

    dataset::ClientDataSet& bills_;
    dataset::ClientDataSet& quotas_;
    dataset::ClientDataSet& materials_;
    int quotaLabels_ = 0;
};

}  // namespace veltrane::boq
