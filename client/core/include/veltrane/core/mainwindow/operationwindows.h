#pragma once
// The real way the actions open windows: the window registry, the modal opener and the navigation
// manager; own-logic windows as their handlers describe.

#include "veltrane/core/mainwindow/operation.h"

#include <QWidget>

#include <functional>

namespace veltrane::core {

// Finds the tab bar TBCList of a window (a QTabBar or QTabWidget of that object name) and selects
// tab `index`; false when the window has none.
bool SelectWindowTab(QWidget* window, int index);
// Hides tab `index` of the window's TBCList.
bool HideWindowTab(QWidget* window, int index);
// Clicks the window's button of that object name; false when it has none.
bool ClickWindowButton(QWidget* window, const QString& button);

class QtOperationWindows : public OperationWindows {
public:
    // What the program supplies: its main window, closing every child window, the logout at the
    // server (errors ignored), and ending the program and starting it again.
    struct Hooks {
        std::function<QWidget*()> mainWindow;
        std::function<void()> closeAllChildren;
        std::function<void()> logout;
        std::function<void()> restartProgram;
        std::function<void()> closeMainWindow;
        // The whole user switch in one step (replaces the three steps above when set).
        std::function<void()> switchUser;
    };
    QtOperationWindows() = default;
    explicit QtOperationWindows(Hooks hooks) : hooks_(std::move(hooks)) {}
    void setHooks(Hooks hooks) { hooks_ = std::move(hooks); }

    void showModal(const QString& windowClass) override;
    bool openChild(const QString& windowClass) override;
    void selectTab(const QString& windowClass, int tab) override;
    void closeChild(const QString& windowClass) override;
    void clickButton(const QString& windowClass, const QString& button) override;
    void showPlainTabbed(const QString& windowClass, const std::vector<int>& hiddenTabs, int tab) override;
    void showDirectory(const QString& dirClass, const std::function<void()>& beforeShow) override;
    void showChangePassword() override;
    void showProjectSelect() override;
    void showValuationImport(const QString& easyId, int pageIndex) override;
    void startProgram(const QString& path, const QStringList& arguments) override;
    void switchUser() override;
    void closeMainWindow() override;
    void endProgress() override;

private:
    Hooks hooks_;
};

}  // namespace veltrane::core
