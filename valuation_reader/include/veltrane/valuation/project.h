/*
 * Holds one opened project in memory: TProjectRec owns its audits, states and nodes, and each of
 * these points back to the project without owning it. A node names its parent by number, so the
 * sub-project tree is kept as a flat list and not as linked objects. Some values are private
 * behind a set method, while the rest are plain public fields whose writes run no code.
 * AddNodeToTree passes a node on through the TreeHost interface, which keeps this model free of
 * window types.
 */
#pragma once
// The project model of the valuation reader: one opened project with its audit versions,
// sub-project nodes and per-version states.

#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <vector>

namespace veltrane::valuation {

class TProjectRec;
class TreeHost;

class TAudit {
public:
    // The owner is a borrowed pointer: a project that holds this audit must stay at its address
    // for as long as the audit lives.
    explicit TAudit(TProjectRec* AOwner = nullptr) : Owner(AOwner) {}
    virtual ~TAudit() = default;
    TProjectRec* Owner;
    int AuditVerson = 0;
    const QString& Description() const { return FDescription; }
    void setDescription(const QString& v);
    double CreateTime = 0;
    int DeleteState = 0;
    bool NeedSave = true;
    void raiseChange();

private:
    QString FDescription;
};

class TZxgcNode {
public:
    explicit TZxgcNode(TProjectRec* AOwner = nullptr) : Owner(AOwner) {}
    virtual ~TZxgcNode() = default;
    TProjectRec* Owner;
    int Id = -1;
    int ParentId() const { return FParentId; }
    void setParentId(int v);
    const QString& Caption() const { return FCaption; }
    void setCaption(const QString& v);
    int SerialNumber() const { return FSerialNumber; }
    void setSerialNumber(int v);
    int Types = 0;
    int AuditId = -1;
    bool NeedSave = true;
    bool ZxgcExists() const { return FZxgcExists; }
    void setZxgcExists(bool v);
    void raiseChange();

private:
    int FParentId = -1;
    QString FCaption;
    int FSerialNumber = 0;
    bool FZxgcExists = false;
};

class TZxgcState {
public:
    TZxgcState(TProjectRec* AOwner, int AType);
    virtual ~TZxgcState() = default;
    TProjectRec* Owner;
    int AuditVersion = 0;
    int Id = 0;
    int Types;
    bool NeedSave = true;
    int GetSysVarLow() const { return 0; }
    // Gives -1 for an empty list, so a loop from GetSysVarLow to GetSysVarHigh runs zero times;
    // three entries give 2.
    int GetSysVarHigh() const { return static_cast<int>(FSysVars.size()) - 1; }
    int GetWinVarLow() const { return 0; }
    int GetWinVarHigh() const { return static_cast<int>(FWinVars.size()) - 1; }
    void SetSysVarByIndex(int AIndex, const QString& Value);
    void SetWinVarByIndex(int AIndex, const QString& Value);
    const QStringList& sysVars() const { return FSysVars; }
    const QStringList& winVars() const { return FWinVars; }
    void raiseChange();

private:
    QStringList FSysVars;
    QStringList FWinVars;
};

// Data of one node of the picker's check tree.
struct TTreeNodeRec {
    int ProjectId = 0;
    int Id = 0;
    int SsgcState = 0;
    int SjgcState = 0;
    int ZxgcType = 0;
};

// Where AddNodeToTree places sub-projects: the picker (its non-visual part).
class TreeHost {
public:
    virtual ~TreeHost() = default;
    virtual void AddZxgcNode(int GcId, int ParentId, int SiblingId, int NodeId, int Gclx, const QString& Caption, int SsState,
                             int SjState) = 0;
};

class TProjectRec {
public:
    TProjectRec(const QString& ACaption, bool IsNewGc);
    virtual ~TProjectRec() = default;

    QString Caption;
    QString FileName;
    QString WorkName;
    QString ProjectType;
    QString PassWord;
    bool New;
    int FixedIndex = 0;
    bool NeedSave = true;
    int SsgcId() const { return FSsgcId; }
    void setSsgcId(int v);
    int SjgcId() const { return FSjgcId; }
    void setSjgcId(int v);
    int AuditMaxId = 0;
    int ZxgcMaxId = -1;
    // These three lists own their objects. Growing a vector moves the unique_ptrs and not the
    // objects, so a raw pointer to an audit, state or node stays valid until its entry is removed.
    std::vector<std::unique_ptr<TAudit>> Audits;
    std::vector<std::unique_ptr<TZxgcState>> ZxgcStates;
    std::vector<std::unique_ptr<TZxgcNode>> ZxgcNodes;
    int OpenFileType = 0;
    std::int64_t ChangeTime;
    double FileVersion = 2.01;
    bool InitValue = false;

    bool IsSjgc() const;
    TZxgcState* GetZxgcState(int AId, int AAudit) const;
    // Places the node in the picker's tree through the host.
    void AddNodeToTree(TreeHost& host, const TZxgcNode& Node) const;
    void raiseChange();

private:
    int FSsgcId = -1;
    int FSjgcId = -1;
};

std::int64_t tickCount();

}  // namespace veltrane::valuation
