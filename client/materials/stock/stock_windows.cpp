// The Qt side of the stock bills and records: the sheet windows around their rules, and the
// levelling dialog "智能调平".
#include "veltrane/materials/stock_windows.h"

#include "veltrane/core/mainwindow/windowregistry.h"
#include "veltrane/framework/ancestors/ancestor_window.h"
#include "veltrane/framework/client/window_factory.h"
#include "veltrane/framework/grid/columnorder.h"
#include "veltrane/framework/grid/dbgrideh.h"
#include "veltrane/materials/stock_bills.h"
#include "veltrane/materials/stock_records.h"

#include <QApplication>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>

namespace veltrane::materials {

// Connects the rule objects of the stock forms to Qt. RegisterStockWindows stores factories under
// class names; when a sheet factory runs, it builds the rules from the environment and hands them
// over to a new window by unique_ptr. The levelling dialog works the other way round: its
// constructor hangs a ShowModal callback on the shared TFrmTZje instance, so the rules can open
// the dialog without knowing Qt, and its destructor takes the callback off again. The dialog must
// therefore exist before the rules ask for it.
TZjeDialog::TZjeDialog(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("FrmTZje"));
    setWindowTitle(QStringLiteral("智能调平"));
    auto* form = new QFormLayout(this);
    // The loop runs over the addresses of the members, so that it assigns the pointers themselves;
    // the parent given to each edit makes Qt delete it with the dialog.
    for (QLineEdit** e : {&rk_, &ck_, &kt_}) {
        *e = new QLineEdit(QStringLiteral("0"), this);
        (*e)->setReadOnly(true);
    }
    rk_->setObjectName(QStringLiteral("edtrkje"));
    ck_->setObjectName(QStringLiteral("edtckje"));
    kt_->setObjectName(QStringLiteral("edtktje"));
    form->addRow(QStringLiteral("入库金额"), rk_);
    form->addRow(QStringLiteral("出库金额"), ck_);
    form->addRow(QStringLiteral("可调金额"), kt_);
    auto* ok = new QPushButton(QStringLiteral("确定"), this);
    ok->setObjectName(QStringLiteral("btnOK"));
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    form->addRow(ok);
    // The callback captures this, which is why the destructor has to empty the slot.
    TFrmTZje::Instance().ShowModal = [this](TFrmTZje& rules) {
        // The amounts are copied at the time of the call, so the dialog shows the figures of this
        // call and not those of its creation.
        Show(rules);
        // A dialog without a parent is centred on the active window. With that window's centre at
        // (640, 400) and a dialog of 300 by 200, whose own centre is (149, 99), the corner goes to
        // (491, 301).
        if (parentWidget() == nullptr)
            if (QWidget* active = QApplication::activeWindow(); active && active != this)
                move(active->geometry().center() - rect().center());
        // Closing the dialog or pressing Esc counts as 0, the same as any other end than the OK
        // button.
        return exec() == QDialog::Accepted ? 1 : 0;
    };
}

TZjeDialog::~TZjeDialog() { TFrmTZje::Instance().ShowModal = nullptr; }

void TZjeDialog::Show(const TFrmTZje& rules) {
    rk_->setText(rules.edtrkje);
    ck_->setText(rules.edtckje);
    kt_->setText(rules.edtktje);
}

void RegisterStockWindows() {
    // Takes the maker by value and copies it into the stored factory, because the factory runs
    // after this function has returned.
    auto sheet = [](const char* cls, auto make) {
        framework::RegisterWindowClass(cls, [make](const framework::AncestorEnvironment& env, QWidget* parent) {
            return new framework::SheetFormWindow(make(env), parent);
        });
    };
    sheet("TFrmStockInInfo", [](const framework::AncestorEnvironment& env) { return std::make_unique<TFrmStockInInfo>(env); });
    sheet("TFrmMaterialOut", [](const framework::AncestorEnvironment& env) { return std::make_unique<TFrmMaterialOut>(env); });
    sheet("TFrmMaterialMove", [](const framework::AncestorEnvironment& env) { return std::make_unique<TFrmMaterialMove>(env); });
    sheet("TFrmStockInOut", [](const framework::AncestorEnvironment& env) { return std::make_unique<TFrmStockInOut>(env); });
    // Registered without the helper, since the list grid can be set up only once the window and
    // its widgets exist.
    framework::RegisterWindowClass("TFrmMaterialCheck", [](const framework::AncestorEnvironment& env, QWidget* parent) {
        auto* w = new framework::SheetFormWindow(std::make_unique<TFrmMaterialCheck>(env), parent);
        // the bill list: its columns in their order, titles of two lines, a footer row, its printout's name
        if (auto* list = qobject_cast<framework::TDBGridEhEx*>(w->Widget(QStringLiteral("DBGridEhEx1")))) {
            QStringList order;
            for (const auto& column : TFrmMaterialCheck::ListColumns()) order << column.first;
            framework::KeepGridColumnOrder(list, order);
            list->setTitleLines(2);
            list->setFooterRowCount(1);
            list->bbmc = TFrmMaterialCheck::ListPrintTitle();
        }
        return w;
    });
    sheet("TFrmRepStoreDetail", [](const framework::AncestorEnvironment& env) { return std::make_unique<TFrmRepStoreDetail>(env); });
    framework::RegisterWindowClass("TFrmStoreRoomInfo", [](const framework::AncestorEnvironment& env, QWidget* parent) {
        auto* w = new framework::AncestorWindow(std::make_unique<TFrmStoreRoomInfo>(env), parent);
        // The order comes from the same table that FormCreate uses for the field titles, so one
        // entry in ListColumns serves both.
        QStringList order;
        for (const auto& column : TFrmStoreRoomInfo::ListColumns()) order << column.first;
        framework::KeepGridColumnOrder(qobject_cast<framework::TDBGridEhEx*>(w->Widget(QStringLiteral("DBGEHMaster"))), order);
        return w;
    });
    // a display of figures it is handed: it reaches neither the session nor the server, and the start-up makes it
    // before any environment is there
    core::RegisterWindowClass(QStringLiteral("TFrmTZje"), [](QWidget* parent) -> QWidget* { return new TZjeDialog(parent); });
}

}  // namespace veltrane::materials
