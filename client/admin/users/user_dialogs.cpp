#include "user_dialogs.h"

#include "veltrane/core/helpers/errors.h"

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

ChangePwdDialog::ChangePwdDialog(QWidget* parent) : QDialog(parent) {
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
    old_ = box("Edit1", "请输入旧密码", true);
    new_ = box("Edit2", "请输入新密码", true);
    repeat_ = box("Password", "请再次输入新密码", true);
    tel_ = box("edtTel", "请输入电话", false);
    qq_ = box("edtQQ", "请输入QQ", false);
    // Enter moves to the next box
    const QList<QLineEdit*> order{old_, new_, repeat_, tel_, qq_};
    for (int i = 0; i + 1 < order.size(); ++i)
        connect(order[i], &QLineEdit::returnPressed, this, [next = order[i + 1]] { next->setFocus(); });
    auto* ok = new QPushButton(QStringLiteral("确定"), this);
    ok->setObjectName(QStringLiteral("OKBtn"));
    auto* cancel = new QPushButton(QStringLiteral("取消"), this);
    cancel->setObjectName(QStringLiteral("CancelBtn"));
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

QLineEdit* ChangePwdDialog::Box(const QString& name) const { return findChild<QLineEdit*>(name); }

void ChangePwdDialog::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    rules_.FormShow();
    old_->clear();
    new_->clear();
    repeat_->clear();
    tel_->setText(rules_.edtTel);
    qq_->setText(rules_.edtQQ);
    old_->setFocus();
}

void ChangePwdDialog::Confirm() {
    rules_.Edit1 = old_->text();
    rules_.Edit2 = new_->text();
    rules_.Password = repeat_->text();
    rules_.edtTel = tel_->text();
    rules_.edtQQ = qq_->text();
    rules_.OKBtnClick();  // a failed check raises: the dialog stays open
    accept();
}

void ChangePwdDialog::closeEvent(QCloseEvent* e) {
    if (!rules_.FormCloseQuery()) e->ignore();
    else QDialog::closeEvent(e);
}

ConntListDialog::ConntListDialog(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("FrmConntList"));
    setWindowTitle(QStringLiteral("连接信息"));
    list_ = new QListWidget(this);
    list_->setObjectName(QStringLiteral("ListBox1"));
    count_ = new QLabel(this);
    count_->setObjectName(QStringLiteral("Label1"));
    history_ = new QCheckBox(QStringLiteral("历史"), this);
    history_->setObjectName(QStringLiteral("chkHistory"));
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

void ConntListDialog::showLines() {
    list_->clear();
    list_->addItems(rules_.Lines);
    count_->setText(rules_.CountText);
}

void ConntListDialog::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    core::Guarded([this] {
        rules_.FormShow();
        showLines();
    })();
}

void ConntListDialog::Refresh() {
    rules_.History = history_->isChecked();
    rules_.btnRefreshClick();
    showLines();
}

void ConntListDialog::Write() {
    rules_.Selected = list_->currentRow();
    rules_.btnWriteClick();
    if (rules_.Closed) accept();
}

}  // namespace veltrane::admin

#include <QHeaderView>
#include <QTabWidget>
#include <QTreeWidget>

namespace veltrane::admin {

namespace {

Qt::CheckState stateOf(const CheckNode& n) { return n.image == 1 ? Qt::Checked : n.image == 2 ? Qt::PartiallyChecked : Qt::Unchecked; }

QTreeWidgetItem* itemOf(const CheckNode& n) {
    auto* item = new QTreeWidgetItem(QStringList{n.name, n.code});
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
    item->setCheckState(0, stateOf(n));
    for (const CheckNode& c : n.children) item->addChild(itemOf(c));
    return item;
}

}  // namespace

UserRoleWindow::UserRoleWindow(std::unique_ptr<TfrmSysUserRole> rules, QWidget* parent)
    : framework::AncestorWindow(std::move(rules), parent, false), rules_(&FormAs<TfrmSysUserRole>()) {
    Build();
    observer_ = rules_->CdsMaster.addObserver([this](const dataset::DataEvent& e) {
        if (e.kind != dataset::DataEvent::StateChanged) QMetaObject::invokeMethod(this, [this] { ShowTrees(); }, Qt::QueuedConnection);
    });
    ShowTrees();
}

UserRoleWindow::~UserRoleWindow() { rules_->CdsMaster.removeObserver(observer_); }

void UserRoleWindow::BuildBody(QVBoxLayout* body) {
    framework::AncestorWindow::BuildBody(body);
    pages_ = new QTabWidget(this);
    pages_->setObjectName(QStringLiteral("PageControl2"));
    auto tree = [this](const char* name, const QStringList& heads) {
        auto* t = new QTreeWidget(this);
        t->setObjectName(QString::fromLatin1(name));
        t->setHeaderLabels(heads);
        connect(t, &QTreeWidget::itemChanged, this, [this, t](QTreeWidgetItem* item, int column) {
            if (showing_ || column != 0) return;
            QTreeWidgetItem* parentItem = item->parent();
            const int top = parentItem ? t->indexOfTopLevelItem(parentItem) : t->indexOfTopLevelItem(item);
            const int child = parentItem ? parentItem->indexOfChild(item) : -1;
            Run([this, t, top, child] {
                if (t == groups_) rules_->dxTreeListRoleClick(top, child);
                else rules_->dxTreeListProjClick(top, child);
            });
            ShowTrees();
        });
        return t;
    };
    groups_ = tree("dxTreeListRole", {QStringLiteral("用户组名称"), QStringLiteral("用户组编号")});
    projects_ = tree("dxTreeListProj", {QStringLiteral("项目名称"), QStringLiteral("项目编号")});
    pages_->addTab(groups_, QStringLiteral("用户组设置"));
    pages_->addTab(projects_, QStringLiteral("项目权限"));
    connect(pages_, &QTabWidget::currentChanged, this, [this](int page) {
        if (showing_ || page == rules_->ActivePage) return;
        bool allowed = false;
        Run([&] { allowed = rules_->PageControl2Changing(); });
        if (!allowed) {
            showing_ = true;
            pages_->setCurrentIndex(rules_->ActivePage);
            showing_ = false;
            return;
        }
        Run([this, page] { rules_->PageControl2Change(page); });
        ShowTrees();
    });
    body->addWidget(pages_);
}

void UserRoleWindow::ShowTrees() {
    if (!groups_) return;
    showing_ = true;
    for (auto [tree, nodes] : {std::pair{groups_, &rules_->GroupTree}, std::pair{projects_, &rules_->ProjectTree}}) {
        tree->clear();
        for (const CheckNode& n : *nodes) tree->addTopLevelItem(itemOf(n));
        if (tree->topLevelItemCount() > 0) tree->topLevelItem(0)->setExpanded(true);
    }
    showing_ = false;
}

}  // namespace veltrane::admin
