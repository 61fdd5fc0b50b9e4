/*
 * Resolves names against the generated lists and derives interface ids from names. Each lookup
 * scans its list in order and returns a pointer to the first match inside that list, so the caller
 * gets no copy and frees nothing.
 */
#include "veltrane/remoting/types.h"
#include "veltrane/services/catalogue.h"

#include <QString>

namespace veltrane::services::catalogue {

const Service* findService(std::string_view name) {
    for (const Service& s : services())
        if (remoting::sameText(s.name, name)) return &s;
    return nullptr;
}

// The service's own methods are searched first, so one of them wins over a provider request of the
// same name.
const Method* findMethod(const Service& service, std::string_view method) {
    for (const Method& m : service.methods)
        if (remoting::sameText(m.name, method)) return &m;
    if (service.provider)
        for (const Method& m : providerRequests())
            if (remoting::sameText(m.name, method)) return &m;
    return nullptr;
}

const Structure* findStructure(std::string_view name) {
    for (const Structure& s : structures())
        if (remoting::sameText(s.name, name)) return &s;
    return nullptr;
}

const Array* findArray(std::string_view name) {
    for (const Array& a : arrays())
        if (remoting::sameText(a.name, name)) return &a;
    return nullptr;
}

QUuid derivedInterfaceId(std::string_view library, std::string_view interfaceName) {
    // The namespace of this program's interface identifiers.
    static const QUuid ns = QUuid::fromString(QStringLiteral("{6F2B1C9E-4D3A-5B8E-9C71-2A0D4E6F8B13}"));
    // Unlike the lookups, the hash depends on letter case: "Lib.IFoo" and "lib.IFoo" give
    // different ids.
    const std::string name = std::string(library) + "." + std::string(interfaceName);
    return QUuid::createUuidV5(ns, QByteArray(name.data(), static_cast<qsizetype>(name.size())));
}

}  // namespace veltrane::services::catalogue
