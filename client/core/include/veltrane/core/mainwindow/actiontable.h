#pragma once
// The client's action list as data: one row per menu action (322 rows in 24 categories in the
// whole program), with what its handler writes into the run descriptor and the session record and
// which window it opens, and how. Core keeps its own rows; each module registers its rows from its
// register.cpp (actionrows.h). `TDMC_Operation` (operation.h) executes the rows; menus, tool bars
// and the navigation window point at the rows by name.

#include <QString>

#include <functional>
#include <vector>

namespace veltrane::core {

// The run descriptor fields an action writes.
enum class RunField {
    TheType,          // TT
    CellFileName,     // CF
    MasterTableName,  // MT
    DetailTableName,  // DT
    SqlVar,           // SQ
    Val1,             // V1
    Val2,             // V2
    Val3,             // V3
    ModuleName,       // MN
    CaptionName,
    TitleName,  // TN
    MachID,     // the document a window opened from another window is to show
};
QString RunFieldName(RunField field);  // "TheType", "CellFileName", ...

// The session record fields an action writes.
enum class SessionField {
    CostKind,  // CK
    TypeCode,  // TC, always through the session's type-code setter
    ACType,
    ContractTypeFilter,
    MaterialCaches,  // empties the cached material list and material directory
};
QString SessionFieldName(SessionField field);

// One write into the run descriptor. `fromCaption`: the value is the caption of the action that
// runs the handler (MN).
struct RunSet {
    RunField field;
    QString value;
    bool fromCaption = false;
    bool operator==(const RunSet&) const = default;
};

struct SessionSet {
    SessionField field;
    QString value;
    bool operator==(const SessionSet&) const = default;
};

// How a handler opens its window.
enum class OpenMode {
    None,         // opens nothing
    Modal,        // ShowModalForm: created, shown modally and freed
    Child,        // OpenChildForm: a tab of the main window, reused when open
    PlainTabbed,  // created under the modal lock and shown as an ordinary window with some of its
                  // list tabs hidden (the installation branch of "限价辅材指标")
};

// When a handler selects a tab of the opened window's tab bar TBCList.
enum class TabWhen { Never, Always, IfAlreadyOpen };

// Which branch of a mode-dependent handler applies. A = installation mode or the parameter
// chkSubProj on.
enum class BranchWhen { Always, InstallMode, NotInstallMode, AzOrSubProj, NotAzOrSubProj };

// What a handler does in one mode: its writes in order, then the window.
struct HandlerBranch {
    BranchWhen when = BranchWhen::Always;
    bool resetFirst = false;  // renews the run descriptor once more before writing
    std::vector<RunSet> run;
    std::vector<SessionSet> session;
    OpenMode open = OpenMode::None;
    QString windowClass;
    bool endProgress = false;  // takes back the progress count the window's loading left (+E)
    TabWhen tabWhen = TabWhen::Never;
    int tab = -1;
    std::vector<int> hiddenTabs;     // PlainTabbed: tabs of TBCList hidden before showing
    QString clickButton;             // a button of the opened window clicked after opening
    bool reopen = false;             // Child: an open window of the class is closed first and opened afresh
    bool clearTheTypeAfter = false;  // TheType emptied once the modal window has closed
};

// Handlers whose work is more than writes and one window.
enum class OwnLogic {
    None,
    ChangePassword,   // "修改密码": main window disabled around the password window
    ProjectSelect,    // "项目信息": the project selection window, created once and kept
    SwitchUserAsk,    // "切换用户": asks, then switches the user
    DataTransfer,     // "上传数据": the project data transfer window
    ClearTempFiles,   // "清空暂存": deletes the "tempFile" folder
    FaceAttendance,   // "人脸考勤": starts the attendance program
    Directory,        // the directory window on one directory class
    TemplateControl,  // "表单控制": the template control window for high-level users
    // main-tool actions
    Quit,           // "退出系统": closes the main window
    SelfDisabling,  // disables the action while its window shows modally
    UpdateControl,  // "升级控制": the update control window for high-level users
};

enum class HandlerKind {
    None,   // the action has no handler: executing it does only the list-wide step
    Empty,  // a handler that does nothing
    Table,  // writes and a window, as its branches say
    Own,    // own logic (OwnLogic)
};

struct ActionDef {
    QString name;      // "actMaterialIn"
    QString category;  // "Material"
    QString caption;   // "材料入库"
    QString hint;      // empty when the action has none that differs from the caption
    int tag = 0;
    int imageIndex = -1;
    bool visible = true;
    bool enabled = true;
    HandlerKind kind = HandlerKind::None;
    // The handler's name: name + "Execute", or the shared handler another action owns.
    QString handler;
    std::vector<HandlerBranch> branches;  // Table
    OwnLogic own = OwnLogic::None;        // Own
    QString dirClass;                     // Directory: the directory class code
    QString dirType;                      // Directory: the TheType it sets
};

// Every action registered so far (core's and those of the parts registered), category by
// category in the order of the list. A part registering rows later renews the list; the rows
// themselves stay where they are.
using ActionList = std::vector<std::reference_wrapper<const ActionDef>>;
const ActionList& ActionTable();
// Counts the registrations: a holder of states made from the list makes those of new rows when it changes.
int ActionListGeneration();
// The row of an action by name (exact), nullptr when none.
const ActionDef* FindActionDef(const QString& name);
// The rows a handler is defined by: the action whose own handler it is, or the handler bound to
// no action ("actManWorkPayExecute"). nullptr for an unknown name.
const ActionDef* FindHandlerDef(const QString& handler);
// The handler that no action is bound to, used by the document router for labour documents of
// operation type 0.
const ActionDef& ManWorkPayHandler();

// The main-tool actions of the connection module (category "(MainTool)"); menus name them with
// the prefix "DM.". Before one runs, only the run descriptor's CaptionName takes its caption.
const std::vector<ActionDef>& MainToolActionTable();

// The categories in the order of the list, with their number of actions.
struct CategoryCount {
    QString category;
    int count;
};
std::vector<CategoryCount> ActionCategories();

// The branch of a handler for the session's mode; nullptr when none applies.
const HandlerBranch* SelectBranch(const ActionDef& def, bool installMode, bool chkSubProj);

}  // namespace veltrane::core
