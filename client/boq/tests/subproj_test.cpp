// The item windows' rules over the demo database in process: the cost plan items of ctl0011
// (paging, kinds, search, posting, resources, audit, the pick) and the enterprise-quota quantities
// (the procedure the open windows choose, the remaining quantity, the variation bills, the pick
// guards).
#include "boq_support.h"
#include "veltrane/boq/subproj.h"

#include <gtest/gtest.h>

using namespace veltrane;
using namespace veltrane::boq;
using namespace veltrane::boq::test;
using dataset::DataSetState;

namespace {

// Plays the rest of the program for the item windows: the tests set these members and the hooks
// answer from them. The hooks hold a pointer to the fixture, so it has to outlive the window; the
// tests declare it first for that reason's sake.
struct ItemsFixture : BoqFixture {
    std::optional<std::vector<QStringList>> resources;
    std::map<QString, QString> openWindows;  // class -> record type
    bool subProjParam = false;
    QStringList actions;

    // Each hook reads its member when it is called, not when it is made, so a test may still
    // change `resources` or `openWindows` after the window exists.
    SubProjHooks subHooks() {
        SubProjHooks h;
        h.pickResources = [this] { return resources; };
        h.windowOpen = [this](const QString& cls) { return openWindows.count(cls) > 0; };
        // The count is checked before the index because operator[] on a map inserts a missing key,
        // after which windowOpen would report that window as open.
        h.windowType = [this](const QString& cls) { return openWindows.count(cls) ? openWindows[cls] : QString(); };
        h.runAction = [this](const QString& a) { actions << a; };
        h.chkSubProj = [this] { return subProjParam; };
        return h;
    }
    // Makes either item window ready for use. FormCreate comes last because it already runs the
    // first query, so the type, the caption, the hooks and the project must be in place by then.
    // The default type "99" opens the window in directory mode; the pick tests pass "1".
    template <class M>
    std::unique_ptr<M> make(const char* type = "99", const char* caption = "分部分项清单") {
        core::RunVars().TheType = type;
        core::RunVars().CaptionName = os::toGbk(QString::fromUtf8(caption));
        auto m = std::make_unique<M>(env);
        m->Hooks = subHooks();
        if (std::is_same_v<M, SubProjItemsModel>) m->OwnProjID = QStringLiteral("01002G");  // the cost plan items' demo project
        int closed = 0;
        m->CloseWindow = [closed]() mutable { ++closed; };
        m->FormCreate();
        return m;
    }
    // Asks the server for the number of labour items, independently of the window, so the paging
    // figures can be checked against it.
    int labour() {
        return count(QStringLiteral("select count(*) from ctl0011 where comid='01' and projid like '01002G%' and costid='001'"));
    }
};

// Drops repeats and order, leaving which values occur at all.
QSet<QString> distinct(const QStringList& l) { return QSet<QString>(l.begin(), l.end()); }

// Reads the rows as shown, without moving the dataset's current record.
QStringList column(ClientDataSet& ds, const char* field) {
    QStringList out;
    const int f = ds.fieldByName(QString::fromLatin1(field)).index();
    for (int r = 0; r < ds.rowsShown(); ++r) out << ds.textAt(r, f);
    return out;
}

}  // namespace

TEST(SubProjItems, FirstQueryListsLabourFiftyAPage) {
    ItemsFixture f;
    auto m = f.make<SubProjItemsModel>();
    ASSERT_EQ(f.labour(), 60);  // the demo's labour items of 01002G
    EXPECT_EQ(m->SubProjName.recordCount(), 50);
    EXPECT_EQ(distinct(column(m->SubProjName, "CostID")), QSet<QString>{QStringLiteral("001")});
    // The caption sets the rows on this page against the total of the search: 50 listed of 60.
    EXPECT_EQ(m->Controls[QStringLiteral("lblTotal")].caption, QStringLiteral("已列出50条;共%1条").arg(f.labour()));
    EXPECT_TRUE(m->SubProjName.commandText().endsWith(QStringLiteral("  order by SubProjID")));
    // the numbers run on over the pages; a page beyond the end is empty; the page stays at least 1
    m->NextPage();
    EXPECT_EQ(m->SubProjName.recordCount(), f.labour() - 50);
    m->SubProjName.first();
    // The first number on page two is 50 + 1. A count that began afresh on each page would give 1.
    EXPECT_EQ(m->SubProjName.fieldByName(QStringLiteral("RecNO")).asInteger(), 51);
    m->NextPage();
    EXPECT_EQ(m->SubProjName.recordCount(), 0);
    // From page 3, two steps reach page 1, and the other two must leave it there.
    for (int i = 0; i < 4; ++i) m->PriorPage();
    EXPECT_EQ(m->Controls.text(QStringLiteral("EdtPage")), QStringLiteral("1"));
    // "清空(&G)" empties the kind too: every kind is listed
    m->BtnClearQryInfoClick();
    EXPECT_EQ(m->Controls.text(QStringLiteral("ComboBox1")), QString());
    // The page size has to exceed the whole list, because the kinds are gathered from the rows
    // shown. The demo's 60 labour items and the 15, 20, 15 and 10 of the other kinds make 120,
    // which fits on one page of 500.
    m->Controls.setText(QStringLiteral("EdtPageSize"), QStringLiteral("500"));
    m->Query();
    EXPECT_EQ(m->Total, f.count(QStringLiteral("select count(*) from ctl0011 where comid='01' and projid like '01002G%'")));
    EXPECT_EQ(
        distinct(column(m->SubProjName, "CostID")),
        (QSet<QString>{QStringLiteral("001"), QStringLiteral("002"), QStringLiteral("003"), QStringLiteral("004"), QStringLiteral("005")}));
}

TEST(SubProjItems, KindsAndSearchBoxesNarrowTheListQuoted) {
    ItemsFixture f;
    auto m = f.make<SubProjItemsModel>();
    struct Case {
        const char* kind;
        const char* condition;
        int rows;  // the demo's items of the kind
    } cases[] = {{"分包", " and (costid='005')", 15},
                 {"材料", " and ( costid='002' or costid='002002')", 20},
                 {"机械", " and ( costid='003')", 15},
                 {"周转材", " and ( costid='004')", 10}};
    // The condition is compared as literal text, so even the blanks inside its brackets count. The
    // material kind asks for two cost codes, 002 and 002002, where the others ask for one.
    for (const Case& c : cases) {
        m->Controls.setText(QStringLiteral("ComboBox1"), QString::fromUtf8(c.kind));
        m->Query();
        EXPECT_TRUE(m->SubProjName.commandText().contains(QString::fromUtf8(c.condition))) << c.kind;
        EXPECT_EQ(m->SubProjName.recordCount(), c.rows) << c.kind;
    }
    m->Controls.setText(QStringLiteral("ComboBox1"), QStringLiteral("人工"));
    m->Controls.setText(QStringLiteral("edt1"), QStringLiteral("CP001-00"));
    m->Query();
    // The typed start fits the numbers 001 to 009 and stops short of 010, which gives 9.
    EXPECT_EQ(m->Total, 9);
    // Emptied because the boxes narrow the list together; otherwise the name below would be sought
    // among those nine rows alone.
    m->Controls.setText(QStringLiteral("edt1"), QString());
    m->Controls.setText(QStringLiteral("edt2"), QStringLiteral("人工项目01"));
    m->Query();
    EXPECT_EQ(m->Total, 10);
    // apostrophes in every box: quoted, no rows, no error
    for (const char* box : {"EasyID", "edt1", "edt2"}) {
        m->Controls.setText(QString::fromLatin1(box), QStringLiteral("x' or '1'='1"));
        m->Query();
        EXPECT_EQ(m->Total, 0) << box;
        EXPECT_TRUE(m->SubProjName.commandText().contains(QStringLiteral("'%x'' or ''1''=''1%'"))) << box;
        // Cleared on each turn, so that the empty list of the next turn is owed to that turn's
        // box.
        m->Controls.setText(QString::fromLatin1(box), QString());
    }
    // By now the boxes are empty again; what was typed survives in the list of earlier searches,
    // with its apostrophes undoubled.
    EXPECT_TRUE(m->Controls[QStringLiteral("edt1")].items.contains(QStringLiteral("x' or '1'='1")));
}

TEST(SubProjItems, PostingRefusesDuplicatesAndMissingFields) {
    ItemsFixture f;
    auto m = f.make<SubProjItemsModel>();
    m->BtnInsertClick();
    // Writes into the row being inserted. Refused posts leave that row open, so all the attempts
    // below work on the same one.
    auto set = [&](const char* field, const QString& v) { m->SubProjName.fieldByName(QString::fromLatin1(field)).setAsString(v); };
    set("SubProjID", QStringLiteral("CP001-001"));  // the code of another row of the project
    set("sName", QStringLiteral("新项目"));
    set("CostID", QStringLiteral("001"));
    set("jsType", QStringLiteral("人工"));
    EXPECT_ANY_THROW(m->SubProjName.post());
    EXPECT_EQ(f.lastText(), QStringLiteral("编号重复，请检查！"));
    EXPECT_EQ(m->SubProjName.state(), DataSetState::Insert);
    // a code with an apostrophe goes to the look-up quoted
    set("SubProjID", QStringLiteral("NEW'1"));
    struct Case {
        const char* field;
        const char* message;
    } cases[] = {{"sName", "系统提示：[分部分项或材料名称] 不能为空，请检查并且输入！"},
                 {"CostID", "系统提示：[科目] 不能为空，请检查并且输入！"},
                 {"jsType", "系统提示：[类别] 不能为空，请检查并且输入！"}};
    for (const Case& c : cases) {
        // The value is put back after the refusal, so each pass lacks exactly one field and the
        // message can be tied to it.
        const QString kept = m->SubProjName.fieldByName(QString::fromLatin1(c.field)).asString();
        set(c.field, QString());
        EXPECT_ANY_THROW(m->SubProjName.post()) << c.field;
        EXPECT_EQ(f.lastText(), QString::fromUtf8(c.message));
        set(c.field, kept);
    }
    m->SubProjName.post();
    // The test gave sName but not SubProjName, ComID, MachID or EasyID; by the time the post
    // succeeds the window has filled them, SubProjName with the text of sName.
    EXPECT_EQ(m->SubProjName.fieldByName(QStringLiteral("SubProjName")).asString(), QStringLiteral("新项目"));
    EXPECT_EQ(m->SubProjName.fieldByName(QStringLiteral("ComID")).asString(), QStringLiteral("01"));
    EXPECT_FALSE(m->SubProjName.fieldByName(QStringLiteral("MachID")).asString().isEmpty());
    EXPECT_FALSE(m->SubProjName.fieldByName(QStringLiteral("EasyID")).asString().isEmpty());
    // unsaved: the pick is refused and the window stays
    m->btnOKClick();
    EXPECT_EQ(m->ModalResult, 0);
    EXPECT_EQ(f.lastText(), QStringLiteral("系统提示: 数据未保存，不能选用！"));
    // Once the change has been written to the server nothing is pending, and the same OK click
    // that was refused above now picks.
    m->BtnApplyClick();
    EXPECT_EQ(f.count(QStringLiteral("select count(*) from ctl0011 where SubProjID='NEW''1' and sName='新项目'")), 1);
    m->btnOKClick();
    EXPECT_EQ(m->ModalResult, framework::kPickOk);
}

TEST(SubProjItems, ResourcesFillOneRowEach) {
    ItemsFixture f;
    auto m = f.make<SubProjItemsModel>();
    const int before = m->SubProjName.recordCount();
    // The texts of a resource are in a fixed order: code, name, specification, unit. For the first
    // one, 0101001 goes to SubProjID, 标准砖 to sName and 千块 to TheUnit.
    f.resources = std::vector<QStringList>{
        {QStringLiteral("0101001"), QStringLiteral("标准砖"), QStringLiteral("240*115*53"), QStringLiteral("千块")},
        {QStringLiteral("0301002"), QStringLiteral("水泥砂浆"), QStringLiteral("M5"), QStringLiteral("m3")}};
    m->NqdClick();
    EXPECT_EQ(f.session.Record().TypeCode, QString());  // cleared afterwards
    // The click leaves the last filled row still in insert, so the test posts it before counting.
    m->SubProjName.post();
    EXPECT_EQ(m->SubProjName.recordCount(), before + 2);  // the first filled the row just inserted
    EXPECT_EQ(m->SubProjName.changeCount(), 2);
    // Asserted because the lines that follow read the current record; if the row were not found
    // they would check some other one.
    ASSERT_TRUE(m->SubProjName.locate(QStringLiteral("SubProjID"), QStringLiteral("0101001")));
    EXPECT_EQ(m->SubProjName.fieldByName(QStringLiteral("sName")).asString(), QStringLiteral("标准砖"));
    EXPECT_EQ(m->SubProjName.fieldByName(QStringLiteral("TheUnit")).asString(), QStringLiteral("千块"));
    EXPECT_EQ(m->SubProjName.fieldByName(QStringLiteral("CostID")).asString(), QStringLiteral("001"));  // the kind shown
    ASSERT_TRUE(m->SubProjName.locate(QStringLiteral("SubProjID"), QStringLiteral("0301002")));
    EXPECT_EQ(m->SubProjName.fieldByName(QStringLiteral("SubProjName")).asString(), QStringLiteral("水泥砂浆"));
    m->BtnApplyClick();
    // The rows land in 01002G, the project that make() gave the window, and not in one named by
    // the resources.
    EXPECT_EQ(f.count(QStringLiteral("select count(*) from ctl0011 where SubProjID in ('0101001','0301002') and ProjID='01002G'")), 2);
}

TEST(SubProjItems, AuditAllOrTheCurrentRow) {
    ItemsFixture f;
    auto m = f.make<SubProjItemsModel>();
    // Counts over the loaded page by moving the current record to the end. A test that needs a
    // certain row must therefore position the dataset again afterwards, as is done before the
    // single audit.
    auto unaudited = [&] {
        int n = 0;
        for (m->SubProjName.first(); !m->SubProjName.eof(); m->SubProjName.next())
            n += m->SubProjName.fieldByName(QStringLiteral("IsAudi")).asBoolean() ? 0 : 1;
        return n;
    };
    const int open = unaudited();
    // A page holds 50 rows and every third is open, numbers 3 to 48, hence 16.
    ASSERT_EQ(open, 16);  // every third labour item of the page of 50 is not audited
    // No: the current row only
    m->SubProjName.first();
    while (m->SubProjName.fieldByName(QStringLiteral("IsAudi")).asBoolean()) m->SubProjName.next();
    // The answer decides how far the audit reaches: no marks the current row and leaves 15 open,
    // yes marks the rest of the loaded rows.
    f.boxes.answers = {core::IDNO};
    m->btnAudiClick();
    EXPECT_EQ(unaudited(), open - 1);
    f.boxes.answers = {core::IDYES};
    m->btnAudiClick();
    EXPECT_EQ(unaudited(), 0);
    m->BtnApplyClick();
    // The check is limited to the first 50 labour codes, which are the page that was loaded. Items
    // on the second page were not touched and may still be unaudited.
    EXPECT_EQ(f.count(QStringLiteral(
                          "select count(*) from ctl0011 where costid='001' and projid='01002G' and isnull(IsAudi,0)=0 and SubProjID in ") +
                      QStringLiteral("(select SubProjID from ctl0011 where costid='001' order by SubProjID limit 50)")),
              0);
}

TEST(SubProjItems, RightsAreThoseOfItsOwnActionAlsoAsAPick) {
    ItemsFixture f;
    // The login comes before the window is made, since the rights are asked for while it is being
    // created.
    f.logInAs(QStringLiteral("zhangsan"), QStringLiteral("张三"), AncestorFixture::allRights());
    auto m = f.make<SubProjItemsModel>("1", "分包结算单");
    // The last key asked for is the window's own action, although the caption handed over was that
    // of the settlement sheet it picks for.
    EXPECT_EQ(f.rightsKeys.value(f.rightsKeys.size() - 1), QStringLiteral("分部分项清单"));
    EXPECT_FALSE(m->DirectoryMode());
    auto d = f.make<SubProjItemsModel>();
    EXPECT_TRUE(d->DirectoryMode());
}

// ---- the enterprise-quota quantities

TEST(SubProjQuota, TheOpenWindowsChooseTheProcedure) {
    // The cases follow the precedence. An open variation sheet wins even with `az` and `param`
    // both true, and its type decides between the closing 15 and 25. Next comes the subcontract
    // window, which wins over installation mode and passes the first two search texts empty.
    // Installation mode and the chkSubProj setting then lead to the same statement, and with none
    // of these it is GetCtlCost with 25.
    struct Case {
        const char* name;
        std::map<QString, QString> windows;
        bool az, param;
        const char* sql;
    } cases[] = {
        {"variation sheet of type 15",
         {{QStringLiteral("TFrmProjBGQZ"), QStringLiteral("15")}},
         true,
         true,
         "Exec GetCtlCost '01','01001G','A%','0104','砖',15"},
        {"variation sheet of another type",
         {{QStringLiteral("TFrmProjBGQZ"), QStringLiteral("2")}},
         false,
         false,
         "Exec GetCtlCost '01','01001G','A%','0104','砖',25"},
        {"subcontract window, installation",
         {{QStringLiteral("TFrmProjGCFB"), QStringLiteral("1")}},
         true,
         false,
         "Exec GetGCWCLZJ '01','01001G','','','砖',5"},
        {"installation", {}, true, false, "Exec GetGCWCLZJ '01','01001G','A%','0104','砖',2"},
        {"chkSubProj", {}, false, true, "Exec GetGCWCLZJ '01','01001G','A%','0104','砖',2"},
        {"otherwise", {}, false, false, "Exec GetCtlCost '01','01001G','A%','0104','砖',25"},
    };
    for (const Case& c : cases) {
        ItemsFixture f;
        f.session.Record().ProjID = QStringLiteral("01001G");
        f.session.Record().IsAZ = c.az;
        f.subProjParam = c.param;
        f.openWindows = c.windows;
        auto m = f.make<SubProjQuotaModel>();
        // The first box is passed with a trailing % ("A" becomes 'A%'), while the other two go to
        // the procedure as typed.
        m->Controls.setText(QStringLiteral("EasyID"), QStringLiteral("A"));
        m->Controls.setText(QStringLiteral("edt1"), QStringLiteral("0104"));
        m->Controls.setText(QStringLiteral("edt2"), QStringLiteral("砖"));
        EXPECT_EQ(m->QuerySql(), QString::fromUtf8(c.sql)) << c.name;
        // QuerySql() just builds the text; running the query must send exactly that text.
        m->Query();
        EXPECT_EQ(m->SubProjName.commandText(), QString::fromUtf8(c.sql)) << c.name;
    }
}

TEST(SubProjQuota, ListsTheTreeWithRemainingQuantities) {
    ItemsFixture f;
    f.session.Record().ProjID = QStringLiteral("01001G");
    auto m = f.make<SubProjQuotaModel>();
    ASSERT_EQ(m->SubProjName.recordCount(), 7);
    ASSERT_TRUE(m->SubProjName.locate(QStringLiteral("SubProjID"), QStringLiteral("A010401003")));
    EXPECT_DOUBLE_EQ(m->SubProjName.fieldByName(QStringLiteral("ysl")).asFloat(), 100);
    EXPECT_DOUBLE_EQ(m->SubProjName.fieldByName(QStringLiteral("wcl")).asFloat(), 35);
    // The remaining quantity is the quantity less what is completed: 100 - 35 = 65.
    EXPECT_DOUBLE_EQ(m->SubProjName.fieldByName(QStringLiteral("syl")).asFloat(), 65);
    ASSERT_TRUE(m->SubProjName.locate(QStringLiteral("SubProjID"), QStringLiteral("A010515001")));
    EXPECT_DOUBLE_EQ(m->SubProjName.fieldByName(QStringLiteral("wcl")).asFloat(), 0);  // nothing measured
    // No measurement counts as 0 completed, so the whole 32 remains.
    EXPECT_DOUBLE_EQ(m->SubProjName.fieldByName(QStringLiteral("syl")).asFloat(), 32);
    ASSERT_TRUE(m->SubProjName.locate(QStringLiteral("SubProjID"), QStringLiteral("A010401003-1")));
    EXPECT_EQ(m->SubProjName.fieldByName(QStringLiteral("ParentID")).asString(), QStringLiteral("A010401003"));
    // a search narrows the top items and keeps what lies below them; apostrophes are quoted
    m->Controls.setText(QStringLiteral("edt2"), QStringLiteral("砖墙"));
    m->Query();
    EXPECT_EQ(m->SubProjName.recordCount(), 3);
    for (const char* box : {"EasyID", "edt1", "edt2"}) {
        m->Controls.setText(QString::fromLatin1(box), QStringLiteral("o'k"));
        m->Query();
        EXPECT_EQ(m->SubProjName.recordCount(), 0) << box;
        m->Controls.setText(QString::fromLatin1(box), QString());
    }
}

TEST(SubProjQuota, VariationBillsOfARowFromAVariation) {
    ItemsFixture f;
    f.session.Record().ProjID = QStringLiteral("01001G");
    auto m = f.make<SubProjQuotaModel>();
    struct Case {
        const char* code;
        bool shown;
    } cases[] = {{"A010401003", true}, {"A010401003-1", true}, {"A010401003-1-1", false}, {"A010101001", false}};
    for (const Case& c : cases) {
        ASSERT_TRUE(m->SubProjName.locate(QStringLiteral("SubProjID"), QString::fromLatin1(c.code)));
        // The test calls the handler itself after each move, because the button's visibility is
        // worked out there.
        m->RowChanged();
        EXPECT_EQ(m->Controls.visible(QStringLiteral("BtnLookBG")), c.shown) << c.code;  // hidden on material rows
    }
    ASSERT_TRUE(m->SubProjName.locate(QStringLiteral("SubProjID"), QStringLiteral("A010401003")));
    // Ticked beforehand so that the check below proves something: opening the panel must take the
    // tick away again, ready for the next click that closes it.
    m->Controls.setChecked(QStringLiteral("CheckBox4"), true);
    m->BtnLookBGClick();
    EXPECT_TRUE(m->Controls.visible(QStringLiteral("Panel1")));
    EXPECT_FALSE(m->Controls.checked(QStringLiteral("CheckBox4")));
    EXPECT_EQ(m->BG001.recordCount(), 2);
    // Opening the list already hands the current bill to the session, before any double click.
    EXPECT_EQ(f.session.Record().VariationID, m->BG001.fieldByName(QStringLiteral("MachID")).asString());
    // The kind of the bill decides which action the double click runs: OperType 2 leads to
    // ActNBBGQZ and 3 to ActiBGQZQY. In both cases the session receives the bill's MachID for the
    // window that the action opens.
    m->BG001.locate(QStringLiteral("OperType"), 2);
    m->BGDoubleClick();
    EXPECT_EQ(f.session.Record().VariationID, QStringLiteral("BG-A1"));
    m->BG001.locate(QStringLiteral("OperType"), 3);
    m->BGDoubleClick();
    EXPECT_EQ(f.session.Record().VariationID, QStringLiteral("BG-A2"));
    EXPECT_EQ(f.actions, (QStringList{QStringLiteral("ActNBBGQZ"), QStringLiteral("ActiBGQZQY")}));
    m->Controls.setChecked(QStringLiteral("CheckBox4"), true);
    // Setting the tick changes the box's state; the click is what runs its handler and hides the
    // panel.
    m->Controls.click(QStringLiteral("CheckBox4"));
    EXPECT_FALSE(m->Controls.visible(QStringLiteral("Panel1")));
    // Moving to another row must not bring the closed panel back.
    m->RowChanged();
    EXPECT_FALSE(m->Controls.visible(QStringLiteral("Panel1")));
}

TEST(SubProjQuota, PickGuards) {
    // The first case is the one that succeeds, and each later case departs from it in a single
    // column: the code of a material row, the code of an unaudited row, no tick, or the directory
    // type. A refusal can therefore be traced to that one condition.
    struct Case {
        const char* name;
        const char* type;
        const char* code;
        bool ticked;
        bool closes;
    } cases[] = {{"audited and ticked", "1", "A010401003", true, true},
                 {"material row", "1", "A010401003-1-1", true, false},
                 {"unaudited", "1", "A010515001", true, false},
                 {"not ticked", "1", "A010401003", false, false},
                 {"directory mode", "99", "A010401003", true, false}};
    for (const Case& c : cases) {
        ItemsFixture f;
        f.session.Record().ProjID = QStringLiteral("01001G");
        auto m = f.make<SubProjQuotaModel>(c.type);
        ASSERT_TRUE(m->SubProjName.locate(QStringLiteral("SubProjID"), QString::fromLatin1(c.code)));
        m->FocusedTicked = c.ticked;
        m->btnOKClick();
        // Compares two truth values, so a refused pick may leave any result other than kPickOk.
        EXPECT_EQ(m->ModalResult == framework::kPickOk, c.closes) << c.name;
    }
    // unsaved changes: a warning, the window stays
    ItemsFixture f;
    f.session.Record().ProjID = QStringLiteral("01001G");
    auto m = f.make<SubProjQuotaModel>("1");
    ASSERT_TRUE(m->SubProjName.locate(QStringLiteral("SubProjID"), QStringLiteral("A010515001")));
    // The edit is made on one row and the pick tried on another, the very row that the first case
    // accepts. Its own conditions are met, so the change still pending elsewhere in the dataset is
    // what stops the pick.
    m->SubProjName.edit();
    m->SubProjName.fieldByName(QStringLiteral("CostID")).setAsString(QStringLiteral("001"));
    m->SubProjName.post();
    ASSERT_TRUE(m->SubProjName.locate(QStringLiteral("SubProjID"), QStringLiteral("A010401003")));
    m->FocusedTicked = true;
    m->btnOKClick();
    EXPECT_EQ(m->ModalResult, 0);
    EXPECT_EQ(f.lastText(), QStringLiteral("系统提示: 数据未保存，不能选用！"));
}
