/*
 * Opens registered forms by class name and keeps them for reuse, so a later Open with the same
 * name returns the window still alive. A form that is itself a PickWindow is handed out directly,
 * while one that offers only a PickSource is wrapped in an adapter stored beside it. An entry
 * whose window has gone counts as absent: Exists denies it and the next Open replaces it.
 */
#include "veltrane/framework/sheetforms/pick_windows.h"

#include "veltrane/core/mainwindow/formregistry.h"
#include "veltrane/core/mainwindow/windowhelpers.h"
#include "veltrane/core/session/runvars.h"

#include <QCoreApplication>

namespace veltrane::framework {

namespace {

// A window that offers only the chosen record's fields.
class PickSourceWindow : public PickWindow {
public:
    PickSourceWindow(QWidget* window, core::PickSource* source) : window_(window), source_(source) {}
    int ShowModal() override { return window_ ? core::ExecModal(window_) : 0; }
    dataset::ClientDataSet* DataSet(const QString&) override { return nullptr; }
    QVariant Value(const QString& name) const override { return window_ ? source_->pickedValue(name) : QVariant(); }

private:
    // Open passes the same form as window and source, so this pointer guards both: once it reads
    // null, source_ must not be touched.
    QPointer<QWidget> window_;
    core::PickSource* source_;
};

}  // namespace

RegistryPickWindows::~RegistryPickWindows() {
    // The program's registry goes at the process's exit, after the application object: its windows
    // cannot be taken down without it then (a dialog asks the gone application whether it is the
    // active window), and the process is ending anyway.
    if (!QCoreApplication::instance()) return;
    for (auto& [cls, e] : windows_) delete e.window.data();
}

struct OwnCaptionScope::Saved {
    // Kept as a member so that the hand-over with the emptied CaptionName ends together with the
    // scope object.
    core::HandOverRunVars handed{core::RunVarsWith(core::HandedRunVars(), [](services::TRunVarStruct& d) { d.CaptionName = {}; })};
};

OwnCaptionScope::OwnCaptionScope() : saved_(std::make_unique<Saved>()) {}

OwnCaptionScope::~OwnCaptionScope() = default;

PickWindow* RegistryPickWindows::Open(const QString& className) {
    auto it = windows_.find(className);
    if (it != windows_.end() && !it->second.window) {
        windows_.erase(it);
        it = windows_.end();
    }
    if (it == windows_.end()) {
        QWidget* w = nullptr;
        {
            // The scope closes straight after creation, so only the form's construction runs under
            // the emptied caption.
            const OwnCaptionScope own;
            w = core::CreateRegisteredForm(className);
        }
        if (!w) return nullptr;
        Entry e;
        e.window = w;
        if (!dynamic_cast<PickWindow*>(w)) {
            auto* source = dynamic_cast<core::PickSource*>(w);
            if (!source) {
                // A form with neither interface is of no use here; it is deleted before anything
                // is stored, and the caller gets null as for a failed creation.
                delete w;
                return nullptr;
            }
            e.adapter = std::make_unique<PickSourceWindow>(w, source);
        }
        it = windows_.emplace(className, std::move(e)).first;
    }
    if (it->second.adapter) return it->second.adapter.get();
    return dynamic_cast<PickWindow*>(it->second.window.data());
}

bool RegistryPickWindows::Exists(const QString& className) const {
    auto it = windows_.find(className);
    return it != windows_.end() && it->second.window;
}

void RegistryPickWindows::Free(const QString& className) {
    auto it = windows_.find(className);
    if (it == windows_.end()) return;
    // Taken out before the erase, which destroys the entry and its adapter. A pointer that Open
    // returned for this name is invalid afterwards.
    QWidget* w = it->second.window;
    windows_.erase(it);
    delete w;
}

}  // namespace veltrane::framework
