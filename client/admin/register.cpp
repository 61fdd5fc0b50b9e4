// The window classes of the administration module.

#include "veltrane/admin/register.h"

#include "attachments/webbs.h"
#include "attendance/clerkkqgz.h"
#include "attendance/kqdetail_window.h"
#include "attendance/kqstats.h"
#include "companies/syscomname.h"
#include "dictionary/sysbaseinfo.h"
#include "diary/sglog.h"
#include "flows/flowset_window.h"
#include "groups/sysempwr.h"
#include "numbering/sysserial.h"
#include "params/sysparams.h"
#include "projects/projunitinfo.h"
#include "registers/filectl.h"
#include "reminder/selproj_window.h"
#include "rights/qxcx.h"
#include "rights/sysempwrex.h"
#include "staff/clerk.h"
#include "staffdocs/clerkdocs.h"
#include "staffsheet/clerkext.h"
#include "sysobjects/sysobject.h"
#include "teams/teams.h"
#include "users/user_dialogs.h"
#include "wages/lwgz.h"
#include "veltrane/core/mainwindow/actionrows.h"
#include "veltrane/framework/ancestors/ancestor_window.h"
#include "veltrane/framework/client/window_factory.h"
#include "veltrane/framework/picks/cgcomname.h"

namespace veltrane::admin {

namespace {

using framework::AncestorEnvironment;
using framework::NewEnvDialog;
using framework::NewRulesWindow;

// The name is the text by which the action rows further down ask for a window, in modal(...) or
// child(...), so both sides have to spell it alike. The prefix is TFrm in some names and Tfrm in
// others; copy it as it stands when adding or renaming a class.
void add(const char* name, framework::WindowFactory make) { framework::RegisterWindowClass(name, std::move(make)); }

}  // namespace

// Runs its body on the first call and returns at once on later ones. The flag is set before the
// first registration, so a call that comes back here while the body is still running does nothing
// either.
void RegisterAdminWindows() {
    static bool registered = false;  // once: a window class has one registration
    if (registered) return;
    registered = true;
    // The rows can go first because they name their windows as text and need no registered class
    // yet. This call has a guard of its own, so it does no harm if the rows were registered
    // earlier.
    RegisterAdminActions();
    // A window that needs more than its rules, such as an extra tree or a context menu, has its
    // own New...Window function, which is handed over here as the factory.
    add("TfrmProjGroupName", NewProjGroupWindow);
    // Where the rules class and a stock framework window are enough, the template puts the two
    // together: first the window type, then the rules it shows. No function of its own is needed
    // then.
    add("TfrmComGroupName", NewRulesWindow<framework::AncestorWindow, TfrmComGroupName>);
    // Two action rows open this class, 建设项目 with "99" and 单位工程信息 with "98". The value passed by
    // the row tells the two uses apart, so a change to this window shows up behind both menu
    // entries.
    add("TFrmProjUnitInfo", NewProjUnitInfoWindow);
    add("TFrmSysParams", NewSysParamsWindow);
    add("TFrmSysComName", NewSysComNameWindow);
    // the counterparty directory is the framework's pick window, which every module opens
    framework::TfrmCGComName::Register();
    // the staff register in its three variants, and the documents about its persons
    for (ClerkKind kind : {ClerkKind::Company, ClerkKind::Project, ClerkKind::Group})
        add(ClerkVariantOf(kind).className,
            [kind](const AncestorEnvironment& env, QWidget* parent) { return NewClerkWindow(env, kind, parent); });
    // The class names come from the variant table, so searching this function for such a name
    // finds nothing; look in DocVariantOf. The lambda copies kind because the factory runs long
    // after the loop variable is gone, and a reference would dangle.
    for (DocKind kind : {DocKind::Certificates, DocKind::Briefings, DocKind::Violations})
        add(DocVariantOf(kind).className,
            [kind](const AncestorEnvironment& env, QWidget* parent) { return NewClerkDocsWindow(env, kind, parent); });
    // attendance: the daily punches, the punch list and the statistics
    add("TFrmClerkKQinfo", NewClerkKQinfoWindow);
    // Its row, 考勤明细, is hidden in the action list, but the class still has to be registered for
    // whatever opens it by name.
    add("TFrmComClerkKQ", NewComClerkKQWindow);
    add("TFrmComClerkKQTJ", NewRulesWindow<framework::AncestorWindow, TFrmComClerkKQTJ>);
    // This one takes SheetFormWindow as its frame, not AncestorWindow as the statistics above do:
    // its row passes a .cll sheet template, HR考勤表.cll, which a sheet window has to show.
    add("TFrmClerkKQGZ", NewRulesWindow<framework::SheetFormWindow, TFrmClerkKQGZ>);
    // labour wages: the sheet and the detail report
    add("TFrmlwgz", NewRulesWindow<framework::SheetFormWindow, TFrmlwgz>);
    // The sheet and the report are separate classes with separate rows. 劳务工资 opens the sheet as a
    // modal window without further values, while 劳务工资明细 opens this one as a child window with its
    // template and the tables gz001 and gz0011.
    add("TFrmRepgzb", NewRepgzbWindow);
    add("TFrmComClerkExt", NewClerkExtWindow);
    // The dialog form of the template takes a single class: the dialog itself is built from the
    // environment, with no separate rules class named here.
    add("TFrmSelProj", NewEnvDialog<SelProjWindow>);
    add("TFrmFlowSet", NewRulesWindow<FlowSetWindow, TFrmFlowSet>);
    // the browser shows a page and reaches neither the session nor the server
    add("TFrmWebBS", [](const AncestorEnvironment&, QWidget* parent) { return new WebBSWindow(parent); });
    add("TFrmFileList", NewFileListWindow);
    // One class serves seven rows, from 签证索赔 to 施工计划. They differ in the template, title, table,
    // code and SQL addition they pass, so a change made for one register reaches the other six as
    // well.
    add("TFrmFileCtl", NewFileCtlWindow);
    // The variant with the folder tree serves seven rows too, among them 工程资料, 质量管理 and 其它资料.
    // These rows pass a second code, which picks the class of folders shown in the tree.
    add("TFrmadvFileCtl", NewAdvFileCtlWindow);
    add("TFrmSGLog", NewSGLogWindow);
    // users, groups, rights, numbering, password change and connections
    add("TfrmSysUserRole", NewSysUserRoleWindow);
    add("TFrmSysEmpwr", NewSysEmpwrWindow);
    add("TFrmSysRole", NewSysRoleWindow);
    // Differs from the TFrmSysEmpwr entry by the ending Ex alone, yet it is another window: 权限查看
    // opens this one and 系统用户组 the other.
    add("TFrmSysEmpwrEx", NewSysEmpwrExWindow);
    add("TFrmQXCX", NewRulesWindow<framework::SheetFormWindow, TFrmQXCX>);
    add("TfrmSysObject", NewSysObjectWindow);
    add("TFrmSysSerial", NewRulesWindow<framework::AncestorWindow, TFrmSysSerial>);
    add("TFrmSysBaseInfo", NewSysBaseInfoWindow);
    // The password and connection dialogs have no row in the action list below, so their names are
    // used from elsewhere; renaming them here needs a search beyond this module's rows.
    add("TFrmChangePwd", NewEnvDialog<ChangePwdDialog>);
    add("TFrmConntList", NewEnvDialog<ConntListDialog>);
    add("TFrmFlowList", NewFlowListWindow);
}

// The module's rows of the action list, once: the windows they open are the module's.
void RegisterAdminActions() {
    // Separate from the flag in RegisterAdminWindows, so the two functions can be called in either
    // order and repeatedly without adding the rows twice.
    static bool registered = false;
    if (registered) return;
    registered = true;
    using namespace core::actionrows;
    // The codes in the file register rows are stored data as well as settings: TFrmFileCtl writes
    // the code into CostID when a record is posted and filters by it when reading. Changing "005"
    // of 工程进度 would therefore leave its existing records out of the list. The SQL additions end in
    // blanks because QuerySql sets "order by xh" directly behind them; "  and 1=1" without the
    // blanks would give "1=1order by xh".
    core::RegisterActions(Rows({
        A("actFile", "File", "签证索赔")
            .hint("变更签证")
            .branch(B().run({MN, CF("BG对外变更签证单.cll"), TT("签证"), MT("qz001"), V1("001"), SQ("  and CostID like '001%'   ")})
                        .modal("TFrmFileCtl")),
        A("actf2gczl", "File", "工程资料")
            .branch(
                B().run({MN, CF("A01工程资料.cll"), TT("工程资料"), MT("qz001"), V1("999"), V2("678"), SQ("  and CostID like '999%'   ")})
                    .modal("TFrmadvFileCtl")),
        A("actgcjd", "File", "工程进度")
            .branch(B().run({MN, CF("A03工程进度.cll"), TT("工程进度"), MT("qz001"), V1("005"), SQ("  and CostID like '005%'  ")})
                        .modal("TFrmFileCtl")),
        A("actjylr", "File", "竣工结算")
            .branch(B().run({MN, CF("A02经营利润.cll"), TT("经营利润"), MT("qz001"), V1("008"), SQ("  and CostID like '008%'   ")})
                        .modal("TFrmFileCtl")),
        A("acttbyl", "File", "投标情况")
            .branch(B().run({MN, CF("A08投标情况.cll"), TT("投标情况"), MT("qz001"), V1("777"), SQ("  and CostID like '777%'   ")})
                        .modal("TFrmFileCtl")),
        A("actjhzb", "File", "资金计划总表")
            .branch(B().run({MN, CF("A02资金计划总表.cll"), TT("资金计划总表"), MT("jh001"), V1("1003"), SQ("  and 1=1   ")})
                        .modal("TFrmFileCtl")),
        A("actczbb", "File", "产值报表")
            .branch(B().run({MN, CF("A06产值报表.cll"), TT("产值报表"), MT("qz001"), V1("A06"), SQ("  and CostID like 'A06%'  ")})
                        .modal("TFrmFileCtl")),
        A("act_jdgl", "File", "进度管理")
            .branch(B().run({MN, CF("A01工程资料jd.cll"), TT("进度资料"), MT("qz001"), V1("801"), V2("801"), SQ("  ")})
                        .modal("TFrmadvFileCtl")),
        A("act_zlgl", "File", "质量管理")
            .branch(B().run({MN, CF("A01工程资料zl.cll"), TT("质量资料"), MT("qz001"), V1("803"), V2("803"), SQ("  ")})
                        .modal("TFrmadvFileCtl")),
        A("act_aqgl", "File", "安全管理")
            .branch(B().run({MN, CF("A01工程资料aq.cll"), TT("安全资料"), MT("qz001"), V1("805"), V2("805"), SQ("  ")})
                        .modal("TFrmadvFileCtl")),
        A("act_jsgl", "File", "技术管理")
            .branch(B().run({MN, CF("A01工程资料js.cll"), TT("技术资料"), MT("qz001"), V1("807"), V2("807"), SQ("     ")})
                        .modal("TFrmadvFileCtl")),
        A("actaqjd", "File", "安全交底").branch(B().run({TT("")}).modal("TFrmClerkAQPXJD")),
        A("actwzjl", "File", "违章记录").branch(B().run({TT("")}).modal("TFrmClerkWZinfo")),
        A("actKQinfo", "File", "日常考勤").branch(B().run({TT("")}).modal("TFrmClerkKQinfo")),
        A("ACreatefrmSysempwr", "Sys", "系统用户组").hint("用户组授权").tag(300).branch(B().run({TT("99")}).modal("TFrmSysEmpwr")),
        A("ACreatefrmsysobject", "Sys", "系统对象").tag(300).branch(B().child("TfrmSysObject")),
        A("ACreateFrmSysUser", "Sys", "系统用户").tag(300).branch(B().run({TT("99")}).modal("TfrmSysUserRole")),
        A("ACreateFrmQryEmpower", "Sys", "用户权限查询").tag(300).image(58).noHandler(),
        A("actSysParams", "Sys", "系统参数").hint("系统参数设置").branch(B().modal("TFrmSysParams").endProgress()),
        A("actSysEmpowerEx", "Sys", "权限查看").hint("用户权限查看").tag(300).branch(B().run({TT("99")}).modal("TFrmSysEmpwrEx")),
        A("actQXCX", "Sys", "权限查询").branch(B().child("TFrmQXCX")),
        A("actzbqdjj", "Sys", "中标清单计价").noHandler(),
        A("acttsqdjj", "Sys", "图算清单计价").noHandler(),
        A("actygybdw", "Sys", "验工月报对外").noHandler(),
        A("actygybdn", "Sys", "验工月报对内").noHandler(),
        A("ACreateFormfrmComClerkInfo", "Base", "项目员工")
            .hint("项目员工信息")
            .branch(B().run({TT("99")}).modal("TfrmComClerkInfo").endProgress()),
        A("ACreateFormProjGroupID", "Base", "项目班组信息")
            .hint("项目班组")
            .tag(110)
            .branch(B().run({TT("99")}).modal("TfrmProjGroupName").endProgress()),
        A("ACreateFormCGComName", "Base", "往来单位信息")
            .hint("往来单位")
            .tag(333)
            .branch(B().run({TT("99")}).modal("TfrmCGComName").endProgress()),
        A("actSysBaseInfo", "Base", "数据字典").hint("基础信息录入维护").branch(B().modal("TFrmSysBaseInfo")),
        A("actProjUnitInfo", "Base", "建设项目").branch(B().run({TT("99")}).modal("TFrmProjUnitInfo").endProgress()),
        A("actComClerk", "Base", "公司职员").branch(B().run({TT("99")}).modal("TfrmComClerk").endProgress()),
        A("actComRation", "Base", "企业定额").disabled().noHandler(),
        A("ActTSDEL", "Base", "图算单价分析").emptyHandler(),
        A("ActSubProjJYB", "Base", "清单定额校验").emptyHandler(),
        A("Actitsdejyb", "Base", "图算定额校验").noHandler(),
        A("Actzbtsdb", "Base", "中标图算对比").emptyHandler(),
        A("actDWGCXX", "Base", "单位工程信息").branch(B().run({TT("98")}).modal("TFrmProjUnitInfo").endProgress()),
        A("actFlowSet", "Base", "流程设置").branch(B().child("TfrmSysObject")),
        A("actxmkq", "Base", "考勤月报")
            .branch(B().run({MN, CF("HR考勤表.cll"), MT("base0066"), TT("6"), SQ(" ")}).session({TC("2")}).modal("TFrmClerkKQGZ")),
        A("actGroupClerk", "Base", "班组劳务工人").branch(B().run({TT("99")}).modal("TfrmComClerkGroup").endProgress()),
        A("actKQ", "Base", "考勤明细").hidden().branch(B().child("TFrmComClerkKQ").endProgress()),
        A("actKQTJ", "Base", "考勤统计").branch(B().child("TFrmComClerkKQTJ").endProgress()),
        A("actlwgz", "Base", "劳务工资").branch(B().modal("TFrmlwgz").endProgress()),
        A("actlwgzdetail", "Base", "劳务工资明细")
            .branch(B().run({MN, CF("hr劳务工资明细.cll"), MT("gz001"), DT("gz0011"), SQ("")}).child("TFrmRepgzb")),
        A("actsgjh", "Base", "施工计划")
            .branch(B().run({MN, CF("jh施工计划.cll"), TT("签证"), MT("qz001"), V1("sgjh"), SQ("  and CostID = 'sgjh'   ")})
                        .modal("TFrmFileCtl")),
        A("actGsZY", "HTSB", "员工报表")
            .hidden()
            .branch(B().run({MN, CF("HR公司员工表.cll"), MT("base006"), SQ(" ")}).session({TC("2")}).modal("TFrmComClerkExt")),
        A("ActSGLog", "Log", "施工日志").branch(B().modal("TFrmSGLog")),
        A("actzlnr", "Zlgl", "工程资料")
            .branch(
                B().run({MN, CF("A01工程资料.cll"), TT("结算资料"), MT("qz001"), V1("779"), V2("779"), SQ("  and CostID like '779%'   ")})
                    .modal("TFrmadvFileCtl")),
        A("actzlnr2", "Zlgl", "其它资料")
            .branch(
                B().run({MN, CF("A01工程资料.cll"), TT("风险资料"), MT("qz001"), V1("879"), V2("879"), SQ("  and CostID like '879%'   ")})
                    .modal("TFrmadvFileCtl")),

    }));
}

}  // namespace veltrane::admin
