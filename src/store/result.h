// The results of one measure: per channel its data point, electrode names and value rows,
// and the bench multimeter's readings of the measure. StoreResults writes all of it in one
// transaction; the global last results are replaced and read only as whole copies.
#pragma once

#include <wx/string.h>

#include <cstdint>
#include <list>
#include <memory>
#include <vector>

#include "store/value_rows.h"

class DataMgr;
class ElectrodePair;
class Project;
class Task;

// A reading of the bench multimeter as the results store it.
struct ExternalReading {
  wxString InstrID;     // the meter's identification text
  double Mean = 0.0;    // mean of the samples
  int Kind = 0;         // data type: 1 voltage, 6 current
  int PhaseID = 0;      // the id the request to the meter carried
  int SampleCount = 0;  // samples behind the mean
  bool Ok = false;
};

// A reading that arrived during a measure, not yet stored. Shared: the analyzer, the results
// it builds and copies of those all hold it, so no holder is left with a freed record.
struct PendingExternalValue {
  std::shared_ptr<ExternalReading> Reading;  // empty once stored
  int PhaseType = 0;
  int PhasePolarity = 0;
  int MeasureID = 0;
};
using PendingExternalValuePtr = std::shared_ptr<PendingExternalValue>;

// A channel's current assignment entry, as the receiver channel or the transmitter holds it.
struct ResultAssignment {
  int id = -1;
  const ElectrodePair* pair = nullptr;  // not owned; the protocol keeps its pairs
  uint8_t flags[2] = {0, 0};
};

class ChannelResult {
 public:
  // Copies the first row with both the data type and the sequence number into out.
  bool FindValue(int datatypeId, ValueRow& out, int seqNum) const;

  int DPID = 0;
  uintptr_t ProtocolData = 0;  // the sequencer's reference of the receiving pair; kept only
  wxString FirstElectrode;     // A or M; empty when not found
  wxString SecondElectrode;    // B or N
  ResultAssignment Assignment;
  std::vector<ValueRow> Values;
};

class MeasureResults {
 public:
  // Channel numbers: 0 the transmitter, 1-12 the measuring channels, 13-14 the monitors.
  static constexpr int kTransmitterChannel = 0;

  explicit MeasureResults(int measureId = -1) : MeasureID(measureId) {}

  int GetMeasureId() const { return MeasureID; }
  // Grows the channels up to and including channel, then sets its data point. The other
  // setters ignore a channel that was not made this way.
  void EnsureChannel(int channel, int dpid);
  void SetChannelDatapoint(int channel, uintptr_t protocolData);
  // Copies the assignment; when it has a pair, resolves the pair's electrode names in the
  // given task (the instrument's; null leaves the names empty). The caller holds the
  // Instrument lock.
  void SetChannelElectrodes(int channel, const ResultAssignment* assignment, Task* task);
  void AddValue(int channel, const ValueRow& row);

  bool GetValue(int channel, int datatypeId, ValueRow& out, int seqNum) const;
  bool HasElectrodes(int channel) const;
  wxString GetFirstElectrodeName(int channel) const;
  wxString GetSecondElectrodeName(int channel) const;

  void Print() const;
  void Dump() const {}

  // Copies of the global last results, each taken whole under the results mutex.
  static bool GetLast(MeasureResults& out);
  bool SetLast() const;

  int MeasureID;
  std::vector<ChannelResult> Channels;
  std::list<PendingExternalValuePtr> Pending;

 private:
  ChannelResult* Channel(int channel);
  const ChannelResult* Channel(int channel) const;
};

// The data points a live measure marks measured in the transaction of its values, and why
// the store failed when it did.
struct MeasuredMarks {
  std::vector<int> datapointIds;  // each marked Ready 1 and linked to the measure
  wxString failure;               // "disk full" or the database's message after a failure
};

// Stores the readings as ExternalData rows and every channel's value rows (DPV, or DPV_RECALC
// when recalculating) in one transaction; once committed, the readings leave Pending and the
// rows go to the data manager when given. Any failure, a single value row's among them, rolls
// the whole measure back and is printed: nothing of it is stored or handed on, and Pending
// keeps its readings. True when everything was stored. With marks, the data points are marked
// measured in the same transaction: a point is stored with its values and its mark, or not at
// all, and a failure gives its reason there.
bool StoreResults(MeasureResults& results, Project& project, int taskId, DataMgr* dataMgr,
                  bool recalculation, MeasuredMarks* marks = nullptr);
// The value rows of one channel: to the data manager, then into the table, inside the caller's
// transaction. A row whose insert fails is missing; the others are stored. False when one
// failed. With failure, the first failing row ends the channel and gives its reason.
bool StoreValueRows(ChannelResult& channel, Project& project, DataMgr* dataMgr, bool recalculation,
                    wxString* failure = nullptr);
