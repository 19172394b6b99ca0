// Measurement results: collecting a measure's values per channel and storing them with the
// multimeter readings (and, for a live measure, the marks of its data points) in one
// transaction, all or nothing, so a measure that is retried after a failed store leaves no rows
// of the failed attempt. Every outside value reaches SQL as a bound parameter, so an
// identification text with quotes is stored as it is.
#include "store/result.h"

#include <wx/wxsqlite3.h>

#include <cstdio>
#include <mutex>

#include "core/database.h"
#include "core/locks.h"
#include "layout/electrode.h"
#include "layout/protocol_items.h"
#include "store/data_mgr.h"
#include "store/datapoints.h"
#include "store/project.h"
#include "store/task.h"

namespace {

constexpr const char* kModule = "result";

const char* const kInsertExternalData =
    "INSERT INTO ExternalData (TaskID,InstrID,MeasureID,PhaseID,PhaseType,PhasePolarity,"
    "DatatypeID,DataValue,DataSDev,Status,N)  VALUES (?,?,?,?,?,?,?,?,?,?,?);";
// The mark of a data point measured in the measure.
constexpr int kMarkMeasured = 1;
// Status of an ExternalData row: 0 for a good reading, 1 otherwise.
constexpr int kReadingGood = 0;
constexpr int kReadingBad = 1;

std::mutex lastResultsMutex;
MeasureResults& LastResults() {
  static MeasureResults last;
  return last;
}

void InsertExternalData(Database& db, const PendingExternalValue& entry, int taskId) {
  const ExternalReading& r = *entry.Reading;
  wxSQLite3Statement st = db.PrepareStatement(kInsertExternalData);
  st.Bind(1, taskId);
  st.Bind(2, r.InstrID);
  st.Bind(3, entry.MeasureID);
  st.Bind(4, r.PhaseID);
  st.Bind(5, entry.PhaseType);
  st.Bind(6, entry.PhasePolarity);
  st.Bind(7, r.Kind);
  st.Bind(8, r.Mean);
  st.Bind(9, 0.0);  // a reading carries no deviation
  st.Bind(10, r.Ok ? kReadingGood : kReadingBad);
  st.Bind(11, r.SampleCount);
  st.ExecuteUpdate();
}

}  // namespace

bool ChannelResult::FindValue(int datatypeId, ValueRow& out, int seqNum) const {
  for (const ValueRow& row : Values) {
    if (row.DatatypeID == datatypeId && row.SeqNum == seqNum) {
      out = row;
      return true;
    }
  }
  return false;
}

ChannelResult* MeasureResults::Channel(int channel) {
  if (channel < 0 || static_cast<size_t>(channel) >= Channels.size()) return nullptr;
  return &Channels[static_cast<size_t>(channel)];
}

const ChannelResult* MeasureResults::Channel(int channel) const {
  if (channel < 0 || static_cast<size_t>(channel) >= Channels.size()) return nullptr;
  return &Channels[static_cast<size_t>(channel)];
}

void MeasureResults::EnsureChannel(int channel, int dpid) {
  if (channel < 0) return;
  if (Channels.size() < static_cast<size_t>(channel) + 1) Channels.resize(channel + 1);
  Channels[static_cast<size_t>(channel)].DPID = dpid;
}

void MeasureResults::SetChannelDatapoint(int channel, uintptr_t protocolData) {
  if (ChannelResult* entry = Channel(channel)) entry->ProtocolData = protocolData;
}

void MeasureResults::SetChannelElectrodes(int channel, const ResultAssignment* assignment,
                                          Task* task) {
  ChannelResult* entry = Channel(channel);
  if (assignment == nullptr || entry == nullptr) return;
  entry->Assignment = *assignment;
  if (assignment->pair == nullptr) return;
  LockedInstrument(__FILE__, __LINE__);
  Electrode* first = task ? assignment->pair->GetElectrode(task, true) : nullptr;
  Electrode* second = task ? assignment->pair->GetElectrode(task, false) : nullptr;
  entry->FirstElectrode = first ? first->GetName() : wxString();
  entry->SecondElectrode = second ? second->GetName() : wxString();
}

void MeasureResults::AddValue(int channel, const ValueRow& row) {
  if (ChannelResult* entry = Channel(channel)) entry->Values.push_back(row);
}

bool MeasureResults::GetValue(int channel, int datatypeId, ValueRow& out, int seqNum) const {
  const ChannelResult* entry = Channel(channel);
  return entry != nullptr && entry->FindValue(datatypeId, out, seqNum);
}

bool MeasureResults::HasElectrodes(int channel) const {
  const ChannelResult* entry = Channel(channel);
  return entry != nullptr && entry->Assignment.pair != nullptr;
}

wxString MeasureResults::GetFirstElectrodeName(int channel) const {
  const ChannelResult* entry = Channel(channel);
  return entry ? entry->FirstElectrode : wxString();
}

wxString MeasureResults::GetSecondElectrodeName(int channel) const {
  const ChannelResult* entry = Channel(channel);
  return entry ? entry->SecondElectrode : wxString();
}

void MeasureResults::Print() const {
  std::printf("Results  MID:%d\n", MeasureID);
  for (size_t channel = 0; channel < Channels.size(); ++channel) {
    const ChannelResult& entry = Channels[channel];
    if (entry.Values.empty()) continue;
    std::printf("DPID channel=%d %d:\n", static_cast<int>(channel), entry.DPID);
    for (const ValueRow& r : entry.Values) {
      std::printf("  ID=%d Ch=%d Seq=%d Type=%d Value=%g SDev=%g AD=%g Range=%d Status=%d N=%d\n",
                  r.ID, r.Channel, r.SeqNum, r.DatatypeID, r.DataValue, r.DataSDev, r.ADValue,
                  r.ADRange, r.Status, r.N);
    }
  }
  std::printf("==============\n");
}

bool MeasureResults::GetLast(MeasureResults& out) {
  std::lock_guard<std::mutex> lock(lastResultsMutex);
  out = LastResults();
  return true;
}

bool MeasureResults::SetLast() const {
  std::lock_guard<std::mutex> lock(lastResultsMutex);
  LastResults() = *this;
  return true;
}

bool StoreValueRows(ChannelResult& channel, Project& project, DataMgr* dataMgr, bool recalculation,
                    wxString* failure) {
  if (channel.Values.empty()) return true;
  if (dataMgr != nullptr) {
    for (const ValueRow& row : channel.Values) dataMgr->AddValue(row);
    dataMgr->PostDataChanged();
  }
  bool stored = true;
  for (ValueRow& row : channel.Values) {
    if (InsertValueRow(row, project, recalculation, failure) >= 0) continue;
    stored = false;
    // A caller that wants the reason stores all or nothing: after a full disk SQLite may
    // have rolled the transaction back already, and further rows would land outside it.
    if (failure != nullptr) break;
  }
  return stored;
}

bool StoreResults(MeasureResults& results, Project& project, int taskId, DataMgr* dataMgr,
                  bool recalculation, MeasuredMarks* marks) {
  wxString* failure = marks != nullptr ? &marks->failure : nullptr;
  try {
    Database* db = &project.GetDatabase();
    DbTransaction transaction(*db, kModule);
    for (const PendingExternalValuePtr& entry : results.Pending) {
      if (entry && entry->Reading) InsertExternalData(*db, *entry, taskId);
    }
    for (ChannelResult& channel : results.Channels) {
      // A row that failed (and was reported) takes the rest with it: a measure stored in
      // part would be retried under a new id, and its rows would stay behind unlinked.
      if (!StoreValueRows(channel, project, nullptr, recalculation, failure)) return false;
    }
    // A live measure's points are marked with their values or not at all.
    if (marks != nullptr) {
      WriteDatapointMarks(project, marks->datapointIds, kMarkMeasured, results.MeasureID);
    }
    transaction.Commit();
  } catch (const wxSQLite3Exception& e) {
    PrintDbException(e, kModule, __LINE__);
    if (failure != nullptr) *failure = DescribeDbFailure(e);
    return false;
  } catch (...) {
    PrintCaughtException(kModule, __LINE__);
    if (failure != nullptr) *failure = "results not stored";
    return false;
  }
  // Stored: the readings are done with, and the charts follow what the table holds.
  for (const PendingExternalValuePtr& entry : results.Pending) {
    if (entry) entry->Reading.reset();
  }
  results.Pending.clear();
  if (dataMgr != nullptr) {
    for (const ChannelResult& channel : results.Channels) {
      if (channel.Values.empty()) continue;
      for (const ValueRow& row : channel.Values) dataMgr->AddValue(row);
      dataMgr->PostDataChanged();
    }
  }
  return true;
}
