/*
 * Keeps a project's output value records in a row sheet: the constructor binds sheet and dataset,
 * FormCreate wires the events and runs the first query, and btnQryExClick refills the dataset and
 * redraws the rows. A record being posted passes CdsMasterBeforePost, which fills owner, key, year
 * and month and checks the required fields. CdsMaster is the shared state that the query, the
 * checks and the attachment button work on, with MachID linking a sheet row to its record.
 */
#include "output/output_value.h"

#include "common/opensql.h"

#include "veltrane/core/helpers/clock.h"
#include "veltrane/core/helpers/errors.h"
#include "veltrane/core/session/runvars.h"
#include "veltrane/core/session/session.h"
#include "veltrane/os/gbk.h"

#include <QUuid>

namespace veltrane::costcontrol {

using dataset::ClientDataSet;
using dataset::Field;

// Reads the first ten characters as a dash date, then as a slash date, and falls back to an ISO
// parse of the whole text. "2024/03/15 08:30" fails the first pattern and gives 15 March 2024 by
// the second; blank text fails all three and gives nullopt.
std::optional<QDate> OutputDateOf(const QString& text) {
    const QString t = text.trimmed();
    QDate d = QDate::fromString(t.left(10), QStringLiteral("yyyy-MM-dd"));
    if (!d.isValid()) d = QDate::fromString(t.left(10), QStringLiteral("yyyy/MM/dd"));
    if (!d.isValid()) d = QDateTime::fromString(t, Qt::ISODate).date();
    if (!d.isValid()) return std::nullopt;
    return d;
}

TFrmProjSGCZ::TFrmProjSGCZ(const framework::AncestorEnvironment& env) : TFrmAncestorExCellRow(env) {
    const services::TRunVarStruct& run = RunDescriptor();
    SetRunVars(run);
    Caption = os::fromGbk(run.CaptionName).trimmed();
    if (Caption.isEmpty()) Caption = QStringLiteral("项目施工产值");
    TheType = os::fromGbk(run.TheType).trimmed();
    SetTemplateFile(QStringLiteral("SG单位工程产值.cll"));
    SetKeyFieldName(QStringLiteral("MachID"));
    KeyFieldName = QStringLiteral("MachID");
    Sheet().ShowByName = true;
    DSMaster = MasterDataSet = MainDataSet = &CdsMaster;
    CdsMaster.setProviderName(QStringLiteral("DSP_ProjProdVal"));
    const QDate today = core::Today();
    Controls.setText(QStringLiteral("EdtYear"), QString::number(today.year()));
    Controls.setText(QStringLiteral("EdtMonth"), QString::number(today.month()));
    Controls.setVisible(QStringLiteral("BtnLookDetail"), false);
}

void TFrmProjSGCZ::FormCreate() {
    UseConnection(CdsMaster, QStringLiteral("RODSOper"));
    TFrmAncestorExCellRow::FormCreate();
    CdsMaster.beforePost = [this](ClientDataSet& ds) { CdsMasterBeforePost(ds); };
    // An exception must not travel through Qt's signal delivery, so it ends in this lambda:
    // SilentAbort is dropped quietly, anything else goes to HandleCurrentException.
    QObject::connect(&Sheet().CellEx(), &sheet::TCellGA::OnButtonCellClicked, &Sheet().CellEx(), [this](int col, int row) {
        try {
            CellExButtonCellClicked(col, row);
        } catch (const core::SilentAbort&) {
        } catch (...) {
            core::HandleCurrentException();
        }
    });
    btnQryExClick();
}

void TFrmProjSGCZ::btnQryExClick() {
    if (Controls.text(QStringLiteral("EdtYear")).trimmed().isEmpty()) throw core::Error(QStringLiteral("年份不能为空!"));
    if (Controls.text(QStringLiteral("EdtMonth")).trimmed().isEmpty()) throw core::Error(QStringLiteral("月份不能为空!"));
    // Both boxes must be filled, yet the statement uses neither: it lists whatever months the
    // project filter lets through, in date order.
    LastSql = QStringLiteral("select * from SG010 ") + QStringLiteral(" where  ") + Session().ProjFilterText() +
              QStringLiteral(" order by jsdate ");
    OpenSql(CdsMaster, LastSql);
    framework::SheetBinder& b = Sheet();
    b.ShowDetailRows(CdsMaster, framework::kStateBrowse);
    b.SetNamedCell(QStringLiteral("M_ProjName"), Controls.text(QStringLiteral("edtProjName")));
    if (!CdsMaster.isEmpty()) b.ShowMasterCells(CdsMaster);
}

void TFrmProjSGCZ::CdsMasterBeforePost(ClientDataSet& ds) {
    FillComProjFields(ds);
    ds.fieldByName(QStringLiteral("OperaterID")).setAsString(Session().UserName);
    ds.fieldByName(QStringLiteral("JSType")).setAsString(QStringLiteral("0"));
    Field& date = ds.fieldByName(QStringLiteral("JsDate"));
    RequireFieldAs(date, QStringLiteral("年月"));
    const std::optional<QDate> d = OutputDateOf(date.asString());
    if (!d) throw core::Error(QStringLiteral("日期不正确,请检查!"));
    Field& key = ds.fieldByName(QStringLiteral("MachID"));
    // Only a blank key gets a new GUID; an edited record keeps its MachID, by which the button
    // handler finds it again.
    if (key.asString().trimmed().isEmpty()) key.setAsString(Env.newGuid ? Env.newGuid() : QUuid::createUuid().toString());
    const QString owner = Sheet().GetNamedCellText(QStringLiteral("M_cgcomid")).trimmed();
    const QString ownerName = Sheet().GetNamedCellText(QStringLiteral("M_cgcomName")).trimmed();
    // A filled sheet cell wins over the record's own owner; a blank one leaves that owner
    // standing, so the check on cgcomid has to come after this.
    if (!owner.isEmpty()) ds.fieldByName(QStringLiteral("cgcomid")).setAsString(owner);
    if (!ownerName.isEmpty()) ds.fieldByName(QStringLiteral("cgcomName")).setAsString(ownerName);
    // the record's own date decides its month, whatever the boxes hold
    ds.fieldByName(QStringLiteral("JSYear")).setAsInteger(d->year());
    ds.fieldByName(QStringLiteral("JSMonth")).setAsInteger(d->month());
    RequireFieldAs(ds.fieldByName(QStringLiteral("cgcomid")), QStringLiteral("甲方单位"));
    RequireFieldAs(ds.fieldByName(QStringLiteral("JSYear")), QStringLiteral("年份"));
    RequireFieldAs(ds.fieldByName(QStringLiteral("JSMonth")), QStringLiteral("月份"));
    RequireFieldAs(ds.fieldByName(QStringLiteral("bywcl")), QStringLiteral("本月完成"));
    RequireField(ds.fieldByName(QStringLiteral("ProjID")));
    StampRecord(ds);
}

void TFrmProjSGCZ::CellExButtonCellClicked(int col, int row) {
    framework::SheetBinder& b = Sheet();
    const int files = b.NameColumn(QStringLiteral("N_filelistbtn"));
    // The bounds check reads LastRecordRow, so the end of the records is located first.
    b.LocateRecordEnd();
    if (col != files || row <= b.FieldRow || row > b.LastRecordRow) return;
    b.CellEx().setCellString(col, row, b.ActiveSheet, QString());
    const QString key = b.RowKey(row).trimmed();
    // A row without a key, or with a key not in CdsMaster, stops here, so AttachKey is set only to
    // a record that was found.
    if (key.isEmpty() || !CdsMaster.locate(QStringLiteral("MachID"), key)) return;
    AttachKey = key;
    framework::ProgressScope progress(Env);
    SyncBinder();
    TFrmAncestorExCellRow::TB_UndoClick();
}

void TFrmProjSGCZ::BtnApplyClick() {
    TFrmAncestorExCellRow::BtnApplyClick();
    Sheet().ShowDetailRows(CdsMaster, framework::kStateBrowse);
}

}  // namespace veltrane::costcontrol
