#include "fake_login_backend.h"
#include "veltrane/core/session/appcontext.h"
#include "veltrane/core/session/closesys.h"
#include "veltrane/core/session/frmlogin.h"
#include "veltrane/core/helpers/msgbox_recorder.h"
#include "veltrane/core/helpers/publicfun.h"

#include <functional>
#include <QApplication>
#include <QCheckBox>
#include <QAbstractItemView>
#include <QComboBox>
#include <QCompleter>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QLinearGradient>
#include <QMessageBox>
#include <QPainter>
#include <QResource>
#include <QPixmapCache>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

using namespace veltrane::core;
using veltrane::core::test::Answer;
using veltrane::core::test::FakeLoginBackend;

namespace {

QString U(const char* s) { return QString::fromUtf8(s); }

class LoginWindowTest : public ::testing::Test {
protected:
    LoginWindowTest() : ini(dir.filePath(QStringLiteral("Client.ini"))) {
        SetAppPath(dir.path());
        ini.setServer(QStringLiteral("192.168.1.20"), QStringLiteral("10001"), QStringLiteral("60"));
        ini.setLoginUserName(QStringLiteral("Admin"));
    }
    ~LoginWindowTest() override { SetAppPath(QString()); }

    void type(TFrmLogin& w, const QString& user, const QString& password) {
        w.ComboBoxUserID->lineEdit()->selectAll();
        QTest::keyClicks(w.ComboBoxUserID->lineEdit(), user);
        w.MaskEditPwd->clear();
        QTest::keyClicks(w.MaskEditPwd, password);
    }

    QTemporaryDir dir;
    FakeLoginBackend backend;
    ClientSettings ini;
    RecordingMessageBoxes boxes;
};

TEST_F(LoginWindowTest, TypingAndPressingTheButtonLogsIn) {
    TFrmLogin w(backend, ini);
    w.show();
    EXPECT_EQ(w.ComboBoxUserID->currentText(), QStringLiteral("Admin"));  // the last user
    EXPECT_EQ(w.EditAddress->currentText(), QStringLiteral("192.168.1.20"));
    EXPECT_EQ(w.EditPort->currentText(), QStringLiteral("10001"));
    EXPECT_EQ(w.windowTitle(), U("登录 192.168.1.20"));
    EXPECT_TRUE(w.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_FALSE(w.Button2->isVisibleTo(&w));
    type(w, QStringLiteral("zhangsan"), QStringLiteral("123456"));
    QTest::mouseClick(w.BtnLogin, Qt::LeftButton);
    EXPECT_EQ(w.result(), QDialog::Accepted);
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(backend.calls, QStringList{QStringLiteral("zhangsan/123456/2")});
    EXPECT_EQ(backend.afterLogins, 1);
    EXPECT_EQ(ClientSettings(dir.filePath(QStringLiteral("Client.ini"))).loginUserName(), QStringLiteral("zhangsan"));
}

// The three editable boxes are what QComboBox::setEditable(true) makes: a frameless line edit in the box's palette,
// Qt's inline, case-insensitive completer over the box's items, and the same drop-down list; typing completes from
// the list and picking from the drop-down fills the box.
TEST_F(LoginWindowTest, TheEditableBoxesAreQtsEditableBoxes) {
    TFrmLogin w(backend, ini);
    w.show();
    // VELTRANE_SHOT_DIR names a folder for a picture of the login window as it first shows.
    if (const QByteArray shots = qgetenv("VELTRANE_SHOT_DIR"); !shots.isEmpty())
        w.grab().save(QDir(QString::fromLocal8Bit(shots)).filePath(QStringLiteral("login.png")));
    QComboBox reference;
    reference.setEditable(true);
    reference.addItems({QStringLiteral("zhangsan"), QStringLiteral("Admin")});
    reference.showPopup();
    const QString referenceDelegate = QString::fromLatin1(reference.itemDelegate()->metaObject()->className());
    reference.hidePopup();
    for (QComboBox* box : {w.ComboBoxUserID, w.EditAddress, w.EditPort}) {
        SCOPED_TRACE(box->objectName().toStdString());
        ASSERT_TRUE(box->isEditable());
        ASSERT_NE(box->lineEdit(), nullptr);
        EXPECT_EQ(box->lineEdit()->parent(), box);
        EXPECT_FALSE(box->lineEdit()->hasFrame());
        EXPECT_EQ(box->lineEdit()->palette(), box->palette());
        EXPECT_EQ(box->focusPolicy(), reference.focusPolicy());
        QCompleter* c = box->completer();
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(c->widget(), box);
        EXPECT_EQ(c->model(), box->model());
        EXPECT_EQ(c->caseSensitivity(), reference.completer()->caseSensitivity());
        EXPECT_EQ(c->completionMode(), reference.completer()->completionMode());
        EXPECT_EQ(c->completionColumn(), reference.completer()->completionColumn());
        box->addItem(QStringLiteral("10001"));  // an empty box does not drop down
        box->showPopup();
        EXPECT_TRUE(box->view()->isVisible());
        EXPECT_EQ(QString::fromLatin1(box->itemDelegate()->metaObject()->className()), referenceDelegate);
        EXPECT_EQ(box->view()->verticalScrollBarPolicy(), reference.view()->verticalScrollBarPolicy());
        EXPECT_EQ(box->view()->hasMouseTracking(), reference.view()->hasMouseTracking());
        box->hidePopup();
    }
    // Typing completes inline from the box's items, whatever the case.
    w.ComboBoxUserID->clear();
    w.ComboBoxUserID->addItems({QStringLiteral("zhangsan"), QStringLiteral("Admin")});
    w.ComboBoxUserID->lineEdit()->clear();
    QTest::keyClicks(w.ComboBoxUserID->lineEdit(), QStringLiteral("zh"));
    EXPECT_EQ(w.ComboBoxUserID->lineEdit()->text(), QStringLiteral("zhangsan"));
    EXPECT_EQ(w.ComboBoxUserID->lineEdit()->selectedText(), QStringLiteral("angsan"));
    w.ComboBoxUserID->lineEdit()->clear();
    QTest::keyClicks(w.ComboBoxUserID->lineEdit(), QStringLiteral("ad"));
    EXPECT_EQ(w.ComboBoxUserID->lineEdit()->text().toLower(), QStringLiteral("admin"));
    // Picking from the drop-down fills the box.
    w.ComboBoxUserID->showPopup();
    QAbstractItemView* view = w.ComboBoxUserID->view();
    const QModelIndex second = view->model()->index(1, 0);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(second).center());
    EXPECT_FALSE(view->isVisible());
    EXPECT_EQ(w.ComboBoxUserID->currentText(), QStringLiteral("Admin"));
}

TEST_F(LoginWindowTest, EnterMovesToThePasswordAndEnterThereLogsIn) {
    TFrmLogin w(backend, ini);
    w.show();
    QApplication::setActiveWindow(&w);
    w.ComboBoxUserID->setFocus();
    QTest::keyClick(w.ComboBoxUserID, Qt::Key_Return);  // the combo box has the focus, not its line edit
    EXPECT_TRUE(w.MaskEditPwd->hasFocus());
    QTest::keyClicks(w.MaskEditPwd, QStringLiteral("admin888"));
    QTest::keyClick(w.MaskEditPwd, Qt::Key_Return);
    EXPECT_EQ(backend.calls, QStringList{QStringLiteral("Admin/admin888/2")});
    EXPECT_EQ(w.result(), QDialog::Accepted);
}

TEST_F(LoginWindowTest, ThreeWrongPasswordsEndTheProgram) {
    const char* refused = "用户名或密码错误，请重新输入！";  // the server's words
    backend.answers = {Answer{true, refused}, Answer{true, refused}, Answer{true, refused}};
    TFrmLogin w(backend, ini);
    w.show();
    for (int i = 1; i <= 3; ++i) {
        type(w, QStringLiteral("Admin"), QStringLiteral("wrong"));
        QTest::mouseClick(w.BtnLogin, Qt::LeftButton);
        EXPECT_EQ(boxes.shown.size(), static_cast<size_t>(i));  // the application's handler shows each error
        EXPECT_EQ(w.isVisible(), i < 3);
        EXPECT_TRUE(w.BtnLogin->isEnabled());
    }
    EXPECT_EQ(boxes.last().text, QString::fromUtf8(refused));
    EXPECT_EQ(backend.terminations, 1);
    EXPECT_EQ(w.result(), QDialog::Rejected);
}

TEST_F(LoginWindowTest, TheWindowClosesOnlyWhenItMay) {
    TFrmLogin w(backend, ini);
    w.show();
    w.close();  // no attempt yet: the window stays
    EXPECT_TRUE(w.isVisible());
    QTest::keyClick(&w, Qt::Key_Escape);
    EXPECT_TRUE(w.isVisible());
    QTest::mouseClick(w.Button3, Qt::LeftButton);
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(w.result(), QDialog::Rejected);
}

TEST_F(LoginWindowTest, CommandLinePresetSurvivesShowing) {
    TFrmLogin w(backend, ini);
    w.presetUserId(QStringLiteral("zhangsan"));
    w.show();
    EXPECT_EQ(w.ComboBoxUserID->currentText(), QStringLiteral("zhangsan"));
}

TEST_F(LoginWindowTest, SplashPictureFromTheFilesElseBuiltIn) {
    EXPECT_EQ(SplashPictureFile(), QString());
    EXPECT_FALSE(SplashPicture().isNull());  // the built-in picture
    QDir().mkpath(dir.filePath(QStringLiteral("pic")));
    QImage img(20, 10, QImage::Format_RGB32);
    img.fill(Qt::red);
    ASSERT_TRUE(img.save(dir.filePath(QStringLiteral("pic/splash.JPG")), "JPG"));
    EXPECT_EQ(SplashPictureFile(), dir.filePath(QStringLiteral("pic/splash.JPG")));
    QDir().mkpath(dir.filePath(QStringLiteral("qylogo")));
    ASSERT_TRUE(img.save(dir.filePath(QStringLiteral("qylogo/splash.JPG")), "JPG"));
    EXPECT_EQ(SplashPictureFile(), dir.filePath(QStringLiteral("qylogo/splash.JPG")));
    EXPECT_EQ(SplashPicture().size(), QSize(20, 10));
    TFrmSplash splash;
    EXPECT_EQ(splash.label->text(), U("加载模块中，请稍候...."));
}

// The splash and the login window show one built-in picture, drawn once; drawn again (the cache emptied) it is the same.
TEST_F(LoginWindowTest, TheBuiltInPictureIsDrawnOnceForTheSplashAndTheLoginWindow) {
    QPixmapCache::clear();
    TFrmSplash splash;
    const QPixmap drawn = BuiltInSplashPicture();
    EXPECT_EQ(splash.picture->pixmap().cacheKey(), drawn.cacheKey());
    TFrmLogin w(backend, ini);
    EXPECT_EQ(w.img->pixmap().cacheKey(), drawn.cacheKey());
    QPixmapCache::clear();
    const QPixmap again = BuiltInSplashPicture();
    EXPECT_NE(again.cacheKey(), drawn.cacheKey());
    EXPECT_EQ(again.size(), QSize(480, 200));
    EXPECT_EQ(again.toImage(), drawn.toImage());
}

// The built-in picture is read from the program's resources, not drawn at the start; it is the drawing of its
// gradient and its two lines in the application's font, pixel for pixel.
TEST_F(LoginWindowTest, TheBuiltInPictureIsTheDrawingOfItsGradientAndTwoLines) {
    QPixmapCache::clear();
    const QImage shown = BuiltInSplashPicture().toImage();
    // its raw pixels, stored uncompressed: the start decodes nothing to show it
    const QResource raw(QStringLiteral(":/veltrane/core/splash.rgbx"));
    ASSERT_TRUE(raw.isValid());
    EXPECT_EQ(raw.compressionAlgorithm(), QResource::NoCompression);
    EXPECT_EQ(raw.size(), 480 * 200 * 4);

    QPixmap pix(480, 200);
    QPainter p(&pix);
    QLinearGradient g(0, 0, 0, 200);
    g.setColorAt(0, QColor(24, 86, 160));
    g.setColorAt(1, QColor(10, 40, 90));
    p.fillRect(pix.rect(), g);
    p.setPen(Qt::white);
    QFont f = p.font();
    f.setPointSize(22);
    f.setBold(true);
    p.setFont(f);
    p.drawText(QRect(0, 40, 480, 60), Qt::AlignCenter, QStringLiteral("Dunmarel"));
    f.setPointSize(12);
    f.setBold(false);
    p.setFont(f);
    p.drawText(QRect(0, 105, 480, 40), Qt::AlignCenter, U("工程项目成本管理客户端"));
    p.end();
    const QImage drawn = pix.toImage();

    ASSERT_EQ(shown.size(), QSize(480, 200));
    EXPECT_EQ(shown.pixelColor(0, 0), drawn.pixelColor(0, 0));
    EXPECT_EQ(shown.pixelColor(479, 199), drawn.pixelColor(479, 199));
    EXPECT_EQ(shown.convertToFormat(QImage::Format_RGB32), drawn.convertToFormat(QImage::Format_RGB32));
    // the splash and the login window show it
    TFrmSplash splash;
    EXPECT_EQ(splash.picture->pixmap().toImage(), shown);
    TFrmLogin w(backend, ini);
    EXPECT_EQ(w.img->pixmap().toImage(), shown);
}

class CloseWindowTest : public ::testing::Test {
protected:
    CloseWindowTest() {
        Shutdown() = ShutdownHooks{};
        Shutdown().closeAllChildren = [this] { steps << QStringLiteral("children"); };
        Shutdown().logout = [this] {
            steps << QStringLiteral("logout");
            throw std::runtime_error("server gone");
        };
        Shutdown().terminate = [this] { steps << QStringLiteral("terminate"); };
        Shutdown().restart = [this] { steps << QStringLiteral("restart"); };
        Shutdown().showCloseWindow = [this](TFrmCloseSys& w) {
            EXPECT_EQ(w.choice(), 0);  // set to "退出系统" every time
            EXPECT_FALSE(main.isEnabled());
            w.cbbChoice->setCurrentIndex(pick);
            return answer;
        };
    }
    ~CloseWindowTest() override { Shutdown() = ShutdownHooks{}; }

    QWidget main;
    QStringList steps;
    int pick = 0;
    int answer = QDialog::Accepted;
};

TEST_F(CloseWindowTest, ExitClosesChildrenLogsOutAndLetsTheWindowClose) {
    EXPECT_TRUE(QueryMainWindowClose(&main));
    EXPECT_EQ(steps, (QStringList{"children", "logout"}));
    EXPECT_TRUE(main.isEnabled());
}

TEST_F(CloseWindowTest, SwitchUserLogsOutBeforeTheNewProcessStarts) {
    pick = 1;
    EXPECT_FALSE(QueryMainWindowClose(&main));
    EXPECT_EQ(steps, (QStringList{"children", "logout", "terminate", "restart"}));
    EXPECT_TRUE(main.isEnabled());
}

TEST_F(CloseWindowTest, AfterASwitchTheApplicationsEndAsksNothingAndStartsNoSecondClient) {
    int asked = 0;
    auto show = Shutdown().showCloseWindow;
    Shutdown().showCloseWindow = [&](TFrmCloseSys& w) {
        ++asked;
        return show(w);
    };
    pick = 1;
    EXPECT_FALSE(QueryMainWindowClose(&main));  // "切换用户"
    // Ending the application closes the main window: it closes without a second close window.
    EXPECT_TRUE(QueryMainWindowClose(&main));
    // The menu's "切换用户" meanwhile starts nothing more.
    SwitchUser();
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(steps, (QStringList{"children", "logout", "terminate", "restart"}));
}

TEST_F(CloseWindowTest, TheMenusSwitchEndsThisProgramWithoutTheCloseWindow) {
    int asked = 0;
    Shutdown().showCloseWindow = [&](TFrmCloseSys&) {
        ++asked;
        return int(QDialog::Rejected);
    };
    SwitchUser();
    EXPECT_TRUE(QueryMainWindowClose(&main));
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(steps, (QStringList{"children", "logout", "terminate", "restart"}));
}

TEST_F(CloseWindowTest, CancelKeepsEverything) {
    pick = 1;
    answer = QDialog::Rejected;
    EXPECT_FALSE(QueryMainWindowClose(&main));
    EXPECT_TRUE(steps.isEmpty());
    EXPECT_TRUE(main.isEnabled());
}

TEST_F(CloseWindowTest, TheRealWindowPickedByMouse) {
    Shutdown().showCloseWindow = nullptr;  // the window itself, modal
    TFrmCloseSys window;                   // no parent: the disabled main window would disable it too
    SetFrmCloseSys(&window);
    QTimer::singleShot(0, &window, [&] {
        EXPECT_TRUE(window.isVisible());
        EXPECT_EQ(window.choice(), 0);
        window.cbbChoice->setCurrentIndex(1);
        QTest::mouseClick(window.btnOK, Qt::LeftButton);
    });
    EXPECT_FALSE(QueryMainWindowClose(&main));
    SetFrmCloseSys(nullptr);
    EXPECT_EQ(steps, (QStringList{"children", "logout", "terminate", "restart"}));
}

TEST(StartUp, QtsOwnDialogsAndButtonsSpeakChinese) {
    QTemporaryDir dir;
    SetAppPath(dir.path());
    {
        ClientAppContext context({});
        context.StartUp();
        EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "&Yes"), U("是(&Y)"));
        EXPECT_EQ(QCoreApplication::translate("QFileDialog", "Look in:"), U("查找范围："));
        // The standard buttons of a message box, as the program's boxes use them.
        QMessageBox box(QMessageBox::Question, U("提示"), U("您确定要切换用户吗？"), QMessageBox::Yes | QMessageBox::No);
        EXPECT_EQ(box.button(QMessageBox::Yes)->text(), U("是(&Y)"));
        EXPECT_EQ(box.button(QMessageBox::No)->text(), U("否(&N)"));
        EXPECT_TRUE(InstallQtTranslations());  // once: a second start-up adds nothing
    }
    SetAppPath(QString());
}

// Counts the paint events of a window.
struct PaintCounter : QObject {
    explicit PaintCounter(QWidget* w) { w->installEventFilter(this); }
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint) ++paints;
        return false;
    }
    int paints = 0;
};

// The start-up paints the splash once, at once: a splash screen shown before the event loop is painted as it
// shows, and is not painted a second time (a second paint waited for the display to take the first).
TEST(StartUp, TheSplashIsPaintedOnceAsItShows) {
    QTemporaryDir dir;
    SetAppPath(dir.path());
    {
        struct SplashPaints : QObject {
            bool eventFilter(QObject* o, QEvent* e) override {
                if (e->type() == QEvent::Paint && o->objectName() == QLatin1String("FrmSplash")) ++paints;
                return false;
            }
            int paints = 0;
        } counter;
        qApp->installEventFilter(&counter);
        ClientAppContext context({});
        context.StartUpToLogin();
        qApp->removeEventFilter(&counter);
        EXPECT_EQ(counter.paints, 1);
    }
    SetAppPath(QString());
    // Shown alone before any event loop runs, it is painted by the showing.
    TFrmSplash splash;
    EXPECT_FALSE(splash.painted());
    splash.show();
    EXPECT_TRUE(splash.painted());
}

// Runs the login window of a started context until `happened` holds, then the user leaves it: how
// often the login window had painted by then (-1 when it never held within 10 s).
int loginPaintsWhen(ClientAppContext& context, const std::function<bool()>& happened) {
    PaintCounter counter(&context.loginWindow());
    int paints = -1;
    QTimer poll;
    poll.setInterval(1);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (!happened()) return;
        paints = counter.paints;
        poll.stop();
        QTest::mouseClick(context.loginWindow().Button3, Qt::LeftButton);  // the user leaves
    });
    poll.start();
    QTimer::singleShot(10000, &context.loginWindow(), [&] {  // never hang
        QTest::mouseClick(context.loginWindow().Button3, Qt::LeftButton);
    });
    EXPECT_FALSE(context.RunLogin());
    return paints;
}

// The splash is hidden before the login window shows; freeing it (which waits for the display server) is left
// until the login window has painted. A start-up that does not go on to the login window frees it at once.
TEST(StartUp, TheHiddenSplashIsFreedOnceTheLoginWindowHasPainted) {
    const auto splashWindow = [] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == QLatin1String("FrmSplash")) return w;
        return static_cast<QWidget*>(nullptr);
    };
    QTemporaryDir dir;
    SetAppPath(dir.path());
    {
        ClientAppContext context({});
        context.StartUp();
        EXPECT_EQ(splashWindow(), nullptr);
    }
    {
        ClientAppContext context({});
        context.StartUpToLogin();
        const QPointer<QWidget> splash = splashWindow();
        ASSERT_FALSE(splash.isNull());
        EXPECT_FALSE(splash->isVisible());
        const int paintsWhenFreed = loginPaintsWhen(context, [&] { return splash.isNull(); });
        EXPECT_TRUE(paintsWhenFreed > 0) << "freed after " << paintsWhenFreed << " paints of the login window";
        EXPECT_TRUE(splash.isNull());
    }
    SetAppPath(QString());
}

TEST(StartUp, TheProgramMakesItsHiddenWindowsOnceTheLoginWindowHasPainted) {
    QTemporaryDir dir;
    SetAppPath(dir.path());
    {
        ClientAppContext context({});
        context.StartUpToLogin();
        EXPECT_EQ(context.mainWindow(), nullptr);  // left for after the login window's paint
        // The login window is shown modally; while it is up, the main window appears.
        const int paintsBeforeMain = loginPaintsWhen(context, [&] { return context.mainWindow() != nullptr; });
        EXPECT_TRUE(paintsBeforeMain > 0) << "painted " << paintsBeforeMain << " times before the main window was made";
        EXPECT_NE(context.mainWindow(), nullptr);
        EXPECT_FALSE(context.mainWindow()->isVisible());
    }
    SetAppPath(QString());
}

TEST(CloseWindow, EnterKeepsTheProgramRunning) {
    // The way out names no default button: the harmless one is.
    TFrmCloseSys w;
    EXPECT_TRUE(w.btnCancel->isDefault());
    EXPECT_FALSE(w.btnOK->isDefault());
    QTimer::singleShot(0, &w, [&] { QTest::keyClick(&w, Qt::Key_Return); });
    EXPECT_EQ(w.exec(), QDialog::Rejected);
}

TEST(CloseWindow, ChoicesAndTexts) {
    TFrmCloseSys w;
    ASSERT_EQ(w.cbbChoice->count(), 2);
    EXPECT_EQ(w.cbbChoice->itemText(0), U("退出系统"));
    EXPECT_EQ(w.cbbChoice->itemText(1), U("切换用户"));
    EXPECT_EQ(w.btnOK->text(), U("确定[&O]"));
    EXPECT_EQ(w.btnCancel->text(), U("取消[&Q]"));
    w.cbbChoice->setCurrentIndex(1);
    w.show();
    EXPECT_EQ(w.choice(), 0);
}

}  // namespace
