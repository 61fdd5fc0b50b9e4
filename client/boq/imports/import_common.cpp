/*
 * Supplies what the imports share: fetching the quota and material pages in full, handing out
 * unused keys, and bracketing a run. Pages are loaded first, since the key sets are built from the
 * rows present in the dataset. The run scope then holds the controls disabled until it is
 * destroyed, on success, early return or exception alike.
 */
#include "import_common.h"
#include "veltrane/framework/server/server.h"

#include "veltrane/core/session/session.h"

using namespace Qt::StringLiterals;

namespace veltrane::boq::imports {

void LoadPagesWhole(ValuationImportModel& m) {
    for (int page : {PageQuotas, PageMaterials}) {
        ClientDataSet& ds = m.DataSetOfPage(page);
        if (!ds.active()) continue;
        ds.checkBrowseMode();
        const QString whole = WholePageSql(m.Family.table(page), m.OwnComID.isEmpty() ? m.Session().ComID : m.OwnComID,
                                           m.OwnProjID.isEmpty() ? m.Session().GetProjID() : m.OwnProjID);
        // pending rows are kept: a page with changes was shown, and so is already whole
        if (ds.commandText() == whole || ds.changeCount() > 0) continue;
        m.Ctx().Server().open(ds, whole, framework::OpenMode::Retry);
    }
}

TakenKeys::TakenKeys(ClientDataSet& ds, const char* field) {
    Field* f = ds.active() ? ds.findField(QString::fromLatin1(field)) : nullptr;
    if (!f) return;
    const int index = f->index();
    // Keys are held in lower case, so two that differ only in case count as the same.
    for (int r = 0; r < ds.rowsShown(); ++r) keys_.insert(ds.textAt(r, index).toLower());
}

// Only proposes a key: with A-5 and A-6 taken, a start at 5 gives A-7, and the caller must still
// enter it.
QString TakenKeys::next(const QString& prefix, int n, const QString& suffix) const {
    QString key = prefix + QString::number(n) + suffix;
    while (taken(key)) key = prefix + QString::number(++n) + suffix;
    return key;
}

RunScope::RunScope(ValuationImportModel& m, std::vector<ClientDataSet*> sets, bool progress)
    : m_(m), sets_(std::move(sets)), progress_(progress) {
    if (progress_ && m_.Env.beginProgress) m_.Env.beginProgress();
    for (ClientDataSet* ds : sets_) ds->disableControls();
}

RunScope::~RunScope() {
    for (ClientDataSet* ds : sets_) {
        // A row left half filled by an exception is discarded here.
        if (ds->state() != dataset::DataSetState::Browse) ds->cancel();
        ds->enableControls();
        if (ds->active()) ds->first();
    }
    if (progress_ && m_.Env.endProgress) m_.Env.endProgress();
}

void RunScope::step() {
    // Lets the window react on every 64th row; doing so for each row would slow a long import.
    if ((++steps_ & 63) == 0) QCoreApplication::processEvents();
}

}  // namespace veltrane::boq::imports
