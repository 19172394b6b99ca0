// Collecting a project's raw files into groups per measure and replaying each group into
// the recalculation table. File names are read field by field with range checks, so a name
// with numbers too large for their field is an unknown file, never undefined behaviour.
#include "engine/raw_files.h"

#include <wx/filename.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "frontend/phase_kinds.h"
#include "store/acquisition_settings_rows.h"
#include "store/data_mgr.h"
#include "store/project.h"
#include "store/result.h"
#include "store/task.h"

namespace {

// A phase id's low 8 bits are what a mark carries, so ids are compared through this mask: id 257
// and id 1 both match mark id 1 (257 & 0xFF = 1).
constexpr int kMarkIdMask = 0xFF;
// Channel entries 0-11 carry a stored channel flag; bit 1 of a row's status: inverted.
constexpr int kStatusInverted = 2;
// Words read from a raw file at a time.
constexpr size_t kReadWords = 1024;

// Reads "<int>-<int>[-<int>]" from the start of text the way the C library's scanning with
// "%d-%d-%d" does: the count of numbers read (0 to max).
int ReadDashedNumbers(const char* text, int* values, int max) {
  // strtol also takes leading spaces and a sign, so "3--4" yields 3 and then -4; HandleFile
  // rejects such names by checking the signs of the numbers. "3-17" with max 3 yields a count of
  // 2.
  int count = 0;
  const char* at = text;
  while (count < max) {
    if (count > 0) {
      if (*at != '-') break;
      ++at;
    }
    char* end = nullptr;
    // strtol sets ERANGE on overflow but never clears it, so it is reset here; otherwise an
    // earlier failure would stop a valid number.
    errno = 0;
    const long value = std::strtol(at, &end, 10);
    // Where long is wider than int, a number can fit long but not int. Parsing stops at the number
    // before it, so "5-99999999999" gives a count of 1.
    if (end == at || errno == ERANGE || value < INT_MIN || value > INT_MAX) break;
    values[count++] = static_cast<int>(value);
    at = end;
  }
  return count;
}

}  // namespace

// ---- RawFileGroup ----

bool RawFileGroup::ReadPhaseFile(const wxString& path) {
  // The name is kept even when the file cannot be opened.
  phaseFileName = path;
  FILE* file = std::fopen(path.utf8_str(), "r");
  if (file == nullptr) return false;
  // HandleFile calls this again on an existing group when a second phase file for the same measure
  // turns up, so its requests follow the first file's.
  ReadPhaseRequests(requests, file);
  std::fclose(file);
  return true;
}

void RawFileGroup::SortFiles() {
  // A stable sort keeps raw files with equal phase ids in the order HandleFile found them.
  std::stable_sort(files.begin(), files.end(),
                   [](const RawFile& a, const RawFile& b) { return a.phaseId < b.phaseId; });
}

int RawFileGroup::FindPhaseId(int now, int markId) const {
  auto it = requests.begin();
  // When now is not among the stored ids, the search starts at the end and gives -1, rather than
  // searching from the start.
  if (now != -1) {
    auto at = std::find_if(requests.begin(), requests.end(),
                           [now](const PhaseRequest& r) { return r.id == now; });
    // Example with requests 1, 257, 2, now 1 and mark 1: the search starts after id 1, and 257 &
    // 0xFF = 1, so 257 is returned.
    it = at == requests.end() ? at : std::next(at);
  }
  for (; it != requests.end(); ++it) {
    // An id of -1 masks to 255, so without this test mark 255 would match it.
    if ((it->id & kMarkIdMask) != markId || it->id == -1) continue;
    // This only holds when the list stores the current id again after itself.
    if (it->id == now) {
      std::printf("**** Info: same mark id again (now=%d markid=%d)\n", now, markId);
    }
    return it->id;
  }
  return -1;
}

bool RawFileGroup::GetPhaseRequest(int phaseId, PhaseRequest& out) const {
  for (const PhaseRequest& request : requests) {
    if (request.id == phaseId) {
      out = request;
      return true;
    }
  }
  return false;
}

const std::list<PhaseRange>* RawFileGroup::RangesAt(int phaseId) const {
  const std::list<PhaseRange>* found = nullptr;
  for (const PhaseRequest& request : requests) {
    // The loop relies on the requests being in ascending id order. With requests 1 (has ranges), 2
    // (none) and 3 (has ranges), phaseId 2 gives the ranges of 1.
    if (request.id > phaseId) break;
    if (!request.ranges.empty()) found = &request.ranges;
  }
  // The pointer points into requests and stays valid only while that list is unchanged.
  return found;
}

const PhaseRange* RawFileGroup::GetChannelRange(int phaseId, int ch) const {
  const std::list<PhaseRange>* ranges = RangesAt(phaseId);
  if (ranges == nullptr) return nullptr;
  for (const PhaseRange& range : *ranges) {
    if (range.range.channel == ch) return &range;
  }
  return nullptr;
}

int RawFileGroup::CountRequests(int kind) const {
  return static_cast<int>(std::count_if(requests.begin(), requests.end(),
                                        [kind](const PhaseRequest& r) { return r.kind == kind; }));
}

RawFileGroup* RawFileGroups::Find(int measureId) {
  for (auto& group : groups) {
    // HandleFile creates one group per measure id, so the first match is the only one.
    if (group->measureId == measureId) return group.get();
  }
  return nullptr;
}

// ---- FileAnalyzer ----

int FileAnalyzer::GetChannelRangeId(int) { return 0; }
// Each of these returns a fixed value and does nothing else; PostAnalyzer replaces the range and
// factor lookups with the group's stored data.
double FileAnalyzer::GetGeometricFactor(int) { return 1.0; }
int FileAnalyzer::ReportSequenceError(int, int, int) { return kAnalyzeErrorSequence; }
int FileAnalyzer::ReportBadChannel(int) { return kAnalyzeErrorChannel; }
const Range* FileAnalyzer::GetChannelRange(int) { return nullptr; }
double FileAnalyzer::ScaleValue(int) { return 0; }

// ---- PostAnalyzer ----

PostAnalyzer::PostAnalyzer(RawFileGroup& group, Project& project, DataMgr* dataMgr, Task* task)
    : group_(group),
      project_(project),
      dataMgr_(dataMgr),
      hasGeometry_(task == nullptr || task->GetArrayCode() != 0) {}

void PostAnalyzer::HandleFile(RawFileTraverser& traverser, const wxString& path) {
  // The collection is created by the first file found. If the traverser holds records of another
  // type, the cast fails and every file is ignored.
  if (!traverser.Records()) traverser.Records() = std::make_unique<RawFileGroups>();
  auto* collected = dynamic_cast<RawFileGroups*>(traverser.Records().get());
  if (collected == nullptr) return;

  const wxFileName name(path);
  const std::string base = name.GetName().utf8_string();
  // For "3-17.txt" the numbers are task 3 and measure 17. For "3-17-2.raw" they are task 3,
  // measure 17 and phase id 2. Phase files need positive numbers, raw files accept zero.
  int numbers[3] = {0, 0, 0};
  if (name.GetExt() == "txt" && ReadDashedNumbers(base.c_str(), numbers, 2) == 2 &&
      numbers[0] > 0 && numbers[1] > 0) {
    // A group keeps the task id of whichever file created it; the task number in a later name is
    // not compared.
    if (RawFileGroup* group = collected->Find(numbers[1])) {
      group->ReadPhaseFile(path);
    } else {
      auto created = std::make_unique<RawFileGroup>(numbers[0], numbers[1]);
      created->ReadPhaseFile(path);
      collected->groups.push_back(std::move(created));
    }
    return;
  }
  if (name.GetExt() == "raw" && ReadDashedNumbers(base.c_str(), numbers, 3) == 3 &&
      numbers[0] >= 0 && numbers[1] >= 0) {
    RawFileGroup* group = collected->Find(numbers[1]);
    if (group == nullptr) {
      collected->groups.push_back(std::make_unique<RawFileGroup>(numbers[0], numbers[1]));
      group = collected->groups.back().get();
    }
    group->files.push_back({path, numbers[2]});
    return;
  }
  // This also catches a .raw name with only two numbers, a phase file with a zero, and any other
  // extension.
  std::printf("Unknown file: %s\n", base.c_str());
}

void PostAnalyzer::LoadSettings(int measureId) {
  // A measure with no session or settings is logged, and the replay goes on with whatever
  // Settings() holds.
  try {
    const int session = project_.GetSessionOfMeasure(measureId);
    LoadAcqSettingsFromProject(Settings(), &project_.GetDatabase(), group_.taskId, session);
  } catch (...) {
    std::fprintf(stderr, "**** PostAnalyzer: no settings for measure %d\n", measureId);
  }
}

int PostAnalyzer::GetChannelDatapoint(int ch) {
  const std::list<PhaseRange>* ranges = group_.RangesAt(GetPhaseId());
  if (ranges == nullptr) return -1;
  // For ch -1 the channels are tried in ascending order and the first positive datapoint id wins.
  // Ranges for channel 2 (datapoint 0) and channel 5 (datapoint 40) give 40.
  if (ch == -1) {
    for (int c = 0; c < kMaxFrameChannels; ++c) {
      for (const PhaseRange& range : *ranges) {
        if (range.range.channel == c && range.dataPointId > 0) return range.dataPointId;
      }
    }
    return -1;
  }
  for (const PhaseRange& range : *ranges) {
    // A named channel gets its id even when it is zero or negative.
    if (range.range.channel == ch) return range.dataPointId;
  }
  return -1;
}

int PostAnalyzer::GetChannelRangeId(int ch) {
  const Range* range = GetChannelRange(ch);
  return range ? static_cast<int>(range->rangeId) : -1;
}

bool PostAnalyzer::HasGeometry(int) { return hasGeometry_; }

bool PostAnalyzer::IsChannelInverted(int ch) {
  // GetChannelDatapoint is called before the dataset mutex is taken, and the stored values are
  // scanned only while it is held.
  if (dataMgr_ == nullptr || ch < 0 || ch >= kMeasuringChannels) return false;
  const RDatapointPtr datapoint = dataMgr_->FindDatapoint(GetChannelDatapoint(ch));
  if (!datapoint) return false;
  std::lock_guard<std::mutex> hold(dataMgr_->DatasetMutex());
  for (const ValueEntry& value : datapoint->values) {
    // Stored value entries number channels from 1, so ch 0 matches Channel 1.
    if (value.MeasureID == GetMeasureId() && value.Channel == ch + 1) {
      return (value.Status & kStatusInverted) != 0;
    }
  }
  return false;
}

double PostAnalyzer::GetGeometricFactor(int ch) {
  // Without a data manager or datapoint the factor is 0, not FileAnalyzer's 1.0.
  if (dataMgr_ == nullptr) return 0;
  const RDatapointPtr datapoint = dataMgr_->FindDatapoint(GetChannelDatapoint(ch));
  return datapoint ? datapoint->GetGeometricFactor() : 0;
}

void PostAnalyzer::NewMeasure(int measureId) {
  // The task id comes from the group's file names, not from a live task.
  SetTaskId(group_.taskId);
  PhaseAnalyzer::NewMeasure(measureId);
}

int PostAnalyzer::FindPhaseId(int now, int markId) { return group_.FindPhaseId(now, markId); }

bool PostAnalyzer::GetPhaseRequest(int phaseId, PhaseRequest& out) {
  return group_.GetPhaseRequest(phaseId, out);
}

bool PostAnalyzer::GetPhaseRanges(int phaseId, std::list<PhaseRange>& out) {
  const std::list<PhaseRange>* ranges = group_.RangesAt(phaseId);
  if (ranges == nullptr) return false;
  // The caller gets a copy, so later changes to the group's requests do not affect it.
  out = *ranges;
  return true;
}

const Range* PostAnalyzer::GetChannelRange(int ch) {
  const PhaseRange* range = group_.GetChannelRange(GetPhaseId(), ch);
  if (range == nullptr) {
    std::printf("No range info CH%d phaseid=%d\n------------------------\n", ch, GetPhaseId());
  }
  return range ? &range->range : nullptr;
}

bool PostAnalyzer::StoreResults(MeasureResults& results) {
  return ::StoreResults(results, project_, GetTaskId(), dataMgr_, true);
}

// ---- Replay ----

size_t ReplayRawFile(PhaseAnalyzer& analyzer, const wxString& path) {
  FILE* file = std::fopen(path.utf8_str(), "rb");
  if (file == nullptr) {
    std::fprintf(stderr, "**** Can not open raw file %s\n",
                 static_cast<const char*>(path.utf8_str()));
    return 0;
  }
  size_t parsed = 0;
  uint8_t bytes[kReadWords * 4];
  while (true) {
    const size_t read = std::fread(bytes, 1, sizeof bytes, file);
    // A file of 4098 bytes gives 1024 words from the first read and none from the 2 bytes of the
    // second.
    const size_t words = read / 4;  // a cut word at the end is not replayed
    for (size_t i = 0; i < words; ++i) {
      uint32_t word = 0;
      // memcpy reads the word without any alignment requirement, in the machine's byte order.
      std::memcpy(&word, bytes + 4 * i, 4);
      analyzer.ParseWords(&word, 1);  // an error is passed over: the next word goes on
    }
    parsed += words;
    // A short read, whether at end of file or on an error, ends the loop; a file of exactly 4096
    // bytes takes one more read, which returns 0.
    if (read < sizeof bytes) break;
  }
  // This runs once per file after its last word, even when the file is empty.
  analyzer.ClearFrame();
  std::fclose(file);
  return parsed;
}

void ReanalyzeGroup(RawFileGroup& group, Project& project, DataMgr* dataMgr, Task* task) {
  PostAnalyzer analyzer(group, project, dataMgr, task);
  // The files must be sorted before NewMeasure and the replay, so that the runs are parsed in
  // phase order.
  group.SortFiles();
  analyzer.NewMeasure(group.measureId);
  for (const RawFile& file : group.files) ReplayRawFile(analyzer, file.fileName);
  analyzer.ComputeResults();
}

void RecalculateTask(RawFileGroups& groups, Project& project) {
  // The table is rebuilt even when no group was collected.
  project.RebuildRecalcTable();
  std::stable_sort(groups.groups.begin(), groups.groups.end(),
                   [](const auto& a, const auto& b) { return a->measureId < b->measureId; });
  // Its own data manager: the charts' stays with the live task.
  DataMgr dataMgr;
  std::unique_ptr<Task> task;
  int analyzed = 0;
  for (auto& group : groups.groups) {
    // Groups are ordered by measure id, not by task. Measures 1, 2 and 3 with tasks 3, 4 and 3
    // therefore load a task three times.
    if (!task || task->ID != group->taskId) {
      task = std::make_unique<Task>(&project, group->taskId);
      dataMgr.LoadTask(project, *task, true);
    }
    ReanalyzeGroup(*group, project, &dataMgr, task.get());
    std::printf("RECALC measureID %d\t%d\n", group->measureId,
                group->CountRequests(kPhaseKindSPIP));
    ++analyzed;
  }
  std::printf("Total: %d\n", analyzed);
}

namespace {

void RecalculateCollected(RawFileTraverser& traverser, Project& project) {
  // With nothing collected, an empty collection is passed, so the run ends with "Total: 0".
  auto* groups = dynamic_cast<RawFileGroups*>(traverser.Records().get());
  RawFileGroups none;
  RecalculateTask(groups ? *groups : none, project);
}

}  // namespace

// The handler and the recalculation share the traverser's records: HandleFile fills them, and
// RecalculateCollected reads them.
RawDataHooks RawDataRecalculationHooks() {
  RawDataHooks hooks;
  hooks.handleFile = PostAnalyzer::HandleFile;
  hooks.recalculate = RecalculateCollected;
  return hooks;
}
