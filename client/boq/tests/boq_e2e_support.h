#pragma once
// The bills-of-quantities windows against the real stand-in server: a server process with a fresh
// database, the client core logged in on the demo unit project, the module registered, and the
// windows opened from their actions.
#include "logged_in_client.h"
#include "server_process.h"
#include "test_helpers.h"

#include "veltrane/framework/client/running_client.h"
#include "veltrane/boq/register.h"
#include "veltrane/boq/valuation.h"
#include "veltrane/core/mainwindow/mainwiring.h"
#include "veltrane/core/mainwindow/operation.h"
#include "veltrane/core/mainwindow/windowhelpers.h"
#include "veltrane/core/mainwindow/windowregistry.h"
#include "veltrane/core/session/dm_client.h"
#include "veltrane/core/session/runvars.h"
#include "veltrane/os/gbk.h"

#include <QFile>

#include <gtest/gtest.h>
#include "close_shown.h"

namespace veltrane::boq::test {

const QString kUnit = QStringLiteral(" where ComID='01' and ProjID='01001G001P'");

struct Session {
    testserver::ServerProcess& server;
    std::unique_ptr<veltrane::test::LoggedInClient> client;
    explicit Session(bool controlMode = false, const QString& project = QStringLiteral("01001G001P"))
        : Session(testserver::demoServer(), controlMode, project) {}
    // A session on another server of the program (one on a clock of its own).
    explicit Session(testserver::ServerProcess& on, bool controlMode = false, const QString& project = QStringLiteral("01001G001P"))
        : server(on) {
        core::RegisterClientWindows();
        RegisterBoqModule();
        framework::InstallRunningClient();  // the context the registered windows start with
        client = std::make_unique<veltrane::test::LoggedInClient>(QStringLiteral("127.0.0.1"), server.port(), project);
        if (controlMode) {
            core::GVar().IsAZ = true;
            core::DMC_Operation()->ApplyInstallationMenus();
        }
    }
    // The control mode of one test does not reach the next.
    ~Session() { core::GVar().IsAZ = false; }
    int count(const QString& sql) {
        const remoting::Variant v = core::RemoteSqlLookup(sql);
        return v.isNull() || v.isEmpty() ? 0 : static_cast<int>(v.toDouble());
    }
    QString lastText() const { return client->boxes.shown.empty() ? QString() : client->boxes.shown.back().text; }
    // The cost-account script "GetCostID.pas" of the program folder.
    void costScript(const QByteArray& text) {
        QFile f(client->path(QStringLiteral("GetCostID.pas")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }
    // Runs an action; `drive` gets its modal window of class W.
    template <class W>
    void action(const char* name, const std::function<void(W&)>& drive) {
        bool seen = false;
        core::SetModalShowHook([&](QWidget* w) {
            if (auto* window = qobject_cast<W*>(w)) {
                seen = true;
                try {
                    drive(*window);
                } catch (const std::exception& e) {
                    ADD_FAILURE() << e.what();
                }
            }
            veltrane::testsupport::CloseShown(w);
            if (w->isVisible()) {
                ADD_FAILURE() << "the window stayed open";
                w->hide();
            }
        });
        core::DMC_Operation()->execute(QString::fromLatin1(name));
        core::SetModalShowHook(nullptr);
        EXPECT_TRUE(seen) << name;
    }
    // The valuation window of a record type, made as the registry makes it, for driving its rules.
    std::unique_ptr<TFrmDRHYQDJJ> valuation(const QString& type, const QString& caption) {
        core::RunVars().TheType = os::toGbk(type);
        core::RunVars().CaptionName = os::toGbk(caption);
        return std::unique_ptr<TFrmDRHYQDJJ>(qobject_cast<TFrmDRHYQDJJ*>(core::CreateWindowOfClass(QStringLiteral("TFrmDRHYQDJJ"))));
    }
};

}  // namespace veltrane::boq::test
