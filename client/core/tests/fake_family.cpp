// A stand-in for the outside family library: each export marks the object it is given.
#include <QObject>
#include <QVariant>

#include <stdexcept>

extern "C" {

__attribute__((visibility("default"))) void GetObjectA(void* application, void* object) {
    static_cast<QObject*>(object)->setProperty("familyCall", QStringLiteral("GetObjectA"));
    static_cast<QObject*>(object)->setProperty("familyApp", QVariant::fromValue(static_cast<QObject*>(application)));
}

__attribute__((visibility("default"))) void GetObject(void*, void* object) {
    static_cast<QObject*>(object)->setProperty("familyCall", QStringLiteral("GetObject"));
}

// Raises, as a broken library could.
__attribute__((visibility("default"))) void GetTreeList(void*, void*) {
    throw std::runtime_error("tree failed");
}

}  // extern "C"
