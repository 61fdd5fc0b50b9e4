/*
 * Binds the general valuation import to one year and month. FormCreate seeds the year and month
 * boxes with the current date, and afterwards querying, posting and deleting read the period back
 * through Year() and Month(). Rows are told apart by company, project, iType, JSYear and JSMonth:
 * PeriodWhere builds that condition for reading, wireDataSet stamps the last three into rows being
 * posted, and BtnDelClick deletes by the same keys. The window class at the end wraps the model
 * and hands it the pick hooks.
 */
#include "veltrane/boq/monthly.h"
#include "veltrane/framework/server/server.h"

#include "veltrane/core/helpers/clock.h"
#include "veltrane/core/helpers/errors.h"
#include "veltrane/core/helpers/msgbox.h"
#include "veltrane/core/helpers/sqltext.h"
#include "veltrane/core/session/runvars.h"
#include "veltrane/os/gbk.h"

using namespace Qt::StringLiterals;

namespace veltrane::boq {

using core::QuotedLike;
using core::QuotedStr;
using dataset::Field;
using framework::ControlKind;
using framework::ControlState;

namespace {}  // namespace

MonthlyImportModel::MonthlyImportModel(const framework::AncestorEnvironment& env) : ValuationImportModel(env) {
    Caption = u"每月收方导入"_s;
    FormName = QStringLiteral("FrmDRHYQDJJMonthEx");
    MonthlyWindow = true;
    for (int p = 0; p < 5; ++p) DataSetOfPage(p).setProviderName(ProviderOf(p, true));
    const QString q = QStringLiteral("pnlQuery");
    ControlState& year = Controls.add(QStringLiteral("EdtYear"), ControlKind::Combo, q, u"年"_s);
    // The list is a shortcut, not a limit: FormCreate may put a later year into the box, and
    // Year() accepts 1 to 9999.
    for (int y = 2003; y <= 2012; ++y) year.items << QString::number(y);
    year.tag = 99;  // "清空(&G)" leaves it
    ControlState& month = Controls.add(QStringLiteral("EdtMonth"), ControlKind::Combo, q, u"月"_s);
    for (int m = 1; m <= 12; ++m) month.items << QString::number(m);
    month.tag = 99;
}

// TheType is text, so "6" gives 6, while empty or non-numeric text falls back to 5.
int MonthlyImportModel::RecordType() const {
    bool ok = false;
    const int t = TheType.trimmed().toInt(&ok);
    return ok ? t : 5;
}

// Reads a box as a whole number within low..high, bounds included. For month text "13" it warns,
// moves the focus to the box and aborts. Callers rely on core::Abort not returning, so what they
// get is a number in range.
int MonthlyImportModel::wholeBox(const QString& box, const QString& label, int low, int high) {
    const QString t = Controls.text(box).trimmed();
    if (t.isEmpty()) {
        WarnMessageBox(u"系统提示：["_s + label + u"] 不能为空，请检查并且输入！"_s);
        if (FocusControl) FocusControl(box);
        core::Abort();
    }
    bool ok = false;
    const int v = t.toInt(&ok);
    if (!ok || v < low || v > high) {
        WarnMessageBox(u"系统提示：["_s + label + u"] 必须是"_s + QString::number(low) + u"到"_s + QString::number(high) +
                       u"之间的整数，请检查并且输入！"_s);
        if (FocusControl) FocusControl(box);
        core::Abort();
    }
    return v;
}

int MonthlyImportModel::Year() { return wholeBox(QStringLiteral("EdtYear"), u"年份"_s, 1, 9999); }
int MonthlyImportModel::Month() { return wholeBox(QStringLiteral("EdtMonth"), u"月份"_s, 1, 12); }

// The type, both boxes and PeriodFilter are set before the base FormCreate runs, because
// RecordType() reads TheType and the base should find the period already in place.
void MonthlyImportModel::FormCreate() {
    TheType = os::fromGbk(RunDescriptor().TheType);
    const QDate today = (Env.now ? Env.now() : core::Now()).date();
    Controls.setText(QStringLiteral("EdtYear"), QString::number(today.year()));
    Controls.setText(QStringLiteral("EdtMonth"), QString::number(today.month()));
    // the fetch loads only this month's rows of the window's type
    PeriodFilter = QStringLiteral(" and iType=%1 and JSYear=%2 and JSMonth=%3").arg(RecordType()).arg(today.year()).arg(today.month());
    ValuationImportModel::FormCreate();
}

void MonthlyImportModel::wireDataSet(ClientDataSet& ds, int page) {
    ValuationImportModel::wireDataSet(ds, page);
    auto rules = ds.beforePost;
    // Keeps the handler the base installed and runs it first, then stamps the period. A bad year
    // or month aborts the post here, before any of the three fields is written.
    ds.beforePost = [this, rules](ClientDataSet& d) {
        if (rules) rules(d);
        const int year = Year();
        const int month = Month();
        if (Field* f = d.findField(QStringLiteral("JSYear"))) f->setAsInteger(year);
        if (Field* f = d.findField(QStringLiteral("JSMonth"))) f->setAsInteger(month);
        if (Field* f = d.findField(QStringLiteral("iType"))) f->setAsInteger(RecordType());
    };
}

QString MonthlyImportModel::PeriodWhere() {
    const int year = Year();
    const int month = Month();
    // For type 5 and March 2012 this ends in "iType=5 and JSYear=2012 and JSMonth=3". The arg()
    // calls bind to the last literal alone, so a percent sign in a company or project code is not
    // taken for a placeholder.
    return QStringLiteral(" where comid=") + QuotedStr(comId()) + QStringLiteral(" and Projid=") + QuotedStr(projId()) +
           QStringLiteral(" and iType=%1 and JSYear=%2 and JSMonth=%3").arg(RecordType()).arg(year).arg(month);
}

void MonthlyImportModel::Btnbtn1Click() {
    const QString p = PeriodWhere() + QLatin1Char(' ');
    const QString t = Controls.text(QStringLiteral("EasyID")).trimmed();
    const QString n = Controls.text(QStringLiteral("edt2")).trimmed();
    // Puts a newly typed search text at the top of its box's list; a text already listed is not
    // added twice.
    for (const char* box : {"EasyID", "edt2", "cbbdw"}) {
        ControlState& s = Controls[QString::fromLatin1(box)];
        const QString v = s.text.trimmed();
        if (!v.isEmpty() && !s.items.contains(v)) s.items.prepend(v);
    }
    const bool measures = Controls.checked(QStringLiteral("ChkBCS")), items = Controls.checked(QStringLiteral("ChkBSub"));
    const bool variations = Controls.checked(QStringLiteral("ChkBG"));
    QString c = p;
    // Both boxes ticked, or neither, means no restriction. With ChkBCS alone, rows with a nonzero
    // iscs remain; with ChkBSub alone, those where it is zero or null.
    if (measures != items) c += measures ? QStringLiteral(" and isnull(iscs,0)<>0 ") : QStringLiteral(" and isnull(iscs,0)=0 ");
    if (variations) c += QStringLiteral(" and isnull(isAdd,0)<>0 ");
    if (!t.isEmpty())
        c += QStringLiteral(" and  (EasyID like ") + QuotedLike(t) + QStringLiteral(" or SubProjID like ") + QuotedLike(t) +
             QLatin1Char(')');
    if (!n.isEmpty()) c += QStringLiteral(" and  SubProjName like ") + QuotedLike(n);
    auto table = [this](const QString& t) { return QStringLiteral("select * from ") + t; };
    const QString materialsSql = table(Family.materials) + p + QStringLiteral(" order by Projid,subprojid,standardNO,MaterialID");
    switch (Page) {
        case PageBills:
            Ctx().Server().open(Bills, table(Family.bills) + c + QStringLiteral(" order by Projid,iscs,subprojid"),
                                framework::OpenMode::Retry);
            // The search narrows the bills alone. Quotas and materials are loaded for the whole
            // period, so the bills found keep all their details.
            Ctx().Server().open(Quotas, table(Family.quotas) + p + QStringLiteral(" order by Projid,iscs,subprojid,standardNO"),
                                framework::OpenMode::Retry);
            Ctx().Server().open(Materials, materialsSql, framework::OpenMode::Retry);
            break;
        case PageQuotas:
            Ctx().Server().open(Quotas, table(Family.quotas) + c + QStringLiteral(" order by Projid,iscs,subprojid,standardNO"),
                                framework::OpenMode::Retry);
            Ctx().Server().open(Materials, materialsSql, framework::OpenMode::Retry);
            break;
        case PageMaterials: {
            // This page searches by material code and name and leaves out the iscs condition built
            // above.
            QString m = PeriodWhere();
            if (variations) m += QStringLiteral(" and isnull(isAdd,0)<>0 ");
            if (!t.isEmpty())
                m += QStringLiteral(" and  (EasyID like ") + QuotedLike(t) + QStringLiteral(" or MaterialID like ") + QuotedLike(t) +
                     QLatin1Char(')');
            if (!n.isEmpty()) m += QStringLiteral(" and  SName like ") + QuotedLike(n);
            Ctx().Server().open(Materials, table(Family.materials) + m + QStringLiteral(" order by Projid,subprojid,standardNO,MaterialID"),
                                framework::OpenMode::Retry);
            break;
        }
        default: {
            QString f = PeriodWhere();
            if (!t.isEmpty()) f += QStringLiteral(" and  fybh like ") + QuotedLike(t);
            if (!n.isEmpty()) f += QStringLiteral(" and  mc like ") + QuotedLike(n);
            ClientDataSet& ds = DataSetOfPage(Page);
            Ctx().Server().open(ds, table(Family.table(Page)) + f + QStringLiteral(" order by Projid,xh"), framework::OpenMode::Retry);
            break;
        }
    }
}

// The period is checked before the question is asked, so a bad box ends the call with nothing
// deleted. Rows with isaudi set are spared by the condition, and the search boxes play no part in
// it.
void MonthlyImportModel::BtnDelClick() {
    const int year = Year();
    const int month = Month();
    const QString where =
        QStringLiteral(" where comid=") + QuotedStr(comId()) + QStringLiteral(" and Projid=") + QuotedStr(projId()) +
        QStringLiteral(" and isnull(isaudi,0)=0 and iType=%1 and JSYear=%2 and JSMonth=%3").arg(RecordType()).arg(year).arg(month);
    if (Ask(u"您确认要删除该项目导入的所有记录吗？注意：已经审核确认的不能删除或者修改！"_s, core::BoxButtons::YesNo) != core::IDYES)
        return;
    // what is pending would otherwise come back with the next save
    cancelAll();
    const QStringList texts = {
        QStringLiteral("delete  from ") + Family.bills + where, QStringLiteral("delete from ") + Family.quotas + where,
        QStringLiteral("delete from ") + Family.materials + where, QStringLiteral("delete from ") + Family.fees + where,
        QStringLiteral("delete from ") + Family.measures + where};
    // The five deletes go to the server as one text, and the pages are then read again to show
    // what is left.
    Ctx().Server().exec(texts.join(QStringLiteral("\r\n")));
    refreshAll();
}

TFrmDRHYQDJJMonthEx::TFrmDRHYQDJJMonthEx(const framework::AncestorEnvironment& env, QWidget* parent, ValuationHooks hooks)
    : TFrmDRHYQDJJ(
          [&] {
              auto m = std::make_unique<MonthlyImportModel>(env);
              // pickBillItems decides for the whole set: without it, the other hooks passed in are
              // dropped and the model keeps its own.
              if (hooks.pickBillItems) m->Hooks = std::move(hooks);
              return std::unique_ptr<ValuationImportModel>(std::move(m));
          }(),
          parent) {
    setObjectName(QStringLiteral("FrmDRHYQDJJMonthEx"));
}

}  // namespace veltrane::boq
