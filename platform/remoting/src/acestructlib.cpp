/*
 * Describes eight remoting classes, three structures and five arrays, and keeps them in the class
 * registry while the program runs. Each description is a function-local static that pairs a class
 * name with a factory; a structure also lists its fields as member pointers. When a message names
 * a structure, BinMessage::readStruct resolves that name to a description, creates the object
 * through it and lets the object read its own fields.
 */
#include "veltrane/remoting/acestructlib.h"

namespace veltrane::remoting {

// --- structures ---

const ClassInfo& TProviderSql::staticClassInfo() {
    // The third slot creates a structure, the fourth an array. readStruct's cache compares
    // descriptions by address, so each class needs exactly one such object.
    static const ClassInfo info{"TProviderSql", nullptr, &TProviderSql::create, nullptr};
    return info;
}
const FieldList<TProviderSql>& TProviderSql::fields() {
    static const FieldList<TProviderSql> f{
        {"ProviderName", &TProviderSql::ProviderName},
        {"sSql", &TProviderSql::sSql},
    };
    return f;
}

const ClassInfo& TDeltaToApplyEx::staticClassInfo() {
    static const ClassInfo info{"TDeltaToApplyEx", nullptr, &TDeltaToApplyEx::create, nullptr};
    return info;
}
const FieldList<TDeltaToApplyEx>& TDeltaToApplyEx::fields() {
    static const FieldList<TDeltaToApplyEx> f{
        {"ProviderName", &TDeltaToApplyEx::ProviderName},
        {"Delta", &TDeltaToApplyEx::Delta},
    };
    return f;
}

const ClassInfo& TStructSaveData::staticClassInfo() {
    static const ClassInfo info{"TStructSaveData", nullptr, &TStructSaveData::create, nullptr};
    return info;
}
const FieldList<TStructSaveData>& TStructSaveData::fields() {
    // Not in wire order: by compareText these fields sort as Delta, FldTableName, ProviderName.
    static const FieldList<TStructSaveData> f{
        {"ProviderName", &TStructSaveData::ProviderName},
        {"FldTableName", &TStructSaveData::FldTableName},
        {"Delta", &TStructSaveData::Delta},
    };
    return f;
}

// --- arrays ---

const ClassInfo& TDataArrayA::staticClassInfo() {
    static const ClassInfo info{"TDataArrayA", nullptr, nullptr, &TDataArrayA::create};
    return info;
}
const ClassInfo& TDataArrayEx::staticClassInfo() {
    static const ClassInfo info{"TDataArrayEx", nullptr, nullptr, &TDataArrayEx::create};
    return info;
}
const ClassInfo& TDeltaArrayEx::staticClassInfo() {
    static const ClassInfo info{"TDeltaArrayEx", nullptr, nullptr, &TDeltaArrayEx::create};
    return info;
}
const ClassInfo& TArySaveData::staticClassInfo() {
    static const ClassInfo info{"TArySaveData", nullptr, nullptr, &TArySaveData::create};
    return info;
}
const ClassInfo& TSqlArrayEx::staticClassInfo() {
    static const ClassInfo info{"TSqlArrayEx", nullptr, nullptr, &TSqlArrayEx::create};
    return info;
}

// --- registration ---

namespace {
// Must stay above the registration object: statics of one source file are initialized in order,
// and its constructor reads this table. Filling the table also constructs the descriptions first,
// so they are destroyed only after that object has unregistered them.
const ClassInfo* const kRegistrationOrder[] = {
    &TDeltaToApplyEx::staticClassInfo(), &TProviderSql::staticClassInfo(), &TStructSaveData::staticClassInfo(),
    &TDataArrayEx::staticClassInfo(),    &TDeltaArrayEx::staticClassInfo(), &TSqlArrayEx::staticClassInfo(),
    &TDataArrayA::staticClassInfo(),     &TArySaveData::staticClassInfo(),
};
}  // namespace

void registerAceStructLib() {
    for (const ClassInfo* info : kRegistrationOrder) registerClass(*info);
}

void unregisterAceStructLib() {
    for (const ClassInfo* info : kRegistrationOrder) unregisterClass(*info);
}

namespace {
// Registers the classes when the program starts and unregisters them when it ends. The registry
// is created by the first registration, so it outlives this object.
struct Registration {
    Registration() { registerAceStructLib(); }
    ~Registration() { unregisterAceStructLib(); }
} registration;
}  // namespace

}  // namespace veltrane::remoting
