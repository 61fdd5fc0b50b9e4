/*
 * Recognises a file by its leading bytes, opens it with SQLite or libmdb and copies tables out
 * into plain Qt values. Database::open and Database::fromData fill one Impl: format and name
 * first, then a library handle, then the list of tables, which for Jet needs maxRows set
 * beforehand. Database::read maps the asked name to the stored one and hands it to readSqlite or
 * readJet. When a step fails, an AccessError is thrown and the half-built Impl closes its handle
 * on the way out.
 */
#include "veltrane/access/database.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>

#include <veltrane/os/lazy_library.h>
#include <veltrane/os/sqlite_library.h>

#include <mdbtools.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdlib>
#include <cstdio>
#include <cstring>

using namespace Qt::StringLiterals;

namespace veltrane::access {

namespace {

// mdbtools' libmdb is opened with the first Access file, not at the program's start.
os::LazyLibrary& mdbLibrary() {
    static os::LazyLibrary lib({"libmdb.so.3", "libmdb.so"});
    return lib;
}

// Calls libmdb through the lazily opened library. prepareJet checks that the library is available
// before the first such call, and the destructor comes here only with a handle that libmdb gave
// out.
#define LIBMDB(fn) VELTRANE_LAZY_CALL(mdbLibrary(), fn)

bool sameName(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

// The order of two cells: nulls first, then numbers by value, then texts.
int rank(const QVariant& v) {
    if (v.isNull()) return 0;
    switch (v.typeId()) {
        case QMetaType::LongLong:
        case QMetaType::Double:
        case QMetaType::Int:
        case QMetaType::Bool:
            return 1;
        // Dates and blobs share this rank with texts, so they sort after the numbers.
        default:
            return 2;
    }
}

// The number 10 sorts before the text "2", because rank decides first. Two nulls are equal, which
// lets the stable sort keep their order.
bool lessCell(const QVariant& a, const QVariant& b) {
    const int ra = rank(a), rb = rank(b);
    if (ra != rb) return ra < rb;
    if (ra == 1) return a.toDouble() < b.toDouble();
    if (ra == 2) {
        if (a.typeId() == QMetaType::QDateTime && b.typeId() == QMetaType::QDateTime) return a.toDateTime() < b.toDateTime();
        return a.toString() < b.toString();
    }
    return false;
}

}  // namespace

AccessError::AccessError(const QString& message) : std::runtime_error(message.toStdString()), message_(message) {}

// When two column names differ only in letter case, the first one wins.
int Table::column(const QString& name) const {
    for (int i = 0; i < columns.size(); ++i)
        if (sameName(columns[i], name)) return i;
    return -1;
}

// A row outside the table or a row shorter than the column list gives a null value, so callers
// need no range check of their own.
QVariant Table::value(int row, const QString& name) const {
    const int c = column(name);
    if (c < 0 || row < 0 || row >= rowCount()) return {};
    const std::vector<QVariant>& r = rows[static_cast<size_t>(row)];
    return c < static_cast<int>(r.size()) ? r[static_cast<size_t>(c)] : QVariant();
}

QString Table::text(int row, const QString& name) const {
    const QVariant v = value(row, name);
    if (v.isNull()) return {};
    // Fifteen significant digits hide binary rounding: 0.1 + 0.2 is shown as 0.3. From 1e15
    // upwards the 'g' format switches to an exponent, as in "1e+15".
    if (v.typeId() == QMetaType::Double) return QString::number(v.toDouble(), 'g', 15);
    return v.toString();
}

// An unknown column leaves the rows as they are. A row too short to have the cell is sorted as if
// it held null.
void Table::sortBy(const QString& name) {
    const int c = column(name);
    if (c < 0) return;
    const auto at = [c](const std::vector<QVariant>& r) { return c < static_cast<int>(r.size()) ? r[static_cast<size_t>(c)] : QVariant(); };
    std::stable_sort(rows.begin(), rows.end(), [&](const auto& a, const auto& b) { return lessCell(at(a), at(b)); });
}

std::optional<Format> FormatOf(const QByteArray& head) {
    // The length is given explicitly because the signature's sixteenth byte is a NUL, which a
    // plain string conversion would drop.
    if (head.startsWith(QByteArray("SQLite format 3\0", 16))) return Format::SQLite;
    // At least 0x15 (21) bytes are needed because the version byte is at offset 0x14 (20). Zero
    // there means Jet 3; any other value, including those of newer ACE files, is treated as Jet 4.
    if (head.size() >= 0x15 && head.mid(0, 4) == QByteArray("\x00\x01\x00\x00", 4) &&
        (head.mid(4, 15) == "Standard Jet DB" || head.mid(4, 15) == "Standard ACE DB"))
        return head.at(0x14) == 0 ? Format::Jet3 : Format::Jet4;
    return std::nullopt;
}

// ------------------------------------------------------------------------------------------------

struct Database::Impl {
    Format format = Format::SQLite;
    QString name;
    QByteArray data;  // fromData: the bytes the readers look at
    sqlite3* db = nullptr;
    MdbHandle* mdb = nullptr;
    QStringList tables;

    // The handles are closed in the destructor's body, before the members are destroyed, so data
    // is still there while libmdb closes. It also covers an open that failed halfway, since SQLite
    // can leave a handle to close even after an error.
    ~Impl() {
        if (db) VELTRANE_SQLITE(sqlite3_close)(db);
        if (mdb) LIBMDB(mdb_close)(mdb);
    }

    // Adds the file's name to the message. Being noreturn, it can end a function that has to
    // return a value, as in readJet.
    [[noreturn]] void fail(const QString& what) const { throw AccessError(what + u"："_s + name); }

    // SQLite does not read the file until the first statement, so a damaged database that opened
    // without complaint is found out here.
    void listSqlite() {
        sqlite3_stmt* st = nullptr;
        if (VELTRANE_SQLITE(sqlite3_prepare_v2)(
                db, "select name from sqlite_master where type='table' and name not like 'sqlite_%' order by rowid", -1, &st, nullptr) !=
            SQLITE_OK)
            fail(u"数据文件已损坏，无法读取"_s);
        int rc;
        while ((rc = VELTRANE_SQLITE(sqlite3_step)(st)) == SQLITE_ROW)
            tables << QString::fromUtf8(reinterpret_cast<const char*>(VELTRANE_SQLITE(sqlite3_column_text)(st, 0)));
        // The statement is finalized before the result is judged: sqlite3_close refuses to close a
        // connection that still has an open statement. Any ending other than SQLITE_DONE means the
        // list is incomplete.
        VELTRANE_SQLITE(sqlite3_finalize)(st);
        if (rc != SQLITE_DONE) fail(u"数据文件已损坏，无法读取"_s);
    }

    // The catalog read from MSysObjects without the objects' property blocks: libmdb's own catalog
    // reader parses them, and a damaged block (a record of length 0) makes it loop without end.
    std::vector<std::unique_ptr<MdbCatalogEntry>> entries;
    qint64 maxRows = 0;  // more rows than the file can hold means a looping page chain

    // Reads the catalog table with the same readEntry as user tables, through a hand-made entry
    // pointing at page 2, where Jet keeps the catalog's definition. maxRows must be set by then;
    // at its initial 0 the first row would be refused.
    void listJet() {
        MdbCatalogEntry sys{};
        sys.mdb = mdb;
        sys.object_type = MDB_TABLE;
        sys.table_pg = 2;
        std::snprintf(sys.object_name, sizeof sys.object_name, "%s", "MSysObjects");
        Table objects = readEntry(&sys, QStringLiteral("MSysObjects"));
        const int id = objects.column(QStringLiteral("Id")), name = objects.column(QStringLiteral("Name"));
        const int type = objects.column(QStringLiteral("Type")), flags = objects.column(QStringLiteral("Flags"));
        // Flags may be missing and then counts as 0, but without Id, Name or Type no table can be
        // found.
        if (id < 0 || name < 0 || type < 0) fail(u"数据文件已损坏，无法读取"_s);
        for (const std::vector<QVariant>& row : objects.rows) {
            if ((row[static_cast<size_t>(type)].toLongLong() & 0x7F) != MDB_TABLE) continue;
            auto e = std::make_unique<MdbCatalogEntry>();
            *e = MdbCatalogEntry{};
            e->mdb = mdb;
            e->object_type = MDB_TABLE;
            // The low 24 bits of the Id are the page of the table's definition: 0x01000123 gives
            // page 0x123.
            e->table_pg = static_cast<unsigned long>(row[static_cast<size_t>(id)].toLongLong() & 0x00FFFFFF);
            e->flags = flags < 0 ? 0 : static_cast<int>(row[static_cast<size_t>(flags)].toLongLong());
            std::snprintf(e->object_name, sizeof e->object_name, "%s", row[static_cast<size_t>(name)].toString().toUtf8().constData());
            if (LIBMDB(mdb_is_system_table)(e.get())) continue;
            // The name is taken back from object_name, which may have cut a long one short.
            // readJet compares against the same field, so the listed name still finds its entry.
            tables << QString::fromUtf8(e->object_name);
            entries.push_back(std::move(e));
        }
    }

    Table readSqlite(const QString& table) const {
        Table t;
        t.name = table;
        // A double quote inside the name is doubled, so a"b becomes "a""b" and stays one
        // identifier.
        QString quoted = table;
        quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
        const QByteArray sql = (QStringLiteral("select * from \"") + quoted + QStringLiteral("\"")).toUtf8();
        sqlite3_stmt* st = nullptr;
        if (VELTRANE_SQLITE(sqlite3_prepare_v2)(db, sql.constData(), -1, &st, nullptr) != SQLITE_OK) fail(u"无法读取数据表"_s + table);
        const int n = VELTRANE_SQLITE(sqlite3_column_count)(st);
        for (int i = 0; i < n; ++i) t.columns << QString::fromUtf8(VELTRANE_SQLITE(sqlite3_column_name)(st, i));
        int rc;
        while ((rc = VELTRANE_SQLITE(sqlite3_step)(st)) == SQLITE_ROW) {
            std::vector<QVariant> row(static_cast<size_t>(n));
            for (int i = 0; i < n; ++i) {
                // SQLite types each value, not the column, so one column can yield integers, texts
                // and nulls in different rows.
                switch (VELTRANE_SQLITE(sqlite3_column_type)(st, i)) {
                    case SQLITE_INTEGER:
                        row[static_cast<size_t>(i)] = QVariant(static_cast<qlonglong>(VELTRANE_SQLITE(sqlite3_column_int64)(st, i)));
                        break;
                    case SQLITE_FLOAT:
                        row[static_cast<size_t>(i)] = QVariant(VELTRANE_SQLITE(sqlite3_column_double)(st, i));
                        break;
                    case SQLITE_TEXT:
                        row[static_cast<size_t>(i)] = QVariant(
                            QString::fromUtf8(reinterpret_cast<const char*>(VELTRANE_SQLITE(sqlite3_column_text)(st, i)),
                                              VELTRANE_SQLITE(sqlite3_column_bytes)(st, i)));
                        break;
                    case SQLITE_BLOB:
                        row[static_cast<size_t>(i)] = QVariant(
                            QByteArray(static_cast<const char*>(VELTRANE_SQLITE(sqlite3_column_blob)(st, i)),
                                       VELTRANE_SQLITE(sqlite3_column_bytes)(st, i)));
                        break;
                    // SQL NULL leaves the cell as the null QVariant it was created with.
                    default:
                        break;
                }
            }
            t.rows.push_back(std::move(row));
        }
        VELTRANE_SQLITE(sqlite3_finalize)(st);
        if (rc != SQLITE_DONE) fail(u"无法读取数据表"_s + table);
        return t;
    }

    // The comparison is exact, so the name must be spelled as stored; Database::read sees to that
    // through findTable.
    Table readJet(const QString& table) const {
        for (const auto& e : entries)
            if (QString::fromUtf8(e->object_name) == table) return readEntry(e.get(), table);
        fail(u"数据文件中没有数据表"_s + table);
    }

    Table readEntry(MdbCatalogEntry* entry, const QString& table) const {
        MdbTableDef* def = LIBMDB(mdb_read_table)(entry);
        if (!def) fail(u"无法读取数据表"_s + table);
        // Frees the table definition on every way out, including the exceptions thrown by fail.
        struct Free {
            MdbTableDef* d;
            ~Free() { LIBMDB(mdb_free_tabledef)(d); }
        } free{def};
        if (!LIBMDB(mdb_read_columns)(def)) fail(u"无法读取数据表"_s + table);
        Table t;
        t.name = QString::fromUtf8(entry->object_name);
        const unsigned n = def->num_cols;
        // Jet keeps at most 255 columns a table; more is a damaged header (and would bind gigabytes)
        if (n > 255 || !def->columns || def->columns->len < n) fail(u"数据文件已损坏，无法读取数据表"_s + table);
        std::vector<int> types(n);
        // libmdb keeps pointers into buffers and lengths once columns are bound, so neither may be
        // resized until the last row is fetched.
        std::vector<std::vector<char>> buffers(n, std::vector<char>(mdb->bind_size + 1, 0));
        std::vector<int> lengths(n, 0);
        for (unsigned i = 0; i < n; ++i) {
            auto* col = static_cast<MdbColumn*>(g_ptr_array_index(def->columns, i));
            t.columns << QString::fromUtf8(col->name);
            types[i] = col->col_type;
            // Columns of these three types are not bound and come out as null. libmdb counts
            // columns from 1, hence i + 1.
            if (col->col_type != MDB_OLE && col->col_type != MDB_BINARY && col->col_type != MDB_COMPLEX)
                LIBMDB(mdb_bind_column)(def, static_cast<int>(i) + 1, buffers[i].data(), &lengths[i]);
        }
        LIBMDB(mdb_rewind_table)(def);
        while (LIBMDB(mdb_fetch_row)(def)) {
            // Checked before the row is added, so a page chain that loops ends in an error instead
            // of filling memory.
            if (static_cast<qint64>(t.rows.size()) >= maxRows) fail(u"数据文件已损坏，无法读取数据表"_s + table);
            std::vector<QVariant> row(n);
            for (unsigned i = 0; i < n; ++i) {
                const int len = std::clamp(lengths[i], 0, static_cast<int>(mdb->bind_size));
                const QByteArray raw(buffers[i].data(), len);
                // The buffers are reused for each row. Clearing them keeps a cell that the next
                // fetch does not fill from showing this row's value.
                lengths[i] = 0;
                buffers[i][0] = 0;
                switch (types[i]) {
                    case MDB_TEXT:
                    case MDB_MEMO:
                        // An empty text becomes an empty string, not null, so sortBy places it
                        // among the texts, after the numbers.
                        row[i] = QVariant(QString::fromUtf8(raw));
                        break;
                    case MDB_BOOL:
                    case MDB_BYTE:
                    case MDB_INT:
                    case MDB_LONGINT:
                        if (!raw.isEmpty()) row[i] = QVariant(raw.toLongLong());
                        break;
                    case MDB_MONEY:
                    case MDB_FLOAT:
                    case MDB_DOUBLE:
                    case MDB_NUMERIC:
                        if (!raw.isEmpty()) {
                            // libmdb prints through the C library, whose decimal comma a locale may ask for
                            QByteArray number = raw;
                            number.replace(',', '.');
                            row[i] = QVariant(number.toDouble());
                        }
                        break;
                    case MDB_DATETIME:
                        if (!raw.isEmpty())
                            row[i] = QVariant(QDateTime::fromString(QString::fromLatin1(raw), QStringLiteral("yyyy-MM-dd HH:mm:ss")));
                        break;
                    case MDB_REPID:
                        row[i] = QVariant(QString::fromLatin1(raw));
                        break;
                    default:
                        break;
                }
            }
            t.rows.push_back(std::move(row));
        }
        return t;
    }
};

Database::Database(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
// The destructor and moves are defined here because unique_ptr needs the complete Impl to delete
// it, and the header only declares it.
Database::~Database() = default;
Database::Database(Database&&) noexcept = default;
Database& Database::operator=(Database&&) noexcept = default;

namespace {

// Must run before mdb_open or mdb_open_buffer, since libmdb picks its character sets while
// opening. MDBICONV would change the output encoding, and readEntry decodes UTF-8. Both settings
// apply to the whole process.
void prepareJet(Format f, const QString& name) {
    if (!mdbLibrary().available()) throw AccessError(u"无法打开数据文件："_s + name + u"（"_s + mdbLibrary().errorString() + u"）"_s);
    // A Jet 3 file keeps no code page: its texts are the Chinese system's CP936.
    if (f == Format::Jet3) ::setenv("MDB_JET3_CHARSET", "CP936", 1);
    ::unsetenv("MDBICONV");
}

}  // namespace

Database Database::open(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) throw AccessError(u"无法打开数据文件："_s + path);
    const QByteArray head = file.read(64);
    file.close();
    const std::optional<Format> f = FormatOf(head);
    if (!f) throw AccessError(u"不是可识别的数据文件："_s + path);
    auto impl = std::make_unique<Impl>();
    impl->format = *f;
    impl->name = path;
    const QByteArray local = QFile::encodeName(path);
    if (*f == Format::SQLite) {
        if (VELTRANE_SQLITE(sqlite3_open_v2)(local.constData(), &impl->db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
            impl->fail(u"无法打开数据文件"_s);
        impl->listSqlite();
    } else {
        prepareJet(*f, path);
        // Allows one row per four bytes of file plus 1000: a file of 1,048,576 bytes may yield
        // 263,144 rows.
        impl->maxRows = QFileInfo(path).size() / 4 + 1000;
        impl->mdb = LIBMDB(mdb_open)(local.constData(), MDB_NOFLAGS);
        if (!impl->mdb) impl->fail(u"无法打开数据文件"_s);
        // The format must match the pattern that readEntry parses dates with; change both
        // together.
        LIBMDB(mdb_set_date_fmt)(impl->mdb, "%Y-%m-%d %H:%M:%S");
        impl->listJet();
    }
    return Database(std::move(impl));
}

Database Database::fromData(const QByteArray& data, const QString& name) {
    const std::optional<Format> f = FormatOf(data.left(64));
    if (!f) throw AccessError(u"不是可识别的数据文件："_s + name);
    auto impl = std::make_unique<Impl>();
    impl->format = *f;
    impl->name = name;
    impl->data = data;
    // Copying a QByteArray only shares its bytes. Detaching gives Impl a buffer of its own, which
    // lasts as long as the libmdb handle opened on it.
    impl->data.detach();
    if (*f == Format::SQLite) {
        if (VELTRANE_SQLITE(sqlite3_open_v2)(":memory:", &impl->db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
            impl->fail(u"无法打开数据文件"_s);
        // The bytes come from SQLite's own allocator because FREEONCLOSE makes SQLite free them,
        // on closing or when sqlite3_deserialize itself fails.
        auto* bytes = static_cast<unsigned char*>(VELTRANE_SQLITE(sqlite3_malloc64)(static_cast<sqlite3_uint64>(data.size())));
        if (!bytes) impl->fail(u"无法打开数据文件"_s);
        std::memcpy(bytes, data.constData(), static_cast<size_t>(data.size()));
        if (VELTRANE_SQLITE(sqlite3_deserialize)(impl->db, "main", bytes, data.size(), data.size(),
                                                 SQLITE_DESERIALIZE_FREEONCLOSE | SQLITE_DESERIALIZE_READONLY) != SQLITE_OK)
            impl->fail(u"无法打开数据文件"_s);
        impl->listSqlite();
    } else {
        prepareJet(*f, name);
        impl->maxRows = data.size() / 4 + 1000;
        impl->mdb = LIBMDB(mdb_open_buffer)(impl->data.data(), static_cast<size_t>(impl->data.size()), MDB_NOFLAGS);
        if (!impl->mdb) impl->fail(u"无法打开数据文件"_s);
        LIBMDB(mdb_set_date_fmt)(impl->mdb, "%Y-%m-%d %H:%M:%S");
        impl->listJet();
    }
    return Database(std::move(impl));
}

Format Database::format() const { return impl_->format; }
QStringList Database::tableNames() const { return impl_->tables; }

QString Database::findTable(const QString& name) const {
    for (const QString& t : impl_->tables)
        if (sameName(t, name)) return t;
    return {};
}

// An empty result from findTable means that no table matches, and is raised as an error here. Each
// call reads the table afresh; nothing is cached.
Table Database::read(const QString& table) const {
    const QString stored = findTable(table);
    if (stored.isEmpty()) impl_->fail(u"数据文件中没有数据表"_s + table);
    return impl_->format == Format::SQLite ? impl_->readSqlite(stored) : impl_->readJet(stored);
}

}  // namespace veltrane::access
