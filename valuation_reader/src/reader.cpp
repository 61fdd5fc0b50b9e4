/*
 * Finds out what kind of project a file is, unpacks it into a work folder and fills a TProjectRec
 * from the unpacked members. OpenGcProject drives the whole run, and Config must be read first
 * because its SjgcId picks the subfolder of the tree and system data. The parsers signal bad data
 * by throwing ReadError, which guardedRead turns into false plus a message in the shared
 * LastErrorText.
 */
#include "veltrane/valuation/reader.h"

#include "veltrane/archive/varnock.h"
#include "veltrane/os/gbk.h"
#include "veltrane/valuation/stream.h"

#include <QDir>
#include <QDirIterator>
#include <QDebug>
#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>

#include <dlfcn.h>

namespace veltrane::valuation {

QString MemberUnreadableText() { return QStringLiteral("工程文件不完整或已损坏，无法读取其中的数据！"); }

QString& LastErrorText() {
    static QString text;
    return text;
}

QString FixPathDelimiter(const QString& path) {
    // An empty path stays empty; with a slash added it would name the root folder.
    if (path.isEmpty()) return path;
    QString p = path;
    p.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return p.endsWith(QLatin1Char('/')) ? p : p + QLatin1Char('/');
}

QString ProgramFolder() { return FixPathDelimiter(QFileInfo(QFile::symLinkTarget(QStringLiteral("/proc/self/exe"))).absolutePath()); }

QString LibraryFolder() {
    Dl_info info{};
    // Asks the loader which module holds this very function, so the result is the folder of the
    // library even when the program lies elsewhere.
    if (dladdr(reinterpret_cast<void*>(&LibraryFolder), &info) && info.dli_fname)
        return FixPathDelimiter(QFileInfo(QString::fromLocal8Bit(info.dli_fname)).absolutePath());
    return ProgramFolder();
}

QString CheckGcFileName(const QString& path) {
    // Backslashes become slashes first, so that fileName() also cuts a Windows path:
    // "C:\x\a.b.GCFX" gives "a.b.GCFX". Only the last extension is dropped, and the dot left in
    // "a.b" is then reported as forbidden.
    QString name = QFileInfo(QString(path).replace(QLatin1Char('\\'), QLatin1Char('/'))).fileName();
    const auto dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot >= 0) name = name.left(dot);
    name = name.trimmed();
    static const QString forbidden = QStringLiteral("*/\\|\"<>.?\u2022");
    QString list;
    for (QChar c : forbidden) {
        if (!name.contains(c)) continue;
        if (!list.isEmpty()) list += QStringLiteral("，");
        list += QStringLiteral("【") + c + QStringLiteral("】");
    }
    if (!list.isEmpty()) return QStringLiteral("文件名中含有非法字符") + list + QStringLiteral("，请修改文件名后再打开。");
    // Counts GBK bytes, not characters: a Chinese character takes two, so 127 of them make 254 and
    // fit, while 128 make 256 and do not.
    if (os::toGbk(name).size() > 255) return QStringLiteral("文件名太长，其长度不能超过255个英文字符或127个汉字。请修改文件名后再打开。");
    return {};
}

// Returns the library's own status, which the callers take as success only when it is 0, or -1 if
// the library or its entry point cannot be loaded.
int CallUnzipHygcFile2014(const QString& archive, const QString& destination, const QString& caption, const QStringList& members,
                          bool withProgress, int recurse, int useStoredFolders) {
    const QByteArray lib = (LibraryFolder() + QStringLiteral("libVarnock.so")).toLocal8Bit();
    void* handle = dlopen(lib.constData(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) return -1;
    int status = -1;
    if (auto* fn = reinterpret_cast<decltype(&UnzipHygcFile_2014)>(dlsym(handle, "UnzipHygcFile_2014"))) {
        const std::u16string a = archive.toStdU16String(), d = destination.toStdU16String(), c = caption.toStdU16String();
        std::vector<std::u16string> names;
        for (const QString& m : members) names.push_back(m.toStdU16String());
        // Pointers are collected only once names is complete: growing that vector moves its
        // strings, and short ones keep their text inside the object, so earlier pointers would
        // dangle.
        std::vector<const varnock_wchar*> list;
        for (const auto& n : names) list.push_back(n.c_str());
        static const VarnockProgressProc nullProgress = [](double) {};
        // The count is passed as the last index: one member gives 0, and an empty list gives a
        // null pointer with -1.
        status = fn(a.c_str(), d.c_str(), c.c_str(), list.empty() ? nullptr : list.data(), static_cast<int>(list.size()) - 1,
                    withProgress ? nullProgress : nullptr, 0, 0, recurse, 0, useStoredFolders);
    }
    dlclose(handle);
    return status;
}

// Gives 2 for a negative SsgcId, 102 for zero or more, and -1 if the database, the row or a whole
// number in it is missing.
int GetSQLiteFileType(const QString& file) {
    sqlite3* db = nullptr;
    int result = -1;
    if (sqlite3_open_v2(QFile::encodeName(file).constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* st = nullptr;
        // The one value of the first look, the member name bound as a parameter.
        if (sqlite3_prepare_v2(db, "select MemberValue from Config where MemberName=?", -1, &st, nullptr) == SQLITE_OK) {
            sqlite3_bind_text(st, 1, "SsgcId", -1, SQLITE_STATIC);
            if (sqlite3_step(st) == SQLITE_ROW) {
                const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
                bool ok = false;
                const int v = text ? QString::fromUtf8(text).trimmed().toInt(&ok) : 0;
                if (ok) result = v < 0 ? 2 : 102;
            }
        }
        // Both clean-up calls accept null, so they run on every path. A failed open can still
        // leave a handle that has to be closed.
        sqlite3_finalize(st);
    }
    sqlite3_close(db);
    return result;
}

// Sorts by the first bytes, and tries anything unknown as an archive. Results are 1 or 101 by
// signature, 2 or 102 for SQLite, 0, 100, 3 or 4 by the tag in Config, and -1 for whatever cannot
// be read or recognised. OpenGcProject goes on only with 0 and 100.
int GetGcFileType(const QString& file, const QString& workRoot) {
    LastErrorText().clear();
    QFile f(file);
    if (!f.exists() || !f.open(QIODevice::ReadOnly)) return -1;
    if (f.size() < 9) return -1;
    const QByteArray head = f.read(8);
    f.close();
    if (head == "HYRJGCWJ") return 1;
    if (head == "HYRJSJWJ") return 101;
    if (head.startsWith("SQLite")) return GetSQLiteFileType(file);
    const QString root = FixPathDelimiter(workRoot);
    // Unpacks Config alone, straight into the work root, so the type is known before the whole
    // archive is unpacked.
    if (CallUnzipHygcFile2014(file, root, QString(), {QStringLiteral("Config")}, false, 1, 0) != 0) return -1;
    int result = -1;
    const QString config = root + QStringLiteral("Config");
    QFileInfo ci(config);
    if (ci.isFile()) {
        QFile cf(config);
        if (cf.open(QIODevice::ReadOnly)) {
            const QByteArray data = cf.read(1 << 20);  // the tag and three values are at its start
            try {
                StreamReader r(data);
                const QString tag = r.ReadStreamString();
                if (tag == QLatin1String("Gcxx")) {
                    r.readInt();
                    r.ReadStreamString();
                    // This is the value ReadConfigData stores as SsgcId: -1 gives 0, while 5 gives
                    // 100.
                    result = r.readInt() < 0 ? 0 : 100;
                } else if (tag == QLatin1String("DxgcXx")) {
                    result = 3;
                } else if (tag == QLatin1String("DwgcXx")) {
                    result = 4;
                }
            } catch (const ReadError&) {
                result = -1;
            }
        }
    }
    // Whatever was unpacked as Config goes away, even after a failed parse. A link is removed as a
    // link, and its target is not entered.
    if (ci.isDir() && !ci.isSymLink()) QDir(config).removeRecursively();
    else QFile::remove(config);
    return result;
}

bool UnzipGcFile(const QString& file, const QString& workFolder) {
    return CallUnzipHygcFile2014(file, workFolder, QStringLiteral("正在打开工程..."), {}, true, 1, 1) == 0;
}

bool DeleteWorkFolder(const QString& folder) {
    // Trailing slashes must go before the link test, since "link/" names the folder behind the
    // link and not the link itself.
    QString f = folder;
    while (f.endsWith(QLatin1Char('/')) && f.size() > 1) f.chop(1);
    QFileInfo info(f);
    if (info.isSymLink()) return QFile::remove(f);  // never follow a link out of the work root
    return QDir(f).removeRecursively();
}

// Empties the folder depth first and then removes the folder too. The first failure ends the work
// with false, leaving the remaining entries in place.
bool ClearFolder(const QString& folder) {
    QString f = folder.trimmed();
    f.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (f.endsWith(QLatin1Char('/'))) f.chop(1);
    QDir dir(f);
    const auto entries = dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo& e : entries) {
        if (e.isDir() && !e.isSymLink()) {
            if (!ClearFolder(e.absoluteFilePath())) return false;
        } else {
            QFile::setPermissions(e.absoluteFilePath(), QFile::ReadOwner | QFile::WriteOwner);
            if (!QFile::remove(e.absoluteFilePath())) return false;
        }
    }
    // rmdir takes only an empty folder, hence its place after the loop.
    return QDir().rmdir(f);
}

// --- members -------------------------------------------------------------------------------------

namespace {

bool readMemberFile(const QString& path, QByteArray& data) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        // the user reads what is wrong with the project; the system's own words go to the log
        LastErrorText() = MemberUnreadableText();
        qWarning().noquote() << path << f.errorString();
        return false;
    }
    data = f.readAll();
    return true;
}

// Runs a parser and turns ReadError into false; other exceptions pass through. Records added
// before the throw stay in the project, and a parser that returns early on a foreign tag counts as
// success.
template <typename F>
bool guardedRead(F&& f) {
    try {
        f();
        return true;
    } catch (const ReadError& e) {
        LastErrorText() = e.text;
        return false;
    }
}

}  // namespace

bool ReadConfigData(TProjectRec& p, const QByteArray& data) {
    // Lets the two id setters store without marking the project changed. guardedRead catches
    // ReadError, so the flag is also cleared after a bad file.
    p.InitValue = true;
    const bool ok = guardedRead([&] {
        StreamReader r(data);
        if (r.ReadStreamString() != QLatin1String("Gcxx")) return;
        // Refused before any field is stored, so a newer format leaves the project's values as
        // they were.
        if (r.readInt() > 1) throw ReadError(QStringLiteral("工程文件格式已变，在此版软件中不能打开，请升级软件后再打开该工程！"));
        p.ProjectType = r.ReadStreamString();
        p.setSsgcId(r.readInt());
        p.setSjgcId(r.readInt());
        p.AuditMaxId = r.readInt();
        p.ZxgcMaxId = r.readInt();
        p.PassWord = r.ReadStreamString();
        p.FileVersion = r.readDouble();
    });
    p.InitValue = false;
    return ok;
}

bool ReadAuditData(TProjectRec& p, const QByteArray& data) {
    return guardedRead([&] {
        StreamReader r(data);
        if (r.ReadStreamString() != QLatin1String("Audit")) return;
        r.readInt();
        const int n = r.readInt();
        for (int i = 0; i < n; ++i) {
            // Built without an owner so that setDescription does not mark the project; the link is
            // made after the audit is in the list.
            auto a = std::make_unique<TAudit>(nullptr);
            a->AuditVerson = r.readInt();
            a->setDescription(r.ReadStreamString());
            a->CreateTime = r.readDouble();
            p.Audits.push_back(std::move(a));
            // Goes through back() because the move has left a null.
            p.Audits.back()->Owner = &p;
        }
    });
}

bool ReadTreeData(TProjectRec& p, int auditId, const QByteArray& data) {
    return guardedRead([&] {
        StreamReader r(data);
        if (r.ReadStreamString() != QLatin1String("Tree")) return;
        r.readInt();
        const int n = r.readInt();
        for (int i = 0; i < n; ++i) {
            auto node = std::make_unique<TZxgcNode>(nullptr);
            node->Id = r.readInt();
            node->setParentId(r.readInt());
            node->setCaption(r.ReadStreamString());
            node->setSerialNumber(r.readInt());
            node->Types = r.readInt();
            node->setZxgcExists(r.readFlag());
            node->AuditId = auditId;
            // Marks the node while Owner is still null, so the mark does not reach the project.
            node->NeedSave = true;
            p.ZxgcNodes.push_back(std::move(node));
            p.ZxgcNodes.back()->Owner = &p;
        }
    });
}

// The member starts with a table of entries of four ints (id, type, offset and one that is
// skipped), and each offset, counted from the start of the member, leads to that state's texts.
// After the tag "Config" (4 + 6 bytes) and two ints, the entries begin at bytes 18, 34 and so on.
bool ReadSysData(TProjectRec& p, int auditId, const QByteArray& data) {
    return guardedRead([&] {
        StreamReader r(data);
        if (r.ReadStreamString() != QLatin1String("Config")) return;
        r.readInt();
        const int n = r.readInt();
        qint64 pos = r.position();
        for (int i = 0; i < n; ++i) {
            r.seek(pos);
            const int id = r.readInt(), type = r.readInt(), offset = r.readInt();
            r.readInt();
            // Remembers the next entry, because the seek to the texts leaves the table.
            pos = r.position();
            // Unlike audits and nodes, a state has its owner from the start, so storing its values
            // can mark the project as well.
            auto state = std::make_unique<TZxgcState>(&p, type);
            state->Id = id;
            state->AuditVersion = auditId;
            r.seek(offset);
            for (int block = 0; block < 2; ++block) {
                // Each block gives its first index and a count: 3 and 2 fill slots 3 and 4. The
                // index is 64 bits wide, so counting up from a huge start cannot overflow.
                qint64 k = r.readInt();
                const int count = r.readInt();
                for (int j = 0; j < count; ++j, ++k) {
                    // The text is read before its index is judged, since skipping it would put
                    // every later read out of step. An index such as 200 passes the test below but
                    // is dropped by the setter's own range check.
                    const QString v = r.ReadStreamString();
                    if (k < 0 || k > 1000) continue;  // beyond every range: read and dropped
                    if (block == 0) state->SetSysVarByIndex(static_cast<int>(k), v);
                    else state->SetWinVarByIndex(static_cast<int>(k), v);
                }
            }
            state->NeedSave = true;
            p.ZxgcStates.push_back(std::move(state));
        }
    });
}

bool LoadConfig(TProjectRec& p) {
    QByteArray data;
    return readMemberFile(FixPathDelimiter(p.WorkName) + QStringLiteral("Config"), data) && ReadConfigData(p, data);
}

bool LoadAudits(TProjectRec& p) {
    QByteArray data;
    return readMemberFile(FixPathDelimiter(p.WorkName) + QStringLiteral("Audit"), data) && ReadAuditData(p, data);
}

bool LoadTree(TProjectRec& p, int auditId, const QString& workFolder) {
    QByteArray data;
    // arg() works on the literal alone, before the folder is joined on, so a "%1" in the folder's
    // name is left as it is.
    return readMemberFile(FixPathDelimiter(workFolder) + QStringLiteral("%1/Tree").arg(auditId), data) && ReadTreeData(p, auditId, data);
}

bool LoadSysData(TProjectRec& p, int auditId, const QString& workFolder) {
    QByteArray data;
    return readMemberFile(FixPathDelimiter(workFolder) + QStringLiteral("%1/SysData").arg(auditId), data) && ReadSysData(p, auditId, data);
}

// Settles nodes of the current audit that have no state: one with a folder of its own gets a fresh
// state, any other is dropped from the tree.
void CheckZxgcStates(TProjectRec& p) {
    // Runs backwards so that an erase shifts only nodes already visited. The index is signed so
    // that it can reach -1 and end the loop, also for an empty list.
    for (auto i = static_cast<std::ptrdiff_t>(p.ZxgcNodes.size()) - 1; i >= 0; --i) {
        const TZxgcNode& n = *p.ZxgcNodes[static_cast<size_t>(i)];
        if (n.AuditId != p.SjgcId() || p.GetZxgcState(n.Id, p.SjgcId())) continue;
        const QString folder = FixPathDelimiter(p.WorkName) + QStringLiteral("%1/%2").arg(p.SjgcId()).arg(n.Id);
        if (QFileInfo(folder).isDir()) {
            auto s = std::make_unique<TZxgcState>(&p, n.Types);
            s->AuditVersion = p.SjgcId();
            s->Id = n.Id;
            p.ZxgcStates.push_back(std::move(s));
        } else {
            p.ZxgcNodes.erase(p.ZxgcNodes.begin() + i);
        }
    }
}

int GetOpenFileType(const TProjectRec& p) { return p.IsSjgc() ? 1 : 0; }

bool OpenGcProject(TProjectRec& p, const QString& workRoot, ReaderUi& ui) {
    const int type = GetGcFileType(p.FileName, workRoot);
    if (type == -1 || type == 3 || type == 4) {
        if (LastErrorText().isEmpty()) LastErrorText() = QStringLiteral("你试图打开一个非工程文件！");
        return false;
    }
    if (type == 1 || type == 101 || type == 2 || type == 102) {
        ui.ShowError(QStringLiteral("工程文件版本太旧，需要用新版软件转换再打开！"));
        return false;
    }
    if (!UnzipGcFile(p.FileName, p.WorkName)) {
        // Removes what a failed unpacking may have left behind.
        ClearFolder(p.WorkName);
        LastErrorText() = QStringLiteral("解压工程文件错误。");
        return false;
    }
    // The first failure stops the chain, and && also delays p.SjgcId() until LoadConfig has set
    // it.
    bool ok = LoadConfig(p) && LoadAudits(p) && LoadTree(p, p.SjgcId(), p.WorkName) && LoadSysData(p, p.SjgcId(), p.WorkName);
    // Runs after a failed load too, on whatever was read by then.
    CheckZxgcStates(p);
    // The first node of type 0 in the current audit gives the project its caption; without one the
    // old caption stays.
    for (const auto& n : p.ZxgcNodes)
        if (n->Types == 0 && n->AuditId == p.SjgcId()) {
            p.Caption = n->Caption();
            break;
        }
    // 1.99 as the 80-bit value it was compared with: a stored double 1.99 lies just below it.
    if (ok && static_cast<long double>(p.FileVersion) < 1.99L) {
        // A file that stores exactly 1.99 ends here too, while 2.0 passes. The project is already
        // filled at this point and is not emptied.
        ui.ShowError(QStringLiteral("工程文件版本太旧，需要用新版软件转换在打开！"));
        return false;
    }
    return ok;
}

}  // namespace veltrane::valuation
