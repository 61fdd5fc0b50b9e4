#pragma once
// The bills-of-quantities module: registers its windows (TFrmDRHYQDJJ, TFrmQDDE, TFrmGCLQD) with
// the window registry and its data module TDM_QDDE, which start-up creates. Called once by the
// program before start-up.

#include "veltrane/boq/subproj.h"
#include "veltrane/boq/valuation.h"
#include "veltrane/boq/variation.h"

#include <functional>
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
// The windows with the hooks `hooks` gives when each window is made (tests: their pick windows,
// files and server doubles).
void RegisterBoqModule(std::function<BoqWindowHooks()> hooks);

}  // namespace veltrane::boq
