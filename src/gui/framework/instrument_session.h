// The pages' one way to the instrument: what they read of it and what they ask of it. Each verb
// takes whatever lock it needs inside and hands the page copies or results, never pointers
// into locked state, so a page needs to know no lock, no lock order and no global of the
// engine or the store. The application installs the engine's session at start-up; with none
// installed the idle session answers: nothing measures, there is no project, and every
// request does nothing. Tests install a fake one. GUI thread only.
#pragma once

#include <wx/string.h>

#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <optional>
#include <vector>

class AcqSettings;
struct ChannelValue;
struct NmeaInfo;
class XYDataset;

// Where the operator started a measurement: the task, station and settings a run measures are
// chosen by it.
enum class MeasuringStart {
  kMeasuringPages,  // the measure category's pages and F10: the project's active task
  kBoreholeLog,     // the borehole-log page: the loaded task
};

class InstrumentSession {
 public:
  virtual ~InstrumentSession() = default;

  // ---- Measuring: one way to start, pause (stop, then restart) and stop a run.

  virtual bool IsMeasuring() { return false; }
  // Builds the request of the task, station and session that the start measures, with the
  // acquisition settings stored for it, and hands it to the measurement manager. False when
  // nothing could be asked (no project open).
  virtual bool StartMeasuring(MeasuringStart /*from*/) { return false; }
  // The pause dialog's resume: the run that was stopped goes on with what it left.
  virtual void RestartMeasuring() {}
  virtual void StopMeasuring() {}
  // Why the run that just stopped was ended by an error the operator must be shown (data that
  // could not be stored), once; empty when there is none.
  virtual wxString TakeStopReason() { return wxString(); }

  // ---- The operator's dialogs

  // A page opens a dialog that waits on the operator without holding any lock: meanwhile the
  // instrument is marked as the operator's, so that a console command that would change what
  // the dialog was opened on refuses instead of waiting. Marks nest; see OperatorDialogScope.
  virtual void BeginOperatorDialog() {}
  virtual void EndOperatorDialog() {}

  // ---- The loaded task, its stations, positions and electrodes; readiness; the frame

  // ---- Projects, tasks and templates; the borehole log

  // ---- Acquisition settings; the instrument and result pages

  // Copies the acquisition settings the next measurement takes (the instrument's current
  // record) into `into`; false, leaving it alone, when there is no instrument.
  virtual bool ReadAcquisitionSettings(AcqSettings& /*into*/) { return false; }
  // Applies `change` to the current record and stores the record as the defaults and, with a
  // task loaded, as the task's settings, all under one hold. `change` runs while the record is
  // locked: it edits the record it is given and asks nothing of the session.
  virtual void StoreAcquisitionSettings(const std::function<void(AcqSettings&)>& /*change*/) {}
  // Whether the transmitter held now takes its load-variation margin and its allowed power
  // loss from the settings; neither without a transmitter.
  struct TransmitterSettingRows {
    bool margin = false;
    bool powerLoss = false;
  };
  virtual TransmitterSettingRows TransmitterOptionalSettingRows() { return {}; }

  // Copies the GPS receiver's latest fix into `into`; leaves it alone while there is no GPS.
  virtual void ReadGpsFix(NmeaInfo& /*into*/) {}
  // Whether the board serves DHCP on a standalone network, as the configuration says.
  virtual bool IsDhcpServer() { return false; }
  // Stores that setting and brings the DHCP service in line with it, when `on` differs from
  // what is stored; nothing otherwise.
  virtual void SetDhcpServer(bool /*on*/) {}
  // The status lines of the external-unit bus; empty without one.
  virtual wxString ExternalBusStatusText() { return wxString(); }
  // The open project's external power voltage, averaged over each 15-minute period of the
  // last five months that has measures, oldest first; nothing without a project. A read that
  // fails is reported where it fails and leaves the averages read before it.
  virtual std::optional<std::vector<double>> BatteryVoltageAverages() { return std::nullopt; }
  // The sounding-curve dataset the store keeps for the loaded task, for a chart to view; it
  // lives as long as the program. Null when there is none.
  virtual XYDataset* SoundingCurveDataset() { return nullptr; }
  // One stored value of a data point as the result table shows it.
  struct ResultValueRow {
    double focusX = 0.0;
    double focusZ = 0.0;
    wxString typeName;
    double value = 0.0;
    int datatype = 0;
    double sdev = 0.0;
    int cycles = 0;
  };
  // The newest `limit` stored values of the open project's active task, newest first, into
  // `into`. False, leaving `into` alone, without a project or when the values could not be
  // read (reported where it failed); a read that fails on the way keeps the rows before it.
  virtual bool ReadActiveTaskNewestValues(int /*limit*/, std::vector<ResultValueRow>& /*into*/) {
    return false;
  }
  // The values the transmitter (key 0) and the enabled receiver channels (keys 1 to 14) hold
  // now, copied into `into`; nothing without them.
  virtual void ReadHeldChannelValues(std::map<int, std::list<ChannelValue>>& /*into*/) {}

  // One A/D range's conversion: the channel index, the range's index in it, factor and offset.
  struct RangeConversion {
    int channel = 0;
    int rangeIndex = 0;
    double factor = 0.0;
    double offset = 0.0;
  };
  // What a calibration of the receiver from the loaded task gave.
  struct ReceiverCalibration {
    bool haveTask = false;  // a task was loaded
    wxString badList;       // one line per range whose fit was rejected
    wxString report;        // per range: the verdict and figures of the fit, the zero offset
    wxString pointLog;      // every point used, one line each
    // Every range's conversion before the run, for a refused report to restore.
    std::vector<RangeConversion> before;
  };
  // Recomputes the conversion of every A/D range of the receiver from the loaded task's
  // values; nothing is computed without a task or a receiver.
  virtual ReceiverCalibration CalibrateReceiverFromLoadedTask() { return {}; }
  // Switches every enabled channel that has a current range to the range `resetRangeId`;
  // `restore` then gives every listed range back its conversion, else each previously
  // current range goes back to its nominal conversion.
  virtual void ResetReceiverRanges(std::uint32_t /*resetRangeId*/,
                                   const std::vector<RangeConversion>* /*restore*/) {}
  // Stores the conversion of every range of the enabled channels; `printEach` names each
  // range on the console.
  virtual void StoreReceiverCalibrations(bool /*printEach*/) {}
  // The single-reference method: the current range of every enabled channel gets its offset
  // from the channel's first held SP reading (the shorted input) and its factor from the next
  // two (the reference of `referenceVolts` both ways round).
  virtual void CalibrateReceiverFromHeldValues(double /*referenceVolts*/) {}
  // The open project's directory, ending in its separator; empty without a project.
  virtual wxString OpenProjectDirectory() { return wxString(); }

  // A measured value of a data point at its focus (x along the line, z the depth).
  struct SectionValue {
    double x = 0.0;
    double z = 0.0;
    double value = 0.0;
  };
  enum class SectionRead {
    kNoTask,  // no project or no loaded task: nothing was read
    kFailed,  // the values could not be read (reported where it failed)
    kRead,    // read; a read that fails on the way keeps the values before it
  };
  // The loaded task's measured values of the data type, ordered by focus x, then z.
  virtual SectionRead ReadLoadedTaskSectionValues(int /*datatypeId*/,
                                                  std::vector<SectionValue>& /*into*/) {
    return SectionRead::kNoTask;
  }
};

// Marks the instrument as the operator's for as long as it lives, through the session
// installed when it was made: a page makes one before it opens a dialog that waits on the
// operator. The caller holds no lock.
class OperatorDialogScope {
 public:
  OperatorDialogScope();
  ~OperatorDialogScope();
  OperatorDialogScope(const OperatorDialogScope&) = delete;
  OperatorDialogScope& operator=(const OperatorDialogScope&) = delete;

 private:
  InstrumentSession& session_;
};

// The installed session stays the caller's; null uninstalls it.
void InstallInstrumentSession(InstrumentSession* session);
bool IsInstrumentSessionInstalled();
// The installed session, or the idle one that answers as said above.
InstrumentSession& GetSession();
