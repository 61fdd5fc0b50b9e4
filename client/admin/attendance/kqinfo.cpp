/*
 * Runs the punch window: it reads hr009 a page at a time into ComClerkInfo, opens the current row
 * by aid into CdsMaster for the input panel, and writes day marks into the monthly base0066 rows
 * held by dsBase0066. Scrolling the list reloads the panel through loadPanel, and syncing_
 * switches that off while code itself refills or walks the list. Posts on either punch dataset
 * pass a beforePost handler that ends in punchFields and StampRecord, which keeps the key and the
 * year, month and day columns in step with jsdate. FormCreate wires connections and handlers, so
 * it has to run before the first query.
 */
#include "kqinfo.h"

#include "common/panel_picture.h"
#include "common/rules_common.h"
#include "veltrane/framework/grid/fieldtitles.h"
#include "veltrane/framework/ancestors/directory_helpers.h"
#include "veltrane/framework/server/server.h"
#include "veltrane/core/helpers/errors.h"
#include "veltrane/core/mainwindow/windowhelpers.h"
#include "veltrane/core/session/session.h"
#include "veltrane/os/gbk.h"

#include <QPointer>

#include <algorithm>
#include <tuple>

namespace veltrane::admin {

namespace {

using K = framework::ControlKind;

// The name goes through UTF-8, so field names with Chinese characters work here as well as plain
// ones.
void setText(ClientDataSet& ds, const char* name, const QString& value) { ds.fieldByName(QString::fromUtf8(name)).setAsString(value); }

// The minute of a punch, for the import's repeat check.
QString minuteKey(const QDateTime& t) { return t.toString(QStringLiteral("yyyyMMddHHmm")); }

}  // namespace

// ---- the import wizard ------------------------------------------------------------------------------

const std::vector<KQImportChoice>& KQImportChoices() {
    // One table drives both ends of the import: the wizard offers item with caption, and
    // ImportRows copies the same entry into punchField. The first three characters of item are cut
    // off to get the wizard's field name, so "pmiStandardNO" reads StandardNO and "pmikqsj" reads
    // kqsj; a new entry needs that prefix.
    static const std::vector<KQImportChoice> choices = {
        {"pmiSubProjID", "员工编号", "clerkID"}, {"pmiSubProjName", "员工姓名", "clerkName"}, {"pmiStandardNO", "身份证号", "sfID"},
        {"pmikqrq", "考勤日期", "jsdate1"},      {"pmikqsj", "考勤时间", "jsdate"},           {"pmiSubProjUnit", "工种", "zylbname"},
        {"pmiResID", "考勤类型", "jstype"},
    };
    return choices;
}

// The two extra fields are declared as DateTime so that ImportRows can take kqsj as a real time
// for its repeat check and copy both without going through text.
TFrmDRkqsj::TFrmDRkqsj(const framework::ModuleContext& context, QWidget* parent)
    : TFrmDRSJAnc(context, parent,
                  {dataset::FieldDef{QStringLiteral("kqrq"), dataset::DataType::DateTime},
                   dataset::FieldDef{QStringLiteral("kqsj"), dataset::DataType::DateTime}}) {
    setWindowTitle(QStringLiteral("导入考勤"));
    std::vector<std::pair<QString, QString>> items;
    for (const KQImportChoice& c : KQImportChoices()) items.emplace_back(QString::fromLatin1(c.item), QString::fromUtf8(c.caption));
    ShowOnlyItems(items);
}

// ---- the window -------------------------------------------------------------------------------------

TFrmClerkKQinfo::TFrmClerkKQinfo(const framework::AncestorEnvironment& env) : framework::TFrmAncestorEXSingle(env) {
    Caption = QStringLiteral("日常考勤");
    // machid is the key of a punch; punchFields gives a record a new GUID when it has none at
    // posting.
    KeyFieldName = QStringLiteral("machid");
    ComClerkInfo.setName(QStringLiteral("ComClerkInfo"));
    ComClerkInfo.setProviderName(QStringLiteral("DSP_PickData"));
    dsBase0066.setName(QStringLiteral("dsBase0066"));
    dsBase0066.setProviderName(QStringLiteral("DSP_CostPlanDetail"));
    DataSources.push_back(&ComClerkInfo);
    DataSources.push_back(&dsBase0066);
    // The list is the window's main dataset, while the inherited CdsMaster holds the single record
    // shown in the panel. Edits in the panel therefore reach the list through a new query, not
    // directly.
    MainDataSet = &ComClerkInfo;
    framework::ControlSet& c = Controls;
    c[QStringLiteral("pnlTitle")].caption = QStringLiteral("日常考勤信息");
    c[QStringLiteral("DBGEHMaster")].dataSet = &ComClerkInfo;
    // This order is used again in the afterOpen handler, where ShowOnlyFields gets the same names;
    // a column added here also wants a label there.
    GridColumnOrder = {QStringLiteral("xh"),         QStringLiteral("IsAudi"),     QStringLiteral("jsdate1"),
                       QStringLiteral("ClerkID"),    QStringLiteral("ClerkName"),  QStringLiteral("sfid"),
                       QStringLiteral("zylbname"),   QStringLiteral("jsDate"),     QStringLiteral("jstype"),
                       QStringLiteral("AssessorID"), QStringLiteral("OperaterID"), QStringLiteral("UpdateTime")};
    const QString q = QStringLiteral("pnlQuery");
    c.setVisible(q, true);
    c.add(QStringLiteral("jsdate"), K::Date, q, QStringLiteral("日期"));
    c.add(QStringLiteral("jsrq"), K::Date, q, QStringLiteral("到"));
    c.setVisible(QStringLiteral("EdtBHName"), true);
    c.setCaption(QStringLiteral("EdtBHName"), QStringLiteral("编号姓名"));
    c.setVisible(QStringLiteral("btnQryEx"), true);
    // FormShow starts a query at once and PageSize and PageNumber read these two boxes, so they
    // need a number in them from the start.
    c.add(QStringLiteral("EdtPageSize"), K::Edit, q, QStringLiteral("每页")).text = QStringLiteral("500");
    c.add(QStringLiteral("EdtPage"), K::Edit, q, QStringLiteral("第")).text = QStringLiteral("1");
    c.add(QStringLiteral("BtnPirPage"), K::Button, q, QStringLiteral("上一页")).onClick = [this] { BtnPirPageClick(); };
    c.add(QStringLiteral("BtnNextPage"), K::Button, q, QStringLiteral("下一页")).onClick = [this] { BtnNextPageClick(); };
    c.add(QStringLiteral("lblTotal"), K::Label, q);
    // "导入" is the query panel's clear button
    c.setVisible(QStringLiteral("BtnClearQryInfo"), true);
    c.setCaption(QStringLiteral("BtnClearQryInfo"), QStringLiteral("导入"));
    const QString p = QStringLiteral("pnlInput");
    // The boxes for entry are bound to CdsMaster. Their names matter too: CdsMasterBeforePost
    // builds "DBE" plus the field name to focus an empty ClerkID or ClerkName.
    BoundControl(c, "DBEClerkName", K::Edit, p, "员工姓名", CdsMaster, "ClerkName");
    BoundControl(c, "DBEClerkID", K::Edit, p, "员工编号", CdsMaster, "ClerkID");
    ControlState& pick = c.add(QStringLiteral("BtnPickGroup"), K::Button, p, QStringLiteral(".."));
    pick.hint = QStringLiteral("查询单位");
    pick.onClick = [this] { BtnPickGroupClick(); };
    BoundControl(c, "DBEsfid", K::Edit, p, "身份证号", CdsMaster, "sfid");
    BoundControl(c, "DBEjsdate", K::Edit, p, "考勤时间", CdsMaster, "jsdate");
    BoundControl(c, "DBEaddr", K::Edit, p, "考勤说明", CdsMaster, "addr");
    // These four show who recorded and audited the punch. They are bound to the list row instead
    // of the panel record and are read-only, since the values are set by code and not by typing.
    for (auto [name, caption, field] :
         {std::tuple{"DBEOperaterID", "记录", "OperaterID"}, std::tuple{"DBEUpdateTime", "录入日期", "UpdateTime"},
          std::tuple{"DBEAssessorID", "审核", "AssessorID"}, std::tuple{"DBEAuditingTime", "审核日期", "AuditingTime"}})
        BoundControl(c, name, K::Edit, p, caption, ComClerkInfo, field).readOnly = true;
    c.add(QStringLiteral("Button1"), K::Button, p, QStringLiteral("加入照片")).onClick = [this] { Button1Click(); };
    c.add(QStringLiteral("Button2"), K::Button, p, QStringLiteral("删除照片")).onClick = [this] { Button2Click(); };
    c.add(QStringLiteral("btnCK"), K::Button, p, QStringLiteral("查看全图")).onClick = [this] { btnCKClick(); };
    c.setVisible(QStringLiteral("btnOK"), false);  // "选择(&W)"
    c.setCaption(QStringLiteral("btnPrint"), QStringLiteral("统计"));
    c.setVisible(QStringLiteral("btnPrint"), true);
    c.setVisible(QStringLiteral("BtnUpload"), true);
    // The file chooser and the import wizard are held as function members, so Button1Click and
    // BtnClearQryInfoClick work with whatever is assigned here and can run without a real dialog.
    ChoosePictureFile = [this] { return admin::ChoosePictureFile(Owner); };
    ShowImportWizard = ModalImportWizard<TFrmDRkqsj>(Owner, Ctx());
}

// A null isdelete counts as not deleted. The text ends in "and" plus the company and project
// filter, so callers can add further conditions starting with " and ", as QuerySql and ImportRows
// do.
QString TFrmClerkKQinfo::ListSql() const {
    return QStringLiteral(
               " SELECT AID ,sfid ,jsyear,jsmonth,jstype,ComID,projid,machid ,zylbname,zylbid,  ClerkID ,ClerkName,jsdate1,jsdate,"
               "addr,ProjGroupID, isDelete ,IsAudi,OperaterID,UpdateTime  ,AssessorID,AuditingTime  FROM hr009 where "
               "isnull(isdelete,0)=0 and ") +
           Session().ComProjFilterText();
}

QString TFrmClerkKQinfo::QuerySql() const {
    QString sql = ListSql();
    // An empty box means no limit on that side. Other text has to be a real date in yyyy-MM-dd
    // form: "2024-02-30" brings the warning, and the abort ends the query before any SQL is sent.
    auto date = [this](const char* box) {
        const QString t = Controls.text(QString::fromLatin1(box)).trimmed();
        if (t.isEmpty()) return t;
        const QDate d = QDate::fromString(t, QStringLiteral("yyyy-MM-dd"));
        if (!d.isValid()) {
            WarnMsgTo(QStringLiteral("请输入正确的日期！"));
            core::Abort();
        }
        return d.toString(QStringLiteral("yyyy-MM-dd"));
    };
    const QString from = date("jsdate"), to = date("jsrq");
    // The lower limit is compared as a time, so "2024-05-01" starts at midnight. The upper limit
    // is compared as a ten-character date text: a punch at 2024-05-31 18:20 becomes "2024-05-31"
    // and still passes an end of "2024-05-31", which a plain time comparison would cut off at
    // midnight.
    if (!from.isEmpty()) sql += QStringLiteral(" and jsdate>= ") + QuotedStr(from);
    // the whole last day counts
    if (!to.isEmpty()) sql += QStringLiteral(" and CONVERT(varchar(100), jsdate, 23)<= ") + QuotedStr(to);
    const QString t = Controls.text(QStringLiteral("EdtBHName")).trimmed();
    if (!t.isEmpty()) {
        // One pattern serves number, card and name. The brackets around the three likes keep the
        // "or" from escaping the company, project and date conditions before it.
        const QString like = QuotedLike(t);
        sql += QStringLiteral(" and (clerkid like ") + like + QStringLiteral(" or sfid like ") + like +
               QStringLiteral(" or clerkname like ") + like + QLatin1Char(')');
    }
    return sql + QStringLiteral(" order by jsdate");
}

// The limit applies to the value used and leaves the box text as typed: 3 gives pages of 10 rows,
// 9000 gives pages of 5000.
int TFrmClerkKQinfo::PageSize() const {
    const int n = NumberBoxValue(Controls.text(QStringLiteral("EdtPageSize")), QStringLiteral("每页条数"));
    return std::clamp(n, 10, 5000);
}

// Clamped in the same way, so 0 reads as page 1. BtnPirPageClick and BtnNextPageClick calculate
// from this clamped number, not from the raw text.
int TFrmClerkKQinfo::PageNumber() const {
    const int n = NumberBoxValue(Controls.text(QStringLiteral("EdtPage")), QStringLiteral("页码"));
    return std::clamp(n, 1, 9999);
}

void TFrmClerkKQinfo::FormCreate() {
    // Each dataset gets its own server connection before the base class's FormCreate runs, so
    // nothing opened from there on meets a dataset without one.
    UseConnection(CdsMaster, QStringLiteral("RODSC"));
    UseConnection(ComClerkInfo, QStringLiteral("RODSBase"));
    UseConnection(dsBase0066, QStringLiteral("RODSOper"));
    TFrmAncestorEXSingle::FormCreate();
    Caption = QStringLiteral("日常考勤");
    bbmc = QStringLiteral("考勤一览表");
    // the punch list shows the labelled fields
    framework::KeepFieldTitles(CdsMaster,
                               {{"IsAudi", "审核"},
                                {"ClerkID", "员工编号"},
                                {"ClerkName", "员工姓名"},
                                {"sfid", "身份证号"},
                                {"zylbname", "工种"},
                                {"ProjGroupID", "班组编号"},
                                {"jsdate1", "考勤日期"},
                                {"jsdate", "考勤时间"},
                                {"jstype", "考勤类型"},
                                {"addr", "考勤说明"},
                                {"OperaterID", "记录"},
                                {"UpdateTime", "录入日期"}},
                               true);
    // Set as a handler because the list is reopened by each query and by the import; labels and
    // visible columns are put back every time.
    ComClerkInfo.afterOpen = [this](ClientDataSet& ds) {
        SetFieldLabels(ds, {{"xh", "序号"},
                            {"IsAudi", "审核"},
                            {"jsdate1", "考勤日期"},
                            {"ClerkID", "员工编号"},
                            {"ClerkName", "员工姓名"},
                            {"sfid", "身份证号"},
                            {"zylbname", "工种"},
                            {"jsDate", "考勤时间"},
                            {"jstype", "考勤类型"},
                            {"AssessorID", "审核"},
                            {"OperaterID", "记录"},
                            {"UpdateTime", "录入日期"}});
        ShowOnlyFields(ds, GridColumnOrder);
    };
    // Keeps the panel on the current list row. The syncing_ check matters in loops: without it,
    // walking 500 rows with the panel open would send 500 single-record queries.
    ComClerkInfo.afterScroll = [this](ClientDataSet&) {
        if (!syncing_ && Controls.visible(QStringLiteral("pnlInput"))) loadPanel();
    };
    // The two datasets have separate handlers because the rules differ: the panel refuses a record
    // without ClerkID or ClerkName, while the list fills a missing clerkID from the card number.
    ComClerkInfo.beforePost = [this](ClientDataSet& ds) { ComClerkInfoBeforePost(ds); };
    CdsMaster.beforePost = [this](ClientDataSet& ds) { CdsMasterBeforePost(ds); };
}

// The first page is loaded as soon as the window shows, with the default page size and no date
// limits unless the boxes hold some.
void TFrmClerkKQinfo::FormShow() {
    TFrmAncestorEXSingle::FormShow();
    btnQryExClick();
}

bool TFrmClerkKQinfo::IsSaved() { return PanelAndListSaved(CdsMaster, ComClerkInfo); }

void TFrmClerkKQinfo::btnQryExClick() {
    // All boxes are read before the list is touched, so an invalid date stops the method while the
    // old page is still on show.
    const QString sql = QuerySql();
    const int size = PageSize(), page = PageNumber();
    ProgressScope progress(Env);
    const framework::RecordPage got = Env.recordPage(sql, size, page);
    // Closing and refilling the list can raise scroll events; the flag holds back the panel load
    // until the new page is complete. The small guard object resets it on every way out,
    // exceptions included.
    syncing_ = true;
    struct Done {
        bool& flag;
        ~Done() { flag = false; }
    } done{syncing_};
    ComClerkInfo.close();
    // The calculated field is added once, while the dataset is closed, and stays for later
    // queries.
    if (!ComClerkInfo.findField(QStringLiteral("xh"))) ComClerkInfo.addCalculatedField(QStringLiteral("xh"), dataset::DataType::Integer);
    // "序号" continues over the pages
    ComClerkInfo.onCalcFields = [size, page](ClientDataSet& ds) {
        ds.fieldByName(QStringLiteral("xh")).setAsInteger((page - 1) * size + ds.recNo());
    };
    // With an empty packet the dataset stays closed, which is why the count below asks active()
    // first and falls back to 0.
    if (!got.packet.isEmpty()) ComClerkInfo.setData(got.packet);
    const int shown = ComClerkInfo.active() ? ComClerkInfo.recordCount() : 0;
    Controls.setCaption(QStringLiteral("lblTotal"), QStringLiteral("已列出") + QString::number(shown) + QStringLiteral("条;共") +
                                                        QString::number(got.total) + QStringLiteral("条"));
    // Called directly because the scroll handler is still held back by syncing_ at this point;
    // loadPanel itself does not look at the flag.
    if (Controls.visible(QStringLiteral("pnlInput"))) loadPanel();
}

void TFrmClerkKQinfo::BtnPirPageClick() {
    // On page 1 this gives 0: the box is set back to "1" and no query runs.
    const int page = PageNumber() - 1;
    if (page > 0) {
        Controls.setText(QStringLiteral("EdtPage"), QString::number(page));
        btnQryExClick();
    } else {
        Controls.setText(QStringLiteral("EdtPage"), QStringLiteral("1"));
    }
}

void TFrmClerkKQinfo::BtnNextPageClick() {
    Controls.setText(QStringLiteral("EdtPage"), QString::number(PageNumber() + 1));
    btnQryExClick();
}

void TFrmClerkKQinfo::loadPanel() {
    // With no list row there is no aid to ask for, and CdsMaster keeps what it held.
    if (!ComClerkInfo.active() || ComClerkInfo.isEmpty()) return;
    // The panel reads the full record with select *, since it needs columns the list query does
    // not fetch, such as the photo field Image.
    Ctx().Server().openSql(
        CdsMaster, QStringLiteral("  select * from hr009 where aid=") + QuotedStr(core::FieldText(ComClerkInfo, "AID")) + QLatin1Char(' '));
}

void TFrmClerkKQinfo::BtnInsertClick() {
    // The impossible condition returns the columns of hr009 without rows, which gives the base
    // class an open dataset to insert into. A panel that is already open is used as it is.
    if (!CdsMaster.active()) Ctx().Server().openSql(CdsMaster, QStringLiteral(" select * from hr009 where  1=2"));
    TFrmAncestorEXSingle::BtnInsertClick();
    // The server-side fields derived from the time are not set here; punchFields works them out
    // from jsdate at posting, so a changed time stays consistent.
    CdsMaster.fieldByName(QStringLiteral("jsdate")).setAsDateTime(Env.now());
    showInput(true);
}

void TFrmClerkKQinfo::BtnEditClick() {
    // The helper gets the two steps it may need as callbacks, showing the panel and loading the
    // record. The base class's edit starts only when it answers true.
    if (ShowPanelForEdit(
            ComClerkInfo, CdsMaster, [this](bool on) { showInput(on); }, [this] { loadPanel(); }))
        TFrmAncestorEXSingle::BtnEditClick();
}

// Saves the list's changes and then folds the change log, so that rows already written are not
// sent again by the next save. Delete, audit, revoke and import all end here.
void TFrmClerkKQinfo::applyList() {
    ApplyListRows(ComClerkInfo);
    ComClerkInfo.mergeChangeLog();
}

void TFrmClerkKQinfo::BtnApplyClick() {
    if (!CdsMaster.active()) return;
    // The key is taken before the base class saves, because AfterPanelSave gets it afterwards
    // together with the list, the panel switch and a callback that runs the query again.
    const QString mach = PostPanel(CdsMaster, "machid");
    TFrmAncestorEXSingle::BtnApplyClick();
    AfterPanelSave(
        SaveSucceeded, ComClerkInfo, "machid", mach, [this](bool on) { showInput(on); }, [this] { btnQryExClick(); });
}

void TFrmClerkKQinfo::BtnSaveClick() {
    if (!CdsMaster.active()) return;
    const QString clerk = PostPanel(CdsMaster, "ClerkID");
    btnQryExClick();
    if (!clerk.isEmpty()) ComClerkInfo.locate(QStringLiteral("ClerkID"), clerk);
}

void TFrmClerkKQinfo::BtnDelClick() {
    // The delete is soft: the row is marked and saved, and stays in hr009, where the isdelete
    // condition of ListSql hides it from then on.
    if (!CanDel || !MarkListRowDeleted(ComClerkInfo, Env.now())) return;
    applyList();
    // the row leaves the list without a further change
    syncing_ = true;
    // Removing the row locally would count as a change of its own. Merging the log straight after
    // keeps a real delete from being sent with the next save, and syncing_ keeps the move to the
    // neighbouring row from loading the panel.
    ComClerkInfo.deleteRecord();
    ComClerkInfo.mergeChangeLog();
    syncing_ = false;
}

// The caller's condition is added as it stands, so it has to begin with a space or " and". The
// audit narrows it to one person and month; "统计" passes a blank and gets all months of the
// project.
void TFrmClerkKQinfo::openMonth(const QString& condition) {
    Ctx().Server().openSql(dsBase0066, QStringLiteral("select * from base0066 where comid=") + QuotedStr(GetComID()) +
                                           QStringLiteral(" and projid=") + QuotedStr(GetProjID()) + condition);
}

// The day of `when` in the person's monthly row (dsBase0066 open on the rows to look in): "√",
// on an empty day only when `onlyEmpty`; the row is created when missing.
void TFrmClerkKQinfo::markDay(const QDateTime& when, bool onlyEmpty, const QString& clerkId, const QString& clerkName,
                              const QString& sfid) {
    const QDate d = when.date();
    // The day columns have no leading zero. A punch on 2024-05-03 is looked up with jsyear 2024
    // and jsmonth 5 and marks D3.
    const QString day = QStringLiteral("D") + QString::number(d.day());
    if (dsBase0066.locate(QStringLiteral("jsyear;jsmonth;clerkid"), QVariantList{d.year(), d.month(), clerkId})) {
        // Leaves before edit(), so a day that is already marked adds nothing to the change log and
        // its UpdateTime stays.
        if (onlyEmpty && !dsBase0066.fieldByName(day).asString().isEmpty()) return;
        dsBase0066.edit();
    } else {
        // A new row carries the same year, month and clerkid that the search above uses, so the
        // person's next punch in that month finds it instead of adding a second row.
        dsBase0066.append();
        dsBase0066.fieldByName(QStringLiteral("comid")).setAsString(GetComID());
        dsBase0066.fieldByName(QStringLiteral("projid")).setAsString(GetProjID());
        dsBase0066.fieldByName(QStringLiteral("clerkID")).setAsString(clerkId);
        dsBase0066.fieldByName(QStringLiteral("clerkName")).setAsString(clerkName);
        dsBase0066.fieldByName(QStringLiteral("SFID")).setAsString(sfid);
        dsBase0066.fieldByName(QStringLiteral("jsyear")).setAsInteger(d.year());
        dsBase0066.fieldByName(QStringLiteral("jsmonth")).setAsInteger(d.month());
        dsBase0066.fieldByName(QStringLiteral("machid")).setAsString(Env.newGuid());
    }
    dsBase0066.fieldByName(day).setAsString(QStringLiteral("√"));
    dsBase0066.fieldByName(QStringLiteral("UpdateTime")).setAsDateTime(Env.now());
    // Posted to the local dataset only; sending it to the server is left to the caller, which lets
    // "统计" mark many days and save once.
    dsBase0066.post();
}

void TFrmClerkKQinfo::btnAudiClick() {
    if (!ComClerkInfo.active() || ComClerkInfo.isEmpty() || !CanAudit) return;
    // The punch is saved as audited before the month is opened. The time and person are then read
    // from the same list row, which has to stay current across applyList.
    ComClerkInfo.edit();
    ComClerkInfo.fieldByName(QStringLiteral("isaudi")).setAsBoolean(true);
    ComClerkInfo.fieldByName(QStringLiteral("AuditingTime")).setAsDateTime(Env.now());
    setText(ComClerkInfo, "AssessorID", Session().UserName);
    applyList();
    const QDateTime when = ComClerkInfo.fieldByName(QStringLiteral("jsdate")).asDateTime();
    // A punch without a valid time has no day to mark; it is still audited.
    if (!when.isValid()) return;
    const QString clerk = core::FieldText(ComClerkInfo, "clerkid");
    openMonth(QStringLiteral(" and jsyear=") + QString::number(when.date().year()) + QStringLiteral(" and jsmonth=") +
              QString::number(when.date().month()) + QStringLiteral(" and clerkid=") + QuotedStr(clerk));
    // Passing false overwrites whatever the day holds, so a "迟" written by the monthly report
    // becomes "√" once the punch is audited.
    markDay(when, false, clerk, core::FieldText(ComClerkInfo, "clerkName"), core::FieldText(ComClerkInfo, "sfid"));
    if (dsBase0066.applyUpdates(0) > 0) throw core::Error(QStringLiteral("保存失败！"));
    dsBase0066.mergeChangeLog();
}

// Revoking needs its own right, CanReAudit, and touches nothing but isaudi; AssessorID and
// AuditingTime are not cleared here.
void TFrmClerkKQinfo::BtnReAudiClick() {
    if (!ComClerkInfo.active() || ComClerkInfo.isEmpty() || !CanReAudit) return;
    ComClerkInfo.edit();
    ComClerkInfo.fieldByName(QStringLiteral("isaudi")).setAsBoolean(false);
    applyList();  // the day mark stays
}

void TFrmClerkKQinfo::btnPrintClick() {
    if (!ComClerkInfo.active() || ComClerkInfo.isEmpty()) return;
    // The listed punches can lie in several months, so all monthly rows of the project are opened
    // and markDay picks the right one by year, month and person.
    openMonth(QStringLiteral(" "));
    // The loop below moves the current row; the bookmark brings the user back to where they were.
    const dataset::Bookmark here = ComClerkInfo.bookmark();
    syncing_ = true;
    ComClerkInfo.disableControls();
    // Undoes both settings even when markDay or the save throws. The controls come back while
    // syncing_ is still set, so a scroll event raised by that does not load the panel.
    struct Restore {
        TFrmClerkKQinfo& w;
        ~Restore() {
            w.ComClerkInfo.enableControls();
            w.syncing_ = false;
        }
    } restore{*this};
    for (ComClerkInfo.first(); !ComClerkInfo.eof(); ComClerkInfo.next()) {
        const QDateTime when = ComClerkInfo.fieldByName(QStringLiteral("jsdate")).asDateTime();
        // Punches without a valid time are passed over. With true, days that already hold any mark
        // keep it, so running the statistics twice changes nothing the second time.
        if (when.isValid())
            markDay(when, true, core::FieldText(ComClerkInfo, "clerkid"), core::FieldText(ComClerkInfo, "clerkName"),
                    core::FieldText(ComClerkInfo, "sfid"));
    }
    if (ComClerkInfo.bookmarkValid(here)) ComClerkInfo.gotoBookmark(here);
    // The marks go to the server in one batch, skipped when no day was empty. A result above zero
    // means rows failed, and the log is then not merged.
    if (dsBase0066.changeCount() > 0 && dsBase0066.applyUpdates(0) > 0) throw core::Error(QStringLiteral("保存失败！"));
    dsBase0066.mergeChangeLog();
}

void TFrmClerkKQinfo::BtnClearQryInfoClick() {
    if (!ShowImportWizard) return;
    ShowImportWizard([this](ClientDataSet& rows) { ImportRows(rows); });
}

void TFrmClerkKQinfo::ImportRows(ClientDataSet& rows) {
    // An unfinished edit is dropped first, because opening the empty list below replaces the rows
    // it belongs to.
    if (Editing(ComClerkInfo)) ComClerkInfo.cancel();
    // the list shows the imported rows only
    Ctx().Server().openSql(ComClerkInfo, ListSql() + QStringLiteral(" and 1=2"));
    ComClerkInfo.disableControls();
    syncing_ = true;
    // Resets flag and grid on every exit, since a failed post in the loop would otherwise leave
    // the list frozen.
    struct Restore {
        TFrmClerkKQinfo& w;
        ~Restore() {
            w.syncing_ = false;
            w.ComClerkInfo.enableControls();
        }
    } restore{*this};
    QString lastCard, lastMinute;
    // Only the last appended punch is remembered. One card at 08:01:05 and 08:01:50 gives the same
    // minute key, so the second is skipped; with another card's punch between them both are kept.
    // Rows without a card number are never taken as repeats, and two neighbouring rows of one card
    // without a valid time are.
    for (rows.first(); !rows.eof(); rows.next()) {
        const QString card = rows.fieldByName(QStringLiteral("StandardNO")).asString().trimmed();
        const QDateTime when = rows.fieldByName(QStringLiteral("kqsj")).asDateTime();
        const QString minute = when.isValid() ? minuteKey(when) : QString();
        // the same card in the same minute as the punch appended just before: a repeat
        if (!lastCard.isEmpty() && card == lastCard && minute == lastMinute) continue;
        ComClerkInfo.append();
        for (const KQImportChoice& c : KQImportChoices()) {
            // Skips the "pmi" prefix. A field missing from the wizard's rows or null in this one
            // leaves the punch column untouched.
            Field* from = rows.findField(QString::fromLatin1(c.item + 3));
            if (!from || from->isNull()) continue;
            Field& to = ComClerkInfo.fieldByName(QString::fromLatin1(c.punchField));
            // Times are copied as times so that no text format comes between; other values are
            // trimmed. A jsdate1 taken from kqrq is replaced at posting when jsdate is valid.
            if (from->dataType() == dataset::DataType::DateTime) to.setAsDateTime(from->asDateTime());
            else to.setAsString(from->asString().trimmed());
        }
        setText(ComClerkInfo, "MachID", Env.newGuid());
        // Posting runs ComClerkInfoBeforePost, which fills company, project, year and month, and
        // the clerkID where the sheet gave only a card.
        ComClerkInfo.post();
        lastCard = card;
        lastMinute = minute;
    }
    // All rows are saved together after the loop; until then they exist in the local list alone.
    applyList();
}

void TFrmClerkKQinfo::BtnPickGroupClick() {
    if (!CdsMaster.active() || !Env.pick) return;
    // The object has a name so that it lives until the method ends and the handed-over variables
    // cover the pick call.
    const core::HandOverRunVars handed(core::RunVarsOfType(RunDescriptor(), ""));
    const auto picked = Env.pick(QStringLiteral("TfrmComClerk"),
                                 {QStringLiteral("ClerkID"), QStringLiteral("sfID"), QStringLiteral("zylbID"), QStringLiteral("zylbname"),
                                  QStringLiteral("ClerkName")});
    if (!picked) return;
    // The record is put into edit state after the pick has succeeded, so a cancelled pick changes
    // nothing.
    EditRecord(CdsMaster);
    // Matched by position with the names asked for above: value 2 is zylbID and goes to zylbid.
    // Change both lists together.
    const char* fields[] = {"ClerkID", "sfid", "zylbid", "zylbname", "ClerkName"};
    for (int i = 0; i < 5 && i < picked->size(); ++i) setText(CdsMaster, fields[i], picked->value(i));
}

void TFrmClerkKQinfo::BtnUploadClick() {
    // Attachments hang on the punch's machid, the GUID, and not on its aid.
    if (ComClerkInfo.active() && !ComClerkInfo.isEmpty()) ShowRecordAttachments(*this, core::FieldText(ComClerkInfo, "machid"));
}

// The four picture methods each build a short-lived helper on the Image field of the panel record.
// This one takes a file name directly, while Button1Click asks ChoosePictureFile for it.
void TFrmClerkKQinfo::LoadPicture(const QString& fileName) { PanelPicture(*this, CdsMaster, QStringLiteral("Image")).Load(fileName); }
void TFrmClerkKQinfo::Button1Click() { PanelPicture(*this, CdsMaster, QStringLiteral("Image")).Choose(ChoosePictureFile); }
void TFrmClerkKQinfo::Button2Click() { PanelPicture(*this, CdsMaster, QStringLiteral("Image")).Clear(); }
void TFrmClerkKQinfo::btnCKClick() { ViewedFile = PanelPicture(*this, CdsMaster, QStringLiteral("Image")).View(); }

void TFrmClerkKQinfo::punchFields(ClientDataSet& ds) {
    FillComProjFields(ds);
    // A key that is already there is kept, so posting an edited punch does not cut it off from its
    // attachments.
    if (Field& mach = ds.fieldByName(QStringLiteral("MachID")); mach.asString().isEmpty()) mach.setAsString(Env.newGuid());
    const QDateTime when = ds.fieldByName(QStringLiteral("jsdate")).asDateTime();
    // Year, month and the date text are derived from jsdate on each post: 2024-05-03 08:01 gives
    // 2024, 5 and "2024-05-03". Without a valid time they stay as they are.
    if (when.isValid()) {
        ds.fieldByName(QStringLiteral("jsYear")).setAsInteger(when.date().year());
        ds.fieldByName(QStringLiteral("jsMonth")).setAsInteger(when.date().month());
        setText(ds, "jsdate1", when.date().toString(QStringLiteral("yyyy-MM-dd")));
    }
}

void TFrmClerkKQinfo::CdsMasterBeforePost(ClientDataSet& ds) {
    FillComProjFields(ds);
    if (Field& mach = ds.fieldByName(QStringLiteral("MachID")); mach.asString().isEmpty()) mach.setAsString(Env.newGuid());
    // Blank text counts as missing. The focus goes to the first empty box and the abort stops the
    // post, so the record remains in editing.
    for (const char* f : {"ClerkID", "ClerkName"})
        if (core::FieldText(ds, f).trimmed().isEmpty()) {
            if (FocusControl) FocusControl(QStringLiteral("DBE") + QString::fromLatin1(f));
            core::Abort();
        }
    // Company, project and key were filled above; this second pass finds the key in place and adds
    // the date columns.
    punchFields(ds);
    StampRecord(ds);
}

void TFrmClerkKQinfo::ComClerkInfoBeforePost(ClientDataSet& ds) {
    // An imported row may carry just the identity card number. It then serves as the person's
    // number too, which the monthly rows are searched by.
    if (core::FieldText(ds, "clerkID").trimmed().isEmpty()) setText(ds, "clerkID", core::FieldText(ds, "sfID"));
    punchFields(ds);
    StampRecord(ds);
}

}  // namespace veltrane::admin
