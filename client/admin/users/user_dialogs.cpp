/*
 * Puts the Qt widgets of the password dialog, the connection list and the users window on top of
 * rules objects that hold the actual behaviour. The dialogs copy their boxes into public fields of
 * the rules, call a handler, and copy the result back. CheckPagesWindow draws a tree from the
 * CheckNode lists of the rules, hands a click back through the CheckPages callbacks and then draws
 * the tree anew, so the nodes and not the tree items hold the state. NewSysUserRoleWindow joins
 * both sides: it makes the rules, fills the callbacks and installs the pickers and windows that
 * the rules can open.
 */
#include "user_dialogs.h"
#include "users/sysuser.h"
#include "veltrane/admin/tree_window.h"
#include "veltrane/core/mainwindow/operation.h"
#include "veltrane/framework/ancestors/environment.h"
#include "veltrane/framework/grid/columnorder.h"
#include "veltrane/framework/grid/dbgrideh.h"

#include "veltrane/core/helpers/errors.h"
#include "veltrane/core/mainwindow/windowhelpers.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace veltrane::admin {

// The widgets get object names because Box finds them by name. The rules receive their context
// here, before showEvent calls FormShow on them.
ChangePwdDialog::ChangePwdDialog(const framework::AncestorEnvironment& env, QWidget* parent) : QDialog(parent) {
    rules_.Context = env.context;
    setObjectName(QStringLiteral("FrmChangePwd"));
    setWindowTitle(QStringLiteral("修改密码"));
    auto* form = new QFormLayout;
    auto box = [&](const char* name, const char* label, bool secret) {
        auto* e = new QLineEdit(this);
        e->setObjectName(QString::fromLatin1(name));
        if (secret) e->setEchoMode(QLineEdit::Password);
        form->addRow(QString::fromUtf8(label), e);
        return e;
    };
    // The names differ from what one expects: "Password" is the repeated entry, while the new
    // password itself is in "Edit2".
    old_ = box("Edit1", "请输入旧密码", true);
    new_ = box("Edit2", "请输入新密码", true);
    repeat_ = box("Password", "请再次输入新密码", true);
    tel_ = box("edtTel", "请输入电话", false);
    qq_ = box("edtQQ", "请输入QQ", false);
    // Enter moves to the next box
    const QList<QLineEdit*> order{old_, new_, repeat_, tel_, qq_};
    // Five boxes give four connections, 0 to 3; the last box has no next one. The target is
    // captured by value because order ends with the constructor.
    for (int i = 0; i + 1 < order.size(); ++i)
        connect(order[i], &QLineEdit::returnPressed, this, [next = order[i + 1]] { next->setFocus(); });
    auto* ok = new QPushButton(QStringLiteral("确定"), this);
    ok->setObjectName(QStringLiteral("OKBtn"));
    auto* cancel = new QPushButton(QStringLiteral("取消"), this);
    cancel->setObjectName(QStringLiteral("CancelBtn"));
    // Confirm lets a failed check raise, and an exception must not travel through Qt's signal
    // delivery, hence Guarded around it.
    connect(ok, &QPushButton::clicked, this, [this] { core::Guarded([this] { Confirm(); })(); });
    connect(cancel, &QPushButton::clicked, this, [this] {
        rules_.CancelBtnClick();
        reject();
    });
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto* root = new QVBoxLayout(this);
    root->addLayout(form);
    root->addLayout(buttons);
}

// Gives null when no line edit has this name, so callers must use the exact names set in the
// constructor.
QLineEdit* ChangePwdDialog::Box(const QString& name) const { return findChild<QLineEdit*>(name); }

// FormShow runs before the boxes are filled, because phone and QQ are taken from the rules after
// it. The three password boxes are emptied at each show, so a reused dialog doesn't keep an
// earlier entry.
void ChangePwdDialog::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    core::Guarded([this] { rules_.FormShow(); })();
    old_->clear();
    new_->clear();
    repeat_->clear();
    tel_->setText(rules_.edtTel);
    qq_->setText(rules_.edtQQ);
    old_->setFocus();
}

// The rules work on plain texts, so all five boxes are copied before OKBtnClick. accept is reached
// only when that call returns normally.
void ChangePwdDialog::Confirm() {
    rules_.Edit1 = old_->text();
    rules_.Edit2 = new_->text();
    rules_.Password = repeat_->text();
    rules_.edtTel = tel_->text();
    rules_.edtQQ = qq_->text();
    rules_.OKBtnClick();  // a failed check raises: the dialog stays open
    accept();
}

// Closing by the window frame comes through here and can be refused by FormCloseQuery. accept and
// reject end the dialog without this handler, so the two buttons don't ask that question.
void ChangePwdDialog::closeEvent(QCloseEvent* e) {
    if (!rules_.FormCloseQuery()) e->ignore();
    else QDialog::closeEvent(e);
}

ConntListDialog::ConntListDialog(const framework::AncestorEnvironment& env, QWidget* parent) : QDialog(parent), rules_(env.context) {
    setObjectName(QStringLiteral("FrmConntList"));
    setWindowTitle(QStringLiteral("连接信息"));
    list_ = new QListWidget(this);
    list_->setObjectName(QStringLiteral("ListBox1"));
    count_ = new QLabel(this);
    count_->setObjectName(QStringLiteral("Label1"));
    history_ = new QCheckBox(QStringLiteral("历史"), this);
    history_->setObjectName(QStringLiteral("chkHistory"));
    // Makes a button whose click runs a member function under Guarded. The member pointer is
    // captured by value, since the connection outlives this constructor.
    auto button = [&](const char* name, const char* caption, void (ConntListDialog::*slot)()) {
        auto* b = new QPushButton(QString::fromUtf8(caption), this);
        b->setObjectName(QString::fromLatin1(name));
        connect(b, &QPushButton::clicked, this, [this, slot] { core::Guarded([this, slot] { (this->*slot)(); })(); });
        return b;
    };
    auto* close = button("Button1", "关闭", &ConntListDialog::reject);
    auto* refresh = button("btnRefresh", "刷新", &ConntListDialog::Refresh);
    auto* write = button("btnWrite", "写入机器码", &ConntListDialog::Write);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(count_);
    bottom->addWidget(history_);
    bottom->addStretch();
    bottom->addWidget(refresh);
    bottom->addWidget(write);
    bottom->addWidget(close);
    auto* root = new QVBoxLayout(this);
    root->addWidget(list_);
    root->addLayout(bottom);
    resize(720, 420);
}

// addItems appends, so the list is cleared first. The rows keep the order of Lines, which Write
// relies on when it passes a row number to the rules.
void ConntListDialog::showLines() {
    list_->clear();
    list_->addItems(rules_.Lines);
    count_->setText(rules_.CountText);
}

// Loading and drawing share one guarded call: if FormShow raises, showLines is skipped.
void ConntListDialog::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    core::Guarded([this] {
        rules_.FormShow();
        showLines();
    })();
}

// The history box is read only here, so ticking it has no effect on the list until the next
// refresh.
void ConntListDialog::Refresh() {
    rules_.History = history_->isChecked();
    rules_.btnRefreshClick();
    showLines();
}

// Selected is the row index, or -1 when no row is current. The dialog closes only if the rules set
// Closed; otherwise it stays open for another choice.
void ConntListDialog::Write() {
    rules_.Selected = list_->currentRow();
    rules_.btnWriteClick();
    if (rules_.Closed) accept();
}

}  // namespace veltrane::admin

#include <QTabBar>
#include <QTreeWidget>

namespace veltrane::admin {

namespace {

// Builds the item with its whole subtree; addChild passes ownership to the parent, and the caller
// takes over the root. The automatic tristate flag is left out, so a parent shows the image of its
// own node instead of one Qt derives from the children.
QTreeWidgetItem* itemOf(const CheckNode& n) {
    auto* item = new QTreeWidgetItem(QStringList{n.name, n.code});
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
    core::SetNodeCheckState(item, n.image);  // the check image: 0, 1 or 2 (partly)
    for (const CheckNode& c : n.children) item->addChild(itemOf(c));
    return item;
}

}  // namespace

// Build is called here, not by the base constructor: a virtual call from there would not reach
// this class's BuildBody, which also needs pages_ to be set.
CheckPagesWindow::CheckPagesWindow(std::unique_ptr<framework::TFrmAncestor> rules, dataset::ClientDataSet& master, CheckPages pages,
                                   QWidget* parent)
    : framework::AncestorWindow(std::move(rules), parent, false), pages_(std::move(pages)), master_(master) {
    Build();
    // the password box shows "*"
    if (auto* password = qobject_cast<QLineEdit*>(Widget(QStringLiteral("DBEPassword")))) password->setEchoMode(QLineEdit::Password);
    // the tree the rules filled again (for the user now current) is the one shown
    if (auto* users = dynamic_cast<UserListForm*>(&Form()))
        users->TreeBuilt = [this] {
            // Queued so that the redraw runs from the event loop, after the rules have finished
            // their current work. With this window as context, a call still waiting is dropped
            // when the window is destroyed.
            QMetaObject::invokeMethod(
                this, [this] { ShowTree(); }, Qt::QueuedConnection);
        };
    // A mere state change, such as entering edit, brings no other record and needs no redraw. The
    // returned number is kept for the destructor.
    observer_ = master_.addObserver([this](const dataset::DataEvent& e) {
        if (e.kind != dataset::DataEvent::StateChanged)
            QMetaObject::invokeMethod(
                this, [this] { ShowTree(); }, Qt::QueuedConnection);
    });
    ShowTree();
}

// Runs before the base class is destroyed, so a dataset belonging to the rules held there still
// exists when the observer is taken off.
CheckPagesWindow::~CheckPagesWindow() { master_.removeObserver(observer_); }

// The base body comes first, which puts tabs and tree below it. Captions and the current tab are
// set before currentChanged is connected, so filling the bar doesn't count as a page change by the
// user.
void CheckPagesWindow::BuildBody(QVBoxLayout* body) {
    framework::AncestorWindow::BuildBody(body);
    tabs_ = new QTabBar(this);
    tabs_->setObjectName(QStringLiteral("PageControl2"));
    for (const QString& caption : pages_.captions) tabs_->addTab(caption);
    tabs_->setCurrentIndex(pages_.active());
    tree_ = new QTreeWidget(this);
    tree_->setObjectName(QStringLiteral("dxTreeList"));
    connect(tree_, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item, int column) {
        // Changes made by ShowTree itself are ignored, and so is the code column, since the check
        // box sits in column 0.
        if (showing_ || column != 0) return;
        QTreeWidgetItem* parentItem = item->parent();
        // The path has two levels: the first root itself gives top 0, child -1, and its second
        // child gives top 0, child 1.
        const int top = tree_->indexOfTopLevelItem(parentItem ? parentItem : item);
        const int child = parentItem ? parentItem->indexOfChild(item) : -1;
        // the click asks for the state the box now shows; a node that holds it already is left
        // as it is (a click changes exactly what it shows, never the other way round)
        const bool wanted = item->checkState(0) == Qt::Checked;
        // Item positions are looked up in the nodes with range checks, because the rules may have
        // refilled the nodes while the redraw is still queued.
        const std::vector<CheckNode>& nodes = pages_.nodes(pages_.active());
        const CheckNode* node = top >= 0 && top < static_cast<int>(nodes.size()) ? &nodes[static_cast<size_t>(top)] : nullptr;
        if (node && child >= 0)
            node = child < static_cast<int>(node->children.size()) ? &node->children[static_cast<size_t>(child)] : nullptr;
        // Only image 1 counts as checked. A partly checked node (2) that is now ticked differs
        // from the wanted state and calls click; a node with image 1 whose box is ticked matches
        // and calls nothing.
        if (!node || (node->image == 1) != wanted) Run([this, top, child] { pages_.click(pages_.active(), top, child); });
        // the items are rebuilt after the signal: the changed item must outlive its own signal
        QMetaObject::invokeMethod(
            this, [this] { ShowTree(); }, Qt::QueuedConnection);
    });
    connect(tabs_, &QTabBar::currentChanged, this, [this](int page) {
        if (showing_ || page == pages_.active()) return;
        // Stays false if changing raises inside Run, so the page is kept. The tab bar has already
        // moved by then; the closing ShowTree sets it back to the active page.
        bool allowed = false;
        Run([&] { allowed = pages_.changing(); });
        if (allowed) Run([this, page] { pages_.change(page); });
        ShowTree();
    });
    body->addWidget(tabs_);
    body->addWidget(tree_, 1);
}

void CheckPagesWindow::ShowTree() {
    if (!tree_) return;
    // While this is set, the signals caused by the steps below are not taken for user actions.
    showing_ = true;
    // Without a visible callback all tabs show. Hiding a tab can move the current one, so the
    // active page is set only afterwards.
    for (int i = 0; i < tabs_->count(); ++i) tabs_->setTabVisible(i, !pages_.visible || pages_.visible(i));
    tabs_->setCurrentIndex(pages_.active());
    // Deletes all items, which is why the itemChanged handler queues this method instead of
    // calling it.
    tree_->clear();
    tree_->setHeaderLabels(pages_.titles ? pages_.titles(pages_.active()) : QStringList{QStringLiteral("名称"), QStringLiteral("编号")});
    for (const CheckNode& n : pages_.nodes(pages_.active())) tree_->addTopLevelItem(itemOf(n));
    if (tree_->topLevelItemCount() > 0) tree_->topLevelItem(0)->setExpanded(true);
    tree_->resizeColumnToContents(0);  // the names in full
    showing_ = false;
}

namespace {

// The fields of the record chosen in a module's window shown as a pick; nothing when cancelled.
std::optional<QStringList> pickedTexts(const char* cls, std::initializer_list<const char*> fields) {
    // Stays empty also when the chosen window's dataset is closed or has no record. Values come in
    // the order of fields, so callers can read them by position.
    std::optional<QStringList> out;
    ShowAdminModal(QString::fromLatin1(cls), {}, [&](framework::AncestorWindow& w) {
        dataset::ClientDataSet* ds = w.Form().DSMaster;
        if (!ds || !ds->active() || ds->isEmpty()) return;
        QStringList values;
        for (const char* f : fields) values << ds->fieldByName(QString::fromLatin1(f)).asString();
        out = values;
    });
    return out;
}

}  // namespace

QWidget* NewSysUserRoleWindow(const framework::AncestorEnvironment& env, QWidget* parent) {
    auto rules = std::make_unique<TfrmSysUserRole>(env);
    // The raw pointer stays usable after the rules move into the window, and the callbacks below
    // depend on the window keeping them alive.
    TfrmSysUserRole* r = rules.get();
    CheckPages pages;
    pages.captions = {QStringLiteral("用户组设置"), QStringLiteral("项目权限")};
    pages.titles = [](int page) { return TfrmSysUserRole::TreeTitles(page); };
    pages.active = [r] { return r->ActivePage; };
    // The written return type matters: a deduced one would copy the vector, and the reference
    // handed out by std::function would then dangle.
    pages.nodes = [r](int page) -> const std::vector<CheckNode>& { return page == 0 ? r->GroupTree : r->ProjectTree; };
    pages.click = [r](int page, int top, int child) {
        page == 0 ? r->dxTreeListRoleClick(top, child) : r->dxTreeListProjClick(top, child);
    };
    pages.changing = [r] { return r->PageControl2Changing(); };
    pages.change = [r](int page) { r->PageControl2Change(page); };
    auto* w = new CheckPagesWindow(std::move(rules), r->CdsMaster, std::move(pages), parent);
    r->ShowGroupWindow = [] { ShowAdminModalKept(QStringLiteral("TFrmSysEmpwr"), {}); };
    r->RunAction = [r](const QString& action) { r->Ctx().Opener().run(action); };
    r->PickCompany = []() -> std::optional<QString> {
        const auto picked = pickedTexts("TFrmSysComName", {"ComID"});
        if (!picked) return std::nullopt;
        return picked->value(0);
    };
    r->PickClerk = []() -> std::optional<std::pair<QString, QString>> {
        const auto picked = pickedTexts("TfrmComClerk", {"ClerkID", "ClerkName"});
        if (!picked) return std::nullopt;
        return std::pair{picked->value(0), picked->value(1)};
    };
    r->ShowConnectionList = [w, r] {
        // The dialog lives only during exec, so WriteToUser must be set before it.
        ConntListDialog d(r->Env, w);
        d.Rules().WriteToUser = [r](const MachineCode& codes) { return r->WriteMachine(codes.machine, codes.board); };
        d.exec();
    };
    return w;
}

}  // namespace veltrane::admin
