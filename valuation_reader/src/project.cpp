/*
 * Holds an open project in memory with its audits, tree nodes and states, and tracks what has
 * changed. A setter that sees a new value marks its own object, and the mark climbs through Owner
 * to the project, which notes the time. Audit and node setters for texts and numbers store without
 * marking while Owner is null, and the project's two id setters do so while InitValue is set.
 */
#include "veltrane/valuation/project.h"

#include <QElapsedTimer>

namespace veltrane::valuation {

// Milliseconds since the first call, so values compare only within one run of the process.
std::int64_t tickCount() {
    static QElapsedTimer timer = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return timer.elapsed();
}

void TProjectRec::raiseChange() {
    if (!NeedSave) {
        NeedSave = true;
        // Later changes find NeedSave set and leave ChangeTime at the first one.
        ChangeTime = tickCount();
    }
}

void TAudit::raiseChange() {
    if (!NeedSave) {
        NeedSave = true;
        if (Owner) Owner->raiseChange();
    }
}

void TAudit::setDescription(const QString& v) {
    if (!Owner) {
        FDescription = v;
    } else if (v != FDescription) {
        FDescription = v;
        raiseChange();
    }
}

void TZxgcNode::raiseChange() {
    if (!NeedSave) {
        // A node already marked passes nothing on, so its owner hears of the first change only.
        NeedSave = true;
        if (Owner) Owner->raiseChange();
    }
}

void TZxgcNode::setParentId(int v) {
    if (!Owner) {
        FParentId = v;
    } else if (v != FParentId) {
        FParentId = v;
        raiseChange();
    }
}

void TZxgcNode::setCaption(const QString& v) {
    if (!Owner) {
        FCaption = v;
    } else if (v != FCaption) {
        FCaption = v;
        raiseChange();
    }
}

void TZxgcNode::setSerialNumber(int v) {
    if (!Owner) {
        FSerialNumber = v;
    } else if (v != FSerialNumber) {
        FSerialNumber = v;
        raiseChange();
    }
}

void TZxgcNode::setZxgcExists(bool v) {
    // Has no Owner test, so a differing value marks even a node that is still being built.
    if (v != FZxgcExists) {
        FZxgcExists = v;
        raiseChange();
    }
}

TZxgcState::TZxgcState(TProjectRec* AOwner, int AType) : Owner(AOwner), Types(AType) {
    // The lists get their full size here because the index setters never grow them. A type other
    // than 0, 1 or 2 has no window slots, so SetWinVarByIndex ignores every index for it.
    for (int i = 0; i < 115; ++i) FSysVars << QStringLiteral("&");
    const int win = AType == 0 ? 53 : AType == 1 ? 27 : AType == 2 ? 43 : 0;
    for (int i = 0; i < win; ++i) FWinVars << QString();
}

void TZxgcState::raiseChange() {
    if (!NeedSave) {
        NeedSave = true;
        if (Owner) Owner->raiseChange();
    }
}

void TZxgcState::SetSysVarByIndex(int AIndex, const QString& Value) {
    if (AIndex < 0 || AIndex >= FSysVars.size() || FSysVars[AIndex] == Value) return;
    FSysVars[AIndex] = Value;
    raiseChange();
}

void TZxgcState::SetWinVarByIndex(int AIndex, const QString& Value) {
    if (AIndex < 0 || AIndex >= FWinVars.size() || FWinVars[AIndex] == Value) return;
    FWinVars[AIndex] = Value;
    raiseChange();
}

TProjectRec::TProjectRec(const QString& ACaption, bool IsNewGc) : Caption(ACaption), New(IsNewGc), ChangeTime(tickCount()) {}

void TProjectRec::setSsgcId(int v) {
    if (InitValue) {
        FSsgcId = v;
    } else if (v != FSsgcId) {
        FSsgcId = v;
        raiseChange();
    }
}

void TProjectRec::setSjgcId(int v) {
    if (InitValue) {
        FSjgcId = v;
    } else if (v != FSjgcId) {
        FSjgcId = v;
        raiseChange();
    }
}

bool TProjectRec::IsSjgc() const {
    int n = 0;
    for (const auto& a : Audits)
        if (a->DeleteState != 1) ++n;
    return n > 1;
}

TZxgcState* TProjectRec::GetZxgcState(int AId, int AAudit) const {
    for (const auto& s : ZxgcStates)
        if (s->Id == AId && s->AuditVersion == AAudit) return s.get();
    return nullptr;
}

void TProjectRec::AddNodeToTree(TreeHost& host, const TZxgcNode& Node) const {
    const TZxgcNode* next = nullptr;
    for (const auto& n : ZxgcNodes) {
        if (n->ParentId() != Node.ParentId() || n->SerialNumber() <= Node.SerialNumber()) continue;
        // Keeps the nearest later sibling: with serial numbers 1, 3, 5 and 9, node 3 goes before
        // 5. The last one gets -1.
        if (!next || n->SerialNumber() < next->SerialNumber()) next = n.get();
    }
    const int sibling = next ? next->Id : -1;
    int ss = -1, sj = -1;
    for (const auto& s : ZxgcStates) {
        if (s->Id != Node.Id) continue;
        if (s->AuditVersion == FSsgcId) ss = s->AuditVersion;
        else if (s->AuditVersion == FSjgcId) sj = s->AuditVersion;
    }
    // ss falls back to the project's id when no state matched, but sj does not: a node without a
    // state for FSjgcId is left out of the tree, unless FSjgcId is -1.
    if (ss == -1 && FSsgcId != -1) ss = FSsgcId;
    if (sj != FSjgcId) return;
    host.AddZxgcNode(FixedIndex, Node.ParentId(), sibling, Node.Id, Node.Types, Node.Caption(), ss, sj);
}

}  // namespace veltrane::valuation
