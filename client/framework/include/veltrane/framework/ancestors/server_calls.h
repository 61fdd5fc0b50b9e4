#pragma once
// What the directory windows (the administration module's and the pick windows every module opens)
// ask of the server besides their datasets: one value of a query, a statement, the next number of a
// numbering type, a batch of reads in one call, and the opening of a dataset with an SQL text. The
// defaults are the client core's helpers (RemoteSqlLookup, RemoteExecSql, GetBillIDExLen,
// BaseService.GetProviderData, OpenDataSetSql); tests replace them.

#include "veltrane/dataset/clientdataset.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <utility>
#include <vector>

namespace veltrane::framework {

// One item of a batched read: provider name and SQL text.
using ProviderSql = std::pair<QString, QString>;

struct ServerCalls {
    std::function<QVariant(const QString& sql)> lookup;        // first column of the first row; null when none
    std::function<void(const QString& sql)> exec;              // one ExecSQL text
    std::function<QString(const QString& type, int length)> nextNumber;
    std::function<std::vector<QByteArray>(const std::vector<ProviderSql>& items)> batch;
    std::function<void(dataset::ClientDataSet& ds, const QString& sql)> open;

    static ServerCalls coreDefaults();
};

// The helpers the windows use now; SetServerCalls(nullptr) restores the core's.
const ServerCalls& Server();
void SetServerCalls(const ServerCalls* server);

// The count a "select count(*) ..." look-up answers (0 for none).
int LookupCount(const QString& sql);

// Opens the dataset with the text through Server().open.
void OpenSql(dataset::ClientDataSet& ds, const QString& sql);

// Field labels by name, for the fields the dataset has.
void SetFieldLabels(dataset::ClientDataSet& ds, std::initializer_list<std::pair<const char*, const char*>> labels);

// A number box's text as a whole number; raises the warning "<label>必须是数字！" (and aborts)
// when it holds anything else.
int NumberBoxValue(const QString& text, const QString& label);

}  // namespace veltrane::framework

namespace veltrane::framework {

// Shows only the named fields in grids, in the dataset's order (the others stay in the data).
void ShowOnlyFields(dataset::ClientDataSet& ds, const QStringList& fields);

// A changed name fills the pinyin code field "EasyID" with its initials.
void FillPinyinFromName(dataset::ClientDataSet& ds, const QString& nameField);

}  // namespace veltrane::framework
