/*
 * Provides the right-click menu of a grid for sorting, filtering, copying and pasting.
 * InstallGridQueryMenu() attaches a TQPopMenu whose items are created once; each time the menu
 * opens, MenuPopup() asks PrepareQueryMenu() for the captions, tags and enabled flags that suit
 * the selected column and applies them by position. A chosen item runs TQMenuItem::Click(), which
 * acts on its current Tag. The condition editor and the dictionary lookup are process-wide hooks
 * that replace the built-in dialog and database query once set.
 */
#include "veltrane/framework/query/querymenu.h"

#include "veltrane/framework/server/server.h"
#include "veltrane/core/helpers/errors.h"
#include "veltrane/core/helpers/sqltext.h"
#include "veltrane/dataset/clientdataset.h"
#include "veltrane/framework/grid/dbgrideh.h"
#include "veltrane/framework/query/cxtj_input.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>

namespace veltrane::framework {

using dataset::ClientDataSet;
using dataset::Field;

namespace {

// Returned by reference so that the setter can replace the stored function. The static is created
// on first use and starts empty, which means that no lookup is installed. conditionEditor() works
// the same way.
std::function<QStringList(const QString&)>& dictionaryLookup() {
    static std::function<QStringList(const QString&)> lookup;
    return lookup;
}

ConditionEditor& conditionEditor() {
    static ConditionEditor editor;
    return editor;
}

// The context's data connection of that component name; nullptr without a server or connection.
dataset::RemoteServer* connectionOf(const ModuleContext& context, const QString& name) {
    if (!context.HasServer() || !context.Server().connection) return nullptr;
    return context.Server().connection(name);
}

}  // namespace

// An installed lookup takes precedence and no connection is then needed. Otherwise the values come
// from table xtzdk, filtered by the column's display label, so the label must equal the text
// stored in lb. Without a connection, or without an MC column in the result, the list is empty.
QStringList DictionaryValues(const ModuleContext& context, const QString& label) {
    if (dictionaryLookup()) return dictionaryLookup()(label);
    dataset::RemoteServer* oa = connectionOf(context, QStringLiteral("RODSC"));
    if (!oa) return {};
    ClientDataSet q;
    q.setRemoteServer(oa);
    q.setProviderName(QStringLiteral("DSP_PickData"));
    context.Server().open(q, QStringLiteral("select mc from xtzdk where lb=") + core::QuotedStr(label), OpenMode::Quick);
    QStringList values;
    Field* mc = q.findField(QStringLiteral("MC"));
    for (q.first(); mc && !q.eof(); q.next()) values << mc->asString();
    return values;
}

void SetDictionaryLookup(std::function<QStringList(const QString&)> lookup) { dictionaryLookup() = std::move(lookup); }

void SetConditionEditor(ConditionEditor editor) { conditionEditor() = std::move(editor); }

// Returns the editor as a function, so the dialog is not created until a condition is really
// edited.
ConditionEditor CurrentConditionEditor() {
    if (conditionEditor()) return conditionEditor();
    return [](TCLSField_STAT& entry, ClientDataSet& ds) { return ConditionWindow().edit(entry, ds); };
}

// Works out the menu without touching widgets. The positions are a contract: 0 to 2 are the sort
// items and 4 is the query item, both here and in MenuPopup(), so inserting or moving an item
// means changing those indexes too.
std::vector<QueryMenuItemState> PrepareQueryMenu(const Field* field, bool sortable,
                                                 const std::function<QStringList(const QString&)>& dictionary) {
    auto item = [](const QString& caption, int tag, bool separator = false) {
        QueryMenuItemState s;
        s.caption = caption;
        s.tag = tag;
        s.separator = separator;
        return s;
    };
    std::vector<QueryMenuItemState> items = {
        item(QStringLiteral("升序"), TagAscending),
        item(QStringLiteral("降序"), TagDescending),
        item(QStringLiteral("取消排序"), TagRemoveSort),
        item(QStringLiteral("-"), 0, true),
        item(QStringLiteral("查询"), TagDefine),
        item(QStringLiteral("取消本项条件"), TagWithdrawColumn),
        item(QStringLiteral("取消全部条件"), TagWithdrawAll),
        item(QStringLiteral("-"), 0, true),
        item(QStringLiteral("复制(&C)"), TagCopy),
        item(QStringLiteral("粘贴(&V)"), TagPaste),
    };
    const QString label = field ? field->displayLabel() : QString();
    // For a column labelled 姓名 the items read 姓名升序, 姓名降序 and 姓名查询; without a column they show the
    // bare words.
    items[0].caption = label + QStringLiteral("升序");
    items[1].caption = label + QStringLiteral("降序");
    items[4].caption = label + QStringLiteral("查询");
    items[4].tag = TagDefine;
    // The later rules only switch items off, so a column that qualifies cannot bring sorting back.
    if (!sortable) items[0].enabled = items[1].enabled = items[2].enabled = false;
    if (!field) {
        items[0].enabled = items[1].enabled = items[4].enabled = false;
        return items;
    }
    // A column with field tag 11 offers a list of values instead of the condition dialog.
    // TagNothing makes a click on the item itself do nothing, and MenuPopup() turns the values
    // into a submenu.
    if (field->tag() == 11) {
        items[4].tag = TagNothing;
        if (dictionary) items[4].values = dictionary(label);
    }
    if (field->isLookup()) items[0].enabled = items[1].enabled = items[4].enabled = false;
    if (field->isCalculated()) {
        items[4].tag = TagNothing;
        items[0].enabled = items[1].enabled = items[4].enabled = false;
    }
    return items;
}

// Joins the two object names into the key for a grid's conditions: form MainForm with grid Grid1
// gives MainFormGrid1. A null pointer adds nothing, and a changed object name means a different
// key.
QString ConditionSetName(const QWidget* form, const TDBGridEhEx* grid) {
    return (form ? form->objectName() : QString()) + (grid ? grid->objectName() : QString());
}

// ---------------------------------------------------------------- items

TQMenuItem::TQMenuItem(const QString& caption, int tag, TDBGridEhEx* g, QWidget* f, QObject* parent)
    : QAction(caption, parent), Tag(tag), grid(g), form(f) {
    connect(this, &QAction::triggered, this, core::Guarded([this] { Click(); }));
}

// Reads the dataset and column at the moment of the click, so one item serves whichever column is
// selected. Without a grid or dataset nothing happens, even for paste.
void TQMenuItem::Click() {
    if (!grid) return;
    ClientDataSet* ds = grid->dataSet();
    Field* field = grid->selectedField();
    if (!ds) return;
    switch (Tag) {
        case TagCopy:
            // Copies the value of the current row; an empty or closed dataset leaves the clipboard
            // as it was.
            if (field && ds->active() && !ds->isEmpty()) QApplication::clipboard()->setText(ds->fieldByName(field->fieldName()).asString());
            return;
        case TagPaste: {
            QWidget* target = QApplication::focusWidget();
            if (!target) return;
            // Imitates Ctrl+V for the widget with the focus, so that widget pastes in its own way.
            // The events are posted and handled after this slot returns; the queue owns them,
            // which is why they are created with new.
            QApplication::postEvent(target, new QKeyEvent(QEvent::KeyPress, Qt::Key_V, Qt::ControlModifier, QStringLiteral("\x16")));
            QApplication::postEvent(target, new QKeyEvent(QEvent::KeyRelease, Qt::Key_V, Qt::ControlModifier, QStringLiteral("\x16")));
            return;
        }
        case TagRemoveSort:
            ReopenWithSql(*ds, *SortSelectSql(ds->commandText(), QString(), SortRemove));
            return;
        case TagAscending:
        case TagDescending:
            if (field) SortDataSet(*ds, *field, Tag);
            return;
        case TagDictionaryValue:
            // The item's caption is the dictionary value itself, so text() is what gets applied to
            // the column.
            if (field) ApplyDictionaryValue(*ds, ConditionSetName(form, grid), *field, text());
            return;
        case TagNothing:
        case 10:
        case 99:
        case 100:
            return;
        default:
            // The remaining tags above 2 are condition commands. The column name may be empty
            // here, because some of these items stay enabled without a selected column.
            if (Tag > 2)
                ApplyGridCondition(*ds, ConditionSetName(form, grid), Tag, field ? field->fieldName() : QString(),
                                   CurrentConditionEditor());
            return;
    }
}

// ---------------------------------------------------------------- menu

TQPopMenu::TQPopMenu(const ModuleContext& context, TDBGridEhEx* grid, QWidget* form, QWidget* parent)
    : QMenu(parent), context_(context), grid_(grid), form_(form) {
    setObjectName(QStringLiteral("QPopMenu"));
    // Called without a column only to obtain the number and order of the items; the real states
    // are set each time the menu is about to show.
    const std::vector<QueryMenuItemState> items = PrepareQueryMenu(nullptr, true, {});
    for (const QueryMenuItemState& s : items) {
        // a separator carries no text: styles draw the text of one as a heading
        auto* item = new TQMenuItem(s.separator ? QString() : s.caption, s.tag, grid, form, this);
        item->setSeparator(s.separator);
        items_ << item;
        addAction(item);
    }
    connect(this, &QMenu::aboutToShow, this, core::Guarded([this] { MenuPopup(); }));
}

// Brings the fixed items up to date with the grid's selected column. Tags are reset on each
// opening, so the query item becomes an ordinary command again after a dictionary column.
void TQPopMenu::MenuPopup() {
    if (!grid_) return;
    ClientDataSet* ds = grid_->dataSet();
    // every dataset of the client is a client dataset and sorts through its SELECT text; one
    // without a text cannot
    sortDisabled_ = !ds || ds->commandText().trimmed().isEmpty();
    Field* field = grid_->selectedField();
    const std::vector<QueryMenuItemState> states = PrepareQueryMenu(
        field, !sortDisabled_, [this](const QString& label) { return DictionaryValues(context_, label); });
    for (int i = 0; i < items_.size(); ++i) {
        TQMenuItem* item = items_[i];
        const QueryMenuItemState& s = states[static_cast<size_t>(i)];
        if (s.separator) continue;
        item->setText(s.caption);
        item->Tag = s.tag;
        item->setEnabled(s.enabled);
    }
    // the query item's sub-items
    TQMenuItem* query = items_[4];
    // The submenu belongs to the column of the previous opening. It is detached first and deleted
    // later, once control is back in the event loop.
    if (QMenu* old = query->menu()) {
        query->setMenu(nullptr);
        old->deleteLater();
    }
    const QueryMenuItemState& q = states[4];
    if (q.tag == TagNothing && field && field->tag() == 11) {
        auto* sub = new QMenu(this);
        // The submenu owns its actions, so they go when it is deleted at the next opening.
        for (const QString& v : q.values) sub->addAction(new TQMenuItem(v, TagDictionaryValue, grid_, form_, sub));
        query->setMenu(sub);
    }
}

// Calling this again for the same grid has no effect, since a grid that already has a popup menu
// is left alone. A grid without a dataset gets no menu.
void InstallGridQueryMenu(const ModuleContext& context, QWidget* form, TDBGridEhEx* grid) {
    if (!grid || grid->popupMenu()) return;
    const int tag = grid->property("Tag").toInt();
    // A grid whose Tag property is 789 or 999 is left without this menu.
    if (tag == 789 || tag == 999) return;
    ClientDataSet* ds = grid->dataSet();
    if (!ds) return;
    // Only a dataset without a server of its own is given the shared connection and provider; one
    // that is already connected keeps its settings. The menu is installed even when no connection
    // is found.
    if (!ds->remoteServer()) {
        if (dataset::RemoteServer* oa = connectionOf(context, QStringLiteral("RODSC"))) {
            ds->setRemoteServer(oa);
            ds->setProviderName(QStringLiteral("DSP_PickData"));
        }
    }
    auto* menu = new TQPopMenu(context, grid, form, grid->parentWidget() ? grid->parentWidget() : grid);
    grid->setPopupMenu(menu);
}

}  // namespace veltrane::framework
