/*
 * Holds a budget as a tree of text cells and keeps it in step with three datasets: bill items
 * (QDX), quota lines (DEX) and materials (CLX). Build reads the datasets into nodes. A change then
 * goes through Edited, which checks the numbers, flags the node, recalculates and writes it back,
 * passes quantities down by factor and rolls quota amounts up to the parent. The state cell steers
 * the writing: empty means no dataset row yet, dsBrowse unchanged, dsEdit and dsInsert to be
 * written. Parents own their children, and the parent pointer is a plain back reference.
 */
#include "veltrane/boq/budgettree.h"

#include "veltrane/core/helpers/errors.h"

#include <QUuid>

#include <cmath>

using namespace Qt::StringLiterals;

namespace veltrane::boq {

using dataset::ClientDataSet;
using dataset::DataSetState;
using dataset::Field;
namespace C = TreeCell;

namespace {

// The position in this list is the cell number, so the order must match TreeCell. A missing entry
// would leave a null pointer at the end, which cellNumber and BudgetTreeCaptions would read as
// text.
const char* const kCaptions[C::Count] = {
    "ID",       "状态",   "类型",       "序号",       "审核",   "清单编号", "定额编号",   "分项(材料)名称", "材料规格", "单位",
    "换算系数", "预算量", "预算价",     "预算额",     "人工价", "材料价",   "机械价",     "综合价",         "人工费",   "材料费",
    "机械费",   "综合费", "定额人工价", "定额人工费", "辅材价", "辅材费",   "定额机械价", "定额综合"};

// The dataset fields of the cells 11 to 25.
const char* const kMoneyFields[] = {"ysl", "ysj", "yse", "rgdj",  "cldj",  "jxdj",  "zhdj", "rgf",
                                    "clf", "jxf", "zhf", "dergj", "dergf", "declj", "declf"};
// The list starts at C::Qty, so cell 11 gives "ysl" and cell 14 gives "rgdj". Cells 26 and 27 have
// a caption but no dataset field here.
const char* fieldOfCell(int cell) { return cell >= C::Qty && cell <= 25 ? kMoneyFields[cell - C::Qty] : ""; }

// A dataset without the field gives an empty text instead of an error, so the callers need no
// check of their own.
QString text(const ClientDataSet& ds, int row, const char* field) {
    Field* f = ds.findField(QString::fromLatin1(field));
    return f ? ds.textAt(row, f->index()) : QString();
}
// A missing field, a null and a text that is no number come out as 0 here, which is why the
// divisions below test for 0 first.
double number(const ClientDataSet& ds, int row, const char* field) {
    Field* f = ds.findField(QString::fromLatin1(field));
    return f ? ds.valueAt(row, f->index()).toDouble() : 0.0;
}
// Unlike number(), this keeps a null apart from 0: the cell stays empty, and recalc later leaves
// the fee of an empty price alone.
QString numberText(const ClientDataSet& ds, int row, const char* field) {
    Field* f = ds.findField(QString::fromLatin1(field));
    if (!f) return QString();
    const QVariant v = ds.valueAt(row, f->index());
    return v.isNull() ? QString() : FormatTreeNumber(v.toDouble(), 5);
}
QString audit(const ClientDataSet& ds, int row) {
    Field* f = ds.findField(QStringLiteral("IsAudi"));
    return f && ds.valueAt(row, f->index()).toBool() ? QStringLiteral("1") : QStringLiteral("0");
}
// Codes and IDs match regardless of case and outer blanks. Two empty texts also count as equal, so
// callers that link rows by ID must rule out an empty one.
bool same(const QString& a, const QString& b) { return a.trimmed().compare(b.trimmed(), Qt::CaseInsensitive) == 0; }

// An empty cell counts as 0; a cell that is no number raises.
double cellNumber(const BudgetTreeNode& n, int cell) {
    const QString t = n.cell(cell).trimmed();
    if (t.isEmpty()) return 0;
    bool ok = false;
    const double v = t.toDouble(&ok);
    if (!ok || !std::isfinite(v))
        throw core::Error(u"[%1] 的内容“%2”不是数字，请检查！"_s.arg(QString::fromUtf8(kCaptions[cell]), n.cell(cell)));
    return v;
}

}  // namespace

QStringList BudgetTreeCaptions() {
    QStringList out;
    for (const char* c : kCaptions) out << QString::fromUtf8(c);
    return out;
}

// Rounds to the given decimals and drops the zeros at the end: with 5 decimals, 2.5 goes from
// "2.50000" to "2.5" and 3 from "3.00000" to "3". Infinite and undefined values become "0", so a
// result cell can be read again by cellNumber.
QString FormatTreeNumber(double v, int decimals) {
    if (!std::isfinite(v)) return QStringLiteral("0");
    QString t = QString::number(v, 'f', decimals);
    // Zeros are cut only behind a decimal point; otherwise 100 with 0 decimals would shrink to
    // "1".
    if (t.contains(QLatin1Char('.'))) {
        while (t.endsWith(QLatin1Char('0'))) t.chop(1);
        if (t.endsWith(QLatin1Char('.'))) t.chop(1);
    }
    // A tiny negative value ends up here: -0.000001 with 5 decimals is "-0.00000", then "-0".
    if (t == QLatin1String("-0")) t = QStringLiteral("0");
    return t;
}

// Top nodes have no parent and give -1 as well, so -1 does not mean that the node is outside the
// tree.
int BudgetTreeNode::indexInParent() const {
    if (!parent) return -1;
    for (size_t i = 0; i < parent->children.size(); ++i)
        if (parent->children[i].get() == this) return static_cast<int>(i);
    return -1;
}

// The datasets are held by reference and must outlive the model. newGuid is a replaceable
// function, so a caller can supply its own IDs for new rows.
BudgetTreeModel::BudgetTreeModel(ClientDataSet& bills, ClientDataSet& quotas, ClientDataSet& materials)
    : bills_(bills), quotas_(quotas), materials_(materials) {
    newGuid = [] { return QUuid::createUuid().toString(QUuid::WithBraces).toUpper(); };
}

// A kind other than QDX or DEX falls through to the materials.
ClientDataSet& BudgetTreeModel::dataSetOf(const QString& kind) {
    if (kind == QLatin1String("QDX")) return bills_;
    if (kind == QLatin1String("DEX")) return quotas_;
    return materials_;
}

// The cells are filled up to C::Count at once, since the rest of the code writes them by index
// without checking the size.
std::unique_ptr<BudgetTreeNode> BudgetTreeModel::makeNode(const QString& kind, const QString& label, int image) {
    auto n = std::make_unique<BudgetTreeNode>();
    for (int i = 0; i < C::Count; ++i) n->cells << QString();
    n->cells[C::Kind] = kind;
    n->cells[C::Label] = label;
    n->image = image;
    return n;
}

// Visits a node before its children. The callback may change cells but must not add or remove
// nodes, because the loops run directly over the child lists.
void BudgetTreeModel::ForEach(const std::function<void(BudgetTreeNode&)>& fn) {
    std::function<void(std::vector<std::unique_ptr<BudgetTreeNode>>&)> walk = [&](auto& list) {
        for (auto& n : list) {
            fn(*n);
            walk(n->children);
        }
    };
    walk(Top);
}

int BudgetTreeModel::NodeCount() {
    int n = 0;
    ForEach([&](BudgetTreeNode&) { ++n; });
    return n;
}

// ---- building

void BudgetTreeModel::Build() {
    // This frees the nodes, so pointers to them kept from before a Build are no longer valid.
    Top.clear();
    quotaLabels_ = 0;
    if (quotas_.active() && !quotas_.isEmpty()) quotas_.first();
    if (materials_.active() && !materials_.isEmpty()) materials_.first();
    // Without an open quota dataset the tree stays empty, even when there are bill items.
    if (!quotas_.active()) return;
    const int nq = quotas_.active() ? quotas_.rowsShown() : 0;
    const int nm = materials_.active() ? materials_.rowsShown() : 0;
    int bill = 0, quota = 0;

    auto materialNode = [&](int row, int m, double quotaQty) {
        auto n = makeNode(QStringLiteral("CLX"), u"材%1"_s.arg(m), 2);
        n->cells[C::ID] = text(materials_, row, "MachID");
        n->cells[C::State] = QStringLiteral("dsBrowse");
        n->cells[C::Audit] = audit(materials_, row);
        n->cells[C::QuotaCode] = text(materials_, row, "materialid");
        n->cells[C::Name] = text(materials_, row, "sName");
        n->cells[C::Spec] = text(materials_, row, "TheType");
        n->cells[C::Unit] = text(materials_, row, "TheUnit");
        // The factor is the material quantity per unit of the quota line: 30 of a material under a
        // quota quantity of 12 gives 2.5. Under a quantity of 0 it stays empty.
        if (quotaQty != 0) n->cells[C::Factor] = FormatTreeNumber(number(materials_, row, "ysl") / quotaQty, 5);
        for (int c = C::Qty; c <= C::Amount; ++c) n->cells[c] = numberText(materials_, row, fieldOfCell(c));
        return n;
    };
    auto quotaCells = [&](BudgetTreeNode& n, int row) {
        n.cells[C::ID] = text(quotas_, row, "MachID");
        n.cells[C::State] = QStringLiteral("dsBrowse");
        n.cells[C::Audit] = audit(quotas_, row);
        n.cells[C::Name] = text(quotas_, row, "SubProjName");
        n.cells[C::Unit] = text(quotas_, row, "TheUnit");
    };

    if (!bills_.active() || bills_.isEmpty()) {
        // the quota lines are the top nodes, each with the materials of its code and quota number
        for (int q = 0; q < nq; ++q) {
            auto n = makeNode(QStringLiteral("DEX"), u"定%1"_s.arg(++quotaLabels_), 4);
            quotaCells(*n, q);
            n->cells[C::BillCode] = text(quotas_, q, "SubProjID");
            n->cells[C::QuotaCode] = text(quotas_, q, "StandardNO");
            for (int c = C::Qty; c <= 22; ++c) n->cells[c] = numberText(quotas_, q, fieldOfCell(c));
            n->cells[24] = numberText(quotas_, q, "declj");
            n->cells[25] = numberText(quotas_, q, "declf");
            const double qty = number(quotas_, q, "ysl");
            const QString sub = text(quotas_, q, "SubProjID"), no = text(quotas_, q, "StandardNO");
            int m = 0;
            // The search starts at row 0 for each quota line, so two lines with the same code and
            // number each get their own copies of the material nodes. A row of this code with
            // another number ends the run.
            int row = 0;
            while (row < nm && !same(text(materials_, row, "subprojid"), sub)) ++row;  // the filter's first row
            for (; row < nm; ++row) {
                if (!same(text(materials_, row, "subprojid"), sub)) continue;  // outside the filter
                if (!same(text(materials_, row, "StandardNO"), no)) break;
                auto child = materialNode(row, ++m, qty);
                child->parent = n.get();
                n->children.push_back(std::move(child));
            }
            Top.push_back(std::move(n));
        }
        return;
    }

    // the merge of the three datasets in their order
    int material = 0;
    // The quota and material positions run on across the bills and do not go back, so the rows
    // must be sorted to match. With bills A, B and quota parents A, A, B, bill A takes rows 0 and
    // 1 and bill B takes row 2. A quota line whose parent is not the bill at hand stops the
    // position there.
    const int nb = bills_.rowsShown();
    for (bill = 0; bill < nb; ++bill) {
        auto top = makeNode(QStringLiteral("QDX"), u"项%1"_s.arg(bill + 1), 0);
        top->cells[C::ID] = text(bills_, bill, "MachID");
        top->cells[C::State] = QStringLiteral("dsBrowse");
        top->cells[C::Audit] = audit(bills_, bill);
        top->cells[C::BillCode] = text(bills_, bill, "subprojid");
        top->cells[C::Name] = text(bills_, bill, "SubProjName");
        top->cells[C::Unit] = text(bills_, bill, "TheUnit");
        for (int c = C::Qty; c <= 23; ++c) top->cells[c] = numberText(bills_, bill, fieldOfCell(c));
        top->cells[24] = numberText(bills_, bill, "declj");
        const double billQty = number(bills_, bill, "ysl");
        const QString billId = text(bills_, bill, "MachID");
        // The empty ID is ruled out because same() would otherwise hang quota lines without a
        // parent under a bill without an ID.
        while (quota < nq && same(text(quotas_, quota, "ParentID"), billId) && !billId.trimmed().isEmpty()) {
            auto q = makeNode(QStringLiteral("DEX"), u"定%1"_s.arg(++quotaLabels_), 4);
            quotaCells(*q, quota);
            q->cells[C::QuotaCode] = text(quotas_, quota, "StandardNO");
            const double qty = number(quotas_, quota, "ysl");
            // Quota quantity per unit of the bill item, the counterpart of the material factor: 5
            // under a bill quantity of 10 gives 0.5.
            if (billQty != 0) q->cells[C::Factor] = FormatTreeNumber(qty / billQty, 5);
            for (int c = C::Qty; c <= 25; ++c) q->cells[c] = numberText(quotas_, quota, fieldOfCell(c));
            const QString sub = text(quotas_, quota, "subprojid");
            int m = 0;
            while (material < nm && same(text(materials_, material, "subprojid"), sub)) {
                auto child = materialNode(material, ++m, qty);
                child->parent = q.get();
                q->children.push_back(std::move(child));
                ++material;
            }
            q->parent = top.get();
            top->children.push_back(std::move(q));
            ++quota;
        }
        Top.push_back(std::move(top));
    }
}

// ---- editing

void BudgetTreeModel::checkNumbers(BudgetTreeNode* n) {
    // The values are thrown away; the calls serve to raise on a bad text. The four unit prices are
    // left out for materials because recalc does not use them there.
    cellNumber(*n, C::Qty);
    cellNumber(*n, C::Price);
    if (n->kind() != QLatin1String("CLX"))
        for (int c = C::FirstPrice; c < C::FirstPrice + 4; ++c) cellNumber(*n, c);
    cellNumber(*n, C::Factor);
}

void BudgetTreeModel::Edited(BudgetTreeNode* node, int column, const QString& value) {
    if (!node || column < 0 || column >= C::Count) return;
    // The value is stored before the check, so after an error the cell still shows what was typed
    // while the state cell and the datasets are as before.
    node->cells[column] = value;
    // nothing is flagged or written while a cell of the calculation is no number
    checkNumbers(node);
    // The nodes below are checked too, because a new quantity recalculates and writes them. An
    // error found halfway down would leave some rows written and others not.
    std::function<void(BudgetTreeNode*)> below = [&](BudgetTreeNode* n) {
        for (auto& c : n->children) {
            checkNumbers(c.get());
            below(c.get());
        }
    };
    below(node);
    // Flagging comes first: WriteTreeNodeBack skips a node that is still dsBrowse, and a new node
    // needs its ID and its row before it can be located.
    FlagTreeNodeChanged(node);
    RecalcTreeNode(node);
    PropagateTreeQuantities(node);
    if (node->kind() == QLatin1String("DEX") && node->parent) RollUpQuotaAmounts(node);
}

// Moves dsBrowse to dsEdit, and an empty state to dsInsert with a fresh ID and an appended row.
// Other states are left as they are, so a second edit of a new node does not append a second row.
void BudgetTreeModel::FlagTreeNodeChanged(BudgetTreeNode* n) {
    const QString state = n->state();
    if (state == QLatin1String("dsBrowse")) {
        n->cells[C::State] = QStringLiteral("dsEdit");
        return;
    }
    if (!state.isEmpty()) return;
    n->cells[C::State] = QStringLiteral("dsInsert");
    n->cells[C::ID] = newGuid();
    ClientDataSet& ds = dataSetOf(n->kind());
    if (!ds.active()) return;
    ds.checkBrowseMode();
    ds.append();
    ds.fieldByName(QStringLiteral("Machid")).setAsString(n->cell(C::ID));
    const bool material = n->kind() == QLatin1String("CLX");
    // This name stands in the row until WriteTreeNodeBack replaces it with the Name cell.
    ds.fieldByName(material ? QStringLiteral("sname") : QStringLiteral("subprojname")).setAsString(u"新增"_s);
    if (n->kind() != QLatin1String("QDX") && n->parent) {
        // Takes the parent's ID as it is now, so a new parent has to be flagged before its
        // children.
        if (Field* p = ds.findField(QStringLiteral("parentid"))) p->setAsString(n->parent->cell(C::ID));
        if (material) {
            // the material belongs to its quota line's code and number
            if (Field* s = ds.findField(QStringLiteral("StandardNO")); s && s->asString().isEmpty())
                s->setAsString(n->parent->cell(C::QuotaCode));
        }
    }
    ds.post();
}

// Amount is quantity times price: 4 at 2.5 gives 10. Bills and quota lines also get their four
// fees from the matching unit prices. A fee whose price is empty keeps its old value instead of
// turning into 0.
void BudgetTreeModel::recalc(BudgetTreeNode* n) {
    n->cells[C::Amount] = FormatTreeNumber(cellNumber(*n, C::Qty) * cellNumber(*n, C::Price));
    if (n->kind() == QLatin1String("CLX")) return;
    const double qty = cellNumber(*n, C::Qty);
    for (int i = 0; i < 4; ++i)
        if (!n->cell(C::FirstPrice + i).trimmed().isEmpty())
            n->cells[C::FirstFee + i] = FormatTreeNumber(qty * cellNumber(*n, C::FirstPrice + i));
}

void BudgetTreeModel::RecalcTreeNode(BudgetTreeNode* n) {
    recalc(n);
    WriteTreeNodeBack(n);
}

// Child quantity is factor times parent quantity, level by level. If a bill goes to 20, a quota
// line with factor 0.5 gets 10, and its material with factor 2.5 gets 25. An empty factor counts
// as 0 and sets the child's quantity to 0.
void BudgetTreeModel::PropagateTreeQuantities(BudgetTreeNode* n) {
    if (n->children.empty()) return;
    const double a = cellNumber(*n, C::Qty);
    if (a == 0) return;  // a quantity of 0 leaves the children and their factors alone
    for (auto& c : n->children) {
        c->cells[C::Qty] = FormatTreeNumber(cellNumber(*c, C::Factor) * a);
        // Same order as in Edited: flag, then recalculate and write. The child's own children
        // follow last, since they need its new quantity.
        FlagTreeNodeChanged(c.get());
        RecalcTreeNode(c.get());
        PropagateTreeQuantities(c.get());
    }
}

// Sums the quota lines under the same parent and derives the parent's price from the total:
// amounts of 30 and 20 make 50, and a quantity of 4 gives a price of 12.5. Empty amounts are
// passed over.
void BudgetTreeModel::RollUpQuotaAmounts(BudgetTreeNode* n) {
    BudgetTreeNode* p = n->parent;
    if (!p) return;
    double sum = 0;
    for (auto& c : p->children)
        if (c->kind() == QLatin1String("DEX") && !c->cell(C::Amount).trimmed().isEmpty()) sum += cellNumber(*c, C::Amount);
    p->cells[C::Amount] = FormatTreeNumber(sum);
    const double qty = cellNumber(*p, C::Qty);
    if (qty != 0) p->cells[C::Price] = FormatTreeNumber(sum / qty);  // under a quantity of 0 the price stays
}

void BudgetTreeModel::WriteTreeNodeBack(BudgetTreeNode* n) {
    const QString state = n->state();
    if (state != QLatin1String("dsEdit") && state != QLatin1String("dsInsert")) return;
    ClientDataSet& ds = dataSetOf(n->kind());
    if (!ds.active()) return;
    ds.checkBrowseMode();
    // A row that is no longer in the dataset is passed over without an error; the tree keeps its
    // values.
    if (!ds.locate(QStringLiteral("Machid"), n->cell(C::ID))) return;
    ds.edit();  // an audited row is refused here
    try {
        auto setText = [&](const char* f, const QString& v) {
            if (Field* field = ds.findField(QString::fromLatin1(f))) field->setAsString(v);
        };
        auto setNum = [&](int cell) {
            // An empty cell is written as 0, not as null, and a text that is no number raises into
            // the handler below.
            if (Field* field = ds.findField(QString::fromLatin1(fieldOfCell(cell)))) field->setAsFloat(cellNumber(*n, cell));
        };
        const QString kind = n->kind();
        if (kind == QLatin1String("CLX")) {
            setText("sName", n->cell(C::Name));
            setText("TheType", n->cell(C::Spec));
            for (int c = C::Qty; c <= C::Amount; ++c) setNum(c);
        } else {
            if (kind == QLatin1String("QDX")) {
                setText("SubProjID", n->cell(C::BillCode));
                setText("StandardNO", n->cell(C::BillCode));
            } else {
                // A quota line under a bill takes the code of that bill, so a changed bill code
                // reaches it when the line is next written. A top-level line uses its own code,
                // and an empty one leaves the field untouched.
                const QString code = n->parent ? n->parent->cell(C::BillCode) : n->cell(C::BillCode);
                if (!code.isEmpty() || n->parent) setText("SubProjID", code);
                setText("StandardNO", n->cell(C::QuotaCode));
            }
            setText("SubProjName", n->cell(C::Name));
            setText("TheUnit", n->cell(C::Unit));
            for (int c = C::Qty; c <= 21; ++c) setNum(c);
        }
        ds.post();
    } catch (...) {
        // Ends the half-done edit before passing the error on; otherwise the dataset would stay in
        // edit state with part of the new values.
        if (ds.state() != DataSetState::Browse) ds.cancel();
        throw;
    }
}

// ---- the menu

std::vector<std::unique_ptr<BudgetTreeNode>>& BudgetTreeModel::siblingsOf(BudgetTreeNode* n) {
    return n->parent ? n->parent->children : Top;
}

// Takes ownership and returns the node's address, read before the move. Growing the list moves
// only the owning pointers, so addresses of other nodes stay valid. A position past the end
// appends.
BudgetTreeNode* BudgetTreeModel::insertAt(std::vector<std::unique_ptr<BudgetTreeNode>>& list, BudgetTreeNode* parent, size_t at,
                                          std::unique_ptr<BudgetTreeNode> node) {
    node->parent = parent;
    BudgetTreeNode* raw = node.get();
    list.insert(list.begin() + static_cast<std::ptrdiff_t>(std::min(at, list.size())), std::move(node));
    return raw;
}

// A node that is not in the list gives the list size, which insertAt takes as append and Remove as
// nothing to do.
static size_t positionIn(const std::vector<std::unique_ptr<BudgetTreeNode>>& list, const BudgetTreeNode* n) {
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i].get() == n) return i;
    return list.size();
}

// Each row goes in front of the one added before it, so the rows end up in reverse: a, b, c with
// focus on F gives c, b, a, F. Without a focus the first row goes to the end of the tree. The
// result is the node of the first row, or null for no rows.
BudgetTreeNode* BudgetTreeModel::AddBillItems(const std::vector<QStringList>& rows, BudgetTreeNode* focused) {
    BudgetTreeNode* before = focused;
    BudgetTreeNode* first = nullptr;
    for (const QStringList& r : rows) {
        auto n = makeNode(QStringLiteral("QDX"), u"项z"_s, 0);
        auto& list = before ? siblingsOf(before) : Top;
        BudgetTreeNode* parent = before ? before->parent : nullptr;
        const size_t at = before ? positionIn(list, before) : list.size();
        BudgetTreeNode* added = insertAt(list, parent, at, std::move(n));
        // Appends the dataset row at once. The cells set below stay in the tree until the node is
        // written back.
        FlagTreeNodeChanged(added);
        added->cells[C::BillCode] = r.value(0);
        added->cells[C::Name] = r.value(1);
        added->cells[C::Unit] = r.value(2);
        added->cells[C::Qty] = QStringLiteral("1");
        if (!first) first = added;
        before = added;
    }
    return first;
}

// With the focus on a bill, or on a quota line or material below one, the new line becomes the
// last child of that bill. On a top-level quota line it goes in front of that line.
BudgetTreeNode* BudgetTreeModel::AddQuota(const QStringList& q, const std::vector<QStringList>& materials, BudgetTreeNode* focused) {
    auto n = makeNode(QStringLiteral("DEX"), u"定z"_s, 4);
    BudgetTreeNode* added = nullptr;
    const QString kind = focused ? focused->kind() : QString();
    if (kind == QLatin1String("QDX")) {
        added = insertAt(focused->children, focused, focused->children.size(), std::move(n));
    } else if (kind == QLatin1String("DEX")) {
        if (focused->parent) added = insertAt(focused->parent->children, focused->parent, focused->parent->children.size(), std::move(n));
        else added = insertAt(Top, nullptr, positionIn(Top, focused), std::move(n));
    } else if (kind == QLatin1String("CLX") && focused->parent && focused->parent->parent) {
        BudgetTreeNode* bill = focused->parent->parent;
        added = insertAt(bill->children, bill, bill->children.size(), std::move(n));
    } else {
        // no focus, a top-level material, or a material of a top-level quota line: a new top node
        added = insertAt(Top, nullptr, Top.size(), std::move(n));
    }
    FlagTreeNodeChanged(added);
    added->cells[C::QuotaCode] = q.value(0);
    added->cells[C::Name] = q.value(1);
    added->cells[C::Unit] = q.value(2);
    added->cells[C::Qty] = QStringLiteral("1");
    added->cells[C::Price] = q.value(3);
    added->cells[22] = q.value(4);
    // The fifth value fills two cells, the quota labour price (22) and the labour price (14).
    added->cells[14] = q.value(4);
    added->cells[15] = q.value(5);
    added->cells[16] = q.value(6);
    added->cells[17] = q.value(7);
    int i = 0;
    for (const QStringList& m : materials) {
        auto c = makeNode(QStringLiteral("CLX"), u"材%1"_s.arg(++i), 2);
        c->cells[C::QuotaCode] = m.value(0);
        c->cells[C::Name] = m.value(1);
        c->cells[C::Spec] = m.value(2);
        c->cells[C::Unit] = m.value(3);
        c->cells[C::Factor] = m.value(4);
        // Quantity equals factor because the new quota line starts with a quantity of 1.
        c->cells[C::Qty] = m.value(4);
        c->cells[C::Price] = m.value(5);
        // The materials are not flagged here, so they have neither ID nor dataset row yet. They
        // get both when an edit of the quota line passes its quantity down.
        insertAt(added->children, added, added->children.size(), std::move(c));
    }
    return added;
}

// Erasing frees the node with everything below it, so pointers into that branch become invalid.
// The dataset rows are not touched here.
void BudgetTreeModel::Remove(BudgetTreeNode* node) {
    if (!node) return;
    auto& list = siblingsOf(node);
    const size_t at = positionIn(list, node);
    if (at < list.size()) list.erase(list.begin() + static_cast<std::ptrdiff_t>(at));
}

// On success the dataset stands on the node's row. A node without an ID, such as a material just
// added by AddQuota, gives false.
bool BudgetTreeModel::LocateNode(const BudgetTreeNode* node) {
    if (!node) return false;
    ClientDataSet& ds = dataSetOf(node->kind());
    if (!ds.active() || node->cell(C::ID).isEmpty()) return false;
    ds.checkBrowseMode();
    return ds.locate(QStringLiteral("MachID"), node->cell(C::ID));
}

}  // namespace veltrane::boq
