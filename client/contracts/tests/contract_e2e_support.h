#pragma once
// What the end-to-end tests of the contract windows share: the one stand-in server of the test
// program, the client core logged in as Admin in project 01001G with the contract and settlement
// templates in FormList and the windows registered, and typing into a sheet window as the user does.

#include "contract_forms.h"
#include "logged_in_client.h"
#include "server_process.h"
#include "veltrane/framework/client/running_client.h"
#include "veltrane/contracts/register.h"
#include "veltrane/core/helpers/msgbox_recorder.h"
#include "veltrane/core/helpers/publicfun.h"
#include "veltrane/core/mainwindow/mainwiring.h"
#include "veltrane/core/mainwindow/operation.h"
#include "veltrane/core/mainwindow/windowhelpers.h"
#include "veltrane/core/session/dm_client.h"
#include "veltrane/core/session/session.h"
#include "veltrane/framework/ancestors/ancestor_window.h"
#include "veltrane/framework/ancestors/cell_forms.h"
#include "veltrane/sheet/sheet_widget.h"
#include "veltrane/framework/sheetforms/bound_sheet_window.h"
#include "veltrane/sheet/template_file.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QPushButton>
#include <gtest/gtest.h>
#include "close_shown.h"

namespace veltrane::contracts::e2e {

inline testserver::ServerProcess& server() { return testserver::demoServer(); }

inline const QString kSaved = QString::fromUtf8(core::FindNumberedMessage(11)->text);

// The program's windows and actions registered before the client starts.
struct Registered {
    Registered() { core::RegisterClientWindows(); }
};

class Client {
public:
    // Logged in to the program's demo server, or to `on` (a demo server on a set clock).
    explicit Client(testserver::ServerProcess& on = server()) {
        core::GVar().ContractID.clear();
        try {
            client = std::make_unique<test::LoggedInClient>(QStringLiteral("127.0.0.1"), on.port());
        } catch (const std::exception& e) {
            ADD_FAILURE() << e.what();
            return;
        }
        loggedIn = true;
        QDir(client->programDir.path()).mkpath(QStringLiteral("FormList"));
        std::vector<forms::FormSpec> specs = forms::ContractFormSpecs();
        for (forms::FormSpec& s : forms::SettlementFormSpecs()) specs.push_back(std::move(s));
        for (forms::FormSpec& s : forms::FinanceFormSpecs()) specs.push_back(std::move(s));
        for (forms::FormSpec& s : forms::ExpenseFormSpecs()) specs.push_back(std::move(s));
        for (const forms::FormSpec& spec : specs) {
            QString error;
            sheet::writeFileAtomically(client->path(QStringLiteral("FormList/") + spec.file), sheet::writeTemplate(forms::BuildForm(spec)),
                                       &error);
        }
        RegisterContractWindows();
        framework::InstallRunningClient();  // the context the registered windows start with
        if (!core::DMC_Operation()) module = std::make_unique<core::ActionModule>(core::RunSession());
    }
    ~Client() { core::SetModalShowHook(nullptr); }
    // Runs the action; `drive` gets each modal window once it shows (the window is closed after).
    void run(const QString& action, const std::function<void(QWidget*)>& drive) {
        core::SetModalShowHook([&](QWidget* w) {
            w->resize(1100, 760);
            QApplication::processEvents();
            try {
                drive(w);
            } catch (const std::exception& e) {
                ADD_FAILURE() << "the window's drive failed: " << e.what();
            }
            // whatever is left unsaved is dropped ("no" to the close question)
            client->boxes.answers = {core::IDNO};
            veltrane::testsupport::CloseShown(w);
            client->boxes.answers.clear();
        });
        core::DMC_Operation()->execute(action);
        core::SetModalShowHook(nullptr);
    }
    int count(const QString& sql) {
        const remoting::Variant v = core::RemoteSqlLookup(sql);
        return v.isNull() || v.isEmpty() ? 0 : static_cast<int>(v.toDouble());
    }
    double number(const QString& sql) {
        const remoting::Variant v = core::RemoteSqlLookup(sql);
        return v.isNull() || v.isEmpty() ? 0 : v.toDouble();
    }
    QString text(const QString& sql) {
        const remoting::Variant v = core::RemoteSqlLookup(sql);
        return v.isNull() || v.isEmpty() ? QString() : v.toString();
    }
    QString lastText() const { return client->boxes.shown.empty() ? QString() : client->boxes.shown.back().text; }
    // How many vouchers the accounting vouchers ("actCWPZ") list as they open (-1: none opened).
    int listedAccountingVouchers() {
        int vouchers = -1;
        run(QStringLiteral("actCWPZ"), [&](QWidget* w) {
            if (auto* a = qobject_cast<framework::AncestorWindow*>(w))
                if (auto* bill = dynamic_cast<framework::TFrmAncestorExCellMDEx*>(&a->Form()))
                    vouchers = bill->MasterDataSet->recordCount();
        });
        return vouchers;
    }

    Registered registered;
    std::unique_ptr<test::LoggedInClient> client;
    std::unique_ptr<core::ActionModule> module;
    bool loggedIn = false;
};

// Typing into a sheet window as the user does.
struct Sheet {
    framework::SheetFormWindow& w;
    framework::SheetBinder& b() { return w.SheetForm().Sheet(); }
    void cell(int col, int row, const QString& text) {
        sheet::SheetWidget* s = w.SheetPart()->Sheet();
        b().CellEx().moveToCell(col, row);
        s->ensureVisible(col, row);
        ASSERT_TRUE(s->startEdit(text, true));
        ASSERT_TRUE(s->commitEditor());
        QApplication::processEvents();
    }
    void header(const char* name, const QString& text) {
        int c = 0, r = 0;
        ASSERT_TRUE(b().LocateName(QString::fromLatin1(name), &c, &r)) << name;
        cell(c, r, text);
    }
    void line(const char* name, int n, const QString& text) { cell(b().NameColumn(QString::fromLatin1(name)), b().FieldRow + n, text); }
    QString lineText(const char* name, int n) { return b().GetColumnCellText(QString::fromLatin1(name), b().FieldRow + n); }
    void save() {
        QAction* a = w.SheetPart()->Action(QStringLiteral("保存"));
        ASSERT_NE(a, nullptr);
        a->trigger();
        QApplication::processEvents();
    }
    void click(const char* name) {
        auto* button = w.findChild<QPushButton*>(QString::fromLatin1(name));
        ASSERT_NE(button, nullptr) << name;
        button->click();
        QApplication::processEvents();
    }
};

}  // namespace veltrane::contracts::e2e
