/*
 * Exercises the message boxes from both ends: the helper functions against a recorder that stores
 * each request and plays back answers, and the real layer against live QMessageBox windows. The
 * active layer is shared by the whole program, so a test that installs its own must put the
 * previous one back. The last test joins the boxes to the progress window, which is shared as well
 * and has to give way while a box is open.
 */
#include "veltrane/core/helpers/msgbox.h"
#include "veltrane/core/helpers/msgbox_recorder.h"
#include "veltrane/core/helpers/progress.h"

#include <QApplication>
#include <QAbstractButton>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <stdexcept>

using namespace veltrane::core;

TEST(MessageBoxes, WarningBoxes) {
    RecordingMessageBoxes boxes;
    QWidget owner;
    WarnMsg(QString::fromUtf8("系统提示:没有操作权限！"));
    WarnMsgTo(&owner, QString::fromUtf8("请先输入相关内容并保存数据再上传！"));
    ASSERT_EQ(boxes.shown.size(), 2u);
    for (const BoxRequest& r : boxes.shown) {
        EXPECT_EQ(r.title, QString::fromUtf8("提示"));
        EXPECT_EQ(r.icon, BoxIcon::Warning);
        EXPECT_EQ(r.buttons, BoxButtons::Ok);
    }
    // Only the second call names an owner, and it must reach the request unchanged.
    EXPECT_EQ(boxes.shown[1].owner, &owner);
}

TEST(MessageBoxes, PlainBoxKinds) {
    RecordingMessageBoxes boxes;
    // Answers are played back in order: the first box gets Cancel, the second OK. The last
    // argument of DllMyMsgBox() picks the buttons, 1 for OK and Cancel, 0 for OK alone.
    boxes.answers = {IDCANCEL, IDOK};
    EXPECT_EQ(DllMyMsgBox(nullptr, QString::fromUtf8("是否清除对应关系？"), 1), IDCANCEL);
    EXPECT_EQ(boxes.last().buttons, BoxButtons::OkCancel);
    EXPECT_EQ(DllMyMsgBox(nullptr, QString::fromUtf8("每级编号必须为3位递增"), 0), IDOK);
    EXPECT_EQ(boxes.last().buttons, BoxButtons::Ok);
    EXPECT_EQ(boxes.last().text, QString::fromUtf8("每级编号必须为3位递增"));
}

TEST(MessageBoxes, NumberedMessagesAskWhatTheirNumberAsks) {
    // Pairs message numbers with the buttons they must offer. The choice belongs to the number:
    // each call below passes the same last argument, 1, and the button sets still differ.
    struct {
        int number;
        BoxButtons buttons;
    } cases[] = {{1, BoxButtons::YesNoCancel}, {3, BoxButtons::OkCancel},  {6, BoxButtons::OkCancel}, {7, BoxButtons::OkCancel},
                 {8, BoxButtons::OkCancel},    {77, BoxButtons::OkCancel}, {9, BoxButtons::OkCancel}, {11, BoxButtons::Ok},
                 {31, BoxButtons::Ok},         {32, BoxButtons::Ok},       {101, BoxButtons::YesNo}};
    RecordingMessageBoxes boxes;
    for (const auto& c : cases) {
        const NumberedMessage* m = FindNumberedMessage(c.number);
        ASSERT_NE(m, nullptr) << c.number;
        EXPECT_EQ(m->buttons, c.buttons) << c.number;
        DllMyMsgBoxEx(nullptr, c.number, 1);
        EXPECT_EQ(boxes.last().text, QString::fromUtf8(m->text));
    }
    // Unsaved changes: every answer of the three comes back as it is.
    for (int answer : {IDYES, IDNO, IDCANCEL}) {
        boxes.answers = {answer};
        EXPECT_EQ(DllMyMsgBoxEx(nullptr, 1, 1), answer);
    }
    // A number outside the table still answers.
    EXPECT_EQ(DllMyMsgBoxEx(nullptr, 12345, 1), IDOK);
    EXPECT_TRUE(boxes.last().text.contains("12345"));
}

namespace {
// Throws for every box except the program error message. Were that one to throw too, the report of
// the failure would fail in its turn.
class ThrowingBoxes : public MessageBoxes {
public:
    int show(const BoxRequest& r) override {
        if (r.text == ProgramErrorMessage()) {
            programError = true;
            return IDOK;
        }
        throw std::runtime_error("box failed");
    }
    bool programError = false;
};
}  // namespace

TEST(MessageBoxes, ErrorInsideShowsTheProgrammerErrorAndAnswersZero) {
    ThrowingBoxes boxes;
    // The object lives on the stack, so the earlier layer must be back in place before the test
    // returns.
    MessageBoxes* previous = setMessageBoxes(&boxes);
    SetSupportLine("400-000-0000");
    EXPECT_EQ(ProgramErrorMessage(), QString::fromUtf8("程序错误,请联系开发商400-000-0000！"));
    // The answer 0 is none of the dialog codes expected elsewhere, so a caller can tell a failed
    // box from a refusal.
    EXPECT_EQ(DllMyMsgBoxEx(nullptr, 3, 1), 0);
    EXPECT_TRUE(boxes.programError);
    setMessageBoxes(previous);
}

TEST(MessageBoxes, RealBoxesAnswerWithDialogCodes) {
    // The real layer: a QMessageBox, answered by clicking its buttons.
    struct {
        BoxButtons buttons;
        QMessageBox::StandardButton press;
        int want;
    } cases[] = {{BoxButtons::Ok, QMessageBox::Ok, IDOK},
                 {BoxButtons::OkCancel, QMessageBox::Cancel, IDCANCEL},
                 {BoxButtons::YesNo, QMessageBox::No, IDNO},
                 {BoxButtons::YesNoCancel, QMessageBox::Yes, IDYES}};
    QtMessageBoxes real;
    for (const auto& c : cases) {
        // Queued before show(), which blocks in the dialog's own event loop; the timer fires
        // inside that loop and clicks the button. Capturing c by reference is sound because show()
        // returns before the loop moves on.
        QTimer::singleShot(0, [&c] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr);
            EXPECT_EQ(box->windowTitle(), QString::fromUtf8("提示"));
            box->button(c.press)->click();
        });
        BoxRequest r;
        r.title = QString::fromUtf8("提示");
        r.text = "?";
        r.buttons = c.buttons;
        EXPECT_EQ(real.show(r), c.want);
    }
    // Closed with Escape: Cancel where there is one.
    QTimer::singleShot(0, [] { QApplication::activeModalWidget()->close(); });
    BoxRequest r;
    r.buttons = BoxButtons::YesNoCancel;
    EXPECT_EQ(real.show(r), IDCANCEL);
}

// The icon follows the text. The word 成功 alone does not decide it: 没有保存成功 contains it and must
// still be a warning.
TEST(MessageBoxes, ASuccessIsANoticeWithTheInformationIcon) {
    RecordingMessageBoxes boxes;
    const struct {
        const char* text;
        BoxIcon icon;
    } cases[] = {
        {"保存成功！", BoxIcon::Information},
        {"保存成功！继续进行数据添加请点击【增加】按钮！", BoxIcon::Information},
        {"反审成功！请手动刷新数据！", BoxIcon::Information},
        {"设置成功！", BoxIcon::Information},
        {"部分数据没有保存成功，请检查后重新保存！", BoxIcon::Warning},
        {"-----保存失败-------！", BoxIcon::Warning},
        {"系统提示:没有操作权限！", BoxIcon::Warning},
    };
    for (const auto& c : cases) {
        WarnMsgTo(nullptr, QString::fromUtf8(c.text));
        EXPECT_EQ(boxes.last().icon, c.icon) << c.text;
        EXPECT_EQ(boxes.last().title, QString::fromUtf8("提示"));
    }
}

namespace {
// Whether the progress window was on the screen under each box.
struct BoxesOverProgress : MessageBoxes {
    // Installs itself on construction and keeps the earlier layer, which the destructor puts back
    // even if an ASSERT leaves the test early.
    BoxesOverProgress() : previous(setMessageBoxes(this)) {}
    ~BoxesOverProgress() override { setMessageBoxes(previous); }
    int show(const BoxRequest&) override {
        // The window's state is taken at the moment the box would open, since afterwards it is
        // visible again and the difference could no longer be seen.
        progressShown.push_back(FrmProgress()->isVisible());
        return IDOK;
    }
    MessageBoxes* previous;
    std::vector<bool> progressShown;
};
}  // namespace

// Work that knows its steps: the gauge counts them, a data read inside a step neither resets the
// gauge nor forgets a 取消, and a box shown meanwhile is not hidden under the progress window.
TEST(ProgressWindow, CountsStepsThroughNestedReadsAndStandsAsideForBoxes) {
    TFrmProgress* w = FrmProgress();
    ASSERT_NE(w, nullptr);
    // Handles waiting Qt events whenever the progress model pumps messages. The model is shared,
    // so the pump is taken out again at the end of the test.
    Progress().setMessagePump([] { QApplication::processEvents(); });
    BeginProgress();
    Progress().setSteps(4);
    ASSERT_TRUE(w->isVisible());
    Progress().step();
    // This inner pair falls between two steps and must leave the count alone: the steps before and
    // after it give 2 of 4.
    BeginProgress();  // a read inside the step
    EndProgress();
    Progress().step();
    EXPECT_EQ(w->gauge()->value(), 2);
    EXPECT_EQ(w->gauge()->maximum(), 4);
    EXPECT_EQ(w->labelInfo()->text(), QString::fromUtf8("已完成 2 / 4"));

    BoxesOverProgress boxes;
    WarnMsg(QString::fromUtf8("第3行数据不完整！"));
    ASSERT_EQ(boxes.progressShown.size(), 1u);
    EXPECT_FALSE(boxes.progressShown[0]);
    EXPECT_TRUE(w->isVisible()) << "the work goes on: the window is back";
    EXPECT_EQ(w->gauge()->value(), 2) << "and keeps its count";

    BeginProgress();  // a read inside the next step, cancelled by the user
    // The click lands while two levels are open. The inner EndProgress() must not clear the mark,
    // or the outer work would run on after the user has cancelled.
    QTest::mouseClick(w->cancelButton(), Qt::LeftButton);
    EndProgress();
    EXPECT_TRUE(ProgressAborted()) << "the work still sees the 取消";
    EXPECT_FALSE(w->isVisible());
    // The outer work still closes its own level after the cancel; this must neither go below zero
    // nor bring the window back.
    EndProgress();
    EXPECT_FALSE(w->isVisible());
    BeginProgress();  // new work starts afresh
    EXPECT_FALSE(ProgressAborted());
    EndProgress();
    Progress().setMessagePump(nullptr);
}
