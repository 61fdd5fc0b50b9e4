#pragma once
// The batch structures and arrays: several datasets fetched or saved in one remote call.
//
//   structure          declared order                          wire order
//   TProviderSql       ProviderName, sSql                      ProviderName, sSql
//   TDeltaToApplyEx    ProviderName, Delta                     Delta, ProviderName
//   TStructSaveData    ProviderName, FldTableName, Delta       Delta, FldTableName, ProviderName
//
//   array              items
//   TDataArrayA        TProviderSql      the queries of a batched open
//   TDataArrayEx       Binary            the data packets of a batched open, one per query
//   TDeltaArrayEx      TDeltaToApplyEx   the change packets of a batched save (ApplyUpdatesEx)
//   TArySaveData       TStructSaveData   the change packets of a batched save (SaveDataToProvider)
//   TSqlArrayEx        String            a list of SQL texts
//
// A Delta and an item of TDataArrayEx hold a packet as a Variant in its own wire form (type code
// 0x2011, length, bytes): see variantToStream() and variantFromStream().
//
// The classes are registered when the program starts, in the order TDeltaToApplyEx,
// TProviderSql, TStructSaveData, TDataArrayEx, TDeltaArrayEx, TSqlArrayEx, TDataArrayA,
// TArySaveData, and unregistered in the same order when it ends.

#include "veltrane/remoting/classregistry.h"
#include "veltrane/remoting/complextype.h"
#include "veltrane/remoting/roarray.h"

namespace veltrane::remoting {

// One query of a batched open: the server data provider and the SQL text it is to run.
class TProviderSql : public ComplexType<TProviderSql> {
public:
    QByteArray ProviderName;  // String
    QByteArray sSql;          // String

    static const ClassInfo& staticClassInfo();
    static const FieldList<TProviderSql>& fields();
};

// The change packet of one dataset and the provider that applies it.
class TDeltaToApplyEx : public ComplexType<TDeltaToApplyEx> {
public:
    QByteArray ProviderName;  // String
    BinaryField Delta;        // Binary

    static const ClassInfo& staticClassInfo();
    static const FieldList<TDeltaToApplyEx>& fields();
};

// The change packet of one dataset, its provider and the table its rows belong to.
class TStructSaveData : public ComplexType<TStructSaveData> {
public:
    QByteArray ProviderName;  // String
    QByteArray FldTableName;  // String
    BinaryField Delta;        // Binary

    static const ClassInfo& staticClassInfo();
    static const FieldList<TStructSaveData>& fields();
};

class TDataArrayA final : public TROStructArray<TDataArrayA, TProviderSql> {
public:
    static const ClassInfo& staticClassInfo();
};

class TDataArrayEx final : public TROBinaryArray<TDataArrayEx> {
public:
    static const ClassInfo& staticClassInfo();
};

class TDeltaArrayEx final : public TROStructArray<TDeltaArrayEx, TDeltaToApplyEx> {
public:
    static const ClassInfo& staticClassInfo();
};

class TArySaveData final : public TROStructArray<TArySaveData, TStructSaveData> {
public:
    static const ClassInfo& staticClassInfo();
};

class TSqlArrayEx final : public TROStringArray<TSqlArrayEx> {
public:
    static const ClassInfo& staticClassInfo();
};

// Registration of the eight classes, in the order above. Both run once on their own when the
// program starts and ends; calling them again is harmless.
void registerAceStructLib();
void unregisterAceStructLib();

}  // namespace veltrane::remoting
