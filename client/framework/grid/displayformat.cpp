#include "veltrane/framework/grid/displayformat.h"

#include <algorithm>
#include <cmath>

namespace veltrane::framework {

QString FormatFloat(const QString& pattern, double value) {
    auto placeholder = [](QChar c) { return c == QLatin1Char('#') || c == QLatin1Char('0'); };
    int first = -1, last = -1;
    for (int i = 0; i < pattern.size(); ++i)
        if (placeholder(pattern[i])) {
            if (first < 0) first = i;
            last = i;
        }
    if (first < 0) return pattern;
    const QString number = pattern.mid(first, last - first + 1);
    const qsizetype point = number.indexOf(QLatin1Char('.'));
    const QString whole = point < 0 ? number : number.left(point);
    const QString fraction = point < 0 ? QString() : number.mid(point + 1);
    const int minWhole = static_cast<int>(whole.count(QLatin1Char('0')));
    const int minFraction = static_cast<int>(fraction.count(QLatin1Char('0')));
    const int maxFraction = minFraction + static_cast<int>(fraction.count(QLatin1Char('#')));
    const bool thousands = whole.contains(QLatin1Char(','));

    const QString digits = QString::number(std::fabs(value), 'f', maxFraction);
    QString intPart = digits, fracPart;
    if (const qsizetype dot = digits.indexOf(QLatin1Char('.')); dot >= 0) {
        intPart = digits.left(dot);
        fracPart = digits.mid(dot + 1);
    }
    while (fracPart.size() > minFraction && fracPart.endsWith(QLatin1Char('0'))) fracPart.chop(1);
    auto nonZero = [](const QString& t) {
        return std::any_of(t.begin(), t.end(), [](QChar c) { return c >= QLatin1Char('1') && c <= QLatin1Char('9'); });
    };
    const bool zero = !nonZero(intPart) && !nonZero(fracPart);
    if (intPart == QLatin1String("0") && minWhole == 0) intPart.clear();
    while (intPart.size() < minWhole) intPart.prepend(QLatin1Char('0'));
    if (thousands)
        for (qsizetype i = intPart.size() - 3; i > 0; i -= 3) intPart.insert(i, QLatin1Char(','));
    QString text = intPart;
    if (!fracPart.isEmpty()) text += QLatin1Char('.') + fracPart;
    if (value < 0 && !zero) text.prepend(QLatin1Char('-'));
    return pattern.left(first) + text + pattern.mid(last + 1);
}

}  // namespace veltrane::framework
