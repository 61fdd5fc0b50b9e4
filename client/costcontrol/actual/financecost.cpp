/*
 * Compares the control amount of each cost account with its actual cost. btnQryExClick opens the
 * result of QuerySql, shows the sum of the top accounts and tells the window through TreeChanged
 * to rebuild its tree. The saving and the reduction rate are worked out here for each record, not
 * read from the server. Picking a project also switches the company that the next query is run
 * for.
 */
#include "actual/financecost.h"

#include "common/opensql.h"

#include "veltrane/core/helpers/clock.h"
#include "veltrane/core/helpers/fieldtext.h"
#include "veltrane/core/helpers/sqltext.h"
#include "veltrane/core/mainwindow/windowhelpers.h"
#include "veltrane/core/session/session.h"

#include <QDate>
#include <QLocale>

namespace veltrane::costcontrol {

using core::QuotedStr;
using dataset::ClientDataSet;
using framework::ControlKind;

namespace {

const QString kQuery = QStringLiteral("pnlQuery");

// A missing field or a null counts as 0, so an account without any cost yet can still be
// calculated and coloured.
double number(const ClientDataSet& ds, const char* field) {
    const dataset::Field* f = ds.findField(QString::fromLatin1(field));
    return f && !f->isNull() ? f->asFloat() : 0.0;
}

}  // namespace

// The locale is fixed so that the text does not depend on the machine's settings: 1234567.5 is
// always 1,234,567.50.
QString MoneyText(double v) { return QLocale(QLocale::English, QLocale::UnitedStates).toString(v, 'f', 2); }

QString ReductionRate(double ctlMoney, double sje) {
    // Written as a negation so that NaN is caught along with zero and negative amounts. The rate
    // is then empty and nothing is divided by 0. Otherwise 200 against 150 gives 25.00%, and 200
    // against 250 gives -25.00%.
    if (!(ctlMoney > 0)) return QString();
    return QString::number((ctlMoney - sje) * 100 / ctlMoney, 'f', 2) + QLatin1Char('%');
}

TFrmRepFinanceCost::TFrmRepFinanceCost(const framework::AncestorEnvironment& env) : TFrmAncestorEXRep(env) {
    using K = ControlKind;
    framework::ControlSet& c = Controls;
    Caption = QStringLiteral("财务成本");
    bbmc = QStringLiteral("财务统计成本");
    c.setCaption(QStringLiteral("pnlTitle"), QStringLiteral("财务统计成本"));
    c.add(QStringLiteral("edt4"), K::Edit, kQuery, QStringLiteral("工程编号")).readOnly = true;
    c.add(QStringLiteral("edt5"), K::Edit, kQuery, QStringLiteral("工程项目"));
    c.add(QStringLiteral("btnProj"), K::Button, kQuery, QStringLiteral("..")).onClick = [this] { btnProjClick(); };
    c.add(QStringLiteral("edt1"), K::Edit, kQuery, QStringLiteral("成本编号"));
    c.add(QStringLiteral("edt2"), K::Edit, kQuery, QStringLiteral("成本名称"));
    c.add(QStringLiteral("chk3"), K::Check, kQuery, QStringLiteral("日期从"));
    c.add(QStringLiteral("medtBegin"), K::Date, kQuery, QStringLiteral("从"));
    c.add(QStringLiteral("medtEnd"), K::Date, kQuery, QStringLiteral("到"));
    c.add(QStringLiteral("Edit1"), K::Edit, kQuery, QStringLiteral("合计：")).readOnly = true;
    c.add(QStringLiteral("CheckBox1"), K::Check, kQuery, QStringLiteral("全部展开"));
    for (const char* name : {"btnQryEx", "BtnClearQryInfo"}) c.setVisible(QString::fromLatin1(name), true);
    // the account tree shows the rows; the list grid would only repeat them
    c.setVisible(QStringLiteral("DBGEHMaster"), false);
    KeyFieldName = QStringLiteral("CostID");
    // Both fields have to be declared before the handler below looks them up by name.
    CdsMaster.addCalculatedField(QStringLiteral("EconomyTotal"), dataset::DataType::Float);
    CdsMaster.addCalculatedField(QStringLiteral("jdl"), dataset::DataType::String, 8);
    CdsMaster.onCalcFields = [](ClientDataSet& ds) {
        // With 200 allowed and 250 spent the saving is -50 and the rate -25.00%. With no control
        // amount and 80 spent the saving is -80 and the rate stays empty.
        const double ctl = number(ds, "CtlMoney"), sje = number(ds, "sje");
        ds.fieldByName(QStringLiteral("EconomyTotal")).setAsFloat(ctl - sje);
        ds.fieldByName(QStringLiteral("jdl")).setAsString(ReductionRate(ctl, sje));
    };
}

void TFrmRepFinanceCost::FormCreate() {
    TFrmAncestorEXRep::FormCreate();
    const QString year = QString::number(core::Today().year());
    Controls.setText(QStringLiteral("medtBegin"), year + QStringLiteral("-01-01"));
    Controls.setText(QStringLiteral("medtEnd"), year + QStringLiteral("-12-31"));
    const core::TGVar& g = Session();
    Controls.setText(QStringLiteral("edt4"), g.ProjID);
    Controls.setText(QStringLiteral("edt5"), g.ProjName);
    // Kept apart from GetComID because btnProjClick replaces it with the company of the picked
    // project.
    OwnComID = GetComID();
    OwnProjID = g.ProjID;
    LoadComboHistory();
}

QString TFrmRepFinanceCost::QuerySql() const {
    // Falls back to GetComID while OwnComID is empty, as it is before FormCreate has run.
    const QString c = QuotedStr(OwnComID.isEmpty() ? GetComID() : OwnComID);
    const QString p = QuotedStr(Controls.text(QStringLiteral("edt4")).trimmed());
    const QString code = QuotedStr(Controls.text(QStringLiteral("edt1")).trimmed());
    const QString name = QuotedStr(Controls.text(QStringLiteral("edt2")).trimmed());
    // The tick chooses the procedure, not just its arguments: the dated one gets both dates after
    // a check, the other two empty strings. Company C1, project P1 and code 01 without dates give:
    // exec UpdateCostEx 'C1', 'P1','','01','', '','', 0.
    if (Controls.checked(QStringLiteral("chk3"))) {
        const QString begin = Controls.text(QStringLiteral("medtBegin")).trimmed(),
                      end = Controls.text(QStringLiteral("medtEnd")).trimmed();
        core::CheckDateText(begin);
        core::CheckDateText(end);
        return QStringLiteral("exec UpdateCostTimeEx ") + c + QStringLiteral(", ") + p + QStringLiteral(",'',") + code + QLatin1Char(',') +
               name + QLatin1Char(',') + QuotedStr(begin) + QStringLiteral(", ") + QuotedStr(end) + QStringLiteral(", 0");
    }
    return QStringLiteral("exec UpdateCostEx ") + c + QStringLiteral(", ") + p + QStringLiteral(",'',") + code + QLatin1Char(',') + name +
           QStringLiteral(", '','', 0");
}

void TFrmRepFinanceCost::btnQryExClick() {
    LastSql = QuerySql();
    framework::ProgressScope progress(Env);
    // Keeps bound controls from following the dataset while it is reopened. They must be enabled
    // again on both ways out, or a failed query would leave them frozen.
    CdsMaster.disableControls();
    try {
        OpenSql(CdsMaster, LastSql);
    } catch (...) {
        CdsMaster.enableControls();
        throw;
    }
    CdsMaster.enableControls();
    Controls.setText(QStringLiteral("Edit1"), MoneyText(LevelOneTotal()));
    DSMasterDataChange();
    // Comes after the dataset is filled, since the window rebuilds its tree from it. The hook is
    // empty until a window sets it.
    if (TreeChanged) TreeChanged();
    SaveComboHistory();
}

double TFrmRepFinanceCost::LevelOneTotal() const {
    if (!CdsMaster.active()) return 0;
    double sum = 0;
    ClientDataSet rows;
    // Walks a clone so that the current record, and with it the selection, stays put; the cast is
    // needed because cloneCursor does not take a const dataset. Only rows marked 一级 count: 100 and
    // 50 at that level with a 60 below them give 150.
    rows.cloneCursor(const_cast<ClientDataSet&>(CdsMaster));
    for (rows.first(); !rows.eof(); rows.next())
        if (core::CurrentFieldText(rows, QStringLiteral("sLevel")) == QStringLiteral("一级")) sum += number(rows, "sje");
    return sum;
}

QColor TFrmRepFinanceCost::RowColor(const ClientDataSet& ds) const {
    // Going over the limit is tested first and so wins over the banding. A null control amount
    // counts as 0, so any positive cost is then over it.
    if (number(ds, "CtlMoney") - number(ds, "sje") < 0) return ReportColor;
    // abs lets a negative record number band as well, since -1 % 2 is -1 in C++.
    if (std::abs(ds.recNo()) % 2 == 1) return QColor(255, 255, 225);  // clInfoBk
    return QColor();
}

// The same rule as RowColor, but for a row by its number, read without moving the current record,
// as the tree asks for it while painting. A row out of range gets an invalid colour, which keeps
// the tree's own background.
QColor TFrmRepFinanceCost::RowColorAt(int row) const {
    if (!CdsMaster.active() || row < 0 || row >= CdsMaster.rowsShown()) return QColor();
    auto at = [&](const char* field) {
        const dataset::Field* f = CdsMaster.findField(QString::fromLatin1(field));
        const QVariant v = f ? CdsMaster.valueAt(row, f->index()) : QVariant();
        return v.isNull() ? 0.0 : v.toDouble();
    };
    if (at("CtlMoney") - at("sje") < 0) return ReportColor;
    // row counts from 0, so adding 1 gives the record number and row 0 is banded like record 1.
    if ((row + 1) % 2 == 1) return QColor(255, 255, 225);  // clInfoBk
    return QColor();
}

void TFrmRepFinanceCost::DBGEHMasterDblClick() {
    if (Env.showModalForm) Env.showModalForm(QStringLiteral("TFrmFactCostSingle"));
}

void TFrmRepFinanceCost::btnProjClick() {
    if (!Env.pick) return;
    const auto picked = Env.pick(QStringLiteral("TfrmPickProj"),
                                 {QStringLiteral("ComID"), QStringLiteral("ProjID"), QStringLiteral("ProjName")});
    if (!picked) return;
    // Reached only after a confirmed pick, so company and project change together; a new company
    // with the old project would query the wrong pair.
    OwnComID = picked->value(0);
    OwnProjID = picked->value(1);
    Controls.setText(QStringLiteral("edt4"), OwnProjID);
    Controls.setText(QStringLiteral("edt5"), picked->value(2));
}

}  // namespace veltrane::costcontrol
