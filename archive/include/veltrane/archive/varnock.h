/* Varnock: the project archive library (libVarnock.so), loaded by file name with dlopen.
 *
 * Every export returns an int status:
 *   0 success; 1 failure (an error, a failed check, a member refused while unpacking, a file that
 *   could not be packed); 2 destination folder missing (unpacking exports) or tender header check
 *   failed (unzipTBFile); 3 destination folder missing (unzipTBFile); 4 empty archive part
 *   (unzipTBFile).
 *
 * Texts:
 *   - "wide" texts (UnzipHygcFile_2014, ZipHyGcFile_2014) are zero-terminated UTF-16
 *     (varnock_wchar = char16_t in C++, uint_least16_t in C), not wchar_t;
 *   - every other text is a zero-terminated 8-bit text in GBK (the family's ANSI code page);
 *     paths may use "/" or "\" as separators.
 * Lists are a pointer to the first element plus the index of the last element (-1, or a null
 * pointer, for "none"). Flags are ints (0 = off). The host window handle is accepted for the
 * callers' sake and not used: the library's windows belong to the host's QApplication when there
 * is one. Everything passed in stays owned by the caller; the library keeps no pointer after the
 * call returns.
 *
 * Windows: when the host process has a QApplication, the exports show the progress window and ask
 * through Qt dialogs as described per export; without one (or with a hidden window) they run
 * headless: questions are answered No (nothing is overwritten, no archive replaced) and messages
 * go to the log (stderr).
 *
 * Unpacking never writes outside the destination: members with absolute paths, drive letters,
 * ".." components, links leaving the destination, duplicate names, lying sizes or an expansion
 * beyond the ratio limit are refused (status 1) while the other members are still unpacked.
 */
#ifndef VELTRANE_ARCHIVE_VARNOCK_H
#define VELTRANE_ARCHIVE_VARNOCK_H

#include <stdint.h>

#ifdef __cplusplus
typedef char16_t varnock_wchar;
extern "C" {
#else
#include <uchar.h>
typedef char16_t varnock_wchar;
#endif

#define VARNOCK_EXPORT __attribute__((visibility("default")))

/* Progress routine: the overall progress in percent, 0 to 100. */
typedef void (*VarnockProgressProc)(double percent);

/* Unpacks an archive (progress window shown) with all members, recursing, with their stored
 * folders, into the destination (created when missing); with askBeforeOverwrite every existing
 * file is confirmed in the overwrite prompt. 0, 1. */
VARNOCK_EXPORT int hysExtZipFilesShow(intptr_t hostWindow, const char* archive, const char* destination, int askBeforeOverwrite);

/* Packs a folder and its sub-folders into the archive (an existing archive is deleted first). 0, 1. */
VARNOCK_EXPORT int hysZipDIR(intptr_t hostWindow, const char* archive, const char* folder);

/* Packs file specifications ("folder\*.*", "folder\name.ext"); an existing archive is first
 * confirmed ("压缩文件已经存在... 是否要覆盖它？"); No returns 1 and packs nothing. 0, 1. */
VARNOCK_EXPORT int hysZipFilesShow(intptr_t hostWindow, const char* archive, const char* const* specs, int specsLast);

/* Packs a folder (its sub-folders by recurse) into the archive, which is deleted first; the
 * progress window is visible by show. 0, 1. */
VARNOCK_EXPORT int hysZipFile(intptr_t hostWindow, const char* archive, const char* folder, int show, int recurse);

/* Packs file specifications; without overwriteWithoutAsking an existing archive is confirmed and
 * replaced, with it the members are added to the existing archive. 0, 1. */
VARNOCK_EXPORT int hysZipFileList(intptr_t hostWindow, const char* archive, const char* const* specs, int specsLast, int show,
                                  int overwriteWithoutAsking);

/* Unpacks the listed members (all when none) without their stored folders into the destination
 * (created when missing); `unused` has no effect (the window is always shown). 0, 1. */
VARNOCK_EXPORT int hysUnzipFile(intptr_t hostWindow, const char* archive, const char* destination, int unused, const char* const* members,
                                int membersLast, int recurse, int askBeforeOverwrite);

/* Packs the folder's files (not recursing) into "temp.zip" in that folder, then writes
 * header + zip to the archive. Each text is an array of GBK characters with the index of its
 * last element (no terminator needed). 0, 1. */
VARNOCK_EXPORT int zipTBFile(const char* header, int headerLast, const char* folder, int folderLast, const char* archive, int archiveLast);

/* Unpacks a tender file: destination missing 3; header length = length of `header` (64 when it is
 * empty); the header must begin with "ZBWJ", "TBWJ" or "BDWJ" and hold "HY", "PY" or "QS" at its
 * 17th and 18th byte, else 2; an empty archive part 4; otherwise the archive part is unpacked
 * (all members, not recursing, without stored folders) through "tbftmp.zip" in the destination.
 * 0 to 4. */
VARNOCK_EXPORT int unzipTBFile(const char* archive, const char* destination, const char* header);

/* Destination missing: 2. Everything after the first headerLength bytes goes to "tbftmp.zip" in
 * the program's folder and is unpacked into the destination: with show in the compact window
 * (modal, with the caption), otherwise hidden. 0, 1, 2. */
VARNOCK_EXPORT int unziphygcFile(intptr_t hostWindow, const char* archive, const char* destination, const char* caption, int headerLength,
                                 int show, const char* const* members, int membersLast, int recurse, int unused, int useStoredFolders);

/* The reader's unpacking. Destination missing: 2. Hidden window without message processing; the
 * listed members (all when membersLast is -1) are unpacked into the destination; with
 * useStoredFolders 0 every member is written directly into the destination. caption, unused1 and
 * unused2 are not used. 0, 1, 2. */
VARNOCK_EXPORT int UnzipHygcFile_2014(const varnock_wchar* archive, const varnock_wchar* destination, const varnock_wchar* caption,
                                      const varnock_wchar* const* members, int membersLast, VarnockProgressProc progress, int saveLog,
                                      int unused1, int recurse, int unused2, int useStoredFolders);

/* Packs file specifications into "temp.zip" in the program's folder (compact window with show;
 * an existing "temp.zip" confirmed and replaced, or added to with overwriteWithoutAsking), then
 * writes header + zip to the archive. 0, 1. */
VARNOCK_EXPORT int ziphygcFilelist(intptr_t hostWindow, const char* header, const char* archive, const char* caption,
                                   const char* const* specs, int specsLast, int show, int overwriteWithoutAsking);

/* Packs those files of the folder whose full names are listed into "temp.zip" in the program's
 * folder, checks that every listed file is in it ("临时文件%s，压缩文件失败。" otherwise), then
 * writes header + zip to the archive. 0, 1. */
VARNOCK_EXPORT int ziphygcFile(intptr_t hostWindow, const char* header, const char* archive, const char* folder, const char* caption,
                               const char* const* names, int namesLast, int show, int recurse);

/* Packs those files of the folder whose full names are listed into "temp.zip" in the folder above
 * the folder's last "\temp\" (the folder itself when it has none), checks that every listed file
 * is in it and copies it over the archive path; with saveLog, lines are appended to an existing
 * "SaveLog.Txt" there. caption and unused are not used. 0, 1. */
VARNOCK_EXPORT int ZipHyGcFile_2014(const varnock_wchar* archive, const varnock_wchar* folder, const varnock_wchar* caption,
                                    const varnock_wchar* const* files, int filesLast, VarnockProgressProc progress, int saveLog, int unused,
                                    int recurse);

/* Destination missing: 2. Strips headerLength bytes into "tbftmp.zip" in the program's folder and
 * unpacks it (hidden window, progress routine attached). 0, 1, 2. */
VARNOCK_EXPORT int Xr_UnzipHygcFile(int unused1, const char* archive, const char* destination, int unused2, int headerLength,
                                    VarnockProgressProc progress, const char* const* members, int membersLast, int recurse, int unused3,
                                    int useStoredFolders);

/* Packs those listed files of the folder and its sub-folders into "Temp.Zip" inside the folder,
 * checks that every listed file is in it, then writes header + zip to the archive. 0, 1. */
VARNOCK_EXPORT int ZipHyGcFile_Old(const char* header, const char* folder, const char* archive, const char* const* names, int namesLast,
                                   VarnockProgressProc progress);

#ifdef __cplusplus
}
#endif

#endif
