// The tax-inclusive price calculator and the chart window.
#include "veltrane/core/mainwindow/smalltools.h"

#include "veltrane/core/helpers/plugins.h"
#include "veltrane/core/helpers/publicfun.h"

#include "veltrane/dataset/clientdataset.h"

#include <QApplication>
#include <QComboBox>
#include <QCursor>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QToolTip>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace veltrane::core {

// ---- tax-inclusive price ----

QStringList CalPriceModel::Rates() {
    // The first entry is the dialog's initial rate. Each entry needs its percent sign, because
    // RateOf refuses text without one.
    return {QStringLiteral("16%"), QStringLiteral("13%"), QStringLiteral("11%"), QStringLiteral("10%"),
            QStringLiteral("6%"),  QStringLiteral("3%"),  QStringLiteral("1%")};
}

namespace {
std::optional<double> number(const QString& text) {
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(v)) return std::nullopt;
    return v;
}
}  // namespace

// Gives the rate in percent, not as a fraction: "13%" gives 13. Text without a percent sign, or
// with nothing before it, gives no value. The rate box can be edited, so half-typed text does
// arrive here.
std::optional<double> CalPriceModel::RateOf(const QString& rateText) {
    const qsizetype pct = rateText.indexOf(QLatin1Char('%'));
    if (pct <= 0) return std::nullopt;
    return number(rateText.left(pct));
}

// A quick check of the text while the user types. "12." is refused because digits are still to
// come, so the other field is left alone until "12.5" is there. Whether the text is a number at
// all is decided later by number().
bool CalPriceModel::Usable(const QString& source) {
    if (source.isEmpty()) return false;
    const qsizetype dot = source.indexOf(QLatin1Char('.'));
    return dot < 0 || dot != source.size() - 1;
}

// For 100 at "13%" the factor is 13 / 100 + 1 = 1.13 and the result 113. When it returns false,
// *taxPrice is untouched, so the caller can leave its field as it is.
bool CalPriceModel::priceWithTax(const QString& rateText, const QString& price, QString* taxPrice) {
    if (!Usable(price)) return false;
    const auto rate = RateOf(rateText);
    if (!rate) return false;
    // Stored before the price is parsed, so TaxRate changes even if the price then turns out not
    // to be a number.
    TaxRate = *rate;
    const auto p = number(price);
    if (!p) return false;
    *taxPrice = FloatToStrDefault(*p * (*rate / 100 + 1));
    return true;
}

// The reverse of priceWithTax, dividing by the same factor: 113 at "13%" gives 113 / 1.13 = 100.
// *price is likewise written only on success.
bool CalPriceModel::priceWithoutTax(const QString& rateText, const QString& taxPrice, QString* price) {
    if (!Usable(taxPrice)) return false;
    const auto rate = RateOf(rateText);
    if (!rate) return false;
    TaxRate = *rate;
    const auto p = number(taxPrice);
    if (!p) return false;
    *price = FloatToStrDefault(*p / (*rate / 100 + 1));
    return true;
}

// Builds the dialog and ties the three inputs together. Typing in either price field recalculates
// the other one, and changing the rate recalculates the price with tax.
TfrmCalPrice::TfrmCalPrice(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("frmCalPrice"));
    setWindowTitle(QStringLiteral("含税单价计算"));
    edttax_ = new QComboBox(this);
    edttax_->setObjectName(QStringLiteral("edttax"));
    edttax_->setEditable(true);
    // The rates are filled in and the first is selected before the change signal is connected
    // below, so edttaxChange does not run during setup.
    edttax_->addItems(CalPriceModel::Rates());
    edttax_->setCurrentIndex(0);
    edtPrice_ = new QLineEdit(this);
    edtPrice_->setObjectName(QStringLiteral("edtPrice"));
    edtTaxPrice_ = new QLineEdit(this);
    edtTaxPrice_->setObjectName(QStringLiteral("edtTaxPrice"));
    auto* form = new QFormLayout();
    form->addRow(QStringLiteral("税率"), edttax_);
    form->addRow(QStringLiteral("无税价"), edtPrice_);
    form->addRow(QStringLiteral("含税价"), edtTaxPrice_);
    auto* ok = new QPushButton(QStringLiteral("确定"), this);
    ok->setObjectName(QStringLiteral("btnOK"));
    ok->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("取消"), this);
    cancel->setObjectName(QStringLiteral("btnCancel"));
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    auto* buttons = new QHBoxLayout();
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto* lay = new QVBoxLayout(this);
    lay->addLayout(form);
    lay->addLayout(buttons);
    // textEdited is sent for typing only, not for setText(). With textChanged the two fields would
    // keep recalculating each other and overwrite what the user is typing.
    connect(edtPrice_, &QLineEdit::textEdited, this, [this] { edtPriceKeyUp(); });
    connect(edtTaxPrice_, &QLineEdit::textEdited, this, [this] { edtTaxPriceKeyUp(); });
    // Also sent for each key typed into the editable box. While the percent sign is missing,
    // RateOf gives nothing and the prices stay as they are.
    connect(edttax_, &QComboBox::currentTextChanged, this, [this] { edttaxChange(); });
}

// The other field is written only when the calculation succeeds, so unfinished input leaves the
// last good result standing.
void TfrmCalPrice::edtPriceKeyUp() {
    QString out;
    if (model_.priceWithTax(edttax_->currentText(), edtPrice_->text(), &out)) edtTaxPrice_->setText(out);
}

void TfrmCalPrice::edtTaxPriceKeyUp() {
    QString out;
    if (model_.priceWithoutTax(edttax_->currentText(), edtTaxPrice_->text(), &out)) edtPrice_->setText(out);
}

// The price without tax is the fixed side: with 100 entered, going from "16%" to "13%" turns 116
// into 113. If that field is empty nothing is recalculated, even when a price with tax is present.
void TfrmCalPrice::edttaxChange() {
    if (!edtPrice_->text().isEmpty()) edtPriceKeyUp();
}

// ---- charts ----

namespace {
const QColor kBlue(0, 0, 255);
const QColor kGreen(0, 255, 0);
const QColor kRed(255, 0, 0);

// Walks the dataset from its first record with its controls disabled.
template <typename F>
void walk(dataset::ClientDataSet& ds, F f) {
    // The controls are enabled again on both ways out, since an exception from f would otherwise
    // leave them disabled.
    ds.disableControls();
    try {
        // The record position is not restored, so after a full walk the dataset stands at its end.
        for (ds.first(); !ds.eof(); ds.next()) f();
    } catch (...) {
        ds.enableControls();
        throw;
    }
    ds.enableControls();
}
}  // namespace

// Builds three series of four points from the records whose kindField holds the total marker
// tested below. Every place starts as kNoValue with an empty legend, so with only two such records
// places 0 and 1 are filled and 2 and 3 stay without a value.
ChartData TotalsChart(dataset::ClientDataSet& ds, const QString& s1, const QString& s2, const QString& s3, const QString& kindField) {
    ChartData c;
    c.series = {{std::vector<double>(4, kNoValue), kBlue, {}},
                {std::vector<double>(4, kNoValue), kGreen, {}},
                {std::vector<double>(4, kNoValue), kRed, {}}};
    c.legends = QStringList(4, QString());
    c.labelTitle = QStringLiteral("费用类别");
    c.valueTitle = QStringLiteral("金额");
    const QString fields[3] = {s1, s2, s3};
    // findField allows for a field that is not there; its series then simply has no name.
    for (int k = 0; k < 3; ++k)
        if (dataset::Field* f = ds.findField(fields[k])) c.series[static_cast<size_t>(k)].name = f->displayLabel();
    int i = 0;
    walk(ds, [&] {
        // The vectors and the legend list have exactly four places, so the limit on i keeps the
        // writes inside them. Further total records are walked over but not charted.
        if (ds.fieldByName(kindField).asString() != QStringLiteral("合计") || i >= 4) return;
        c.series[0].values[static_cast<size_t>(i)] = ds.fieldByName(s1).asFloat();
        c.series[1].values[static_cast<size_t>(i)] = ds.fieldByName(s2).asFloat();
        c.series[2].values[static_cast<size_t>(i)] = ds.fieldByName(s3).asFloat();
        c.legends[i] = ds.fieldByName(QStringLiteral("sType")).asString();
        ++i;
    });
    return c;
}

// Charts a running total, not the single amounts: records of 10, 5 and 20 give the points 10, 15
// and 35. The sum follows the dataset's current order, so the records have to be in the order of
// the labels for the curve to make sense.
ChartData CostTrendChart(dataset::ClientDataSet& ds, const QString& valueField, const QString& labelField) {
    ChartData c;
    c.bars = false;
    c.title0 = QStringLiteral("    ");
    c.title2 = QStringLiteral("成本增加走势图(双击点显示数据)");
    c.labelTitle = QStringLiteral("月份");
    c.valueTitle = QStringLiteral("累计成本");
    c.series = {{{}, kBlue, {}}};
    double sum = 0;
    walk(ds, [&] {
        sum += ds.fieldByName(valueField).asFloat();
        // One value and one legend are added per record, so the two lists stay the same length and
        // match by index.
        c.series[0].values.push_back(sum);
        c.legends << ds.fieldByName(labelField).asString();
    });
    return c;
}

namespace {
// One blue series: the value field of every record, labelled by the label field.
ChartData perRecord(dataset::ClientDataSet& ds, const QString& valueField, const QString& labelField) {
    // Title, axis names and chart kind are left to the callers. A dataset without records gives
    // one series with no points.
    ChartData c;
    c.series = {{{}, kBlue, {}}};
    walk(ds, [&] {
        c.series[0].values.push_back(ds.fieldByName(valueField).asFloat());
        c.legends << ds.fieldByName(labelField).asString();
    });
    return c;
}
}  // namespace

// bars and chart3D keep the defaults of ChartData here, while PriceTrendChart turns both off.
ChartData MonthlyCostChart(dataset::ClientDataSet& ds, const QString& valueField, const QString& labelField) {
    ChartData c = perRecord(ds, valueField, labelField);
    c.title0 = QStringLiteral("综合月结成本");
    c.labelTitle = QStringLiteral("月份");
    c.valueTitle = QStringLiteral("当月成本");
    return c;
}

// Each price is plotted as it stands, without the summing that CostTrendChart does.
ChartData PriceTrendChart(dataset::ClientDataSet& ds, const QString& valueField, const QString& labelField) {
    ChartData c = perRecord(ds, valueField, labelField);
    c.bars = false;
    c.chart3D = false;
    c.title0 = QStringLiteral("    ");
    c.title2 = QStringLiteral("材料单价走势图(双击点显示数据)");
    c.labelTitle = QStringLiteral("日期");
    c.valueTitle = QStringLiteral("单价");
    return c;
}

// Gets its drawing functions from the charts plugin and puts a text notice in place of the chart
// when they are not available. In both cases the widget can be used in the same way.
ChartView::ChartView(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("ChartfxAll"));
    setMinimumSize(480, 320);
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    // Qt Charts comes with its plugin, loaded with the first chart.
    if (auto create = reinterpret_cast<CreateChartViewFunction>(PluginSymbol(QString::fromLatin1(kChartsPlugin), kCreateChartViewSymbol))) {
        draw_ = reinterpret_cast<DrawChartFunction>(PluginSymbol(QString::fromLatin1(kChartsPlugin), kDrawChartSymbol));
        chartOf_ = reinterpret_cast<ChartOfFunction>(PluginSymbol(QString::fromLatin1(kChartsPlugin), kChartOfSymbol));
        view_ = create(this);
    }
    // All three functions are needed, so a plugin that supplies only some of them counts as
    // missing. The pointers are cleared so that qchart() and setData() do not call into the plugin
    // with the notice label as their view.
    if (!view_ || !draw_ || !chartOf_) {
        delete view_;
        draw_ = nullptr;
        chartOf_ = nullptr;
        auto* notice = new QLabel(QStringLiteral("图表组件没有安装，不能显示图表。"), this);
        notice->setObjectName(QStringLiteral("ChartMissing"));
        notice->setAlignment(Qt::AlignCenter);
        view_ = notice;
    }
    lay->addWidget(view_);
    // Starts with an empty chart; the first real data comes through a later setData().
    setData({});
}

// Null when the notice is shown instead of a chart, so callers have to check the result.
QChart* ChartView::qchart() const { return chartOf_ ? chartOf_(view_) : nullptr; }

// The data is moved into the member first, and the plugin gets the address of that member, which
// stays valid after this call. Without the plugin the data is still stored, just not drawn.
void ChartView::setData(ChartData data) {
    data_ = std::move(data);
    if (draw_) draw_(view_, &data_);
}

// The dialog opens with an empty chart. The Show...Chart methods below fill it, but they do not
// open the dialog itself.
TFrmChartWiz::TFrmChartWiz(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("FrmChartWiz"));
    setWindowTitle(QStringLiteral("图表"));
    chart_ = new ChartView(this);
    auto* finish = new QPushButton(QStringLiteral("关闭"), this);
    finish->setObjectName(QStringLiteral("BtnFinish"));
    connect(finish, &QPushButton::clicked, this, &QDialog::accept);
    auto* tabs = new QTabBar(this);  // the bottom panel's tab set has no role
    tabs->setObjectName(QStringLiteral("TabSet1"));
    auto* bottom = new QHBoxLayout();
    bottom->addWidget(tabs);
    bottom->addStretch();
    bottom->addWidget(finish);
    auto* lay = new QVBoxLayout(this);
    // The stretch of 1 gives the chart all the extra height when the dialog grows, while the
    // bottom row keeps its own.
    lay->addWidget(chart_, 1);
    lay->addLayout(bottom);
    resize(720, 480);
}

namespace {
// The hourglass while the chart is filled, hidden meanwhile; cursor restored also on error.
template <typename F>
void filling(ChartView* chart, F f) {
    // Override cursors are stacked, so this one needs exactly one restore on either way out.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    chart->hide();
    try {
        f();
    } catch (...) {
        chart->show();
        QApplication::restoreOverrideCursor();
        throw;
    }
    // After an error the chart is shown again as well, and the exception goes on to the caller.
    chart->show();
    QApplication::restoreOverrideCursor();
}
}  // namespace

// The chart data is complete before setData() is called, so an error while reading the dataset
// leaves the previous chart in place. The same holds for the three methods below.
void TFrmChartWiz::ShowTotalsChart(dataset::ClientDataSet& ds, const QString& s1, const QString& s2, const QString& s3,
                                   const QString& kindField) {
    filling(chart_, [&] { chart_->setData(TotalsChart(ds, s1, s2, s3, kindField)); });
}

void TFrmChartWiz::ShowCostTrendChart(dataset::ClientDataSet& ds, const QString& valueField, const QString& labelField) {
    filling(chart_, [&] { chart_->setData(CostTrendChart(ds, valueField, labelField)); });
}

void TFrmChartWiz::ShowMonthlyCostChart(dataset::ClientDataSet& ds, const QString& valueField, const QString& labelField) {
    filling(chart_, [&] { chart_->setData(MonthlyCostChart(ds, valueField, labelField)); });
}

void TFrmChartWiz::ShowPriceTrendChart(dataset::ClientDataSet& ds, const QString& valueField, const QString& labelField) {
    filling(chart_, [&] { chart_->setData(PriceTrendChart(ds, valueField, labelField)); });
}

}  // namespace veltrane::core
