#pragma once
// The output value reports' window (TFrmRepProjSGCZ): tab 0 is a blank spacer; the actions select
// the tab of an open window.

class QWidget;

namespace veltrane::framework {
struct AncestorEnvironment;
}

namespace veltrane::costcontrol {

QWidget* NewOutputReportWindow(const framework::AncestorEnvironment& env, QWidget* parent);

}  // namespace veltrane::costcontrol
