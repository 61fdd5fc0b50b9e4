// The system objects window and the dictionary on the demo database: object ids under a parent
// that never repeat a loaded id, "增下级", unique names, the forward find, the flow set-up of bill
// objects; dictionary types and items, their guards and the session's dictionary after a save.

#include "admin_support.h"
#include "dictionary/sysbaseinfo.h"
#include "sysobjects/sysobject.h"

#include "veltrane/core/session/dm_client.h"
#include "veltrane/core/session/session.h"

#include <gtest/gtest.h>

#include <QTreeView>

#include <deque>

using namespace veltrane;
using namespace veltrane::admin;
using dataset::ClientDataSet;
using veltrane::admin::test::AdminFixture;

namespace {

struct ObjectsFixture : AdminFixture {
    TfrmSysObject& openObjects() {
        TfrmSysObject& w = open<TfrmSysObject>(QStringLiteral("TfrmSysObject"), QStringLiteral("系统对象"), QString());
        w.Random = [this] {
            const int n = draws.empty() ? 500 : draws.front();
            if (!draws.empty()) draws.pop_front();
            return n;
        };
        w.ShowFlowSet = [this](const QString& id, const QString& name) { flows << id + QLatin1Char('/') + name; };
        w.ApplyMenuRights = [this] { ++menus; };
        return w;
    }
    static void go(TfrmSysObject& w, const char* id) {
        ASSERT_TRUE(core::LocateFieldText(w.CdsMaster, QStringLiteral("objectid"), QString::fromLatin1(id)));
    }
    std::deque<int> draws;
    QStringList flows;
    int menus = 0;
};

TEST(SysObject, NewObjectsAndChildrenGetIdsNoLoadedRowHas) {
    ObjectsFixture f;
    TfrmSysObject& w = f.openObjects();
    EXPECT_EQ(w.RightsObjectName, QStringLiteral("系统对象"));
    ObjectsFixture::go(w, "P0103001");
    f.draws = {1, 3};  // P01031 is free
    w.BtnInsertClick();
    EXPECT_EQ(w.CdsMaster.fieldByName(QStringLiteral("objectid")).asString(), QStringLiteral("P01031"));
    EXPECT_EQ(w.CdsMaster.fieldByName(QStringLiteral("parentid")).asString(), QStringLiteral("P0103"));
    EXPECT_EQ(w.CdsMaster.fieldByName(QStringLiteral("objectname")).asString(), QStringLiteral("请输入名称！"));
    // "增下级": a child with an id that begins with the object's; draws that repeat a loaded id are drawn again
    ObjectsFixture::go(w, "P0103");
    f.draws = {7, 1, 1, 2};  // "P017" for the sibling; then "P01031" (the row added above) twice, then "P01032"
    w.BtnAddchildClick();
    EXPECT_EQ(w.CdsMaster.fieldByName(QStringLiteral("objectid")).asString(), QStringLiteral("P01032"));
    EXPECT_EQ(w.CdsMaster.fieldByName(QStringLiteral("parentid")).asString(), QStringLiteral("P0103"));
    EXPECT_EQ(w.CdsMaster.fieldByName(QStringLiteral("objectname")).asString(), QStringLiteral("请输入名称！"));
    // the parent P01 of P0103: the ids drawn for a sibling of P0103 skip the loaded "P0103"
    ObjectsFixture::go(w, "P0102");
    f.draws = {3, 3, 99};
    EXPECT_EQ(w.NewObjectID(QStringLiteral("P010")), QStringLiteral("P01099"));
}

TEST(SysObject, NamesAreUniqueOnTheServer) {
    ObjectsFixture f;
    TfrmSysObject& w = f.openObjects();
    ObjectsFixture::go(w, "P0103001");
    w.CdsMaster.edit();
    w.CdsMaster.fieldByName(QStringLiteral("objectname")).setAsString(QStringLiteral("材料出库单"));
    EXPECT_ANY_THROW(w.CdsMaster.post());
    EXPECT_EQ(f.lastText(), QStringLiteral("名称重复！"));
    // its own current name passes (its own AID is left out)
    w.CdsMaster.fieldByName(QStringLiteral("objectname")).setAsString(QStringLiteral("材料入库单"));
    w.CdsMaster.post();
    w.BtnApplyClick();
    EXPECT_EQ(f.menus, 1);
}

TEST(SysObject, FindGoesForwardAndStaysOnTheLastRowWithoutMatch) {
    ObjectsFixture f;
    TfrmSysObject& w = f.openObjects();
    auto find = [&](const char* text) {
        w.Controls.setText(QStringLiteral("edtFind"), QString::fromUtf8(text));
        w.btnOKClick();
        return w.CdsMaster.fieldByName(QStringLiteral("objectid")).asString();
    };
    w.CdsMaster.first();
    EXPECT_EQ(find("验工计价月"), QStringLiteral("P0116001"));
    EXPECT_EQ(find("验工计价月"), QStringLiteral("P0116001"));  // the current row matches: it stays
    ObjectsFixture::go(w, "P0103");
    EXPECT_EQ(find("材料出库单"), QStringLiteral("P0103002"));
    w.CdsMaster.last();
    const QString last = w.CdsMaster.fieldByName(QStringLiteral("objectid")).asString();
    ObjectsFixture::go(w, "P0116001");
    EXPECT_EQ(find("机械租赁单"), last);  // only an earlier row holds it
    w.CdsMaster.first();
    EXPECT_EQ(find(""), last);  // an empty text matches nothing
}

TEST(SysObject, OnlyBillObjectsOpenTheirFlow) {
    ObjectsFixture f;
    TfrmSysObject& w = f.openObjects();
    ObjectsFixture::go(w, "P0103001");
    EXPECT_TRUE(w.Controls.visible(QStringLiteral("N1FlowSet")));
    w.btnUnApplyClick();
    EXPECT_EQ(f.flows, QStringList{QStringLiteral("P0103001/材料入库单")});
    ObjectsFixture::go(w, "P0103");
    EXPECT_FALSE(w.Controls.visible(QStringLiteral("N1FlowSet")));
    w.N1FlowSetClick();
    EXPECT_EQ(f.lastText(), QStringLiteral("系统提示：不是可以设定流程审核的模块！"));
    EXPECT_EQ(f.flows.size(), 1);
}

struct DictionaryFixture : AdminFixture {
    TFrmSysBaseInfo& openDictionary() {
        TFrmSysBaseInfo& w = open<TFrmSysBaseInfo>(QStringLiteral("TFrmSysBaseInfo"), QStringLiteral("数据字典"), QString());
        w.AskText = [this](const QString&, const QString&) { return answer; };
        w.RefreshDictionary = [this](const QByteArray& rows) {
            dictionary.setData(rows);
            ++refreshed;
        };
        return w;
    }
    std::optional<QString> answer;
    ClientDataSet dictionary;
    int refreshed = 0;
};

TEST(SysBaseInfo, TypesItemsAndGuards) {
    DictionaryFixture f;
    TFrmSysBaseInfo& w = f.openDictionary();
    // the list of types is titled by what it lists, not by its field name
    auto* types = f.window->findChild<QTreeView*>();
    ASSERT_NE(types, nullptr);
    EXPECT_EQ(types->model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("基础类型"));
    ASSERT_TRUE(w.SelectType(QStringLiteral("单位")));
    EXPECT_EQ(w.CdsMaster.recordCount(), 3);
    // a system item is neither edited nor deleted
    ASSERT_TRUE(core::LocateFieldText(w.CdsMaster, QStringLiteral("sName"), QStringLiteral("立方米")));
    EXPECT_ANY_THROW(w.CdsMaster.edit());
    EXPECT_EQ(f.lastText(), QStringLiteral("系统数据或已经审核，不允许删除或者修改！"));
    EXPECT_ANY_THROW(w.CdsMaster.deleteRecord());
    // a new item without number: the next of the sequence named after its type
    w.BtnInsertClick();
    w.CdsMaster.fieldByName(QStringLiteral("sName")).setAsString(QStringLiteral("千克"));
    w.CdsMaster.post();
    EXPECT_EQ(w.CdsMaster.fieldByName(QStringLiteral("sNo")).asString(), QStringLiteral("004"));
    EXPECT_EQ(w.CdsMaster.fieldByName(QStringLiteral("sType")).asString(), QStringLiteral("单位"));
    const int all = f.server.value(QStringLiteral("select count(*) from Sys007")).toInt();
    w.BtnApplyClick();
    EXPECT_EQ(f.refreshed, 1);
    EXPECT_EQ(f.dictionary.recordCount(), all + 1);  // every row of the window, not the chosen type only
    // the sheets' dictionary pick: the current item, by a double click
    ASSERT_TRUE(core::LocateFieldText(w.CdsMaster, QStringLiteral("sName"), QStringLiteral("平方米")));
    w.DBGEHMasterDblClick();
    EXPECT_EQ(w.ModalResult, 1);
    EXPECT_EQ(f.window->pickedValue(QStringLiteral("sName")).toString(), QStringLiteral("平方米"));
}

TEST(SysBaseInfo, NewTypes) {
    struct Case {
        const char* what;
        std::optional<QString> answer;
        bool created;
    };
    const Case cases[] = {
        {"a name", QStringLiteral("车辆类型"), true}, {"cancelled", std::nullopt, false}, {"blank", QStringLiteral("  "), false}};
    for (const Case& c : cases) {
        DictionaryFixture f;
        TFrmSysBaseInfo& w = f.openDictionary();
        const int before = f.server.value(QStringLiteral("select count(*) from Sys007")).toInt();
        f.answer = c.answer;
        w.N1Click();
        EXPECT_EQ(f.server.value(QStringLiteral("select count(*) from Sys007")).toInt(), before + (c.created ? 1 : 0)) << c.what;
        if (!c.created) continue;
        EXPECT_EQ(w.SelectedType(), QStringLiteral("车辆类型"));
        ASSERT_EQ(w.CdsMaster.recordCount(), 1);
        EXPECT_EQ(w.CdsMaster.fieldByName(QStringLiteral("sName")).asString(), QStringLiteral("请输入"));
        EXPECT_EQ(w.CdsMaster.fieldByName(QStringLiteral("sNo")).asString(), QStringLiteral("021"));  // "基础信息" stood at 20
    }
}

}  // namespace
