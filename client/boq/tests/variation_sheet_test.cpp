// The variation sheet rules over the demo database: the statement after saving by type, company
// kind and audit state; the required line fields per type; the installation company's check list.
#include "variation_forms.h"
#include "variation_support.h"

#include "veltrane/framework/sheetforms/sheet_binder.h"
#include "veltrane/os/gbk.h"
#include "veltrane/sheet/template_file.h"

namespace veltrane::boq::test {
namespace {

// Adds freshly built sheet templates to the variation fixture: the constructor generates each form
// from its spec and writes it below FormList, so the rules are tested against what the generator
// makes now and not against the committed files.
struct SheetFixture : VariationFixture {
    SheetFixture() {
        for (const auto& spec : forms::VariationFormSpecs()) {
            QString error;
            sheet::writeFileAtomically(path(QStringLiteral("FormList/") + spec.file), sheet::writeTemplate(forms::BuildForm(spec)), &error);
        }
    }
    // The window as an action row opens it.
    std::unique_ptr<VariationSheetModel> open(const char* type, const char* form, const char* master, const char* detail) {
        // These run variables are shared state that tells the window which type, template and
        // tables it serves, so they are filled before the model is created. The template name and
        // the caption are converted to GBK bytes.
        services::TRunVarStruct& rv = core::RunVars();
        rv.TheType = type;
        rv.CellFileName = os::toGbk(QString::fromUtf8(form));
        rv.MasterTableName = master;
        rv.DetailTableName = detail;
        rv.CaptionName = os::toGbk(QStringLiteral("变更工程量"));
        auto m = std::make_unique<VariationSheetModel>(env);
        // The hooks refer back to the fixture, so the fixture must outlive the returned model; the
        // tests declare it first for that reason.
        m->Hooks = hooks();
        m->FormCreate();
        return m;
    }
};

// One row of the table: `bill` is the MachID to stand on, `audited` is written to the server
// before the window opens, and `sql` is the exact text expected.
struct AfterSaveCase {
    const char* type;
    const char* form;
    const char* bill;
    bool installMode;
    bool audited;
    const char* sql;  // "" : none
};

class VariationSheetAfterSave : public ::testing::TestWithParam<AfterSaveCase> {};

TEST_P(VariationSheetAfterSave, StatementByTypeCompanyAndAudit) {
    const AfterSaveCase c = GetParam();
    SheetFixture f;
    f.installMode = c.installMode;
    // Both statements run before open(), so that the model loads the added type 2 bill and the
    // audit mark of the case.
    f.server.exec(
        QStringLiteral("insert into bg002 (MachID, ComID, ProjID, JSTYPE, OperType, sMemo, IsAudi) values "
                       "('BGL-T2','01','01001G','A类',2,'类型2',0)"));
    f.server.exec(QStringLiteral("update bg002 set IsAudi=%1 where MachID='%2'").arg(c.audited ? 1 : 0).arg(QString::fromLatin1(c.bill)));
    auto m = f.open(c.type, c.form, "BG002", "BG0021");
    // The statement is built for the current bill, so a failed locate has to stop the test before
    // another bill's statement is compared.
    ASSERT_TRUE(m->BG001.locate(QStringLiteral("MachID"), QVariantList{QString::fromLatin1(c.bill)}));
    EXPECT_EQ(m->AfterSaveSql(), QString::fromLatin1(c.sql));
}

// An unaudited bill gives no statement. In installation mode an audited type 1 bill gives none
// either, while types 15 and 2 still do. Types 1, 13 and 15 pass their own number as the last
// argument; type 2 calls another procedure and passes 1.
INSTANTIATE_TEST_SUITE_P(
    Cases, VariationSheetAfterSave,
    ::testing::Values(AfterSaveCase{"1", "BG变更签证单.cll", "BGL-S1", false, false, ""},
                      AfterSaveCase{"1", "BG变更签证单.cll", "BGL-S1", false, true, "Exec UpdateBGQZCtl '01','01001G','BGL-S1',1"},
                      AfterSaveCase{"1", "BG变更签证单.cll", "BGL-S1", true, true, ""},
                      AfterSaveCase{"13", "BG变更签证单tjcl.cll", "BGL-S2", false, true, "Exec UpdateBGQZCtl '01','01001G','BGL-S2',13"},
                      AfterSaveCase{"15", "BG变更签证单QT.cll", "BGL-S3", true, true, "Exec UpdateBGQZCtl '01','01001G','BGL-S3',15"},
                      AfterSaveCase{"2", "BG变更签证单.cll", "BGL-T2", true, true, "Exec UpdateBGQZQYDE '01','01001G','BGL-T2',1"}));

struct RequiredCase {
    const char* type;
    const char* form;
    const char* label;
};

class VariationSheetRequired : public ::testing::TestWithParam<RequiredCase> {};

TEST_P(VariationSheetRequired, LineFieldsPerType) {
    const RequiredCase c = GetParam();
    SheetFixture f;
    auto m = f.open(c.type, c.form, "BG002", "BG0021");
    ASSERT_FALSE(m->BG001.isEmpty());
    m->BG0011.append();
    // The line is posted empty. SilentAbort carries no text for the user, so the message is
    // checked separately among the boxes shown.
    EXPECT_THROW(m->BG0011.post(), core::SilentAbort);
    EXPECT_EQ(f.texts().last(),
              QStringLiteral("系统提示：[") + QString::fromUtf8(c.label) + QStringLiteral("] 不能为空，请检查并且输入！"));
    // The refused line is still being inserted; cancelling drops it before the model goes away.
    m->BG0011.cancel();
}

INSTANTIATE_TEST_SUITE_P(Cases, VariationSheetRequired,
                         // the name a line of types 1 and 2 needs is its 项目内容 (SName), as the sheet's column names it
                         ::testing::Values(RequiredCase{"1", "BG变更签证单.cll", "项目内容"},
                                           RequiredCase{"13", "BG变更签证单tjcl.cll", "材料名称"},
                                           RequiredCase{"15", "BG变更签证单QT.cll", "项目内容"}));

TEST(VariationSheet, CheckListRefusesAnUnknownItemAndSendsNothing) {
    SheetFixture f;
    f.installMode = true;
    // the bill's own line is an item of the project's bill
    f.server.exec(
        QStringLiteral("insert into base130 (MachID, ComID, ProjID, SubProjID, ysl) values ('B130-T','01','01001G','A010402001',100)"));
    auto m = f.open("1", "BG变更签证单.cll", "BG002", "BG0021");
    ASSERT_TRUE(m->BG001.locate(QStringLiteral("MachID"), QVariantList{QStringLiteral("BGL-S1")}));
    m->ShowBill();
    // The bill's own line is on the list, so the check passes here. That ties the later refusal to
    // the added line ZZZ.
    EXPECT_NO_THROW(m->CheckBeforeSave());
    m->ShowBill();
    // The list is the project's bill items, with the quantity ysl read under the name kzl.
    EXPECT_EQ(m->CheckListSql(), QStringLiteral("select subprojid,ysl as kzl from base130 where projid='01001G'"));
    m->BG0011.append();
    m->BG0011.fieldByName(QStringLiteral("SubProjID")).setAsString(QStringLiteral("ZZZ"));
    // Type 1 requires this name on every line. Left empty, the post below would already abort and
    // the check list would not be reached.
    m->BG0011.fieldByName(QStringLiteral("SName")).setAsString(QStringLiteral("不存在"));
    m->BG0011.fieldByName(QStringLiteral("Total")).setAsFloat(1);
    m->BG0011.fieldByName(QStringLiteral("SycTotal")).setAsFloat(1);
    m->BG0011.post();
    // The post accepted the unknown code; it is refused only here, before anything is sent.
    EXPECT_THROW(m->CheckBeforeSave(), core::SilentAbort);
    EXPECT_TRUE(f.texts().last().contains(QStringLiteral("ZZZ--不存在 不存在，无法实施变更，请检查！"))) << f.texts().last().toStdString();
    EXPECT_TRUE(f.saves.empty());
}

// The templates the program delivers (committed in forms/, copied to FormList) are the ones the
// module's generator writes today: a generator change that was not written out shows the old sheets.
TEST(BoqForms, TheDeliveredTemplatesAreTheGeneratedOnes) {
    // The committed folder is found through the source directory fixed at build time. The result
    // names the templates that differ, so a failure prints which ones to write out again.
    const QStringList differing = framework::formgen::FormsDifferingFrom(QStringLiteral(VELTRANE_SOURCE_DIR "/client/boq/forms"),
                                                                         forms::BoqForms());
    EXPECT_EQ(differing.join(QStringLiteral(", ")).toStdString(), "") << "run make_boq_forms client/boq/forms";
}

}  // namespace
}  // namespace veltrane::boq::test
