/*
 * Works out places and codes in a tree whose codes grow by three characters a level. The free
 * functions check level and length or build numbering keys from their arguments alone, while
 * CodedTree reads the rows now shown in its dataset. DepthOf gives the depth that
 * AccountLevelError and AccountLevelCaption take, and a remembered parent lets several children be
 * added under one node.
 */
#include "accounts/codedtree.h"

#include <QHash>

namespace veltrane::costcontrol {

QString AccountLevelCaption(int depth) {
    switch (depth) {
        case 0:
            return QStringLiteral("一级");
        case 1:
            return QStringLiteral("二级");
        default:
            return QStringLiteral("三级");
    }
}

// The level text is tested before the length. At depth 1 the level must be 二级 and the code 6
// characters; depths of 2 and more all need 三级 and 9.
QString AccountLevelError(int depth, const QString& level, int codeLength) {
    if (depth <= 0) {
        if (level != AccountLevelCaption(0)) return QStringLiteral("科目级次不正确！");
        if (codeLength != kCodeWidth) return QStringLiteral("一级科目编号长度必须为3位！");
        return {};
    }
    if (depth >= 2) {
        if (level != AccountLevelCaption(2)) return QStringLiteral("科目级次不正确！最多允许三级科目！");
        if (codeLength != 3 * kCodeWidth) return QStringLiteral("三级科目编号长度必须为9位！");
        return {};
    }
    if (level != AccountLevelCaption(1)) return QStringLiteral("科目级次不正确！ ");
    if (codeLength != 2 * kCodeWidth) return QStringLiteral("二级科目编号长度必须为6位！");
    return {};
}

bool StageCodeLengthOk(const QString& code, const QString& parent) { return code.length() == parent.length() + kCodeWidth; }

QString AccountNumberingType(const QString& comId, const QString& projId, const QString& parent) {
    return comId + projId + QStringLiteral("成本科目") + parent;
}

QString StageNumberingType(const QString& comId, const QString& projId, const QString& parent) {
    return comId + projId + QStringLiteral("阶段部位") + parent;
}

namespace {
QHash<QString, QString> parentsOf(const dataset::ClientDataSet& ds, const QString& key, const QString& parent) {
    QHash<QString, QString> out;
    const dataset::Field* kf = ds.findField(key);
    const dataset::Field* pf = ds.findField(parent);
    if (!kf || !pf) return out;
    const int k = kf->index(), p = pf->index();
    for (int r = 0; r < ds.rowsShown(); ++r) out.insert(ds.textAt(r, k), ds.textAt(r, p));
    return out;
}
}  // namespace

int CodedTree::DepthOf(const QString& parentCode) const {
    if (parentCode.isEmpty() || !ds_.active()) return 0;
    const QHash<QString, QString> parents = parentsOf(ds_, key_, parent_);
    // With rows 001 (no parent) and 001002 (parent 001), DepthOf of 001002 starts at 1, steps to
    // 001 for 2 and stops at its empty parent. A parent that is not loaded gives 1.
    int depth = 1;
    QString at = parentCode;
    // a loop in the data ends after as many steps as there are rows
    for (int guard = 0; guard <= parents.size(); ++guard) {
        auto it = parents.find(at);
        if (it == parents.end() || it->isEmpty() || *it == at) break;
        ++depth;
        at = *it;
    }
    return depth;
}

bool CodedTree::HasChildren(const QString& code) const {
    // An empty code is refused here, since it would match the empty parent of top-level rows.
    if (!ds_.active() || code.isEmpty()) return false;
    const dataset::Field* pf = ds_.findField(parent_);
    if (!pf) return false;
    const int p = pf->index();
    for (int r = 0; r < ds_.rowsShown(); ++r)
        if (ds_.textAt(r, p) == code) return true;
    return false;
}

bool CodedTree::CodeLoadedElsewhere(const QString& code) const {
    if (!ds_.active()) return false;
    const dataset::Field* kf = ds_.findField(key_);
    if (!kf) return false;
    const int k = kf->index();
    const int current = ds_.currentRow();
    for (int r = 0; r < ds_.rowsShown(); ++r)
        if (r != current && ds_.textAt(r, k) == code) return true;
    return false;
}

QString CodedTree::RememberCurrentAsParent() {
    // Without a current row the remembered parent is cleared, which also turns CanContinue off.
    dataset::Field* f = ds_.active() && !ds_.isEmpty() ? ds_.findField(key_) : nullptr;
    remembered_ = f ? f->asString() : QString();
    return remembered_;
}

QString CodedTree::NumberedCode(const QString& code, const QString& parent, const std::function<QString()>& serial) {
    // A typed code is kept and serial is not called, so no number is drawn for it; parent 001 with
    // serial 002 gives 001002.
    if (!code.isEmpty() && code != QLatin1String("0")) return code;
    return parent + serial();
}

}  // namespace veltrane::costcontrol
