// For the core's test programs that look at the whole action list (its shape, every action run,
// the menus and their rights): every module's rows registered before the first case, as the
// program registers them, without the modules' windows.
#include "../modules.h"
#include "veltrane/framework/client/running_client.h"

#include <gtest/gtest.h>

namespace {

class ProgramActions : public ::testing::Environment {
public:
    void SetUp() override {
        veltrane::framework::InstallRunningClient();
        veltrane::app::RegisterAllActions();
    }
};

[[maybe_unused]] ::testing::Environment* const registered = ::testing::AddGlobalTestEnvironment(new ProgramActions);

}  // namespace
