// Template lookup: local folders, the server table by template mode, the cached server copy.
#include "bill_fixture.h"
#include "veltrane/sheet/template_source.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace veltrane::sheet;
using veltrane::sheet::testing::makeBillTemplate;

namespace {

// Answers every query with the same row, whatever the SQL says, and records each statement. The
// tests can therefore tell a load that asked the server from one that did not.
class FakeServer : public TemplateServer {
public:
    std::optional<ServerTemplate> row;
    QStringList queries;
    // Doubles the apostrophes before adding the outer ones; the other order would double the
    // delimiters too. O'Brien becomes 'O''Brien', the form QueryPerModeQuotesItsTexts expects.
    QString quote(const QString& text) const override {
        QString t = text;
        t.replace(u'\'', QStringLiteral("''"));
        return u'\'' + t + u'\'';
    }
    std::optional<ServerTemplate> query(const QString& sql) override {
        queries << sql;
        return row;
    }
};

// The title goes into cell (3, 1, 0), the one titleOf reads back, so the text found after a load
// names the source that was used.
QByteArray storedWithTitle(const QString& title) {
    SheetModel m = makeBillTemplate();
    m.setCellText(3, 1, 0, title);
    return writeTemplate(m);
}

// A failed ASSERT_TRUE returns from this helper only, and the calling test goes on. The file is
// closed when f goes out of scope, so its bytes are written out before a test loads it.
void put(const QString& path, const QByteArray& b) {
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(b);
}

// GoogleTest builds a new fixture object for each test, so each starts with an empty folder, no
// server row and no recorded queries.
class Lookup : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString program() const { return dir.path(); }
    QString work() const { return dir.filePath("~temp"); }
    FakeServer server;

    TemplateLoader loader(int mode) {
        TemplateLoader l;
        l.workDir = work();
        l.mode = mode;
        l.caption = QStringLiteral("材料入库");
        l.comId = QStringLiteral("01");
        l.projId = QStringLiteral("01G0001");
        // The loader points at the fixture's own server, so a test can still change server.row
        // after making the loader.
        l.server = &server;
        return l;
    }
    // Takes the loader by reference because it remembers between loads whether the server was
    // asked; a copy would lose that and query again.
    QString titleOf(TemplateLoader& l, const QString& path) {
        SheetModel m;
        OpenResult r = l.load(path, "", &m);
        EXPECT_TRUE(r.ok()) << r.message.toStdString();
        return m.cellText(3, 1, 0);
    }
};

TEST_F(Lookup, FormListExOverridesFormList) {
    // With neither file on disk the FormList path comes back, which is how the other tests learn
    // where to put their local template.
    EXPECT_EQ(templatePathFor(program(), "入库单.cll"), QDir(program()).filePath("FormList/入库单.cll"));
    put(dir.filePath("FormList/入库单.cll"), storedWithTitle("delivered"));
    EXPECT_EQ(templatePathFor(program(), "入库单.cll"), QDir(program()).filePath("FormList/入库单.cll"));
    put(dir.filePath("FormListEx/入库单.cll"), storedWithTitle("site"));
    EXPECT_EQ(templatePathFor(program(), "入库单.cll"), QDir(program()).filePath("FormListEx/入库单.cll"));
}

TEST_F(Lookup, QueryPerModeQuotesItsTexts) {
    auto l = loader(kTemplateModeCompany);
    l.caption = QStringLiteral("O'Brien");
    EXPECT_EQ(l.serverQuery("a.cll"),
              "select * from Sys999 where isaudi=1 and cellType=1 and isdelete=0 and ObjectName='O''Brien' "
              "and fileName='a.cll' and comid='01'");
    auto p = loader(kTemplateModeProject);
    EXPECT_EQ(p.serverQuery("a.cll"),
              "select * from Sys999 where isaudi=1 and cellType=2 and isdelete=0 and ObjectName='材料入库' "
              "and fileName='a.cll' and projid='01G0001'");
    auto s = loader(kTemplateModeShared);
    EXPECT_TRUE(s.serverQuery("a.cll").endsWith("fileName='a.cll'"));
}

TEST_F(Lookup, CompanyModeWithoutServerRowLoadsTheLocalTemplate) {
    const QString path = templatePathFor(program(), "入库单.cll");
    put(path, storedWithTitle("local"));
    auto l = loader(kTemplateModeCompany);
    EXPECT_EQ(titleOf(l, path), "local");
    EXPECT_EQ(server.queries.size(), 1);
    EXPECT_FALSE(l.loadFromServer);
    EXPECT_FALSE(QFile::exists(l.cachePath(path)));
    // a later load asks the server no more, and there is no cached copy
    server.row = ServerTemplate{storedWithTitle("server"), false};
    // The server row would now give "server", so "local" shows that the first, empty answer was
    // remembered.
    EXPECT_EQ(titleOf(l, path), "local");
    EXPECT_EQ(server.queries.size(), 1);
}

TEST_F(Lookup, AServerRowIsCachedAndUsedOnLaterLoads) {
    const QString path = templatePathFor(program(), "入库单.cll");
    // The local file has a title of its own, so the result shows that the server row wins over it.
    put(path, storedWithTitle("local"));
    server.row = ServerTemplate{storedWithTitle("server"), false};
    auto l = loader(kTemplateModeProject);
    EXPECT_EQ(titleOf(l, path), "server");
    EXPECT_TRUE(l.templateEditable);
    EXPECT_EQ(l.cachePath(path), QDir(work()).filePath("入库单.cllonline"));
    EXPECT_TRUE(QFile::exists(l.cachePath(path)));
    // With the row gone and the local file titled "local", only the cached copy can still give
    // "server".
    server.row.reset();
    EXPECT_EQ(titleOf(l, path), "server");  // the cached copy
    EXPECT_EQ(server.queries.size(), 1);
}

TEST_F(Lookup, AFrozenServerTemplateIsNotEditable) {
    const QString path = templatePathFor(program(), "入库单.cll");
    server.row = ServerTemplate{storedWithTitle("server"), true};
    auto l = loader(kTemplateModeShared);
    EXPECT_EQ(titleOf(l, path), "server");
    EXPECT_FALSE(l.templateEditable);
}

TEST_F(Lookup, AnEmptyServerBlobFallsBackToTheLocalFile) {
    const QString path = templatePathFor(program(), "入库单.cll");
    put(path, storedWithTitle("local"));
    // The row exists but holds no bytes, which is a different case from no row at all.
    server.row = ServerTemplate{QByteArray(), false};
    auto l = loader(kTemplateModeShared);
    EXPECT_EQ(titleOf(l, path), "local");
}

TEST_F(Lookup, LocalModeWarnsAndUsesTheBlankTemplate) {
    const QString path = templatePathFor(program(), "missing.cll");
    auto l = loader(kTemplateModeLocal);
    QStringList warnings;
    l.warn = [&](const QString& w) { warnings << w; };
    EXPECT_THROW(l.readStored(path), SheetError);  // neither the file nor "模板.cll"
    put(dir.filePath("FormList/模板.cll"), storedWithTitle("blank"));
    EXPECT_EQ(titleOf(l, path), "blank");
    // The warning names the missing file, not the blank template loaded in its place.
    EXPECT_EQ(warnings.last(), path);
    EXPECT_TRUE(server.queries.isEmpty());
}

TEST_F(Lookup, AWrongPasswordOpensNothing) {
    SheetModel m = makeBillTemplate();
    m.setPassword("right");
    const QString path = templatePathFor(program(), "p.cll");
    put(path, writeTemplate(m));
    auto l = loader(kTemplateModeLocal);
    // Two rows mark the model as untouched: a refused load must leave them as they are.
    SheetModel out(2, 2);
    OpenResult r = l.load(path, "wrong", &out);
    EXPECT_EQ(r.status, OpenStatus::WrongPassword);
    EXPECT_EQ(out.rowCount(0), 2);
    EXPECT_TRUE(l.load(path, "right", &out).ok());
}

}  // namespace
