/*
 * Builds an ancestor window around the given rules and limits its page number and page size boxes
 * to whole numbers from 1 to 99999.
 */
#include "common/windows.h"

#include <QIntValidator>
#include <QLineEdit>

namespace veltrane::costcontrol {

QWidget* NewListWindow(std::unique_ptr<framework::TFrmAncestor> rules, QWidget* parent) {
    auto* w = new framework::AncestorWindow(std::move(rules), parent);
    for (const char* name : {"EdtPage", "EdtPageSize"})
        if (auto* e = qobject_cast<QLineEdit*>(w->Widget(QString::fromLatin1(name)))) e->setValidator(new QIntValidator(1, 99999, e));
    return w;
}

}  // namespace veltrane::costcontrol
