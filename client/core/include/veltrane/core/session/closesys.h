#pragma once
// The way out: the close window TFrmCloseSys ("退出系统" or "切换用户"), the main window's close and
// the user switch. Closing the main window asks through the close window (its default button is
// the harmless "取消[&Q]"); both choices close the child windows and log out (errors ignored);
// switching the user then ends this process and starts the program again with an empty command
// line, exactly once: the application's end closes the main window without asking again.

#include <QDialog>

#include <functional>

class QComboBox;
class QLabel;
class QPushButton;

namespace veltrane::core {

class TFrmCloseSys : public QDialog {
    Q_OBJECT
public:
    enum Choice { ExitSystem = 0, SwitchUserChoice = 1 };
    explicit TFrmCloseSys(QWidget* parent = nullptr);

    QComboBox* cbbChoice = nullptr;    // "退出系统", "切换用户"
    QLabel* lblTitle = nullptr;        // "可选择的操作:"
    QLabel* lblHint = nullptr;         // "您可以选择<退出系统>或者<切换用户>操作!"
    QPushButton* btnOK = nullptr;      // "确定[&O]"
    QPushButton* btnCancel = nullptr;  // "取消[&Q]"

    int choice() const;

protected:
    void showEvent(QShowEvent* e) override;
};

// What the way out does beyond the close window; the application context fills it, the main window
// sets closeAllChildren.
struct ShutdownHooks {
    std::function<void()> closeAllChildren;  // TFrmClientMain.CloseAllChildren
    std::function<void()> logout;            // TDMLogin.Logout
    std::function<void()> terminate;         // the application is asked to end
    std::function<void()> restart;           // the program's own executable starts again, no arguments
    // Shows the close window modally; QDialog::Accepted or Rejected. (Tests answer here.)
    std::function<int(TFrmCloseSys&)> showCloseWindow;
    // The way out is decided (an exit, a user switch, or the application asked to end): the main
    // window then closes without asking again, and a second user switch starts nothing.
    bool ending = false;
};
ShutdownHooks& Shutdown();

// The close window of the run (created at start-up); nullptr before.
TFrmCloseSys* FrmCloseSys();
void SetFrmCloseSys(TFrmCloseSys* window);

// The main window's close request: disables it, asks through the close window, does the choice and
// enables it again. True when the main window may close (exit); false when the close is cancelled
// (cancel, or a user switch, which ends the program through the terminate request).
bool QueryMainWindowClose(QWidget* mainWindow);

// Closes the child windows, logs out (errors ignored), asks the application to end and starts the
// program again (TDMC_Operation.SwitchUser).
void SwitchUser();

}  // namespace veltrane::core
