// The run descriptor: empty at start, renewed by ResetRunVars, copied by the windows it opens.

#include "veltrane/core/session/runvars.h"

#include <gtest/gtest.h>

using namespace veltrane::core;
using veltrane::services::TRunVarStruct;

namespace {

// Compares with a freshly built descriptor, so a test need not list the fields.
bool isEmpty(const TRunVarStruct& r) { return r.equals(TRunVarStruct()); }

// Nothing is reset here, so the test holds just while no earlier code in the process has changed
// the shared descriptor.
TEST(RunVars, StartsWithEmptyTextsSaveModeZeroAndStdCellFalse) {
    const TRunVarStruct& r = RunVars();
    EXPECT_TRUE(r.CaptionName.isEmpty());
    EXPECT_TRUE(r.TheType.isEmpty());
    EXPECT_EQ(r.SaveMode, 0);
    EXPECT_FALSE(r.StdCell);
    EXPECT_TRUE(isEmpty(r));
}

TEST(RunVars, ResetReplacesTheDescriptorByAnEmptyOne) {
    RunVars().CaptionName = "材料入库";
    RunVars().SaveMode = 2;
    RunVars().StdCell = true;
    ResetRunVars();
    EXPECT_TRUE(isEmpty(RunVars()));
}

// Each window takes its values by assign before the next reset. The first copy keeps doc001, and
// the second must not inherit it, since its action set the caption alone.
TEST(RunVars, TwoWindowsOpenedOneAfterTheOtherKeepTheirOwnCopies) {
    ResetRunVars();
    RunVars().CaptionName = "合同列表";
    RunVars().MasterTableName = "doc001";
    TRunVarStruct first;
    first.assign(RunVars());
    ResetRunVars();
    RunVars().CaptionName = "材料计划";  // an action that sets nothing but the caption
    TRunVarStruct second;
    second.assign(RunVars());
    EXPECT_EQ(first.CaptionName, "合同列表");
    EXPECT_EQ(first.MasterTableName, "doc001");
    EXPECT_EQ(second.CaptionName, "材料计划");
    EXPECT_TRUE(second.MasterTableName.isEmpty());
    EXPECT_TRUE(second.SqlVar.isEmpty());
    EXPECT_FALSE(second.StdCell);
}

}  // namespace
