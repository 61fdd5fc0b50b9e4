/*
 * Shows the session as plain text in a main window with one central label and five status-bar
 * panels. The constructor builds the widgets once; after that refresh rewrites the title, the
 * label and the first four panels from the session's current values each time its notifier reports
 * a display or project change. Closing is left to QueryMainWindowClose, whose answer accepts or
 * ignores the close event.
 */
#include "veltrane/core/mainwindow/mainplaceholder.h"

#include "veltrane/core/session/closesys.h"
#include "veltrane/core/session/session.h"

#include <QCloseEvent>
#include <QLabel>
#include <QStatusBar>

using namespace Qt::StringLiterals;

namespace veltrane::core {

namespace {}  // namespace

TFrmMainPlaceholder::TFrmMainPlaceholder(QWidget* parent) : QMainWindow(parent) {
    setObjectName(QStringLiteral("FrmClientMain"));
    setProperty("windowClass", QStringLiteral("TFrmClientMain"));
    summary_ = new QLabel(this);
    summary_->setObjectName(QStringLiteral("lblSession"));
    summary_->setAlignment(Qt::AlignCenter);
    summary_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    setCentralWidget(summary_);
    for (int i = 0; i < 5; ++i) {
        panels_[i] = new QLabel(this);
        panels_[i]->setObjectName(QStringLiteral("StatusPanel%1").arg(i));
        // Only the last panel has a stretch factor, so it takes the spare width.
        statusBar()->addWidget(panels_[i], i == 4 ? 1 : 0);
    }
    panels_[3]->setMinimumWidth(200);
    panels_[4]->setText(u"技术服务"_s);
    connect(RunSession().Notifier(), &SessionNotifier::displayChanged, this, &TFrmMainPlaceholder::refresh);
    connect(RunSession().Notifier(), &SessionNotifier::projectChanged, this, &TFrmMainPlaceholder::refresh);
    resize(1024, 700);
    // The signals report later changes only, so the first fill is done here. It must come after
    // the label and panels exist, because refresh uses them unchecked.
    refresh();
}

void TFrmMainPlaceholder::refresh() {
    const TGVar& g = RunSession().Value();
    const SessionDisplay& d = g.Display;
    setWindowTitle(d.mainCaption.isEmpty() ? kProductCaption : d.mainCaption);
    panels_[0]->setText(d.statusCompany);
    panels_[1]->setText(d.statusProject);
    panels_[2]->setText(d.statusUser);
    panels_[3]->setText(d.statusServer);
    QString text = u"欢迎您!"_s + g.UserName + QStringLiteral("\n\n");
    text += u"单位："_s + g.ComName + QStringLiteral(" (") + g.ComID + QStringLiteral(")\n");
    text += u"项目："_s + (g.ProjID.isEmpty() ? u"无"_s : g.ProjName + QStringLiteral(" (") + g.ProjID + QLatin1Char(')'));
    if (g.IsLock) text += u"(项目已结束)"_s;
    text += QLatin1Char('\n');
    // A year of 0 or less drops the whole line. The month is not padded: year 2024 and month 3
    // with a period of that month give "2024-3 (2024-03-01~2024-03-31)".
    if (g.ACYear > 0)
        text += u"当前记帐年月："_s +
                QStringLiteral("%1-%2 (%3~%4)\n")
                    .arg(g.ACYear)
                    .arg(g.ACMonth)
                    .arg(g.PeriodBegin.toString(QStringLiteral("yyyy-MM-dd")), g.PeriodEnd.toString(QStringLiteral("yyyy-MM-dd")));
    text += u"项目级别："_s + QString::number(g.UserProjLevel) + u"  数据级别："_s + QString::number(g.UserDataLevel);
    summary_->setText(text);
}

void TFrmMainPlaceholder::closeEvent(QCloseEvent* e) {
    if (QueryMainWindowClose(this)) e->accept();
    else e->ignore();
}

}  // namespace veltrane::core
