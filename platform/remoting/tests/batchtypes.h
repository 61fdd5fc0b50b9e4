/*
 * Defines small structures and typed arrays that tests can read from and write to messages, and
 * registers them all during static initialisation. Each class derives from a template that takes
 * the class itself as argument and supplies the create function its class info points to. A
 * structure adds a list pairing field names with member pointers, while an array names its item
 * kind through its base. Class infos and field lists are function-local statics, built on first
 * call, so registration does not depend on the order in which globals are initialised.
 */
#pragma once
// Structures and arrays for the framework's tests, shaped like the batch classes of the services
// (the same class names, fields and item kinds), so that golden bytes read the same. The services'
// own classes are generated and tested in services.

#include "veltrane/remoting/classregistry.h"
#include "veltrane/remoting/complextype.h"
#include "veltrane/remoting/roarray.h"

namespace batchtypes {

using namespace veltrane::remoting;

class TProviderSql : public ComplexType<TProviderSql> {
public:
    QByteArray ProviderName;
    QByteArray sSql;

    static const ClassInfo& staticClassInfo() {
        // A structure puts its create function in the third slot and leaves the fourth null; the
        // arrays below do the reverse.
        static const ClassInfo info{"TProviderSql", nullptr, &TProviderSql::create, nullptr};
        return info;
    }
    static const FieldList<TProviderSql>& fields() {
        // Names are paired with members by hand here, so a member added to the class stays out of
        // this list until it gets its own entry.
        static const FieldList<TProviderSql> f{{"ProviderName", &TProviderSql::ProviderName}, {"sSql", &TProviderSql::sSql}};
        return f;
    }
};

class TDeltaToApplyEx : public ComplexType<TDeltaToApplyEx> {
public:
    QByteArray ProviderName;
    BinaryField Delta;

    static const ClassInfo& staticClassInfo() {
        static const ClassInfo info{"TDeltaToApplyEx", nullptr, &TDeltaToApplyEx::create, nullptr};
        return info;
    }
    static const FieldList<TDeltaToApplyEx>& fields() {
        static const FieldList<TDeltaToApplyEx> f{{"ProviderName", &TDeltaToApplyEx::ProviderName}, {"Delta", &TDeltaToApplyEx::Delta}};
        return f;
    }
};

class TStructSaveData : public ComplexType<TStructSaveData> {
public:
    QByteArray ProviderName;
    QByteArray FldTableName;
    BinaryField Delta;

    static const ClassInfo& staticClassInfo() {
        static const ClassInfo info{"TStructSaveData", nullptr, &TStructSaveData::create, nullptr};
        return info;
    }
    static const FieldList<TStructSaveData>& fields() {
        static const FieldList<TStructSaveData> f{{"ProviderName", &TStructSaveData::ProviderName},
                                                  {"FldTableName", &TStructSaveData::FldTableName},
                                                  {"Delta", &TStructSaveData::Delta}};
        return f;
    }
};

// Items are TProviderSql structures, so both classes are registered below. The allocation test
// reads 1000 nil items from the count E8030000 (0x3E8, low byte first) and one zero byte for each.
class TDataArrayA final : public TROStructArray<TDataArrayA, TProviderSql> {
public:
    static const ClassInfo& staticClassInfo() {
        static const ClassInfo info{"TDataArrayA", nullptr, nullptr, &TDataArrayA::create};
        return info;
    }
};

// Items are binary values, so unlike the structure arrays it names no item class.
class TDataArrayEx final : public TROBinaryArray<TDataArrayEx> {
public:
    static const ClassInfo& staticClassInfo() {
        static const ClassInfo info{"TDataArrayEx", nullptr, nullptr, &TDataArrayEx::create};
        return info;
    }
};

class TDeltaArrayEx final : public TROStructArray<TDeltaArrayEx, TDeltaToApplyEx> {
public:
    static const ClassInfo& staticClassInfo() {
        static const ClassInfo info{"TDeltaArrayEx", nullptr, nullptr, &TDeltaArrayEx::create};
        return info;
    }
};

class TArySaveData final : public TROStructArray<TArySaveData, TStructSaveData> {
public:
    static const ClassInfo& staticClassInfo() {
        static const ClassInfo info{"TArySaveData", nullptr, nullptr, &TArySaveData::create};
        return info;
    }
};

class TSqlArrayEx final : public TROStringArray<TSqlArrayEx> {
public:
    static const ClassInfo& staticClassInfo() {
        static const ClassInfo info{"TSqlArrayEx", nullptr, nullptr, &TSqlArrayEx::create};
        return info;
    }
};

// The list is kept by hand: a class added above is registered only once its info is entered here.
// The variable below that calls this is inline, so the program holds one copy and makes that call
// once, however many sources include the header.
inline void registerBatchTypes() {
    for (const ClassInfo* info : {&TDeltaToApplyEx::staticClassInfo(), &TProviderSql::staticClassInfo(),
                                  &TStructSaveData::staticClassInfo(), &TDataArrayEx::staticClassInfo(), &TDeltaArrayEx::staticClassInfo(),
                                  &TSqlArrayEx::staticClassInfo(), &TDataArrayA::staticClassInfo(), &TArySaveData::staticClassInfo()})
        registerClass(*info);
}

// Registered before the tests run.
inline const bool registered = (registerBatchTypes(), true);

}  // namespace batchtypes
