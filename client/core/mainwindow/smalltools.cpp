// The tax-inclusive price calculator and the chart window.
#include "veltrane/core/mainwindow/smalltools.h"

#include "veltrane/core/helpers/publicfun.h"

#include "veltrane/dataset/clientdataset.h"

#include <QApplication>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QTabBar>
#include <QVBoxLayout>

#include <algorithm>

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
    c.series = {{std::vector<double>(4, kNoValue), kBlue},
                {std::vector<double>(4, kNoValue), kGreen},
                {std::vector<double>(4, kNoValue), kRed}};
    c.legends = QStringList(4, QString());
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
    c.series = {{{}, kBlue}};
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
    c.series = {{{}, kBlue}};
    walk(ds, [&] {
        c.series[0].values.push_back(ds.fieldByName(valueField).asFloat());
        c.legends << ds.fieldByName(labelField).asString();
    });
    return c;
}

ChartView::ChartView(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("ChartfxAll"));
    setMinimumSize(480, 320);
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, Qt::white);
    setPalette(p);
}

void ChartView::setData(ChartData data) {
    data_ = std::move(data);
    update();
}

void ChartView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QFontMetrics fm(font());
    QRectF area = rect().adjusted(56, 16 + fm.height(), -16, -24 - 2 * fm.height());
    p.setPen(Qt::black);
    p.drawText(QRectF(0, 4, width(), fm.height()), Qt::AlignCenter, data_.title0);
    p.drawText(QRectF(0, height() - fm.height() - 4, width(), fm.height()), Qt::AlignCenter, data_.title2);

    double lo = 0, hi = 0;
    size_t points = 0;
    for (const ChartSeries& s : data_.series) {
        points = std::max(points, s.values.size());
        for (double v : s.values)
            if (!std::isnan(v)) {
                lo = std::min(lo, v);
                hi = std::max(hi, v);
            }
    }
    if (hi == lo) hi = lo + 1;
    auto y = [&](double v) { return area.bottom() - (v - lo) / (hi - lo) * area.height(); };
    p.setPen(QColor(0x99, 0x99, 0x99));
    p.drawLine(area.bottomLeft(), area.bottomRight());
    p.drawLine(area.bottomLeft(), area.topLeft());
    for (int t = 0; t <= 4; ++t) {
        const double v = lo + (hi - lo) * t / 4;
        p.drawText(QRectF(0, y(v) - fm.height() / 2.0, 52, fm.height()), Qt::AlignRight | Qt::AlignVCenter,
                   QString::number(v, 'g', 6));
    }
    if (points == 0) return;
    const double slot = area.width() / static_cast<double>(points);
    for (size_t i = 0; i < points && static_cast<qsizetype>(i) < data_.legends.size(); ++i)
        p.drawText(QRectF(area.left() + slot * static_cast<double>(i), area.bottom() + 2, slot, fm.height()),
                   Qt::AlignCenter, data_.legends[static_cast<qsizetype>(i)]);
    const size_t n = data_.series.size();
    for (size_t s = 0; s < n; ++s) {
        const ChartSeries& ser = data_.series[s];
        p.setPen(QPen(ser.colour, 2));
        p.setBrush(ser.colour);
        QPointF prev;
        bool havePrev = false;
        for (size_t i = 0; i < ser.values.size(); ++i) {
            const double v = ser.values[i];
            if (std::isnan(v)) {
                havePrev = false;
                continue;
            }
            const double x0 = area.left() + slot * static_cast<double>(i);
            if (data_.bars) {
                const double w = slot * 0.8 / static_cast<double>(n);
                const double x = x0 + slot * 0.1 + w * static_cast<double>(s);
                p.drawRect(QRectF(QPointF(x, y(v)), QPointF(x + w, y(0))));
            } else {
                const QPointF pt(x0 + slot / 2, y(v));
                if (havePrev) p.drawLine(prev, pt);
                p.drawEllipse(pt, 3, 3);
                prev = pt;
                havePrev = true;
            }
        }
    }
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
