#pragma once
// The client's box of free functions: the program folder, file and process utilities (copy,
// lock test, split and join, compression in place, the day log), the program's date format,
// month ranges and small text helpers. All run on the main thread.

#include <QDate>
#include <QString>
#include <QStringList>

#include <cstdint>

class QComboBox;
class QDateEdit;
class QWidget;

namespace veltrane::core {

// ---- program folder ----
// The program folder with a trailing "/" (the folder of the executable).
QString AppPath();
// Points AppPath at another folder (tests, tools); an empty text restores the real one.
void SetAppPath(const QString& folder);

// ---- texts and numbers ----
// The number with exactly two decimals, cut (not rounded): 7 -> "7.00", 2.5 -> "2.50",
// 1.999 -> "1.99", -0.129 -> "-0.12". Taken from the number's 15 significant digits written
// without exponent, so 1E20 gives "100000000000000000000.00" and 5.55E-17 gives "0.00".
QString FloatToStr2Dec(double x);
// The number's shortest decimal text at 15 significant digits, as the run-time library writes
// it: exponent form ("1E20", "5.55E-17") from 1E15 up and below 1E-5.
QString FloatToStrDefault(double x);

// ---- program date format ----
// The program's short date format ("yyyy-MM-dd" after ForceDateFormat). It is the program's own
// setting: unlike the Windows original, other programs of the user are not touched.
void ForceDateFormat();
QString GetSysDateFormat();
void SetSysDateFormat(const QString& format);

// ---- processes and programs ----
// First running process whose executable name (trimmed) equals `name` ignoring case; a name
// ending in ".exe" also matches the program without that ending. 0 when none or name empty.
int64_t FindProcessByExe(const QString& name);
// Starts a program. `commandLine` is the full command line, the program itself first (as the
// callers write it); its words after the program become the arguments (double quotes group
// words). No shell is involved. wait: waits and returns the exit code; else returns 0.
// showMode is accepted and not used. Raises Error("运行程序失败" + path + ". 错误代码 N").
int RunProgram(const QString& path, bool wait, const QString& commandLine = {}, int showMode = 1);
// The arguments RunProgram passes for a command line.
QStringList CommandLineArguments(const QString& path, const QString& commandLine);
// The system command that shuts down (1), logs off (2) or restarts (3) the machine; empty for
// another mode.
QStringList ExitWindowsCommand(int mode);
// Runs that command without waiting; other modes do nothing. False when it cannot start.
bool ExitWindowsMode(int mode);

// ---- shell folders and shortcuts ----
// Shell folder ids of the folders the client asks for.
inline constexpr int CSIDL_DESKTOP = 0x0000;
inline constexpr int CSIDL_PERSONAL = 0x0005;
inline constexpr int CSIDL_APPDATA = 0x001A;
inline constexpr int CSIDL_DESKTOPDIRECTORY = 0x0010;
// The folder's path, empty for an id not known here.
QString SpecialFolderPath(int csidl);
// Creates a desktop entry at `linkFile` that starts `target` in `workingFolder`; a link file
// ending in ".lnk" is written with ".desktop" instead. True unless a step fails.
bool CreateShortcut(const QString& target, const QString& workingFolder, const QString& linkFile);

// ---- files ----
// False when the file does not exist; true when it cannot be opened for reading and writing
// or another process holds a lock on it.
bool IsFileLocked(const QString& fileName);
// False when the source does not exist; otherwise copies it over the destination.
bool ShellCopyFile(QWidget* owner, const QString& source, const QString& destination);
// Size in bytes; -1 when the file cannot be opened.
int64_t FileSizeOf(const QString& fileName);
// Size from the folder entry; 0 when the file does not exist.
int64_t FileSizeBySearch(const QString& fileName);
// Cuts the file into `parts` parts named file + "0", file + "1", ... of size / parts + 1024
// bytes each (the last one shorter). False when the file does not exist. Parts that would start
// at or beyond the end are written empty, so that JoinFile always finds all of them.
bool SplitFile(const QString& fileName, int parts);
// Joins file + "0" .. file + (parts - 1) into the file and deletes the parts. A missing part
// raises Error; the joined file then holds the parts before it.
bool JoinFile(const QString& fileName, int parts);
// Replace the file's content by its zlib-compressed form, and back. When a step fails the file
// keeps its content and the error is raised; the work copy file + "bakr" never stays behind.
void CompressFileInPlace(const QString& fileName);
void DecompressFileInPlace(const QString& fileName);
// Appends the line to the program folder's "log/log" + yyyymmdd + ".txt" (GBK, CRLF).
// Never raises.
void WriteDayLog(const QString& line);
// Deletes the folder with everything in it. Never raises.
void DeleteFolder(const QString& folder);

// ---- names ----
// The computer's and the user's name, as the login reports them: up to 15 characters; a longer
// name gives empty text.
QString GetLocalComputerName();
QString GetLocalUserName();

// ---- month ranges ----
// The date moved one month back (-1) or forward (+1), keeping the day; February days above 28
// become 28, and a day the month does not have is lowered by one to three days.
QDate ShiftMonth(const QDate& date, int direction);
// Move both pickers one month back or forward and show the to-date's year and month in the
// two combo boxes.
void PrevMonthRange(QComboBox* year, QComboBox* month, QDateEdit* from, QDateEdit* to);
void NextMonthRange(QComboBox* year, QComboBox* month, QDateEdit* from, QDateEdit* to);

}  // namespace veltrane::core
