#pragma once
// The coded tree of the cost accounts and the stage nodes: a code has 3 characters a level and
// begins with its parent's code. CodedTree is the non-visual editor both windows share: it walks
// the tree of a dataset (key and parent field), remembers the parent of "增下级" for "继续追加",
// numbers an empty code from the server (GetBillIDEx: parent code + a three-digit serial) and
// answers the level and code checks of the two windows.

#include "veltrane/dataset/clientdataset.h"

#include <QString>

#include <functional>

namespace veltrane::costcontrol {

constexpr int kCodeWidth = 3;

// Level captions of the accounts by depth (0 "一级", 1 "二级", 2 "三级").
QString AccountLevelCaption(int depth);

// The level check of an account on the first tab: depth of its tree node (0 top level, 1 under
// a top-level node, 2 and more deeper), its level text and the length of its code. Empty when
// the record passes, else the refusal's text.
QString AccountLevelError(int depth, const QString& level, int codeLength);

// A stage node code must be exactly 3 characters longer than its parent's.
bool StageCodeLengthOk(const QString& code, const QString& parent);

// The numbering types of GetBillIDEx.
QString AccountNumberingType(const QString& comId, const QString& projId, const QString& parent);
QString StageNumberingType(const QString& comId, const QString& projId, const QString& parent);

class CodedTree {
public:
    CodedTree(dataset::ClientDataSet& ds, QString keyField, QString parentField)
        : ds_(ds), key_(std::move(keyField)), parent_(std::move(parentField)) {}

    // Depth of a code's node: the number of ancestors found through the parent field in the
    // loaded rows (a parent code not loaded ends the walk).
    int DepthOf(const QString& parentCode) const;
    // Whether a loaded row has the code as its parent.
    bool HasChildren(const QString& code) const;
    // Another loaded row (not the current one) has the code.
    bool CodeLoadedElsewhere(const QString& code) const;

    // "增下级": the current record's code becomes the remembered parent; "继续追加" is allowed
    // from then on.
    QString RememberCurrentAsParent();
    const QString& RememberedParent() const { return remembered_; }
    bool CanContinue() const { return !remembered_.isEmpty(); }
    void Forget() { remembered_.clear(); }

    // An empty or "0" code is numbered: parent + the serial the server gives for the type.
    static QString NumberedCode(const QString& code, const QString& parent, const std::function<QString()>& serial);

private:
    dataset::ClientDataSet& ds_;
    QString key_, parent_;
    QString remembered_;
};

}  // namespace veltrane::costcontrol
