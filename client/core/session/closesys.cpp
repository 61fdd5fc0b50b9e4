#include "veltrane/core/session/closesys.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <memory>

using namespace Qt::StringLiterals;

namespace veltrane::core {

namespace {
TFrmCloseSys* g_closeSys = nullptr;

void quietly(const std::function<void()>& f) {
    if (!f) return;
    try {
        f();
    } catch (...) {
        // Logging out on the way out: the server may be gone already.
    }
}
}  // namespace

TFrmCloseSys::TFrmCloseSys(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("FrmCloseSys"));
    setWindowTitle(u"退出系统"_s);
    lblTitle = new QLabel(u"可选择的操作:"_s, this);
    lblHint = new QLabel(u"您可以选择<退出系统>或者<切换用户>操作!"_s, this);
    cbbChoice = new QComboBox(this);
    cbbChoice->setObjectName(QStringLiteral("cbbChoice"));
    cbbChoice->addItems({u"退出系统"_s, u"切换用户"_s});
    btnOK = new QPushButton(u"确定[&O]"_s, this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setAutoDefault(false);
    // Enter keeps the program running: the harmless choice is the default.
    btnCancel = new QPushButton(u"取消[&Q]"_s, this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->setDefault(true);
    connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    auto* root = new QVBoxLayout(this);
    root->addWidget(lblTitle);
    root->addWidget(cbbChoice);
    root->addWidget(lblHint);
    root->addLayout(buttons);
}

int TFrmCloseSys::choice() const { return cbbChoice->currentIndex(); }

void TFrmCloseSys::showEvent(QShowEvent* e) {
    cbbChoice->setCurrentIndex(0);
    QDialog::showEvent(e);
}

ShutdownHooks& Shutdown() {
    static ShutdownHooks hooks;
    return hooks;
}

TFrmCloseSys* FrmCloseSys() { return g_closeSys; }
void SetFrmCloseSys(TFrmCloseSys* w) { g_closeSys = w; }

void SwitchUser() {
    ShutdownHooks& h = Shutdown();
    if (h.ending) return;  // this process is on its way out already: one switch, one new client
    if (h.closeAllChildren) h.closeAllChildren();
    quietly(h.logout);
    // Ending the application closes the main window, which must not ask again (a second close
    // window beside the new client's login, and a second new client when answered the same way).
    h.ending = true;
    if (h.terminate) h.terminate();
    if (h.restart) h.restart();
}

bool QueryMainWindowClose(QWidget* mainWindow) {
    ShutdownHooks& h = Shutdown();
    if (h.ending) return true;
    TFrmCloseSys* dlg = g_closeSys;
    std::unique_ptr<TFrmCloseSys> own;
    if (!dlg) {
        own = std::make_unique<TFrmCloseSys>();  // not a child of the main window, which is disabled meanwhile
        dlg = own.get();
    }
    if (mainWindow) mainWindow->setEnabled(false);
    struct Enable {
        QWidget* w;
        ~Enable() {
            if (w) w->setEnabled(true);
        }
    } enable{mainWindow};

    dlg->cbbChoice->setCurrentIndex(0);
    const int answer = h.showCloseWindow ? h.showCloseWindow(*dlg) : dlg->exec();
    if (answer != QDialog::Accepted) return false;
    if (dlg->choice() == TFrmCloseSys::SwitchUserChoice) {
        SwitchUser();
        return false;
    }
    if (h.closeAllChildren) h.closeAllChildren();
    quietly(h.logout);
    h.ending = true;
    return true;
}

}  // namespace veltrane::core
