#include "veltrane/server/packets.h"

#include "veltrane/os/gbk.h"
#include "veltrane/remoting/variant.h"
#include "veltrane/server/datetime.h"

#include <QDate>
#include <QTime>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <map>
#include <set>

namespace veltrane::server {

namespace ds = veltrane::dataset;

namespace {

bool isAscii(std::string_view s) {
    for (char c : s)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

QByteArray toGbk(std::string_view utf8) {
    if (isAscii(utf8)) return QByteArray(utf8.data(), static_cast<qsizetype>(utf8.size()));
    const std::string g = os::utf8ToGbk(utf8);
    return QByteArray(g.data(), static_cast<qsizetype>(g.size()));
}

std::string fromGbk(const QByteArray& gbk) {
    const std::string_view v(gbk.constData(), static_cast<std::size_t>(gbk.size()));
    if (isAscii(v)) return std::string(v);
    return os::gbkToUtf8(v);
}

int digitsAt(std::string_view s, std::size_t at, std::size_t n) {
    int v = 0;
    for (std::size_t i = at; i < at + n; ++i) {
        if (i >= s.size() || s[i] < '0' || s[i] > '9') return -1;
        v = v * 10 + (s[i] - '0');
    }
    return v;
}

// Milliseconds of the packet's timestamp for a stored date text; the canonical forms are read
// directly, anything else through the date parser. NaN when it is no date.
double stampOf(const std::string& text) {
    if (text.size() == 10 || text.size() == 19) {
        const int y = digitsAt(text, 0, 4), m = digitsAt(text, 5, 2), d = digitsAt(text, 8, 2);
        if (y > 0 && m > 0 && d > 0 && text[4] == '-' && text[7] == '-') {
            const QDate date(y, m, d);
            int ms = 0;
            if (text.size() == 19) {
                const int hh = digitsAt(text, 11, 2), mi = digitsAt(text, 14, 2), ss = digitsAt(text, 17, 2);
                if (hh < 0 || mi < 0 || ss < 0 || hh > 23 || mi > 59 || ss > 59) return std::nan("");
                ms = ((hh * 60 + mi) * 60 + ss) * 1000;
            }
            if (date.isValid()) return double(ds::dayFromDate(date)) * ds::kMsPerDay + ms;
        }
    }
    auto dt = parseDateTime(text);
    if (!dt) return std::nan("");
    return ds::stampFromDateTime(*dt);
}

// At least the GBK length of a UTF-8 text, without converting it: ASCII takes one byte, every other
// character two (one when GBK lacks it and it becomes '?').
std::size_t gbkLengthBound(std::string_view utf8) {
    std::size_t n = 0;
    for (char c : utf8) {
        const auto b = static_cast<unsigned char>(c);
        n += b < 0x80 ? 1 : (b & 0xC0) == 0xC0 ? 2 : 0;
    }
    return n;
}

bool fitsInt32(std::int64_t v) {
    return v >= std::numeric_limits<std::int32_t>::min() && v <= std::numeric_limits<std::int32_t>::max();
}

std::optional<double> numberOf(const Value& v) {
    if (auto* i = std::get_if<std::int64_t>(&v)) return double(*i);
    if (auto* d = std::get_if<double>(&v)) return *d;
    if (auto* s = std::get_if<std::string>(&v)) {
        char* end = nullptr;
        const double d = std::strtod(s->c_str(), &end);
        if (end != s->c_str()) {
            while (*end == ' ') ++end;
            if (*end == '\0') return d;
        }
    }
    return std::nullopt;
}

[[noreturn]] void badValue(const ColumnInfo& col, const Value& v, const char* what) {
    throw SqlError("Column '" + col.name + "' holds '" + valueText(v) + "', which is not " + what + ".");
}

// How one column travels.
struct FieldPlan {
    ds::FieldDescriptor fd;
    enum Kind { Int, Bool, Float, Bcd, Stamp, Date, Text, Bytes } kind = Text;
    int scale = 0;
};

FieldPlan planField(const ColumnInfo& col, const QByteArray& name, const ResultSet& rs, std::size_t index,
                    std::size_t first, std::size_t last) {
    FieldPlan p;
    auto longestText = [&] {
        int longest = 0;
        for (std::size_t r = first; r < last; ++r) {
            const Value& v = rs.rows[r][index];
            if (auto* s = std::get_if<std::string>(&v))
                longest = std::max<int>(longest, static_cast<int>(gbkLengthBound(*s)));
            else if (!isNull(v))
                longest = std::max<int>(longest, static_cast<int>(valueText(v).size()));
        }
        return longest;
    };
    FieldKind kind = col.kind;
    if (kind == FieldKind::Unknown) {
        // A computed column: what its values are.
        bool anyText = false, anyFloat = false, anyInt = false;
        for (std::size_t r = first; r < last; ++r) {
            const Value& v = rs.rows[r][index];
            if (std::holds_alternative<std::string>(v) || std::holds_alternative<Blob>(v)) anyText = true;
            else if (std::holds_alternative<double>(v)) anyFloat = true;
            else if (std::holds_alternative<std::int64_t>(v)) anyInt = true;
        }
        kind = anyText ? FieldKind::Text : anyFloat ? FieldKind::Float : anyInt ? FieldKind::BigInt : FieldKind::Text;
    }
    switch (kind) {
    case FieldKind::Integer:
    case FieldKind::SmallInt:
    case FieldKind::BigInt: {
        bool wide = kind == FieldKind::BigInt, narrow = kind == FieldKind::SmallInt;
        for (std::size_t r = first; r < last && !wide; ++r)
            if (auto* i = std::get_if<std::int64_t>(&rs.rows[r][index])) {
                if (!fitsInt32(*i)) wide = true;
                else if (narrow && (*i < -32768 || *i > 32767)) narrow = false;
            }
        if (col.autoIncrement && !wide) p.fd = ds::FieldDescriptor::autoInc(name);
        else p.fd = ds::FieldDescriptor::integer(name, wide ? 8 : narrow ? 2 : 4);
        p.kind = FieldPlan::Int;
        break;
    }
    case FieldKind::Boolean:
        p.fd = ds::FieldDescriptor::boolean(name);
        p.kind = FieldPlan::Bool;
        break;
    case FieldKind::Float:
        p.fd = ds::FieldDescriptor::floating(name);
        p.kind = FieldPlan::Float;
        break;
    case FieldKind::Decimal: {
        if (lowerAscii(col.declaredType).find("money") != std::string::npos) {
            p.fd = ds::FieldDescriptor::money(name);
            p.kind = FieldPlan::Float;
            break;
        }
        const int precision = col.precision > 0 ? std::min(col.precision, 32) : 18;
        p.scale = std::clamp(col.scale, 0, precision);
        p.fd = ds::FieldDescriptor::bcd(name, precision, p.scale);
        p.kind = FieldPlan::Bcd;
        break;
    }
    case FieldKind::DateTime:
        p.fd = ds::FieldDescriptor::timeStamp(name);
        p.kind = FieldPlan::Stamp;
        break;
    case FieldKind::Date:
        p.fd = ds::FieldDescriptor::date(name);
        p.kind = FieldPlan::Date;
        break;
    case FieldKind::Memo:
        p.fd = ds::FieldDescriptor::memo(name);
        p.kind = FieldPlan::Bytes;
        break;
    case FieldKind::Blob:
        p.fd = ds::FieldDescriptor::blob(name);
        p.kind = FieldPlan::Bytes;
        break;
    case FieldKind::Text:
    default: {
        // Stored texts are not held to their declared width: the field is as wide as its longest value.
        const int width = std::max({col.width, longestText(), 1});
        if (width > 65535) {
            p.fd = ds::FieldDescriptor::memo(name);
            p.kind = FieldPlan::Bytes;
        } else {
            p.fd = ds::FieldDescriptor::text(name, width);
            p.kind = FieldPlan::Text;
        }
        break;
    }
    }
    return p;
}

void putLE(QByteArray& out, std::uint64_t v, int n) {
    char b[8];
    for (int i = 0; i < n; ++i) b[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
    out.append(b, n);
}

void putDouble(QByteArray& out, double d) {
    std::uint64_t bits;
    std::memcpy(&bits, &d, 8);
    putLE(out, bits, 8);
}

// The packed BCD of a number with `scale` decimal places: byte 0 the digit count, byte 1 the sign
// (0x80) and the places, then the digits as nibbles, high first, zero-padded to 34 bytes: the
// bytes of dataset::bcdFromString for the number printed with `scale` places, rounded half away
// from zero as the database rounds decimals.
bool appendBcd(QByteArray& out, double d, int scale) {
    static const double kPow10[] = {1, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    char digits[80];
    int n = 0;
    bool negative = std::signbit(d);
    if (scale <= 15 && std::fabs(d) * kPow10[scale] < 9e15) {
        const long long scaled = std::llround(std::fabs(d) * kPow10[scale]);
        char rev[40];
        int k = 0;
        for (long long v = scaled; v > 0; v /= 10) rev[k++] = static_cast<char>('0' + v % 10);
        while (k < scale + 1) rev[k++] = '0';  // at least one digit before the point
        for (int i = k - 1; i >= 0; --i) digits[n++] = rev[i];
    } else {
        char buf[400];
        std::snprintf(buf, sizeof buf, "%.*f", scale, d);
        try {
            out.append(ds::bcdFromString(QString::fromLatin1(buf)));
        } catch (const std::invalid_argument&) {
            return false;
        }
        return true;
    }
    if (n > 64) return false;
    char b[34] = {};
    b[0] = static_cast<char>(n);
    b[1] = static_cast<char>((negative ? 0x80 : 0) | scale);
    for (int i = 0; i < n; ++i) {
        const int v = digits[i] - '0';
        b[2 + i / 2] = static_cast<char>(i % 2 == 0 ? (v << 4) : (static_cast<unsigned char>(b[2 + i / 2]) | v));
    }
    out.append(b, 34);
    return true;
}

void appendVarying(QByteArray& out, int prefix, const char* data, std::size_t size) {
    putLE(out, size, prefix);
    out.append(data, static_cast<qsizetype>(size));
}

// Appends the value of a cell in the packet's encoding; false for NULL (nothing appended).
bool appendCell(QByteArray& out, const FieldPlan& p, const ColumnInfo& col, const Value& v) {
    if (isNull(v)) return false;
    switch (p.kind) {
    case FieldPlan::Int: {
        std::int64_t i = 0;
        if (auto* x = std::get_if<std::int64_t>(&v)) {
            i = *x;
        } else {
            auto d = numberOf(v);
            if (!d || std::trunc(*d) != *d) badValue(col, v, "a whole number");
            i = static_cast<std::int64_t>(*d);
        }
        putLE(out, static_cast<std::uint64_t>(i), p.fd.size);
        return true;
    }
    case FieldPlan::Bool: {
        bool b = false;
        if (auto* s = std::get_if<std::string>(&v); s && (equalsNoCase(*s, "true") || equalsNoCase(*s, "false"))) {
            b = equalsNoCase(*s, "true");
        } else {
            auto d = numberOf(v);
            if (!d) badValue(col, v, "a boolean");
            b = *d != 0;
        }
        putLE(out, b ? 1 : 0, p.fd.size);
        return true;
    }
    case FieldPlan::Float: {
        auto d = numberOf(v);
        if (!d) badValue(col, v, "a number");
        putDouble(out, *d);
        return true;
    }
    case FieldPlan::Bcd: {
        auto d = numberOf(v);
        if (!d || !std::isfinite(*d) || !appendBcd(out, *d, p.scale)) badValue(col, v, "a decimal number of at most 64 digits");
        return true;
    }
    case FieldPlan::Stamp:
    case FieldPlan::Date: {
        const auto* s = std::get_if<std::string>(&v);
        const double ms = s ? stampOf(*s) : std::nan("");
        if (std::isnan(ms)) badValue(col, v, "a date");
        if (p.kind == FieldPlan::Date)
            putLE(out, static_cast<std::uint32_t>(static_cast<std::int32_t>(ms / ds::kMsPerDay)), 4);
        else
            putDouble(out, ms);
        return true;
    }
    case FieldPlan::Text:
    case FieldPlan::Bytes: {
        const bool gbkText = p.kind == FieldPlan::Text || p.fd.subtype() == "Text";
        if (auto* b = std::get_if<Blob>(&v)) {
            appendVarying(out, p.fd.size, reinterpret_cast<const char*>(b->data()), b->size());
        } else {
            const std::string text = std::holds_alternative<std::string>(v) ? std::get<std::string>(v) : valueText(v);
            if (!gbkText || isAscii(text)) {
                appendVarying(out, p.fd.size, text.data(), text.size());
            } else {
                const std::string g = os::utf8ToGbk(text);
                appendVarying(out, p.fd.size, g.data(), g.size());
            }
        }
        return true;
    }
    }
    return false;
}

// Server value of a change packet's value, in the form the column's writer reads.
Value toServerValue(const ds::FieldDescriptor& fd, const ds::Value& v) {
    using T = ds::Value::Type;
    switch (v.type()) {
    case T::Null:
    case T::Unchanged: return {};
    case T::Int: return v.toInt();
    case T::UInt: return static_cast<std::int64_t>(v.toUInt());
    case T::Bool: return std::int64_t{v.toBool() ? 1 : 0};
    case T::Float: return v.toFloat();
    case T::Bcd: return ds::bcdToString(v.bytes()).toStdString();
    case T::Date: return formatDate(v.toDate());
    case T::Time: return v.toTime().toString(QStringLiteral("hh:mm:ss")).toStdString();
    case T::TimeStamp: return formatDateTime(v.toDateTime());
    case T::Text: return fromGbk(v.bytes());
    case T::WideText: return v.toString().toStdString();
    case T::Bytes: {
        const QByteArray sub = fd.subtype();
        if (sub == "Text") return fromGbk(v.bytes());
        if (sub == "WideText")
            return QString::fromUtf16(reinterpret_cast<const char16_t*>(v.bytes().constData()), v.bytes().size() / 2)
                .toStdString();
        return Blob(v.bytes().begin(), v.bytes().end());
    }
    }
    return {};
}

std::string propertyText(const ds::PacketProperty* p) {
    if (!p) return {};
    const QByteArray t = p->toText();
    return std::string(t.constData(), static_cast<std::size_t>(t.size()));
}

}  // namespace

std::string writableTable(Database& db, const ResultSet& rows) {
    struct Candidate {
        std::string name;
        std::size_t firstColumn = 0;
        std::set<std::string> columns;  // lower-case origin columns
    };
    std::vector<Candidate> found;
    for (std::size_t i = 0; i < rows.columns.size(); ++i) {
        const ColumnInfo& c = rows.columns[i];
        if (c.table.empty()) continue;
        auto it = std::find_if(found.begin(), found.end(), [&](const Candidate& k) { return equalsNoCase(k.name, c.table); });
        if (it == found.end()) {
            found.push_back({c.table, i, {}});
            it = std::prev(found.end());
        }
        it->columns.insert(lowerAscii(c.originColumn.empty() ? c.name : c.originColumn));
    }
    const Candidate* best = nullptr;
    bool bestKeyed = false;
    for (const Candidate& k : found) {
        const TableDef* def = db.table(k.name);
        if (!def || def->isView) continue;
        bool keyed = !def->primaryKey.empty();
        for (const std::string& key : def->primaryKey) keyed = keyed && k.columns.count(lowerAscii(key)) > 0;
        if (!best || (keyed && !bestKeyed) || (keyed == bestKeyed && k.columns.size() > best->columns.size())) {
            best = &k;
            bestKeyed = keyed;
        }
    }
    if (!best) return {};
    const TableDef* def = db.table(best->name);
    return def ? def->name : best->name;
}

QByteArray buildDataPacket(Database& db, const ResultSet& rs, std::size_t first, std::size_t count) {
    const std::size_t total = rs.rows.size();
    first = std::min(first, total);
    const std::size_t last = count > total - first ? total : first + count;

    ds::DataPacket packet;
    const std::string table = writableTable(db, rs);
    std::vector<FieldPlan> plans;
    std::set<QByteArray> names;
    for (std::size_t i = 0; i < rs.columns.size(); ++i) {
        const ColumnInfo& col = rs.columns[i];
        QByteArray name = toGbk(col.name.empty() ? "Column" + std::to_string(i + 1) : col.name);
        // Two columns of one name (a join of "a.*, b.*") keep apart as name_1, name_2, ...
        for (int n = 1; names.count(name.toUpper()); ++n) name = toGbk(col.name) + "_" + QByteArray::number(n);
        names.insert(name.toUpper());
        FieldPlan p = planField(col, name, rs, i, first, last);
        if (!col.table.empty() && !col.originColumn.empty())
            p.fd.properties.push_back(ds::PacketProperty::text("ORIGIN", toGbk(col.table + "." + col.originColumn)));
        plans.push_back(std::move(p));
        packet.fields.push_back(plans.back().fd);
    }
    if (!table.empty()) {
        packet.properties.push_back(ds::PacketProperty::text("TABLE_NAME", toGbk(table)));
        if (const TableDef* def = db.table(table); def && !def->primaryKey.empty()) {
            std::vector<std::uint16_t> key;
            for (const std::string& k : def->primaryKey)
                for (std::size_t i = 0; i < rs.columns.size(); ++i)
                    if (equalsNoCase(rs.columns[i].table, table) && equalsNoCase(rs.columns[i].originColumn, k)) {
                        key.push_back(static_cast<std::uint16_t>(i + 1));
                        break;
                    }
            if (key.size() == def->primaryKey.size())
                packet.properties.push_back(ds::PacketProperty::unsignedArray("PRIMARY_KEY", key));
        }
    }
    // The layout through the packet writer, the records written here directly (a large result
    // would otherwise hold every value twice).
    QByteArray out = packet.write();
    const std::size_t nf = plans.size();
    const std::size_t markBytes = (nf + 3) / 4;
    out.reserve(out.size() + static_cast<qsizetype>((last - first) * (1 + markBytes + nf * 12)));
    for (std::size_t r = first; r < last; ++r) {
        out.append('\0');  // status: unmodified
        const qsizetype marks = out.size();
        out.append(static_cast<qsizetype>(markBytes), '\0');
        for (std::size_t i = 0; i < nf; ++i)
            if (!appendCell(out, plans[i], rs.columns[i], rs.rows[r][i]))
                out[marks + static_cast<qsizetype>(i / 4)] =
                    static_cast<char>(static_cast<unsigned char>(out[marks + static_cast<qsizetype>(i / 4)]) | (1u << ((i & 3) * 2)));
    }
    const auto written = static_cast<std::uint32_t>(last - first);
    for (int i = 0; i < 4; ++i) out[14 + i] = static_cast<char>((written >> (8 * i)) & 0xFF);  // the header's record count
    return out;
}

QByteArray packetToStream(const QByteArray& packet) {
    return remoting::variantToStream(remoting::Variant::fromBytes(packet));
}

DeltaChanges readChangePacket(Database& db, const QByteArray& bytes, std::string table) {
    const ds::DataPacket packet = ds::DataPacket::read(bytes);
    if (!packet.isDelta()) throw ds::PacketError("Invalid change packet: the packet holds no changes (DATASET_DELTA is not set).");
    DeltaChanges out;
    out.table = table.empty() ? fromGbk(QByteArray::fromStdString(propertyText(packet.property("TABLE_NAME")))) : table;
    if (out.table.empty()) throw SqlError("The change packet names no table to write its changes to.");
    const TableDef* def = db.table(out.table);
    if (!def) throw SqlError("Invalid object name '" + out.table + "': the table does not exist.");
    if (def->isView) throw SqlError("'" + def->name + "' is a view; changes are written to its table.");
    out.table = def->name;

    // The column each field writes, or empty for fields of other tables and computed fields.
    std::vector<std::string> columnOf(packet.fields.size());
    for (std::size_t i = 0; i < packet.fields.size(); ++i) {
        const ds::FieldDescriptor& fd = packet.fields[i];
        const std::string origin = fromGbk(QByteArray::fromStdString(propertyText(fd.property("ORIGIN"))));
        if (const auto dot = origin.rfind('.'); !origin.empty() && dot != std::string::npos) {
            if (!equalsNoCase(std::string_view(origin).substr(0, dot), def->name)) continue;
            if (const ColumnDef* c = def->column(std::string_view(origin).substr(dot + 1))) columnOf[i] = c->name;
        } else if (const ColumnDef* c = def->column(fromGbk(fd.name))) {
            columnOf[i] = c->name;
        }
    }
    for (const ds::Change& ch : ds::readChanges(packet)) {
        RowChange rc;
        rc.kind = ch.kind == ds::UpdateKind::Insert ? ChangeKind::Insert
                  : ch.kind == ds::UpdateKind::Delete ? ChangeKind::Delete
                                                      : ChangeKind::Update;
        for (std::size_t f = 0; f < packet.fields.size(); ++f) {
            if (columnOf[f].empty()) continue;
            if (ch.kind != ds::UpdateKind::Insert)
                rc.original.push_back({columnOf[f], toServerValue(packet.fields[f], ch.oldValue(f))});
            if (ch.kind != ds::UpdateKind::Delete && ch.changed(f))
                rc.changed.push_back({columnOf[f], toServerValue(packet.fields[f], ch.newValue(f))});
        }
        out.rows.push_back(std::move(rc));
        out.kinds.push_back(ch.kind);
    }
    return out;
}

ApplyOutcome applyChangePacket(Database& db, const QByteArray& packet, int maxErrors, std::string table) {
    DeltaChanges changes = readChangePacket(db, packet, std::move(table));
    // Rows are found by the table's key; when the packet lacks a key column, by all their original values.
    std::vector<std::string> keys = keyColumnsFor(db, changes.table);
    for (const RowChange& rc : changes.rows) {
        if (rc.kind == ChangeKind::Insert) continue;
        for (const std::string& k : keys)
            if (std::none_of(rc.original.begin(), rc.original.end(), [&](const FieldValue& f) { return equalsNoCase(f.name, k); })) {
                keys.clear();
                break;
            }
        break;
    }
    const ApplyResult result = applyChanges(db, changes.table, keys, changes.rows, maxErrors);
    ApplyOutcome out;
    out.errorCount = result.errorCount;
    out.committed = result.committed;
    if (!result.failures.empty()) {
        std::vector<ds::ApplyError> errors;
        for (const RowFailure& f : result.failures) {
            ds::ApplyError e;
            e.change = static_cast<int>(f.index) + 1;
            e.kind = changes.kinds[f.index];
            e.message = QString::fromStdString(f.message);
            errors.push_back(std::move(e));
        }
        out.resultPacket = ds::writeApplyErrors(errors);
        out.firstError = result.failures.front().message;
    }
    return out;
}

}  // namespace veltrane::server
