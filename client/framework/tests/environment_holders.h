#pragma once
// The check every module makes of its rules classes: each is made over the environment it is
// given and holds that environment's server and session, with nothing to fall back to.
#include "veltrane/framework/ancestors/ancestor.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace veltrane::framework::test {

// Makes one rules class over an environment.
using MakeForm = std::function<std::unique_ptr<TFrmAncestor>(const AncestorEnvironment&)>;

// T made over the environment, with `args` after it.
template <typename T, typename... Args>
MakeForm MadeOver(Args... args) {
    return [args...](const AncestorEnvironment& env) -> std::unique_ptr<TFrmAncestor> { return std::make_unique<T>(env, args...); };
}

// Each class, made over `env`, holds `server` and `session` (the ones `env` was given).
inline void ExpectEachHoldsTheEnvironment(const AncestorEnvironment& env, const ServerFacade& server, const core::TGVar& session,
                                          const std::vector<std::pair<const char*, MakeForm>>& classes) {
    for (const auto& [name, make] : classes) {
        SCOPED_TRACE(name);
        std::unique_ptr<TFrmAncestor> form;
        ASSERT_NO_THROW(form = make(env));
        EXPECT_EQ(&form->Ctx().Server(), &server);
        EXPECT_EQ(&form->Session(), &session);
    }
}

}  // namespace veltrane::framework::test
