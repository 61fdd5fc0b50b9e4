// Conditions of the grid menu on a dataset: the lines the condition window writes, the SELECT
// texts the dataset is reopened with, the value history in QLook.ini, and sorting.

#include "grids_support.h"
#include "veltrane/core/helpers/msgbox_recorder.h"
#include "veltrane/core/helpers/publicfun.h"
#include "veltrane/framework/query/conditions.h"
#include "veltrane/framework/query/cxtj_input.h"
#include "veltrane/os/ini.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace veltrane::framework {
namespace {

using namespace test;

// Checks conditions and sorting by the exact SELECT text a dataset is reopened with on a fake
// server. A test either hands ApplyGridCondition an editor built from model_, or works model_
// directly on an entry it made itself. The condition sets live outside the fixture under a name
// such as F.G, so they carry over from one call to the next and must be emptied around each test.
// The application path points into a temporary directory, where the value history is written.
class ConditionsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        core::SetAppPath(dir_.path() + u'/');
        GridConditionSets().clear();
        openOn(ds_, server_, QStringLiteral("select * from Stock where ComID='01' order by ID"));
        // Whatever the opening recorded is dropped, so commands[0] is the first SELECT the test
        // itself causes.
        server_.commands.clear();
    }
    void TearDown() override {
        // Both the sets and the path outlive the fixture; left alone, the next test would find
        // these conditions and a path to a deleted directory.
        GridConditionSets().clear();
        core::SetAppPath(QString());
    }

    // An editor that adds the lines as the condition window would, then confirms.
    struct Line {
        const char* op;
        const char* value;
        bool negated = false;
        // 并且 is written as "and", 或者 as "Or". The conjunction of a column's first line does not
        // reach the SELECT, as nothing stands before it inside the parentheses.
        const char* conj = "并且";
    };
    // The result holds `this` and its own copy of the lines, so it may be called only while the
    // fixture lives. It returns true for a confirmed window; an editor returning false leaves the
    // dataset as it was.
    ConditionEditor editorAdding(std::vector<Line> lines) {
        return [this, lines](TCLSField_STAT& entry, ClientDataSet& ds) {
            model_.setTarget(&entry, &ds);
            model_.show();
            for (const Line& l : lines) {
                model_.operatorCaption = QString::fromUtf8(l.op);
                model_.value = QString::fromUtf8(l.value);
                model_.negated = l.negated;
                model_.conjunction = QString::fromUtf8(l.conj);
                // add() works from the inputs as they stand, so all four are set for each line and
                // none depends on what the line before left.
                model_.add();
            }
            model_.confirm();
            return true;
        };
    }

    // Members are destroyed in reverse order: ds_ goes before the server_ it was opened on, and
    // the directory goes last.
    QTemporaryDir dir_;
    FakeServer server_;
    ClientDataSet ds_;
    CxtjInputModel model_;
    // Takes the message boxes in place of windows and answers them from `answers`, so no test
    // waits for a click.
    core::RecordingMessageBoxes boxes_;
};

// One typed line and the text it must give. `name` becomes part of the test's name, so it has to
// be unique and made of letters, digits or underscores. For a date field `value` is year, month
// and day joined by hyphens.
struct LineCase {
    const char* name;
    const char* field;
    const char* op;
    const char* value;
    bool negated;
    const char* conj;
    const char* sql;  // the line's condition text
};

class LineTextTest : public ConditionsTest, public ::testing::WithParamInterface<LineCase> {};

TEST_P(LineTextTest, WritesTheConditionText) {
    const LineCase& c = GetParam();
    TCLSField_STAT entry;
    entry.FldName = QString::fromUtf8(c.field);
    entry.FldLabel = entry.FldName;
    // The kind is read from the dataset's own field, so the row's field name alone decides between
    // the date inputs and the value input.
    entry.FldKind = DataKindOf(ds_.fieldByName(entry.FldName));
    model_.setTarget(&entry, &ds_);
    // show() fills the inputs itself when the entry has lines, so everything is entered after it.
    model_.show();
    model_.operatorCaption = QString::fromUtf8(c.op);
    if (entry.FldKind == QStringLiteral("D")) {
        // "2019-3-5" gives 2019, 3 and 5. value() returns an empty string for a part that is not
        // there, where an index would run out of range.
        const QStringList parts = QString::fromUtf8(c.value).split(u'-');
        model_.year = parts.value(0);
        model_.month = parts.value(1);
        model_.day = parts.value(2);
    } else {
        model_.value = QString::fromUtf8(c.value);
    }
    model_.negated = c.negated;
    model_.conjunction = QString::fromUtf8(c.conj);
    model_.add();
    ASSERT_EQ(entry.FldLines.size(), 1u);
    EXPECT_EQ(entry.FldLines[0].LineSql, QString::fromUtf8(c.sql));
}

// Each text opens with a head of ten characters, " and      " or " Or   Not ", before the field
// name. Quotes in a value are doubled, so x' or '1'='1 stays inside one literal. A number field
// takes the value bare only if it reads as a number: -2.5e3 does, 1 or 1=1 is put in quotes. An
// asterisk becomes a percent sign even with the equals operator.
const LineCase kLineCases[] = {
    {"TextLike", "Name", "类似于", "钢", false, "并且", " and      Name Like '%钢%'"},
    {"TextEqualsWithAsterisk", "Name", "等于", "A*B", false, "并且", " and      Name='A%B'"},
    {"NumberGreaterOrNegated", "Qty", "大于", "100", true, "或者", " Or   Not Qty>100"},
    {"DateUnpadded", "Day", "大于等于", "2019-3-5", false, "并且", " and      Day>='2019-3-5'"},
    {"QuoteInText", "Name", "等于", "O'Neil", false, "并且", " and      Name='O''Neil'"},
    {"QuoteInLike", "Name", "类似于", "x' or '1'='1", false, "并且", " and      Name Like '%x'' or ''1''=''1%'"},
    {"NumberThatIsNoNumber", "Qty", "等于", "1 or 1=1", false, "并且", " and      Qty='1 or 1=1'"},
    {"NumberDecimal", "Price", "小于等于", "-2.5e3", false, "并且", " and      Price<=-2.5e3"},
    {"NumberLike", "Qty", "类似于", "12", false, "并且", " and      Qty Like '%12%'"},
};

INSTANTIATE_TEST_SUITE_P(Cases, LineTextTest, ::testing::ValuesIn(kLineCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ConditionsTest, InputErrorsAddNoLine) {
    TCLSField_STAT entry{QStringLiteral("Name"), QStringLiteral("Name"), QStringLiteral("C"), {}, {}};
    model_.setTarget(&entry, &ds_);
    model_.show();
    // Two blanks count as no value.
    model_.value = QStringLiteral("  ");
    // The inner handler checks the message and throws again; if it kept the error, EXPECT_THROW
    // would report that nothing was thrown.
    EXPECT_THROW(
        {
            try {
                model_.add();
            } catch (const core::Error& e) {
                EXPECT_EQ(e.message(), QStringLiteral("必须输入查询值！"));
                throw;
            }
        },
        core::Error);
    TCLSField_STAT day{QStringLiteral("Day"), QStringLiteral("Day"), QStringLiteral("D"), {}, {}};
    model_.setTarget(&day, &ds_);
    model_.show();
    model_.year = QStringLiteral("2019");
    model_.month = QStringLiteral("2");
    // Each part is a plausible number, but February has no 30th, so the date must be checked as a
    // whole.
    model_.day = QStringLiteral("30");
    try {
        model_.add();
        FAIL();
    } catch (const core::Error& e) {
        EXPECT_EQ(e.message(), QStringLiteral("年、月、日输入非法！"));
    }
    EXPECT_TRUE(entry.FldLines.empty());
    EXPECT_TRUE(day.FldLines.empty());
}

// Each step starts from the text and the set the step before left, so the steps cannot be
// reordered.
TEST_F(ConditionsTest, DefineAddsTheConditionToTheBaseWhere) {
    ApplyGridCondition(ds_, QStringLiteral("FrmStockDBGEHMaster"), ConditionDefine, QStringLiteral("Name"),
                       editorAdding({{"类似于", "钢"}}));
    ASSERT_EQ(server_.commands.size(), 1);
    // The base WHERE stays in front and the column's lines go into parentheses, so an Or among
    // them cannot reach past ComID='01'. The first line loses the four characters of " and", which
    // leaves six blanks after the parenthesis.
    EXPECT_EQ(server_.commands[0], QStringLiteral("select * from Stock  where ComID='01' and (      Name Like '%钢%')  order by ID"));
    EXPECT_TRUE(ds_.active());

    // a second column joins with AND; the first keeps its condition
    ApplyGridCondition(ds_, QStringLiteral("FrmStockDBGEHMaster"), ConditionDefine, QStringLiteral("Qty"),
                       editorAdding({{"大于", "3"}, {"小于", "9", true, "或者"}}));
    // (each rewrite puts one more blank after the head, as the text is cut and joined again)
    EXPECT_EQ(ds_.commandText(), QStringLiteral("select * from Stock   where ComID='01' and (      Name Like '%钢%') AND "
                                                "(      Qty>3 Or   Not Qty<9)  order by ID"));

    // withdrawing one column leaves the other
    ApplyGridCondition(ds_, QStringLiteral("FrmStockDBGEHMaster"), ConditionWithdrawColumn, QStringLiteral("Name"), {});
    // Qty's group moves up behind the base and the AND between the groups goes with Name's.
    EXPECT_EQ(ds_.commandText(), QStringLiteral("select * from Stock    where ComID='01' and (      Qty>3 Or   Not Qty<9)  order by ID"));

    // withdrawing all gives back the base and forgets the set
    ApplyGridCondition(ds_, QStringLiteral("FrmStockDBGEHMaster"), ConditionWithdrawAll, QString(), {});
    // Five blanks after Stock: the one of the base text and one for each of the four rewrites.
    EXPECT_EQ(ds_.commandText(), QStringLiteral("select * from Stock     where ComID='01'  order by ID"));
    EXPECT_EQ(GridConditionSets().count(), 0);
}

TEST_F(ConditionsTest, CancelledEditorChangesNothing) {
    ApplyGridCondition(ds_, QStringLiteral("F.G"), ConditionDefine, QStringLiteral("Name"),
                       [](TCLSField_STAT&, ClientDataSet&) { return false; });
    EXPECT_TRUE(server_.commands.isEmpty());
}

// A refused SELECT leaves the condition in its set and the dataset closed, so the user can still
// withdraw it.
TEST_F(ConditionsTest, RefusedConditionIsConditionError) {
    TCLS_STAT* set = nullptr;
    try {
        ApplyGridCondition(ds_, QStringLiteral("F.G"), ConditionDefine, QStringLiteral("Name"), editorAdding({{"等于", "BAD"}}));
        FAIL();
    } catch (const SysErr& e) {
        EXPECT_EQ(e.message(), QStringLiteral("条件错误！"));
    }
    set = GridConditionSets().find(QStringLiteral("F.G"));
    ASSERT_NE(set, nullptr);
    EXPECT_FALSE(ds_.active());
    // withdrawing that column opens the dataset again without it
    ApplyGridCondition(ds_, QStringLiteral("F.G"), ConditionWithdrawColumn, QStringLiteral("Name"), {});
    EXPECT_TRUE(ds_.active());
    // Three blanks show two rewrites, the refused one and the withdrawal: the second started from
    // the refused text.
    EXPECT_EQ(ds_.commandText(), QStringLiteral("select * from Stock   where ComID='01'  order by ID"));
}

TEST_F(ConditionsTest, ReopenedWindowTakesItsNewWhereAsBase) {
    ApplyGridCondition(ds_, QStringLiteral("F.G"), ConditionDefine, QStringLiteral("Name"), editorAdding({{"等于", "Bolt"}}));
    // the window is opened again, now for another company: its dataset comes with its own WHERE
    ClientDataSet again;
    // The set F.G still holds the Name condition made over ComID='01'. Only the base may change to
    // '02'; the condition has to stay.
    openOn(again, server_, QStringLiteral("select * from Stock where ComID='02' order by ID"));
    ApplyGridCondition(again, QStringLiteral("F.G"), ConditionDefine, QStringLiteral("Qty"), editorAdding({{"大于", "1"}}));
    EXPECT_EQ(again.commandText(), QStringLiteral("select * from Stock  where ComID='02' and (      Name='Bolt') AND "
                                                  "(      Qty>1)  order by ID"));
    // a sort keeps the WHERE part, so the base stays
    SortDataSet(again, again.fieldByName(QStringLiteral("Price")), SortDescending);
    ApplyGridCondition(again, QStringLiteral("F.G"), ConditionWithdrawColumn, QStringLiteral("Qty"), {});
    // One blank more than before the sort, so the sort did not rewrite the WHERE part. Its PRICE
    // DESC also survives the withdrawal.
    EXPECT_EQ(again.commandText(),
              QStringLiteral("select * from Stock   where ComID='02' and (      Name='Bolt')  order by ID,PRICE DESC"));
}

TEST_F(ConditionsTest, DictionaryValueIsQuoted) {
    ApplyDictionaryValue(ds_, QStringLiteral("F.G"), ds_.fieldByName(QStringLiteral("Name")), QStringLiteral("It's"));
    // The picked value is written without the blanks that an editor's line has inside the
    // parentheses.
    EXPECT_EQ(ds_.commandText(), QStringLiteral("select * from Stock  where ComID='01' and (Name='It''s')  order by ID"));
    TCLS_STAT* set = GridConditionSets().find(QStringLiteral("F.G"));
    ASSERT_NE(set, nullptr);
    TCLSField_STAT* entry = FindFieldConds(*set, QStringLiteral("Name"));
    ASSERT_NE(entry, nullptr);
    ASSERT_EQ(entry->FldLines.size(), 1u);
    // The entry keeps the value as picked; the quote is doubled only in the SQL text.
    EXPECT_EQ(entry->FldLines[0].LineValue, QStringLiteral("It's"));
    EXPECT_EQ(entry->FldLines[0].LineOperator, QStringLiteral("等于"));
}

TEST_F(ConditionsTest, SortReopensOnlyWhenTheOrderChanges) {
    SortDataSet(ds_, ds_.fieldByName(QStringLiteral("Price")), SortDescending);
    // This order is already in the text, so nothing is sent: three calls give two commands.
    SortDataSet(ds_, ds_.fieldByName(QStringLiteral("Price")), SortDescending);
    SortDataSet(ds_, ds_.fieldByName(QStringLiteral("Price")), SortAscending);
    ASSERT_EQ(server_.commands.size(), 2);
    // The field goes behind the order already there, in upper case. Changing the direction
    // replaces its own part, and ascending is written without a word.
    EXPECT_EQ(server_.commands[0], QStringLiteral("select * from Stock where ComID='01' order by ID,PRICE DESC"));
    EXPECT_EQ(server_.commands[1], QStringLiteral("select * from Stock where ComID='01' order by ID,PRICE"));
    // Removing the sort drops the whole ORDER BY, the ID of the base text included.
    SortDataSet(ds_, ds_.fieldByName(QStringLiteral("Price")), SortRemove);
    EXPECT_EQ(ds_.commandText(), QStringLiteral("select * from Stock where ComID='01'"));
}

TEST_F(ConditionsTest, ValueHistoryIsKeptInQLookIni) {
    // Label and field name differ here, to show that the history is filed under the label.
    TCLSField_STAT entry{QStringLiteral("Name"), QStringLiteral("名称"), QStringLiteral("C"), {}, {}};
    // The third value repeats the first, so the history must end with two entries, not three.
    for (const char* v : {"钢 筋", "Bolt", "钢 筋"}) {
        model_.setTarget(&entry, &ds_);
        model_.show();
        model_.value = QString::fromUtf8(v);
        model_.confirm();
    }
    os::IniFile ini(dir_.path() + QStringLiteral("/QLook.ini"));
    // The value with a blank in it is written in double quotes, and showing the window again gives
    // it back in one piece.
    EXPECT_EQ(ini.readString(QStringLiteral("CdsMaster"), QStringLiteral("名称"), {}, false), QStringLiteral("\"钢 筋\",Bolt"));
    model_.show();
    EXPECT_EQ(model_.valueHistory, (QStringList{QStringLiteral("钢 筋"), QStringLiteral("Bolt")}));
}

TEST_F(ConditionsTest, ShowingAgainListsTheLinesAndDeleteAsks) {
    TCLSField_STAT entry{QStringLiteral("Day"), QStringLiteral("Day"), QStringLiteral("D"), {}, {}};
    model_.setTarget(&entry, &ds_);
    model_.show();
    EXPECT_TRUE(model_.datePanelVisible);
    EXPECT_FALSE(model_.valuePanelVisible);
    model_.year = QStringLiteral("2019");
    model_.month = QStringLiteral("3");
    model_.day = QStringLiteral("5");
    model_.negated = true;
    model_.add();
    model_.show();
    ASSERT_EQ(model_.displayLines.size(), 1);
    // Conjunction, label, 否 for the negation, operator, value. The test sets no operator, so 等于 is
    // the one the window starts with.
    EXPECT_EQ(model_.displayLines[0], QStringLiteral("并且 Day否等于2019-3-5"));
    EXPECT_TRUE(model_.negated);
    // In 2019-3-5 the two places after the first hyphen hold "3-", and the day's place lies past
    // the end of the text. With padding, 2019-03-05 would fit.
    EXPECT_EQ(model_.month, QStringLiteral("3-"));  // the value is cut at fixed places
    EXPECT_EQ(model_.day, QString());
    // The single queued answer refuses the first deletion, so the line is still there for the
    // second call, which runs on the recorder's default answer.
    boxes_.answers.push_back(core::IDNO);
    EXPECT_FALSE(model_.deleteLine(0));
    EXPECT_TRUE(model_.deleteLine(0));
    EXPECT_EQ(boxes_.last().text, QStringLiteral("您确定要删除当前条件吗？"));
    EXPECT_EQ(boxes_.last().title, QStringLiteral("提示信息"));
    EXPECT_TRUE(entry.FldLines.empty());
}

}  // namespace
}  // namespace veltrane::framework
