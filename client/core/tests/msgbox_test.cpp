#include "veltrane/core/helpers/msgbox.h"
#include "veltrane/core/helpers/msgbox_recorder.h"

#include <QApplication>
#include <QAbstractButton>
#include <QMessageBox>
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
    EXPECT_EQ(boxes.shown[1].owner, &owner);
}

TEST(MessageBoxes, PlainBoxKinds) {
    RecordingMessageBoxes boxes;
    boxes.answers = {IDCANCEL, IDOK};
    EXPECT_EQ(DllMyMsgBox(nullptr, QString::fromUtf8("是否清除对应关系？"), 1), IDCANCEL);
    EXPECT_EQ(boxes.last().buttons, BoxButtons::OkCancel);
    EXPECT_EQ(DllMyMsgBox(nullptr, QString::fromUtf8("每级编号必须为3位递增"), 0), IDOK);
    EXPECT_EQ(boxes.last().buttons, BoxButtons::Ok);
    EXPECT_EQ(boxes.last().text, QString::fromUtf8("每级编号必须为3位递增"));
}

TEST(MessageBoxes, NumberedMessagesAskWhatTheirNumberAsks) {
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
    MessageBoxes* previous = setMessageBoxes(&boxes);
    SetSupportLine("400-000-0000");
    EXPECT_EQ(ProgramErrorMessage(), QString::fromUtf8("程序错误,请联系开发商400-000-0000！"));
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
