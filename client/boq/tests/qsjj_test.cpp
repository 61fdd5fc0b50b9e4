// The project picker TFrmDRQSJJ's rules: the tree of gcb by code length, the three-state ticks and
// the chosen codes, closing only with a choice, and a real Access file without gcb.
#include "boq_support.h"
#include "veltrane/boq/qsjj.h"
#include "veltrane/core/mainwindow/windowhelpers.h"

#include <gtest/gtest.h>

using namespace veltrane;
using namespace veltrane::boq;

namespace {

// Pairs of code and name. Lengths 3, 6 and 9 are the levels of the tree, and a row hangs below the
// code that is three characters shorter: 001002001 below 001002. The codes of 2 and 10 characters
// fit no level. Parents are listed ahead of their children.
const std::vector<std::pair<QString, QString>> kGcb = {{"001", "一期"},          {"001001", "住宅"},       {"001001001", "1号楼"},
                                                       {"001001002", "2号楼"},   {"001002", "商业"},       {"001002001", "底商"},
                                                       {"0010020011", "长编码"}, {"01", "短编码"},         {"002", "二期"},
                                                       {"002001", "车库"},       {"002001001", "地下车库"}};

// Searches depth first for the code, held in column 2, and gives nullptr when the tree has no such
// node. A std::function is used because the lambda has to call itself.
QTreeWidgetItem* node(QsjjPickerModel& m, const QString& code) {
    std::function<QTreeWidgetItem*(QTreeWidgetItem*)> find = [&](QTreeWidgetItem* n) -> QTreeWidgetItem* {
        if (n->text(2) == code) return n;
        for (int i = 0; i < n->childCount(); ++i)
            if (QTreeWidgetItem* f = find(n->child(i))) return f;
        return nullptr;
    };
    return find(&m.Root());
}

// Joins the text of column 0 with the node's check state, so one string checks that both agree:
// "00" is unticked, "11" ticked and "22" partly ticked.
QString state(QsjjPickerModel& m, const char* code) {
    QTreeWidgetItem* n = node(m, QString::fromLatin1(code));
    return n ? n->text(0) + QString::number(core::NodeCheckState(n)) : QStringLiteral("missing");
}

struct Picker : framework::test::AncestorFixture {
    QsjjPickerModel m{env};
    Picker() {
        m.FormCreate();
        m.BuildTree(kGcb);
    }
};

}  // namespace

TEST(QsjjPicker, TreeByCodeLength) {
    Picker p;
    ASSERT_EQ(p.m.Root().childCount(), 2);
    EXPECT_EQ(p.m.Root().child(0)->childCount(), 2);
    EXPECT_EQ(p.m.Root().child(0)->child(1)->childCount(), 1);  // the 10-character code left out
    EXPECT_EQ(node(p.m, QStringLiteral("01")), nullptr);
    EXPECT_EQ(p.m.Root().child(0)->text(1), QStringLiteral("一期"));
    EXPECT_EQ(state(p.m, "001001001"), QStringLiteral("00"));
}

TEST(QsjjPicker, TickRules) {
    struct Click {
        const char* code;
        bool onImage;
    };
    struct Case {
        std::vector<Click> clicks;
        QStringList chosen;
        // Just the codes listed here are compared; a case names the nodes its clicks should or
        // should not reach.
        std::map<std::string, QString> states;  // code -> text and image
    } cases[] = {
        {{{"001", true}}, {"001001001", "001001002", "001002001"}, {{"001", "11"}, {"001002", "11"}, {"001002001", "11"}, {"002", "00"}}},
        {{{"001", true}, {"001", true}}, {}, {{"001", "00"}, {"001001001", "00"}}},
        {{{"001001001", true}}, {"001001001"}, {{"001001", "22"}, {"001", "22"}, {"001001002", "00"}}},
        {{{"001001001", true}, {"001001002", true}}, {"001001001", "001001002"}, {{"001001", "11"}, {"001", "22"}}},
        {{{"002001001", true}}, {"002001001"}, {{"002001", "11"}, {"002", "11"}}},
        {{{"001", false}}, {}, {{"001", "00"}}},  // a click on the name does nothing
    };
    for (const Case& c : cases) {
        Picker p;
        // `Chosen` takes the 9-character codes alone, while ticks spread both ways. Ticking
        // 001001001 and 001001002 completes 001001 ("11"), but 001 stays at "22" because 001002001
        // is still open.
        for (const Click& k : c.clicks) p.m.NodeClicked(node(p.m, QString::fromLatin1(k.code)), k.onImage);
        QStringList chosen = p.m.Chosen;
        chosen.sort();
        EXPECT_EQ(chosen, c.chosen) << c.clicks.front().code;
        for (const auto& [code, s] : c.states) EXPECT_EQ(state(p.m, code.c_str()), s) << code;
    }
}

TEST(QsjjPicker, OkOnlyWithAChoice) {
    Picker p;
    int closed = 0;
    p.m.CloseWindow = [&] { ++closed; };
    // With nothing ticked, OK must neither set the result nor call CloseWindow, and the close
    // query still says no.
    p.m.btnOKClick();
    EXPECT_FALSE(p.m.CloseFlag);
    EXPECT_FALSE(p.m.FormCloseQuery());
    EXPECT_EQ(closed, 0);
    EXPECT_EQ(p.m.ModalResult, 0);
    p.m.NodeClicked(node(p.m, QStringLiteral("002")), true);
    p.m.btnOKClick();
    EXPECT_TRUE(p.m.FormCloseQuery());
    EXPECT_EQ(p.m.ModalResult, 1);
    EXPECT_EQ(closed, 1);
    // The tick was set on 002, yet the choice is the one 9-character code below it.
    EXPECT_EQ(p.m.Chosen, QStringList{QStringLiteral("002001001")});
}

TEST(QsjjPicker, AccessFileWithoutGcb) {
    Picker p;
    // The path is joined from adjacent string literals at compile time, so VELTRANE_FIXTURES_DIR
    // must itself expand to a literal.
    p.m.ChooseFile = [] { return QStringLiteral(VELTRANE_FIXTURES_DIR "/dbdemos.mdb"); };
    p.m.BtnFileClick();
    EXPECT_EQ(p.lastText(), QStringLiteral("数据异常，无法读取数据！"));
    EXPECT_EQ(p.m.Root().childCount(), 2);  // the tree is not rebuilt
    EXPECT_EQ(p.m.Controls.text(QStringLiteral("edtFileName")), QStringLiteral(VELTRANE_FIXTURES_DIR "/dbdemos.mdb"));
    p.m.ChooseFile = [] { return QString(); };
    p.m.BtnFileClick();  // cancelled: nothing
    // Still the single message of the failed read: an empty file name adds none.
    EXPECT_EQ(p.boxes.shown.size(), 1u);
}
