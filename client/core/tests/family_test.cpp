/*
 * Points the family wrappers at a library path, calls them with the application and a module
 * object, and checks the FamilyCall each returns along with the message boxes it raised. The path
 * is shared by the whole process, so each test sets it before its calls and resets it as its last
 * step. RecordingMessageBoxes stands in for real boxes, which lets a test count them and read the
 * latest text.
 */
#include "veltrane/core/helpers/family.h"
#include "veltrane/core/helpers/msgbox.h"
#include "veltrane/core/helpers/msgbox_recorder.h"

#include <QApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace veltrane::core;

TEST(FamilyLibrary, AbsentLibraryIsANoOpExceptForTheChart) {
    RecordingMessageBoxes boxes;
    QTemporaryDir dir;
    SetFamilyLibraryPath(dir.filePath("libZentrova.so"));
    QObject module;
    EXPECT_EQ(FamilyGetObjectA(qApp, &module), FamilyCall::LibraryMissing);
    EXPECT_EQ(FamilyGetObject(qApp, &module), FamilyCall::LibraryMissing);
    EXPECT_EQ(FamilyGetTreeList(qApp, &module), FamilyCall::LibraryMissing);
    EXPECT_TRUE(boxes.shown.empty());
    // The three calls above left the box count at 0, so the single box counted next comes from
    // this call.
    EXPECT_EQ(FamilyShowChartTotal(qApp, nullptr), FamilyCall::LibraryMissing);
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.last().text, QString::fromUtf8("无法执行载入Dll功能!"));
    SetFamilyLibraryPath({});
}

TEST(FamilyLibrary, PresentLibraryIsCalledWithBothObjects) {
    RecordingMessageBoxes boxes;
    SetFamilyLibraryPath(CORE_TEST_FAMILY_LIB);
    QObject module;
    EXPECT_EQ(FamilyGetObjectA(qApp, &module), FamilyCall::Called);
    // The library leaves its marks as dynamic properties on module, which proves that the call
    // reached it with both pointers intact.
    EXPECT_EQ(module.property("familyCall").toString(), "GetObjectA");
    EXPECT_EQ(module.property("familyApp").value<QObject*>(), qApp);
    EXPECT_EQ(FamilyGetObject(qApp, &module), FamilyCall::Called);
    EXPECT_EQ(module.property("familyCall").toString(), "GetObject");
    // An export the library lacks: nothing shown.
    EXPECT_EQ(FamilyShowChartTotal(qApp, nullptr), FamilyCall::ExportMissing);
    EXPECT_TRUE(boxes.shown.empty());
    // An export that raises: the support message, and the caller goes on.
    EXPECT_EQ(FamilyGetTreeList(qApp, &module), FamilyCall::Failed);
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.last().text, ProgramErrorMessage());
    SetFamilyLibraryPath({});
}
