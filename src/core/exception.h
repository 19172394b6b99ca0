// Errors that end a measurement, that the operator must see or that a retry policy counts.
// Every exception announces itself on standard error when it is built and can be written
// once into the event log; the class of a subclass tells catchers what happened.
#pragma once

#include <wx/string.h>

// Event sources as the event log numbers them; the ones exceptions are raised with.
enum ExceptionSource {
  EXC_SOURCE_INSTRUMENT = 1,
  EXC_SOURCE_ERROR = 5,
  EXC_SOURCE_SWITCH = 8,
  EXC_SOURCE_RECEIVER = 9,
  EXC_SOURCE_TRANSMITTER = 10,
};

// Writes one event-log row (source, source id, text, data text). The program installs the
// event log's writer at start-up; while none is installed, logging an exception does nothing.
using ExceptionLogHook = void (*)(int source, const wxString& sourceId, const wxString& text,
                                  const wxString& data);
void SetExceptionLogHook(ExceptionLogHook hook);
ExceptionLogHook GetExceptionLogHook();

class Exception {
 public:
  Exception(int source, int param, int code, const wxString& text);

  int GetSource() const { return source_; }
  int GetParam() const { return param_; }
  int GetCode() const { return code_; }
  const wxString& GetText() const { return text_; }
  bool IsLogged() const { return logged_; }

  // Writes the exception into the event log the first time it is called; a catcher that
  // logs and rethrows therefore never produces a second row.
  void Log();

 protected:
  wxString text_;

 private:
  int source_;
  int param_;
  int code_;
  bool logged_ = false;
};

// A broken internal expectation: source 1, its text names where it was raised.
class SoftwareException : public Exception {
 public:
  SoftwareException(const char* file, int line, bool flag, const wxString& text);

  int GetLine() const { return line_; }
  const char* GetFile() const { return file_; }
  bool GetFlag() const { return flag_; }

 private:
  int line_;
  const char* file_;
  bool flag_;
};

// Subclasses without fields of their own: the thrower fills the base fields.
// A failed read of the sample stream; with its restart flag the measure may be tried again.
class AcqError : public Exception {
 public:
  AcqError(int source, const wxString& text, bool restart)
      : Exception(source, 0, 0, text), restart_(restart) {}
  bool GetRestart() const { return restart_; }

 private:
  bool restart_;
};
class NegativeResistivity : public Exception {
 public:
  using Exception::Exception;
};
class LowMonitoredCurrent : public Exception {
 public:
  using Exception::Exception;
};
class MaximumNumberOfRetries : public Exception {
 public:
  using Exception::Exception;
};
// Measured values or marks that the project database did not take (a full disk above all):
// the run ends, since every further measure would be lost the same way.
class StoreError : public Exception {
 public:
  using Exception::Exception;
};
class BadParameter : public Exception {
 public:
  using Exception::Exception;
};
class EmergencyStop : public Exception {
 public:
  using Exception::Exception;
};
class InternalSensorError : public Exception {
 public:
  using Exception::Exception;
};

// External units or relay switch not ready or missing. The switch id (2 electrode
// selectors, 3 borehole probe) is also the param; the counts are -1 or 0 where they do
// not apply.
class SwitchError : public Exception {
 public:
  SwitchError(int source, int code, const wxString& text, int switchId, int unitsFound,
              int unitsNeeded)
      : Exception(source, switchId, code, text),
        switchId_(switchId),
        unitsFound_(unitsFound),
        unitsNeeded_(unitsNeeded) {}

  int GetSwitchId() const { return switchId_; }
  int GetUnitsFound() const { return unitsFound_; }
  int GetUnitsNeeded() const { return unitsNeeded_; }

 private:
  int switchId_;
  int unitsFound_;
  int unitsNeeded_;
};

class ChannelException : public Exception {
 public:
  using Exception::Exception;
};
class TxChannelException : public ChannelException {
 public:
  using ChannelException::ChannelException;
};
class NoWorkingPoint : public TxChannelException {
 public:
  using TxChannelException::TxChannelException;
};
class HighPowerLoss : public TxChannelException {
 public:
  using TxChannelException::TxChannelException;
};
class NotStableTransmission : public TxChannelException {
 public:
  using TxChannelException::TxChannelException;
};
class NoContact : public TxChannelException {
 public:
  using TxChannelException::TxChannelException;
};

// The transmitter's supply and temperature faults carry measured values, 0 when unknown.
class PowerSourceLow : public TxChannelException {
 public:
  using TxChannelException::TxChannelException;
  double values[2] = {0, 0};
};
class Overheat : public TxChannelException {
 public:
  using TxChannelException::TxChannelException;
  double value = 0;
};
class PowerSourceLowCapacity : public TxChannelException {
 public:
  using TxChannelException::TxChannelException;
  double values[3] = {0, 0, 0};
};
