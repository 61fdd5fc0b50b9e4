#pragma once
// The module registered for a test with the environment and the hooks the test holds: its windows
// are made over `env` and handed what `hooks` gives when each is made, while the returned token
// lives; after that, new windows get the client core's again (a fixture keeps the token as its
// member).
#include "veltrane/boq/register.h"

#include <functional>
#include <memory>

namespace veltrane::boq::test {

[[nodiscard]] inline std::shared_ptr<void> RegisterBoqModuleFor(const framework::AncestorEnvironment& env,
                                                                std::function<BoqWindowHooks()> hooks) {
    return BoqWindowsWithHooks(env, std::move(hooks));
}

}  // namespace veltrane::boq::test
