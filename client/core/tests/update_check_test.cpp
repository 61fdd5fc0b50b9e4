/*
 * Tests how CheckNewVersion chooses between doing nothing, asking and updating, by comparing the
 * version in a local SQLite database with the one a server reports. The fixture points the program
 * at an empty temporary folder and puts lambdas in place of the server query and the update run. A
 * test sets server, calls the check and reads runs, the recorded boxes and the global
 * UpdateStarted, which add up over the calls of one test.
 */
#include "veltrane/buildinfo.h"
#include "veltrane/core/update/dm_update.h"
#include "veltrane/core/helpers/msgbox_recorder.h"
#include "veltrane/core/helpers/publicfun.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sqlite3.h>

using namespace veltrane::core;

namespace {

class UpdateCheckTest : public ::testing::Test {
protected:
    UpdateCheckTest() {
        SetAppPath(dir.path());
        // A global that outlives the fixture: a test that starts an update leaves it true for the
        // next one.
        UpdateStarted = false;
        update = std::make_unique<TDM_Update>();
        update->serverVersion = [this](QString& message) {
            message = QStringLiteral("V%1").arg(server);
            return server;
        };
        update->runner = [this](TDM_Update&) { ++runs; };
    }
    ~UpdateCheckTest() override { SetAppPath(QString()); }

    // The database has to be made first, since sqlite3_open would create an empty file without the
    // CurSoftInfo table and the statement would fail.
    void setLocal(int version) {
        TDM_Update::EnsureLocalDatabase();
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(TDM_Update::LocalDatabasePath().toUtf8().constData(), &db), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(db, QStringLiteral("update CurSoftInfo set softVer=%1").arg(version).toUtf8().constData(), nullptr, nullptr,
                               nullptr),
                  SQLITE_OK);
        sqlite3_close(db);
    }

    QTemporaryDir dir;
    std::unique_ptr<TDM_Update> update;
    RecordingMessageBoxes boxes;
    int server = 0;
    int runs = 0;
};

TEST_F(UpdateCheckTest, AFreshProgramFolderHasTheBuildsVersion) {
    EXPECT_FALSE(QFileInfo::exists(TDM_Update::LocalDatabasePath()));
    // No update ran here yet: the installed program is the build itself.
    EXPECT_EQ(update->GetLocalVersion(), veltrane::buildinfo::kBuildNumber);
    server = veltrane::buildinfo::kBuildNumber;
    // Asking for the local version was enough to create the database and the update folder.
    EXPECT_TRUE(QFileInfo::exists(TDM_Update::LocalDatabasePath()));
    EXPECT_TRUE(QFileInfo::exists(dir.filePath(QStringLiteral("update"))));
    EXPECT_FALSE(update->CheckNewVersion());  // equal versions: nothing happens
    EXPECT_TRUE(boxes.shown.empty());
    EXPECT_EQ(runs, 0);
    EXPECT_FALSE(UpdateStarted);
}

TEST_F(UpdateCheckTest, NewerLocalVersionIsLeftAlone) {
    setLocal(10);
    server = 9;
    EXPECT_TRUE(update->CheckNewVersion());
    EXPECT_TRUE(boxes.shown.empty());
    EXPECT_EQ(runs, 0);
}

TEST_F(UpdateCheckTest, AServerAheadBy14AsksAndBy15Updates) {
    setLocal(10);
    server = 24;
    boxes.answers = {IDNO};
    EXPECT_TRUE(update->CheckNewVersion());
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.last().title, QString::fromUtf8("询问"));
    EXPECT_TRUE(boxes.last().text.startsWith(QString::fromUtf8("升级服务器上发现了更新版本，V24")));
    EXPECT_EQ(runs, 0);
    EXPECT_FALSE(UpdateStarted);
    boxes.answers = {IDYES};
    update->CheckNewVersion();
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(UpdateStarted);
    // 25 - 10 = 15 reaches the limit, so the two boxes counted are the questions for 24.
    server = 25;
    update->CheckNewVersion();
    EXPECT_EQ(boxes.shown.size(), 2u);  // no question
    EXPECT_EQ(runs, 2);
}

}  // namespace
