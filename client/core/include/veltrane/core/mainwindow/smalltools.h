#pragma once
// Two small windows used across the client: the tax-inclusive unit price calculator "含税单价计算"
// of the sheets' price cells, and the chart window "图表" that draws a totals chart, a cost trend
// or a price trend over a dataset. Each has a non-visual part (CalPriceModel, ChartData) that the
// window shows.

#include <QColor>
#include <QDialog>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <cmath>
#include <limits>
#include <optional>
#include <vector>

class QChart;
class QComboBox;
class QLineEdit;

namespace veltrane::dataset {
class ClientDataSet;
}

namespace veltrane::core {

// ---- tax-inclusive price ----
class CalPriceModel {
public:
    // The tax rates offered, the first chosen.
    static QStringList Rates();
    // The rate in percent: the text before its first "%"; none without "%" or with nothing before it.
    static std::optional<double> RateOf(const QString& rateText);
    // A source text is used unless it is empty or its first "." is its last character ("12.").
    static bool Usable(const QString& source);

    // Price with tax from the price without; false when nothing was computed (the result is
    // untouched). Sets TaxRate when the rate was read.
    bool priceWithTax(const QString& rateText, const QString& price, QString* taxPrice);
    // Price without tax from the price with tax.
    bool priceWithoutTax(const QString& rateText, const QString& taxPrice, QString* price);

    double TaxRate = 0;  // the rate in percent used by the last computation, 0 until one was made
};

class TfrmCalPrice : public QDialog {
    Q_OBJECT
public:
    explicit TfrmCalPrice(QWidget* parent = nullptr);
    CalPriceModel& model() { return model_; }
    double TaxRate() const { return model_.TaxRate; }
    QComboBox* edttax() const { return edttax_; }
    QLineEdit* edtPrice() const { return edtPrice_; }
    QLineEdit* edtTaxPrice() const { return edtTaxPrice_; }

    void edtPriceKeyUp();
    void edtTaxPriceKeyUp();
    void edttaxChange();

private:
    CalPriceModel model_;
    QComboBox* edttax_;
    QLineEdit* edtPrice_;
    QLineEdit* edtTaxPrice_;
};

// ---- charts ----
struct ChartSeries {
    std::vector<double> values;  // NaN: no value at that point
    QColor colour;
    QString name;  // in the chart's legend; no legend when no series has a name
};

struct ChartData {
    std::vector<ChartSeries> series;
    QStringList legends;  // one per point
    QString title0;       // above the chart
    QString title2;       // below the chart
    QString labelTitle;   // under the labels' axis
    QString valueTitle;   // beside the values' axis
    bool chart3D = true;
    bool bars = true;  // bars (totals) or a line with its points (trends)
};

inline constexpr double kNoValue = std::numeric_limits<double>::quiet_NaN();

// Three series of four points (blue, green, red) from the records whose kind field reads "合计",
// in order; a point's legend is the record's "sType". Records beyond the fourth are left out.
ChartData TotalsChart(dataset::ClientDataSet& ds, const QString& series1, const QString& series2, const QString& series3,
                      const QString& kindField);
// One blue series: the running sum of the value field, labelled by the label field.
ChartData CostTrendChart(dataset::ClientDataSet& ds, const QString& valueField, const QString& labelField);
// One blue bar per record: the month's cost in the value field, labelled by the label field.
ChartData MonthlyCostChart(dataset::ClientDataSet& ds, const QString& valueField, const QString& labelField);
// One blue series: the value field per record, labelled; no 3-D.
ChartData PriceTrendChart(dataset::ClientDataSet& ds, const QString& valueField, const QString& labelField);

// The charts plugin's entries (Qt Charts lives there, loaded with the first chart).
using CreateChartViewFunction = QWidget* (*)(QWidget* parent);
using DrawChartFunction = void (*)(QWidget* view, const ChartData* data);
using ChartOfFunction = QChart* (*)(QWidget* view);
inline constexpr const char* kChartsPlugin = "VeltraneCharts";
inline constexpr const char* kCreateChartViewSymbol = "veltrane_create_chart_view";
inline constexpr const char* kDrawChartSymbol = "veltrane_draw_chart";
inline constexpr const char* kChartOfSymbol = "veltrane_chart_of";

// Draws a chart with Qt Charts: a bar set per series over the labels (totals), or a line with its
// points per series (trends; a point without a value breaks the line). Double clicking a point of a
// line shows its label and value. Where the charts plugin is not installed the view says so.
class ChartView : public QWidget {
    Q_OBJECT
public:
    explicit ChartView(QWidget* parent = nullptr);
    void setData(ChartData data);
    const ChartData& data() const { return data_; }
    // Qt Charts' chart; nullptr where the charts plugin is not installed.
    QChart* qchart() const;

private:
    ChartData data_;
    QWidget* view_ = nullptr;
    DrawChartFunction draw_ = nullptr;
    ChartOfFunction chartOf_ = nullptr;
};

class TFrmChartWiz : public QDialog {
    Q_OBJECT
public:
    explicit TFrmChartWiz(QWidget* parent = nullptr);
    void ShowTotalsChart(dataset::ClientDataSet& ds, const QString& s1, const QString& s2, const QString& s3, const QString& kindField);
    void ShowCostTrendChart(dataset::ClientDataSet& ds, const QString& valueField, const QString& labelField);
    void ShowPriceTrendChart(dataset::ClientDataSet& ds, const QString& valueField, const QString& labelField);
    void ShowMonthlyCostChart(dataset::ClientDataSet& ds, const QString& valueField, const QString& labelField);
    ChartView* chart() const { return chart_; }

private:
    ChartView* chart_;
};

}  // namespace veltrane::core
