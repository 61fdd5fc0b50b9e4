/*
 * Sets up the choice of staff who execute one contract, on top of the general staff selection
 * form. The two SQL methods supply the chosen persons and the staff to choose from,
 * PersonBeforePost ties each posted row to the contract, and BtnApplyClick sends the collected
 * changes to the server. ContractID, given at construction, links these steps.
 */
#include "contract_person.h"

#include "common/contract_common.h"
#include "veltrane/core/helpers/msgbox.h"
#include "veltrane/core/session/session.h"
#include "veltrane/core/helpers/sqltext.h"
#include "veltrane/core/mainwindow/windowhelpers.h"
#include "veltrane/framework/picks/pickdlg.h"

#include <QVBoxLayout>

namespace veltrane::contracts {

using core::QuotedStr;

TFrmContractPersonSet::TFrmContractPersonSet(const framework::AncestorEnvironment& env, const QString& contractId)
    : TFrmStaffPersonSet(env, QStringLiteral("全部用户 ")), ContractID(contractId) {
    Caption = QStringLiteral("合同执行人员");
    Controls.setCaption(QStringLiteral("pnlTitle"), QStringLiteral("合同执行人员设置"));
    for (const char* name : {"btnOK"}) Controls.setVisible(QString::fromLatin1(name), false);
}

void TFrmContractPersonSet::FormCreate() {
    TFrmStaffPersonSet::FormCreate();
    // A caption given by the action opening the window wins; the run descriptor has none here.
    if (Caption.isEmpty()) Caption = QStringLiteral("合同执行人员");
    // Set after the inherited FormCreate so that this handler is the one that stays; it limits the
    // grid to the person's number and name.
    CdsMaster.afterOpen = [](ClientDataSet& ds) {
        ShowOnlyFields(ds,
                       {{QStringLiteral("UserID"), QStringLiteral("员工编号")}, {QStringLiteral("UserName"), QStringLiteral("员工名称")}});
    };
}

// The company is matched by prefix, the contract exactly: ComID 01 also takes in rows of 0102, but
// only those of this contract.
QString TFrmContractPersonSet::PersonsSql() const {
    return QStringLiteral("select * from doc0019 where ") + QStringLiteral("comid like ") + QuotedStr(Session().ComID + QLatin1Char('%')) +
           QStringLiteral("    and ContractID=") + QuotedStr(ContractID) + QStringLiteral(" ");
}

// xx is 2 in every row, so the order is in effect by clerkid.
QString TFrmContractPersonSet::StaffSql() const {
    return QStringLiteral("   select clerkID,clerkname,2 as xx from Base006 where ComID like ") +
           QuotedStr(Session().ComID + QLatin1Char('%')) + QStringLiteral(" order by xx,clerkid");
}

void TFrmContractPersonSet::PersonBeforePost(ClientDataSet& ds) {
    TFrmStaffPersonSet::PersonBeforePost(ds);
    // PersonsSql selects by ContractID, so a row posted without it would not be found when the
    // contract is opened again.
    ds.fieldByName(QStringLiteral("ContractID")).setAsString(ContractID);
}

void TFrmContractPersonSet::BtnApplyClick() {
    if (!CanSave) return;
    if (CdsMaster.active()) {
        CdsMaster.checkBrowseMode();
        if (CdsMaster.changeCount() > 0) {
            // The limit -1 lets the server try every change instead of stopping at the first
            // error. After a failure nothing is cancelled here, so changes still pending stay in
            // the set for another attempt.
            const int errors = CdsMaster.applyUpdates(-1);
            // Reported as saved only when the server took every change.
            if (errors > 0 || CdsMaster.changeCount() > 0) {
                WarnMsgTo(QStringLiteral("-----保存失败-------！"));
                return;
            }
        }
    }
    // Also reached when there was nothing to save, so pressing the button always gets an answer
    // once CanSave is given.
    core::ShowBox(Owner, QStringLiteral("提示"), QStringLiteral("保存成功！"), core::BoxIcon::Information, core::BoxButtons::Ok);
}

// ================================================================================================

ContractPersonWindow::ContractPersonWindow(std::unique_ptr<TFrmContractPersonSet> form, QWidget* parent)
    : StaffPersonWindow(std::move(form), parent) {
    WidenGrids(this);
}

}  // namespace veltrane::contracts
