// The action list of the client as data. Each row is one action: its name, category and caption,
// and what its handler does (the writes into the run descriptor and the session record in their
// order, and the window it opens). Core's own rows are here; each module registers its rows from
// its register.cpp (actionrows.h), and the list puts every row in its category's place.
#include "veltrane/core/mainwindow/actiontable.h"

#include "veltrane/core/mainwindow/actionrows.h"

#include <QHash>

#include <deque>
#include <stdexcept>
#include <utility>

namespace veltrane::core {
namespace {

using namespace actionrows;

// The categories in the order of the list.
const char* const kCategoryOrder[] = {"File",  "RGGL", "FBMgr", "Sys",   "Base",     "Product",  "CostAna", "JXMgr",
                                      "Plan",  "Rep",  "SGSF",  "Other", "Contract", "Material", "Ctl",     "Stock",
                                      "ZJmgr", "ARAP", "HTSB",  "Qdde",  "BGQZ",     "Log",      "JDPlan",  "Zlgl"};

// Core's own actions: the directories, the password change, the temporary files, the attendance
// program, the project selection, the user switch, the update and the template control.
std::vector<ActionDef> BuildCoreRows() {
    // The registry's constructor takes these rows without the duplicate check of RegisterActions,
    // so the names must differ among themselves. The order within a category is the order in the
    // finished list.
    return Rows({
        A("act_aqDir", "File", "安全目录").directory("805", "99"),
        A("act_zlDir", "File", "质量目录").directory("803", "99"),
        A("act_jddir", "File", "进度目录").directory("801", "99"),
        A("actzlml", "File", "资料目录").directory("678", "99"),
        A("act_jsDir", "File", "技术目录").directory("807", "99"),
        A("SysEmpowerChangePwd", "Sys", "修改密码").tag(160).image(10).own(OwnLogic::ChangePassword),
        A("actQCTemp", "Sys", "清空暂存").own(OwnLogic::ClearTempFiles),
        A("actFace", "Base", "人脸考勤").own(OwnLogic::FaceAttendance),
        A("actGZLB", "Base", "工种类别").directory("777", "777"),
        A("OtherProjBaseInfo", "Other", "项目信息").own(OwnLogic::ProjectSelect),
        A("OtherLoginOut", "Other", "切换用户").own(OwnLogic::SwitchUserAsk),
        A("actOtherUpdate", "Other", "上传数据").own(OwnLogic::DataTransfer),
        A("actUpCell", "Other", "表单控制").own(OwnLogic::TemplateControl),
        A("actzlml1", "Zlgl", "资料目录").directory("779", "99"),
        A("actzlml2", "Zlgl", "资料目录").directory("879", "99"),
    });
}

// This definition stays outside the registry and is reached through ManWorkPayHandler and
// FindHandlerDef. Its handler name is set by hand, because FindHandlerDef compares the full name.
ActionDef BuildManWorkPayHandler() {
    ActionDef d = A("actManWorkPay", "RGGL", "劳务费用单")
                      .branch(B().session({CK(""), TC("1")})
                                  .run({TT("0"), CF("人工方单表.cll"), MT("oper001"), DT("oper0011")})
                                  .modal("TFrmProjPayMentInfoEx")
                                  .endProgress())
                      .take();
    d.handler = QStringLiteral("actManWorkPayExecute");
    return d;
}

// These rows form a table of their own and never enter the registry: FindActionDef and ActionTable
// do not see them, and callers go through MainToolActionTable. Row order here is table order.
std::vector<ActionDef> BuildMainToolTable() {
    auto tool = [](const char* name, const char* caption) { return A(name, "(MainTool)", caption); };
    A all[] = {
        tool("Ac_Quit", "退出系统").own(OwnLogic::Quit),
        tool("actRep", "合同实施报告").own(OwnLogic::SelfDisabling).branch(B().modal("TFrmReportInfo")),
        tool("actpay", "合同收付款").own(OwnLogic::SelfDisabling).branch(B().modal("TFrmPayInfo")),
        tool("actSelC", "工程合同列表").branch(B().child("TFrmContractInfoList")),
        tool("actComInfo", "组织机构").branch(B().run({TT("99")}).modal("TFrmSysComName")),
        tool("actConList", "查看连接").branch(B().modal("TFrmConntList")),
        tool("actSerial", "系统编号").branch(B().modal("TFrmSysSerial")),
        tool("actAbout", "关于").branch(B().modal("TFrmAboutX")),
        tool("actUpdateEx", "升级控制").own(OwnLogic::UpdateControl).branch(B().modal("TFrmUpdateEx")),
        tool("actContractInfo", "服务合同信息").hidden().emptyHandler(),
        tool("actstamps", "合同进度审核").emptyHandler(),
        tool("actChildCont", "子合同").emptyHandler(),
        tool("actHTTJCX", "合同统计报表").emptyHandler(),
        tool("actComInfoEx", "组织机构").hidden().noHandler(),
        tool("actMXTZ", "明细台帐").noHandler(),
        tool("actEquipmentCheck", "设备校检").noHandler(),
        tool("actsrfx", "收入分析").noHandler(),
        tool("actsrtb", "收入图表").noHandler(),
    };
    std::vector<ActionDef> rows;
    for (A& a : all) rows.push_back(a.take());
    return rows;
}

}  // namespace

const std::vector<ActionDef>& MainToolActionTable() {
    static const std::vector<ActionDef> table = BuildMainToolTable();
    return table;
}

// The switch has no default label, so the compiler can point out an enumerator added without a
// name. A value outside the enumeration gives an empty string.
QString RunFieldName(RunField field) {
    switch (field) {
        case RunField::TheType:
            return QStringLiteral("TheType");
        case RunField::CellFileName:
            return QStringLiteral("CellFileName");
        case RunField::MasterTableName:
            return QStringLiteral("MasterTableName");
        case RunField::DetailTableName:
            return QStringLiteral("DetailTableName");
        case RunField::SqlVar:
            return QStringLiteral("SqlVar");
        case RunField::Val1:
            return QStringLiteral("Val1");
        case RunField::Val2:
            return QStringLiteral("Val2");
        case RunField::Val3:
            return QStringLiteral("Val3");
        case RunField::ModuleName:
            return QStringLiteral("ModuleName");
        case RunField::CaptionName:
            return QStringLiteral("CaptionName");
        case RunField::TitleName:
            return QStringLiteral("TitleName");
        case RunField::MachID:
            return QStringLiteral("MachID");
    }
    return {};
}

QString SessionFieldName(SessionField field) {
    switch (field) {
        case SessionField::CostKind:
            return QStringLiteral("CostKind");
        case SessionField::TypeCode:
            return QStringLiteral("TypeCode");
        case SessionField::ACType:
            return QStringLiteral("ACType");
        case SessionField::ContractTypeFilter:
            return QStringLiteral("ContractTypeFilter");
        case SessionField::MaterialCaches:
            return QStringLiteral("MaterialCaches");
    }
    return {};
}

namespace {

// Every row of the list: core's, then each part's as it registers them. A deque keeps each row
// where it is, so the rows a caller holds stay valid when later parts register theirs.
struct ActionRegistry {
    std::deque<ActionDef> rows;
    // Points into the deque above. Adding at the end of a deque does not move its elements, but
    // erasing or reordering rows would leave these pointers dangling.
    QHash<QString, const ActionDef*> byName;
    // Counts the registered batches, so that ActionTable can tell when its ordered list is out of
    // date.
    int generation = 0;
    ActionRegistry() {
        for (ActionDef& d : BuildCoreRows()) {
            rows.push_back(std::move(d));
            // The key is read from the stored row, because d has just been moved from and its name
            // can no longer be relied on.
            byName.insert(rows.back().name, &rows.back());
        }
    }
};

ActionRegistry& registry() {
    static ActionRegistry r;
    return r;
}

}  // namespace

// Works in two passes. All names are checked first, against the registry and against the batch
// itself, and only then are rows added, so a duplicate raises logic_error and leaves the registry
// as it was.
void RegisterActions(std::vector<ActionDef> rows) {
    ActionRegistry& r = registry();
    // Holds pointers into the incoming batch. They are good for the checking pass only, since the
    // second pass moves the rows away.
    QHash<QString, const ActionDef*> seen;
    for (const ActionDef& d : rows) {
        const ActionDef* first = r.byName.value(d.name, seen.value(d.name, nullptr));
        if (first)
            throw std::logic_error("action '" + d.name.toStdString() + "' is registered twice (first as '" + first->caption.toStdString() +
                                   "'): an action has one owner");
        seen.insert(d.name, &d);
    }
    for (ActionDef& d : rows) {
        r.rows.push_back(std::move(d));
        r.byName.insert(r.rows.back().name, &r.rows.back());
    }
    // One step per batch, after its rows are in; the next ActionTable call then rebuilds the list.
    ++r.generation;
}

// A caller that keeps positions in the list can compare this number to learn that rows were
// registered since, as new rows may shift the later ones.
int ActionListGeneration() { return registry().generation; }

// Builds the ordered list on first use and again after each registration. Rows are grouped by
// category in the order of kCategoryOrder and keep their registration order inside a group, so a
// "Sys" row registered by a module comes after core's two "Sys" rows and before the "Base" rows.
// The returned reference is to one shared list that is refilled in place.
const ActionList& ActionTable() {
    static ActionList list;
    // Starts at -1 while the registry starts at 0, so the first call always builds the list.
    static int generation = -1;
    ActionRegistry& r = registry();
    if (generation != r.generation) {
        generation = r.generation;
        list.clear();
        std::vector<bool> placed(r.rows.size(), false);
        for (const char* category : kCategoryOrder)
            for (size_t i = 0; i < r.rows.size(); ++i)
                if (!placed[i] && r.rows[i].category == QLatin1String(category)) {
                    list.emplace_back(r.rows[i]);
                    // Marks the row as used, so that the last loop appends just the rows whose
                    // category is not in kCategoryOrder; without it they would be lost or others
                    // doubled.
                    placed[i] = true;
                }
        for (size_t i = 0; i < r.rows.size(); ++i)  // categories of their own, after the list's
            if (!placed[i]) list.emplace_back(r.rows[i]);
    }
    return list;
}

const ActionDef& ManWorkPayHandler() {
    static const ActionDef def = BuildManWorkPayHandler();
    return def;
}

const ActionDef* FindActionDef(const QString& name) { return registry().byName.value(name, nullptr); }

const ActionDef* FindHandlerDef(const QString& handler) {
    // Tested first, because this definition is not in the registry and the lookup by action name
    // below would not find it.
    if (handler == ManWorkPayHandler().handler) return &ManWorkPayHandler();
    if (!handler.endsWith(QLatin1String("Execute"))) return nullptr;
    // "Execute" has seven letters, so "actFaceExecute" leads to the row "actFace". The next line
    // still compares the row's own handler name, so an action whose handler is named differently
    // gives null.
    const ActionDef* d = FindActionDef(handler.chopped(7));
    return d && d->handler == handler ? d : nullptr;
}

// Counts runs of neighbouring rows with the same category, which relies on the grouping done by
// ActionTable. With core's rows alone the result is File 5, Sys 2, Base 2, Other 4, Zlgl 2.
std::vector<CategoryCount> ActionCategories() {
    std::vector<CategoryCount> out;
    for (const ActionDef& d : ActionTable()) {
        if (out.empty() || out.back().category != d.category) out.push_back({d.category, 0});
        ++out.back().count;
    }
    return out;
}

// The first branch whose condition holds wins, so branch order matters: one marked Always hides
// those after it. With installMode false and chkSubProj true, NotInstallMode and AzOrSubProj
// match, while InstallMode and NotAzOrSubProj do not. Null means that no branch applies.
const HandlerBranch* SelectBranch(const ActionDef& def, bool installMode, bool chkSubProj) {
    const bool a = installMode || chkSubProj;
    for (const HandlerBranch& b : def.branches) {
        switch (b.when) {
            case BranchWhen::Always:
                return &b;
            case BranchWhen::InstallMode:
                if (installMode) return &b;
                break;
            case BranchWhen::NotInstallMode:
                if (!installMode) return &b;
                break;
            case BranchWhen::AzOrSubProj:
                if (a) return &b;
                break;
            case BranchWhen::NotAzOrSubProj:
                if (!a) return &b;
                break;
        }
    }
    return nullptr;
}

}  // namespace veltrane::core
