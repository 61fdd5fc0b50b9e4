// The tax-inclusive price calculator and the chart window.
#include "veltrane/core/mainwindow/smalltools.h"
#include "veltrane/core/helpers/plugins.h"

#include "veltrane/dataset/clientdataset.h"

#include <QComboBox>
#include <QLabel>
#include <QTemporaryDir>
#include <QLineEdit>
#include <QTest>
#include <QToolTip>
#include <QtCharts/QBarCategoryAxis>
#include <QtCharts/QBarSeries>
#include <QtCharts/QBarSet>
#include <QtCharts/QCategoryAxis>
#include <QtCharts/QChart>
#include <QtCharts/QLineSeries>
#include <QtCharts/QValueAxis>

#include <gtest/gtest.h>

using namespace veltrane::core;
namespace ds = veltrane::dataset;

namespace {

QString U(const char* s) { return QString::fromUtf8(s); }

// One calculation at a given rate. With tax, 100 at 6% gives 100 * 1.06 = 106; without tax, 106 /
// 1.06 gives 100 again.
struct PriceCase {
    const char* rate;
    const char* source;
    bool withTax;        // the source is the price without tax
    const char* result;  // nullptr: nothing computed
};

class TaxPrice : public ::testing::TestWithParam<PriceCase> {};

TEST_P(TaxPrice, Computes) {
    const PriceCase& c = GetParam();
    CalPriceModel m;
    // A marker value, so the test also notices when a refused input still overwrites the output.
    QString out = QStringLiteral("unchanged");
    const bool done = c.withTax ? m.priceWithTax(QString::fromLatin1(c.rate), QString::fromLatin1(c.source), &out)
                                : m.priceWithoutTax(QString::fromLatin1(c.rate), QString::fromLatin1(c.source), &out);
    EXPECT_EQ(done, c.result != nullptr);
    EXPECT_EQ(out, c.result ? QString::fromLatin1(c.result) : QStringLiteral("unchanged"));
}

// The third and fourth rows pin the number format: 12.5 * 1.13 is written in full as 14.125, while
// 1 / 1.03 is cut to 15 significant digits. The rows after them must return false and leave the
// output alone.
INSTANTIATE_TEST_SUITE_P(Cases, TaxPrice,
                         ::testing::Values(PriceCase{"6%", "100", true, "106"}, PriceCase{"6%", "106", false, "100"},
                                           PriceCase{"13%", "12.5", true, "14.125"}, PriceCase{"3%", "1", false, "0.970873786407767"},
                                           PriceCase{"6%", "12.", true, nullptr},                                     // still being typed
                                           PriceCase{"6%", "", true, nullptr}, PriceCase{"6", "100", true, nullptr},  // no "%"
                                           PriceCase{"%", "100", true, nullptr},                                      // nothing before it
                                           PriceCase{"6%", "abc", true, nullptr},     // no number: swallowed
                                           PriceCase{"6%", "1.2.", true, nullptr}));  // not a number either

TEST(TaxPriceWindow, TypingComputesAndTheRateIsKept) {
    TfrmCalPrice w;
    EXPECT_EQ(w.windowTitle(), U("含税单价计算"));
    EXPECT_EQ(w.edttax()->currentText(), QStringLiteral("16%"));
    EXPECT_EQ(w.edttax()->count(), 7);
    // The combo already shows 16%, yet the rate reads 0 as long as no price has been computed.
    EXPECT_EQ(w.TaxRate(), 0);
    w.edttax()->setCurrentText(QStringLiteral("6%"));  // an empty price: nothing computed
    EXPECT_TRUE(w.edtTaxPrice()->text().isEmpty());
    // The keys arrive one at a time, so the other price is recomputed after each digit; after "12"
    // it is 12 * 1.06 = 12.72.
    QTest::keyClicks(w.edtPrice(), QStringLiteral("12"));
    EXPECT_EQ(w.edtTaxPrice()->text(), QStringLiteral("12.72"));
    QTest::keyClicks(w.edtPrice(), QStringLiteral("."));  // "12.": nothing until the next digit
    EXPECT_EQ(w.edtTaxPrice()->text(), QStringLiteral("12.72"));
    QTest::keyClicks(w.edtPrice(), QStringLiteral("5"));
    EXPECT_EQ(w.edtTaxPrice()->text(), QStringLiteral("13.25"));
    EXPECT_EQ(w.TaxRate(), 6);
    // Changing the rate recomputes from the price without tax: 12.5 * 1.10 = 13.75.
    w.edttax()->setCurrentText(QStringLiteral("10%"));
    EXPECT_EQ(w.edtTaxPrice()->text(), QStringLiteral("13.75"));
    // Cleared first, since the typed digits would otherwise join the 13.75 already there. Typing
    // here works the other way round: 110 / 1.10 = 100.
    w.edtTaxPrice()->clear();
    QTest::keyClicks(w.edtTaxPrice(), QStringLiteral("110"));
    EXPECT_EQ(w.edtPrice()->text(), QStringLiteral("100"));
}

// Builds the small table the chart tests read: two text columns, then three amounts in the order
// ysl, kzl, sjl. The field definitions must be set before the data set is created. The cursor is
// not moved back to the first row afterwards, so the chart functions cannot count on starting
// there.
void fill(ds::ClientDataSet& d, const std::vector<std::tuple<QString, QString, double, double, double>>& rows) {
    d.setFieldDefs({{QStringLiteral("sName"), ds::DataType::String, 20},
                    {QStringLiteral("sType"), ds::DataType::String, 20},
                    {QStringLiteral("ysl"), ds::DataType::Float},
                    {QStringLiteral("kzl"), ds::DataType::Float},
                    {QStringLiteral("sjl"), ds::DataType::Float}});
    d.createDataSet();
    for (const auto& [name, type, a, b, c] : rows) {
        d.append();
        d.fieldByName(QStringLiteral("sName")).setValue(name);
        d.fieldByName(QStringLiteral("sType")).setValue(type);
        d.fieldByName(QStringLiteral("ysl")).setValue(a);
        d.fieldByName(QStringLiteral("kzl")).setValue(b);
        d.fieldByName(QStringLiteral("sjl")).setValue(c);
        d.post();
    }
}

// Only rows named 合计 reach the chart; the first row, with 1, 2 and 3, must leave no trace. Each
// amount column becomes a series and each total row a position in it, so the 31 of the second
// total row is found at series 2, position 1.
TEST(Charts, TotalsTakeTheTotalRows) {
    ds::ClientDataSet d;
    fill(d, {{U("人工"), U("人工费"), 1, 2, 3}, {U("合计"), U("人工费"), 10, 20, 30}, {U("合计"), U("材料费"), 11, 21, 31}});
    const ChartData c = TotalsChart(d, QStringLiteral("ysl"), QStringLiteral("kzl"), QStringLiteral("sjl"), QStringLiteral("sName"));
    ASSERT_EQ(c.series.size(), 3u);
    EXPECT_EQ(c.series[0].colour, QColor(0, 0, 255));
    EXPECT_EQ(c.series[1].colour, QColor(0, 255, 0));
    EXPECT_EQ(c.series[2].colour, QColor(255, 0, 0));
    EXPECT_EQ(c.series[0].values[0], 10);
    EXPECT_EQ(c.series[2].values[1], 31);
    // A position without a total row holds NaN, which keeps "no value" apart from a real zero.
    EXPECT_TRUE(std::isnan(c.series[0].values[2]));
    EXPECT_EQ(c.legends.mid(0, 2), (QStringList{U("人工费"), U("材料费")}));

    // With no 合计 row at all, whatever positions the series have must be NaN.
    ds::ClientDataSet none;
    fill(none, {{U("人工"), U("人工费"), 1, 2, 3}});
    const ChartData e = TotalsChart(none, QStringLiteral("ysl"), QStringLiteral("kzl"), QStringLiteral("sjl"), QStringLiteral("sName"));
    for (const ChartSeries& s : e.series)
        for (double v : s.values) EXPECT_TRUE(std::isnan(v));
}

TEST(Charts, TotalsAreDrawnAsABarSetPerSeries) {
    ds::ClientDataSet d;
    fill(d, {{U("合计"), U("人工费"), 10, 20, 30}, {U("合计"), U("材料费"), 11, 21, 31}});
    // Only this field gets a display label; kzl keeps none, which shows that the bar set then
    // falls back to the field name.
    d.fieldByName(QStringLiteral("ysl")).setDisplayLabel(U("预算"));
    TFrmChartWiz w;
    w.ShowTotalsChart(d, QStringLiteral("ysl"), QStringLiteral("kzl"), QStringLiteral("sjl"), QStringLiteral("sName"));
    QChart* chart = w.chart()->qchart();
    // The checks that guard an index or a pointer are ASSERTs, so a wrong chart ends the test here
    // instead of crashing it below.
    ASSERT_EQ(chart->series().size(), 1);
    auto* bars = qobject_cast<QBarSeries*>(chart->series()[0]);
    ASSERT_NE(bars, nullptr);
    ASSERT_EQ(bars->count(), 3);
    EXPECT_EQ(bars->barSets()[0]->label(), U("预算"));
    EXPECT_EQ(bars->barSets()[1]->label(), QStringLiteral("kzl"));
    const QColor colours[3] = {QColor(0, 0, 255), QColor(0, 255, 0), QColor(255, 0, 0)};
    for (int k = 0; k < 3; ++k) {
        QBarSet* set = bars->barSets()[k];
        EXPECT_EQ(set->color(), colours[k]);
        ASSERT_EQ(set->count(), 4);
        // The totals rise by 10 from one series to the next, so for k = 2 the two bars are 30 and
        // 31.
        EXPECT_EQ(set->at(0), 10 + 10 * k);
        EXPECT_EQ(set->at(1), 11 + 10 * k);
        // A bar set has no gaps, so the NaN of an unused position is drawn as 0.
        EXPECT_EQ(set->at(2), 0);  // no total row there
        EXPECT_EQ(set->at(3), 0);
    }
    auto* labels = qobject_cast<QBarCategoryAxis*>(chart->axes(Qt::Horizontal).value(0));
    ASSERT_NE(labels, nullptr);
    ASSERT_EQ(labels->count(), 4);  // the two empty legends stay two categories
    EXPECT_EQ(labels->categories().mid(0, 2), (QStringList{U("人工费"), U("材料费")}));
    auto* values = qobject_cast<QValueAxis*>(chart->axes(Qt::Vertical).value(0));
    ASSERT_NE(values, nullptr);
    // 0 to 31 and a twentieth more, widened to nice numbers: steps of 10
    EXPECT_EQ(values->min(), 0);
    // 31 * 1.05 = 32.55, and the next step of 10 above it is 40.
    EXPECT_EQ(values->max(), 40);
    EXPECT_EQ(values->titleText(), U("金额"));
    EXPECT_TRUE(chart->legend()->isVisible());
}

// A missing value cuts the line in two instead of being bridged or drawn as zero. The pieces are
// separate line series on the same axes.
TEST(Charts, TrendsAreALineWithItsPointsThatStopsAtAMissingValue) {
    ChartData c;
    c.bars = false;
    // Blanks only, and they must not show up in the chart title, which is title2 alone.
    c.title0 = QStringLiteral("    ");
    c.title2 = U("成本增加走势图(双击点显示数据)");
    c.labelTitle = U("月份");
    // The gap at index 2 leaves pieces at 0 to 1 and 3 to 4. The x of a point is its index in this
    // list, not its place within the piece, so the second piece starts at x = 3.
    c.series = {{{1, 3, kNoValue, 4, 6}, QColor(0, 0, 255), {}}};
    c.legends = {U("2024年01月"), U("2024年02月"), U("2024年03月"), U("2024年04月"), U("2024年05月")};
    ChartView v;
    v.setData(c);
    QChart* chart = v.qchart();
    EXPECT_EQ(chart->title(), U("成本增加走势图(双击点显示数据)"));
    EXPECT_FALSE(chart->legend()->isVisible());
    ASSERT_EQ(chart->series().size(), 2);
    auto* first = qobject_cast<QLineSeries*>(chart->series()[0]);
    auto* second = qobject_cast<QLineSeries*>(chart->series()[1]);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->points(), (QList<QPointF>{{0, 1}, {1, 3}}));
    EXPECT_EQ(second->points(), (QList<QPointF>{{3, 4}, {4, 6}}));
    EXPECT_TRUE(first->pointsVisible());
    EXPECT_EQ(first->color(), QColor(0, 0, 255));
    auto* labels = qobject_cast<QCategoryAxis*>(chart->axes(Qt::Horizontal).value(0));
    ASSERT_NE(labels, nullptr);
    EXPECT_EQ(labels->categoriesLabels(), c.legends);
    EXPECT_EQ(labels->titleText(), U("月份"));
    // Five points sit at x = 0 to 4, and half a unit on either side gives the first and last label
    // a full stretch.
    EXPECT_EQ(labels->min(), -0.5);
    EXPECT_EQ(labels->max(), 4.5);
    EXPECT_EQ(labels->startValue(), -0.5);  // each point in the middle of its label's stretch
    EXPECT_EQ(labels->endValue(c.legends[0]), 0.5);
    auto* values = qobject_cast<QValueAxis*>(chart->axes(Qt::Vertical).value(0));
    ASSERT_NE(values, nullptr);
    // room above the highest point: 6 and a twentieth more, widened to nice numbers (steps of 2)
    EXPECT_EQ(values->min(), 0);
    // 6 * 1.05 = 6.3, which the steps of 2 widen to 8.
    EXPECT_EQ(values->max(), 8);
    // a double click on a point shows its label and value
    v.show();
    // The signal is emitted by hand, from the second piece, so that piece must be connected too.
    // The label follows from x: 3 picks the fourth legend, although the point is the first of its
    // piece. The value is shown with two decimals.
    emit second->doubleClicked(QPointF(3, 4));
    EXPECT_EQ(QToolTip::text(), U("2024年04月: 4.00"));
    // The tooltip belongs to the application, not to this view, so it would otherwise outlive the
    // test.
    QToolTip::hideText();

    // ChartData draws bars unless told otherwise, hence the single bar series left after both line
    // pieces and the title are gone.
    v.setData(ChartData{});                     // an empty chart replaces the old one
    EXPECT_EQ(v.qchart()->series().size(), 1);  // an empty bar series
    EXPECT_TRUE(v.qchart()->title().isEmpty());
}

// The same rows go through both functions. The cost trend adds up as it goes, 5, then 5 + 7 = 12,
// then 12 - 2 = 10, while the price trend keeps 5, 7 and -2 as they are.
TEST(Charts, CostTrendRunsASumAndPriceTrendDoesNot) {
    ds::ClientDataSet d;
    fill(d,
         {{QStringLiteral("2024-01"), {}, 5, 0, 0}, {QStringLiteral("2024-02"), {}, 7, 0, 0}, {QStringLiteral("2024-03"), {}, -2, 0, 0}});
    const ChartData cost = CostTrendChart(d, QStringLiteral("ysl"), QStringLiteral("sName"));
    EXPECT_EQ(cost.series[0].values, (std::vector<double>{5, 12, 10}));
    EXPECT_EQ(cost.title2, U("成本增加走势图(双击点显示数据)"));
    EXPECT_TRUE(cost.chart3D);
    const ChartData price = PriceTrendChart(d, QStringLiteral("ysl"), QStringLiteral("sName"));
    EXPECT_EQ(price.series[0].values, (std::vector<double>{5, 7, -2}));
    EXPECT_EQ(price.legends.last(), QStringLiteral("2024-03"));
    EXPECT_FALSE(price.chart3D);
    EXPECT_EQ(price.title0, QStringLiteral("    "));

    TFrmChartWiz w;
    w.ShowPriceTrendChart(d, QStringLiteral("ysl"), QStringLiteral("sName"));
    w.show();
    EXPECT_EQ(w.chart()->data().series[0].values.size(), 3u);
    ASSERT_EQ(w.chart()->qchart()->series().size(), 1);
    auto* line = qobject_cast<QLineSeries*>(w.chart()->qchart()->series()[0]);
    ASSERT_NE(line, nullptr);
    // No value is missing, so one line holds all three points, and the negative one is kept.
    EXPECT_EQ(line->points(), (QList<QPointF>{{0, 5}, {1, 7}, {2, -2}}));
    EXPECT_EQ(w.chart()->qchart()->title(), U("材料单价走势图(双击点显示数据)"));
    // Grabbing renders the widget, so the painting code runs as well.
    EXPECT_FALSE(w.chart()->grab().isNull());
}

}  // namespace

namespace {

// Where the charts plugin is not installed the chart window still opens and says so.
TEST(Charts, WithoutTheChartsPluginTheWindowSaysSo) {
    QTemporaryDir noPlugins;
    // Must come before the view is built, since the view looks for the plugin when it is created.
    // The folder is empty, so nothing can be found in it.
    SetPluginFolder(noPlugins.path());
    {
        // The inner block destroys this view before the plugin folder is switched back.
        ChartView v;
        EXPECT_EQ(v.qchart(), nullptr);
        auto* notice = v.findChild<QLabel*>(QStringLiteral("ChartMissing"));
        ASSERT_NE(notice, nullptr);
        EXPECT_EQ(notice->text(), QStringLiteral("图表组件没有安装，不能显示图表。"));
        ChartData d;
        d.series = {{{1.0, 2.0}, Qt::blue, QStringLiteral("a")}};
        d.legends = {QStringLiteral("一月"), QStringLiteral("二月")};
        // With no chart to draw on, setting data must still work and keep the data readable.
        v.setData(d);
        EXPECT_EQ(v.data().legends, d.legends);
    }
    // The folder setting outlives any single view, so it is reset here; otherwise chart views
    // created later would find no plugin either.
    SetPluginFolder(QString());
    // A new view in the same process gets its chart again, so the earlier failed lookup must not
    // be remembered.
    ChartView withPlugin;
    EXPECT_NE(withPlugin.qchart(), nullptr);
    EXPECT_EQ(withPlugin.findChild<QLabel*>(QStringLiteral("ChartMissing")), nullptr);
}

}  // namespace
