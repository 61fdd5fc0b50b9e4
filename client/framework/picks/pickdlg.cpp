/*
 * Implements the modal pick dialogs and the tree they share. A query fills the dialog's dataset,
 * PickTree::reload turns the rows into nodes by key and parent fields, and each node remembers its
 * row number so that syncCurrent can move the dataset to the selected node. Choosing a row runs
 * OKBtnClick, which sets CloseAllowed from the node's image or tick, and then done(), which closes
 * only if FormCloseQuery agrees. The concrete picks differ in their SQL or server call, their
 * columns and the rows they accept. Tree and dataset must stay in step: after the rows change,
 * reloadTree has to run before nodes are used.
 */
#include "veltrane/framework/picks/pickdlg.h"

#include "veltrane/framework/client/running_client.h"
#include "veltrane/framework/grid/displayformat.h"

#include "veltrane/core/helpers/errors.h"
#include "veltrane/core/helpers/msgbox.h"
#include "veltrane/core/session/session.h"
#include "veltrane/core/helpers/sqltext.h"
#include "veltrane/core/mainwindow/windowhelpers.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>
#include <map>
#include <stdexcept>

namespace veltrane::framework {

using dataset::ClientDataSet;
using dataset::Field;

// ================================================================ the tree

namespace {

// The editor of a tree column with choices: an editable drop-down of the column's texts; the
// other columns are not edited.
class ChoiceDelegate : public QStyledItemDelegate {
public:
    // The tree is the parent and so deletes the delegate; setItemDelegate() itself takes no
    // ownership.
    explicit ChoiceDelegate(PickTree* tree) : QStyledItemDelegate(tree), tree_(tree) {}
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex& index) const override {
        const QStringList choices = tree_->columnChoices(index.column());
        // Returning no widget tells the view not to open an editor, which keeps columns without
        // choices fixed even when the item carries the editable flag.
        if (choices.isEmpty()) return nullptr;
        auto* box = new QComboBox(parent);
        box->setObjectName(QStringLiteral("ChoiceEditor"));
        box->setEditable(true);
        box->addItems(choices);
        return box;
    }
    void setEditorData(QWidget* editor, const QModelIndex& index) const override {
        if (auto* box = qobject_cast<QComboBox*>(editor)) box->setCurrentText(index.data().toString());
    }
    // Leaves the model alone and hands the text to writeCell(), so that the edit reaches the
    // dataset as well as the node.
    void setModelData(QWidget* editor, QAbstractItemModel*, const QModelIndex& index) const override {
        auto* box = qobject_cast<QComboBox*>(editor);
        if (!box) return;
        tree_->writeCell(tree_->itemFromIndex(index), index.column(), box->currentText());
    }

private:
    PickTree* tree_;
};

}  // namespace

PickTree::PickTree(QWidget* parent) : QTreeWidget(parent) {
    setObjectName(QStringLiteral("dxDBTList1"));
    setUniformRowHeights(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
}

// Choices are stored by column number, looked up in columns_, so setSource() has to come first; an
// unknown field stores nothing. The delegate is installed once, and setReadOnly() is called again
// because the first choices can make the tree editable.
void PickTree::setColumnChoices(const QString& field, const QStringList& choices) {
    for (size_t c = 0; c < columns_.size(); ++c)
        if (columns_[c].field.compare(field, Qt::CaseInsensitive) == 0) choices_[static_cast<int>(c)] = choices;
    if (!dynamic_cast<ChoiceDelegate*>(itemDelegate())) setItemDelegate(new ChoiceDelegate(this));
    setReadOnly(readOnly_);
}

QStringList PickTree::columnChoices(int column) const {
    auto it = choices_.find(column);
    return it == choices_.end() ? QStringList() : it->second;
}

// Editing needs both a writable tree and at least one column with choices. Existing nodes are
// updated here, while reload() sets the same flag on the nodes it creates.
void PickTree::setReadOnly(bool readOnly) {
    readOnly_ = readOnly;
    const bool editable = !readOnly_ && !choices_.empty();
    setEditTriggers(editable ? QAbstractItemView::SelectedClicked | QAbstractItemView::EditKeyPressed : QAbstractItemView::NoEditTriggers);
    for (QTreeWidgetItem* item : byRow_)
        if (item) item->setFlags(editable ? item->flags() | Qt::ItemIsEditable : item->flags() & ~Qt::ItemIsEditable);
}

// Shows the new text at once and changes the record later, from the event loop.
void PickTree::writeCell(QTreeWidgetItem* item, int column, const QString& text) {
    const int row = rowOf(item);
    if (readOnly_ || row < 0 || !ds_ || !ds_->active() || column < 0 || column >= static_cast<int>(columns_.size())) return;
    item->setText(column, text);
    // the record changes once the editor is closed: a change may build the nodes again
    const QString field = columns_[static_cast<size_t>(column)].field;
    // The callback carries the row number and field name instead of the item, which may have been
    // deleted by then. With the tree as its context, the call is dropped if the tree is destroyed
    // first.
    QMetaObject::invokeMethod(
        this,
        [this, row, field, text] {
            // Checked again because the dataset may have been closed or may have fewer rows by the
            // time the queued call runs.
            if (!ds_ || !ds_->active() || row >= ds_->rowsShown()) return;
            Field* f = ds_->findField(field);
            if (!f) return;
            // Rows are counted from 0 and record numbers from 1, so row 4 is record 5.
            if (ds_->currentRow() != row) ds_->setRecNo(row + 1);
            // An unchanged text leaves the record out of edit state. An edit or insert that is
            // already open is continued, and the change is not posted here.
            if (f->asString() == text) return;
            if (ds_->state() == dataset::DataSetState::Browse) ds_->edit();
            f->setAsString(text);
        },
        Qt::QueuedConnection);
}

// Only stores the description and sets the headers; nodes appear with the next reload(). The
// dataset is not owned and must outlive its use by the tree.
void PickTree::setSource(ClientDataSet* ds, const QString& keyField, const QString& parentField, const QString& imageField,
                         std::vector<Column> columns, bool checkImages) {
    ds_ = ds;
    key_ = keyField;
    parent_ = parentField;
    image_ = imageField;
    columns_ = std::move(columns);
    checkImages_ = checkImages;
    QStringList headers;
    for (const Column& c : columns_) headers << c.caption;
    setColumnCount(static_cast<int>(columns_.size()));
    setHeaderLabels(headers);
}

// Rebuilds all nodes in two passes: the first creates one item per row, the second hangs each
// under its parent. Two passes are needed because a parent's row may come after its child's. Item
// pointers held from before are invalid afterwards.
void PickTree::reload() {
    // Clearing the tree changes the current item. With signals blocked, the dialog's syncCurrent
    // does not react and move the dataset during the rebuild.
    const QSignalBlocker block(this);
    clear();
    byRow_.clear();
    if (!ds_ || !ds_->active()) return;
    const int rows = ds_->rowsShown();
    byRow_.assign(static_cast<size_t>(rows), nullptr);
    auto fieldIndex = [&](const QString& name) {
        // A missing or unnamed field gives -1, which the loops below treat as absent: no text for
        // a column, image 0, no parent, and the row number as key.
        Field* f = name.isEmpty() ? nullptr : ds_->findField(name);
        return f ? f->index() : -1;
    };
    const int key = fieldIndex(key_), parent = fieldIndex(parent_), image = fieldIndex(image_);
    std::vector<int> cols;
    for (const Column& c : columns_) cols.push_back(fieldIndex(c.field));
    std::map<QString, int> rowOfKey;
    std::vector<QString> keys(static_cast<size_t>(rows)), parents(static_cast<size_t>(rows));
    for (int r = 0; r < rows; ++r) {
        keys[static_cast<size_t>(r)] = key >= 0 ? ds_->textAt(r, key) : QString::number(r);
        parents[static_cast<size_t>(r)] = parent >= 0 ? ds_->textAt(r, parent) : QString();
        // emplace keeps the first row of a repeated key, so children of a duplicate key are placed
        // under its first row.
        rowOfKey.emplace(keys[static_cast<size_t>(r)], r);
    }
    for (int r = 0; r < rows; ++r) {
        auto* item = new QTreeWidgetItem;
        for (size_t c = 0; c < cols.size(); ++c) {
            if (cols[c] < 0) continue;
            const QString& format = columns_[c].format;
            const QString text = format.isEmpty() ? ds_->textAt(r, cols[c]) : FormatDisplayValue(format, ds_->valueAt(r, cols[c]));
            // a flag shows as a check box, not as "True" / "False"
            const bool on = text.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0;
            // Column 0 always keeps its text, so a name that happens to read "True" is not turned
            // into a check box.
            if (c > 0 && (on || text.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0))
                item->setData(static_cast<int>(c), Qt::CheckStateRole, on ? Qt::Checked : Qt::Unchecked);
            else item->setText(static_cast<int>(c), text);
        }
        // The row number and the image number are stored on the item; rowOf() and imageIndex()
        // read them back from these two roles.
        item->setData(0, Qt::UserRole, r);
        item->setData(0, Qt::UserRole + 1, image >= 0 ? ds_->valueAt(r, image).toInt() : 0);
        if (checkImages_) core::SetNodeCheckState(item, 0);
        if (!readOnly_ && !choices_.empty()) item->setFlags(item->flags() | Qt::ItemIsEditable);
        byRow_[static_cast<size_t>(r)] = item;
    }
    // parents: a record under the record whose key is its parent text (no cycles: a chain that comes
    // back to itself stays at the top)
    for (int r = 0; r < rows; ++r) {
        QTreeWidgetItem* item = byRow_[static_cast<size_t>(r)];
        const QString& p = parents[static_cast<size_t>(r)];
        auto it = p.isEmpty() ? rowOfKey.end() : rowOfKey.find(p);
        bool placed = false;
        // A row that names itself as parent stays at the top. A pick can use this to get a flat
        // list by giving the same field as key and parent.
        if (it != rowOfKey.end() && it->second != r) {
            // refuse a parent that is this node's own descendant
            int a = it->second;
            bool cycle = false;
            // Walks up from the intended parent. With row 0 = A under B and row 1 = B under A, the
            // walk from row 1 reaches row 0 again, so A stays at the top, and B likewise. The
            // guard ends the walk after as many steps as there are rows, in case it enters a loop
            // that does not contain r.
            for (int guard = 0; guard < rows && a >= 0; ++guard) {
                if (a == r) {
                    cycle = true;
                    break;
                }
                auto up = parents[static_cast<size_t>(a)].isEmpty() ? rowOfKey.end() : rowOfKey.find(parents[static_cast<size_t>(a)]);
                a = (up == rowOfKey.end() || up->second == a) ? -1 : up->second;
            }
            if (!cycle) {
                byRow_[static_cast<size_t>(it->second)]->addChild(item);
                placed = true;
            }
        }
        if (!placed) addTopLevelItem(item);
    }
    fitColumns();
}

// Returns the widest of the header and the texts at every depth of the tree, whether expanded or
// not.
int PickTree::contentWidth(int column) const {
    // Qt's own measure sees only the expanded nodes; a project under a collapsed company counts too.
    const QFontMetrics fm(font());
    const int margin = 2 * style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 12;
    int width = header()->sectionSizeHint(column);
    std::function<void(const QTreeWidgetItem*, int)> measure = [&](const QTreeWidgetItem* item, int depth) {
        int w = fm.horizontalAdvance(item->text(column)) + margin;
        if (column == 0) {
            // Column 0 also carries the indentation: at depth 2 with a decorated root that is
            // three steps, so 60 pixels for an indentation of 20.
            w += indentation() * (depth + (rootIsDecorated() ? 1 : 0));
            if (!item->icon(0).isNull()) w += iconSize().width() > 0 ? iconSize().width() + 4 : 20;
        }
        width = std::max(width, w);
        for (int i = 0; i < item->childCount(); ++i) measure(item->child(i), depth + 1);
    };
    for (int i = 0; i < topLevelItemCount(); ++i) measure(topLevelItem(i), 0);
    return width;
}

void PickTree::fitColumns() {
    // The resize signals come from the header, which reload()'s blocker does not cover. This flag
    // keeps the handler in rememberColumns() from storing automatic widths as if the user had
    // chosen them.
    fitting_ = true;
    std::vector<core::GridColumn> widths;
    for (int c = 0; c < columnCount(); ++c)
        widths.push_back(
            {c < static_cast<int>(columns_.size()) ? columns_[static_cast<size_t>(c)].field : QString::number(c), contentWidth(c)});
    // The measured widths are the starting values; they go through the stored settings only once a
    // caption is known under which to look.
    if (!memoryCaption_.isEmpty()) core::LoadGridColumns(memoryCaption_, objectName(), widths);
    for (int c = 0; c < columnCount(); ++c) setColumnWidth(c, widths[static_cast<size_t>(c)].width);
    fitting_ = false;
}

void PickTree::rememberColumns(const QString& formCaption) {
    const bool first = memoryCaption_.isEmpty();
    memoryCaption_ = formCaption;
    // The handler is connected on the first call only, or each further call would save every
    // resize once more. It reads memoryCaption_ when it runs, so a later caption takes effect
    // without a new connection.
    if (first)
        connect(header(), &QHeaderView::sectionResized, this, [this](int column, int, int width) {
            if (fitting_ || memoryCaption_.isEmpty() || column >= static_cast<int>(columns_.size())) return;
            core::SaveGridColumns(memoryCaption_, objectName(), {{columns_[static_cast<size_t>(column)].field, width}});
        });
    fitColumns();
}

// No item gives -1, which callers treat as no row.
int PickTree::rowOf(const QTreeWidgetItem* item) const { return item ? item->data(0, Qt::UserRole).toInt() : -1; }

// Out-of-range rows give null, as does every row before the first reload().
QTreeWidgetItem* PickTree::itemOfRow(int row) const {
    return row >= 0 && row < static_cast<int>(byRow_.size()) ? byRow_[static_cast<size_t>(row)] : nullptr;
}

// No item gives -1, so tests such as "== 4" fail when nothing is selected.
int PickTree::imageIndex(const QTreeWidgetItem* item) const { return item ? item->data(0, Qt::UserRole + 1).toInt() : -1; }

// Collects the nodes in state 1 from the whole tree, including collapsed branches. Children come
// before their parent in the result.
std::vector<QTreeWidgetItem*> PickTree::tickedItems() const {
    std::vector<QTreeWidgetItem*> out;
    std::function<void(QTreeWidgetItem*)> walk = [&](QTreeWidgetItem* it) {
        for (int i = 0; i < it->childCount(); ++i) walk(it->child(i));
        if (core::NodeCheckState(it) == 1) out.push_back(it);
    };
    for (int i = 0; i < topLevelItemCount(); ++i) walk(topLevelItem(i));
    return out;
}

void PickTree::toggleCheck(QTreeWidgetItem* item) {
    if (!item || !checkImages_) return;
    // The toggle below receives only the tree and not the item, so the clicked item has to be made
    // current first.
    setCurrentItem(item);
    core::ToggleTreeNodeCheck(this, true);
}

// Sets the tick instead of toggling it, so a node that is already ticked stays ticked. Children
// get the same state and the parents are brought up to date.
void PickTree::tickCurrent() {
    if (QTreeWidgetItem* item = currentItem()) {
        core::SetNodeCheckState(item, 1);
        core::SetChildCheckState(item, 1);
        core::UpdateParentCheckState(item, 1);
    }
}

// ================================================================ the ancestor

TFrmPickDlg::TFrmPickDlg(const ModuleContext& context, QWidget* parent) : QDialog(parent), context_(context) {
    setObjectName(QStringLiteral("FrmPickDlg"));
    setWindowTitle(QStringLiteral("挑选窗口"));
    resize(720, 480);
    cdsMaster_.setName(QStringLiteral("CDSMaster"));
    cdsMaster_.setProviderName(QStringLiteral("DSP_PickData"));

    auto* lay = new QVBoxLayout(this);
    topPanel_ = new QWidget(this);
    auto* top = new QHBoxLayout(topPanel_);
    top->setContentsMargins(0, 0, 0, 0);
    label = new QLabel(QStringLiteral("模糊名称      "), topPanel_);
    EdtID = new QComboBox(topPanel_);
    EdtID->setObjectName(QStringLiteral("EdtID"));
    EdtID->setEditable(true);
    EdtID->setMinimumWidth(180);
    BtnQry = new QPushButton(QStringLiteral("查询(&F)"), topPanel_);
    BtnQry->setObjectName(QStringLiteral("BtnQry"));
    BtnClear = new QPushButton(QStringLiteral("清空(&G)"), topPanel_);
    BtnClear->setObjectName(QStringLiteral("BtnClear"));
    top->addWidget(label);
    top->addWidget(EdtID);
    top->addWidget(BtnQry);
    top->addWidget(BtnClear);
    top->addStretch();
    lay->addWidget(topPanel_);

    DBGrid1 = new PickTree(this);
    lay->addWidget(DBGrid1, 1);

    bottomPanel_ = new QWidget(this);
    auto* bottom = new QHBoxLayout(bottomPanel_);
    bottom->setContentsMargins(0, 0, 0, 0);
    FilterField = new QLineEdit(bottomPanel_);
    FilterField->setObjectName(QStringLiteral("FilterField"));
    FilterField->hide();
    CheckBox = new QCheckBox(QStringLiteral("常用"), bottomPanel_);
    CheckBox->setObjectName(QStringLiteral("CheckBox"));
    CheckBox->hide();
    Button1 = new QPushButton(QStringLiteral("添加"), bottomPanel_);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setToolTip(QStringLiteral("添加基础信息"));
    Button1->hide();
    OKBtn = new QPushButton(QStringLiteral("选取(&W)"), bottomPanel_);
    OKBtn->setObjectName(QStringLiteral("OKBtn"));
    OKBtn->setToolTip(QStringLiteral("选取该记录"));
    OKBtn->setDefault(true);
    CancelBtn = new QPushButton(QStringLiteral("关闭(&Q)"), bottomPanel_);
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    CancelBtn->setToolTip(QStringLiteral("关闭窗口"));
    bottom->addWidget(FilterField);
    bottom->addWidget(CheckBox);
    bottom->addWidget(Button1);
    bottom->addStretch();
    bottom->addWidget(OKBtn);
    bottom->addWidget(CancelBtn);
    lay->addWidget(bottomPanel_);

    connect(BtnQry, &QPushButton::clicked, this, core::Guarded([this] { BtnQryClick(); }));
    connect(BtnClear, &QPushButton::clicked, this, core::Guarded([this] { BtnClearClick(); }));
    // The dataset is moved to the selected node first, since OKBtnClick may read fields of the
    // current record. done() comes last because it depends on the CloseAllowed that OKBtnClick has
    // just set.
    connect(OKBtn, &QPushButton::clicked, this, core::Guarded([this] {
                syncCurrent();
                OKBtnClick();
                done(kPickOk);
            }));
    connect(CancelBtn, &QPushButton::clicked, this, core::Guarded([this] { CancelBtnClick(); }));
    connect(DBGrid1, &QTreeWidget::itemDoubleClicked, this, core::Guarded([this] {
                syncCurrent();
                DBGrid1DblClick();
            }));
    // Keeps the dataset's record on the selected node, including moves by keyboard and from code.
    connect(DBGrid1, &QTreeWidget::currentItemChanged, this, [this] { syncCurrent(); });
}

TFrmPickDlg::~TFrmPickDlg() = default;

// A company set on the pick takes precedence over the session's; empty means not set.
QString TFrmPickDlg::GetPickComID() const { return PickComID.isEmpty() ? Ctx().Session().ComID : PickComID; }

QString TFrmPickDlg::GetPickProjID() const { return PickProjID.isEmpty() ? Ctx().Session().GetProjID() : PickProjID; }

// Closing the dataset is what makes the next FormShow query again. An unchanged filter keeps the
// loaded rows.
void TFrmPickDlg::SetPickFilter(const QString& filter) {
    if (filter == PickFilter) return;
    PickFilter = filter;
    cdsMaster_.close();
}

void TFrmPickDlg::SetPickProjID(const QString& projId) {
    if (projId == PickProjID) return;
    PickProjID = projId;
    cdsMaster_.close();
}

// The base pick has one dataset, addressed by the empty name; picks with further datasets override
// this and pass other names on.
dataset::ClientDataSet* TFrmPickDlg::DataSet(const QString& name) { return name.isEmpty() ? &cdsMaster_ : nullptr; }

std::vector<PickNode> TFrmPickDlg::Nodes() const { return DBGrid1->nodes(); }

// Copies the tree into plain nodes. For a tree with check images, imageIndex carries the tick
// state instead of the image number.
std::vector<PickNode> PickTree::nodes() const {
    std::function<PickNode(const QTreeWidgetItem*)> node = [&](const QTreeWidgetItem* it) {
        PickNode n;
        for (int c = 0; c < columnCount(); ++c) n.texts << it->text(c);
        n.imageIndex = checkImages() ? core::NodeCheckState(it) : imageIndex(it);
        for (int i = 0; i < it->childCount(); ++i) n.children.push_back(node(it->child(i)));
        return n;
    };
    std::vector<PickNode> out;
    for (int i = 0; i < topLevelItemCount(); ++i) out.push_back(node(topLevelItem(i)));
    return out;
}

QString TFrmPickDlg::searchText() const { return EdtID->currentText().trimmed(); }

int TFrmPickDlg::ShowModal() {
    // An earlier showing may have ended with a refused row and left this false, so each showing
    // starts out closable.
    CloseAllowed = true;
    const int r = exec();
    // exec() returns 0 for a rejected dialog; callers get kPickCancel for that case.
    return r == 0 ? kPickCancel : r;
}

void TFrmPickDlg::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    // Spontaneous show events come from the window system, for instance when a minimised window is
    // restored. Running FormShow then would query again and move the selection.
    if (e->spontaneous()) return;
    // Exceptions must not pass through Qt's event handling, so errors from the first query are
    // caught and shown here.
    try {
        FormShow();
    } catch (...) {
        core::HandleCurrentException(this);
    }
}

// Queries when no rows are loaded or when the pick's project differs from the session's. An unset
// PickProjID differs from any non-empty session project, so such a pick queries at each showing.
void TFrmPickDlg::FormShow() {
    if (PickProjID != Ctx().Session().GetProjID() || !cdsMaster_.active()) BtnQryClick();
    core::LoadComboHistory(this);
    EdtID->setFocus();
}

// Has no query of its own: the picks override it, call it first for the focus and the search
// history, and then load their rows.
void TFrmPickDlg::BtnQryClick() {
    EdtID->setFocus();
    core::SaveComboHistory(this);
}

// BtnQryClick() is virtual, so the pick's own query runs with the empty search text and lists
// everything again.
void TFrmPickDlg::BtnClearClick() {
    EdtID->setCurrentText(QString());
    EdtID->clearEditText();
    BtnQryClick();
    EdtID->setFocus();
}

void TFrmPickDlg::CancelBtnClick() { done(kPickCancel); }

// Runs the same steps as the OK button, so a double-clicked row has to pass the same test. A pick
// that overrides this must call done() itself or call this method.
void TFrmPickDlg::DBGrid1DblClick() {
    OKBtnClick();
    done(kPickOk);
}

void TFrmPickDlg::done(int r) {
    // Escape and the window's close button reach this method as QDialog::Rejected and are reported
    // as kPickCancel.
    const int code = r == QDialog::Rejected ? kPickCancel : r;
    if (!FormCloseQuery()) return;  // the pick refuses to close on this row
    QDialog::done(code);
}

void TFrmPickDlg::closeEvent(QCloseEvent* e) {
    // Asked before the base class handles the event, so that a refused close leaves the dialog as
    // it is.
    if (!FormCloseQuery()) {
        e->ignore();
        return;
    }
    QDialog::closeEvent(e);
}

// Translates the node's row, counted from 0, to a record number counted from 1. It does nothing
// without a current item or when the dataset is already there, which avoids needless scroll
// events.
void TFrmPickDlg::syncCurrent() {
    const int row = DBGrid1->rowOf(DBGrid1->currentItem());
    if (row >= 0 && cdsMaster_.active() && cdsMaster_.currentRow() != row) cdsMaster_.setRecNo(row + 1);
}

void TFrmPickDlg::reloadTree() { DBGrid1->reload(); }

// Opens the first child of each level down to a leaf and makes it current, so that the user lands
// on a pickable row and not on a group. The dataset follows through syncCurrent().
void TFrmPickDlg::ExpandFirstBranch() {
    if (DBGrid1->topLevelItemCount() == 0) return;
    QTreeWidgetItem* node = DBGrid1->topLevelItem(0);
    while (node && node->childCount() > 0) {
        node->setExpanded(true);
        node = node->child(0);
        DBGrid1->setCurrentItem(node);
        node->setSelected(true);
    }
    DBGrid1->setFocus();
    syncCurrent();
}

// Selects the node that belongs to the key of the dataset's current record. It relies on the
// row-to-item table, so the tree must have been reloaded since the last query. An empty key
// selects nothing.
void TFrmPickDlg::LocateCurrent() {
    if (!cdsMaster_.active() || cdsMaster_.isEmpty() || PickKeyField.isEmpty()) return;
    Field* key = cdsMaster_.findField(PickKeyField);
    if (!key) return;
    const QString value = key->asString();
    if (value.isEmpty()) return;
    if (cdsMaster_.locate(PickKeyField, value))
        if (QTreeWidgetItem* item = DBGrid1->itemOfRow(cdsMaster_.currentRow())) DBGrid1->setCurrentItem(item);
}

// ================================================================ project pick

QString PickProjSql(const QString& userComId, const QString& projPrefix, const QString& filter, const QString& search, int userProjLevel,
                    bool currentOnly) {
    using core::QuotedStr;
    // The procedure takes its arguments by position, so empty ones must still be passed. For
    // company C1, project P1, no filter, search abc, level 2 and currentOnly, the text is " Exec
    // GetQryData 'C1','P1','','','abc','2','1','','','','','','',97".
    return QStringLiteral(" Exec GetQryData ") + QuotedStr(userComId) + u',' + QuotedStr(projPrefix) + u',' + QuotedStr(filter) +
           QStringLiteral(",'',") + QuotedStr(search) + u',' + QuotedStr(QString::number(userProjLevel)) + u',' +
           QuotedStr(currentOnly ? QStringLiteral("1") : QStringLiteral("0")) + QStringLiteral(",'','','','','','',97");
}

TfrmPickProj::TfrmPickProj(const ModuleContext& context, QWidget* parent) : TFrmPickDlg(context, parent) {
    setObjectName(QStringLiteral("frmPickProj"));
    setWindowTitle(QStringLiteral("项目挑选"));
    chkCur = new QCheckBox(QStringLiteral("当前项目"), topPanel());
    chkCur->setObjectName(QStringLiteral("chkCur"));
    // Ticked before its click handler is connected: the first query is limited to the current
    // project without an extra query from here.
    chkCur->setChecked(true);
    topPanel()->layout()->addWidget(chkCur);
    DBGrid1->setSource(&CDSMaster(), QStringLiteral("sID"), QStringLiteral("lParentID"), QStringLiteral("imgindex"),
                       {{QStringLiteral("ProjName"), QStringLiteral("项目名称")},
                        {QStringLiteral("ProjID"), QStringLiteral("项目编号")},
                        {QStringLiteral("ComName"), QStringLiteral("单位名称")},
                        {QStringLiteral("项目经理"), QStringLiteral("项目经理")},
                        {QStringLiteral("项目地址"), QStringLiteral("项目地址")}},
                       false);
    // Each change of the search text queries at once. The test for visibility keeps texts set
    // before the dialog is shown from reaching the server.
    connect(EdtID, &QComboBox::editTextChanged, this, core::Guarded([this] {
                if (isVisible()) BtnQryClick();
            }));
    connect(chkCur, &QCheckBox::clicked, this, core::Guarded([this] { BtnQryClick(); }));
}

// The branch is opened here and not in BtnQryClick(), so a query made while the user types does
// not move the selection.
void TfrmPickProj::FormShow() {
    TFrmPickDlg::FormShow();
    ExpandFirstBranch();
}

void TfrmPickProj::BtnQryClick() {
    TFrmPickDlg::BtnQryClick();
    const core::TGVar& v = Ctx().Session();
    // The server is assigned at the first query rather than in the constructor, so the pick can be
    // built before the context has pick data.
    if (!CDSMaster().remoteServer()) CDSMaster().setRemoteServer(Ctx().Picks().PickDataServer());
    Ctx().Picks().OpenDataSetSql(
        CDSMaster(), PickProjSql(v.UserComID, v.GetProjPrefix(), FilterField->text(), searchText(), v.UserProjLevel, chkCur->isChecked()));
    reloadTree();
    // Only the unrestricted list stays collapsed after a query.
    if (chkCur->isChecked()) DBGrid1->expandAll();
}

// Rows with image 1 or 4 may be picked; on others, or with nothing selected, the dialog stays
// open. PickedProjID is stored here, while the dataset still stands on the chosen row, because
// PickedProjName() can move it.
void TfrmPickProj::OKBtnClick() {
    const int img = DBGrid1->imageIndex(DBGrid1->currentItem());
    CloseAllowed = img == 1 || img == 4;
    if (CDSMaster().active() && !CDSMaster().isEmpty()) PickedProjID = CDSMaster().fieldByName(QStringLiteral("ProjID")).asString();
}

void TfrmPickProj::DBGrid1DblClick() {
    TFrmPickDlg::DBGrid1DblClick();
    const int img = DBGrid1->imageIndex(DBGrid1->currentItem());
    CloseAllowed = img == 1 || img == 4;
}

void TfrmPickProj::CancelBtnClick() {
    // A refused row may have left the flag false, and cancelling must work regardless of the
    // selected row.
    CloseAllowed = true;
    done(kPickCancel);
}

QVariant TfrmPickProj::Value(const QString& name) const {
    // The cast is needed because PickedProjName() moves the dataset to another record to find the
    // name of the enclosing project.
    if (name == QStringLiteral("PickedProjName")) return const_cast<TfrmPickProj*>(this)->PickedProjName();
    return {};
}

// For a row with image 4 the name of the row whose ProjID is the session's project prefix is put
// in front: "A" and "B" become "A-B". If that row is absent, the own name is returned alone. A
// successful lookup leaves the dataset on the located row.
QString TfrmPickProj::PickedProjName() {
    ClientDataSet& ds = CDSMaster();
    if (!ds.active() || ds.isEmpty()) return {};
    const QString own = ds.fieldByName(QStringLiteral("ProjName")).asString();
    if (ds.fieldByName(QStringLiteral("imgindex")).asInteger() != 4) return own;
    if (!ds.locate(QStringLiteral("ProjID"), Ctx().Session().GetProjPrefix(), dataset::LocateCaseInsensitive)) return own;
    return ds.fieldByName(QStringLiteral("ProjName")).asString() + u'-' + own;
}

// ================================================================ contract pick

namespace {
// Must equal the literal in PickContractSql(), since BtnQryClick() finds the texts to blank by
// comparing with it.
const char kContractGroupFiller[] = "xxxxxxx";
}  // namespace

QString PickContractSql(const QString& dataProjFilter, const QString& contractType, const QString& search) {
    using core::QuotedStr;
    QString where = QStringLiteral(" where ") + dataProjFilter;
    if (!contractType.isEmpty()) where += QStringLiteral(" and ContractType=") + QuotedStr(contractType);
    // The search goes only into the second half of the union. The contract types are therefore
    // listed even when none of their contracts match.
    QString whereSearch = where;
    if (!search.isEmpty()) {
        const QString like = core::QuotedLike(search);
        whereSearch += QStringLiteral(" and  (ProjName like ") + like + QStringLiteral(" or ContractName like ") + like +
                       QStringLiteral(" or CGComName like ") + like + QStringLiteral(" or ContractNO like ") + like + QStringLiteral(" )");
    }
    // The first half makes one kind of row per contract type, with the type as ContractID and
    // image 0; the second lists contracts with the type as lParentID and image 4. Since the tree
    // uses ContractID as key and lParentID as parent, a contract of type T1 lands under the row
    // whose ContractID is T1. Both halves must keep the same columns in the same order for the
    // union to work.
    return QStringLiteral(
               "select distinct 'xxxxxxx' as ContractName,ContractType,ContractType as ContractID,'xxxxxxx' as CGComID,"
               "'xxxxxxx' as CGComName,ComID,ProjID,'' as ProjName,'' as lParentID,ContractType as ContractNO ,0 as "
               "imgindex  from Doc001   ") +
           where +
           QStringLiteral(
               " union all (select ContractName,ContractType,ContractID,CGComID,CGComName,ComID,ProjID,ProjName,"
               "ContractType as lParentID,ContractNO ,4 as imgindex  from Doc001   ") +
           whereSearch + u')';
}

namespace {
// One opener is shared by all contract picks. A static inside a function is created at its first
// use, so it can be set before any pick exists.
std::function<void(const QString&)>& contractOpener() {
    static std::function<void(const QString&)> opener;
    return opener;
}
}  // namespace

void TfrmPickContract::SetContractOpener(std::function<void(const QString&)> opener) { contractOpener() = std::move(opener); }

namespace {
// The server of a context's pick data; none when the context has no pick data yet (a pick made
// without a running client, given its context afterwards).
dataset::RemoteServer* pickServerOf(const ModuleContext& context) {
    try {
        return context.Picks().PickDataServer();
    } catch (const std::logic_error&) {
        return nullptr;
    }
}
}  // namespace

TfrmPickContract::TfrmPickContract(const ModuleContext& context, QWidget* parent) : TFrmPickDlg(context, parent) {
    setObjectName(QStringLiteral("frmPickContract"));
    ContractDetail.setName(QStringLiteral("ContractDetail"));
    ContractDetail.setProviderName(QStringLiteral("DSP_PickData"));
    ContractDetail.setRemoteServer(pickServerOf(Ctx()));
    setWindowTitle(QStringLiteral("挑选合同"));
    DBGrid1->setSource(&CDSMaster(), QStringLiteral("ContractID"), QStringLiteral("lParentID"), QStringLiteral("imgindex"),
                       {{QStringLiteral("ContractType"), QStringLiteral("合同类型")},
                        {QStringLiteral("ContractName"), QStringLiteral("合同名称")},
                        {QStringLiteral("ContractNO"), QStringLiteral("合同编号")},
                        {QStringLiteral("CGComName"), QStringLiteral("合同单位")}},
                       false);
    btnLook = new QPushButton(QStringLiteral("查看合同"), bottomPanel());
    btnLook->setObjectName(QStringLiteral("btnLook"));
    Button1->setText(QStringLiteral("去除(&C)"));
    Button1->setToolTip(QStringLiteral("去除合同信息"));
    Button1->show();
    // The cast relies on the base constructor giving the bottom panel a QHBoxLayout; another
    // layout type there would make it invalid.
    static_cast<QHBoxLayout*>(bottomPanel()->layout())->insertWidget(0, btnLook);
    connect(btnLook, &QPushButton::clicked, this, core::Guarded([this] { btnLookClick(); }));
    // Closes with a result code of its own, so the caller can tell removing the contract from
    // cancelling. No row is needed for that, hence CloseAllowed is set directly.
    connect(Button1, &QPushButton::clicked, this, [this] {
        CloseAllowed = true;
        done(kPickCleared);
    });
}

dataset::ClientDataSet* TfrmPickContract::DataSet(const QString& name) {
    if (name == QStringLiteral("ContractDetail")) {
        // a pick given its context after it was made takes the context's server now
        if (!ContractDetail.remoteServer()) ContractDetail.setRemoteServer(pickServerOf(Ctx()));
        return &ContractDetail;
    }
    return TFrmPickDlg::DataSet(name);
}

// The hidden FilterField holds the contract type that PickContractSql() compares with
// ContractType; other names are ignored.
void TfrmPickContract::SetValue(const QString& name, const QVariant& value) {
    if (name == QStringLiteral("Filter")) FilterField->setText(value.toString());
}

void TfrmPickContract::FormShow() {
    TFrmPickDlg::FormShow();
    CloseAllowed = true;
    // Queries at each showing, even when the dataset is still open, so the list follows a type set
    // since the last time.
    BtnQryClick();
}

void TfrmPickContract::BtnQryClick() {
    TFrmPickDlg::BtnQryClick();
    if (!CDSMaster().remoteServer()) CDSMaster().setRemoteServer(Ctx().Picks().PickDataServer());
    Ctx().Picks().OpenDataSetSql(CDSMaster(), PickContractSql(Ctx().Session().DataProjFilterText(), FilterField->text(), searchText()));
    reloadTree();
    // A contract type's row carries the query's filler in the columns of a contract: it shows the
    // type alone.
    for (int i = 0; i < DBGrid1->topLevelItemCount(); ++i) {
        QTreeWidgetItem* group = DBGrid1->topLevelItem(i);
        if (DBGrid1->imageIndex(group) != 0) continue;
        // Column 0 holds the type itself and is left alone. Only the nodes' texts are blanked; the
        // dataset keeps the filler.
        for (int c = 1; c < DBGrid1->columnCount(); ++c)
            if (group->text(c) == QLatin1String(kContractGroupFiller)) group->setText(c, QString());
    }
    ExpandFirstBranch();
}

// Only contracts, image 4, can be picked. A type row has image 0 and keeps the dialog open.
void TfrmPickContract::OKBtnClick() { CloseAllowed = DBGrid1->imageIndex(DBGrid1->currentItem()) == 4; }

void TfrmPickContract::DBGrid1DblClick() {
    CloseAllowed = DBGrid1->imageIndex(DBGrid1->currentItem()) == 4;
    TFrmPickDlg::DBGrid1DblClick();
    CloseAllowed = DBGrid1->imageIndex(DBGrid1->currentItem()) == 4;
}

void TfrmPickContract::CancelBtnClick() {
    CloseAllowed = true;
    done(kPickCancel);
}

void TfrmPickContract::btnLookClick() {
    ClientDataSet& ds = CDSMaster();
    if (!ds.active() || ds.isEmpty()) return;
    // Set before the opener runs, because the opener is handed only the type and not the
    // contract's id.
    Ctx().Session().ContractID = ds.fieldByName(QStringLiteral("ContractID")).asString();
    const QString type = ds.fieldByName(QStringLiteral("ContractType")).asString();
    if (contractOpener()) contractOpener()(type);
}

// ================================================================ controlled materials

CtlMaterialWhere PickCtlMaterialWhere(const QString& comProjFilter, const QString& extraWhere, int queryMode, const QString& category,
                                      const QString& search) {
    using core::QuotedStr;
    // extraWhere is appended as it is, so it must be empty or bring its own " and". comProjFilter
    // must not be empty, as it directly follows "where".
    QString where = QStringLiteral(" where ") + comProjFilter + extraWhere;
    // Every mode but 1 is limited to materials with iskz=1 and a filled cllb. QueryCtlMaterials()
    // makes the matching choice of server call, so the two tests for mode 1 belong together.
    if (queryMode != 1) where += QStringLiteral(" and iskz=1  and isnull(cllb,'')<>'' ");
    if (!category.isEmpty()) where += QStringLiteral(" and cllb=") + QuotedStr(category);
    CtlMaterialWhere out;
    out.whereEx = where;
    out.where = where;
    // The search is added to where only, while whereEx keeps the range without it; the server call
    // receives both. With no search text the two are equal.
    if (!search.isEmpty()) {
        const QString like = core::QuotedLike(search);
        out.where += QStringLiteral(" and  (MaterialID like ") + like + QStringLiteral(" or EasyID like ") + like +
                     QStringLiteral(" or sName like ") + like + QStringLiteral(" or TheType like ") + like + QStringLiteral(" )");
    }
    return out;
}

namespace {
// The first six columns are shared by the two material picks; the flag chooses the last three,
// which have to exist in the rows of the respective query.
std::vector<PickTree::Column> materialColumns(bool stock) {
    std::vector<PickTree::Column> c = {
        {QStringLiteral("sName"), QStringLiteral("材料名称")},   {QStringLiteral("MaterialID"), QStringLiteral("材料编号")},
        {QStringLiteral("TheTYpe"), QStringLiteral("规格型号")}, {QStringLiteral("TheUnit"), QStringLiteral("单位")},
        {QStringLiteral("zldj"), QStringLiteral("品牌质量")},    {QStringLiteral("kzl"), QStringLiteral("控制量")}};
    if (stock) {
        c.push_back({QStringLiteral("kcl"), QStringLiteral("库存量")});
        c.push_back({QStringLiteral("Price"), QStringLiteral("单价")});
        // the stock is kept per supplier: ResID holds the supplier's code
        c.push_back({QStringLiteral("ResID"), QStringLiteral("供料单位编号")});
    } else {
        c.push_back({QStringLiteral("sjl"), QStringLiteral("累计入库")});
        c.push_back({QStringLiteral("cgxj"), QStringLiteral("采购单价")});
        c.push_back({QStringLiteral("ParentID"), QStringLiteral("材料类别")});
    }
    return c;
}
}  // namespace

TFrmPickCtlMaterial::TFrmPickCtlMaterial(const ModuleContext& context, QWidget* parent) : TFrmPickDlg(context, parent) {
    setObjectName(QStringLiteral("FrmPickCtlMaterial"));
    setWindowTitle(QStringLiteral("挑选材料"));
    PickKeyField = QStringLiteral("MaterialID");
    // No image field is given, so imageIndex() is 0 for its nodes. This pick judges rows by their
    // tick, which the last argument turns on.
    DBGrid1->setSource(&CDSMaster(), QStringLiteral("MaterialID"), QStringLiteral("ParentID"), QString(), materialColumns(false), true);
    connect(DBGrid1, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item) { dxDBTList1Click(item); });
}

// Fetches a ready data packet instead of opening SQL on the dataset, so the dataset needs no
// server of its own here.
void TFrmPickCtlMaterial::QueryCtlMaterials() {
    const CtlMaterialWhere w = PickCtlMaterialWhere(Ctx().Session().ComProjFilterText(), ExtraWhere, QueryMode, FilterField->text(),
                                                    searchText());
    const core::TGVar& v = Ctx().Session();
    const QByteArray packet = QueryMode == 1 ? Ctx().Picks().GetCtlMaterialEx(v.ComID, v.GetProjPrefix(), w.whereEx, w.where)
                                             : Ctx().Picks().GetCtlMaterial(v.ComID, v.GetProjPrefix(), w.whereEx, w.where);
    CDSMaster().setData(packet);
}

// "Code" becomes the category compared with cllb in the next query. Neither value triggers a
// query; the caller does that with Run("Query").
void TFrmPickCtlMaterial::SetValue(const QString& name, const QVariant& value) {
    if (name == QStringLiteral("Table")) SourceTable = value.toString();
    else if (name == QStringLiteral("Code")) FilterField->setText(value.toString());
}

void TFrmPickCtlMaterial::Run(const QString& operation, const QString&) {
    if (operation == QStringLiteral("Query")) BtnQryClick();
}

// The order is fixed: the packet is loaded first, then the tree is built from it, and only then
// can a branch be opened.
void TFrmPickCtlMaterial::BtnQryClick() {
    TFrmPickDlg::BtnQryClick();
    QueryCtlMaterials();
    reloadTree();
    ExpandFirstBranch();
}

void TFrmPickCtlMaterial::FormShow() {
    TFrmPickDlg::FormShow();
    CloseAllowed = true;
    LocateCurrent();
}

void TFrmPickCtlMaterial::dxDBTList1Click(QTreeWidgetItem* item) { DBGrid1->toggleCheck(item); }

// Ticks the row first, because OKBtnClick() refuses an unticked current node. Ticking also covers
// its children, so a double click on a group takes the whole group.
void TFrmPickCtlMaterial::DBGrid1DblClick() {
    DBGrid1->tickCurrent();
    OKBtnClick();
    done(kPickOk);
}

// The current node decides, not the list of ticked nodes; a click ticks a node and makes it
// current in one step.
void TFrmPickCtlMaterial::OKBtnClick() { CloseAllowed = core::NodeCheckState(DBGrid1->currentItem()) > 0; }

void TFrmPickCtlMaterial::CancelBtnClick() {
    CloseAllowed = true;
    done(kPickCancel);
}

// ================================================================ stocked materials

TFrmPickCtlMaterialKCL::TFrmPickCtlMaterialKCL(const ModuleContext& context, QWidget* parent) : TFrmPickDlg(context, parent) {
    setObjectName(QStringLiteral("FrmPickCtlMaterialKCL"));
    setWindowTitle(QStringLiteral("挑选材料"));
    PickKeyField = QStringLiteral("MaterialID");
    chkKC = new QCheckBox(QStringLiteral("库存>0"), topPanel());
    chkKC->setObjectName(QStringLiteral("chkKC"));
    chkKC->setChecked(true);
    topPanel()->layout()->addWidget(chkKC);
    DBGrid1->setSource(&CDSMaster(), QStringLiteral("MaterialID"), QStringLiteral("ParentID"), QString(), materialColumns(true), true);
    connect(chkKC, &QCheckBox::clicked, this, [this] { chkKCClick(); });
    connect(DBGrid1, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item) { DBGrid1->toggleCheck(item); });
}

// The box switches between modes 1 and 3 only. A pick opened in mode 2 keeps it whatever the box
// shows, and the change takes effect with the next query.
void TFrmPickCtlMaterialKCL::chkKCClick() {
    if (chkKC->isChecked() && QueryMode == 1) QueryMode = 3;
    else if (!chkKC->isChecked() && QueryMode == 3) QueryMode = 1;
}

void TFrmPickCtlMaterialKCL::BtnQryClick() {
    TFrmPickDlg::BtnQryClick();
    const core::TGVar& v = Ctx().Session();
    // ExtraFilter is passed in mode 2 only; in other modes the server gets an empty filter even if
    // one is set.
    CDSMaster().setData(Ctx().Picks().GetMaterialPlan(v.ComID, v.GetProjPrefix(), EdtID->currentText(),
                                                      QueryMode == 2 ? ExtraFilter : QString(), QueryMode));
    reloadTree();
    ExpandFirstBranch();
}

void TFrmPickCtlMaterialKCL::FormShow() {
    TFrmPickDlg::FormShow();
    CloseAllowed = true;
    LocateCurrent();
}

void TFrmPickCtlMaterialKCL::DBGrid1DblClick() {
    DBGrid1->tickCurrent();
    OKBtnClick();
    done(kPickOk);
}

void TFrmPickCtlMaterialKCL::OKBtnClick() { CloseAllowed = core::NodeCheckState(DBGrid1->currentItem()) > 0; }

void TFrmPickCtlMaterialKCL::CancelBtnClick() {
    CloseAllowed = true;
    done(kPickCancel);
}

// ================================================================ plan lines

TFrmPickCtlMaterialPlan::TFrmPickCtlMaterialPlan(const ModuleContext& context, QWidget* parent) : TFrmPickDlg(context, parent) {
    setObjectName(QStringLiteral("FrmPickCtlMaterialPlan"));
    setWindowTitle(QStringLiteral("挑选材料"));
    PickKeyField = QStringLiteral("MaterialID");
    // Page size and page number are plain text boxes that QueryPlanPage() reads at each query,
    // starting with page 1 of 300 rows.
    EdtPageSize = new QLineEdit(QStringLiteral("300"), topPanel());
    EdtPageSize->setObjectName(QStringLiteral("EdtPageSize"));
    EdtPageSize->setMaximumWidth(60);
    EdtPage = new QLineEdit(QStringLiteral("1"), topPanel());
    EdtPage->setObjectName(QStringLiteral("EdtPage"));
    EdtPage->setMaximumWidth(40);
    lblx = new QLabel(topPanel());
    lblx->setObjectName(QStringLiteral("lblx"));
    topPanel()->layout()->addWidget(EdtPageSize);
    topPanel()->layout()->addWidget(EdtPage);
    topPanel()->layout()->addWidget(lblx);
    DBGrid1->setSource(&CDSMaster(), QStringLiteral("MaterialID"), QStringLiteral("ParentID"), QString(),
                       {{QStringLiteral("sName"), QStringLiteral("材料名称")},
                        {QStringLiteral("MaterialID"), QStringLiteral("材料编号")},
                        {QStringLiteral("TheTYpe"), QStringLiteral("规格型号")},
                        {QStringLiteral("TheUnit"), QStringLiteral("单位")},
                        {QStringLiteral("zldj"), QStringLiteral("品牌质量")},
                        {QStringLiteral("OldTotal"), QStringLiteral("计划量")},
                        {QStringLiteral("sjl"), QStringLiteral("采购量")},
                        {QStringLiteral("Price"), QStringLiteral("单价")},
                        {QStringLiteral("xyl"), QStringLiteral("总计划量")},
                        {QStringLiteral("PlanID"), QStringLiteral("计划号")},
                        {QStringLiteral("kzl"), QStringLiteral("控制量")}},
                       true);
    // A new search text starts again at page 1, since the page reached before may not exist in the
    // new result. No query is run here.
    connect(EdtID, &QComboBox::editTextChanged, this, [this] { EdtPage->setText(QStringLiteral("1")); });
    connect(DBGrid1, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item) { DBGrid1->toggleCheck(item); });
}

// An argument takes precedence over the search box, which is left unchanged; an empty argument
// means the box's text.
void TFrmPickCtlMaterialPlan::QueryPlanPage(const QString& filterIn) {
    const QString filter = filterIn.isEmpty() ? EdtID->currentText() : filterIn;
    const core::TGVar& v = Ctx().Session();
    // Filter and type go together: with IsAZ set the server gets the user's data level and type 0,
    // otherwise an empty filter and type 9.
    const QString sFilter = v.IsAZ ? QString::number(v.UserDataLevel) : QString();
    const int type = v.IsAZ ? 0 : 9;
    // An empty page box asks for all rows in one call instead of a page. A page text that is not a
    // number becomes 0 through toInt().
    if (!EdtPage->text().trimmed().isEmpty()) {
        int total = 0;
        const QByteArray packet = Ctx().Picks().GetMaterialPlanPage(v.ComID, v.GetProjID(), filter, sFilter, type, EdtPage->text().toInt(),
                                                                    EdtPageSize->text().toInt(), &total);
        CDSMaster().setData(packet);
        // The first number is the total reported by the server, the second the rows just loaded,
        // so the packet has to be set before the label. A total of 950 with 300 rows loaded shows
        // 950 and 300.
        lblx->setText(QStringLiteral("共%1条数据，当前显示出%2条数据").arg(total).arg(CDSMaster().recordCount()));
    } else {
        CDSMaster().setData(Ctx().Picks().GetMaterialPlan(v.ComID, v.GetProjID(), filter, sFilter, type));
    }
    reloadTree();
}

void TFrmPickCtlMaterialPlan::SetValue(const QString& name, const QVariant& value) {
    if (name == QStringLiteral("Page")) EdtPage->setText(value.toString());
}

// Loads and shows a page for a caller without touching the search history, the focus or the
// selected branch, which BtnQryClick() would also handle.
void TFrmPickCtlMaterialPlan::Run(const QString& operation, const QString& argument) {
    if (operation == QStringLiteral("QueryPlanPage")) QueryPlanPage(argument);
}

void TFrmPickCtlMaterialPlan::BtnQryClick() {
    TFrmPickDlg::BtnQryClick();
    QueryPlanPage();
    ExpandFirstBranch();
}

void TFrmPickCtlMaterialPlan::FormShow() {
    TFrmPickDlg::FormShow();
    CloseAllowed = true;
    LocateCurrent();
}

// As in the other ticked picks, the row is ticked before the OK test, which would otherwise refuse
// it.
void TFrmPickCtlMaterialPlan::DBGrid1DblClick() {
    DBGrid1->tickCurrent();
    OKBtnClick();
    done(kPickOk);
}

void TFrmPickCtlMaterialPlan::OKBtnClick() { CloseAllowed = core::NodeCheckState(DBGrid1->currentItem()) > 0; }

void TFrmPickCtlMaterialPlan::CancelBtnClick() {
    CloseAllowed = true;
    done(kPickCancel);
}

// ================================================================ completed quantities

QString PickGCWCLSql(const QString& comId, const QString& projId, const QString& firmId, const QString& teamId, const QString& search,
                     const QString& code, bool balanceOnly) {
    using core::QuotedStr;
    QString c;
    // The code goes into the statement without quotes, so only its digits are kept: "GC-012"
    // becomes 012. With no digits at all, 0 is passed, since an empty argument would break the
    // statement.
    for (QChar ch : code)
        if (ch.isDigit()) c += ch;  // the code is a number
    if (c.isEmpty()) c = QStringLiteral("0");
    return QStringLiteral("Exec GetGCWCLZJ ") + QuotedStr(comId) + u',' + QuotedStr(projId) + u',' + QuotedStr(firmId) + u',' +
           QuotedStr(teamId) + u',' + QuotedStr(search) + u',' + c + (balanceOnly ? QStringLiteral("1") : QString());
}

TFrmPickGCWCL::TFrmPickGCWCL(const ModuleContext& context, QWidget* parent) : TFrmPickDlg(context, parent) {
    setObjectName(QStringLiteral("FrmPickGCWCL"));
    setWindowTitle(QStringLiteral("挑选完成量"));
    chk1 = new QCheckBox(QStringLiteral("余额 > 0"), topPanel());
    chk1->setObjectName(QStringLiteral("chk1"));
    topPanel()->layout()->addWidget(chk1);
    // Stored column widths are filed under the object name, so this tree keeps its own. The name
    // has to be set before rememberColumns() is called.
    DBGrid1->setObjectName(QStringLiteral("dxDBTreeList1"));
    // RecNO is both key and parent, so each row names itself as its parent and reload() leaves it
    // at the top: a flat list. Columns with a format show the raw value through
    // FormatDisplayValue(), the others the dataset's text.
    DBGrid1->setSource(&CDSMaster(), QStringLiteral("RecNO"), QStringLiteral("RecNO"), QString(),
                       {{QStringLiteral("RecNO"), QStringLiteral("选择/序号")},
                        {QStringLiteral("SubProjID"), QStringLiteral("编号")},
                        {QStringLiteral("sName"), QStringLiteral("分部分项")},
                        {QStringLiteral("TheUnit"), QStringLiteral("计量单位")},
                        {QStringLiteral("jstype"), QStringLiteral("类型")},
                        {QStringLiteral("price"), QStringLiteral("单价"), QStringLiteral("#0.00")},
                        {QStringLiteral("zjl"), QStringLiteral("暂结量")},
                        {QStringLiteral("yjje"), QStringLiteral("扣款金额"), QStringLiteral("#,##0.00")},
                        {QStringLiteral("havepay"), QStringLiteral("暂结金额"), QStringLiteral("#,##0.00")},
                        {QStringLiteral("kkje"), QStringLiteral("扣款金额"), QStringLiteral("#,##0.00")},
                        {QStringLiteral("kzl"), QStringLiteral("控制量")},
                        {QStringLiteral("ye"), QStringLiteral("余额")}},
                       true);
    connect(chk1, &QCheckBox::clicked, this, core::Guarded([this] { BtnQryClick(); }));
    connect(DBGrid1, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item) { DBGrid1->toggleCheck(item); });
}

// Closing the dataset makes the next FormShow query with the new code; setting the same code again
// keeps the loaded rows.
void TFrmPickGCWCL::SetQueryCode(const QString& code) {
    if (code == code_) return;
    code_ = code;
    CDSMaster().close();
}

void TFrmPickGCWCL::BtnQryClick() {
    TFrmPickDlg::BtnQryClick();
    if (!CDSMaster().remoteServer()) CDSMaster().setRemoteServer(Ctx().Picks().PickDataServer());
    // Unlike the other picks, this one takes company and project through GetPickComID() and
    // GetPickProjID(), so values set on the pick win over the session's.
    Ctx().Picks().OpenDataSetSql(CDSMaster(), PickGCWCLSql(GetPickComID(), GetPickProjID(), LabourFirmID, PickFilter, EdtID->currentText(),
                                                           code_, chk1->isChecked()));
    // The sort order is set before the tree is built, because reload() numbers its nodes by the
    // dataset's displayed order. Sorting afterwards would make the nodes point at the wrong
    // records.
    CDSMaster().setIndexFieldNames(QStringLiteral("SubProjID"));
    reloadTree();
}

}  // namespace veltrane::framework
