#pragma once
// The login window TFrmLogin and the splash window TFrmSplash. The login window shows the rules of
// TFrmLoginModel (login.h); its controls carry the object names the rules speak of
// ("ComboBoxUserID", "MaskEditPwd", "EditAddress", "EditPort", "EdtTime", "chkPass", "BtnLogin",
// "Button3", ...), so tests and helpers can find them.

#include "veltrane/core/session/login.h"

#include <QDialog>
#include <QPixmap>
#include <QPoint>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QGroupBox;

namespace veltrane::core {

// The picture of the splash and login windows: AppPath() + "qylogo/splash.JPG" when it exists, else
// AppPath() + "pic/splash.JPG", else the built-in picture (when `builtIn` is true; else null).
QPixmap SplashPicture(bool builtIn = true);
// Where the picture came from: the file's path, or empty for the built-in one.
QString SplashPictureFile();
// The built-in picture, read once per application from the program's own resources (the splash and
// the login window show the same one). It is a picture, not drawn at the start: drawing its two lines
// of text loaded and shaped a bold font face before the first window could show.
QPixmap BuiltInSplashPicture();

class TFrmLogin : public QDialog {
    Q_OBJECT
public:
    TFrmLogin(LoginBackend& backend, ClientSettings& ini, QWidget* parent = nullptr);
    ~TFrmLogin() override;

    TFrmLoginModel& model() { return model_; }
    // Puts a user id into the user id box (the command line's preset).
    void presetUserId(const QString& userId);

    QComboBox* ComboBoxUserID = nullptr;
    QLineEdit* MaskEditPwd = nullptr;
    QComboBox* EditAddress = nullptr;
    QComboBox* EditPort = nullptr;
    QLineEdit* EdtTime = nullptr;
    QCheckBox* chkPass = nullptr;
    QPushButton* BtnLogin = nullptr;
    QPushButton* Button3 = nullptr;  // exit
    QPushButton* Button2 = nullptr;  // clear the list (hidden)
    QPushButton* Button4 = nullptr;  // clear the password (hidden)
    QLabel* img = nullptr;
    QLabel* LblIdeSN = nullptr;
    QLabel* LblBiosInfo = nullptr;
    QLabel* lblSite = nullptr;
    QGroupBox* grpServer = nullptr;

    // The maker's web site address behind the site label (kind 0 of the web pages).
    static QString SiteCaption();

public slots:
    void BtnLoginClick();

protected:
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void reject() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void toModel();
    void fromModel();

    TFrmLoginModel model_;
    QPoint dragFrom_;
    bool dragging_ = false;
};

// The splash window shown while the modules load.
class TFrmSplash : public QWidget {
    Q_OBJECT
public:
    explicit TFrmSplash(QWidget* parent = nullptr);
    QLabel* picture = nullptr;
    QLabel* label = nullptr;  // "加载模块中，请稍候...."
    // True once the window has been painted.
    bool painted() const { return painted_; }

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    bool painted_ = false;
};

}  // namespace veltrane::core
