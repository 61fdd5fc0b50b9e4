// The ancestor window's rules without a display: rights by project, user and layout; the refusals of
// the dataset events; stamping; audit and re-audit level by level; the accounting month; the save,
// refresh and close rules; the helpers module windows call.
#include "ancestor_support.h"
#include "veltrane/framework/ancestors/ancestor.h"
#include "veltrane/os/gbk.h"

#include <gtest/gtest.h>

using namespace veltrane;
using namespace veltrane::framework;
using namespace veltrane::framework::test;
using dataset::DataType;
using dataset::FieldDef;

namespace {

// Builds one field definition for the local tables of this file. Size matters for strings and
// stays 0 for the other types.
FieldDef def(const char* name, DataType type, int size = 0) {
    FieldDef d;
    d.name = QString::fromLatin1(name);
    d.type = type;
    d.size = size;
    return d;
}

// One table with the fields the rules look up by name: keys, company and project, accounting date
// and month, operator, assessor, audit mark and level. Tests about a field that is absent build
// their own smaller table.
std::vector<FieldDef> recordFields() {
    return {def("PKID", DataType::String, 60),        def("MachID", DataType::String, 100),     def("ComID", DataType::String, 20),
            def("ProjID", DataType::String, 30),      def("GProjID", DataType::String, 30),     def("BillNO", DataType::String, 40),
            def("JSDate", DataType::DateTime),        def("JSYear", DataType::Integer),         def("JSMonth", DataType::Integer),
            def("OperaterID", DataType::String, 100), def("AssessorID", DataType::String, 100), def("AuditingTime", DataType::DateTime),
            def("IsAudi", DataType::Boolean),         def("AudiFlag", DataType::Integer),       def("UpdateTime", DataType::DateTime),
            def("SName", DataType::String, 60)};
}

// A module window over a local dataset.
struct Form : TFrmAncestor {
    // Rows in memory only: no server or provider is attached, so the rules are tried without a
    // round trip.
    ClientDataSet ds;
    // DSMaster is set here, before a test calls FormCreate, so that afterwards the dataset's own
    // edit, append and delete run into the form's refusals.
    explicit Form(const AncestorEnvironment& env) : TFrmAncestor(env) {
        DSMaster = &ds;
        ds.setFieldDefs(recordFields());
        ds.createDataSet();
        KeyFieldName = QStringLiteral("PKID");
    }
    // Puts a stored record in place. It appends through the dataset, so it must run while the form
    // still allows adding; tests that withdraw CanAdd do so after their calls.
    void add(std::vector<std::pair<const char*, QVariant>> values) {
        ds.append();
        for (auto& [n, v] : values) ds.fieldByName(QString::fromLatin1(n)).setValue(v);
        ds.post();
        // Without the merge the row would count as a pending insert and not as one read from the
        // server.
        ds.mergeChangeLog();
    }
    dataset::Field& f(const char* name) { return ds.fieldByName(QString::fromLatin1(name)); }
};

// Runs an operation that may be refused: the refusal's box text, or "" when it went through.
template <typename F>
QString refusal(AncestorFixture& fx, F&& op) {
    // Boxes from earlier steps are dropped, so the text found below belongs to this operation.
    fx.boxes.shown.clear();
    bool aborted = false;
    try {
        op();
    } catch (const core::SilentAbort&) {
        // Only the silent abort, the way a rule stops an operation, is caught. Another exception
        // leaves this helper and fails the test.
        aborted = true;
    }
    // the last warning (questions are not refusals)
    for (auto it = fx.boxes.shown.rbegin(); it != fx.boxes.shown.rend(); ++it)
        if (it->buttons == core::BoxButtons::Ok) return it->text;
    // An abort without an Ok box, such as a question answered with No, gives "<silent>" so that it
    // differs from "", which means the operation went through.
    return aborted ? QStringLiteral("<silent>") : QString();
}

}  // namespace

// ================================================================================================
// rights

struct RightsCase {
    // Becomes part of the test's name, which gtest limits to letters, digits and underscores and
    // wants unique within the suite.
    const char* name;
    // Serves both as window title and as the key under which the rights are looked up. 建设项目 is the
    // one title in the table that keeps its rights in a closed project.
    const char* caption;
    bool closedProject;
    bool admin;
    bool grantAll;     // else: print and export only
    bool reAudiShown;  // BtnReAudi visible in the descendant's layout
    bool audiEnabled;  // btnAudi enabled in the layout
    bool add, edit, del, audit, reAudit, save;
    // Checked apart from the flags because the two can differ: in AdminInClosedProject CanAdd and
    // CanSave are false while both buttons stay enabled.
    bool insertButton, applyButton;
    bool asked;  // the rights were looked up
};

class Rights : public ::testing::TestWithParam<RightsCase> {};

TEST_P(Rights, FollowProjectUserAndLayout) {
    const RightsCase& c = GetParam();
    AncestorFixture fx;
    core::TUserRights granted;
    // The 2 passed here is expected back in MulAudi at the end of the test.
    if (c.grantAll) granted = AncestorFixture::allRights(2);
    else granted.CanPrint = granted.CanExport = granted.CanSee = true;
    // The administrator is the fixture's starting user, so no log-in is needed. The rights set
    // here must not matter: AdminSkipsTheLookUp grants print and export only and still expects
    // every flag to be true.
    if (c.admin) fx.rights = granted;
    else fx.logInAs(QStringLiteral("lisi"), QStringLiteral("李四"), granted);
    fx.session.Update([&](core::TGVar& s) { s.IsLock = c.closedProject; });
    // The caption travels through the run variables as GBK bytes and has to be there before
    // FormCreate, after which it is compared with the form's Caption.
    core::RunVars().CaptionName = os::toGbk(QString::fromUtf8(c.caption));
    Form form(fx.env);
    // The layout is arranged before FormCreate because the rights are combined with it there: a
    // hidden BtnReAudi costs CanReAudit, a disabled btnAudi costs CanAudit.
    form.Controls.setVisible(QStringLiteral("BtnReAudi"), c.reAudiShown);
    form.Controls.setEnabled(QStringLiteral("btnAudi"), c.audiEnabled);
    form.FormCreate();
    EXPECT_EQ(form.Caption, QString::fromUtf8(c.caption));
    EXPECT_EQ(form.CanAdd, c.add);
    EXPECT_EQ(form.CanEdit, c.edit);
    EXPECT_EQ(form.CanDel, c.del);
    EXPECT_EQ(form.CanAudit, c.audit);
    EXPECT_EQ(form.CanReAudit, c.reAudit);
    EXPECT_EQ(form.CanSave, c.save);
    EXPECT_EQ(form.Controls.enabled(QStringLiteral("BtnInsert")), c.insertButton);
    EXPECT_EQ(form.Controls.enabled(QStringLiteral("BtnApply")), c.applyButton);
    EXPECT_EQ(form.Controls.enabled(QStringLiteral("mnuApply")), c.applyButton);
    EXPECT_EQ(!fx.rightsKeys.isEmpty(), c.asked);
    // The key is read only when a look-up is expected; front() on an empty list would be invalid.
    if (c.asked) {
        EXPECT_EQ(fx.rightsKeys.front(), QString::fromUtf8(c.caption));
    }
    // The number of audit levels comes with the answer to the look-up. It is checked only where
    // full rights were granted and the project is open.
    if (c.asked && c.grantAll && !c.closedProject) {
        EXPECT_EQ(form.MulAudi, 2);
    }
}

// The last two cases each differ from UserWithEveryRight in one layout flag and in one result.
// Hiding the re-audit button turns only reaud to false, and disabling the audit button turns only
// audit to false.
INSTANTIATE_TEST_SUITE_P(Ancestor, Rights,
                         ::testing::Values(
                             //            name                       caption      closed admin  all   reAud audEn  add    edit   del audit
                             //            reaud  save   ins    apply  asked
                             RightsCase{"UserWithEveryRight", "示例单据", false, false, true, true, true, true, true, true, true, true,
                                        true, true, true, true},
                             RightsCase{"ClosedProjectWithholdsAll", "示例单据", true, false, true, true, true, false, false, false, false,
                                        false, false, false, false, false},
                             RightsCase{"ClosedProjectKeepsProjectWindow", "建设项目", true, false, true, true, true, true, true, true,
                                        true, true, true, true, true, true},
                             RightsCase{"AdminInClosedProject", "示例单据", true, true, true, true, true, false, false, false, false, false,
                                        false, true, true, false},
                             RightsCase{"AdminSkipsTheLookUp", "示例单据", false, true, false, false, true, true, true, true, true, true,
                                        true, true, true, false},
                             RightsCase{"PrintAndExportOnlyNoSave", "示例单据", false, false, false, true, true, false, false, false, false,
                                        false, false, false, false, true},
                             RightsCase{"HiddenReAuditButton", "示例单据", false, false, true, false, true, true, true, true, true, false,
                                        true, true, true, true},
                             RightsCase{"DisabledAuditButton", "示例单据", false, false, true, true, false, true, true, true, false, true,
                                        true, true, true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// ================================================================================================
// refusals of the dataset events

struct EditCase {
    const char* name;
    // The first four and the audit mark make up the rule's input; reAudiShown counts too, because
    // the right to re-audit opens an audited record only together with its button.
    bool canEdit, flow, canAudit, canReAudit, reAudiShown, hasIsAudi, audited;
    const char* refusal;  // "" when the edit goes through
};

class EditRefusal : public ::testing::TestWithParam<EditCase> {};

// An audited record can be edited in two situations of this table: workflow is on and the user may
// audit, or the user may re-audit and BtnReAudi is visible. A missing edit right refuses before
// the mark matters.
TEST_P(EditRefusal, AuditedRecordsStayReadOnlyExceptWhereAllowed) {
    const EditCase& c = GetParam();
    AncestorFixture fx;
    fx.session.Update([&](core::TGVar& s) { s.IsFlow = c.flow; });
    Form form(fx.env);
    form.FormCreate();
    // The flags are overwritten after FormCreate, which works them out from the rights and would
    // replace values set earlier.
    form.CanEdit = c.canEdit;
    form.CanAudit = c.canAudit;
    form.CanReAudit = c.canReAudit;
    form.Controls.setVisible(QStringLiteral("BtnReAudi"), c.reAudiShown);
    form.add({{"PKID", "K1"}, {"SName", "甲"}, {"IsAudi", c.audited}});
    if (!c.hasIsAudi) form.f("IsAudi").clear();
    // the wired BeforeEdit refuses through the dataset's own edit
    const QString got = refusal(fx, [&] {
        if (!c.hasIsAudi) {
            form.DataSetBeforeEdit(form.ds);  // a dataset without the field: the rule alone
            return;
        }
        // A refused edit throws here, so the two lines after it are skipped and the name stays as
        // it was stored.
        form.ds.edit();
        form.f("SName").setAsString(QStringLiteral("乙"));
        form.ds.post();
    });
    EXPECT_EQ(got, QString::fromUtf8(c.refusal));
    // Checks the record as well as the box: 乙 only when the edit went through, 甲 when it was
    // refused.
    EXPECT_EQ(form.f("SName").asString(), got.isEmpty() ? QStringLiteral("乙") : QStringLiteral("甲"));
}

// The pairs show which half of a condition counts. With workflow on, taking away the audit right
// brings the refusal back, and with the re-audit right kept, hiding the button does the same.
INSTANTIATE_TEST_SUITE_P(
    Ancestor, EditRefusal,
    ::testing::Values(
        EditCase{"NoEditRight", false, false, true, true, true, true, false, "警告：您没有编辑数据的权限！"},
        EditCase{"AuditedRecord", true, false, true, false, false, true, true, "错误：数据已经审核,不允许修改!"},
        EditCase{"AuditedWithWorkflowAndAuditRight", true, true, true, false, false, true, true, ""},
        EditCase{"AuditedWithWorkflowNoAuditRights", true, true, false, false, false, true, true, "错误：数据已经审核,不允许修改!"},
        EditCase{"AuditedWithReAuditButtonShown", true, false, false, true, true, true, true, ""},
        EditCase{"AuditedReAuditRightButtonHidden", true, false, false, true, false, true, true, "错误：数据已经审核,不允许修改!"},
        EditCase{"NotAudited", true, false, false, false, false, true, false, ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(AncestorRefusals, DatasetWithoutAuditFieldIsEditable) {
    AncestorFixture fx;
    // The plain ancestor is used with a one-field table, because Form's table has an IsAudi field.
    TFrmAncestor form(fx.env);
    ClientDataSet ds;
    ds.setFieldDefs({def("PKID", DataType::String, 10)});
    ds.createDataSet();
    form.DSMaster = &ds;
    form.FormCreate();
    // With the re-audit way closed, what lets the edit pass is that there is no audit mark to
    // find.
    form.CanReAudit = false;
    EXPECT_EQ(refusal(fx, [&] { form.DataSetBeforeEdit(ds); }), QString());
}

// Each refusal is provoked by one cause at a time, and at the end both records must still be
// there.
TEST(AncestorRefusals, InsertAndDeleteRefusalsKeepTheDataset) {
    AncestorFixture fx;
    Form form(fx.env);
    form.FormCreate();
    form.add({{"PKID", "K1"}, {"IsAudi", true}});
    form.add({{"PKID", "K2"}, {"IsAudi", false}});
    form.CanAdd = false;
    EXPECT_EQ(refusal(fx, [&] { form.ds.append(); }), QStringLiteral("警告：您没有增加数据的权限！"));
    // The refusal comes before the dataset changes state, so no half-opened insert is left behind.
    EXPECT_EQ(form.ds.state(), dataset::DataSetState::Browse);
    form.ds.first();
    // The cursor is on K1, which is audited, and the delete right has not been withdrawn yet, so
    // the mark alone causes this refusal.
    EXPECT_EQ(refusal(fx, [&] { form.ds.deleteRecord(); }), QStringLiteral("错误：数据已经审核,不允许删除!"));
    form.CanDel = false;
    // K2 is not audited, so here the missing right is the only reason to refuse.
    form.ds.last();
    EXPECT_EQ(refusal(fx, [&] { form.ds.deleteRecord(); }), QStringLiteral("警告：您没有删除数据的权限！"));
    EXPECT_EQ(form.ds.recordCount(), 2);
    EXPECT_EQ(fx.boxes.last().title, QStringLiteral("提示"));
    EXPECT_EQ(fx.boxes.last().icon, core::BoxIcon::Warning);
}

// ================================================================================================
// stamping

struct StampCase {
    const char* name;
    const char* user;
    // Several users share the field, joined by a slash, as in zhang/li.
    const char* operater;
    bool audited;
    // Above 1 the object is audited in levels, and stamping then leaves the assessor field as it
    // is.
    int mulAudi;
    const char* assessor;
    const char* expectOperater;
    const char* expectAssessor;
};

class Stamping : public ::testing::TestWithParam<StampCase> {};

// The user is written into one of two lists depending on the mark: the operators while the record
// is open, the assessors once it is audited. The time stamp is set in both situations.
TEST_P(Stamping, OperatorAndAssessor) {
    const StampCase& c = GetParam();
    AncestorFixture fx;
    // The stamp takes its name from the session, so each case changes the logged-in user there.
    fx.session.Update([&](core::TGVar& s) { s.UserName = QString::fromUtf8(c.user); });
    Form form(fx.env);
    form.Controls.setVisible(QStringLiteral("BtnReAudi"), true);  // an audited record stays editable
    form.FormCreate();
    // Set after FormCreate, since that step can fill MulAudi from the rights.
    form.MulAudi = c.mulAudi;
    form.add({{"PKID", "K1"},
              {"MachID", "M"},
              {"OperaterID", QString::fromUtf8(c.operater)},
              {"IsAudi", c.audited},
              {"AssessorID", QString::fromUtf8(c.assessor)}});
    form.ds.edit();
    form.f("SName").setAsString(QStringLiteral("改过"));  // a real change is stamped
    form.StampRecord(form.ds);
    EXPECT_EQ(form.f("OperaterID").asString(), QString::fromUtf8(c.expectOperater));
    EXPECT_EQ(form.f("AssessorID").asString(), QString::fromUtf8(c.expectAssessor));
    // The form takes its time from the fixture's clock, which makes an exact comparison possible.
    EXPECT_EQ(form.f("UpdateTime").asDateTime(), fx.now);
}

// wang saving a record of zhang/li gives zhang/li/wang, while li is already listed and adds
// nothing. On an audited record of zhang with assessor li, wang goes to the other list and gives
// li/wang.
INSTANTIATE_TEST_SUITE_P(Ancestor, Stamping,
                         ::testing::Values(StampCase{"EmptyOperatorTakesTheUser", "wang", "", false, 0, "", "wang", ""},
                                           StampCase{"UserAlreadyListed", "li", "zhang/li", false, 0, "", "zhang/li", ""},
                                           StampCase{"AnotherUserAppended", "wang", "zhang/li", false, 0, "", "zhang/li/wang", ""},
                                           StampCase{"AuditedRecordKeepsOperators", "wang", "zhang/li", true, 0, "", "zhang/li", "wang"},
                                           StampCase{"AssessorAppended", "wang", "zhang", true, 0, "li", "zhang", "li/wang"},
                                           StampCase{"MultiLevelObjectLeavesAssessor", "wang", "zhang", true, 2, "", "zhang", ""}),
                         [](const auto& info) { return std::string(info.param.name); });

// A stored record posted as it was stored (a bill opened and saved untouched) keeps its operator,
// assessor, time stamp, project prefix, store and month: nothing is written for it.
TEST(AncestorStamping, RecordPostedUnchangedIsNotStamped) {
    AncestorFixture fx;
    fx.session.Update([&](core::TGVar& s) {
        s.UserName = QStringLiteral("wang");
        // Together with the stored values below this sets a trap: the 30th of March falls into
        // month 4 in a period from the 26th to the 25th, yet the record says 3. If a rule ran on
        // the untouched record, the month would change.
        s.ACBegin = 26;
        s.ACEnd = 25;
    });
    Form form(fx.env);
    form.Controls.setVisible(QStringLiteral("BtnReAudi"), true);
    form.FormCreate();
    const QDateTime stored(QDate(2024, 3, 1), QTime(8, 0));
    form.add({{"PKID", "K1"},
              {"MachID", "M"},
              {"ComID", "01"},
              {"ProjID", "01002G"},
              {"GProjID", "01002G"},
              {"JSDate", QDateTime(QDate(2024, 3, 30), QTime(9, 0))},
              {"JSYear", 2024},
              {"JSMonth", 3},
              {"OperaterID", "zhang"},
              {"IsAudi", true},
              {"UpdateTime", stored}});
    // every field read back with the value it holds
    form.ds.edit();
    // Every field is assigned, but with the value it already has. The rules must therefore compare
    // values and not take an assignment for a change.
    for (const QString& name : form.ds.dataFieldNames()) {
        Field& field = form.ds.fieldByName(name);
        field.setValue(field.value());
    }
    // These three calls are repeated below after a real change, so the only difference between the
    // two rounds is the new name.
    form.FillComProjFields(form.ds);
    form.SetAccountingMonth(form.ds);
    form.StampRecord(form.ds);
    EXPECT_EQ(form.f("OperaterID").asString(), QStringLiteral("zhang"));
    // Null and not merely empty: nothing at all was written, although the record is audited and
    // has no assessor yet.
    EXPECT_TRUE(form.f("AssessorID").isNull());
    EXPECT_TRUE(form.f("AuditingTime").isNull());
    EXPECT_EQ(form.f("UpdateTime").asDateTime(), stored);
    EXPECT_EQ(form.f("GProjID").asString(), QStringLiteral("01002G"));
    EXPECT_EQ(form.f("JSMonth").asInteger(), 3);
    // the same record with one field changed is stamped as the rules say
    form.f("SName").setAsString(QStringLiteral("改过"));
    // One changed field is enough for all three rules: the project prefix goes from 01002G to the
    // session's 01001G, the month from 3 to 4, and the assessor and both times are filled.
    form.FillComProjFields(form.ds);
    form.SetAccountingMonth(form.ds);
    form.StampRecord(form.ds);
    EXPECT_EQ(form.f("OperaterID").asString(), QStringLiteral("zhang"));  // audited: the operators stay
    EXPECT_EQ(form.f("AssessorID").asString(), QStringLiteral("wang"));
    EXPECT_EQ(form.f("AuditingTime").asDateTime(), fx.now);
    EXPECT_EQ(form.f("UpdateTime").asDateTime(), fx.now);
    EXPECT_EQ(form.f("GProjID").asString(), QStringLiteral("01001G"));
    EXPECT_EQ(form.f("JSMonth").asInteger(), 4);  // the 30th lies in the next accounting month
}

// A record that has no keys gets both from stamping, each made of a number, $@ and a new
// identifier. The identifiers end in 1 and 2, which shows that MachID is made before PKID.
TEST(AncestorStamping, KeysOfNewRecordsAndTheAuditTime) {
    AncestorFixture fx;
    Form form(fx.env);
    form.FormCreate();
    form.ds.append();
    form.f("IsAudi").setAsBoolean(true);
    form.StampRecord(form.ds);
    // an insert into an empty dataset: record count 0 + 1; a record being inserted is number -1
    EXPECT_EQ(form.f("MachID").asString(), QStringLiteral("1$@{00000000-0000-0000-0000-000000000001}"));
    EXPECT_EQ(form.f("PKID").asString(), QStringLiteral("1$@{00000000-0000-0000-0000-000000000002}"));
    // The new record is already marked as audited, so the fixture's user is entered as assessor at
    // once.
    EXPECT_EQ(form.f("AssessorID").asString(), QStringLiteral("系统管理员"));
    EXPECT_EQ(form.f("AuditingTime").asDateTime(), fx.now);
    // The record has to be posted before the next append so that it is counted in the number of
    // the second key.
    form.ds.post();
    form.ds.append();
    form.StampRecord(form.ds);
    // The two numbers come from different sources: MachID counts the one stored record plus 1 and
    // gives 2, while PKID starts with 1 again.
    EXPECT_TRUE(form.f("MachID").asString().startsWith(QStringLiteral("2$@")));
    EXPECT_TRUE(form.f("PKID").asString().startsWith(QStringLiteral("1$@")));
}

TEST(AncestorStamping, EmptyContractNumberClearsTheContract) {
    AncestorFixture fx;
    // StampRecord works on the dataset passed to it, so the form needs neither a master dataset
    // nor FormCreate here.
    TFrmAncestor form(fx.env);
    ClientDataSet ds;
    ds.setFieldDefs(
        {def("UpdateTime", DataType::DateTime), def("ContractNO", DataType::String, 20), def("ContractID", DataType::String, 20)});
    ds.createDataSet();
    ds.append();
    ds.fieldByName(QStringLiteral("ContractID")).setAsString(QStringLiteral("HT1"));
    form.StampRecord(ds);
    // ContractNO was not filled in, so the identifier HT1 that belonged to it is removed as well.
    EXPECT_EQ(ds.fieldByName(QStringLiteral("ContractID")).asString(), QString());
    // UpdateTime must exist
    ClientDataSet bare;
    bare.setFieldDefs({def("SName", DataType::String, 10)});
    bare.createDataSet();
    bare.append();
    // The first dataset had no key, operator or audit fields and was stamped all the same;
    // UpdateTime is the one field shown here that stamping can't do without.
    EXPECT_ANY_THROW(form.StampRecord(bare));
}

// ================================================================================================
// accounting month and period

struct MonthCase {
    // Days of the month on which the accounting period begins and ends. When begin is greater than
    // end, the period starts in the previous calendar month.
    int acBegin, acEnd;
    QDate date;
    int year, month;  // 0: left as it was
};

class AccountingMonth : public ::testing::TestWithParam<MonthCase> {};

// Tries the rule directly on a record being inserted; FormCreate isn't needed for that.
TEST_P(AccountingMonth, AcrossTheMonthEnd) {
    const MonthCase& c = GetParam();
    AncestorFixture fx;
    fx.session.Update([&](core::TGVar& s) {
        s.ACBegin = c.acBegin;
        s.ACEnd = c.acEnd;
    });
    Form form(fx.env);
    form.ds.append();
    form.f("JSDate").setAsDateTime(QDateTime(c.date, QTime(9, 0)));
    // Year and month start at 1 as a marker. A case that gives 0 expects to find that 1 again, so
    // a date left alone can be told from one that was placed.
    form.f("JSYear").setAsInteger(1);
    form.f("JSMonth").setAsInteger(1);
    form.SetAccountingMonth(form.ds);
    // The date is added to the message because these cases have no names of their own.
    EXPECT_EQ(form.f("JSYear").asInteger(), c.year ? c.year : 1) << c.date.toString(Qt::ISODate).toStdString();
    EXPECT_EQ(form.f("JSMonth").asInteger(), c.month ? c.month : 1) << c.date.toString(Qt::ISODate).toStdString();
}

// With 26 and 25, a day from the 26th on goes to the next month and a day up to the 25th stays in
// its own. With 10 and 20 the period lies in one month: the 25th still gets May although it is
// past the end, while the 5th, before the begin, is left alone.
INSTANTIATE_TEST_SUITE_P(Ancestor, AccountingMonth,
                         ::testing::Values(MonthCase{26, 25, QDate(2019, 12, 27), 2020, 1},   // past the end: next month, next year
                                           MonthCase{26, 25, QDate(2019, 12, 25), 2019, 12},  // the period's last day
                                           MonthCase{26, 25, QDate(2019, 12, 26), 2020, 1},   // the period's first day
                                           MonthCase{26, 25, QDate(2019, 1, 31), 2019, 2}, MonthCase{26, 25, QDate(2019, 3, 1), 2019, 3},
                                           MonthCase{26, 20, QDate(2019, 3, 22), 0, 0},    // between end and begin: kept
                                           MonthCase{1, 31, QDate(2019, 5, 15), 2019, 5},  // within one calendar month
                                           MonthCase{10, 20, QDate(2019, 5, 5), 0, 0}, MonthCase{10, 20, QDate(2019, 5, 25), 2019, 5}));

TEST(AncestorPeriod, BusinessDateOutsideTheAccountingPeriodIsRefused) {
    AncestorFixture fx;
    Form form(fx.env);
    form.ds.append();
    // The period is worked out from these two fields. JSDate stays empty, and the date to check is
    // passed as an argument.
    form.f("JSYear").setAsInteger(2020);
    form.f("JSMonth").setAsInteger(1);
    // period of 2020/1: 2019-12-26 .. 2020-01-25
    EXPECT_EQ(refusal(fx, [&] { form.CheckAccountingPeriod(form.ds, QDate(2019, 12, 26)); }), QString());
    // The last day still belongs to the period, as the first one did above.
    EXPECT_EQ(refusal(fx, [&] { form.CheckAccountingPeriod(form.ds, QDate(2020, 1, 25)); }), QString());
    // One day too late. The message names the days 26 and 25, which come from the fixture's
    // session, since this test sets none.
    EXPECT_EQ(refusal(fx, [&] { form.CheckAccountingPeriod(form.ds, QDate(2020, 1, 26)); }),
              QStringLiteral("系统提示：业务时间和会计期间[每月26到25]不匹配，请检查并且输入！"));
    // One day too early. Only the presence of a refusal is checked, the text being pinned down
    // above.
    EXPECT_FALSE(refusal(fx, [&] { form.CheckAccountingPeriod(form.ds, QDate(2019, 12, 25)); }).isEmpty());
}

// ================================================================================================
// audit and re-audit

struct AuditStep {
    const char* action;   // "audit" (btnAudi), "N2".."N6", "R1" (BtnReAudi), "R2".."R6"
    // The highest level reached so far: 0 before the first audit, 1 after it, and one more for
    // each further level.
    int flag;             // AudiFlag after the step
    // True from the first level on, not only when the last level is done, and false again only
    // when the flag is back at 0.
    bool audited;         // IsAudi after the step
    const char* refusal;  // "" when it went through
};

struct AuditCase {
    const char* name;
    // Number of levels of the object; 0 stands for the plain audit with a single step.
    int mulAudi;
    // Run one after another on the same record, so each step starts from the flag and mark the
    // previous one left.
    std::vector<AuditStep> steps;
};

class AuditLevels : public ::testing::TestWithParam<AuditCase> {};

// Levels go up one at a time and come down from the highest. A step out of turn is refused and
// must leave flag and mark as they were, which is why both are checked after refusals too.
TEST_P(AuditLevels, FollowOneAnotherAndUndoTheHighest) {
    const AuditCase& c = GetParam();
    AncestorFixture fx;
    Form form(fx.env);
    // Needed for the way down: the right to re-audit depends on this button being visible, and so
    // does editing a record already marked.
    form.Controls.setVisible(QStringLiteral("BtnReAudi"), true);
    form.FormCreate();
    form.MulAudi = c.mulAudi;
    form.add({{"PKID", "K1"}, {"IsAudi", false}, {"AudiFlag", 0}, {"OperaterID", "x"}});
    for (const AuditStep& s : c.steps) {
        const QString action = QString::fromLatin1(s.action);
        const QString got = refusal(fx, [&] {
            // The first level has handlers of its own in both directions. The higher ones share a
            // handler that takes the level, so N3 is cut to 3 and passed on, and R3 in the same
            // way.
            if (action == QLatin1String("audit")) form.btnAudiClick();
            else if (action.startsWith(QLatin1Char('N'))) form.NAudi6Click(action.mid(1).toInt());
            else if (action == QLatin1String("R1")) form.BtnReAudiClick();
            else form.NRAudi6Click(action.mid(1).toInt());
            // Closes an edit the click left open, so the next step starts from stored values. When
            // the click is refused, the abort skips this line.
            form.ds.checkBrowseMode();
        });
        EXPECT_EQ(got, QString::fromUtf8(s.refusal)) << s.action;
        EXPECT_EQ(form.f("AudiFlag").asInteger(), s.flag) << s.action;
        EXPECT_EQ(form.f("IsAudi").asBoolean(), s.audited) << s.action;
    }
}

// In ThreeLevelsUpAndDown N3 is refused at flag 1 because level 2 is not done. At flag 3 both R1
// and R2 are refused, and the undoing has to run R3, R2, R1. With a single level a second audit is
// let through without a word.
INSTANTIATE_TEST_SUITE_P(
    Ancestor, AuditLevels,
    ::testing::Values(AuditCase{"SingleLevel", 0, {{"audit", 1, true, ""}, {"audit", 1, true, ""}, {"R1", 0, false, ""}}},
                      AuditCase{"ThreeLevelsUpAndDown",
                                3,
                                {{"audit", 1, true, ""},
                                 {"audit", 1, true, "本级已经审核，无需重审！"},
                                 {"N3", 1, true, "前置审核[二级审核]未完成，不能执行跳级审核！"},
                                 {"N2", 2, true, ""},
                                 {"N2", 2, true, "本级审核完成，无需再审核！"},
                                 {"N3", 3, true, ""},
                                 {"R1", 3, true, "前置反审未完成，不能执行跳级反审核！"},
                                 {"R2", 3, true, "前置反审[三级反审核]未完成，不能执行跳级反审核！"},
                                 {"R3", 2, true, ""},
                                 {"R2", 1, true, ""},
                                 {"R1", 0, false, ""},
                                 {"R2", 0, false, "已完成反审，无需反审核！"}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(AncestorAudit, ProgressTextNamesTheNextStep) {
    AncestorFixture fx;
    Form form(fx.env);
    form.Controls.setVisible(QStringLiteral("BtnReAudi"), true);
    form.FormCreate();
    // Six levels, so that a next step exists after level 2 for the label to name.
    form.MulAudi = 6;
    // Starts at level 1, since level 2 is refused until the first one is done.
    form.add({{"PKID", "K1"}, {"IsAudi", true}, {"AudiFlag", 1}});
    form.NAudi6Click(2);
    // Level 2 has just been finished, and the label names the third. For 6 there is no next level,
    // so the text says that the audit has ended.
    EXPECT_EQ(form.Controls[QStringLiteral("lblFS")].caption, QStringLiteral(" 审核进行到 三级审核 "));
    EXPECT_EQ(TFrmAncestor::AuditProgressText(6), QStringLiteral(" 审核进行到 结束 "));
}

TEST(AncestorAudit, ReAuditAsksAndNeedsTheRight) {
    AncestorFixture fx;
    Form form(fx.env);
    form.Controls.setVisible(QStringLiteral("BtnReAudi"), true);
    form.FormCreate();
    form.add({{"PKID", "K1"}, {"IsAudi", true}, {"AudiFlag", 1}});
    // No at the question aborts without a warning. The helper does not count questions as
    // refusals, so it answers "<silent>".
    fx.boxes.answers = {core::IDNO};
    EXPECT_EQ(refusal(fx, [&] { form.BtnReAudiClick(); }), QStringLiteral("<silent>"));
    EXPECT_EQ(fx.lastText(), QStringLiteral("确定要反审该记录吗？该操作会被记录到操作日志中！"));
    EXPECT_EQ(fx.boxes.last().buttons, core::BoxButtons::YesNo);
    // Answering No has to leave the mark in place, not just close the question.
    EXPECT_TRUE(form.f("IsAudi").asBoolean());
    form.CanReAudit = false;
    // without the right: no question, the refusal says so, and nothing changes
    EXPECT_EQ(refusal(fx, [&] { form.BtnReAudiClick(); }), QStringLiteral("系统提示:没有操作权限！"));
    // The helper cleared the list before the click, so one box means the refusal alone was shown
    // and the question was skipped.
    EXPECT_EQ(fx.boxes.shown.size(), 1u);
    EXPECT_TRUE(form.f("IsAudi").asBoolean());
}

// A window over a table that carries no audit mark (the system objects, ...): 审核 and 反审 have
// nothing to mark; 反审 asks nothing and leaves the record as it is (it failed on the missing field).
TEST(AncestorAudit, ATableWithoutAuditMarksHasNothingToReAudit) {
    AncestorFixture fx;
    // Local to this test: a table with a key and a name but without IsAudi and AudiFlag.
    struct Plain : TFrmAncestor {
        ClientDataSet ds;
        explicit Plain(const AncestorEnvironment& env) : TFrmAncestor(env) {
            DSMaster = &ds;
            ds.setFieldDefs({def("PKID", DataType::String, 60), def("SName", DataType::String, 60)});
            ds.createDataSet();
            KeyFieldName = QStringLiteral("PKID");
        }
    } form(fx.env);
    // The button is made visible so that the click is not stopped earlier for lack of the right,
    // and the absent mark is what decides.
    form.Controls.setVisible(QStringLiteral("BtnReAudi"), true);
    form.FormCreate();
    form.ds.append();
    form.ds.fieldByName(QStringLiteral("PKID")).setAsString(QStringLiteral("K1"));
    form.ds.post();
    // Makes the row a stored one, so the change count of 0 at the end shows that the click wrote
    // nothing.
    form.ds.mergeChangeLog();
    // An empty text means both that no warning appeared and that nothing was aborted.
    EXPECT_EQ(refusal(fx, [&] { form.BtnReAudiClick(); }), QString());
    EXPECT_TRUE(fx.boxes.shown.empty());
    EXPECT_EQ(form.ds.state(), dataset::DataSetState::Browse);
    EXPECT_EQ(form.ds.changeCount(), 0);
}

// ================================================================================================
// save, refresh, close

namespace {
// A form whose dataset lives in the demo database (table Sys007, the dictionary).
struct DictionaryForm : TFrmAncestor {
    ClientDataSet ds;
    // Takes the whole fixture and not just its environment, because the dataset is connected to
    // the fixture's server.
    explicit DictionaryForm(AncestorFixture& fx) : TFrmAncestor(fx.env) {
        DSMaster = &ds;
        // The refresh after a save uses this field to return to the record the user was on.
        KeyFieldName = QStringLiteral("AID");
        ds.setRemoteServer(&fx.server);
        ds.setProviderName(QStringLiteral("DSP_PickData"));
        // The fixed order makes first() and last() pick the same records on each read. The text is
        // also what a refresh runs again.
        ds.setCommandText(QStringLiteral("select * from Sys007 order by AID"));
    }
};
}  // namespace

TEST(AncestorSave, AppliesRefreshesOnTheKeyAndReports) {
    AncestorFixture fx;
    DictionaryForm form(fx);
    form.FormCreate();
    form.ds.open();
    // The last record is chosen on purpose: after the refresh a cursor left on the first row would
    // fail the key check below.
    form.ds.last();
    const QVariant key = form.ds.fieldByName(QStringLiteral("AID")).value();
    // Opens the edit and makes the save button available in one step.
    form.BtnEditClick();
    EXPECT_TRUE(form.Controls.enabled(QStringLiteral("BtnSave")));
    form.ds.fieldByName(QStringLiteral("sName")).setAsString(QStringLiteral("新名称"));
    // The edit is still open at this point. The save posts it before sending, otherwise the new
    // name could not be found on the server.
    form.BtnApplyClick();
    EXPECT_TRUE(form.SaveSucceeded);
    EXPECT_EQ(fx.lastText(), QStringLiteral("保存成功！"));
    // Asks the server directly, since the form's own dataset would show the new name even if
    // nothing had been sent.
    EXPECT_EQ(fx.server.value(QStringLiteral("select sName from Sys007 where AID=") + key.toString()).toString(), QStringLiteral("新名称"));
    EXPECT_EQ(form.ds.fieldByName(QStringLiteral("AID")).value(), key);  // refreshed and located again
    EXPECT_EQ(fx.server.reads, 2);                                       // the open, then the refresh after the save
    // nothing pending: no box, no call
    fx.boxes.shown.clear();
    // Remembered so that the second click can be shown to send nothing, instead of only showing no
    // box.
    const int applies = fx.server.applies;
    form.BtnApplyClick();
    EXPECT_TRUE(fx.boxes.shown.empty());
    EXPECT_EQ(fx.server.applies, applies);
}

TEST(AncestorSave, RefusedRowIsReportedAndStaysPending) {
    AncestorFixture fx;
    DictionaryForm form(fx);
    form.FormCreate();
    form.ds.open();
    form.ds.first();
    form.ds.edit();
    form.ds.fieldByName(QStringLiteral("sName")).setAsString(QStringLiteral("改"));
    form.ds.post();
    // The row is removed behind the form's back. Its update then finds nothing to change, and the
    // server refuses it.
    fx.server.exec(QStringLiteral("delete from Sys007 where AID=") + form.ds.fieldByName(QStringLiteral("AID")).asString());
    const int reads = fx.server.reads;
    form.BtnApplyClick();
    EXPECT_FALSE(form.SaveSucceeded);
    EXPECT_EQ(fx.lastText(), QStringLiteral("-----保存失败-------！"));
    // The change stays in the log, so the user's work isn't lost and can be sent again.
    EXPECT_EQ(form.ds.changeCount(), 1);
    EXPECT_EQ(fx.server.reads, reads);  // a refresh never drops pending changes
}

TEST(AncestorSave, NoSaveRightSendsNothing) {
    AncestorFixture fx;
    DictionaryForm form(fx);
    form.FormCreate();
    form.ds.open();
    form.ds.edit();
    form.ds.fieldByName(QStringLiteral("sName")).setAsString(QStringLiteral("改"));
    // Withdrawn after FormCreate, which would otherwise set the flag from the rights.
    form.CanSave = false;
    form.BtnApplyClick();
    // Not one call reached the server although an edit was waiting.
    EXPECT_EQ(fx.server.applies, 0);
}

TEST(AncestorRefresh, WaitsForTheChannelAndKeepsPendingEdits) {
    AncestorFixture fx;
    DictionaryForm form(fx);
    form.FormCreate();
    form.ds.open();
    const int reads = fx.server.reads;
    // While the channel is busy the click gives up before reading, so the count stays where
    // opening left it.
    fx.channelBusy = true;
    form.BtnROpenClick();
    EXPECT_EQ(fx.server.reads, reads);
    fx.channelBusy = false;
    // Nothing has been changed yet: an edit that is merely open is already enough to hold the
    // refresh back.
    form.ds.edit();
    form.BtnROpenClick();
    EXPECT_EQ(fx.server.reads, reads);
    // The refresh must not close the edit either, as the user may be about to type.
    EXPECT_EQ(form.ds.state(), dataset::DataSetState::Edit);
    // With the edit gone and the channel free both obstacles are removed, and the next click reads
    // once.
    form.ds.cancel();
    form.BtnROpenClick();
    EXPECT_EQ(fx.server.reads, reads + 1);
    // After three clicks, two without a read and one with it, the progress display is balanced out
    // and the button is usable again.
    EXPECT_EQ(fx.progress, 0);
    EXPECT_TRUE(form.Controls.enabled(QStringLiteral("BtnROpen")));
}

// Rows handed over as a packet (a window's own query, no command text) are no provider's: a window
// without a query of its own keeps them on 刷新 and asks the server nothing; with a command text
// again the refresh reloads them.
TEST(AncestorRefresh, RowsOfAPacketStayWithoutAQueryToRunAgain) {
    AncestorFixture fx;
    DictionaryForm form(fx);
    form.FormCreate();
    form.ds.open();
    const int rows = form.ds.recordCount();
    ASSERT_EQ(rows, 27);  // the dictionary rows of the fixture's database
    // Kept so that the query can be given back for the second half of the test.
    const QString text = form.ds.commandText();
    form.ds.setCommandText(QString());
    // The dataset is loaded with its own rows, this time as a packet. The contents are the same,
    // but there is no statement left to fetch them again.
    form.ds.setData(form.ds.data());
    const int reads = fx.server.reads;
    form.BtnROpenClick();
    EXPECT_EQ(fx.server.reads, reads);
    // Checked before the rows are counted: a refresh that closed the dataset and could not reopen
    // it would show up here.
    ASSERT_TRUE(form.ds.active());
    EXPECT_EQ(form.ds.recordCount(), rows);
    EXPECT_TRUE(fx.boxes.shown.empty());
    EXPECT_TRUE(form.Controls.enabled(QStringLiteral("BtnROpen")));
    form.ds.setCommandText(text);
    // With the statement restored the same click reads the server once and gets the same number of
    // rows.
    form.BtnROpenClick();
    EXPECT_EQ(fx.server.reads, reads + 1);
    EXPECT_EQ(form.ds.recordCount(), rows);
}

// One attempt to close the window: the rights and the change it starts with, the button pressed,
// and what has to follow. Free lets the window go and None keeps it open. The answer is 0 where no
// question is expected.
struct CloseCase {
    const char* name;
    bool editRight;
    bool pending;
    int answer;
    TFrmAncestor::CloseAction action;
    bool asked;
    bool saved;
    bool editCancelled;
};

class Closing : public ::testing::TestWithParam<CloseCase> {};

// The question comes only if something is pending and the user may edit. Without the right the
// window closes at once, even with an open edit.
TEST_P(Closing, AsksOnlyAnEditorWithPendingChanges) {
    const CloseCase& c = GetParam();
    AncestorFixture fx;
    DictionaryForm form(fx);
    form.FormCreate();
    form.ds.open();
    // The edit is left unposted, so the test also shows that an open edit counts as a pending
    // change.
    if (c.pending) {
        form.ds.edit();
        form.ds.fieldByName(QStringLiteral("sName")).setAsString(QStringLiteral("未存"));
    }
    // Adding and editing are withdrawn together, so neither of them is left as a reason to ask.
    form.CanEdit = form.CanAdd = c.editRight;
    fx.boxes.answers = {c.answer};
    EXPECT_EQ(form.FormClose(), c.action);
    EXPECT_EQ(!fx.boxes.shown.empty(), c.asked);
    if (c.asked) {
        EXPECT_EQ(fx.boxes.shown.front().buttons, core::BoxButtons::YesNoCancel);
    }
    // The count is compared with 0 because this form has sent nothing before closing.
    EXPECT_EQ(fx.server.applies > 0, c.saved);
    if (c.editCancelled) {
        // After No the edit has to be cancelled, so the dataset is back in browse state when the
        // window goes.
        EXPECT_EQ(form.ds.state(), dataset::DataSetState::Browse);
    }
}

// Yes saves but returns None, so the window stays open and the user closes it again once the save
// is through. No drops the edit and returns Free.
INSTANTIATE_TEST_SUITE_P(
    Ancestor, Closing,
    ::testing::Values(CloseCase{"NothingPending", true, false, 0, TFrmAncestor::CloseAction::Free, false, false, false},
                      CloseCase{"NoRightNoQuestion", false, true, 0, TFrmAncestor::CloseAction::Free, false, false, false},
                      CloseCase{"CancelKeepsOpen", true, true, core::IDCANCEL, TFrmAncestor::CloseAction::None, true, false, false},
                      CloseCase{"YesSavesAndKeepsOpen", true, true, core::IDYES, TFrmAncestor::CloseAction::None, true, true, false},
                      CloseCase{"NoDiscards", true, true, core::IDNO, TFrmAncestor::CloseAction::Free, true, false, true}),
    [](const auto& info) { return std::string(info.param.name); });

// ================================================================================================
// helpers

TEST(AncestorHelpers, ApprovalNoticeOnlyWithWorkflowAndItsLastArgument) {
    AncestorFixture fx;
    Form form(fx.env);
    // This title is sent as the third argument of the statement checked below.
    form.Caption = QStringLiteral("示例入库单");
    form.FormCreate();
    form.SendMsgTip(QStringLiteral("K1"), QStringLiteral("NO.001"), QString(), QStringLiteral("1"));
    // Workflow is off in the fixture's session, and then the call ends without a statement.
    EXPECT_TRUE(fx.execs.isEmpty());
    fx.session.Update([&](core::TGVar& s) { s.IsFlow = true; });
    form.SendMsgTip(QStringLiteral("K1"), QStringLiteral("NO.001"), QStringLiteral("进度"), QStringLiteral("1"));
    ASSERT_EQ(fx.execs.size(), 1);
    // Company and project come from the session, the rest from the form and the call. The closing
    // number ends in the last argument: "1" gives 11 here and "0" gives 10 further down.
    EXPECT_EQ(fx.execs[0], QStringLiteral("exec SendMsgTip '01','01001G','示例入库单','K1','NO.001','进度',11"));
    // The statement really ran in the demo database, where the last digit arrives as IsAudi.
    EXPECT_EQ(fx.server.count(QStringLiteral("select count(*) from SysAuditNotice where BillKey='K1' and IsAudi=1")), 1);
    // a quote in a value stays inside its text
    form.SendMsgTip(QStringLiteral("K'2"), QStringLiteral("NO.002"), QString(), QStringLiteral("0"));
    // The quote is doubled, so K'2 is sent as 'K''2' and the arguments after it keep their places.
    EXPECT_TRUE(fx.execs.back().endsWith(QStringLiteral("'K''2','NO.002','',10")));
    EXPECT_EQ(fx.server.count(QStringLiteral("select count(*) from SysAuditNotice where BillKey='K''2' and IsAudi=0")), 1);
}

// Several small helpers on one record being inserted; FormCreate is left out because none of them
// needs it here.
TEST(AncestorHelpers, LabelsPrefixesAndRequiredFields) {
    AncestorFixture fx;
    Form form(fx.env);
    form.ds.append();
    EXPECT_EQ(form.FieldLabel(form.f("ProjID")), QStringLiteral("项目"));
    EXPECT_EQ(form.FieldLabel(form.f("SName")), QStringLiteral("名称"));
    // A field without a label of its own is shown under its field name.
    EXPECT_EQ(form.FieldLabel(form.f("OperaterID")), QStringLiteral("OperaterID"));
    form.f("ProjID").setAsString(QStringLiteral("001"));
    // 001002 begins with the parent's code 001 and passes, while 002001 below does not and is
    // refused.
    form.f("SName").setAsString(QStringLiteral("001002"));
    EXPECT_EQ(refusal(fx, [&] { form.CheckCodePrefix(form.f("SName"), form.f("ProjID")); }), QString());
    form.f("SName").setAsString(QStringLiteral("002001"));
    // Only the beginning of the message is compared, up to the point where the rule is stated.
    EXPECT_TRUE(refusal(fx, [&] {
                    form.CheckCodePrefix(form.f("SName"), form.f("ProjID"));
                }).startsWith(QStringLiteral("系统提示：[名称] 的数据不符合规范，\r\n必须以上级编号为前缀开始编码，")));
    QString focused;
    // There is no window to take the focus, so the hook just notes which control was asked for.
    form.FocusControl = [&](const QString& name) { focused = name; };
    EXPECT_EQ(refusal(fx, [&] { form.RequireField(form.f("BillNO"), QStringLiteral("edtBillNo")); }),
              QStringLiteral("系统提示：[BillNO] 不能为空，请检查并且输入！"));
    // The control is focused before the refusal aborts, so the user lands on the empty box.
    EXPECT_EQ(focused, QStringLiteral("edtBillNo"));
}

TEST(AncestorHelpers, CompanyProjectDefaultsAndBillNumber) {
    AncestorFixture fx;
    Form form(fx.env);
    // The form's own project takes precedence over the session's for ProjID, while GProjID still
    // comes from the session.
    form.OwnProjID = QStringLiteral("01002G");
    form.ds.append();
    form.FillComProjFields(form.ds);
    EXPECT_EQ(form.f("ComID").asString(), QStringLiteral("01"));
    EXPECT_EQ(form.f("ProjID").asString(), QStringLiteral("01002G"));
    EXPECT_EQ(form.f("GProjID").asString(), QStringLiteral("01001G"));  // the session's prefix
    form.f("BillNO").setAsString(QStringLiteral("B-7"));
    form.ds.post();
    // GetBillNo is asked after this is set, so that it reads the record of the form's main
    // dataset.
    form.MainDataSet = &form.ds;
    EXPECT_EQ(form.GetBillNo(), QStringLiteral("B-7"));
}

TEST(AncestorHelpers, SetAllAuditedWalksEveryRecord) {
    AncestorFixture fx;
    Form form(fx.env);
    form.FormCreate();
    // Each record is edited through the dataset's events, which would refuse without this right.
    form.CanEdit = true;
    for (const char* k : {"A", "B", "C"}) form.add({{"PKID", k}, {"IsAudi", false}});
    // The filter shows only A. If the walk respected it, one record would be marked instead of
    // three.
    form.ds.setFilter(QStringLiteral("PKID = 'A'"));
    form.ds.setFiltered(true);
    form.SetAllAudited(form.ds, true);
    // Closes an edit the walk may have left open on its last record before the counting starts.
    form.ds.checkBrowseMode();
    EXPECT_FALSE(form.ds.filtered());
    int audited = 0;
    // A Boolean adds 1 or 0, so the sum is the number of marked records.
    for (form.ds.first(); !form.ds.eof(); form.ds.next()) audited += form.f("IsAudi").asBoolean();
    EXPECT_EQ(audited, 3);
}

TEST(AncestorHelpers, CurrentFormFollowsShowAndDestroy) {
    AncestorFixture fx;
    // Held by pointers so that one form can be destroyed in the middle of the test.
    auto a = std::make_unique<Form>(fx.env);
    auto b = std::make_unique<Form>(fx.env);
    a->FormShow();
    EXPECT_EQ(CurrentAncestorForm(), a.get());
    b->FormActivate();
    EXPECT_EQ(CurrentAncestorForm(), b.get());
    b.reset();
    // Destroying the current form clears the entry. It does not fall back to the first form,
    // although that one still exists.
    EXPECT_EQ(CurrentAncestorForm(), nullptr);
}

// The server every module reaches: the helpers on top of its entries, over the test double.
TEST(ServerFacade, HelpersReadTheDoubleAndRefuseAShortBatch) {
    AncestorFixture f;
    const ServerFacade& s = RunningClient::InstalledContext().Server();
    // Compares addresses: the installed context has to hand out the fixture's own double and not a
    // copy, or the calls recorded in it further down would be missed.
    ASSERT_EQ(&s, static_cast<const ServerFacade*>(&f.calls));
    // look-ups: text, count (blanks ignored; none or no number counts 0)
    EXPECT_EQ(s.lookupText(QStringLiteral("select ProjName from base002 where ProjID='01001G'")), QStringLiteral("示范大厦工程"));
    EXPECT_EQ(s.lookupText(QStringLiteral("select ProjName from base002 where ProjID='none'")), QString());
    struct CountCase {
        const char* answer;  // what the look-up answers; nullptr: no row
        int count;
    } cases[] = {{"12", 12}, {" 7 ", 7}, {nullptr, 0}, {"x", 0}, {"", 0}};
    for (const CountCase& c : cases) {
        // Each round changes a copy, so the double shared by the rest of the test keeps its own
        // look-up.
        ServerFacade one = f.calls;
        // Holding c by reference is enough because the function is used only within this round. A
        // null answer becomes an invalid QVariant, which stands for no row.
        one.lookup = [&c](const QString&) { return c.answer ? QVariant(QString::fromUtf8(c.answer)) : QVariant(); };
        EXPECT_EQ(one.lookupCount(QStringLiteral("select count(*) from t")), c.count) << (c.answer ? c.answer : "null");
    }
    // a batch answers one packet per item, in order, through the service the caller names
    const std::vector<ProviderSql> items{{QStringLiteral("DSP_PickData"), QStringLiteral("select ComID from base001 where ComID='01'")},
                                         {QStringLiteral("DSP_PickData"), QStringLiteral("select * from base002 where 1=0")}};
    const std::vector<QByteArray> packets = s.read(items, BatchService::Base);
    // Asserted because both packets are indexed right after.
    ASSERT_EQ(packets.size(), 2u);
    dataset::ClientDataSet first, second;
    first.setData(packets[0]);
    second.setData(packets[1]);
    EXPECT_EQ(first.recordCount(), 1);
    // The second query matches nothing, yet its packet is there and can be loaded. An empty result
    // still keeps its place in the batch.
    EXPECT_EQ(second.recordCount(), 0);
    // Both items went out in a single call, and the recorded one holds them in the order given.
    ASSERT_EQ(f.calls.reads.size(), 1u);
    EXPECT_EQ(f.calls.reads[0][1].sql, items[1].sql);
    // a server that answers fewer packets than asked is an error, never a shorter result
    ServerFacade shortBatch = f.calls;
    // Answers one packet for the two items asked, one fewer than needed.
    shortBatch.batch = [](BatchService, const std::vector<ProviderSql>& asked) { return std::vector<QByteArray>(asked.size() - 1); };
    try {
        shortBatch.read(items);
        // Reached only when read() returns normally, which would mean the missing packet went
        // unnoticed.
        ADD_FAILURE() << "a short batch was taken";
    } catch (const core::Error& e) {
        EXPECT_EQ(QString::fromUtf8(e.what()), QStringLiteral("服务器没有返回数据"));
    }
    // the data packet of one text, and none
    EXPECT_FALSE(s.sqlPacket(QStringLiteral("select * from base001")).isEmpty());
    ServerFacade none = f.calls;
    // The server answers with no packet at all. The helper then raises an error instead of
    // returning empty bytes that could pass for data.
    none.sqlData = [](const QStringList&) { return std::vector<QByteArray>(); };
    EXPECT_THROW(none.sqlPacket(QStringLiteral("select 1")), core::Error);
}
