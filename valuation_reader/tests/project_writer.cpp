/*
 * Builds a project folder of binary members and packs it into an archive, so that tests can open a
 * project with known contents. The Bytes methods append to one buffer and return the object, so a
 * member's layout reads as a chain in file order. writeProject combines the output of configMember
 * with the tree, audit and system data, adds the grids that gridFile made earlier, and zips the
 * folder. sampleProject supplies nodes and grids, and a caller may swap single grids before
 * writing. Adding or moving a value in a chain shifts the bytes that follow it.
 */
#include "project_writer.h"

#include "veltrane/archive/engine.h"
#include "veltrane/os/gbk.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstring>

namespace quillon_test {

// Writes the low byte first. The cast to unsigned keeps the shifts well defined for negative
// values: -1 becomes four 0xff bytes.
Bytes& Bytes::i32(int v) {
    for (int i = 0; i < 4; ++i) data.append(static_cast<char>((static_cast<unsigned>(v) >> (8 * i)) & 0xff));
    return *this;
}
Bytes& Bytes::f64(double v) {
    char b[8];
    std::memcpy(b, &v, 8);
    data.append(b, 8);
    return *this;
}
Bytes& Bytes::u8(int v) {
    data.append(static_cast<char>(v));
    return *this;
}
// The length prefix counts GBK bytes, not characters: 清单计价 gets the prefix 8. An empty string is
// just a zero prefix.
Bytes& Bytes::str(const QString& s) {
    const QByteArray g = veltrane::os::toGbk(s);
    i32(static_cast<int>(g.size()));
    data.append(g);
    return *this;
}
Bytes& Bytes::raw(const QByteArray& b) {
    data.append(b);
    return *this;
}

// Maps a field number to a cell index: fields 1 to 42 take 0 to 41, and 2001 onward continue at
// 42, so 3 gives 2 and 2004 gives 45. Numbers from 43 to 2000 have no place of their own and must
// not be passed.
int billPos(int field) { return field <= 42 ? field - 1 : 42 + field - 2001; }

// rowCount and colCount are only recorded and do not limit the data: the sample passes 14 columns
// although billPos(2004) makes a row of 46 cells.
QByteArray gridFile(int rowCount, int colCount, const std::vector<RowRec>& rows, bool withRows) {
    Bytes info;
    info.i32(rowCount)
        .i32(colCount)
        .i32(1)
        .i32(1)
        .i32(1)
        .i32(1)
        .i32(2)
        .str(QStringLiteral("content"))
        .i32(1000)
        .i32(20)
        .i32(1)
        .str(QString())
        .str(QString())
        .str(QString())
        .i32(0);
    Bytes rowBlock;
    rowBlock.i32(static_cast<int>(rows.size()));
    for (const RowRec& r : rows) {
        rowBlock.i32(r.row).f64(5.0).i32(2).i32(r.row).i32(-1).i32(1).str(QString());
        rowBlock.u8(r.type).i32(r.parentRow).i32(0).u8(1).i32(0);
        rowBlock.str(r.oldBh).str(QString()).str(QString()).u8(0);
        // The map is sorted, so its last key sets how many cells are written. Keys 2, 3 and 7 give
        // 8 cells, with the five gaps filled by the one-byte marker 1; an empty map writes a count
        // of 0.
        const int count = r.cells.empty() ? 0 : r.cells.rbegin()->first + 1;
        rowBlock.i32(count);
        for (int j = 0; j < count; ++j) {
            auto it = r.cells.find(j);
            if (it == r.cells.end()) {
                rowBlock.u8(1);
                continue;
            }
            const Cell& c = it->second;
            rowBlock.u8(0).i32(c.kind).str(c.text);
            // The kind decides the record's length: 0 ends after the text, 1 adds the number, and
            // 2 adds the number and then an int with two strings.
            if (c.kind >= 1) rowBlock.f64(c.value).u8(0).i32(2);
            if (c.kind == 2) rowBlock.i32(0).str(QString()).str(QString());
        }
    }
    Bytes tag;
    tag.str(QStringLiteral("GridFile"));
    // Offsets count from the start of the member, so the tag and the eleven ints below come first:
    // 4 + 8 + 44 = 56. The info block is 67 bytes long, which puts the rows at 123. Another header
    // int would need the 11 raised.
    const int header = static_cast<int>(tag.data.size()) + 11 * 4;
    const int infoOff = header, rowsOff = header + static_cast<int>(info.data.size());
    Bytes out;
    out.raw(tag.data)
        .i32(0)
        .i32(infoOff)
        .i32(static_cast<int>(info.data.size()))
        .i32(0)
        .i32(0)
        .i32(0)
        .i32(0)
        .i32(0)
        .i32(0)
        .i32(rowsOff)
        .i32(withRows ? static_cast<int>(rowBlock.data.size()) : 0);
    // With withRows false the recorded length is 0, yet the row block is still appended.
    out.raw(info.data).raw(rowBlock.data);
    return out.data;
}

QByteArray configMember(const Project& p) {
    Bytes b;
    b.str(QStringLiteral("Gcxx"))
        .i32(p.formatVersion)
        .str(QStringLiteral("清单计价"))
        .i32(p.ssgcId)
        .i32(p.sjgcId)
        .i32(p.audits.empty() ? 0 : p.audits.back())
        .i32(10)
        .str(QString())
        .f64(p.fileVersion);
    return b.data;
}

namespace {
void put(const QString& path, const QByteArray& data) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write(data);
}
}  // namespace

// The folder is emptied first, so it must hold nothing worth keeping; members of an earlier
// project would otherwise be zipped too. It stays on disk after packing. The result is true only
// when zipFolder returns 0.
bool writeProject(const Project& p, const QString& folder, const QString& archive) {
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
    put(folder + QStringLiteral("/Config"), configMember(p));
    Bytes audit;
    audit.str(QStringLiteral("Audit")).i32(0).i32(static_cast<int>(p.audits.size()));
    for (int a : p.audits) audit.i32(a).str(QStringLiteral("版本%1").arg(a)).f64(45000.5);
    put(folder + QStringLiteral("/Audit"), audit.data);
    Bytes tree;
    tree.str(QStringLiteral("Tree")).i32(0).i32(static_cast<int>(p.nodes.size()));
    for (const Node& n : p.nodes) tree.i32(n.id).i32(n.parent).str(n.caption).i32(n.serial).i32(n.type).u8(1);
    put(folder + QStringLiteral("/%1/Tree").arg(p.sjgcId), tree.data);
    // System data: one state per node with two system variables and one window variable.
    Bytes sys;
    sys.str(QStringLiteral("Config")).i32(0).i32(static_cast<int>(p.nodes.size()));
    const int indexStart = static_cast<int>(sys.data.size());
    Bytes blocks;
    std::vector<int> offsets;
    // An index entry is four ints, 16 bytes, and the blocks follow the whole index. For the sample
    // the index starts at 18 and the blocks at 82; the first block takes 40 bytes, so the second
    // offset is 122.
    const int blocksStart = indexStart + 16 * static_cast<int>(p.nodes.size());
    for (const Node& n : p.nodes) {
        offsets.push_back(blocksStart + static_cast<int>(blocks.data.size()));
        blocks.i32(0).i32(2).str(QStringLiteral("v0")).str(QStringLiteral("v1")).i32(0).i32(1).str(n.caption);
    }
    for (size_t i = 0; i < p.nodes.size(); ++i) sys.i32(p.nodes[i].id).i32(p.nodes[i].type).i32(offsets[i]).i32(0);
    sys.raw(blocks.data);
    put(folder + QStringLiteral("/%1/SysData").arg(p.sjgcId), sys.data);
    for (const Node& n : p.nodes) QDir().mkpath(folder + QStringLiteral("/%1/%2").arg(p.sjgcId).arg(n.id));
    // Keys are relative to the folder and name the sjgcId folder themselves: the sample's start
    // with 1/, so sjgcId must be 1 for the grids to lie beside Tree.
    for (const auto& [rel, data] : p.files) put(folder + QLatin1Char('/') + rel, data);
    veltrane::archive::ArchiveEngine e;
    return e.zipFolder(archive, folder) == 0;
}

Project sampleProject() {
    using C = Cell;
    Project p;
    p.nodes = {{0, -1, QStringLiteral("示例工程"), 0, 0},
               {1, 0, QStringLiteral("教学楼"), 0, 1},
               {2, 1, QStringLiteral("土建工程"), 1, 2},
               {3, 1, QStringLiteral("安装工程"), 2, 2}};
    auto txt = [](const char* s) { return C{0, QString::fromUtf8(s)}; };
    auto num = [](const char* s, double v) { return C{1, QString::fromUtf8(s), v}; };
    // Bill grid 3003 of unit 2: a division group with a bill item, its quota and a material line,
    // the group's subtotal, the total, and a row after the total that is never written.
    std::vector<RowRec> fbfx = {
        {1, 5, -1, {{billPos(3), txt("0101")}, {billPos(4), txt("土石方工程")}, {billPos(8), num("1", 1)}}},
        {2,
         4,
         1,
         {{billPos(3), txt(" 010101001001 ")},
          {billPos(4), txt("平整场地")},
          {billPos(5), txt("m2")},
          {billPos(8), num("12.5", 12.5)},
          {billPos(6), num("10", 10)},
          {billPos(2001), C{2, QStringLiteral("100")}},
          {billPos(2002), num("1000", 1000)},
          {billPos(2004), num("1250", 1250)},
          {billPos(11), num("3.2", 3.2)}}},
        {3,
         3,
         2,
         {{billPos(3), txt("A1-1")},
          {billPos(4), txt("人工平整场地")},
          {billPos(5), txt("100m2")},
          {billPos(6), num("", 0)},
          {billPos(2002), num("abc", 0)}}},
        {4, 0, 2, {{billPos(4), txt("钢筋 HRB400")}, {billPos(5), txt("t")}, {billPos(8), num("4000", 4000)}}, QStringLiteral("C0001")},
        {5,
         7,
         1,
         {{billPos(4), txt("小计")},
          {billPos(8), num("99", 99)},
          {billPos(2004), num("1250", 1250)},
          {billPos(2001), C{2, QStringLiteral("1")}},
          {billPos(6), num("7", 7)},
          {billPos(2002), num("8", 8)}}},
        {6, 13, -1, {{billPos(4), txt("合计")}}},
        {7, 4, -1, {{billPos(3), txt("9999")}, {billPos(4), txt("不写")}}},
    };
    // The quota's 定额合价 "abc" must not reach the file; fix it to a number for the sample.
    fbfx[2].cells[billPos(2002)] = num("20", 20);
    std::vector<RowRec> cs = {{1, 4, -1, {{billPos(3), txt("011701001")}, {billPos(4), txt("安全文明施工")}, {billPos(5), txt("项")}}},
                              {2, 13, -1, {}}};
    std::vector<RowRec> qzsp = {{1, 1, -1, {{billPos(3), txt("QZ-1")}, {billPos(4), txt("现场签证")}}}};
    std::vector<RowRec> materials = {
        {1, 9, -1, {{0, txt("C0001")}, {1, txt("钢筋 HRB400")}, {3, txt("t")}, {5, txt("4000")}, {10, txt("钢材")}, {17, txt("C0001")}}}};
    // Row 4 has no code and row 6 is the last index under the row count of 7; neither may reach
    // gfb.
    std::vector<RowRec> fees = {
        {1, 9, -1, {{0, txt("A")}, {1, txt("分部分项工程费")}, {2, txt("F1")}, {3, txt("0")}, {4, txt("1250")}}},
        {2, 9, -1, {{0, txt("B")}, {1, txt("规费")}, {3, txt("")}, {4, txt("100.5")}}},
        {3, 9, -1, {{0, txt("B1")}, {1, txt(" 社会保险费")}, {3, txt("3.5")}, {4, txt("60")}}},
        {4, 9, -1, {{0, txt("")}, {1, txt("空行")}}},
        {5, 9, -1, {{0, txt("C")}, {1, txt("税金")}, {3, txt("9")}, {4, txt("0.25")}}},
        {6, 9, -1, {{0, txt("Z")}, {1, txt("最后一行不读")}}},
    };
    const QString u2 = QStringLiteral("1/2/");
    p.files[u2 + QStringLiteral("3003")] = gridFile(8, 14, fbfx);
    p.files[u2 + QStringLiteral("3004")] = gridFile(3, 14, cs);
    p.files[u2 + QStringLiteral("3005")] = gridFile(11, 14, {}, false);
    p.files[u2 + QStringLiteral("3006")] = gridFile(3, 14, qzsp);
    p.files[u2 + QStringLiteral("3007")] = gridFile(2, 15, materials);
    p.files[u2 + QStringLiteral("3010")] = gridFile(7, 7, fees);
    const QString u3 = QStringLiteral("1/3/");
    p.files[u3 + QStringLiteral("3003")] = gridFile(
        2, 14,
        {{1,
          4,
          -1,
          {{billPos(3), txt("030404017001")}, {billPos(4), txt("配电箱")}, {billPos(5), txt("台")}, {billPos(8), num("0.5", 0.5)}}}});
    for (auto g : {"3004", "3005", "3006"}) p.files[u3 + QLatin1String(g)] = gridFile(11, 14, {}, false);
    p.files[u3 + QStringLiteral("3007")] = gridFile(2, 15, {});
    // A row count of 3 makes 2 the last index, so the fee in row 1 is still read.
    p.files[u3 + QStringLiteral("3010")] = gridFile(3, 7, {{1, 9, -1, {{0, txt("A")}, {1, txt("规费")}, {4, txt("1")}}}});
    return p;
}

}  // namespace quillon_test
