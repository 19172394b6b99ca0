// The dialogs' way to the measurement manager (see measuring_control.h).
#include "gui/framework/measuring_control.h"

#include "core/message.h"

namespace {

// Stands in while the application has installed nothing: no measurement can be running.
class IdleMeasuringControl : public MeasuringControl {
 public:
  bool IsMeasuring() override { return false; }
  void StopMeasuring() override {}
  void PostToMeasureMgr(Message* message) override { delete message; }
};

IdleMeasuringControl idleControl;
MeasuringControl* installed = nullptr;

}  // namespace

void InstallMeasuringControl(MeasuringControl* control) { installed = control; }
bool IsMeasuringControlInstalled() { return installed != nullptr; }

MeasuringControl& GetMeasuringControl() {
  return installed != nullptr ? *installed : static_cast<MeasuringControl&>(idleControl);
}
