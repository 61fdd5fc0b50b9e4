#include "veltrane/core/session/runvars.h"

#include <memory>

namespace veltrane::core {

namespace {
std::unique_ptr<services::TRunVarStruct>& current() {
    static std::unique_ptr<services::TRunVarStruct> instance = std::make_unique<services::TRunVarStruct>();
    return instance;
}
}  // namespace

services::TRunVarStruct& RunVars() { return *current(); }

void ResetRunVars() { current() = std::make_unique<services::TRunVarStruct>(); }

}  // namespace veltrane::core
