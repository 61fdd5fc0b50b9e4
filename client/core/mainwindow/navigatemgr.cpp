// The list of open child windows and the tab bar that follows it.
#include "veltrane/core/mainwindow/navigatemgr.h"

#include <QVariant>

namespace veltrane::core {

// Made on the first call and not deleted, so a window destroyed late during shutdown still finds a
// live receiver for its signal.
TNavigateMgr& NavigateMgr() {
    static TNavigateMgr* mgr = new TNavigateMgr();  // lives for the whole process
    return *mgr;
}

TNavigateMgr::TNavigateMgr(QObject* parent) : QObject(parent) {}

QString TNavigateMgr::captionOf(const QObject* form) { return form ? form->property("windowTitle").toString() : QString(); }

// Leaves out windows that are already gone. Tab numbers count this filtered list, not forms_.
QList<QObject*> TNavigateMgr::forms() const {
    QList<QObject*> out;
    for (const auto& f : forms_)
        if (f) out << f.data();
    return out;
}

QStringList TNavigateMgr::captions() const {
    QStringList out;
    for (QObject* f : forms()) out << captionOf(f);
    return out;
}

QObject* TNavigateMgr::findByCaption(const QString& caption) const {
    for (QObject* f : forms())
        if (captionOf(f) == caption) return f;
    return nullptr;
}

void TNavigateMgr::watch(QObject* form) {
    // The captured pointer is only compared, not followed. QPointer is already null when destroyed
    // is emitted, which is why RemoveForm drops null entries as well.
    connect(form, &QObject::destroyed, this, [this, form] { RemoveForm(form); });
}

// Returns true only when ref already held a window; a new window and a rejected one both give
// false.
bool TNavigateMgr::OpenForm(const QString& className, QPointer<QObject>& ref, const std::function<QObject*(const QString&)>& create) {
    bool result = false;
    QObject* form = ref.data();
    if (form) {
        result = true;
    } else {
        form = create(className);
        ref = form;
        // Searched before the newcomer is appended, or it would find itself.
        if (QObject* listed = findByCaption(captionOf(form))) {
            // A window of that caption is open already: the newcomer goes, the listed one shows.
            ref = nullptr;
            if (host_) host_->discard(form);
            else delete form;
            if (host_) host_->showChild(listed);
            return false;
        }
        forms_.append(form);
        watch(form);
    }
    if (host_) host_->showChild(form);
    rebuildTabs();
    if (host_) {
        const QStringList caps = captions();
        if (!caps.isEmpty()) host_->selectTab(static_cast<int>(caps.size()) - 1);
        const int own = static_cast<int>(caps.indexOf(captionOf(form)));
        // The later selection wins: with three tabs and this window first, selectTab(2) is
        // followed by selectTab(0).
        if (own >= 0) host_->selectTab(own);
    }
    return result;
}

void TNavigateMgr::RemoveForm(QObject* form) {
    bool removed = false;
    for (int i = 0; i < forms_.size(); ++i) {
        if (forms_[i].data() == form || forms_[i].isNull()) {
            forms_.removeAt(i);
            // Stepping back makes the loop look at the element that has moved into the freed
            // place.
            --i;
            removed = true;
        }
    }
    if (removed) rebuildTabs();
}

void TNavigateMgr::rebuildTabs() {
    if (host_) host_->setTabs(captions());
    // Sent even without a host, so listeners can follow the list on their own.
    emit tabsRebuilt();
}

void TNavigateMgr::tabReleased(int index) {
    const QStringList caps = captions();
    // A tab index may be out of date or -1.
    if (index < 0 || index >= caps.size()) return;
    if (QObject* f = findByCaption(caps[index]); f && host_) host_->showChild(f);
}

void TNavigateMgr::closeActive() {
    if (host_) host_->closeActiveChild();
}

}  // namespace veltrane::core
