#pragma once
// The pick windows a sheet window opens from its cell buttons. Each is a window class of a
// module (the counterparty, contract, project, material ... windows); the sheet side knows them
// only through PickWindow: open by class name, preset what the pick asks for, show modally, read
// the chosen record from the window's dataset, the ticked nodes of its tree list, or a few named
// values. PickWindows hands out the windows: RegistryPickWindows creates them through the
// window registry, so a module that registers its pick window under its class name (and lets
// the window derive PickWindow) serves every sheet. A window reaches them through its context
// (Ctx().PickWindows()): the running client's holds one RegistryPickWindows for the run; a test
// hands its double to the context of the window under test.
//
// Names a pick asks for (SetValue) and reads (Value), by window class:
//   TfrmPickContract        SetValue "Filter" (its filter box); result 7 empties the contract
//                           cells; DataSet("ContractDetail") receives the contract's lines
//   TfrmPickProj            Value "PickedProjName"
//   TfrmCGComName           SetValue "ChooseVisible" true (its button "选择(&W)")
//   TFrmPickCtlMaterial     SetValue "Table" ("Ctl0011"), SetValue "Code" (its code box);
//                           Run("Query") loads its list
//   TFrmPickCtlMaterialPlan SetValue "Page" (its page box); Run("QueryPlanPage", MaterialID)
//   TFrmMaterialInfo        SetValue "TreeVisible" true, "GridVisible" false
//   TFrmSubProjQYDE         SetValue "ProjID"; Run("Query") (its button "查询(&F)")
//   TfrmCalPrice            Value "Price" (tax-inclusive price), Value "Tax"
//   TFrmPickDate            SetValue "Left", "Top", "Date"; Value "Date"
//   TFrmSysBaseInfo         DataSet("Detail"): its detail list
// The chosen record of every other pick is the current record of DataSet(); a field the window's
// dataset lacks (or a window without dataset) is asked of Value(field).

#include <QPointer>
#include <QString>
#include <QWidget>
#include <QStringList>
#include <QVariant>
#include <map>
#include <memory>
#include <vector>

namespace veltrane::dataset {
class ClientDataSet;
}

namespace veltrane::framework {

// Modal results of a pick window.
constexpr int kPickOk = 1;
constexpr int kPickCleared = 7;  // the contract picks: "no contract"

// A node of a pick window's tree list: its texts by column (column 0 is the node's caption),
// its check image (0 not ticked, 1 ticked, 2 partly ticked) and its children.
struct PickNode {
    QStringList texts;
    int imageIndex = 0;
    std::vector<PickNode> children;
    QString text(int column) const { return column >= 0 && column < texts.size() ? texts[column] : QString(); }
};

class PickWindow {
public:
    virtual ~PickWindow() = default;
    // Shows the window modally and answers its modal result.
    virtual int ShowModal() = 0;
    // The window's dataset: empty name for its list, whose current record is the chosen one;
    // other names for further datasets. nullptr when it has none of that name.
    virtual dataset::ClientDataSet* DataSet(const QString& name = QString()) = 0;
    // Named results and presets (table above).
    virtual QVariant Value(const QString& name) const { return {}; }
    virtual void SetValue(const QString& name, const QVariant& value) {}
    // The tree list, top-level nodes first.
    virtual std::vector<PickNode> Nodes() const { return {}; }
    // Runs one of the window's operations (table above).
    virtual void Run(const QString& operation, const QString& argument = QString()) {}
};

// A window opened from inside another window (a pick, the write-off of a voucher) carries its own
// caption: while it is created, it is handed the descriptor that would be handed it without the
// caption, which is its caller's.
class OwnCaptionScope {
public:
    OwnCaptionScope();
    ~OwnCaptionScope();
    OwnCaptionScope(const OwnCaptionScope&) = delete;
    OwnCaptionScope& operator=(const OwnCaptionScope&) = delete;

private:
    struct Saved;
    std::unique_ptr<Saved> saved_;
};

class PickWindows {
public:
    virtual ~PickWindows() = default;
    // The window of the class, created when it does not exist yet; nullptr when no window of
    // that class is available.
    virtual PickWindow* Open(const QString& className) = 0;
    // Whether a window of the class exists now.
    virtual bool Exists(const QString& className) const = 0;
    // Frees the window of the class (the picks that free their window afterwards).
    virtual void Free(const QString& className) = 0;
};

// Pick windows made by the window registry (core::CreateRegisteredForm): a registered window
// class whose window derives PickWindow, or the simpler core::PickSource (the chosen record's
// fields through pickedValue, shown with core::ExecModal). Windows live until freed, one per class.
class RegistryPickWindows : public PickWindows {
public:
    ~RegistryPickWindows() override;
    PickWindow* Open(const QString& className) override;
    bool Exists(const QString& className) const override;
    void Free(const QString& className) override;

private:
    struct Entry {
        QPointer<QWidget> window;             // a window that deletes itself drops out
        std::unique_ptr<PickWindow> adapter;  // for a core::PickSource
    };
    std::map<QString, Entry> windows_;
};

}  // namespace veltrane::framework
