#pragma once
// The windows of the software update and the data transfers, in the window registry by class name:
// "TFrmUpdateEx" (update control), "TFrmUpData" (project data transfer), "TFrmUpdateCell" (template
// upgrade control) and "TFrmRemCam" (remote check). TDM_Update registers them when it is created.

namespace veltrane::core {

void RegisterUpdateWindows();

}  // namespace veltrane::core
