// The analyzer thread's loop and the analysis' operations against the running system. Lock
// order where several are taken: the sequencer mutex alone (never while holding another),
// then the Instrument lock before the PO lock; so every sequencer service is asked before
// either lock is taken.
#include "engine/analyzer.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <thread>
#include <utility>

#include "core/locks.h"
#include "core/thread_holder.h"
#include "core/ui_message_server.h"
#include "engine/instrument.h"
#include "engine/phase_objects.h"
#include "engine/sequencer.h"
#include "engine/transmitter_250w.h"
#include "frontend/receiver.h"
#include "layout/data_types.h"
#include "layout/value_format.h"
#include "store/data_mgr.h"
#include "store/log.h"
#include "store/project.h"
#include "store/task.h"
#include "txswitch/fluke.h"

namespace {

// The event source under which ReportSequenceError logs its out-of-sync event.
constexpr int kEventSourceReceiver = 9;
// Values below this magnitude count as zero.
constexpr double kZeroCurrent = 1.0 / (1 << 22);
// Collect mode's result codes.
constexpr int kCollectStarted = 1;
// WaitCollect turns these into its answers: an ended collect answers 0, a read error -3, a stop
// -4; the started and block codes mean still collecting, and 0 (no collect, or consumed or
// cancelled) answers -2.
constexpr int kCollectBlock = 2;
constexpr int kCollectEnded = 3;
constexpr int kCollectReadError = 4;
constexpr int kCollectStopped = 5;
// Digits of the currents and voltages in the error texts.
constexpr int kCurrentDigits = 3;
constexpr int kVoltageDigits = 4;

// Atomic because it is set from other threads and read by the analyzer thread through SavesRaw.
std::atomic<bool> rawSaveEnabled{false};

// Holds the one analyzer thread; the free functions at the end reach it only through this holder.
ThreadHolder<Analyzer> analyzerThread;

// The format function writes the unit into its second argument and returns the number; the two are
// joined with no space between them.
wxString Formatted(wxString (*format)(double, wxString&, int), double value, int digits) {
  wxString unit;
  const wxString number = format(value, unit, digits);
  return number + unit;
}

// Copies a connection's pair into the result entry and names its electrodes in the loaded
// task; the caller holds the Instrument lock and the PO lock.
void SetResultElectrodes(MeasureResults& results, int entry, const ChannelElectrodes& connection) {
  ResultAssignment assignment;
  assignment.id = connection.channelIndex;
  assignment.pair = connection.pair;
  Instrument* instrument = GetInstrument();
  // Without an instrument the pair is still copied and only the task is passed as null.
  results.SetChannelElectrodes(entry, &assignment, instrument ? instrument->GetTask() : nullptr);
}

}  // namespace

// A full disk gets a short message of its own; any other errno is printed with its strerror text.
void ReportFileWriteError(const char* path, int error) {
  if (error == ENOSPC) {
    std::fprintf(stderr, "**** Analyzer: disk full, file %s not written\n", path);
  } else {
    std::fprintf(stderr, "**** Analyzer: Failed to write file %s: %s\n", path,
                 std::strerror(error));
  }
}

void SetRawSaveEnabled(bool enabled) { rawSaveEnabled = enabled; }
bool IsRawSaveEnabled() { return rawSaveEnabled; }

// ---- RawFileWriter ----

RawFileWriter::~RawFileWriter() { Close(); }

// The byte count is cut down to whole words, e.g. a count of 4098 writes 4096. The counter is
// raised before the thread starts, so WaitWritten cannot miss a write that has not begun yet.
void RawFileWriter::StartWrite(const RawDataBlockPtr& block) {
  const size_t bytes = block->count - block->count % 4;
  counter_.Add(kWriteLimitMs);
  // writer_ is empty here: ProcessBlock calls WaitWritten after every StartWrite, and that either
  // joins and resets writer_ or moves it to late_. The lambda copies the shared pointer, so the
  // block stays alive while the write runs.
  writer_ = std::make_unique<std::thread>([this, block, bytes] {
    Write(block, bytes);
    counter_.Release();
  });
}

// Runs on the writer thread. The mutex keeps a late write and the next write from interleaving in
// the file. The file is opened at the first block; after a failed open each later block tries
// again, but the failure is printed only once.
void RawFileWriter::Write(const RawDataBlockPtr& block, size_t bytes) {
  std::lock_guard<std::mutex> hold(writeMutex_);
  if (file_ == nullptr) {
    file_ = std::fopen(path_.c_str(), "wb");
    if (file_ == nullptr) {
      if (!reported_)
        std::fprintf(stderr, "**** Analyzer: Failed to create file %s\n", path_.c_str());
      reported_ = true;
      return;
    }
  }
  // A short write is reported once per file, with the errno that fwrite left.
  if (std::fwrite(block->data, 1, bytes, file_) != bytes && !reported_) {
    ReportFileWriteError(path_.c_str(), errno);
    reported_ = true;
  }
}

// True when no write was started. WaitAll waits until every raised count is released, so a late
// write still counts against this wait.
bool RawFileWriter::WaitWritten() {
  if (!writer_) return true;
  if (!counter_.WaitAll()) {
    // The write hangs: its block stays out; the next write waits for it, and closing the
    // file joins it.
    std::fprintf(stderr, "**** Analyzer: raw block write of %s took longer than %u ms\n",
                 path_.c_str(), kWriteLimitMs);
    // Moving the thread out frees writer_ for the next StartWrite. The false answer makes
    // ProcessBlock keep the block instead of returning it to the acquisition.
    late_.push_back(std::move(writer_));
    return false;
  }
  writer_->join();
  writer_.reset();
  return true;
}

// Every writer thread is joined before the fclose, so no thread writes to a closed file. Clearing
// the path empties the name, so the next saved block asks the project for a new name; clearing
// reported_ lets the next file report its own failure.
void RawFileWriter::Close() {
  if (writer_) {
    writer_->join();
    writer_.reset();
  }
  for (auto& late : late_) late->join();
  late_.clear();
  // The last block reaches the disk at the close: a full disk may show only here.
  if (file_ != nullptr && std::fclose(file_) != 0 && !reported_) {
    ReportFileWriteError(path_.c_str(), errno);
  }
  file_ = nullptr;
  path_.clear();
  reported_ = false;
}

// ---- Analyzer ----

Analyzer::Analyzer(AnalyzerOptions options)
    : ZulThread("Analyzer", ANALYZER_IDLE), options_(std::move(options)) {
  // By default each block goes back to the acquisition's pool through ReturnRawBlock.
  if (!options_.returnBlock) options_.returnBlock = ReturnRawBlock;
}

Analyzer::~Analyzer() = default;

wxString Analyzer::StateName(int state) {
  switch (state) {
    case ANALYZER_IDLE:
      return "IDLE";
    case ANALYZER_ANALYZING:
      return "ANALYZING";
    case ANALYZER_COLLECT:
      return "COLLECT";
    default:
      return wxString();
  }
}

// Each pass takes at most one message; a raw-data message moves its block into kept, and the state
// then decides what happens to it. On the way out a kept block is returned, CancelCollect returns
// collected blocks and wakes any waiter, and Close joins the writer threads.
bool Analyzer::Run() {
  while (IsRunning() && !TestDestroy()) {
    RawDataBlockPtr kept;
    if (std::unique_ptr<Message> message = GetMessage(kMessageWaitMs))
      HandleMessage(*message, &kept);
    if (!IsRunning() || TestDestroy()) {
      if (kept) options_.returnBlock(std::move(kept));
      break;
    }
    if (!kept) continue;
    switch (GetSyncState()) {
      case ANALYZER_ANALYZING:
        // A false answer means a late raw write still uses the block, so it is not returned.
        if (ProcessBlock(kept)) options_.returnBlock(std::move(kept));
        break;
      case ANALYZER_COLLECT:
        CollectBlock(std::move(kept));
        break;
      default:
        options_.returnBlock(std::move(kept));
        break;
    }
  }
  CancelCollect();
  rawFile_.Close();
  return true;
}

// The state is read once on entry, so each case acts on the state the thread was in when the
// message came, not on a state the case itself sets.
void Analyzer::HandleMessage(Message& message, RawDataBlockPtr* kept) {
  const int state = GetSyncState();
  switch (message.type) {
    case MSG_RAW_DATA:
      *kept = static_cast<RawDataMessage&>(message).TakeBlock();
      break;
    case MSG_ACQ_STOPPED:
      if (state == ANALYZER_ANALYZING) rawFile_.Close();
      if (state == ANALYZER_COLLECT) SetCollectCode(kCollectStopped);
      break;
    case MSG_ACQ_ENDED:
      if (state == ANALYZER_ANALYZING) {
        // The state is read again after this call, because it is the state after the computation
        // that decides whether the measure ends as a failure.
        ComputeResults();
        rawFile_.Close();
        // A measure whose results were not stored ends as a failed analysis does.
        if (GetSyncState() == ANALYZER_ANALYZING) {
          ClearExternalValues();
          SetState(ANALYZER_IDLE);
        }
      }
      if (state == ANALYZER_COLLECT) SetCollectCode(kCollectEnded);
      break;
    case MSG_ANALYZE_START:
      // Starting an analysis or a collect switches the state whatever the current one is; the
      // message's arg is the measure id here and the wanted byte count for a collect.
      SetState(ANALYZER_ANALYZING);
      NewMeasure(message.arg);
      break;
    case MSG_COLLECT_START:
      SetState(ANALYZER_COLLECT);
      StartCollect(message.arg);
      break;
    case MSG_ANALYZE_END:
      EndMeasure();
      break;
    case MSG_ACQ_ERROR:
      // MeasureFail closes the raw file, drops the external values, asks the sequencer for a
      // restart and returns to IDLE.
      if (state == ANALYZER_ANALYZING) MeasureFail(kAnalyzeErrorDma);
      if (state == ANALYZER_COLLECT) SetCollectCode(kCollectReadError);
      break;
    // A meter reading becomes a pending external value, tagged with the current measure id and
    // with the phase kind and polarity the sequencer gives for the reading's own measure id.
    // Without a sequencer those two fields keep their defaults. It waits in external_ until
    // TakeExternalValues moves it or a failure or end clears it.
    case MSG_FLUKE_RESULT:
      if (std::shared_ptr<FlukeReading> reading =
              static_cast<FlukeMeasurementMessage&>(message).TakeReading()) {
        auto entry = std::make_shared<PendingExternalValue>();
        entry->Reading = std::make_shared<ExternalReading>(ExternalReadingOf(*reading));
        if (Sequencer* sequencer = GetSequencer()) {
          entry->PhaseType = sequencer->GetPhaseKind(reading->measureId);
          entry->PhasePolarity = sequencer->GetPhaseTxPolarity(reading->measureId);
        }
        entry->MeasureID = GetMeasureId();
        external_.push_back(std::move(entry));
      }
      break;
    default:
      break;  // 28 and the rest change nothing
  }
}

// Raw blocks are saved when the global switch or the Fullwaveform setting asks for it.
bool Analyzer::SavesRaw() { return IsRawSaveEnabled() || GetSettings().Fullwaveform; }

// The file name is chosen once per file, under the Instrument lock; a negative phase id is named
// as phase 0. Without a project the block is not written but is still parsed. The write starts
// before the parse so the two run at the same time.
bool Analyzer::ProcessBlock(const RawDataBlockPtr& block) {
  const bool saving = SavesRaw();
  if (saving) {
    if (!rawFile_.HasName()) {
      InstrumentLocker lock(__FILE__, __LINE__);
      Instrument* instrument = GetInstrument();
      Project* project = instrument ? instrument->GetProject() : nullptr;
      if (project != nullptr) {
        const int phase = GetPhaseId() < 0 ? 0 : GetPhaseId();
        rawFile_.SetName(project->GetRawFileName(GetTaskId(), GetMeasureId(), phase)
                             .GetFullPath()
                             .utf8_string());
      }
    }
    if (rawFile_.HasName()) rawFile_.StartWrite(block);
  }
  // The sequencer's waiters are woken for every block, also for one that fails to parse.
  WakeSequencer();
  const int result = ParseWords(block->Words(), block->WordCount());
  if (result != 0) MeasureFail(result);
  // Not saving, or saving without a name (writer_ empty), answers true, so the block goes back at
  // once.
  return !saving || rawFile_.WaitWritten();
}

// ---- Collect mode ----

void Analyzer::SetCollectCode(int code) {
  // Set under the mutex and notified, so a WaitCollect waiting on another thread sees the new
  // code.
  std::lock_guard<std::mutex> hold(collectMutex_);
  collectCode_ = code;
  collectCondition_.notify_all();
}

// Blocks left from an earlier collect go back to the acquisition before the counters restart at 0.
void Analyzer::StartCollect(int bytes) {
  std::lock_guard<std::mutex> hold(collectMutex_);
  while (RawDataBlockPtr block = collected_.PopFront()) options_.returnBlock(std::move(block));
  collectCode_ = kCollectStarted;
  wantedBytes_ = bytes;
  collectedBytes_ = 0;
  consumedBytes_ = 0;
}

// enough is true only for the block that first takes the count to wantedBytes_. With 10000 wanted
// and 4096-byte blocks, the third block (12288) posts the stop; a fourth block that comes before
// the stop takes effect finds before true and posts none.
void Analyzer::CollectBlock(RawDataBlockPtr block) {
  bool enough = false;
  {
    std::lock_guard<std::mutex> hold(collectMutex_);
    collectCode_ = kCollectBlock;
    const bool before = collectedBytes_ >= wantedBytes_;
    collectedBytes_ += static_cast<int>(block->count);
    collected_.Append(std::move(block));
    enough = !before && collectedBytes_ >= wantedBytes_;
    collectCondition_.notify_all();
  }
  // Outside the collect mutex: the acquisition's stop waits for the thread's state only.
  if (enough) AcqStopAndFlush();
}

// A timeoutMs of 0 waits with no limit. The deadline is fixed once, so a spurious wake-up does not
// stretch the wait. The byte test comes first, so a collect whose bytes were reached answers 0
// even after its code went back to 0.
int Analyzer::WaitCollect(int timeoutMs) {
  std::unique_lock<std::mutex> hold(collectMutex_);
  const auto answer = [this]() -> int {
    if (collectedBytes_ >= wantedBytes_ || collectCode_ == kCollectEnded) return 0;
    if (collectCode_ == 0) return -2;
    if (collectCode_ == kCollectReadError) return -3;
    if (collectCode_ == kCollectStopped) return -4;
    return 1;  // still collecting
  };
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (true) {
    const int result = answer();
    if (result <= 0) return result;
    if (timeoutMs == 0) {
      collectCondition_.wait(hold);
    } else if (collectCondition_.wait_until(hold, deadline) == std::cv_status::timeout) {
      // The answer is checked once more at the deadline, so a change that came just then still
      // counts; -1 means the collect was still going.
      const int last = answer();
      return last <= 0 ? last : -1;
    }
  }
}

// Words are handed to the visitor block by block. Once it answers false the remaining words are
// skipped, but every block is still popped, counted in consumedBytes_ and returned.
void Analyzer::ConsumeCollected(const std::function<bool(uint32_t)>& visitor) {
  std::lock_guard<std::mutex> hold(collectMutex_);
  bool more = true;
  while (RawDataBlockPtr block = collected_.PopFront()) {
    const uint32_t* words = block->Words();
    for (size_t i = 0; more && i < block->WordCount(); ++i) more = visitor(words[i]);
    consumedBytes_ += static_cast<int>(block->count);
    options_.returnBlock(std::move(block));
  }
  collectCondition_.notify_all();
  // With the code at 0, a later WaitCollect answers -2 unless the wanted bytes were reached.
  collectCode_ = 0;
}

// With both byte counts at 0, WaitCollect's first test holds, so a waiter woken here is answered
// 0.
void Analyzer::CancelCollect() {
  std::lock_guard<std::mutex> hold(collectMutex_);
  while (RawDataBlockPtr block = collected_.PopFront()) options_.returnBlock(std::move(block));
  collectCode_ = 0;
  wantedBytes_ = 0;
  collectedBytes_ = 0;
  consumedBytes_ = 0;
  collectCondition_.notify_all();
}

// The code and the byte count are read together under the mutex, so they always belong to the same
// moment.
CollectState Analyzer::GetCollectState() {
  std::lock_guard<std::mutex> hold(collectMutex_);
  return {collectCode_, collectedBytes_};
}

// ---- The analysis against the live instrument ----

bool Analyzer::WantsSignalRows() { return !external_.empty() || GetSettings().SaveDetails; }

// The argument is unused; without a sequencer Settings keep what they already held.
void Analyzer::LoadSettings(int) {
  if (Sequencer* sequencer = GetSequencer()) sequencer->CopyAcqSettings(Settings());
}

// Without a sequencer these lookups answer 0, -1 for the datapoint and range ids, not inverted and
// a factor of 0; only HasGeometry answers true.
int Analyzer::GetChannelCode(int ch) {
  Sequencer* sequencer = GetSequencer();
  return sequencer ? sequencer->ChannelHasRxData(ch) : 0;
}

int Analyzer::GetChannelDatapoint(int ch) {
  Sequencer* sequencer = GetSequencer();
  return sequencer ? sequencer->GetDatapointId(ch) : -1;
}

int Analyzer::GetChannelRangeId(int ch) {
  Sequencer* sequencer = GetSequencer();
  return sequencer ? sequencer->GetChannelRangeId(ch) : -1;
}

bool Analyzer::HasGeometry(int) {
  Sequencer* sequencer = GetSequencer();
  return sequencer ? sequencer->GetArrayCode() != 0 : true;
}

bool Analyzer::IsChannelInverted(int ch) {
  Sequencer* sequencer = GetSequencer();
  return sequencer != nullptr && sequencer->GetChannelFlag(ch) != 0;
}

double Analyzer::GetGeometricFactor(int ch) {
  Sequencer* sequencer = GetSequencer();
  return sequencer ? sequencer->GetGeometricFactor(ch) : 0;
}

// The task id is read under the Instrument lock, which is released before the base measure starts.
// The sequencer calls come after it, outside every lock.
void Analyzer::NewMeasure(int measureId) {
  {
    InstrumentLocker lock(__FILE__, __LINE__);
    Instrument* instrument = GetInstrument();
    Project* project = instrument ? instrument->GetProject() : nullptr;
    SetTaskId(project ? project->GetActiveTaskId() : -1);
  }
  PhaseAnalyzer::NewMeasure(measureId);
  ReportState(-1, kAnalyzeBegins, 0);
  if (Sequencer* sequencer = GetSequencer()) sequencer->ClearErrorText();
}

// A code of 0 is not a failure. The base records the failure first, and IDLE is set last, after
// the restart request carries the code to the sequencer.
void Analyzer::MeasureFail(int code) {
  if (code == 0) return;
  PhaseAnalyzer::MeasureFail(code);
  rawFile_.Close();
  ClearExternalValues();
  ReportState(GetPhaseId(), kAPhaseRequestRestart, code);
  SetState(ANALYZER_IDLE);
}

int Analyzer::FindPhaseId(int now, int markId) {
  Sequencer* sequencer = GetSequencer();
  return sequencer ? sequencer->FindPhaseId(now, markId) : -1;
}

bool Analyzer::GetPhaseRequest(int phaseId, PhaseRequest& out) {
  Sequencer* sequencer = GetSequencer();
  return sequencer != nullptr && sequencer->CopyPhaseRequest(phaseId, out);
}

bool Analyzer::GetPhaseRanges(int phaseId, std::list<PhaseRange>& out) {
  Sequencer* sequencer = GetSequencer();
  return sequencer != nullptr && sequencer->CopyPhaseRanges(phaseId, out);
}

// Only while raw data is saved. The path is built under the Instrument lock, and the file is
// written after that lock is released.
void Analyzer::WritePhaseFile() {
  if (!SavesRaw()) return;
  Sequencer* sequencer = GetSequencer();
  wxString path;
  {
    InstrumentLocker lock(__FILE__, __LINE__);
    Instrument* instrument = GetInstrument();
    Project* project = instrument ? instrument->GetProject() : nullptr;
    if (project == nullptr || sequencer == nullptr) return;
    path = project->GetRawTextFileName(GetTaskId(), GetMeasureId()).GetFullPath();
  }
  FILE* file = std::fopen(path.utf8_str(), "w");
  if (file == nullptr) {
    std::fprintf(stderr, "**** PhaseAnalyzer: Failed to create file %s\n",
                 static_cast<const char*>(path.utf8_str()));
    return;
  }
  sequencer->WritePhaseRequests(file);
  // A full disk shows only at the flush: the write and the close are both checked.
  const bool written = std::ferror(file) == 0;
  // errno is captured before fclose can change it. A failed write reports its own errno; a good
  // write with a failed close, such as a full disk at the flush, reports the close's errno.
  const int writeError = errno;
  const bool closed = std::fclose(file) == 0;
  if (!written || !closed) {
    ReportFileWriteError(static_cast<const char*>(path.utf8_str()), written ? errno : writeError);
  }
}

// Prints and logs the mismatch, then answers kAnalyzeErrorSequence for the caller to pass on as
// its failure code.
int Analyzer::ReportSequenceError(int ch, int newNumber, int expected) {
  std::fprintf(stderr, "**** Receiver data out of sync CH%d new=%d expect=%d\n", ch, newNumber,
               expected);
  LogEvent(
      kEventSourceReceiver, wxString(),
      wxString::Format("Receiver data out of sync Ch%d new=%d expect=%d", ch, newNumber, expected),
      wxString());
  return kAnalyzeErrorSequence;
}

int Analyzer::ReportBadChannel(int id) { return PhaseAnalyzer::ReportBadChannel(id); }

void Analyzer::ClearExternalValues() { external_.clear(); }

// splice moves every pending value without copying it and leaves external_ empty.
void Analyzer::TakeExternalValues(MeasureResults& results) {
  results.Pending.splice(results.Pending.end(), external_);
}

// A negative channel, or no receiver or channel, tracks nothing.
void Analyzer::TrackChannelPeak(int ch, int phaseId, int kind, int min, int max) {
  POLocker lock(__FILE__, __LINE__);
  PhaseObjects* objects = GetPhaseObjects();
  S2Receiver* receiver = objects ? objects->GetReceiver() : nullptr;
  Adc1256* channel =
      receiver && ch >= 0 ? receiver->GetChannel(static_cast<unsigned>(ch)) : nullptr;
  if (channel != nullptr) channel->TrackAgcPeak(phaseId, kind, min, max);
}

// Over range only makes the sequencer sync; both arguments are unused.
void Analyzer::ReportOverRange(int, int) {
  if (Sequencer* sequencer = GetSequencer()) sequencer->Sync();
}

const Range* Analyzer::GetChannelRange(int ch) {
  POLocker lock(__FILE__, __LINE__);
  PhaseObjects* objects = GetPhaseObjects();
  S2Receiver* receiver = objects ? objects->GetReceiver() : nullptr;
  Adc1256* channel =
      receiver && ch >= 0 ? receiver->GetChannel(static_cast<unsigned>(ch)) : nullptr;
  return channel ? channel->GetCurrentRange() : nullptr;
}

// The transmitter entry is made and named under both locks, Instrument before PO. With no
// transmitter nothing is added. A current below kZeroCurrent (2^-22, about 2.4e-7) counts as zero:
// the entry is kept but gets no rows.
void Analyzer::AddTransmitterValues(MeasureResults& results, int datapointId) {
  double current = 0;
  int rangeId = 0;
  S2Transmitter* transmitter = nullptr;
  {
    InstrumentLocker instrumentLock(__FILE__, __LINE__);
    POLocker lock(__FILE__, __LINE__);
    PhaseObjects* objects = GetPhaseObjects();
    transmitter = objects ? objects->GetTransmitter() : nullptr;
    if (transmitter == nullptr) return;  // no transmitter: no transmitter rows
    current = transmitter->GetCurrent();
    rangeId = transmitter->GetSelectedId();
    results.EnsureChannel(MeasureResults::kTransmitterChannel, datapointId);
    // The transmitter's own pair, A and B, names its entry as a channel's pair names its own.
    SetResultElectrodes(results, MeasureResults::kTransmitterChannel, transmitter->GetElectrodes());
  }
  if (std::fabs(current) < kZeroCurrent) return;
  for (int datatype : {kDatatypeCurrent, kDatatypeResistance, kDatatypeSp, kDatatypeTemperature}) {
    ValueRow row;
    row.TaskID = GetTaskId();
    row.MeasureID = GetMeasureId();
    row.DPID = datapointId;
    row.Channel = MeasureResults::kTransmitterChannel;
    row.DatatypeID = datatype;
    row.DataValue = current;
    row.ADRange = rangeId;
    row.N = 1;
    row.MCycles = 1;
    ChannelValue value;
    // The PO lock is taken again for each row and the transmitter looked up again, since it may
    // have gone while no lock was held. A datatype the transmitter gives no range info for adds no
    // row.
    POLocker lock(__FILE__, __LINE__);
    PhaseObjects* objects = GetPhaseObjects();
    transmitter = objects ? objects->GetTransmitter() : nullptr;
    if (transmitter == nullptr || !transmitter->GetRangeInfo(datatype, 0, &value)) continue;
    row.DataValue = value.value;
    row.ADValue = value.code;
    row.ADRange = value.range;
    row.Status = value.status;
    results.AddValue(MeasureResults::kTransmitterChannel, row);
  }
}

// The sequencer is asked first, before both locks. Channel ch fills result entry ch + 1, e.g.
// channel 0 fills entry 1, and its channel code is stored there as the datapoint.
void Analyzer::AddChannelInfo(MeasureResults& results, int ch) {
  const int code = GetChannelCode(ch);  // the sequencer first: it comes before both locks
  InstrumentLocker instrumentLock(__FILE__, __LINE__);
  POLocker lock(__FILE__, __LINE__);
  PhaseObjects* objects = GetPhaseObjects();
  S2Receiver* receiver = objects ? objects->GetReceiver() : nullptr;
  Adc1256* channel =
      receiver && ch >= 0 ? receiver->GetChannel(static_cast<unsigned>(ch)) : nullptr;
  if (channel == nullptr) return;
  SetResultElectrodes(results, ch + 1, channel->GetElectrodes());
  results.SetChannelDatapoint(ch + 1, static_cast<uintptr_t>(code));
}

// Only a negative rho is reported. flagged leaves out the header with the transmitter and current,
// but a channel with a pair still adds its line, with the mean of ch from each record of the
// result stack, converted through the current range. The text goes to the sequencer only after
// both locks are released.
void Analyzer::ReportNegativeResistivity(int ch, double rho, bool flagged, double current,
                                         double dV) {
  if (rho >= 0) return;
  wxString text;
  {
    InstrumentLocker instrumentLock(__FILE__, __LINE__);
    POLocker lock(__FILE__, __LINE__);
    PhaseObjects* objects = GetPhaseObjects();
    if (!flagged) {
      S2Transmitter* transmitter = objects ? objects->GetTransmitter() : nullptr;
      text << "NEGATIVE RESISTIVITY\n"
           << (transmitter ? transmitter->Describe() : wxString()) << " "
           << Formatted(FormatCurrent, current, kCurrentDigits) << "\n";
    }
    S2Receiver* receiver = objects ? objects->GetReceiver() : nullptr;
    Adc1256* channel =
        receiver && ch >= 0 ? receiver->GetChannel(static_cast<unsigned>(ch)) : nullptr;
    if (channel != nullptr && channel->GetElectrodes().pair != nullptr) {
      text << channel->Describe() << " dV=" << Formatted(FormatVoltage, dV, kVoltageDigits) << " (";
      if (const Range* range = channel->GetCurrentRange()) {
        for (const Signal* record : GetResStack().records) {
          const int mean = static_cast<int>(record->ChannelMean(ch));
          text << " " << Formatted(FormatVoltage, range->RawToValue(mean, false), kVoltageDigits);
        }
      }
      text << ")\n";
    }
  }
  if (Sequencer* sequencer = GetSequencer()) sequencer->AddErrorText(text);
}

// Nothing is reported when flagged; the channel argument is unused.
void Analyzer::ReportLowCurrent(int, bool flagged, double current, double limit) {
  if (flagged) return;
  wxString text;
  {
    InstrumentLocker instrumentLock(__FILE__, __LINE__);
    POLocker lock(__FILE__, __LINE__);
    PhaseObjects* objects = GetPhaseObjects();
    S2Transmitter* transmitter = objects ? objects->GetTransmitter() : nullptr;
    text << "TX LOW MONITORED CURRENT\n"
         << (transmitter ? transmitter->Describe() : wxString()) << " "
         << Formatted(FormatCurrent, current, kCurrentDigits) << "\n"
         << "Minimum Current Setting " << Formatted(FormatCurrent, limit, kCurrentDigits) << "\n";
  }
  if (Sequencer* sequencer = GetSequencer()) sequencer->AddErrorText(text);
}

bool Analyzer::StoreResults(MeasureResults& results) {
  // A measure whose stacks completed marks its data points in the transaction of its values,
  // so that a point is never left with values but unmarked, nor marked without them. The
  // sequencer is asked before the Instrument lock is taken.
  Sequencer* sequencer = GetSequencer();
  // A measure a stop cut short is incomplete: none of it is stored, so nothing of it could
  // stay unmarked.
  if (sequencer != nullptr && sequencer->IsMeasureStopped()) return true;
  MeasuredMarks marks;
  const bool complete = sequencer != nullptr && sequencer->IsMeasureComplete();
  // Only a complete measure marks points: each positive DPID that has values, once. Channels with
  // DPIDs 5, 5, 0 and 7, all with values, mark 5 and 7.
  if (complete) {
    for (const ChannelResult& channel : results.Channels) {
      if (channel.DPID <= 0 || channel.Values.empty()) continue;
      if (std::find(marks.datapointIds.begin(), marks.datapointIds.end(), channel.DPID) ==
          marks.datapointIds.end())
        marks.datapointIds.push_back(channel.DPID);
    }
  }
  bool stored = false;
  {
    InstrumentLocker lock(__FILE__, __LINE__);
    Instrument* instrument = GetInstrument();
    Project* project = instrument ? instrument->GetProject() : nullptr;
    if (project != nullptr) {
      stored = ::StoreResults(results, *project, GetTaskId(), &GetDataMgr(), false, &marks);
    } else {
      std::fprintf(stderr, "**** Analyzer: no project for the results of measure %d\n",
                   results.GetMeasureId());
      marks.failure = "no project";
    }
  }
  // A stored measure becomes the last one. A failure gives the sequencer its reason, or "results
  // not stored" when no reason came back.
  if (stored) {
    results.SetLast();
  } else if (sequencer != nullptr) {
    sequencer->SetStoreFailure(marks.failure.empty() ? wxString("results not stored")
                                                     : marks.failure);
  }
  return stored;
}

// Over range is reported before the peak is tracked.
void Analyzer::OnChannelPeak(int ch, int phaseId, int kind, int min, int max, bool overRange) {
  if (overRange) ReportOverRange(ch, phaseId);
  TrackChannelPeak(ch, phaseId, kind, min, max);
}

void Analyzer::ReportResultsStored(int measureId) {
  // IDLE is set before the UI is told, so a UI that reacts to the message finds the analyzer idle.
  SetState(ANALYZER_IDLE);
  PostToUI(new Message(MSG_RESULT_STORED, measureId));
}

void Analyzer::ReportState(int phaseId, int code, int error) {
  if (Sequencer* sequencer = GetSequencer()) sequencer->SetAnalyzerState(phaseId, code, error);
}

void Analyzer::WakeSequencer() {
  if (Sequencer* sequencer = GetSequencer()) sequencer->WakeWaiters();
}

void Analyzer::SetChannelLimitReached(int ch, int, int) {
  if (Sequencer* sequencer = GetSequencer()) sequencer->SetChannelDone(ch);
}

// ---- Functions ----

bool StartAnalyzer(int priority, AnalyzerOptions options) {
  // The factory holds options by reference, so it has to run before StartAnalyzer returns.
  return analyzerThread.Start(static_cast<unsigned>(priority), [&options] {
    return std::make_unique<Analyzer>(std::move(options));
  });
}

void StopAnalyzer() { analyzerThread.Stop(); }

int GetAnalyzerThreadTaskId() { return analyzerThread.TaskId(); }

void PostToAnalyzer(Message* message) { analyzerThread.Post(message); }

bool WaitAnalyzerState(int state, int timeoutMs) {
  return analyzerThread.WaitState(state, timeoutMs);
}

int AnalyzerWaitCollect(int timeoutMs) {
  std::shared_ptr<Analyzer> running = analyzerThread.Get();
  // With no thread the answer is -2, the same as for no collect.
  return running ? running->WaitCollect(timeoutMs) : -2;
}

void AnalyzerConsumeCollected(const std::function<bool(uint32_t)>& visitor) {
  if (std::shared_ptr<Analyzer> running = analyzerThread.Get()) running->ConsumeCollected(visitor);
}

void AnalyzerCancelCollect() {
  if (std::shared_ptr<Analyzer> running = analyzerThread.Get()) running->CancelCollect();
}

CollectState AnalyzerGetCollectState() {
  std::shared_ptr<Analyzer> running = analyzerThread.Get();
  // With no thread a default CollectState is answered.
  return running ? running->GetCollectState() : CollectState();
}
