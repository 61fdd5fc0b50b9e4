// The action list bound to RunVars and a session store.
#include "veltrane/core/mainwindow/operationbinding.h"

#include "veltrane/core/session/dm.h"
#include "veltrane/core/session/runvars.h"
#include "veltrane/core/session/session.h"

#include "veltrane/os/gbk.h"
#include "veltrane/services/services.h"

namespace veltrane::core {

namespace {
// Maps a RunField to the address of its member, so ApplyRunSets, set() and get() share one table.
// The pointer leads into r itself: writing through it changes the descriptor, and it is valid only
// as long as r lives. A new RunField needs a case here before those three can reach it.
QByteArray* fieldOf(services::TRunVarStruct& r, RunField f) {
    switch (f) {
        case RunField::TheType:
            return &r.TheType;
        case RunField::CellFileName:
            return &r.CellFileName;
        case RunField::MasterTableName:
            return &r.MasterTableName;
        case RunField::DetailTableName:
            return &r.DetailTableName;
        case RunField::SqlVar:
            return &r.SqlVar;
        case RunField::Val1:
            return &r.Val1;
        case RunField::Val2:
            return &r.Val2;
        case RunField::Val3:
            return &r.Val3;
        case RunField::ModuleName:
            return &r.ModuleName;
        case RunField::CaptionName:
            return &r.CaptionName;
        case RunField::TitleName:
            return &r.TitleName;
        case RunField::MachID:
            return &r.MachID;
    }
    // Reached only for a value that no case lists. Callers take null as "no such field": writes
    // are skipped and get() gives an empty string.
    return nullptr;
}
}  // namespace

// Entries are applied in list order, so when two name the same field the later one wins. An entry
// marked fromCaption takes the caption argument and its own value is ignored. Fields that no entry
// names keep what they held, since nothing is cleared here.
void ApplyRunSets(services::TRunVarStruct& descriptor, const std::vector<RunSet>& values, const QString& caption) {
    for (const RunSet& r : values)
        if (QByteArray* f = fieldOf(descriptor, r.field)) *f = os::toGbk(r.fromCaption ? caption : r.value);
}

// set() touches a single field, so values left by an earlier action remain in the descriptor until
// they are overwritten or reset.
void GlobalRunDescriptor::reset() { ResetRunVars(); }

// The descriptor holds text as GBK bytes, which is why set() encodes and get() decodes.
void GlobalRunDescriptor::set(RunField field, const QString& value) {
    if (QByteArray* f = fieldOf(RunVars(), field)) *f = os::toGbk(value);
}

QString GlobalRunDescriptor::get(RunField field) const {
    const QByteArray* f = fieldOf(RunVars(), field);
    return f ? os::fromGbk(*f) : QString();
}

// Reads the descriptor from HandedRunVars(), while GlobalRunDescriptor works on RunVars(). The
// rows come in the fixed order below. Byte fields are decoded from GBK, SaveMode becomes a decimal
// number and StdCell the word True or False, so each value is ready to display as text.
QList<QPair<QString, QString>> DescribeRunVars() {
    const services::TRunVarStruct& r = HandedRunVars();
    auto t = [](const QByteArray& b) { return os::fromGbk(b); };
    return {
        {QStringLiteral("UserComID"), t(r.UserComID)},
        {QStringLiteral("ComID"), t(r.ComID)},
        {QStringLiteral("ProjID"), t(r.ProjID)},
        {QStringLiteral("UserLevel"), t(r.UserLevel)},
        {QStringLiteral("UserDataLevel"), t(r.UserDataLevel)},
        {QStringLiteral("ModuleName"), t(r.ModuleName)},
        {QStringLiteral("CaptionName"), t(r.CaptionName)},
        {QStringLiteral("CellFileName"), t(r.CellFileName)},
        {QStringLiteral("TitleName"), t(r.TitleName)},
        {QStringLiteral("SaveMode"), QString::number(r.SaveMode)},
        {QStringLiteral("TheType"), t(r.TheType)},
        {QStringLiteral("MasterTableName"), t(r.MasterTableName)},
        {QStringLiteral("DetailTableName"), t(r.DetailTableName)},
        {QStringLiteral("MachID"), t(r.MachID)},
        {QStringLiteral("SqlVar"), t(r.SqlVar)},
        {QStringLiteral("BillNO"), t(r.BillNO)},
        {QStringLiteral("StdCell"), r.StdCell ? QStringLiteral("True") : QStringLiteral("False")},
        {QStringLiteral("Val1"), t(r.Val1)},
        {QStringLiteral("Val2"), t(r.Val2)},
        {QStringLiteral("Val3"), t(r.Val3)},
        {QStringLiteral("val4"), t(r.val4)},
        {QStringLiteral("val5"), t(r.val5)},
    };
}

// Writes into the session record that the store owns. Plain fields are assigned directly through
// g, while the type code and the material data go through the store's own setters.
void SessionRecordAccess::set(SessionField field, const QString& value) {
    const TGVar& g = store_.Value();
    switch (field) {
        case SessionField::CostKind:
            g.CostKind = value;
            break;
        case SessionField::TypeCode:
            store_.SetTypeCode(value);
            break;
        case SessionField::ACType:
            g.ACType = value;
            break;
        case SessionField::ContractTypeFilter:
            g.ContractTypeFilter = value;
            break;
        // The value argument is not used here: both material data sets are replaced with empty
        // arrays, whatever the caller passed.
        case SessionField::MaterialCaches:
            store_.SetMaterialData(QByteArray());
            store_.SetMaterialDirData(QByteArray());
            break;
    }
}

// Each kind of bill has its own id field, so setting one leaves the ids waiting for the other
// kinds as they are.
void SessionRecordAccess::setPendingId(PendingId id, const QString& value) {
    const TGVar& g = store_.Value();
    switch (id) {
        case PendingId::LabourBillID:
            g.LabourBillID = value;
            break;
        case PendingId::SubcontractID:
            g.SubcontractID = value;
            break;
        case PendingId::MaterialBillID:
            g.MaterialBillID = value;
            break;
        case PendingId::FundBillID:
            g.FundBillID = value;
            break;
        case PendingId::ExpenseID:
            g.ExpenseID = value;
            break;
        case PendingId::EquipmentBillID:
            g.EquipmentBillID = value;
            break;
        case PendingId::ContractID:
            g.ContractID = value;
            break;
    }
}

// memoInfo goes both ways: its text is sent along with the call, then replaced by what the call
// leaves in memo. That happens whether the result is true or false, so a caller that needs its
// original text must keep a copy.
bool TDMC_Operation::CheckMaterialStorage(qint64 aid, const QString& comId, const QString& projId, const QString& storeRoomId,
                                          const QString& materialId, double fTotal, QString& memoInfo) {
    auto oper = services::CoOperService::Create(DM().ROBM, DM().ROWIHTTPC);
    QByteArray memo = os::toGbk(memoInfo);
    // The result is held in ok because memo has to be decoded back into memoInfo before returning.
    const bool ok = oper->ChekMaterialStorage(aid, os::toGbk(comId), os::toGbk(projId), os::toGbk(storeRoomId), os::toGbk(materialId),
                                              fTotal, memo);
    memoInfo = os::fromGbk(memo);
    return ok;
}

// These getters read the store on each call and keep no copy, so a change in the session shows at
// the next call. chkSubProj() asks the store itself, while projId() and isAdmin() go through
// methods of the session value.
bool SessionRecordAccess::installMode() const { return store_.Value().IsAZ; }
bool SessionRecordAccess::chkSubProj() const { return store_.ChkSubProj(); }
int SessionRecordAccess::userProjLevel() const { return store_.Value().UserProjLevel; }
int SessionRecordAccess::userDataLevel() const { return store_.Value().UserDataLevel; }
QString SessionRecordAccess::comId() const { return store_.Value().ComID; }
QString SessionRecordAccess::projId() const { return store_.Value().GetProjID(); }
QString SessionRecordAccess::userId() const { return store_.Value().UserID; }
QString SessionRecordAccess::userName() const { return store_.Value().UserName; }
bool SessionRecordAccess::isAdmin() const { return store_.Value().IsAdmin(); }

}  // namespace veltrane::core
