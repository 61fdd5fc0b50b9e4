// The material plan window on the demo database in memory: its query (data level, plan number,
// bad input), the posting checks of a plan line one case at a time, the duplicate and class-total
// checks before a save, and the window opened from its action with its category tabs.
#include "combo_typing.h"
#include "material_forms.h"
#include "materials_support.h"
#include "veltrane/core/helpers/settings.h"
#include "veltrane/core/mainwindow/mainwiring.h"
#include "veltrane/core/mainwindow/operation.h"
#include "veltrane/core/mainwindow/operationwindows.h"
#include "veltrane/core/mainwindow/windowhelpers.h"
#include "veltrane/framework/sheetforms/bound_sheet_window.h"
#include "veltrane/framework/grid/dbgrideh.h"
#include "veltrane/framework/picks/pickdlg.h"
#include "veltrane/materials/plan_windows.h"
#include "veltrane/materials/register.h"
#include "veltrane/materials/request_lists.h"
#include "veltrane/materials/stock_request.h"
#include "veltrane/core/session/runvars.h"
#include "veltrane/os/gbk.h"
#include "veltrane/sheet/template_file.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QTest>
#include <QTabBar>
#include <gtest/gtest.h>
#include "close_shown.h"

using namespace veltrane;
using namespace veltrane::materials;
using namespace veltrane::materials::test;

namespace {

// Qt delivers deferred deletions posted outside an event loop only when one returns or when they
// are sent explicitly, so processEvents alone would leave a window closed with deleteLater alive.
// Three rounds are run because handling one batch of events can post another.
void settle() {
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QApplication::processEvents();
    }
}

// A new row of the dataset with the values, posted; the refusal's text ("" when posted, the row
// cancelled when refused).
QString postLine(MaterialsFixture& f, ClientDataSet& ds, const std::map<QString, QVariant>& values) {
    // The values are set in the order of the map, that is sorted by field name and not as the
    // caller wrote them. Only a SilentAbort counts as a refusal; an exception of another kind
    // leaves the helper and fails the test.
    ds.append();
    for (const auto& [field, v] : values) ds.fieldByName(field).setValue(v);
    // The number of boxes shown so far tells a text of this post from one left by an earlier step.
    // If the post aborts without showing a box, the result is "<abort>", so a silent refusal is
    // never mistaken for "" and success.
    const size_t before = f.boxes.shown.size();
    try {
        ds.post();
    } catch (const core::SilentAbort&) {
        const QString text = f.boxes.shown.size() > before ? f.boxes.shown.back().text : QStringLiteral("<abort>");
        // The refused row is still being inserted; cancelling it lets the caller go on with the
        // dataset, for example to post another line.
        ds.cancel();
        return text;
    }
    return QString();
}

// The fixture with the plan templates in its program folder, control mode on.
struct PlanFixture : MaterialsFixture {
    // The windows look up their sheet templates in files, so each form spec is built and written
    // under FormList before a window exists. The switches are set through a reference to the
    // session record itself, which lets a test change a single one, such as ChkFLCL or
    // UserProjLevel, afterwards.
    PlanFixture() {
        for (const auto& spec : forms::MaterialFormSpecs()) {
            QString error;
            sheet::writeFileAtomically(path(QStringLiteral("FormList/") + spec.file), sheet::writeTemplate(forms::BuildForm(spec)), &error);
        }
        core::TGVar& g = session.Record();
        g.IsAZ = true;
        g.UserProjLevel = 99;
        g.UserDataLevel = 99;
        g.chkkzj = false;
        g.ChkFLCL = true;
        g.chk_xyjh = false;
        rights = allRights();
    }
    // The body of this destructor runs before the base fixture is destroyed, so the context
    // holding the pick windows still exists here. The record's switches are put back for the tests
    // that follow.
    ~PlanFixture() {
        // a pick window the test opened goes before the application does
        if (env.context.PickWindows().Exists(QStringLiteral("TFrmPickCtlMaterial")))
            env.context.PickWindows().Free(QStringLiteral("TFrmPickCtlMaterial"));
        core::TGVar& g = session.Record();
        g.IsAZ = false;
        g.ChkFLCL = false;
        g.UserProjLevel = 0;
    }
};

// The fixture f is declared before w. Members are destroyed in reverse order, so the form goes
// while the environment it was built on still exists.
class PlanRules : public ::testing::Test {
protected:
    // The window on a tab, queried.
    void open(int tab = 1) {
        // The two callbacks are set before FormCreate: StartQuestion answers 1 without a dialog,
        // and OpenValuation collects the material codes instead of opening a window. Tab 1 is the
        // one the form starts on, so TabChange is called just for the other tabs.
        w = std::make_unique<TFrmMaterialPlan>(f.env);
        w->StartQuestion = [] { return 1; };
        w->OpenValuation = [this](const QString& id) { valuations << id; };
        w->FormCreate();
        w->FormShow();
        if (tab != 1) w->TabChange(tab);
    }
    // A new line of the current tab posted with the values; the refusal's text ("" when posted).
    QString post(std::map<QString, QVariant> values) {
        // try_emplace adds a default only where the caller gave no value, so an explicitly empty
        // MaterialID stays empty. The name 测试料 and the model 规格 reappear in the refusals as "[测试料
        // 规格]".
        values.try_emplace(QStringLiteral("MaterialID"), QStringLiteral("T1"));
        values.try_emplace(QStringLiteral("SName"), QStringLiteral("测试料"));
        values.try_emplace(QStringLiteral("theType"), QStringLiteral("规格"));
        return postLine(f, w->CdsMaster, values);
    }
    int rows() const { return w->CdsMaster.recordCount(); }

    PlanFixture f;
    std::unique_ptr<TFrmMaterialPlan> w;
    QStringList valuations;
};

// Both sides of the project level's limit are tried with the data level at 0. At 77 the rows are
// restricted by data level and one line is left; at 78 the condition is dropped from the SQL and
// the second line appears. The isnull in the condition makes a line without a data level count as
// 0, so it stays visible to everyone.
TEST_F(PlanRules, TheQueryPreparesTheCategoryAndShowsTheHighestVersionWithinTheDataLevel) {
    f.session.Record().UserDataLevel = 0;
    f.session.Record().UserProjLevel = 77;
    open();
    ASSERT_FALSE(f.execs.isEmpty());
    // The first command sent is the one that prepares the category's lines, so it must come before
    // the rows are read. The version box is still empty at that time and is filled with 2 from
    // what is stored.
    EXPECT_EQ(f.execs.first(), QStringLiteral(" Exec GetMaterialPlanEx '01','01001G','','','合同材料',0,9999"));
    EXPECT_EQ(w->Controls.text(QStringLiteral("Edit1")), QStringLiteral("2"));
    EXPECT_EQ(rows(), 1);  // the line of data level 9 stays hidden
    EXPECT_TRUE(w->RowsSql().contains(QStringLiteral(" and isnull(a.datalevel,0)<=0")));
    f.session.Record().UserProjLevel = 78;
    w->btnQryExClick();
    EXPECT_EQ(rows(), 2);
    EXPECT_FALSE(w->RowsSql().contains(QStringLiteral("datalevel")));
    EXPECT_EQ(w->Sheet().GetNamedCellText(QStringLiteral("M_ProjID")), QStringLiteral("01001G"));
}

// The plan number does not depend on the typed filters: a name that matches nothing gives no rows,
// yet the box still shows 2. It falls to 1 once no line of the category is stored.
TEST_F(PlanRules, WithoutRowsThePlanNumberIsTheHighestStoredOrOne) {
    open();
    w->Controls.setText(QStringLiteral("EdtMaterialName"), QStringLiteral("没有这种材料"));
    w->btnQryExClick();
    EXPECT_EQ(rows(), 0);
    EXPECT_EQ(w->Controls.text(QStringLiteral("Edit1")), QStringLiteral("2"));
    f.server.exec(QStringLiteral("delete from Plan002 where cllb='合同材料'"));
    f.server.exec(QStringLiteral("update Ctl0011 set isaudi2=0"));
    // The name filter is cleared again, so that the empty result below comes from the deleted
    // lines and not from the filter.
    w->Controls.setText(QStringLiteral("EdtMaterialName"), QString());
    w->btnQryExClick();
    EXPECT_EQ(rows(), 0);
    EXPECT_EQ(w->Controls.text(QStringLiteral("Edit1")), QStringLiteral("1"));
}

TEST_F(PlanRules, TypedFiltersAreQuotedAndThePlanNumberMustBeANumber) {
    open();
    // The three inputs are a lone quote, a LIKE wildcard and a text that would end the literal and
    // start a second statement. Both filter boxes get the same text, since each is put into the
    // commands separately.
    for (const char* bad : {"O'Neil", "%", "'; delete from Plan002 --"}) {
        w->Controls.setText(QStringLiteral("EdtMaterialName"), QString::fromUtf8(bad));
        w->Controls.setText(QStringLiteral("EdtType"), QString::fromUtf8(bad));
        EXPECT_NO_THROW(w->btnQryExClick()) << bad;
    }
    EXPECT_EQ(f.server.value(QStringLiteral("select count(*) from Plan002")).toInt(), 18);  // the demo's plan lines
    // Quoting doubles the quote inside the text: '; delete becomes ''; delete, and with the
    // enclosing quotes the argument starts with three of them. The whole text therefore reaches
    // the server as one value.
    EXPECT_TRUE(f.execs.last().contains(QStringLiteral("'''; delete from Plan002 --'")));
    w->Controls.setText(QStringLiteral("Edit1"), QStringLiteral("A1"));
    // The plan number is tested before the preparing command goes out. Counting the commands
    // before and after shows that a bad number leaves the server untouched, which the exception
    // alone would not prove.
    const int before = f.execs.size();
    EXPECT_THROW(w->btnQryExClick(), core::SilentAbort);
    EXPECT_EQ(f.execs.size(), before);  // nothing sent
}

// One posted line of the plan and the outcome expected. The remaining control quantity is kzl
// minus haveTotal, and cgxj is the limit for the planned price jhj. A negative jhj means that the
// field is not set at all, which differs from a planned price of 0.
struct PostCase {
    const char* name;
    int tab;
    bool audited;
    bool freePrices;  // chkkzj
    const char* year;
    const char* month;
    double zjxyl, xyl, kzl, haveTotal, cgxj, jhj;
    const char* refusal;  // part of the refusal, "" when posted
};

// PlanRules already derives from testing::Test, so the parameter comes in through
// WithParamInterface; TestWithParam would bring a second Test base.
class PlanLinePosting : public PlanRules, public ::testing::WithParamInterface<PostCase> {};

TEST_P(PlanLinePosting, ChecksInThePartsOrder) {
    const PostCase& c = GetParam();
    // The switch is set before the window is opened, so the form sees the same value from its
    // creation to the post.
    f.session.Record().chkkzj = c.freePrices;
    open(c.tab);
    w->Controls.setText(QStringLiteral("EdtYear"), QString::fromLatin1(c.year));
    w->Controls.setText(QStringLiteral("EdtMonth"), QString::fromLatin1(c.month));
    std::map<QString, QVariant> v = {{QStringLiteral("zjxyl"), c.zjxyl}, {QStringLiteral("xyl"), c.xyl},
                                     {QStringLiteral("kzl"), c.kzl},     {QStringLiteral("HaveTotal"), c.haveTotal},
                                     {QStringLiteral("cgxj"), c.cgxj},   {QStringLiteral("IsAudi"), c.audited}};
    // Leaving the key out of the map keeps the field null, which is what the required-field check
    // of an audited line looks for.
    if (c.jhj >= 0) v[QStringLiteral("jhj")] = c.jhj;
    const QString r = post(v);
    if (*c.refusal == '\0') {
        EXPECT_EQ(r, QString());
        // Neither field is among the values posted: the category comes from the current tab and
        // the key MachID is made by the form while posting. A check on them shows that the form's
        // own handler ran and not merely that the dataset took the row.
        EXPECT_EQ(w->CdsMaster.fieldByName(QStringLiteral("cllb")).asString(), w->Tab().category);
        EXPECT_FALSE(w->CdsMaster.fieldByName(QStringLiteral("MachID")).asString().isEmpty());
        if (c.audited) {
            // ReqAudi is not posted either; its text follows from the IsAudi value given by the
            // case.
            EXPECT_EQ(w->CdsMaster.fieldByName(QStringLiteral("ReqAudi")).asString(), QStringLiteral("已审核"));
        }
    } else {
        EXPECT_TRUE(r.contains(QString::fromUtf8(c.refusal))) << r.toStdString();
    }
}

// With kzl 150 and 50 already taken, 100 remain: xyl 100 passes and 101 is refused, but 101 passes
// when zjxyl is 0, and tab 3 accepts even 500. A planned price of 12 over the limit of 10 is
// refused on an audited line of tab 1, yet accepted when the line is unaudited, when chkkzj is on,
// or on tab 0. Year 2999 passes and 3000 does not; months 0 and 13 are refused. The lambda turns
// the case name into the test name, so names must be unique and without spaces.
INSTANTIATE_TEST_SUITE_P(
    Cases, PlanLinePosting,
    ::testing::Values(PostCase{"ThisTimeZeroIsExempt", 1, false, false, "2024", "4", 0, 101, 150, 50, 10, 9, ""},
                      PostCase{"OverTheRemainingControl", 1, false, false, "2024", "4", 5, 101, 150, 50, 10, 9,
                               "[测试料  规格] 需用量超出剩余控制量!请检查!"},
                      PostCase{"WithinTheRemainingControl", 2, false, false, "2024", "4", 5, 100, 150, 50, 10, 9, ""},
                      PostCase{"NoRemainingCheckOnTheAuxiliaryTab", 3, false, false, "2024", "4", 5, 500, 150, 50, 10, 9, ""},
                      PostCase{"AuditedPriceOverTheLimit", 1, true, false, "2024", "4", 0, 0, 0, 0, 10, 12,
                               "[测试料  规格] 计划价格超出控制!请检查!"},
                      PostCase{"AuditedWithoutPlannedPrice", 1, true, false, "2024", "4", 0, 0, 0, 0, 10, -1, "[计划单价]"},
                      PostCase{"FreePricesAreNotTested", 1, true, true, "2024", "4", 0, 0, 0, 0, 10, 12, ""},
                      PostCase{"TheFirstTabHasNoPriceCheck", 0, true, false, "2024", "4", 0, 0, 0, 0, 10, 12, ""},
                      PostCase{"UnauditedPriceIsNotTested", 1, false, false, "2024", "4", 0, 0, 0, 0, 10, 12, ""},
                      PostCase{"Year2999IsKept", 1, false, false, "2999", "12", 0, 0, 0, 0, 0, 0, ""},
                      PostCase{"Year3000", 1, false, false, "3000", "1", 0, 0, 0, 0, 0, 0, "年份错误!请检查!"},
                      PostCase{"Year1898", 1, false, false, "1898", "1", 0, 0, 0, 0, 0, 0, "年份错误!请检查!"},
                      PostCase{"Month13", 1, false, false, "2024", "13", 0, 0, 0, 0, 0, 0, "月份错误!请检查!"},
                      PostCase{"Month0", 1, false, false, "2024", "0", 0, 0, 0, 0, 0, 0, "月份错误!请检查!"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PlanRules, ADoubleClickOnALineOpensTheValuationOnItsMaterial) {
    open();
    framework::SheetBinder& b = w->Sheet();
    // The record area is located first, because the rows used below are counted from FieldRow.
    // That row carries the field names and the first record lies directly under it.
    b.LocateRecordEnd();
    w->SheetDblClick(b.FieldRow);  // the field row is no line
    w->SheetDblClick(b.FieldRow + 1);
    // The list must hold exactly one code, so the double click on the field row added nothing.
    EXPECT_EQ(valuations, QStringList{b.GetColumnCellText(QStringLiteral("N_MaterialID"), b.FieldRow + 1)});
    // Without this the comparison above would also hold for a blank cell, with an empty code on
    // both sides.
    EXPECT_FALSE(valuations.value(0).isEmpty());
}

TEST_F(PlanRules, MovingIntoARecordRowWritesItsNumberIntoTheFourthColumn) {
    open();
    framework::SheetBinder& b = w->Sheet();
    b.LocateRecordEnd();
    sheet::TCellGA& ga = b.CellEx();
    const int numberCol = b.NameColumn(QStringLiteral("N_RecNO"));
    // The form writes the number into a fixed column, while the templates place N_RecNO by name.
    // If a template moved that column, the number would overwrite another field, so the test stops
    // here when the two differ.
    ASSERT_EQ(numberCol, TFrmMaterialPlan::kRowNumberCol);  // the templates put the number there
    // The number expected is the distance from the field row: FieldRow + 2 is the second record
    // and must show 2.
    const int second = b.FieldRow + 2;
    // The cell is emptied first, so the 2 read afterwards can only come from the move and not from
    // the filling of the sheet.
    ga.setCellString(numberCol, second, 0, QString());
    ga.moveToCell(b.NameColumn(QStringLiteral("N_xyl")), second);
    EXPECT_EQ(ga.getCellDouble(numberCol, second, 0), 2);
    // outside the record area nothing is written
    ga.setCellString(numberCol, b.FieldRow, 0, QStringLiteral("RecNO"));
    ga.moveToCell(b.NameColumn(QStringLiteral("N_xyl")), b.FieldRow);
    EXPECT_EQ(ga.getCellString(numberCol, b.FieldRow, 0), QStringLiteral("RecNO"));
}

// The empty code given here wins over the default T1 in post(). The refusal names the field by its
// caption 材料名称 and not by the field name MaterialID.
TEST_F(PlanRules, AnEmptyMaterialIsRequired) {
    open();
    EXPECT_TRUE(post({{QStringLiteral("MaterialID"), QString()}}).contains(QStringLiteral("[材料名称]")));
}

// Posting a second line of the same material is allowed; the duplicate is found by
// CheckDuplicates, which goes over the whole dataset. The text ends in " 0]" on this tab, and one
// box is shown although two lines take part.
TEST_F(PlanRules, TwoLinesOfOneMaterialOnTheContractTabShowZero) {
    open();
    ASSERT_TRUE(rows() > 0);
    const QString id = w->CdsMaster.fieldByName(QStringLiteral("MaterialID")).asString();
    ASSERT_EQ(post({{QStringLiteral("MaterialID"), id}}), QString());
    const size_t before = f.boxes.shown.size();
    EXPECT_THROW(w->CheckDuplicates(w->CdsMaster), core::SilentAbort);
    ASSERT_EQ(f.boxes.shown.size(), before + 1);
    EXPECT_TRUE(f.lastText().endsWith(QStringLiteral(" 0] 材料数据重复!请检查!"))) << f.lastText().toStdString();
}

// Class 07 may still take 5000 - 1200 = 3800. The stored lines need 1500 + 900 = 2400 and pass.
// After the edits they need 2000 + 1900.5 = 3900.5, which is too much although neither line
// exceeds 3800 alone, so the refusal proves that the lines are added up. The text names the line
// at which the sum passed the limit, followed by the sum, the class and its remainder.
TEST_F(PlanRules, ClassTotalsRestartPerClassAndNameTheClass) {
    open(4);
    ASSERT_EQ(rows(), 2);  // wire 1500 and cable 900 of class 07 (control 5000, in stock 1200)
    EXPECT_NO_THROW(w->CheckClassTotals(w->CdsMaster));
    // a line of another class restarts the sum; within class 07 the sum passes 3800
    w->CdsMaster.first();
    w->CdsMaster.edit();
    w->CdsMaster.fieldByName(QStringLiteral("xyl")).setAsFloat(2000);
    w->CdsMaster.post();
    w->CdsMaster.last();
    w->CdsMaster.edit();
    w->CdsMaster.fieldByName(QStringLiteral("xyl")).setAsFloat(1900.5);
    w->CdsMaster.post();
    EXPECT_THROW(w->CheckClassTotals(w->CdsMaster), core::SilentAbort);
    EXPECT_EQ(f.lastText(), QStringLiteral("[电缆 YJV-4×35 3900.5] 材料需用量超过总控制剩余量[电线电缆 3800]!请检查!"));
    // with ChkFLCL off the save makes no class check
    f.session.Record().ChkFLCL = false;
    // CheckBeforeSave reads ChkFLCL at each call, so the same unsaved lines pass with the switch
    // off and are refused again once it is on, without opening the window anew. The unchanged box
    // count shows that the other checks have nothing against these lines.
    const size_t before = f.boxes.shown.size();
    EXPECT_NO_THROW(w->CheckBeforeSave());
    EXPECT_EQ(f.boxes.shown.size(), before);
    f.session.Record().ChkFLCL = true;
    EXPECT_THROW(w->CheckBeforeSave(), core::SilentAbort);
}

TEST_F(PlanRules, ANewVersionAndTheReAuditRight) {
    open(4);
    w->NewPlanClick();
    // contains is used because opening the window has already recorded commands of its own. The
    // last argument is the new version number, which the window then shows in its plan number box
    // after reading the rows again.
    EXPECT_TRUE(f.execs.contains(QStringLiteral("exec NewMaterialPlan '01','01001G','分类材料',2")));
    EXPECT_EQ(w->Controls.text(QStringLiteral("Edit1")), QStringLiteral("2"));
    EXPECT_EQ(rows(), 2);
    // The right is taken from the form's own flag at the moment of the click, so clearing the flag
    // is enough and no other user has to log in.
    w->CanReAudit = false;
    EXPECT_THROW(w->BtnReAudiClick(), core::SilentAbort);
    EXPECT_EQ(f.lastText(), QStringLiteral("您没有反审核权限！"));
}

// The refresh reads the rows again and then finds the line by its MachID. The last line is chosen
// because on the first one a refresh that lost its place could go unnoticed.
TEST_F(PlanRules, RefreshKeepsTheLineAndRefusesUnsavedChanges) {
    open();
    w->CdsMaster.last();
    const QString key = w->CdsMaster.fieldByName(QStringLiteral("MachID")).asString();
    w->BtnROpenClick();
    EXPECT_EQ(w->CdsMaster.fieldByName(QStringLiteral("MachID")).asString(), key);
    w->CdsMaster.edit();
    w->CdsMaster.fieldByName(QStringLiteral("xyl")).setAsFloat(1);
    // post moves the edit into the dataset's pending changes, not to the server. The refresh would
    // throw these away, so it is refused until they are saved or cancelled.
    w->CdsMaster.post();
    EXPECT_THROW(w->BtnROpenClick(), core::SilentAbort);
    EXPECT_EQ(f.lastText(), QStringLiteral("数据未保存，请先保存数据或取消编辑！"));
}

// ---- the window ----------------------------------------------------------------------------------

struct PlanWindows : ::testing::Test {
    // The actions are registered before the operation object is made, and the object is then
    // published through a global pointer. Control mode is set in this session object as well as in
    // the fixture's record, since they are separate objects.
    void SetUp() override {
        RegisterMaterialsWindows();
        session.isAZ = true;
        op = std::make_unique<core::TDMC_Operation>(run, session, windows);
        core::SetDMC_Operation(op.get());
    }
    void TearDown() override {
        // The window goes first, while the operation object and the fixture still exist. The
        // global pointer is cleared before the object it points to is destroyed. FormRef holds a
        // QPointer, which becomes null by itself on the delete, so the next opening finds no stale
        // window.
        if (QPointer<QWidget>& ref = core::FormRef(QStringLiteral("TFrmMaterialPlan")); ref) delete ref.data();
        core::SetDMC_Operation(nullptr);
        op.reset();
        settle();
    }
    PlanFixture f;
    core::SimpleRunDescriptor run;
    core::SimpleSession session;
    core::QtOperationWindows windows;
    std::unique_ptr<core::TDMC_Operation> op;
};

TEST_F(PlanWindows, OpensFromItsActionAndATabBindsItsTemplate) {
    op->execute(QStringLiteral("actMaterialPlan"));
    settle();
    auto* w = qobject_cast<MaterialPlanWindow*>(core::FormRef(QStringLiteral("TFrmMaterialPlan")).data());
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->Tabs()->count(), 5);
    // Setting index 4 below therefore is a real change; Qt emits no currentChanged signal when the
    // index set is already the current one, and the form would not be told.
    EXPECT_EQ(w->Tabs()->currentIndex(), 1);
    EXPECT_TRUE(w->Rules().Sheet().TemplateFile.endsWith(QStringLiteral("Cl合同材料计划.cll")));
    w->Tabs()->setCurrentIndex(4);
    settle();
    // The tab bar was changed through the widget alone, so the rules can have index 4 only through
    // the signal connected between them. The template, the column positions and the rows must all
    // follow the category.
    EXPECT_EQ(w->Rules().TabIndex, 4);
    EXPECT_TRUE(w->Rules().Sheet().TemplateFile.endsWith(QStringLiteral("Cl分类材料计划.cll")));
    EXPECT_EQ(w->Rules().Sheet().NameColumn(QStringLiteral("N_MaterialName")), 5);
    EXPECT_EQ(w->Rules().CdsMaster.recordCount(), 2);
    framework::SheetBinder& b = w->Rules().Sheet();
    b.LocateRecordEnd();
    EXPECT_EQ(b.GetColumnCellText(QStringLiteral("N_MaterialName"), b.FieldRow + 1), QStringLiteral("电线"));
    // Two names, one column: in this template a cell can be reached through either name, so a
    // write under one is seen under the other.
    EXPECT_EQ(b.NameColumn(QStringLiteral("N_MaterialName")), b.NameColumn(QStringLiteral("N_SName")));
}

// The user logs in before each window is built, and the second window is a new one. An audit right
// changed later is not expected to reach a window already open.
TEST_F(PlanWindows, UsersWithoutTheAuditRightDoNotSeeTheAuditColumn) {
    core::TUserRights r = framework::test::AncestorFixture::allRights();
    r.CanAudit = false;
    f.logInAs(QStringLiteral("U9"), QStringLiteral("计划员"), r);
    auto w = std::make_unique<MaterialPlanWindow>(f.env);
    TFrmMaterialPlan& rules = w->Rules();
    const int col = rules.Sheet().NameColumn(QStringLiteral("N_IsAudi"));
    // The position is asserted before the hidden flag is read; if the name were not found, the
    // flag would be asked of a wrong column.
    ASSERT_EQ(col, 21);
    EXPECT_TRUE(rules.Sheet().CellEx().model().colHidden(col, 0));
    f.logInAs(QStringLiteral("Admin"), QStringLiteral("系统管理员"), framework::test::AncestorFixture::allRights());
    auto auditor = std::make_unique<MaterialPlanWindow>(f.env);
    EXPECT_FALSE(auditor->Rules().Sheet().CellEx().model().colHidden(col, 0));
}

}  // namespace

// ---- the list of main materials -----------------------------------------------------------------

namespace {

class TotalRules : public ::testing::Test {
protected:
    void open(bool control = true) {
        // Control mode is set in the record before the form is built, since it decides whether
        // FormShow loads the editable list or the server's read-only one.
        f.session.Record().IsAZ = control;
        w = std::make_unique<TFrmMaterialTotal>(f.env);
        w->FormCreate();
        w->FormShow();
    }
    QString field(const char* name) { return w->CdsMaster.fieldByName(QString::fromLatin1(name)).asString(); }
    // This moves the dataset's cursor to the row and is not a mere lookup: field() and the button
    // clicks that follow work on the row found.
    bool at(const char* code) { return w->CdsMaster.locate(QStringLiteral("MaterialID"), QString::fromLatin1(code)); }

    PlanFixture f;
    std::unique_ptr<TFrmMaterialTotal> w;
};

// Inserting is ignored here without an error or a box, so the row count is what shows it. The
// transfer stays available: it sends its command at once and confirms with a message.
TEST_F(TotalRules, OutsideControlModeTheListIsTheServersAndReadOnly) {
    open(false);
    EXPECT_EQ(w->CdsMaster.commandText(), QStringLiteral("Exec GetCtlCost '01','01001G','','','',2"));
    // one row per material code of the project's material targets: the five of the framework's
    // demo (the brick target shares the membrane's code) and the eleven of the plans' demo
    EXPECT_EQ(w->CdsMaster.recordCount(), 16);
    const int rows = w->CdsMaster.recordCount();
    w->BtnInsertClick();
    EXPECT_EQ(w->CdsMaster.recordCount(), rows);
    EXPECT_FALSE(w->CanEdit);
    // The commands of the opening are dropped so that the comparison below can demand exactly one
    // command from the transfer.
    f.execs.clear();
    w->TransferClick();
    EXPECT_EQ(f.execs, QStringList{QStringLiteral("Exec MoveCLCtlTarget '01','01001G','base333',2")});
    EXPECT_EQ(f.lastText(), QStringLiteral("已转入数据为材料控制总计划！"));
}

// The parent depends on the row the cursor stands on: a top row becomes the parent itself, while a
// child passes on its own parent 07, which keeps the tree at two levels. The name proposed is that
// of the current row with "-?" added, so it differs between the two insertions although the parent
// is the same.
TEST_F(TotalRules, AddingFilesUnderATopRowAsChildAndOnAChildAsSibling) {
    open();
    ASSERT_TRUE(at("07"));
    w->BtnInsertClick();
    EXPECT_EQ(field("ParentID"), QStringLiteral("07"));
    EXPECT_EQ(field("SName"), QStringLiteral("电线电缆-?"));
    EXPECT_TRUE(field("MaterialID").startsWith(QStringLiteral("07")));
    EXPECT_EQ(field("MaterialID").size(), 5);  // the parent's two digits and three of its own
    // The insertion has left the cursor on the new row. Its code is remembered to check that the
    // second new row gets a different one, and the cursor is then moved explicitly to 07001.
    const QString first = field("MaterialID");
    ASSERT_TRUE(at("07001"));
    w->BtnInsertClick();
    EXPECT_EQ(field("ParentID"), QStringLiteral("07"));
    EXPECT_EQ(field("SName"), QStringLiteral("电线-?"));
    EXPECT_NE(field("MaterialID"), first);
    EXPECT_EQ(w->CdsMaster.fieldByName(QStringLiteral("IDX")).asInteger(), 4);
    // the save sends the server's totals
    f.execs.clear();
    w->BtnApplyClick();
    // The totals use the same procedure as the merge of materials; here the material arguments are
    // empty and the last one is 3, whereas the merge passes the material's data and 1.
    EXPECT_EQ(f.execs.value(0), QStringLiteral("Exec BGHBMaterial '01','01001G','','','','',3"));
    // The three rows are the stored 07001 and the two added above, so the save has really written
    // both.
    EXPECT_EQ(f.server.value(QStringLiteral("select count(*) from Ctl133 where ParentID='07'")).toInt(), 3);
}

// The project level decides at the time of insertion: after the click on a unit project the list
// is empty and an insertion is refused with a message, where the list outside control mode ignores
// it silently.
TEST_F(TotalRules, AUnitProjectTakesNoClassifiedMaterials) {
    open();
    w->ProjectClick(QStringLiteral("01"), QStringLiteral("01001G001P"));
    EXPECT_EQ(w->GetProjID(), QStringLiteral("01001G001P"));
    EXPECT_THROW(w->BtnInsertClick(), core::SilentAbort);
    EXPECT_EQ(f.lastText(), QStringLiteral("系统提示:不允许在单位工程录入分类材料！"));
    EXPECT_EQ(w->CdsMaster.recordCount(), 0);
}

TEST_F(TotalRules, ACodeOfTheCatalogueWithAnotherNameIsRefused) {
    // The catalogue row is stored before the window opens and uses a code that the list also has.
    // What is edited below is only a quantity, so the check compares the whole row on posting and
    // does not wait for a change of name.
    f.server.exec(
        QStringLiteral("insert into base008 (MaterialID, ComID, ProjID, IsDir, SName, TheType, TheUnit) "
                       "values ('0501009','01','01001G',0,'水泥','P.O 32.5','t')"));
    open();
    ASSERT_TRUE(at("0501009"));
    w->CdsMaster.edit();
    w->CdsMaster.fieldByName(QStringLiteral("ysl")).setAsFloat(10);
    EXPECT_THROW(w->CdsMaster.post(), core::SilentAbort);
    EXPECT_EQ(f.lastText(), QStringLiteral("编号和材料库中材料冲突，请用材料变更！"));
    // The refused edit is still open; it is dropped before the cursor moves to the next row, which
    // must be tested on its own.
    w->CdsMaster.cancel();
    ASSERT_TRUE(at("07001"));  // the catalogue lacks it: no conflict
    w->CdsMaster.edit();
    w->CdsMaster.fieldByName(QStringLiteral("ysl")).setAsFloat(10);
    EXPECT_NO_THROW(w->CdsMaster.post());
}

// The differences are worked out on posting: jeCZ is 2 × 3.5 - 6 = 1, the amount from quantity and
// price less the amount entered, and jycz is 2 - 0.5 = 1.5, the budget quantity less the checked
// one. The numbers are exact in binary.
TEST_F(TotalRules, CalculatedDifferencesAndDuplicates) {
    open();
    ASSERT_TRUE(at("07001"));
    w->CdsMaster.edit();
    w->CdsMaster.fieldByName(QStringLiteral("ysl")).setAsFloat(2);
    w->CdsMaster.fieldByName(QStringLiteral("ysj")).setAsFloat(3.5);
    w->CdsMaster.fieldByName(QStringLiteral("yse")).setAsFloat(6);
    w->CdsMaster.fieldByName(QStringLiteral("sjl")).setAsFloat(0.5);
    w->CdsMaster.post();
    EXPECT_DOUBLE_EQ(w->CdsMaster.fieldByName(QStringLiteral("jeCZ")).asFloat(), 1.0);
    EXPECT_DOUBLE_EQ(w->CdsMaster.fieldByName(QStringLiteral("jycz")).asFloat(), 1.5);
    EXPECT_EQ(w->CdsMaster.fieldByName(QStringLiteral("IDX")).asInteger(), 4);
    // unsaved changes stop the query
    EXPECT_THROW(w->btnQryExClick(), core::SilentAbort);
    EXPECT_EQ(f.lastText(), QStringLiteral("数据未保存，请先保存数据或取消编辑！"));
    // The posted edit is discarded, because the query refuses to run over pending changes. With
    // chkRepeat on, it then lists just the materials that occur more than once, here the two
    // cements.
    w->CdsMaster.cancelUpdates();
    w->Controls.setChecked(QStringLiteral("chkRepeat"), true);
    w->btnQryExClick();
    QStringList codes;
    for (w->CdsMaster.first(); !w->CdsMaster.eof(); w->CdsMaster.next()) codes << field("MaterialID");
    EXPECT_EQ(codes, (QStringList{QStringLiteral("0501001"), QStringLiteral("0501009")}));
}

TEST_F(TotalRules, AuditMergeAndQuotedFilters) {
    open();
    ASSERT_TRUE(at("0501009"));
    // The answer to the question is queued before the click. No keeps the audit to the current row
    // and gives one pending change; Yes extends it to the other unaudited row.
    f.boxes.answers = {core::IDNO};
    w->btnAudiClick();
    EXPECT_TRUE(w->CdsMaster.fieldByName(QStringLiteral("IsAudi")).asBoolean());
    EXPECT_EQ(w->CdsMaster.changeCount(), 1);
    f.boxes.answers = {core::IDYES};
    w->btnAudiClick();
    EXPECT_EQ(w->CdsMaster.changeCount(), 2);  // the unaudited refinement 07001 too
    // The audit changes are saved before the merge, and the commands of that save are cleared, so
    // the first command recorded afterwards is the merge itself.
    w->BtnApplyClick();
    f.execs.clear();
    ASSERT_TRUE(at("0501001"));
    w->MergeClick();
    EXPECT_EQ(f.execs.value(0), QStringLiteral("Exec BGHBMaterial '01','01001G','0501001','水泥','P.O 42.5','t',1"));
    EXPECT_EQ(f.lastText(), QStringLiteral("合并成功！"));
    w->Controls.setChecked(QStringLiteral("chkRepeat"), false);
    for (const char* bad : {"O'Neil", "%", "'; delete from Ctl133 --"}) {
        w->Controls.setText(QStringLiteral("EdtMaterialName"), QString::fromUtf8(bad));
        w->Controls.setText(QStringLiteral("EdtType"), QString::fromUtf8(bad));
        EXPECT_NO_THROW(w->btnQryExClick()) << bad;
    }
    // Five rows less the cement merged into 0501001 make four. The same count shows that the third
    // filter text was searched for and not executed.
    EXPECT_EQ(f.server.value(QStringLiteral("select count(*) from Ctl133")).toInt(), 4);  // the demo's five, two cements merged
}

TEST_F(PlanWindows, TheTotalsGridTitlesTheColumnsOfTheTreeInItsOrder) {
    const QStringList titles = {"序号",   "审核",   "材料编号", "名称",   "规格型号", "单位", "记 忆 码", "项目编号",
                                "预算量", "预算价", "预算金额", "金额差", "校验量",   "差值", "入库量"};
    bool seen = false;
    // The action shows this window modally, so execute() would not return by itself. The hook gets
    // the window in place of a user, looks at it and must close it. An ASSERT inside leaves only
    // the lambda, and seen tells the test afterwards that the hook reached the right window.
    core::SetModalShowHook([&](QWidget* shown) {
        auto* w = qobject_cast<MaterialTotalWindow*>(shown);
        ASSERT_NE(w, nullptr) << shown->metaObject()->className();
        seen = true;
        settle();
        auto* grid = qobject_cast<framework::TDBGridEhEx*>(w->Widget(QStringLiteral("DBGridEhEx1")));
        ASSERT_NE(grid, nullptr);
        QStringList shownTitles, tree;
        // Hidden columns are skipped, since the tree has only the visible ones; its titles are
        // compared with the same list, so both views must agree in text and in order.
        for (int c = 0; c < grid->gridColumnCount(); ++c)
            if (grid->gridColumnVisible(c)) shownTitles << grid->gridColumnTitle(c);
        EXPECT_EQ(shownTitles, titles);
        for (int c = 0; c < w->MaterialTree()->columnCount(); ++c) tree << w->MaterialTree()->headerItem()->text(c);
        EXPECT_EQ(tree, titles);
        // the rows under those titles: the classified rebar, whose budget and check differ by 20
        const int code = grid->dataModel()->columnOf(QStringLiteral("MaterialID"));
        // The model's column numbers are not those of the grid: the code is column 1 of the model
        // but column 2 of the grid, after the row number and the audit mark.
        ASSERT_EQ(code, 1);
        QStringList rebar;
        for (int row = 0; row < grid->model()->rowCount(); ++row) {
            if (grid->model()->index(row, code).data().toString() != QStringLiteral("0101001")) continue;
            // The loop starts at the material code, grid column 2; the two columns before it are
            // left out of the comparison.
            for (int c = 2; c < grid->gridColumnCount(); ++c) {
                if (!grid->gridColumnVisible(c)) continue;
                dataset::Field* f = grid->gridColumnField(c);
                // The value is looked up by field name, because the grid's column number would
                // point to another field in the model.
                const QString text = grid->model()->index(row, grid->dataModel()->columnOf(f->fieldName())).data().toString();
                // amounts by value (their decimals follow the session's display setting)
                bool number = false;
                const double value = text.toDouble(&number);
                // A number is written in a neutral form, so 520.00 and 520 compare equal. Fifteen
                // digits are needed, as the usual six would turn 2236000 into 2.236e+06. Text
                // fields stay as they are, otherwise the code 0101001 would lose its leading zero.
                rebar << (number && f->dataType() != dataset::DataType::String ? QString::number(value, 'g', 15) : text);
            }
        }
        // Thirteen values, one for each title from 材料编号 on. The budget is 520 × 4300 = 2236000, so
        // the amount difference is 0, and the quantities 520 and 500 differ by 20.
        EXPECT_EQ(rebar, (QStringList{"0101001", "螺纹钢", "HRB400 Φ12", "t", "LWG", "01001G", "520", "4300", "2236000", "0", "500", "20",
                                      "200"}));
        veltrane::testsupport::CloseShown(shown);
    });
    op->execute(QStringLiteral("ActionCLZBAZ"));
    // The hook refers to local variables of this test and has to be removed before they go out of
    // scope.
    core::SetModalShowHook(nullptr);
    EXPECT_TRUE(seen);
}

// The totals keep the texts of their query boxes: the query stores each box's list in the settings,
// and the totals opened again (the settings read afresh) offer the lists with the boxes empty.
TEST_F(PlanWindows, TheTotalsKeepTheirQueryTextsForTheNextWindow) {
    // One hook serves both openings, and the count tells it which one it sees: the first types and
    // queries, the second only looks.
    int shownCount = 0;
    core::SetModalShowHook([&](QWidget* shown) {
        auto* w = qobject_cast<MaterialTotalWindow*>(shown);
        ASSERT_NE(w, nullptr) << shown->metaObject()->className();
        ++shownCount;
        shown->show();
        settle();
        auto* name = qobject_cast<QComboBox*>(w->Widget(QStringLiteral("EdtMaterialName")));
        auto* spec = qobject_cast<QComboBox*>(w->Widget(QStringLiteral("EdtType")));
        ASSERT_NE(name, nullptr);
        ASSERT_NE(spec, nullptr);
        if (shownCount == 1) {
            EXPECT_EQ(ComboItems(name), QStringList());
            TypeIntoCombo(name, QStringLiteral("水泥"));
            TypeIntoCombo(spec, QStringLiteral("P.O"));
            // The texts are typed and the button is clicked as a user would do it, because the
            // lists are filled by the query itself; setting the texts in the rules would bypass
            // the boxes.
            QTest::mouseClick(w->Widget(QStringLiteral("btnQryEx")), Qt::LeftButton);
            settle();
            EXPECT_EQ(w->MaterialTree()->topLevelItemCount(), 2);  // the two cements
            EXPECT_EQ(ComboItems(name), QStringList{QStringLiteral("水泥")});
            EXPECT_EQ(ComboItems(spec), QStringList{QStringLiteral("P.O")});
        } else {
            EXPECT_EQ(ComboItems(name), QStringList{QStringLiteral("水泥")});
            EXPECT_EQ(ComboItems(spec), QStringList{QStringLiteral("P.O")});
            // The old texts are offered but not applied: if the box came up filled, the list would
            // open filtered to two rows instead of four.
            EXPECT_EQ(name->currentText(), QString());
            EXPECT_EQ(w->MaterialTree()->topLevelItemCount(), 4);  // the whole list again
        }
        veltrane::testsupport::CloseShown(shown);
    });
    op->execute(QStringLiteral("ActionCLZBAZ"));
    // The history is kept under the form's name and the box's name, so each box has its own list.
    // It is checked between the two windows to show that the query or the closing stored it and
    // not the second opening.
    EXPECT_EQ(core::ClientSettings().comboHistory(QStringLiteral("FrmMaterialTotal"), QStringLiteral("EdtMaterialName"), false),
              QStringList{QStringLiteral("水泥")});
    EXPECT_EQ(core::ClientSettings().comboHistory(QStringLiteral("FrmMaterialTotal"), QStringLiteral("EdtType"), false),
              QStringList{QStringLiteral("P.O")});
    op->execute(QStringLiteral("ActionCLZBAZ"));
    core::SetModalShowHook(nullptr);
    EXPECT_EQ(shownCount, 2);
}

TEST_F(PlanWindows, TheTotalsOpenFromTheirActionWithTheProjectTree) {
    bool seen = false;
    core::SetModalShowHook([&](QWidget* shown) {
        auto* w = qobject_cast<MaterialTotalWindow*>(shown);
        ASSERT_NE(w, nullptr) << shown->metaObject()->className();
        seen = true;
        EXPECT_EQ(w->ProjectTree()->topLevelItemCount(), 1);
        EXPECT_EQ(w->MaterialTree()->topLevelItemCount(), 4);  // 螺纹钢, two cements, the class
        veltrane::testsupport::CloseShown(shown);
    });
    op->execute(QStringLiteral("ActionCLZBAZ"));
    core::SetModalShowHook(nullptr);
    EXPECT_TRUE(seen);
}

}  // namespace

// ---- purchase requests ---------------------------------------------------------------------------

namespace {

// In the demo data the first request is bill NO.1301, a contract material plan that has been
// audited, and the second is NO.1302, not audited. The tests compare these bill numbers to tell
// which request a window shows.
constexpr const char* kAuditedRequest = "{5A0C1301-0000-4000-8000-000000000001}";
constexpr const char* kPlainRequest = "{5A0C1301-0000-4000-8000-000000000002}";

class RequestRules : public ::testing::Test {
protected:
    // The request forms take their kind, template, line table and extra condition from the global
    // run variables, so these are filled before the form is created. They are byte strings in GBK,
    // hence the conversion of the Chinese texts. The request to show is passed separately in the
    // session record; an empty one means that none is pending.
    template <typename T>
    std::unique_ptr<T> open(const char* type, const char* form, const char* detail, const char* sqlVar, const char* pending = "") {
        services::TRunVarStruct& run = core::RunVars();
        run.TheType = os::toGbk(QString::fromUtf8(type));
        run.CellFileName = os::toGbk(QString::fromUtf8(form));
        run.MasterTableName = "st001";
        run.DetailTableName = os::toGbk(QString::fromUtf8(detail));
        run.SqlVar = os::toGbk(QString::fromUtf8(sqlVar));
        f.session.Record().MaterialRequestID = QString::fromLatin1(pending);
        auto w = std::make_unique<T>(f.env);
        w->FormCreate();
        return w;
    }
    // A new line of the request shown, posted with the values; the refusal's text ("" when posted).
    QString post(TFrmStockRequestBase& w, std::map<QString, QVariant> values) {
        values.try_emplace(QStringLiteral("MaterialID"), QStringLiteral("0201001"));
        return postLine(f, w.Lines, values);
    }
    // The run variables and the pending request outlive the form, so they are cleared here;
    // otherwise the next test could open on this one's request.
    ~RequestRules() override {
        core::ResetRunVars();
        f.session.Record().MaterialRequestID.clear();
    }
    PlanFixture f;
};

// The values are variants so that a case can leave the planned price out: an invalid jhj is not
// set, which is not the same as 0.
struct LineCase {
    const char* name;
    const char* category;
    QVariant xyl, zjxyl, kzl, haveTotal, jhj;
    const char* refusal;
};

class RequestLines : public RequestRules, public ::testing::WithParamInterface<LineCase> {};

// The form opens on the audited request, so a line accepted must carry that request's MachID and
// the category of the run variables, neither of which is among the values posted.
TEST_P(RequestLines, AreCheckedAgainstTheRemainingControlQuantity) {
    const LineCase& c = GetParam();
    auto w = open<TFrmStockRequestEx>(c.category, "Cl合同材料计划A.cll", "Plan002", "", kAuditedRequest);
    std::map<QString, QVariant> v = {{QStringLiteral("SName"), QStringLiteral("商品混凝土")},
                                     {QStringLiteral("theType"), QStringLiteral("C30")},
                                     {QStringLiteral("xyl"), c.xyl},
                                     {QStringLiteral("zjxyl"), c.zjxyl},
                                     {QStringLiteral("kzl"), c.kzl},
                                     {QStringLiteral("HaveTotal"), c.haveTotal}};
    if (c.jhj.isValid()) v[QStringLiteral("jhj")] = c.jhj;
    const QString r = post(*w, v);
    if (*c.refusal == '\0') {
        EXPECT_EQ(r, QString());
        EXPECT_EQ(w->Lines.fieldByName(QStringLiteral("MachID")).asString(), QString::fromLatin1(kAuditedRequest));
        EXPECT_EQ(w->Lines.fieldByName(QStringLiteral("cllb")).asString(), QString::fromUtf8(c.category));
    } else {
        // Here the whole text is compared, unlike in the plan's posting cases, which look for a
        // part of it.
        EXPECT_EQ(r, QString::fromUtf8(c.refusal));
    }
}

// With control 100 and 50 already taken, 50 remain: a need of 50 passes and 60 is refused. The
// refusal comes even with zjxyl 0, which exempts a line in the plan window. Both quantities at 0
// are refused as empty. A missing planned price is accepted for 甲供材料 and refused for 非合同材料.
INSTANTIATE_TEST_SUITE_P(Cases, RequestLines,
                         ::testing::Values(LineCase{"BothRequirementsZero", "合同材料", 0, 0, 100, 0, 10,
                                                    "[商品混凝土  C30] 需用量不能为空!请检查!"},
                                           LineCase{"OverControlLessPurchased", "合同材料", 60, 0, 100, 50, 10,
                                                    "[商品混凝土  C30] 需用量超出剩余控制量!请检查!"},
                                           LineCase{"WithinControl", "合同材料", 50, 5, 100, 50, 10, ""},
                                           LineCase{"OwnerSuppliedWithoutPlannedPrice", "甲供材料", 10, 0, 100, 0, QVariant(), ""},
                                           LineCase{"OthersNeedThePlannedPrice", "非合同材料", 10, 0, 100, 0, QVariant(),
                                                    "系统提示：[计划单价] 不能为空，请检查并且输入！"}),
                         [](const auto& info) { return std::string(info.param.name); });

// The condition is a fragment appended to an existing where clause, so it is run here inside a
// complete statement. Of the project's targets just one code may come back; the size is asserted
// before the first row is read.
TEST_F(RequestRules, TheContractConditionOffersOnlyMaterialsOfAuditedContractLines) {
    const QString sql = QStringLiteral("select MaterialID from Ctl0011 where ComID='01' and ProjID='01001G'") +
                        RequestPickCondition(QStringLiteral("合同材料"), QStringLiteral("01"), QStringLiteral("01001G"));
    const server::ResultSet rows = server::openQuery(*f.server.db, sql.toStdString());
    ASSERT_EQ(rows.rows.size(), 1u);
    EXPECT_EQ(server::valueText(rows.rows[0][0]), "0103002");
}

TEST_F(RequestRules, OnlyAnAuditedRequestUpdatesThePlanAndThePendingOneIsShown) {
    auto w = open<TFrmStockRequestEx>("合同材料", "Cl合同材料计划A.cll", "Plan002", " and cllb = '合同材料'", kAuditedRequest);
    EXPECT_EQ(w->StockRequest.recordCount(), 1);
    EXPECT_EQ(w->StockRequest.fieldByName(QStringLiteral("BillNO")).asString(), QStringLiteral("NO.1301"));
    EXPECT_EQ(w->Lines.recordCount(), 1);
    // The commands of the opening are cleared, so the list compared next holds only what AfterSave
    // sends. That is one update of the plan, carrying the request's key and the category the form
    // was opened with.
    f.execs.clear();
    w->AfterSave();
    EXPECT_EQ(f.execs,
              QStringList{QStringLiteral("exec UpdateMaterialPlan '01','01001G','{5A0C1301-0000-4000-8000-000000000001}',合同材料")});
    auto plain = open<TFrmStockRequest>("1", "CG采购申请单.cll", "st0011", "", kPlainRequest);
    EXPECT_EQ(plain->StockRequest.fieldByName(QStringLiteral("BillNO")).asString(), QStringLiteral("NO.1302"));
    EXPECT_EQ(plain->Lines.recordCount(), 2);
    f.execs.clear();
    plain->AfterSave();
    EXPECT_TRUE(f.execs.filter(QStringLiteral("UpdateMaterialPlan")).isEmpty());
    // The same form is moved to NO.1303, which is audited, and now sends the update with its own
    // key. AfterSave thus goes by the current request row and not by the one the form was opened
    // on.
    plain->StockRequest.locate(QStringLiteral("BillNO"), QStringLiteral("NO.1303"));
    plain->AfterSave();
    EXPECT_EQ(f.execs.filter(QStringLiteral("UpdateMaterialPlan")),
              QStringList{QStringLiteral("exec UpdateMaterialPlan '01','01001G','{5A0C1301-0000-4000-8000-000000000003}',1")});
    // plain lines need material and quantity only
    EXPECT_EQ(post(*plain, {{QStringLiteral("Total"), 0}}), QString());
    // A quantity of 0 is accepted while a null one is refused, so the required-field check looks
    // for a missing value and not for zero.
    EXPECT_TRUE(post(*plain, {{QStringLiteral("Total"), QVariant()}}).contains(QStringLiteral("[数量]")));
}

// The program's action list with the global run descriptor and session record.
struct ProgramWindows : ::testing::Test {
    ProgramWindows() { RegisterMaterialsWindows(); }
    ~ProgramWindows() override {
        core::ResetRunVars();
        settle();
    }
    PlanFixture f;
    // The module is built on the fixture's session and so must be declared after it; op is a
    // shortcut into the module and is taken once that exists.
    core::ActionModule module{f.session};
    core::TDMC_Operation* op = &module.op();
};

TEST_F(ProgramWindows, TheRequestsOpenFromTheirActionsOnThePendingRequest) {
    f.session.Record().MaterialRequestID = QString::fromLatin1(kPlainRequest);
    f.session.Record().IsAZ = false;
    // With control mode off, actMaterialPlan leads to the plain request form too, whereas with it
    // on the same action opens the plan window with its tabs.
    for (const char* action : {"actStockRequest", "actMaterialPlan"}) {
        bool seen = false;
        core::SetModalShowHook([&](QWidget* shown) {
            auto* w = qobject_cast<framework::SheetFormWindow*>(shown);
            ASSERT_NE(w, nullptr) << shown->metaObject()->className();
            // The window hands out its form through a base type; the cast proves which set of
            // rules the action has chosen.
            auto* rules = dynamic_cast<TFrmStockRequest*>(&w->SheetForm());
            ASSERT_NE(rules, nullptr);
            seen = true;
            EXPECT_EQ(rules->StockRequest.fieldByName(QStringLiteral("BillNO")).asString(), QStringLiteral("NO.1302"));
            // The bill number is checked in the dataset and again in the sheet, since the row
            // could be found without the header cells being filled.
            EXPECT_EQ(rules->Sheet().GetNamedCellText(QStringLiteral("M_BillNo")), QStringLiteral("NO.1302"));
            veltrane::testsupport::CloseShown(shown);
        });
        op->execute(QString::fromLatin1(action));
        core::SetModalShowHook(nullptr);
        EXPECT_TRUE(seen) << action;
    }
    f.session.Record().MaterialRequestID = QString::fromLatin1(kAuditedRequest);
    bool seen = false;
    core::SetModalShowHook([&](QWidget* shown) {
        auto* w = qobject_cast<framework::SheetFormWindow*>(shown);
        ASSERT_NE(w, nullptr);
        auto* rules = dynamic_cast<TFrmStockRequestEx*>(&w->SheetForm());
        ASSERT_NE(rules, nullptr);
        seen = true;
        EXPECT_EQ(rules->TheType, QStringLiteral("合同材料"));
        EXPECT_EQ(rules->StockRequest.fieldByName(QStringLiteral("BillNO")).asString(), QStringLiteral("NO.1301"));
        veltrane::testsupport::CloseShown(shown);
    });
    // Control mode is switched on before the contract plan action runs, as the loop above had it
    // off. TheType in the hook shows that the action itself sets the category; the test fills no
    // run variables here.
    f.session.Record().IsAZ = true;
    op->execute(QStringLiteral("Acthtcljh"));
    core::SetModalShowHook(nullptr);
    EXPECT_TRUE(seen);
}

}  // namespace

// ---- lists and the request-line report ----------------------------------------------------------

namespace {

class ListRules : public ::testing::Test {
protected:
    PlanFixture f;
    QStringList actions;
    int countRows(ClientDataSet& ds) { return ds.active() ? ds.recordCount() : 0; }
};

TEST_F(ListRules, ThePlanListFiltersAndPagesAndOpensTheRequestOfTheLine) {
    TFrmPlanList w(f.env);
    w.ExecuteAction = [this](const QString& a) { actions << a; };
    w.FormCreate();
    w.FormShow();
    EXPECT_EQ(w.TotalRecordCount, 18);  // the demo's plan lines of 01001G
    w.Controls.setText(QStringLiteral("edt1"), QStringLiteral("合同材料"));
    w.Controls.setText(QStringLiteral("edt3"), QStringLiteral("2"));
    w.btnQryExClick();
    EXPECT_EQ(w.TotalRecordCount, 2);
    EXPECT_EQ(w.Controls[QStringLiteral("lblTotal")].caption, QStringLiteral("已列出2条;共2条"));
    // The version box is emptied because the filters add up; with version 2 left in it, the
    // concrete line of version 1 would not be found.
    w.Controls.setText(QStringLiteral("edt3"), QString());
    w.Controls.setText(QStringLiteral("edt2"), QStringLiteral("混凝土"));
    w.Controls.setChecked(QStringLiteral("chk2"), true);
    w.btnQryExClick();
    EXPECT_EQ(w.TotalRecordCount, 2);  // version 1 and the audited request's line
    ASSERT_TRUE(w.CdsMaster.locate(QStringLiteral("MachID"), QString::fromLatin1(kAuditedRequest)));
    // The double click first puts the line's MachID into the session record and then runs the
    // action, which is how the request window learns what to show.
    w.DBGEHMasterDblClick();
    EXPECT_EQ(actions, QStringList{QStringLiteral("actStockRequest")});
    EXPECT_EQ(f.session.Record().MaterialRequestID, QString::fromLatin1(kAuditedRequest));
    for (const char* bad : {"O'Neil", "%", "'; delete from Plan002 --"}) {
        w.Controls.setText(QStringLiteral("edt2"), QString::fromUtf8(bad));
        w.Controls.setText(QStringLiteral("edtType"), QString::fromUtf8(bad));
        EXPECT_NO_THROW(w.btnQryExClick()) << bad;
    }
    EXPECT_EQ(f.server.value(QStringLiteral("select count(*) from Plan002")).toInt(), 18);
    w.Controls.setText(QStringLiteral("edt3"), QStringLiteral("2a"));
    // The page counter stands still when the version is no number, so the input is tested before
    // any page is read.
    const int pages = f.pages;
    EXPECT_THROW(w.btnQryExClick(), core::SilentAbort);
    EXPECT_EQ(f.pages, pages);
}

TEST_F(ListRules, TheRequestListTestsItsDatesAndFollowsTheRow) {
    TFrmStockRequestList w(f.env);
    w.ExecuteAction = [this](const QString& a) { actions << a; };
    w.FormCreate();
    w.FormShow();
    EXPECT_EQ(w.TotalRecordCount, 6);
    w.Controls.setText(QStringLiteral("edtBillNo"), QStringLiteral("1302"));
    w.btnQryExClick();
    EXPECT_EQ(w.TotalRecordCount, 1);
    // The record follows the list's current row: the query alone has set the key, before any
    // double click.
    EXPECT_EQ(f.session.Record().MaterialRequestID, QString::fromLatin1(kPlainRequest));
    w.DBGEHMasterDblClick();
    EXPECT_EQ(actions, QStringList{QStringLiteral("actStockRequest")});
    w.Controls.setText(QStringLiteral("edtBillNo"), QStringLiteral("'%"));
    EXPECT_NO_THROW(w.btnQryExClick());
    EXPECT_EQ(w.TotalRecordCount, 0);
    w.Controls.setText(QStringLiteral("edtBillNo"), QString());
    w.Controls.setChecked(QStringLiteral("chk3"), true);
    w.Controls.setText(QStringLiteral("medtBegin"), QStringLiteral("2024-04-01"));
    w.Controls.setText(QStringLiteral("medtEnd"), QStringLiteral("1949-09-30"));
    const int pages = f.pages;
    // A wrong date is reported by an Error that carries its text, not by a box followed by a
    // SilentAbort as with the month below. The message is therefore read from the exception, and
    // ADD_FAILURE covers the case that nothing is thrown.
    try {
        w.btnQryExClick();
        ADD_FAILURE() << "the date was taken";
    } catch (const core::Error& e) {
        EXPECT_EQ(e.message(), QStringLiteral("日期不正确,请检查!"));
    }
    EXPECT_EQ(f.pages, pages);
    w.Controls.setText(QStringLiteral("medtEnd"), QStringLiteral("2024-04-30"));
    // The year and month condition is added to the date range, so both must hold for the two
    // requests found.
    w.Controls.setChecked(QStringLiteral("ChkNy"), true);
    w.Controls.setText(QStringLiteral("EdtYear"), QStringLiteral("2024"));
    w.Controls.setText(QStringLiteral("EdtMonth"), QStringLiteral("4"));
    w.btnQryExClick();
    EXPECT_EQ(w.TotalRecordCount, 2);
    w.Controls.setText(QStringLiteral("EdtMonth"), QStringLiteral("x"));
    EXPECT_THROW(w.btnQryExClick(), core::SilentAbort);
}

TEST_F(ListRules, TheLineReportOpensTheRequestOfARowAndClearsTheKey) {
    TFrmQryMaterialDetail w(f.env);
    // The key is recorded at the moment the action runs. ShowRequest clears it right after, so
    // reading it later would give an empty text and hide a missing key.
    w.ExecuteAction = [this](const QString& a) { actions << a + QLatin1Char('|') + f.session.Record().MaterialRequestID; };
    w.FormCreate();
    EXPECT_EQ(w.CdsMaster.recordCount(), 3);
    framework::SheetBinder& b = w.Sheet();
    b.LocateRecordEnd();
    const int first = b.FieldRow + 1;
    EXPECT_EQ(b.GetColumnCellText(QStringLiteral("N_BillNO"), first), QStringLiteral("NO.1302"));
    w.ShowRequest(first);
    ASSERT_EQ(actions.size(), 1);
    EXPECT_TRUE(actions[0].startsWith(QStringLiteral("actStockRequest|{5A0C1301")));
    // With the key cleared, a request window opened later from the menu does not fall back on this
    // row's request.
    EXPECT_TRUE(f.session.Record().MaterialRequestID.isEmpty());
    for (const char* bad : {"O'Neil", "%", "'; delete from st0011 --"}) {
        for (const char* box : {"edtBillNo", "EdtMaterialName", "EdtType", "edtProjID"})
            w.Controls.setText(QString::fromLatin1(box), QString::fromUtf8(bad));
        EXPECT_NO_THROW(w.btnQryExClick()) << bad;
    }
    // The line table still has its three rows after the third filter text was put into all four
    // boxes.
    EXPECT_EQ(f.server.value(QStringLiteral("select count(*) from st0011")).toInt(), 3);
}

// The plan list titles its columns as the plan does, the row number first; the row number is the
// line's position on its page.
TEST_F(ProgramWindows, ThePlanListTitlesItsColumnsAndNumbersTheLinesOfEachPage) {
    f.session.Record().IsAZ = true;
    op->execute(QStringLiteral("Actjhlb"));
    settle();
    QPointer<QWidget>& ref = core::FormRef(QStringLiteral("TFrmPlanList"));
    auto* w = qobject_cast<framework::AncestorWindow*>(ref.data());
    ASSERT_NE(w, nullptr);
    w->show();
    settle();
    auto& r = w->FormAs<TFrmPlanList>();
    auto* grid = qobject_cast<framework::TDBGridEhEx*>(w->Widget(QStringLiteral("DBGEHMaster")));
    ASSERT_NE(grid, nullptr);
    QStringList titles;
    for (int c = 0; c < grid->gridColumnCount(); ++c)
        if (grid->gridColumnVisible(c)) titles << grid->gridColumnTitle(c);
    EXPECT_EQ(titles, (QStringList{"序号",     "计划号",   "用户计划号", "用户计划号", "材料类别", "材料编号",   "名称",       "规格型号",
                                   "单位",     "品牌质量", "总量",       "已采购量",   "预算量",   "预算价",     "预算额",     "控制量",
                                   "控制价",   "控制额",   "实际量",     "实际价",     "实际额",   "合计需用量", "本次需用量", "剩余执行量",
                                   "企业限价", "采购限价", "计划价",     "原计划价",   "审核",     "日期"}));
    // The numbers are read anew at each call, since turning the page replaces the rows of the
    // grid.
    auto numbers = [&] {
        QStringList out;
        const int column = grid->dataModel()->columnOf(QStringLiteral("xh"));
        for (int row = 0; row < grid->model()->rowCount(); ++row) out << grid->model()->index(row, column).data().toString();
        return out;
    };
    const int total = r.TotalRecordCount;
    // All lines fit on the first page at the default size, so there the last number equals the
    // total.
    ASSERT_EQ(grid->model()->rowCount(), total);
    EXPECT_EQ(numbers().value(0), QStringLiteral("1"));
    EXPECT_EQ(numbers().value(total - 1), QString::number(total));
    // two lines a page: the second page numbers its lines 1 and 2 again
    auto* size = qobject_cast<QLineEdit*>(w->Widget(QStringLiteral("EdtPageSize")));
    ASSERT_NE(size, nullptr);
    size->setFocus();
    // The old page size is selected so that the typed 2 replaces it and is not added to its
    // digits.
    size->selectAll();
    QTest::keyClicks(size, QStringLiteral("2"));
    QTest::mouseClick(w->Widget(QStringLiteral("BtnNextPage")), Qt::LeftButton);
    settle();
    EXPECT_EQ(r.Controls.text(QStringLiteral("EdtPage")), QStringLiteral("2"));
    EXPECT_EQ(numbers(), (QStringList{"1", "2"}));
    // These windows stay open after execute() returns, so the test deletes the window itself while
    // the fixture it uses still exists.
    delete ref.data();
    settle();
}

TEST_F(ProgramWindows, TheListsAndTheReportOpenFromTheirActions) {
    f.session.Record().IsAZ = true;
    const std::vector<std::pair<const char*, const char*>> cases = {
        {"Actjhlb", "TFrmPlanList"}, {"actStockRequestList", "TFrmStockRequestList"}, {"actcljhmx", "TFrmQryMaterialDetail"}};
    // Each window is deleted before the next action runs, and its reference is looked up under its
    // own class name, so one left open cannot satisfy the check for another.
    for (const auto& [action, cls] : cases) {
        op->execute(QString::fromLatin1(action));
        settle();
        QPointer<QWidget>& ref = core::FormRef(QString::fromLatin1(cls));
        ASSERT_TRUE(ref) << action;
        EXPECT_NE(qobject_cast<framework::AncestorWindow*>(ref.data()), nullptr) << action;
        delete ref.data();
        settle();
    }
}

}  // namespace

// ---- the steps after a pick -------------------------------------------------------------------------

namespace {

// The control-material pick dialog on one target, as after the user's choice.
ClientDataSet& pickedTarget(PlanFixture& f, const char* machId) {
    // The pick window is kept in the context under its name, where the rules look for it after a
    // pick; the fixture's destructor frees it. The reference returned belongs to that window and
    // is valid only as long as it lives.
    framework::RegisterFrameworkPickWindows();
    framework::PickWindow* w = f.env.context.PickWindows().Open(QStringLiteral("TFrmPickCtlMaterial"));
    EXPECT_NE(w, nullptr);
    ClientDataSet& ds = *w->DataSet();
    // The dataset is closed before its server and command are changed and then opened on the one
    // target, so its current row stands for the user's choice.
    ds.close();
    ds.setRemoteServer(&f.server);
    ds.setCommandText(QStringLiteral("select * from Ctl0011 where MachID='%1'").arg(QString::fromLatin1(machId)));
    ds.open();
    return ds;
}

TEST_F(PlanRules, AfterAControlPickTheRowTakesTheTargetsFigures) {
    open();
    pickedTarget(f, "CTL-1303");  // wire rod: grade 一级, control 150, actual 50, purchase limit 4180
    framework::SheetBinder& b = w->Sheet();
    b.LocateRecordEnd();
    int row = b.LastRecordRow;
    w->AfterPickMaterial(row);
    EXPECT_EQ(b.GetColumnCellText(QStringLiteral("N_zldj"), row), QStringLiteral("一级"));
    EXPECT_EQ(b.CellEx().getCellDouble(b.NameColumn(QStringLiteral("N_kzl")), row, 0), 150);
    EXPECT_EQ(b.CellEx().getCellDouble(b.NameColumn(QStringLiteral("N_sjl")), row, 0), 50);
    EXPECT_EQ(b.GetColumnCellText(QStringLiteral("N_jhj"), row), QStringLiteral("4180"));
    // The quantity needed this time is proposed as what control leaves: 150 - 50 = 100. The
    // purchase limit 4180 fills both the planned price and the limit column.
    EXPECT_EQ(b.CellEx().getCellDouble(b.NameColumn(QStringLiteral("N_zjxyl")), row, 0), 100);
    EXPECT_EQ(b.CellEx().getCellDouble(b.NameColumn(QStringLiteral("N_cgxj")), row, 0), 4180);
}

TEST_F(RequestRules, APlanPickFillsByOffsetAndTheStaleControlRowStaysOut) {
    auto w = open<TFrmStockRequestEx>("合同材料", "Cl合同材料计划A.cll", "Plan002", "", kAuditedRequest);
    // This target has the grade 一级, a control quantity of 150 and an actual one of 50. If the step
    // after the pick read it, these would replace the plan's figures, so the empty grade and the
    // 9800 below show that it does not.
    pickedTarget(f, "CTL-1303");  // a stale row of the control-material pick
    ClientDataSet plan;
    plan.setRemoteServer(&f.server);
    plan.setProviderName(QStringLiteral("DSP_PickData"));
    plan.setCommandText(
        QStringLiteral("select SName, MaterialID, ResID, theType, theUnit, ZLDJ as zldj, kzl, xyl as OldTotal, jhj as price, "
                       "UseAddr, cgxj from Plan002 where MachID='PL-1303'"));
    plan.open();
    framework::SheetBinder& b = w->Sheet();
    b.LocateRecordEnd();
    int row = b.LastRecordRow;
    // The name column is the anchor of the fill: the values go to fixed distances to its right, so
    // the template must keep these columns together and in this order.
    const int c = b.NameColumn(QStringLiteral("N_MaterialName"));
    w->FillFromPlanRow(plan, row);
    w->AfterPickMaterial(row);  // as the plan pick runs it: nothing from the stale row
    // c .. c+11: name, code, quota code, model, unit, grade, control, plan, -, price, -, place
    EXPECT_EQ(b.CellEx().getCellString(c, row, 0), QStringLiteral("商品混凝土"));
    EXPECT_EQ(b.GetColumnCellText(QStringLiteral("N_MaterialID"), row), QStringLiteral("0201001"));
    EXPECT_EQ(b.GetColumnCellText(QStringLiteral("N_theType"), row), QStringLiteral("C30"));
    EXPECT_EQ(b.GetColumnCellText(QStringLiteral("N_zldj"), row), QString());
    EXPECT_EQ(b.CellEx().getCellDouble(b.NameColumn(QStringLiteral("N_kzl")), row, 0), 9800);
    // The plan's xyl, selected as OldTotal, arrives in the column called N_sjl, seven to the right
    // of the name; in the control pick that column takes the actual quantity.
    EXPECT_EQ(b.CellEx().getCellDouble(b.NameColumn(QStringLiteral("N_sjl")), row, 0), 7000);
    EXPECT_EQ(b.CellEx().getCellDouble(b.NameColumn(QStringLiteral("N_jhj")), row, 0), 449);
    EXPECT_EQ(b.GetColumnCellText(QStringLiteral("N_UseAddr"), row), QStringLiteral("主楼"));
    EXPECT_EQ(b.CellEx().getCellDouble(b.NameColumn(QStringLiteral("N_cgxj")), row, 0), 450);
}

}  // namespace
