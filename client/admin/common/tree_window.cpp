/*
 * Shows a window of a registered class modally and runs the caller's steps before and after it.
 * The public functions all end in showModal, which works on the shared reference FormRef keeps per
 * class name; module windows pass through showAncestorModal, which adds a type check and a Sync. A
 * kept window stays behind that reference for the next call, while others are deleted on return.
 */
#include "veltrane/admin/tree_window.h"

#include "veltrane/core/mainwindow/windowhelpers.h"
#include "veltrane/core/mainwindow/windowregistry.h"

#include <QPointer>

namespace veltrane::admin {

namespace {

// `prepare` answers false when the window is not to be shown (0 then).
int showModal(const QString& className, const std::function<bool(QWidget&)>& prepare, const std::function<void(QWidget&)>& done,
              bool keep) {
    QPointer<QWidget>& ref = core::FormRef(className);
    // A window that is not kept blocks a second call as long as it exists, a kept one only while
    // visible.
    if (ref && (!keep || ref->isVisible())) return 0;
    if (!ref) {
        ref = core::CreateWindowOfClass(className);
        // Without this, closing could delete the kept window and the next call would have to
        // create it anew.
        if (ref && keep) ref->setAttribute(Qt::WA_DeleteOnClose, false);
    }
    // Declared after the check for an existing window, so that early return never deletes a window
    // another call is showing. It also covers a refused prepare and exceptions.
    struct Free {
        QPointer<QWidget>& ref;
        bool keep;
        ~Free() {
            if (keep) return;
            delete ref.data();
            ref = nullptr;
        }
    } free{ref, keep};
    if (!ref) return 0;
    if (prepare && !prepare(*ref)) return 0;
    const int result = core::ExecModal(ref.data());
    // 1 is the accepted result; done runs while the window still exists, so it can read the user's
    // input.
    if (result == 1 && done) done(*ref);
    return result;
}

// The same for a module window: its controls shown after `prepare`.
int showAncestorModal(const QString& className, const std::function<void(framework::AncestorWindow&)>& prepare,
                      const std::function<void(framework::AncestorWindow&)>& done, bool keep) {
    return showModal(
        className,
        [&](QWidget& w) {
            auto* a = qobject_cast<framework::AncestorWindow*>(&w);
            if (!a) return false;
            if (prepare) prepare(*a);
            // Sync follows prepare so that the controls show the values prepare set.
            a->Sync();
            return true;
        },
        [&](QWidget& w) {
            // The cast cannot fail here, because prepare has already refused any other window
            // type.
            if (done) done(*qobject_cast<framework::AncestorWindow*>(&w));
        },
        keep);
}

}  // namespace

int ShowAdminModal(const QString& className, const std::function<void(framework::AncestorWindow&)>& prepare,
                   const std::function<void(framework::AncestorWindow&)>& done) {
    return showAncestorModal(className, prepare, done, false);
}

int ShowWindowModal(const QString& className, const std::function<void(QWidget&)>& prepare, const std::function<void(QWidget&)>& done) {
    return showModal(
        className,
        [&](QWidget& w) {
            if (prepare) prepare(w);
            return true;
        },
        done, false);
}

int ShowAdminModalKept(const QString& className, const std::function<void(framework::AncestorWindow&)>& prepare,
                       const std::function<void(framework::AncestorWindow&)>& done) {
    return showAncestorModal(className, prepare, done, true);
}

}  // namespace veltrane::admin
