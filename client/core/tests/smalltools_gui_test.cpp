// The tax-inclusive price calculator and the chart window.
#include "veltrane/core/mainwindow/smalltools.h"

#include "veltrane/dataset/clientdataset.h"

#include <QComboBox>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

using namespace veltrane::core;
namespace ds = veltrane::dataset;

namespace {

QString U(const char* s) { return QString::fromUtf8(s); }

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
    QString out = QStringLiteral("unchanged");
    const bool done = c.withTax ? m.priceWithTax(QString::fromLatin1(c.rate), QString::fromLatin1(c.source), &out)
                                : m.priceWithoutTax(QString::fromLatin1(c.rate), QString::fromLatin1(c.source), &out);
    EXPECT_EQ(done, c.result != nullptr);
    EXPECT_EQ(out, c.result ? QString::fromLatin1(c.result) : QStringLiteral("unchanged"));
}

INSTANTIATE_TEST_SUITE_P(Cases, TaxPrice, ::testing::Values(
    PriceCase{"6%", "100", true, "106"},
    PriceCase{"6%", "106", false, "100"},
    PriceCase{"13%", "12.5", true, "14.125"},
    PriceCase{"3%", "1", false, "0.970873786407767"},
    PriceCase{"6%", "12.", true, nullptr},     // still being typed
    PriceCase{"6%", "", true, nullptr},
    PriceCase{"6", "100", true, nullptr},      // no "%"
    PriceCase{"%", "100", true, nullptr},      // nothing before it
    PriceCase{"6%", "abc", true, nullptr},     // no number: swallowed
    PriceCase{"6%", "1.2.", true, nullptr}));  // not a number either

TEST(TaxPriceWindow, TypingComputesAndTheRateIsKept) {
    TfrmCalPrice w;
    EXPECT_EQ(w.windowTitle(), U("含税单价计算"));
    EXPECT_EQ(w.edttax()->currentText(), QStringLiteral("16%"));
    EXPECT_EQ(w.edttax()->count(), 7);
    EXPECT_EQ(w.TaxRate(), 0);
    w.edttax()->setCurrentText(QStringLiteral("6%"));  // an empty price: nothing computed
    EXPECT_TRUE(w.edtTaxPrice()->text().isEmpty());
    QTest::keyClicks(w.edtPrice(), QStringLiteral("12"));
    EXPECT_EQ(w.edtTaxPrice()->text(), QStringLiteral("12.72"));
    QTest::keyClicks(w.edtPrice(), QStringLiteral("."));  // "12.": nothing until the next digit
    EXPECT_EQ(w.edtTaxPrice()->text(), QStringLiteral("12.72"));
    QTest::keyClicks(w.edtPrice(), QStringLiteral("5"));
    EXPECT_EQ(w.edtTaxPrice()->text(), QStringLiteral("13.25"));
    EXPECT_EQ(w.TaxRate(), 6);
    w.edttax()->setCurrentText(QStringLiteral("10%"));
    EXPECT_EQ(w.edtTaxPrice()->text(), QStringLiteral("13.75"));
    w.edtTaxPrice()->clear();
    QTest::keyClicks(w.edtTaxPrice(), QStringLiteral("110"));
    EXPECT_EQ(w.edtPrice()->text(), QStringLiteral("100"));
}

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

TEST(Charts, TotalsTakeTheTotalRows) {
    ds::ClientDataSet d;
    fill(d, {{U("人工"), U("人工费"), 1, 2, 3}, {U("合计"), U("人工费"), 10, 20, 30},
             {U("合计"), U("材料费"), 11, 21, 31}});
    const ChartData c = TotalsChart(d, QStringLiteral("ysl"), QStringLiteral("kzl"), QStringLiteral("sjl"),
                                    QStringLiteral("sName"));
    ASSERT_EQ(c.series.size(), 3u);
    EXPECT_EQ(c.series[0].colour, QColor(0, 0, 255));
    EXPECT_EQ(c.series[1].colour, QColor(0, 255, 0));
    EXPECT_EQ(c.series[2].colour, QColor(255, 0, 0));
    EXPECT_EQ(c.series[0].values[0], 10);
    EXPECT_EQ(c.series[2].values[1], 31);
    EXPECT_TRUE(std::isnan(c.series[0].values[2]));
    EXPECT_EQ(c.legends.mid(0, 2), (QStringList{U("人工费"), U("材料费")}));

    ds::ClientDataSet none;
    fill(none, {{U("人工"), U("人工费"), 1, 2, 3}});
    const ChartData e = TotalsChart(none, QStringLiteral("ysl"), QStringLiteral("kzl"), QStringLiteral("sjl"),
                                    QStringLiteral("sName"));
    for (const ChartSeries& s : e.series)
        for (double v : s.values) EXPECT_TRUE(std::isnan(v));
}

TEST(Charts, CostTrendRunsASumAndPriceTrendDoesNot) {
    ds::ClientDataSet d;
    fill(d, {{QStringLiteral("2024-01"), {}, 5, 0, 0}, {QStringLiteral("2024-02"), {}, 7, 0, 0},
             {QStringLiteral("2024-03"), {}, -2, 0, 0}});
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
    EXPECT_FALSE(w.chart()->grab().isNull());
}

}  // namespace
