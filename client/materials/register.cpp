// The materials module's window classes and what its windows ask of the client core.
#include "veltrane/materials/register.h"

#include "veltrane/core/mainwindow/actionrows.h"
#include "veltrane/core/helpers/errors.h"
#include "veltrane/core/mainwindow/operation.h"
#include "veltrane/core/mainwindow/windowhelpers.h"
#include "veltrane/framework/ancestors/ancestor_window.h"
#include "veltrane/framework/client/window_factory.h"
#include "veltrane/framework/grid/columnorder.h"
#include "veltrane/framework/grid/dbgrideh.h"
#include "veltrane/framework/import/drsjanc.h"
#include "veltrane/materials/hire_windows.h"
#include "veltrane/materials/materials_windows.h"
#include "veltrane/materials/plan_windows.h"
#include "veltrane/materials/request_lists.h"
#include "veltrane/materials/stock_request.h"
#include "veltrane/materials/stock_windows.h"
#include "veltrane/materials/lift_windows.h"
#include "veltrane/materials/ledger_reports.h"
#include "veltrane/materials/bill_lists.h"
#include "veltrane/os/gbk.h"
#include "veltrane/services/services.h"

namespace veltrane::materials {

// Connects window class names with the functions that build the windows. The action rows further
// down name their windows by the same kind of string, so a class renamed here must be renamed
// there too. Each factory returns a new window and passes the parent on to it.
void RegisterMaterialsWindows() {
    static bool registered = false;  // once: a window class has one registration
    if (registered) return;
    // Set before the work starts, so a call that comes back in here during registration returns at
    // once.
    registered = true;
    // The actions have a flag of their own, so it does no harm if they were already registered by
    // a direct call.
    RegisterMaterialsActions();
    // The first four classes have a window type of their own, which takes the environment
    // directly. The simpler forms further down are built here and put into a general window.
    framework::RegisterWindowClass(
        "TFrmMaterialInfo", [](const framework::AncestorEnvironment& env, QWidget* parent) { return new MaterialInfoWindow(env, parent); });
    // None of the action rows in this module names TFrmResInput, so a search through those rows
    // alone does not show where it is used.
    framework::RegisterWindowClass(
        "TFrmResInput", [](const framework::AncestorEnvironment& env, QWidget* parent) { return new ResInputWindow(env, parent); });
    // MaterialPlanWindow creates its TFrmMaterialPlan itself, since it also has to add the tab bar
    // and the event filter. The row actMaterialPlan opens this class in install mode only.
    framework::RegisterWindowClass(
        "TFrmMaterialPlan", [](const framework::AncestorEnvironment& env, QWidget* parent) { return new MaterialPlanWindow(env, parent); });
    // Opened by the row ActionCLZBAZ as a modal window.
    framework::RegisterWindowClass("TFrmMaterialTotal", [](const framework::AncestorEnvironment& env, QWidget* parent) {
        return new MaterialTotalWindow(env, parent);
    });
    // One class serves four hidden plan rows: Actijihjg, Acthtcljh, Actfhtcljh and Actifcjh. They
    // share the same MT and DT values and differ in TT, CF and SQ. In each of them the category in
    // the SQ condition is the same text as the TT value, so the two have to be changed together.
    framework::RegisterWindowClass("TFrmStockRequestEx", [](const framework::AncestorEnvironment& env, QWidget* parent) -> QWidget* {
        // The window receives the form through a unique_ptr and so owns it. The form lives no
        // longer than the window lets it.
        return new framework::SheetFormWindow(std::make_unique<TFrmStockRequestEx>(env), parent);
    });
    // Opened by actStockRequest and, outside install mode, by actMaterialPlan. The request lists
    // run actStockRequest to get here, with the request's key left in the session's
    // MaterialRequestID.
    framework::RegisterWindowClass("TFrmStockRequest", [](const framework::AncestorEnvironment& env, QWidget* parent) -> QWidget* {
        return new framework::SheetFormWindow(std::make_unique<TFrmStockRequest>(env), parent);
    });
    // The list form has no window class of its own, so what concerns the grid widget is done here,
    // after the window has been built. Actjhlb opens it in install mode and opens
    // TFrmStockRequestList otherwise.
    framework::RegisterWindowClass("TFrmPlanList", [](const framework::AncestorEnvironment& env, QWidget* parent) -> QWidget* {
        // Kept as an AncestorWindow pointer rather than returned at once, because the grid has to
        // be looked up in the finished window.
        auto* w = new framework::AncestorWindow(std::make_unique<TFrmPlanList>(env), parent);
        QStringList order;
        // Takes only the field names, in the order of the table: xh first, then PlanID, JDID and
        // so on. TFrmPlanList::FormCreate passes the same table on for the titles, so moving or
        // adding a row there changes both the order and the headings.
        for (const auto& column : TFrmPlanList::ListColumns()) order << column.first;
        // The grid is found by its object name DBGEHMaster. The cast gives null when the widget of
        // that name is missing or of another type, so the name and the grid type must stay in step
        // with the window.
        framework::KeepGridColumnOrder(qobject_cast<framework::TDBGridEhEx*>(w->Widget(QStringLiteral("DBGEHMaster"))), order);
        return w;
    });
    // Opened by actStockRequestList and, outside install mode, by Actjhlb. Its columns get their
    // titles in the form itself, and no column order is set here.
    framework::RegisterWindowClass("TFrmStockRequestList", [](const framework::AncestorEnvironment& env, QWidget* parent) -> QWidget* {
        return new framework::AncestorWindow(std::make_unique<TFrmStockRequestList>(env), parent);
    });
    // This report shows its rows in a sheet, so it goes into a SheetFormWindow, while the two
    // lists before it use the AncestorWindow with its grid. The row actcljhmx opens it as a child
    // window.
    framework::RegisterWindowClass("TFrmQryMaterialDetail", [](const framework::AncestorEnvironment& env, QWidget* parent) -> QWidget* {
        return new framework::SheetFormWindow(std::make_unique<TFrmQryMaterialDetail>(env), parent);
    });
    // The remaining groups register their own classes. They are reached only on the first call,
    // because the flag at the top covers them as well. A new group of windows has to be added to
    // these calls.
    RegisterStockWindows();
    RegisterLiftWindows();
    RegisterHireWindows();
    RegisterLedgerWindows();
    RegisterBillListWindows();
}

// The module's rows of the action list, once: the windows they open are the module's.
void RegisterMaterialsActions() {
    // Separate from the flag in RegisterMaterialsWindows, since this function can also be called
    // by itself. Without it a second call would hand the whole table to RegisterActions again.
    static bool registered = false;
    if (registered) return;
    registered = true;
    using namespace core::actionrows;
    using core::BranchWhen;
    // A row with two branches chooses by mode. actMaterialPlan opens TFrmMaterialPlan as a child
    // in install mode, and otherwise TFrmStockRequest as a modal window. The two conditions are
    // opposites, so one branch fits in either mode. Several rows share one window and differ only
    // in the values handed over: actMaterialIn and actlxcg both open TFrmStockInInfo with the same
    // CF, but with TT 大宗 and 零星. Changing such a window therefore affects all of its rows.
    core::RegisterActions(Rows({
        A("actStoreRoomInfo", "Base", "库房信息").branch(B().run({TT("99")}).modal("TFrmStoreRoomInfo").endProgress()),
        A("actXMBGZ", "Base", "每月工资报送")
            .branch(B().run({CF("RG项目工资表.cll"), TT("1"), MT("Base0061")}).modal("TFrmRepStoreDetail")),
        A("FacilityManagerFacilityInfo", "JXMgr", "机械工具登记")
            .hint("进场设备")
            .tag(130)
            .branch(B().run({TT("99")}).session({CK("机械"), TC("3")}).modal("TfrmFacilityInfo").clearTheTypeAfterClose()),
        A("FacilityManagerProjFacilityTotal", "JXMgr", "机设租赁台帐")
            .tag(130)
            .branch(B().child("TFrmRepFacilityTenancyDetail").endProgress()),
        A("actFacilityTenancy", "JXMgr", "机械临设租赁")
            .tag(130)
            .branch(B().run({CF("JX设备租赁单.cll"), TT("0")}).session({CK("机械"), TC("3")}).modal("TFrmFacilityTenancy").endProgress()),
        A("actFacilityReturnTenancy", "JXMgr", "机械临设还租")
            .branch(
                B().run({CF("JX设备还租单.cll"), TT("1")}).session({CK("机械"), TC("3")}).modal("TFrmFacilityReturnTenancy").endProgress()),
        A("actFacilityTenancyList", "JXMgr", "租赁单据列表").branch(B().child("TFrmFacilityTenancyList").endProgress()),
        A("actFacilityStock", "JXMgr", "机械临设摊销").branch(B().session({CK("机械"), TC("3")}).modal("TFrmFacilityStock").endProgress()),
        A("actFacilityRepair", "JXMgr", "设备维修").hidden().noHandler(),
        A("Actijxyj", "JXMgr", "机械临设月结")
            .branch(
                B().run({CF("JX设备月结单.cll"), TT("3")}).session({CK("机械"), TC("3")}).modal("TFrmFacilityReturnTenancy").endProgress()),
        A("actJXclfy", "JXMgr", "机械耗料费用")
            .branch(B().run({TT("3")}).session({CK("机械"), TC("2")}).modal("TFrmStockInOut").endProgress()),
        A("actjxzydj", "JXMgr", "机械作业登记").noHandler(),
        A("actJXdjcbfx", "JXMgr", "单机成本分析").branch(B().session({CK("")}).child("TFrmRepFacilitySingle")),
        A("actCostPlanList", "Plan", "进度计划").emptyHandler(),
        A("actPersonPlan", "Plan", "人工计划").emptyHandler(),
        A("actMaterialPlan", "Plan", "材料需用计划")
            .branch(B().when(BranchWhen::InstallMode).child("TFrmMaterialPlan"))
            .branch(B().when(BranchWhen::NotInstallMode)
                        .session({TC("2")})
                        .run({TT("1"), CF("CG采购申请单.cll"), MT("st001"), DT("st0011"), SQ("")})
                        .modal("TFrmStockRequest")
                        .endProgress()),
        A("Actijihjg", "Plan", "甲供材料计划")
            .hidden()
            .branch(B().run({TT("甲供材料"), CF("Cl甲供材料计划.cll"), MT("st001"), DT("Plan002"), SQ(" and cllb = '甲供材料'")})
                        .session({TC("2")})
                        .modal("TFrmStockRequestEx")
                        .endProgress()),
        A("Acthtcljh", "Plan", "合同材料计划")
            .hidden()
            .branch(B().run({TT("合同材料"), CF("Cl合同材料计划A.cll"), MT("st001"), DT("Plan002"), SQ(" and cllb = '合同材料'")})
                        .session({TC("2")})
                        .modal("TFrmStockRequestEx")
                        .endProgress()),
        A("Actfhtcljh", "Plan", "非合同材料计划")
            .hidden()
            .branch(B().run({TT("非合同材料"), CF("Cl非合同材料计划.cll"), MT("st001"), DT("Plan002"), SQ(" and cllb = '非合同材料'")})
                        .session({TC("2")})
                        .modal("TFrmStockRequestEx")
                        .endProgress()),
        A("Actifcjh", "Plan", "非合同辅材计划")
            .hidden()
            .branch(B().run({TT("非合同辅材"), CF("Cl非合同辅材计划.cll"), MT("st001"), DT("Plan002"), SQ(" and cllb = '非合同辅材'")})
                        .session({TC("2")})
                        .modal("TFrmStockRequestEx")
                        .endProgress()),
        A("Actjhlb", "Plan", "需用计划列表")
            .branch(B().when(BranchWhen::InstallMode).session({TC("2")}).child("TFrmPlanList"))
            .branch(B().when(BranchWhen::NotInstallMode).child("TFrmStockRequestList").endProgress()),
        A("ActRepMaterialMonthEx", "Rep", "材料分析报表").hidden().branch(B().child("TFrmRepMaterialMonthEx")),
        A("ActiRepMonthcl", "SGSF", "月材料分析表")
            .branch(B().run({MN, CF("CB材料收方.cll"), TT("0"), V1("Cost001"), V2("cost133")}).child("TFrmRepMonthclb")),
        A("Actyclzb", "SGSF", "月材料总表").branch(B().run({MN, TT("0"), V1("cost133"), V2("Ctl0011")}).child("TFrmRepMonthclbEx")),
        A("ActYCLB", "SGSF", "月材料总表").branch(B().run({MN, TT("1"), V1("Cost233"), V2("Ctl0011")}).child("TFrmRepMonthclbEx")),
        A("ActYCLFX", "SGSF", "月材料分析表")
            .branch(B().run({MN, CF("CB企业定额材料收方.cll"), TT("1"), V1("Cost020"), V2("cost233")}).child("TFrmRepMonthclb")),
        A("actMaterialIn", "Material", "材料入库")
            .branch(B().run({TT("大宗"), CF("CL材料入库单")}).session({CK(""), TC("2")}).modal("TFrmStockInInfo").endProgress()),
        A("actMaterialInfo", "Material", "人材机资源")
            .branch(B().resetFirst().run({TT("99")}).session({TC(""), ClearMaterialCaches()}).modal("TFrmMaterialInfo").endProgress()),
        A("actMaterialList", "Material", "收发单据列表").branch(B().child("TFrmMaterialList").endProgress()),
        A("actMaterialOut", "Material", "材料出库").branch(B().session({CK(""), TC("2")}).modal("TFrmMaterialOut").endProgress()),
        A("actStockInout", "Material", "直进直出").branch(B().session({CK(""), TC("2")}).modal("TFrmStockInOut").endProgress()),
        A("actMaterialMove", "Material", "材料调拨").branch(B().session({CK(""), TC("2")}).modal("TFrmMaterialMove").endProgress()),
        A("actMaterialten", "Material", "周材租赁").branch(B().session({CK("周转材"), TC("4")}).modal("TFrmMaterialTenancy").endProgress()),
        A("actRepMaterialInOutDetail", "Material", "材料收发台帐")
            .branch(B().run({TN("材料收发台帐")}).session({CK(""), TC("2")}).child("TFrmRepMaterialInOutDetail").endProgress()),
        A("actRepMaterialSFC", "Material", "收发存月报").branch(B().session({TC("2")}).child("TFrmRepMaterialSFC").endProgress()),
        A("actMaterialReturnTenancy", "Material", "周材还租")
            .branch(B().run({CF("CL材料还租单.cll"), TT("5")})
                        .session({CK("周转材"), TC("4")})
                        .modal("TFrmMaterialReturnTenancy")
                        .endProgress()),
        A("actStorageDetail", "Material", "材料盘点")
            .branch(B().run({CF("Cl材料盘点.cll"), TT("0"), MT("KC001")}).modal("TFrmRepStoreDetail")),
        A("actRepMaterialMonth", "Material", "材料耗用月报").branch(B().child("TFrmRepMaterialMonth")),
        A("ActiZCYJ", "Material", "周材月结")
            .branch(B().run({CF("CL周材月结单.cll"), TT("6")})
                        .session({CK("周转材"), TC("4")})
                        .modal("TFrmMaterialReturnTenancy")
                        .endProgress()),
        A("Action7", "Material", "材料验收").branch(B().session({TC("2")}).modal("TFrmMaterialCheck")),
        A("ActZZCTX", "Material", "周材摊销").branch(B().session({CK(""), TC("2")}).modal("TFrmMaterialTX").endProgress()),
        A("actcljhmx", "Material", "材料计划明细").branch(B().child("TFrmQryMaterialDetail")),
        A("actMonthYJHZ", "Material", "周材月结统计")
            .branch(B().run({CF("CL周材月结统计单.cll"), TT("6")})
                        .session({CK("周转材"), TC("4")})
                        .child("TFrmMaterialMonthTenancy")
                        .endProgress()),
        A("actRepMaterialSFCEx", "Material", "收发存月报2").branch(B().session({TC("2")}).child("TFrmRepMaterialSFCEx").endProgress()),
        A("actlxcg", "Material", "零星采购")
            .branch(B().run({TT("零星"), CF("CL材料入库单")}).session({CK(""), TC("2")}).modal("TFrmStockInInfo").endProgress()),
        A("act1clsfjesb", "Material", "材料验收结算")
            .branch(B().run({TN("材料验收结算")}).session({CK(""), TC("2")}).child("TFrmRepMaterialInOutDetail").endProgress()),
        A("actStockIn2", "Material", "材料入库")
            .hidden()
            .branch(B().run({TT("大宗"), CF("CL材料入库单2")}).session({CK(""), TC("2")}).modal("TFrmStockInInfo").endProgress()),
        A("ActionCLZBAZ", "Ctl", "材料总表").branch(B().session({TC("2")}).modal("TFrmMaterialTotal")),
        A("actStockRequest", "Stock", "材料需用计划")
            .branch(B().run({TT("1"), CF("CG采购申请单.cll"), MT("st001"), DT("st0011"), SQ("")})
                        .session({TC("")})
                        .modal("TFrmStockRequest")
                        .endProgress()),
        A("actStockRequestList", "Stock", "需用计划列表").hint("采购申请列表").branch(B().child("TFrmStockRequestList").endProgress()),
        A("actARAPPlan", "ARAP", "资金收付计划")
            .branch(B().run({CF("ZJ支付计划.cll"), MT("plan004")}).modal("TFrmARAPPlanEx").endProgress()),
        A("actDTFYZJD", "HTSB", "电梯安装暂结")
            .branch(B().run({CF("FB分包暂结单HT.cll"), TT("1"), MT("oper108"), DT("oper1081")})
                        .session({CK("分包"), TC("1")})
                        .modal("TFrmProjGCFBHT")),
        A("actDTYSJS", "HTSB", "电梯验收结算")
            .branch(B().run({CF("FB分包结算单HT.cll"), TT("5"), MT("oper108"), DT("oper1081")})
                        .session({CK("分包"), TC("1")})
                        .modal("TFrmProjGCFBHT")),
        A("actDTWBJH", "HTSB", "电梯维保计划").branch(B().run({CF("DT电梯维保计划.cll"), MT("plan005")}).modal("TFrmARAPPlan")),
        A("actDTWBtj", "HTSB", "电梯维保统计").branch(B().run({CF("DT电梯维保记录.cll"), MT("plan005")}).modal("TFrmARAPPlanEx")),
        A("actWBHRJX", "HTSB", "维保月度绩效")
            .branch(B().run({MN, CF("HR员工绩效表.cll"), TT("1"), MT("HR001"), SQ(" ")}).session({TC("2")}).modal("TFrmARAPPlanEx")),
        A("actDTWBZY", "HTSB", "电梯维保报告")
            .branch(B().run({CF("WB电梯维保作业.cll"), MT("WB002"), DT("WB0021"), TT("1")})
                        .session({ContractTypeFilter("电梯维保合同"), TC("1")})
                        .modal("TFrmWBInfoSingle")),
        A("actWBJXRW", "HTSB", "电梯急修任务")
            .branch(B().run({CF("WB电梯急修任务.cll"), MT("WB001"), DT("WB0011"), TT("1")})
                        .session({ContractTypeFilter("电梯维保合同"), TC("1")})
                        .modal("TFrmWBInfoSingle")),
        A("actDTYDWB", "HTSB", "电梯维保记录")
            .branch(B().run({CF("WB电梯维保.cll"), MT("WB003"), DT("WB0031"), TT("1")})
                        .session({ContractTypeFilter("电梯维保合同"), TC("1")})
                        .modal("TFrmWBInfoSingle")),
    }));
}

}  // namespace veltrane::materials
