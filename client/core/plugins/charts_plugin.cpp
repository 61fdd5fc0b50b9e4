// Qt Charts, as a plugin the program loads when the first chart window opens: the chart view and
// the drawing of a chart's data into it.
#include "veltrane/core/helpers/plugins.h"
#include "veltrane/core/mainwindow/smalltools.h"

#include <QCursor>
#include <QToolTip>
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

using namespace veltrane::core;

namespace {
// Axis labels must differ from each other: a repeated or empty label gets trailing blanks.
QStringList distinctLabels(const QStringList& legends, size_t points) {
    // Gives one label per point, even when there are fewer legends. Legends "A", "A" with three
    // points give "A", "A " and " ". Both kinds of category axis need unique labels, and a refused
    // one would shift the labels behind it.
    QStringList out;
    for (size_t i = 0; i < points; ++i) {
        QString label = static_cast<qsizetype>(i) < legends.size() ? legends[static_cast<qsizetype>(i)] : QString();
        while (label.isEmpty() || out.contains(label)) label += QLatin1Char(' ');
        out << label;
    }
    return out;
}

QValueAxis* valueAxis(const ChartData& d) {
    // Starting from 0 keeps the zero line in the range: values from 40 to 60 give 0 to 60, and
    // with the room added 0 to 63.
    double lo = 0, hi = 0;
    for (const ChartSeries& s : d.series)
        for (double v : s.values)
            if (!std::isnan(v)) {
                lo = std::min(lo, v);
                hi = std::max(hi, v);
            }
    // No values, or nothing but zeros, would leave a range of no height.
    if (hi == lo) hi = lo + 1;
    // a little room beyond the extremes, so the top point or bar is never cut by the frame
    const double room = (hi - lo) * 0.05;
    // Only a side that reaches beyond zero gets room, so bars still stand on the axis when nothing
    // is negative.
    if (hi > 0) hi += room;
    if (lo < 0) lo -= room;
    auto* axis = new QValueAxis();
    axis->setRange(lo, hi);
    axis->applyNiceNumbers();
    // Judged by the range before rounding to nice numbers: a top value of 9 gives 9.45 and two
    // decimals, 10 gives 10.5 and none.
    axis->setLabelFormat(hi - lo >= 10 ? QStringLiteral("%.0f") : QStringLiteral("%.2f"));
    axis->setTitleText(d.valueTitle);
    return axis;
}
// Labels too long for their stretch of the axis are turned, slanting and then upright, rather than cut
// ("2024年01月" shown as "2…").
void turnLabelsToFit(QAbstractAxis* axis) {
    // Each report of cut labels turns them one step, from level to -45 and then to -90; after that
    // they stay. The axis is also the connection's context, so the handler goes away with it.
    QObject::connect(axis, &QAbstractAxis::labelsTruncatedChanged, axis, [axis](bool cut) {
        if (!cut) return;
        if (axis->labelsAngle() > -45) axis->setLabelsAngle(-45);
        else if (axis->labelsAngle() > -90) axis->setLabelsAngle(-90);
    });
}

}  // namespace

namespace {
// Builds a complete new chart from the data and then swaps it in, so nothing of the earlier
// drawing has to be cleared or updated.
void drawChart(QChartView* view_, const ChartData& data_) {
    auto* chart = new QChart();
    chart->setAnimationOptions(QChart::NoAnimation);
    QStringList titles;
    // The two titles are joined with a line break tag, so the text itself must be escaped.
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
        // The longest series sets the number of labels; shorter ones are filled up as bars or end
        // early as lines.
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
            // Bars are placed by position, so a missing value or NaN has to be entered as 0, or
            // the later bars would slide under the wrong label.
            for (size_t i = 0; i < points; ++i) *set << (i < s.values.size() && !std::isnan(s.values[i]) ? s.values[i] : 0.0);
            bars->append(set);
        }
        chart->addSeries(bars);
        auto* axis = new QBarCategoryAxis();
        axis->append(labels);
        axis->setTitleText(data_.labelTitle);
        turnLabelsToFit(axis);
        chart->addAxis(axis, Qt::AlignBottom);
        // A series can be attached only to an axis of the same chart, so both are added to the
        // chart first.
        bars->attachAxis(axis);
        bars->attachAxis(values);
    } else {
        auto* axis = new QCategoryAxis();
        axis->setLabelsPosition(QCategoryAxis::AxisLabelsPositionCenter);
        // Five points give -0.5 to 4.5; with no points the range is still one stretch wide, -0.5
        // to 0.5.
        axis->setRange(-0.5, static_cast<double>(std::max<size_t>(points, 1)) - 0.5);
        axis->setStartValue(-0.5);  // point i sits in the middle of its label's stretch [i - 0.5, i + 0.5]
        for (qsizetype i = 0; i < labels.size(); ++i) axis->append(labels[i], static_cast<double>(i) + 0.5);
        if (points > 8) axis->setLabelsAngle(-45);
        axis->setTitleText(data_.labelTitle);
        turnLabelsToFit(axis);
        chart->addAxis(axis, Qt::AlignBottom);
        for (const ChartSeries& s : data_.series) {
            QLineSeries* line = nullptr;
            for (size_t i = 0; i < s.values.size(); ++i) {
                if (std::isnan(s.values[i])) {  // no value: the line stops here
                    line = nullptr;
                    continue;
                }
                // Each unbroken run of values is a line series of its own: 1, NaN, 3 gives two
                // series with the same name and pen. Visible points keep a run of a single value
                // from vanishing.
                if (!line) {
                    line = new QLineSeries();
                    line->setName(s.name);
                    line->setPen(QPen(s.colour, 2));
                    line->setPointsVisible(true);
                    chart->addSeries(line);
                    line->attachAxis(axis);
                    line->attachAxis(values);
                    // The labels are captured by value because the handler outlives this call.
                    QObject::connect(line, &QLineSeries::doubleClicked, view_, [view_, labels](const QPointF& p) {
                        // The clicked x is rounded to the nearest point, so 2.4 shows the label of
                        // point 2. The y shown is that of the click, not the stored value.
                        const auto i = static_cast<qsizetype>(std::lround(p.x()));
                        QToolTip::showText(QCursor::pos(),
                                           (i >= 0 && i < labels.size() ? labels[i].trimmed() : QString()) + QStringLiteral(": ") +
                                               QString::number(p.y(), 'f', 2),
                                           view_);
                    });
                }
                line->append(static_cast<double>(i), s.values[i]);
            }
        }
        // the legend names a series once, however often its line was broken
        if (named) {
            QStringList seen;
            // Markers are matched by name alone, so separate series that share a name also get a
            // single marker.
            for (QLegendMarker* m : chart->legend()->markers()) {
                const QString name = m->series()->name();
                m->setVisible(!seen.contains(name));
                seen << name;
            }
        }
    }
    QChart* old = view_->chart();
    view_->setChart(chart);
    // setChart() gives the view the new chart and hands the previous one back to the caller, who
    // must delete it. By then the view no longer uses it.
    delete old;
}
}  // namespace

// C linkage keeps the names unmangled, so the program can look them up by name after loading; the
// visibility attribute keeps them exported when symbols are hidden by default.
#define VELTRANE_PLUGIN_EXPORT extern "C" __attribute__((visibility("default")))

VELTRANE_PLUGIN_EXPORT QWidget* veltrane_create_chart_view(QWidget* parent) {
    auto* view = new QChartView(parent);
    view->setRenderHint(QPainter::Antialiasing);
    return view;
}

// A widget that is not a chart view is ignored. Otherwise data must not be null; it is needed only
// during the call, since the chart keeps its own copies.
VELTRANE_PLUGIN_EXPORT void veltrane_draw_chart(QWidget* view, const ChartData* data) {
    if (auto* v = qobject_cast<QChartView*>(view)) drawChart(v, *data);
}

// The next drawing deletes this chart, so callers should ask again and not keep the pointer.
VELTRANE_PLUGIN_EXPORT QChart* veltrane_chart_of(QWidget* view) {
    auto* v = qobject_cast<QChartView*>(view);
    return v ? v->chart() : nullptr;
}
