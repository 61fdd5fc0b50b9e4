/*
 * Builds the dialog shown when a file to be replaced is in use. Each button first runs its step in
 * the model, which works through the host, and then closes the dialog with the result that exec()
 * returns to the caller.
 */
#include "veltrane/core/update/frminfo.h"

#include "veltrane/core/helpers/errors.h"
#include "veltrane/core/helpers/msgbox.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace veltrane::core {

TFrmInfo::TFrmInfo(UpdateHost& host, const QString& programFolder, QWidget* parent) : QDialog(parent), model_(host, programFolder) {
    setObjectName(QStringLiteral("FrmInfo"));
    setWindowTitle(QString::fromUtf8("替换文件出错"));
    // Without a close-button hint, the two buttons are the visible ways out.
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(0xA6, 0xCA, 0xF0));  // sky blue
    setPalette(pal);
    lbl1_ = new QLabel(this);
    lbl1_->setObjectName(QStringLiteral("lbl1"));
    lbl1_->setWordWrap(true);
    lbl1_->setStyleSheet(QStringLiteral("color: red;"));
    lbl1_->setMinimumWidth(360);
    button1_ = new QPushButton(QString::fromUtf8("继续.."), this);
    button1_->setObjectName(QStringLiteral("Button1"));
    button1_->setDefault(true);
    button2_ = new QPushButton(QString::fromUtf8("中止安装"), this);
    button2_->setObjectName(QStringLiteral("Button2"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(button1_);
    buttons->addWidget(button2_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lbl1_);
    layout->addLayout(buttons);
    // The model step comes before accept(), so an error thrown in it skips the closing and goes to
    // Guarded.
    connect(button1_, &QPushButton::clicked, this, Guarded([this] {
                model_.Button1Click();
                accept();
            }));
    connect(button2_, &QPushButton::clicked, this, Guarded([this] {
                model_.Button2Click();
                reject();
            }));
}

void TFrmInfo::setText(const QString& text) {
    // The model keeps the same text as the label, so both have to be set together.
    model_.text = text;
    lbl1_->setText(text);
}

}  // namespace veltrane::core
