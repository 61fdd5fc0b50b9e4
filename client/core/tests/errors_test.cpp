/*
 * Checks how raw error texts turn into what the user reads. TranslateErrorText applies an ordered
 * list of phrase rules; PrepareAppException builds on such translation, decides whether the error
 * is shown at all and sends technical detail to the log. UserText is tested for plain messages
 * outside that path. A recording message box and a temporary Qt log handler stand in for the
 * screen and the log, so the tests need no windows.
 */
#include "veltrane/core/helpers/errors.h"
#include "veltrane/core/helpers/msgbox.h"
#include "veltrane/core/helpers/msgbox_recorder.h"

#include <QApplication>
#include <QCoreApplication>

#include <QStringList>

#include <memory>

#include <gtest/gtest.h>

using namespace veltrane::core;

namespace {

// One incoming text with the translation it must give.
struct Case {
    const char* text;
    const char* want;  // "=" stands for the incoming text itself
};
void PrintTo(const Case& c, std::ostream* os) { *os << c.text; }

// These two texts are each expected for more than one incoming phrase.
const char* kNoNetwork = "网络不通，请检查网络连接是否畅通或服务器是否正常工作！";
const char* kLocated = "数据已经被其他用户修改，请关闭窗口，重新打开！";

}  // namespace

class Translate : public ::testing::TestWithParam<Case> {};

TEST_P(Translate, Rule) {
    const Case& c = GetParam();
    QString in = QString::fromUtf8(c.text);
    // Wrapped in std::string so the marker is compared by content; comparing the pointers would
    // not do that.
    QString want = std::string(c.want) == "=" ? in : QString::fromUtf8(c.want);
    // Compared as UTF-8 std::string, which GoogleTest prints as text when the two differ.
    EXPECT_EQ(TranslateErrorText(in).toStdString(), want.toStdString());
}

// Most cases hold one phrase of one rule. The foreign-key rule also has near misses: texts with
// only part of its words come back unchanged. Some translations replace the text, while others,
// such as the one for "not a valid", put Chinese in front and keep the original after it.
INSTANTIATE_TEST_SUITE_P(
    EveryRule, Translate,
    ::testing::Values(
        Case{"Invalid date 2024-13-01", "日期输入错误，请重新输入！格式为\"年年年年－月月－日日\"\r\n按ESC取消输入！"},
        Case{"Dataset not in edit or insert mode", "没有在增加或修改状态，请按增加或修改！"},
        Case{"Invalid input value", "您输入的数据不符合格式，请重新输入！"}, Case{"COLUMN REFERENCE constraint 'FK_x'", "="},
        Case{"TABLE FOREIGN KEY failed", "="}, Case{"table reference", "="},
        Case{"The INSERT statement conflicted with the COLUMN FOREIGN KEY constraint", "当前录入数据引用了不存在的数据信息，请重新录入！"},
        Case{"Invalid object name 'rule_seeds_id'", "缺少用户数据自动单号定义规则！"}, Case{"Record cannot be locate", kLocated},
        Case{"Row cannot to be locate", kLocated}, Case{"Printer is not a valid device", "不是有效的数值！Printer is not a valid device"},
        Case{"No printer", "找不到打印设备或者打印设备无法工作，请检查！"},
        Case{"Failed to connect", "网络不通，请检查网络连接或服务器是否正常工作！"}, Case{"无法与服务器建立连接", kNoNetwork},
        Case{"Must apply updates before refreshing data", "数据保存失败,请检查编号是否重复或数据是否正确！"}, Case{"操作超时", kNoNetwork},
        Case{"Access violation at address 0040A1B2",
             "所操作的对象已经不存在，请检查！如果连续出现，请重新启动程序！Access violation at address 0040A1B2"},
        Case{"Channel is busy", "网络忙，请等待或者刷新！"},
        Case{"An exception was raised on the server: 项目编号不存在", "项目编号不存在"},
        Case{"'abc' is not a valid integer value", "不是有效的数值！'abc' is not a valid integer value"},
        Case{"Violation of PRIMARY KEY constraint", "数据录入重复(可能是编号或者名称)，请检查！"},
        Case{"primary key", "数据录入重复(可能是编号或者名称)，请检查！"}, Case{"编号重复", "数据录入重复(可能是编号或者名称)，请检查！"},
        Case{"唯一索引", "数据录入重复(可能是编号或者名称)，请检查！"}, Case{"Data has changed", "数据需要重新读取,请刷新或重新打开窗口！"},
        Case{"Invalid variant operation", "数据转换错误！请重新操作!Invalid variant operation"},
        Case{"Invalid URL format", "登陆的服务器连接设定错误!请检查网络设置！"},
        Case{"Record changed by another user", "数据被其它用户修改,需要重新读取,请刷新或重新打开窗口！"},
        Case{"Cannot perform this operation on a closed dataset",
             "数据被异常关闭或者无法与服务器连接,请尝试刷新或重新打开窗口！"
             "Cannot perform this operation on a closed dataset"},
        Case{"不能插入重复的值", "数据重复,无法成功保存,请等待3秒操作或者检查重复的数据！"}, Case{"没有匹配的规则", "="}, Case{"", "="}));

// Matching does not stop at the first hit: a later rule overwrites the result of an earlier one.
// Reordering the rules therefore changes what the user reads wherever a text holds several
// phrases.
TEST(TranslateOrder, LastMatchingRuleWins) {
    // "Changed by another user" also holds "Change" (rule 21): rule 24 comes later.
    EXPECT_EQ(TranslateErrorText("Record Changed by another user"),
              QString::fromUtf8("数据被其它用户修改,需要重新读取,请刷新或重新打开窗口！"));
    // A server message that also holds "connect" (12) and "busy" (17) ends as the reason (18).
    EXPECT_EQ(TranslateErrorText(QString::fromUtf8("connect busy server: 库存不足")), QString::fromUtf8("库存不足"));
    // ... unless a later rule matches the same text: "重复" (20) follows "server:" (18).
    EXPECT_EQ(TranslateErrorText(QString::fromUtf8("An exception was raised on the server: 编号重复")),
              QString::fromUtf8("数据录入重复(可能是编号或者名称)，请检查！"));
    // The run-time library's date error also holds "not a valid" (19), which follows "valid date" (1).
    EXPECT_EQ(TranslateErrorText("'2024-13-01' is not a valid date"),
              QString::fromUtf8("不是有效的数值！'2024-13-01' is not a valid date"));
    // English phrases ignore case; Chinese ones are compared as they stand.
    EXPECT_EQ(TranslateErrorText("SERVER:xREASON"), "REASON");
    // Holds only part of the sentence in the table above and still matches, so the rule looks for
    // a phrase and not for the whole message.
    EXPECT_EQ(TranslateErrorText("MUST APPLY UPDATES"), QString::fromUtf8("数据保存失败,请检查编号是否重复或数据是否正确！"));
}

// Everything up to and including "server:" goes, plus one more character whatever it is, normally
// the blank.
TEST(TranslateOrder, ServerPhraseDropsItselfAndOneCharacter) {
    EXPECT_EQ(TranslateErrorText("server: reason"), "reason");
    // With nothing after the phrase the result is empty; the extra character to drop may be
    // missing.
    EXPECT_EQ(TranslateErrorText("Server:"), "");
    // Only one of the two blanks is dropped, and the "x " before the phrase goes too.
    EXPECT_EQ(TranslateErrorText("x Server:  two"), " two");
}

TEST(AppException, HiddenTextsAndMissingTable) {
    // Each row gives a message, whether the user sees it, and the final text. A null text means
    // the wording is not checked, as for two of the hidden errors.
    struct {
        const char* message;
        bool shown;
        const char* text;
    } cases[] = {
        {"An exception was raised on the server: 参数不正确", false, "参数不正确"},
        {"Cannot focus a disabled or invisible window", false, nullptr},  // "visible"
        {"Access violation in module ntdll.dll", false, nullptr},
        {"Cannot focus a VISIBLE window", true, nullptr},  // compared as it stands
        {"An exception was raised on the server: 找不到输入表 'x'", true, "没有需要的数据！"},
        {"Dataset not in edit or insert mode", true, "没有在增加或修改状态，请按增加或修改！"},
    };
    for (const auto& c : cases) {
        // The result carries the decision and the text together, so a hidden error can still have
        // a translated text, as the first row shows.
        HandledError h = PrepareAppException(QString::fromUtf8(c.message));
        EXPECT_EQ(h.shown, c.shown) << c.message;
        if (c.text) {
            EXPECT_EQ(h.text.toStdString(), c.text) << c.message;
        }
    }
}

TEST(Errors, ErrorCarriesUtf8AndAbortIsSilent) {
    Error e(QString::fromUtf8("格式不正确！"));
    EXPECT_EQ(e.message(), QString::fromUtf8("格式不正确！"));
    // Abort raises its own type, which callers can tell apart from an Error that carries a
    // message.
    EXPECT_THROW(Abort(), SilentAbort);
}

namespace {

// The log lines of the error category written while the object lives.
struct ErrorLog {
    ErrorLog() {
        // The list is static and outlives each object, so lines from an earlier test are cleared
        // before capture starts.
        lines().clear();
        // Qt takes a plain function pointer here, so the lambda can capture nothing and has to
        // reach the list through a static function. Messages of other categories are dropped while
        // it is installed.
        previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext& c, const QString& text) {
            // The category pointer is tested first because it may be null.
            if (c.category && QByteArray(c.category) == "veltrane.errors") lines() << text;
        });
    }
    // Puts the former handler back, so later tests log as before.
    ~ErrorLog() { qInstallMessageHandler(previous); }
    static QStringList& lines() {
        static QStringList l;
        return l;
    }
    QtMessageHandler previous;
};

}  // namespace

TEST(AppException, TechnicalDetailGoesToTheLogAndTheUserReadsChinese) {
    const QString sessionId = QStringLiteral("{6F1C2A3B-0D4E-4F5A-8B9C-0D1E2F3A4B5C}");
    // The server's text, the text for the user, and whether a log line is due. The rows marked as
    // logged are those where the user does not see the server's full text.
    struct {
        QString server;  // the server's text, as the client receives it
        QString shown;
        bool logged;
    } cases[] = {
        {QString::fromUtf8("会话不存在或已经结束，请重新登录！(session ") + sessionId + QStringLiteral(")"),
         QString::fromUtf8("会话不存在或已经结束，请重新登录！"), true},
        {QStringLiteral("The provider 'DSP_PickData' has no command text."),
         QString::fromUtf8("读取数据失败：数据来源没有查询语句，请刷新或重新打开窗口！"), true},
        {QStringLiteral("Invalid OwnerData of a records request."), QString::fromUtf8("操作没有完成，详细信息已记入日志！"), true},
        {QStringLiteral("SQL error: get_company: the user 'lisi205' may not see the company '01'"),
         QString::fromUtf8("您没有这项操作的权限，详细信息已记入日志！"), true},
        {QStringLiteral("Access denied: SetUserRights is for administrators."),
         QString::fromUtf8("您没有这项操作的权限，详细信息已记入日志！"), true},
        {QString::fromUtf8("单据编号不存在"), QString::fromUtf8("单据编号不存在"), false},
        // the server's reason, its detail after it: the words of the detail change nothing
        {QString::fromUtf8(
             "编号规则[JS]的编号已经用到终止号120，请修改编号设置！(The numbering sequence 'JS' has reached its end number 120.)"),
         QString::fromUtf8("编号规则[JS]的编号已经用到终止号120，请修改编号设置！"), true},
        {QString::fromUtf8("只有系统管理员才能执行这项操作！(Access denied: SetUserRights is for administrators; Change refused.)"),
         QString::fromUtf8("只有系统管理员才能执行这项操作！"), true},
        // a layer named before the reason
        {QString::fromUtf8("SQL error: Access denied: 不允许修改高等级用户资料!"), QString::fromUtf8("不允许修改高等级用户资料!"), true},
        // a code in parentheses belongs to the reason
        {QString::fromUtf8("单据已经存在(NO.001)"), QString::fromUtf8("单据已经存在(NO.001)"), false},
    };
    // A new object for each row empties the list, so the counts below belong to this row alone.
    for (const auto& c : cases) {
        ErrorLog log;
        // Adds the prefix the client sees on server errors, so each row goes through the "server:"
        // rule as well.
        const HandledError h = PrepareAppException(QStringLiteral("An exception was raised on the server: ") + c.server);
        EXPECT_TRUE(h.shown) << c.server.toStdString();
        // A detail in parentheses after a Chinese reason is cut, and so is a layer name in front
        // of it. Purely English text gives way to a general sentence, which for refused access
        // speaks of missing rights. A short code such as (NO.001) stays.
        EXPECT_EQ(h.text.toStdString(), c.shown.toStdString());
        if (c.logged) {
            // ASSERT, because front() on the next line needs an entry.
            ASSERT_EQ(ErrorLog::lines().size(), 1) << c.server.toStdString();
            // The log must hold the server's text whole, including the part cut from the user's
            // view, such as the session ID.
            EXPECT_TRUE(ErrorLog::lines().front().contains(c.server)) << ErrorLog::lines().front().toStdString();
        } else {
            EXPECT_TRUE(ErrorLog::lines().isEmpty());
        }
    }
}

TEST(AppException, UserTextKeepsChineseAndLogsWhatItDrops) {
    ErrorLog log;
    // Text without Chinese is replaced by a general sentence, and the original goes to the log.
    EXPECT_EQ(UserText(QStringLiteral("No such file or directory")), QString::fromUtf8("操作没有完成，详细信息已记入日志！"));
    EXPECT_EQ(UserText(QString::fromUtf8("保存成功！")), QString::fromUtf8("保存成功！"));
    // An empty text stays empty and does not turn into the general sentence.
    EXPECT_EQ(UserText(QString()), QString());
    // Exactly one line: neither the Chinese text nor the empty one was logged.
    EXPECT_EQ(ErrorLog::lines(), QStringList{QStringLiteral("No such file or directory")});
}

// Work run without windows (no widget application: the update's check, a tool) still says what it
// has to say through the boxes installed; with no window to stand over, a box has no owner.
TEST(Boxes, WithoutAWidgetApplicationABoxIsShownWithoutAnOwner) {
    // an application object without widgets, as such work has
    int argc = 1;
    char name[] = "core_tests";
    char* argv[] = {name, nullptr};
    // Qt allows one application object at a time, so one is made only if none exists. It is
    // declared after argc and argv because QCoreApplication refers to them for as long as it
    // lives.
    std::unique_ptr<QCoreApplication> app;
    if (!QCoreApplication::instance()) app = std::make_unique<QCoreApplication>(argc, argv);
    // Guards the premise of the test: with a QApplication present it would prove nothing about
    // running without widgets.
    ASSERT_EQ(qobject_cast<QApplication*>(QCoreApplication::instance()), nullptr);
    RecordingMessageBoxes boxes;
    // Answers are used in order, one for each box: IDOK goes to the warning and IDCANCEL to the
    // question.
    boxes.answers = {IDOK, IDCANCEL};
    WarnMsg(QString::fromUtf8("已是最新版本！"));
    // The last argument, 1, asks for OK and Cancel, as the recorded buttons confirm below.
    EXPECT_EQ(DllMyMsgBox(nullptr, QString::fromUtf8("要下载新版本吗？"), 1), IDCANCEL);
    // ASSERT, since the checks below index both entries.
    ASSERT_EQ(boxes.shown.size(), 2u);
    EXPECT_EQ(boxes.shown[0].text, QString::fromUtf8("已是最新版本！"));
    EXPECT_EQ(boxes.shown[0].buttons, BoxButtons::Ok);
    EXPECT_EQ(boxes.shown[1].text, QString::fromUtf8("要下载新版本吗？"));
    EXPECT_EQ(boxes.shown[1].buttons, BoxButtons::OkCancel);
    for (const BoxRequest& r : boxes.shown) EXPECT_EQ(r.owner, nullptr);
}
