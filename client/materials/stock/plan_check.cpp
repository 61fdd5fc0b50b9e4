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

bool changed(ClientDataSet& ds, const QString& name) {
    Field* f = ds.findField(name);
    if (!f) return false;
    const QVariant old = f->oldValue();
    const QVariant now = f->value();
    if (old.isNull() != now.isNull()) return true;
    return old.toString() != now.toString();
}

}  // namespace

QString PlanLineRefusal(ClientDataSet& line, ClientDataSet* plan, bool pricesFloat) {
    const QString who = QStringLiteral("[") + core::FieldText(line, QStringLiteral("sName")) + QStringLiteral("  ") +
                        core::FieldText(line, QStringLiteral("TheType")) + QStringLiteral("] ");
    const QString overQuantity = who + QStringLiteral("数量超出剩余计划量!请检查!");
    const bool inserting = line.state() == dataset::DataSetState::Insert;
    const bool editing = line.state() == dataset::DataSetState::Edit;
    const double total = fnum(line, QStringLiteral("Total"));
    const bool found = plan && plan->active() &&
                       plan->locate(QStringLiteral("MaterialID;planid"),
                                    {core::FieldText(line, QStringLiteral("MaterialID")), core::FieldText(line, QStringLiteral("planid"))});
    if (!found) {
        if (total > oldNum(line, QStringLiteral("Total")) || changed(line, QStringLiteral("planid")) || changed(line, QStringLiteral("price")))
            return overQuantity;
        return {};
    }
    const double xyl = fnum(*plan, QStringLiteral("xyl"));
    const double sjl = fnum(*plan, QStringLiteral("sjl"));
    if (inserting && sjl + total - xyl > 0.001) return overQuantity;
    if (editing && changed(line, QStringLiteral("Total")) && total - ((xyl - sjl) + oldNum(line, QStringLiteral("Total"))) > 10)
        return overQuantity;
    if (editing && changed(line, QStringLiteral("MaterialID")) && total - (xyl - sjl) > 0.001) return overQuantity;
    if (!pricesFloat) {
        const double planPrice = fnum(*plan, QStringLiteral("Price"));
        const double price = fnum(line, QStringLiteral("Price"));
        if (planPrice != 0 && (inserting || editing) && price > planPrice) return who + QStringLiteral("价格大于计划价!请检查!");
    }
    return {};
}

}  // namespace veltrane::materials
