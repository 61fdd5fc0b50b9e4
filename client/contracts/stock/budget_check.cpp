/*
 * Decides whether one purchase contract line keeps to the project's controlled materials, and
 * loads those materials. BudgetControls turns the context's pick data into plain rows;
 * BudgetRefusal compares a line with such rows and returns either the refusal text or an empty
 * text. The comparison reads no session and opens no window, so the caller supplies the rows and
 * says whether prices float.
 */
#include "stock/budget_check.h"

#include "veltrane/core/helpers/publicfun.h"
#include "veltrane/framework/picks/pickdlg.h"

#include <algorithm>

namespace veltrane::contracts {

QString BudgetRefusal(const BudgetLine& line, const std::vector<BudgetControl>& controls, bool pricesFloat) {
    // The first row with the same material id decides; later rows with that id are not looked at.
    const auto control = std::find_if(controls.begin(), controls.end(),
                                      [&](const BudgetControl& c) { return c.materialId == line.materialId; });
    // The row count in the text tells an empty list (0) from a list that lacks this material.
    if (control == controls.end())
        return QStringLiteral("[") + line.name + QStringLiteral("(") + line.materialId + QStringLiteral(")") + line.type +
               QStringLiteral("] 未在计划之中!请检查(数据") + QString::number(controls.size()) + QStringLiteral("条!");
    // Reaching the limit is allowed: with a control quantity of 100, a line of 100 passes and
    // 100.5 is refused. With 0 there is no limit.
    if (line.quantity > control->quantity && control->quantity > 0)
        return QStringLiteral("[") + line.name + QStringLiteral("(") + line.materialId + QStringLiteral(")  ") + line.type +
               QStringLiteral("] 数量超出预算控制量") + core::FloatToStrDefault(control->quantity) + QStringLiteral("!请检查!");
    if (!pricesFloat && line.price > control->price)
        return QStringLiteral("[") + line.name + QStringLiteral("  ") + line.type + QStringLiteral("] 价格大于预算控制价(") +
               core::FloatToStrDefault(control->price) + QStringLiteral(")!请检查!");
    return {};
}

std::vector<BudgetControl> BudgetControls(const framework::ModuleContext& context) {
    const core::TGVar& session = context.Session();
    // PreparePicker gives the picker the same kAuditedControls. If the two conditions differed,
    // the picker could offer materials that this check then refuses.
    const framework::CtlMaterialWhere where = framework::PickCtlMaterialWhere(session.ComProjFilterText(), kAuditedControls, 1, QString(),
                                                                              QString());
    dataset::ClientDataSet list;
    list.setData(context.Picks().GetCtlMaterialEx(session.ComID, session.GetProjPrefix(), where.whereEx, where.where));
    std::vector<BudgetControl> controls;
    // An empty result makes BudgetRefusal refuse whatever line it is given.
    if (!list.active()) return controls;
    dataset::Field* id = list.findField(QStringLiteral("MaterialID"));
    dataset::Field* quantity = list.findField(QStringLiteral("kzl"));
    dataset::Field* price = list.findField(QStringLiteral("cgxj"));
    for (list.first(); !list.eof(); list.next())
        controls.push_back({id ? id->asString() : QString(), quantity ? quantity->asFloat() : 0, price ? price->asFloat() : 0});
    return controls;
}

}  // namespace veltrane::contracts
