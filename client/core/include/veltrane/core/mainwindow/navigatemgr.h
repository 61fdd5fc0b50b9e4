#pragma once
// TNavigateMgr keeps the list of open child windows of the main window and the tab bar in step
// with it: one tab per window, captions in opening order; a second window with a caption already
// listed is discarded and the listed one comes to the front. It holds no widgets of its own; the
// main window gives it a host that shows child windows and draws the tabs.

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>

namespace veltrane::core {

// What the manager needs of the main window.
class NavigateHost {
public:
    virtual ~NavigateHost() = default;
    // Maximises and shows a child window inside the frame (and brings it to the front).
    virtual void showChild(QObject* form) = 0;
    // Frees a window that was never listed.
    virtual void discard(QObject* form) = 0;
    // Replaces the tabs by these captions.
    virtual void setTabs(const QStringList& captions) = 0;
    virtual void selectTab(int index) = 0;
    virtual int currentTab() const = 0;
    // Closes the main window's active child window (the tab menu's "关闭(&C)").
    virtual void closeActiveChild() = 0;
};

class TNavigateMgr : public QObject {
    Q_OBJECT
public:
    explicit TNavigateMgr(QObject* parent = nullptr);

    // The main window's side; set when the main window is shown. Without a host the list is kept
    // and nothing is drawn.
    void setHost(NavigateHost* host) { host_ = host; }
    NavigateHost* host() const { return host_; }

    // Opens a window of the class into the reference: true when the reference held one already
    // (it is shown again); false when a window was created (listed, or discarded because its
    // caption was listed already, the listed window then shown). `create` makes the window.
    bool OpenForm(const QString& className, QPointer<QObject>& ref, const std::function<QObject*(const QString&)>& create);
    // Drops a destroyed or closing window from the list and rebuilds the tabs; a window that is not
    // listed changes nothing. Listed windows call it themselves when destroyed.
    void RemoveForm(QObject* form);

    // The open child windows in opening order.
    QList<QObject*> forms() const;
    QStringList captions() const;
    // The first listed window with that caption; nullptr when none.
    QObject* findByCaption(const QString& caption) const;
    // A mouse button released on tab `index`: shows the first listed window of that caption.
    void tabReleased(int index);
    // The tab menu's "关闭(&C)".
    void closeActive();

    // A window's caption: its "windowTitle" property.
    static QString captionOf(const QObject* form);

signals:
    void tabsRebuilt();

private:
    void rebuildTabs();
    void watch(QObject* form);

    QList<QPointer<QObject>> forms_;
    NavigateHost* host_ = nullptr;
};

// The program's one manager.
TNavigateMgr& NavigateMgr();

}  // namespace veltrane::core
