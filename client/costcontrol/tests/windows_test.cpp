// Every window of the module opens from its menu action (the action list bound to the program's
// run descriptor and session) as its own window, headless, and drives its main path.
#include "accounts/financelogic.h"
#include "accounts/jdinfo.h"
#include "accounts/tree_window.h"
#include "cost_support.h"
#include "forms/costforms.h"
#include "targets/classctl.h"
#include "targets/ctltarget.h"
#include "targets/totalctl.h"
#include "veltrane/core/mainwindow/operationbinding.h"
#include "veltrane/core/mainwindow/operationwindows.h"
#include "veltrane/core/mainwindow/windowhelpers.h"
#include "veltrane/core/mainwindow/windowregistry.h"
#include "veltrane/costcontrol/costcontrol.h"
#include "veltrane/framework/ancestors/ancestor_window.h"
#include "veltrane/framework/sheetforms/bound_sheet_window.h"

#include <QApplication>
#include <QTabBar>
#include <QTreeView>

#include <gtest/gtest.h>

namespace veltrane::costcontrol::test {
namespace {

void settle() {
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QApplication::processEvents();
    }
}

// The control-mode company's project as the session's.
core::TGVar& controlMode() {
    core::TGVar& g = core::GVar();
    g.ComID = QStringLiteral("0101C");
    g.ProjID = QStringLiteral("0101C001G");
    g.IsAZ = true;
    g.BuildSqlFilters();
    return g;
}

struct WindowsFixture : CostFixture {
    core::GlobalRunDescriptor run;
    core::SessionRecordAccess session;
    core::QtOperationWindows windows;
    std::unique_ptr<core::TDMC_Operation> op;
    WindowsFixture() {
        QString error;
        forms::WriteForms(path(QStringLiteral("FormList")), &error);
        env.sheetServer = &sql;
        installEnvironment();
        RegisterCostControlWindows();
        op = std::make_unique<core::TDMC_Operation>(run, session, windows);
    }
    ~WindowsFixture() {
        core::SetModalShowHook(nullptr);
        settle();
    }
    // Runs a modal action; the check sees the window shown, which is closed afterwards.
    void modal(const char* action, const std::function<void(framework::AncestorWindow&)>& check) {
        bool seen = false;
        core::SetModalShowHook([&](QWidget* w) {
            auto* a = qobject_cast<framework::AncestorWindow*>(w);
            EXPECT_NE(a, nullptr) << w->property("windowClass").toString().toStdString();
            if (a) {
                seen = true;
                check(*a);
            }
            w->close();
        });
        op->execute(QString::fromLatin1(action));
        core::SetModalShowHook(nullptr);
        EXPECT_TRUE(seen) << action;
        settle();
    }
};

TEST(Windows, EveryClassIsRegistered) {
    WindowsFixture f;
    for (const QString& cls : CostControlWindowClasses()) EXPECT_TRUE(core::IsWindowClassRegistered(cls)) << cls.toStdString();
}

TEST(Windows, CostAccountsFromTheirActionAddAChild) {
    WindowsFixture f;
    f.modal("CostringFinanceLogic", [&](framework::AncestorWindow& w) {
        auto& r = w.FormAs<TfrmFinanceLogic>();
        EXPECT_EQ(w.windowTitle().isEmpty(), false);
        auto* tree = w.findChild<QTreeView*>(QStringLiteral("dxDBTreeList1"));
        ASSERT_NE(tree, nullptr);
        EXPECT_GT(tree->model()->rowCount(), 5);
        ASSERT_TRUE(r.Fina002.locate(QStringLiteral("CostID"), QStringLiteral("003")));
        w.Click(QStringLiteral("ToolBtnAddChild"));
        r.Fina002.fieldByName(QStringLiteral("CostID")).setAsString(QString());
        r.Fina002.fieldByName(QStringLiteral("CostName")).setAsString(QStringLiteral("中型机械"));
        w.Click(QStringLiteral("ToolBtnApply"));
        EXPECT_EQ(f.server.count(QStringLiteral("select count(*) from Fina002 where CostID='003002' and ProjID='01001G'")), 1);
        // the tab bar changes the class
        auto* tabs = w.findChild<QTabBar*>(QStringLiteral("TBCList"));
        ASSERT_NE(tabs, nullptr);
        tabs->setCurrentIndex(1);
        EXPECT_EQ(r.ActiveTab, 1);
    });
}

TEST(Windows, StageNodesFromTheirAction) {
    WindowsFixture f;
    f.modal("ActJDInfo", [&](framework::AncestorWindow& w) {
        auto& r = w.FormAs<TFrmJDInfo>();
        EXPECT_TRUE(r.DirectoryMode());
        auto* tree = w.findChild<QTreeView*>(QStringLiteral("dxDBTreeList2"));
        ASSERT_NE(tree, nullptr);
        EXPECT_EQ(tree->model()->rowCount(), 3);  // three top-level nodes
        ASSERT_TRUE(r.CdsMaster.locate(QStringLiteral("JDID"), QStringLiteral("003")));
        w.Click(QStringLiteral("btnAddChild"));
        r.CdsMaster.fieldByName(QStringLiteral("sName")).setAsString(QStringLiteral("外墙装饰"));
        w.Click(QStringLiteral("BtnApply"));
        EXPECT_EQ(f.server.count(QStringLiteral("select count(*) from base011 where JDID='003001' and ParentID='003'")), 1);
    });
}

TEST(Windows, TargetSheetsFromTheirActions) {
    WindowsFixture f;
    f.modal("ActMaterialCtlTarget", [&](framework::AncestorWindow& w) {
        auto& r = w.FormAs<TFrmMaterialCtlTarget>();
        EXPECT_EQ(w.windowTitle(), QStringLiteral("材料费指标"));
        EXPECT_EQ(r.Table(), QStringLiteral("Ctl0011"));
        EXPECT_GT(r.CdsMaster.recordCount(), 0);
        r.Controls.setText(QStringLiteral("EdtMaterialName"), QStringLiteral("混凝土"));
        w.Click(QStringLiteral("btnQryEx"));
        EXPECT_EQ(r.CdsMaster.recordCount(), 1);
    });
    f.modal("ActWorkCtlTarget", [&](framework::AncestorWindow& w) {
        auto& r = w.FormAs<TFrmMaterialCtlTarget>();
        EXPECT_EQ(r.Val1(), QStringLiteral("001"));
        EXPECT_EQ(r.CdsMaster.recordCount(), 2);
    });
    f.modal("act2cl", [&](framework::AncestorWindow& w) {
        auto& r = w.FormAs<TFrmPlanCtlTarget>();
        EXPECT_EQ(r.Table(), QStringLiteral("ctl911jd"));
        auto* tree = w.findChild<QTreeView*>(QStringLiteral("dxDBTreeList1"));
        ASSERT_NE(tree, nullptr);
        EXPECT_GT(tree->model()->rowCount(), 0);
        EXPECT_EQ(core::GVar().TypeCode, QStringLiteral("2"));
    });
    core::GVar().IsAZ = true;
    f.modal("ActWorkCtlTarget", [&](framework::AncestorWindow& w) {
        auto& r = w.FormAs<TFrmFBCtlTarget>();
        EXPECT_EQ(r.Table(), QStringLiteral("base331"));
        EXPECT_GE(r.CdsMaster.recordCount(), 2);
    });
    core::GVar().IsAZ = false;
}

TEST(Windows, TotalSheetsFromTheirActions) {
    WindowsFixture f;
    f.modal("ActJJFCtl", [&](framework::AncestorWindow& w) {
        auto& r = w.FormAs<TFrmTotalCtlTarget>();
        EXPECT_EQ(r.TheType(), QStringLiteral("4"));
        EXPECT_EQ(r.CdsMaster.recordCount(), 2);
    });
    f.modal("actszhzb", [&](framework::AncestorWindow& w) {
        auto& r = w.FormAs<TFrmTotalCtlTarget>();
        EXPECT_FALSE(r.CanSave);
    });
}

TEST(Windows, ClassWindowAsAChildAndTheLimitedAuxiliaryOnItsTab) {
    WindowsFixture f;
    core::TGVar& g = controlMode();
    f.op->execute(QStringLiteral("actXJFCZB"));
    settle();
    QPointer<QWidget> w = core::FormRef(QStringLiteral("TFrmMaterialCtlTargetEx"));
    ASSERT_TRUE(w);
    auto* a = qobject_cast<framework::AncestorWindow*>(w.data());
    ASSERT_NE(a, nullptr);
    auto& r = a->FormAs<TFrmMaterialCtlTargetEx>();
    EXPECT_EQ(r.ActiveTab, 6);
    EXPECT_EQ(r.CdsMaster.recordCount(), 2) << r.QueryWhere().toStdString();
    auto* tabs = w->findChild<QTabBar*>(QStringLiteral("TBCList"));
    ASSERT_NE(tabs, nullptr);
    for (int i = 0; i < 6; ++i) EXPECT_FALSE(tabs->isTabVisible(i));
    f.op->execute(QStringLiteral("actXJFCZB"));  // once only
    EXPECT_EQ(core::FormRef(QStringLiteral("TFrmMaterialCtlTargetEx")).data(), w.data());
    w->close();
    settle();
    EXPECT_FALSE(w);
    g.IsAZ = false;
}


// The picks of the sheet framework reach the two trees through the window registry.
TEST(Windows, TheTreesArePickWindowsOfTheFramework) {
    WindowsFixture f;
    framework::RegistryPickWindows picks;
    Describe({{"CaptionName", QStringLiteral("成本科目")}});
    framework::PickWindow* w = picks.Open(QStringLiteral("TfrmFinanceLogic"));
    ASSERT_NE(w, nullptr);
    core::SetModalShowHook([](QWidget* shown) {
        auto* a = qobject_cast<framework::AncestorWindow*>(shown);
        auto& r = a->FormAs<TfrmFinanceLogic>();
        r.Fina002.locate(QStringLiteral("CostID"), QStringLiteral("002"));
        a->Click(QStringLiteral("btnOK"));  // a level-1 account with children: stays open
        EXPECT_TRUE(shown->isVisible());
        r.Fina002.locate(QStringLiteral("CostID"), QStringLiteral("002002"));
        a->Click(QStringLiteral("btnOK"));
    });
    EXPECT_EQ(w->ShowModal(), framework::kPickOk);
    ASSERT_NE(w->DataSet(), nullptr);
    EXPECT_EQ(w->DataSet()->fieldByName(QStringLiteral("CostID")).asString(), QStringLiteral("002002"));
    EXPECT_EQ(w->DataSet()->fieldByName(QStringLiteral("CostName")).asString(), QStringLiteral("辅助材料"));
    EXPECT_EQ(w->DataSet()->fieldByName(QStringLiteral("CtlMoney")).asFloat(), 736000);
    picks.Free(QStringLiteral("TfrmFinanceLogic"));

    Describe({{"CaptionName", QStringLiteral("阶段节点")}});
    framework::PickWindow* j = picks.Open(QStringLiteral("TFrmJDInfo"));
    ASSERT_NE(j, nullptr);
    core::SetModalShowHook([](QWidget* shown) {
        auto* a = qobject_cast<framework::AncestorWindow*>(shown);
        a->FormAs<TFrmJDInfo>().CdsMaster.locate(QStringLiteral("JDID"), QStringLiteral("002001"));
        a->Click(QStringLiteral("btnOK"));
    });
    EXPECT_EQ(j->ShowModal(), framework::kPickOk);
    EXPECT_EQ(j->DataSet()->fieldByName(QStringLiteral("sName")).asString(), QStringLiteral("1-10层"));
    core::SetModalShowHook(nullptr);
}

TEST(Windows, ClassWindowOpensAsAChildFromTheMaterialTargets) {
    WindowsFixture f;
    core::TGVar& g = controlMode();
    f.op->execute(QStringLiteral("ActMaterialCtlTarget"));
    settle();
    QPointer<QWidget> w = core::FormRef(QStringLiteral("TFrmMaterialCtlTargetEx"));
    ASSERT_TRUE(w);
    auto& r = qobject_cast<framework::AncestorWindow*>(w.data())->FormAs<TFrmMaterialCtlTargetEx>();
    EXPECT_EQ(r.ActiveTab, 0);
    EXPECT_EQ(r.CdsMaster.recordCount(), 7);
    EXPECT_EQ(w->windowTitle(), QStringLiteral("材料费指标"));
    w->close();
    settle();
    g.IsAZ = false;
}

}  // namespace
}  // namespace veltrane::costcontrol::test
