#pragma once
// The materials module: registers its window classes ("TFrmMaterialInfo", "TFrmResInput", ...) in
// the window registry. Called once at start-up, beside the framework's pick windows.

namespace veltrane::materials {

void RegisterMaterialsWindows();
// The module's rows of the action list (also registered by RegisterMaterialsWindows()); each registers once.
void RegisterMaterialsActions();

}  // namespace veltrane::materials
