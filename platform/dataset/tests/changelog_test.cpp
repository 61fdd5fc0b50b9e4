// The change log: the change packet byte by byte, merge, cancel, revert, applying through a server
// with refused rows, and fetching packet by packet.

#include "support.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace veltrane::dataset;
using namespace veltrane::dataset::test;

namespace {

// Packet bytes written straight from the layout of the format note, independent of the writer.
struct Bytes {
    // Each appender writes at the end of this buffer and returns the object, so a chain of calls
    // reads in the order of the bytes.
    QByteArray b;
    Bytes& u8(int v) {
        b.append(static_cast<char>(v));
        return *this;
    }
    // Low byte first: 2052, which is 0x0804, becomes 04 08.
    Bytes& u16(int v) { return u8(v & 0xff).u8((v >> 8) & 0xff); }
    // The low half goes first as well, so a count of 8 becomes 08 00 00 00.
    Bytes& u32(uint32_t v) { return u16(static_cast<int>(v & 0xffff)).u16(static_cast<int>(v >> 16)); }
    // memcpy takes the eight bytes as they lie in memory, so the expected bytes follow the byte
    // order of the machine that runs the test.
    Bytes& f64(double d) {
        char raw[8];
        std::memcpy(raw, &d, 8);
        b.append(raw, 8);
        return *this;
    }
    // One length byte and then the text without a terminating zero, which limits a text to 255
    // bytes. The length counts encoded bytes, not characters: two Chinese characters in GBK count
    // as 4.
    Bytes& name(const QByteArray& n) {
        u8(static_cast<int>(n.size()));
        b.append(n);
        return *this;
    }
    Bytes& str1(const QByteArray& s) { return name(s); }
    // Same idea with a four-byte length; the expected records need it for the Note field.
    Bytes& str4(const QByteArray& s) {
        u32(static_cast<uint32_t>(s.size()));
        b.append(s);
        return *this;
    }
    // Subtracting 1721425 makes 0001-01-01 day 1. For example, 2024-03-01 has the Julian day
    // 2460371 and is written as 738946.
    Bytes& day(int y, int m, int d) { return u32(static_cast<uint32_t>(QDate(y, m, d).toJulianDay() - 1721425)); }
    // 2 bits per field, 4 fields a byte, lowest bits first.
    Bytes& record(int status, std::vector<int> marks) {
        // A mark of 0 says that a value follows, 1 stands for null and 2 for unchanged. The caller
        // appends bytes only for the fields marked 0, in field order, so the marks and the chained
        // values must agree.
        u8(status);
        // Rounds up to whole bytes: six marks need (6 + 3) / 4 = 2. The bytes must start as zero
        // because the loop only sets bits.
        QByteArray m((static_cast<qsizetype>(marks.size()) + 3) / 4, '\0');
        // The marks {2, 0, 2, 2, 2, 1} give 2 | 2 << 4 | 2 << 6 = 0xA2 for the first byte and 2 |
        // 1 << 2 = 0x06 for the second.
        for (size_t i = 0; i < marks.size(); ++i) m[i / 4] = static_cast<char>(m[i / 4] | (marks[i] << ((i % 4) * 2)));
        b.append(m);
        return *this;
    }
};

// Header and field list of a change packet of the stock list.
QByteArray stockDeltaHead(uint32_t records) {
    // The field list is built before the header, because the header ends with a number that
    // depends on the size of this list.
    Bytes fields;
    // The last number of a field is the count of attributes that follow it: none for ID, one for
    // Name, which carries its width of 10.
    fields.name("ID").u16(4).u16(0x01).u16(0x04).u16(0);
    fields.name("Name").u16(1).u16(0x49).u16(0).u16(1).name("WIDTH").u16(2).u16(0x02).u16(10);
    fields.name("Qty").u16(4).u16(0x01).u16(0).u16(0);
    fields.name("Price").u16(8).u16(0x04).u16(0).u16(1).name("SUBTYPE").u16(2).u16(0x49).u16(6);
    // The length 6 takes in the zero that ends the literal and matches the 6 written just before
    // it.
    fields.b.append("Money", 6);
    fields.name("Day").u16(4).u16(0x06).u16(0).u16(0);
    fields.name("Note").u16(4).u16(0x4B).u16(0).u16(1).name("SUBTYPE").u16(2).u16(0x49).u16(5);
    fields.b.append("Text", 5);
    // The count of the packet attributes written by the next three lines; it has to change with
    // them.
    fields.u16(3);
    fields.name("PRIMARY_KEY").u16(2).u16(0x82).u32(1).u16(1);
    fields.name("LCID").u16(4).u16(0x01).u32(2052);
    fields.name("DATASET_DELTA").u16(4).u16(0x01).u32(1);
    Bytes head;
    head.u8(0x96).u8(0x19).u8(0xE0).u8(0xBD).u32(1).u32(24).u16(6).u32(records).u32(3);
    // The header takes 4 + 4 + 4 + 2 + 4 + 4 + 2 = 24 bytes including this number, so 24 plus the
    // field list is the offset of the first record.
    head.u16(static_cast<int>(24 + fields.b.size()));
    return head.b + fields.b;
}

// Five changes over three kinds: a modify, an insert (edited again before saving), a delete, and two
// more modifies (one changes a null into a value, one sets a field to the value it had).
void makeChanges(ClientDataSet& ds) {
    // A failed ASSERT leaves only this helper, not the test that called it, and it compiles only
    // in a function returning void.
    ASSERT_TRUE(ds.locate("ID", 2));
    ds.edit();
    ds.fieldByName("Name").setAsString(QStringLiteral("Anchor2"));
    ds.fieldByName("Note").clear();
    ds.post();

    // Price and Note are left alone here, so the packet has to show them as null.
    ds.append();
    ds.fieldByName("ID").setAsInteger(6);
    ds.fieldByName("Name").setAsString(QStringLiteral("Nut"));
    ds.fieldByName("Qty").setAsInteger(100);
    ds.fieldByName("Day").setAsDate(QDate(2024, 4, 1));
    ds.post();
    // The cursor is still on the row just posted. Editing it again changes the pending insert
    // instead of adding a second change, which is why the count ends at 5.
    ds.edit();
    ds.fieldByName("Name").setAsString(QStringLiteral("Nut M6"));
    ds.post();

    ASSERT_TRUE(ds.locate("ID", 3));
    ds.deleteRecord();

    ASSERT_TRUE(ds.locate("ID", 1));
    ds.edit();
    ds.fieldByName("Price").setAsFloat(2.0);
    // Row 1 already holds 5, so this assignment must not appear as a change of Qty.
    ds.fieldByName("Qty").setAsInteger(5);
    ds.post();

    ASSERT_TRUE(ds.locate("ID", 5));
    ds.edit();
    ds.fieldByName("Price").setValue(9.5);
    ds.post();
}

// Builds the expected packet by hand and compares all of it, so the order of the changes, the
// marks and the encoding of every value are checked together. Changes appear in the order in which
// their rows were first touched.
TEST(ChangePacket, MatchesTheFormatByteForByte) {
    ClientDataSet ds;
    openStock(ds);
    makeChanges(ds);
    EXPECT_EQ(ds.changeCount(), 5);

    Bytes r;
    // ID 2 modified: the original, then the new values (Name changed, Note set null, the rest unchanged).
    r.record(0x01, {0, 0, 0, 0, 0, 0}).u32(2).str1("Anchor").u32(2).f64(12).day(2024, 3, 1).str4("heavy");
    // Only Name is marked 0, so its text is the only value after the marks; the null Note needs no
    // bytes.
    r.record(0x08, {2, 0, 2, 2, 2, 1}).str1("Anchor2");
    // ID 6 inserted, with its latest values.
    r.record(0x04, {0, 0, 0, 1, 0, 1}).u32(6).str1("Nut M6").u32(100).day(2024, 4, 1);
    // ID 3 deleted: its original values.
    r.record(0x02, {0, 0, 0, 0, 0, 1}).u32(3).str1(gbk("钢筋")).u32(40).f64(3.25).day(2024, 2, 15);
    // ID 1 modified: Price changed; Qty set to the value it had and Note null before and after: unchanged.
    r.record(0x01, {0, 0, 0, 0, 0, 1}).u32(1).str1("Bolt").u32(5).f64(1.5).day(2024, 1, 10);
    r.record(0x08, {2, 2, 2, 0, 2, 2}).f64(2.0);
    // ID 5 modified: Price from null to a value.
    r.record(0x01, {0, 0, 0, 1, 0, 1}).u32(5).str1("Cable").u32(2).day(2024, 3, 20);
    r.record(0x08, {2, 2, 2, 0, 2, 2}).f64(9.5);

    // Five changes take eight records: each of the three modifies needs two, the insert and the
    // delete one each.
    const QByteArray expected = stockDeltaHead(8) + r.b;
    const QByteArray delta = ds.delta();
    // Comparing hex text makes a failure print readable bytes.
    EXPECT_EQ(delta.toHex(' ').toStdString(), expected.toHex(' ').toStdString());

    // The server's view of it.
    const std::vector<Change> changes = readChanges(DataPacket::read(delta));
    // The two records of a modify are joined again, so eight records come back as five changes.
    ASSERT_EQ(changes.size(), 5u);
    EXPECT_EQ(changes[0].kind, UpdateKind::Modify);
    EXPECT_EQ(changes[1].kind, UpdateKind::Insert);
    EXPECT_EQ(changes[2].kind, UpdateKind::Delete);
    EXPECT_EQ(changes[3].newValue(3), Value::fromFloat(2.0));
    // ID is marked unchanged in the second record of this modify, so its new value has to come
    // from the original record.
    EXPECT_EQ(changes[3].newValue(0), Value::fromInt(1));
}

TEST(ChangePacket, IsEmptyWithoutChangesAndTravelsAsNull) {
    ClientDataSet ds;
    openStock(ds);
    EXPECT_TRUE(ds.delta().isEmpty());
    // The explicit length is needed because the bytes contain zeros, at which a plain C string
    // would end.
    EXPECT_EQ(packetToVariant(ds.delta()), QByteArray("\x01\x00\x00\x00", 4));
    ds.edit();  // an edit that sets nothing is no change
    ds.post();
    EXPECT_EQ(ds.changeCount(), 0);
    ds.append();  // nor is a new record left empty when the user moves on
    ds.first();
    EXPECT_EQ(ds.changeCount(), 0);
    // Had the empty record been posted, it would have been refused for lack of an ID; had it been
    // kept, the count would be 6.
    EXPECT_EQ(ds.recordCount(), 5);
}

// After a merge the edited rows are the new originals, so the log is empty while the rows on
// screen stay the same. A second round of edit and merge shows that nothing of the first log
// lingers.
TEST(ChangeLog, MergeKeepsWhatTheUserSees) {
    ClientDataSet ds;
    openStock(ds);
    makeChanges(ds);
    ds.mergeChangeLog();
    EXPECT_EQ(ds.changeCount(), 0);
    EXPECT_TRUE(ds.delta().isEmpty());
    EXPECT_EQ(shownIds(ds), (std::vector<int>{1, 2, 4, 5, 6}));
    ASSERT_TRUE(ds.locate("ID", 2));
    EXPECT_EQ(ds.fieldByName("Name").asString(), QStringLiteral("Anchor2"));
    EXPECT_TRUE(ds.fieldByName("Note").isNull());
    EXPECT_EQ(ds.updateStatus(), UpdateStatus::Unmodified);
    ASSERT_TRUE(ds.locate("ID", 1));
    EXPECT_EQ(ds.fieldByName("Price").oldValue().toDouble(), 2.0);  // the merged value is the new original

    // What is merged is data like any other: a later change starts from it.
    ds.edit();
    ds.fieldByName("Qty").setAsInteger(6);
    ds.post();
    const std::vector<Change> c = readChanges(DataPacket::read(ds.delta()));
    ASSERT_EQ(c.size(), 1u);
    // Price was 1.5 when the data was loaded; the old value is 2.0 because the first merge
    // replaced the original.
    EXPECT_EQ(c[0].oldValue(3), Value::fromFloat(2.0));
    EXPECT_EQ(c[0].newValue(2), Value::fromInt(6));

    // The dataset's data is now the merged rows.
    ds.mergeChangeLog();
    DataPacket p = DataPacket::read(ds.data());
    ASSERT_EQ(p.records.size(), 5u);
    // The inserted row comes last, behind 1, 2, 4 and 5, and carries the name from its second
    // edit.
    EXPECT_EQ(p.records[4].values[1], text("Nut M6"));
    EXPECT_FALSE(p.isDelta());
}

TEST(ChangeLog, CancelUpdatesRestoresTheData) {
    ClientDataSet ds;
    openStock(ds);
    // The whole packet is kept, so the comparison at the end covers values and row order as well
    // as the list of IDs.
    const QByteArray before = ds.data();
    makeChanges(ds);
    ds.append();
    ds.fieldByName("ID").setAsInteger(9);  // a pending insert is cancelled too
    ds.cancelUpdates();
    EXPECT_EQ(ds.state(), DataSetState::Browse);
    EXPECT_EQ(ds.changeCount(), 0);
    EXPECT_EQ(shownIds(ds), (std::vector<int>{1, 2, 3, 4, 5}));
    EXPECT_EQ(ds.data(), before);
}

// Reverts an inserted and a modified row in turn. The first vanishes, the second gets its original
// values back, and the other three changes must survive both steps.
TEST(ChangeLog, RevertRecordUndoesOneRow) {
    ClientDataSet ds;
    openStock(ds);
    makeChanges(ds);
    ASSERT_TRUE(ds.locate("ID", 6));
    EXPECT_EQ(ds.updateStatus(), UpdateStatus::Inserted);
    EXPECT_FALSE(ds.fieldByName("Name").oldValue().isValid());  // no old value for an inserted row
    ds.revertRecord();
    EXPECT_FALSE(ds.locate("ID", 6));
    ASSERT_TRUE(ds.locate("ID", 2));
    EXPECT_EQ(ds.updateStatus(), UpdateStatus::Modified);
    EXPECT_EQ(ds.fieldByName("Name").oldValue().toString(), QStringLiteral("Anchor"));
    ds.revertRecord();
    EXPECT_EQ(ds.fieldByName("Name").asString(), QStringLiteral("Anchor"));
    EXPECT_EQ(ds.fieldByName("Note").asString(), QStringLiteral("heavy"));
    EXPECT_EQ(ds.updateStatus(), UpdateStatus::Unmodified);
    EXPECT_EQ(ds.changeCount(), 3);  // the delete of 3 and the modifies of 1 and 5 stay
    const std::vector<Change> c = readChanges(DataPacket::read(ds.delta()));
    ASSERT_EQ(c.size(), 3u);
    // The modify of 2 and the insert of 6 used to come first; with both gone the delete of 3 leads
    // the packet.
    EXPECT_EQ(c[0].kind, UpdateKind::Delete);
}

// Checks how two changes to one row fold together: insert and delete cancel out, while modify and
// delete become a single delete.
TEST(ChangeLog, DeletingAnInsertedRowLeavesNoTrace) {
    ClientDataSet ds;
    openStock(ds);
    ds.append();
    ds.fieldByName("ID").setAsInteger(7);
    ds.post();
    ds.deleteRecord();
    EXPECT_EQ(ds.changeCount(), 0);
    ASSERT_TRUE(ds.locate("ID", 2));
    ds.edit();
    ds.fieldByName("Qty").setAsInteger(3);
    ds.post();
    ds.deleteRecord();  // a modified row that is deleted travels with its original values
    const std::vector<Change> c = readChanges(DataPacket::read(ds.delta()));
    ASSERT_EQ(c.size(), 1u);
    EXPECT_EQ(c[0].kind, UpdateKind::Delete);
    // The stored Qty was 2 and the edit made it 3; the delete must carry the 2, the value the
    // server knows.
    EXPECT_EQ(c[0].oldValue(2), Value::fromInt(2));
}

// ---------------------------------------------------------------- applying through a server

// A server that refuses every change whose row names "bad", and serves a packet in slices.
class FakeServer : public RemoteServer {
public:
    // The packet that getRecords cuts into slices. The two lists below record the calls, so that
    // tests can check what was sent and how often.
    QByteArray data;
    std::vector<QByteArray> deltas;
    std::vector<GetRecordsRequest> requests;
    bool fail = false;

    // Keeps no position of its own: the client sends back the ownerData of the previous reply, and
    // that text is the index of the next row. Several datasets can therefore read from one server.
    GetRecordsReply getRecords(const GetRecordsRequest& req) override {
        requests.push_back(req);
        DataPacket all = DataPacket::read(data);
        int from = req.ownerData.isEmpty() ? 0 : req.ownerData.toInt();
        // A negative count asks for all rows.
        int count = req.count < 0 ? static_cast<int>(all.records.size()) : req.count;
        // Copying the packet and then emptying its records keeps the field list in every slice.
        DataPacket part = all;
        part.records.clear();
        // The second bound cuts the last slice short: from row 40 with a count of 20, a packet of
        // 42 rows yields two.
        for (int i = from; i < from + count && i < static_cast<int>(all.records.size()); ++i)
            part.records.push_back(all.records[static_cast<size_t>(i)]);
        GetRecordsReply r;
        r.packet = part.write();
        r.recordsOut = static_cast<int>(part.records.size());
        r.ownerData = QString::number(from + r.recordsOut);
        return r;
    }

    ApplyUpdatesReply applyUpdates(const QString&, const QByteArray& delta, int maxErrors) override {
        // Throws before the delta is recorded, so a failed call leaves no entry in deltas.
        if (fail) throw std::runtime_error("connection lost");
        deltas.push_back(delta);
        DataPacket p = DataPacket::read(delta);
        const int name = p.fieldIndex(QStringLiteral("Name"));
        std::vector<ApplyError> errors;
        const std::vector<Change> changes = readChanges(p);
        for (size_t i = 0; i < changes.size(); ++i) {
            const Change& c = changes[i];
            // A delete has only original values, so its name is read from the old side.
            Value v = c.kind == UpdateKind::Delete ? c.oldValue(static_cast<size_t>(name)) : c.newValue(static_cast<size_t>(name));
            if (v.toString().contains(QLatin1String("bad"))) {
                // The number of the refused change counts from 1, hence i + 1.
                errors.push_back({static_cast<int>(i + 1), c.kind, 547, QStringLiteral("refused: ") + v.toString()});
                // Stops once the refusals exceed the limit: with 0 the first one ends the loop,
                // while a negative limit lets all changes be examined.
                if (maxErrors >= 0 && static_cast<int>(errors.size()) > maxErrors) break;
            }
        }
        return {static_cast<int>(errors.size()), writeApplyErrors(errors)};
    }
};

// One change of each kind; only the modify, which comes first, has a name the server refuses.
void changeThree(ClientDataSet& ds) {
    ASSERT_TRUE(ds.locate("ID", 1));
    ds.edit();
    ds.fieldByName("Name").setAsString(QStringLiteral("bad bolt"));
    ds.post();
    ds.append();
    ds.fieldByName("ID").setAsInteger(8);
    ds.fieldByName("Name").setAsString(QStringLiteral("Washer"));
    ds.post();
    ASSERT_TRUE(ds.locate("ID", 4));
    ds.deleteRecord();
}

TEST(Apply, RefusedRowsStayInTheLogAndAcceptedOnesMerge) {
    FakeServer server;
    ClientDataSet ds;
    ds.setName(QStringLiteral("CdsMaster"));
    ds.setRemoteServer(&server);
    ds.setProviderName(QStringLiteral("DSP_PickData"));
    openStock(ds);
    changeThree(ds);
    std::vector<ReconcileError> seen;
    std::vector<QString> names;
    // Skip leaves the refused change in the log. The lower-case name also checks that fieldIndex
    // ignores case, since a failed search would give no usable column.
    ds.onReconcileError = [&](ClientDataSet& d, const ReconcileError& e) {
        seen.push_back(e);
        names.push_back(e.row->newValue(static_cast<size_t>(e.fieldIndex(QStringLiteral("name")))).toString());
        EXPECT_EQ(d.name(), QStringLiteral("CdsMaster"));
        return ReconcileAction::Skip;
    };
    // With -1 there is no limit, so the insert and the delete behind the refused modify are still
    // accepted.
    EXPECT_EQ(ds.applyUpdates(-1), 1);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].kind, UpdateKind::Modify);
    EXPECT_EQ(seen[0].message, QStringLiteral("refused: bad bolt"));
    EXPECT_EQ(seen[0].errorCode, 547);
    EXPECT_EQ(names[0], QStringLiteral("bad bolt"));
    // The refused modify stays; the insert and the delete were saved.
    EXPECT_EQ(ds.changeCount(), 1);
    ASSERT_TRUE(ds.locate("ID", 1));
    EXPECT_EQ(ds.updateStatus(), UpdateStatus::Modified);
    EXPECT_EQ(ds.fieldByName("Name").asString(), QStringLiteral("bad bolt"));
    ASSERT_TRUE(ds.locate("ID", 8));
    EXPECT_EQ(ds.updateStatus(), UpdateStatus::Unmodified);
    EXPECT_FALSE(ds.locate("ID", 4));
    // The next apply sends only what is left.
    const std::vector<Change> left = readChanges(DataPacket::read(ds.delta()));
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].newValue(1), text("bad bolt"));
}

// One refusal already exceeds a limit of 0. The handler still hears of it, but the insert and the
// delete must stay in the log too, and the delta must keep the same bytes.
TEST(Apply, TooManyRefusalsSaveNothing) {
    FakeServer server;
    ClientDataSet ds;
    ds.setRemoteServer(&server);
    openStock(ds);
    changeThree(ds);
    int reconciled = 0;
    ds.onReconcileError = [&](ClientDataSet&, const ReconcileError&) {
        ++reconciled;
        return ReconcileAction::Abort;
    };
    const QByteArray before = ds.delta();
    EXPECT_EQ(ds.applyUpdates(0), 1);
    EXPECT_EQ(reconciled, 1);
    EXPECT_EQ(ds.changeCount(), 3);
    EXPECT_EQ(ds.delta(), before);
}

TEST(Apply, ReconcileCanCancelOrMergeTheRow) {
    for (ReconcileAction action : {ReconcileAction::Cancel, ReconcileAction::Merge}) {
        FakeServer server;
        ClientDataSet ds;
        ds.setRemoteServer(&server);
        openStock(ds);
        changeThree(ds);
        // Either answer settles the refused row, so the log is empty afterwards. Cancel brings
        // back the original name and Merge keeps the new one as if it had been saved.
        ds.onReconcileError = [&](ClientDataSet&, const ReconcileError&) { return action; };
        EXPECT_EQ(ds.applyUpdates(-1), 1);
        EXPECT_EQ(ds.changeCount(), 0);
        ASSERT_TRUE(ds.locate("ID", 1));
        EXPECT_EQ(ds.fieldByName("Name").asString(),
                  action == ReconcileAction::Cancel ? QStringLiteral("Bolt") : QStringLiteral("bad bolt"));
    }
}

TEST(Apply, AFailedCallChangesNothing) {
    FakeServer server;
    server.fail = true;
    ClientDataSet ds;
    ds.setRemoteServer(&server);
    openStock(ds);
    changeThree(ds);
    const QByteArray before = ds.delta();
    EXPECT_THROW(ds.applyUpdates(0), std::runtime_error);
    EXPECT_EQ(ds.delta(), before);
    server.fail = false;
    EXPECT_EQ(ds.applyUpdates(-1), 1);
    // The failed call recorded nothing, so the first entry is the retry, and it must send the same
    // bytes.
    EXPECT_EQ(server.deltas.front(), before);
}

TEST(Apply, PostsAPendingEditFirst) {
    FakeServer server;
    ClientDataSet ds;
    ds.setRemoteServer(&server);
    openStock(ds);
    // The edit is left open on purpose; applyUpdates has to post it before it builds the delta, or
    // the server would receive nothing.
    ds.edit();
    ds.fieldByName("Qty").setAsInteger(77);
    EXPECT_EQ(ds.applyUpdates(0), 0);
    EXPECT_EQ(ds.state(), DataSetState::Browse);
    EXPECT_EQ(ds.changeCount(), 0);
    ASSERT_EQ(server.deltas.size(), 1u);
    EXPECT_EQ(ds.applyUpdates(0), 0);  // nothing left: no call
    EXPECT_EQ(server.deltas.size(), 1u);
}

// Reads 42 rows in packets of 20, 20 and 2. The options, counts and ownerData of the recorded
// requests show what the client asks for at each step.
TEST(Fetch, PacketByPacket) {
    FakeServer server;
    server.data = fixture(QStringLiteral("employee.cds"));  // 42 rows
    ClientDataSet ds;
    ds.setRemoteServer(&server);
    ds.setProviderName(QStringLiteral("DSP_Employee"));
    ds.setCommandText(QStringLiteral("select * from employee"));
    ds.setPacketRecords(20);
    ds.open();
    EXPECT_EQ(ds.recordCount(), 20);
    EXPECT_FALSE(ds.allFetched());
    ASSERT_EQ(server.requests.size(), 1u);
    // Only the first request asks for the field descriptions; the one for the second packet has
    // the options 0.
    EXPECT_EQ(server.requests[0].options, GetMetaData);
    EXPECT_EQ(server.requests[0].count, 20);
    EXPECT_EQ(server.requests[0].commandText, QStringLiteral("select * from employee"));
    // Moves to row 20, the last one fetched so far, without asking the server for more.
    ds.last();
    const Bookmark atLast = ds.bookmark();
    EXPECT_EQ(ds.getNextPacket(), 20);
    EXPECT_EQ(server.requests[1].options, 0);
    EXPECT_EQ(server.requests[1].ownerData, QStringLiteral("20"));
    EXPECT_EQ(ds.bookmark(), atLast);  // the cursor stays where it was
    // Two rows are fewer than the 20 requested, which tells the client that the end is reached;
    // the next call returns 0 without a request.
    EXPECT_EQ(ds.getNextPacket(), 2);
    EXPECT_TRUE(ds.allFetched());
    EXPECT_EQ(ds.getNextPacket(), 0);
    EXPECT_EQ(server.requests.size(), 3u);
    EXPECT_EQ(ds.recordCount(), 42);
    ds.last();
    EXPECT_EQ(ds.fieldByName("EmpNo").asInteger(), 145);

    // Without setPacketRecords a single open brings every row.
    ClientDataSet all;
    all.setRemoteServer(&server);
    all.setProviderName(QStringLiteral("DSP_Employee"));
    all.open();
    EXPECT_EQ(all.recordCount(), 42);
    EXPECT_TRUE(all.allFetched());
}

TEST(Fetch, OpenNeedsAProviderOrData) {
    ClientDataSet ds;
    EXPECT_THROW(ds.open(), DataSetError);
    EXPECT_FALSE(ds.active());
}

TEST(Fetch, ADeltaLoadedAsDataShowsItsRows) {
    ClientDataSet ds;
    openStock(ds);
    makeChanges(ds);
    ClientDataSet tmp;
    // Eight records become five rows, in the order of the change log and not by ID.
    tmp.setData(ds.delta());
    // The original of each modify is not a row of its own; the new values are, completed from it.
    EXPECT_EQ(shownIds(tmp), (std::vector<int>{2, 6, 3, 1, 5}));
    tmp.first();
    EXPECT_EQ(tmp.updateStatus(), UpdateStatus::Modified);
    EXPECT_EQ(tmp.fieldByName("Qty").asInteger(), 2);  // unchanged field taken from the original
    tmp.next();
    EXPECT_EQ(tmp.updateStatus(), UpdateStatus::Inserted);
    EXPECT_EQ(tmp.fieldByName("Name").asString(), QStringLiteral("Nut M6"));
    tmp.next();
    // The deleted row is shown here with its status, unlike in the dataset where the delete was
    // made.
    EXPECT_EQ(tmp.updateStatus(), UpdateStatus::Deleted);
    // The changes are the loaded data of this dataset; its own log is empty.
    EXPECT_EQ(tmp.changeCount(), 0);
}

}  // namespace
