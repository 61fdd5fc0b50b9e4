// The identity card's text file on any bytes: every encoding guess and line shape must give
// fields (possibly empty) and dates that are either empty or "yyyy-mm-dd".
#include "veltrane/idcard/idcard.h"

#include <cstdint>
#include <cstdlib>

using namespace veltrane::idcard;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 64 * 1024) return 0;
    const CardData card = parseCardText(QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)));
    for (const QString* date : {&card.bday, &card.yxqks, &card.yxqjs})
        if (!date->isEmpty() && (date->size() != 10 || date->at(4) != QLatin1Char('-') || date->at(7) != QLatin1Char('-'))) std::abort();
    return 0;
}
