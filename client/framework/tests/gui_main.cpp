// The gui tests share one ClientApplication, created before the first test.
#include "veltrane/core/helpers/errors.h"

#include <gtest/gtest.h>

namespace {

// SetUp builds the application and TearDown deletes it, so its life spans the tests of a run.
class ApplicationEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        // Static storage keeps argc and argv valid after SetUp returns.
        static int argc = 1;
        static char name[] = "framework_gui_tests";
        static char* argv[] = {name, nullptr};
        app_ = new veltrane::core::ClientApplication(argc, argv);
    }
    void TearDown() override {
        delete app_;
        app_ = nullptr;
    }

private:
    veltrane::core::ClientApplication* app_ = nullptr;
};

// Registered during static initialization, before RUN_ALL_TESTS; gtest owns and deletes it.
[[maybe_unused]] ::testing::Environment* const g_env = ::testing::AddGlobalTestEnvironment(new ApplicationEnvironment);

}  // namespace
