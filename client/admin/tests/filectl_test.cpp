// The document registers and the diary opened from their menu actions on the demo rows; the
// folder tree's filter, the date range with its whole end day, the audit tint, files into a row.
#include "flow_support.h"
#include "registers/filectl.h"
#include "veltrane/framework/sheetforms/bound_sheet_window.h"
#include "veltrane/core/mainwindow/operation.h"
#include "veltrane/core/mainwindow/operationbinding.h"
#include "veltrane/core/mainwindow/operationwindows.h"

#include <QMenu>
#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QHeaderView>
#include <QTest>
#include <QTreeView>
#include <QTemporaryDir>
#include "close_shown.h"

using namespace veltrane;
using namespace veltrane::admin;

namespace {

// Joins the gtest fixture with the admin one. AdminFixture is a base, so its directory and session
// exist before the constructor body writes the form files, and a window opened by a test finds
// them there.
struct RegisterTest : ::testing::Test, test::AdminFixture {
    RegisterTest() { test::WriteAdminForms(dir.path()); }
    // Runs the action; `look` sees the modal window's rules before it closes.
    template <typename Rules>
    QString runAction(const char* action, const std::function<void(Rules&)>& look = {}) {
        core::GlobalRunDescriptor run;
        core::SessionRecordAccess actionSession{session};
        core::QtOperationWindows windows;
        core::TDMC_Operation op(run, actionSession, windows);
        QString shown;
        // The hook checks and closes the shown window from inside execute(). It records the class
        // and title as one string, such as "TFrmSGLog 施工日志", then calls look and closes the
        // window. If the window is no AncestorWindow, look is silently skipped, so callers need
        // their own sign that it ran.
        core::SetModalShowHook([&](QWidget* w) {
            shown = w->property("windowClass").toString() + QLatin1Char(' ') + w->windowTitle();
            if (auto* a = qobject_cast<framework::AncestorWindow*>(w); a && look) look(a->FormAs<Rules>());
            veltrane::testsupport::CloseShown(w);
        });
        // EXPECT rather than ASSERT: gtest's fatal assertions need a void function, and the hook
        // below has to be cleared even after a failure.
        EXPECT_TRUE(op.execute(QString::fromLatin1(action))) << action;
        // The hook holds references to shown and look, which end with this call. Left in place, it
        // would reach dead locals at the next modal window.
        core::SetModalShowHook({});
        return shown;
    }
};

TEST_F(RegisterTest, EachRegisterAndTheDiaryOpenFromTheirActions) {
    // 资金计划总表 lists the fund plans of 01001G: the contracts' JH34-01 and the 164 of the fund plans' demo
    const struct {
        const char *action, *shown;
        int rows;
    } cases[] = {
        {"actFile", "TFrmFileCtl 签证索赔", 1},       {"actgcjd", "TFrmFileCtl 工程进度", 0},
        {"actjylr", "TFrmFileCtl 竣工结算", 0},       {"acttbyl", "TFrmFileCtl 投标情况", 0},
        {"actjhzb", "TFrmFileCtl 资金计划总表", 165}, {"actczbb", "TFrmFileCtl 产值报表", 0},
        {"actsgjh", "TFrmFileCtl 施工计划", 0},       {"actf2gczl", "TFrmadvFileCtl 工程资料", 2},
        {"act_jdgl", "TFrmadvFileCtl 进度管理", 0},   {"act_zlgl", "TFrmadvFileCtl 质量管理", 0},
        {"act_aqgl", "TFrmadvFileCtl 安全管理", 0},   {"act_jsgl", "TFrmadvFileCtl 技术管理", 0},
        {"actzlnr", "TFrmadvFileCtl 工程资料", 0},    {"actzlnr2", "TFrmadvFileCtl 其它资料", 0},
    };
    for (const auto& c : cases) {
        // -1 is no possible record count, so a case that expects 0 rows still fails when the look
        // callback never ran.
        int rows = -1;
        bool sheet = false;
        const QString shown = runAction<TFrmFileCtl>(c.action, [&](TFrmFileCtl& r) {
            rows = r.CdsMaster.recordCount();
            sheet = r.Sheet().NameColumn(QStringLiteral("N_filelistbtn")) > 0 && r.Sheet().NameColumn(QStringLiteral("N_IsAudi")) > 0;
        });
        EXPECT_EQ(shown, QString::fromUtf8(c.shown)) << c.action;
        EXPECT_EQ(rows, c.rows) << c.action;
        EXPECT_TRUE(sheet) << c.action;
    }
    // No look is passed, so just the class and the title are checked here. The template argument
    // must be spelled out, because Rules cannot be deduced from a default argument.
    EXPECT_EQ(runAction<framework::TFrmAncestor>("ActSGLog"), QStringLiteral("TFrmSGLog 施工日志"));
}

TEST_F(RegisterTest, TheFolderTreeShowsNamesAndCodesAndAClickListsTheFolder) {
    // A failed ASSERT inside the lambda leaves the lambda, not the test. This flag, set once the
    // tree is found, lets the last line notice that the checks were never reached.
    bool seen = false;
    runAction<TFrmFileCtl>("actf2gczl", [&](TFrmFileCtl& r) {
        auto* tree = r.Owner ? r.Owner->findChild<QTreeView*>(QStringLiteral("TreeFolders")) : nullptr;
        ASSERT_NE(tree, nullptr);
        seen = true;
        // The clicks below are aimed with visualRect, which needs a view that has been shown and
        // laid out.
        r.Owner->show();
        QApplication::processEvents();
        QAbstractItemModel* m = tree->model();
        QHeaderView* header = tree->header();
        QStringList titles;
        // Logical column numbers in the order seen on screen, hidden ones left out. shown[0] is
        // thus the first visible column, whatever its place in the model.
        std::vector<int> shown;
        for (int v = 0; v < header->count(); ++v) {
            const int logical = header->logicalIndex(v);
            if (header->isSectionHidden(logical)) continue;
            titles << m->headerData(logical, Qt::Horizontal).toString();
            shown.push_back(logical);
        }
        // Fatal, because shown[0] to shown[2] are indexed from here on and three titles guarantee
        // three entries.
        ASSERT_EQ(titles, (QStringList{"名称", "编号", "上级"}));
        const QModelIndex top = m->index(0, shown[0]);
        ASSERT_EQ(m->rowCount(), 1);
        // Children are asked of column 0, where Qt models by convention hang them, even if the
        // first visible column is another one.
        ASSERT_EQ(m->rowCount(m->index(0, 0)), 1);
        const QModelIndex child = m->index(0, shown[0], m->index(0, 0));
        EXPECT_EQ(top.data().toString(), QStringLiteral("综合资料"));
        EXPECT_EQ(top.siblingAtColumn(shown[1]).data().toString(), QStringLiteral("601"));
        EXPECT_EQ(child.data().toString(), QStringLiteral("施工日志"));
        EXPECT_EQ(child.siblingAtColumn(shown[1]).data().toString(), QStringLiteral("601001"));
        EXPECT_EQ(child.siblingAtColumn(shown[2]).data().toString(), QStringLiteral("601"));
        // the list starts in the first folder, which the tree shows chosen
        EXPECT_EQ(tree->currentIndex().row(), 0);
        // Row 0 alone would also fit the child, which is row 0 under its own parent. An invalid
        // parent proves that the top folder is the current one.
        EXPECT_EQ(tree->currentIndex().parent(), QModelIndex());
        EXPECT_EQ(r.CurrentFolder, QStringLiteral("601"));
        // The top folder's list takes in the document of its subfolder: 竣工图 appears under 601 as
        // well as under 601001.
        EXPECT_EQ(r.CdsMaster.recordCount(), 2);
        // a click on a folder lists its documents; a click on the folder shown lists it again
        const struct {
            QModelIndex at;
            QStringList names;
        } clicks[] = {{child, {QStringLiteral("竣工图")}},
                      {top, {QStringLiteral("开工报告"), QStringLiteral("竣工图")}},
                      {top, {QStringLiteral("开工报告"), QStringLiteral("竣工图")}},
                      {child, {QStringLiteral("竣工图")}}};
        for (const auto& c : clicks) {
            // Closing the data set first makes sure the names come from this click. Otherwise the
            // second click on the same folder would pass on rows left by the first.
            r.CdsMaster.close();
            QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualRect(c.at).center());
            QApplication::processEvents();
            QStringList names;
            if (r.CdsMaster.active())
                for (r.CdsMaster.first(); !r.CdsMaster.eof(); r.CdsMaster.next())
                    names << r.CdsMaster.fieldByName(QStringLiteral("sName")).asString();
            EXPECT_EQ(names, c.names) << c.at.data().toString().toStdString();
        }
    });
    EXPECT_TRUE(seen);
}

TEST_F(RegisterTest, FoldersDatesTintAndFiles) {
    QTemporaryDir store;
    // Captured by reference in pickFile below, so the path set later, just before the upload, is
    // the one the callback returns.
    QString picked;
    QStringList opened;
    runAction<TFrmFileCtl>("actf2gczl", [&](TFrmFileCtl& r) {
        EXPECT_EQ(r.Folders.recordCount(), 2) << "the catalogue's folders of class 678";
        r.FolderClick(QStringLiteral("601001"));
        ASSERT_EQ(r.CdsMaster.recordCount(), 1);
        EXPECT_EQ(r.CdsMaster.fieldByName(QStringLiteral("sName")).asString(), QStringLiteral("竣工图"));
        r.FolderClick(QString());
        EXPECT_EQ(r.CdsMaster.recordCount(), 2);
        // "日期从": the end day is taken whole
        r.Controls[QStringLiteral("chk3")].checked = true;
        r.Controls.setText(QStringLiteral("medtBegin"), QStringLiteral("2024-03-01"));
        r.Controls.setText(QStringLiteral("medtEnd"), QStringLiteral("2024-03-01"));
        r.btnQryExClick();
        EXPECT_EQ(r.CdsMaster.recordCount(), 1);
        // The date condition is switched off again so that the empty result of the next query can
        // come only from the name.
        r.Controls[QStringLiteral("chk3")].checked = false;
        // 开工 alone would match 开工报告. With the quote taken as plain text nothing matches, so 0 rows
        // shows that it neither broke the statement nor was dropped.
        r.Controls.setText(QStringLiteral("EdtBHName"), QStringLiteral("开工'"));
        r.btnQryExClick();
        EXPECT_EQ(r.CdsMaster.recordCount(), 0);
        // Both records must be back in the sheet before the tint is counted, as one tinted row out
        // of two is expected.
        r.Controls.setText(QStringLiteral("EdtBHName"), QString());
        r.btnQryExClick();
        // the audited record is tinted from column 4 on
        framework::SheetBinder& b = r.Sheet();
        int tinted = 0;
        // Records start one row below FieldRow. Column 5 serves as a sample from the tinted range,
        // and each comparison adds 0 or 1.
        for (int row = b.FieldRow + 1; row <= b.LastRecordRow; ++row)
            tinted += b.CellEx().model().style(5, row, b.ActiveSheet).backColor == TFrmFileCtl::kAuditedTint;
        EXPECT_EQ(tinted, 1);
        // a file into a row, and back
        r.Files.workDir = [&] { return store.path() + QStringLiteral("/~temp/"); };
        // The temporary folder plays the server: upload copies a file in under its own name, and
        // downloadResume copies the file of the same name back out to the path asked for.
        r.Files.upload = [&](const QString& p) { QFile::copy(p, store.filePath(QFileInfo(p).fileName())); };
        r.Files.downloadResume = [&](const QString& p) { QFile::copy(store.filePath(QFileInfo(p).fileName()), p); };
        r.Files.pickFile = [&] { return picked; };
        r.Files.saveTarget = [&](const QString&) { return store.filePath(QStringLiteral("out.pdf")); };
        r.Files.open = [&](const QString& p) { opened << p; };
        picked = store.filePath(QStringLiteral("图纸.pdf"));
        QFile f(picked);
        f.open(QIODevice::WriteOnly);
        f.write("pdf");
        // Closing flushes the bytes to disk before the upload copies the file.
        f.close();
        r.CdsMaster.locate(QStringLiteral("sName"), QStringLiteral("竣工图"));
        // The key names the stored file: 图纸.pdf is uploaded as the row's MachID plus ".pdf", while
        // the original name goes to the filename column checked at the end.
        const QString key = r.CdsMaster.fieldByName(QStringLiteral("MachID")).asString();
        r.mniN16upexClick();
        EXPECT_TRUE(QFile::exists(store.filePath(key + QStringLiteral(".pdf"))));
        // The row is found again by its key, so the download does not depend on where the upload
        // left the cursor.
        r.CdsMaster.locate(QStringLiteral("MachID"), key);
        r.mniN16downClick();
        EXPECT_EQ(opened, QStringList{store.filePath(QStringLiteral("out.pdf"))});
    });
    EXPECT_EQ(server.count(QStringLiteral("select count(*) from qz001 where filename='图纸.pdf' and fileext='.pdf'")), 1);
}

// The sheet's context menu ends with the file menu; "下载文件" from it downloads the current row's file.
TEST_F(RegisterTest, TheSheetMenuOffersTheFileMenu) {
    server.exec(QStringLiteral("update qz001 set filename=null where CostID='001'"));
    for (const char* action : {"actFile", "actf2gczl"}) {
        QStringList items;
        std::vector<bool> enabled;
        runAction<TFrmFileCtl>(action, [&](TFrmFileCtl& r) {
            auto* w = qobject_cast<framework::SheetFormWindow*>(r.Owner);
            ASSERT_NE(w, nullptr);
            QMenu* menu = w->SheetPart()->SheetMenu();
            const QList<QAction*> actions = menu->actions();
            // Looks at the last six entries only, so entries ahead of them may change freely. With
            // 10 actions these are indexes 4 to 9, and the menu must hold at least six.
            for (qsizetype i = actions.size() - 6; i < actions.size(); ++i) {
                items << actions[i]->text();
                enabled.push_back(actions[i]->isEnabled());
            }
            r.Files.saveTarget = [](const QString&) { return QStringLiteral("/nonexistent/x"); };
            // The fifth from the end is 下载文件. It is triggered in the first pass, so its message
            // must still be the last box after the second window has opened and closed.
            if (QString::fromLatin1(action) == QLatin1String("actFile")) actions[actions.size() - 5]->trigger();
        });
        EXPECT_EQ(items, (QStringList{"上传文件", "下载文件", "上传文本(word)", "删除文本", "上传完成请保存", "审核后不能覆盖"})) << action;
        // The last two entries are hints to the user rather than commands, hence disabled.
        EXPECT_EQ(enabled, (std::vector<bool>{true, true, true, true, false, false})) << action;
    }
    ASSERT_FALSE(boxes.shown.empty());
    EXPECT_EQ(boxes.shown.back().text, QStringLiteral("还未上传文件！"));
}

TEST_F(RegisterTest, ARowWithoutAFileRefusesTheDownload) {
    // The file name is cleared before the window opens, so the rows it loads already lack it. This
    // test calls the download method directly, without going through the menu.
    server.exec(QStringLiteral("update qz001 set filename=null where CostID='001'"));
    runAction<TFrmFileCtl>("actFile", [&](TFrmFileCtl& r) {
        r.Files.saveTarget = [](const QString&) { return QStringLiteral("/nonexistent/x"); };
        r.mniN16downClick();
    });
    // Fatal, since back() on an empty list is undefined.
    ASSERT_FALSE(boxes.shown.empty());
    EXPECT_EQ(boxes.shown.back().text, QStringLiteral("还未上传文件！"));
}

}  // namespace
