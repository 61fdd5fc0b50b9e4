/*
 * Turns a cell value into the text shown for a display format such as #,##0.00. FormatDisplayValue
 * deals with nulls, dates and plain text, and passes whatever reads as a number to FormatFloat.
 * That function splits the format into prefix, digit pattern and suffix, and lays out the digits
 * it gets from roundedDigits. No state is kept between calls.
 */
#include "veltrane/framework/grid/displayformat.h"

#include <QDateTime>
#include <QRegularExpression>

#include <cmath>

namespace veltrane::framework {

namespace {

// The digits of |value| rounded half away from zero to `decimals` places, from its shortest
// decimal text (up to 15 significant digits, as the value was typed or stored).
QString roundedDigits(double value, int decimals) {
    QString text = QString::number(std::fabs(value), 'f', 17);
    // the shortest text that reads back as the same value, at most 15 significant digits
    const QString shortest = QString::number(std::fabs(value), 'g', 15);
    bool ok = false;
    const double back = shortest.toDouble(&ok);
    // Rounding works on the decimal text to avoid binary error: 1.005 is stored slightly below
    // itself, but its text has a 5 in the third place, so two decimals give 1.01. Text in exponent
    // form has no usable digit positions, so that value is written out in fixed form instead.
    if (ok && !shortest.contains(QLatin1Char('e'))) text = shortest;
    else if (ok) text = QString::number(back, 'f', 17);
    QString whole = text.section(QLatin1Char('.'), 0, 0);
    QString fraction = text.section(QLatin1Char('.'), 1);
    const bool up = fraction.size() > decimals && fraction.at(decimals) >= QLatin1Char('5');
    fraction = fraction.left(decimals).leftJustified(decimals, QLatin1Char('0'));
    QString digits = whole + fraction;
    if (up) {
        int i = digits.size() - 1;
        while (i >= 0 && digits.at(i) == QLatin1Char('9')) digits[i--] = QLatin1Char('0');
        // All digits were 9 and are now 0, so the carry needs a new leading digit: 9.995 to two
        // places goes 999, 000, 1000 and ends as 10.00.
        if (i < 0) digits.prepend(QLatin1Char('1'));
        else digits[i] = QChar(digits.at(i).unicode() + 1);
    }
    if (decimals == 0) return digits;
    return digits.left(digits.size() - decimals) + QLatin1Char('.') + digits.right(decimals);
}

bool isDigitChar(QChar c) { return c == QLatin1Char('0') || c == QLatin1Char('#') || c == QLatin1Char(',') || c == QLatin1Char('.'); }

}  // namespace

QString FormatFloat(const QString& format, double value) {
    // Infinity and NaN have no digits to lay out, so they skip the format, prefix and suffix
    // included.
    if (!std::isfinite(value)) return QString::number(value);
    int first = 0;
    while (first < format.size() && !isDigitChar(format.at(first))) ++first;
    int last = first;
    while (last < format.size() && isDigitChar(format.at(last))) ++last;
    // Only the first run of pattern characters counts; later ones fall in the suffix and are
    // copied as they stand.
    const QString prefix = format.left(first), suffix = format.mid(last), pattern = format.mid(first, last - first);
    if (pattern.isEmpty()) return format + QString::number(value);
    const int point = pattern.indexOf(QLatin1Char('.'));
    const QString wholePattern = point < 0 ? pattern : pattern.left(point);
    const QString fractionPattern = point < 0 ? QString() : pattern.mid(point + 1);
    const int required = static_cast<int>(fractionPattern.count(QLatin1Char('0')));
    const int decimals = static_cast<int>(fractionPattern.count(QLatin1Char('0')) + fractionPattern.count(QLatin1Char('#')));
    QString text = roundedDigits(value, decimals);
    QString whole = text.section(QLatin1Char('.'), 0, 0);
    QString fraction = text.section(QLatin1Char('.'), 1);
    while (fraction.size() > required && fraction.endsWith(QLatin1Char('0'))) fraction.chop(1);
    // the whole part: at least as many digits as the pattern's zeros before the point
    const int minWhole = static_cast<int>(wholePattern.count(QLatin1Char('0')));
    whole.remove(QRegularExpression(QStringLiteral("^0+(?=\\d)")));
    // #.## shows 0.5 as .5, while 0.## keeps the zero.
    if (whole == QLatin1String("0") && minWhole == 0) whole.clear();
    while (whole.size() < minWhole) whole.prepend(QLatin1Char('0'));
    if (wholePattern.contains(QLatin1Char(','))) {
        for (int i = whole.size() - 3; i > 0; i -= 3) whole.insert(i, QLatin1Char(','));
    }
    QString out = whole;
    if (!fraction.isEmpty()) out += QLatin1Char('.') + fraction;
    if (out.isEmpty()) out = QStringLiteral("0");
    // The sign depends on the digits left after rounding, so -0.001 under 0.00 shows 0.00, not
    // -0.00.
    const bool negative = value < 0 && out.contains(QRegularExpression(QStringLiteral("[1-9]")));
    return prefix + (negative ? QStringLiteral("-") : QString()) + out + suffix;
}

QString FormatDisplayValue(const QString& format, const QVariant& value) {
    if (!value.isValid() || value.isNull()) return {};
    const int meta = value.metaType().id();
    if (meta == QMetaType::QDate || meta == QMetaType::QDateTime || meta == QMetaType::QTime ||
        format.contains(QLatin1String("yy"), Qt::CaseInsensitive)) {
        QDateTime at = value.toDateTime();
        if (!at.isValid() && meta == QMetaType::QString) at = QDateTime::fromString(value.toString(), Qt::ISODate);
        if (!at.isValid()) return value.toString();
        QString qt = format;
        // The order matters: months must become MM before nn becomes mm, or minutes would turn
        // into months too. yyyy-mm-dd hh:nn ends as yyyy-MM-dd hh:mm.
        qt.replace(QLatin1String("mm"), QLatin1String("MM")).replace(QLatin1String("nn"), QLatin1String("mm"));
        return at.toString(qt);
    }
    bool ok = false;
    const double v = value.toDouble(&ok);
    return ok ? FormatFloat(format, v) : value.toString();
}

}  // namespace veltrane::framework
