// The progress window and the overwrite prompt, headless (offscreen).
#include "veltrane/archive/windows.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

using namespace veltrane::archive;

namespace {

// The program's one QApplication (tests/support/gui_main.cpp makes it before the first case).
QApplication& app() { return *qobject_cast<QApplication*>(QCoreApplication::instance()); }

// Clicks a button of the next TDlg that opens.
void answerNextPrompt(const char* button, bool tick) {
    // A zero timer fires only once an event loop runs, so this must be armed before the call that
    // opens the prompt: exec() blocks the test until a click ends it.
    QTimer::singleShot(0, [button, tick] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (auto* dlg = qobject_cast<TDlg*>(w); dlg && dlg->isVisible()) {
                dlg->CheckBox1->setChecked(tick);
                // The button is looked up by object name, so the string passed in must match one
                // in the dialog. Returning without re-arming means each call answers one prompt.
                dlg->findChild<QPushButton*>(QString::fromLatin1(button))->click();
                return;
            }
        }
        // No prompt is visible yet, so the search is queued again with the same arguments and
        // repeats on each turn of the event loop until one shows up.
        answerNextPrompt(button, tick);
    });
}

TEST(TDlg, ClearsTheBoxOnShowAndReportsTheAnswer) {
    app();
    TDlg dlg;
    dlg.CheckBox1->setChecked(true);
    dlg.setText(QStringLiteral("文件x\n已经存在．是否要覆盖？"));
    answerNextPrompt("BtnNo", false);
    dlg.exec();
    EXPECT_EQ(dlg.answer(), OverwriteAnswer::No);
    EXPECT_FALSE(dlg.dontAskAgain());
    EXPECT_EQ(dlg.Label2->toolTip(), dlg.Label2->text());
}

TEST(Tmain, UnpacksWithThePromptAndFollowsTheProgress) {
    app();
    QTemporaryDir dir;
    const QString src = dir.filePath(QStringLiteral("src"));
    QDir().mkpath(src);
    for (auto n : {"a", "b"}) {
        QFile f(src + QLatin1Char('/') + QLatin1String(n));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("new");
    }
    Tmain packer;
    ASSERT_EQ(packer.engine().zipFolder(dir.filePath(QStringLiteral("x.zip")), src), 0);
    EXPECT_EQ(packer.Gauge2->value(), 100);

    const QString dst = dir.filePath(QStringLiteral("dst"));
    QDir().mkpath(dst);
    // The same names as in the archive but other contents, so both members collide and a skipped
    // overwrite would show as "old".
    for (auto n : {"a", "b"}) {
        QFile f(dst + QLatin1Char('/') + QLatin1String(n));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("old");
    }
    Tmain w;
    w.show();
    w.engine().askBeforeOverwrite = true;
    // One answer is armed for two collisions. The tick has to carry the yes over to the second
    // file, as nothing would click a second prompt.
    answerNextPrompt("BtnYes", true);  // yes, and do not ask again
    EXPECT_EQ(w.engine().extractAll(dir.filePath(QStringLiteral("x.zip")), dst), 0);
    EXPECT_TRUE(w.Label1->text().endsWith(QLatin1String("b")));
    for (auto n : {"a", "b"}) {
        QFile f(dst + QLatin1Char('/') + QLatin1String(n));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), QByteArray("new"));
    }
}

TEST(Tmain, CompactViewRunsThePreparedJobFromItsTimerAndCloses) {
    app();
    QTemporaryDir dir;
    QDir().mkpath(dir.filePath(QStringLiteral("src")));
    QFile f(dir.filePath(QStringLiteral("src/Config")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("cfg");
    // Closed by hand because f stays in scope while the job runs; until then the three bytes may
    // still sit in Qt's write buffer and the packed member would lack them.
    f.close();
    Tmain w;
    CompactJob job;
    job.pack = true;
    job.packFolder = true;
    job.archive = dir.filePath(QStringLiteral("c.zip"));
    job.folder = dir.filePath(QStringLiteral("src"));
    w.SetCompactView(QStringLiteral("正在打开工程..."), job);
    EXPECT_EQ(w.size(), QSize(403, 96));
    EXPECT_TRUE(w.Gauge1->isHidden());
    EXPECT_EQ(w.Label5->text(), QStringLiteral("正在打开工程..."));
    w.exec();  // the timer runs the job about a second after showing and closes the window
    // An idle window reports 0 as well (see the end of this test), so it is the archive's
    // existence that shows the job ran.
    EXPECT_EQ(w.operationResult(), 0);
    EXPECT_TRUE(QFile::exists(job.archive));

    Tmain idle;
    idle.Timer1Timer();  // nothing prepared: nothing runs, the window stays
    EXPECT_EQ(idle.operationResult(), 0);
}

}  // namespace
