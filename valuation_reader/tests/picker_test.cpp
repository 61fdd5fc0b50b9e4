// The export through dlopen: the picker opens headless, a project is chosen in the file dialog,
// two sub-projects are ticked, the import runs and hyqdgc_2014 returns true.
#include "project_writer.h"
#include "veltrane/valuation/mainform.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QKeyEvent>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <sqlite3.h>

using namespace quillon_test;

namespace {

QWidget* topLevel(const char* name) {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String(name) && w->isVisible()) return w;
    return nullptr;
}

void whenVisible(const char* name, std::function<void(QWidget*)> act) {
    QTimer::singleShot(20, [name, act] {
        if (QWidget* w = topLevel(name)) act(w);
        else whenVisible(name, act);
    });
}

// A key pressed and released on the widget, as the keyboard sends it.
void pressKey(QWidget* to, int key) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(to, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
    QApplication::sendEvent(to, &release);
}

// The open dialog answered as a user does: the file's path typed into its name box, then Enter.
void answerOpenDialog(const QString& file) {
    whenVisible("OpenDlg", [file](QWidget* dlg) {
        auto* name = dlg->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        ASSERT_NE(name, nullptr);
        name->setFocus();
        name->setText(file);
        pressKey(name, Qt::Key_Return);
    });
}

TEST(Picker, OpenTickTwoSubProjectsExportAndTheExportReturnsTrue) {
    static int argc = 1;
    static char arg0[] = "valuation_gui_tests";
    static char* argv[] = {arg0, nullptr};
    QApplication app(argc, argv);
    QTemporaryDir dir;
    const QString archive = dir.filePath(QStringLiteral("工程.GCFX"));
    ASSERT_TRUE(writeProject(sampleProject(), dir.filePath("src"), archive));
    const QString target = dir.filePath(QStringLiteral("hydb.mdb"));

    void* lib = dlopen(VELTRANE_BIN_DIR "/libQuillon.so", RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(lib, nullptr) << dlerror();
    auto* fn = reinterpret_cast<unsigned char (*)(const char*, int)>(dlsym(lib, "hyqdgc_2014"));
    ASSERT_NE(fn, nullptr);

    // A message box would wait for a click: record and close it, so the test fails instead of hanging.
    QStringList boxes;
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) {
                boxes << box->text();
                box->reject();
            }
    });
    closer.start(50);
    whenVisible("TFrmMainForm", [&](QWidget* form) {
        answerOpenDialog(archive);
        form->findChild<QPushButton*>(QStringLiteral("Button2"))->click();
        auto* tree = form->findChild<QTreeWidget*>(QStringLiteral("GcTree"));
        int ticked = 0;
        for (QTreeWidgetItemIterator it(tree); *it; ++it)
            if ((*it)->text(0) == QStringLiteral("土建工程") || (*it)->text(0) == QStringLiteral("安装工程")) {
                (*it)->setCheckState(0, Qt::Checked);
                ++ticked;
            }
        EXPECT_EQ(ticked, 2);
        auto* import = form->findChild<QPushButton*>(QStringLiteral("Button1"));
        EXPECT_TRUE(import->isEnabled());
        import->click();
        if (form->isVisible()) static_cast<QDialog*>(form)->reject();  // fail rather than hang
    });
    const QByteArray path = target.toUtf8();  // an ASCII-only temporary path reads the same in GBK
    EXPECT_EQ(fn(path.constData(), 0), 1);
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join(QLatin1Char('\n')).toStdString();
    dlclose(lib);

    sqlite3* db = nullptr;
    sqlite3_open_v2(path.constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "select count(*) from jjb", -1, &st, nullptr);
    ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int(st, 0), 7);
    sqlite3_finalize(st);
    sqlite3_close(db);
    EXPECT_FALSE(QFileInfo::exists(QCoreApplication::applicationDirPath() + QStringLiteral("/hytemp")));
}

// The shipped library takes no file from the environment: a set variable still leaves the choice
// to the open dialog, and a cancelled dialog opens nothing.
TEST(Picker, TheOpenDialogIsShownWhateverTheEnvironmentSays) {
    static int argc = 1;
    static char arg0[] = "valuation_gui_tests";
    static char* argv[] = {arg0, nullptr};
    QApplication app(argc, argv);
    QTemporaryDir dir;
    const QString archive = dir.filePath(QStringLiteral("工程.GCFX"));
    ASSERT_TRUE(writeProject(sampleProject(), dir.filePath("src"), archive));
    qputenv("QUILLON_HEADLESS_OPEN_FILE", archive.toUtf8());
    veltrane::valuation::TFrmMainForm form;
    form.show();
    bool dialogShown = false;
    whenVisible("OpenDlg", [&](QWidget* dlg) {
        dialogShown = true;
        pressKey(dlg, Qt::Key_Escape);
    });
    form.Button2->click();
    qunsetenv("QUILLON_HEADLESS_OPEN_FILE");
    EXPECT_TRUE(dialogShown);
    EXPECT_EQ(form.Edit1->text(), QString());
    EXPECT_EQ(form.GcTree->topLevelItemCount(), 0);
    EXPECT_FALSE(form.Button1->isEnabled());
}

}  // namespace
