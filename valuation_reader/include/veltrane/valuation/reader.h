#pragma once
// Opening a project file: the file-name check, telling the file forms apart (with the SQLite
// first look at old files), unpacking through Varnock, the member readers and the work folders.

#include "veltrane/valuation/project.h"

#include <QByteArray>
#include <QString>

namespace veltrane::valuation {

// Message boxes of the reader ("提示" information, "出错提示" error); replaceable for tests.
class ReaderUi {
public:
    virtual ~ReaderUi() = default;
    virtual void ShowInfo(const QString& text) = 0;
    virtual void ShowError(const QString& text) = 0;
};

// The library's one last error text.
QString& LastErrorText();
// The last error text when a file of an opened project cannot be read (the system's reason
// goes to the log).
QString MemberUnreadableText();

QString CheckGcFileName(const QString& path);
int GetGcFileType(const QString& file, const QString& workRoot);
int GetSQLiteFileType(const QString& file);
bool UnzipGcFile(const QString& file, const QString& workFolder);
bool OpenGcProject(TProjectRec& project, const QString& workRoot, ReaderUi& ui);
bool DeleteWorkFolder(const QString& folder);
bool ClearFolder(const QString& folder);
QString FixPathDelimiter(const QString& path);

// Member readers over files in the work folder; each sets the last error text on failure.
bool LoadConfig(TProjectRec& project);
bool LoadAudits(TProjectRec& project);
bool LoadTree(TProjectRec& project, int auditId, const QString& workFolder);
bool LoadSysData(TProjectRec& project, int auditId, const QString& workFolder);
// The same readers over bytes (fuzzing, tests).
bool ReadConfigData(TProjectRec& project, const QByteArray& data);
bool ReadAuditData(TProjectRec& project, const QByteArray& data);
bool ReadTreeData(TProjectRec& project, int auditId, const QByteArray& data);
bool ReadSysData(TProjectRec& project, int auditId, const QByteArray& data);
void CheckZxgcStates(TProjectRec& project);
int GetOpenFileType(const TProjectRec& project);

// The archive library's unpacking, loaded by file name from this library's folder for each
// call. Returns its status; -1 when the library or its export is missing.
int CallUnzipHygcFile2014(const QString& archive, const QString& destination, const QString& caption, const QStringList& members,
                          bool withProgress, int recurse, int useStoredFolders);
// The folder of the loaded reader code (where libVarnock.so is looked for), with a trailing "/".
QString LibraryFolder();
// The folder of the running program, with a trailing "/".
QString ProgramFolder();

}  // namespace veltrane::valuation
