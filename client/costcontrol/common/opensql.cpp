/*
 * Connects datasets, opens them with SQL text and reads typed numbers.
 */
#include "common/opensql.h"

#include "veltrane/framework/ancestors/ancestor.h"

namespace veltrane::costcontrol {

void Connect(const framework::TFrmAncestor& window, dataset::ClientDataSet& ds, const char* connection, const char* provider) {
    window.UseConnection(ds, QString::fromLatin1(connection));
    ds.setProviderName(QString::fromLatin1(provider));
}

void OpenSql(dataset::ClientDataSet& ds, const QString& sql) {
    // Closed first, so that the open below runs the new text instead of keeping the old rows.
    ds.close();
    ds.setCommandText(sql);
    ds.open();
}

QString TableWhereSql(const QString& table, const QString& where) {
    return QStringLiteral("select * from ") + table + QLatin1Char(' ') + where;
}

// Blank text is a valid 0. "1.5" gives 1.5, but "1,5" gives 0 with ok false, so only ok tells bad
// input from a real zero.
double NumberOf(const QString& text, bool* ok) {
    const QString t = text.trimmed();
    if (t.isEmpty()) {
        if (ok) *ok = true;
        return 0;
    }
    bool good = false;
    const double v = t.toDouble(&good);
    if (ok) *ok = good;
    return good ? v : 0;
}

}  // namespace veltrane::costcontrol
