/*
 * Hands files and addresses to the desktop's own opener, finds the desktop folder and writes
 * launcher files. A launcher's command passes two layers, first desktopExecArgument for the
 * command line and then escapeValue for the file format, and that order has to stay. Failures to
 * start or to write come back as false.
 */
#include "veltrane/os/shell.h"

#include "veltrane/os/process.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QStandardPaths>

namespace veltrane::os {
namespace {

// Escapes of the entry format's string values: backslash, line breaks, tabs.
QString escapeValue(const QString& s) {
    QString out;
    for (QChar c : s) {
        if (c == u'\\') out += QStringLiteral("\\\\");
        else if (c == u'\n') out += QStringLiteral("\\n");
        else if (c == u'\r') out += QStringLiteral("\\r");
        else if (c == u'\t') out += QStringLiteral("\\t");
        else out += c;
    }
    return out;
}

}  // namespace

bool shellOpen(const QString& target) {
    try {
        spawnProgram(QStringLiteral("/usr/bin/xdg-open"), {target}, false);
        // True means that xdg-open was started; whether it could open the target is not known
        // here.
        return true;
    } catch (const StartError&) {
        return false;
    }
}

QString desktopFolder() {
    QString d = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    return d.isEmpty() ? QDir::homePath() + QStringLiteral("/Desktop") : d;
}

QString desktopExecArgument(const QString& arg) {
    static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    QString a = arg;
    // A single % would begin a field code in an Exec line. It is doubled whether or not quotes
    // follow.
    a.replace(u'%', QStringLiteral("%%"));
    // Without quotes an empty argument would vanish from the command line.
    bool quote = a.isEmpty();
    for (QChar c : a)
        if (reserved.contains(c)) quote = true;
    if (!quote) return a;
    QString out = QStringLiteral("\"");
    for (QChar c : a) {
        if (c == u'"' || c == u'`' || c == u'$' || c == u'\\') out += u'\\';
        out += c;
    }
    return out + u'"';
}

bool writeDesktopEntry(const QString& entryPath, const QString& name, const QString& target, const QString& workingFolder) {
    QString text;
    text += QStringLiteral("[Desktop Entry]\n");
    text += QStringLiteral("Type=Application\n");
    text += QStringLiteral("Version=1.0\n");
    text += QStringLiteral("Name=") + escapeValue(name) + u'\n';
    // The whole target is one argument, so options cannot be passed in it. For /opt/a$b the first
    // step gives "/opt/a\$b" in quotes, and the second doubles the backslash to "/opt/a\\$b".
    text += QStringLiteral("Exec=") + escapeValue(desktopExecArgument(target)) + u'\n';
    text += QStringLiteral("Path=") + escapeValue(workingFolder) + u'\n';
    text += QStringLiteral("Terminal=false\n");
    QSaveFile f(entryPath);
    f.setDirectWriteFallback(true);
    QByteArray bytes = text.toUtf8();
    // The text goes to a temporary file that replaces the entry on commit, so a failure before
    // that keeps the old entry. Where no temporary file can be created, the fallback writes into
    // the entry directly and this protection is lost.
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size() || !f.commit()) return false;
    QFile::setPermissions(entryPath, QFile::permissions(entryPath) | QFileDevice::ExeOwner | QFileDevice::ExeUser);
    return true;
}

}  // namespace veltrane::os
