/*
 * Provides two query windows over a shared set of date, time and name boxes. The first lists
 * single punches from View_hr009KQ with a detail panel for the current row; the second runs the
 * server's statistics for the first and last punch of a day and can turn its rows into day marks
 * in base0066. KQRangeList supplies the box contents as text, each window builds its own SQL from
 * them, and the rules for marks and hours come from kqrules. The report always runs the query
 * again before writing, so its marks follow the boxes as they stand.
 */
#include "kqstats.h"

#include "attendance/kqrules.h"
#include "common/rules_common.h"
#include "veltrane/core/helpers/clock.h"
#include "veltrane/framework/ancestors/directory_helpers.h"
#include "veltrane/framework/server/server.h"
#include "veltrane/core/helpers/errors.h"
#include "veltrane/core/helpers/msgbox.h"
#include "veltrane/core/session/session.h"

namespace veltrane::admin {

namespace {

using K = framework::ControlKind;

// Used both to fill the date boxes and to parse them again, so the two directions have to share
// it.
const QString kDateFormat = QStringLiteral("yyyy-MM-dd");

}  // namespace

// ---- the shared query boxes -------------------------------------------------------------------------

KQRangeList::KQRangeList(const framework::AncestorEnvironment& env, const QString& caption, const QString& title, const char* time1,
                         const char* time2)
    : framework::TFrmAncestorEXRep(env), time1_(time1), time2_(time2) {
    Caption = caption;
    framework::ControlSet& c = Controls;
    c[QStringLiteral("pnlTitle")].caption = title;
    const QString q = QStringLiteral("pnlQuery");
    // Ticked at the start, so the first query is limited to the dates FormCreate fills in.
    c.add(QStringLiteral("chkDateTime"), K::Check, q, QStringLiteral("起始日期时间")).checked = true;
    c.add(QStringLiteral("beginTime"), K::Date, q);
    c.add(QStringLiteral("dxTimeEdit1"), K::Edit, q);
    c.add(QStringLiteral("endTime"), K::Date, q, QStringLiteral("到"));
    c.add(QStringLiteral("dxTimeEdit2"), K::Edit, q);
    // the range on one line, each time beside its date: "起始日期时间 [date] [time] 到 [date] [time]"
    c[q].rows = {{QStringLiteral("chkDateTime"), QStringLiteral("beginTime"), QStringLiteral("dxTimeEdit1"), QStringLiteral("endTime"),
                  QStringLiteral("dxTimeEdit2")}};
    c.setVisible(QStringLiteral("EdtBHName"), true);
    c.setCaption(QStringLiteral("EdtBHName"), QStringLiteral("编号姓名"));
    c.setVisible(QStringLiteral("btnQryEx"), true);
    // These windows show punches and do not audit or hand back a selection, so the inherited
    // buttons for that are hidden.
    for (const char* name : {"btnAudi", "BtnReAudi", "btnOK"}) c.setVisible(QString::fromLatin1(name), false);
}

void KQRangeList::FormCreate() {
    TFrmAncestorEXRep::FormCreate();
    // Takes the environment's clock when one is set and the helper clock otherwise. Both dates
    // start as today; the times are those given by the derived window, "5:00" to "23:00" for the
    // list and "3:00" to "23:50" for the statistics.
    const QString today = (Env.now ? Env.now() : core::Now()).date().toString(kDateFormat);
    Controls.setText(QStringLiteral("beginTime"), today);
    Controls.setText(QStringLiteral("endTime"), today);
    Controls.setText(QStringLiteral("dxTimeEdit1"), QString::fromLatin1(time1_));
    Controls.setText(QStringLiteral("dxTimeEdit2"), QString::fromLatin1(time2_));
}

std::pair<QString, QString> KQRangeList::RangeTexts() const {
    // Unticked gives two empty texts, which callers read as no range; the boxes are then not
    // checked at all.
    if (!Controls.checked(QStringLiteral("chkDateTime"))) return {};
    // Joins a date and a time box into one text: "2024-05-03" and "5:00" become "2024-05-03
    // 05:00:00". If either is unreadable, the warning is shown and the abort stops the whole
    // query.
    auto part = [this](const char* dateBox, const char* timeBox) {
        const QDate d = QDate::fromString(Controls.text(QString::fromLatin1(dateBox)).trimmed(), kDateFormat);
        const QTime t = TimeOfText(Controls.text(QString::fromLatin1(timeBox)));
        if (!d.isValid() || !t.isValid()) {
            WarnMsgTo(QStringLiteral("请输入正确的日期和时间！"));
            core::Abort();
        }
        return d.toString(kDateFormat) + QLatin1Char(' ') + t.toString(QStringLiteral("hh:mm:ss"));
    };
    // The braces fix the order, so with both ends wrong the begin boxes are reported first.
    return {part("beginTime", "dxTimeEdit1"), part("endTime", "dxTimeEdit2")};
}

QString KQRangeList::NameText() const { return Controls.text(QStringLiteral("EdtBHName")).trimmed(); }

// ---- the punch list ---------------------------------------------------------------------------------

TFrmComClerkKQ::TFrmComClerkKQ(const framework::AncestorEnvironment& env)
    : KQRangeList(env, QStringLiteral("考勤信息"), QStringLiteral("现场人员考勤明细信息"), "5:00", "23:00") {
    // A second dataset on the same view holds the full record of the current row for the panel,
    // apart from the list in CdsMaster.
    CdsDetail.setName(QStringLiteral("CdsDetail"));
    CdsDetail.setProviderName(QStringLiteral("DSP_PickData"));
    DataSources.push_back(&CdsDetail);
    GridColumnOrder = {QStringLiteral("xh"),       QStringLiteral("IsAudi"),   QStringLiteral("ClerkID"), QStringLiteral("ClerkName"),
                       QStringLiteral("性别"),     QStringLiteral("DeptName"), QStringLiteral("jsdate"),  QStringLiteral("联系电话"),
                       QStringLiteral("身份证号"), QStringLiteral("社保编号"), QStringLiteral("学历"),    QStringLiteral("专业"),
                       QStringLiteral("类别")};
    Controls.add(QStringLiteral("btn2"), K::Button, QStringLiteral("pnlQuery"), QStringLiteral("显示")).onClick = [this] { btn2Click(); };
    const QString p = QStringLiteral("pnlInput");
    // Each pair is the field and its caption. The controls are numbered by position, DBE1 for
    // ClerkID up to DBE17 for 专业, so an entry put in the middle renames all the boxes after it.
    static const char* const panel[][2] = {
        {"ClerkID", "员工编号"}, {"ClerkName", "员工姓名"}, {"身份证号", "身份证号"},  {"社保编号", "社保编号"}, {"学历", "学历"},
        {"职称", "职称"},        {"职务", "职务"},          {"DeptName", "部门/班组"}, {"联系电话", "联系电话"}, {"工作经历", "工作经历"},
        {"性别", "性别"},        {"备注", "备注"},          {"jsdate", "考勤时间"},    {"到岗时间", "到岗时间"}, {"离职时间", "离职时间"},
        {"类别", "类别"},        {"专业", "专业"}};
    int n = 0;
    for (const auto& f : panel) {
        ControlState& s = Controls.add(QStringLiteral("DBE") + QString::number(++n), K::Edit, p, QString::fromUtf8(f[1]));
        s.dataSet = &CdsDetail;
        s.field = QString::fromUtf8(f[0]);
        // The panel is for reading; this window has no path that posts CdsDetail.
        s.readOnly = true;
    }
}

// Ends in the company and project filter right after "where", so later conditions can simply be
// added with " and ".
QString TFrmComClerkKQ::ListSql() const {
    return QStringLiteral(
               " SELECT AID, ComID, ClerkID, ClerkName, 性别, DeptID, DeptName, 到岗时间, 离职时间, DutyID, 岗位证书号, 身份证号, "
               "社保编号, "
               "社保缴费基数, 学历, 专业, 职称, 职务, 工作经历, 类别, CGComID, ProjGroupID, 劳务单位, 班组名称, 联系电话, 技术等级, "
               "技术等级证书号, 工种, 工种操作证号, 户口所在地, 是否签订合同, ProjID, 人员分类, 项目协作关系, 工资, 备注, isDelete, "
               "IsAudi, "
               "OperaterID, UpdateTime, AssessorID, AuditingTime, jsdate, EasyID, ProjName, Tel, SFID, Machid, RecNO FROM  [View_hr009KQ] "
               "where   ") +
           Session().ComProjFilterText();
}

QString TFrmComClerkKQ::QuerySql() const {
    QString sql = ListSql();
    const QString t = NameText();
    if (!t.isEmpty()) {
        // The brackets hold the two likes together, so the "or" cannot let in rows of another
        // company or project.
        const QString like = QuotedLike(t);
        sql += QStringLiteral(" and (clerkid like ") + like + QStringLiteral(" or clerkname like ") + like + QStringLiteral(") ");
    }
    // The range clause also carries the "order by", so it has to be the last piece added. With the
    // box unticked neither is sent, and the rows come in the server's order.
    const auto [from, to] = RangeTexts();
    if (!from.isEmpty())
        sql += QStringLiteral(" and (jsdate>= ") + QuotedStr(from) + QStringLiteral(" and jsdate<= ") + QuotedStr(to) +
               QStringLiteral(") order by jsdate");
    return sql;
}

void TFrmComClerkKQ::FormCreate() {
    // The connection is set before the base class runs, as the panel's dataset belongs to this
    // class and is not known there.
    UseConnection(CdsDetail, QStringLiteral("RODSC"));
    KQRangeList::FormCreate();
    bbmc = QStringLiteral("公司员工一览表");
    // The row number exists in the client only. The list is not paged, so it is simply the
    // record's position.
    if (!CdsMaster.findField(QStringLiteral("xh"))) CdsMaster.addCalculatedField(QStringLiteral("xh"), dataset::DataType::Integer);
    CdsMaster.onCalcFields = [](ClientDataSet& ds) { ds.fieldByName(QStringLiteral("xh")).setAsInteger(ds.recNo()); };
    CdsMaster.afterOpen = [this](ClientDataSet& ds) {
        SetFieldLabels(ds, {{"xh", "序号"},
                            {"IsAudi", "审核"},
                            {"ClerkID", "员工编号"},
                            {"ClerkName", "员工姓名"},
                            {"DeptName", "部门/班组"},
                            {"jsdate", "考勤时间"}});
        ShowOnlyFields(ds, GridColumnOrder);
    };
    // While the panel is open each move in the list fetches that person's record; with the panel
    // closed scrolling costs no query.
    CdsMaster.afterScroll = [this](ClientDataSet&) {
        if (Controls.visible(QStringLiteral("pnlInput"))) LoadDetail();
    };
}

void TFrmComClerkKQ::btnQryExClick() {
    ProgressScope progress(Env);
    Ctx().Server().openSql(CdsMaster, QuerySql());
    // Loads the panel for the new result, including the case of no rows, where LoadDetail closes
    // it.
    if (Controls.visible(QStringLiteral("pnlInput"))) LoadDetail();
}

void TFrmComClerkKQ::btn2Click() {
    // One button opens and closes the panel. The load follows the switch because scrolling with
    // the panel closed did not keep CdsDetail up to date.
    showInput(!Controls.visible(QStringLiteral("pnlInput")));
    LoadDetail();
}

void TFrmComClerkKQ::LoadDetail() {
    if (!CdsMaster.active() || CdsMaster.isEmpty()) {
        // Closing empties the boxes, so the panel does not go on showing a person from the
        // previous result.
        if (CdsDetail.active()) CdsDetail.close();
        return;
    }
    Ctx().Server().openSql(CdsDetail, QStringLiteral("  select * from View_hr009KQ where aid=") +
                                          QuotedStr(core::FieldText(CdsMaster, "AID")) + QLatin1Char(' '));
}

// ---- the statistics ---------------------------------------------------------------------------------

TFrmComClerkKQTJ::TFrmComClerkKQTJ(const framework::AncestorEnvironment& env)
    : KQRangeList(env, QStringLiteral("考勤统计"), QStringLiteral("现场人员考勤统计信息"), "3:00", "23:50") {
    dsBase0066.setName(QStringLiteral("dsBase0066"));
    dsBase0066.setProviderName(QStringLiteral("DSP_CostPlanDetail"));
    DataSources.push_back(&dsBase0066);
    // wtime is in this list although the server does not send it; it is a calculated field that
    // FormCreate adds.
    GridColumnOrder = {QStringLiteral("xh"),    QStringLiteral("IsAudi"),   QStringLiteral("ClerkID"),  QStringLiteral("ClerkName"),
                       QStringLiteral("sfid"),  QStringLiteral("DeptName"), QStringLiteral("dd1"),      QStringLiteral("dd2"),
                       QStringLiteral("wtime"), QStringLiteral("tel"),      QStringLiteral("zylbname"), QStringLiteral("类别")};
    GridFooterSums = {QStringLiteral("wtime")};  // the hours of the listed days
    const QString q = QStringLiteral("pnlQuery");
    // The name box is for show and read-only. The query uses the hidden edtGroupID, so both are
    // filled together in btnCLPickClick.
    Controls.add(QStringLiteral("edtGroupName"), K::Edit, q, QStringLiteral("班组")).readOnly = true;
    Controls.add(QStringLiteral("edtGroupID"), K::Edit, q).visible = false;
    Controls.add(QStringLiteral("btnCLPick"), K::Button, q, QStringLiteral("..")).onClick = [this] { btnCLPickClick(); };
    // The inherited clear button is given a new caption and starts the monthly report through
    // BtnClearQryInfoClick.
    Controls.setVisible(QStringLiteral("BtnClearQryInfo"), true);
    Controls.setCaption(QStringLiteral("BtnClearQryInfo"), QStringLiteral("生成报表(&G)"));
}

QString TFrmComClerkKQTJ::QuerySql() const {
    const core::TGVar& g = Session();
    // Without a range both texts are empty and go to the procedure as '', as does an unset team.
    const auto [from, to] = RangeTexts();
    return KQInfoSql(g.ComID, g.ProjID, Controls.text(QStringLiteral("edtGroupID")).trimmed(), from, to, NameText(), 0);
}

void TFrmComClerkKQTJ::FormCreate() {
    UseConnection(dsBase0066, QStringLiteral("RODSOper"));
    KQRangeList::FormCreate();
    bbmc = QStringLiteral("公司员工考勤一览表");
    // Both fields are added once; the check keeps a second call from adding them again.
    for (auto [name, type] : {std::pair{"xh", dataset::DataType::Integer}, std::pair{"wtime", dataset::DataType::Float}})
        if (!CdsMaster.findField(QString::fromLatin1(name))) CdsMaster.addCalculatedField(QString::fromLatin1(name), type);
    CdsMaster.onCalcFields = [](ClientDataSet& ds) {
        ds.fieldByName(QStringLiteral("xh")).setAsInteger(ds.recNo());
        Field& dd1 = ds.fieldByName(QStringLiteral("dd1"));
        Field& dd2 = ds.fieldByName(QStringLiteral("dd2"));
        // Null is tested before the times are read. A day with one punch therefore has no hours
        // and its cell is cleared, instead of showing 0.
        const auto hours = dd1.isNull() || dd2.isNull() ? std::nullopt : WorkHours(dd1.asDateTime(), dd2.asDateTime());
        if (hours) ds.fieldByName(QStringLiteral("wtime")).setAsFloat(*hours);
        else ds.fieldByName(QStringLiteral("wtime")).clear();
    };
    CdsMaster.afterOpen = [this](ClientDataSet& ds) {
        SetFieldLabels(ds, {{"xh", "序号"},
                            {"IsAudi", "审核"},
                            {"ClerkID", "员工编号"},
                            {"ClerkName", "员工姓名"},
                            {"sfid", "身份证号"},
                            {"DeptName", "部门/班组"},
                            {"dd1", "上班时间"},
                            {"dd2", "下班时间"},
                            {"wtime", "工作时长"},
                            {"tel", "电话"},
                            {"zylbname", "专业工种"}});
        ShowOnlyFields(ds, GridColumnOrder);
    };
}

void TFrmComClerkKQTJ::btnQryExClick() {
    ProgressScope progress(Env);
    Ctx().Server().openSql(CdsMaster, QuerySql());
}

void TFrmComClerkKQTJ::btnCLPickClick() {
    if (!Env.pick) return;
    // The pick runs inside WithRecordType, so the type "0" applies around this call. The two names
    // are asked for in the order they are read below, name first and then ID.
    const auto picked = WithRecordType(*this, "0", [this] {
        return Env.pick(QStringLiteral("TfrmProjGroupName"), {QStringLiteral("ProjGroupName"), QStringLiteral("ProjGroupID")});
    });
    // Cancelling keeps the team chosen before.
    if (!picked) return;
    Controls.setText(QStringLiteral("edtGroupName"), picked->value(0));
    Controls.setText(QStringLiteral("edtGroupID"), picked->value(1));
}

void TFrmComClerkKQTJ::BtnClearQryInfoClick() {
    // The date boxes are checked even when the range is unticked. base0066 has one row per person
    // and month, and the report fills just one month, so 2024-05-31 to 2024-06-01 is refused
    // although it is a single day's step.
    const QDate begin = QDate::fromString(Controls.text(QStringLiteral("beginTime")).trimmed(), kDateFormat);
    const QDate end = QDate::fromString(Controls.text(QStringLiteral("endTime")).trimmed(), kDateFormat);
    if (!begin.isValid() || !end.isValid() || !SameMonth(begin, end)) {
        core::DllMyMsgBox(Owner, QStringLiteral("报表时间区间必须是同一月度范围!"), 0);
        return;
    }
    // The rows are fetched again so that the report matches the boxes and not an older result on
    // show.
    btnQryExClick();
    SkippedRows = 0;
    if (!CdsMaster.active() || CdsMaster.isEmpty()) return;
    CdsMaster.first();
    // The report month comes from the first row's dd1 and not from the boxes, since with the range
    // unticked the two need not agree.
    const QDate month = CdsMaster.fieldByName(QStringLiteral("dd1")).asDateTime().date();
    const int y = month.year(), m = month.month();
    // Fetching just this company, project and month is what makes the search by clerkid alone
    // further down enough to find the right row.
    Ctx().Server().openSql(dsBase0066, QStringLiteral("select * from base0066 where comid=") + QuotedStr(GetComID()) +
                                           QStringLiteral(" and projid=") + QuotedStr(GetProjID()) + QStringLiteral(" and jsyear=") +
                                           QString::number(y) + QStringLiteral(" and jsmonth=") + QString::number(m) +
                                           QStringLiteral("  "));
    // Read once before the loop, so every row is judged and stamped by the same server clock,
    // however long the loop takes.
    const QDateTime now = Ctx().Server().serverTime();
    const core::TGVar& g = Session();
    CdsMaster.disableControls();
    // Brings the grid back on every exit, including a failed save.
    struct Enable {
        ClientDataSet& ds;
        ~Enable() { ds.enableControls(); }
    } enable{CdsMaster};
    for (CdsMaster.first(); !CdsMaster.eof(); CdsMaster.next()) {
        const Field& dd1 = CdsMaster.fieldByName(QStringLiteral("dd1"));
        const Field& dd2 = CdsMaster.fieldByName(QStringLiteral("dd2"));
        // Without a first punch there is no day to write to; such rows are not counted in
        // SkippedRows.
        if (dd1.isNull()) continue;
        const QDateTime first = dd1.asDateTime();
        // a row of another month (possible without the date range) would land on the wrong day
        if (first.date().year() != y || first.date().month() != m) {
            // With May as the report month, a punch of 2 June would otherwise overwrite D2 of the
            // May row. The count stays in SkippedRows after the run.
            ++SkippedRows;
            continue;
        }
        const QString clerk = core::FieldText(CdsMaster, "ClerkID");
        // Finds rows added earlier in this same loop too, so a person with twenty listed days gets
        // one monthly row with twenty marks.
        if (dsBase0066.locate(QStringLiteral("clerkid"), clerk)) {
            dsBase0066.edit();
        } else {
            dsBase0066.append();
            dsBase0066.fieldByName(QStringLiteral("comid")).setAsString(GetComID());
            dsBase0066.fieldByName(QStringLiteral("projid")).setAsString(GetProjID());
            dsBase0066.fieldByName(QStringLiteral("clerkID")).setAsString(clerk);
            dsBase0066.fieldByName(QStringLiteral("clerkName")).setAsString(core::FieldText(CdsMaster, "ClerkName"));
            dsBase0066.fieldByName(QStringLiteral("SFID")).setAsString(core::FieldText(CdsMaster, "sfid"));
            dsBase0066.fieldByName(QStringLiteral("jsType")).setAsString(core::FieldText(CdsMaster, "类别"));
            // Year and month are those of the report, which the check above has made equal to the
            // row's own.
            dsBase0066.fieldByName(QStringLiteral("jsyear")).setAsInteger(y);
            dsBase0066.fieldByName(QStringLiteral("jsmonth")).setAsInteger(m);
            dsBase0066.fieldByName(QStringLiteral("machid")).setAsString(Env.newGuid());
        }
        dsBase0066.fieldByName(QStringLiteral("UpdateTime")).setAsDateTime(now);
        // A missing second punch is passed as an invalid time, which AttendanceMark treats as
        // leaving early.
        const QDateTime last = dd2.isNull() ? QDateTime() : dd2.asDateTime();
        // Overwrites the day's mark each time. With sbjsTime 08:30 and xbksTime 13:30, punches at
        // 08:45 and 17:30 on a past day give "迟"; with no second punch they give "T".
        dsBase0066.fieldByName(QStringLiteral("D") + QString::number(first.date().day()))
            .setAsString(AttendanceMark(first, last, now, g.sbjsTime, g.xbksTime));
        dsBase0066.post();
    }
    // All marks are sent in one go after the loop. If rows are refused the error is raised before
    // the merge, so the changes stay in the log.
    if (dsBase0066.changeCount() > 0 && dsBase0066.applyUpdates(0) > 0) throw core::Error(QStringLiteral("保存失败！"));
    dsBase0066.mergeChangeLog();
}

}  // namespace veltrane::admin
