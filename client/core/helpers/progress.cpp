// The nested progress display and its window.
#include "veltrane/core/helpers/progress.h"

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>

namespace veltrane::core {

namespace {
// An upper limit: a window that is never exposed delays the work by about this long and no longer.
constexpr int kExposeWait = 500;  // ms the progress window waits to be shown before the work goes on
}  // namespace

ProgressModel::ProgressModel(QObject* parent) : QObject(parent) {}

// Lets the window repaint and a click on the cancel button arrive while the work holds the thread.
// A pump_ function, when set, replaces the Qt event loop here.
void ProgressModel::pump() {
    if (pump_) pump_();
    else if (QCoreApplication::instance()) QCoreApplication::processEvents();
}

void ProgressModel::setVisible(bool on) {
    if (visible_ == on) return;
    visible_ = on;
    emit visibilityChanged(on);
}

void ProgressModel::begin(int n) {
    // cancel() sets the depth to 0 but leaves counting_ as it was. Without this reset, work
    // started after a cancelled counted run would skip the block below and begin already aborted.
    if (count() == 0) counting_ = false;  // a begin at rest starts new work
    if (!counting_) {
        abort_ = false;
        gauge_ = 50;
    }
    // An existing window is shown inside this call, and its show event runs shown(), which sets
    // the gauge back to 0 for work without counted steps.
    setVisible(true);
    // The nesting depth is kept as text. Two begins of 1 give "1" and "2"; the matching ends lead
    // back to "1" and "0", and the window hides at "0".
    times_ = QString::number(count() + n);
    emit changed();
    pump();
}

void ProgressModel::end(int n) {
    // Pending events go first, so a waiting cancel click is handled before the depth is lowered.
    pump();
    if (!counting_) {
        gauge_ = 100;
        abort_ = false;
    }
    emit changed();
    // Draws the full gauge before the window may be hidden below.
    pump();
    if (times_ != QLatin1String("0")) {
        // Surplus ends stop at 0: end(3) at depth 2 gives "0", not "-1". After cancel() the depth
        // is already "0" and this block is skipped.
        times_ = QString::number(std::max(count() - n, 0));
        if (times_ == QLatin1String("0")) counting_ = false;
    }
    if (times_ == QLatin1String("0")) setVisible(false);
    emit changed();
    pump();
}

void ProgressModel::setSteps(int steps) {
    counting_ = true;
    // An empty job still gets a maximum of 1, because a QProgressBar with the range 0 to 0 shows a
    // busy indicator.
    gaugeMax_ = std::max(steps, 1);
    gauge_ = 0;
    emit changed();
}

void ProgressModel::step() {
    // With 3 steps the gauge runs 1, 2, 3 and stays at 3 on a fourth call. Without setSteps the
    // gauge does not move, but events are still handled.
    if (counting_) gauge_ = std::min(gauge_ + 1, gaugeMax_);
    emit changed();
    pump();
}

// Stops nothing by itself: the working code has to ask ProgressAborted() between its steps and
// leave on its own.
void ProgressModel::cancel() {
    setVisible(false);
    abort_ = true;
    times_ = QStringLiteral("0");
    emit changed();
}

// Runs on a show event of the window and replaces the title, so a title for the work has to be set
// after the begin that shows the window.
void ProgressModel::shown() {
    if (!counting_) gauge_ = 0;
    title_ = QStringLiteral("正在加载数据...");
    emit changed();
}

void ProgressModel::setTitle(const QString& title) {
    title_ = title;
    emit changed();
}

void ProgressModel::setGauge(int position, int maximum) {
    gaugeMax_ = maximum;
    gauge_ = position;
    emit changed();
}

ProgressModel& Progress() {
    static ProgressModel* model = new ProgressModel();  // lives for the whole process
    return *model;
}

void BeginProgress() { Progress().begin(1); }
void BeginProgressBy(int n) { Progress().begin(n); }
void EndProgress() { Progress().end(1); }
void EndProgressBy(int n) { Progress().end(n); }
void SetProgressTitle(const QString& title) { Progress().setTitle(title); }
bool ProgressAborted() { return Progress().aborted(); }

// The window carries no border icons: a window manager draws its minimise, maximise and close
// buttons on any title bar it draws (whatever the window asks), so the window asks for none and
// shows its caption on a bar of its own, inside a frame of its own.
TFrmProgress::TFrmProgress(ProgressModel& model, QWidget* parent) : QWidget(parent, Qt::Dialog | Qt::CustomizeWindowHint), model_(model) {
    setObjectName(QStringLiteral("FrmProgress"));
    setWindowTitle(QStringLiteral("正在处理..."));
    auto* frame = new QFrame(this);
    frame->setObjectName(QStringLiteral("ProgressFrame"));
    frame->setFrameShape(QFrame::Box);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(frame);
    caption_ = new QLabel(windowTitle(), frame);
    caption_->setObjectName(QStringLiteral("Caption"));
    // A label does not fill its background by default; without this the highlight colour set below
    // would not appear as a bar.
    caption_->setAutoFillBackground(true);
    caption_->setContentsMargins(6, 3, 6, 3);
    caption_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    QPalette bar = caption_->palette();
    bar.setColor(QPalette::Window, bar.color(QPalette::Highlight));
    bar.setColor(QPalette::WindowText, bar.color(QPalette::HighlightedText));
    caption_->setPalette(bar);
    QFont captionFont = caption_->font();
    captionFont.setBold(true);
    caption_->setFont(captionFont);
    labelTitle_ = new QLabel(model.title(), this);
    labelTitle_->setObjectName(QStringLiteral("LabelTitle"));
    QFont f = labelTitle_->font();
    f.setBold(true);
    labelTitle_->setFont(f);
    labelInfo_ = new QLabel(QStringLiteral("请稍侯..."), this);
    labelInfo_->setObjectName(QStringLiteral("LabelInfo"));
    gauge_ = new QProgressBar(this);
    gauge_->setObjectName(QStringLiteral("ProgressBar"));
    button1_ = new QPushButton(QStringLiteral("取消[&C]"), this);
    button1_->setObjectName(QStringLiteral("Button1"));
    // This field and the check box below stay hidden; sync() mirrors the depth and the abort flag
    // into them.
    edtTimes_ = new QLineEdit(this);
    edtTimes_->setObjectName(QStringLiteral("edtTimes"));
    edtTimes_->hide();
    chkAbort_ = new QCheckBox(this);
    chkAbort_->setObjectName(QStringLiteral("chkAbort"));
    chkAbort_->hide();

    auto* framed = new QVBoxLayout(frame);
    framed->setContentsMargins(1, 1, 1, 1);
    framed->setSpacing(0);
    framed->addWidget(caption_);
    auto* lay = new QVBoxLayout();
    lay->setContentsMargins(9, 6, 9, 9);
    framed->addLayout(lay);
    lay->addWidget(labelTitle_);
    lay->addWidget(labelInfo_);
    lay->addWidget(gauge_);
    auto* row = new QHBoxLayout();
    row->addStretch();
    row->addWidget(button1_);
    lay->addLayout(row);
    // The caption's height is added on top, so a larger font does not take room from the 140
    // pixels below it.
    setFixedSize(360, 140 + caption_->sizeHint().height());

    connect(button1_, &QPushButton::clicked, this, [this] { model_.cancel(); });
    // Having the window as receiver ends the connection when it is destroyed, while the model
    // lives on.
    connect(&model_, &ProgressModel::changed, this, &TFrmProgress::sync);
    connect(&model_, &ProgressModel::visibilityChanged, this, [this](bool on) {
        if (on) {
            if (QScreen* s = QGuiApplication::primaryScreen()) move(s->availableGeometry().center() - rect().center());
            show();
            raise();
            // The call that follows blocks the program: the window is drawn before it, once the
            // window system shows it, not left an empty frame.
            QElapsedTimer waited;
            waited.start();
            // User input is held back during this wait, so a cancel click is handled by a later
            // pump and not in here.
            while (windowHandle() && !windowHandle()->isExposed() && waited.elapsed() < kExposeWait)
                QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 20);
            // Paints at once; update() would wait for an event loop that the coming work may
            // block.
            repaint();
        } else {
            hide();
        }
    });
    // Takes over the state the model reached before this window was connected.
    sync();
}

void TFrmProgress::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    model_.shown();
}

void TFrmProgress::sync() {
    labelTitle_->setText(model_.title());
    labelInfo_->setText(model_.counting() ? QStringLiteral("已完成 %1 / %2").arg(model_.gauge()).arg(model_.gaugeMax())
                                          : QStringLiteral("请稍侯..."));
    // The maximum goes first, since QProgressBar ignores a value outside its present range.
    gauge_->setMaximum(std::max(model_.gaugeMax(), 1));
    gauge_->setValue(std::clamp(model_.gauge(), 0, std::max(model_.gaugeMax(), 1)));
    edtTimes_->setText(model_.times());
    chkAbort_->setChecked(model_.aborted());
}

namespace {
// The pointer turns null when the window is deleted, and looking here does not create a window,
// which ProgressWindowAside relies on.
QPointer<TFrmProgress>& progressWindow() {
    static QPointer<TFrmProgress> window;
    return window;
}
}  // namespace

// Creates the window on first use, or again after it was deleted, and gives null without a widget
// application. Earlier visibility changes are not replayed, so call it before the work begins.
TFrmProgress* FrmProgress() {
    QPointer<TFrmProgress>& window = progressWindow();
    if (!window && qobject_cast<QApplication*>(QCoreApplication::instance())) window = new TFrmProgress(Progress());
    return window.data();
}

ProgressWindowAside::ProgressWindowAside() {
    TFrmProgress* w = progressWindow().data();
    if (w && w->isVisible()) {
        // Hides the widget alone; the model keeps its state and still counts as visible.
        w->hide();
        hidden_ = true;
    }
}

ProgressWindowAside::~ProgressWindowAside() {
    TFrmProgress* w = progressWindow().data();
    // Comes back only if this object hid it and the model still wants it shown. Work that ended or
    // was cancelled in the meantime leaves it hidden.
    if (hidden_ && w && Progress().visible() && !w->isVisible()) {
        w->show();
        w->raise();
    }
}

}  // namespace veltrane::core
