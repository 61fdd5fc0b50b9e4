// Client dataset figures: reading a 100,000-row x 20-field data packet (speed and memory; also at
// 300,000 and 1,000,000 rows, where the time per row should stay the same), touching every value, building the change packet of 10,000
// edits, and locating by an indexed key.

#include "veltrane/dataset/clientdataset.h"
#include "veltrane/os/gbk.h"

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <map>
#include <random>

using namespace veltrane::dataset;

namespace {

// The row count of the benchmarks that take no size argument. Some functions below have a local
// kRows that hides it, which is why bigPacket's default argument is written ::kRows.
constexpr int kRows = 100000;

// Adds the bytes in use in the allocator's arenas and those in separately mapped blocks. Large
// buffers usually land in the second group and would be missed by uordblks alone.
size_t heapInUse() {
    struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd;
}

// A bill-of-materials-like table: ids, codes, GBK names, quantities, money, dates, flags, some nulls.
const QByteArray& bigPacket(int kRows = ::kRows) {
    // Packets are kept by row count for the life of the program, so each size is generated once.
    // The returned reference stays valid when other sizes are added, because std::map does not
    // move its elements.
    static std::map<int, QByteArray> made;
    QByteArray& bytes = made[kRows];
    if (bytes.isEmpty())
        bytes = [kRows] {
            DataPacket p;
            p.fields = {
                FieldDescriptor::integer("ID"),          FieldDescriptor::text("Code", 20),        FieldDescriptor::text("SName", 40),
                FieldDescriptor::text("TheType", 30),    FieldDescriptor::text("TheUnit", 8),      FieldDescriptor::floating("Total"),
                FieldDescriptor::money("Price"),         FieldDescriptor::money("TotalMoney"),     FieldDescriptor::floating("Rate"),
                FieldDescriptor::date("JSDate"),         FieldDescriptor::timeStamp("UpdateTime"), FieldDescriptor::boolean("IsAudi"),
                FieldDescriptor::integer("AudiFlag", 2), FieldDescriptor::integer("JSYear"),       FieldDescriptor::integer("Seq", 8),
                FieldDescriptor::text("SMemo", 60),      FieldDescriptor::text("ComID", 10),       FieldDescriptor::text("ProjID", 20),
                FieldDescriptor::text("OperaterID", 20), FieldDescriptor::integer("IsDelete")};
            // The fixed seed gives the same order on each run with the same library. The shuffled
            // ids are still exactly 1 to kRows without repeats, which BM_LocateIndexed relies on,
            // but the records do not arrive in ID order.
            std::mt19937 rng(42);
            std::vector<int> ids(kRows);
            for (int i = 0; i < kRows; ++i) ids[static_cast<size_t>(i)] = i + 1;
            std::shuffle(ids.begin(), ids.end(), rng);
            const QByteArray names[] = {veltrane::os::toGbk(QStringLiteral("螺纹钢筋")), veltrane::os::toGbk(QStringLiteral("商品混凝土")),
                                        veltrane::os::toGbk(QStringLiteral("水泥")), QByteArray("Steel plate"),
                                        veltrane::os::toGbk(QStringLiteral("镀锌钢管DN25"))};
            const QByteArray units[] = {"t", "m3", veltrane::os::toGbk(QStringLiteral("吨")), "kg"};
            p.records.reserve(kRows);
            for (int i = 0; i < kRows; ++i) {
                const int id = ids[static_cast<size_t>(i)];
                // The positions follow the order of p.fields, so a field added or moved there
                // needs the same change here. Entries left unassigned stay null: Rate in every
                // tenth row, and SMemo in three rows of four.
                std::vector<Value> v(20);
                v[0] = Value::fromInt(id);
                v[1] = Value::fromText(QByteArray("CL") + QByteArray::number(100000 + id));
                v[2] = Value::fromText(names[i % 5]);
                v[3] = Value::fromText(QByteArray("HRB400 ") + QByteArray::number(i % 32));
                v[4] = Value::fromText(units[i % 4]);
                v[5] = Value::fromFloat(i * 0.25);
                v[6] = Value::fromFloat(3000 + i % 700);
                // The product of the two values before it: row 4 has 1.0 * 3004 = 3004.
                v[7] = Value::fromFloat(i * 0.25 * (3000 + i % 700));
                if (i % 10) v[8] = Value::fromFloat(0.09);
                // 2024 has 366 days, so the offset of 0 to 365 never leaves the year stored in
                // JSYear.
                v[9] = Value::fromDate(QDate(2024, 1, 1).addDays(i % 366));
                v[10] = Value::fromDateTime(QDateTime(QDate(2024, 1, 1).addDays(i % 366), QTime(8, i % 60, 0)));
                v[11] = Value::fromBool(i % 3 == 0);
                v[12] = Value::fromInt(i % 3);
                v[13] = Value::fromInt(2024);
                // Widened before the multiplication, since the product outgrows 32 bits: row
                // 99,999 gives 99,999,299,997. The field is declared 8 bytes wide for the same
                // reason.
                v[14] = Value::fromInt(int64_t(i) * 1000003);
                if (i % 4 == 0) v[15] = Value::fromText(veltrane::os::toGbk(QStringLiteral("按图纸施工，现场签证")));
                v[16] = Value::fromText("0001");
                v[17] = Value::fromText("0001G001P01");
                v[18] = Value::fromText(i % 2 ? QByteArray("zhang") : QByteArray("li/wang"));
                v[19] = Value::fromInt(0);
                p.records.push_back({0, std::move(v)});
            }
            return p.write();
        }();
    return bytes;
}

void BM_ReadPacket(benchmark::State& state) {
    const int kRows = static_cast<int>(state.range(0));
    // Fetched ahead of the loop, so generating the packet is not timed. Each iteration then covers
    // creating, filling and destroying a dataset.
    const QByteArray& packet = bigPacket(kRows);
    for (auto _ : state) {
        ClientDataSet ds;
        ds.setData(packet);
        benchmark::DoNotOptimize(ds.recordCount());
    }
    // Memory held by a dataset over the packet: the packet itself (kept, not copied) and the index.
    size_t before = heapInUse();
    double ratio = 0;
    {
        ClientDataSet ds;
        ds.setData(packet);
        // The growth since before the dataset was created, so the dataset's own allocations count
        // as well as those of setData. The packet was already on the heap by then and is added
        // separately: a 10 MB packet with 2 MB of growth gives a ratio of 1.2.
        const size_t extra = heapInUse() - before;
        ratio = static_cast<double>(static_cast<size_t>(packet.size()) + extra) / static_cast<double>(packet.size());
        state.counters["packet_MB"] = static_cast<double>(packet.size()) / 1e6;
        state.counters["index_MB"] = static_cast<double>(extra) / 1e6;
    }
    state.counters["memory_x_packet"] = ratio;
    state.counters["read_MB_per_s"] = benchmark::Counter(static_cast<double>(packet.size()) * static_cast<double>(state.iterations()) / 1e6,
                                                         benchmark::Counter::kIsRate);
    state.counters["rows"] = kRows;
    // The rate is billions of rows per second, and its inverse is nanoseconds per row. Ten
    // iterations over 100,000 rows in 0.1 s give 0.001 / 0.1 = 0.01, inverted to 100 ns.
    state.counters["ns_per_row"] = benchmark::Counter(static_cast<double>(state.iterations()) * kRows * 1e-9,
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ReadPacket)->Arg(100000)->Arg(300000)->Arg(1000000)->Unit(benchmark::kMillisecond);

// Reads the packet and touches every value of every row through the fields, as a window does.
void BM_ReadAndTouchEveryValue(benchmark::State& state) {
    const QByteArray& packet = bigPacket();
    // Both totals run on across iterations; they exist only to give the reads a result that must
    // be computed.
    double sum = 0;
    qsizetype chars = 0;
    for (auto _ : state) {
        ClientDataSet ds;
        ds.setData(packet);
        // The fields are collected after setData, which brings the columns, and once per dataset,
        // so the row loop does not look them up again.
        std::vector<Field*> fields;
        for (int i = 0; i < ds.fieldCount(); ++i) fields.push_back(&ds.field(i));
        for (ds.first(); !ds.eof(); ds.next()) {
            for (Field* f : fields) {
                // Each type is read through an accessor that suits it; integers, floats and money
                // all go through asFloat in the default branch.
                switch (f->dataType()) {
                    case DataType::String:
                        chars += f->asString().size();
                        break;
                    case DataType::Date:
                    case DataType::DateTime:
                        // The null test comes first, so an empty date adds 0 and its raw value is
                        // not read.
                        sum += f->isNull() ? 0 : f->rawValue().stampMs();
                        break;
                    case DataType::Boolean:
                        sum += f->asBoolean();
                        break;
                    default:
                        sum += f->asFloat();
                        break;
                }
            }
        }
        benchmark::DoNotOptimize(sum);
        benchmark::DoNotOptimize(chars);
    }
    state.counters["MB_per_s"] = benchmark::Counter(static_cast<double>(packet.size()) * static_cast<double>(state.iterations()) / 1e6,
                                                    benchmark::Counter::kIsRate);
    // The values of one iteration: 100,000 rows of 20 fields make 2,000,000.
    state.counters["values"] = kRows * 20.0;
}
BENCHMARK(BM_ReadAndTouchEveryValue)->Unit(benchmark::kMillisecond);

// The change packet of 10,000 modified rows (two fields each).
void BM_BuildDelta10kEdits(benchmark::State& state) {
    ClientDataSet ds;
    ds.setData(bigPacket());
    // Controls are off while the cursor moves through the edits, which are preparation and not
    // part of the timed loop.
    ds.disableControls();
    Field& qty = ds.fieldByName("Total");
    Field& memo = ds.fieldByName("SMemo");
    int edits = 0;
    // Steps of ten over 100,000 rows visit rows 0, 10, 20 and so on to 99,990, exactly 10,000
    // edits. A smaller packet would end the loop earlier with fewer changes, which the changes
    // counter would show.
    for (ds.first(); !ds.eof() && edits < 10000; ds.moveBy(10), ++edits) {
        ds.edit();
        qty.setAsFloat(qty.asFloat() + 1);
        // SMemo is filled in every fourth row of the packet, so of the edited rows 0, 20, 40
        // replace a text while 10, 30, 50 fill a null. The change packet thus holds both kinds.
        memo.setAsString(QStringLiteral("已核对"));
        ds.post();
        if (ds.eof()) break;
    }
    QByteArray delta;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        delta = ds.delta();
        benchmark::DoNotOptimize(delta.size());
    }
    const std::chrono::duration<double, std::milli> spent = std::chrono::steady_clock::now() - start;
    state.counters["changes"] = ds.changeCount();
    state.counters["delta_KB"] = static_cast<double>(delta.size()) / 1e3;
    // The mean over all iterations, taken from a separate clock so that it appears as a counter of
    // its own.
    state.counters["ms_per_delta"] = spent.count() / static_cast<double>(state.iterations());
}
BENCHMARK(BM_BuildDelta10kEdits)->Unit(benchmark::kMillisecond);

// Locate by a key the dataset is indexed on.
void BM_LocateIndexed(benchmark::State& state) {
    ClientDataSet ds;
    ds.setData(bigPacket());
    // The index is set before the clock starts, so its setup is not charged to the lookups.
    ds.setIndexFieldNames(QStringLiteral("ID"));
    std::mt19937 rng(7);
    // The range matches the ids in the packet, so every key drawn exists and a miss means a failed
    // lookup.
    std::uniform_int_distribution<int> pick(1, kRows);
    // Keys are drawn in advance to keep the random generator out of the timing. The count is a
    // power of two because the loop wraps with & 4095: lookup 4096 starts again at key 0.
    std::vector<int> keys(4096);
    for (int& k : keys) k = pick(rng);
    size_t i = 0;
    int found = 0;
    const QString field = QStringLiteral("ID");
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        found += ds.locate(field, QVariant(keys[i++ & 4095]));
    }
    const std::chrono::duration<double, std::micro> spent = std::chrono::steady_clock::now() - start;
    // Each successful locate adds 1, so the sum has to equal the number of iterations; otherwise
    // the benchmark reports an error.
    if (found != static_cast<int>(state.iterations())) state.SkipWithError("a key was not found");
    state.counters["us_per_locate"] = spent.count() / static_cast<double>(state.iterations());
}
BENCHMARK(BM_LocateIndexed)->Unit(benchmark::kMicrosecond);

}  // namespace

// The texts of 100,000 rows' date and time-stamp cells, as the grid asks for them (a date, and a
// stamp with its time of day), BENCH_DATES_RUNS rounds (5 by default): the minimum and the median.
// bench/run_table.sh runs it beside floor_dates (the same texts through the C library) and counts
// the program's stat calls (strace) to see that no cell asks the system for its time zone.
void BM_DateCellsToText(benchmark::State& state) {
    static const QByteArray packet = [] {
        DataPacket p;
        p.fields = {FieldDescriptor::integer("ID"), FieldDescriptor::date("JSDate"), FieldDescriptor::timeStamp("UpdateTime")};
        p.records.reserve(kRows);
        const int32_t firstDay = dayFromDate(QDate(2024, 1, 1));
        // Minutes cycle by 60 and seconds by 59, so the times of day vary from row to row and stay
        // within the hour after 08:00. Row 61 gets 1 minute and 61 % 59 = 2 seconds, which is
        // 08:01:02.
        for (int i = 0; i < kRows; ++i)
            p.records.push_back({0,
                                 {Value::fromInt(i), Value::fromDay(firstDay + i % 366),
                                  Value::fromStampMs((firstDay + i % 366) * kMsPerDay + (8 * 3600 + (i % 60) * 60 + i % 59) * 1000.0)}});
        return p.write();
    }();
    const char* env = std::getenv("BENCH_DATES_RUNS");
    // atoi gives 0 for text that is not a number, so such a value falls back to 5 just as zero or
    // a negative one does. At least one round therefore runs, and ms is never empty when it is
    // read below.
    const int runs = env && std::atoi(env) > 0 ? std::atoi(env) : 5;
    std::vector<double> ms;
    qsizetype chars = 0;
    for (auto _ : state) {
        ClientDataSet ds;
        ds.setData(packet);
        // The column positions are looked up once, outside the timed rounds.
        const int date = ds.fieldByName("JSDate").index(), updated = ds.fieldByName("UpdateTime").index();
        for (int r = 0; r < runs; ++r) {
            const auto t0 = std::chrono::steady_clock::now();
            // Adding up the lengths makes use of every text, so the calls cannot be dropped as
            // unused.
            for (int row = 0; row < ds.rowsShown(); ++row) chars += ds.textAt(row, date).size() + ds.textAt(row, updated).size();
            ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
        }
    }
    benchmark::DoNotOptimize(chars);
    std::sort(ms.begin(), ms.end());
    state.counters["cells"] = 2.0 * kRows;
    state.counters["text_min_ms"] = ms.front();
    // The middle of the sorted rounds: index 2 of 5. With an even count it is the upper of the two
    // middle values, index 3 of 6.
    state.counters["text_ms"] = ms[ms.size() / 2];
}
// One iteration is enough because the rounds are repeated inside it; more iterations would add
// their rounds to the same list.
BENCHMARK(BM_DateCellsToText)->Iterations(1)->Unit(benchmark::kMillisecond);
