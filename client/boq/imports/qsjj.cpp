/*
 * Lets the user open an Access file and tick the projects to take from it. The model reads the
 * table gcb into a tree of its own, keeps the tick state on those nodes and collects the ticked
 * nine-character codes in Chosen. The window shows a copy of that tree, each shown item holding a
 * raw pointer to its model node. A click goes from the shown item to NodeClicked, and TreeChanged
 * brings the new state back. A rebuild destroys the old nodes, so the window has to copy the tree
 * again before the next click.
 */
#include "veltrane/boq/qsjj.h"

#include "veltrane/access/database.h"
#include "veltrane/core/helpers/errors.h"
#include "veltrane/core/mainwindow/windowhelpers.h"

#include <QFileDialog>
#include <QHeaderView>
#include <QMouseEvent>
#include <QTreeWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace veltrane::boq {

namespace {

// The state is held twice, as text in column 0 and through SetNodeCheckState; setting just one of
// them would leave the two apart.
void setState(QTreeWidgetItem* node, int state) {
    node->setText(0, QString::number(state));
    core::SetNodeCheckState(node, state);
}

void forSubtree(QTreeWidgetItem* node, const std::function<void(QTreeWidgetItem*)>& f) {
    f(node);
    for (int i = 0; i < node->childCount(); ++i) forSubtree(node->child(i), f);
}
}  // namespace

QsjjPickerModel::QsjjPickerModel(const framework::AncestorEnvironment& env)
    : framework::TFrmAncestor(env), root_(std::make_unique<QTreeWidgetItem>()) {
    Caption = u"导入青山计价数据"_s;
    FormName = QStringLiteral("FrmDRQSJJ");
    Controls.add(QStringLiteral("edtFileName"), framework::ControlKind::Edit, QString(), QString());
    framework::ControlState& open = Controls.add(QStringLiteral("BtnFile"), framework::ControlKind::Button, QString(), u"打开(&O)"_s);
    open.hint = u"打开青山MDB文件"_s;
    open.onClick = [this] { BtnFileClick(); };
    if (framework::ControlState* ok = Controls.find(QStringLiteral("btnOK"))) {
        ok->visible = true;
        ok->caption = u"确定(&W)"_s;
    }
    if (framework::ControlState* exit = Controls.find(QStringLiteral("BtnExit"))) exit->visible = true;
    // A cancelled dialog gives an empty path, which BtnFileClick takes as nothing to do. Being a
    // member, the chooser can be replaced without touching the click handler.
    ChooseFile = [] { return QFileDialog::getOpenFileName(nullptr, QString(), QString(), u"青山ACCESS文件 (*.MDB *.mdb)"_s); };
}

QsjjPickerModel::~QsjjPickerModel() = default;

void QsjjPickerModel::FormCreate() {
    // Made at start-up, before anyone logs in: the picker guards no data of its own, so it asks
    // the server for no rights (the ancestor's creation would).
    Chosen.clear();
    CloseFlag = true;
}

void QsjjPickerModel::BtnFileClick() {
    const QString path = ChooseFile ? ChooseFile() : QString();
    if (path.isEmpty()) return;
    LoadFile(path);
}

// The path is stored and shown before the file is opened, so it stays even when reading fails. The
// tree is replaced only after every row has been read, so a failed read leaves the former tree in
// place.
void QsjjPickerModel::LoadFile(const QString& path) {
    FileName = path;
    Controls.setText(QStringLiteral("edtFileName"), path);
    std::vector<std::pair<QString, QString>> rows;
    try {
        const access::Database db = access::Database::open(path);
        if (!db.hasTable(QStringLiteral("gcb"))) {
            WarnMessageBox(u"数据异常，无法读取数据！"_s);
            return;
        }
        access::Table gcb = db.read(QStringLiteral("gcb"));
        // BuildTree hangs a row on the last shorter code it met, so parents must come first: 001,
        // then 001002, then 001002003.
        gcb.sortBy(QStringLiteral("gclevel"));
        for (int r = 0; r < gcb.rowCount(); ++r)
            rows.emplace_back(gcb.text(r, QStringLiteral("gclevel")), gcb.text(r, QStringLiteral("gcmc")));
    } catch (const access::AccessError& e) {
        throw core::Error(e.message());
    }
    BuildTree(rows);
}

// The level comes from the length of the code alone: 3 characters go under the root, 6 under the
// last 3, 9 under the last 6. The prefixes are not compared, so the order of the rows decides the
// parent.
void QsjjPickerModel::BuildTree(const std::vector<std::pair<QString, QString>>& rows) {
    root_ = std::make_unique<QTreeWidgetItem>();
    QTreeWidgetItem* top = nullptr;
    QTreeWidgetItem* second = nullptr;
    for (const auto& [code, name] : rows) {
        QTreeWidgetItem* parent = nullptr;
        if (code.size() == 3) parent = root_.get();
        else if (code.size() == 6) parent = top;
        else if (code.size() == 9) parent = second;
        // Codes of another length, and codes whose parent level has not been met yet, are left
        // out.
        if (!parent) continue;
        auto* node = new QTreeWidgetItem(parent, QStringList{QString(), name, code});
        setState(node, 0);
        if (code.size() == 3) {
            top = node;
            // Without this reset a nine-character code directly after a new top node would land
            // under the previous top node's child.
            second = nullptr;
        } else if (code.size() == 6) {
            second = node;
        }
    }
    if (TreeChanged) TreeChanged(true);
}

// A node in state 1 goes to 0; one in state 0 or 2 goes to 1, so a partly ticked branch becomes
// fully ticked. The whole subtree follows.
void QsjjPickerModel::NodeClicked(QTreeWidgetItem* node, bool onCheckImage) {
    if (!node || !onCheckImage) return;
    const int state = core::NodeCheckState(node) == 1 ? 0 : 1;
    forSubtree(node, [&](QTreeWidgetItem* n) {
        setState(n, state);
        const QString code = n->text(2);
        // Leaves the lambda for this node only; the walk goes on. Upper levels are ticked but do
        // not enter Chosen.
        if (code.size() != 9) return;
        if (state == 1 && !Chosen.contains(code)) Chosen << code;
        if (state == 0) Chosen.removeAll(code);
    });
    core::UpdateParentCheckState(node, state);
    // The ancestors' column 0 text is brought in line with their check state; the root itself is
    // not shown and is left out.
    for (QTreeWidgetItem* p = node->parent(); p && p != root_.get(); p = p->parent())
        p->setText(0, QString::number(core::NodeCheckState(p)));
    if (TreeChanged) TreeChanged(false);
}

void QsjjPickerModel::btnOKClick() {
    // With nothing chosen the flag turns false and neither ModalResult nor the window is touched.
    CloseFlag = !Chosen.isEmpty();
    if (CloseFlag) {
        ModalResult = 1;
        if (CloseWindow) CloseWindow();
    }
}

void QsjjPickerModel::BtnExitClick() {
    // An OK with an empty choice may have left the flag false, so leaving by this button sets it
    // again first.
    CloseFlag = true;
    TFrmAncestor::BtnExitClick();
}

// ------------------------------------------------------------------------------------------------

TFrmDRQSJJ::TFrmDRQSJJ(const framework::AncestorEnvironment& env, QWidget* parent)
    : AncestorWindow(std::make_unique<QsjjPickerModel>(env), parent, false) {
    setObjectName(QStringLiteral("FrmDRQSJJ"));
    Build();
    Model().TreeChanged = [this](bool rebuilt) { showTree(rebuilt); };
    resize(600, 480);
}

void TFrmDRQSJJ::BuildBody(QVBoxLayout* body) {
    auto* row = new QHBoxLayout();
    for (const char* name : {"edtFileName", "BtnFile"})
        if (QWidget* w = BuildControl(Model().Controls[QString::fromLatin1(name)], this)) row->addWidget(w, name[0] == 'e' ? 1 : 0);
    body->addLayout(row);
    tree_ = new QTreeWidget(this);
    tree_->setObjectName(QStringLiteral("dxTreeListRole"));
    tree_->setColumnCount(3);
    tree_->setHeaderLabels({u"选中"_s, u"工程名称"_s, u"工程编号"_s});
    tree_->setColumnHidden(0, true);
    // a click on the tick image (the check box of the name column) toggles
    connect(tree_, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* shown, int column) {
        if (column != 1 || !shown) return;
        auto* node = static_cast<QTreeWidgetItem*>(shown->data(1, Qt::UserRole + 50).value<void*>());
        const int before = core::NodeCheckState(node);
        const Qt::CheckState now = shown->checkState(1);
        // The signal also comes for changes that are no toggle. Shown checked with model state 1
        // stops here; shown checked with state 0 goes on and NodeClicked makes it 1; shown
        // unchecked with state 1 goes on and becomes 0.
        if ((now == Qt::Checked) == (before == 1) && now != Qt::Unchecked) return;
        if (now == Qt::Unchecked && before == 0) return;
        Run([&] { Model().NodeClicked(node, true); });
    });
    body->addWidget(tree_, 1);
}

void TFrmDRQSJJ::showTree(bool rebuild) {
    if (!tree_) return;
    // setCheckState and setText emit itemChanged, which would run the click handler again for each
    // item written here.
    const QSignalBlocker block(tree_);
    if (!rebuild) {
        // the ticks only: the shown items stay (one of them may be sending the click)
        std::function<void(QTreeWidgetItem*)> update = [&](QTreeWidgetItem* item) {
            auto* src = static_cast<QTreeWidgetItem*>(item->data(1, Qt::UserRole + 50).value<void*>());
            if (src) {
                const int s = core::NodeCheckState(src);
                item->setText(0, src->text(0));
                item->setCheckState(1, s == 1 ? Qt::Checked : s == 2 ? Qt::PartiallyChecked : Qt::Unchecked);
            }
            for (int i = 0; i < item->childCount(); ++i) update(item->child(i));
        };
        for (int i = 0; i < tree_->topLevelItemCount(); ++i) update(tree_->topLevelItem(i));
        return;
    }
    tree_->clear();
    std::function<void(QTreeWidgetItem*, QTreeWidgetItem*)> copy = [&](QTreeWidgetItem* from, QTreeWidgetItem* to) {
        for (int i = 0; i < from->childCount(); ++i) {
            QTreeWidgetItem* src = from->child(i);
            auto* item = to ? new QTreeWidgetItem(to) : new QTreeWidgetItem(tree_);
            item->setText(0, src->text(0));
            item->setText(1, src->text(1));
            item->setText(2, src->text(2));
            item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
            const int s = core::NodeCheckState(src);
            item->setCheckState(1, s == 1 ? Qt::Checked : s == 2 ? Qt::PartiallyChecked : Qt::Unchecked);
            // The pointer is not owned and holds until the next BuildTree replaces the root.
            item->setData(1, Qt::UserRole + 50, QVariant::fromValue(static_cast<void*>(src)));
            copy(src, item);
        }
    };
    copy(&Model().Root(), nullptr);
    if (tree_->topLevelItemCount() > 0) tree_->topLevelItem(0)->setExpanded(true);
}

}  // namespace veltrane::boq
