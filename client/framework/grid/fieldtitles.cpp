/*
 * Puts titles on dataset fields by name and can hide the fields not listed; names with no matching
 * field are skipped. KeepFieldTitles applies them at once on an open dataset and again from its
 * afterOpen handler.
 */
#include "veltrane/framework/grid/fieldtitles.h"

namespace veltrane::framework {

void SetFieldTitles(dataset::ClientDataSet& ds, const FieldTitles& titles) {
    for (const auto& [name, title] : titles)
        if (dataset::Field* f = ds.findField(name)) f->setDisplayLabel(title);
}

namespace {
void apply(dataset::ClientDataSet& ds, const FieldTitles& titles, bool onlyThese) {
    // Visibility is saved before the hiding below, so only a net change, not a hide and show
    // again, triggers the filter flip.
    std::vector<bool> before;
    for (int i = 0; i < ds.fieldCount(); ++i) before.push_back(ds.field(i).visible());
    if (onlyThese)
        for (int i = 0; i < ds.fieldCount(); ++i) ds.field(i).setVisible(false);
    for (const auto& [name, title] : titles)
        if (dataset::Field* f = ds.findField(name)) {
            f->setDisplayLabel(title);
            if (onlyThese) f->setVisible(true);
        }
    bool changed = false;
    for (int i = 0; i < ds.fieldCount(); ++i) changed = changed || before[static_cast<size_t>(i)] != ds.field(i).visible();
    // the grids take other columns at the dataset's next reset
    if (changed && ds.active()) {
        const bool on = ds.filtered();
        ds.setFiltered(!on);
        ds.setFiltered(on);
    }
}
}  // namespace

void KeepFieldTitles(dataset::ClientDataSet& ds, FieldTitles titles, bool onlyThese) {
    if (ds.active()) apply(ds, titles, onlyThese);
    // The earlier handler is kept and runs first, so these titles win over its own.
    auto before = ds.afterOpen;
    ds.afterOpen = [before = std::move(before), titles = std::move(titles), onlyThese](dataset::ClientDataSet& d) {
        if (before) before(d);
        apply(d, titles, onlyThese);
    };
}

}  // namespace veltrane::framework
