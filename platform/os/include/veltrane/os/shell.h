#pragma once
// Desktop integration: opening a file or address with the user's default program, and desktop
// shortcuts as XDG desktop entries.

#include <QString>

namespace veltrane::os {

// Opens a file, folder or address with the desktop's default program ("xdg-open"), without
// waiting. False when the opener cannot be started.
bool shellOpen(const QString& target);

// The user's desktop folder (XDG_DESKTOP_DIR, else ~/Desktop).
QString desktopFolder();

// Writes an XDG desktop entry (a launcher) at `entryPath` that runs `target` in `workingFolder`
// under the shown name `name`, and marks it executable. True when the file was written.
bool writeDesktopEntry(const QString& entryPath, const QString& name, const QString& target, const QString& workingFolder);

// One argument of a desktop entry's Exec key, quoted and escaped as the entry format asks.
QString desktopExecArgument(const QString& arg);

}  // namespace veltrane::os
