// A stand-in for the outside family library: each export marks the object it is given.
// The library is unloaded after each call, so the texts it leaves behind live on the heap
// (a QStringLiteral would point into the unloaded library).
#include <QObject>
#include <QVariant>

#include <stdexcept>

extern "C" {

__attribute__((visibility("default"))) void GetObjectA(void* application, void* object) {
    static_cast<QObject*>(object)->setProperty("familyCall", QString::fromLatin1("GetObjectA"));
    static_cast<QObject*>(object)->setProperty("familyApp", QVariant::fromValue(static_cast<QObject*>(application)));
}

__attribute__((visibility("default"))) void GetObject(void*, void* object) {
    static_cast<QObject*>(object)->setProperty("familyCall", QString::fromLatin1("GetObject"));
}

// Raises, as a broken library could.
__attribute__((visibility("default"))) void GetTreeList(void*, void*) { throw std::runtime_error("tree failed"); }

}  // extern "C"
