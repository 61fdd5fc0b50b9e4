// What the maintenance records and the installation settlements share.
#include "veltrane/materials/lift_windows.h"

#include "veltrane/core/session/runvars.h"
#include "veltrane/core/session/session.h"
#include "veltrane/framework/sheetforms/pick_windows.h"
#include "veltrane/os/gbk.h"

namespace veltrane::materials {

using dataset::DataSetState;
using dataset::Field;

// Keeps a bill header and its lines together on one sheet. The constructor takes table names and
// type from the run descriptor, OpenBills then attaches the handlers and opens the header list,
// and each scroll of the header reloads the lines through ShowBill. Lines copy their linking
// fields from the current header when posted, so the header must stand on the right bill at that
// moment.
LiftBill::LiftBill(const framework::AncestorEnvironment& env, const QString& caption, const QString& masterName,
                   const QString& defaultMaster)
    : TFrmAncestorExCellMDEx(env) {
    const services::TRunVarStruct& run = RunDescriptor();
    Caption = caption;
    MasterTable = os::fromGbk(run.MasterTableName).trimmed();
    DetailTable = os::fromGbk(run.DetailTableName).trimmed();
    if (MasterTable.isEmpty()) MasterTable = defaultMaster;
    if (DetailTable.isEmpty()) DetailTable = MasterTable + QLatin1Char('1');
    if (const QString t = os::fromGbk(run.TheType).trimmed(); !t.isEmpty()) TheType = t;
    Master.setName(masterName);
    Master.setProviderName(QStringLiteral("DSP_Oper008"));
    dsDT.setName(QStringLiteral("dsDT"));
    dsDT.setProviderName(QStringLiteral("DSP_Oper0081"));
    DSMaster = MasterDataSet = MainDataSet = &Master;
    DetailDataSet = &dsDT;
    SetRunVars(run);
    SetTemplateFile(os::fromGbk(run.CellFileName));
    SetKeyFieldName(QStringLiteral("PKID"));
    KeyFieldName = QStringLiteral("MachID");
    Sheet().ShowByName = true;
}

void LiftBill::OpenBills(const QString& listSql, const QString& pendingKey) {
    // the bill's key is the header's MachID (the lines' PKID stays the sheet's key)
    KeyFieldName = QStringLiteral("MachID");
    SyncBinder();
    Master.beforePost = [this](ClientDataSet& ds) { MasterBeforePost(ds); };
    dsDT.beforePost = [this](ClientDataSet& ds) { LineBeforePost(ds); };
    // Scrolling reloads the lines by a query, so it is skipped while controls are disabled, as in
    // code that walks through the headers.
    Master.afterScroll = [this](ClientDataSet& ds) {
        if (!ds.controlsDisabled()) ShowBill();
    };
    Master.close();
    Master.setCommandText(listSql);
    Master.open();
    // Moves to the requested bill when a key is given. The ShowBill call below then loads lines
    // even if no scroll took place.
    if (!pendingKey.isEmpty()) Master.locate(QStringLiteral("MachID"), pendingKey);
    ShowBill();
}

// Gives an empty string for a closed set, an unknown field or a set without records. A header
// being inserted is the exception: it can be the first record of an empty set and its values are
// still wanted.
QString LiftBill::MasterText(const char* field) const {
    if (!Master.active() || (Master.isEmpty() && Master.state() != DataSetState::Insert)) return QString();
    const Field* f = Master.findField(QString::fromLatin1(field));
    return f ? f->asString() : QString();
}

// The old lines are closed first because their query is rebuilt for the header's MachID.
void LiftBill::ShowBill() {
    dsDT.close();
    dsDT.setCommandText(QStringLiteral("select * from ") + DetailTable + lifts::RecordLinesWhere(MasterText("MachID")));
    dsDT.open();
    framework::SheetBinder& b = Sheet();
    if (Master.active() && !Master.isEmpty()) b.ShowMasterCells(Master);
    b.ShowDetailRows(dsDT, framework::kStateBrowse);
    b.CounterpartyID = MasterText("CGComID");
    // A header without a project leaves OwnProjID as it was.
    if (const QString proj = MasterText("ProjID"); !proj.isEmpty()) OwnProjID = proj;
    SyncBinder();
}

void LiftBill::LineBeforePost(ClientDataSet& ds) {
    // Linking fields are overwritten from the header at each post. One that the line table lacks
    // is skipped, whereas OperType and PKID below are fetched without such a test.
    for (const char* name : {"MachID", "ComID", "ProjID", "ContractID"})
        if (Field* f = ds.findField(QString::fromLatin1(name))) f->setAsString(MasterText(name));
    ds.fieldByName(QStringLiteral("OperType")).setAsInteger(TheType.toInt());
    Field& key = ds.fieldByName(QStringLiteral("PKID"));
    // Only a line without a key gets a new one, so editing an existing line keeps its identity.
    if (key.asString().isEmpty()) key.setAsString(Env.newGuid());
    StampRecord(ds);
}

// Returns the pick window's own data set by reference when that window and set exist, otherwise
// the caller's. Moving or editing through the result acts on that set, not on a copy.
ClientDataSet& LiftBill::ContractLines(ClientDataSet& own) {
    framework::PickWindow* w = Ctx().PickWindows().Open(QStringLiteral("TfrmPickContract"));
    ClientDataSet* lines = w ? w->DataSet(QStringLiteral("ContractDetail")) : nullptr;
    return lines ? *lines : own;
}

}  // namespace veltrane::materials
