#pragma once
// Small dataset helpers of the cost-control windows.

#include "veltrane/dataset/clientdataset.h"

#include <QString>

namespace veltrane::framework {
class TFrmAncestor;
}

namespace veltrane::costcontrol {

// Puts the dataset on a data connection of the window's context (when it has none) under a provider.
void Connect(const framework::TFrmAncestor& window, dataset::ClientDataSet& ds, const char* connection, const char* provider);
// Opens the text into the dataset (what OpenTableWhere / OpenDataSetSql send).
void OpenSql(dataset::ClientDataSet& ds, const QString& sql);
// "select * from <table> " + where.
QString TableWhereSql(const QString& table, const QString& where);
// A typed number: "" is 0; anything else must read as a number with "." whatever the locale.
double NumberOf(const QString& text, bool* ok = nullptr);

}  // namespace veltrane::costcontrol
