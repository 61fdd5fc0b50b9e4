#pragma once
// The materials windows' end-to-end fixture: the stand-in server started once per test program,
// and a client in a fresh program folder logged in to it as the administrator in project 01001G,
// with the modal windows handed to queued handlers.

#include "server_process.h"
#include "veltrane/core/helpers/errors.h"
#include "veltrane/core/helpers/msgbox_recorder.h"
#include "veltrane/core/helpers/publicfun.h"
#include "veltrane/core/helpers/settings.h"
#include "veltrane/core/mainwindow/clientmain.h"
#include "veltrane/core/mainwindow/mainwiring.h"
#include "veltrane/core/mainwindow/navrun.h"
#include "veltrane/core/mainwindow/operation.h"
#include "veltrane/core/mainwindow/windowhelpers.h"
#include "veltrane/core/session/appcontext.h"
#include "veltrane/core/session/closesys.h"
#include "veltrane/core/session/dm_client.h"
#include "veltrane/core/session/frmlogin.h"
#include "veltrane/core/session/session.h"
#include "veltrane/framework/client/running_client.h"
#include "veltrane/framework/ancestors/environment.h"
#include "veltrane/framework/import/drsjanc.h"
#include "veltrane/framework/picks/pickdlg.h"
#include "veltrane/framework/sheetforms/pick_windows.h"
#include "materials_forms.h"
#include "veltrane/materials/material_info.h"
#include "veltrane/sheet/template_file.h"
#include "veltrane/materials/register.h"
#include "veltrane/framework/ancestors/ancestor_window.h"
#include "sheet_typing.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <cstdlib>
#include <deque>
#include <functional>
#include <memory>
#include "close_shown.h"

namespace veltrane::materials::test {

inline testserver::ServerProcess& server() { return testserver::demoServer(); }

inline void settle() {
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QApplication::processEvents();
    }
}

// The client in a fresh program folder, logged in (as the administrator unless another user is
// given) in project 01001G. Modal
// windows go to the handlers queued in `modal`, in the order they show; each is closed afterwards
// when it is still open.
class Client {
public:
    explicit Client(const QString& user = QStringLiteral("Admin"), const QString& password = QStringLiteral("admin888")) {
        core::SetAppPath(dir.path());
        // the program folder's forms, as the build copies them
        QDir(dir.path()).mkpath(QStringLiteral("FormList"));
        for (const QString& name : MaterialsFormFiles()) {
            QString error;
            sheet::writeFileAtomically(dir.filePath(QStringLiteral("FormList/") + name), sheet::writeTemplate(MaterialsForm(name)), &error);
        }
        core::ClientSettings(dir.filePath(QStringLiteral("Client.ini")))
            .setServer(QStringLiteral("127.0.0.1"), QString::number(server().port()), QStringLiteral("30"));
        core::RegisterClientWindows();
        // the windows the start-up makes (the picks, once registered) are made over the environment,
        // as in the program: a refused row is reported to the window, not in a dialog of its own
        env = running.Environment();
        env.reconcile = [](const core::ReconcileErrorInfo&, QWidget*) { return dataset::ReconcileAction::Abort; };
        framework::RunningClient::Install(env);
        // the session of a fresh program: the login reads the project's settings and the accounting
        // month of the client's clock again
        core::TGVar& g = core::GVar();
        g.UserID.clear();
        g.ComID.clear();
        g.ProjID.clear();
        context = std::make_unique<core::ClientAppContext>(QStringList{});
        context->StartUp();
        context->onLoginShown = [user, password](core::TFrmLogin& w) {
            w.ComboBoxUserID->lineEdit()->selectAll();
            QTest::keyClicks(w.ComboBoxUserID->lineEdit(), user);
            QTest::keyClicks(w.MaskEditPwd, password);
            QTest::mouseClick(w.BtnLogin, Qt::LeftButton);
        };
        core::SetModalShowHook([](QWidget* w) { veltrane::testsupport::CloseShown(w); });
        loggedIn = context->RunLogin();
        if (main() && main()->navRun()) main()->navRun()->moveTimer()->stop();
        QApplication::processEvents();
        if (loggedIn) core::RunSession().ChooseProject(QStringLiteral("01001G"));
        framework::RegisterFrameworkPickWindows();
        RegisterMaterialsWindows();
        core::SetModalShowHook([this](QWidget* w) {
            ASSERT_FALSE(modal.empty()) << w->metaObject()->className();
            auto handler = std::move(modal.front());
            modal.pop_front();
            QPointer<QWidget> guard(w);
            handler(w);
            settle();
            if (guard && guard->isVisible()) veltrane::testsupport::CloseShown(guard);
        });
    }
    ~Client() {
        core::SetModalShowHook(nullptr);
        framework::RunningClient::Remove();
        core::Shutdown().showCloseWindow = [](core::TFrmCloseSys&) { return int(QDialog::Accepted); };
        if (main()) core::QueryMainWindowClose(main());
        context.reset();
        core::SetAppPath(QString());
    }
    core::TFrmClientMain* main() const { return qobject_cast<core::TFrmClientMain*>(context->mainWindow()); }
    void run(const char* action) {
        core::DMC_Operation()->execute(QString::fromLatin1(action));
        settle();
        EXPECT_TRUE(modal.empty()) << action << ": a window did not show";
    }
    int count(const QString& sql) {
        const remoting::Variant v = core::RemoteSqlLookup(sql);
        return v.isNull() || v.isEmpty() ? 0 : static_cast<int>(v.toDouble());
    }
    QString lastText() const { return boxes.shown.empty() ? QString() : boxes.shown.back().text; }
    bool shown(const QString& text) const {
        for (const auto& b : boxes.shown)
            if (b.text == text) return true;
        return false;
    }

    // The import wizard run without its window over a workbook the test wrote.
    QString workbook;
    std::optional<QByteArray> importRows() {
        framework::ImportWizard w;
        w.SetImportMode(2);
        w.OpenFile(workbook);
        const char* fields[][2] = {{"ResID", "编号"}, {"ResName", "名称"}, {"ResType", "规格"}, {"ResUnit", "单位"}, {"ResPrice", "单价"}};
        for (int c = 0; c < 5; ++c) {
            w.CellWebFieldMapping().moveToCell(c + 1, 1);
            w.MapCurrentColumn(QString::fromLatin1(fields[c][0]), QString::fromUtf8(fields[c][1]));
        }
        w.SetBeginRow(2);
        w.Finish(false, {}, {});
        if (w.CdsBudgetMaterial().isEmpty()) return std::nullopt;
        return w.CdsBudgetMaterial().data();
    }

    QTemporaryDir dir;
    core::RecordingMessageBoxes boxes;
    std::unique_ptr<core::ClientAppContext> context;
    // the program's context over the logged-in client core, and the windows' environment over it
    framework::RunningClient running;
    framework::AncestorEnvironment env;
    std::deque<std::function<void(QWidget*)>> modal;
    bool loggedIn = false;
};

// The rules of a sheet window shown by an action, with the typing helpers.
template <typename W>
struct Shown : SheetTyping {
    W* rules = nullptr;
    framework::AncestorWindow* window = nullptr;
    Shown(QWidget* w, core::RecordingMessageBoxes& b) {
        window = qobject_cast<framework::AncestorWindow*>(w);
        EXPECT_NE(window, nullptr) << w->metaObject()->className();
        if (!window) return;
        rules = &window->FormAs<W>();
        form = rules;
        boxes = &b;
    }
    void newBill(const char* supplier, const char* name) {
        rules->Controls.setChecked(QStringLiteral("ChkBoxCopy"), false);
        if (rules->MaterialOper.state() != dataset::DataSetState::Insert) rules->BtnInsertClick();
        header("M_CGComID", QString::fromLatin1(supplier));
        header("M_CGComName", QString::fromUtf8(name));
    }
    QString key() { return rules->MaterialOper.fieldByName(QStringLiteral("MachID")).asString(); }
};

// One number of the server (0 when none).
inline double number(Client&, const QString& sql) {
    const remoting::Variant v = core::RemoteSqlLookup(sql);
    return v.isNull() || v.isEmpty() ? 0.0 : v.toDouble();
}

// A picture of the window into VELTRANE_SHOT_DIR when it is set (tools/screenshot-materials.sh).
inline void shoot(QWidget* w, const char* file) {
    const char* shots = std::getenv("VELTRANE_SHOT_DIR");
    if (!shots) return;
    w->resize(1200, 700);
    w->show();
    settle();
    w->grab().save(QDir(QString::fromLocal8Bit(shots)).filePath(QString::fromLatin1(file)));
}

}  // namespace veltrane::materials::test
