// The catalogue's and the directory editor's rules on the demo database in memory: the library
// choice, the posting rules one stop at a time, paging, the directory codes and guards, and the
// material bill records.
#include "materials_support.h"
#include "veltrane/materials/bill_records.h"
#include "veltrane/server/procedures.h"

#include <gtest/gtest.h>

using namespace veltrane;
using namespace veltrane::materials;
using namespace veltrane::materials::test;

namespace {

// ------------------------------------------------------------------------------------------------
// library choice

struct LibraryCase {
    const char* name;
    const char* resSelect;
    bool isAZ;
    const char* typeCode;
    bool single;
    const char* expect;  // "<ResSelect>|<ComID>|<ProjID>|<caption>"
};

class CatalogueLibrary : public ::testing::TestWithParam<LibraryCase> {};

TEST_P(CatalogueLibrary, FollowsResSelectControlModeAndTypeCode) {
    const LibraryCase& c = GetParam();
    const LibraryChoice r = ChooseLibrary(QString::fromUtf8(c.resSelect), c.isAZ, QString::fromUtf8(c.typeCode), QStringLiteral("01"),
                                          QStringLiteral("01001G001P"), c.single, QStringLiteral("01001G"));
    EXPECT_EQ(r.resSelect + '|' + r.comId + '|' + r.projId + '|' + r.caption, QString::fromUtf8(c.expect));
}

INSTANTIATE_TEST_SUITE_P(Choices, CatalogueLibrary,
                         ::testing::Values(LibraryCase{"Project", "0", false, "", false, "0|01|01001G001P|项目库"},
                                           LibraryCase{"ProjectOfASingleProject", "0", false, "2", true, "0|01|01001G|项目库"},
                                           LibraryCase{"Company", "1", false, "2", false, "1|01|01|公司库"},
                                           LibraryCase{"System", "9", false, "", false, "9|def|def|系统库"},
                                           LibraryCase{"EmptyIsSystem", "", false, "", false, "9|def|def|系统库"},
                                           LibraryCase{"ControlModeIsProject", "1", true, "", false, "0|01|01001G001P|项目库"},
                                           LibraryCase{"LabourIsSystem", "0", false, "1", false, "9|def|def|系统库"},
                                           LibraryCase{"MachineryIsSystem", "1", true, "3", false, "9|def|def|系统库"},
                                           LibraryCase{"TurnoverIsSystem", "0", false, "4", false, "9|def|def|系统库"},
                                           LibraryCase{"MaterialsKeepTheChoice", "1", false, "2", false, "1|01|01|公司库"}),
                         [](const auto& info) { return std::string(info.param.name); });

// ------------------------------------------------------------------------------------------------
// the catalogue on the company library's materials

class CatalogueRules : public ::testing::Test {
protected:
    void open(const char* resSelect = "1", const char* type = "2") {
        f.session.Record().ResSelect = QString::fromLatin1(resSelect);
        f.typeCode(QString::fromLatin1(type));
        w = std::make_unique<TFrmMaterialInfo>(f.env);
        w->ImportWizard = [this] { return f.importRows; };
        w->FormCreate();
        w->FormShow();
    }
    void dir(const char* code) {
        ASSERT_TRUE(w->MaterialInfoDir.locate(QStringLiteral("MaterialID"), QString::fromLatin1(code))) << code;
        w->DirectoryClick();
    }
    // A new resource in the current directory, posted; the text of the refusal ("" when posted).
    QString post(const std::map<QString, QVariant>& values) {
        ClientDataSet& ds = w->MaterialInfo;
        if (ds.state() == dataset::DataSetState::Browse) ds.append();
        ds.fieldByName(QStringLiteral("ParentID")).setAsString(w->CurrentDirectoryCode());
        for (const auto& [field, v] : values) ds.fieldByName(field).setValue(v);
        const size_t before = f.boxes.shown.size();
        try {
            ds.post();
        } catch (const core::SilentAbort&) {
            return f.boxes.shown.size() > before ? f.boxes.shown.back().text : QStringLiteral("<abort>");
        }
        return QString();
    }
    QString field(const char* name) { return w->MaterialInfo.fieldByName(QString::fromLatin1(name)).asString(); }
    bool asked(const QString& part) const {
        for (const auto& b : f.boxes.shown)
            if (b.text.contains(part)) return true;
        return false;
    }

    MaterialsFixture f;
    std::unique_ptr<TFrmMaterialInfo> w;
};

TEST_F(CatalogueRules, OpensOnTheMaterialsTabOfTheChosenLibraryAndCachesItsLists) {
    open("1", "2");
    EXPECT_EQ(w->TabIndex, 1);
    EXPECT_EQ(w->LibComID, QStringLiteral("01"));
    EXPECT_EQ(w->LibProjID, QStringLiteral("01"));
    EXPECT_EQ(f.session.Record().ResSelect, QStringLiteral("1"));
    EXPECT_EQ(w->MaterialInfoDir.recordCount(), 6);
    EXPECT_FALSE(f.session.Record().MaterialDirData.isEmpty());
    dir("202001001");
    EXPECT_EQ(w->MaterialInfo.recordCount(), 3);
    EXPECT_EQ(w->Controls[QStringLiteral("lblTotal")].caption, QStringLiteral("已列出3条;共3条"));
    EXPECT_EQ(field("DirName"), QStringLiteral("钢材"));
    // a second window shows the cached lists without asking the server
    const int reads = f.server.reads, pages = f.pages;
    TFrmMaterialInfo again(f.env);
    again.FormCreate();
    again.FormShow();
    EXPECT_EQ(again.MaterialInfo.recordCount(), 3);
    EXPECT_EQ(again.MaterialInfoDir.recordCount(), 6);
    EXPECT_EQ(f.server.reads, reads);
    EXPECT_EQ(f.pages, pages);
}

TEST_F(CatalogueRules, CodeZeroTakesTenThousandAndTheLargestAid) {
    open();
    dir("202002001");
    const int maxAid = f.server.count(QStringLiteral("select max(aid) from base008"));
    EXPECT_EQ(post({{"MaterialID", "0"}, {"SName", "外墙涂料"}, {"TheUnit", "kg"}, {"IsMajor", 2}}), QString());
    EXPECT_EQ(field("MaterialID"), QString::number(10000 + maxAid));
    EXPECT_EQ(field("sNO"), field("MaterialID"));
    EXPECT_EQ(field("ResID"), field("MaterialID"));
    EXPECT_EQ(field("ComID") + field("ProjID"), QStringLiteral("0101"));
    EXPECT_EQ(field("TheClass"), QStringLiteral("2"));
    EXPECT_FALSE(field("EasyID").isEmpty());
    EXPECT_FALSE(asked(QStringLiteral("在目录")));  // administrators are not asked
}

TEST_F(CatalogueRules, PostingStopsInTheOrderOfItsRules) {
    open();
    struct Stop {
        const char* dir;
        std::map<QString, QVariant> values;
        const char* message;
    };
    const Stop stops[] = {
        {"202001", {{"MaterialID", "X1"}, {"SName", "钢板"}}, "系统提示： 只能在最末级目录增加材料！"},
        {"202001001", {{"MaterialID", "202001001001"}, {"SName", "新钢"}, {"IsMajor", 1}}, "系统提示： 资源编号重复！请检查修改编号！"},
        {"202001001",
         {{"MaterialID", "X2"}, {"SName", "螺纹钢"}, {"TheType", "HRB400 Φ12"}, {"TheUnit", "t"}, {"IsMajor", 1}},
         "系统提示： 系统中已经有相同名称规格单位的资源！请检查修改！"},
        {"202001001", {{"MaterialID", "X3"}, {"SName", "扎丝"}, {"TheUnit", "t"}, {"IsMajor", 2}}, "该目录为主材数据目录，不允许加入辅材!"},
        {"202001001", {{"MaterialID", "X4"}, {"TheUnit", "t"}, {"IsMajor", 1}}, "系统提示：[名称] 不能为空，请检查并且输入！"},
    };
    for (const Stop& s : stops) {
        dir(s.dir);
        EXPECT_EQ(post(s.values), QString::fromUtf8(s.message)) << s.dir;
        EXPECT_EQ(w->MaterialInfo.state(), dataset::DataSetState::Insert);  // the row stays in insert
        w->MaterialInfo.cancel();
    }
}

TEST_F(CatalogueRules, ASummingDirectoryForcesItsUnit) {
    open();
    dir("202001002");
    EXPECT_EQ(post({{"MaterialID", "X5"}, {"SName", "白水泥"}, {"TheUnit", "kg"}, {"IsMajor", 1}}), QString());
    EXPECT_TRUE(asked(QStringLiteral("该材料目录为汇总材料目录，当前材料单位不统一，强行统一为[t]！")));
    EXPECT_EQ(field("TheUnit"), QStringLiteral("t"));
}

TEST_F(CatalogueRules, SameDirectorySkipsTheDuplicateChecksAndMakesAuxiliaryMaterials) {
    open();
    dir("202002001");
    w->Controls.setChecked(QStringLiteral("chkDRBZ"), true);
    ClientDataSet& ds = w->MaterialInfo;
    ds.append();
    ds.fieldByName(QStringLiteral("MaterialID")).setAsString(QStringLiteral("302002001001"));  // another library's code
    ds.fieldByName(QStringLiteral("SName")).setAsString(QStringLiteral("乳胶漆"));
    ds.fieldByName(QStringLiteral("TheType")).setAsString(QStringLiteral("内墙"));
    ds.fieldByName(QStringLiteral("TheUnit")).setAsString(QStringLiteral("kg"));
    ds.post();
    EXPECT_EQ(field("ParentID"), QStringLiteral("202002001"));
    EXPECT_EQ(field("IsMajor"), QStringLiteral("2"));
    EXPECT_TRUE(f.boxes.shown.empty());
}

TEST_F(CatalogueRules, AUserConfirmsANewMaterialAndMayCancel) {
    f.logInAs(QStringLiteral("zhangsan"), QStringLiteral("张三"), MaterialsFixture::allRights());
    open();
    dir("202002001");
    f.boxes.answers = {core::IDCANCEL};
    EXPECT_EQ(post({{"MaterialID", "X6"}, {"SName", "底漆"}, {"TheUnit", "kg"}, {"IsMajor", 2}}),
              QStringLiteral("在目录 【涂料】下添加材料 底漆kg；如果核定无误，请点确定！"));
    f.boxes.answers = {core::IDOK};
    EXPECT_EQ(post({}), QString());
    // an empty main/auxiliary choice is asked for
    f.boxes.answers = {core::IDNO, core::IDOK};
    w->MaterialInfo.append();
    EXPECT_EQ(post({{"MaterialID", "X7"}, {"SName", "面漆"}, {"TheUnit", "kg"}}), QString());
    EXPECT_EQ(field("IsMajor"), QStringLiteral("2"));
    EXPECT_TRUE(asked(QStringLiteral("该材料是否主材?")));
}

TEST_F(CatalogueRules, ACopyTakesItsDirectoryCodeAndAServerNumber) {
    open();
    dir("202001001");
    f.boxes.answers = {core::IDYES};
    w->BtnInsertClick();
    EXPECT_EQ(field("MaterialID"), QStringLiteral("202001001004"));  // after the directory's three resources
    EXPECT_EQ(field("SName"), QStringLiteral("螺纹钢"));
    EXPECT_EQ(field("IsAudi"), QStringLiteral("False"));
    w->MaterialInfo.cancel();
    f.boxes.answers = {core::IDYES};
    w->BtnInsertClick();
    EXPECT_EQ(field("MaterialID"), QStringLiteral("202001001005"));
    EXPECT_TRUE(w->Controls.visible(QStringLiteral("PnlAdd")));
}

TEST_F(CatalogueRules, AnEmptyDirectoryListGetsItsFirstDirectory) {
    f.server.exec(QStringLiteral("delete from base008 where ComID='01' and ProjID='01' and TheClass=2"));
    open();
    EXPECT_TRUE(w->MaterialInfoDir.isEmpty());
    w->BtnInsertClick();
    EXPECT_EQ(f.server.count(QStringLiteral("select count(*) from base008 where ComID='01' and ProjID='01' and IsDir=1 "
                                            "and SName='材料目录' and TheClass=2")),
              1);
    EXPECT_EQ(w->MaterialInfoDir.recordCount(), 1);
}

TEST_F(CatalogueRules, PagesCountRowsAcrossPagesAndStopAtTheEnds) {
    server::execBound(*f.server.db,
                      std::string("with recursive n(i) as (select 1 union all select i+1 from n where i < 320) "
                                  "insert into base008 (MaterialID, ComID, ProjID, ParentID, SName, TheUnit, IsDir, TheClass, MachID) "
                                  "select 'P' || i, '01', '01', '202002001', '批量' || i, 'kg', 0, 2, 'M' || i from n"));
    open();
    dir("202002001");
    w->Controls.setChecked(QStringLiteral("ChkDir"), true);
    w->Controls.setText(QStringLiteral("EdtPage"), QStringLiteral("3"));
    w->btnQryExClick();
    ASSERT_EQ(w->MaterialInfo.recordCount(), 21);  // 321 rows: 150, 150, 21
    EXPECT_EQ(w->RecordTotal, 321);
    w->MaterialInfo.first();
    EXPECT_EQ(w->MaterialInfo.fieldByName(QStringLiteral("RecNo")).asInteger(), 301);
    EXPECT_EQ(ListRowNumber(3, 150, 1), 301);
    // past the end: an empty page with the same total
    w->BtnNextPageClick();
    EXPECT_EQ(w->Controls.text(QStringLiteral("EdtPage")), QStringLiteral("4"));
    EXPECT_TRUE(w->MaterialInfo.isEmpty());
    EXPECT_EQ(w->RecordTotal, 321);
    EXPECT_EQ(w->Controls[QStringLiteral("lblTotal")].caption, QStringLiteral("已列出0条;共321条"));
    // "上一页" on page 1 stays at "1" and asks nothing
    w->Controls.setText(QStringLiteral("EdtPage"), QStringLiteral("1"));
    const int pages = f.pages;
    w->BtnPirPageClick();
    EXPECT_EQ(w->Controls.text(QStringLiteral("EdtPage")), QStringLiteral("1"));
    EXPECT_EQ(f.pages, pages);
}

TEST_F(CatalogueRules, TypedQuotesAndWildcardsStayInTheirLiterals) {
    f.server.exec(
        QStringLiteral("insert into base008 (MaterialID, ComID, ProjID, ParentID, SName, TheType, IsDir, TheClass, MachID) values "
                       "('Q1','01','01','202002001','O''Neil漆','50%','0',2,'Q1'), "
                       "('Q2','01','01','202002001','普通漆','500','0',2,'Q2')"));
    open();
    const int rows = f.server.count(QStringLiteral("select count(*) from base008"));
    w->Controls.setText(QStringLiteral("EasyID"), QStringLiteral("O'Neil"));
    w->btnQryExClick();
    ASSERT_EQ(w->MaterialInfo.recordCount(), 1);
    EXPECT_EQ(field("MaterialID"), QStringLiteral("Q1"));
    w->Controls.setText(QStringLiteral("EasyID"), QString());
    w->Controls.setText(QStringLiteral("edt3"), QStringLiteral("50%"));
    w->btnQryExClick();
    ASSERT_EQ(w->MaterialInfo.recordCount(), 1);  // "500" does not match a literal "50%"
    EXPECT_EQ(field("MaterialID"), QStringLiteral("Q1"));
    w->Controls.setText(QStringLiteral("edt3"), QStringLiteral("'; delete from base008 --"));
    w->btnQryExClick();
    EXPECT_TRUE(w->MaterialInfo.isEmpty());
    EXPECT_EQ(f.server.count(QStringLiteral("select count(*) from base008")), rows);
}

TEST_F(CatalogueRules, MergingNeedsTheEditRightAndSendsTheRowQuoted) {
    f.logInAs(QStringLiteral("zhangsan"), QStringLiteral("张三"), MaterialsFixture::allRights());
    f.rights.CanEdit = false;
    open();
    dir("202001001");
    EXPECT_THROW(w->MergeMaterialsClick(), core::SilentAbort);
    EXPECT_EQ(f.lastText(), QStringLiteral("警告：您没有编辑数据的权限！"));
    EXPECT_TRUE(f.execs.isEmpty());

    f.rights.CanEdit = true;
    TFrmMaterialInfo other(f.env);
    other.FormCreate();
    other.FormShow();
    ASSERT_TRUE(other.MaterialInfoDir.locate(QStringLiteral("MaterialID"), QStringLiteral("202001001")));
    other.DirectoryClick();
    f.boxes.answers = {core::IDYES, core::IDNO};
    other.MergeMaterialsClick();
    ASSERT_EQ(f.execs.size(), 1);
    EXPECT_EQ(f.execs[0], QStringLiteral("Exec UpdateHBCL '01','01','202001001001','螺纹钢','HRB400 Φ12','t',0"));
}

TEST_F(CatalogueRules, DeletingRefusesAuditedAndUsedResources) {
    open("0", "2");  // the project library of 01001G
    dir("302002001");
    EXPECT_THROW(w->MaterialInfo.deleteRecord(), core::SilentAbort);
    EXPECT_EQ(f.lastText(), QStringLiteral("系统提示：该材料已审核，不允许删除！"));
    f.server.exec(QStringLiteral("update base008 set IsAudi=0 where MaterialID='302002001001'"));
    f.server.exec(QStringLiteral("insert into Oper0021 (PKID, MaterialID) values ('U1','302002001001')"));
    dir("302002001");
    EXPECT_THROW(w->MaterialInfo.deleteRecord(), core::SilentAbort);
    EXPECT_EQ(f.boxes.last().title, QStringLiteral("警告"));
    EXPECT_EQ(f.lastText(), QStringLiteral("系统提示：该材料在出入库中已经有使用数据，删除将影响统计，不允许删除！"));
}

TEST_F(CatalogueRules, AnUnusedResourceIsDeletedOnSave) {
    f.server.exec(QStringLiteral("update base008 set IsAudi=0 where MaterialID='302002001001'"));
    open("0", "2");
    dir("302002001");
    w->MaterialInfo.deleteRecord();
    w->BtnApplyClick();
    EXPECT_EQ(f.server.count(QStringLiteral("select count(*) from base008 where MaterialID='302002001001'")), 0);
}

TEST_F(CatalogueRules, ExtractingFilesTheProjectsBillMaterialsInTheDirectory) {
    open("0", "2");
    dir("302002001");
    ASSERT_EQ(w->MaterialInfo.recordCount(), 1);
    w->ExtractMaterialsClick();
    ASSERT_EQ(f.execs.size(), 1);
    EXPECT_EQ(f.execs[0], QStringLiteral("exec ReMakeCLB '01','01001G','302002001',0"));
    EXPECT_EQ(f.lastText(), QStringLiteral("提取完成！"));
    // the concrete and the nails of the project's bills, which the catalogue did not hold
    EXPECT_EQ(w->MaterialInfo.recordCount(), 3);
    EXPECT_TRUE(w->MaterialInfo.locate(QStringLiteral("MaterialID"), QStringLiteral("0201001")));
    EXPECT_EQ(field("SName"), QStringLiteral("商品混凝土"));
}

TEST_F(CatalogueRules, AuditedResourcesStayEditableBelowLevelTenOrWithTheReauditRight) {
    core::TUserRights r = MaterialsFixture::allRights();
    r.CanReAudit = false;
    f.logInAs(QStringLiteral("zhangsan"), QStringLiteral("张三"), r);
    f.session.Record().UserDataLevel = 10;
    open();
    dir("202001001");
    EXPECT_THROW(w->MaterialInfo.edit(), core::SilentAbort);
    EXPECT_EQ(f.lastText(), QStringLiteral("错误：数据已经审核,不允许修改!"));
    f.session.Record().UserDataLevel = 9;
    w->MaterialInfo.edit();
    EXPECT_EQ(w->MaterialInfo.state(), dataset::DataSetState::Edit);
}

TEST_F(CatalogueRules, AuditingThePageAuditsEveryListedRow) {
    f.server.exec(QStringLiteral("update base008 set IsAudi=0 where ParentID='202001001'"));
    open();
    dir("202001001");
    f.boxes.answers = {core::IDYES};
    w->btnAudiClick();
    for (w->MaterialInfo.first(); !w->MaterialInfo.eof(); w->MaterialInfo.next()) EXPECT_EQ(field("IsAudi"), QStringLiteral("True"));
    EXPECT_EQ(w->MaterialInfo.changeCount(), 3);
    w->BtnApplyClick();
    EXPECT_EQ(f.server.count(QStringLiteral("select count(*) from base008 where ParentID='202001001' and IsAudi=1")), 3);
}

TEST_F(CatalogueRules, APickAuditsAndSavesTheRowAndAFailedSaveKeepsTheWindowOpen) {
    f.server.exec(QStringLiteral("update base008 set IsAudi=0 where MaterialID='202001001003'"));
    open();
    dir("202001001");
    ASSERT_TRUE(w->MaterialInfo.locate(QStringLiteral("MaterialID"), QStringLiteral("202001001003")));
    bool closed = false;
    w->CloseWindow = [&] { closed = true; };
    w->btnOKClick();
    EXPECT_TRUE(closed);
    EXPECT_EQ(w->ModalResult, 1);
    EXPECT_EQ(f.server.count(QStringLiteral("select IsAudi from base008 where MaterialID='202001001003'")), 1);

    // A pending row whose code another library holds cannot be saved: the pick refuses.
    closed = false;
    w->ModalResult = 0;
    dir("202002001");
    w->Controls.setChecked(QStringLiteral("chkDRBZ"), true);
    w->MaterialInfo.append();
    w->MaterialInfo.fieldByName(QStringLiteral("MaterialID")).setAsString(QStringLiteral("302001001001"));
    w->MaterialInfo.fieldByName(QStringLiteral("SName")).setAsString(QStringLiteral("导入钢"));
    w->MaterialInfo.post();
    w->Controls.setChecked(QStringLiteral("chkDRBZ"), false);
    ASSERT_TRUE(w->MaterialInfo.locate(QStringLiteral("MaterialID"), QStringLiteral("202002001001")));  // audited
    EXPECT_THROW(w->btnOKClick(), core::SilentAbort);
    EXPECT_FALSE(closed);
    EXPECT_FALSE(w->CloseAllowed);
    EXPECT_EQ(f.lastText(), QStringLiteral("系统提示：未保存或未审核，不能选用！"));
    EXPECT_FALSE(w->FormCloseQuery());
}

TEST_F(CatalogueRules, AnImportFilesItsRowsOnlyInTheListUntilSaved) {
    open();
    dir("202002001");
    ClientDataSet rows;
    rows.setFieldDefs({{QStringLiteral("ResID"), dataset::DataType::String, 50},
                       {QStringLiteral("ResName"), dataset::DataType::String, 50},
                       {QStringLiteral("ResType"), dataset::DataType::String, 50},
                       {QStringLiteral("ResUnit"), dataset::DataType::String, 20},
                       {QStringLiteral("ResPrice"), dataset::DataType::String, 20},
                       {QStringLiteral("ResTotal"), dataset::DataType::String, 20}});
    rows.createDataSet();
    auto row = [&](const char* id, const char* name, const char* type, const char* unit, const char* price) {
        rows.append();
        rows.fieldByName(QStringLiteral("ResID")).setAsString(QString::fromUtf8(id));
        rows.fieldByName(QStringLiteral("ResName")).setAsString(QString::fromUtf8(name));
        rows.fieldByName(QStringLiteral("ResType")).setAsString(QString::fromUtf8(type));
        rows.fieldByName(QStringLiteral("ResUnit")).setAsString(QString::fromUtf8(unit));
        rows.fieldByName(QStringLiteral("ResPrice")).setAsString(QString::fromUtf8(price));
        rows.post();
    };
    row("I1", "乳胶漆", "内墙", "kg", "19.5");  // the listed row of that name is updated
    row("I2", "", "", "", "");                  // skipped
    row("I3", "防锈漆", "红丹", "kg", "12");
    f.importRows = rows.data();
    const int applies = f.server.applies;
    w->ImportSpreadsheetClick();
    EXPECT_EQ(w->MaterialInfo.recordCount(), 2);
    EXPECT_EQ(w->MaterialInfo.changeCount(), 2);
    EXPECT_FALSE(w->Controls.checked(QStringLiteral("chkDRBZ")));
    EXPECT_EQ(f.server.applies, applies);
    ASSERT_TRUE(w->MaterialInfo.locate(QStringLiteral("MaterialID"), QStringLiteral("I3")));
    EXPECT_EQ(field("IsMajor"), QStringLiteral("2"));
    EXPECT_EQ(field("ParentID"), QStringLiteral("202002001"));
    w->BtnApplyClick();
    EXPECT_EQ(f.server.count(QStringLiteral("select count(*) from base008 where MaterialID in ('I1','I3')")), 2);
}

// ------------------------------------------------------------------------------------------------
// the directory editor on its own list (system library, materials)

class DirectoryEditorRules : public ::testing::Test {
protected:
    void open(const char* comId = "def", const char* projId = "def", const char* cls = "2") {
        f.session.Record().ResSelect = QStringLiteral("9");
        w = std::make_unique<TFrmResInput>(f.env);
        w->FormCreate();
        w->SetLibrary(QString::fromLatin1(comId), QString::fromLatin1(projId), QString::fromLatin1(cls));
        w->FormShow();
    }
    QString post(const char* code, const char* parent, int level, const char* name = "新目录") {
        ClientDataSet& ds = *w->Dir;
        ds.append();
        ds.fieldByName(QStringLiteral("MaterialID")).setAsString(QString::fromLatin1(code));
        ds.fieldByName(QStringLiteral("ParentID")).setAsString(QString::fromLatin1(parent));
        ds.fieldByName(QStringLiteral("Total")).setAsInteger(level);
        ds.fieldByName(QStringLiteral("SName")).setAsString(QString::fromUtf8(name));
        try {
            ds.post();
        } catch (const core::SilentAbort&) {
            const QString t = f.lastText();
            ds.cancel();
            return QStringLiteral("!") + t;
        }
        return ds.fieldByName(QStringLiteral("MaterialID")).asString();
    }
    MaterialsFixture f;
    std::unique_ptr<TFrmResInput> w;
};

TEST(DirectoryCodeLength, LengthByLevel) {
    struct Case {
        const char* level;
        const char* code;
        const char* error;
    } cases[] = {
        {"1", "101", ""},       {"1", "1011", "一级编号长度必须为3位！"},    {"2", "101001", ""}, {"2", "10100", "二级编号长度必须为6位！"},
        {"3", "101001001", ""}, {"3", "1010010", "三级编号长度必须为9位！"}, {"4", "1", ""}};
    for (const Case& c : cases)
        EXPECT_EQ(DirectoryCodeLengthError(QString::fromLatin1(c.level), QString::fromLatin1(c.code)), QString::fromUtf8(c.error))
            << c.level << " " << c.code;
}

TEST_F(DirectoryEditorRules, NewCodesAreDrawnUntilFreeAndCheckedForLength) {
    open();
    EXPECT_EQ(w->Dir->recordCount(), 6);
    // a top directory: the number alone, level 1
    EXPECT_EQ(post("", "", 1), QStringLiteral("001"));
    EXPECT_EQ(w->Dir->fieldByName(QStringLiteral("Total")).asInteger(), 1);
    // a child: the parent's code and a number; 102001 and 102002 exist, so 102003
    EXPECT_EQ(post("0", "102", 2), QStringLiteral("102003"));
    // the wrong length for the level
    EXPECT_EQ(post("1029", "", 1), QStringLiteral("!一级编号长度必须为3位！"));
    EXPECT_EQ(post("10200", "102", 2), QStringLiteral("!二级编号长度必须为6位！"));
    EXPECT_EQ(post("12345", "102001001", 4), QStringLiteral("12345"));  // level 4 is not tested
    // an existing code of the library is replaced by a new one
    EXPECT_EQ(post("102001", "102", 2), QStringLiteral("102004"));
    w->BtnApplyClick();
    EXPECT_EQ(f.server.count(QStringLiteral("select count(*) from base008 where ComID='def' and MaterialID in ('001','102003','102004')")),
              3);
}

TEST_F(DirectoryEditorRules, SiblingsAndChildrenKeepTheirParentAndLevel) {
    open();
    ASSERT_TRUE(w->Dir->locate(QStringLiteral("MaterialID"), QStringLiteral("102001")));
    w->BtnInsertClick();
    EXPECT_EQ(w->Dir->fieldByName(QStringLiteral("ParentID")).asString(), QStringLiteral("102"));
    EXPECT_EQ(w->Dir->fieldByName(QStringLiteral("Total")).asInteger(), 2);
    w->Dir->cancel();
    ASSERT_TRUE(w->Dir->locate(QStringLiteral("MaterialID"), QStringLiteral("102001")));
    w->AddChildClick();
    EXPECT_EQ(w->Dir->fieldByName(QStringLiteral("ParentID")).asString(), QStringLiteral("102001"));
    EXPECT_EQ(w->Dir->fieldByName(QStringLiteral("Total")).asInteger(), 3);
}

TEST_F(DirectoryEditorRules, DataLevelGuardsDeletingAndEditingAuditedDirectories) {
    core::TUserRights r = MaterialsFixture::allRights();
    r.CanReAudit = false;
    f.logInAs(QStringLiteral("zhangsan"), QStringLiteral("张三"), r);
    f.session.Record().UserDataLevel = 9;
    open();
    ASSERT_TRUE(w->Dir->locate(QStringLiteral("MaterialID"), QStringLiteral("102002001")));
    EXPECT_THROW(w->Dir->deleteRecord(), core::SilentAbort);
    EXPECT_EQ(f.lastText(), QStringLiteral("数据等级权限不够!需要 10级以上权限。"));
    f.session.Record().UserDataLevel = 10;
    EXPECT_THROW(w->Dir->edit(), core::SilentAbort);
    EXPECT_EQ(f.lastText(), QStringLiteral("系统提示：该目录已经审核，不允许修改或删除！"));
    f.session.Record().UserDataLevel = 11;
    w->Dir->edit();
    EXPECT_EQ(w->Dir->state(), dataset::DataSetState::Edit);
}

TEST_F(DirectoryEditorRules, APickNeedsALeaf) {
    open();
    bool closed = false;
    w->CloseWindow = [&] { closed = true; };
    ASSERT_TRUE(w->Dir->locate(QStringLiteral("MaterialID"), QStringLiteral("102001")));
    w->btnOKClick();
    EXPECT_FALSE(closed);
    ASSERT_TRUE(w->Dir->locate(QStringLiteral("MaterialID"), QStringLiteral("102001001")));
    w->btnOKClick();
    EXPECT_TRUE(closed);
    EXPECT_EQ(w->ModalResult, 1);
}

TEST_F(DirectoryEditorRules, TheCodeChangeIsOneTextOfTwoStatements) {
    open();
    EXPECT_EQ(w->ChangeCodeSql(QStringLiteral("102"), QStringLiteral("1'9")),
              QStringLiteral(" Update base008 set materialid='1''9'  where materialid='102' and comid='def' and projid='def' \n"
                             " Update base008 set parentid='1''9'  where parentid='102' and comid='def' and projid='def' "));
    // to an existing code: refused before anything is written
    ASSERT_TRUE(w->Dir->locate(QStringLiteral("MaterialID"), QStringLiteral("102002")));
    w->Dir->edit();
    w->Dir->fieldByName(QStringLiteral("MaterialID")).setAsString(QStringLiteral("102001"));
    EXPECT_THROW(w->ChangeCodeClick(), core::SilentAbort);
    EXPECT_EQ(f.lastText(), QStringLiteral("该编号已经存在，不允许变更！"));
    EXPECT_TRUE(f.execs.isEmpty());
}

TEST_F(DirectoryEditorRules, TheTemplateCopyNeverCopiesACodeTwice) {
    f.session.Record().ResSelect = QStringLiteral("1");
    f.server.exec(QStringLiteral("update base008 set IsMajor=2 where ComID='01' and ProjID='01' and IsDir=1 and TheClass=2"));
    w = std::make_unique<TFrmResInput>(f.env);
    w->FormCreate();
    EXPECT_TRUE(w->Controls.visible(QStringLiteral("ToolBtnImport")));
    w->FormShow();
    w->ImportTemplateClick();
    EXPECT_EQ(f.server.count(QStringLiteral("select count(*) from base008 where ComID='01' and ProjID='01001G' and IsDir=1 "
                                            "and MaterialID like '202%'")),
              6);
    w->ImportTemplateClick();
    EXPECT_EQ(f.server.count(QStringLiteral("select count(*) from base008 where ComID='01' and ProjID='01001G' and IsDir=1 "
                                            "and MaterialID like '202%'")),
              6);
}

// ------------------------------------------------------------------------------------------------
// material bill records

TEST(MaterialBillRecords, KindsAndTheirStockQuantity) {
    struct Case {
        int type;
        const char* sType;
        double syc;
    } cases[] = {{0, "收料", 5},     {1, "材料耗用", -5}, {2, "收料(直)", 0}, {3, "调拨/代购", -5},
                 {4, "周材租赁", 5}, {5, "周材还租", -6}, {6, "周材月结", 0}, {7, "周材摊销", 0}};
    for (const Case& c : cases) {
        const MaterialBillKind* k = FindMaterialBillKind(c.type);
        ASSERT_NE(k, nullptr);
        EXPECT_EQ(k->sType, QString::fromUtf8(c.sType));
        EXPECT_DOUBLE_EQ(StockQuantity(c.type, 5, 1), c.syc) << c.type;
    }
    EXPECT_EQ(FindMaterialBillKind(8), nullptr);
    EXPECT_EQ(FindMaterialBillKind(0)->ledgerTab, QStringLiteral("入库单"));
    EXPECT_TRUE(FindMaterialBillKind(7)->ledgerTab.isEmpty());
}

TEST(MaterialBillRecords, AMasterIsKeyedBeforeItsLinesWhichTakeItsKind) {
    framework::test::LocalServer server;
    ClientDataSet master, line;
    master.setRemoteServer(&server);
    master.setProviderName(QStringLiteral("DSP_MaterialOper"));
    master.setCommandText(QStringLiteral("select * from Oper002 where 1=0"));
    master.open();
    line.setRemoteServer(&server);
    line.setProviderName(QStringLiteral("DSP_MaterialOperDetail"));
    line.setCommandText(QStringLiteral("select * from Oper0021 where 1=0"));
    line.open();
    QStringList order;
    MasterPostingSteps steps;
    steps.readMasterCells = [&](ClientDataSet&) { order << "cells"; };
    steps.fillComProjFields = [&](ClientDataSet& ds) {
        order << "comproj";
        ds.fieldByName(QStringLiteral("ComID")).setAsString(QStringLiteral("01"));
        ds.fieldByName(QStringLiteral("ProjID")).setAsString(QStringLiteral("01001G"));
    };
    steps.stampRecord = [&](ClientDataSet&) { order << "stamp"; };
    steps.newGuid = [] { return QStringLiteral("{6F9619FF-8B86-D011-B42D-00C04FC964FF}"); };
    steps.billDefaults = [&](ClientDataSet& ds) { order << "defaults:" + ds.fieldByName(QStringLiteral("MachID")).asString(); };
    steps.setAccountingMonth = [&](ClientDataSet&) { order << "month"; };
    master.append();
    master.fieldByName(QStringLiteral("OperType")).setAsInteger(0);
    PostMaterialBillMaster(master, kOperTransfer, std::nullopt, steps);
    EXPECT_EQ(order, (QStringList{"cells", "comproj", "stamp", "defaults:{6F9619FF-8B86-D011-B42D-00C04FC964FF}", "month"}));
    EXPECT_EQ(master.fieldByName(QStringLiteral("OperType")).asInteger(), 3);
    master.post();
    line.append();
    line.fieldByName(QStringLiteral("PKID")).setAsString(QStringLiteral("L1"));
    line.fieldByName(QStringLiteral("OperType")).setAsInteger(0);  // what the sheet row held
    line.fieldByName(QStringLiteral("Total")).setAsFloat(5);
    PostMaterialBillLine(master, line);
    line.post();
    EXPECT_EQ(line.fieldByName(QStringLiteral("OperType")).asInteger(), 3);
    EXPECT_DOUBLE_EQ(line.fieldByName(QStringLiteral("SycTotal")).asFloat(), -5);
    EXPECT_EQ(line.fieldByName(QStringLiteral("MachID")).asString(), QStringLiteral("{6F9619FF-8B86-D011-B42D-00C04FC964FF}"));
    EXPECT_EQ(line.fieldByName(QStringLiteral("ProjID")).asString(), QStringLiteral("01001G"));
    // a receipt keeps its purchase size
    master.append();
    PostMaterialBillMaster(master, kOperStockIn, 9, steps);
    EXPECT_EQ(master.fieldByName(QStringLiteral("itype")).asInteger(), 9);
}

TEST(MaterialBillRecords, ASheetBillPostsItsMasterInTheCommonOrder) {
    MaterialsFixture f;
    framework::samples::TFrmSampleBill bill(f.env);
    bill.FormCreate();
    bill.Sheet().SetNamedCell(QStringLiteral("M_BillNo"), QStringLiteral("NO.777"));
    ClientDataSet master;
    master.setRemoteServer(&f.server);
    master.setProviderName(kMaterialOperProvider);
    master.setCommandText(QStringLiteral("select * from Oper002 where 1=0"));
    master.open();
    master.append();
    PostMaterialBillMaster(master, kOperIssue, std::nullopt, SheetBillSteps(bill));
    master.post();
    EXPECT_EQ(master.fieldByName(QStringLiteral("BillNO")).asString(), QStringLiteral("NO.777"));
    EXPECT_EQ(master.fieldByName(QStringLiteral("ComID")).asString() + master.fieldByName(QStringLiteral("ProjID")).asString(),
              QStringLiteral("0101001G"));
    EXPECT_FALSE(master.fieldByName(QStringLiteral("MachID")).asString().isEmpty());
    EXPECT_EQ(master.fieldByName(QStringLiteral("OperaterID")).asString(), f.session.Record().UserName);
    EXPECT_EQ(master.fieldByName(QStringLiteral("OperType")).asInteger(), 1);
    EXPECT_EQ(master.applyUpdates(0), 0);
    EXPECT_EQ(f.server.count(QStringLiteral("select count(*) from Oper002 where BillNO='NO.777' and OperType=1")), 1);
}

}  // namespace
