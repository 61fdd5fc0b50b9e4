// Encoding and decoding the two large messages of a batched open:
//   - the request: a TDataArrayA of 10,000 TProviderSql items;
//   - the reply: a TDataArrayEx of 100 data packets of 64 KiB each.
// "MB/s" counts the plain body (10^6 bytes per second); "wire_MB" is the encoded message.
// Each runs with compression on (as the program sends: zlib at the default level from 4096 bytes)
// and off (the codec alone).

#include "veltrane/services/types.h"
#include "veltrane/remoting/binmessage.h"

#include <benchmark/benchmark.h>

#include <QFile>

using namespace veltrane::remoting;
using namespace veltrane::services;

namespace {

// Both the number of items built and the number the decode run expects back, so changing it here
// keeps the two in step.
constexpr int kQueries = 10000;
constexpr int kPackets = 100;
constexpr qsizetype kPacketSize = 64 * 1024;

// The items differ only in the alternating provider name and the trailing AID number, so the body
// is highly repetitive and the compressed runs measure that kind of input.
TDataArrayA makeQueries() {
    TDataArrayA queries;
    for (int i = 0; i < kQueries; ++i) {
        TProviderSql& q = queries.Add();
        q.ProviderName = i % 2 ? "DSP_PickData" : "DSP_QryLookup";
        q.sSql =
            "select a.*, b.MaterialName from oper0021 a left join base008 b on a.MaterialID=b.MaterialID "
            "where a.ComID='001G' and a.ProjID='001G0003' and a.AID=" +
            QByteArray::number(i);
    }
    return queries;
}

// Data packets as they come from the server: the fixture packets repeated to 64 KiB, each one a
// little different.
TDataArrayEx makePackets() {
    // A file that can't be opened is skipped silently, so the packets' content, and with it the
    // compressed size, depends on which fixtures are found.
    QByteArray source;
    for (const char* name : {"customer.cds", "orders.cds", "employee.cds", "country.cds"}) {
        QFile f(QStringLiteral(VELTRANE_SOURCE_DIR "/tests/fixtures/datapackets/") + QLatin1String(name));
        if (f.open(QIODevice::ReadOnly)) source += f.readAll();
    }
    // The filling loop below needs a non-empty source: appending nothing would never bring the
    // packet to kPacketSize and the loop would not end.
    if (source.isEmpty()) source = "no fixtures: a plain text row 0123456789 ";
    TDataArrayEx packets;
    for (int i = 0; i < kPackets; ++i) {
        QByteArray packet;
        packet.reserve(kPacketSize);
        while (packet.size() < kPacketSize) packet += source;
        // Whole copies of the source overshoot the size. The 41-byte fallback text, for example,
        // is appended 1599 times to 65559 bytes, and 23 are cut off here.
        packet.truncate(kPacketSize);
        // Overwrites the bytes from offset 100 with the packet's index; without this all the
        // packets would be identical.
        std::memcpy(packet.data() + 100, &i, sizeof i);
        packets.Add() = variantToStream(Variant::fromBytes(packet));
    }
    return packets;
}

// Body and wire are the sizes for one iteration. SetBytesProcessed wants the run's total, hence
// the multiplication, while the MB/s counter is scaled by the library: a body of 6,553,600 bytes
// taking 10 ms gives 655.36 MB/s.
void setCounters(benchmark::State& state, qsizetype body, qsizetype wire) {
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * body);
    state.counters["MB/s"] = benchmark::Counter(static_cast<double>(body) / 1e6, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["body_MB"] = static_cast<double>(body) / 1e6;
    state.counters["wire_MB"] = static_cast<double>(wire) / 1e6;
}

void BM_EncodeRequest_10000_ProviderSql(benchmark::State& state) {
    const TDataArrayA queries = makeQueries();
    BinMessage m;
    // The benchmark's argument, 1 or 0, switches compression.
    m.setUseCompression(state.range(0) != 0);
    qsizetype body = 0, wire = 0;
    for (auto _ : state) {
        m.startRequest("OperLibrary", "OperService", "GetProviderData");
        m.writeArray(&queries);
        QByteArray out = m.encode();
        // The body's size is taken after encoding and before releaseBody, while the message still
        // holds the body.
        body = m.bodySize();
        wire = out.size();
        m.releaseBody();
        benchmark::DoNotOptimize(out.data());
    }
    setCounters(state, body, wire);
}

// The message is encoded once outside the timed loop, and each iteration decodes the same bytes.
// Only the writer is given the compression setting; the reader gets nothing but the wire bytes.
void BM_DecodeRequest_10000_ProviderSql(benchmark::State& state) {
    BinMessage w;
    w.setUseCompression(state.range(0) != 0);
    w.startRequest("OperLibrary", "OperService", "GetProviderData");
    const TDataArrayA queries = makeQueries();
    w.writeArray(&queries);
    const QByteArray wire = w.encode();
    BinMessage m;
    for (auto _ : state) {
        m.decode(wire);
        // The names were written ahead of the array, so they have to be read first.
        m.readNames();
        auto read = m.readArray<TDataArrayA>();
        // The array is still used after this call, so it must not depend on the message keeping
        // its body.
        m.releaseBody();
        if (read->count() != kQueries) state.SkipWithError("wrong count");
        benchmark::DoNotOptimize(read.get());
    }
    // The writer's body was never released, so its size can still be asked for here.
    setCounters(state, w.bodySize(), wire.size());
}

void BM_EncodeReply_100_Packets_64KiB(benchmark::State& state) {
    const TDataArrayEx packets = makePackets();
    BinMessage m;
    m.setUseCompression(state.range(0) != 0);
    qsizetype body = 0, wire = 0;
    for (auto _ : state) {
        m.startReply("OperService", "GetProviderData");
        m.writeArray(&packets);
        QByteArray out = m.encode();
        body = m.bodySize();
        wire = out.size();
        m.releaseBody();
        benchmark::DoNotOptimize(out.data());
    }
    setCounters(state, body, wire);
}

// Mirrors the request's decoding, with readReplyHeader consuming what startReply wrote; the timing
// also includes unwrapping each packet from its Variant.
void BM_DecodeReply_100_Packets_64KiB(benchmark::State& state) {
    BinMessage w;
    w.setUseCompression(state.range(0) != 0);
    w.startReply("OperService", "GetProviderData");
    const TDataArrayEx packets = makePackets();
    w.writeArray(&packets);
    const QByteArray wire = w.encode();
    BinMessage m;
    for (auto _ : state) {
        m.decode(wire);
        m.readReplyHeader();
        auto read = m.readArray<TDataArrayEx>();
        m.releaseBody();
        // What a batched open does with each item: read it as one Variant.
        qsizetype total = 0;
        for (std::int32_t i = 0; i < read->count(); ++i) total += variantFromStream(read->GetItems(i)).bytes().size();
        // The unwrapped bytes must add up to 100 * 65536 = 6,553,600, which shows that no packet
        // was lost or shortened.
        if (total != kPackets * kPacketSize) state.SkipWithError("wrong packets");
    }
    setCounters(state, w.bodySize(), wire.size());
}

}  // namespace

// Each benchmark is registered twice, first compressed (1) and then plain (0); the value arrives
// as state.range(0).
BENCHMARK(BM_EncodeRequest_10000_ProviderSql)->ArgName("compressed")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeRequest_10000_ProviderSql)->ArgName("compressed")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EncodeReply_100_Packets_64KiB)->ArgName("compressed")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeReply_100_Packets_64KiB)->ArgName("compressed")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);
