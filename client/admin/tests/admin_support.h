#pragma once
// Helpers of the administration tests: the framework's ancestor fixture (the demo database in
// process as the datasets' server, the ancestors' environment, recorded message boxes, a session
// of the administrator in 01001G) plus the module's server helpers over the same database, and
// the windows opened as their actions open them.

#include "ancestor_support.h"
#include "veltrane/admin/register.h"
#include "veltrane/framework/ancestors/directory_helpers.h"
#include "veltrane/framework/grid/dbgrideh.h"
#include "veltrane/admin/tree_window.h"
#include "veltrane/core/session/runvars.h"
#include "veltrane/core/session/session.h"
#include "veltrane/core/mainwindow/windowregistry.h"
#include "veltrane/os/gbk.h"
#include "veltrane/server/numbering.h"
#include "veltrane/server/packets.h"
#include "veltrane/server/query.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QTest>
#include <QLabel>
#include <QPointer>
#include <QTreeView>
#include <QPixmap>
#include <gtest/gtest.h>
#include <algorithm>

namespace veltrane::admin::test {

struct AdminFixture : framework::test::AncestorFixture {
    // what the windows sent through the server of their context
    QStringList& execs = calls.execs;
    QStringList& lookups = calls.lookups;

    explicit AdminFixture(const QDateTime& demoNow = QDateTime()) : AncestorFixture(demoNow) {
        RegisterAdminWindows();
        session.Record().CGComData.clear();
    }
    ~AdminFixture() {
        // VELTRANE_SHOTS=<folder>: a picture of the last window opened (run under Xvfb to look at it)
        if (window && qEnvironmentVariableIsSet("VELTRANE_SHOTS")) {
            window->resize(1100, 700);
            QApplication::processEvents();
            window->grab().save(qEnvironmentVariable("VELTRANE_SHOTS") + QLatin1Char('/') + window->objectName() + QStringLiteral(".png"));
        }
        closeWindow();
        session.Record().CGComData.clear();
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
    // The Qt widgets of the window as a user meets them: a combo box, a text typed into it (through
    // the input method, as a Chinese text arrives), its list, a button clicked with the mouse.
    QComboBox* combo(const QString& name) const { return qobject_cast<QComboBox*>(window->Widget(name)); }
    static void typeInto(QComboBox* box, const QString& text) {
        box->lineEdit()->setFocus();
        box->lineEdit()->selectAll();
        QTest::keyClick(box->lineEdit(), Qt::Key_Delete);
        QInputMethodEvent commit;
        commit.setCommitString(text);
        QApplication::sendEvent(box->lineEdit(), &commit);
    }
    static QStringList items(const QComboBox* box) {
        QStringList out;
        for (int i = 0; i < box->count(); ++i) out << box->itemText(i);
        return out;
    }
    void mouseClick(const QString& name) {
        auto* button = qobject_cast<QAbstractButton*>(window->Widget(name));
        ASSERT_NE(button, nullptr) << name.toStdString();
        ASSERT_TRUE(button->isVisible()) << name.toStdString();
        QTest::mouseClick(button, Qt::LeftButton);
        QApplication::processEvents();
    }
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

// The titles of a grid's shown columns as the user sees them, left to right.
inline QStringList ShownTitles(const QTableView* grid) {
    QStringList out;
    const QHeaderView* header = grid->horizontalHeader();
    for (int v = 0; v < header->count(); ++v) {
        const int logical = header->logicalIndex(v);
        if (!header->isSectionHidden(logical)) out << grid->model()->headerData(logical, Qt::Horizontal).toString();
    }
    return out;
}

// The footer text under a field's column.
inline QString FooterOf(const framework::TDBGridEhEx* grid, const QString& field) {
    const int c = grid->gridColumnOf(field);
    return c < 0 ? QStringLiteral("<no column>") : grid->footerText(c);
}

// The session's datasets over the demo database (companies, projects, the parameters of 01001G),
// as the data modules serve them.
class DemoSessionBackend : public core::SessionBackend {
public:
    explicit DemoSessionBackend(framework::test::LocalServer& s) {
        for (dataset::ClientDataSet* ds : {&com_, &proj_, &params_}) {
            ds->setRemoteServer(&s);
            ds->setProviderName(QStringLiteral("DSP_PickData"));
        }
        OpenDataSetRetry(com_, QStringLiteral("select * from base001"));
        OpenDataSetRetry(proj_, QStringLiteral("select * from base002"));
        OpenDataSetRetry(params_, QStringLiteral("select svale,sName from Sys090 where comid='01' and Projid='01001G'"));
    }
    dataset::ClientDataSet& SysComName() override { return com_; }
    dataset::ClientDataSet& SysProjName() override { return proj_; }
    dataset::ClientDataSet& SysParams() override { return params_; }
    void OpenDataSetRetry(dataset::ClientDataSet& ds, const QString& sql) override {
        ds.close();
        ds.setCommandText(sql);
        ds.open();
    }
    void LoadCompanyData(const QString&, const QString&) override {}
    bool CheckProjectRight(const core::TGVar&, const QString&) override { return true; }
    void SaveLastProject(const core::TGVar&) override {}
    QDate Today() override { return QDate(2024, 3, 27); }

private:
    dataset::ClientDataSet com_, proj_, params_;
};

// A window as a 1280x800 screen shows it: not wider or higher than the screen, every shown label
// and button as wide as its text, every button inside the window.
inline void ExpectFitsTheScreen(QWidget* w) {
    ASSERT_NE(w, nullptr);
    EXPECT_LE(w->minimumSizeHint().width(), 1280);
    EXPECT_LE(w->minimumSizeHint().height(), 800);
    w->resize(std::min(w->sizeHint().width(), 1280), std::min(w->sizeHint().height(), 800));
    QApplication::processEvents();
    for (QLabel* l : w->findChildren<QLabel*>()) {
        if (l->isVisibleTo(w) && !l->text().isEmpty() && !l->wordWrap()) {
            EXPECT_GE(l->width(), l->sizeHint().width()) << l->text().toStdString();
        }
    }
    for (QAbstractButton* b : w->findChildren<QAbstractButton*>()) {
        if (!b->isVisibleTo(w) || b->text().isEmpty()) continue;
        EXPECT_GE(b->width(), b->minimumSizeHint().width()) << b->text().toStdString();
        const QRect at(b->mapTo(w, QPoint(0, 0)), b->size());
        EXPECT_TRUE(w->rect().contains(at)) << b->text().toStdString();
    }
}

}  // namespace veltrane::admin::test
