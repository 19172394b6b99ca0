// Idle and memory benchmark: the program on the simulated instrument, left alone once started,
// with its GUI on the start page and headless (--no_gui). Each GUI run gets a fresh X server of
// its own (640 x 480, no window manager): the toolkit records its OpenGL probe on the server,
// so a program that came second to a server would skip the probe and its GL driver. For every
// program given, after a settling time:
// - each thread's share of one core and its wake-ups per second over the sampling time (20 s),
//   from the kernel's run time of the thread (/proc/<pid>/task/<tid>/schedstat) and its count
//   of voluntary context switches, and the whole program's share (goal: at most 1 % on the
//   start page near idle and at most 2 % at a load of about 16);
// - the resident memory (VmRSS, and the peak VmHWM) on the start page beside the headless
//   figure, and whether an OpenGL driver is mapped (goal: at most 64 MB until the
//   pseudo-section is first shown); then the keypad's F10, Tab and Tab show the
//   pseudo-section, and the resident memory with it shown is printed as well.
// Asserts nothing. Meaningful in a Release build.
//
// One command, from the build directory (needs Xvfb and xdotool, as the GUI tests do):
//   taskset -c 0,1 bench/bench_idle [--before PROGRAM] [--load N] [--seconds S]
// --before measures another build of the program first, in the same run (the figures before a
// change: a Release build of the commit before it, e.g.
//   git worktree add /tmp/before <commit> && cmake -S /tmp/before -B /tmp/before/build -G Ninja
//   -DCMAKE_BUILD_TYPE=Release -DQV_TESTS=OFF && cmake --build /tmp/before/build -t quorvane
// and PROGRAM = /tmp/before/build/src/quorvane); the runs alternate, GUI before and after,
// then headless before and after. --load N keeps N busy processes on the processors the run
// may use (taskset -c 0,1 with --load 4: two on each, as on every processor of an 8-core
// machine at a load of 16).
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "../support/console_program.h"
#include "../support/machine.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr double kCpuGoalPercent = 1;
constexpr double kCpuGoalLoadedPercent = 2;
constexpr double kMemoryGoalMb = 64;
// Longer than the transmitter's restart at the end of start-up (a 5 s pause on its link).
constexpr auto kSettle = std::chrono::seconds(8);
// Start-up to the console's prompt; the program is stuck when it takes longer.
constexpr auto kStartLimit = std::chrono::seconds(120);
// The pseudo-section's first drawing, after its keys.
constexpr auto kPageLimit = std::chrono::seconds(20);
constexpr auto kDrawSettle = std::chrono::seconds(2);
// Between keypad keys: each is handled before the next comes.
constexpr auto kKeyGap = std::chrono::milliseconds(1500);
constexpr auto kQuitLimit = std::chrono::seconds(30);

// The instrument root of one run, laid out as scripts/run.sh lays it out.
void WriteRoot(const fs::path& root) {
  fs::create_directories(root / "protocols");
  for (const auto& entry : fs::directory_iterator(QV_SOURCE_DIR "/data/protocols")) {
    fs::copy_file(entry.path(), root / "protocols" / entry.path().filename());
  }
  std::ofstream(root / "quorvane.conf")
      << "[Instrument]\nSystemDBPath=" << (root / "system.db").string()
      << "\nxml_directory=" << (root / "protocols").string()
      << "\n[Projects]\nDirectoryPath=" << (root / "projects").string()
      << "\n[Export]\nDirectoryPath=" << (root / "export").string()
      << "\n[FPGA]\nrbfFilePath=" QV_SOURCE_DIR "/data/sim/fpga_s2.rbf\n[Simulator]\nEnabled=1\n"
      << "DataStorageDirectory=" << (root / "hda1").string()
      << "\n[UI]\nImagesDirPath=" QV_SOURCE_DIR "/data/ui_images\n[UI/Pseudo]\nFontFilePath="
      << QV_FONT_FILE << "\n";
}

// An X server of the instrument's screen; it picks a free display number itself.
class XServer {
 public:
  XServer() {
    int fds[2];
    if (pipe(fds) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      close(fds[0]);
      const int devNull = open("/dev/null", O_WRONLY);
      dup2(devNull, 1);
      dup2(devNull, 2);
      const std::string fd = std::to_string(fds[1]);
      execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "640x480x24", "-nolisten",
             "tcp", "-noreset", static_cast<char*>(nullptr));
      _exit(127);
    }
    close(fds[1]);
    std::string number;
    char c = 0;
    pollfd request{fds[0], POLLIN, 0};
    while (poll(&request, 1, 20000) > 0 && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    if (!number.empty()) display_ = ":" + number;
  }
  ~XServer() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }
  const std::string& Display() const { return display_; }

 private:
  pid_t pid_ = -1;
  std::string display_;
};

struct ThreadSample {
  std::string name;
  double runSeconds = 0;
  long switches = 0;
};

std::string FirstLine(const fs::path& file) {
  std::string line;
  std::getline(std::ifstream(file), line);
  return line;
}

// Every thread of the process by its id.
std::map<std::string, ThreadSample> SampleThreads(pid_t pid) {
  std::map<std::string, ThreadSample> threads;
  const fs::path tasks = "/proc/" + std::to_string(pid) + "/task";
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(tasks, error)) {
    ThreadSample sample;
    sample.name = FirstLine(entry.path() / "comm");
    std::ifstream schedstat(entry.path() / "schedstat");
    double runNs = 0;
    if (!(schedstat >> runNs)) continue;
    sample.runSeconds = runNs * 1e-9;
    std::ifstream status(entry.path() / "status");
    const std::string key = "voluntary_ctxt_switches:";
    for (std::string line; std::getline(status, line);) {
      if (line.rfind(key, 0) == 0) sample.switches = std::stol(line.substr(key.size()));
    }
    threads[entry.path().filename().string()] = sample;
  }
  return threads;
}

// A field of /proc/<pid>/status in MB; -1 when unknown.
double StatusMb(pid_t pid, const std::string& field) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind(field + ":", 0) == 0) return std::stod(line.substr(field.size() + 1)) / 1024;
  }
  return -1;
}

// Whether the process has mapped an OpenGL driver (Mesa's DRI driver or its gallium library).
bool MapsGLDriver(pid_t pid) {
  std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
  for (std::string line; std::getline(maps, line);) {
    if (line.find("_dri.so") != std::string::npos || line.find("libgallium") != std::string::npos)
      return true;
  }
  return false;
}

void PressKey(const std::string& display, const std::string& key) {
  std::vector<std::string> args = {"xdotool", "key", key};
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  std::vector<std::string> environment = {"DISPLAY=" + display};
  std::vector<char*> envp = {environment[0].data(), nullptr};
  pid_t pid = -1;
  if (posix_spawnp(&pid, "xdotool", nullptr, nullptr, argv.data(), envp.data()) != 0) {
    std::fprintf(stderr, "xdotool is needed\n");
    return;
  }
  waitpid(pid, nullptr, 0);
}

struct RunFigures {
  bool ok = false;
  std::string load;
  double seconds = 0;
  std::map<std::string, std::pair<double, double>> byName;  // % of one core, wake-ups/s
  double cpuPercent = 0;
  double wakeUpsPerSecond = 0;
  double rssMb = -1, hwmMb = -1;
  bool glMapped = false;
  double pseudoRssMb = -1;
  bool pseudoGlMapped = false;
};

RunFigures Run(const std::string& path, bool gui, double seconds) {
  RunFigures figures;
  std::optional<XServer> server;
  std::string display;
  if (gui) {
    server.emplace();
    display = server->Display();
    if (display.empty()) {
      std::fprintf(stderr, "bench_idle: Xvfb did not start\n");
      return figures;
    }
  }
  char pattern[] = "/tmp/qv_idle_bench_XXXXXX";
  if (mkdtemp(pattern) == nullptr) return figures;
  const fs::path root = pattern;
  WriteRoot(root);
  {
    const std::string config = (root / "quorvane.conf").string();
    ConsoleProgram program(path,
                           display.empty() ? std::vector<std::string>{"--no_gui", "-c", config}
                                           : std::vector<std::string>{"--no_splash", "-c", config},
                           root, display);
    if (program.WaitFor("\n>", 0, Clock::now() + kStartLimit) != std::string::npos) {
      program.Drain(kSettle);
      figures.load = LoadAverages();
      const auto first = SampleThreads(program.Pid());
      const auto start = Clock::now();
      program.Drain(
          std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds)));
      const auto last = SampleThreads(program.Pid());
      figures.seconds = std::chrono::duration<double>(Clock::now() - start).count();
      for (const auto& [tid, sample] : last) {
        const auto before = first.find(tid);
        const double run =
            sample.runSeconds - (before != first.end() ? before->second.runSeconds : 0);
        const long switches =
            sample.switches - (before != first.end() ? before->second.switches : 0);
        auto& entry = figures.byName[sample.name];
        entry.first += 100 * run / figures.seconds;
        entry.second += switches / figures.seconds;
        figures.cpuPercent += 100 * run / figures.seconds;
        figures.wakeUpsPerSecond += switches / figures.seconds;
      }
      figures.rssMb = StatusMb(program.Pid(), "VmRSS");
      figures.hwmMb = StatusMb(program.Pid(), "VmHWM");
      figures.glMapped = MapsGLDriver(program.Pid());
      if (!display.empty()) {
        // The keypad's way to the pseudo-section: the progress page, the result table, then it.
        for (const char* key : {"F10", "Tab", "Tab"}) {
          PressKey(display, key);
          program.Drain(kKeyGap);
        }
        const auto limit = Clock::now() + kPageLimit;
        while (!MapsGLDriver(program.Pid()) && Clock::now() < limit) {
          program.Drain(std::chrono::milliseconds(100));
        }
        program.Drain(kDrawSettle);
        figures.pseudoRssMb = StatusMb(program.Pid(), "VmRSS");
        figures.pseudoGlMapped = MapsGLDriver(program.Pid());
      }
      figures.ok = program.Quit(kQuitLimit);
    } else {
      std::fprintf(stderr, "%s did not come up\n", path.c_str());
    }
  }
  std::error_code ignored;
  fs::remove_all(root, ignored);
  return figures;
}

void PrintRuns(const char* title, const std::vector<std::string>& labels,
               const std::vector<RunFigures>& runs, bool gui) {
  std::printf("\n%s\n", title);
  std::printf("  %-34s", "");
  for (const std::string& label : labels) std::printf(" %20s", label.c_str());
  std::printf("\n");
  const auto row = [&](const char* what, auto value) {
    std::printf("  %-34s", what);
    for (const RunFigures& run : runs) std::printf(" %20s", run.ok ? value(run).c_str() : "failed");
    std::printf("\n");
  };
  const auto number = [](const char* format, double value) {
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return std::string(text);
  };
  row("load average at the start", [](const RunFigures& r) { return r.load; });
  row("CPU, % of one core", [&](const RunFigures& r) { return number("%.2f", r.cpuPercent); });
  row("wake-ups per second",
      [&](const RunFigures& r) { return number("%.0f", r.wakeUpsPerSecond); });
  std::set<std::string> names;
  for (const RunFigures& run : runs) {
    for (const auto& [name, figures] : run.byName) names.insert(name);
  }
  std::printf("  per thread: %% of one core, wake-ups per second\n");
  for (const std::string& name : names) {
    std::printf("    %-32s", name.c_str());
    for (const RunFigures& run : runs) {
      const auto found = run.byName.find(name);
      if (!run.ok || found == run.byName.end()) {
        std::printf(" %20s", "-");
      } else {
        std::printf(" %12.3f %7.1f", found->second.first, found->second.second);
      }
    }
    std::printf("\n");
  }
  row("resident memory VmRSS, MB", [&](const RunFigures& r) { return number("%.1f", r.rssMb); });
  row("peak resident memory VmHWM, MB",
      [&](const RunFigures& r) { return number("%.1f", r.hwmMb); });
  if (!gui) return;
  row("OpenGL driver mapped",
      [](const RunFigures& r) { return std::string(r.glMapped ? "yes" : "no"); });
  row("pseudo-section shown: VmRSS, MB",
      [&](const RunFigures& r) { return number("%.1f", r.pseudoRssMb); });
  row("pseudo-section shown: OpenGL mapped",
      [](const RunFigures& r) { return std::string(r.pseudoGlMapped ? "yes" : "no"); });
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> labels, programs;
  int load = 0;
  double seconds = 20;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string arg = argv[i];
    if (arg == "--before") {
      labels.push_back("before");
      programs.push_back(fs::absolute(argv[i + 1]).string());
    } else if (arg == "--load") {
      load = std::atoi(argv[i + 1]);
    } else if (arg == "--seconds") {
      seconds = std::atof(argv[i + 1]);
    }
  }
  labels.push_back(programs.empty() ? "this" : "after");
  programs.push_back(QV_PROGRAM);

  const BusyLoad busy(load);
  std::printf(
      "Idle and memory benchmark: %.0f s per run after %lld s of settling; %d of %u "
      "processors, %d busy processes added\n",
      seconds, static_cast<long long>(kSettle.count()), AllowedProcessors(),
      std::thread::hardware_concurrency(), busy.Count());
  for (size_t i = 0; i < programs.size(); ++i) {
    std::printf("  %s: %s\n", labels[i].c_str(), programs[i].c_str());
  }
  std::fflush(stdout);
  std::vector<RunFigures> gui, headless;
  for (const std::string& program : programs) gui.push_back(Run(program, true, seconds));
  for (const std::string& program : programs) headless.push_back(Run(program, false, seconds));
  PrintRuns("GUI on its start page (a fresh X server of 640 x 480 each)", labels, gui, true);
  PrintRuns("headless (--no_gui)", labels, headless, false);
  std::printf(
      "\ngoals: CPU <= %.0f %% of one core near idle and <= %.0f %% at a load of about 16;"
      " VmRSS <= %.0f MB until the pseudo-section is first shown (headless beside it)\n",
      kCpuGoalPercent, kCpuGoalLoadedPercent, kMemoryGoalMb);
  bool ok = true;
  for (const RunFigures& run : gui) ok = ok && run.ok;
  for (const RunFigures& run : headless) ok = ok && run.ok;
  return ok ? 0 : 1;
}
