// Survey benchmark: the program runs a Wenner task of a few dozen data points headless on the
// simulated instrument with the default phase times, started and driven exactly as the
// whole-survey tests do it, with `m` sent once start-up has settled. Two figures, each as a ratio
// against its baseline:
// - the wall time from `m` to "Measuring stopped!" over the sum of the durations of every
//   phase the sequencer queued (read from the phase-request files that the `raw` option makes
//   the analyzer write beside each measure): the engine's overhead (goal: at most 1.05);
// - the program's peak resident memory during the run (VmHWM of its process status) over
//   64 MB (goal: at most 1).
// Prints the figures; asserts nothing. Meaningful in a Release build: a sanitizer build
// measures the sanitizer.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kElectrodes = 16;
constexpr int kLargestA = 3;  // Wenner a = 1, 2, 3: 13 + 10 + 7 = 30 data points
constexpr double kMemoryGoalMb = 64;
constexpr double kOverheadGoal = 1.05;
// Longer than the pause after the transmitter's restart at start-up.
constexpr auto kStartUpSettle = std::chrono::seconds(6);
// A run that has not ended by then is stuck.
constexpr auto kRunLimit = std::chrono::minutes(20);

void Write(const fs::path& file, const std::string& text) { std::ofstream(file) << text; }

// The line of electrodes and its Wenner protocol, in the instrument root.
void WriteLayout(const fs::path& root) {
  std::ostringstream spread;
  spread << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Spread>\n  <Name>Bench line</Name>\n"
            "  <PoleMode>NoPol</PoleMode>\n  <Cable>\n    <Name>Cable1</Name>\n    <Id>1</Id>\n"
            "    <X>0</X>\n";
  for (int e = 1; e <= kElectrodes; ++e) {
    spread << "    <Electrode><Id>" << e << "</Id><Name>E" << e << "</Name><X>" << e - 1
           << "</X><Usage>tx rx</Usage><SwitchAddress>" << e << "</SwitchAddress></Electrode>\n";
  }
  spread << "  </Cable>\n</Spread>\n";
  Write(root / "line.xml", spread.str());

  std::ostringstream protocol;
  protocol
      << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Protocol>\n  <Name>Bench Wenner</Name>\n"
         "  <Arraycode>1</Arraycode>\n  <SpreadFile>line.xml</SpreadFile>\n  <Sequence>\n";
  for (int a = 1; a <= kLargestA; ++a) {
    for (int first = 1; first + 3 * a <= kElectrodes; ++first) {
      protocol << "    <Measure><Tx>" << first << " " << first + 3 * a << "</Tx><Rx>" << first + a
               << " " << first + 2 * a << "<Channel>1</Channel></Rx></Measure>\n";
    }
  }
  protocol << "  </Sequence>\n</Protocol>\n";
  Write(root / "wenner.xml", protocol.str());

  Write(root / "quorvane.conf",
        "[Instrument]\nSystemDBPath=" + (root / "system.db").string() + "\nxml_directory=" +
            root.string() + "\n[Projects]\nDirectoryPath=" + (root / "projects").string() +
            "\n[Export]\nDirectoryPath=" + (root / "export").string() +
            "\n[FPGA]\nrbfFilePath=" QV_SOURCE_DIR
            "/data/sim/fpga_s2.rbf\n[Simulator]\nEnabled=1\nDataStorageDirectory=" +
            (root / "hda1").string() +
            "\nResistivityOhmM=100\nChargeability=0.05\nDebyeTauSec=0.1\nTakeOuts=" +
            std::to_string(kElectrodes) + "\nSpacingM=5\nContactOhm=500\n");
}

class Program {
 public:
  explicit Program(const fs::path& root) {
    int in[2], out[2];
    if (pipe(in) != 0 || pipe(out) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      dup2(in[0], 0);
      dup2(out[1], 1);
      const int devNull = open("/dev/null", O_WRONLY);
      dup2(devNull, 2);
      for (int fd : {in[0], in[1], out[0], out[1], devNull}) close(fd);
      if (chdir(root.c_str()) != 0) _exit(126);
      setenv("HOME", root.c_str(), 1);
      const std::string config = (root / "quorvane.conf").string();
      execl(QV_PROGRAM, QV_PROGRAM, "--no_gui", "--raw", "-c", config.c_str(),
            static_cast<char*>(nullptr));
      _exit(127);
    }
    close(in[0]);
    close(out[1]);
    in_ = in[1];
    out_ = out[0];
    signal(SIGPIPE, SIG_IGN);
  }
  ~Program() {
    if (in_ >= 0) close(in_);
    if (out_ >= 0) close(out_);
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  pid_t Pid() const { return pid_; }
  void Send(const std::string& line) {
    const std::string text = line + "\n";
    if (write(in_, text.data(), text.size()) < 0) std::perror("write");
  }
  // Waits for text after `from`; the position after it, or npos.
  size_t WaitFor(const std::string& text, size_t from, Clock::time_point deadline) {
    for (;;) {
      const size_t at = out_text_.find(text, from);
      if (at != std::string::npos) return at + text.size();
      if (Clock::now() > deadline) return std::string::npos;
      pollfd request{out_, POLLIN, 0};
      if (poll(&request, 1, 20) <= 0) continue;
      char chunk[4096];
      const ssize_t count = read(out_, chunk, sizeof chunk);
      if (count <= 0) return std::string::npos;
      out_text_.append(chunk, static_cast<size_t>(count));
    }
  }
  size_t Size() const { return out_text_.size(); }
  void Quit() {
    Send("Q");
    close(in_);
    in_ = -1;
    char chunk[4096];
    while (read(out_, chunk, sizeof chunk) > 0) {
    }
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
  int in_ = -1;
  int out_ = -1;
  std::string out_text_;
};

// VmHWM of a process in MB; -1 when unknown.
double PeakResidentMb(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
  }
  return -1;
}

// The durations of every phase request in the raw folders' phase-request files, in seconds;
// the number of files found goes to *files.
double QueuedPhaseSeconds(const fs::path& projects, int* files) {
  double seconds = 0;
  *files = 0;
  for (const auto& entry : fs::recursive_directory_iterator(projects)) {
    if (!entry.is_regular_file() || entry.path().extension() != ".txt") continue;
    if (entry.path().parent_path().parent_path().filename() != "RawData") continue;
    ++*files;
    std::ifstream in(entry.path());
    std::string line;
    while (std::getline(in, line)) {
      // id, kind, name, polarity, duration, samples, stack kind; tab-separated.
      std::vector<std::string> fields;
      std::istringstream split(line);
      for (std::string field; std::getline(split, field, '\t');) fields.push_back(field);
      if (fields.size() < 6) continue;
      char* end = nullptr;
      std::strtol(fields[0].c_str(), &end, 10);
      if (end == fields[0].c_str() || *end != '\0') continue;
      seconds += std::strtod(fields[4].c_str(), nullptr);
    }
  }
  return seconds;
}

// How the run went, from the project database: data points marked 1 and the run's last
// event-log line.
void PrintOutcome(const fs::path& database) {
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(database.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    sqlite3_close(db);
    std::printf("project database not readable\n");
    return;
  }
  const auto text = [db](const char* sql) {
    std::string out;
    sqlite3_stmt* query = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &query, nullptr) == SQLITE_OK &&
        sqlite3_step(query) == SQLITE_ROW && sqlite3_column_text(query, 0) != nullptr) {
      out = reinterpret_cast<const char*>(sqlite3_column_text(query, 0));
    }
    sqlite3_finalize(query);
    return out;
  };
  std::printf("data points measured                %8s of %s\n",
              text("SELECT COUNT(*) FROM DP_ABMN WHERE Ready = 1;").c_str(),
              text("SELECT COUNT(*) FROM DP_ABMN;").c_str());
  std::printf("run ended with                      %s\n",
              text("SELECT WhatEnglish FROM Log WHERE WhatEnglish LIKE 'Measuring %' "
                   "ORDER BY ID DESC LIMIT 1;")
                  .c_str());
}

}  // namespace

int main() {
  char pattern[] = "/tmp/qv_survey_bench_XXXXXX";
  if (mkdtemp(pattern) == nullptr) {
    std::perror("mkdtemp");
    return 1;
  }
  const fs::path root = pattern;
  WriteLayout(root);
  const int dataPoints = (kElectrodes - 3) + (kElectrodes - 6) + (kElectrodes - 9);
  std::printf("Survey benchmark: %d Wenner data points, default phase times, program %s\n",
              dataPoints, QV_PROGRAM);

  int status = 0;
  {
    Program program(root);
    const auto deadline = Clock::now() + kRunLimit;
    const auto ask = [&](const std::string& line, const std::string& answer) {
      const size_t from = program.Size();
      program.Send(line);
      return program.WaitFor(answer, from, deadline) != std::string::npos;
    };
    if (!ask("P Bench", "Created project:") ||
        !ask("T Line,line.xml,wenner.xml,5,1,1,0,0,0", "Created task (ID = ")) {
      std::fprintf(stderr, "the task could not be made\n");
      return 1;
    }
    // The transmitter's restart at the end of start-up (before the console's first prompt)
    // pauses its link for a while; a crew starts a survey later than that, and the run's own
    // reset is still measured.
    std::this_thread::sleep_for(kStartUpSettle);
    const size_t from = program.Size();
    const auto start = Clock::now();
    program.Send("m");
    const size_t end = program.WaitFor("Measuring stopped!", from, deadline);
    const double wallSeconds = std::chrono::duration<double>(Clock::now() - start).count();
    const double peakMb = PeakResidentMb(program.Pid());
    program.Quit();
    if (end == std::string::npos) {
      std::fprintf(stderr, "the run did not end within the limit\n");
      status = 1;
    } else {
      int files = 0;
      const double queued = QueuedPhaseSeconds(root / "projects", &files);
      std::printf("wall time m -> \"Measuring stopped!\"  %8.2f s\n", wallSeconds);
      std::printf("queued phases (%3d measures)        %8.2f s\n", files, queued);
      std::printf("overhead ratio                      %8.3f   (goal <= %.2f)\n",
                  queued > 0 ? wallSeconds / queued : 0.0, kOverheadGoal);
      std::printf("peak resident memory (VmHWM)        %8.1f MB\n", peakMb);
      std::printf("memory ratio                        %8.3f   (goal <= 1, %.0f MB)\n",
                  peakMb / kMemoryGoalMb, kMemoryGoalMb);
      PrintOutcome(root / "projects" / "Bench" / "project.db");
    }
  }
  std::error_code ignored;
  fs::remove_all(root, ignored);
  return status;
}
