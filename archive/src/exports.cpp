// The C exports of libVarnock.so: argument conversion around VarnockLibrary.
#include "veltrane/archive/varnock.h"

#include "veltrane/archive/library.h"
#include "veltrane/archive/windows.h"
#include "veltrane/os/gbk.h"

namespace {

using veltrane::archive::QtWindowHost;
using veltrane::archive::VarnockLibrary;

// Turns a null pointer into an empty QString, so the library methods never have to deal with null.
// Other text is read up to its first NUL and decoded from GBK.
QString ansi(const char* text) { return text ? veltrane::os::fromGbk(std::string_view(text)) : QString(); }

// The second argument is the index of the last byte, not a length: last = 4 takes 5 bytes, and
// last = -1 means no text. The bytes need no closing NUL. The cast comes before the + 1, so the
// sum is done in size_t and cannot overflow int.
QString ansiArray(const char* text, int last) {
    if (!text || last < 0) return {};
    return veltrane::os::fromGbk(std::string_view(text, static_cast<size_t>(last) + 1));
}

// Copies the bytes undecoded, because a header is written out or measured in bytes. The copy ends
// at the first NUL, so a header passed this way cannot hold a zero byte.
QByteArray ansiBytes(const char* text) { return text ? QByteArray(text) : QByteArray(); }

QString wide(const varnock_wchar* text) { return text ? QString::fromUtf16(text) : QString(); }

// Keeps "no list given" apart from a list: a null pointer or a negative last index gives nullopt,
// while last = 0 gives one entry. A returned list is therefore never empty, though a null entry
// inside it becomes an empty string.
std::optional<QStringList> ansiList(const char* const* list, int last) {
    if (!list || last < 0) return std::nullopt;
    QStringList out;
    for (int i = 0; i <= last; ++i) out << ansi(list[i]);
    return out;
}

// Unlike ansiList, this has no separate result for a missing list. Null and a last index of -1
// both end as an empty list, the latter because the loop body never runs.
QStringList wideList(const varnock_wchar* const* list, int last) {
    QStringList out;
    if (!list) return out;
    for (int i = 0; i <= last; ++i) out << wide(list[i]);
    return out;
}

// A null callback becomes an empty std::function, not a wrapper that would call through null. The
// pointer is captured by value, so the wrapper stays valid after the export's own parameter is
// gone.
std::function<void(double)> routine(VarnockProgressProc p) {
    if (!p) return {};
    return [p](double percent) { p(percent); };
}

// Runs one export with a host and library of its own. The callers convert their arguments inside
// f, so a failure there is caught too. Nothing may be thrown across the C boundary, which is why
// every exception ends as the plain failure code 1.
template <typename F>
int guarded(F&& f) {
    try {
        QtWindowHost host;
        VarnockLibrary lib(host);
        return f(lib);
    } catch (...) {
        return 1;
    }
}

}  // namespace

extern "C" {

int hysExtZipFilesShow(intptr_t, const char* archive, const char* destination, int ask) {
    return guarded([&](VarnockLibrary& l) { return l.hysExtZipFilesShow(ansi(archive), ansi(destination), ask != 0); });
}

int hysZipDIR(intptr_t, const char* archive, const char* folder) {
    return guarded([&](VarnockLibrary& l) { return l.hysZipDIR(ansi(archive), ansi(folder)); });
}

int hysZipFilesShow(intptr_t, const char* archive, const char* const* specs, int specsLast) {
    // The packing call takes a plain list, so a missing one is passed on as an empty list.
    return guarded([&](VarnockLibrary& l) { return l.hysZipFilesShow(ansi(archive), ansiList(specs, specsLast).value_or(QStringList())); });
}

int hysZipFile(intptr_t, const char* archive, const char* folder, int show, int recurse) {
    return guarded([&](VarnockLibrary& l) { return l.hysZipFile(ansi(archive), ansi(folder), show != 0, recurse != 0); });
}

int hysZipFileList(intptr_t, const char* archive, const char* const* specs, int specsLast, int show, int overwrite) {
    return guarded([&](VarnockLibrary& l) {
        return l.hysZipFileList(ansi(archive), ansiList(specs, specsLast).value_or(QStringList()), show != 0, overwrite != 0);
    });
}

int hysUnzipFile(intptr_t, const char* archive, const char* destination, int, const char* const* members, int membersLast, int recurse,
                 int ask) {
    return guarded([&](VarnockLibrary& l) {
        // The optional goes through unchanged, so the engine can tell a missing member list from a
        // given one.
        return l.hysUnzipFile(ansi(archive), ansi(destination), ansiList(members, membersLast), recurse != 0, ask != 0);
    });
}

int zipTBFile(const char* header, int headerLast, const char* folder, int folderLast, const char* archive, int archiveLast) {
    return guarded([&](VarnockLibrary& l) {
        // The header is counted by its last index, so zero bytes inside it survive: headerLast =
        // 63 copies 64 bytes. ansiBytes would stop at the first of them.
        const QByteArray h = header && headerLast >= 0 ? QByteArray(header, headerLast + 1) : QByteArray();
        return l.zipTBFile(h, ansiArray(folder, folderLast), ansiArray(archive, archiveLast));
    });
}

int unzipTBFile(const char* archive, const char* destination, const char* header) {
    // The library uses only the size of this header, as the number of bytes to skip. A null or
    // empty one selects its default length.
    return guarded([&](VarnockLibrary& l) { return l.unzipTBFile(ansi(archive), ansi(destination), ansiBytes(header)); });
}

int unziphygcFile(intptr_t, const char* archive, const char* destination, const char* caption, int headerLength, int show,
                  const char* const* members, int membersLast, int recurse, int, int useStoredFolders) {
    return guarded([&](VarnockLibrary& l) {
        return l.unziphygcFile(ansi(archive), ansi(destination), ansi(caption), headerLength, show != 0, ansiList(members, membersLast),
                               recurse != 0, useStoredFolders != 0);
    });
}

int UnzipHygcFile_2014(const varnock_wchar* archive, const varnock_wchar* destination, const varnock_wchar*,
                       const varnock_wchar* const* members, int membersLast, VarnockProgressProc progress, int saveLog, int, int recurse,
                       int, int useStoredFolders) {
    return guarded([&](VarnockLibrary& l) {
        // saveLog is handed over as the int it came in as; the library does the test against zero.
        // An empty member list is turned back into "no list" there.
        return l.UnzipHygcFile_2014(wide(archive), wide(destination), wideList(members, membersLast), routine(progress), saveLog,
                                    recurse != 0, useStoredFolders != 0);
    });
}

int ziphygcFilelist(intptr_t, const char* header, const char* archive, const char* caption, const char* const* specs, int specsLast,
                    int show, int overwrite) {
    return guarded([&](VarnockLibrary& l) {
        return l.ziphygcFilelist(ansiBytes(header), ansi(archive), ansi(caption), ansiList(specs, specsLast).value_or(QStringList()),
                                 show != 0, overwrite != 0);
    });
}

int ziphygcFile(intptr_t, const char* header, const char* archive, const char* folder, const char* caption, const char* const* names,
                int namesLast, int show, int recurse) {
    return guarded([&](VarnockLibrary& l) {
        return l.ziphygcFile(ansiBytes(header), ansi(archive), ansi(folder), ansi(caption),
                             ansiList(names, namesLast).value_or(QStringList()), show != 0, recurse != 0);
    });
}

int ZipHyGcFile_2014(const varnock_wchar* archive, const varnock_wchar* folder, const varnock_wchar*, const varnock_wchar* const* files,
                     int filesLast, VarnockProgressProc progress, int saveLog, int, int recurse) {
    return guarded([&](VarnockLibrary& l) {
        return l.ZipHyGcFile_2014(wide(archive), wide(folder), wideList(files, filesLast), routine(progress), saveLog, recurse != 0);
    });
}

int Xr_UnzipHygcFile(int, const char* archive, const char* destination, int, int headerLength, VarnockProgressProc progress,
                     const char* const* members, int membersLast, int recurse, int, int useStoredFolders) {
    return guarded([&](VarnockLibrary& l) {
        // The header is given here by length alone, and the library cuts that many bytes off
        // before it unpacks.
        return l.Xr_UnzipHygcFile(ansi(archive), ansi(destination), headerLength, routine(progress), ansiList(members, membersLast),
                                  recurse != 0, useStoredFolders != 0);
    });
}

int ZipHyGcFile_Old(const char* header, const char* folder, const char* archive, const char* const* names, int namesLast,
                    VarnockProgressProc progress) {
    return guarded([&](VarnockLibrary& l) {
        return l.ZipHyGcFile_Old(ansiBytes(header), ansi(folder), ansi(archive), ansiList(names, namesLast).value_or(QStringList()),
                                 routine(progress));
    });
}

}  // extern "C"
