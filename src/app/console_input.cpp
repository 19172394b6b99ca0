// The console command interface: line collection, the table of the 18 commands and their
// handlers, and the console thread. Handlers report errors on the error stream and leave
// everything as it was; no command stops the console.

#include "app/console_input.h"

#include <poll.h>
#include <unistd.h>
#include <wx/thread.h>
#include <wx/wxsqlite3.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <optional>

#include "core/c_locale.h"
#include "core/database.h"
#include "engine/instrument.h"
#include "engine/measure_mgr.h"
#include "engine/phase_objects.h"
#include "engine/readiness.h"
#include "engine/transmitter_250w.h"
#include "engine/unattended_mode.h"
#include "core/locks.h"
#include "core/thread_holder.h"
#include "core/ui_message_server.h"
#include "layout/acquisition_settings.h"
#include "layout/spread.h"
#include "layout/xmlprotocol.h"
#include "platform/device_provider.h"
#include "layout/data_types.h"
#include "store/value_rows.h"
#include "store/gps_info.h"
#include "store/log.h"
#include "engine/measure_request.h"
#include "store/project.h"
#include "store/task.h"
#include "txswitch/gps.h"

namespace {

// How long one turn waits for input before it looks at its running flag again; shorter while
// the engine's answer to a start is awaited, so that a script hears it soon.
constexpr int kInputPollMs = 500;
constexpr int kAnswerPollMs = 50;
// The turn's wait for messages while input is awaited, and once the input has ended.
constexpr unsigned kMessageWaitMs = 10;
constexpr unsigned kIdleTurnMs = 500;
// How many values A shows at most: the newest of the active task.
constexpr int kAllResultsLimit = 100;
// Significant digits of the value column of R and A.
constexpr int kResultDigits = 5;
// Roll-along selection of S without argument.
constexpr int kDefaultRollalongSelection = 2;
// Event sources and texts of the event log.
constexpr int kEventSourceConsole = 3;
constexpr int kTextQuit = 35;

// Lock holds and caught errors name this module with fixed line numbers (258, 382, ...), the
// ones the service diagnostics have always shown for each command.
constexpr const char* kModule = "console_input";
// Line reported when the console thread cannot be started.
constexpr int kStartFailureLine = 1034;
constexpr const char* kNoProjectText = "No active project! Press P to create a new project.\n";
constexpr const char* kNoTaskText = "Error: No task\n";
// The end of a run as the console reports it (message 19); also the end of an m that started
// no run.
constexpr const char* kRunEndText = "Measuring stopped!\n";
// The clock is set from a time with milliseconds.
constexpr int kMsPerSecond = 1000;
constexpr long kNsPerMs = 1000000;
constexpr const char* kNoGpsTimeText = "Failed to get UTC time from GPS!\n";
constexpr const char* kRule = "############################################\n";

ConsoleQuitHook gQuitHook = nullptr;

std::vector<wxString> Split(const wxString& text, const wxString& separators) {
  std::vector<wxString> pieces;
  wxString piece;
  for (wxUniChar c : text) {
    if (separators.Find(c) != wxNOT_FOUND) {
      if (!piece.empty()) pieces.push_back(piece);
      piece.clear();
    } else {
      piece += c;
    }
  }
  if (!piece.empty()) pieces.push_back(piece);
  return pieces;
}

// A decimal integer from the leading part of the text; 0 when there is none.
long LeadingInteger(const wxString& text) {
  return std::strtol(text.utf8_str().data(), nullptr, 10);
}

// The whole text as a decimal number.
bool ParseNumber(const wxString& text, double& value) {
  const wxScopedCharBuffer bytes = text.utf8_str();
  if (bytes.length() == 0) return false;
  char* end = nullptr;
  CLocaleScope classic;  // console numbers take a point whatever the operator's language
  value = std::strtod(bytes.data(), &end);
  return end != nullptr && *end == '\0';
}

wxString FromInputBytes(const std::string& bytes) {
  wxString text = wxString::FromUTF8(bytes.c_str());
  if (text.empty() && !bytes.empty()) text = wxString(bytes.c_str(), wxConvISO8859_1);
  return text;
}

}  // namespace

void ConsoleLineBuffer::Append(const char* data, size_t count, std::vector<Line>& lines) {
  for (size_t i = 0; i < count; ++i) {
    const char c = data[i];
    if (discarding_) {
      if (c == '\n') {
        discarding_ = false;
        lines.push_back({std::string(), true});
      }
      continue;
    }
    if (c == '\n') {
      lines.push_back({pending_, false});
      pending_.clear();
    } else if (pending_.size() + 1 >= kConsoleLineBufferBytes) {
      // No room left for this byte and the line feed: the line cannot be handled whole.
      pending_.clear();
      discarding_ = true;
    } else {
      pending_.push_back(c);
    }
  }
}

void ConsoleLineBuffer::Finish(std::vector<Line>& lines) {
  if (discarding_) {
    lines.push_back({std::string(), true});
  } else if (!pending_.empty()) {
    lines.push_back({pending_, false});
  }
  pending_.clear();
  discarding_ = false;
}

void SetConsoleQuitHook(ConsoleQuitHook hook) { gQuitHook = hook; }
ConsoleQuitHook GetConsoleQuitHook() { return gQuitHook; }

std::vector<wxString> SplitConsoleWords(const wxString& text) { return Split(text, " \t\r\n"); }
std::vector<wxString> SplitConsoleList(const wxString& text) { return Split(text, " \r\n,;"); }

wxString TrimConsoleBlanks(const wxString& text) {
  const wxString blanks = " \t\r\n";
  size_t first = 0;
  size_t end = text.length();
  while (first < end && blanks.Find(text[first]) != wxNOT_FOUND) ++first;
  while (end > first && blanks.Find(text[end - 1]) != wxNOT_FOUND) --end;
  return text.Mid(first, end - first);
}

const ConsoleInput::Command ConsoleInput::kCommands[] = {
    {'g', "Get", &ConsoleInput::CmdGet},
    {'s', "Set", &ConsoleInput::CmdSet},
    {'L', "List all Projects", &ConsoleInput::CmdListProjects},
    {'P', "Create a new project", &ConsoleInput::CmdCreateProject},
    {'O', "Open a project", &ConsoleInput::CmdOpenProject},
    {'T', "Create a new task", &ConsoleInput::CmdCreateTask},
    {'S', "Create a new station", &ConsoleInput::CmdCreateStation},
    {'W', "Write settings to xml file", &ConsoleInput::CmdWriteSettings},
    {'w', "Read settings from xml file", &ConsoleInput::CmdReadSettings},
    {'R', "Show recent measure results", &ConsoleInput::CmdRecentResults},
    {'A', "Show all results", &ConsoleInput::CmdAllResults},
    {'m', "Start/Stop (m)easuring process", &ConsoleInput::CmdMeasure},
    {'G', "Print GPS information", &ConsoleInput::CmdGps},
    {'I', "Set system time from GPS", &ConsoleInput::CmdSetTime},
    {'U', "Prepare transmitter for software update", &ConsoleInput::CmdTxUpdate},
    {'?', "Help = Show this message", &ConsoleInput::CmdHelp},
    {'H', "Help = Show this message", &ConsoleInput::CmdHelp},
    {'Q', "Quit", &ConsoleInput::CmdQuit},
};

namespace {

ThreadHolder<ConsoleInput> consoleThread;

}  // namespace

ConsoleInput::ConsoleInput(bool hasGui, int inputFd, FILE* out, FILE* err)
    : ZulThread("ConsoleInput", 0), hasGui_(hasGui), inputFd_(inputFd), out_(out), err_(err) {}

ConsoleInput::~ConsoleInput() = default;

void ConsoleInput::PrintBanner() {
  fputs(kRule, out_);
  fputs("##     Nodra Quorvane QV Console\n", out_);
  fputs("##\n", out_);
  fputs("##     Commands:\n", out_);
  for (const Command& command : kCommands) {
    fprintf(out_, "##     %c    %s\n", command.letter, command.help);
  }
  fputs("##\n", out_);
  fputs(kRule, out_);
}

void ConsoleInput::PrintPrompt() {
  fputs("\n>", out_);
  fflush(out_);
}

void ConsoleInput::OnMeasuringMessage(int type) {
  if (type == MSG_MEASURING_STARTED) {
    fputs("Measuring running!\n", out_);
  } else if (type == MSG_MEASURING_STOPPED) {
    fputs(kRunEndText, out_);
  }
  fflush(out_);
}

void ConsoleInput::TellRunAnswer() {
  if (!runAnswer_) return;
  wxString reason;
  switch (runAnswer_->Get(&reason)) {
    case MeasureAnswer::Outcome::kPending:
      return;
    case MeasureAnswer::Outcome::kStarted:
      break;  // message 18 tells it
    case MeasureAnswer::Outcome::kRefused:
      fprintf(err_, "%s\n", reason.utf8_str().data());
      fflush(err_);
      break;
    case MeasureAnswer::Outcome::kDropped:
      fputs(kRunEndText, out_);
      fflush(out_);
      break;
  }
  runAnswer_.reset();
}

bool ConsoleInput::Run() {
  PrintBanner();
  PrintPrompt();
  while (IsRunning() && !TestDestroy()) {
    // Once the input has ended the turn waits on the queue alone, so it neither spins nor
    // delays a quit message.
    if (std::unique_ptr<Message> message = GetMessage(inputEnded_ ? kIdleTurnMs : kMessageWaitMs))
      OnMeasuringMessage(message->type);
    TellRunAnswer();
    if (!IsRunning() || inputEnded_) continue;
    ReadAvailableInput(runAnswer_ ? kAnswerPollMs : kInputPollMs);
  }
  consoleProject_.reset();
  return true;
}

void ConsoleInput::Feed(const char* data, size_t count) {
  buffer_.Append(data, count, queued_);
  while (!queued_.empty() && !quitRequested_) {
    const ConsoleLineBuffer::Line line = queued_.front();
    queued_.erase(queued_.begin());
    if (line.overlong) {
      fprintf(err_, "*** Line too long (more than %zu characters): ignored\n",
              kConsoleLineBufferBytes - 1);
      fflush(err_);
    } else {
      HandleLine(line.text);
    }
    // After a quit the program is closing: no prompt, so nothing races the exit lines.
    if (!quitRequested_) PrintPrompt();
  }
}

void ConsoleInput::ReadAvailableInput(int waitMs) {
  if (inputEnded_) return;
  pollfd request{inputFd_, POLLIN, 0};
  const int ready = poll(&request, 1, waitMs);
  if (ready == 0 || (ready < 0 && errno == EINTR)) return;
  if (ready < 0 || (request.revents & POLLNVAL) != 0) {
    FeedEnd();
    return;
  }
  char bytes[kConsoleReadBytes];
  const ssize_t count = read(inputFd_, bytes, sizeof bytes);
  if (count > 0) {
    Feed(bytes, static_cast<size_t>(count));
  } else if (count == 0 || (errno != EINTR && errno != EAGAIN)) {
    FeedEnd();
  }
  fflush(out_);
}

void ConsoleInput::FeedEnd() {
  if (inputEnded_) return;
  buffer_.Finish(queued_);
  Feed(nullptr, 0);
  inputEnded_ = true;
}

void ConsoleInput::HandleLine(const std::string& line) {
  const char letter = line.empty() ? '\0' : line[0];
  // Like a C string, the argument text ends at the first NUL byte.
  const std::string rest = line.empty() ? std::string() : line.substr(1);
  const wxString args = FromInputBytes(std::string(rest.c_str()));
  for (const Command& command : kCommands) {
    if (command.letter == letter) {
      (this->*command.handler)(args);
      fflush(err_);
      return;
    }
  }
  fprintf(out_, "*** Unknown Command (%c)\n", letter);
  fputs("Type ? for a list of known commands.\n", out_);
}

bool ConsoleInput::RefusedWhileMeasuring() {
  LockedInstrument(kModule, __LINE__);
  if (!::IsMeasuring()) return false;
  fputs("**** Error: Measurement is running. Request cancelled!\n", err_);
  return true;
}

bool ConsoleInput::RefusedForOperatorDialog() {
  LockedInstrument(kModule, __LINE__);
  if (!IsOperatorDialogOpen()) return false;
  fputs("**** Error: The instrument is busy with an operator's dialog. Request cancelled!\n", err_);
  return true;
}

bool ConsoleInput::ReadAnswerLine(std::string& line) {
  while (queued_.empty()) {
    if (inputEnded_ || inputFd_ < 0 || !IsRunning()) return false;
    pollfd request{inputFd_, POLLIN, 0};
    const int ready = poll(&request, 1, kInputPollMs);
    if (ready == 0 || (ready < 0 && errno == EINTR)) continue;
    char bytes[kConsoleReadBytes];
    const ssize_t count =
        (ready > 0 && (request.revents & POLLNVAL) == 0) ? read(inputFd_, bytes, sizeof bytes) : 0;
    if (count > 0) {
      buffer_.Append(bytes, static_cast<size_t>(count), queued_);
    } else if (count == 0 || (errno != EINTR && errno != EAGAIN)) {
      buffer_.Finish(queued_);
      inputEnded_ = true;
    }
  }
  const ConsoleLineBuffer::Line next = queued_.front();
  queued_.erase(queued_.begin());
  line = next.overlong ? std::string() : next.text;
  return true;
}

Project* ConsoleInput::GetConsoleProject() {
  if (!consoleProject_) consoleProject_ = OpenStartupProject("Console", false);
  return consoleProject_.get();
}

void ConsoleInput::CmdGet(const wxString& args) {
  for (const wxString& word : SplitConsoleWords(args)) {
    if (word == "measure") {
      fprintf(out_, "measure\t%d\n", ::IsMeasuring() ? 1 : 0);
    } else if (word == "unattendedmode") {
      fprintf(out_, "unattendedmode\t%d\n", IsUnattendedMode() ? 1 : 0);
    }
  }
}

void ConsoleInput::CmdSet(const wxString& args) {
  const std::vector<wxString> words = SplitConsoleWords(args);
  for (size_t i = 0; i < words.size(); i += 2) {
    const wxString value = i + 1 < words.size() ? words[i + 1] : wxString();
    if (words[i] == "unattendedmode") SetUnattendedMode(LeadingInteger(value) != 0);
  }
}

void ConsoleInput::CmdListProjects(const wxString&) {
  fprintf(out_, " %-25s%s\n", "Project Name", "Modified");
  fputs("---------------------------------------------\n", out_);
  ProjectArray projects;
  ListProjects(projects, true);
  for (const std::unique_ptr<Project>& project : projects) {
    wxDateTime modified;
    wxString modifiedText;
    if (project->GetDatabaseTimes(modified) && modified.IsValid()) {
      modifiedText = modified.Format("%Y-%m-%d %H:%M:%S");
    }
    fprintf(out_, "%c%-25s%s\n", project->IsActive() ? '*' : ' ',
            project->GetName().utf8_str().data(), modifiedText.utf8_str().data());
  }
}

void ConsoleInput::CmdCreateProject(const wxString& args) {
  // The instrument's project is changed outside the Instrument lock (its opening takes the
  // lock itself): no run may be asked for or going now, and none may start until it is done.
  // The hold is made under the lock that every start is asked for under, once none is.
  std::optional<MeasureStartHold> changing;
  {
    InstrumentLocker lock(kModule, __LINE__);
    if (RefusedWhileMeasuring() || RefusedForOperatorDialog()) return;
    changing.emplace(kInstrumentChangingText);
  }
  // The name is the argument text as typed, blanks around it aside: a name of several words
  // is the operator's whole name, never its last word.
  const wxString name = TrimConsoleBlanks(args);
  // The task templates live in the project of that name: an operator's project must not
  // take it, in any case, or the templates would mix with survey tasks.
  std::unique_ptr<Project> project;
  if (name.IsSameAs(kTemplatesProjectName, false)) {
    fprintf(err_, "%s is reserved for the task templates\n", name.utf8_str().data());
  } else {
    project = CreateProject(name, "CONSOLE");
  }
  if (!project) {
    fputs("Failed to create new project!\n", err_);
    // The next T and S land in the project that was active before: say which one.
    ProjectArray projects;
    ListProjects(projects, true);
    for (const std::unique_ptr<Project>& listed : projects) {
      if (listed->IsActive()) {
        fprintf(err_, "%s stays the active project\n", listed->GetName().utf8_str().data());
      }
    }
    return;
  }
  project->SetActive();
  fputs("Create a new Project\n", out_);
  fprintf(out_, "Created project: %s\n", project->GetName().utf8_str().data());
  // The next command acts on the instrument's project: an activation that did not reach it
  // (the active-project file could not be written) is said, not left for T to find out.
  bool active = false;
  {
    InstrumentLocker lock(kModule, __LINE__);
    Instrument* instrument = GetInstrument();
    Project* open = instrument != nullptr ? instrument->GetProject() : nullptr;
    active = open != nullptr && open->GetDirectory() == project->GetDirectory();
  }
  if (!active) {
    fprintf(err_, "Failed to make %s the active project!\n", project->GetName().utf8_str().data());
  }
}

void ConsoleInput::CmdOpenProject(const wxString&) {}

void ConsoleInput::CmdCreateTask(const wxString& args) {
  const std::vector<wxString> items = SplitConsoleList(args);
  constexpr size_t kTaskItems = 9;
  // The check and the change under one hold: a run asked for meanwhile prepares only after it.
  InstrumentLocker lock(kModule, __LINE__);
  if (RefusedWhileMeasuring()) return;
  if (items.size() < kTaskItems) {
    fputs(" Too few arguments\n", err_);
    return;
  }
  if (RefusedForOperatorDialog()) return;
  Instrument* instrument = GetInstrument();
  Project* project = instrument != nullptr ? instrument->GetProject() : nullptr;
  if (project == nullptr) {
    fputs(kNoProjectText, err_);
    return;
  }
  static const char* const kNumberErrors[] = {
      "Error: Electrode spaceing x =%s\n", "Error: Electrode spaceing y =%s\n",
      "Error: Electrode spaceing z =%s\n", "Error: Base reference  x =%s\n",
      "Error: Base reference  y =%s\n",    "Error: Base reference  z =%s\n",
  };
  constexpr size_t kFirstNumberItem = 3;
  double numbers[6] = {};
  for (size_t i = 0; i < 6; ++i) {
    if (!ParseNumber(items[kFirstNumberItem + i], numbers[i])) {
      fprintf(err_, kNumberErrors[i], items[kFirstNumberItem + i].utf8_str().data());
      return;
    }
  }
  // Grid positions are metres divided by the spacing: a spacing of 0 or less (or one that is
  // no finite number) would make a task whose every data point fails.
  for (size_t i = 0; i < 3; ++i) {
    if (!(std::isfinite(numbers[i]) && numbers[i] > 0)) {
      const std::string text(items[kFirstNumberItem + i].utf8_str().data());
      fprintf(err_, "Error: Electrode spaceing %c =%s must be greater than 0\n", "xyz"[i],
              text.c_str());
      return;
    }
  }
  const WorldPoint spacing(numbers[0], numbers[1], numbers[2], false);
  const WorldPoint baseReference(numbers[3], numbers[4], numbers[5], false);
  const wxString& spreadFile = items[1];
  const wxString& protocolFile = items[2];

  Spread spread;
  spread.Load(spreadFile);
  // The reader reports a file it cannot read but still answers success, so the file's
  // presence is checked first: a task must not be made from a protocol that is not there.
  std::error_code error;
  const bool protocolThere =
      std::filesystem::is_regular_file(std::string(protocolFile.utf8_str().data()), error);
  XMLProtocol protocol{wxFileName(protocolFile)};
  if (!protocolThere || protocol.Load() < 0) {
    fputs("Can not initialize protocolfile\n", out_);
    return;
  }
  const int arrayCode = protocol.Arraycode;
  fprintf(out_, "Task ArrayCode %d\n", arrayCode);
  const int taskId = CreateNewTask(*project, items[0], spreadFile, protocolFile, true, spacing,
                                   arrayCode, baseReference);
  if (taskId < 0) {
    fputs("CreateNewTask() Failed!\n", err_);
  } else {
    fprintf(out_, "Created task (ID = %d)\n", taskId);
  }
}

void ConsoleInput::CmdCreateStation(const wxString& args) {
  const std::vector<wxString> items = SplitConsoleList(args);
  long selection = items.empty() ? kDefaultRollalongSelection : LeadingInteger(items[0]);
  InstrumentLocker lock(kModule, __LINE__);
  // A refusal prints only itself.
  if (RefusedWhileMeasuring() || RefusedForOperatorDialog()) return;
  fputs("Create a new Station\n", out_);
  Instrument* instrument = GetInstrument();
  Project* project = instrument != nullptr ? instrument->GetProject() : nullptr;
  if (project == nullptr) {
    fputs(kNoProjectText, err_);
    return;
  }
  const int taskId = project->GetActiveTaskId();
  if (taskId == -1) {
    fputs("Error: No task ID\n", out_);
    return;
  }
  Task* task = instrument->GetTask();
  if (task == nullptr) {
    fputs(kNoTaskText, out_);
    return;
  }
  Spread* spread = instrument->GetSpread();
  if (spread == nullptr) {
    fputs("Error: No spread\n", out_);
    return;
  }
  if (!spread->HasPositions()) selection = 0;

  GridPoint current(0, 0, 0, false);
  if (task->GetCurrentStationId(true) == -1) {
    if (selection != 0) selection = 1;
  } else {
    std::vector<std::unique_ptr<Station>> stations;
    task->LoadStations(stations);
    if (!stations.empty()) current = stations.back()->GetPosition();
  }
  if (selection >= spread->GetPositionCount()) selection = spread->GetPositionCount() - 1;
  if (selection < 0) selection = 0;
  const int spreadPosition = static_cast<int>(selection);
  const GridPoint offset =
      spreadPosition != 0 ? spread->GetPosition(spreadPosition) : GridPoint(0, 0, 0, false);
  fprintf(out_, "PositionNow=%s Rollalong=%s \n", PositionToText(current).utf8_str().data(),
          PositionToText(offset).utf8_str().data());

  GridPoint position = current;
  if (!current.remote) {
    position = offset.remote ? offset
                             : GridPoint(current.x + offset.x, current.y + offset.y,
                                         current.z + offset.z, false);
  }
  // The station and its data points are one transaction: a station whose data points could
  // not be stored (a full card) is not kept, and the command says it failed.
  int stationId = -1;
  bool moved = false;  // the task went to the new station, whether or not it is kept
  try {
    DbTransaction transaction(project->GetDatabase(), kModule);
    stationId = project->AddStation(taskId, spreadPosition, position);
    if (stationId >= 0) {
      moved = true;
      task->SetCurrentStation(stationId);
      if (task->DatapointsStored()) {
        transaction.Commit();
      } else {
        stationId = -1;
      }
    }
  } catch (const wxSQLite3Exception& e) {
    PrintDbException(e, kModule, __LINE__);
    stationId = -1;
  }
  if (stationId < 0) {
    // Back to the stored current station; the items of the refused one are dropped.
    if (moved) instrument->SetStation(-1);
    fputs("CreateNewStation() Failed!\n", err_);
    return;
  }
  // The station row carries no data-point count of its own; 0 stands in its column.
  fprintf(out_, "Created new station (ID = %d) dp=%d selection=%d pos=%s \n", stationId, 0,
          spreadPosition, PositionToText(position).utf8_str().data());
}

void ConsoleInput::CmdWriteSettings(const wxString& args) {
  const std::vector<wxString> items = SplitConsoleList(args);
  InstrumentLocker lock(kModule, __LINE__);
  if (RefusedWhileMeasuring() || RefusedForOperatorDialog()) return;
  Instrument* instrument = GetInstrument();
  AcqSettings* settings = instrument != nullptr ? instrument->GetAcqSettings() : nullptr;
  if (settings == nullptr || items.empty()) return;
  const int format = items.size() > 1 ? static_cast<int>(LeadingInteger(items[1])) : 0;
  fprintf(out_, "Write settings to file: %s %d\n", items[0].utf8_str().data(), format);
  settings->WriteXml(std::string(items[0].utf8_str().data()), format);
}

void ConsoleInput::CmdReadSettings(const wxString& args) {
  const std::vector<wxString> items = SplitConsoleList(args);
  InstrumentLocker lock(kModule, __LINE__);
  if (RefusedWhileMeasuring() || RefusedForOperatorDialog()) return;
  Instrument* instrument = GetInstrument();
  AcqSettings* settings = instrument != nullptr ? instrument->GetAcqSettings() : nullptr;
  if (settings == nullptr || items.empty()) return;
  const int format = items.size() > 1 ? static_cast<int>(LeadingInteger(items[1])) : 0;
  fprintf(out_, "Read settings to file: %s %d\n", items[0].utf8_str().data(), format);
  // A refused file (the reason is printed) leaves the settings as they were: nothing to store.
  if (settings->ReadXml(std::string(items[0].utf8_str().data()), format))
    instrument->SaveAcqSettings(-1);
}

void ConsoleInput::CmdRecentResults(const wxString&) {
  fputs("Measure Results:\n", out_);
  Project* project = GetConsoleProject();
  if (project == nullptr) {
    fputs(kNoProjectText, err_);
    return;
  }
  try {
    const int measureId = project->GetLastMeasureId();
    const int taskId = project->GetActiveTaskId();
    const std::vector<ListedValue> values =
        ReadMeasureValues(project->GetDatabase(), taskId, measureId);
    fprintf(out_, "Showing results for latest measure (id=%d)\n", measureId);
    fputs("Ch  Seq  Type             ADValue    Range  Value   Unit  S.Dev\n", out_);
    fputs("--  ---  ---------------  ---------  -----  ------  ----  -----\n", out_);
    for (const ListedValue& v : values) {
      wxString unit;
      const wxString value = FormatDataValue(v.value, v.datatypeId, unit, kResultDigits);
      unit.Trim(true).Trim(false);
      fprintf(out_, "%2d  %3d  %-16s  %8.1f  %04x   %-6s  %4s  %.4f\n", v.channel, v.seqNum,
              DataTypeName(v.datatypeId), v.adValue, static_cast<unsigned>(v.adRange),
              value.utf8_str().data(), unit.utf8_str().data(), v.sdev);
    }
  } catch (const wxSQLite3Exception& e) {
    PrintDbException(e, kModule, 624);
  } catch (...) {
    PrintCaughtException(kModule, 627);
  }
}

void ConsoleInput::CmdAllResults(const wxString&) {
  fprintf(out_, "Show  the latest %d Measure Results:\n", kAllResultsLimit);
  Project* project = GetConsoleProject();
  if (project == nullptr) {
    fputs(kNoProjectText, err_);
    return;
  }
  try {
    const int taskId = project->GetActiveTaskId();
    const std::vector<ListedValue> values =
        ReadNewestTaskValues(project->GetDatabase(), taskId, kAllResultsLimit);
    fputs(
        "ID     Ch  Seq  Type               ADValue     Range  Value   Unit  S.Dev Status\n",
        out_);
    fputs(
        "-----  --  ---  -----------------  ----------  -----  ------  ----  ----- ------\n",
        out_);
    for (const ListedValue& v : values) {
      wxString unit;
      const wxString value = FormatDataValue(v.value, v.datatypeId, unit, kResultDigits);
      unit.Trim(true).Trim(false);
      fprintf(out_, "%5d  %2d  %3d  %-16s  %10.1f  %04x   %-6s  %4s  %.4f %4d\n", v.measureId,
              v.channel, v.seqNum, DataTypeName(v.datatypeId), v.adValue,
              static_cast<unsigned>(v.adRange), value.utf8_str().data(), unit.utf8_str().data(),
              v.sdev, v.status);
    }
  } catch (const wxSQLite3Exception& e) {
    PrintDbException(e, kModule, 695);
  } catch (...) {
    PrintCaughtException(kModule, 698);
  }
}

void ConsoleInput::CmdMeasure(const wxString&) {
  // The question whether a run goes on, the checks, and the request's building and posting
  // under one hold of the Instrument lock: a command that changes the instrument under that
  // lock finds the run asked for, or comes after it and is seen by it.
  InstrumentLocker lock(kModule, __LINE__);
  // Whoever started the run (the keys, the console, a restart), m stops it.
  if (::IsMeasuring()) {
    fputs("Stopping measuring process..\n", out_);
    StopMeasuring();
    return;
  }
  // A run is not started while the operator decides on the instrument's state, not even once
  // the dialog is answered, nor while a start is held off (the power-off), nor when it could
  // measure nothing (no session, no request): the m is refused, and a refusal prints only
  // itself (the event log also keeps why a run could not start). Without a project or a task
  // the m starts and ends at once, as a run's end, so that a script waiting for the end goes
  // on.
  if (RefusedForOperatorDialog()) return;
  Instrument* instrument = GetInstrument();
  wxString refusal;
  const char* missing = nullptr;  // without a task the manager would drop the request unsaid
  if (const char* held = MeasureStartHoldReason()) {
    refusal = held;
  } else if (instrument == nullptr || instrument->GetProject() == nullptr) {
    missing = kNoProjectText;
  } else if (instrument->GetTask() == nullptr) {
    missing = kNoTaskText;
  } else {
    refusal = MeasureStartRefusal();
  }
  // A hold made after the check above refuses the start where it is posted, told the same way.
  const auto refuse = [this](const wxString& why) {
    fprintf(err_, "%s\n", why.utf8_str().data());
    LogEvent(kEventSourceConsole, wxString(), why, wxString());
  };
  if (!refusal.empty()) {
    refuse(refusal);
    return;
  }
  fputs("Starting measuring process (continue)..\n", out_);
  if (missing != nullptr) {
    fputs(missing, err_);
    fputs(kRunEndText, out_);
    return;
  }
  // Posted where it is decided, under this hold of the lock, whose checks above leave the
  // engine nothing to refuse but a hold made since them (holds are made without the lock).
  // Without a measurement manager the request is dropped, as a
  // message to a thread that does not run. Whatever the engine makes of it is told
  // (TellRunAnswer): the run's start, or why it did not start (a hold made after the post, the
  // power-off's), or its end.
  const MeasureStart start = PostMeasureStartLocked(MeasureRequestSource::kConsole);
  if (start.outcome == MeasureStart::Outcome::kPosted) {
    runAnswer_ = start.answer;
  } else if (start.outcome == MeasureStart::Outcome::kHeld) {
    refuse(start.heldReason);
  } else {
    fputs(kNoProjectText, err_);
    fputs(kRunEndText, out_);
  }
}

void ConsoleInput::CmdGps(const wxString&) {
  NmeaInfo info;
  GetGpsInfo(&info);
  wxString timeText;
  if (GpsDateTimeText(info, timeText)) {
    timeText += " UTC";
  } else {
    fputs(kNoGpsTimeText, out_);
    timeText.clear();
  }
  int fix = 0;
  const wxString position = GpsPositionText(info, &fix);
  fprintf(out_, "GPS Position: %s, fix=%d, sig=%d %d/%d %s\n", position.utf8_str().data(), fix,
          info.sig, info.satinfo.inUse, info.satinfo.inView, timeText.utf8_str().data());
  const int inView = std::min(std::max(info.satinfo.inView, 0), kNmeaMaxSatellites);
  for (int i = 0; i < inView; ++i) {
    const NmeaSatellite& satellite = info.satinfo.sat[i];
    fprintf(out_, "PRN%02d:%c Elevation=%2d Azimuth=%3d Sig=%2d dB\n", satellite.id,
            satellite.inUse != 0 ? '*' : ' ', satellite.elevation, satellite.azimuth,
            satellite.signal);
  }
}

void ConsoleInput::CmdSetTime(const wxString&) {
  NmeaInfo info;
  GetGpsInfo(&info);
  wxDateTime utc;
  if (!NmeaInfoToDateTime(info, utc)) {
    fputs(kNoGpsTimeText, out_);
    return;
  }
  fprintf(out_, "Try to set system time to GPS UTC (%s)\n",
          utc.Format("%Y-%m-%d %H:%M:%S", wxDateTime::UTC).utf8_str().data());
  const wxLongLong ms = utc.GetValue();
  timespec stamp{};
  stamp.tv_sec = static_cast<time_t>((ms / kMsPerSecond).GetValue());
  stamp.tv_nsec = static_cast<long>((ms % kMsPerSecond).GetValue() * kNsPerMs);
  const int result = GetDeviceProvider().Clock().SetTime(stamp);
  if (result < 0) fprintf(out_, "Failed to set system time errno = %d\n", -result);
}

void ConsoleInput::CmdTxUpdate(const wxString&) {
  fputs("------\n", out_);
  fputs("Tx prepare for software update via usb.\n", out_);
  fputs(
      "*********************************************\n* WARNING\n* The current tx software will "
      "be deactivated\n* and you MUST install a new sofware to make the\n* transmitter "
      "operational again!\n*********************************************\n",
      out_);
  fputs("Ok to set transmitter in usb boot loader mode?\nPlease enter 'yes' to confirm this action\n",
        out_);
  fflush(out_);
  std::string answer;
  if (ReadAnswerLine(answer) && answer.find("yes") != std::string::npos) {
    fputs("Action confirmed by user\n", out_);
    // Only a transmitter whose link took the command is switched; without one (or when the
    // command did not go out) the console says so rather than claim a switch.
    bool sent = false;
    {
      POLocker lock(kModule, __LINE__);
      PhaseObjects* objects = GetPhaseObjects();
      if (S2Transmitter* transmitter = objects ? objects->GetTransmitter() : nullptr)
        sent = (transmitter->Link().EnterBootLoadMode() & kTxIoctlError) == 0;
    }
    fputs(sent ? "Tx is in usb boot loader mode\n" : "No action taken\n", out_);
  } else {
    fputs("No action taken\n", out_);
  }
  fputs("-------------------\n", out_);
}

void ConsoleInput::CmdHelp(const wxString&) { PrintBanner(); }

void ConsoleInput::CmdQuit(const wxString&) {
  fputs(kRule, out_);
  fputs("## User requested to quit the application ##\n", out_);
  fputs(kRule, out_);
  fflush(out_);
  // From here on a procedure the operator runs ends as cancelled, whatever it waits for.
  NoteQuitRequested();
  LogEventById(kEventSourceConsole, wxString(), kTextQuit, wxString());
  // Lines that followed the quit command are not run.
  quitRequested_ = true;
  // A run is stopped as m stops it, and ends (logging what it left) before any thread is
  // told to quit: a run whose analyzer had gone would wait for it until its time-out.
  StopRunAndWait(kQuitRunStopLimit);
  if (hasGui_) {
    // The GUI closes the application in its usual way.
    PostToUI(new Message(MSG_EXIT_APP));
    return;
  }
  BroadcastExcept(this, Message(MSG_QUIT));
  if (gQuitHook != nullptr) gQuitHook();
}

void ConsoleInput::StopRunAndWait(std::chrono::milliseconds limit) {
  if (!::IsMeasuring()) return;
  fputs("Stopping measuring process..\n", out_);
  fflush(out_);
  // The console goes on telling the run's news while it waits.
  StopMeasuringAndWait(limit, [this] {
    if (std::unique_ptr<Message> message = GetMessage(kMessageWaitMs))
      OnMeasuringMessage(message->type);
    TellRunAnswer();
    return IsRunning();
  });
}

void StartConsoleInput(bool hasGui, int priority) {
  if (consoleThread.Exists()) return;
  if (!consoleThread.Start(static_cast<unsigned>(priority),
                           [hasGui] { return std::make_unique<ConsoleInput>(hasGui); })) {
    fprintf(stderr, "Exception: %s:%d\n", kModule, kStartFailureLine);
  }
}

void StopConsoleInput() { consoleThread.Stop(); }

int GetConsoleInputTaskId() { return consoleThread.TaskId(); }
