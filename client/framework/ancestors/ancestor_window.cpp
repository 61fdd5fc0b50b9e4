#include "veltrane/framework/ancestors/ancestor_window.h"
#include "veltrane/framework/ancestors/sheet_double_click.h"
#include "veltrane/framework/grid/columnorder.h"

#include "veltrane/core/helpers/errors.h"
#include "veltrane/core/helpers/fieldtext.h"
#include "veltrane/core/mainwindow/navigatemgr.h"
#include "veltrane/core/mainwindow/windowsize.h"
#include "veltrane/dataset/datasetmodel.h"
#include "veltrane/framework/ancestors/cell_forms.h"
#include "veltrane/framework/ancestors/grid_forms.h"
#include "veltrane/framework/sheetforms/bound_sheet_window.h"
#include "veltrane/framework/grid/datatree.h"
#include "veltrane/framework/grid/dbgrideh.h"
#include "veltrane/framework/query/querymenu.h"
#include "veltrane/sheet/sheet_dialogs.h"
#include "veltrane/sheet/sheet_widget.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPointer>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QSplitter>
#include <QTableView>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

namespace veltrane::framework {

namespace {

// Panels laid out in the body, in this order.
const char* const kBodyPanels[] = {"pnlTitle", "pnlQuery", "pnlInput", "pnlGRID"};

void setFieldFromText(dataset::ClientDataSet& ds, const QString& field, const QString& text) {
    if (!ds.active()) return;
    dataset::Field& f = ds.fieldByName(field);
    if (f.asString() == text) return;
    if (ds.state() != dataset::DataSetState::Edit && ds.state() != dataset::DataSetState::Insert) ds.edit();
    if (text.isEmpty()) f.clear();
    else f.setAsString(text);
}

// A button whose right part drops down its menu (a click on the face runs the button): the
// arrow beside the caption, or a right click anywhere on it.
class MenuDropButton : public QPushButton {
public:
    MenuDropButton(const QString& caption, std::function<QMenu*()> menu, QWidget* parent)
        : QPushButton(caption, parent), menu_(std::move(menu)) {}
    static constexpr int kArrowWidth = 16;
    QSize sizeHint() const override { return QPushButton::sizeHint() + QSize(kArrowWidth, 0); }
    void dropDown() {
        if (QMenu* m = menu_ ? menu_() : nullptr) m->popup(mapToGlobal(QPoint(0, height())));
    }

protected:
    bool onArrow(const QPoint& at) const { return at.x() >= width() - kArrowWidth; }
    void mousePressEvent(QMouseEvent* e) override {
        if (e->button() == Qt::LeftButton && onArrow(e->position().toPoint()) && isEnabled()) {
            dropDown();
            e->accept();
            return;
        }
        QPushButton::mousePressEvent(e);
    }
    void contextMenuEvent(QContextMenuEvent* e) override {
        if (isEnabled()) dropDown();
        e->accept();
    }
    void paintEvent(QPaintEvent* e) override {
        QPushButton::paintEvent(e);
        QPainter p(this);
        const int x = width() - kArrowWidth, cy = height() / 2;
        p.setPen(palette().color(QPalette::Mid));
        p.drawLine(x, 4, x, height() - 5);
        p.setPen(Qt::NoPen);
        p.setBrush(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::ButtonText));
        const QPoint tri[3] = {QPoint(x + 4, cy - 2), QPoint(x + kArrowWidth - 4, cy - 2), QPoint(x + kArrowWidth / 2, cy + 3)};
        p.drawPolygon(tri, 3);
    }

private:
    std::function<QMenu*()> menu_;
};

}  // namespace

// ================================================================================================
// AncestorWindow

AncestorWindow::AncestorWindow(std::unique_ptr<TFrmAncestor> form, QWidget* parent) : AncestorWindow(std::move(form), parent, true) {}

AncestorWindow::AncestorWindow(std::unique_ptr<TFrmAncestor> form, QWidget* parent, bool build) : QWidget(parent), form_(std::move(form)) {
    setAttribute(Qt::WA_DeleteOnClose);
    TFrmAncestor& f = *form_;
    f.Owner = this;
    f.CloseWindow = [this] { QTimer::singleShot(0, this, [this] { close(); }); };
    f.FocusControl = [this](const QString& name) {
        if (QWidget* w = Widget(name)) w->setFocus();
    };
    f.FocusGridColumn = [this](const QString& name, int column) {
        if (auto* grid = qobject_cast<QTableView*>(Widget(name))) {
            const QModelIndex at = grid->currentIndex();
            grid->setCurrentIndex(grid->model()->index(std::max(at.row(), 0), column));
            grid->setFocus();
        }
    };
    if (f.FormName.isEmpty()) f.FormName = objectName();
    f.FormCreate();
    setWindowTitle(f.Caption);
    if (build) Build();
}

AncestorWindow::~AncestorWindow() {
    // The widgets outlive this part of the window (focus changes while they go): nothing of
    // theirs reaches the rules any more.
    destroyed_ = true;
    const QList<QObject*> children = findChildren<QObject*>();
    for (QObject* child : children) QObject::disconnect(child, nullptr, this, nullptr);
    for (auto& [ds, id] : observers_) ds->removeObserver(id);
    observers_.clear();
    // The widgets show the rules' datasets and sheet: they go first.
    hide();
    const QList<QWidget*> widgets = findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
    qDeleteAll(widgets);
    if (form_) form_->FormDestroy();
}

void AncestorWindow::Build() {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->setSpacing(4);
    for (ControlState& c : form_->Controls.all())
        if (c.kind == ControlKind::ToolBar && c.parent.isEmpty() && c.name != QLatin1String("ToolBarCell"))
            layout->addWidget(BuildToolBar(c.name, this));
    if (form_->Controls.has(QStringLiteral("ToolBarCell")) && !dynamic_cast<TFrmAncestorExCell*>(form_.get()))
        layout->addWidget(BuildToolBar(QStringLiteral("ToolBarCell"), this));
    auto* body = new QVBoxLayout;
    layout->addLayout(body, 1);
    BuildBody(body);
    // loose controls of the window (the query button of the report windows, ...)
    auto* loose = new QHBoxLayout;
    bool anyLoose = false;
    for (ControlState& c : form_->Controls.all()) {
        if (!c.parent.isEmpty() || widgets_.count(c.name)) continue;
        if (c.kind == ControlKind::Button || c.kind == ControlKind::Check || c.kind == ControlKind::Label) {
            loose->addWidget(BuildControl(c, this));
            anyLoose = true;
        }
    }
    if (anyLoose) {
        loose->addStretch(1);
        layout->addLayout(loose);
    } else {
        delete loose;  // nothing went into it, so nothing owns it
    }
    if (form_->Controls.has(QStringLiteral("grpFlow"))) layout->addWidget(BuildPanel(QStringLiteral("grpFlow"), this));
    if (form_->Controls.has(QStringLiteral("PnlBotton"))) layout->addWidget(BuildPanel(QStringLiteral("PnlBotton"), this));
    for (ControlState& c : form_->Controls.all())
        if (c.kind == ControlKind::Menu) BuildMenu(c.name, this);
    // the audit buttons offer their level menus when the layout shows level items
    auto attach = [this](const char* button, const char* menu) {
        auto* b = qobject_cast<QPushButton*>(Widget(QString::fromLatin1(button)));
        QMenu* m = menus_[QString::fromLatin1(menu)];
        if (!b || !m) return;
        bool any = false;
        for (ControlState* item : form_->Controls.childrenOf(QString::fromLatin1(menu))) any = any || item->visible;
        if (!any) return;
        disconnect(b, &QPushButton::clicked, this, nullptr);
        connect(b, &QPushButton::clicked, this, [b, m] { m->popup(b->mapToGlobal(QPoint(0, b->height()))); });
    };
    attach("btnAudi", "AdvPMAudi");
    attach("BtnReAudi", "AdvPMRAudi");
    // copy and paste of the operation menu go to the focused control
    if (QAction* copy = Action(QStringLiteral("mniNxCopy")))
        connect(copy, &QAction::triggered, this, [this] {
            if (auto* e = qobject_cast<QLineEdit*>(focusWidget())) e->copy();
        });
    if (QAction* paste = Action(QStringLiteral("mniNxPaste")))
        connect(paste, &QAction::triggered, this, [this] {
            if (auto* e = qobject_cast<QLineEdit*>(focusWidget())) e->paste();
        });
    // report windows: the query button blinks
    if (dynamic_cast<TFrmAncestorEXRep*>(form_.get()) || dynamic_cast<TFrmAncestorExCellRep*>(form_.get())) {
        blink_ = new QTimer(this);
        blink_->setInterval(1000);
        connect(blink_, &QTimer::timeout, this, [this] {
            try {
                if (auto* rep = dynamic_cast<TFrmAncestorEXRep*>(form_.get())) rep->tmrQryTimer();
                if (auto* rep = dynamic_cast<TFrmAncestorExCellRep*>(form_.get())) rep->tmrQryTimer();
            } catch (...) {
            }
            SyncControl(form_->Controls[QStringLiteral("btnQryEx")]);
        });
        blink_->start();
    }
    if (auto* ex = dynamic_cast<TfrmAncestorEX*>(form_.get())) {
        ex->GridCommand = [this](GridAction a) {
            auto* grid = qobject_cast<TDBGridEhEx*>(Widget(QStringLiteral("DBGEHMaster")));
            if (!grid) return;
            if (auto* single = dynamic_cast<TFrmAncestorEXSingle*>(form_.get())) {
                grid->bbmc = single->bbmc;
                grid->Left_Head_str = single->Left_Head_str;
                grid->right_Head_str = single->right_Head_str;
            }
            switch (a) {
                case GridAction::Print:
                    grid->PrintGrid();
                    break;
                case GridAction::Preview:
                    grid->PreviewGrid();
                    break;
                case GridAction::ColumnSetup:
                    grid->ShowColumnSetup();
                    break;
            }
        };
    }
    // the list grid's column order and footer row
    if (auto* ex = dynamic_cast<TfrmAncestorEX*>(form_.get()))
        if (auto* grid = qobject_cast<TDBGridEhEx*>(Widget(QStringLiteral("DBGEHMaster")))) {
            if (!ex->GridColumnOrder.isEmpty()) KeepGridColumnOrder(grid, ex->GridColumnOrder, ex->GridColumnsOnly);
            for (const auto& [field, text] : ex->GridFooterTexts) grid->setColumnFooter(field, {FooterValueType::StaticText, text});
            for (const QString& field : ex->GridFooterSums) grid->setColumnFooter(field, {FooterValueType::Sum, QString()});
            for (const QString& field : ex->GridFooterCounts) grid->setColumnFooter(field, {FooterValueType::Count, QString()});
            for (const auto& [field, pattern] : ex->GridDisplayFormats) grid->setColumnDisplayFormat(field, pattern);
            // a list with footers shows their row (the report lists only while they hold rows: Sync)
            const bool footers = !ex->GridFooterTexts.empty() || !ex->GridFooterSums.empty() || !ex->GridFooterCounts.empty();
            if (footers && !dynamic_cast<TFrmAncestorEXRep*>(ex)) grid->setFooterRowCount(1);
        }
    // a paged list opened again by the grid menu or 刷新 shows its new page number, count and footer
    if (auto* rep = dynamic_cast<TFrmAncestorEXRep*>(form_.get())) {
        const int id = rep->CdsMaster.addObserver([this, rep](const dataset::DataEvent& e) {
            if (e.kind != dataset::DataEvent::Reset) return;
            for (const char* name : {"EdtPage", "lblTotal"})
                if (const ControlState* c = form_->Controls.find(QString::fromLatin1(name))) SyncControl(*c);
            if (auto* grid = qobject_cast<TDBGridEhEx*>(Widget(QStringLiteral("DBGEHMaster"))))
                if (grid->footerRowCount() != rep->GridFooterRows) grid->setFooterRowCount(rep->GridFooterRows);
        });
        observers_.emplace_back(&rep->CdsMaster, id);
    }
    // the query and sort menu of the list grid
    if (auto* single = dynamic_cast<TFrmAncestorEXSingle*>(form_.get()); single && single->GridQueryMenu)
        if (auto* grid = qobject_cast<TDBGridEhEx*>(Widget(QStringLiteral("DBGEHMaster")))) InstallGridQueryMenu(form_->Ctx(), this, grid);
    Sync();
    resize(1000, 650);
}

void AncestorWindow::BuildBody(QVBoxLayout* body) {
    for (const char* p : kBodyPanels) {
        const QString name = QString::fromLatin1(p);
        if (form_->Controls.has(name)) body->addWidget(BuildPanel(name, this), name == QLatin1String("pnlGRID") ? 1 : 0);
    }
    // grids placed directly in the window
    for (ControlState& c : form_->Controls.all())
        if (c.kind == ControlKind::Grid && c.parent.isEmpty()) body->addWidget(BuildGrid(c, this), 1);
        else if (c.kind == ControlKind::Tree && c.parent.isEmpty()) body->addWidget(BuildTree(c, this), 1);
}

QWidget* AncestorWindow::BuildPanel(const QString& panel, QWidget* parent) {
    ControlState& p = form_->Controls[panel];
    QWidget* box;
    if (!p.caption.isEmpty() && panel != QLatin1String("pnlTitle")) box = new QGroupBox(p.caption, parent);
    else box = new QWidget(parent);
    box->setObjectName(panel);
    widgets_[panel] = box;
    std::vector<ControlState*> children = form_->Controls.childrenOf(panel);
    if (panel == QLatin1String("PnlBotton")) {
        auto* row = new QHBoxLayout(box);
        row->setContentsMargins(0, 0, 0, 0);
        row->addStretch(1);
        for (ControlState* c : children) row->addWidget(BuildControl(*c, box));
        return box;
    }
    if (panel == QLatin1String("pnlTitle")) {
        auto* row = new QHBoxLayout(box);
        row->setContentsMargins(4, 2, 4, 2);
        // the ancestors' placeholder "信息" gives way to the window's own caption
        if (p.caption == QStringLiteral("信息") && !form_->Caption.isEmpty()) p.caption = form_->Caption;
        auto* title = new QLabel(p.caption, box);
        title->setObjectName(QStringLiteral("pnlTitleCaption"));
        row->addWidget(title);
        for (ControlState* c : children) row->addWidget(BuildControl(*c, box));
        row->addStretch(1);
        return box;
    }
    auto* grid = new QGridLayout(box);
    grid->setContentsMargins(4, 4, 4, 4);
    int column = 0, row = 0;
    // the caption beside an edit, combo box or date
    auto captionOf = [this, box](const ControlState& c) -> QLabel* {
        const bool captioned = (c.kind == ControlKind::Edit || c.kind == ControlKind::Combo || c.kind == ControlKind::Date) &&
                               !c.caption.isEmpty();
        if (!captioned) return nullptr;
        auto* label = new QLabel(c.caption, box);
        label->setObjectName(c.name + QStringLiteral("Label"));
        widgets_[label->objectName()] = label;
        return label;
    };
    // a box without a caption of its own right after a tick box ("日期从" before the first date) is
    // named by the tick box
    const ControlState* before = nullptr;
    auto namedByTick = [&before](const ControlState& c, QWidget* control) {
        const bool box = c.kind == ControlKind::Edit || c.kind == ControlKind::Combo || c.kind == ControlKind::Date;
        if (box && c.caption.isEmpty() && before && before->kind == ControlKind::Check && !before->caption.isEmpty())
            control->setAccessibleName(before->caption);
        before = &c;
    };
    // the rows the window gives, each side by side from the left; the other controls follow them
    for (const QStringList& names : p.rows) {
        auto* line = new QHBoxLayout;
        for (const QString& name : names) {
            const auto at = std::find_if(children.begin(), children.end(), [&](const ControlState* c) { return c->name == name; });
            if (at == children.end()) continue;
            ControlState* c = *at;
            children.erase(at);
            QLabel* label = captionOf(*c);
            QWidget* control = BuildControl(*c, box);
            namedByTick(*c, control);
            if (label) {
                label->setBuddy(control);
                line->addWidget(label);
            }
            line->addWidget(control);
        }
        line->addStretch(1);
        grid->addLayout(line, row++, 0, 1, 13);
    }
    // Rows wrap after twelve cells or before the panel would grow wider than the room a 1280 pixel
    // screen leaves for it (panelWidth_): the width of the laid-out columns (the widest shown cell of each) is kept.
    // The controls hidden at this point follow the shown ones, so that they leave no gaps in the
    // rows; one shown later appears after them.
    std::stable_partition(children.begin(), children.end(), [](const ControlState* c) { return c->visible; });
    std::vector<int> widths(13, 0);
    const int spacing = std::max(grid->horizontalSpacing(), 6);
    auto widthWith = [&](int at, std::initializer_list<int> cells) {
        std::vector<int> w = widths;
        int k = at;
        for (int c : cells) {
            w[static_cast<size_t>(k)] = std::max(w[static_cast<size_t>(k)], c);
            ++k;
        }
        int total = 0;
        for (int x : w) total += x ? x + spacing : 0;
        return total;
    };
    auto place = [&](QWidget* w, int width) {
        widths[static_cast<size_t>(column)] = std::max(widths[static_cast<size_t>(column)], width);
        grid->addWidget(w, row, column++);
    };
    for (ControlState* c : children) {
        if (c->kind == ControlKind::Grid || c->kind == ControlKind::Tree) {
            grid->addWidget(c->kind == ControlKind::Tree ? BuildTree(*c, box) : BuildGrid(*c, box), ++row, 0, 1, 13);
            // a data tree takes the height the panel has to spare
            if (c->kind == ControlKind::Tree) grid->setRowStretch(row, 1);
            ++row;
            column = 0;
            continue;
        }
        // a panel in the panel, or an explanation (a text of several lines, or one wider than a box
        // and its caption), has a row of its own: in a cell of the rows it would widen its column
        constexpr int kWidestInlineText = 260;
        const bool explanation = c->kind == ControlKind::Label && (c->caption.contains(QLatin1Char('\n')) ||
                                                                   box->fontMetrics().horizontalAdvance(c->caption) > kWidestInlineText);
        if (c->kind == ControlKind::Panel || explanation) {
            grid->addWidget(BuildControl(*c, box), ++row, 0, 1, 13);
            ++row;
            column = 0;
            continue;
        }
        QLabel* label = captionOf(*c);
        QWidget* control = BuildControl(*c, box);
        namedByTick(*c, control);
        if (label) label->setBuddy(control);
        const int labelWidth = label && c->visible ? label->sizeHint().width() : 0;
        const int controlWidth = c->visible ? control->sizeHint().width() : 0;
        // a panel already wider than its room (a wide caption that had to start a row) still takes
        // cells that widen none of its columns, rather than giving each a row of its own
        const int room = std::max(panelWidth_, widthWith(0, {}));
        const bool fits = label ? widthWith(column, {labelWidth, controlWidth}) <= room : widthWith(column, {controlWidth}) <= room;
        if ((column > 0 && !fits) || column + (label ? 2 : 1) > 12) {
            column = 0;
            ++row;
        }
        if (label) place(label, labelWidth);
        place(control, controlWidth);
        if (column >= 12) {
            column = 0;
            ++row;
        }
    }
    grid->setColumnStretch(12, 1);
    return box;
}

QToolBar* AncestorWindow::BuildToolBar(const QString& bar, QWidget* parent) {
    auto* tb = new QToolBar(parent);
    tb->setObjectName(bar);
    widgets_[bar] = tb;
    for (ControlState* c : form_->Controls.childrenOf(bar)) {
        QAction* a = tb->addAction(c->caption);
        a->setObjectName(c->name);
        actions_[c->name] = a;
        const QString name = c->name;
        connect(a, &QAction::triggered, this, [this, name] { RunClick(name); });
    }
    return tb;
}

QMenu* AncestorWindow::BuildMenu(const QString& menu, QWidget* parent) {
    // a menu a window built already (for one of its buttons) is that one: a second copy would
    // take over its entries' actions and leave the shown menu out of every Sync
    if (auto it = menus_.find(menu); it != menus_.end() && it->second) return it->second;
    auto* m = new QMenu(parent);
    m->setObjectName(menu);
    menus_[menu] = m;
    for (ControlState* c : form_->Controls.childrenOf(menu)) {
        // a menu in the menu is its submenu
        if (c->kind == ControlKind::Menu) {
            QMenu* sub = BuildMenu(c->name, m);
            sub->setTitle(c->caption);
            m->addMenu(sub);
            continue;
        }
        QAction* a = m->addAction(c->caption);
        a->setObjectName(c->name);
        actions_[c->name] = a;
        const QString name = c->name;
        connect(a, &QAction::triggered, this, [this, name] { RunClick(name); });
    }
    return m;
}

QTableView* AncestorWindow::BuildGrid(ControlState& c, QWidget* parent) {
    auto* grid = new TDBGridEhEx(parent);
    grid->setObjectName(c.name);
    widgets_[c.name] = grid;
    dataset::ClientDataSet* ds = c.dataSet ? c.dataSet : form_->DSMaster;
    if (!ds) return grid;
    grid->setDataSet(ds);
    for (const TreeColumn& col : c.columns)
        if (!col.pickList.isEmpty()) grid->setColumnPickList(col.field, col.pickList);
    GridDataModel* model = grid->dataModel();
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    if (c.readOnly) grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    connect(grid->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this, ds](const QModelIndex& at) {
        if (!at.isValid() || !ds->active() || ds->currentRow() == at.row()) return;
        Run([&] { ds->setRecNo(at.row() + 1); });
    });
    connect(model, &dataset::DataSetModel::currentRowChanged, grid, [grid, model](int row) {
        if (row >= 0 && grid->currentIndex().row() != row)
            grid->setCurrentIndex(model->index(row, std::max(grid->currentIndex().column(), 0)));
    });
    followedByControls(ds);
    if (c.name == QLatin1String("DBGEHMaster")) {
        connect(grid, &QTableView::doubleClicked, this, [this] {
            if (auto* single = dynamic_cast<TFrmAncestorEXSingle*>(form_.get())) Run([single] { single->DBGEHMasterDblClick(); });
        });
        if (auto* single = dynamic_cast<TFrmAncestorEXSingle*>(form_.get())) {
            grid->bbmc = single->bbmc;
            grid->Left_Head_str = single->Left_Head_str;
            grid->right_Head_str = single->right_Head_str;
        }
    }
    return grid;
}

void AncestorWindow::followedByControls(dataset::ClientDataSet* ds) {
    // data-aware controls follow the dataset
    const int id = ds->addObserver([this](const dataset::DataEvent&) {
        for (ControlState& s : form_->Controls.all())
            if (s.dataSet && !s.field.isEmpty()) SyncControl(s);
    });
    observers_.emplace_back(ds, id);
}

QWidget* AncestorWindow::BuildTree(ControlState& c, QWidget* parent) {
    dataset::ClientDataSet* ds = c.dataSet ? c.dataSet : form_->DSMaster;
    if (!ds) {
        auto* none = new QWidget(parent);
        none->setObjectName(c.name);
        widgets_[c.name] = none;
        return none;
    }
    auto* tree = new DataTreeView(ds, c.keyField, c.parentField, c.columns, parent);
    tree->setObjectName(c.name);
    widgets_[c.name] = tree;
    const QString name = c.name;
    connect(tree, &DataTreeView::rowChosen, this, [this, tree, ds](int row) {
        Run([&] { ds->setRecNo(row + 1); });
        tree->followCurrent(ds->active() ? ds->currentRow() : -1);
    });
    connect(tree, &DataTreeView::editChanging, this, [this, name] {
        if (const ControlState* s = form_->Controls.find(name); s && s->onEditChange) Run(s->onEditChange);
    });
    connect(tree, &DataTreeView::columnButtonClicked, this, [this, name](const QString& field) {
        const ControlState* s = form_->Controls.find(name);
        if (!s || !s->enabled || s->readOnly) return;
        for (const TreeColumn& column : s->columns)
            if (column.field == field && column.onButton) Run(column.onButton);
    });
    connect(tree, &DataTreeView::editFailed, this, [this](const QString& message) { Run([&] { throw core::Error(message); }); });
    connect(tree, &QAbstractItemView::doubleClicked, this, [this, name] {
        if (const ControlState* s = form_->Controls.find(name); s && s->enabled && s->onDoubleClick) Run(s->onDoubleClick);
    });
    // the pop-up menu of a right click, for the node under the mouse
    connect(tree, &QWidget::customContextMenuRequested, this, [this, tree, name](const QPoint& at) {
        const ControlState* s = form_->Controls.find(name);
        auto it = s ? menus_.find(s->popupMenu) : menus_.end();
        if (it == menus_.end() || !it->second) return;
        const QModelIndex hit = tree->indexAt(at);
        if (hit.isValid() && hit != tree->currentIndex()) tree->setCurrentIndex(hit);
        it->second->popup(tree->viewport()->mapToGlobal(at));
    });
    followedByControls(ds);
    return tree;
}

QWidget* AncestorWindow::BuildControl(ControlState& c, QWidget* parent) {
    const QString name = c.name;
    QWidget* w = nullptr;
    switch (c.kind) {
        case ControlKind::Button: {
            QPushButton* b = nullptr;
            if (c.popupMenu.isEmpty()) {
                b = new QPushButton(c.caption, parent);
            } else {
                const QString menu = c.popupMenu;
                b = new MenuDropButton(
                    c.caption,
                    [this, menu]() -> QMenu* {
                        auto it = menus_.find(menu);
                        return it == menus_.end() ? nullptr : it->second.data();
                    },
                    parent);
            }
            connect(b, &QPushButton::clicked, this, [this, name] { RunClick(name); });
            w = b;
            break;
        }
        case ControlKind::Check: {
            auto* b = new QCheckBox(c.caption, parent);
            connect(b, &QCheckBox::toggled, this, [this, name](bool on) {
                ControlState& s = form_->Controls[name];
                if (s.readOnly && s.dataSet && !s.field.isEmpty()) {
                    SyncControl(s);  // the field's value again
                    return;
                }
                s.checked = on;
                if (s.dataSet && !s.field.isEmpty())
                    Run([&] { setFieldFromText(*s.dataSet, s.field, on ? QStringLiteral("True") : QStringLiteral("False")); });
                if (s.onClick) Run(s.onClick);
            });
            w = b;
            break;
        }
        case ControlKind::Edit:
        case ControlKind::Date: {
            auto* e = new QLineEdit(parent);
            if (c.kind == ControlKind::Date) e->setInputMask(QStringLiteral("0000-00-00;_"));
            connect(e, &QLineEdit::textEdited, this, [this, name](const QString& t) { form_->Controls[name].text = t; });
            connect(e, &QLineEdit::editingFinished, this, [this, name, e] {
                ControlState& s = form_->Controls[name];
                s.text = e->text();
                if (s.dataSet && !s.field.isEmpty()) Run([&] { setFieldFromText(*s.dataSet, s.field, s.text); });
            });
            w = e;
            break;
        }
        case ControlKind::Combo: {
            auto* b = new QComboBox(parent);
            b->setEditable(true);
            b->addItems(c.items);
            connect(b, &QComboBox::currentTextChanged, this, [this, name](const QString& t) { form_->Controls[name].text = t; });
            // a choice made (picked from the list, or typed and left): the field and the handler
            auto chosen = [this, name, b] {
                ControlState& s = form_->Controls[name];
                s.text = b->currentText();
                QString stored = s.text;
                if (const qsizetype at = s.items.indexOf(s.text); !s.values.isEmpty() && at >= 0 && at < s.values.size())
                    stored = s.values.at(at);
                if (s.dataSet && !s.field.isEmpty()) Run([&] { setFieldFromText(*s.dataSet, s.field, stored); });
                if (s.onClick) Run(s.onClick);
            };
            connect(b, &QComboBox::activated, this, chosen);
            if (b->lineEdit()) connect(b->lineEdit(), &QLineEdit::editingFinished, this, chosen);
            w = b;
            break;
        }
        case ControlKind::Label:
            w = new QLabel(c.caption, parent);
            break;
        case ControlKind::Grid:
            w = BuildGrid(c, parent);
            break;
        case ControlKind::Tree:
            w = BuildTree(c, parent);
            break;
        case ControlKind::Panel:
            w = BuildPanel(name, parent);
            break;
        case ControlKind::ToolBar:
            w = BuildToolBar(name, parent);
            break;
        default:
            w = new QWidget(parent);
            break;
    }
    w->setObjectName(name);
    w->setProperty("Tag", c.tag);
    widgets_[name] = w;
    return w;
}

void AncestorWindow::SyncControl(const ControlState& c) {
    if (QAction* a = Action(c.name)) {
        a->setText(c.caption);
        a->setVisible(c.visible);
        a->setEnabled(c.enabled);
        a->setToolTip(c.hint.isEmpty() ? c.caption : c.hint);
        return;
    }
    QWidget* w = Widget(c.name);
    if (!w) return;
    if (c.kind != ControlKind::Menu) w->setVisible(c.visible);
    // the caption beside an edit follows it: shown with it, and its text when the rules change it
    if (QWidget* label = Widget(c.name + QStringLiteral("Label")); label && label != w) {
        label->setVisible(c.visible);
        if (auto* l = qobject_cast<QLabel*>(label); l && !c.caption.isEmpty() && l->text() != c.caption) l->setText(c.caption);
    }
    w->setEnabled(c.enabled);
    if (!c.hint.isEmpty()) w->setToolTip(c.hint);
    QString text = c.dataSet && !c.field.isEmpty() ? core::CurrentFieldText(c.dataSet, c.field) : c.text;
    if (const qsizetype at = c.values.indexOf(text.trimmed()); c.dataSet && at >= 0 && at < c.items.size()) text = c.items.at(at);
    if (auto* tree = qobject_cast<DataTreeView*>(w)) {
        tree->setEditable(!c.readOnly);
    } else if (auto* b = qobject_cast<QPushButton*>(w)) {
        b->setText(c.caption);
        // the font colour is the live button's: a disabled button keeps the greyed text of its
        // state, so the user sees that it does nothing
        QPalette pal = b->palette();
        for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive})
            pal.setColor(group, QPalette::ButtonText, c.fontColor.isValid() ? c.fontColor : palette().color(group, QPalette::ButtonText));
        pal.setColor(QPalette::Disabled, QPalette::ButtonText, palette().color(QPalette::Disabled, QPalette::ButtonText));
        b->setPalette(pal);
    } else if (auto* b = qobject_cast<QCheckBox*>(w)) {
        QSignalBlocker block(b);
        b->setText(c.caption);
        b->setChecked(c.dataSet && !c.field.isEmpty()
                          ? text.compare(QStringLiteral("True"), Qt::CaseInsensitive) == 0 || text == QLatin1String("1")
                          : c.checked);
        // a read-only box of a field shows it and takes no mouse click or key
        const bool fixed = c.readOnly && c.dataSet && !c.field.isEmpty();
        b->setAttribute(Qt::WA_TransparentForMouseEvents, fixed);
        b->setFocusPolicy(fixed ? Qt::NoFocus : Qt::StrongFocus);
    } else if (auto* e = qobject_cast<QLineEdit*>(w)) {
        QSignalBlocker block(e);
        if (e->text() != text && !(e->hasFocus() && !c.dataSet)) e->setText(text);
        // a box of a look-up, calculated or read-only field shows it and takes no typing: what is
        // typed there could not reach the field
        const dataset::Field* bound = c.dataSet && !c.field.isEmpty() && c.dataSet->active() ? c.dataSet->findField(c.field) : nullptr;
        e->setReadOnly(c.readOnly || (bound && (bound->isLookup() || bound->isCalculated() || bound->readOnly())));
        // a box of a record field widens to show what it holds (a company's full name, a phone
        // number), up to a limit; it never narrows again, so the panel does not jump between records
        if (c.dataSet && e->inputMask().isEmpty() && !text.isEmpty()) {
            constexpr int kWidestFieldBox = 260;
            const int needed = std::min(kWidestFieldBox, e->fontMetrics().horizontalAdvance(text) + 16);
            if (needed > std::max(e->minimumWidth(), e->minimumSizeHint().width())) e->setMinimumWidth(needed);
        }
    } else if (auto* b = qobject_cast<QComboBox*>(w)) {
        QSignalBlocker block(b);
        QStringList shown;
        for (int i = 0; i < b->count(); ++i) shown << b->itemText(i);
        if (shown != c.items) {
            b->clear();
            b->addItems(c.items);
        }
        if (b->currentText() != text) b->setEditText(text);
    } else if (auto* l = qobject_cast<QLabel*>(w)) {
        l->setText(c.caption);
    } else if (auto* g = qobject_cast<QGroupBox*>(w)) {
        g->setTitle(c.caption);
    }
}

void AncestorWindow::Sync() {
    if (destroyed_ || !form_) return;
    for (const ControlState& c : form_->Controls.all()) SyncControl(c);
    if (auto* rep = dynamic_cast<TFrmAncestorEXRep*>(form_.get()))
        if (auto* grid = qobject_cast<TDBGridEhEx*>(Widget(QStringLiteral("DBGEHMaster"))))
            if (grid->footerRowCount() != rep->GridFooterRows) grid->setFooterRowCount(rep->GridFooterRows);
    setWindowTitle(form_->Caption);
}

QWidget* AncestorWindow::Widget(const QString& name) const {
    auto it = widgets_.find(name);
    return it == widgets_.end() ? nullptr : it->second.data();
}

QAction* AncestorWindow::Action(const QString& name) const {
    auto it = actions_.find(name);
    return it == actions_.end() ? nullptr : it->second.data();
}

void AncestorWindow::Run(const std::function<void()>& handler) {
    // A handler's dialog, message or progress runs events of its own, among them a close of this
    // window (its own button, the frame's, the program's): the close waits until the handler is
    // done, so that nothing the handler still uses is destroyed under it. Should the window go all
    // the same (deleted outright), nothing of it is touched afterwards.
    const QPointer<AncestorWindow> self(this);
    ++running_;
    try {
        handler();
    } catch (const core::SilentAbort&) {
    } catch (const dataset::AbortException&) {
    } catch (...) {
        core::HandleCurrentException(self.data());
    }
    if (!self) return;
    if (--running_ == 0 && closeAfterRun_) {
        closeAfterRun_ = false;
        close();
        if (!self) return;
    }
    Sync();
}

void AncestorWindow::RunClick(const QString& name) {
    // 刷新 or 查询 pressed while the window's own query waits for the server: that query goes on alone
    if (ControlSet::IsQueryCommand(name) && form_->Controls.QueryRunning()) return;
    Run([this, name] { form_->Controls.click(name); });
}

void AncestorWindow::Click(const QString& name) {
    const ControlState* c = form_->Controls.find(name);
    if (!c || !c->visible || !c->enabled) return;
    RunClick(name);
}

QVariant AncestorWindow::pickedValue(const QString& field) const {
    dataset::ClientDataSet* ds = form_->DSMaster;
    if (!ds || !ds->active() || ds->isEmpty()) return {};
    dataset::Field* f = ds->findField(field);
    return f ? f->value() : QVariant();
}

void AncestorWindow::setVisible(bool visible) {
    if (visible && !shown_ && isWindow()) sizeBeforeShow_ = size();
    QWidget::setVisible(visible);
}

namespace {
// How much wider a sheet part would have to be to show its sheet's columns whole, with the boxes at the
// sheet's top right ("每页打印表尾", "复制表头表尾") beside the columns rather than over them.
int WidthForWholeSheet(BoundSheetWindow* part) {
    sheet::SheetWidget* sheet = part->Sheet();
    if (!sheet || !sheet->control()) return 0;
    const sheet::TCellGA* ga = sheet->control();
    const int columns = ga->colCount(ga->currentSheet());
    if (columns <= 0) return 0;
    // the last column's right edge with the sheet scrolled to its left: the first column's left edge and
    // the widths of all (a hidden one is 0 wide)
    const int sheetNo = ga->currentSheet();
    double widths = 0;
    for (int c = 1; c <= columns; ++c)
        if (!ga->model().colHidden(c, sheetNo)) widths += ga->getColWidth(1, c, sheetNo);
    const int right = sheet->cellRect(1, 1).left() + sheet->horizontalScrollBar()->value() + qRound(widths * ga->getZoom(sheetNo));
    int boxes = 0;
    for (QCheckBox* box : part->findChildren<QCheckBox*>(QString(), Qt::FindDirectChildrenOnly))
        if (box->isVisibleTo(part)) boxes = std::max(boxes, box->sizeHint().width() + 24);
    return std::max(0, right + 1 + boxes - sheet->viewport()->width());
}
}  // namespace

void AncestorWindow::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    // As a tab of the main window, activation is the tab frame's: follow it.
    if (auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget()); sub && watchedSub_ != sub) {
        watchedSub_ = sub;
        connect(sub, &QMdiSubWindow::windowStateChanged, this, [this](Qt::WindowStates before, Qt::WindowStates now) {
            if ((now & Qt::WindowActive) && !(before & Qt::WindowActive)) Activated();
        });
    }
    if (shown_) return;
    shown_ = true;
    Run([this] { form_->FormShow(); });
    // A window of its own grows on showing to hold every panel its rules declared; when FormShow
    // then hides some (pages, optional parts), it goes back towards its own size, never below
    // what it still holds.
    if (isWindow() && sizeBeforeShow_.isValid() && !(windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen))) {
        if (layout()) layout()->activate();
        const QSize fits = size().boundedTo(sizeBeforeShow_.expandedTo(minimumSize()));
        if (fits != size()) resize(fits);
    }
    // A bill opens wide enough to show its sheet's columns whole, with the boxes at the sheet's top right
    // beside them, as far as the screen has room (unless the user gave the window a size of his own before).
    if (isWindow() && !(windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen)))
        if (auto* bill = qobject_cast<SheetFormWindow*>(this); bill && bill->SheetPart() && !core::HasRememberedSize(this, windowTitle())) {
            if (layout()) layout()->activate();
            if (const int more = WidthForWholeSheet(bill->SheetPart()); more > 0 && screen()) {
                const int room = screen()->availableGeometry().width() - (frameGeometry().width() - width());
                if (width() < room) resize(std::min(width() + more, room), height());
            }
        }
    // A tab that is already the active one when it first shows is activated after its show.
    if (auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget()); sub && (sub->windowState() & Qt::WindowActive)) Activated();
}

void AncestorWindow::Activated() {
    try {
        form_->FormActivate();
    } catch (...) {
    }
    if (form_->MaximiseOnActivate())
        if (auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget()); sub && !sub->isMaximized()) sub->showMaximized();
}

void AncestorWindow::changeEvent(QEvent* e) {
    QWidget::changeEvent(e);
    if (e->type() == QEvent::ActivationChange && isActiveWindow() && !qobject_cast<QMdiSubWindow*>(parentWidget())) Activated();
}

void AncestorWindow::closeEvent(QCloseEvent* e) {
    if (running_ > 0) {
        closeAfterRun_ = true;
        e->ignore();
        return;
    }
    bool close = false;
    const QPointer<AncestorWindow> self(this);
    ++running_;  // a close asked again while the question is open is this one
    Run([&] {
        if (!form_->FormCloseQuery()) return;
        close = form_->FormClose() == TFrmAncestor::CloseAction::Free;
    });
    if (!self) return;
    --running_;
    closeAfterRun_ = false;
    if (!close) {
        e->ignore();
        return;
    }
    setProperty("modalResult", form_->ModalResult);
    if (form_->MdiChild) core::NavigateMgr().RemoveForm(this);
    e->accept();
}

void AncestorWindow::keyPressEvent(QKeyEvent* e) {
    // Enter moves to the next control, in a grid to the next column (then the next record).
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        if (auto* grid = qobject_cast<QTableView*>(focusWidget())) {
            const QModelIndex at = grid->currentIndex();
            if (at.isValid()) {
                const int columns = grid->model()->columnCount();
                if (at.column() + 1 < columns) grid->setCurrentIndex(at.siblingAtColumn(at.column() + 1));
                else if (at.row() + 1 < grid->model()->rowCount()) grid->setCurrentIndex(grid->model()->index(at.row() + 1, 0));
            }
        } else {
            focusNextChild();
        }
        e->accept();
        return;
    }
    QWidget::keyPressEvent(e);
}

void AncestorWindow::contextMenuEvent(QContextMenuEvent* e) {
    auto it = menus_.find(QStringLiteral("AdvPopupMenuOper"));
    if (it == menus_.end() || !it->second) return;
    it->second->popup(e->globalPos());
}

// ================================================================================================
// SheetFormWindow

SheetFormWindow::SheetFormWindow(std::unique_ptr<TFrmAncestorExCell> form, QWidget* parent)
    : AncestorWindow(std::move(form), parent, false) {
    Build();
    if (form_->KeepsToForeground()) {
        // Bill windows come to the front until they are there (behind another program's window,
        // for instance after a pick); each tick also nudges the width by a pixel to force a relayout.
        auto* foreground = new QTimer(this);
        foreground->setObjectName(QStringLiteral("tmrForegroundWindow"));
        foreground->setInterval(1000);
        connect(foreground, &QTimer::timeout, this, [this, foreground] {
            QWidget* top = window();
            if (top->isActiveWindow()) {
                foreground->stop();
                return;
            }
            top->raise();
            top->activateWindow();
            if (!(top->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen))) top->resize(top->width() + 1, top->height());
        });
        foreground->start();
    }
}

SheetFormWindow::~SheetFormWindow() = default;

TFrmAncestorExCell& SheetFormWindow::SheetForm() { return dynamic_cast<TFrmAncestorExCell&>(*form_); }

void SheetFormWindow::rewire(const QString& caption, const std::function<void()>& handler) {
    QAction* a = sheet_->Action(caption);
    if (!a) return;
    disconnect(a, &QAction::triggered, nullptr, nullptr);
    connect(a, &QAction::triggered, this, [this, handler] { Run(handler); });
}

void SheetFormWindow::BuildBody(QVBoxLayout* body) {
    TFrmAncestorExCell& form = SheetForm();
    if (form.Controls.has(QStringLiteral("pnlQuery"))) body->addWidget(BuildPanel(QStringLiteral("pnlQuery"), this));
    form.SyncBinder();
    // the grids of the panel "pnlList" are the list of records beside the sheet (its left side);
    // choosing a row there shows that record in the sheet
    const std::vector<ControlState*> listed = form.Controls.childrenOf(QStringLiteral("pnlList"));
    QSplitter* split = nullptr;
    int listWidth = 240;
    if (!listed.empty()) {
        split = new QSplitter(Qt::Horizontal, this);
        split->setObjectName(QStringLiteral("SplitList"));
        auto* list = new QWidget(split);
        list->setObjectName(QStringLiteral("pnlList"));
        widgets_[QStringLiteral("pnlList")] = list;
        auto* column = new QVBoxLayout(list);
        column->setContentsMargins(0, 0, 0, 0);
        for (ControlState* c : listed) {
            if (c->kind != ControlKind::Grid) continue;
            QTableView* grid = BuildGrid(*c, list);
            column->addWidget(grid, 1);
            // wide enough for its columns, up to a third of a small screen
            grid->resizeColumnsToContents();
            const int whole = grid->horizontalHeader()->length() +
                              (grid->verticalHeader()->isVisible() ? grid->verticalHeader()->width() : 0) + 2 * grid->frameWidth() +
                              grid->verticalScrollBar()->sizeHint().width();
            listWidth = std::max(listWidth, std::min(whole, 420));
            // the list starts on the record the sheet shows (not on its first row)
            dataset::ClientDataSet* ds = c->dataSet ? c->dataSet : form.DSMaster;
            if (ds && ds->active() && ds->currentRow() >= 0) {
                const QSignalBlocker quiet(grid->selectionModel());
                grid->setCurrentIndex(grid->model()->index(ds->currentRow(), 0));
            }
        }
        split->addWidget(list);
    }
    sheet_ = new BoundSheetWindow(form.Sheet(), split ? static_cast<QWidget*>(split) : this);
    sheet_->setObjectName(QStringLiteral("SheetPart"));
    if (split) {
        split->addWidget(sheet_);
        split->setStretchFactor(1, 1);
        split->setSizes({listWidth, 900});
        body->addWidget(split, 1);
    } else {
        body->addWidget(sheet_, 1);
    }
    // the sheet tool bar's commands are the window's
    rewire(QStringLiteral("保存"), [&form] { form.BtnApplyClick(); });
    rewire(QStringLiteral("删除行"), [&form] { form.Controls.click(QStringLiteral("TlbtnDelRow")); });
    rewire(QStringLiteral("首笔"), [&form] { form.MoveMaster(0); });
    rewire(QStringLiteral("上一笔"), [&form] { form.MoveMaster(1); });
    rewire(QStringLiteral("下一笔"), [&form] { form.MoveMaster(2); });
    rewire(QStringLiteral("末笔"), [&form] { form.MoveMaster(3); });
    if (QAction* del = sheet_->Action(QStringLiteral("删除行"))) {
        actions_[QStringLiteral("TlbtnDelRow")] = del;
    }
    // "红冲" of the bills takes the place of "行列标"
    if (form.Controls.has(QStringLiteral("btnColRow"))) {
        rewire(QStringLiteral("行列标"), [&form] { form.Controls.click(QStringLiteral("btnColRow")); });
        if (QAction* red = sheet_->Action(QStringLiteral("行列标"))) actions_[QStringLiteral("btnColRow")] = red;
    }
    // "附件" and "流程" of the sheet tool bar are the window's (a bill names its record first)
    rewire(QStringLiteral("附件"), [&form] { form.TB_UndoClick(); });
    rewire(QStringLiteral("流程"), [&form] { form.TB_RedoClick(); });
    if (QAction* a = sheet_->Action(QStringLiteral("附件"))) actions_[QStringLiteral("TB_Undo")] = a;
    if (QAction* a = sheet_->Action(QStringLiteral("流程"))) actions_[QStringLiteral("TB_Redo")] = a;
    // the window's own tool buttons in the sheet's tool bar
    for (const QString& name : form.SheetToolButtons) {
        const ControlState* c = form.Controls.find(name);
        if (!c || actions_.count(name) || !sheet_->ToolBarCell()) continue;
        auto* a = new QAction(c->caption, sheet_->ToolBarCell());
        a->setObjectName(name);
        sheet_->ToolBarCell()->insertAction(sheet_->Action(QStringLiteral("预览")), a);
        actions_[name] = a;
        connect(a, &QAction::triggered, this, [this, name] { RunClick(name); });
    }
    // the window's own hints of "附件" and "流程"
    for (const char* tool : {"TB_Undo", "TB_Redo"}) {
        const QString name = QString::fromLatin1(tool);
        const ControlState* c = form.Controls.find(name);
        if (auto it = actions_.find(name); c && !c->hint.isEmpty() && it != actions_.end()) it->second->setToolTip(c->hint);
    }
    // the lines' menu of the bills goes in front of the sheet's context menu
    if (form.Controls.has(QStringLiteral("pmDelDetail"))) {
        QMenu* menu = sheet_->SheetMenu();
        QAction* first = menu->actions().value(0);
        for (ControlState* c : form.Controls.childrenOf(QStringLiteral("pmDelDetail"))) {
            if (c->name == QLatin1String("mniN13") || c->name == QLatin1String("mniN15")) continue;  // the menu has both
            auto* a = new QAction(c->caption, menu);
            a->setObjectName(c->name);
            menu->insertAction(first, a);
            actions_[c->name] = a;
            const QString n = c->name;
            connect(a, &QAction::triggered, this, [this, n] { RunClick(n); });
        }
        menu->insertSeparator(first);
    }
    // the copy box of the bills, right-aligned 30 pixels below the sheet's top (under "每页打印表尾")
    if (ControlState* copy = form.Controls.find(QStringLiteral("ChkBoxCopy"))) sheet_->AddSheetBox(BuildControl(*copy, sheet_));
    // "查找" of the report and row windows opens the sheet's find
    auto find = [this] {
        sheet::TCellGA& ga = SheetForm().Sheet().CellEx();
        ga.setCurrentSheet(0);
        sheet::showFindDialog(&ga, this);
    };
    if (auto* rep = dynamic_cast<TFrmAncestorExCellRep*>(&form)) rep->OpenFind = find;
    if (auto* row = dynamic_cast<TFrmAncestorExCellRow*>(&form)) row->OpenFind = find;
    // a query panel's combo box without a text shows its first choice (the histories are the
    // rules' items: TFrmAncestor::LoadComboHistory)
    if (form.Controls.has(QStringLiteral("pnlQuery"))) {
        for (ControlState& c : form.Controls.all())
            if (auto* box = qobject_cast<QComboBox*>(Widget(c.name)); box && c.kind == ControlKind::Combo && !c.history && c.text.isEmpty())
                c.text = box->currentText();
    }
}

namespace {

// Runs its action on a double click of the watched widget, once the event has been handled.
class DoubleClickFilter : public QObject {
public:
    DoubleClickFilter(QObject* owner, std::function<void()> action) : QObject(owner), action_(std::move(action)) {}
    bool eventFilter(QObject* watched, QEvent* e) override {
        if (e->type() == QEvent::MouseButtonDblClick) QTimer::singleShot(0, this, [this] { action_(); });
        return QObject::eventFilter(watched, e);
    }

private:
    std::function<void()> action_;
};

}  // namespace

void OnSheetDoubleClick(SheetFormWindow* window, std::function<void()> action) {
    sheet::SheetWidget* sheet = window && window->SheetPart() ? window->SheetPart()->Sheet() : nullptr;
    if (!sheet) return;
    sheet->viewport()->installEventFilter(new DoubleClickFilter(sheet, std::move(action)));
}

}  // namespace veltrane::framework
