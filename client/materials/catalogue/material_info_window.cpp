/*
 * Puts the material catalogue on screen: a tab bar, a directory tree and, beside it, a grid and a
 * tree list of materials. Decisions stay with the object behind Rules(); the widgets pass user
 * actions to it through AncestorWindow::Run and then show the state it ends in. FollowDataSet ties
 * a tree to a data set in both directions. The flag syncing_ is shared by both trees and the tab
 * bar and keeps a change made by code from coming back as a user's action. ShowModal switches on
 * the picking mode, in which a double click on the grid accepts a row.
 */
#include "veltrane/materials/materials_windows.h"

#include "veltrane/core/session/runvars.h"
#include "veltrane/core/session/session.h"
#include "veltrane/core/mainwindow/windowhelpers.h"
#include "veltrane/framework/picks/pickdlg.h"
#include "veltrane/os/gbk.h"

#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QSplitter>
#include <QTabBar>
#include <QTableView>
#include <QScopedValueRollback>
#include <QTimer>
#include <QVBoxLayout>
#include <QWheelEvent>

namespace veltrane::materials {

using framework::PickTree;

namespace {

// Watches the mouse presses on a tree, so that a click is told from the change of the current
// node the same press made.
class PressWatch : public QObject {
public:
    explicit PressWatch(QObject* parent) : QObject(parent) {}
    bool chosenByPress = false;  // the press made a node current, which was chosen then
    Qt::MouseButton button = Qt::NoButton;

protected:
    // Clears the flag before the view handles the press, so a flag found set at the click was set
    // during that same press. The event is passed on, not consumed.
    bool eventFilter(QObject* watched, QEvent* e) override {
        if (e->type() == QEvent::MouseButtonPress || e->type() == QEvent::MouseButtonDblClick) {
            chosenByPress = false;
            button = static_cast<QMouseEvent*>(e)->button();
        }
        return QObject::eventFilter(watched, e);
    }
};

}  // namespace

// The observer moves the tree's current node when the record changes, and currentItemChanged moves
// the record when the node changes. Records count from 1 and tree rows from 0, so record 5 is row
// 4. Both ds and syncing are held by reference and must outlive the tree's connections and the
// observer. Returns the id given by addObserver. With an empty chosen the tree moves the record
// and does nothing more.
int FollowDataSet(PickTree* tree, dataset::ClientDataSet& ds, bool& syncing, std::function<void()> chosen) {
    auto select = [tree, &ds, &syncing] {
        if (!ds.active() || ds.isEmpty() || ds.recNo() < 1) return;
        if (QTreeWidgetItem* item = tree->itemOfRow(ds.recNo() - 1)) {
            // Without the flag the currentItemChanged handler below would take this for a move by
            // the user.
            syncing = true;
            tree->setCurrentItem(item);
            syncing = false;
        }
    };
    const int id = ds.addObserver([tree, select](const dataset::DataEvent& e) {
        if (e.kind == dataset::DataEvent::CurrentChanged) select();
        else if (e.kind == dataset::DataEvent::Reset || e.kind == dataset::DataEvent::RowChanged) {
            tree->reload();
            tree->expandAll();
            tree->resizeColumnToContents(0);
            select();
        }
    });
    auto* watch = new PressWatch(tree);
    tree->viewport()->installEventFilter(watch);
    QObject::connect(tree, &QTreeWidget::currentItemChanged, tree, [tree, &ds, &syncing, chosen, watch](QTreeWidgetItem* item) {
        if (syncing || !item || !ds.active()) return;
        const int row = tree->rowOf(item);
        // Ends here when the record already stands on the node, so chosen() runs for a real move
        // and not for an echo.
        if (row < 0 || ds.recNo() == row + 1) return;
        syncing = true;
        ds.setRecNo(row + 1);
        syncing = false;
        if (!chosen) return;
        // Set before chosen() runs, so that the click which ends the same press does not choose
        // the node a second time.
        watch->chosenByPress = true;
        chosen();
    });
    // a click on the node that is current already chooses it again (once per click)
    if (chosen)
        QObject::connect(tree, &QTreeWidget::itemClicked, tree, [tree, &ds, &syncing, chosen, watch](QTreeWidgetItem* item) {
            const bool done = watch->chosenByPress;
            watch->chosenByPress = false;
            // With A current, a press on B has already run chosen() and the click stops here. On a
            // second click on B the press changes no current node, the flag is still false, and
            // chosen() runs below.
            if (done || watch->button != Qt::LeftButton || syncing || !item || !ds.active()) return;
            const int row = tree->rowOf(item);
            if (row < 0) return;
            if (ds.recNo() != row + 1) {
                syncing = true;
                ds.setRecNo(row + 1);
                syncing = false;
            }
            chosen();
        });
    // The observer reports later changes only, so the first filling is done by hand.
    tree->reload();
    tree->expandAll();
    tree->resizeColumnToContents(0);
    select();
    return id;
}

// ================================================================================================
// the catalogue

MaterialInfoWindow::MaterialInfoWindow(const framework::AncestorEnvironment& env, QWidget* parent)
    : AncestorWindow(std::make_unique<TFrmMaterialInfo>(env), parent, false) {
    setObjectName(QStringLiteral("FrmMaterialInfo"));
    Build();
    setWindowTitle(Rules().Caption);
}

void MaterialInfoWindow::BuildBody(QVBoxLayout* body) {
    TFrmMaterialInfo& r = Rules();
    tabs_ = new QTabBar(this);
    tabs_->setObjectName(QStringLiteral("TBCList"));
    for (const QString& caption : CatalogueTabCaptions()) tabs_->addTab(caption);
    // Set before the signal is connected, so the first tab does not run TabChange.
    tabs_->setCurrentIndex(r.TabIndex);
    body->addWidget(tabs_);
    connect(tabs_, &QTabBar::currentChanged, this, [this](int index) {
        if (syncing_) return;
        AncestorWindow::Run([this, index] { Rules().TabChange(index); });
        if (Rules().TabIndex == 1 && Rules().TabIndex == index) dirTree_->collapseAll();  // the materials tab
        // The rules have the last word on the tab. If tab 2 was clicked but TabIndex stayed 0, the
        // bar goes back to 0, with syncing_ set so that this step does not run TabChange again.
        if (tabs_->currentIndex() != Rules().TabIndex) {
            syncing_ = true;
            tabs_->setCurrentIndex(Rules().TabIndex);
            syncing_ = false;
        }
    });

    auto* split = new QSplitter(Qt::Horizontal, this);
    dirTree_ = new PickTree(split);
    dirTree_->setObjectName(QStringLiteral("dxDBTreeList2"));
    dirTree_->setSource(&r.MaterialInfoDir, QStringLiteral("MaterialID"), QStringLiteral("ParentID"), QString(),
                        {{QStringLiteral("SName"), QStringLiteral("目录名称")}, {QStringLiteral("MaterialID"), QStringLiteral("编号")}},
                        false);
    dirTree_->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(dirTree_, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        // The position arrives in viewport coordinates, so it is mapped through the viewport and
        // not through the tree. Without a menu of that name nothing opens.
        if (QMenu* m = menus_[QStringLiteral("PopupMenuDir")]) m->popup(dirTree_->viewport()->mapToGlobal(at));
    });
    split->addWidget(dirTree_);

    auto* right = new QWidget(split);
    auto* column = new QVBoxLayout(right);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(BuildPanel(QStringLiteral("pnlQuery"), right));
    column->addWidget(BuildPanel(QStringLiteral("PnlAdd"), right));
    // the list fills the room beside the tree; a wheel turn moves its current row
    grid_ = BuildGrid(r.Controls[QStringLiteral("DBGEHMaster")], right);
    column->addWidget(grid_, 1);
    // Mouse and wheel events of a scroll area go to its viewport, so a filter on the grid itself
    // would miss them.
    if (auto* view = qobject_cast<QAbstractScrollArea*>(grid_)) view->viewport()->installEventFilter(this);
    treeList_ = new PickTree(right);
    treeList_->setObjectName(QStringLiteral("dxDBTreeList1"));
    treeList_->setSource(&r.MaterialInfo, QStringLiteral("MaterialID"), QStringLiteral("ParentID"), QString(),
                         {{QStringLiteral("RecNo"), QStringLiteral("选择/序号")},
                          {QStringLiteral("IsAudi"), QStringLiteral("审核")},
                          {QStringLiteral("MaterialID"), QStringLiteral("编号")},
                          {QStringLiteral("sName"), QStringLiteral("名称")},
                          {QStringLiteral("TheType"), QStringLiteral("规格型号")},
                          {QStringLiteral("TheUnit"), QStringLiteral("单位")},
                          {QStringLiteral("Price"), QStringLiteral("参考价")},
                          {QStringLiteral("OperaterID"), QStringLiteral("操作员")},
                          {QStringLiteral("UpdateTime"), QStringLiteral("修改时间")}},
                         true);
    treeList_->setColumnChoices(QStringLiteral("sName"), TreeListNameChoices());
    treeList_->setReadOnly(!r.CanEdit);
    treeList_->setVisible(false);
    column->addWidget(treeList_, 1);
    split->addWidget(right);
    split->setStretchFactor(1, 1);
    split->setSizes({260, 900});
    body->addWidget(split, 1);

    // Choosing a directory runs DirectoryClick; the tree list below passes an empty function, as a
    // move there has no further effect than the new current record.
    observers_.emplace_back(&r.MaterialInfoDir, FollowDataSet(dirTree_, r.MaterialInfoDir, syncing_,
                                                              [this] { AncestorWindow::Run([this] { Rules().DirectoryClick(); }); }));
    observers_.emplace_back(&r.MaterialInfo, FollowDataSet(treeList_, r.MaterialInfo, syncing_, {}));
    connect(treeList_, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item, int column) {
        if (column == 0) treeList_->toggleCheck(item);
    });
    connect(treeList_, &QTreeWidget::itemDoubleClicked, this, [this] {
        treeList_->tickCurrent();
        if (os::fromGbk(Rules().RunDescriptor().TheType) != QStringLiteral("99")) Click(QStringLiteral("btnOK"));
    });
    // the query button's caption blinks once a second; the typed search texts are remembered
    blink_ = new QTimer(this);
    blink_->setInterval(1000);
    connect(blink_, &QTimer::timeout, this, [this] {
        Rules().tmrQryTimer();
        SyncControl(Rules().Controls[QStringLiteral("btnQryEx")]);
    });
    blink_->start();
    if (auto* query = qobject_cast<QPushButton*>(Widget(QStringLiteral("btnQryEx"))))
        connect(query, &QPushButton::clicked, this, [this] { core::SaveComboHistory(this); });
    // a key typed into "所属目录" opens the directory editor, whose choice becomes the row's directory
    if (auto* parentEdit = qobject_cast<QLineEdit*>(Widget(QStringLiteral("DBEdtParentID"))))
        connect(parentEdit, &QLineEdit::textEdited, this,
                [this] { QTimer::singleShot(0, this, [this] { AncestorWindow::Run([this] { Rules().PickRowDirectory(); }); }); });
    // The signal activated comes from a choice by the user alone, so setting the current text here
    // does not run ChooseLibraryClick.
    if (auto* lib = qobject_cast<QComboBox*>(Widget(QStringLiteral("RGClk")))) {
        lib->setEditable(false);
        lib->setCurrentText(r.Controls.text(QStringLiteral("RGClk")));
        connect(lib, &QComboBox::activated, this,
                [this](int index) { AncestorWindow::Run([this, index] { Rules().ChooseLibraryClick(index); }); });
    }
    if (auto* zc = qobject_cast<QComboBox*>(Widget(QStringLiteral("RadioGroupZC")))) {
        zc->setEditable(false);
        connect(zc, &QComboBox::activated, this, [this](int index) {
            AncestorWindow::Run([this, index] {
                dataset::ClientDataSet& ds = Rules().MaterialInfo;
                if (!ds.active()) return;
                // A field can be written only in an edit or insert state; a row already being
                // edited or inserted is left in its state. The stored number is the list position
                // plus one, so the first entry gives 1.
                if (ds.state() == dataset::DataSetState::Browse) ds.edit();
                ds.fieldByName(QStringLiteral("IsMajor")).setAsInteger(index + 1);
            });
        });
    }
}

bool MaterialInfoWindow::eventFilter(QObject* watched, QEvent* e) {
    auto* view = qobject_cast<QAbstractItemView*>(grid_);
    // Applies while ShowModal runs. Grid row 0 becomes record 1, the record is moved first, and
    // then btnOK is clicked so that it works on the row under the mouse. Returning true keeps the
    // double click from the view.
    if (e->type() == QEvent::MouseButtonDblClick && picking_ && view && watched == view->viewport()) {
        const QModelIndex at = view->indexAt(static_cast<QMouseEvent*>(e)->position().toPoint());
        dataset::ClientDataSet& ds = Rules().MaterialInfo;
        if (at.isValid() && ds.active() && ds.state() == dataset::DataSetState::Browse) {
            // the row is picked, not edited
            AncestorWindow::Run([&ds, row = at.row()] { ds.setRecNo(row + 1); });
            Click(QStringLiteral("btnOK"));
            return true;
        }
    }
    if (e->type() == QEvent::Wheel) {
        auto* wheel = static_cast<QWheelEvent*>(e);
        dataset::ClientDataSet& ds = Rules().MaterialInfo;
        // One wheel event moves one record, however large its angle. A horizontal turn has y equal
        // to 0 and goes to the base class, as does any turn while the data set is empty or a row
        // is being edited.
        if (ds.active() && !ds.isEmpty() && ds.state() == dataset::DataSetState::Browse && wheel->angleDelta().y() != 0) {
            AncestorWindow::Run([&ds, up = wheel->angleDelta().y() > 0] { up ? ds.prior() : ds.next(); });
            return true;
        }
    }
    return AncestorWindow::eventFilter(watched, e);
}

void MaterialInfoWindow::showEvent(QShowEvent* e) {
    const bool first = !property("historyLoaded").toBool();
    AncestorWindow::showEvent(e);
    if (first) {
        // A window can be shown many times; the property limits the loading of the history to the
        // first time, so texts typed since are not replaced.
        setProperty("historyLoaded", true);
        core::LoadComboHistory(this);
    }
    // The rules may have changed the tab while the window was hidden. The flag keeps this catching
    // up from running TabChange. The bar shows just when the session's TypeCode is blank.
    syncing_ = true;
    tabs_->setCurrentIndex(Rules().TabIndex);
    tabs_->setVisible(Rules().Session().TypeCode.trimmed().isEmpty());
    syncing_ = false;
}

int MaterialInfoWindow::ShowModal() {
    // The rollback restores the former value on every way out, an exception included, so picking
    // does not outlast the dialog.
    const QScopedValueRollback<bool> picking(picking_, true);
    return core::ExecModal(this);
}

// The empty name stands for the main data set; any other name gives null, which callers must
// expect.
dataset::ClientDataSet* MaterialInfoWindow::DataSet(const QString& name) { return name.isEmpty() ? &Rules().MaterialInfo : nullptr; }

void MaterialInfoWindow::SetValue(const QString& name, const QVariant& value) {
    // Showing the tree list also reloads it, while hiding it leaves its nodes alone.
    // TreeListVisible is set first, so the rules agree with the widget. Names other than these two
    // are ignored.
    if (name == QLatin1String("TreeVisible")) {
        Rules().TreeListVisible = value.toBool();
        treeList_->setVisible(value.toBool());
        if (value.toBool()) treeList_->reload();
    } else if (name == QLatin1String("GridVisible")) {
        grid_->setVisible(value.toBool());
    }
}

std::vector<framework::PickNode> MaterialInfoWindow::Nodes() const { return treeList_->nodes(); }

}  // namespace veltrane::materials
