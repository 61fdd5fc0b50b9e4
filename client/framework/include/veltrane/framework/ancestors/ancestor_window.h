#pragma once
// The Qt windows of the ancestors. A window owns the non-visual part (TFrmAncestor or a
// descendant), runs its FormCreate, builds one widget for each of its controls and shows them:
// - AncestorWindow: every window of the grid family (TFrmAncestor, TfrmAncestorEX,
//   TFrmAncestorEXSingle, TFrmAncestorEXMD, TFrmAncestorEXRep): tool bars, the title, query and
//   input panels, the grids, the bottom panel, the pop-up menus and the audit progress;
// - SheetFormWindow: the sheet windows (TFrmAncestorExCell and its descendants): the same frame
//   around the bound sheet (BoundSheetWindow), whose tool bar commands go to the window's rules.
//
// A handler runs through Run(): a refusal (core::SilentAbort) ends it silently, any other error is
// shown by the application's handler; afterwards the widgets show the controls' new state.
//
// Register a module window:
//   core::RegisterWindowClass(QStringLiteral("TFrmMyBill"),
//       [](QWidget* p) { return new SheetFormWindow(std::make_unique<TFrmMyBill>(), p); });

#include "veltrane/core/mainwindow/windowhelpers.h"
#include "veltrane/framework/ancestors/ancestor.h"

#include <QPointer>
#include <QWidget>

#include <map>
#include <memory>

class QAction;
class QMenu;
class QTableView;
class QTimer;
class QToolBar;
class QVBoxLayout;

namespace veltrane::framework {

class BoundSheetWindow;
class TFrmAncestorExCell;

class AncestorWindow : public QWidget, public core::PickSource {
    Q_OBJECT
public:
    // Takes the rules and runs their FormCreate; errors of the creation reach the caller.
    explicit AncestorWindow(std::unique_ptr<TFrmAncestor> form, QWidget* parent = nullptr);
    ~AncestorWindow() override;

    TFrmAncestor& Form() { return *form_; }
    template <typename T>
    T& FormAs() {
        return dynamic_cast<T&>(*form_);
    }
    // The widget of a control (buttons, edits, panels, grids ...); nullptr when it has none.
    QWidget* Widget(const QString& name) const;
    // The action of a tool button or menu item; nullptr when none.
    QAction* Action(const QString& name) const;
    // Clicks a control as the user does (nothing when it is hidden or disabled).
    void Click(const QString& name);
    // Shows the controls' state.
    void Sync();
    // Runs a handler of the rules: refusals end it silently, other errors are shown; then Sync.
    void Run(const std::function<void()>& handler);

    // The chosen row of the master dataset (the window used as a pick window).
    QVariant pickedValue(const QString& field) const override;

protected:
    // For windows of the family: runs FormCreate; the caller builds (Build) when it is complete.
    AncestorWindow(std::unique_ptr<TFrmAncestor> form, QWidget* parent, bool build);
    // Builds the frame: tool bars, the body (BuildBody), the bottom panel, the flow box.
    void Build();
    // The middle part; the default lays out the title, query and input panels and the grids.
    virtual void BuildBody(QVBoxLayout* body);
    QWidget* BuildPanel(const QString& panel, QWidget* parent);
    QToolBar* BuildToolBar(const QString& bar, QWidget* parent);
    QMenu* BuildMenu(const QString& menu, QWidget* parent);
    QWidget* BuildControl(ControlState& c, QWidget* parent);
    QTableView* BuildGrid(ControlState& c, QWidget* parent);
    QWidget* BuildTree(ControlState& c, QWidget* parent);
    void SyncControl(const ControlState& c);
    // The data-aware controls show the dataset's current record whenever it changes.
    void followedByControls(dataset::ClientDataSet* ds);
    void RunClick(const QString& name);

    void setVisible(bool visible) override;
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void changeEvent(QEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;

    std::unique_ptr<TFrmAncestor> form_;
    std::map<QString, QPointer<QWidget>> widgets_;
    std::map<QString, QPointer<QAction>> actions_;
    std::map<QString, QPointer<QMenu>> menus_;
    std::vector<std::pair<dataset::ClientDataSet*, int>> observers_;
    QTimer* blink_ = nullptr;
    // The widest a panel of controls grows before its rows wrap: what a 1280 pixel screen leaves
    // beside the window's frame and whatever the window places beside its panels.
    int panelWidth_ = 900;
    bool shown_ = false;
    QSize sizeBeforeShow_;  // a window's own size before its first show
    void Activated();
    QObject* watchedSub_ = nullptr;  // the tab frame whose activation is followed
    bool destroyed_ = false;
    int running_ = 0;             // handlers of this window under way (Run within Run counts twice)
    bool closeAfterRun_ = false;  // asked to close while a handler ran: closes when it is done
};

class SheetFormWindow : public AncestorWindow {
    Q_OBJECT
public:
    explicit SheetFormWindow(std::unique_ptr<TFrmAncestorExCell> form, QWidget* parent = nullptr);
    ~SheetFormWindow() override;

    TFrmAncestorExCell& SheetForm();
    BoundSheetWindow* SheetPart() const { return sheet_; }

protected:
    void BuildBody(QVBoxLayout* body) override;

private:
    void rewire(const QString& caption, const std::function<void()>& handler);
    BoundSheetWindow* sheet_ = nullptr;
};

}  // namespace veltrane::framework
