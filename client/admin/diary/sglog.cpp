/*
 * Shows the diary entries of Log001 as a read-only list beside a sheet that displays the current
 * one. FormCreate opens the list and goes to the newest entry; from then on Log001AfterScroll
 * copies the current row into the sheet whenever the list moves. Saving passes through
 * Log001BeforePost, which supplies key and date and demands the work text.
 */
#include "sglog.h"
#include "veltrane/framework/ancestors/ancestor_window.h"
#include "veltrane/framework/grid/columnorder.h"
#include "veltrane/framework/grid/dbgrideh.h"

#include "common/rules_common.h"
#include "veltrane/core/helpers/clock.h"
#include "veltrane/framework/ancestors/directory_helpers.h"
#include "veltrane/framework/server/server.h"
#include "veltrane/core/session/runvars.h"
#include "veltrane/core/session/session.h"
#include "veltrane/os/gbk.h"

#include <QUuid>

namespace veltrane::admin {

TFrmSGLog::TFrmSGLog(const framework::AncestorEnvironment& env) : framework::TFrmAncestorExCellSingle(env) {
    SetRunVars(RunDescriptor());
    // The descriptor's caption is GBK text and has to be decoded; an empty one falls back to the
    // fixed title.
    Caption = os::fromGbk(RunDescriptor().CaptionName);
    if (Caption.isEmpty()) Caption = QStringLiteral("施工日志");
    SetTemplateFile(QStringLiteral("工程档案A-1.cll"));
    SetKeyFieldName(QStringLiteral("MachID"));
    KeyFieldName = QStringLiteral("MachID");
    Log001.setName(QStringLiteral("Log001"));
    Log001.setProviderName(QStringLiteral("DSP_Log001"));
    // All three roles point to the same member dataset, so list, sheet and saving share one
    // current row.
    DSMaster = MasterDataSet = MainDataSet = &Log001;
    ControlState& list = Controls.add(QStringLiteral("DBGrid1"), ControlKind::Grid, QStringLiteral("pnlList"));
    list.dataSet = &Log001;
    list.readOnly = true;
    // Tries three readings of the server's answer. Cutting at 19 characters drops fractions of a
    // second; text with a "T" between date and time fails the first pattern but passes the second,
    // which reads only the first 10 characters.
    ServerDate = [this] {
        const QVariant now = Ctx().Server().lookup(QStringLiteral("select getdate()"));
        const QDateTime t = QDateTime::fromString(now.toString().left(19), QStringLiteral("yyyy-MM-dd hh:mm:ss"));
        if (t.isValid()) return t.date();
        const QDate d = QDate::fromString(now.toString().left(10), QStringLiteral("yyyy-MM-dd"));
        return d.isValid() ? d : now.toDate();
    };
}

QString TFrmSGLog::WeekdayName(const QDate& date) {
    static const char* const names[] = {"星期日", "星期一", "星期二", "星期三", "星期四", "星期五", "星期六"};
    // Qt counts Monday as 1 and Sunday as 7, so 7 % 7 = 0 picks the first name and Wednesday, 3,
    // the fourth. An invalid date has day 0 and would read as Sunday without the test.
    return date.isValid() ? QString::fromUtf8(names[date.dayOfWeek() % 7]) : QString();
}

const QStringList& TFrmSGLog::ListColumns() {
    static const QStringList columns = {QStringLiteral("IsAudi"), QStringLiteral("JSDate"), QStringLiteral("OperaterID")};
    return columns;
}

QString TFrmSGLog::ListSql() const {
    const core::TGVar& session = Session();
    const QString proj = session.ProjID;
    const int g = proj.indexOf(QLatin1Char('G'));
    // Keeps the project number up to and including its first "G", so that the unit works are found
    // too: "P01G02" searches for "P01G%". A number without "G" is used whole.
    const QString prefix = g < 0 ? proj : proj.left(g + 1);
    return QStringLiteral("select * from Log001 where ") + session.GetComFilter() + QStringLiteral(" and projid like ") +
           QuotedStr(prefix + QLatin1Char('%')) + QStringLiteral(" order by jsdate");
}

void TFrmSGLog::FormCreate() {
    UseConnection(Log001, QStringLiteral("RODSBase"));
    TFrmAncestorExCellSingle::FormCreate();
    Log001.afterOpen = [](ClientDataSet& ds) {
        SetFieldLabels(ds, {{"IsAudi", "审核"}, {"JSDate", "日期"}, {"OperaterID", "填报人"}, {"sMemo", "施工内容"}});
        ShowOnlyFields(ds, ListColumns());
    };
    Log001.afterScroll = [this](ClientDataSet&) { Log001AfterScroll(); };
    Log001.beforePost = [this](ClientDataSet& ds) { Log001BeforePost(ds); };
    Ctx().Server().openSql(Log001, ListSql());
    if (!Log001.isEmpty()) {
        // The list is sorted by date, so the last row is the newest. The direct call fills the
        // sheet even if last() had no row to move to.
        Log001.last();
        Log001AfterScroll();
    }
}

void TFrmSGLog::Log001AfterScroll() {
    // A row being edited or inserted is left alone, so that the sheet's input isn't overwritten by
    // stored values.
    if (Log001.controlsDisabled() || Log001.isEmpty() || Log001.state() != DataSetState::Browse) return;
    Sheet().ShowMasterCells(Log001);
    const Field& date = Log001.fieldByName(QStringLiteral("JSDate"));
    if (!date.isNull()) Sheet().SetNamedCell(QStringLiteral("M_Week"), WeekdayName(date.asDateTime().date()));
}

void TFrmSGLog::Log001BeforePost(ClientDataSet& ds) {
    FillComProjFields(ds);
    // Only a row without a key gets one; an existing entry must keep its key when it is saved
    // again. The hooks in Env, where set, replace clock and GUID.
    if (Field& mach = ds.fieldByName(QStringLiteral("MachID")); mach.asString().isEmpty()) {
        const QDateTime now = Env.now ? Env.now() : core::Now();
        mach.setAsString(now.toString(QStringLiteral("yyyyMMddhhss")) +
                         (Env.newGuid ? Env.newGuid() : QUuid::createUuid().toString().toUpper()));
    }
    if (Field& date = ds.fieldByName(QStringLiteral("JSDate")); date.isNull() || date.asString().trimmed().isEmpty())
        date.setAsString(ServerDate().toString(QStringLiteral("yyyy-MM-dd")));
    RequireFieldAs(ds.fieldByName(QStringLiteral("sMemo")), QStringLiteral("施工内容"));
    StampRecord(ds);
}

QWidget* NewSGLogWindow(const framework::AncestorEnvironment& env, QWidget* parent) {
    auto* w = new framework::SheetFormWindow(std::make_unique<TFrmSGLog>(env), parent);
    // The name must match the grid added in the constructor, otherwise the cast yields nullptr.
    framework::KeepGridColumnOrder(qobject_cast<framework::TDBGridEhEx*>(w->Widget(QStringLiteral("DBGrid1"))), TFrmSGLog::ListColumns());
    return w;
}

}  // namespace veltrane::admin
