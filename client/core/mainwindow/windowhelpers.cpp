// Window openers, pick dialogs, settings memory, checks and tree check states.
#include "veltrane/core/mainwindow/windowhelpers.h"

#include "veltrane/core/helpers/errors.h"
#include "veltrane/core/mainwindow/navigatemgr.h"
#include "veltrane/core/mainwindow/operation.h"
#include "veltrane/core/helpers/publicfun.h"
#include "veltrane/core/helpers/settings.h"
#include "veltrane/core/mainwindow/windowregistry.h"
#include "veltrane/core/mainwindow/windowsize.h"

#include <QComboBox>
#include <QDate>
#include <QDialog>
#include <QEvent>
#include <QEventLoop>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QTableView>
#include <QTimer>
#include <QTreeWidget>

#include <map>

namespace veltrane::core {

// Runs windows modally, opens child forms, copies a picked row into controls, and moves grid,
// combo and tree state about. A modal opening goes from ShowModalForm or RunPick through
// CreateWindowOfClass to ExecModal, which blocks until the window closes. The opener then frees
// the window and empties its reference. FormRef keeps one weak reference per class name, shared by
// the openers that are given only a name. Column widths and combo histories go through
// ClientSettings under window and control names, so those names must be the same when saving and
// loading.
ModalLock& AppModalLock() {
    static ModalLock lock;
    return lock;
}

// Asking for an unknown class adds an empty entry, so the caller always gets a reference it can
// fill. The QPointer turns null by itself when the window is destroyed elsewhere.
QPointer<QWidget>& FormRef(const QString& className) {
    // a map of nodes: a reference handed out stays valid when later classes are added (a hash
    // table moves its entries as it grows, under an opener still holding one across a modal loop)
    static std::map<QString, QPointer<QWidget>> refs;
    return refs[className];
}

namespace {

std::function<void(QWidget*)>& modalHook() {
    static std::function<void(QWidget*)> hook;
    return hook;
}

// Ends a local event loop when its window is closed, hidden or goes away. A close the window
// refuses (a question answered 取消, a save that failed) leaves it shown and the loop running: the
// filter sees the close before the window answers it, so the loop looks again once it has.
class ModalWatcher : public QObject {
public:
    // The loop is also ended by destroyed, since a window deleted outright may send neither Close
    // nor Hide to the filter.
    ModalWatcher(QWidget* w, QEventLoop* loop) : window_(w), loop_(loop) {
        w->installEventFilter(this);
        connect(w, &QObject::destroyed, loop, &QEventLoop::quit);
    }
    bool eventFilter(QObject*, QEvent* e) override {
        // The zero timer runs after the window has handled the event. With the loop as its
        // context, a check still pending when ExecModal returns is dropped together with the loop.
        if (e->type() == QEvent::Hide || e->type() == QEvent::Close)
            QTimer::singleShot(0, loop_, [w = window_, loop = loop_] {
                if (!w || !w->isVisible()) loop->quit();
            });
        // False lets the event go on to the window, which still decides for itself whether to
        // close.
        return false;
    }

private:
    QPointer<QWidget> window_;
    QEventLoop* loop_;
};

}  // namespace

void SetModalShowHook(std::function<void(QWidget*)> hook) { modalHook() = std::move(hook); }

// Blocks until the window is finished and returns its result. A QDialog brings its own loop and
// result code; another widget gets a local loop and reports through its "modalResult" property.
// The window is not freed here: that stays with the caller, who may still want to read from it.
int ExecModal(QWidget* window) {
    if (!window) return 0;
    QPointer<QWidget> w(window);
    // The hook is called from the event loop, once the window is up, because exec() and
    // loop.exec() do not return before the end. It is tested again in the timer, as it may have
    // been replaced or the window destroyed by then.
    auto scheduleHook = [w] {
        if (!modalHook()) return;
        QTimer::singleShot(0, w.data(), [w] {
            if (w && modalHook()) modalHook()(w.data());
        });
    };
    // the window opens at the size it was closed with last time, inside the screen
    const QString caption = window->windowTitle();
    // Must come before showing: the fitter works from the Show event, so it has to be installed by
    // then.
    KeepWindowOnScreen(window);
    if (auto* dialog = qobject_cast<QDialog*>(window)) {
        // Deleting on close would take the window away before the opener reads its picked row, and
        // would leave the freeing in two places.
        dialog->setAttribute(Qt::WA_DeleteOnClose, false);
        // maximised once shown, as by the title bar's button (maximised before it is shown, a window takes
        // its own size again on showing)
        if (RestoreWindowSize(dialog, caption))
            QTimer::singleShot(0, dialog, [dialog] { dialog->setWindowState(dialog->windowState() | Qt::WindowMaximized); });
        scheduleHook();
        const int result = dialog->exec();
        // Saved under the caption taken before showing, the same key RestoreWindowSize used, even
        // if the title changed while the window was open.
        if (w) RememberWindowSize(w.data(), caption);
        return result;
    }
    if (window->isVisible()) throw Error(QStringLiteral("Cannot make a visible window modal"));
    window->setAttribute(Qt::WA_DeleteOnClose, false);
    // Modality applies to top-level windows, so a plain child widget is made one first.
    if (!window->isWindow()) window->setWindowFlag(Qt::Window, true);
    // Set before show(), because a change of modality has no effect on a window already visible.
    window->setWindowModality(Qt::ApplicationModal);
    QEventLoop loop;
    ModalWatcher watcher(window, &loop);
    // True only when the remembered state was maximised; an ordinary size has already been applied
    // by the call.
    const bool maximised = RestoreWindowSize(window, caption);
    window->show();
    if (maximised) window->setWindowState(window->windowState() | Qt::WindowMaximized);  // once shown, as the dialog
    scheduleHook();
    loop.exec(QEventLoop::DialogExec);
    // The window was destroyed during the loop, so there is neither a size to remember nor a
    // result to read.
    if (!w) return 0;
    RememberWindowSize(w.data(), caption);
    w->hide();
    // Undone after hiding, so a window shown again later in the ordinary way does not block the
    // others.
    w->setWindowModality(Qt::NonModal);
    // A window that never set the property gives 0, the same as a null or destroyed window.
    return w->property("modalResult").toInt();
}

// Holds the application-wide modal lock from creation until the window is freed. A reference that
// still points to a window returns 0 at once and no second window is made, so 0 does not prove
// that a window was shown.
int ShowModalForm(const QString& className, QPointer<QWidget>& ref) {
    std::lock_guard<ModalLock> guard(AppModalLock());
    if (ref) return 0;
    int result = 0;
    try {
        ref = CreateWindowOfClass(className);
        result = ExecModal(ref.data());
    } catch (...) {
        // Creation or the modal run may throw; the window is freed and the reference emptied, or
        // the next call would take it for an open window and return 0.
        delete ref.data();
        ref = nullptr;
        throw;
    }
    delete ref.data();
    ref = nullptr;
    return result;
}

int ShowModalForm(const QString& className) { return ShowModalForm(className, FormRef(className)); }

// OpenForm works on a QObject reference, so the widget reference is copied into one and written
// back afterwards. An object that is not a widget leaves ref null.
bool OpenChildForm(const QString& className, QPointer<QWidget>& ref) {
    QPointer<QObject> r(ref.data());
    const bool open = NavigateMgr().OpenForm(className, r, [](const QString& cls) -> QObject* { return CreateWindowOfClass(cls); });
    ref = qobject_cast<QWidget*>(r.data());
    return open;
}

bool OpenChildForm(const QString& className) { return OpenChildForm(className, FormRef(className)); }

void FormActivatedHook(const QString&) {}

// ---- pick dialogs ----

void SetControlText(QWidget* control, const QString& text) {
    if (!control) return;
    // Tested before the widget types: a data-aware control may also be a line edit or combo, and
    // the text has to reach its field, not just its display.
    if (auto* d = dynamic_cast<DataAwareControl*>(control)) {
        d->setFieldValue(text);
    } else if (auto* e = qobject_cast<QLineEdit*>(control)) {
        e->setText(text);
    } else if (auto* c = qobject_cast<QComboBox*>(control)) {
        // A combo without an edit line can only select an item it already has; text that matches
        // none leaves the selection as it was.
        if (c->isEditable()) c->setEditText(text);
        else c->setCurrentText(text);
    } else if (auto* l = qobject_cast<QLabel*>(control)) {
        l->setText(text);
    } else {
        control->setProperty("text", text);
    }
}

namespace {

// Creates the pick window when its reference is empty, shows it modally and frees it; on OK
// (result 1) `ok` reads the chosen row. True on OK.
bool RunPick(const QString& className, const std::function<void(const PickSource&)>& ok) {
    QPointer<QWidget>& ref = FormRef(className);
    // A window still held under this class name is shown again instead of a new one being made.
    if (!ref) ref = CreateWindowOfClass(className);
    int result = 0;
    try {
        result = ExecModal(ref.data());
    } catch (...) {
        delete ref.data();
        ref = nullptr;
        throw;
    }
    bool picked = false;
    if (result == 1) {
        // Result 1 alone is not enough: a window that offers no PickSource counts as nothing
        // picked, and the callback is not run.
        if (const auto* src = dynamic_cast<const PickSource*>(ref.data())) {
            // The callback reads from the live window, so it has to run before the delete below.
            ok(*src);
            picked = true;
        }
    }
    delete ref.data();
    ref = nullptr;
    return picked;
}

QString pickedText(const PickSource& s, const char* field) { return s.pickedValue(QString::fromLatin1(field)).toString(); }

}  // namespace

// The outputs are emptied first, so a cancelled pick leaves them blank and not with old values.
// Either pointer may be null.
bool PickCounterparty(QString* id, QString* name) {
    if (id) id->clear();
    if (name) name->clear();
    return RunPick(QStringLiteral("TfrmCGComName"), [&](const PickSource& s) {
        if (id) *id = pickedText(s, "CGComID");
        if (name) *name = pickedText(s, "CGComName");
    });
}

// Unlike PickCounterparty, a cancelled pick leaves both controls as they were, since they are
// written only from the callback.
bool PickCounterpartyToEdits(QWidget* idControl, QWidget* nameControl) {
    return RunPick(QStringLiteral("TfrmCGComName"), [&](const PickSource& s) {
        SetControlText(idControl, pickedText(s, "CGComID"));
        SetControlText(nameControl, pickedText(s, "CGComName"));
    });
}

void PickCounterpartyToFields(const QString&, QWidget* idEdit, QWidget* nameEdit) { PickCounterpartyToEdits(idEdit, nameEdit); }

bool PickCompanyToEdits(QWidget* idControl, QWidget* nameControl) {
    return RunPick(QStringLiteral("TFrmSysComName"), [&](const PickSource& s) {
        SetControlText(idControl, pickedText(s, "ComID"));
        SetControlText(nameControl, pickedText(s, "ComName"));
    });
}

// The session's type code is "2" only while the pick window is open; it is set back to empty on
// the normal way out and when the pick throws. Without an operation object the window still opens
// and the session is left alone.
void PickMaterialToCombos(QComboBox* name, QComboBox* type, QComboBox* unit) {
    TDMC_Operation* op = DMC_Operation();
    auto setCode = [op](const QString& code) {
        if (op) op->session().set(SessionField::TypeCode, code);
    };
    setCode(QStringLiteral("2"));
    try {
        RunPick(QStringLiteral("TFrmMaterialInfo"), [&](const PickSource& s) {
            SetControlText(name, pickedText(s, "SName"));
            SetControlText(type, pickedText(s, "theType"));
            SetControlText(unit, pickedText(s, "theUnit"));
        });
    } catch (...) {
        setCode(QString());
        throw;
    }
    setCode(QString());
}

bool PickClerkToEdits(QWidget* idEdit, QWidget* nameEdit) {
    return RunPick(QStringLiteral("TfrmComClerkInfo"), [&](const PickSource& s) {
        SetControlText(idEdit, pickedText(s, "ClerkID"));
        SetControlText(nameEdit, pickedText(s, "ClerkName"));
    });
}

void PickProjGroupToCombos(QWidget* company, QWidget* group, QWidget* manager) {
    RunPick(QStringLiteral("TfrmProjGroupName"), [&](const PickSource& s) {
        SetControlText(company, pickedText(s, "CGComName"));
        SetControlText(group, pickedText(s, "ProjGroupName"));
        SetControlText(manager, pickedText(s, "GroupMgr"));
    });
}

// ---- settings memory ----

void SaveGridColumns(const QString& formCaption, const QString& gridName, const std::vector<GridColumn>& columns) {
    ClientSettings ini;
    for (const GridColumn& c : columns) ini.setGridColumnWidth(formCaption, gridName, c.field, c.width);
}

void LoadGridColumns(const QString& formCaption, const QString& gridName, std::vector<GridColumn>& columns) {
    ClientSettings ini;
    for (GridColumn& c : columns) c.width = ini.gridColumnWidth(formCaption, gridName, c.field, c.width);
}

namespace {
// Entry i is view column i, which LoadGridColumns relies on when it puts widths back. The field
// name is the key, with the header text standing in where the model gives none. A grid without a
// model gives an empty list, so set the model before loading widths.
std::vector<GridColumn> columnsOf(QTableView* grid) {
    std::vector<GridColumn> cols;
    QAbstractItemModel* m = grid->model();
    if (!m) return cols;
    for (int i = 0; i < m->columnCount(); ++i) {
        QString field = m->headerData(i, Qt::Horizontal, FieldNameRole).toString();
        if (field.isEmpty()) field = m->headerData(i, Qt::Horizontal, Qt::DisplayRole).toString();
        cols.push_back({field, grid->columnWidth(i)});
    }
    return cols;
}
}  // namespace

void SaveGridColumns(QWidget* form, QTableView* grid) { SaveGridColumns(form->windowTitle(), grid->objectName(), columnsOf(grid)); }

void LoadGridColumns(QWidget* form, QTableView* grid) {
    std::vector<GridColumn> cols = columnsOf(grid);
    LoadGridColumns(form->windowTitle(), grid->objectName(), cols);
    for (int i = 0; i < static_cast<int>(cols.size()); ++i) grid->setColumnWidth(i, cols[static_cast<size_t>(i)].width);
}

namespace {
// A missing property reads as 0, so boxes without a Tag take part in the combo history.
int tagOf(const QObject* o) { return o->property("Tag").toInt(); }
bool isDataAware(const QObject* o) { return o->property("dataAware").toBool(); }
}  // namespace

void SaveComboHistory(QWidget* form) {
    ClientSettings ini;
    for (QComboBox* box : form->findChildren<QComboBox*>()) {
        if (tagOf(box) != 0) continue;
        const QString text = box->currentText().trimmed();
        // The whole text is compared with case: typing "abc" when the list holds "ABC" adds a
        // second item.
        if (!text.isEmpty() && box->findText(text, Qt::MatchFixedString | Qt::MatchCaseSensitive) < 0) box->addItem(text);
        // An empty box is skipped, so an earlier stored history is not overwritten with nothing.
        if (box->count() == 0) continue;
        QStringList items;
        for (int i = 0; i < box->count(); ++i) items << box->itemText(i);
        ini.setComboHistory(form->objectName(), box->objectName(), isDataAware(box), items);
    }
}

void LoadComboHistory(QWidget* form) {
    ClientSettings ini;
    for (QComboBox* box : form->findChildren<QComboBox*>()) {
        if (tagOf(box) != 0) continue;
        // Read before clear(), which also wipes the edit line.
        const QString text = box->currentText();
        const QStringList items = ini.comboHistory(form->objectName(), box->objectName(), isDataAware(box));
        box->clear();
        box->addItems(items);
        if (box->isEditable()) box->setEditText(text);
    }
}

void ClearComboTexts(QWidget* form) {
    for (QComboBox* box : form->findChildren<QComboBox*>()) {
        // Only tags of 1 and above are spared here, while saving and loading history require a tag
        // of exactly 0.
        if (isDataAware(box) || tagOf(box) >= 1) continue;
        if (box->isEditable()) box->setEditText(QString());
        else box->setCurrentIndex(-1);
    }
}

// ---- checks and text ----

void CheckDateText(const QString& text) {
    // The program's format, read leniently as its run-time library does: one- or two-digit month
    // and day.
    QString format = GetSysDateFormat();
    // A format yyyy-MM-dd becomes yyyy-M-d, so 2024-1-5 is accepted as well.
    format.replace(QLatin1String("MM"), QLatin1String("M")).replace(QLatin1String("dd"), QLatin1String("d"));
    const QDate d = QDate::fromString(text.trimmed(), format);
    // 1 October 1949 itself passes; earlier dates, empty text and unreadable text throw.
    if (!d.isValid() || d < QDate(1949, 10, 1)) throw Error(QStringLiteral("日期不正确,请检查!"));
}

void ReplaceAllText(const QString& source, const QString& find, const QString& replacement, QString& result) {
    // A blank source leaves result untouched; it is not cleared.
    if (source.trimmed().isEmpty()) return;
    // An empty search text is found at every position without moving on, so the loop below would
    // never end.
    if (find.isEmpty()) {
        result = source;
        return;
    }
    QString out;
    qsizetype pos = 0;
    while (true) {
        const qsizetype at = source.indexOf(find, pos);
        if (at < 0) break;
        out += source.mid(pos, at - pos);
        out += replacement;
        // The search goes on behind the match in the source, so inserted text is never searched
        // again: "aaa" with "aa" replaced by "a" gives "aa".
        pos = at + find.size();
    }
    out += source.mid(pos);
    // Assigned last, so result may be the same string as source.
    result = out;
}

// ---- tree check states ----

int NodeCheckState(const QTreeWidgetItem* node) { return node ? node->data(0, CheckImageRole).toInt() : 0; }

// Keeps the stored state and the visible box in step: 0 unchecked, 1 checked, 2 partly checked.
// NodeCheckState reads the stored one, so both must be set together.
void SetNodeCheckState(QTreeWidgetItem* node, int state) {
    if (!node) return;
    node->setData(0, CheckImageRole, state);
    node->setCheckState(0, state == 1 ? Qt::Checked : state == 2 ? Qt::PartiallyChecked : Qt::Unchecked);
}

void SetChildCheckState(QTreeWidgetItem* node, int state) {
    if (!node) return;
    for (int i = 0; i < node->childCount(); ++i) {
        QTreeWidgetItem* c = node->child(i);
        SetNodeCheckState(c, state);
        SetChildCheckState(c, state);
    }
}

// Climbs to the root, and each parent takes the given state only if all its children have it, else
// 2. The node must have its new state already. With children at 1 and 0, checking the second gives
// the parent 1; unchecking it again gives 2, and every ancestor above then becomes 2 as well.
void UpdateParentCheckState(QTreeWidgetItem* node, int state) {
    for (QTreeWidgetItem* parent = node ? node->parent() : nullptr; parent; parent = parent->parent()) {
        int s = state;
        for (int i = 0; i < parent->childCount(); ++i)
            if (NodeCheckState(parent->child(i)) != state) {
                s = 2;
                break;
            }
        SetNodeCheckState(parent, s);
    }
}

void ToggleTreeNodeCheck(QTreeWidget* tree, bool mouseOnCheckImage) {
    if (!tree || !mouseOnCheckImage) return;
    QTreeWidgetItem* node = tree->currentItem();
    if (!node) return;
    // A partly checked node (2) becomes checked, as an unchecked one does; only a fully checked
    // node is cleared.
    const int state = NodeCheckState(node) == 1 ? 0 : 1;
    SetNodeCheckState(node, state);
    SetChildCheckState(node, state);
    UpdateParentCheckState(node, state);
}

}  // namespace veltrane::core
