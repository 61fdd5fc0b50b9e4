#pragma once
// Closing a window a test has looked at. A window that refuses to close (it asks about unsaved
// input, or its own rules hold it open) is hidden instead: the modal opener's loop ends on either,
// so a refusal that the test does not look at cannot leave the program waiting for ever.

#include <QWidget>

namespace veltrane::testsupport {

inline void CloseShown(QWidget* w) {
    if (!w) return;
    w->close();
    if (w->isVisible()) w->hide();
}

}  // namespace veltrane::testsupport
