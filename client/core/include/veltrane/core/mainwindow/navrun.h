#pragma once
// TfrmNavRun, the navigation window "操作导航": the start page of the session, a child window that
// fills the main window and offers on nine pages picture buttons and labels that run actions or
// click the entries of a main-menu entry. It also shows the company and project, polls the server
// for tip messages, reminds the user to choose a project while none is chosen, opens the message
// reminder and switches between tool-bar and tree navigation. NavRunModel holds its pages, timers
// and rules without widgets.

#include <QImage>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <vector>

class QLabel;
class QPushButton;
class QStackedWidget;
class QTimer;
class QToolButton;

namespace veltrane::core {

class TDMC_Operation;
class TFrmClientMain;
struct MenuEntry;

// ---- the pages as data ----
enum class NavTarget {
    Action,          // runs an action (with the rights check of RunAction)
    Menu,            // clicks the entries below a main-menu entry whose caption is the control's
    ProjectSelect,   // the project selection (picture imgC)
    ChangeQuantity,  // "变更工程量": ActNBBGQZ in installation mode, else actbggcl
};

struct NavControl {
    int page = 0;
    bool picture = true;  // picture button (Tag 1) or label
    QString name;         // object name; pictures load pic/<name>.png when present
    QString caption;      // the label's caption, the picture's hint
    NavTarget target = NavTarget::Action;
    QString action;    // Action
    QString menuPath;  // Menu: path of captions in the main menu ("现场施工/人工管理")
};

// Page names in index order: "beg", "ctl", "xc", "sc", "zj", "fx", "sys", "cz", "ht".
QStringList NavPageNames();
// Page titles shown above each page.
QStringList NavPageTitles();
const std::vector<NavControl>& NavControls();

// Navigation window texts.
inline const QString kNoProjectLine = QStringLiteral("当前项目:尚未选择，请选择项目，否则无法运行！");
inline const QString kNoRightNotice = QStringLiteral("系统提示:没有操作权限！");

class NavRunModel {
public:
    // tmrMove: 200 ms, on at creation.
    static constexpr int kMoveIntervalMs = 200;
    // tmrTip: first after 5000 ms; each tip query lengthens the interval by 600000 ms.
    static constexpr int kFirstTipMs = 5000;
    static constexpr int kTipStepMs = 600000;

    int moveCount() const { return moveCount_; }
    // One tick of tmrMove: true when the project selection is to be opened (the old count was 7
    // and no project is chosen). The count runs 0..29, then -31.
    bool moveTick(bool hasProject);

    bool moveTimerOn() const { return moveOn_; }
    // The current-project line toggles the prompt timer.
    void toggleMoveTimer() { moveOn_ = !moveOn_; }

    int tipInterval() const { return tipInterval_; }
    // After a tip query: the tip line from the rows (sName + sMemo + CR LF each), the interval
    // lengthened.
    QString takeTips(const std::vector<std::pair<QString, QString>>& rows);
    // A project change: interval back to 5000 ms.
    void resetTips() { tipInterval_ = kFirstTipMs; }

    // The text of the button "目录" for a mode: "经典" while the tree shows, else "目录".
    static QString classicButtonText(bool treeMode);

private:
    int moveCount_ = 0;
    bool moveOn_ = true;
    int tipInterval_ = kFirstTipMs;
};

// The tip query for a company and project.
QString TipQuery(const QString& comId, const QString& projId);

// A picture of our own for a navigation button (when pic/<name>.png is absent): a rounded tile in
// the page's colour with a simple symbol and the caption's first character.
QImage NavButtonPicture(const QString& caption, int page, int size = 64);
// The banner at the top of the window (when qylogo/logotop.JPG and pic/logoTopbg.JPG are absent).
QImage NavBannerPicture(int width, int height);

// What the window needs of the program; every hook is optional.
struct NavRunHooks {
    // Session: a project is chosen (ProjID and ProjName not empty), the company and project ids.
    std::function<bool()> hasProject;
    std::function<QString()> comId;
    std::function<QString()> projId;
    std::function<bool()> installMode;
    // Runs the tip query and gives (sName, sMemo) per row; raises on failure.
    std::function<std::vector<std::pair<QString, QString>>(const QString& sql)> loadTips;
    // The logo pictures: web page kind 0.
    std::function<void()> openWebSite;
    // The message reminder window was opened: the session's MainCaption takes this caption.
    std::function<void(const QString&)> setMainCaption;
};

class TfrmNavRun : public QWidget {
    Q_OBJECT
public:
    TfrmNavRun(TFrmClientMain* main, TDMC_Operation* op, QWidget* parent = nullptr);
    ~TfrmNavRun() override;

    NavRunModel& model() { return model_; }
    void setHooks(NavRunHooks hooks) { hooks_ = std::move(hooks); }

    int page() const;
    void setPage(int page);

    // Runs an action: the window disabled meanwhile; an action without the right warns.
    void RunAction(const QString& action);
    // Clicks the entries directly below a main-menu entry whose caption is `caption`.
    void ClickMenuEntry(const QString& caption, MenuEntry* menuEntry);
    // A control of the pages, as the user clicks it.
    void activate(const NavControl& control);
    // The project prompt (picture imgC and the prompt timer).
    void openProjectSelect();
    // "目录": tool bar or tree in the main window; its caption and [dismode] tree follow.
    void toggleClassic();
    // "消息": the message reminder window.
    void showReminder();
    // Timer ticks.
    void moveTimerTick();
    void tipTimerTick();

    // Labels written from outside (the session record on company and project changes).
    QLabel* companyLabel() const { return label1_; }  // Label1, hidden
    QLabel* projectLabel() const { return label4_; }  // Label4
    QLabel* projectLine() const { return lbl1_; }     // lbl1, the current-project line
    QLabel* tipLine() const { return lblTip_; }       // lblTip
    QWidget* menuPanel() const { return panel2_; }    // Panel2, hidden
    QPushButton* classicButton() const { return btnClasic_; }
    QPushButton* messageButton() const { return btnMsg_; }
    QTimer* moveTimer() const { return tmrMove_; }
    QTimer* tipTimer() const { return tmrTip_; }
    QWidget* centrePanel() const { return panelMain_; }
    // A project change: the tip line emptied and its timer back to 5000 ms.
    void projectChanged();

protected:
    void showEvent(QShowEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    QWidget* buildPage(int page);
    void placeCentrePanel();

    TFrmClientMain* main_;
    TDMC_Operation* op_;
    NavRunModel model_;
    NavRunHooks hooks_;
    QWidget* panelMain_ = nullptr;
    QStackedWidget* pgcNav_ = nullptr;
    QLabel* pageTitle_ = nullptr;
    QLabel* logo_ = nullptr;
    QLabel* label1_ = nullptr;
    QLabel* label4_ = nullptr;
    QLabel* label6_ = nullptr;
    QLabel* lbl1_ = nullptr;
    QLabel* lblTip_ = nullptr;
    QWidget* panel2_ = nullptr;
    QPushButton* btnClasic_ = nullptr;
    QPushButton* btnMsg_ = nullptr;
    QTimer* tmrMove_ = nullptr;
    QTimer* tmrTip_ = nullptr;
};

}  // namespace veltrane::core
