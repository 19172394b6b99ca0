// What the dialogs ask of the measurement manager: whether a measurement runs, the request to
// stop it and the posting of a message (the restart) to its thread. The application installs
// the engine's functions at start-up; with none installed nothing measures, a stop does nothing
// and a posted message is deleted at once. GUI thread only.
#pragma once

#include <wx/string.h>

class Message;

class MeasuringControl {
 public:
  virtual ~MeasuringControl() = default;
  virtual bool IsMeasuring() = 0;
  virtual void StopMeasuring() = 0;
  // Takes ownership of the message.
  virtual void PostToMeasureMgr(Message* message) = 0;
  // Why the run that just stopped was ended by an error the operator must be shown (data that
  // could not be stored), once; empty when there is none.
  virtual wxString TakeStopReason() { return wxString(); }
};

// The installed control stays the caller's; null uninstalls it.
void InstallMeasuringControl(MeasuringControl* control);
bool IsMeasuringControlInstalled();
// The installed control, or the idle one that answers as said above.
MeasuringControl& GetMeasuringControl();
