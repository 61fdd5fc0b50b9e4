/*
 * Shows the login window and the splash window, and finds the picture both of them use. The login
 * window holds no login logic: toModel copies the boxes into the model, the model acts, and
 * fromModel copies its state back. BtnLoginClick runs that round trip and closes the dialog
 * according to the model's result. CanClose in the model also decides whether Escape or a close
 * request is obeyed. Pictures come from files beside the program first and from the built-in
 * resource second.
 */
#include "veltrane/core/session/frmlogin.h"

#include "veltrane/core/helpers/errors.h"
#include "veltrane/core/helpers/publicfun.h"
#include "veltrane/core/session/webpages.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QImage>
#include <QIntValidator>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPixmapCache>
#include <QPushButton>
#include <QResource>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

// The pictures' resource of this static library, registered on first use (outside any namespace, as Qt asks).
static void initCorePictures() { Q_INIT_RESOURCE(core_pictures); }

namespace veltrane::core {

namespace {

// Signals are blocked because clearing and refilling change the edit text; for EditAddress each
// change would overwrite model_.address and the title. The text is set last, since adding items to
// an empty box can select the first of them.
void setItems(QComboBox* box, const QStringList& items, const QString& text) {
    box->blockSignals(true);
    box->clear();
    box->addItems(items);
    box->setEditText(text);
    box->blockSignals(false);
}

// Makes the box editable as setEditable(true) does (a line edit in the box's palette, Qt's inline completer over the
// box's items), through setLineEdit: setEditable also builds the drop-down list at once, which the box otherwise
// builds the first time it drops down, and the login window shows three such boxes.
void makeEditable(QComboBox* box) {
    auto* edit = new QLineEdit(box);
    edit->setPalette(box->palette());
    box->setLineEdit(edit);
}

// Returns the list only: text typed into the box but never added is not part of it.
QStringList itemsOf(const QComboBox* box) {
    QStringList out;
    for (int i = 0; i < box->count(); ++i) out << box->itemText(i);
    return out;
}
}  // namespace

// The first file that exists wins, so qylogo comes before pic. An empty string means that neither
// is there.
QString SplashPictureFile() {
    for (const char* rel : {"qylogo/splash.JPG", "pic/splash.JPG"}) {
        const QString path = AppPath() + QString::fromLatin1(rel);
        if (QFileInfo(path).isFile()) return path;
    }
    return {};
}

QPixmap BuiltInSplashPicture() {
    // Kept in the application's pixmap cache, which ends with the application.
    static const QString key = QStringLiteral("veltrane-builtin-splash");
    QPixmap cached;
    // The cache may drop the picture when it needs room; the code below then builds it again.
    if (QPixmapCache::find(key, &cached)) return cached;
    // A static local is initialised once, so the resource is registered on the first call and not
    // again when the picture has to be rebuilt.
    static const bool registered = (initCorePictures(), true);
    (void)registered;
    // 480 x 200: a gradient from (24, 86, 160) at the top to (10, 40, 90) at the bottom, "Dunmarel" in
    // white, bold, 22 points, centred in (0, 40, 480, 60), and "工程项目成本管理客户端" in white,
    // 12 points, centred in (0, 105, 480, 40), in the application's font.
    // Kept as its raw pixels (red, green, blue and an unused byte each, row after row) and stored
    // uncompressed, so that showing it at the start costs no decoding.
    constexpr int width = 480, height = 200;
    const QResource raw(QStringLiteral(":/veltrane/core/splash.rgbx"));
    // The uncompressed case copies nothing: bytes points straight into the resource, which must
    // stay registered while it is in use.
    const QByteArray bytes = raw.compressionAlgorithm() == QResource::NoCompression
                                 ? QByteArray::fromRawData(reinterpret_cast<const char*>(raw.data()), raw.size())
                                 : raw.uncompressedData();
    // The image reads exactly 480 x 200 x 4 = 384000 bytes from the buffer. Any other size gives a
    // null pixmap, since a shorter buffer would be read past its end.
    if (bytes.size() != qsizetype(width) * height * 4) return {};
    const QPixmap pix = QPixmap::fromImage(
        QImage(reinterpret_cast<const uchar*>(bytes.constData()), width, height, width * 4, QImage::Format_RGBX8888));
    QPixmapCache::insert(key, pix);
    return pix;
}

// A file that exists but cannot be decoded is treated like a missing one. With builtIn false the
// result can be a null pixmap.
QPixmap SplashPicture(bool builtIn) {
    const QString file = SplashPictureFile();
    if (!file.isEmpty()) {
        QPixmap pix(file);
        if (!pix.isNull()) return pix;
    }
    return builtIn ? BuiltInSplashPicture() : QPixmap();
}

QString TFrmLogin::SiteCaption() { return u"访问网站"_s; }

// Builds the widgets, connects them and only then calls FormCreate, whose results go into widgets
// that must exist by then. Addresses, ports and the remembered password are not loaded here but
// each time the window is shown.
TFrmLogin::TFrmLogin(LoginBackend& backend, ClientSettings& ini, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint), model_(backend, ini) {
    setObjectName(QStringLiteral("FrmLogin"));
    model_.owner = this;
    // Lets the model hide the window after a login without knowing the dialog class.
    model_.hideWindow = [this] { hide(); };

    img = new QLabel(this);
    img->setObjectName(QStringLiteral("img"));
    img->setAlignment(Qt::AlignCenter);
    img->installEventFilter(this);
    // The login window shows the splash picture from the files; without them the window's own.
    QPixmap pic = SplashPicture(true);
    // Fits the picture within 480 x 200 without distorting it: one of 960 x 600 becomes 320 x 200.
    img->setPixmap(pic.scaled(480, 200, Qt::KeepAspectRatio, Qt::SmoothTransformation));

    ComboBoxUserID = new QComboBox(this);
    ComboBoxUserID->setObjectName(QStringLiteral("ComboBoxUserID"));
    makeEditable(ComboBoxUserID);
    MaskEditPwd = new QLineEdit(this);
    MaskEditPwd->setObjectName(QStringLiteral("MaskEditPwd"));
    MaskEditPwd->setEchoMode(QLineEdit::Password);
    EditAddress = new QComboBox(this);
    EditAddress->setObjectName(QStringLiteral("EditAddress"));
    makeEditable(EditAddress);
    EditPort = new QComboBox(this);
    EditPort->setObjectName(QStringLiteral("EditPort"));
    makeEditable(EditPort);
    // Must follow makeEditable: a combo box passes the validator to its line edit, and without one
    // the call has no effect.
    EditPort->setValidator(new QIntValidator(0, 32767, EditPort));
    EdtTime = new QLineEdit(this);
    EdtTime->setObjectName(QStringLiteral("EdtTime"));
    EdtTime->setToolTip(u"服务延时秒：(网络不通重试等待时间)"_s);
    chkPass = new QCheckBox(u"记住密码"_s, this);
    chkPass->setObjectName(QStringLiteral("chkPass"));
    BtnLogin = new QPushButton(u"登录[&L]"_s, this);
    BtnLogin->setObjectName(QStringLiteral("BtnLogin"));
    // Enter is handled by the boxes themselves (user id -> password -> login), never by a default button.
    BtnLogin->setAutoDefault(false);
    Button3 = new QPushButton(u"退出[&Q]"_s, this);
    Button3->setObjectName(QStringLiteral("Button3"));
    Button3->setAutoDefault(false);
    Button2 = new QPushButton(u"清空列表"_s, this);
    Button2->setObjectName(QStringLiteral("Button2"));
    Button2->hide();
    Button4 = new QPushButton(u"清空密码"_s, this);
    Button4->setObjectName(QStringLiteral("Button4"));
    Button4->hide();
    LblIdeSN = new QLabel(this);
    LblIdeSN->setObjectName(QStringLiteral("LblIdeSN"));
    LblIdeSN->hide();
    LblBiosInfo = new QLabel(this);
    LblBiosInfo->setObjectName(QStringLiteral("LblBiosInfo"));
    LblBiosInfo->hide();
    lblSite = new QLabel(QStringLiteral("<a href=\"#\">%1</a>").arg(SiteCaption()), this);
    lblSite->setObjectName(QStringLiteral("lblSite"));
    connect(lblSite, &QLabel::linkActivated, this, Guarded([] { OpenWebPage(0); }));

    grpServer = new QGroupBox(u"选择服务器(本地请检查服务器是否运行)"_s, this);
    grpServer->setObjectName(QStringLiteral("grpServer"));
    auto* grpLayout = new QFormLayout(grpServer);
    grpLayout->addRow(u"服务延时秒："_s, EdtTime);
    grpServer->hide();

    auto* form = new QFormLayout;
    form->addRow(u"用户："_s, ComboBoxUserID);
    form->addRow(u"密码："_s, MaskEditPwd);
    auto* server = new QHBoxLayout;
    server->addWidget(EditAddress, 3);
    server->addWidget(new QLabel(u"端口："_s, this));
    server->addWidget(EditPort, 1);
    form->addRow(u"服务器："_s, server);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(chkPass);
    buttons->addWidget(lblSite);
    buttons->addStretch();
    buttons->addWidget(BtnLogin);
    buttons->addWidget(Button3);
    buttons->addWidget(Button2);
    buttons->addWidget(Button4);

    auto* root = new QVBoxLayout(this);
    root->addWidget(img);
    root->addLayout(form);
    root->addWidget(grpServer);
    root->addLayout(buttons);
    root->addWidget(LblIdeSN);
    root->addWidget(LblBiosInfo);

    connect(BtnLogin, &QPushButton::clicked, this, &TFrmLogin::BtnLoginClick);
    // Exit marks the window as closable and the result as cancelled; done then ends the dialog
    // without passing through reject.
    connect(Button3, &QPushButton::clicked, this, Guarded([this] {
                model_.Exit();
                done(QDialog::Rejected);
            }));
    // The boxes are read first because fromModel writes every field back; without that, anything
    // typed since the last exchange would be lost.
    connect(Button2, &QPushButton::clicked, this, Guarded([this] {
                toModel();
                model_.ClearList();
                fromModel();
            }));
    connect(Button4, &QPushButton::clicked, this, Guarded([this] {
                model_.ClearPassword();
                MaskEditPwd->clear();
            }));
    // Keeps the title in step with typing. setItems blocks this signal, so fromModel has to set
    // the title itself.
    connect(EditAddress, &QComboBox::editTextChanged, this, [this](const QString& text) {
        model_.address = text;
        setWindowTitle(model_.Caption());
    });
    // An editable combo box keeps the focus itself and hands keys to its line edit: watch both.
    ComboBoxUserID->installEventFilter(this);
    ComboBoxUserID->lineEdit()->installEventFilter(this);
    MaskEditPwd->installEventFilter(this);

    model_.FormCreate();
    LblIdeSN->setText(model_.diskSerial);
    LblBiosInfo->setText(model_.biosInfo);
    ComboBoxUserID->setEditText(model_.userId);
    setWindowTitle(model_.Caption());
}

TFrmLogin::~TFrmLogin() = default;

// Sets the box as well as the model, because showEvent takes the name from the box.
void TFrmLogin::presetUserId(const QString& userId) {
    model_.userId = userId;
    ComboBoxUserID->setEditText(userId);
}

// Reloads the settings every time the window is shown. The user name is the exception: it is taken
// from the box beforehand, so a name set through presetUserId is kept.
void TFrmLogin::showEvent(QShowEvent* e) {
    const QString preset = ComboBoxUserID->currentText();
    model_.FormShow();
    model_.userId = preset;
    fromModel();
    ComboBoxUserID->setFocus();
    QDialog::showEvent(e);
}

// The model reads only its own fields, so this must run before any model action that depends on
// what was typed.
void TFrmLogin::toModel() {
    model_.userId = ComboBoxUserID->currentText();
    model_.userList = itemsOf(ComboBoxUserID);
    model_.password = MaskEditPwd->text();
    model_.address = EditAddress->currentText();
    model_.addressList = itemsOf(EditAddress);
    model_.port = EditPort->currentText();
    model_.portList = itemsOf(EditPort);
    model_.time = EdtTime->text();
    model_.rememberPassword = chkPass->isChecked();
}

// The login button follows loginEnabled here; BtnLoginClick enables it again straight afterwards.
void TFrmLogin::fromModel() {
    setItems(ComboBoxUserID, model_.userList, model_.userId);
    MaskEditPwd->setText(model_.password);
    setItems(EditAddress, model_.addressList, model_.address);
    setItems(EditPort, model_.portList, model_.port);
    EdtTime->setText(model_.time);
    chkPass->setChecked(model_.rememberPassword);
    BtnLogin->setEnabled(model_.loginEnabled);
    setWindowTitle(model_.Caption());
}

// Catches everything itself, since an exception must not escape from a slot into Qt's event loop.
// The button is off while the model works, so a second click cannot start another login.
void TFrmLogin::BtnLoginClick() {
    toModel();
    BtnLogin->setEnabled(false);
    try {
        model_.Login();
    } catch (...) {
        fromModel();
        BtnLogin->setEnabled(true);
        // Worked out before the error is shown and acted on after it, so the user reads the reason
        // before the window closes. With MaxFails at 3, the third error has CanClose true and ends
        // the dialog; after the first two CanClose is false and the window stays.
        const bool end = model_.CanClose && model_.FailCount >= model_.MaxFails;
        HandleCurrentException(this);
        if (end) done(QDialog::Rejected);
        else if (model_.modalResult == TFrmLoginModel::ModalResult::Ok)
            done(QDialog::Accepted);  // logged in; what failed after it (the last project) has been shown
        return;
    }
    fromModel();
    BtnLogin->setEnabled(true);
    if (model_.modalResult == TFrmLoginModel::ModalResult::Ok) done(QDialog::Accepted);
}

// After a failed attempt CanClose can be false, and a close request from the window system is then
// ignored.
void TFrmLogin::closeEvent(QCloseEvent* e) {
    if (model_.CanClose) e->accept();
    else e->ignore();
}

void TFrmLogin::reject() {
    // Escape closes the window only when it may close now.
    if (model_.CanClose) QDialog::reject();
}

// Enter is swallowed by returning true, so neither the box nor the dialog acts on it as well.
// Mouse events on the picture are only observed and still reach the base class.
bool TFrmLogin::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            if (watched == ComboBoxUserID || watched == ComboBoxUserID->lineEdit()) {
                MaskEditPwd->setFocus();
                return true;
            }
            if (watched == MaskEditPwd) {
                // click() does nothing on a disabled button, so Enter cannot start a second login
                // while one is running.
                BtnLogin->click();
                return true;
            }
        }
    }
    if (watched == img) {
        // Dragging the picture moves the window (it has no caption bar).
        if (event->type() == QEvent::MouseButtonPress) {
            auto* m = static_cast<QMouseEvent*>(event);
            if (m->button() == Qt::LeftButton) {
                dragging_ = true;
                // Stores where in the window the mouse took hold. With the window at (100, 200)
                // and a press at (300, 220) this is (200, 20); moving the mouse to (350, 250) then
                // puts the window at (150, 230).
                dragFrom_ = m->globalPosition().toPoint() - frameGeometry().topLeft();
            }
        } else if (event->type() == QEvent::MouseMove && dragging_) {
            move(static_cast<QMouseEvent*>(event)->globalPosition().toPoint() - dragFrom_);
        } else if (event->type() == QEvent::MouseButtonRelease) {
            dragging_ = false;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// Shows the picture in its own size, without the scaling the login window applies, so a large file
// gives a large splash window.
TFrmSplash::TFrmSplash(QWidget* parent) : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint) {
    setObjectName(QStringLiteral("FrmSplash"));
    picture = new QLabel(this);
    picture->setObjectName(QStringLiteral("Image1"));
    picture->setPixmap(SplashPicture(true));
    label = new QLabel(u"加载模块中，请稍候...."_s, this);
    label->setObjectName(QStringLiteral("Label1"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(picture);
    layout->addWidget(label);
}

void TFrmSplash::paintEvent(QPaintEvent* e) {
    // Set at the first paint and not reset here, so it tells that the window has been drawn at
    // least once.
    painted_ = true;
    QWidget::paintEvent(e);
}

}  // namespace veltrane::core
