// Helpers of the binder: date numbers, field conversions, strict applies, local copy names,
// the environment's defaults.
#include "binder_internal.h"
#include "veltrane/core/helpers/clock.h"

#include "veltrane/core/helpers/cipher.h"
#include "veltrane/core/helpers/errors.h"
#include "veltrane/core/helpers/progress.h"
#include "veltrane/core/helpers/publicfun.h"
#include "veltrane/core/mainwindow/windowhelpers.h"
#include "veltrane/core/helpers/settings.h"
#include "veltrane/os/gbk.h"
#include "veltrane/os/shell.h"

#include <QCoreApplication>
#include <QCursor>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QPrinterInfo>
#include <QRegularExpression>
#include <QUuid>
#include <cmath>

namespace veltrane::framework {

namespace detail {

namespace {
// Day zero of the date numbers. Both conversions below count from it, so changing it would shift
// the dates already stored as numbers in sheets.
const QDate kDateBase(1899, 12, 30);
}

double dateTimeToNumber(const QDateTime& dt) {
    const double days = static_cast<double>(kDateBase.daysTo(dt.date()));
    const double frac = dt.time().isValid() ? dt.time().msecsSinceStartOfDay() / 86400000.0 : 0.0;
    return days + frac;
}

QDateTime numberToDateTime(double v) {
    // NaN and infinity must be refused before the floor and the integer cast below. The limit of
    // three million days reaches roughly 8200 years to either side of the base.
    if (!std::isfinite(v) || std::fabs(v) > 3e6) throw core::Error(QStringLiteral("'%1' is not a valid date").arg(v));
    // Floor, not truncation, keeps the fraction positive for days before the base: -1.25 splits
    // into day -2 and 0.75, that is 18:00, which dateTimeToNumber turns back into -1.25.
    const double day = std::floor(v);
    const QDate d = kDateBase.addDays(static_cast<qint64>(day));
    int ms = static_cast<int>(std::llround((v - day) * 86400000.0));
    // A fraction just below 1 can round up to a full 86400000 ms, which is no valid time of day.
    // It is held at 23:59:59.999 so that the day does not change.
    if (ms >= 86400000) ms = 86399999;
    return QDateTime(d, QTime::fromMSecsSinceStartOfDay(ms));
}

QString normaliseDateText(const QString& text) {
    QString t = text.trimmed();
    // The separators are brought down to "-" before parsing, so "2024.3.5" reaches the parser as
    // "2024-3-5" and leaves as "2024-03-05". The error below quotes the text as it was given, and
    // a time that was parsed along with the date is dropped.
    for (const QString& sep : {QStringLiteral("."), QStringLiteral("／"), QStringLiteral("\\"), QStringLiteral("、"), QStringLiteral("/")})
        t.replace(sep, QStringLiteral("-"));
    double v = 0;
    if (!sheet::parseDateText(t, &v)) throw core::Error(QStringLiteral("'%1' is not a valid date").arg(text));
    return numberToDateTime(v).date().toString(QStringLiteral("yyyy-MM-dd"));
}

// Leaves out untouched when the cell holds no number, so callers set their own starting value
// first.
bool cellHoldsNumber(const sheet::TCellGA& ga, int col, int row, int sheet, double* out) {
    const sheet::Value v = ga.model().value(col, row, sheet);
    if (v.kind != sheet::ValueKind::Number) return false;
    *out = v.number;
    return true;
}

QDate cellDate(const sheet::TCellGA& ga, int col, int row, int sheet) {
    double v = 0;
    // A number is converted directly. Only other contents go through the text route, where
    // normaliseDateText raises instead of handing back an invalid date.
    if (cellHoldsNumber(ga, col, row, sheet, &v)) return numberToDateTime(v).date();
    return QDate::fromString(normaliseDateText(ga.getCellString(col, row, sheet)), QStringLiteral("yyyy-MM-dd"));
}

bool isStringType(DataType t) {
    return t == DataType::String || t == DataType::Memo || t == DataType::FixedChar || t == DataType::WideString || t == DataType::WideMemo;
}

bool isIntegerType(DataType t) {
    return t == DataType::SmallInt || t == DataType::Integer || t == DataType::Word || t == DataType::LargeInt || t == DataType::AutoInc;
}

bool isFloatType(DataType t) { return t == DataType::Float || t == DataType::Currency || t == DataType::Bcd; }

bool isNumberShown(DataType t) {
    return t == DataType::SmallInt || t == DataType::Integer || t == DataType::Word || t == DataType::LargeInt || isFloatType(t);
}

bool isDateOrTime(DataType t) { return t == DataType::Date || t == DataType::Time || t == DataType::DateTime; }

void setFieldText(Field& f, const QString& text) {
    if (text.isEmpty()) {
        f.clear();
        return;
    }
    const DataType t = f.dataType();
    // Date and date-time fields get a real date value, so the accepted separators do not depend on
    // the field's own conversion. Only the day is kept. Time fields are not included and go
    // through setAsString.
    if (t == DataType::Date || t == DataType::DateTime) {
        f.setValue(QVariant(QDate::fromString(normaliseDateText(text), QStringLiteral("yyyy-MM-dd"))));
        return;
    }
    f.setAsString(text);
}

void applyStrict(ClientDataSet& ds) {
    if (ds.changeCount() == 0) return;
    QString first;
    auto previous = ds.onReconcileError;
    // The handler only listens: it keeps the first message and leaves the decision to the handler
    // that was installed before, or aborts when there was none. It refers to the local variable
    // first, so it must be taken off the dataset before this function ends, on the throwing path
    // too.
    ds.onReconcileError = [&first, previous](ClientDataSet& d, const dataset::ReconcileError& e) {
        if (first.isEmpty()) first = e.message;
        return previous ? previous(d, e) : dataset::ReconcileAction::Abort;
    };
    int errors = 0;
    try {
        errors = ds.applyUpdates(0);
    } catch (...) {
        ds.onReconcileError = previous;
        throw;
    }
    ds.onReconcileError = previous;
    // The error is raised after the old handler is back in place. A refusal that came without a
    // message still raises, with a general text.
    if (errors > 0) throw core::Error(first.isEmpty() ? QStringLiteral("服务器拒绝了修改！") : first);
}

// Counts bytes, not characters: "AB工程" gives 2 + 4 = 6.
int gbkLength(const QString& text) { return static_cast<int>(os::toGbk(text).size()); }

QString newGuidText() { return QUuid::createUuid().toString(QUuid::WithBraces).toUpper(); }

}  // namespace detail

// ------------------------------------------------------------------------------------------------

QString LocalCopyName(const QString& folder, const QString& prefix, const QDateTime& when, const QString& templateName) {
    // The stamp has whole seconds, so two copies within one second would collide. The first free
    // name wins: prefix "A" and template "B.xls" at 14:07:09 on 2024-03-05 give
    // "A20240305140709B.xls", then "A20240305140709-2B.xls". The result is a bare file name
    // without the folder.
    const QString stamp = when.toString(QStringLiteral("yyyyMMddhhmmss"));
    QDir dir(folder);
    QString name = prefix + stamp + templateName;
    for (int n = 2; QFileInfo::exists(dir.filePath(name)); ++n)
        name = prefix + stamp + QLatin1Char('-') + QString::number(n) + templateName;
    return name;
}

namespace {

// "caption|pattern|caption|pattern" to Qt's "caption (pattern);;..."; patterns with ";" keep
// their parts as blanks.
QStringList qtFilters(const QString& filter) {
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList out;
    // Reads caption and pattern in pairs: "Sheets|*.xls;*.xlsx|All|*.*" becomes "Sheets (*.xls
    // *.xlsx)" and "All (*.*)". A last caption without a pattern is dropped.
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        QString pattern = parts[i + 1];
        pattern.replace(QLatin1Char(';'), QLatin1Char(' '));
        out << parts[i] + QStringLiteral(" (") + pattern + QLatin1Char(')');
    }
    return out;
}

// The template password of the program: the setting [Template] Password of "Client.ini",
// deciphered under [Template] Key, both with the program's built-in defaults.
constexpr const char* kEncipheredTemplatePassword = "5EF746B2CE61666C2B7407977CD54E5D9C86C24E";
constexpr const char* kTemplatePasswordKey = "!*%~)+=!?]*zephyr";

}  // namespace

// The settings are read again on each call, so a changed ini file takes effect without a restart.
// The password setting is hex text, while the key is passed as its GBK bytes. A value that cannot
// be deciphered gives an empty string instead of an exception.
std::string DefaultTemplatePassword() {
    core::ClientSettings settings;
    const QString hex = settings.ini().readString(QStringLiteral("Template"), QStringLiteral("Password"),
                                                  QString::fromLatin1(kEncipheredTemplatePassword));
    const QString key = settings.ini().readString(QStringLiteral("Template"), QStringLiteral("Key"),
                                                  QString::fromLatin1(kTemplatePasswordKey));
    // the bytes as deciphered, as the designer takes them
    try {
        const QByteArray k = os::toGbk(key);
        return core::DecipherBytes(hex.toLatin1().toStdString(), std::string_view(k.constData(), static_cast<size_t>(k.size())));
    } catch (const std::exception&) {
        return {};
    }
}

SheetEnvironment SheetEnvironment::defaults() {
    SheetEnvironment e;
    e.saveFileName = [](const QString& filter, QString* path, int* index) {
        const QStringList filters = qtFilters(filter);
        // The dialog reports the chosen filter as text, which is looked up again to get a number
        // counted from 1: the second filter gives 2, and a text that is not found counts as the
        // first. On cancel neither path nor index is written.
        QString selected = filters.value(0);
        const QString p = QFileDialog::getSaveFileName(nullptr, QString(), QString(), filters.join(QStringLiteral(";;")), &selected);
        if (p.isEmpty()) return false;
        *path = p;
        *index = std::max<qsizetype>(0, filters.indexOf(selected)) + 1;
        return true;
    };
    e.openFileName = [](const QString& filter, QString* path) {
        const QString p = QFileDialog::getOpenFileName(nullptr, QString(), QString(), qtFilters(filter).join(QStringLiteral(";;")));
        if (p.isEmpty()) return false;
        *path = p;
        return true;
    };
    e.openWithShell = [](const QString& path) {
        if (QFileInfo::exists(path)) os::shellOpen(path);
    };
    e.defaultPrinter = [] { return QPrinterInfo::defaultPrinterName().trimmed(); };
    e.now = [] { return core::Now(); };
    // the program's progress window; nothing without an application (tools, unit tests)
    auto app = [] { return QCoreApplication::instance() != nullptr; };
    // The begin and step functions are stored as separate copies, so the counter lives on the heap
    // and is shared by both. A plain captured int would give each its own count.
    auto gauge = std::make_shared<int>(0);
    e.beginProgress = [app, gauge](int maximum) {
        if (!app()) return;
        core::BeginProgress();
        *gauge = 0;
        // A maximum of zero or less becomes 1, so the gauge keeps a usable range even for an empty
        // job.
        core::Progress().setGauge(0, std::max(maximum, 1));
    };
    e.stepProgress = [app, gauge] {
        if (!app()) return;
        core::Progress().setGauge(++*gauge, core::Progress().gaugeMax());
        // Lets the progress window repaint and take clicks during a long job. Other events of the
        // program can therefore run inside a step.
        QCoreApplication::processEvents();
    };
    e.endProgress = [app] {
        if (app()) core::EndProgress();
    };
    e.progressAborted = [app] { return app() && core::ProgressAborted(); };
    e.templatePassword = [] { return DefaultTemplatePassword(); };
    e.cursorPos = [] { return QCursor::pos(); };
    e.showModalForm = [](const QString& className) { return core::ShowModalForm(className); };
    return e;
}

}  // namespace veltrane::framework
