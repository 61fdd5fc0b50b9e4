// The construction diary on the demo database: the entries of the construction project, the
// weekday, the server's date for an undated entry, the required work text.
#include "diary/sglog.h"
#include "flow_support.h"

#include <QHeaderView>
#include <QTableView>
#include <QTest>
#include <gtest/gtest.h>

using namespace veltrane;
using namespace veltrane::admin;

namespace {

struct SGLogTest : ::testing::Test, test::AdminFixture {
    SGLogTest() { test::WriteAdminForms(dir.path()); }
    TFrmSGLog& openLog() { return open<TFrmSGLog>(QStringLiteral("TFrmSGLog"), QStringLiteral("施工日志"), QString()); }
};

TEST_F(SGLogTest, EntriesOfTheConstructionProjectWithTheirWeekday) {
    TFrmSGLog& f = openLog();
    EXPECT_EQ(f.Log001.recordCount(), 2) << "the project's entry and its unit work's";
    EXPECT_EQ(f.Sheet().GetNamedCellText(QStringLiteral("M_Week")), QStringLiteral("星期一")) << "2024-03-04";
    f.Log001.first();
    EXPECT_EQ(f.Sheet().GetNamedCellText(QStringLiteral("M_Week")), QStringLiteral("星期日")) << "2024-03-03";
    EXPECT_EQ(f.Sheet().GetNamedCellText(QStringLiteral("M_Weather")), QStringLiteral("晴"));
    for (auto [date, name] : std::vector<std::pair<QDate, const char*>>{
             {QDate(2024, 3, 9), "星期六"}, {QDate(2024, 3, 10), "星期日"}, {QDate(2024, 3, 11), "星期一"}})
        EXPECT_EQ(TFrmSGLog::WeekdayName(date), QString::fromUtf8(name));
}

// The window lists the project of the session it was handed, through the server it was handed,
// not the running client's.
TEST_F(SGLogTest, EntriesOfTheProjectOfItsContextsSession) {
    core::SessionStore sessions;
    core::TGVar& session = sessions.Record();
    session.UserID = QStringLiteral("Admin");
    session.UserName = QStringLiteral("系统管理员");
    session.UserComID = session.ComID = QStringLiteral("01");
    session.ProjID = QStringLiteral("01001G");
    framework::test::ServerDouble own(server);
    own.connection = [this](const QString&) -> dataset::RemoteServer* { return &server; };
    env.context.SetSession(&sessions);
    env.context.SetServer(&own);
    installEnvironment();
    this->session.Record().ProjID = QStringLiteral("01002G");  // the fixture's own session is elsewhere
    TFrmSGLog& f = openLog();
    const QString list = QStringLiteral("select * from Log001 where ") + session.GetComFilter() +
                         QStringLiteral(" and projid like '01001G%' order by jsdate");
    EXPECT_EQ(f.Log001.commandText(), list);
    EXPECT_EQ(f.Log001.recordCount(), 2) << "the project's entry and its unit work's";
    EXPECT_TRUE(own.opens.contains(list));
    EXPECT_TRUE(calls.opens.isEmpty());
    closeWindow();
}

// The list of entries stands beside the sheet, by audit flag, date and author; a click on an
// entry's row shows that entry in the sheet.
TEST_F(SGLogTest, TheListBesideTheSheetShowsTheClickedEntry) {
    TFrmSGLog& f = openLog();
    window->resize(1100, 700);
    QApplication::processEvents();
    auto* list = qobject_cast<QTableView*>(window->Widget(QStringLiteral("DBGrid1")));
    ASSERT_NE(list, nullptr);
    auto* sheet = window->findChild<QWidget*>(QStringLiteral("SheetPart"));
    ASSERT_NE(sheet, nullptr);
    ASSERT_TRUE(list->isVisible());
    // beside: the list on the left, at the sheet's height
    const QRect l(list->mapTo(window, QPoint(0, 0)), list->size()), s(sheet->mapTo(window, QPoint(0, 0)), sheet->size());
    EXPECT_TRUE(l.right() < s.left()) << l.right() << " " << s.left();
    EXPECT_TRUE(l.top() < s.bottom() && s.top() < l.bottom());
    QAbstractItemModel* m = list->model();
    ASSERT_EQ(m->rowCount(), 2);
    QStringList titles;  // as the screen shows them, left to right
    for (int v = 0; v < m->columnCount(); ++v)
        if (const int c = list->horizontalHeader()->logicalIndex(v); !list->isColumnHidden(c))
            titles << m->headerData(c, Qt::Horizontal).toString();
    EXPECT_EQ(titles, (QStringList{QStringLiteral("审核"), QStringLiteral("日期"), QStringLiteral("填报人")}));
    // every column whole inside the list
    EXPECT_TRUE(list->horizontalHeader()->length() <= list->viewport()->width())
        << list->horizontalHeader()->length() << " > " << list->viewport()->width();
    // the last entry is shown first; a click on the first row shows 2024-03-03
    EXPECT_EQ(f.Sheet().GetNamedCellText(QStringLiteral("M_Week")), QStringLiteral("星期一"));
    int dateCol = 0;
    while (dateCol < m->columnCount() && m->headerData(dateCol, Qt::Horizontal).toString() != QStringLiteral("日期")) ++dateCol;
    const QRect cell = list->visualRect(m->index(0, dateCol));
    ASSERT_TRUE(cell.isValid());
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, cell.center());
    QApplication::processEvents();
    EXPECT_EQ(f.Log001.recNo(), 1);
    EXPECT_EQ(f.Sheet().GetNamedCellText(QStringLiteral("M_Week")), QStringLiteral("星期日"));
    EXPECT_EQ(f.Sheet().GetNamedCellText(QStringLiteral("M_Weather")), QStringLiteral("晴"));
}

TEST_F(SGLogTest, UndatedEntryTakesTheServerDateAndNeedsItsWork) {
    TFrmSGLog& f = openLog();
    f.ServerDate = [] { return QDate(2030, 1, 2); };  // the server's, not the client's
    click(QStringLiteral("BtnInsert"));
    f.Sheet().SetNamedCell(QStringLiteral("M_Weather"), QStringLiteral("雨'"));
    boxes.shown.clear();
    click(QStringLiteral("BtnApply"));
    ASSERT_FALSE(boxes.shown.empty());
    EXPECT_TRUE(boxes.shown.front().text.contains(QStringLiteral("施工内容"))) << qPrintable(boxes.shown.front().text);
    EXPECT_EQ(server.count(QStringLiteral("select count(*) from Log001")), 2);
    f.Sheet().SetNamedCell(QStringLiteral("M_sMemo"), QStringLiteral("二层'顶板'浇筑"));
    click(QStringLiteral("BtnApply"));
    EXPECT_EQ(server.count(QStringLiteral("select count(*) from Log001 where JSDate='2030-01-02' and Weather='雨''' and ProjID='01001G'")),
              1);
}

}  // namespace
