/*
 * Watches the viewport of a window's sheet and runs a callback after a double click there; a
 * window without a sheet is left alone.
 */
#include "wages/double_click.h"

#include "veltrane/sheet/sheet_widget.h"

#include <QEvent>
#include <QTimer>

namespace veltrane::admin {

namespace {
class DoubleClickFilter : public QObject {
public:
    DoubleClickFilter(QObject* parent, std::function<void()> fn) : QObject(parent), fn_(std::move(fn)) {}
    bool eventFilter(QObject* watched, QEvent* e) override {
        // The zero timer lets the sheet finish with the event first; it is dropped if the filter
        // is destroyed before it fires.
        if (e->type() == QEvent::MouseButtonDblClick) QTimer::singleShot(0, this, [this] { fn_(); });
        return QObject::eventFilter(watched, e);
    }

private:
    std::function<void()> fn_;
};
}  // namespace

void OnSheetDoubleClick(QWidget* window, std::function<void()> fn) {
    auto* sheet = window ? window->findChild<sheet::SheetWidget*>() : nullptr;
    if (!sheet) return;
    // The sheet is the filter's parent and deletes it.
    sheet->viewport()->installEventFilter(new DoubleClickFilter(sheet, std::move(fn)));
}

}  // namespace veltrane::admin
