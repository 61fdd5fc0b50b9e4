#include "veltrane/valuation/mainform.h"

#include "veltrane/os/workers.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <sqlite3.h>

#include <array>
#include <atomic>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace veltrane::valuation {

// --- exchange helpers --------------------------------------------------------------------------

QString formatExchangeNumber(double v) {
    QString s = QString::number(v, 'f', 6);
    if (s == QLatin1String("0.000000") || s == QLatin1String("-0.000000")) return QStringLiteral(".000000");
    if (s.startsWith(QLatin1String("0."))) s.remove(0, 1);
    else if (s.startsWith(QLatin1String("-0."))) s.remove(1, 1);
    return s;
}

namespace {
// A decimal number with "." as separator and nothing else around it (blanks trimmed).
std::optional<double> parseNumber(QStringView text) {
    if (text.isEmpty()) return std::nullopt;
    const QStringView t = text.trimmed();
    if (t.isEmpty() || t.size() > 64) return std::nullopt;
    char buf[72];
    qsizetype n = 0;
    for (QChar c : t) {
        if (c.unicode() > 127) return std::nullopt;
        buf[n++] = static_cast<char>(c.unicode());
    }
    const char* begin = buf;
    if (*begin == '+') ++begin;
    double v = 0;
    const auto r = std::from_chars(begin, buf + n, v);
    if (r.ec != std::errc() || r.ptr != buf + n || !std::isfinite(v)) return std::nullopt;
    return v;
}
// The texts of one grid's rows by field, the field's cell place found once for the grid. A row
// that is not there, or a cell never made, reads as an empty text.
class FieldTexts {
public:
    explicit FieldTexts(const TWorkGrid& g) : g_(g) {}
    const QString& operator()(int row, int field) {
        const int place = placeOf(field);
        const TBaseRowStruc* s = g_.rowObject(row);
        if (!s || place < 0) return none_;
        const TJjbTextRec* c = s->cellIfMade(static_cast<size_t>(place));
        return c ? c->Text() : none_;
    }

private:
    int placeOf(int field) {
        const int slot = field >= 1 && field <= 42 ? field - 1 : field >= 2001 && field <= 2014 ? field - 2001 + 42 : -1;
        if (slot < 0) return FindFieldCellIndex(g_, field, 0);
        if (places_[static_cast<size_t>(slot)] == kUnknown) places_[static_cast<size_t>(slot)] = FindFieldCellIndex(g_, field, 0);
        return places_[static_cast<size_t>(slot)];
    }
    static constexpr int kUnknown = -2;
    const TWorkGrid& g_;
    std::array<int, 56> places_ = filled(kUnknown);
    const QString none_;
    static constexpr std::array<int, 56> filled(int v) {
        std::array<int, 56> a{};
        a.fill(v);
        return a;
    }
};

}  // namespace

double TextToFloat(const QString& text) { return parseNumber(text).value_or(0.0); }

QString GetRowKindCode(const TWorkGrid& grid, int row) {
    using P = TJjbParagraphType;
    const auto* t = dynamic_cast<const TTreeRowStruc*>(grid.rowObject(row));
    if (!t) return {};
    switch (t->ParagraphType) {
        case P::paCl:
            return QStringLiteral("c*l");
        case P::paFy:
            return QStringLiteral("s*g");
        case P::paJs:
            return QStringLiteral("j*s");
        case P::paDe:
            return QStringLiteral("d*e");
        case P::paQd:
            return QStringLiteral("x*m");
        case P::PaFb:
            return QStringLiteral("fb*bg");
        case P::paZj:
            return QStringLiteral("ji*bg");
        case P::paUser:
            return QStringLiteral("dl*bg");
        case P::PaXj: {
            if (!t->Parent) return {};
            switch (t->Parent->ParagraphType) {
                case P::PaFb:
                    return QStringLiteral("fb*xj");
                case P::paZj:
                    return QStringLiteral("ji*xj");
                case P::paFxQd:
                    return QStringLiteral("fx*xj");
                case P::paCsQd:
                    return QStringLiteral("cs*xj");
                case P::paQtQd:
                    return QStringLiteral("qt*xj");
                case P::paSpQd:
                    return QStringLiteral("sp*xj");
                default:
                    return QStringLiteral("dl*xj");
            }
        }
        case P::paDeCs:
            return QStringLiteral("c*s1");
        case P::paQdCs:
            return QStringLiteral("c*s2");
        case P::paPgCs:
            return QStringLiteral("c*s3");
        case P::paHj:
            return QStringLiteral("h*j");
        case P::paFxQd:
            return QStringLiteral("fx*bg");
        case P::paCsQd:
            return QStringLiteral("cs*bg");
        case P::paQtQd:
            return QStringLiteral("qt*bg");
        case P::paSpQd:
            return QStringLiteral("sp*bg");
        default:
            return {};
    }
}

int GetRowSpan(const TBaseRowStruc* row, bool self, bool subtotal, bool measures) {
    const auto* t = dynamic_cast<const TTreeRowStruc*>(row);
    if (!row) return 0;
    int span = self ? 1 : 0;
    if (!t) return span;
    if (subtotal && t->Subtotal) ++span;
    if (measures)
        if (const auto* j = dynamic_cast<const TJjbRowStruc*>(t)) span += static_cast<int>(j->PsfLine.size());
    // The children count with (True, True, True), their children likewise: walked with a stack,
    // since a grid file may chain rows as deep as it likes.
    std::vector<const TTreeRowStruc*> stack(t->Children.begin(), t->Children.end());
    while (!stack.empty()) {
        const TTreeRowStruc* c = stack.back();
        stack.pop_back();
        span += 1 + (c->Subtotal ? 1 : 0);
        if (const auto* j = dynamic_cast<const TJjbRowStruc*>(c)) span += static_cast<int>(j->PsfLine.size());
        stack.insert(stack.end(), c->Children.begin(), c->Children.end());
    }
    return span;
}

int FindMaterialRow(const QString& code, const QString& name, const QString& unit, const TWorkGrid& grid, const QString& priceText) {
    if (code.isEmpty() || code.contains(QLatin1Char('|'))) return 0;
    const QStringView n = QStringView(name).trimmed(), u = QStringView(unit).trimmed();
    const double price = TextToFloat(priceText);
    FieldTexts cell(grid);
    for (int r = 1; r < grid.RowCount(); ++r) {
        if (!grid.rowObject(r)) continue;
        const QStringView f18 = QStringView(cell(r, 18)).trimmed();
        if (QStringView(cell(r, 2)).trimmed() == n && QStringView(cell(r, 4)).trimmed() == u && !f18.isEmpty() &&
            !f18.contains(QLatin1String("tmp")) && TextToFloat(cell(r, 6)) == price && (f18 == code || !f18.contains(QLatin1Char('|'))))
            return r;
    }
    return 0;
}

int ParseTreeNodeKey(const QString& name, int& n, int& m) {
    if (!name.startsWith(QLatin1Char('P'))) return 0;
    const QString rest = name.mid(1);
    const auto at = rest.indexOf(QLatin1String("Zxgc"));
    if (at < 0) return 0;
    bool ok1 = false, ok2 = false;
    n = rest.left(at).toInt(&ok1);
    m = rest.mid(at + 4).toInt(&ok2);
    return ok1 && ok2 ? 1 : 0;
}

// --- the exchange file -------------------------------------------------------------------------

namespace {

struct BadValue {};

// The exchange file. The rows are checked and put into their stored form (UTF-8 texts, numbers
// kept to their scale) on the calling thread and written by a writer on the process's pool, in
// batches, in the order they came: reading the grids and writing the file go on at once. The
// writer also opens the file and makes its tables (dropping those of an earlier export can take as
// long as reading a large grid), so that begins while the caller reads its first grids. The
// connection is used by one thread at a time: the writer opens it, begins the transaction and
// inserts, and the caller ends the transaction once the writer has stopped.
class Exchange {
public:
    explicit Exchange(const QString& path) : path_(path) {}
    ~Exchange() {
        stopWriter();
        finalizeAll();
        if (db_) sqlite3_close(db_);
    }
    // Hands the opening of the file to the writer; a file that cannot be opened fails the export
    // (the next row handed over, or finish, finds it so).
    void open() {
        created_ = !QFileInfo::exists(path_);
        {
            std::lock_guard lock(mutex_);
            writing_ = true;
        }
        writer_.add([this] { writeBatches(); });
    }
    // Commits (when asked and every row was written) or rolls back, and closes the file.
    bool finish(bool commit) {
        if (commit) commit = drain();
        stopWriter();
        // The texts bound last belong to batches that may go now.
        for (sqlite3_stmt* st : {jjb_, jjbMany_, gfb_})
            if (st) sqlite3_clear_bindings(st);
        finalizeAll();
        const bool ok = db_ && (commit ? exec("COMMIT") : (exec("ROLLBACK"), false));
        if (db_) sqlite3_close(db_);
        db_ = nullptr;
        if (!ok && created_) QFile::remove(path_);  // no half-made file is left
        return ok;
    }

    // One row: begin, its values in table order, then end. Texts are checked against their
    // varchar sizes, numbers kept to their scale; a value that does not fit, or a row the
    // writer could not insert, throws BadValue.
    void begin(bool intoJjb) {
        if (!batch_) batch_ = takeBatch();
        batch_->rows.push_back({intoJjb, batch_->values.size()});
    }
    void integer(qint64 v) {
        Stored x{Stored::Int, 0, {}};
        x.integer = v;
        batch_->values.push_back(x);
    }
    void text(QStringView t, int size) {
        if (t.size() > size) throw BadValue{};  // longer than the column holds
        std::string& b = batch_->texts;
        const std::size_t at = b.size();
        bool ascii = true;
        for (qsizetype i = 0; i < t.size() && ascii; ++i) ascii = t[i].unicode() < 0x80;
        if (ascii) {
            b.resize(at + static_cast<std::size_t>(t.size()));
            for (qsizetype i = 0; i < t.size(); ++i) b[at + static_cast<std::size_t>(i)] = static_cast<char>(t[i].unicode());
        } else {
            const QByteArray u = t.toUtf8();
            b.append(u.constData(), static_cast<std::size_t>(u.size()));
        }
        pushText(at);
    }
    // A text that is the same on every row, made UTF-8 once.
    struct Fixed {
        explicit Fixed(const QString& t) : length(t.size()), utf8(t.toUtf8()) {}
        qsizetype length;
        QByteArray utf8;
    };
    void text(const Fixed& t, int size) {
        if (t.length > size) throw BadValue{};
        std::string& b = batch_->texts;
        const std::size_t at = b.size();
        b.append(t.utf8.constData(), static_cast<std::size_t>(t.utf8.size()));
        pushText(at);
    }
    void number(double v, int scale) {
        // The number form "#.000000" read back, kept to the column's scale; a value beyond
        // decimal(18, scale) is refused.
        const double factor = scale == 4 ? 1e4 : 1e5;
        const double limit = scale == 4 ? 1e14 : 1e13;
        const double parsed = std::round(v * 1e6) / 1e6;  // what "#.000000" keeps
        if (!std::isfinite(parsed) || std::fabs(parsed) >= limit) throw BadValue{};
        Stored x{Stored::Real, 0, {}};
        x.real = std::round(parsed * factor) / factor;
        batch_->values.push_back(x);
    }
    void end() {
        if (batch_->rows.size() >= kBatchRows) handOver();
    }

private:
    // A value in its stored form (16 bytes): a number, or where a text lies in the batch's texts.
    struct Stored {
        enum Kind : std::uint8_t { Int, Real, Text } kind;
        std::uint32_t size;
        union {
            qint64 integer;
            double real;
            std::size_t at;
        };
    };
    // Rows on their way to the writer: each row's table and first value; the texts of all.
    struct Batch {
        struct Row {
            bool jjb;
            std::size_t first;
        };
        std::vector<Row> rows;
        std::vector<Stored> values;
        std::string texts;
        void clear() {
            rows.clear();
            values.clear();
            texts.clear();
        }
    };
    // At most 64 batches of 512 rows wait for the writer (about 16 MB for bill rows): the
    // caller goes on to its next grid while the writer catches up.
    static constexpr std::size_t kBatchRows = 512;
    static constexpr std::size_t kQueuedBatches = 64;

    void pushText(std::size_t at) {
        Stored x{Stored::Text, static_cast<std::uint32_t>(batch_->texts.size() - at), {}};
        x.at = at;
        batch_->values.push_back(x);
    }

    std::unique_ptr<Batch> takeBatch() {
        std::lock_guard lock(mutex_);
        if (free_.empty()) return std::make_unique<Batch>();
        std::unique_ptr<Batch> b = std::move(free_.back());
        free_.pop_back();
        return b;
    }
    // Gives the batch being filled to the writer, starting a writing job on the process's pool when
    // none is under way; while enough are queued it first lets the writer catch up (writing them
    // itself when no worker has taken the job yet). Throws BadValue once the writer has failed.
    void handOver() {
        bool full = false;
        {
            std::lock_guard lock(mutex_);
            full = queue_.size() >= kQueuedBatches;
        }
        if (full) writer_.wait();
        if (failed_) throw BadValue{};
        bool start = false;
        {
            std::lock_guard lock(mutex_);
            queue_.push_back(std::move(batch_));
            start = !writing_;
            writing_ = true;
        }
        if (start) writer_.add([this] { writeBatches(); });
        batch_.reset();
    }
    // Hands over what is left and waits until the writer has written everything; false when a
    // row could not be inserted.
    bool drain() {
        if (batch_ && !batch_->rows.empty()) {
            try {
                handOver();
            } catch (const BadValue&) {
                writer_.wait();
                return false;
            }
        }
        writer_.wait();
        return !failed_;
    }
    void finalizeAll() {
        for (sqlite3_stmt** st : {&jjb_, &jjbMany_, &gfb_}) {
            sqlite3_finalize(*st);
            *st = nullptr;
        }
    }
    // On the writer, first: the file, the transaction, the tables and the statements.
    bool openNow() noexcept {
        try {
            return openTables();
        } catch (...) {  // no memory for the statements' texts
            return false;
        }
    }
    bool openTables() {
        // One thread at a time uses the connection: no locking around each call.
        if (sqlite3_open_v2(QFile::encodeName(path_).constData(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                            nullptr) != SQLITE_OK)
            return false;
        std::string many = "insert into jjb values";
        for (std::size_t r = 0; r < kRowsAtOnce; ++r) many += r == 0 ? kJjbRow : std::string(",") + kJjbRow;
        // Everything, the tables included, in one transaction: a failed import leaves the file as it was.
        return exec("BEGIN IMMEDIATE") && exec("DROP TABLE IF EXISTS jjb") && exec("DROP TABLE IF EXISTS gfb") &&
               exec(
                   "create table jjb(xh int PRIMARY KEY,dwgc varchar(250),qdbh varchar(50),debh varchar(50),clbh "
                   "varchar(50),mc varchar(250),dw varchar(10),gcl varchar(100),zhdj decimal(18,5), dergdj "
                   "decimal(18,5),derghj decimal(18,5), zhhj decimal(18,5),rgj decimal(18,5),clj decimal(18,5),jxj "
                   "decimal(18,5),zhfdj decimal(18,5),rgf decimal(18,5),clf decimal(18,5),jxf decimal(18,5),zhf "
                   "decimal(18,5),ggxh varchar(250),fl varchar(100),xz varchar(10),cllb varchar(50),dejj "
                   "decimal(18,5),dehj decimal(18,5),decldj decimal(18,5),declhj decimal(18,5),dejxdj "
                   "decimal(18,5),dejxhj decimal(18,5))") &&
               exec(
                   "create table gfb(xh int PRIMARY KEY, dwgc varchar(250),fybh varchar(50),mc varchar(250),fl "
                   "decimal(18,4),je decimal(18,4),tag varchar(2),jsgs varchar(250))") &&
               prepare(jjb_, (std::string("insert into jjb values") + kJjbRow).c_str()) && prepare(jjbMany_, many.c_str()) &&
               prepare(gfb_, "insert into gfb values(?,?,?,?,?,?,?,?)");
    }
    void stopWriter() {
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        writer_.wait();
    }
    // A writing job: inserts the queued batches in order until none is left (one job at a time uses
    // the connection); after a failure it only lets them go.
    void writeBatches() {
        if (!opened_) {
            opened_ = true;
            if (!openNow()) failed_ = true;
        }
        for (;;) {
            std::unique_ptr<Batch> b;
            bool skip = false;  // the export failed or was given up: nothing more is written
            {
                std::lock_guard lock(mutex_);
                if (queue_.empty()) {
                    writing_ = false;
                    return;
                }
                b = std::move(queue_.front());
                queue_.pop_front();
                skip = failed_ || stop_;
            }
            const bool ok = !skip && insert(*b);
            b->clear();
            std::lock_guard lock(mutex_);
            if (!ok) failed_ = true;
            free_.push_back(std::move(b));
        }
    }
    // Binds the row's values from parameter `first` on.
    static void bindRow(sqlite3_stmt* st, const Batch& b, std::size_t from, std::size_t to, int first) {
        int col = first;
        for (std::size_t i = from; i < to; ++i) {
            const Stored& v = b.values[i];
            if (v.kind == Stored::Int) sqlite3_bind_int64(st, col++, v.integer);
            else if (v.kind == Stored::Real) sqlite3_bind_double(st, col++, v.real);
            // The batch stays as it is until every row of it was stepped.
            else sqlite3_bind_text(st, col++, b.texts.data() + v.at, static_cast<int>(v.size), SQLITE_STATIC);
        }
    }
    // Inserts the batch's rows in order: bill rows that follow each other kRowsAtOnce at a time by
    // one statement (one statement's work instead of that many), the others one by one.
    bool insert(const Batch& b) {
        const std::size_t rows = b.rows.size();
        const auto endOf = [&](std::size_t r) { return r + 1 < rows ? b.rows[r + 1].first : b.values.size(); };
        const auto isWholeBill = [&](std::size_t r) { return b.rows[r].jjb && endOf(r) - b.rows[r].first == kJjbColumns; };
        for (std::size_t r = 0; r < rows;) {
            std::size_t run = 0;
            while (run < kRowsAtOnce && r + run < rows && isWholeBill(r + run)) ++run;
            if (run == kRowsAtOnce) {
                sqlite3_reset(jjbMany_);
                for (std::size_t k = 0; k < run; ++k)
                    bindRow(jjbMany_, b, b.rows[r + k].first, endOf(r + k), static_cast<int>(k * kJjbColumns) + 1);
                if (sqlite3_step(jjbMany_) != SQLITE_DONE) return false;
                r += run;
                continue;
            }
            sqlite3_stmt* st = b.rows[r].jjb ? jjb_ : gfb_;
            sqlite3_reset(st);
            bindRow(st, b, b.rows[r].first, endOf(r), 1);
            if (sqlite3_step(st) != SQLITE_DONE) return false;
            ++r;
        }
        return true;
    }

    bool exec(const char* sql) { return sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }
    bool prepare(sqlite3_stmt*& st, const char* sql) { return sqlite3_prepare_v2(db_, sql, -1, &st, nullptr) == SQLITE_OK; }
    static constexpr std::size_t kJjbColumns = 30;
    static constexpr const char* kJjbRow = "(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)";
    // Bill rows inserted by one statement (960 parameters, within every SQLite's limit of 999).
    static constexpr std::size_t kRowsAtOnce = 32;
    QString path_;
    sqlite3* db_ = nullptr;
    sqlite3_stmt* jjb_ = nullptr;
    sqlite3_stmt* jjbMany_ = nullptr;
    sqlite3_stmt* gfb_ = nullptr;
    bool created_ = false;
    bool opened_ = false;           // the writer has opened the file (or failed to)
    std::unique_ptr<Batch> batch_;  // being filled by the caller
    std::mutex mutex_;
    std::deque<std::unique_ptr<Batch>> queue_;  // handed over, not yet taken by the writer
    std::vector<std::unique_ptr<Batch>> free_;  // written, to be filled again
    bool writing_ = false;                      // a writing job is under way or waits for a worker
    std::atomic<bool> failed_ = false;
    bool stop_ = false;
    os::Background writer_;  // the writing jobs; last, so that it ends first
};

double strictNumber(QStringView text) {
    if (text.trimmed().isEmpty()) return 0.0;
    const auto v = parseNumber(text);
    if (!v) throw BadValue{};
    return *v;
}

QString sectionText(int gridCode) {
    switch (gridCode) {
        case 3003:
            return QStringLiteral("分部分项清单");
        case 3004:
            return QStringLiteral("措施项目清单");
        case 3005:
            return QStringLiteral("其他项目清单");
        case 3006:
            return QStringLiteral("签证及索赔项目");
        default:
            return {};
    }
}

void writeBillRows(Exchange& x, qint64& xh, const TWorkGrid& g, const TWorkGrid& clb, const QString& dwgc, int gridCode) {
    using P = TJjbParagraphType;
    const Exchange::Fixed unitName(dwgc), section(sectionText(gridCode));
    FieldTexts cell(g), material(clb);
    for (int r = g.FixedRows; r < g.RowCount(); ++r) {
        const auto* row = dynamic_cast<const TTreeRowStruc*>(g.rowObject(r));
        if (!g.rowObject(r)) continue;
        if (!row) continue;
        const P type = row->ParagraphType;
        if (type == P::paHj) break;
        if (type != P::paCl && type != P::paFy && type != P::paJs && type != P::paDe && type != P::paQd && type != P::PaFb &&
            type != P::paZj && type != P::paUser)
            continue;
        QStringView name = QStringView(cell(r, 4)).trimmed();
        const QStringView unit = QStringView(cell(r, 5)).trimmed();
        QStringView qdbh, debh, clbh, ggxh, cllb;
        if (type == P::paDe) {
            debh = QStringView(cell(r, 3)).trimmed();
        } else if (type == P::paCl) {
            const auto* j = dynamic_cast<const TJjbRowStruc*>(row);
            if (j) clbh = QStringView(j->OldBh).trimmed();
            const QString price = QStringView(cell(r, 8)).trimmed().toString();
            const int m = FindMaterialRow(clbh.toString(), name.toString(), unit.toString(), clb, price);
            if (m > 0) cllb = QStringView(material(m, 11)).trimmed();
            const auto blank = name.lastIndexOf(QLatin1Char(' '));
            if (blank >= 0) {
                ggxh = name.mid(blank + 1);
                name = name.left(blank);
            }
        } else {
            qdbh = QStringView(cell(r, 3)).trimmed();
        }
        double zhdj = TextToFloat(cell(r, 8));
        int amount = r;
        if (type == P::PaFb || type == P::paZj || type == P::paUser) {
            amount = r + GetRowSpan(row, false, true, false);
            zhdj = TextToFloat(cell(amount, 8));
        }
        auto num = [&](int field) { x.number(TextToFloat(cell(amount, field)), 5); };
        x.begin(true);
        x.integer(++xh);
        x.text(unitName, 250);
        x.text(qdbh, 50);
        x.text(debh, 50);
        x.text(clbh, 50);
        x.text(name, 250);
        x.text(unit, 10);
        x.text(QStringView(cell(amount, 2001)).trimmed(), 100);
        x.number(zhdj, 5);
        for (int field : {11, 2007, 2004, 12, 14, 16, 10, 2008, 2010, 2012, 2006}) num(field);
        x.text(ggxh, 250);
        x.text(section, 100);
        x.text(GetRowKindCode(g, r), 10);
        x.text(cllb, 50);
        x.number(strictNumber(cell(amount, 6)), 5);
        x.number(strictNumber(cell(amount, 2002)), 5);
        for (int field : {13, 2009, 15, 2011}) num(field);
        x.end();
    }
}

void writeFeeRows(Exchange& x, qint64& xh, const TWorkGrid& g, const QString& dwgc) {
    bool statutory = false;
    const Exchange::Fixed unitName(dwgc);
    FieldTexts cell(g);
    for (int r = 1; r < g.RowCount() - 1; ++r) {
        if (!g.rowObject(r)) continue;
        const QStringView name = QStringView(cell(r, 2)).trimmed();
        const QStringView code = QStringView(cell(r, 1)).trimmed();
        if (code.isEmpty()) continue;
        if (statutory && code.size() == 1) statutory = false;
        if (name.contains(QStringLiteral("规费")) && code.size() == 1) statutory = true;
        x.begin(false);
        x.integer(++xh);
        x.text(unitName, 250);
        x.text(code, 50);
        x.text(cell(r, 2), 250);
        x.number(TextToFloat(cell(r, 4)), 4);
        x.number(TextToFloat(cell(r, 5)), 4);
        x.text(statutory ? u"Y" : u"N", 2);
        x.text(cell(r, 3), 250);
        x.end();
    }
}

}  // namespace

// --- the model ---------------------------------------------------------------------------------

int& TFrmMainFormModel::openCounter() {
    static int counter = 0;
    return counter;
}

TFrmMainFormModel::TFrmMainFormModel(ReaderUi& ui, QString root) : workRoot(FixPathDelimiter(root)), ui_(ui) {}

TFrmMainFormModel::~TFrmMainFormModel() {
    for (auto& r : roots) FreeNodeData(r.get(), false);
    projects.clear();
    if (QFileInfo::exists(workRoot)) DeleteWorkFolder(workRoot);
}

void TFrmMainFormModel::OpenChosenFile(const QString& path) {
    Label1 = QStringLiteral("正在打开工程……");
    Label1Visible = true;
    if (processMessages) processMessages();
    projects.clear();
    current = nullptr;
    Edit1 = path;
    while (!roots.empty()) {
        FreeNodeData(roots.front().get(), false);
        roots.erase(roots.begin());
    }
    Button1Enabled = OpenUserGcFile(Edit1.trimmed());
    for (TreeNode* n : allNodes()) n->expanded = true;
    Label1.clear();
    if (!Button1Enabled) Label1 = QStringLiteral("工程打开失败");
}

bool TFrmMainFormModel::OpenUserGcFile(const QString& FileName) {
    if (!QFileInfo::exists(FileName)) {
        ui_.ShowError(QStringLiteral("工程文件不存在！"));
        return false;
    }
    const QString msg = CheckGcFileName(FileName);
    if (!msg.isEmpty()) {
        ui_.ShowError(msg);
        return false;
    }
    if (QFileInfo::exists(workRoot)) DeleteWorkFolder(workRoot);
    QDir().mkpath(workRoot + QStringLiteral("Switch"));
    QString work;
    for (int n = 1; n <= 10000 && work.isEmpty(); ++n) {
        const QString candidate = workRoot + QStringLiteral("GC%1/").arg(n);
        if (QFileInfo::exists(candidate)) continue;
        if (QDir().mkpath(candidate)) work = candidate;
        else break;  // nothing can be made here: no endless search
    }
    current = nullptr;
    if (work.isEmpty()) {
        ui_.ShowError(QStringLiteral("工程文件打开失败。") + QStringLiteral("无法建立工作文件夹") + workRoot);
        return false;
    }
    auto project = std::make_unique<TProjectRec>(QString(), false);
    project->FileName = FileName;
    project->WorkName = work;
    if (!OpenGcProject(*project, workRoot, ui_)) {
        ui_.ShowError(QStringLiteral("工程文件打开失败。") + LastErrorText());
        ClearFolder(work);
        return false;
    }
    project->FixedIndex = openCounter()++;
    project->OpenFileType = project->IsSjgc() ? 1 : 0;
    for (const auto& node : project->ZxgcNodes) {
        const QString key = QStringLiteral("P%1Zxgc%2").arg(project->FixedIndex).arg(node->Id);
        if (!FindTreeNode(key)) project->AddNodeToTree(*this, *node);
    }
    current = project.get();
    projects.push_back(std::move(project));
    return true;
}

std::vector<TreeNode*> TFrmMainFormModel::allNodes() const {
    std::vector<TreeNode*> out;
    std::vector<TreeNode*> stack;
    for (auto it = roots.rbegin(); it != roots.rend(); ++it) stack.push_back(it->get());
    while (!stack.empty()) {
        TreeNode* n = stack.back();
        stack.pop_back();
        out.push_back(n);
        for (auto it = n->children.rbegin(); it != n->children.rend(); ++it) stack.push_back(it->get());
    }
    return out;
}

TreeNode* TFrmMainFormModel::GetProjectTopNode(int ProjectId) const {
    for (const auto& r : roots)
        if (r->data && r->data->ProjectId == ProjectId) return r.get();
    return nullptr;
}

namespace {
TreeNode* findBelow(TreeNode* top, int id) {
    std::vector<TreeNode*> stack{top};
    while (!stack.empty()) {
        TreeNode* n = stack.back();
        stack.pop_back();
        if (n->data && n->data->Id == id) return n;
        for (auto it = n->children.rbegin(); it != n->children.rend(); ++it) stack.push_back(it->get());
    }
    return nullptr;
}
}  // namespace

TreeNode* TFrmMainFormModel::GetZxgcNode(int GcId, int NodeId) const {
    TreeNode* top = GetProjectTopNode(GcId);
    return top ? findBelow(top, NodeId) : nullptr;
}

TreeNode* TFrmMainFormModel::FindTreeNode(const QString& Name) const {
    int n = 0, m = 0;
    if (!ParseTreeNodeKey(Name, n, m)) return nullptr;
    return GetZxgcNode(n, m);
}

void TFrmMainFormModel::AddZxgcNode(int GcId, int ParentId, int SiblingId, int NodeId, int Gclx, const QString& Caption, int SsState,
                                    int SjState) {
    TreeNode* parent = GetZxgcNode(GcId, ParentId);
    TreeNode* sibling = SiblingId >= 0 ? GetZxgcNode(GcId, SiblingId) : nullptr;
    auto node = std::make_unique<TreeNode>();
    node->text = Caption;
    node->data = std::make_unique<TTreeNodeRec>(TTreeNodeRec{GcId, NodeId, SsState, SjState, Gclx});
    node->expanded = true;
    TreeNode* raw = node.get();
    if (sibling) {
        auto& list = sibling->parent ? sibling->parent->children : roots;
        node->parent = sibling->parent;
        auto it = std::find_if(list.begin(), list.end(), [&](const auto& p) { return p.get() == sibling; });
        list.insert(it, std::move(node));
    } else if (parent) {
        node->parent = parent;
        parent->children.push_back(std::move(node));
    } else {
        roots.push_back(std::move(node));
    }
    if (raw->parent) raw->parent->expanded = true;
    if (processMessages) processMessages();
}

void TFrmMainFormModel::FreeNodeData(TreeNode* Node, bool DeleteNode) {
    if (!Node) return;
    std::vector<TreeNode*> stack{Node};
    while (!stack.empty()) {
        TreeNode* n = stack.back();
        stack.pop_back();
        n->data.reset();
        for (auto& c : n->children) stack.push_back(c.get());
    }
    if (DeleteNode) {
        auto& list = Node->parent ? Node->parent->children : roots;
        std::erase_if(list, [&](const auto& p) { return p.get() == Node; });
    }
}

void TFrmMainFormModel::setChecked(TreeNode* node, bool checked) {
    std::vector<TreeNode*> stack{node};
    while (!stack.empty()) {
        TreeNode* n = stack.back();
        stack.pop_back();
        n->state = checked ? CheckState::Checked : CheckState::Unchecked;
        for (auto& c : n->children) stack.push_back(c.get());
    }
    for (TreeNode* p = node->parent; p; p = p->parent) {
        bool all = true, none = true;
        for (auto& c : p->children) {
            all &= c->state == CheckState::Checked;
            none &= c->state == CheckState::Unchecked;
        }
        p->state = all ? CheckState::Checked : none ? CheckState::Unchecked : CheckState::PartlyChecked;
    }
}

bool TFrmMainFormModel::writeExchange() {
    Exchange x(TargetFileName);
    bool success = false;
    x.open();
    // The rows are read from their records: the grids' cell texts are never made.
    for (TWorkGrid* g : {&JjbGrid, &clbGrid, &fybGrid}) g->RecordsOnly = true;
    try {
        qint64 jjbXh = 0, gfbXh = 0;
        for (TreeNode* node : allNodes()) {
            if (node->state != CheckState::Checked || !node->data || !current) continue;
            const auto it = std::find_if(current->ZxgcNodes.begin(), current->ZxgcNodes.end(),
                                         [&](const auto& z) { return z->Id == node->data->Id; });
            if (it == current->ZxgcNodes.end() || (*it)->Types != 2) continue;
            const TZxgcNode& z = **it;
            ClearGrid(JjbGrid);
            ClearGrid(clbGrid);
            ClearGrid(fybGrid);
            const QString form = QStringLiteral("P%1Zxgc%2").arg(current->FixedIndex).arg(z.Id);
            const int audit = current->SjgcId();
            SetupListGrid(clbGrid, materialFieldNames(), materialFieldStyles(), materialColumnMap(), TGridType::gtBase, form, 3007, z.Id,
                          audit);
            SetupListGrid(fybGrid, feeFieldNames(), feeFieldStyles(), feeColumnMap(), TGridType::gtTree, form, 3010, z.Id, audit);
            QString error;
            success = LoadGridFile(clbGrid, z.Id, audit, true, current->WorkName, 3007, error);
            if (success) success = LoadGridFile(fybGrid, z.Id, audit, true, current->WorkName, 3010, error);
            for (int code : {3003, 3004, 3005, 3006}) {
                if (!success) break;
                ClearGrid(JjbGrid);
                SetupJjbGrid(JjbGrid, form, 10, code, z.Id, audit);
                success = LoadGridFile(JjbGrid, z.Id, audit, true, current->WorkName, code, error);
                if (success) writeBillRows(x, jjbXh, JjbGrid, clbGrid, node->text, code);
                ClearGrid(JjbGrid);
            }
            if (success) writeFeeRows(x, gfbXh, fybGrid, node->text);
            if (!success) {
                LastErrorText() = error;
                break;
            }
        }
    } catch (...) {
        success = false;
    }
    ClearGrid(clbGrid);
    ClearGrid(fybGrid);
    return x.finish(success);
}

bool TFrmMainFormModel::Button1Click() {
    const auto nodes = allNodes();
    if (std::none_of(nodes.begin(), nodes.end(), [](TreeNode* n) { return n->state == CheckState::Checked; })) {
        ui_.ShowInfo(QStringLiteral("没有选择需要导入的节点"));
        return false;
    }
    Label1 = QStringLiteral("请稍侯正在处理数据...");
    Label1Visible = true;
    Button3Enabled = false;
    if (processMessages) processMessages();
    const bool ok = writeExchange();
    Button3Enabled = true;
    Label1Visible = false;
    ResValue = ok;
    return true;
}

// --- the window --------------------------------------------------------------------------------

TFrmMainForm::TFrmMainForm(QWidget* parent) : QDialog(parent), model_(*this) {
    setObjectName(QStringLiteral("TFrmMainForm"));
    setWindowTitle(QStringLiteral("导入宏业清单计价专家工程"));
    resize(460, 352);
    Button2 = new QPushButton(QStringLiteral("&O 打开工程"), this);
    Button2->setObjectName(QStringLiteral("Button2"));
    Edit1 = new QLineEdit(this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    GcTree = new QTreeWidget(this);
    GcTree->setObjectName(QStringLiteral("GcTree"));
    GcTree->setHeaderHidden(true);
    Label1 = new QLabel(QStringLiteral("请稍侯正在处理数据..."), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setStyleSheet(QStringLiteral("color: red"));
    Label1->hide();
    Button3 = new QPushButton(QStringLiteral("&C 关闭"), this);
    Button3->setObjectName(QStringLiteral("Button3"));
    Button1 = new QPushButton(QStringLiteral("&D 导入"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setEnabled(false);
    auto* top = new QHBoxLayout;
    top->addWidget(Edit1, 1);
    top->addWidget(Button2);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(Label1, 1);
    bottom->addWidget(Button1);
    bottom->addWidget(Button3);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(GcTree, 1);
    layout->addLayout(bottom);
    connect(Button2, &QPushButton::clicked, this, &TFrmMainForm::Button2Click);
    connect(Button1, &QPushButton::clicked, this, &TFrmMainForm::Button1Click);
    connect(Button3, &QPushButton::clicked, this, &QDialog::reject);
    model_.processMessages = [] { QCoreApplication::processEvents(); };
}

void TFrmMainForm::ShowInfo(const QString& text) { QMessageBox::information(QApplication::activeWindow(), QStringLiteral("提示"), text); }

void TFrmMainForm::ShowError(const QString& text) { QMessageBox::critical(QApplication::activeWindow(), QStringLiteral("出错提示"), text); }

void TFrmMainForm::Button2Click() {
    QFileDialog dlg(this, QStringLiteral("导入数据文件"), QString(), QStringLiteral("工程文件(*.GCFX *.SGCFX)"));
    dlg.setObjectName(QStringLiteral("OpenDlg"));
    dlg.setOption(QFileDialog::DontUseNativeDialog);
    dlg.setFileMode(QFileDialog::ExistingFile);
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty()) return;
    openChosen(dlg.selectedFiles().first());
}

void TFrmMainForm::openChosen(const QString& path) {
    Label1->setText(QStringLiteral("正在打开工程……"));
    Label1->show();
    QCoreApplication::processEvents();
    model_.OpenChosenFile(path);
    Edit1->setText(model_.Edit1);
    rebuildTree();
    Button1->setEnabled(model_.Button1Enabled);
    Label1->setText(model_.Label1);
}

void TFrmMainForm::rebuildTree() {
    GcTree->clear();
    items_.clear();
    std::function<void(TreeNode*, QTreeWidgetItem*)> add = [&](TreeNode* n, QTreeWidgetItem* parent) {
        auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(GcTree);
        item->setText(0, n->text);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable | Qt::ItemIsAutoTristate);
        item->setCheckState(0, Qt::Unchecked);
        items_.emplace_back(item, n);
        for (auto& c : n->children) add(c.get(), item);
        item->setExpanded(true);
    };
    for (auto& r : model_.roots) add(r.get(), nullptr);
    if (GcTree->topLevelItemCount() > 0) GcTree->setCurrentItem(GcTree->topLevelItem(0));
}

void TFrmMainForm::syncChecks() {
    for (auto& [item, node] : items_) {
        const auto s = item->checkState(0);
        node->state = s == Qt::Checked            ? CheckState::Checked
                      : s == Qt::PartiallyChecked ? CheckState::PartlyChecked
                                                  : CheckState::Unchecked;
    }
}

void TFrmMainForm::Button1Click() {
    syncChecks();
    Label1->show();
    Button3->setEnabled(false);
    const bool close = model_.Button1Click();
    Button3->setEnabled(true);
    Label1->hide();
    if (close) accept();
}

}  // namespace veltrane::valuation
