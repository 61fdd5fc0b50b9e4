/*
 * Holds one shared run descriptor and a chain of handed-over copies: while a HandOverRunVars
 * lives, HandedRunVars returns the innermost copy, otherwise the shared one.
 */
#include "veltrane/core/session/runvars.h"

#include <memory>

namespace veltrane::core {

namespace {
std::unique_ptr<services::TRunVarStruct>& current() {
    static std::unique_ptr<services::TRunVarStruct> instance = std::make_unique<services::TRunVarStruct>();
    return instance;
}
HandOverRunVars*& innermost() {
    static HandOverRunVars* scope = nullptr;
    return scope;
}
}  // namespace

services::TRunVarStruct& RunVars() { return *current(); }

// Destroys the old object, so a reference kept from RunVars() must not be used afterwards.
void ResetRunVars() { current() = std::make_unique<services::TRunVarStruct>(); }

HandOverRunVars::HandOverRunVars(const services::TRunVarStruct& descriptor)
    : descriptor_(std::make_unique<services::TRunVarStruct>()), outer_(innermost()) {
    descriptor_->assign(descriptor);
    innermost() = this;
}

// Scopes have to end in reverse order of creation, or outer_ restores the wrong one.
HandOverRunVars::~HandOverRunVars() { innermost() = outer_; }

const services::TRunVarStruct& HandedRunVars() {
    if (HandOverRunVars* scope = innermost()) return *scope->descriptor_;
    return RunVars();
}

}  // namespace veltrane::core
