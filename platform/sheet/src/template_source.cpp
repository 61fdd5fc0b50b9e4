/*
 * Finds the bytes of a sheet template and hands them to readTemplate to fill a SheetModel. The
 * mode decides the source: from kTemplateModeLocal upward the file on disk is used, below it a
 * server row or its cached copy in workDir comes first. loadFromServer is shared state that one
 * read consumes, so later reads take the cache until it is set again.
 */
#include "veltrane/sheet/template_source.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace veltrane::sheet {

namespace {
QByteArray readWhole(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) throw SheetError(QStringLiteral("无法打开文件：%1").arg(path));
    return f.readAll();
}
}  // namespace

QString templatePathFor(const QString& programDir, const QString& fileName) {
    QDir dir(programDir);
    // FormListEx overrides FormList file by file; the FormList path is returned unchecked, so a
    // missing file only shows up when it is read.
    QString ex = dir.filePath(QStringLiteral("FormListEx/") + fileName);
    if (QFileInfo::exists(ex)) return ex;
    return dir.filePath(QStringLiteral("FormList/") + fileName);
}

QString TemplateLoader::serverQuery(const QString& fileName) const {
    if (!server) return {};
    QString sql = QStringLiteral("select * from Sys999") + QStringLiteral(" where isaudi=1 and cellType=") + QString::number(mode) +
                  QStringLiteral(" and isdelete=0 and ObjectName=") + server->quote(caption) + QStringLiteral(" and fileName=") +
                  server->quote(fileName);
    if (mode == kTemplateModeCompany) sql += QStringLiteral(" and comid=") + server->quote(comId);
    if (mode == kTemplateModeProject) sql += QStringLiteral(" and projid=") + server->quote(projId);
    return sql;
}

QString TemplateLoader::cachePath(const QString& path) const {
    // Only the file name counts: "a/x.cll" and "b/x.cll" both map to "x.cllonline" in workDir.
    return QDir(workDir).filePath(QFileInfo(path).fileName() + QStringLiteral("online"));
}

QByteArray TemplateLoader::readStored(const QString& path) {
    QByteArray bytes;
    if (mode >= kTemplateModeLocal) {
        QString p = path;
        if (!QFileInfo::exists(p)) {
            if (warn) warn(p);
            // The substitute comes from the same folder as the missing file; if it is absent too,
            // readWhole throws.
            p = QFileInfo(p).dir().filePath(QStringLiteral("模板.cll"));
        }
        // a read-only copy (as delivered) must stay replaceable by the template editor
        QFile::setPermissions(p, QFile::permissions(p) | QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        return readWhole(p);
    }
    const QString cache = cachePath(path);
    if (loadFromServer) {
        std::optional<ServerTemplate> row;
        if (server) row = server->query(serverQuery(QFileInfo(path).fileName()));
        // Cleared before the cache is written, so a failed write throws without the next call
        // querying again.
        loadFromServer = false;
        if (row) {
            QDir().mkpath(workDir);
            QString error;
            if (!writeFileAtomically(cache, row->fileBlob, &error)) throw SheetError(error);
            bytes = readWhole(cache);
            templateEditable = !row->isFroze;
        } else {
            bytes = readWhole(path);
        }
    } else if (QFileInfo::exists(cache)) {
        bytes = readWhole(cache);
    } else {
        bytes = readWhole(path);
    }
    // An empty blob or cache file falls back to the template at path.
    if (bytes.isEmpty()) bytes = readWhole(path);
    return bytes;
}

OpenResult TemplateLoader::load(const QString& path, const std::string& password, SheetModel* model) {
    return readTemplate(readStored(path), password, model);
}

}  // namespace veltrane::sheet
