// The Qt side of the stock bills and records: the sheet windows around their rules, and the
// levelling dialog "智能调平".
#include "veltrane/materials/stock_windows.h"

#include "veltrane/core/mainwindow/windowregistry.h"
#include "veltrane/framework/ancestors/ancestor_window.h"
#include "veltrane/framework/grid/columnorder.h"
#include "veltrane/framework/grid/dbgrideh.h"
#include "veltrane/materials/stock_bills.h"
#include "veltrane/materials/stock_records.h"

#include <QApplication>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>

namespace veltrane::materials {

TZjeDialog::TZjeDialog(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("FrmTZje"));
    setWindowTitle(QStringLiteral("智能调平"));
    auto* form = new QFormLayout(this);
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
    TFrmTZje::Instance().ShowModal = [this](TFrmTZje& rules) {
        Show(rules);
        if (parentWidget() == nullptr)
            if (QWidget* active = QApplication::activeWindow(); active && active != this)
                move(active->geometry().center() - rect().center());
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
    auto sheet = [](const char* cls, auto make) {
        core::RegisterWindowClass(QString::fromLatin1(cls),
                                  [make](QWidget* parent) { return new framework::SheetFormWindow(make(), parent); });
    };
    sheet("TFrmStockInInfo", [] { return std::make_unique<TFrmStockInInfo>(); });
    sheet("TFrmMaterialOut", [] { return std::make_unique<TFrmMaterialOut>(); });
    sheet("TFrmMaterialMove", [] { return std::make_unique<TFrmMaterialMove>(); });
    sheet("TFrmStockInOut", [] { return std::make_unique<TFrmStockInOut>(); });
    core::RegisterWindowClass(QStringLiteral("TFrmMaterialCheck"), [](QWidget* parent) {
        auto* w = new framework::SheetFormWindow(std::make_unique<TFrmMaterialCheck>(), parent);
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
    sheet("TFrmRepStoreDetail", [] { return std::make_unique<TFrmRepStoreDetail>(); });
    core::RegisterWindowClass(QStringLiteral("TFrmStoreRoomInfo"), [](QWidget* parent) {
        auto* w = new framework::AncestorWindow(std::make_unique<TFrmStoreRoomInfo>(), parent);
        QStringList order;
        for (const auto& column : TFrmStoreRoomInfo::ListColumns()) order << column.first;
        framework::KeepGridColumnOrder(qobject_cast<framework::TDBGridEhEx*>(w->Widget(QStringLiteral("DBGEHMaster"))), order);
        return w;
    });
    core::RegisterWindowClass(QStringLiteral("TFrmTZje"), [](QWidget* parent) { return new TZjeDialog(parent); });
}

}  // namespace veltrane::materials
