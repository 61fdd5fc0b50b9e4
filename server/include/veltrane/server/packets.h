#pragma once
// Result sets as data packets and change packets as row changes: the bridge between the database
// layer and the DataSnap packets that client datasets read and write.
//
// A data packet's fields take their types and widths from the schema (VARCHAR(n) -> text of n
// bytes, widened to the longest value; DECIMAL(p,s) -> BCD; DATETIME -> timestamp; ...). Texts
// travel in GBK. The packet names the table its rows can be written back to in the property
// TABLE_NAME, marks that table's key in PRIMARY_KEY, and tells each field's source column in its
// field property ORIGIN ("table.column"); a change packet keeps these properties, so the server
// knows where a change goes without remembering anything between calls.

#include "veltrane/dataset/packet.h"
#include "veltrane/server/database.h"
#include "veltrane/server/value.h"
#include "veltrane/server/writes.h"

#include <QByteArray>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace veltrane::server {

// The table a result set's rows can be written back to: among the tables its columns come from,
// the one whose whole primary key is among the columns, then the one with the most columns.
// Empty when no column comes from a table.
std::string writableTable(Database& db, const ResultSet& rows);
std::string writableTable(Database& db, const std::vector<ColumnInfo>& columns);

// A data packet of the rows (all of them, or `count` rows from `first`).
QByteArray buildDataPacket(Database& db, const ResultSet& rows, std::size_t first = 0, std::size_t count = static_cast<std::size_t>(-1));
// The same packet in its travelling form (packetToStream), written once.
QByteArray buildDataPacketStream(Database& db, const ResultSet& rows, std::size_t first = 0,
                                 std::size_t count = static_cast<std::size_t>(-1));

// A data packet as it travels: the Variant byte array in its own wire form (for a Binary).
QByteArray packetToStream(const QByteArray& packet);

// How many rows a statement is about to give, for sizing its packet: a hint, or a count run when
// the rows turn out to be many.
struct StreamOptions {
    std::int64_t expectedRows = -1;
    std::function<std::int64_t()> countRows;
    // The statement's rows come unordered and are written in the order of these result columns
    // (all up or all down), as SQLite's ORDER BY of them under BINARY or NOCASE orders them: NULL
    // first, then numbers, texts and bytes. Rows alike in every key keep the order they came in.
    struct SortKey {
        int column = 0;
        bool noCase = false;  // texts compared as NOCASE compares them (A-Z as a-z), else byte by byte
    };
    std::vector<SortKey> sortKeys;
    bool sortDescending = false;
};

// The rows of a prepared SELECT as a data packet in its travelling form, encoded straight from the
// statement into one block (no result set in between), with room kept in front of it for the
// message that carries it. The bytes are those of buildDataPacketStream over the same rows.
QByteArray writePacketStream(Database& db, Statement& stmt, const StreamOptions& options = {}, std::int64_t* rowsWritten = nullptr);

// Takes rows one at a time, as they are made (a row's cells in the order of its columns; the row
// is only lent for the call).
using RowSink = std::function<void(const std::vector<Value>&)>;

// Rows the server makes one by one (a report's), of these columns, as a data packet in its
// travelling form, each row encoded as `produce` hands it to its sink (no result set in between).
// The bytes are those of buildDataPacketStream over a result set of the same columns and rows.
// When a later row needs the fields written otherwise than the first rows showed (a text too long
// for a one-byte length, say), `produce` is called again from the start: it makes the same rows.
QByteArray producedPacketStream(Database& db, const std::vector<ColumnInfo>& columns, const std::function<void(const RowSink&)>& produce);

// The packet stream of any query the server answers with rows: a single SELECT goes straight
// from SQLite to the packet; a procedure call through its result set.
QByteArray queryPacketStream(Database& db, std::string_view sql, std::int64_t* rowsWritten = nullptr);

// The keys by which queryPacketStream sorts the rows of a single SELECT as it writes them
// (StreamOptions::sortKeys), with their direction; empty where SQLite orders them.
std::vector<StreamOptions::SortKey> rowsSortedAsWritten(Database& db, std::string_view sql, bool* descending = nullptr);

// One page of a SELECT (see openPage) as a packet stream, with the row count of the whole query.
QByteArray pagePacketStream(Database& db, std::string_view selectSql, int pageSize, int pageIndex, std::int64_t* total,
                            std::int64_t* rowsWritten = nullptr);

// The changes of a change packet, for one table.
struct DeltaChanges {
    std::string table;                       // the packet's TABLE_NAME (empty when it has none)
    std::vector<RowChange> rows;             // in packet order
    std::vector<dataset::UpdateKind> kinds;  // the kind of each change, for the result packet
};

// Reads a change packet; the fields map to the columns of `table` (the packet's own TABLE_NAME when
// `table` is empty) through their ORIGIN, else by name; fields of other tables are left out. Throws
// dataset::PacketError for a malformed packet and SqlError when no table is known.
DeltaChanges readChangePacket(Database& db, const QByteArray& packet, std::string table = {});

struct ApplyOutcome {
    int errorCount = 0;
    QByteArray resultPacket;  // the apply result packet, empty when nothing was refused
    bool committed = false;   // false: nothing of the call stayed in the database
    std::string firstError;   // the first refused change's message, for callers that raise it
};

// Applies a change packet to its table by the table's key columns, in one transaction (a savepoint
// inside an open one), counting refused rows. maxErrors -1: apply what can be applied; n >= 0:
// more than n refusals roll everything back.
ApplyOutcome applyChangePacket(Database& db, const QByteArray& packet, int maxErrors, std::string table = {});
// The same for the changes of a packet read before (a save that checks them first reads it once).
// callerUndoes as applyChanges has it (writes.h).
ApplyOutcome applyDeltaChanges(Database& db, const DeltaChanges& changes, int maxErrors, bool callerUndoes = false);

}  // namespace veltrane::server
