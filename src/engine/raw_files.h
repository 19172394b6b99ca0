// The re-analysis of stored raw data: the files of a project's raw-data folders are collected
// into one group per measure (its raw files, one per acquisition run, and its phase-request
// file), and each group is replayed through an analysis whose outside world is those files
// and the stored task; the results go to the recalculation table. The replay never touches
// the live sequencer, receiver or charts.
#pragma once

#include <wx/string.h>

#include <memory>
#include <vector>

#include "engine/phase_analyzer.h"
#include "frontend/phase_request.h"
#include "store/raw_file_traverser.h"

class DataMgr;
class Project;
class Task;

struct RawFile {
  wxString fileName;
  int phaseId = 0;
};

class RawFileGroup {
 public:
  RawFileGroup(int taskId, int measureId) : taskId(taskId), measureId(measureId) {}

  // Appends the requests of the phase-request file; false when it cannot be opened.
  bool ReadPhaseFile(const wxString& path);
  // Raw files in ascending phase id, the order of their acquisition runs.
  void SortFiles();
  // The first stored id after now (from the start for now -1) whose low 8 bits are markId;
  // -1 when none. A repeated id keeps the current phase.
  int FindPhaseId(int now, int markId) const;
  bool GetPhaseRequest(int phaseId, PhaseRequest& out) const;
  // The ranges of the latest stored request up to phaseId that has any; null when none.
  const std::list<PhaseRange>* RangesAt(int phaseId) const;
  const PhaseRange* GetChannelRange(int phaseId, int ch) const;
  // Stored requests of a kind.
  int CountRequests(int kind) const;

  wxString phaseFileName;
  int taskId;
  int measureId;
  std::vector<RawFile> files;
  PhaseRequestList requests;
};

// What the project's traverser collects.
class RawFileGroups : public RawFileRecords {
 public:
  RawFileGroup* Find(int measureId);
  std::vector<std::unique_ptr<RawFileGroup>> groups;
};

// The analysis with every outside operation reduced to a default.
class FileAnalyzer : public PhaseAnalyzer {
 public:
  int GetChannelRangeId(int ch) override;
  double GetGeometricFactor(int ch) override;
  int ReportSequenceError(int ch, int newNumber, int expected) override;
  int ReportBadChannel(int id) override;
  const Range* GetChannelRange(int ch) override;
  double ScaleValue(int value) override;
};

// The replay of one group against its stored task.
class PostAnalyzer : public FileAnalyzer {
 public:
  PostAnalyzer(RawFileGroup& group, Project& project, DataMgr* dataMgr, Task* task);

  // Records a found file in the traverser's groups.
  static void HandleFile(RawFileTraverser& traverser, const wxString& path);

  bool WantsSignalRows() override { return false; }
  void LoadSettings(int measureId) override;
  int GetChannelCode(int) override { return 0; }
  int GetChannelDatapoint(int ch) override;
  int GetChannelRangeId(int ch) override;
  bool HasGeometry(int ch) override;
  bool IsChannelInverted(int ch) override;
  double GetGeometricFactor(int ch) override;
  void NewMeasure(int measureId) override;
  int FindPhaseId(int now, int markId) override;
  bool GetPhaseRequest(int phaseId, PhaseRequest& out) override;
  bool GetPhaseRanges(int phaseId, std::list<PhaseRange>& out) override;
  const Range* GetChannelRange(int ch) override;
  bool StoreResults(MeasureResults& results) override;

 private:
  RawFileGroup& group_;
  Project& project_;
  DataMgr* dataMgr_;
  bool hasGeometry_;
};

// Parses the file's whole words in order, going on after an error; the words parsed.
size_t ReplayRawFile(PhaseAnalyzer& analyzer, const wxString& path);
void ReanalyzeGroup(RawFileGroup& group, Project& project, DataMgr* dataMgr, Task* task);
// Rebuilds the recalculation table and replays every group in ascending measure id.
void RecalculateTask(RawFileGroups& groups, Project& project);

// The file handler and the recalculation, as the store's raw-data hooks take them.
RawDataHooks RawDataRecalculationHooks();
