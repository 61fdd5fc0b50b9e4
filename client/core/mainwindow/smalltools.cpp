// The tax-inclusive price calculator and the chart window.
#include "veltrane/core/mainwindow/smalltools.h"

#include "veltrane/core/helpers/publicfun.h"

#include "veltrane/dataset/clientdataset.h"

#include <QApplication>
#include <QComboBox>
#include <QCursor>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QToolTip>
#include <QVBoxLayout>
#include <QtCharts/QBarCategoryAxis>
#include <QtCharts/QBarSeries>
#include <QtCharts/QBarSet>
#include <QtCharts/QCategoryAxis>
#include <QtCharts/QChart>
#include <QtCharts/QChartView>
#include <QtCharts/QLegendMarker>
#include <QtCharts/QLineSeries>
#include <QtCharts/QValueAxis>

#include <algorithm>
#include <cmath>

namespace veltrane::core {

// ---- tax-inclusive price ----

QStringList CalPriceModel::Rates() {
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

std::optional<double> CalPriceModel::RateOf(const QString& rateText) {
    const qsizetype pct = rateText.indexOf(QLatin1Char('%'));
    if (pct <= 0) return std::nullopt;
    return number(rateText.left(pct));
}

bool CalPriceModel::Usable(const QString& source) {
    if (source.isEmpty()) return false;
    const qsizetype dot = source.indexOf(QLatin1Char('.'));
    return dot < 0 || dot != source.size() - 1;
}

bool CalPriceModel::priceWithTax(const QString& rateText, const QString& price, QString* taxPrice) {
    if (!Usable(price)) return false;
    const auto rate = RateOf(rateText);
    if (!rate) return false;
    TaxRate = *rate;
    const auto p = number(price);
    if (!p) return false;
    *taxPrice = FloatToStrDefault(*p * (*rate / 100 + 1));
    return true;
}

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

TfrmCalPrice::TfrmCalPrice(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("frmCalPrice"));
    setWindowTitle(QStringLiteral("含税单价计算"));
    edttax_ = new QComboBox(this);
    edttax_->setObjectName(QStringLiteral("edttax"));
    edttax_->setEditable(true);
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
    connect(edtPrice_, &QLineEdit::textEdited, this, [this] { edtPriceKeyUp(); });
    connect(edtTaxPrice_, &QLineEdit::textEdited, this, [this] { edtTaxPriceKeyUp(); });
    connect(edttax_, &QComboBox::currentTextChanged, this, [this] { edttaxChange(); });
}

void TfrmCalPrice::edtPriceKeyUp() {
    QString out;
    if (model_.priceWithTax(edttax_->currentText(), edtPrice_->text(), &out)) edtTaxPrice_->setText(out);
}

void TfrmCalPrice::edtTaxPriceKeyUp() {
    QString out;
    if (model_.priceWithoutTax(edttax_->currentText(), edtTaxPrice_->text(), &out)) edtPrice_->setText(out);
}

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
    ds.disableControls();
    try {
        for (ds.first(); !ds.eof(); ds.next()) f();
    } catch (...) {
        ds.enableControls();
        throw;
    }
    ds.enableControls();
}
}  // namespace

ChartData TotalsChart(dataset::ClientDataSet& ds, const QString& s1, const QString& s2, const QString& s3,
                      const QString& kindField) {
    ChartData c;
    c.series = {{std::vector<double>(4, kNoValue), kBlue, {}},
                {std::vector<double>(4, kNoValue), kGreen, {}},
                {std::vector<double>(4, kNoValue), kRed, {}}};
    c.legends = QStringList(4, QString());
    c.labelTitle = QStringLiteral("费用类别");
    c.valueTitle = QStringLiteral("金额");
    const QString fields[3] = {s1, s2, s3};
    for (int k = 0; k < 3; ++k)
        if (dataset::Field* f = ds.findField(fields[k])) c.series[static_cast<size_t>(k)].name = f->displayLabel();
    int i = 0;
    walk(ds, [&] {
        if (ds.fieldByName(kindField).asString() != QStringLiteral("合计") || i >= 4) return;
        c.series[0].values[static_cast<size_t>(i)] = ds.fieldByName(s1).asFloat();
        c.series[1].values[static_cast<size_t>(i)] = ds.fieldByName(s2).asFloat();
        c.series[2].values[static_cast<size_t>(i)] = ds.fieldByName(s3).asFloat();
        c.legends[i] = ds.fieldByName(QStringLiteral("sType")).asString();
        ++i;
    });
    return c;
}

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
        c.series[0].values.push_back(sum);
        c.legends << ds.fieldByName(labelField).asString();
    });
    return c;
}

ChartData PriceTrendChart(dataset::ClientDataSet& ds, const QString& valueField, const QString& labelField) {
    ChartData c;
    c.bars = false;
    c.chart3D = false;
    c.title0 = QStringLiteral("    ");
    c.title2 = QStringLiteral("材料单价走势图(双击点显示数据)");
    c.labelTitle = QStringLiteral("日期");
    c.valueTitle = QStringLiteral("单价");
    c.series = {{{}, kBlue, {}}};
    walk(ds, [&] {
        c.series[0].values.push_back(ds.fieldByName(valueField).asFloat());
        c.legends << ds.fieldByName(labelField).asString();
    });
    return c;
}

namespace {
// Axis labels must differ from each other: a repeated or empty label gets trailing blanks.
QStringList distinctLabels(const QStringList& legends, size_t points) {
    QStringList out;
    for (size_t i = 0; i < points; ++i) {
        QString label = static_cast<qsizetype>(i) < legends.size() ? legends[static_cast<qsizetype>(i)] : QString();
        while (label.isEmpty() || out.contains(label)) label += QLatin1Char(' ');
        out << label;
    }
    return out;
}

QValueAxis* valueAxis(const ChartData& d) {
    double lo = 0, hi = 0;
    for (const ChartSeries& s : d.series)
        for (double v : s.values)
            if (!std::isnan(v)) {
                lo = std::min(lo, v);
                hi = std::max(hi, v);
            }
    if (hi == lo) hi = lo + 1;
    // a little room beyond the extremes, so the top point or bar is never cut by the frame
    const double room = (hi - lo) * 0.05;
    if (hi > 0) hi += room;
    if (lo < 0) lo -= room;
    auto* axis = new QValueAxis();
    axis->setRange(lo, hi);
    axis->applyNiceNumbers();
    axis->setLabelFormat(hi - lo >= 10 ? QStringLiteral("%.0f") : QStringLiteral("%.2f"));
    axis->setTitleText(d.valueTitle);
    return axis;
}
}  // namespace

ChartView::ChartView(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("ChartfxAll"));
    setMinimumSize(480, 320);
    view_ = new QChartView(this);
    view_->setRenderHint(QPainter::Antialiasing);
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->addWidget(view_);
    setData({});
}

QChart* ChartView::qchart() const { return view_->chart(); }

void ChartView::setData(ChartData data) {
    data_ = std::move(data);
    auto* chart = new QChart();
    chart->setAnimationOptions(QChart::NoAnimation);
    QStringList titles;
    for (const QString& t : {data_.title0, data_.title2})
        if (!t.trimmed().isEmpty()) titles << t.trimmed().toHtmlEscaped();
    chart->setTitle(titles.join(QStringLiteral("<br>")));
    QFont titleFont = chart->titleFont();
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.3);
    titleFont.setBold(true);
    chart->setTitleFont(titleFont);
    bool named = false;
    size_t points = 0;
    for (const ChartSeries& s : data_.series) {
        named = named || !s.name.isEmpty();
        points = std::max(points, s.values.size());
    }
    chart->legend()->setVisible(named);
    chart->legend()->setAlignment(Qt::AlignBottom);
    const QStringList labels = distinctLabels(data_.legends, points);
    QValueAxis* values = valueAxis(data_);
    chart->addAxis(values, Qt::AlignLeft);
    if (data_.bars) {
        auto* bars = new QBarSeries();
        for (const ChartSeries& s : data_.series) {
            auto* set = new QBarSet(s.name);
            set->setColor(s.colour);
            set->setBorderColor(s.colour.darker(130));
            for (size_t i = 0; i < points; ++i)
                *set << (i < s.values.size() && !std::isnan(s.values[i]) ? s.values[i] : 0.0);
            bars->append(set);
        }
        chart->addSeries(bars);
        auto* axis = new QBarCategoryAxis();
        axis->append(labels);
        axis->setTitleText(data_.labelTitle);
        chart->addAxis(axis, Qt::AlignBottom);
        bars->attachAxis(axis);
        bars->attachAxis(values);
    } else {
        auto* axis = new QCategoryAxis();
        axis->setLabelsPosition(QCategoryAxis::AxisLabelsPositionCenter);
        axis->setRange(-0.5, static_cast<double>(std::max<size_t>(points, 1)) - 0.5);
        axis->setStartValue(-0.5);  // point i sits in the middle of its label's stretch [i - 0.5, i + 0.5]
        for (qsizetype i = 0; i < labels.size(); ++i) axis->append(labels[i], static_cast<double>(i) + 0.5);
        if (points > 8) axis->setLabelsAngle(-45);
        axis->setTitleText(data_.labelTitle);
        chart->addAxis(axis, Qt::AlignBottom);
        for (const ChartSeries& s : data_.series) {
            QLineSeries* line = nullptr;
            for (size_t i = 0; i < s.values.size(); ++i) {
                if (std::isnan(s.values[i])) {  // no value: the line stops here
                    line = nullptr;
                    continue;
                }
                if (!line) {
                    line = new QLineSeries();
                    line->setName(s.name);
                    line->setPen(QPen(s.colour, 2));
                    line->setPointsVisible(true);
                    chart->addSeries(line);
                    line->attachAxis(axis);
                    line->attachAxis(values);
                    connect(line, &QLineSeries::doubleClicked, this, [this, labels](const QPointF& p) {
                        const auto i = static_cast<qsizetype>(std::lround(p.x()));
                        QToolTip::showText(QCursor::pos(), (i >= 0 && i < labels.size() ? labels[i].trimmed() : QString()) +
                                                               QStringLiteral(": ") + QString::number(p.y(), 'f', 2),
                                           view_);
                    });
                }
                line->append(static_cast<double>(i), s.values[i]);
            }
        }
        // the legend names a series once, however often its line was broken
        if (named) {
            QStringList seen;
            for (QLegendMarker* m : chart->legend()->markers()) {
                const QString name = m->series()->name();
                m->setVisible(!seen.contains(name));
                seen << name;
            }
        }
    }
    QChart* old = view_->chart();
    view_->setChart(chart);
    delete old;
}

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
    lay->addWidget(chart_, 1);
    lay->addLayout(bottom);
    resize(720, 480);
}

namespace {
// The hourglass while the chart is filled, hidden meanwhile; cursor restored also on error.
template <typename F>
void filling(ChartView* chart, F f) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    chart->hide();
    try {
        f();
    } catch (...) {
        chart->show();
        QApplication::restoreOverrideCursor();
        throw;
    }
    chart->show();
    QApplication::restoreOverrideCursor();
}
}  // namespace

void TFrmChartWiz::ShowTotalsChart(dataset::ClientDataSet& ds, const QString& s1, const QString& s2,
                                   const QString& s3, const QString& kindField) {
    filling(chart_, [&] { chart_->setData(TotalsChart(ds, s1, s2, s3, kindField)); });
}

void TFrmChartWiz::ShowCostTrendChart(dataset::ClientDataSet& ds, const QString& valueField,
                                      const QString& labelField) {
    filling(chart_, [&] { chart_->setData(CostTrendChart(ds, valueField, labelField)); });
}

void TFrmChartWiz::ShowPriceTrendChart(dataset::ClientDataSet& ds, const QString& valueField,
                                       const QString& labelField) {
    filling(chart_, [&] { chart_->setData(PriceTrendChart(ds, valueField, labelField)); });
}

}  // namespace veltrane::core
