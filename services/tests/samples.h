#pragma once
// Sample values for the round-trip tests, written straight from a declared type of the catalogue:
// the tests build a request's and a reply's values from the description with their own rules of
// order (in and var values written; Result first for own methods, last for provider requests), so
// that the generated proxies and call classes are checked against the description, not against
// themselves.

#include "veltrane/remoting/binmessage.h"
#include "veltrane/remoting/types.h"
#include "veltrane/remoting/variant.h"
#include "veltrane/services/catalogue.h"

#include <QByteArray>
#include <QString>
#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

namespace samples {

using namespace veltrane;
using services::catalogue::Kind;
using services::catalogue::Method;
using services::catalogue::Mode;
using services::catalogue::Param;
using services::catalogue::Type;

// Writes one sample value of `type`; `seed` picks the value and moves on.
void writeSample(remoting::BinMessage& m, const Type& type, int& seed, bool inStructure = false);

inline void writeStructureSample(remoting::BinMessage& m, const std::string_view name, int& seed) {
    const auto* s = services::catalogue::findStructure(name);
    if (!s) throw std::logic_error("no structure " + std::string(name));
    m.writePresent(true);
    m.writeString(QByteArray(s->name.data(), static_cast<qsizetype>(s->name.size())));
    std::vector<const services::catalogue::Field*> wire;
    for (const auto& f : s->fields) wire.push_back(&f);
    std::stable_sort(wire.begin(), wire.end(), [](const auto* a, const auto* b) { return remoting::compareText(a->name, b->name) < 0; });
    for (const auto* f : wire) writeSample(m, f->type, seed, true);
}

inline void writeSample(remoting::BinMessage& m, const Type& type, int& seed, bool inStructure) {
    const int n = seed++;
    switch (type.kind) {
        case Kind::String:
            m.writeString(QByteArray("s") + QByteArray::number(n) + "\xD6\xD0");
            break;  // GBK
        case Kind::WideString:
            m.writeWideString(QString::fromUtf8("w%1中").arg(n));
            break;
        case Kind::Integer:
            m.writeInteger(n * 7 - 50);
            break;
        case Kind::Int64:
            m.writeInt64((std::int64_t{1} << 33) * n + 5);
            break;
        case Kind::Double:
            m.writeDouble(n + 0.25);
            break;
        case Kind::DateTime:
            m.writeDateTime(40000 + n + 0.5);
            break;
        case Kind::Boolean:
            m.writeBoolean(n % 2 == 1);
            break;
        case Kind::Variant:
            switch (n % 4) {
                case 0:
                    m.writeVariant(remoting::Variant::null());
                    break;
                case 1:
                    m.writeVariant(remoting::Variant::fromInteger(n));
                    break;
                case 2:
                    m.writeVariant(remoting::Variant::fromString("v" + QByteArray::number(n)));
                    break;
                default:
                    m.writeVariant(remoting::Variant::fromBytes("packet" + QByteArray::number(n)));
                    break;
            }
            break;
        case Kind::Binary:
            // A structure always carries its stream; elsewhere every third value is none.
            if (!inStructure && n % 3 == 0) m.writeBinary(std::nullopt);
            else m.writeBinary(remoting::variantToStream(remoting::Variant::fromBytes("pk" + QByteArray::number(n))));
            break;
        case Kind::Structure:
            if (n % 5 == 0) m.writePresent(false);
            else writeStructureSample(m, type.name, seed);
            break;
        case Kind::Array: {
            const auto* a = services::catalogue::findArray(type.name);
            if (!a) throw std::logic_error("no array " + std::string(type.name));
            if (n % 4 == 0) {
                m.writePresent(false);
                break;
            }
            m.writePresent(true);
            m.writeInteger(2);
            for (int i = 0; i < 2; ++i) {
                if (a->item.kind == Kind::Structure) writeStructureSample(m, a->item.name, seed);
                else writeSample(m, a->item, seed);
            }
            break;
        }
    }
}

// The values of a request: every in and var parameter in declared order.
inline QByteArray requestValues(const Method& method, int seed) {
    remoting::BinMessage m;
    m.startReply("", "");
    for (const Param& p : method.params)
        if (p.mode != Mode::Out) writeSample(m, p.type, seed);
    return m.body().mid(8);
}

// The values of a reply: own methods Result first, then every var and out parameter in declared
// order; provider requests the var and out parameters, then Result last.
inline QByteArray replyValues(const Method& method, int seed) {
    remoting::BinMessage m;
    m.startReply("", "");
    if (method.result && !method.providerRequest) writeSample(m, *method.result, seed);
    for (const Param& p : method.params)
        if (p.mode != Mode::In) writeSample(m, p.type, seed);
    if (method.result && method.providerRequest) writeSample(m, *method.result, seed);
    return m.body().mid(8);
}

}  // namespace samples
