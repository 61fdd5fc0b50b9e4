// The whole road without a window: a written project is opened, two unit projects are ticked and
// the exchange file holds exactly the expected jjb and gfb rows.
#include "project_writer.h"

#include "veltrane/archive/engine.h"
#include "veltrane/valuation/mainform.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sqlite3.h>

using namespace veltrane::valuation;
using namespace quillon_test;

namespace {

struct RecordingUi : ReaderUi {
    QStringList infos, errors;
    void ShowInfo(const QString& t) override { infos << t; }
    void ShowError(const QString& t) override { errors << t; }
};

// Returns each row as text, numbers included, which is why the expectations are strings such as
// "12.5". SQL that cannot be prepared, for instance on a missing table, yields no rows.
std::vector<std::vector<QString>> query(const QString& file, const char* sql) {
    std::vector<std::vector<QString>> rows;
    sqlite3* db = nullptr;
    // Read-only mode keeps this check from creating the file when the import wrote none.
    sqlite3_open_v2(QFile::encodeName(file).constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) == SQLITE_OK) {
        while (sqlite3_step(st) == SQLITE_ROW) {
            std::vector<QString> row;
            // A NULL column gives a null QString, which compares equal to an empty one, so the
            // expectations cannot tell NULL from ''.
            for (int c = 0; c < sqlite3_column_count(st); ++c)
                row.push_back(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, c))));
            rows.push_back(row);
        }
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    return rows;
}

class Import : public ::testing::Test {
protected:
    // A failed ASSERT here makes GoogleTest skip the test body. The folder src stays on disk
    // beside the archive, and the damaged-project test builds on it.
    void SetUp() override { ASSERT_TRUE(writeProject(sampleProject(), dir.filePath("src"), archive())); }
    QString archive() const { return dir.filePath(QStringLiteral("示例.GCFX")); }
    void tickUnits(TFrmMainFormModel& m) {
        for (TreeNode* n : m.allNodes())
            if (n->text == QStringLiteral("土建工程") || n->text == QStringLiteral("安装工程")) m.setChecked(n, true);
    }
    QTemporaryDir dir;
    RecordingUi ui;
};

TEST_F(Import, WritesTheExpectedJjbAndGfbRows) {
    const QString target = dir.filePath(QStringLiteral("hydb.mdb"));
    {
        // The inner block ends the model's life before hytemp is checked and the target is read.
        TFrmMainFormModel m(ui, dir.filePath(QStringLiteral("hytemp")));
        m.TargetFileName = target;
        m.OpenChosenFile(QStringLiteral("  ") + archive() + QStringLiteral(" "));
        ASSERT_TRUE(m.Button1Enabled) << ui.errors.join(QLatin1Char('\n')).toStdString();
        ASSERT_EQ(m.allNodes().size(), 4u);
        EXPECT_EQ(m.current->Caption, QStringLiteral("示例工程"));
        EXPECT_EQ(m.roots.size(), 1u);
        tickUnits(m);
        EXPECT_EQ(m.allNodes()[1]->state, CheckState::Checked);  // 教学楼: both children ticked
        // The return value and ResValue answer different questions: true here means the click got
        // past the selection check and tried an import, ResValue whether that import succeeded.
        ASSERT_TRUE(m.Button1Click());
        EXPECT_TRUE(m.ResValue) << LastErrorText().toStdString();
    }
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("hytemp"))));  // the work root is gone

    using R = std::vector<QString>;
    const auto jjb = query(target,
                           "select xh,dwgc,qdbh,debh,clbh,mc,dw,gcl,zhdj,dergdj,zhhj,ggxh,fl,xz,cllb,dejj,dehj "
                           "from jjb order by xh");
    // Unit 2 supplies rows 1 to 6 and unit 3 row 7, with xh running on across units. In row 1 the
    // group takes its amounts from the subtotal row: zhdj is 99, not the 1 in the group's own
    // field 8. Row 2 has lost the blanks around its code, and row 4 splits "钢筋 HRB400" into mc and
    // ggxh.
    const std::vector<R> expectedJjb = {
        {"1", "土建工程", "0101", "", "", "土石方工程", "", "1", "99", "0", "1250", "", "分部分项清单", "fb*bg", "", "7", "8"},
        {"2", "土建工程", "010101001001", "", "", "平整场地", "m2", "100", "12.5", "3.2", "1250", "", "分部分项清单", "x*m", "", "10",
         "1000"},
        {"3", "土建工程", "", "A1-1", "", "人工平整场地", "100m2", "", "0", "0", "0", "", "分部分项清单", "d*e", "", "0", "20"},
        {"4", "土建工程", "", "", "C0001", "钢筋", "t", "", "4000", "0", "0", "HRB400", "分部分项清单", "c*l", "钢材", "0", "0"},
        {"5", "土建工程", "011701001", "", "", "安全文明施工", "项", "", "0", "0", "0", "", "措施项目清单", "x*m", "", "0", "0"},
        {"6", "土建工程", "QZ-1", "", "", "现场签证", "", "", "0", "0", "0", "", "签证及索赔项目", "s*g", "", "0", "0"},
        {"7", "安装工程", "030404017001", "", "", "配电箱", "台", "", "0.5", "0", "0", "", "分部分项清单", "x*m", "", "0", "0"},
    };
    ASSERT_EQ(jjb.size(), expectedJjb.size());
    for (size_t i = 0; i < jjb.size(); ++i)
        for (size_t c = 0; c < jjb[i].size(); ++c)
            EXPECT_EQ(jjb[i][c], QString::fromUtf8(expectedJjb[i][c].toUtf8())) << "jjb row " << i + 1 << " column " << c;

    const auto gfb = query(target, "select xh,dwgc,fybh,mc,fl,je,tag,jsgs from gfb order by xh");
    // Five rows come from seven fee rows: the one without a code and the last one, Z, are left
    // out, and xh stays gapless. An empty rate becomes 0, while the blank before 社会保险费 is kept.
    const std::vector<R> expectedGfb = {
        {"1", "土建工程", "A", "分部分项工程费", "0", "1250", "N", "F1"},
        {"2", "土建工程", "B", "规费", "0", "100.5", "Y", ""},
        {"3", "土建工程", "B1", " 社会保险费", "3.5", "60", "Y", ""},
        {"4", "土建工程", "C", "税金", "9", "0.25", "N", ""},
        {"5", "安装工程", "A", "规费", "0", "1", "Y", ""},
    };
    ASSERT_EQ(gfb.size(), expectedGfb.size());
    for (size_t i = 0; i < gfb.size(); ++i)
        for (size_t c = 0; c < gfb[i].size(); ++c) EXPECT_EQ(gfb[i][c], expectedGfb[i][c]) << "gfb row " << i + 1 << " column " << c;
}

TEST_F(Import, NothingTickedKeepsTheWindowOpenAndABadStrictNumberRollsBack) {
    const QString target = dir.filePath(QStringLiteral("hydb.mdb"));
    TFrmMainFormModel m(ui, dir.filePath(QStringLiteral("hytemp")));
    m.TargetFileName = target;
    m.OpenChosenFile(archive());
    EXPECT_FALSE(m.Button1Click());
    EXPECT_EQ(ui.infos, QStringList{QStringLiteral("没有选择需要导入的节点")});
    EXPECT_FALSE(QFileInfo::exists(target));

    // A non-numeric 定额合价 fails the whole import: the new file is not left behind.
    Project bad = sampleProject();
    // Only unit 3 gets the bad number; unit 2 keeps its valid rows, so a partial write would leave
    // a target file behind and be noticed.
    bad.files[QStringLiteral("1/3/3003")] = gridFile(
        2, 14, {{1, 4, -1, {{billPos(3), Cell{0, QStringLiteral("X")}}, {billPos(2002), Cell{1, QStringLiteral("abc")}}}}});
    ASSERT_TRUE(writeProject(bad, dir.filePath("bad"), dir.filePath("bad.GCFX")));
    m.OpenChosenFile(dir.filePath("bad.GCFX"));
    ASSERT_TRUE(m.Button1Enabled);
    tickUnits(m);
    EXPECT_TRUE(m.Button1Click());
    EXPECT_FALSE(m.ResValue);
    EXPECT_FALSE(QFileInfo::exists(target));
}

TEST_F(Import, AnExistingFileKeepsItsOtherTablesAndAFailedImportLeavesItAsItWas) {
    const QString target = dir.filePath(QStringLiteral("hydb.mdb"));
    sqlite3* db = nullptr;
    sqlite3_open(QFile::encodeName(target).constData(), &db);
    // The old jjb has the single column x, which tells it apart from the imported table: selecting
    // x or xh later shows which of the two is present.
    sqlite3_exec(db, "create table other(a int); insert into other values(7); create table jjb(x int); insert into jjb values(1);", nullptr,
                 nullptr, nullptr);
    sqlite3_close(db);
    Project longText = sampleProject();
    // The unit in field 5 is thirteen characters long. SQLite does not enforce varchar lengths, so
    // the refusal has to come from the import code.
    longText.files[QStringLiteral("1/3/3003")] = gridFile(
        2, 14, {{1, 4, -1, {{billPos(5), Cell{0, QStringLiteral("很长的单位名称超过十个字符")}}}}});
    ASSERT_TRUE(writeProject(longText, dir.filePath("long"), dir.filePath("long.GCFX")));
    TFrmMainFormModel m(ui, dir.filePath(QStringLiteral("hytemp")));
    m.TargetFileName = target;
    m.OpenChosenFile(dir.filePath("long.GCFX"));
    tickUnits(m);
    EXPECT_TRUE(m.Button1Click());
    EXPECT_FALSE(m.ResValue);  // dw is varchar(10): the over-long unit aborts the write
    EXPECT_EQ(query(target, "select x from jjb").size(), 1u);
    m.OpenChosenFile(archive());
    tickUnits(m);
    EXPECT_TRUE(m.Button1Click());
    EXPECT_TRUE(m.ResValue);
    EXPECT_EQ(query(target, "select a from other"), (std::vector<std::vector<QString>>{{QStringLiteral("7")}}));
    // Column xh exists only in the new jjb, so seven rows mean that the old table was replaced and
    // its row is gone.
    EXPECT_EQ(query(target, "select xh from jjb").size(), 7u);
}

}  // namespace

// A project archive that lacks one of its files: the user reads what is wrong in Chinese, not the
// system's "No such file or directory".
TEST_F(Import, AProjectWithoutItsTreeIsRefusedInChinese) {
    const QString damaged = dir.filePath(QStringLiteral("缺树.GCFX"));
    // The assert also proves that the member was there, so the archive differs from the sample in
    // this one file alone.
    ASSERT_TRUE(QFile::remove(dir.filePath(QStringLiteral("src/1/Tree"))));
    veltrane::archive::ArchiveEngine e;
    ASSERT_EQ(e.zipFolder(damaged, dir.filePath(QStringLiteral("src"))), 0);
    TFrmMainFormModel m(ui, dir.filePath(QStringLiteral("hytemp")));
    m.OpenChosenFile(damaged);
    EXPECT_FALSE(m.Button1Enabled);
    EXPECT_EQ(ui.errors, QStringList{QStringLiteral("工程文件打开失败。工程文件不完整或已损坏，无法读取其中的数据！")});
}
