/*
 * Runs an archive operation behind a Qt progress dialog and puts the operation's questions to the
 * user. QtWindowHost::run builds a Tmain, which hands itself to its own engine, and calls the
 * operation with that engine on the calling thread. Progress, file names, questions and messages
 * come back through Tmain's methods, which update the widgets and pass the call on when a delegate
 * is set. With a delegate the questions and messages go to it, so neither TDlg nor a message box
 * opens. Without a QApplication the work goes to HeadlessHost instead.
 */
#include "veltrane/archive/windows.h"

#include <QApplication>
#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace veltrane::archive {

// One pointer shared by all hosts and read at the start of each run. It is not owned here, and
// while it is null Tmain asks the user itself.
ArchiveUi* QtWindowHost::delegate = nullptr;

// --- TDlg --------------------------------------------------------------------------------------

TDlg::TDlg(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("TDlg"));
    setWindowTitle(QStringLiteral("提示"));
    setWindowFlags(windowFlags() | Qt::WindowStaysOnTopHint);
    setFixedSize(249, 118);
    Label2 = new QLabel(QStringLiteral("文件已经存在......是否覆盖？"), this);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->setFrameShape(QFrame::Box);
    Label2->setWordWrap(true);
    Label2->setStyleSheet(QStringLiteral("color: red"));
    Label2->setToolTip(Label2->text());
    CheckBox1 = new QCheckBox(QStringLiteral("不再提示"), this);
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    auto* yes = new QPushButton(QStringLiteral("是&Y"), this);
    auto* no = new QPushButton(QStringLiteral("否&N"), this);
    auto* cancel = new QPushButton(QStringLiteral("取消(&C)"), this);
    yes->setObjectName(QStringLiteral("BtnYes"));
    no->setObjectName(QStringLiteral("BtnNo"));
    cancel->setObjectName(QStringLiteral("BtnCancel"));
    // Yes and No both close through accept(), so the result of exec() cannot tell them apart;
    // answer_ carries the choice.
    connect(yes, &QPushButton::clicked, this, [this] {
        answer_ = OverwriteAnswer::Yes;
        accept();
    });
    connect(no, &QPushButton::clicked, this, [this] {
        answer_ = OverwriteAnswer::No;
        accept();
    });
    connect(cancel, &QPushButton::clicked, this, [this] {
        answer_ = OverwriteAnswer::Cancel;
        reject();
    });
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(yes);
    buttons->addWidget(no);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Label2, 1);
    layout->addWidget(CheckBox1);
    layout->addLayout(buttons);
}

void TDlg::setText(const QString& text) {
    Label2->setText(text);
    // The dialog has a fixed size, so a long text may not fit the label; the tooltip holds it in
    // full.
    Label2->setToolTip(text);
}

bool TDlg::dontAskAgain() const { return CheckBox1->isChecked(); }

// Resets the dialog each time it appears. Closing it without a button then counts as Cancel,
// because no click handler has replaced answer_.
void TDlg::showEvent(QShowEvent* event) {
    CheckBox1->setChecked(false);
    answer_ = OverwriteAnswer::Cancel;
    QDialog::showEvent(event);
}

// --- Tmain -------------------------------------------------------------------------------------

Tmain::Tmain(QWidget* parent) : QDialog(parent), engine_(this) {
    setObjectName(QStringLiteral("Tmain"));
    setWindowTitle(QStringLiteral("压缩文件"));
    setWindowFlags((windowFlags() | Qt::WindowStaysOnTopHint | Qt::WindowMinimizeButtonHint) & ~Qt::WindowMaximizeButtonHint);
    setFont(QFont(QStringLiteral("宋体"), 9));
    setFixedSize(339, 127);
    Label2 = new QLabel(QStringLiteral("正在解压文件......"), this);
    Label2->setStyleSheet(QStringLiteral("color: navy; font-weight: bold"));
    Label2->setGeometry(8, 8, 320, 16);
    Label1 = new QLabel(QStringLiteral("正在准备………"), this);
    Label1->setWordWrap(true);
    Label1->setGeometry(8, 28, 320, 32);
    Label3 = new QLabel(QStringLiteral("文件进度："), this);
    Label3->setGeometry(8, 66, 70, 17);
    Gauge1 = new QProgressBar(this);
    // The range matches the percentages that progress() receives, so no scaling is needed there.
    Gauge1->setRange(0, 100);
    Gauge1->setGeometry(80, 66, 250, 17);
    Label4 = new QLabel(QStringLiteral("总 进 度："), this);
    Label4->setGeometry(8, 96, 70, 17);
    Gauge2 = new QProgressBar(this);
    Gauge2->setRange(0, 100);
    Gauge2->setGeometry(80, 96, 250, 17);
    for (auto* g : {Gauge1, Gauge2}) g->setStyleSheet(QStringLiteral("QProgressBar::chunk { background: darkblue; }"));
    Label5 = new QLabel(this);
    Label5->hide();
    Animate1 = new QProgressBar(this);  // the busy indicator of the compact view
    // A range of 0 to 0 makes QProgressBar show a moving busy bar instead of a percentage.
    Animate1->setRange(0, 0);
    Animate1->setTextVisible(false);
    Animate1->setFixedSize(16, 16);
    Animate1->hide();
    Timer1 = new QTimer(this);
    // Leaves one second between showing the window and starting the job. The timer repeats, so its
    // handler has to stop it.
    Timer1->setInterval(1000);
    Timer1->setSingleShot(false);
    connect(Timer1, &QTimer::timeout, this, &Tmain::Timer1Timer);
}

Tmain::~Tmain() = default;

// Reduces the window to a caption, the total bar and the busy bar, and stores the job. The hidden
// widgets still exist, so fileBegin() and progress() can go on setting them.
void Tmain::SetCompactView(const QString& caption, const CompactJob& job) {
    for (QWidget* w : {static_cast<QWidget*>(Gauge1), static_cast<QWidget*>(Label1), static_cast<QWidget*>(Label2),
                       static_cast<QWidget*>(Label3), static_cast<QWidget*>(Label4)})
        w->hide();
    Label5->setText(caption);
    Label5->move(8, 8);
    Label5->adjustSize();
    Label5->show();
    setFixedSize(403, 96);
    Gauge2->setGeometry(8, 26, 353, 17);
    Animate1->move(369, 27);
    Animate1->show();
    job_ = job;
}

// Starts the timer for any showing, the normal view included; there job_ was not set through
// SetCompactView.
void Tmain::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    Timer1->start();
}

void Tmain::Timer1Timer() {
    // Stopped before the job starts: the job may pump events for longer than a second, and a
    // further tick would start it again.
    Timer1->stop();
    const auto r = runCompactJob(engine_, job_);
    // Without a result the dialog stays open and the timer stays stopped.
    if (!r) return;
    result_ = *r;
    job_.reset();
    accept();
}

void Tmain::fileBegin(const QString& name) {
    Label1->setText(name);
    Label1->setToolTip(name);
    if (delegate_) delegate_->fileBegin(name);
}

void Tmain::progress(double filePercent, double totalPercent) {
    // The cast cuts off the fraction, so 99.9 shows as 99. QProgressBar ignores a value outside
    // its range.
    Gauge1->setValue(static_cast<int>(filePercent));
    Gauge2->setValue(static_cast<int>(totalPercent));
    if (delegate_) delegate_->progress(filePercent, totalPercent);
}

// Blocks the caller in a modal dialog until the user answers. dontAskAgain is written after Cancel
// too.
OverwriteAnswer Tmain::confirmOverwrite(const QString& text, bool& dontAskAgain) {
    if (delegate_) return delegate_->confirmOverwrite(text, dontAskAgain);
    TDlg dlg;
    dlg.setText(text);
    dlg.exec();
    dontAskAgain = dlg.dontAskAgain();
    return dlg.answer();
}

bool Tmain::confirm(const QString& text) {
    if (delegate_) return delegate_->confirm(text);
    // Anything but Yes counts as a refusal.
    return QMessageBox::question(this, QString(), text, QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

void Tmain::message(const QString& text) {
    if (delegate_) return delegate_->message(text);
    QMessageBox::information(nullptr, QString(), text);
}

// The operation runs on the GUI thread, so the window repaints and reacts to clicks only when
// events are pumped here.
void Tmain::processEvents() { QCoreApplication::processEvents(); }

// --- host --------------------------------------------------------------------------------------

int QtWindowHost::run(WindowKind kind, const QString& caption, const std::function<int(ArchiveEngine&)>& op) {
    // Widgets need a QApplication; a plain QCoreApplication or no application at all leads to the
    // headless host.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) {
        HeadlessHost headless(delegate);
        return headless.run(kind, caption, op);
    }
    Tmain window;
    window.setDelegate(delegate);
    try {
        switch (kind) {
            case WindowKind::Hidden:
                // The window is built only for its engine and is not shown.
                return op(window.engine());
            case WindowKind::Normal: {
                window.show();
                const int r = op(window.engine());
                window.close();
                return r;
            }
            case WindowKind::Compact: {
                // The prepared job is the op itself: it runs from the timer inside the modal loop.
                int result = 1;
                // Tells a finished operation from a dialog that was closed before the first tick.
                bool ran = false;
                // Cuts the link to Timer1Timer made in the constructor; otherwise the same tick
                // would also run the empty job_.
                QObject::disconnect(window.Timer1, nullptr, &window, nullptr);
                // Capturing by reference works because exec() returns before these locals go out
                // of scope.
                QObject::connect(window.Timer1, &QTimer::timeout, &window, [&] {
                    window.Timer1->stop();
                    result = op(window.engine());
                    ran = true;
                    window.accept();
                });
                // The job is left empty, since the lambda above calls op directly.
                window.SetCompactView(caption, CompactJob{});
                window.exec();
                return ran ? result : 1;
            }
        }
    } catch (...) {
        // An exception that reaches this point gives the same 1 as a dialog closed early.
        return 1;
    }
    return 1;
}

}  // namespace veltrane::archive
