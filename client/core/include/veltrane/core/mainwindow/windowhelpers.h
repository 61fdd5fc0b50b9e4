#pragma once
// Helpers shared by every window: the modal opener and the child-window opener, pick dialogs that
// copy a chosen row into controls, memory of grid column widths and combo-box histories in
// "Client.ini", the date check, text replacement, and the three-state checks of tree lists.
// Everything runs on the main thread.

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QWidget>

#include <functional>
#include <mutex>
#include <utility>
#include <vector>

class QComboBox;
class QTableView;
class QTreeWidget;
class QTreeWidgetItem;

namespace veltrane::core {

// ---- the modal lock ----
// Held by the modal openers while they create and show a window. Re-entrant: a modal window that
// opens another one through an opener is not blocked. The connection module holds the program's
// one instance (AppModalLock).
class ModalLock {
public:
    void lock() {
        mutex_.lock();
        ++depth_;
    }
    void unlock() {
        --depth_;
        mutex_.unlock();
    }
    // How deep the lock is held (read on the main thread, which is the only one that takes it).
    int depth() const { return depth_; }

private:
    std::recursive_mutex mutex_;
    int depth_ = 0;
};
ModalLock& AppModalLock();

// ---- window references ----
// One reference per window class, the place where an opener keeps the window it shows. It empties
// itself when the window is destroyed. The reference stays where it is for the life of the
// program: an opener holds it across the window's own loop, while windows of other classes get
// references of their own.
QPointer<QWidget>& FormRef(const QString& className);

// ---- openers ----
// Creates a window of the class (windowregistry.h), shows it modally and frees it, holding the
// modal lock throughout; the reference holds the window meanwhile and is empty again afterwards,
// also when creating or showing fails. Nothing is shown while the reference holds a window.
// Returns the window's modal result (0 when nothing was shown).
int ShowModalForm(const QString& className, QPointer<QWidget>& ref);
int ShowModalForm(const QString& className);  // with FormRef(className)
// Opens the class as a child window of the main window through the navigation manager; true when
// the reference already held a window (then shown again).
bool OpenChildForm(const QString& className, QPointer<QWidget>& ref);
bool OpenChildForm(const QString& className);
// Called by a module window with its caption whenever it is shown or activated; does nothing.
void FormActivatedHook(const QString& caption);

// Shows any window modally (a dialog through exec, any other window in a local event loop until it
// closes) and returns its modal result: the dialog's result, else the window's property
// "modalResult" (0 unless the window set it).
int ExecModal(QWidget* window);
// Called with each window ExecModal shows, once it is visible (tests close windows through it).
void SetModalShowHook(std::function<void(QWidget*)> hook);

// ---- pick dialogs ----
// A pick window offers the fields of its master dataset's current row.
class PickSource {
public:
    virtual ~PickSource() = default;
    virtual QVariant pickedValue(const QString& field) const = 0;
};
// A data-aware edit: setting a value puts its dataset into edit state and sets its field.
class DataAwareControl {
public:
    virtual ~DataAwareControl() = default;
    virtual void setFieldValue(const QVariant& value) = 0;
};

// Counterparties ("TfrmCGComName"): on OK the outs get CGComID and CGComName (both emptied first).
bool PickCounterparty(QString* id, QString* name);
// The same into two controls' texts (either may be null).
bool PickCounterpartyToEdits(QWidget* idControl, QWidget* nameControl);
// The same into edits; a data-aware edit edits its field. The kind text is not used.
void PickCounterpartyToFields(const QString& kind, QWidget* idEdit, QWidget* nameEdit);
// Companies ("TFrmSysComName"): ComID and ComName into the two controls.
bool PickCompanyToEdits(QWidget* idControl, QWidget* nameControl);
// Materials ("TFrmMaterialInfo"): SName, theType, theUnit into the three combo boxes; the
// session's TypeCode is "2" while the window shows and empty afterwards.
void PickMaterialToCombos(QComboBox* name, QComboBox* type, QComboBox* unit);
// Project staff ("TfrmComClerkInfo"): ClerkID and ClerkName.
bool PickClerkToEdits(QWidget* idEdit, QWidget* nameEdit);
// Work teams ("TfrmProjGroupName"): CGComName, ProjGroupName, GroupMgr.
void PickProjGroupToCombos(QWidget* company, QWidget* group, QWidget* manager);

// Puts a text into a control: a data-aware control edits its field, a line edit or combo box
// gets the text. Null controls are skipped.
void SetControlText(QWidget* control, const QString& text);

// ---- settings memory ("Client.ini") ----
// A grid's columns: the field name and width of each.
struct GridColumn {
    QString field;
    int width = 0;
};
// [DBGRID] form caption + grid name + field name = width, for every column.
void SaveGridColumns(const QString& formCaption, const QString& gridName, const std::vector<GridColumn>& columns);
// Each width := the stored value of its key, default its current width.
void LoadGridColumns(const QString& formCaption, const QString& gridName, std::vector<GridColumn>& columns);
// The same for a table view of a window: the field of a column is the header's data in role
// FieldNameRole, else its header text.
inline constexpr int FieldNameRole = Qt::UserRole + 20;
void SaveGridColumns(QWidget* form, QTableView* grid);
void LoadGridColumns(QWidget* form, QTableView* grid);

// Combo boxes owned by the window whose property "Tag" is 0 (or unset): plain ones go to
// [myTComboBox], data-aware ones (property "dataAware" true) to [myTDBComboBox]; key = the
// window's object name + the box's object name.
void SaveComboHistory(QWidget* form);
void LoadComboHistory(QWidget* form);
// Empties the text of every plain combo box of the window whose Tag is below 1.
void ClearComboTexts(QWidget* form);

// ---- checks and text ----
// Raises Error("日期不正确,请检查!") unless the text is a date in the program's format on or after
// 1949-10-01.
void CheckDateText(const QString& text);
// result := source with every occurrence of find replaced (left to right, no overlaps); an
// empty trimmed source leaves result untouched; an empty find gives the source.
void ReplaceAllText(const QString& source, const QString& find, const QString& replacement, QString& result);

// ---- tree-list check states ----
// A node's check state is its image index: 0 unchecked, 1 checked, 2 mixed, kept in
// CheckImageRole (the selected image follows it) and shown as the item's check box.
inline constexpr int CheckImageRole = Qt::UserRole + 21;
int NodeCheckState(const QTreeWidgetItem* node);
void SetNodeCheckState(QTreeWidgetItem* node, int state);
// Every descendant (depth first) gets the state.
void SetChildCheckState(QTreeWidgetItem* node, int state);
// The parent gets the state, or 2 when any of its children differs from it; then up to the root.
void UpdateParentCheckState(QTreeWidgetItem* node, int state);
// When the mouse is on the check image of the focused node: 2 and 0 become 1, 1 becomes 0; then
// the children and parents follow.
void ToggleTreeNodeCheck(QTreeWidget* tree, bool mouseOnCheckImage);

}  // namespace veltrane::core
