#pragma once
// The controls of a module window as its rules see them: one entry per button, tool button, menu
// item, edit, combo box, check box, label or panel, with its caption, text, state and handler. The
// non-visual part of a window declares them (its "layout") and changes them; the Qt window builds a
// widget for each and keeps both in step, so the rules never touch a widget.

#include <QColor>
#include <QString>
#include <QStringList>

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace veltrane::dataset {
class ClientDataSet;
}

namespace veltrane::framework {

enum class ControlKind {
    Button,      // push button of a panel
    ToolButton,  // entry of a tool bar
    MenuItem,    // entry of a pop-up menu
    Edit,        // one-line text
    Combo,       // editable combo box with items
    Check,       // check box
    Date,        // date edit (text "yyyy-MM-dd")
    Label,       // caption only
    Panel,       // a panel or group box (its visibility hides its controls)
    Menu,        // a pop-up menu
    ToolBar,     // a tool bar
    Grid,        // a data grid over a dataset of the window
    Tree,        // a data tree over a dataset of the window: each record under the one its parent field names
};

// A column of a data tree: the field, its title, the values its cells offer (a pick list) and the
// handler of the button its cell editor shows (none: no button).
struct TreeColumn {
    QString field;
    QString caption;
    QStringList pickList;
    std::function<void()> onButton;
};

struct ControlState {
    QString name;  // component name ("BtnInsert", "NAudi1", "EdtYear" ...)
    ControlKind kind = ControlKind::Button;
    QString parent;  // the panel, tool bar or menu it sits in ("PnlBotton", "AdvPMAudi" ...)
    QString caption;
    QString hint;
    QString text;  // edits, combo boxes, dates
    QStringList items;
    // A combo box of fixed choices bound to a field (a radio group): the field stores values[i]
    // for items[i] and shows the item of its value. Empty: the field stores the item's text.
    QStringList values;
    bool checked = false;
    bool visible = true;
    bool enabled = true;
    bool readOnly = false;
    int tag = 0;
    bool history = false;           // a combo box whose items are its stored history (TFrmAncestor::LoadComboHistory)
    QColor fontColor;               // invalid: the default colour
    std::function<void()> onClick;  // buttons, tool buttons, menu items, check boxes (after the tick)
    // Data-aware controls: a grid shows the dataset; an edit, combo box, date or check box shows
    // the field of its current record and writes it back (putting the dataset into edit state).
    dataset::ClientDataSet* dataSet = nullptr;
    QString field;
    // Data trees: the key and parent fields, the columns shown (in this order; the branches are
    // drawn in the first), the pop-up menu of a right click, the handler of a double click and the
    // one that runs when the user changes a cell's text (before the text reaches the record).
    QString keyField, parentField;
    std::vector<TreeColumn> columns;  // grids: the columns whose cells pick from a list (their pickList)
    QString popupMenu;
    // A panel whose rows its window gives: each list names the controls of one row, in their order
    // (an edit, combo box or date with its caption before it); the panel's other controls follow.
    std::vector<QStringList> rows;
    std::function<void()> onDoubleClick;
    std::function<void()> onEditChange;
};

// The controls of one window, in declaration order. References stay valid while the set lives.
class ControlSet {
public:
    ControlState& add(const QString& name, ControlKind kind, const QString& parent, const QString& caption = QString());
    // The control of that name; raises when there is none.
    ControlState& operator[](const QString& name);
    const ControlState& operator[](const QString& name) const;
    ControlState* find(const QString& name);
    const ControlState* find(const QString& name) const;
    bool has(const QString& name) const { return find(name) != nullptr; }
    // Every control, in declaration order.
    std::deque<ControlState>& all() { return items_; }
    const std::deque<ControlState>& all() const { return items_; }
    // The controls placed in a parent, in declaration order.
    std::vector<ControlState*> childrenOf(const QString& parent);
    // Runs a control's handler (nothing when it has none).
    void click(const QString& name);
    // The commands that fetch the window's rows again: its own query (查询, the page buttons) and
    // 刷新. While the handler of one of them runs (its call to the server lets events run), a
    // press of one of them by the user must wait: its window starts no second query inside the first.
    static bool IsQueryCommand(const QString& name);
    bool QueryRunning() const { return *queryRuns_ > 0; }
    // Runs the handler of a control the user could press (there, shown, enabled, with a handler), as
    // a press of it; false when there is no such control.
    bool clickIfLive(const QString& name);

    // Shorthands; the window shows every change after the handler that made it.
    void setText(const QString& name, const QString& text);
    void setCaption(const QString& name, const QString& caption);
    void setEnabled(const QString& name, bool on);
    void setVisible(const QString& name, bool on);
    void setChecked(const QString& name, bool on);
    QString text(const QString& name) const;
    bool checked(const QString& name) const;
    bool enabled(const QString& name) const;
    bool visible(const QString& name) const;

private:
    // Runs the handler of a control, counted as a query while it runs when it is one.
    void run(const ControlState& c);
    std::deque<ControlState> items_;
    std::map<QString, size_t> index_;
    // shared with the handler under way, which may outlive the set (its window deleted meanwhile)
    std::shared_ptr<int> queryRuns_ = std::make_shared<int>(0);
};

}  // namespace veltrane::framework
