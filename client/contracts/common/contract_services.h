#pragma once
// What the contract windows ask of the server besides their datasets: the batched read and the
// batched save of OperService, single values, numbers, the server's clock, one-off data packets and
// statements; and the clipboard. The defaults use the client core (TDM's message and channel, the
// TDM_Client helpers); tests install their own (SetDefaultContractServices).

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <functional>
#include <vector>

namespace veltrane::contracts {

// One item of OperService.GetProviderData: the provider and the text it runs.
struct ProviderQuery {
    QString provider;
    QString sql;
};

// One item of OperService.SaveDataToProvider: provider, target table, change packet.
struct SaveItem {
    QString provider;
    QString table;
    QByteArray delta;
};

struct ContractServices {
    // OperService.GetProviderData: one data packet per item, in order.
    std::function<std::vector<QByteArray>(const std::vector<ProviderQuery>&)> providerData;
    // OperService.SaveDataToProvider: every item in one call (all or nothing on the server).
    std::function<void(const std::vector<SaveItem>&)> saveData;
    // RemoteSqlLookup: the first column of the first row as text ("" when no row).
    std::function<QString(const QString& sql)> lookup;
    // GetBillIDEx: the next number of a numbering type (default length 3).
    std::function<QString(const QString& type)> nextNumber;
    // GetServerTime.
    std::function<QDateTime()> serverTime;
    // LoadDataBySql: the data packet of one text.
    std::function<QByteArray(const QString& sql)> loadData;
    // RemoteExecSql.
    std::function<void(const QString& sql)> execSql;
    // The system clipboard.
    std::function<void(const QString& text)> setClipboard;

    static ContractServices coreDefaults();
};

// The services new contract windows start with: the client core's unless replaced.
ContractServices DefaultContractServices();
// Replaces them (tests); nullptr restores the client core's. The caller keeps the object.
void SetDefaultContractServices(const ContractServices* services);

}  // namespace veltrane::contracts
