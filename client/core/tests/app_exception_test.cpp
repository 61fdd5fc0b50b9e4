/*
 * Checks that an exception thrown inside a Qt slot, key handler or timer callback ends as one
 * translated message box, or as none, and that the window keeps working afterwards. FailingWindow
 * throws on purpose, the tests drive it with simulated input, and RecordingMessageBoxes collects
 * what would have been shown. Boxes add up over a test, so each expected count depends on the
 * steps before it.
 */
#include "veltrane/core/helpers/errors.h"
#include "veltrane/core/helpers/msgbox_recorder.h"

#include <QKeyEvent>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

#include <stdexcept>

using namespace veltrane::core;

namespace {

// Goes in front of the reason in simulated server errors; the first test expects a box text
// without it.
const char* kServerPrefix = "An exception was raised on the server: ";

// A module window whose handlers fail the way a server call fails.
class FailingWindow : public QWidget {
public:
    FailingWindow() {
        auto* layout = new QVBoxLayout(this);
        save = new QPushButton(QString::fromUtf8("保存"), this);
        layout->addWidget(save);
        connect(save, &QPushButton::clicked, this, [this] {
            // Counted before the throw, so a test can tell that the slot ran although it never
            // returns normally.
            ++clicks;
            throw std::runtime_error(std::string(kServerPrefix) + reason);
        });
        guarded = new QPushButton(QString::fromUtf8("刷新"), this);
        layout->addWidget(guarded);
        connect(guarded, &QPushButton::clicked, this,
                Guarded([] { throw Error(QString::fromUtf8("Cannot perform this operation on a closed dataset")); }));
        resize(200, 100);
    }

    // Read at click time, so a test can change it between two clicks.
    std::string reason = "单据编号不存在";
    int clicks = 0;
    int keys = 0;
    QPushButton* save = nullptr;
    QPushButton* guarded = nullptr;

protected:
    void keyPressEvent(QKeyEvent* e) override {
        ++keys;
        // Leaves before the base class sees the key; the count above already includes it.
        if (e->key() == Qt::Key_Delete) throw std::runtime_error("Dataset not in edit or insert mode");
        if (e->key() == Qt::Key_Escape) Abort();
        QWidget::keyPressEvent(e);
    }
};

}  // namespace

TEST(AppException, ServerErrorInAButtonHandlerShowsTheTranslatedMessage) {
    RecordingMessageBoxes boxes;
    FailingWindow w;
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    // Gives the failure path a wait cursor to clear, since the slot itself never restores it.
    QApplication::setOverrideCursor(Qt::WaitCursor);

    QTest::mouseClick(w.save, Qt::LeftButton);

    EXPECT_EQ(w.clicks, 1);
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.last().text, QString::fromUtf8("单据编号不存在"));
    EXPECT_EQ(boxes.last().icon, BoxIcon::Critical);
    EXPECT_EQ(boxes.last().buttons, BoxButtons::Ok);
    EXPECT_EQ(boxes.last().title, QStringLiteral("VeltraneClientZ"));
    EXPECT_EQ(QApplication::overrideCursor(), nullptr) << "the hourglass is gone";

    // The window lives on and handles the next click.
    w.reason = "编号重复";
    QTest::mouseClick(w.save, Qt::LeftButton);
    EXPECT_EQ(w.clicks, 2);
    ASSERT_EQ(boxes.shown.size(), 2u);
    // Unlike the first reason, which is shown as it is, this one is replaced by a general
    // duplicate-entry text.
    EXPECT_EQ(boxes.last().text, QString::fromUtf8("数据录入重复(可能是编号或者名称)，请检查！"));
}

TEST(AppException, EventHandlersTimersAndGuardedSlots) {
    RecordingMessageBoxes boxes;
    FailingWindow w;
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));

    QTest::keyClick(&w, Qt::Key_Delete);
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.last().text, QString::fromUtf8("没有在增加或修改状态，请按增加或修改！"));

    QTest::keyClick(&w, Qt::Key_Escape);  // the silent abort shows nothing
    EXPECT_EQ(w.keys, 2);
    EXPECT_EQ(boxes.shown.size(), 1u);

    bool ran = false;
    QTimer::singleShot(0, &w, [&ran] {
        ran = true;
        throw std::runtime_error(std::string(kServerPrefix) + "参数不正确");  // never shown
    });
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    // Without this check, a timer that never fired would also leave the box count at 1.
    EXPECT_TRUE(ran);
    EXPECT_EQ(boxes.shown.size(), 1u);

    QTimer::singleShot(0, &w, [] { throw std::runtime_error("Failed to connect to 127.0.0.1:10001"); });
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    // Delete gave the first box and this connection failure the second; Escape and the earlier
    // timer added none.
    ASSERT_EQ(boxes.shown.size(), 2u);
    EXPECT_EQ(boxes.last().text, QString::fromUtf8("网络不通，请检查网络连接或服务器是否正常工作！"));

    QTest::mouseClick(w.guarded, Qt::LeftButton);
    ASSERT_EQ(boxes.shown.size(), 3u);
    EXPECT_TRUE(boxes.last().text.startsWith(QString::fromUtf8("数据被异常关闭或者无法与服务器连接")));
}
