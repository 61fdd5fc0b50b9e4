#pragma once
// The bills-of-quantities module: registers its windows (TFrmDRHYQDJJ, TFrmQDDE, TFrmGCLQD) with
// the window registry and its data module TDM_QDDE, which start-up creates. Called once by the
// program before start-up.

#include "veltrane/boq/subproj.h"
#include "veltrane/boq/valuation.h"
#include "veltrane/boq/variation.h"

#include <functional>
#include <memory>
#include <optional>

namespace veltrane::boq {

// What the module's windows are handed at creation in place of the client core's hooks; a kind
// left empty keeps the core's.
struct BoqWindowHooks {
    std::optional<ValuationHooks> valuation;  // the valuation and monthly import windows
    std::optional<SubProjHooks> items;        // the two item windows
    std::optional<VariationHooks> variation;  // the three variation windows
};

// The windows with the client core's hooks.
void RegisterBoqModule();
// The module registered, and its windows that take hooks made over `env` and handed what `hooks`
// gives when each is made, while the returned object lives (tests: their own environment, pick
// windows, files and server doubles; `env` must outlive the object and is read as each window is
// made); after that, the client core's again.
[[nodiscard]] std::shared_ptr<void> BoqWindowsWithHooks(const framework::AncestorEnvironment& env, std::function<BoqWindowHooks()> hooks);
// The module's rows of the action list (also registered by RegisterBoqModule()); each registers once.
void RegisterBoqActions();

}  // namespace veltrane::boq
