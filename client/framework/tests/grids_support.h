#pragma once
// Shared by the tests of the grids, picks, query menu and import wizard.

#include "veltrane/dataset/clientdataset.h"
#include "veltrane/dataset/remoteserver.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <functional>
#include <ostream>
#include <vector>

// Readable QStrings in test failures.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace veltrane::framework::test {

using dataset::ClientDataSet;
using dataset::DataType;
using dataset::FieldDef;

// A stock list: ID, Name (text 20), Qty (integer), Price (float), Day (date); `rows` rows.
inline void fillStock(ClientDataSet& ds, int rows = 5) {
    ds.close();
    ds.setFieldDefs({{QStringLiteral("ID"), DataType::Integer},
                     {QStringLiteral("Name"), DataType::String, 20},
                     {QStringLiteral("Qty"), DataType::Integer},
                     {QStringLiteral("Price"), DataType::Float},
                     {QStringLiteral("Day"), DataType::Date}});
    ds.createDataSet();
    static const char* names[] = {"Bolt", "Anchor", "钢筋", "bolt M8", "Cable"};
    for (int i = 0; i < rows; ++i) {
        ds.append();
        ds.fieldByName(QStringLiteral("ID")).setAsInteger(i + 1);
        ds.fieldByName(QStringLiteral("Name")).setAsString(QString::fromUtf8(names[i % 5]) + (i >= 5 ? QString::number(i) : QString()));
        ds.fieldByName(QStringLiteral("Qty")).setAsInteger((i % 7) + 1);
        ds.fieldByName(QStringLiteral("Price")).setAsFloat(1.5 * (i + 1));
        ds.fieldByName(QStringLiteral("Day")).setAsDate(QDate(2024, 1, 1).addDays(i));
        ds.post();
    }
    ds.mergeChangeLog();
    ds.first();
}

inline QByteArray stockPacket(int rows = 5) {
    ClientDataSet ds;
    fillStock(ds, rows);
    return ds.data();
}

// A server whose provider answers every command text with the same packet and remembers the texts.
// A text containing `refuse` fails as the server would fail it.
class FakeServer : public dataset::RemoteServer {
public:
    QByteArray packet = stockPacket();
    std::function<QByteArray(const QString& command)> answer;
    QStringList commands;
    QStringList providers;
    QString refuse = QStringLiteral("BAD");

    dataset::GetRecordsReply getRecords(const dataset::GetRecordsRequest& r) override {
        commands << r.commandText;
        providers << r.providerName;
        if (!refuse.isEmpty() && r.commandText.contains(refuse)) throw std::runtime_error("Invalid column name 'BAD'.");
        dataset::GetRecordsReply reply;
        reply.packet = answer ? answer(r.commandText) : packet;
        ClientDataSet probe;
        probe.setData(reply.packet);
        reply.recordsOut = probe.recordCount();
        return reply;
    }
    dataset::ApplyUpdatesReply applyUpdates(const QString&, const QByteArray&, int) override { return {}; }
};

// A dataset on the fake server, opened with the text.
inline void openOn(ClientDataSet& ds, FakeServer& server, const QString& sql, const QString& name = QStringLiteral("CdsMaster")) {
    ds.setName(name);
    ds.setRemoteServer(&server);
    ds.setProviderName(QStringLiteral("DSP_PickData"));
    ds.setCommandText(sql);
    ds.open();
}

}  // namespace veltrane::framework::test
