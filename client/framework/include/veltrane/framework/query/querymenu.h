#pragma once
// The query and sort menu of the list grids (TQPopMenu with TQMenuItem): sorts the grid's dataset
// by the column under the cursor, narrows it by conditions on that column (through the condition
// window), withdraws conditions, offers a dictionary column's values as ready conditions, copies
// and pastes a cell. InstallGridQueryMenu puts it on a grid.

#include "veltrane/framework/context/module_context.h"
#include "veltrane/framework/query/conditions.h"

#include <QAction>
#include <QMenu>
#include <QPointer>
#include <functional>

namespace veltrane::framework {

class TDBGridEhEx;

// Item actions by Tag.
enum QueryMenuTag {
    TagAscending = 0,
    TagDescending = 1,
    TagRemoveSort = 2,
    TagDefine = 3,
    TagWithdrawColumn = 4,
    TagWithdrawAll = 5,
    TagDictionaryValue = 11,
    TagCopy = 1001,
    TagPaste = 1002,
    TagNothing = -1,
};

// The items of the menu as they are prepared for a column.
struct QueryMenuItemState {
    QString caption;
    int tag = 0;
    bool enabled = true;
    bool separator = false;
    QStringList values;  // a dictionary column's values: the sub-items of the query item (Tag 11)
};

// Prepares the ten items for the field (the grid's selected field; null: no column). A dictionary
// column (field Tag 11) lists its values from `dictionary` (display label -> values).
std::vector<QueryMenuItemState> PrepareQueryMenu(const dataset::Field* field, bool sortable,
                                                 const std::function<QStringList(const QString& label)>& dictionary);

// The dictionary values of a label: "select mc from xtzdk where lb=" + the quoted label, on the
// context's server ("DSP_PickData" of its connection "RODSC"); none without one. Replaceable for tests.
QStringList DictionaryValues(const ModuleContext& context, const QString& label);
void SetDictionaryLookup(std::function<QStringList(const QString& label)> lookup);

// The condition editor the menu uses (the condition window unless replaced).
void SetConditionEditor(ConditionEditor editor);
ConditionEditor CurrentConditionEditor();

class TQMenuItem : public QAction {
    Q_OBJECT
public:
    TQMenuItem(const QString& caption, int tag, TDBGridEhEx* grid, QWidget* form, QObject* parent);
    int Tag;
    QPointer<TDBGridEhEx> grid;
    QPointer<QWidget> form;
    // Performs the item's action.
    void Click();
};

class TQPopMenu : public QMenu {
    Q_OBJECT
public:
    // `context`: the window's, which the dictionary values are read through.
    TQPopMenu(const ModuleContext& context, TDBGridEhEx* grid, QWidget* form, QWidget* parent);
    // Prepares the items for the grid's selected column (before each showing).
    void MenuPopup();
    TQMenuItem* item(int index) const { return items_.value(index); }
    QList<TQMenuItem*> items() const { return items_; }

private:
    ModuleContext context_;
    QPointer<TDBGridEhEx> grid_;
    QPointer<QWidget> form_;
    QList<TQMenuItem*> items_;
    bool sortDisabled_ = false;
};

// Installs the menu on the grid, unless the grid has a menu already, its Tag (property "Tag") is
// 789 or 999, or it shows no dataset. A dataset without a server gets the context's connection
// "RODSC" and the provider "DSP_PickData". `context`: the window's.
void InstallGridQueryMenu(const ModuleContext& context, QWidget* form, TDBGridEhEx* grid);
// The condition set name of a grid: the window's object name followed by the grid's.
QString ConditionSetName(const QWidget* form, const TDBGridEhEx* grid);

}  // namespace veltrane::framework
