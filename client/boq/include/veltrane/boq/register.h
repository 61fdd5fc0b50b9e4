#pragma once
// The bills-of-quantities module: registers its windows (TFrmDRHYQDJJ, TFrmQDDE, TFrmGCLQD) with
// the window registry and its data module TDM_QDDE, which start-up creates. Called once by the
// program before start-up.

namespace veltrane::boq {

void RegisterBoqModule();
// The module's rows of the action list (also registered by RegisterBoqModule()); each registers once.
void RegisterBoqActions();

}  // namespace veltrane::boq
