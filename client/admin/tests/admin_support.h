#pragma once
// Helpers of the administration tests: the framework's ancestor fixture (the demo database in
// process as the datasets' server, the ancestors' environment, recorded message boxes, a session
// of the administrator in 01001G) plus the module's server helpers over the same database, and
// the windows opened as their actions open them.

#include "ancestor_support.h"
#include "veltrane/admin/register.h"
#include "veltrane/admin/admin_server.h"
#include "veltrane/admin/tree_window.h"
#include "veltrane/core/session/runvars.h"
#include "veltrane/core/mainwindow/windowregistry.h"
#include "veltrane/os/gbk.h"
#include "veltrane/server/numbering.h"
#include "veltrane/server/packets.h"
#include "veltrane/server/query.h"

#include <QApplication>
#include <QPointer>
#include <QTreeView>
#include <QPixmap>

namespace veltrane::admin::test {

struct AdminFixture : framework::test::AncestorFixture {
    AdminServer admin;
    QStringList execs, lookups;

    AdminFixture() {
        admin.lookup = [this](const QString& sql) {
            lookups << sql;
            return server.value(sql);
        };
        admin.exec = [this](const QString& sql) {
            execs << sql;
            server::executeSql(*server.db, sql.toStdString(), server::StatementLimit::Batch);  // as ExecSQL: a text of several statements
        };
        admin.nextNumber = [this](const QString& type, int length) {
            return QString::fromStdString(server::nextNumber(*server.db, type.toStdString(), length, 0));
        };
        admin.batch = [this](const std::vector<ProviderSql>& items) {
            std::vector<QByteArray> out;
            for (const auto& item : items)
                out.push_back(server::buildDataPacket(*server.db, server::openQuery(*server.db, item.second.toStdString())));
            return out;
        };
        admin.open = [](dataset::ClientDataSet& ds, const QString& sql) {
            ds.close();
            ds.setCommandText(sql);
            ds.open();
        };
        SetAdminServer(&admin);
        RegisterAdminWindows();
        core::GVar().CGComData.clear();
    }
    ~AdminFixture() {
        // VELTRANE_SHOTS=<folder>: a picture of the last window opened (run under Xvfb to look at it)
        if (window && qEnvironmentVariableIsSet("VELTRANE_SHOTS")) {
            window->resize(1100, 700);
            QApplication::processEvents();
            window->grab().save(qEnvironmentVariable("VELTRANE_SHOTS") + QLatin1Char('/') + window->objectName() + QStringLiteral(".png"));
        }
        closeWindow();
        SetAdminServer(nullptr);
        core::GVar().CGComData.clear();
    }

    // Opens a window of the class as its action does: the run descriptor's caption and record type.
    template <typename Rules>
    Rules& open(const QString& cls, const QString& caption, const QString& theType) {
        core::ResetRunVars();
        core::RunVars().CaptionName = os::toGbk(caption);
        core::RunVars().TheType = os::toGbk(theType);
        window = qobject_cast<framework::AncestorWindow*>(core::CreateWindowOfClass(cls));
        window->setAttribute(Qt::WA_DeleteOnClose, false);
        window->show();
        QApplication::processEvents();
        return window->FormAs<Rules>();
    }
    SideTreeWindow* treeWindow() const { return qobject_cast<SideTreeWindow*>(window.data()); }
    void click(const QString& name) {
        window->Click(name);
        QApplication::processEvents();
    }
    void closeWindow() { delete window.data(); }
    // A picture or file column of the first row the query answers.
    QByteArray blob(const QString& sql, const QString& field) {
        dataset::ClientDataSet ds;
        ds.setProviderName(QStringLiteral("DSP_PickData"));
        ds.setRemoteServer(&server);
        ds.setCommandText(sql);
        ds.open();
        return ds.isEmpty() ? QByteArray() : ds.fieldByName(field).asBytes();
    }

    QPointer<framework::AncestorWindow> window;
};

}  // namespace veltrane::admin::test
