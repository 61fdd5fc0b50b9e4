#include "veltrane/core/mainwindow/labourbills.h"

namespace veltrane::core {

namespace {

struct LabourBillRow {
    int operType;
    const char* action;
    const char* installAction;  // nullptr: the same action for installation-type companies
};

// Each type is stored by the action's own handler with that type and in that action's table
// (types 0, 2 and 5 in oper001, the others in oper009), so the action that wrote a bill opens it.
constexpr LabourBillRow kLabourBills[] = {
    {0, "actManWorkPay", nullptr},      // 人工方单 (oper001)
    {1, "ActQBSF", "actManWorkPayEx"},  // 清包收方 / 班组工程收方
    {2, "ActRGFD", nullptr},            // 人工费暂结单 (oper001)
    {5, "ActGCJSD", nullptr},           // 人工费补结单
    {6, "Actirgfzjd", nullptr},         // 人工费暂结单 (oper009)
    {7, "Actifcfzjd", nullptr},         // 辅材费暂结单
    {8, "Actijxfzjd", nullptr},         // 机械费暂结单
    {9, "ActZZCZJ", nullptr},           // 周材费暂结单
};

}  // namespace

QString LabourBillAction(int operType, bool installMode) {
    for (const LabourBillRow& row : kLabourBills)
        if (row.operType == operType) return QString::fromLatin1(installMode && row.installAction ? row.installAction : row.action);
    return {};
}

}  // namespace veltrane::core
