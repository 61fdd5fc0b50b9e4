#pragma once
// A window's size on the screen: kept inside the screen, and remembered from one opening to the next.
// Everything runs on the main thread.

#include <QString>

class QWidget;

namespace veltrane::core {

// Keeps a shown window on its screen: one larger than the screen's free area is made to fit it (one
// of a fixed size too: it keeps a fixed size, the screen's), one lying partly outside it is moved in.
// A maximised window is left as it is.
void FitWindowToScreen(QWidget* window);
// Fits the window to its screen (FitWindowToScreen) each time it is shown, and again once it has shown.
// The modal opener does this with every window it shows.
void KeepWindowOnScreen(QWidget* window);

// The size a window had when it was last closed, kept in Client.ini (section [FormSize], key the
// window's name + caption, "width,height" or "max" when it was maximised; not for a window of a fixed
// size). RememberWindowSize keeps it; RestoreWindowSize gives it to the window again and returns true
// when the window was maximised then (the caller shows it maximised).
void RememberWindowSize(QWidget* window, const QString& caption);
bool RestoreWindowSize(QWidget* window, const QString& caption);
// Whether a size of the window was kept (it then opens at that size, not at one of its own choosing).
bool HasRememberedSize(const QWidget* window, const QString& caption);

}  // namespace veltrane::core
