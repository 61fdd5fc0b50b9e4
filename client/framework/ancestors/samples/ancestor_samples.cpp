/*
 * Provides example windows for the grid and sheet ancestor classes, working on the tables
 * SampleBill and SampleBillDetail, and registers them by class name. Constructors choose the
 * caption, the dataset pointers and the visible controls. FormCreate of the bill and line windows
 * then sets up the connection, runs the ancestor's FormCreate, installs the record handlers and
 * opens the data last, so that the handlers are in place for the first record. Lines belong to a
 * bill through MasterID, which holds the bill's PKID, and are reopened for the bill being shown.
 * The two report windows build their own query text and pass it to QueryPage.
 */
#include "ancestor_samples.h"

#include "sample_form.h"
#include "veltrane/core/session/runvars.h"
#include "veltrane/core/session/session.h"
#include "veltrane/core/helpers/sqltext.h"
#include "veltrane/framework/client/window_factory.h"
#include "veltrane/framework/ancestors/ancestor_window.h"

namespace veltrane::framework::samples {

using core::QuotedLike;
using core::QuotedStr;

namespace {

// Fills only what is missing, so a server or provider set earlier is kept. When the facade offers
// no connection function, the dataset is left without a server.
void connect(AncestorEnvironment& env, ClientDataSet& ds, const char* connection = "RODSC") {
    const ServerFacade& server = env.context.Server();
    if (!ds.remoteServer() && server.connection) ds.setRemoteServer(server.connection(QString::fromLatin1(connection)));
    if (ds.providerName().isEmpty()) ds.setProviderName(QStringLiteral("DSP_PickData"));
}

// The dataset is closed before its text changes, so that open fetches rows for the new text and
// does not keep the old ones.
void openSql(ClientDataSet& ds, const QString& sql) {
    ds.close();
    ds.setCommandText(sql);
    ds.open();
}

// The key of the project's newest bill ("" when it has none).
QString newestBill(AncestorEnvironment& env) {
    // A dataset of its own keeps this search from moving the record position of any window.
    ClientDataSet bills;
    connect(env, bills);
    openSql(bills, BillsSql(env.context.Session()));
    if (bills.isEmpty()) return QString();
    // BillsSql sorts by BillNo, so the last row is the bill with the highest number. That is what
    // "newest" means here.
    bills.last();
    return bills.fieldByName(QStringLiteral("PKID")).asString();
}

ControlState& input(ControlSet& c, const char* name, const char* caption, ClientDataSet& ds, const char* field,
                    const QString& panel = QStringLiteral("pnlInput")) {
    ControlState& s = c.add(QString::fromLatin1(name), ControlKind::Edit, panel, QString::fromUtf8(caption));
    s.dataSet = &ds;
    s.field = QString::fromLatin1(field);
    return s;
}

// The input controls of a bill header.
void headerInputs(ControlSet& c, ClientDataSet& ds) {
    input(c, "edtBillNo", "单据编号", ds, "BillNo");
    input(c, "edtJSDate", "入库日期", ds, "JSDate");
    input(c, "edtStoreRoom", "库房", ds, "StoreRoomName");
    input(c, "edtCGComName", "供应单位", ds, "CGComName");
    input(c, "edtStoreMan", "库管员", ds, "StoreMan");
}

// A sheet window of the samples: the descriptor, the bill form, lines keyed by PKID shown by name.
void sheetWindow(TFrmAncestorExCell& w) {
    w.SetRunVars(w.RunDescriptor());
    w.SetTemplateFile(kAncestorFormFile);
    w.SetKeyFieldName(QStringLiteral("PKID"));
    w.Sheet().ShowByName = true;
    w.KeyFieldName = QStringLiteral("PKID");
}

// Lines of a bill: a new line belongs to the bill shown; the sheet's required fields.
void linkLines(TFrmAncestorExCell& w, ClientDataSet& lines, const QString* billKey) {
    // The key is held by pointer, so a later change of the window's BillKey reaches this handler;
    // the string and the window must both outlive it. A null pointer turns the filling off.
    // MasterID is set before the required fields are checked, so the check sees the completed
    // line.
    lines.beforePost = [&w, billKey](ClientDataSet& ds) {
        dataset::Field& link = ds.fieldByName(QStringLiteral("MasterID"));
        if (link.asString().isEmpty() && billKey) link.setAsString(*billKey);
        w.Sheet().CheckRequiredFields(ds);
    };
}

}  // namespace

// The order is relied on: newestBill and TFrmSampleSingle both call last() to reach the highest
// bill number.
QString BillsSql(const core::TGVar& session) {
    return QStringLiteral("select * from SampleBill where ") + session.ComProjFilterText() + QStringLiteral(" order by BillNo");
}

// Callers pass an empty key when there is no bill. The dataset is then still opened, so its fields
// exist for the sheet or grid.
QString LinesSql(const QString& billKey) {
    return QStringLiteral("select * from SampleBillDetail where MasterID=") + QuotedStr(billKey) + QStringLiteral(" order by RecNO");
}

// Extends the sample form with a hidden column for the lines' audit flag and hidden rows for
// header cells. In the cell and name calls the column comes before the row, and the last number is
// the sheet.
sheet::SheetModel ancestorBillForm() {
    sheet::SheetModel m = sampleBillForm();
    // the lines' audit flag in a hidden column after the last field
    constexpr int fieldRow = 5, auditCol = 11;
    // The sheet is only ever widened, so a form that already has more columns loses none.
    if (m.colCount(0) < auditCol) m.setColCount(0, auditCol);
    m.setCellText(auditCol, fieldRow, 0, QStringLiteral("IsAudi"));
    m.defineName(QStringLiteral("N_IsAudi"), auditCol, fieldRow, 0);
    // The end mark is put on the new column, so that the row of field names reaches as far as
    // IsAudi.
    m.defineName(QStringLiteral("_FieldName_End_"), auditCol, fieldRow, 0);
    m.setColsHidden(auditCol, auditCol, 0, true);
    // header cells the bill windows write, in hidden rows below the settings
    const char* cells[] = {"M_IsAudi", "M_Audi_2", "M_Audi_3", "M_JSYear", "M_JSMonth"};
    // With 20 rows in the form, first is 21 and the five names need rows 21 to 25, so the row
    // count becomes 21 + 5 - 1 = 25. M_IsAudi lands in row 21 and M_JSMonth in row 25, both in
    // column 5. The count comes from the array, so a name added there gets its row without further
    // changes.
    const int first = m.rowCount(0) + 1;
    const int count = static_cast<int>(sizeof cells / sizeof cells[0]);
    m.setRowCount(0, first + count - 1);
    m.setRowsHidden(first, first + count - 1, 0, true);
    for (int i = 0; i < count; ++i) m.defineName(QString::fromLatin1(cells[i]), 5, first + i, 0);
    return m;
}

// ================================================================================================
// grid windows

TFrmSampleAncestor::TFrmSampleAncestor(const AncestorEnvironment& env) : TFrmAncestor(env) {
    Caption = QStringLiteral("示例单据列表");
    DSMaster = &Bills;
    KeyFieldName = QStringLiteral("PKID");
    Controls.setVisible(QStringLiteral("PnlBotton"), true);
    Controls.add(QStringLiteral("pnlInput"), ControlKind::Panel, QString());
    headerInputs(Controls, Bills);
    Controls.add(QStringLiteral("pnlGRID"), ControlKind::Panel, QString());
    ControlState& grid = Controls.add(QStringLiteral("DBGrid1"), ControlKind::Grid, QStringLiteral("pnlGRID"));
    // Grid and header inputs share one dataset, so choosing a row in the grid fills the inputs.
    // The grid is read-only, which leaves the inputs as the place to edit.
    grid.dataSet = &Bills;
    grid.readOnly = true;
}

void TFrmSampleAncestor::FormCreate() {
    connect(Env, Bills);
    TFrmAncestor::FormCreate();
    // Company and project are filled when a bill is posted, because BillsSql filters by them: a
    // bill without these values would be missing from the list after the next opening.
    StampOnPost(Bills, [this](ClientDataSet& ds) {
        FillComProjFields(ds);
        SetAccountingMonth(ds);
    });
    openSql(Bills, BillsSql(Session()));
}

TFrmSampleListEX::TFrmSampleListEX(const AncestorEnvironment& env) : TfrmAncestorEX(env) {
    Caption = QStringLiteral("示例单据一览");
    DSMaster = &Bills;
    KeyFieldName = QStringLiteral("PKID");
    Controls.setVisible(QStringLiteral("ToolBarOpration"), true);
    // TfrmAncestorEX creates both the bar and this button hidden, so delete-all can be reached
    // only after both have been shown.
    Controls.setVisible(QStringLiteral("ToolBtnDelAll"), true);
    Controls.add(QStringLiteral("pnlGRID"), ControlKind::Panel, QString());
    ControlState& grid = Controls.add(QStringLiteral("DBGrid1"), ControlKind::Grid, QStringLiteral("pnlGRID"));
    grid.dataSet = &Bills;
    grid.readOnly = true;
}

void TFrmSampleListEX::FormCreate() {
    connect(Env, Bills);
    TfrmAncestorEX::FormCreate();
    StampOnPost(Bills, [this](ClientDataSet& ds) { FillComProjFields(ds); });
    openSql(Bills, BillsSql(Session()));
}

TFrmSampleListSingle::TFrmSampleListSingle(const AncestorEnvironment& env) : TFrmAncestorEXSingle(env) {
    Caption = QStringLiteral("示例单据目录");
    KeyFieldName = QStringLiteral("PKID");
    headerInputs(Controls, CdsMaster);
    Controls.setVisible(QStringLiteral("pnlQuery"), true);
    for (const char* name : {"EdtBHName", "btnQryEx", "BtnClearQryInfo"}) Controls.setVisible(QString::fromLatin1(name), true);
    // the store man typed in earlier queries; the order is a fixed choice (tag 99)
    Controls.add(QStringLiteral("cbStoreMan"), ControlKind::Combo, QStringLiteral("pnlQuery"), QStringLiteral("库管员"));
    ControlState& order = Controls.add(QStringLiteral("cbOrder"), ControlKind::Combo, QStringLiteral("pnlQuery"), QStringLiteral("排序"));
    order.items = {QStringLiteral("编号"), QStringLiteral("日期")};
    order.tag = 99;
}

void TFrmSampleListSingle::FormCreate() {
    TFrmAncestorEXSingle::FormCreate();
    StampOnPost(CdsMaster, [this](ClientDataSet& ds) {
        // Calls the parent's step by hand so that the input panel is shown before the fields are
        // filled.
        CdsBeforePost(ds);
        FillComProjFields(ds);
        SetAccountingMonth(ds);
    });
    openSql(CdsMaster, BillsSql(Session()));
    LoadComboHistory();
}

// A blank box adds no condition, so with both boxes blank the text is the same as that of
// BillsSql.
void TFrmSampleListSingle::btnQryExClick() {
    const QString no = Controls.text(QStringLiteral("EdtBHName")).trimmed();
    const QString man = Controls.text(QStringLiteral("cbStoreMan")).trimmed();
    QString sql = QStringLiteral("select * from SampleBill where ") + Session().ComProjFilterText();
    if (!no.isEmpty()) sql += QStringLiteral(" and BillNo like ") + QuotedLike(no);
    if (!man.isEmpty()) sql += QStringLiteral(" and StoreMan like ") + QuotedLike(man);
    openSql(CdsMaster, sql + QStringLiteral(" order by BillNo"));
    // Comes after the opening, so a query that throws leaves no entry in the combo history.
    SaveComboHistory();
}

// The result is set before the window closes, so whoever opened it can read that a choice was
// made. Without a CloseWindow callback only the result is set.
void TFrmSampleListSingle::btnOKClick() {
    ModalResult = 1;
    if (CloseWindow) CloseWindow();
}

TFrmSampleListMD::TFrmSampleListMD(const AncestorEnvironment& env) : TFrmAncestorEXMD(env) {
    Caption = QStringLiteral("示例单据主细表");
    KeyFieldName = QStringLiteral("PKID");
    headerInputs(Controls, CdsMaster);
    ControlState& lines = Controls.add(QStringLiteral("DBGEHDetail"), ControlKind::Grid, QStringLiteral("pnlGRID"));
    lines.dataSet = &CdsDetail;
}

void TFrmSampleListMD::FormCreate() {
    TFrmAncestorEXMD::FormCreate();
    StampOnPost(CdsMaster, [this](ClientDataSet& ds) {
        FillComProjFields(ds);
        SetAccountingMonth(ds);
    });
    // A new line gets the key of the current bill and a fresh GUID of its own. Values already
    // present are kept, so editing an old line neither moves it to another bill nor changes its
    // key.
    CdsDetail.beforePost = [this](ClientDataSet& ds) {
        dataset::Field& link = ds.fieldByName(QStringLiteral("MasterID"));
        if (link.asString().isEmpty()) link.setAsString(CdsMaster.fieldByName(QStringLiteral("PKID")).asString());
        dataset::Field& key = ds.fieldByName(QStringLiteral("PKID"));
        if (key.asString().isEmpty()) key.setAsString(Env.newGuid());
    };
    CdsMaster.afterScroll = [this](ClientDataSet& ds) {
        // Moves made while controls are disabled, as in the reload after a save in
        // TFrmAncestorEXMD, do not fetch lines for every position passed.
        if (ds.controlsDisabled()) return;
        // The state is tested as well because the list can still count as empty while its first
        // bill is being inserted; that record already has a PKID field to read. An empty list in
        // any other state gives an empty key.
        const QString key = ds.isEmpty() && ds.state() != dataset::DataSetState::Insert ? QString()
                                                                                        : ds.fieldByName(QStringLiteral("PKID")).asString();
        openSql(CdsDetail, LinesSql(key));
    };
    openSql(CdsMaster, BillsSql(Session()));
    // Called directly so that the lines are opened for the first bill whether or not the opening
    // above caused a scroll.
    CdsMaster.afterScroll(CdsMaster);
}

TFrmSampleListRep::TFrmSampleListRep(const AncestorEnvironment& env) : TFrmAncestorEXRep(env) {
    Caption = QStringLiteral("示例入库明细表");
    for (const char* name : {"EdtYear", "EdtMonth", "ChkNy", "EdtPageSize", "EdtPage", "BtnPirPage", "BtnNextPage", "lblTotal", "btnQryEx"})
        Controls.setVisible(QString::fromLatin1(name), true);
}

// FormShow clicks the query button, and that brings control here. With ChkNy checked, year 2010
// and month 3 add " and m.JSYear = 2010 and m.JSMonth = 3"; both pass through toInt, so a text
// that is no number becomes 0.
void TFrmSampleListRep::btnQryExClick() {
    QString sql = QStringLiteral(
                      "select m.BillNo, m.JSYear, m.JSMonth, d.MaterialName, d.TheType, d.TheUnit, d.Total, d.Price, d.Money "
                      "from SampleBillDetail d, SampleBill m where d.MasterID = m.PKID and m.ComID = ") +
                  QuotedStr(GetComID()) + QStringLiteral(" and m.ProjID = ") + QuotedStr(GetProjID());
    if (Controls.checked(QStringLiteral("ChkNy")))
        sql += QStringLiteral(" and m.JSYear = ") + QString::number(Controls.text(QStringLiteral("EdtYear")).trimmed().toInt()) +
               QStringLiteral(" and m.JSMonth = ") + QString::number(Controls.text(QStringLiteral("EdtMonth")).trimmed().toInt());
    // The pages are cut from this text, so sorting by bill and line number keeps the rows in the
    // same sequence from one page to the next.
    LastSql = sql + QStringLiteral(" order by m.BillNo, d.RecNO");
    QueryPage(LastSql);
}

// ================================================================================================
// sheet windows

TFrmSampleSheet::TFrmSampleSheet(const AncestorEnvironment& env) : TFrmAncestorExCell(env) {
    Caption = QStringLiteral("示例入库明细");
    DSMaster = &Lines;
    sheetWindow(*this);
}

void TFrmSampleSheet::FormCreate() {
    connect(Env, Lines);
    TFrmAncestorExCell::FormCreate();
    // The key is looked up before the lines are opened, since this window shows one bill only,
    // chosen at creation.
    BillKey = newestBill(Env);
    linkLines(*this, Lines, &BillKey);
    openSql(Lines, LinesSql(BillKey));
    Sheet().ShowDetailRows(Lines, kStateBrowse);
}

TFrmSampleBillMD::TFrmSampleBillMD(const AncestorEnvironment& env) : TFrmAncestorExCellMD(env) {
    Caption = QStringLiteral("示例入库单据");
    // All three pointers lead to the bill header, so the ancestors' handlers reach the same
    // dataset whichever of them they use.
    DSMaster = MasterDataSet = MainDataSet = &Bills;
    DetailDataSet = &Lines;
    sheetWindow(*this);
}

void TFrmSampleBillMD::FormCreate() {
    connect(Env, Bills);
    connect(Env, Lines);
    TFrmAncestorExCellMD::FormCreate();
    StampOnPost(Bills, [this](ClientDataSet& ds) { FillComProjFields(ds); });
    Lines.beforePost = [this](ClientDataSet& ds) {
        dataset::Field& link = ds.fieldByName(QStringLiteral("MasterID"));
        if (link.asString().isEmpty()) link.setAsString(Bills.fieldByName(QStringLiteral("PKID")).asString());
        Sheet().CheckRequiredFields(ds);
    };
    Bills.afterScroll = [this](ClientDataSet& ds) {
        // Disabled controls mean a move that is not meant to be shown, so the sheet is not filled
        // again for it.
        if (!ds.controlsDisabled()) ShowCurrentBill();
    };
    openSql(Bills, BillsSql(Session()));
    ShowCurrentBill();
}

// Run after creation, after a scroll and after a save. The lines are opened anew for the current
// bill before the sheet is filled, so the rows shown are those of the header beside them.
void TFrmSampleBillMD::ShowCurrentBill() {
    const QString key = Bills.isEmpty() ? QString() : Bills.fieldByName(QStringLiteral("PKID")).asString();
    openSql(Lines, LinesSql(key));
    if (!Bills.isEmpty()) Sheet().ShowMasterCells(Bills);
    Sheet().ShowDetailRows(Lines, kStateBrowse);
}

void TFrmSampleBillMD::BtnApplyClick() {
    if (!CanSave) return;
    SheetBinder& b = Sheet();
    // The sheet holds what the user typed, so it is read back into the datasets first. The header
    // is read and posted before the lines because posting a new line takes its MasterID from the
    // current bill.
    b.ReadMasterCells(Bills);
    Bills.checkBrowseMode();
    b.ReadDetailRows(Lines);
    Lines.checkBrowseMode();
    // the header, then the lines, each through its provider
    for (ClientDataSet* ds : {&Bills, &Lines}) {
        if (ds->changeCount() == 0) continue;
        // Zero means that no error is tolerated. Changes still in the log afterwards were refused,
        // which is how a failure is noticed here.
        ds->applyUpdates(0);
        if (ds->changeCount() > 0) {
            WarnMsgTo(QStringLiteral("-----保存失败-------！"));
            // Stopping here keeps lines from being sent when their header was refused. If the
            // lines are refused, the header is already stored; the lines' changes stay in their
            // log for the next save.
            return;
        }
    }
    AfterSave();
    WarnMsgTo(QStringLiteral("保存成功！"));
    ShowCurrentBill();
}

// The flag cell is written after the ancestor's audit, so an exception there leaves the cell as it
// was. The name M_IsAudi is defined by ancestorBillForm.
void TFrmSampleBillMD::btnAudiClick() {
    TFrmAncestorExCellMD::btnAudiClick();
    Sheet().SetNamedCell(QStringLiteral("M_IsAudi"), 1);
}

void TFrmSampleBillMD::BtnReAudiClick() {
    TFrmAncestorExCellMD::BtnReAudiClick();
    Sheet().SetNamedCell(QStringLiteral("M_IsAudi"), 0);
}

TFrmSampleBill::TFrmSampleBill(const AncestorEnvironment& env) : TFrmAncestorExCellMDEx(env) {
    Caption = kSampleBillCaption;
    DSMaster = MasterDataSet = MainDataSet = &Bills;
    DetailDataSet = &Lines;
    DetailTableName = QStringLiteral("SampleBillDetail");
    DetailLinkField = QStringLiteral("MasterID");
    sheetWindow(*this);
}

void TFrmSampleBill::FormCreate() {
    // This window names its connection, while the other samples that call connect take the default
    // RODSC.
    connect(Env, Bills, "RODSOper");
    connect(Env, Lines, "RODSOper");
    TFrmAncestorExCellMDEx::FormCreate();
    // the audit levels of the object in the audit and re-audit menus
    for (int level = 1; level <= MulAudi && level <= 6; ++level) {
        Controls.setVisible(QStringLiteral("NAudi%1").arg(level), true);
        Controls.setVisible(QStringLiteral("NRAudi%1").arg(level), true);
    }
    // The handler is assigned directly here and not through StampOnPost, so it calls StampRecord
    // itself.
    Bills.beforePost = [this](ClientDataSet& ds) {
        StampRecord(ds);
        FillComProjFields(ds);
    };
    openSql(Bills, BillsSql(Session()));
    ShowBill();
}

TFrmSampleSheetRep::TFrmSampleSheetRep(const AncestorEnvironment& env) : TFrmAncestorExCellRep(env) {
    Caption = QStringLiteral("示例入库报表");
    sheetWindow(*this);
    for (const char* name :
         {"ChkNY", "EdtYear", "EdtMonth", "chk3", "medtBegin", "medtEnd", "EdtPageSize", "EdtPage", "BtnPirPage", "BtnNextPage"})
        Controls.setVisible(QString::fromLatin1(name), true);
}

void TFrmSampleSheetRep::FormCreate() {
    TFrmAncestorExCellRep::FormCreate();
    DisableEditing();
    SyncBinder();
    // Runs last, after editing is switched off and the binder is brought in step, so that the
    // window opens with its first page filled.
    btnQryExClick();
}

// Year and month go in as quoted texts here, while TFrmSampleListRep inserts them as numbers. The
// period and the date range are separate conditions; with both boxes checked a row has to meet
// both.
void TFrmSampleSheetRep::btnQryExClick() {
    QString sql = QStringLiteral("select d.* from SampleBillDetail d, SampleBill m where d.MasterID = m.PKID and m.ComID = ") +
                  QuotedStr(GetComID()) + QStringLiteral(" and m.ProjID = ") + QuotedStr(GetProjID());
    if (Controls.checked(QStringLiteral("ChkNY")))
        sql += QStringLiteral(" and m.JSYear = ") + QuotedStr(Controls.text(QStringLiteral("EdtYear")).trimmed()) +
               QStringLiteral(" and m.JSMonth = ") + QuotedStr(Controls.text(QStringLiteral("EdtMonth")).trimmed());
    if (Controls.checked(QStringLiteral("chk3"))) {
        DateRangeParams();  // refuses a bad date before the query runs
        sql += QStringLiteral(" and m.JSDate between ") + QuotedStr(Controls.text(QStringLiteral("medtBegin")).trimmed()) +
               QStringLiteral(" and ") + QuotedStr(Controls.text(QStringLiteral("medtEnd")).trimmed());
    }
    TotalRows = QueryPage(sql + QStringLiteral(" order by m.BillNo, d.RecNO"));
    // Follows QueryPage, which has to fill CdsMaster first. The rows are shown in the read-only
    // state, as suits a report.
    Sheet().ShowDetailRows(CdsMaster, kStateReadOnly);
}

TFrmSampleRows::TFrmSampleRows(const AncestorEnvironment& env) : TFrmAncestorExCellRow(env) {
    Caption = QStringLiteral("示例入库明细录入");
    DSMaster = &Lines;
    sheetWindow(*this);
    Controls.setVisible(QStringLiteral("btnQryEx"), true);
}

void TFrmSampleRows::FormCreate() {
    connect(Env, Lines);
    TFrmAncestorExCellRow::FormCreate();
    BillKey = newestBill(Env);
    linkLines(*this, Lines, &BillKey);
    btnQryExClick();
}

// BillKey is read once in FormCreate, so this button loads the lines of that same bill again, even
// if a bill with a higher number has been added since.
void TFrmSampleRows::btnQryExClick() {
    openSql(Lines, LinesSql(BillKey));
    Sheet().ShowDetailRows(Lines, kStateBrowse);
}

TFrmSampleSingle::TFrmSampleSingle(const AncestorEnvironment& env) : TFrmAncestorExCellSingle(env) {
    Caption = QStringLiteral("示例入库单头");
    DSMaster = &Bills;
    sheetWindow(*this);
}

void TFrmSampleSingle::FormCreate() {
    connect(Env, Bills);
    TFrmAncestorExCellSingle::FormCreate();
    StampOnPost(Bills, [this](ClientDataSet& ds) {
        FillComProjFields(ds);
        SetAccountingMonth(ds);
    });
    Bills.afterScroll = [this](ClientDataSet& ds) {
        // Only a record in Browse state is written to the sheet. During an insert or edit the
        // cells may hold typed values that have not been read back, and filling them would
        // overwrite those.
        if (!ds.controlsDisabled() && !ds.isEmpty() && ds.state() == dataset::DataSetState::Browse) Sheet().ShowMasterCells(ds);
    };
    openSql(Bills, BillsSql(Session()));
    if (!Bills.isEmpty()) {
        // The window shows one header, the bill with the highest number; the cells are then filled
        // directly and do not depend on a scroll event. Without bills the sheet stays as loaded.
        Bills.last();
        Sheet().ShowMasterCells(Bills);
    }
}

// ================================================================================================
// registration

QStringList AncestorSampleClasses() {
    // These names must match the ones used in RegisterAncestorSampleWindows, so a new sample has
    // to be entered in both places.
    return {QStringLiteral("TFrmSampleAncestor"), QStringLiteral("TFrmSampleListEX"), QStringLiteral("TFrmSampleListSingle"),
            QStringLiteral("TFrmSampleListRep"),  QStringLiteral("TFrmSampleListMD"), QStringLiteral("TFrmSampleSheet"),
            QStringLiteral("TFrmSampleBillMD"),   QStringLiteral("TFrmSampleBill"),   QStringLiteral("TFrmSampleSheetRep"),
            QStringLiteral("TFrmSampleRows"),     QStringLiteral("TFrmSampleSingle")};
}

namespace {
// Grid windows are wrapped in AncestorWindow and sheet windows, below, in SheetFormWindow. The
// choice has to fit the ancestor of T, and the name given is the one the window is later asked for
// by.
template <typename T>
void grid(const char* name) {
    RegisterWindowClass(QString::fromLatin1(name), NewRulesWindow<AncestorWindow, T>);
}
template <typename T>
void sheetForm(const char* name) {
    RegisterWindowClass(QString::fromLatin1(name), NewRulesWindow<SheetFormWindow, T>);
}
}  // namespace

void RegisterAncestorSampleWindows() {
    static bool registered = false;  // once: a window class has one registration
    if (registered) return;
    // Set before the registrations, so a second call returns at once even if an exception
    // interrupted the first.
    registered = true;
    grid<TFrmSampleAncestor>("TFrmSampleAncestor");
    grid<TFrmSampleListEX>("TFrmSampleListEX");
    grid<TFrmSampleListSingle>("TFrmSampleListSingle");
    grid<TFrmSampleListRep>("TFrmSampleListRep");
    grid<TFrmSampleListMD>("TFrmSampleListMD");
    sheetForm<TFrmSampleSheet>("TFrmSampleSheet");
    sheetForm<TFrmSampleBillMD>("TFrmSampleBillMD");
    sheetForm<TFrmSampleBill>("TFrmSampleBill");
    sheetForm<TFrmSampleSheetRep>("TFrmSampleSheetRep");
    sheetForm<TFrmSampleRows>("TFrmSampleRows");
    sheetForm<TFrmSampleSingle>("TFrmSampleSingle");
}

}  // namespace veltrane::framework::samples
