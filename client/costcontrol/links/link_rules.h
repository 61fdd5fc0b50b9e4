#pragma once
// The rules of the target links, without widgets: the two variants (links to actual items in
// Link001, to bill items in Link002), their SQL texts and the tick rules of the candidate tree.

#include <QString>

#include <vector>

namespace veltrane::costcontrol {

struct LinkVariant {
    const char* className;
    const char* title;
    const char* table;  // Link001, Link002
    bool bill;          // bill items: kinds +10 for the drawing budget, ysl/ysj/yse kept
};

const LinkVariant& ActualLinkVariant();  // TFrmlctlLinkSet
const LinkVariant& BillLinkVariant();    // TFrmlctlLinkSet2

// ---- tick rules ----
// A node's next tick state on a click of its check image: 2 -> 1, 0 -> 1, 1 -> 0.
int NextTickState(int state);
// The root's state from its children's: none ticked (or no children) 0, all 1, some 2.
int RootTickState(const std::vector<int>& childStates);

// ---- SQL ----
struct LinkFilter {
    QString name;     // EdtBHName (actual items) / the name box (bill items)
    QString project;  // bill items: exact project id
    QString unit;     // bill items: unit of measure
};

// The target's links. projFilter is the session's project filter ("  ProjID like '...%'  ").
QString LinksSql(const LinkVariant& v, const QString& projFilter, const QString& ctlId, int kind);
// The candidates; empty for a kind without a candidate query. Items linked to another target of
// the same kind are left out; the target's own links are offered (and shown ticked).
QString CandidatesSql(const LinkVariant& v, const QString& projFilter, const QString& ctlId, int kind, const LinkFilter& filter);

}  // namespace veltrane::costcontrol
