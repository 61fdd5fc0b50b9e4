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
using dataset::DataSetState;
using dataset::Field;

namespace {
const QString kRootId = QStringLiteral("00");

}  // namespace

TFrmContractPersonSet::TFrmContractPersonSet(const QString& contractId) : ContractID(contractId) {
    Caption = QStringLiteral("合同执行人员");
    KeyFieldName = QStringLiteral("MachID");
    CdsMaster.setName(QStringLiteral("FlowStepPerson"));
    CdsMaster.setProviderName(QStringLiteral("DSP_FlowStepPerson"));
    Sys_User.setName(QStringLiteral("Sys_User"));
    Sys_User.setProviderName(QStringLiteral("DSP_PickData"));
    Controls.setCaption(QStringLiteral("pnlTitle"), QStringLiteral("合同执行人员设置"));
    for (const char* name : {"btnOK"}) Controls.setVisible(QString::fromLatin1(name), false);
    TreeData.setName(QStringLiteral("dxTreeListRole"));
    using T = dataset::DataType;
    TreeData.setFieldDefs({{QStringLiteral("ID"), T::String, 50},
                           {QStringLiteral("ParentID"), T::String, 50},
                           {QStringLiteral("Name"), T::String, 100},
                           {QStringLiteral("Value"), T::String, 2},
                           {QStringLiteral("Image"), T::Integer, 0}});
}

void TFrmContractPersonSet::FormCreate() {
    if (!CdsMaster.remoteServer() && Env.connection) CdsMaster.setRemoteServer(Env.connection(QStringLiteral("RODSBase")));
    if (!Sys_User.remoteServer() && Env.connection) Sys_User.setRemoteServer(Env.connection(QStringLiteral("RODSC")));
    TFrmAncestorEXSingle::FormCreate();
    // A caption given by the action opening the window wins; the run descriptor has none here.
    if (Caption.isEmpty()) Caption = QStringLiteral("合同执行人员");
    KeyFieldName = QStringLiteral("MachID");
    CdsMaster.beforePost = [this](ClientDataSet& ds) { FlowStepPersonBeforePost(ds); };
    CdsMaster.afterOpen = [](ClientDataSet& ds) {
        ShowOnlyFields(ds, {{QStringLiteral("UserID"), QStringLiteral("员工编号")}, {QStringLiteral("UserName"), QStringLiteral("员工名称")}});
    };
}

void TFrmContractPersonSet::FormShow() {
    TFrmAncestorEXSingle::FormShow();
    const core::TGVar& g = core::GVar();
    OpenSql(CdsMaster, QStringLiteral("select * from doc0019 where ") + QStringLiteral("comid like ") + QuotedStr(g.ComID + QLatin1Char('%')) +
                           QStringLiteral("    and ContractID=") + QuotedStr(ContractID) + QStringLiteral(" "));
    BuildStaffTree();
}

int TFrmContractPersonSet::RootImage(int chosen, int staff) {
    if (chosen > 0 && chosen < staff) return 2;
    if (chosen > 0 && chosen == staff) return 1;
    return 0;
}

int TFrmContractPersonSet::ChosenStaffCount() {
    int n = 0;
    for (int r = 1; r < TreeData.rowsShown(); ++r)
        if (TreeData.textAt(r, TreeData.fieldByName(QStringLiteral("Image")).index()) == QLatin1String("1")) ++n;
    return n;
}

void TFrmContractPersonSet::BuildStaffTree() {
    if (!staffLoaded_) {
        OpenSql(Sys_User, QStringLiteral("   select clerkID,clerkname,2 as xx from Base006 where ComID like ") +
                              QuotedStr(core::GVar().ComID + QLatin1Char('%')) + QStringLiteral(" order by xx,clerkid"));
        staffLoaded_ = true;
    }
    TreeData.close();
    TreeData.createDataSet();
    // the chosen ids
    QStringList chosen;
    {
        ClientDataSet rows;
        rows.cloneCursor(CdsMaster);
        for (rows.first(); !rows.eof(); rows.next()) chosen << rows.fieldByName(QStringLiteral("UserID")).asString();
    }
    const int staff = Sys_User.recordCount();
    const int chosenCount = static_cast<int>(chosen.size());
    auto add = [this](const QString& id, const QString& parent, const QString& name, int image) {
        TreeData.append();
        TreeData.fieldByName(QStringLiteral("ID")).setAsString(id);
        TreeData.fieldByName(QStringLiteral("ParentID")).setAsString(parent);
        TreeData.fieldByName(QStringLiteral("Name")).setAsString(name);
        TreeData.fieldByName(QStringLiteral("Value")).setAsString(image == 0 ? QStringLiteral("0") : QStringLiteral("1"));
        TreeData.fieldByName(QStringLiteral("Image")).setAsInteger(image);
        TreeData.post();
    };
    add(kRootId, QString(), QStringLiteral("全部用户 "), RootImage(chosenCount, staff));
    for (Sys_User.first(); !Sys_User.eof(); Sys_User.next()) {
        const QString id = Sys_User.fieldByName(QStringLiteral("clerkID")).asString();
        add(id, kRootId, Sys_User.fieldByName(QStringLiteral("clerkname")).asString(), chosen.contains(id) ? 1 : 0);
    }
    TreeData.mergeChangeLog();
    TreeData.first();
    if (TreeChanged) TreeChanged();
}

void TFrmContractPersonSet::SetRow(int row, int image) {
    TreeData.setRecNo(row + 1);
    TreeData.edit();
    TreeData.fieldByName(QStringLiteral("Image")).setAsInteger(image);
    TreeData.fieldByName(QStringLiteral("Value")).setAsString(image == 1 ? QStringLiteral("1") : QStringLiteral("0"));
    TreeData.post();
}

void TFrmContractPersonSet::dxTreeListRoleClick(int row) {
    if (!TreeData.active() || row < 0 || row >= TreeData.rowsShown()) return;
    CdsMaster.checkBrowseMode();
    const int imageCol = TreeData.fieldByName(QStringLiteral("Image")).index();
    const int old = TreeData.textAt(row, imageCol).toInt();
    const int image = old == 1 ? 0 : 1;
    const QString value = image == 1 ? QStringLiteral("1") : QStringLiteral("0");
    const int idCol = TreeData.fieldByName(QStringLiteral("ID")).index();
    const int nameCol = TreeData.fieldByName(QStringLiteral("Name")).index();
    const int rows = TreeData.rowsShown();
    if (row == 0) {
        SetRow(0, image);
        for (int r = 1; r < rows; ++r) {
            SetRow(r, image);
            SetPersonChosen(value, TreeData.textAt(r, idCol), TreeData.textAt(r, nameCol));
        }
    } else {
        SetRow(row, image);
        SetPersonChosen(value, TreeData.textAt(row, idCol), TreeData.textAt(row, nameCol));
        SetRow(0, RootImage(ChosenStaffCount(), rows - 1));
        if (TreeData.textAt(0, imageCol) == QLatin1String("2")) {
            TreeData.setRecNo(1);
            TreeData.edit();
            TreeData.fieldByName(QStringLiteral("Value")).setAsString(QStringLiteral("1"));
            TreeData.post();
        }
    }
    TreeData.mergeChangeLog();
    if (TreeChanged) TreeChanged();
}

void TFrmContractPersonSet::SetPersonChosen(const QString& value, const QString& userId, const QString& userName) {
    const bool exists = CdsMaster.locate(QStringLiteral("UserID"), userId);
    if (value == QLatin1String("1")) {
        if (exists) return;
        CdsMaster.append();
        CdsMaster.fieldByName(QStringLiteral("UserID")).setAsString(userId);
        CdsMaster.fieldByName(QStringLiteral("UserName")).setAsString(userName);
        CdsMaster.post();
    } else if (exists) {
        CdsMaster.deleteRecord();
    }
}

void TFrmContractPersonSet::FlowStepPersonBeforePost(ClientDataSet& ds) {
    const core::TGVar& g = core::GVar();
    ds.fieldByName(QStringLiteral("comid")).setAsString(g.ComID);
    ds.fieldByName(QStringLiteral("ProjID")).setAsString(g.GetProjID());
    ds.fieldByName(QStringLiteral("ContractID")).setAsString(ContractID);
    Field& key = ds.fieldByName(QStringLiteral("MachID"));
    if (key.asString().isEmpty()) key.setAsString(Env.newGuid());
    RequireFieldAs(ds.fieldByName(QStringLiteral("UserID")), QStringLiteral("请选择用户"));
    RequireFieldAs(ds.fieldByName(QStringLiteral("UserName")), QStringLiteral("请选择用户"));
}

void TFrmContractPersonSet::BtnApplyClick() {
    if (!CanSave) return;
    if (CdsMaster.active()) {
        CdsMaster.checkBrowseMode();
        if (CdsMaster.changeCount() > 0) {
            const int errors = CdsMaster.applyUpdates(-1);
            // Reported as saved only when the server took every change.
            if (errors > 0 || CdsMaster.changeCount() > 0) {
                WarnMsgTo(QStringLiteral("-----保存失败-------！"));
                return;
            }
        }
    }
    core::ShowBox(Owner, QStringLiteral("提示"), QStringLiteral("保存成功！"), core::BoxIcon::Information, core::BoxButtons::Ok);
}

void TFrmContractPersonSet::ChosenPersons(QStringList* ids, QStringList* names) const {
    if (!CdsMaster.active()) return;
    ClientDataSet rows;
    rows.cloneCursor(const_cast<ClientDataSet&>(CdsMaster));
    for (rows.first(); !rows.eof(); rows.next()) {
        *ids << rows.fieldByName(QStringLiteral("UserID")).asString();
        *names << rows.fieldByName(QStringLiteral("UserName")).asString();
    }
}

// ================================================================================================

ContractPersonWindow::ContractPersonWindow(std::unique_ptr<TFrmContractPersonSet> form, QWidget* parent)
    : AncestorWindow(std::move(form), parent) {
    auto& rules = FormAs<TFrmContractPersonSet>();
    tree_ = new framework::PickTree(this);
    tree_->setObjectName(QStringLiteral("dxTreeListRole"));
    tree_->setSource(&rules.TreeData, QStringLiteral("ID"), QStringLiteral("ParentID"), QStringLiteral("Image"),
                     {{QStringLiteral("Name"), QStringLiteral("用户名")}, {QStringLiteral("ID"), QStringLiteral("用户编号")}}, true);
    rules.TreeChanged = [this] {
        tree_->reload();
        // the nodes show their tick images
        for (QTreeWidgetItem* item = tree_->topLevelItemCount() ? tree_->topLevelItem(0) : nullptr; item;
             item = tree_->itemBelow(item))
            core::SetNodeCheckState(item, tree_->imageIndex(item));
        tree_->expandAll();
    };
    WidenGrids(this);
    if (QWidget* grid = Widget(QStringLiteral("pnlGRID")))
        for (QVBoxLayout* l : findChildren<QVBoxLayout*>()) {
            const int at = l->indexOf(grid);
            if (at >= 0) {
                l->insertWidget(at, tree_, 1);
                break;
            }
        }
    connect(tree_, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item, int column) {
        if (column != 0) return;
        const int row = tree_->rowOf(item);
        Run([&] { FormAs<TFrmContractPersonSet>().dxTreeListRoleClick(row); });
    });
    if (rules.TreeData.active()) rules.TreeChanged();
}

}  // namespace veltrane::contracts
