// The export of libQuillon.so.
#include "veltrane/valuation/mainform.h"
#include "veltrane/valuation/quillon.h"
#include "veltrane/os/gbk.h"

#include <QApplication>

extern "C" unsigned char hyqdgc_2014(const char* targetFileName, int) {
    try {
        // The window needs the host's QApplication; without one nothing can be chosen.
        if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return 0;
        veltrane::valuation::TFrmMainForm form;
        form.model().TargetFileName = targetFileName ? veltrane::os::fromGbk(std::string_view(targetFileName)) : QString();
        form.exec();
        return form.model().ResValue ? 1 : 0;
    } catch (...) {
        return 0;
    }
}
