/*
 * Holds the checks and the bulk audit that the material ledger and report windows share. The
 * checks return normally only for acceptable input; otherwise they throw or abort, so callers need
 * not test a result. The audit runs its checks in order, asks the user, and only then sends its
 * single statement.
 */
#include "ledger_common.h"

#include "veltrane/core/helpers/msgbox.h"
#include "veltrane/core/mainwindow/windowhelpers.h"
#include "veltrane/core/session/session.h"
#include "veltrane/materials/ledger_reports.h"

namespace veltrane::materials::ledgers {

QString CheckedTableName(const QString& name) {
    // An empty name fails. Letters of any script pass, but a space, quote, dot or semicolon does
    // not, so the name cannot break out of the SQL it is put into.
    bool ok = !name.isEmpty();
    for (const QChar ch : name) ok = ok && (ch.isLetterOrNumber() || ch == QLatin1Char('_'));
    if (!ok) throw core::Error(QStringLiteral("表名不正确：") + name);
    return name;
}

void CheckMonthAndProject(bool byMonth, const QString& year, const QString& month, const QString& projId,
                          const std::function<void(const QString&)>& warn) {
    if (byMonth) {
        if (year.trimmed().isEmpty() || month.trimmed().isEmpty()) Refuse(warn, QStringLiteral("年份和月份不能为空！"));
        CheckYearMonth(year, month, warn);
    }
    if (projId.trimmed().isEmpty()) Refuse(warn, QStringLiteral("工程项目不能为空！"));
}

void ShowSessionProject(framework::TFrmAncestor& w) {
    const core::TGVar& g = w.Session();
    w.Controls.setText(QStringLiteral("edtProjID"), g.GetProjID());
    w.Controls.setText(QStringLiteral("edtProjName"), g.ProjName);
}

void AuditBillsOfRange(framework::TFrmAncestor& w, const QString& comId, const QString& projId) {
    if (!w.CanAudit) Refuse([&w](const QString& t) { w.WarnMsgTo(t); }, QStringLiteral("您没有审核权限！"));
    const QString begin = w.Controls.text(QStringLiteral("medtBegin")).trimmed(),
                  end = w.Controls.text(QStringLiteral("medtEnd")).trimmed();
    // Both ends are required, because an open range would audit more bills than the user meant.
    if (begin.isEmpty() || end.isEmpty()) Refuse([&w](const QString& t) { w.WarnMsgTo(t); }, QStringLiteral("请输入审核的日期范围！"));
    core::CheckDateText(begin);
    core::CheckDateText(end);
    // Any answer but Yes returns quietly with nothing written.
    if (core::ShowBox(w.Owner, QStringLiteral("警告"), QStringLiteral("系统将把该时间段内数据全部审核,是否继续?"), core::BoxIcon::Warning,
                      core::BoxButtons::YesNo) != core::IDYES)
        return;
    if (w.Env.execSql) w.Env.execSql(MonthAuditSql(comId, projId, begin, end, w.Session().UserName));
}

}  // namespace veltrane::materials::ledgers
