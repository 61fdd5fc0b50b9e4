// Every packet the server writes stays byte for byte what it was: the data packets of every demo
// table and view (whole, a slice, a page), and the reply messages of the provider requests, the
// paged read and the batched read over the 100,000-row benchmark table. The golden digests were
// taken from the server as it was before its packet path was rewritten.
//
// A demo table whose rows or columns changed since the digests were taken (its content digest
// differs) is only checked against the result-set writer; VELTRANE_WRITE_PACKET_GOLDEN=1 writes
// the file anew.

#include "admin_login.h"
#include "bench_rows.h"
#include "veltrane/remoting/binmessage.h"
#include "veltrane/remoting/dataconnection.h"
#include "veltrane/remoting/transport.h"
#include "veltrane/server/appserver.h"
#include "veltrane/server/bootstrap.h"
#include "veltrane/server/packets.h"
#include "veltrane/server/query.h"
#include "veltrane/services/libraries.h"
#include "veltrane/services/services.h"

#include <QCryptographicHash>
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <unistd.h>

using namespace veltrane;
using namespace veltrane::server;

namespace {

const std::string kGoldenFile = std::string(VELTRANE_SOURCE_DIR) + "/server/tests/golden/packets.sha256";

std::string digest(const char* data, qsizetype size) {
    return QCryptographicHash::hash(QByteArrayView(data, size), QCryptographicHash::Sha256).toHex().toStdString();
}
std::string digest(const QByteArray& bytes) { return digest(bytes.constData(), bytes.size()); }

// What a result set holds: its column descriptions and every value with its storage class.
std::string contentDigest(const ResultSet& rs) {
    QCryptographicHash h(QCryptographicHash::Sha256);
    auto add = [&h](const std::string& s) {
        h.addData(QByteArrayView(s.data(), static_cast<qsizetype>(s.size())));
        h.addData(QByteArrayView("\x1f", 1));
    };
    for (const ColumnInfo& c : rs.columns) {
        add(c.name);
        add(c.declaredType);
        add(std::to_string(static_cast<int>(c.kind)) + "/" + std::to_string(c.width) + "/" + std::to_string(c.precision) + "/" +
            std::to_string(c.scale) + "/" + std::to_string(c.autoIncrement) + "/" + c.table + "/" + c.originColumn);
    }
    for (const auto& row : rs.rows)
        for (const Value& v : row) {
            add(std::to_string(v.index()));
            if (const auto* b = std::get_if<Blob>(&v)) add(std::string(b->begin(), b->end()));
            else if (const auto* s = std::get_if<std::string>(&v)) add(*s);
            else add(valueText(v));
        }
    return h.result().toHex().toStdString();
}

struct Golden {
    std::string content;
    std::string packet;
};

std::map<std::string, Golden> readGolden() {
    std::map<std::string, Golden> out;
    std::ifstream in(kGoldenFile);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string key, content, packet;
        if (std::getline(fields, key, '\t') && std::getline(fields, content, '\t') && std::getline(fields, packet, '\t'))
            out[key] = {content, packet};
    }
    return out;
}

bool writingGolden() { return qEnvironmentVariableIntValue("VELTRANE_WRITE_PACKET_GOLDEN") == 1; }

// Collects the digests of one run and checks them against the file (or writes it).
class GoldenBook {
public:
    void check(const std::string& key, const std::string& content, const QByteArray& bytes) {
        const std::string d = digest(bytes);
        seen_[key] = {content, d};
        if (writingGolden()) return;
        auto it = golden_.find(key);
        if (it == golden_.end() || it->second.content != content) {
            ++unmatched_;
            return;
        }
        ++matched_;
        EXPECT_EQ(d, it->second.packet) << key << ": the bytes differ from the ones the server wrote before";
    }
    void finish(const char* part) {
        if (!writingGolden()) return;
        std::map<std::string, Golden> all = readGolden();
        for (auto& [k, g] : seen_) all[k] = g;
        std::ofstream out(kGoldenFile, std::ios::trunc);
        for (auto& [k, g] : all) out << k << '\t' << g.content << '\t' << g.packet << '\n';
        std::cout << part << ": wrote " << seen_.size() << " digests to " << kGoldenFile << '\n';
    }
    int matched() const { return matched_; }
    int unmatched() const { return unmatched_; }

private:
    std::map<std::string, Golden> golden_ = readGolden();
    std::map<std::string, Golden> seen_;
    int matched_ = 0, unmatched_ = 0;
};

std::vector<std::string> tablesAndViews(Database& db) {
    std::vector<std::string> names;
    Statement s(db.handle(), "SELECT name FROM sqlite_master WHERE type IN ('table','view') AND name NOT LIKE 'sqlite%' ORDER BY name");
    while (s.step()) names.push_back(std::get<std::string>(s.column(0)));
    return names;
}

// Every demo table and view: the whole packet, a slice of it and a page, as the server writes them.
TEST(PacketGolden, EveryDemoTableAndViewWritesTheSamePacketAsBefore) {
    auto db = openDemoDatabase();
    GoldenBook book;
    int tables = 0;
    for (const std::string& name : tablesAndViews(*db)) {
        const std::string sql = "select * from [" + name + "]";
        ResultSet rs;
        try {
            rs = openQuery(*db, sql);
        } catch (const std::exception&) {
            continue;  // a view the dialect cannot run is no packet the server writes
        }
        ++tables;
        const std::string content = contentDigest(rs);
        const QByteArray whole = packetToStream(buildDataPacket(*db, rs));
        book.check("table:" + name, content, whole);
        book.check("slice:" + name, content, packetToStream(buildDataPacket(*db, rs, 1, 2)));
        const Page page = openPage(*db, sql, 3, 2);
        const QByteArray paged = packetToStream(buildDataPacket(*db, page.rows));
        book.check("page:" + name, content, paged);
        // Straight from SQLite, the same bytes.
        EXPECT_EQ(digest(queryPacketStream(*db, sql)), digest(whole)) << name;
        std::int64_t total = -1;
        EXPECT_EQ(digest(pagePacketStream(*db, sql, 3, 2, &total)), digest(paged)) << name;
        EXPECT_EQ(total, page.total) << name;
    }
    EXPECT_GT(tables, 20);  // a bound: the demo's tables and views grow as modules add theirs
    book.finish("demo tables");
    if (!writingGolden()) {
        // Demo rows change as modules add theirs; a run that matched (almost) none compared nothing.
        EXPECT_GE(book.matched(), 10) << "the golden file no longer describes the demo tables";
        std::cout << "demo tables: " << book.matched() << " packets as before, " << book.unmatched()
                  << " of changed or new tables checked against the result-set writer only\n";
    }
}

// Values that the first rows do not announce: a text that outgrows its declared width (and the
// one-byte length), whole numbers beyond 16 and 32 bits, computed columns whose first values are
// NULL or of another kind than later ones, texts that GBK lacks, bad UTF-8. Written straight from
// SQLite, the packet is the one the result-set writer makes.
TEST(PacketStream, LateValuesWriteTheSameBytesAsTheResultSetWriter) {
    auto db = openDemoDatabase();
    db->execScript(R"(CREATE TABLE late (k INTEGER PRIMARY KEY, t VARCHAR(4) COLLATE NOCASE, s SMALLINT, i INT, m TEXT,
        d DECIMAL(18,2), dt DATETIME, b BLOB, u VARCHAR(5) COLLATE NOCASE);
      WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000)
      INSERT INTO late SELECT i, CASE WHEN i = 1500 THEN printf('%.300c', 'x') WHEN i = 2999 THEN '中文和Ω' ELSE 'ab' END,
        CASE WHEN i = 2000 THEN 40000 ELSE i % 100 END, CASE WHEN i = 2500 THEN 9000000000 ELSE i END,
        CASE WHEN i % 7 = 0 THEN NULL ELSE '备注' || i END, i * 0.25, date('2024-01-01', '+' || (i % 300) || ' days'),
        CASE WHEN i % 5 = 0 THEN x'00FF' END,
        CASE i WHEN 1000 THEN CAST(x'C37A' AS TEXT) WHEN 1001 THEN CAST(x'F09F9880' AS TEXT)
               WHEN 2998 THEN replace(printf('%.200c', 'x'), 'x', '长') ELSE 'u' END FROM n;)");
    const char* queries[] = {
        "select * from late order by k",
        "select * from late order by k desc",
        "select k, case when k < 2000 then null else k end as LateInt from late",
        "select k, case when k < 2000 then k else 'text' + str(k) end as IntThenText from late",
        "select k, case when k < 2000 then k else k * 10000000000 end as Widens from late",
        "select k, u + '' as Long, case when k > 2990 then u end as LateLong from late",
        "select k, case when k % 2 = 0 then 1.5 else k end as Mixed, t + '|' as Tail from late where k > 10",
        "select k, u from late where k between 990 and 1010",
        "select top 0 * from late",
        "select count(*) as n, max(t) as longest from late",
    };
    for (const char* sql : queries) {
        SCOPED_TRACE(sql);
        ResultSet rs;
        try {
            rs = openQuery(*db, sql);
        } catch (const std::exception& e) {
            ADD_FAILURE() << e.what();
            continue;
        }
        std::int64_t rows = -1;
        const QByteArray streamed = queryPacketStream(*db, sql, &rows);
        EXPECT_EQ(rows, static_cast<std::int64_t>(rs.rows.size()));
        EXPECT_EQ(digest(streamed), digest(packetToStream(buildDataPacket(*db, rs))));
    }
}

// The reply messages of the server over the benchmark table, through the whole request pipeline.
class ReplyGolden : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        services::registerAllLibraries();
        dir = new std::filesystem::path(std::filesystem::temp_directory_path() / ("veltrane-golden-" + std::to_string(getpid())));
        BootstrapOptions boot;
        boot.dataDir = *dir;
        boot.fresh = true;
        {
            Database db(bootstrapDatabase(boot).file.string());
            db.execScript(testdata::kBenchRowsScript);
        }
        ServerOptions options;
        options.dataDir = *dir;
        options.encryption = false;
        options.log = [](const std::string&) {};
        app = new AppServer(options);
    }
    static void TearDownTestSuite() {
        delete app;
        app = nullptr;
        std::error_code ec;
        std::filesystem::remove_all(*dir, ec);
        delete dir;
    }
    void SetUp() override {
        channel = std::make_shared<remoting::TROLocalChannel>([this](const QByteArray& r) {
            lastReply = app->handle(r, "golden");
            return lastReply;
        });
        testdata::loginAsAdmin(message, channel);
    }
    // The body of the last reply, as the server wrote it before compression.
    QByteArray lastBody() const {
        remoting::BinMessage m;
        m.decode(lastReply);
        return m.body();
    }

    static inline std::filesystem::path* dir = nullptr;
    static inline AppServer* app = nullptr;
    std::shared_ptr<remoting::BinMessage> message = std::make_shared<remoting::BinMessage>();
    std::shared_ptr<remoting::TROLocalChannel> channel;
    QByteArray lastReply;
};

TEST_F(ReplyGolden, ProviderRequestsPagesAndBatchesOfTheBenchmarkTable) {
    GoldenBook book;
    const std::string fixed = "bench-rows";  // the table is made here, so its content is fixed
    remoting::TRODataSnapConnection connection(message, channel, "RSVRService");
    struct Records {
        const char* key;
        std::int32_t count;
        QByteArray ownerData;
        QString sql;
    };
    const Records records[] = {
        {"records:all", -1, {}, "select * from BenchRows order by AID"},
        {"records:none", 0, {}, "select * from BenchRows order by AID"},
        {"records:500-after-500", 500, "500", "select * from BenchRows order by AID"},
        {"records:300-after-450", 300, "450", "select * from BenchRows where AID <= 2000 order by AID"},
        {"records:computed",
         -1,
         {},
         "select AID, MaterialName + '/' + Unit as Label, Total * 2 as Twice, null as Nothing, AID % 7 as Seven, "
         "case when AID % 2 = 0 then 'x' else null end as Maybe, AID * 10000000000 as Big, "
         "case when AID % 3 = 0 then 1.5 else AID end as Mixed from BenchRows where AID <= 3000"},
        {"records:join",
         -1,
         {},
         "select r.AID, r.MaterialName, c.AID as Other, c.Unit from BenchRows r join BenchRows c on c.AID = r.AID + 1 "
         "where r.AID <= 500 order by r.AID desc"},
    };
    for (const Records& r : records) {
        std::int32_t recsOut = 0;
        remoting::Binary params;
        QByteArray ownerData = r.ownerData;
        connection.appServer()->AS_GetRecords("DSP_PickData", r.count, recsOut, 0, r.sql, params, ownerData);
        book.check(std::string("reply:") + r.key, fixed, lastBody());
    }
    auto sp = remoting::TRORemoteService(message, channel, "SPService").as<services::ISPService>();
    const std::pair<int, int> pages[] = {{150, 1}, {150, 667}, {150, 700}, {1000, 37}};
    for (auto [size, index] : pages) {
        std::int32_t total = 0;
        sp->GetRecordFromPage("select * from BenchRows where ComID='01' order by JSDate, AID", size, index, total);
        EXPECT_EQ(total, testdata::kBenchRows);
        book.check("reply:page:" + std::to_string(size) + ":" + std::to_string(index), fixed, lastBody());
    }
    auto rsvr = services::CoRSVRService::Create(message, channel);
    services::TSqlArray batch;
    batch.Add("select top 10 * from BenchRows order by Total desc, AID");
    batch.Add("select MaterialID, count(*) as N, sum(TotalMoney) as Money from BenchRows group by MaterialID");
    rsvr->SqlGetData(&batch);
    book.check("reply:batch", fixed, lastBody());
    book.finish("replies");
    if (!writingGolden()) {
        EXPECT_EQ(book.unmatched(), 0) << "a reply of the benchmark table has no golden digest";
    }
}

}  // namespace
