#pragma once
// Where a sheet window's template comes from: the server table Sys999 (shared, per company or
// per project, by the template mode), the local folders "FormList" and "FormListEx" under the
// program folder, and the cached server copy in the work folder.
//
// The server is reached through TemplateServer, which the client core implements over its SQL
// helpers (tests use a fake). The lookup itself lives in TemplateLoader.

#include "veltrane/sheet/template_file.h"

#include <QByteArray>
#include <QString>
#include <functional>
#include <optional>

namespace veltrane::sheet {

// One row of Sys999 as the template lookup reads it.
struct ServerTemplate {
    QByteArray fileBlob;  // the stored (scrambled) template
    bool isFroze = false;
};

class TemplateServer {
public:
    virtual ~TemplateServer() = default;
    // The client's quoting of a text as an SQL literal, quotes included.
    virtual QString quote(const QString& text) const = 0;
    // Runs the query; the first row, or nothing when the query found none. Server errors raise.
    virtual std::optional<ServerTemplate> query(const QString& sql) = 0;
};

// Template modes (TGVar.rgCellType): 0 shared, 1 one company, 2 one project, 3 (and above) local.
constexpr int kTemplateModeShared = 0;
constexpr int kTemplateModeCompany = 1;
constexpr int kTemplateModeProject = 2;
constexpr int kTemplateModeLocal = 3;

// Program folder + "FormList/" + fileName, or the file of that name in "FormListEx/" when it exists.
QString templatePathFor(const QString& programDir, const QString& fileName);

class TemplateLoader {
public:
    QString workDir;  // the work folder ("~temp" under the program folder)
    int mode = kTemplateModeLocal;
    QString caption;  // caption of the window the template belongs to
    QString comId;    // company (mode 1)
    QString projId;   // current project (mode 2)
    TemplateServer* server = nullptr;
    std::function<void(const QString&)> warn;  // the standard warning box

    bool loadFromServer = true;    // until the first load of a mode 0-2 window has asked the server
    bool templateEditable = true;  // false when the server row says isFroze

    // The query of Sys999 for a template file name.
    QString serverQuery(const QString& fileName) const;
    // The cached server copy of a template path: work folder + file name + "online".
    QString cachePath(const QString& path) const;

    // The stored (scrambled) bytes of the template `path` by the mode rules. Raises SheetError
    // when no file can be read (a missing local fallback "模板.cll" included); server errors
    // propagate.
    QByteArray readStored(const QString& path);

    // readStored, then the bytes unscrambled and opened with the password.
    OpenResult load(const QString& path, const std::string& password, SheetModel* model);
};

}  // namespace veltrane::sheet
