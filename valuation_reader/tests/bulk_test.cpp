// Large grids: many rows with empty, absent, repeated, long and non-ASCII cells load to exactly
// the cells the file holds, and a project with such a bill grid exports the same rows, column
// for column and type for type, as the writer has always written.
#include "project_writer.h"

#include "veltrane/valuation/mainform.h"

#include "busy_pool.h"

#include <QCryptographicHash>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sqlite3.h>

using namespace veltrane::valuation;
using namespace quillon_test;

namespace {

struct QuietUi : ReaderUi {
    void ShowInfo(const QString&) override {}
    void ShowError(const QString&) override {}
};

// Every row of the table in key order: each column as its storage type and its text.
QStringList dump(const QString& file, const char* table) {
    QStringList rows;
    sqlite3* db = nullptr;
    sqlite3_open_v2(QFile::encodeName(file).constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* st = nullptr;
    const QByteArray sql = QByteArray("select * from ") + table + " order by xh";
    if (sqlite3_prepare_v2(db, sql.constData(), -1, &st, nullptr) == SQLITE_OK) {
        while (sqlite3_step(st) == SQLITE_ROW) {
            QStringList row;
            for (int c = 0; c < sqlite3_column_count(st); ++c) {
                static const char kinds[] = "?irtbn";
                const char kind = kinds[sqlite3_column_type(st, c)];
                row << QLatin1Char(kind) + QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, c)));
            }
            rows << row.join(QLatin1Char('|'));
        }
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    return rows;
}

QString digest(const QStringList& rows) {
    return QString::fromLatin1(QCryptographicHash::hash(rows.join(QLatin1Char('\n')).toUtf8(), QCryptographicHash::Sha256).toHex());
}

// The kind a bill cell place has in a fresh grid: 0 text, 1 number, 2 quantity.
int billKind(int place) {
    if (place == billPos(2001)) return 2;
    const int field = place < 42 ? place + 1 : place - 42 + 2001;
    const auto& defs = field <= 42 ? baseCellDefs() : sumCellDefs();
    for (const FieldDef& d : defs)
        if (d.index == field) return d.style == TJjbDataType::jdtNumber ? 1 : 0;
    return 0;
}

// A text for the place of the row: repeated down a column for runs of rows, then another of the
// same length; blanks around some, Chinese in others, a few very long, some empty.
QString billText(int row, int place) {
    switch ((row * 7 + place) % 11) {
        case 0:
            return QString();
        case 1:
            return QStringLiteral("m3");
        case 2:
            return QStringLiteral("m%1").arg(row % 10);
        case 3:
            return QStringLiteral(" %1.25 ").arg(row / 3);
        case 4:
            return QStringLiteral("清单 %1 项").arg(row);
        case 5:
            return QString(row % 13 == 0 ? 3000 : 9, QChar(u'长'));
        case 6:
            return QStringLiteral("%1").arg(row * 0.125, 0, 'f', 3);
        case 7:
            return QStringLiteral("abc");
        case 8:
            return QStringLiteral("-%1e2").arg(row % 5);
        case 9:
            return QStringLiteral("钢筋 HRB%1").arg(400 + row % 3);
        default:
            return QStringLiteral("0101%1").arg(row / 4);
    }
}

std::vector<RowRec> manyRows(int count) {
    std::vector<RowRec> rows;
    for (int r = 1; r <= count; ++r) {
        if (r % 17 == 0) continue;  // a gap: the loader fills an empty row there
        RowRec rec{r, r % 9 == 8 ? 8 : r % 9, -1, {}, r % 4 == 0 ? QStringLiteral(" C%1 ").arg(r) : QString()};
        if (r % 23 != 0) {  // every 23rd row has no cells at all
            for (int place = 0; place < 56; ++place) {
                if ((r + place) % 5 == 0) continue;  // absent
                const int kind = billKind(place);
                const QString text = billText(r, place);
                rec.cells[place] = Cell{kind, text, kind ? r * 0.5 + place : 0};
            }
        }
        rows.push_back(std::move(rec));
    }
    return rows;
}

TEST(Bulk, ManyRowsWithEmptyRepeatedAndLongCellsLoadToTheSameCells) {
    const int count = 3000;
    const std::vector<RowRec> rows = manyRows(count);
    TWorkGrid g(QStringLiteral("JjbGrid"));
    SetupJjbGrid(g, QString(), 10, 3003, 2, 1);
    QString error;
    ASSERT_TRUE(LoadGridData(g, gridFile(count + 2, 14, rows), true, error)) << error.toStdString();
    ASSERT_EQ(g.RowCount(), count + 2);
    std::map<int, const RowRec*> byRow;
    for (const RowRec& r : rows) byRow[r.row] = &r;
    for (int r = 1; r < g.RowCount(); ++r) {
        const TBaseRowStruc* s = g.rowObject(r);
        ASSERT_NE(s, nullptr) << "row " << r;
        ASSERT_EQ(s->Row, r);
        const auto it = byRow.find(r);
        const auto* j = dynamic_cast<const TJjbRowStruc*>(s);
        ASSERT_NE(j, nullptr);
        EXPECT_EQ(j->OldBh, it == byRow.end() ? QString() : it->second->oldBh) << "row " << r;
        for (int place = 0; place < 56; ++place) {
            const Cell* want = nullptr;
            if (it != byRow.end())
                if (auto c = it->second->cells.find(place); c != it->second->cells.end()) want = &c->second;
            ASSERT_EQ(s->cellText(static_cast<size_t>(place)), want ? want->text : QString()) << "row " << r << " place " << place;
            if (want && want->kind == 1) {
                const auto* n = dynamic_cast<const TJjbNumberRec*>(s->cellIfMade(static_cast<size_t>(place)));
                ASSERT_NE(n, nullptr);
                EXPECT_EQ(n->Value, want->value);
            }
        }
        for (int c = 1; c < g.ColCount(); ++c) {
            const TColumnRec* col = g.column(c);
            ASSERT_NE(col, nullptr);
            EXPECT_EQ(g.cell(c, r), s->cellText(static_cast<size_t>(col->ColumnIndex))) << "row " << r << " column " << c;
        }
    }
    // Records hold their own texts: changing one row's cell leaves the same text of other rows.
    TJjbTextRec* unit = GetRowCell(g, 5, 0, 1);
    ASSERT_NE(unit, nullptr);
    const QString before = GetCellText(g, 12, 5, 0);
    unit->SetText(QStringLiteral("改"));
    EXPECT_EQ(GetCellText(g, 12, 5, 0), before);
    EXPECT_EQ(g.cell(5, 1), QStringLiteral("改"));
}

// The export reads its grids for their records only: the same records, the same tree, and no
// cell texts made for the data rows (they keep what the set-up gave them).
TEST(Bulk, AGridReadForItsRecordsOnlyHasTheSameRecordsAndNoCellTexts) {
    const int count = 2000;
    std::vector<RowRec> rows = manyRows(count);
    for (RowRec& r : rows)
        if (r.row % 50 != 1) r.parentRow = (r.row / 50) * 50 + 1;
    const QByteArray file = gridFile(count + 2, 14, rows);
    TWorkGrid shown(QStringLiteral("JjbGrid")), records(QStringLiteral("JjbGrid")), setUp(QStringLiteral("JjbGrid"));
    records.RecordsOnly = true;
    SetupJjbGrid(setUp, QString(), 10, 3003, 2, 1);
    QString error;
    for (TWorkGrid* g : {&shown, &records}) {
        SetupJjbGrid(*g, QString(), 10, 3003, 2, 1);
        ASSERT_TRUE(LoadGridData(*g, file, true, error)) << error.toStdString();
    }
    ASSERT_EQ(records.RowCount(), shown.RowCount());
    ASSERT_EQ(records.ColCount(), shown.ColCount());
    int texts = 0;
    for (int r = 0; r < shown.RowCount(); ++r) {
        const auto* a = dynamic_cast<const TJjbRowStruc*>(shown.rowObject(r));
        const auto* b = dynamic_cast<const TJjbRowStruc*>(records.rowObject(r));
        ASSERT_EQ(a == nullptr, b == nullptr) << "row " << r;
        if (a) {
            ASSERT_EQ(a->cellCount(), b->cellCount());
            for (std::size_t place = 0; place < a->cellCount(); ++place)
                ASSERT_EQ(a->cellText(place), b->cellText(place)) << "row " << r << " place " << place;
            EXPECT_EQ(a->Children.size(), b->Children.size()) << "row " << r;
            EXPECT_EQ(a->Parent ? a->Parent->Row : -1, b->Parent ? b->Parent->Row : -1) << "row " << r;
        }
        for (int c = 0; c < shown.ColCount(); ++c) {
            if (!shown.cell(c, r).isEmpty()) ++texts;
            EXPECT_EQ(records.cell(c, r), r < shown.FixedRows ? shown.cell(c, r) : setUp.cell(c, r)) << "row " << r << " column " << c;
        }
    }
    EXPECT_GT(texts, count);  // the shown grid has its texts
}

class BulkExport : public ::testing::Test {
protected:
    QStringList exportRows(const Project& p, const char* table) {
        const QString archive = dir.filePath(QStringLiteral("p.GCFX"));
        EXPECT_TRUE(writeProject(p, dir.filePath("src"), archive));
        const QString target = dir.filePath(QStringLiteral("hydb.mdb"));
        QFile::remove(target);
        {
            TFrmMainFormModel m(ui, dir.filePath(QStringLiteral("hytemp")));
            m.TargetFileName = target;
            m.OpenChosenFile(archive);
            for (TreeNode* n : m.allNodes())
                if (n->text == QStringLiteral("土建工程") || n->text == QStringLiteral("安装工程")) m.setChecked(n, true);
            EXPECT_TRUE(m.Button1Click());
            EXPECT_TRUE(m.ResValue) << LastErrorText().toStdString();
        }
        return dump(target, table);
    }
    QTemporaryDir dir;
    QuietUi ui;
};

TEST_F(BulkExport, TheSampleProjectWritesEveryColumnAsBefore) {
    const QStringList jjb = exportRows(sampleProject(), "jjb");
    const QStringList expected = {
        "i1|t土建工程|t0101|t|t|t土石方工程|t|t1|i99|i0|i0|i1250|i0|i0|i0|i0|i0|i0|i0|i0|t|t分部分项清单|tfb*bg|t|i7|i8|i0|i0|i0|i0",
        "i2|t土建工程|t010101001001|t|t|t平整场地|tm2|t100|r12.5|r3.2|i0|i1250|i0|i0|i0|i0|i0|i0|i0|i0|t|t分部分项清单|tx*m|t|i10|"
        "i1000|i0|i0|i0|i0",
        "i3|t土建工程|t|tA1-1|t|t人工平整场地|t100m2|t|i0|i0|i0|i0|i0|i0|i0|i0|i0|i0|i0|i0|t|t分部分项清单|td*e|t|i0|i20|i0|i0|i0|"
        "i0",
        "i4|t土建工程|t|t|tC0001|t钢筋|tt|t|i4000|i0|i0|i0|i0|i0|i0|i0|i0|i0|i0|i0|tHRB400|t分部分项清单|tc*l|t钢材|i0|i0|i0|i0|i0|i0",
        "i5|t土建工程|t011701001|t|t|t安全文明施工|t项|t|i0|i0|i0|i0|i0|i0|i0|i0|i0|i0|i0|i0|t|t措施项目清单|tx*m|t|i0|i0|i0|i0|i0|i0",
        "i6|t土建工程|tQZ-1|t|t|t现场签证|t|t|i0|i0|i0|i0|i0|i0|i0|i0|i0|i0|i0|i0|t|t签证及索赔项目|ts*g|t|i0|i0|i0|i0|i0|i0",
        "i7|t安装工程|t030404017001|t|t|t配电箱|t台|t|r0.5|i0|i0|i0|i0|i0|i0|i0|i0|i0|i0|i0|t|t分部分项清单|tx*m|t|i0|i0|i0|i0|i0|i0",
    };
    EXPECT_EQ(jjb.join(QLatin1Char('\n')).toStdString(), expected.join(QLatin1Char('\n')).toStdString());
    const QStringList gfb = exportRows(sampleProject(), "gfb");
    const QStringList expectedGfb = {
        "i1|t土建工程|tA|t分部分项工程费|i0|i1250|tN|tF1",
        "i2|t土建工程|tB|t规费|i0|r100.5|tY|t",
        "i3|t土建工程|tB1|t 社会保险费|r3.5|i60|tY|t",
        "i4|t土建工程|tC|t税金|i9|r0.25|tN|t",
        "i5|t安装工程|tA|t规费|i0|i1|tY|t",
    };
    EXPECT_EQ(gfb.join(QLatin1Char('\n')).toStdString(), expectedGfb.join(QLatin1Char('\n')).toStdString());
}

// The sample project with a bill grid of 2000 rows (1647 of them exported).
Project manyRowProject() {
    Project p = sampleProject();
    std::vector<RowRec> rows = manyRows(2000);
    // Strict numbers (定额单价, 定额合价) must be numbers or blank; long texts only where the column
    // holds them; rows under a division row and its subtotal, so totals come from the subtotal.
    for (RowRec& r : rows) {
        for (int f : {6, 2002}) {
            auto it = r.cells.find(billPos(f));
            if (it != r.cells.end() && TextToFloat(it->second.text) == 0 && !it->second.text.trimmed().isEmpty() &&
                it->second.text.trimmed() != QStringLiteral("0"))
                it->second.text = QStringLiteral("%1").arg(r.row % 7);
        }
        for (int f : {3, 4, 5, 2001}) {
            auto it = r.cells.find(billPos(f));
            const int limit = f == 4 ? 250 : f == 5 ? 10 : f == 3 ? 50 : 100;
            if (it != r.cells.end() && it->second.text.trimmed().size() > limit) it->second.text = it->second.text.left(limit);
        }
        if (r.row % 50 == 1) r.type = 5;
        else if (r.row % 50 == 49) r.type = 7;
        if (r.row % 50 != 1) r.parentRow = (r.row / 50) * 50 + 1;
    }
    rows.push_back({2001, 13, -1, {}});
    rows.push_back({2002, 4, -1, {{billPos(3), Cell{0, QStringLiteral("never")}}}});
    p.files[QStringLiteral("1/2/3003")] = gridFile(2003, 14, rows);
    return p;
}

TEST_F(BulkExport, AManyRowBillGridWritesTheSameRowsAsBefore) {
    const Project p = manyRowProject();
    const QStringList jjb = exportRows(p, "jjb");
    ASSERT_EQ(jjb.size(), 1647);
    // A division row takes its totals from its subtotal; a material line splits its name at the
    // last blank into the name and the size or grade (规格).
    EXPECT_EQ(jjb[0].toStdString(),
              "i1|t土建工程|t钢筋 HRB401|t|t|t01010|t|t|i0|r14.25|i-300|i0|i0|r5.375|i-300|i0|i0|i0|i0|i0|t|t分部分项清单|tfb*bg|t|i1|"
              "r14.25|i0|i10110|i0|i0");
    EXPECT_EQ(jjb[1].toStdString(),
              "i2|t土建工程|t长长长长长长长长长|t|t|t|tabc|tm3|i1010|i0|i0|i0|r0.25|i0|i0|i0|i-200|i1010|i0|r0.25|t|t分部分项清单|tj*s|t|"
              "i-200|i0|i0|i0|r0.25|i0");
    EXPECT_EQ(jjb[67].toStdString(),
              "i68|t土建工程|t|t|t|t钢筋|t|t清单 81 项|i0|i0|i10120|i0|r10.125|i-100|i10120|i0|i0|i0|i0|i0|tHRB400|t分部分项清单|tc*l|t|"
              "i0|i4|i0|i0|i0|r27.25");
    // Every row, every column and its storage type, as the writer has always written them.
    EXPECT_EQ(digest(jjb).toStdString(), "3fc5b49f2e0d6c4987c27e5bb86ff0a17ccc72cf6a410d9815c7a730fdf76b04");
}

// The rows are written by jobs of the process's pool: with every thread of it busy elsewhere, the
// export writes them itself, the same rows.
TEST_F(BulkExport, AnExportWhileEveryWorkerOfThePoolIsBusyWritesTheSameRows) {
    const Project p = manyRowProject();
    veltrane_test::BusyPool busy;
    ASSERT_TRUE(busy.allBusy());
    const QStringList jjb = exportRows(p, "jjb");
    ASSERT_EQ(jjb.size(), 1647);
    EXPECT_EQ(digest(jjb).toStdString(), "3fc5b49f2e0d6c4987c27e5bb86ff0a17ccc72cf6a410d9815c7a730fdf76b04");
}

TEST_F(BulkExport, ABadValueLateInAManyRowGridLeavesNoFileAndAnExistingFileAsItWas) {
    // 3,000 rows, so that many are on their way to the file when row 2,900's 定额合价 turns out
    // not to be a number: the whole write is given up.
    std::vector<RowRec> rows;
    for (int r = 1; r <= 3000; ++r)
        rows.push_back({r, 4, -1, {{billPos(3), Cell{0, QStringLiteral("0101%1").arg(r)}}, {billPos(2002), Cell{1, QStringLiteral("5")}}}});
    rows[2899].cells[billPos(2002)].text = QStringLiteral("x5");
    rows.push_back({3001, 13, -1, {}});
    Project bad = sampleProject();
    bad.files[QStringLiteral("1/2/3003")] = gridFile(3002, 14, rows);
    const QString archive = dir.filePath(QStringLiteral("bad.GCFX"));
    ASSERT_TRUE(writeProject(bad, dir.filePath("src"), archive));
    const QString target = dir.filePath(QStringLiteral("hydb.mdb"));
    auto run = [&] {
        TFrmMainFormModel m(ui, dir.filePath(QStringLiteral("hytemp")));
        m.TargetFileName = target;
        m.OpenChosenFile(archive);
        for (TreeNode* n : m.allNodes())
            if (n->text == QStringLiteral("土建工程")) m.setChecked(n, true);
        EXPECT_TRUE(m.Button1Click());
        return m.ResValue;
    };
    EXPECT_FALSE(run());
    EXPECT_FALSE(QFileInfo::exists(target));

    sqlite3* db = nullptr;
    sqlite3_open(QFile::encodeName(target).constData(), &db);
    sqlite3_exec(db, "create table jjb(xh int); insert into jjb values(1); insert into jjb values(2);", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    EXPECT_FALSE(run());
    EXPECT_EQ(dump(target, "jjb"), (QStringList{QStringLiteral("i1"), QStringLiteral("i2")}));

    // Mended, the same grid writes all its 3,000 rows in order.
    rows[2899].cells[billPos(2002)].text = QStringLiteral("5");
    bad.files[QStringLiteral("1/2/3003")] = gridFile(3002, 14, rows);
    ASSERT_TRUE(writeProject(bad, dir.filePath("src"), archive));
    EXPECT_TRUE(run());
    const QStringList jjb = dump(target, "jjb");
    ASSERT_EQ(jjb.size(), 3000 + 2);  // and the two rows of 措施项目 and 签证
    for (int r = 1; r <= 3000; ++r)
        ASSERT_TRUE(jjb[r - 1].startsWith(QStringLiteral("i%1|t土建工程|t0101%1|").arg(r))) << jjb[r - 1].toStdString();
}

TEST_F(BulkExport, ATargetThatCannotBeMadeFailsTheExport) {
    const QString archive = dir.filePath(QStringLiteral("p.GCFX"));
    ASSERT_TRUE(writeProject(sampleProject(), dir.filePath("src"), archive));
    TFrmMainFormModel m(ui, dir.filePath(QStringLiteral("hytemp")));
    m.TargetFileName = dir.filePath(QStringLiteral("no/such/folder/hydb.mdb"));
    m.OpenChosenFile(archive);
    for (TreeNode* n : m.allNodes())
        if (n->text == QStringLiteral("土建工程")) m.setChecked(n, true);
    EXPECT_TRUE(m.Button1Click());
    EXPECT_FALSE(m.ResValue);
    EXPECT_FALSE(QFileInfo::exists(m.TargetFileName));
}

// The file is opened and its tables made by the writer while the grids are read: a target that is
// no database fails the export all the same, and is left as it was.
TEST_F(BulkExport, ATargetThatIsNoDatabaseFailsTheExportAndIsLeftAsItWas) {
    const QString archive = dir.filePath(QStringLiteral("p.GCFX"));
    ASSERT_TRUE(writeProject(manyRowProject(), dir.filePath("src"), archive));
    const QString target = dir.filePath(QStringLiteral("hydb.mdb"));
    const QByteArray text = QByteArray("not a database, ").repeated(300);
    {
        QFile f(target);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }
    TFrmMainFormModel m(ui, dir.filePath(QStringLiteral("hytemp")));
    m.TargetFileName = target;
    m.OpenChosenFile(archive);
    for (TreeNode* n : m.allNodes())
        if (n->text == QStringLiteral("土建工程")) m.setChecked(n, true);
    EXPECT_TRUE(m.Button1Click());
    EXPECT_FALSE(m.ResValue);
    QFile f(target);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), text);
}

}  // namespace
