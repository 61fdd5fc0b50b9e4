#pragma once
// The output value reports' window (TFrmRepProjSGCZ): tab 0 is a blank spacer; the actions select
// the tab of an open window.

class QWidget;

namespace veltrane::costcontrol {

QWidget* NewOutputReportWindow(QWidget* parent);

}  // namespace veltrane::costcontrol
