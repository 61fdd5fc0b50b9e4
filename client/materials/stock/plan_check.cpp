/*
 * Judges stock and request lines against plan and control limits. The checks return a finished
 * message naming the material, or an empty string when the line passes; showing it and stopping
 * the post is left to the caller. PlanLineRefusal weighs one line against its plan row, and
 * PlanTogetherRefusal adds what earlier lines of the save took.
 */
#include "veltrane/materials/plan_check.h"

#include "veltrane/core/helpers/fieldtext.h"

namespace veltrane::materials {

using dataset::ClientDataSet;
using dataset::Field;

namespace {

double fnum(ClientDataSet& ds, const QString& name) {
    Field* f = ds.findField(name);
    return f ? f->asFloat() : 0;
}

double oldNum(ClientDataSet& ds, const QString& name) {
    Field* f = ds.findField(name);
    return f ? f->oldValue().toDouble() : 0;
}

QString lineName(const QString& name, const QString& type) {
    return QStringLiteral("[") + name + QStringLiteral("  ") + type + QStringLiteral("]");
}

bool changed(ClientDataSet& ds, const QString& name) {
    Field* f = ds.findField(name);
    if (!f) return false;
    const QVariant old = f->oldValue();
    const QVariant now = f->value();
    // Compared as text alone, null and an empty string would look equal; this test keeps them
    // apart.
    if (old.isNull() != now.isNull()) return true;
    return old.toString() != now.toString();
}

}  // namespace

// The locate moves the cursor of the caller's plan dataset, and a found row stays current
// afterwards.
QString PlanLineRefusal(ClientDataSet& line, ClientDataSet* plan, bool pricesFloat) {
    const QString name = core::FieldText(line, QStringLiteral("sName"));
    const QString type = core::FieldText(line, QStringLiteral("TheType"));
    const QString overQuantity = OverPlanRefusal(name, type);
    const bool inserting = line.state() == dataset::DataSetState::Insert;
    const bool editing = line.state() == dataset::DataSetState::Edit;
    const double total = fnum(line, QStringLiteral("Total"));
    const bool found = plan && plan->active() &&
                       plan->locate(QStringLiteral("MaterialID;planid"),
                                    {core::FieldText(line, QStringLiteral("MaterialID")), core::FieldText(line, QStringLiteral("planid"))});
    if (!found) {
        // Without a plan row, a stored line may still be saved unchanged or with less.
        if (total > oldNum(line, QStringLiteral("Total")) || changed(line, QStringLiteral("planid")) ||
            changed(line, QStringLiteral("price")))
            return overQuantity;
        return {};
    }
    const double xyl = fnum(*plan, QStringLiteral("xyl"));
    const double sjl = fnum(*plan, QStringLiteral("sjl"));
    // The 0.001 absorbs floating-point residue. With xyl 100 and sjl 95, a new line of 5 passes
    // and 6 is refused.
    if (inserting && sjl + total - xyl > 0.001) return overQuantity;
    // The line's old quantity is given back first, and up to 10 over is let through: xyl 100, sjl
    // 95 and old 5 allow 20 but not 21.
    if (editing && changed(line, QStringLiteral("Total")) && total - ((xyl - sjl) + oldNum(line, QStringLiteral("Total"))) > 10)
        return overQuantity;
    if (editing && changed(line, QStringLiteral("MaterialID")) && total - (xyl - sjl) > 0.001) return overQuantity;
    if (!pricesFloat) {
        const double planPrice = fnum(*plan, QStringLiteral("Price"));
        const double price = fnum(line, QStringLiteral("Price"));
        // A plan price of 0 sets no limit.
        if (planPrice != 0 && (inserting || editing) && price > planPrice)
            return lineName(name, type) + QStringLiteral(" 价格大于计划价!请检查!");
    }
    return {};
}

QString OverPlanRefusal(const QString& name, const QString& type) {
    return lineName(name, type) + QStringLiteral(" 数量超出剩余计划量!请检查!");
}

// Planned 100, received 90, earlier 6 and delta 5 is 1 over, so it is refused.
QString PlanTogetherRefusal(const QString& name, const QString& type, double planned, double received, double earlier, double delta) {
    return received + earlier + delta - planned > 0.001 ? OverPlanRefusal(name, type) : QString();
}

QString ControlQuantityRefusal(const QString& name, const QString& type, double need, double control, double taken) {
    return need > control - taken ? lineName(name, type) + QStringLiteral(" 需用量超出剩余控制量!请检查!") : QString();
}

QString ControlPriceRefusal(const QString& name, const QString& type, double planPrice, double controlPrice) {
    return controlPrice < planPrice ? lineName(name, type) + QStringLiteral(" 计划价格超出控制!请检查!") : QString();
}

}  // namespace veltrane::materials
