// A measurement protocol: the measuring plan of a task. It knows its measures and which of
// their data points are still to be measured, and hands out one measure at a time into a
// channel assignment. Every operation runs under the Instrument lock held by the caller.
#pragma once

#include <wx/string.h>

#include <memory>
#include <vector>

#include "layout/acquisition_settings.h"
#include "layout/electrode.h"
#include "layout/protocol_items.h"

class ChannelAssignment;
class Protocol;
class Spread;
class SelectEntry;
class ActionList;

// What a protocol asks of its task and, through it, of the task's spread. The task implements
// it; the protocol never owns it. Electrodes stay opaque to the protocol.
class ProtocolTask {
 public:
  virtual ~ProtocolTask() = default;
  // The spread electrode a reference names, or null.
  virtual Electrode* FindSpreadItem(const SpreadElectrodeRef& ref) = 0;
  // The electrode may serve in the role (present, usable, not excluded or failed).
  virtual bool CanBeUsedAs(Electrode* electrode, int role) = 0;
  // Adds delta to the electrode's AB counter (ab) or MN counter.
  virtual void AddUsage(Electrode* electrode, bool ab, int delta) = 0;
  // Sets the AB and MN counters of every electrode of the spread to 0 (making and loading
  // the spread first when the task has none yet).
  virtual void ClearUsage() = 0;
  // Grid position text of a reference for the current station, or "(NOT IN SPREAD)" /
  // "(NO STATION)", as it enters a data-point key.
  virtual wxString FormatItemPosition(const SpreadElectrodeRef& ref) = 0;
  // Grid position of the current station; false when the task has no current station.
  virtual bool GetStationPosition(GridPoint* position) = 0;
  // Grid position of an electrode on the spread (its own position plus its cable's).
  virtual GridPoint GetElectrodeGridPosition(Electrode* electrode) = 0;
  virtual Protocol* GetProtocol() = 0;
  // Writes a data-point row per item of the protocol's key map and stores ids and states back.
  virtual void CreateDatapoints(Protocol* protocol) = 0;
  // Stores the marks of the items and then marks them in memory (MarkStatus); the caller
  // holds the lock. False, with the reason in failure, when the marks were not stored: the
  // items then stay as they were.
  virtual bool MarkDatapointsMeasured(const std::vector<DatapointItem*>& items, int status,
                                      int measureId, wxString& failure) = 0;
  virtual int GetArrayCode() = 0;
  // Prints the spread for the protocol dump.
  virtual void DumpSpread() = 0;
};

// Where a protocol tells the size of a run and how many of its data points are left: the
// measurement manager's progress counters, installed at start-up. Unset, nothing is told.
struct ProtocolProgressSink {
  int (*setTotal)(int total) = nullptr;
  int (*reportRemaining)(int remaining) = nullptr;
};
void SetProtocolProgressSink(const ProtocolProgressSink& sink);
ProtocolProgressSink GetProtocolProgressSink();

// The protocol's coordinate system; set to zero and otherwise unused.
struct CoordinateSystem {
  GridPoint origin;
};

class Protocol : public CoordinateSystem {
 public:
  Protocol();
  virtual ~Protocol();
  Protocol(const Protocol&) = delete;
  Protocol& operator=(const Protocol&) = delete;

  virtual int Load() { return 0; }
  // Empty: every data point; otherwise only data points whose mode is listed.
  void SetDataTypeFilter(const std::vector<int>& codes) { dataTypeFilter_ = codes; }
  const std::vector<int>& GetDataTypeFilter() const { return dataTypeFilter_; }
  virtual int ElectrodeTestDone(Spread*) { return 1; }
  virtual int Recount(ProtocolTask*) { return 0; }
  virtual void RequestRestart() {}
  virtual int UpdateForTask(ProtocolTask*) { return 0; }
  virtual int NextMeasure(ChannelAssignment* assignment);
  virtual int GetTotal() { return 0; }
  virtual int GetRemaining() { return 0; }
  virtual void Dump(ProtocolTask* task);

  void SetAcqSettings(const AcqSettings& settings) { acqSettings_ = settings; }
  const AcqSettings& GetAcqSettings() const { return acqSettings_; }

  // The user selections of the protocol file; null when it has none.
  ActionList* GetUserSelect() const { return userSelect_.get(); }
  // Puts the entry first in the user selections and keeps it; the entry. Without user
  // selections the entry is dropped and null comes back.
  SelectEntry* PrependUserSelectEntry(std::unique_ptr<SelectEntry> entry);

  int Arraycode = -1;

 protected:
  // Replaces the user selections (the list and the entries it points at).
  void SetUserSelect(std::unique_ptr<ActionList> list,
                     std::vector<std::unique_ptr<SelectEntry>> entries);

  std::vector<int> dataTypeFilter_;
  AcqSettings acqSettings_;

 private:
  std::unique_ptr<ActionList> userSelect_;
  std::vector<std::unique_ptr<SelectEntry>> userSelectEntries_;
};
