// The exchange-file import over the demo database: tiny exchange files written with SQLite, read
// by the valuation window's MenuItem1Click rules, one case per behaviour.
#include "import_support.h"

#include "veltrane/core/mainwindow/outsidelibs.h"
#include "veltrane/core/session/dm.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace veltrane;
using namespace veltrane::boq;
using namespace veltrane::boq::test;

namespace {

// The fl text that sends a row to the measures list: a charge carrying it adds a row to Measures,
// while one with another fl adds none, as ModesTable checks.
const QString kMeasures = QStringLiteral("措施项目清单");

// A bill item row, marked by xz "x*m" with its code in qdbh. The quantity gcl is given as text
// because the column is varchar and can also hold brackets or a formula name.
Row item(int xh, const QString& code, const QString& name, const QString& fl = QStringLiteral("分部分项清单")) {
    return {{"xh", xh},    {"xz", "x*m"}, {"qdbh", code}, {"mc", name}, {"dw", "m3"},
            {"gcl", "10"}, {"zhdj", 5.0}, {"zhhj", 50.0}, {"fl", fl},   {"dwgc", "主楼"}};
}
// A quota row, marked "d*e" with its code in debh. The default quantity 4 is the divisor of the
// material checks: a material of quantity 2 below it gets yl 2 / 4 = 0.5.
Row quota(int xh, const QString& code, const QString& gcl = QStringLiteral("4")) {
    return {{"xh", xh},   {"xz", "d*e"}, {"debh", code}, {"mc", "定额" + code},  {"dw", "m3"},
            {"gcl", gcl}, {"zhdj", 2.0}, {"zhhj", 8.0},  {"fl", "分部分项清单"}, {"dwgc", "主楼"}};
}
// A material row, marked "c*l" with its code in clbh. It has no link to a quota of its own, so the
// tests place it after the quota it belongs to.
Row material(int xh, const QString& code, const QString& name, const QString& spec, const QString& gcl = QStringLiteral("2")) {
    return {{"xh", xh},   {"xz", "c*l"}, {"clbh", code}, {"mc", name},     {"ggxh", spec},      {"dw", "t"},
            {"gcl", gcl}, {"zhdj", 3.0}, {"zhhj", 6.0},  {"dwgc", "主楼"}, {"cllb", "三材分类"}};
}
// A charge row whose kind is "j*s" or "s*g". Its gcl names a calculation base instead of a number
// and is expected back in JSGS, and a rate travels in dw, as in "3.5%".
Row charge(int xh, const char* kind, const QString& fl, const QString& dw) {
    return {{"xh", xh},
            {"xz", kind},
            {"qdbh", "CS" + QString::number(xh)},
            {"mc", "安全文明施工"},
            {"dw", dw},
            {"gcl", "人工费"},
            {"zhdj", 7.0},
            {"zhhj", 70.0},
            {"fl", fl},
            {"dwgc", "主楼"}};
}

// A missing field gives false just as an unset one does, so this suits EXPECT_TRUE only.
bool flag(dataset::ClientDataSet& ds, int row, const char* field) {
    dataset::Field* f = ds.findField(QString::fromLatin1(field));
    return f && ds.valueAt(row, f->index()).toBool();
}

QString at(dataset::ClientDataSet& ds, int row, const char* field) {
    dataset::Field* f = ds.findField(QString::fromLatin1(field));
    return f ? ds.textAt(row, f->index()) : QStringLiteral("<none>");
}

// A test fills jjb and gfb, opens the model and runs the import, which calls the hook below in
// place of an outside library. The hook keeps a pointer to this fixture and reads the rows at the
// call, so the fixture must outlive the model, and its rows and switches may still be changed
// after open.
struct ExchangeFixture : BoqFixture {
    std::vector<Row> jjb, gfb;
    // When false the gfb table is not even created, so a query on it is an error and not an empty
    // result.
    bool withGfb = true;
    // When false the hook refuses before writing, so no exchange file comes into being.
    bool libraryAnswer = true;
    QStringList libraryCalls;
    std::function<void()> whileWritten;  // runs while the file exists (checks it is there)

    // The script constant is UTF-8 text, while the fixture holds the script as GBK bytes.
    ExchangeFixture() { script = os::toGbk(QString::fromUtf8(kCostScript)).toStdString(); }

    // Extends the base fixture's hooks, replacing only the library call; open picks this version
    // because the name hides the base one.
    ValuationHooks hooks() {
        ValuationHooks h = BoqFixture::hooks();
        h.importLibrary = [this](int tag, const QString& path) {
            // Noted before the answer is looked at, so a refused call is counted too.
            libraryCalls << QString::number(tag) + QLatin1Char(' ') + path;
            if (!libraryAnswer) return false;
            WriteExchangeFile(path, jjb, gfb, withGfb);
            return true;
        };
        return h;
    }
    // Sets the global run variables, in GBK, before the model is built, and the hooks before
    // FormCreate, so that the form starts with both in place. The variables are global and keep
    // their values after the test.
    std::unique_ptr<ValuationImportModel> open(const QString& type = QStringLiteral("0")) {
        core::RunVars().TheType = os::toGbk(type);
        core::RunVars().CaptionName = os::toGbk(QStringLiteral("中标预算清单"));
        auto m = std::make_unique<ValuationImportModel>(env);
        m->Hooks = hooks();
        m->FormCreate();
        return m;
    }
    // The path the import hands to the library; the tests use it to see that the file is gone
    // afterwards.
    QString file() const { return core::TempPath() + QStringLiteral("hydb.mdb"); }
};

}  // namespace

TEST(ExchangeImport, BillItemsQuotasMaterialsAndFees) {
    ExchangeFixture f;
    f.jjb = {item(1, "010101001", "平整场地"), quota(2, "A1-1"), material(3, "0501", "钢筋", "φ10"), charge(4, "j*s", kMeasures, "3.5%"),
             charge(5, "s*g", kMeasures, "项")};
    f.gfb = {{{"xh", 1}, {"fybh", "F1"}, {"mc", "税金"}, {"fl", 3.41}, {"dwgc", "主楼"}, {"je", 120.5}, {"tag", "GF"}}};
    auto m = f.open();
    m->Bills.first();
    // The imported bill is expected to be a sibling of this first row, so its parent is noted
    // before the import adds rows.
    const QString parent = m->Bills.fieldByName(QStringLiteral("ParentID")).asString();
    const int bills = m->Bills.recordCount();
    m->Controls.click(QStringLiteral("N2015"));
    // The N2015 entry stands for tag 1, and the library is called exactly once.
    EXPECT_EQ(f.libraryCalls, QStringList{QStringLiteral("1 ") + f.file()});
    EXPECT_FALSE(QFile::exists(f.file()));
    EXPECT_EQ(f.texts(), QStringList{QStringLiteral("确定开始导入数据?")});
    // the quota and material pages were loaded whole first
    EXPECT_EQ(m->Quotas.recordCount(), 4 + 1);
    EXPECT_EQ(m->Materials.recordCount(), 4 + 1);
    ASSERT_EQ(m->Bills.recordCount(), bills + 1);
    // Rows count from 0, so the old record count is the index of the first added bill.
    const int b = bills;
    // The key is the item code, a dash and the next row number: with three stored bills the fourth
    // becomes 010101001-4.
    const QString key = QStringLiteral("010101001-") + QString::number(bills + 1);
    EXPECT_EQ(at(m->Bills, b, "MachID"), key);
    EXPECT_EQ(at(m->Bills, b, "SubProjID"), key);
    EXPECT_EQ(at(m->Bills, b, "ParentID"), parent);
    EXPECT_EQ(at(m->Bills, b, "AddrName"), QStringLiteral("主楼"));
    EXPECT_DOUBLE_EQ(at(m->Bills, b, "ysl").toDouble(), 10);
    const int q = m->Quotas.recordCount() - 1;
    // Four quotas are stored, so the new one is number 5.
    EXPECT_EQ(at(m->Quotas, q, "MachID"), QStringLiteral("A1-1-5"));
    // The quota's SubProjID joins the bill key and the quota's own xh, here 2, with "<->", while
    // ParentID holds the bill key alone.
    EXPECT_EQ(at(m->Quotas, q, "SubProjID"), key + QStringLiteral("<->2"));
    EXPECT_EQ(at(m->Quotas, q, "ParentID"), key);
    const int c = m->Materials.recordCount() - 1;
    EXPECT_EQ(at(m->Materials, c, "MaterialID"), QStringLiteral("0501"));
    // The material hangs on the quota through ParentID and StandardNO, and on the bill through
    // SubProjID.
    EXPECT_EQ(at(m->Materials, c, "ParentID"), QStringLiteral("A1-1-5"));
    EXPECT_EQ(at(m->Materials, c, "StandardNO"), QStringLiteral("A1-1-5"));
    EXPECT_EQ(at(m->Materials, c, "SubProjID"), key);
    EXPECT_EQ(at(m->Materials, c, "CostID"), QStringLiteral("002"));
    // Use per quota unit: material quantity 2 over quota quantity 4.
    EXPECT_DOUBLE_EQ(at(m->Materials, c, "yl").toDouble(), 0.5);
    EXPECT_TRUE(flag(m->Materials, c, "IsZC"));
    // measure charges: the rate before "%", the text kept; the cost account from the script
    const int base = m->Measures.recordCount() - 2;
    EXPECT_DOUBLE_EQ(at(m->Measures, base, "fl").toDouble(), 3.5);
    EXPECT_EQ(at(m->Measures, base, "dw"), QStringLiteral("3.5%"));
    // The charge's name contains 安全, for which the script answers 015; the fee's name 税金 gives 016
    // below.
    EXPECT_EQ(at(m->Measures, base, "CostID"), QStringLiteral("015"));
    EXPECT_EQ(at(m->Measures, base, "JSGS"), QStringLiteral("人工费"));
    // The unit 项 has no percent sign, so no rate is set at all, which differs from a rate of 0.
    EXPECT_TRUE(at(m->Measures, base + 1, "fl").isEmpty());
    const int fee = m->Fees.recordCount() - 1;
    EXPECT_EQ(at(m->Fees, fee, "tag"), QStringLiteral("GF"));
    EXPECT_EQ(at(m->Fees, fee, "CostID"), QStringLiteral("016"));
    EXPECT_DOUBLE_EQ(at(m->Fees, fee, "je").toDouble(), 120.5);
    // saved, the rows reach the server
    m->BtnApplyClick();
    EXPECT_TRUE(m->SaveSucceeded) << m->LastSaveError.toStdString();
    // Exactly one stored row proves that the key made on import is the one saved.
    EXPECT_EQ(f.count(QStringLiteral("select count(*) from Base130 where MachID='") + key + QStringLiteral("'")), 1);
}

// An item with a blank name adds no bill, yet its key is still made and used by the quotas after
// it. With three bills the quota gets SubProjID X1-4<->2, while its ParentID falls back to the
// bill the cursor stands on.
TEST(ExchangeImport, BlankItemNameSetsTheKeyOnly) {
    ExchangeFixture f;
    f.jjb = {item(1, "X1", "  "), quota(2, "A1-1")};
    auto m = f.open();
    // The cursor position matters: the current bill becomes the quota's parent.
    m->Bills.last();
    const QString lastBill = m->Bills.fieldByName(QStringLiteral("MachID")).asString();
    const int bills = m->Bills.recordCount();
    MenuItem1Click(*m, 1);
    EXPECT_EQ(m->Bills.recordCount(), bills);
    const int q = m->Quotas.recordCount() - 1;
    EXPECT_EQ(at(m->Quotas, q, "SubProjID"), QStringLiteral("X1-") + QString::number(bills + 1) + QStringLiteral("<->2"));
    EXPECT_EQ(at(m->Quotas, q, "ParentID"), lastBill);
}

// The same five rows are imported once per pricing mode, and the table holds the number of rows
// each dataset should gain. Bills mode takes the measure item as a bill and as a measure row;
// EnterpriseQuota adds no bill and takes one material fewer.
TEST(ExchangeImport, ModesTable) {
    struct Case {
        PricingMode mode;
        int bills, measures, quotas, materials;
    } cases[] = {{PricingMode::Bills, 1, 1, 1, 2}, {PricingMode::EnterpriseQuota, 0, 1, 1, 1}};
    for (const Case& c : cases) {
        ExchangeFixture f;
        f.jjb = {item(1, "CS1", "脚手架", kMeasures), quota(2, "A2-1"), material(3, "0601", "砂", "中砂"),
                 material(4, "0602", "水泥", "P32.5", "[0.25]"), charge(5, "j*s", QStringLiteral("其他项目清单"), "项")};
        auto m = f.open();
        // Set after open, so that it overrides whatever mode the form started with.
        m->Mode = c.mode;
        m->Bills.last();
        const QString lastBill = m->Bills.fieldByName(QStringLiteral("MachID")).asString();
        const int b0 = m->Bills.recordCount(), me0 = m->Measures.recordCount();
        MenuItem1Click(*m, 1);
        EXPECT_EQ(m->Bills.recordCount() - b0, c.bills);
        EXPECT_EQ(m->Measures.recordCount() - me0, c.measures);  // the j*s row outside the measures list adds nothing
        const int q = m->Quotas.recordCount() - 1;
        ASSERT_EQ(m->Quotas.recordCount(), 4 + c.quotas);
        // Four materials are stored beforehand, so the imported ones start at index 4.
        const int mats = m->Materials.recordCount() - 4;
        EXPECT_EQ(mats, c.materials);
        if (c.mode == PricingMode::EnterpriseQuota) {
            // With no bill row to refer to, the quota's own key serves as its SubProjID, and its
            // material carries the same text.
            EXPECT_EQ(at(m->Quotas, q, "SubProjID"), at(m->Quotas, q, "MachID"));
            EXPECT_EQ(at(m->Quotas, q, "ParentID"), lastBill);
            EXPECT_EQ(at(m->Materials, 4, "SubProjID"), at(m->Quotas, q, "SubProjID"));
            EXPECT_TRUE(at(m->Quotas, q, "zhdj").isEmpty() || at(m->Quotas, q, "zhdj").toDouble() == 0);
        } else {
            EXPECT_TRUE(flag(m->Bills, b0, "IsCS"));
            EXPECT_EQ(at(m->Quotas, q, "ParentID"), at(m->Bills, b0, "MachID"));
            // the mix component: ticked, its quantity from the brackets
            EXPECT_TRUE(flag(m->Materials, 5, "IsTH"));
            EXPECT_DOUBLE_EQ(at(m->Materials, 5, "ysl").toDouble(), 0.25);
        }
    }
}

// A material's code must stand for one name and specification. The first 0701 is δ6, so the δ8 row
// with that code becomes 0701-3 from its xh; the row coded 0799 equals the first and takes 0701;
// the last equals the second and takes 0701-3.
TEST(ExchangeImport, MaterialCodesAndQuantities) {
    ExchangeFixture f;
    f.jjb = {material(1, "0701", "钢板", "δ6"),                    // before any quota: no yl
             quota(2, "A3-1"), material(3, "0701", "钢板", "δ8"),  // same code, other spec: code-xh
             material(4, "0799", "钢板", "δ6"),                    // an earlier equal row gives its code
             material(5, "0701", "钢板", "δ8")};                   // the equal row of step 3
    auto m = f.open();
    MenuItem1Click(*m, 1);
    // Skips the four stored materials.
    const QStringList ids = Column(m->Materials, "MaterialID").mid(4);
    EXPECT_EQ(ids, (QStringList{"0701", "0701-3", "0701", "0701-3"}));
    EXPECT_TRUE(at(m->Materials, 4, "yl").isEmpty());
    // This row follows quota 2 of quantity 4, so yl is 2 / 4; the row before any quota has nothing
    // to divide by and stays empty.
    EXPECT_DOUBLE_EQ(at(m->Materials, 5, "yl").toDouble(), 0.5);
}

// With an empty jjb the import ends before the confirmation and before gfb is queried, and still
// removes the file.
TEST(ExchangeImport, EmptyJjbAsksNothingAndLeavesGfbUnread) {
    ExchangeFixture f;
    f.withGfb = false;  // reading gfb would fail
    auto m = f.open();
    const int fees = m->Fees.recordCount();
    EXPECT_NO_THROW(MenuItem1Click(*m, 1));
    EXPECT_TRUE(f.boxes.shown.empty());
    EXPECT_EQ(m->Fees.recordCount(), fees);
    EXPECT_FALSE(QFile::exists(f.file()));
}

// Each way out of the import is run with a fresh fixture, and the file must be gone after all of
// them, including those that leave by an exception.
TEST(ExchangeImport, TheFileIsDeletedOnEveryPath) {
    enum class Path { Success, No, LibraryFalse, Error, NoJjb };
    for (Path p : {Path::Success, Path::No, Path::LibraryFalse, Path::Error, Path::NoJjb}) {
        ExchangeFixture f;
        // On the Error path quota B carries "12x", which is no number; bill A comes before it and
        // quota C after it.
        f.jjb = {item(1, "A", "甲"), quota(2, "B", p == Path::Error ? QStringLiteral("12x") : QStringLiteral("1")), quota(3, "C")};
        f.libraryAnswer = p != Path::LibraryFalse;
        // Queues No as the answer to the start question; with nothing queued the import goes
        // ahead.
        if (p == Path::No) f.boxes.answers.push_back(core::IDNO);
        auto m = f.open();
        if (p == Path::NoJjb) {
            // Puts a database without a jjb table in place of the exchange file. QFile::copy does
            // not overwrite, so this relies on the earlier rounds having deleted theirs.
            m->Hooks.importLibrary = [](int, const QString& path) {
                QFile::copy(QStringLiteral(VELTRANE_FIXTURES_DIR "/dbdemos.mdb"), path);
                // The copy takes over the permissions of its source, which may be read-only; an
                // exchange file is writable.
                QFile(path).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
                return true;
            };
        }
        const int bills = m->Bills.recordCount();
        // Both failing paths pass the error on to the caller after cleaning up, so the deletion is
        // checked once the exception has been caught.
        if (p == Path::Error || p == Path::NoJjb) {
            EXPECT_THROW(MenuItem1Click(*m, 1), core::Error);
        } else {
            MenuItem1Click(*m, 2);
        }
        EXPECT_FALSE(QFile::exists(f.file())) << static_cast<int>(p);
        EXPECT_EQ(f.progress, 0);
        if (p == Path::Success) {
            EXPECT_EQ(m->Bills.recordCount(), bills + 1);
        }
        if (p == Path::No || p == Path::LibraryFalse || p == Path::NoJjb) {
            EXPECT_EQ(m->Bills.recordCount(), bills);
        }
        if (p == Path::Error) {
            // "Invalid float": the rows before stay
            EXPECT_EQ(m->Bills.recordCount(), bills + 1);
            // Neither the failing quota B nor C after it leaves a row behind; the import stops
            // there without undoing bill A.
            EXPECT_EQ(m->Quotas.recordCount(), 4);
            // The error must not leave the bills in the middle of an insert or edit.
            EXPECT_EQ(m->Bills.state(), dataset::DataSetState::Browse);
        }
    }
}

// A comma is not taken as a decimal sign: "1,5" raises an error with exactly this text instead of
// being read as 1 or 1.5.
TEST(ExchangeImport, InvalidFloatMessage) {
    ExchangeFixture f;
    f.jjb = {item(1, "A", "甲"), material(2, "01", "砂", "", "1,5")};
    auto m = f.open();
    try {
        MenuItem1Click(*m, 1);
        ADD_FAILURE();
    } catch (const core::Error& e) {
        EXPECT_STREQ(e.what(), "Invalid float");
    }
}

// Keys must stay unique when the next number is already taken. Three stored bills would give A-4,
// which the update below occupies, so the first item moves on to A-5 and the second to A-6; the
// quotas meet the same with B-5.
TEST(ExchangeImport, TwiceRepeatsNoMachID) {
    ExchangeFixture f;
    // keys the first run would make are already stored
    f.server.exec(QStringLiteral("update Base130 set MachID='A-4' where ProjID='01001G001P' and SubProjID='010101001'"));
    f.server.exec(
        QStringLiteral("update Base131 set MachID='B-5' where MachID=(select min(MachID) from Base131 where ProjID='01001G001P')"));
    f.jjb = {item(1, "A", "甲"), quota(2, "B"), item(3, "A", "乙"), quota(4, "B")};
    auto m = f.open();
    // The expected numbers hold only for three stored bills, so the test stops if the demo data
    // differ.
    ASSERT_EQ(m->Bills.recordCount(), 3);
    MenuItem1Click(*m, 1);
    EXPECT_EQ(Column(m->Bills, "MachID").mid(3), (QStringList{"A-5", "A-6"}));
    // The second run meets the keys of the first, which are not saved yet, so the check has to
    // cover the rows in memory too.
    MenuItem1Click(*m, 1);
    for (auto* ds : {&m->Bills, &m->Quotas}) {
        const QStringList keys = Column(*ds, "MachID");
        // A set drops duplicates, so equal sizes mean that no key repeats.
        EXPECT_EQ(QSet<QString>(keys.begin(), keys.end()).size(), keys.size()) << keys.join(',').toStdString();
    }
    m->BtnApplyClick();
    EXPECT_TRUE(m->SaveSucceeded);
}

// The number parser drops square brackets and reads an empty text as 0, but trailing letters or a
// comma are an error and not a partial number: "[0.25]" gives 0.25 and "12x" throws.
TEST(ExchangeImport, NumbersAndIndex) {
    struct Case {
        const char* text;
        double value;
        bool ok;
    } cases[] = {{"", 0, true}, {"12.5", 12.5, true}, {"[0.25]", 0.25, true}, {"1e3", 1000, true}, {"12x", 0, false}, {"1,5", 0, false}};
    for (const Case& c : cases) {
        if (c.ok) EXPECT_DOUBLE_EQ(ParseBracketNumber(QString::fromUtf8(c.text)), c.value) << c.text;
        else EXPECT_THROW(ParseBracketNumber(QString::fromUtf8(c.text)), core::Error) << c.text;
    }
    EXPECT_DOUBLE_EQ(ParseNumberOrZero(QStringLiteral("  ")), 0);
    // Zero is the answer for blank text only; text that is no number still throws.
    EXPECT_THROW(ParseNumberOrZero(QStringLiteral("abc")), core::Error);
}

// Runs the default hooks with a library folder that is empty. Tag 2 reports the failure in a
// message, tag 1 gives up quietly, and neither adds a bill or leaves a file.
TEST(ExchangeImport, TheCoreLibrariesWhenMissing) {
    ExchangeFixture f;
    QTemporaryDir empty;
    core::SetOutsideLibraryFolder(empty.path());
    // The folder is a global setting, so the destructor resets it even when the test ends early,
    // and later tests do not look in a deleted directory.
    struct Restore {
        ~Restore() { core::SetOutsideLibraryFolder(QString()); }
    } restore;
    auto m = f.open();
    // The defaults have to take the place of the fixture's own library hook, which would write a
    // file with an empty jjb and show no message.
    AddImportDefaults(m->Hooks);
    const int bills = m->Bills.recordCount();
    MenuItem1Click(*m, 2);  // the older library: it says so
    EXPECT_EQ(f.texts(), QStringList{QStringLiteral("无法导入宏业数据!")});
    MenuItem1Click(*m, 1);  // the reader: silently nothing
    // Still the one message from the first call.
    EXPECT_EQ(f.boxes.shown.size(), 1u);
    EXPECT_EQ(m->Bills.recordCount(), bills);
    EXPECT_FALSE(QFile::exists(f.file()));
}
