/*
 * Puts the reminder rules on screen and connects them to the rest of the client. Widgets pass
 * their values to rules_, the rules change their own Size, TimerInterval and TimerEnabled, and
 * applyState then copies these onto the real window and timer, so a handler that changes them must
 * be followed by that call. ClientReminderHooks supplies the callbacks through which the rules set
 * session values, run actions, click menu entries and ask the user. The table reads rules_.MsgInfo
 * through a model, and selecting a row moves the dataset's current record, which showCurrent
 * prints below the table.
 */
#include "selproj_window.h"

#include "veltrane/core/helpers/errors.h"
#include "veltrane/core/helpers/msgbox.h"
#include "veltrane/core/mainwindow/actiontable.h"
#include "veltrane/core/mainwindow/clientmain.h"
#include "veltrane/core/mainwindow/navrun.h"
#include "veltrane/core/mainwindow/operation.h"
#include "veltrane/core/session/session.h"
#include "veltrane/dataset/datasetmodel.h"
#include "veltrane/framework/ancestors/environment.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

namespace veltrane::admin {

// The callbacks hold window as a plain pointer, so they must not be called once that widget is
// gone.
ReminderHooks ClientReminderHooks(QWidget* window, const framework::ModuleContext& context) {
    ReminderHooks h;
    h.setSession = [context](const QString& field, const QString& value) {
        core::SessionAccess* session = context.Opener().session();
        if (!session) return;
        // Names are matched exactly. One found neither here nor in the checks for CostKind and
        // TypeCode is dropped without a message, so a new pending field in the message kinds also
        // needs a row in this table.
        static const std::pair<const char*, core::PendingId> pending[] = {
            {"PendingLabourBillID", core::PendingId::LabourBillID},     {"PendingSubcontractBillID", core::PendingId::SubcontractID},
            {"PendingMaterialBillID", core::PendingId::MaterialBillID}, {"PendingEquipmentBillID", core::PendingId::EquipmentBillID},
            {"PendingExpenseBillID", core::PendingId::ExpenseID},       {"PendingFundBillID", core::PendingId::FundBillID},
            {"PendingContractID", core::PendingId::ContractID}};
        for (const auto& [name, id] : pending)
            if (field == QLatin1String(name)) return session->setPendingId(id, value);
        if (field == QLatin1String("CostKind")) session->set(core::SessionField::CostKind, value);
        if (field == QLatin1String("TypeCode")) session->set(core::SessionField::TypeCode, value);
    };
    h.actionEnabled = [context](const QString& action) {
        // An action for which the opener returns nothing counts as disabled.
        const std::optional<framework::ActionShown> s = context.Opener().action(action);
        return s && s->enabled;
    };
    h.runAction = [context](const QString& action) { context.Opener().run(action); };
    h.clickMenuItems = [window](const QString& menu, const QString& caption) {
        // The main window is looked for only as the direct parent. A reminder created without a
        // parent, or under some other widget, clicks nothing and reports 0 items.
        auto* main = window ? qobject_cast<core::TFrmClientMain*>(window->parentWidget()) : nullptr;
        if (!main) return 0;
        core::MenuEntry* entry = main->model().mainMenu().findByName(menu);
        if (!entry) return 0;
        return main->model().mainMenu().clickChildrenWithCaption(*entry, caption, [main](core::MenuEntry& e) { main->clickEntry(&e); });
    };
    // Captures a reference to the store rather than a copy, so the project change reaches the
    // shared session; the store must outlive the hooks.
    h.enterProject = [&store = context.Store()](const QString& com, const QString& proj) { store.ChooseProject(com, proj); };
    h.warn = [window](const QString& text) { core::WarnMsgTo(window, text); };
    h.ask = [window](const QString& q) {
        // Only Yes counts as consent; No and Cancel both give false.
        return core::ShowBox(window, QStringLiteral("提示"), q, core::BoxIcon::Warning, core::BoxButtons::YesNoCancel) == core::IDYES;
    };
    return h;
}

// The reminder works with the context new windows start with, as the module's windows do.
SelProjWindow::SelProjWindow(const framework::AncestorEnvironment& env, QWidget* parent) : QWidget(parent), rules_(env.context) {
    setObjectName(QStringLiteral("TFrmSelProj"));
    setWindowTitle(QStringLiteral("消息提醒"));
    setAutoFillBackground(true);
    rules_.Hooks = ClientReminderHooks(this, rules_.Context);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->setSizeConstraint(QLayout::SetNoConstraint);  // it shrinks to 60 x 60
    auto* top = new QHBoxLayout;
    current_ = new QCheckBox(QStringLiteral("当前项目"), this);
    current_->setObjectName(QStringLiteral("CheckBox1"));
    current_->setChecked(true);
    stop_ = new QCheckBox(QStringLiteral("停止刷新"), this);
    stop_->setObjectName(QStringLiteral("CheckBox2"));
    top->addWidget(current_);
    top->addWidget(stop_);
    layout->addLayout(top);
    auto* numbers = new QHBoxLayout;
    numbers->addWidget(new QLabel(QStringLiteral("条数"), this));
    count_ = new QSpinBox(this);
    count_->setObjectName(QStringLiteral("Edit1"));
    count_->setRange(10, 500);
    count_->setSingleStep(5);
    // Repeats the default of CountText in the rules. The signal is connected further down, so this
    // call does not reach the rules and the two defaults must be kept equal by hand; the same
    // holds for the minutes.
    count_->setValue(25);
    numbers->addWidget(count_);
    numbers->addWidget(new QLabel(QStringLiteral("刷新时间"), this));
    minutes_ = new QSpinBox(this);
    minutes_->setObjectName(QStringLiteral("Edit2"));
    // The same 1 to 10 that Edit2Change accepts, so the box cannot offer a value the rules would
    // ignore.
    minutes_->setRange(1, 10);
    minutes_->setValue(5);
    numbers->addWidget(minutes_);
    numbers->addWidget(new QLabel(QStringLiteral("分钟"), this));
    layout->addLayout(numbers);

    grid_ = new QTableView(this);
    grid_->setObjectName(QStringLiteral("DBGrid1"));
    model_ = new dataset::DataSetModel(&rules_.MsgInfo, grid_);
    grid_->setModel(model_);
    grid_->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid_->verticalHeader()->hide();
    layout->addWidget(grid_, 1);
    title_ = new QPlainTextEdit(this);
    title_->setReadOnly(true);
    title_->setMaximumHeight(40);
    info_ = new QPlainTextEdit(this);
    info_->setReadOnly(true);
    info_->setMaximumHeight(60);
    layout->addWidget(title_);
    layout->addWidget(info_);
    auto* buttons = new QHBoxLayout;
    auto button = [this, buttons](const char* name, const char* caption) {
        auto* b = new QPushButton(QString::fromUtf8(caption), this);
        b->setObjectName(QString::fromLatin1(name));
        buttons->addWidget(b);
        return b;
    };
    QPushButton* enter = button("BitBtn4", "进入项目");
    QPushButton* refresh = button("BitBtn2", "刷新");
    QPushButton* close = button("BitBtn3", "关闭");
    layout->addLayout(buttons);

    timer_ = new QTimer(this);
    // Sets the wait before the first poll; applyState replaces it once the rules hold another
    // interval.
    timer_->setInterval(TFrmSelProj::kFirstPollMs);
    // Wraps a handler so that its exception does not escape into Qt's event loop. SilentAbort ends
    // the action quietly, other exceptions go to HandleCurrentException, and applyState follows
    // because the rules may have changed before the throw.
    auto guarded = [this](auto fn) {
        return [this, fn] {
            try {
                fn();
            } catch (const core::SilentAbort&) {
            } catch (...) {
                core::HandleCurrentException();
            }
            applyState();
        };
    };
    connect(timer_, &QTimer::timeout, this, &SelProjWindow::Timer1Timer);
    connect(refresh, &QPushButton::clicked, this, &SelProjWindow::Timer1Timer);
    connect(close, &QPushButton::clicked, this, guarded([this] { rules_.BitBtn3Click(); }));
    connect(enter, &QPushButton::clicked, this, guarded([this] { rules_.BitBtn4Click(); }));
    connect(stop_, &QCheckBox::toggled, this, guarded([this] { rules_.CheckBox2Click(stop_->isChecked()); }));
    // This handler and the next only store a value in the rules. They start no poll and touch
    // nothing that applyState copies, so they need no wrapper.
    connect(current_, &QCheckBox::toggled, this, [this](bool on) { rules_.CurrentProject = on; });
    connect(count_, &QSpinBox::valueChanged, this, [this](int n) { rules_.CountText = QString::number(n); });
    connect(minutes_, &QSpinBox::valueChanged, this, guarded([this] { rules_.Edit2Change(QString::number(minutes_->value())); }));
    connect(grid_, &QTableView::doubleClicked, this, guarded([this] {
                // Model rows count from 0 and records from 1, so a double click on row 0 selects
                // record 1. DBGrid1DblClick takes no row, so the record has to be set first.
                rules_.MsgInfo.setRecNo(grid_->currentIndex().row() + 1);
                rules_.DBGrid1DblClick();
            }));
    // Must come after setModel, which gives the view a new selection model; a connection made
    // earlier would stay with the old one.
    connect(grid_->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this](const QModelIndex& i) {
        if (i.isValid() && rules_.MsgInfo.active() && !rules_.MsgInfo.isEmpty()) rules_.MsgInfo.setRecNo(i.row() + 1);
        showCurrent();
    });
    resize(rules_.Size);
    timer_->start();
}

// Members are destroyed before QWidget deletes its children, so a model left to the grid would
// outlive MsgInfo.
SelProjWindow::~SelProjWindow() {
    // the grid's model observes the rules' dataset: it goes first
    timer_->stop();
    grid_->setModel(nullptr);
    delete model_;
}

void SelProjWindow::Timer1Timer() {
    try {
        rules_.Timer1Timer();
    } catch (const core::SilentAbort&) {
    } catch (...) {
        core::HandleCurrentException();
    }
    // Also reached after a failed poll, so the table, the texts and the timer follow whatever
    // state the rules were left in.
    model_->refresh();
    showCurrent();
    applyState();
}

void SelProjWindow::showCurrent() {
    auto text = [this](const char* name) {
        // Without a current message both boxes are emptied, so no text of an earlier poll stays
        // behind. A missing field gives empty text as well.
        if (!rules_.MsgInfo.active() || rules_.MsgInfo.isEmpty()) return QString();
        const dataset::Field* f = rules_.MsgInfo.findField(QString::fromLatin1(name));
        return f ? f->asString() : QString();
    };
    title_->setPlainText(text("MsgTitle"));
    info_->setPlainText(text("sMsgInfo"));
}

void SelProjWindow::applyState() {
    // Compared first because setting the interval of a running QTimer restarts its wait; doing so
    // after each click would keep pushing the next poll back.
    if (timer_->interval() != rules_.TimerInterval) timer_->setInterval(rules_.TimerInterval);
    if (rules_.TimerEnabled && !timer_->isActive()) timer_->start();
    if (!rules_.TimerEnabled && timer_->isActive()) timer_->stop();
    // The panel is moved only when its size changes, so a position the user dragged it to survives
    // other updates. With a parent 1200 wide, a panel of 210 goes to x = 930 and one of 60 to x =
    // 1080.
    if (size() != rules_.Size) {
        resize(rules_.Size);
        // the right edge stays 60 pixels inside the main window's
        if (QWidget* host = parentWidget()) move(host->width() - width() - 60, 30);
    }
}

void SelProjWindow::closeEvent(QCloseEvent* e) {
    // closing only shrinks the reminder; it lives as long as the main window
    e->ignore();
    // Unlike BitBtn3, this leaves TimerEnabled alone, so polling goes on while the panel is small.
    rules_.Size = QSize(60, 60);
    applyState();
}

void SelProjWindow::mouseDoubleClickEvent(QMouseEvent*) {
    rules_.FormDblClick();
    applyState();
}

void SelProjWindow::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return;
    // A top-level window leaves the drag to the window system. As a child panel it remembers the
    // cursor's offset from its corner: cursor at (500, 300) and panel at (450, 280) give (50, 20),
    // which mouseMoveEvent subtracts from later cursor positions.
    if (isWindow() && windowHandle() && windowHandle()->startSystemMove()) return;
    dragFrom_ = e->globalPosition().toPoint() - pos();
}

void SelProjWindow::mouseMoveEvent(QMouseEvent* e) {
    if ((e->buttons() & Qt::LeftButton) && !dragFrom_.isNull()) move(e->globalPosition().toPoint() - dragFrom_);
}

}  // namespace veltrane::admin
