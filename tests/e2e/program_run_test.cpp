// Whole runs of the built program on the simulated instrument without GUI: a scripted console
// session against its golden transcript, the stations of a demo line, the help switches, the
// remote switch, the end of standard input, and the configuration written at shut-down.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/child_process.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

const std::string kProgram = std::string(QV_BINARY_DIR) + "/src/quorvane";
const std::string kDemoDir = std::string(QV_SOURCE_DIR) + "/data/protocols";
// A run that has not ended by then is stuck; it is killed so that the test reports it.
constexpr auto kRunLimit = std::chrono::seconds(120);

struct Child {
  pid_t pid = -1;
  int in = -1;
  int out = -1;
  int err = -1;
};

// Starts the program with argv (no shell) in `home`, which is also its HOME.
Child Spawn(const std::vector<std::string>& args, const fs::path& home) {
  const ChildPipes child = SpawnChild(kProgram, args, home);
  return {child.pid, child.in, child.out, child.err};
}

struct RunResult {
  int exitCode = -1;
  std::string out;
  std::string err;
};

// Feeds the input, closes standard input and collects both outputs until the program ends.
RunResult RunToEnd(const std::vector<std::string>& args, const fs::path& home,
                   const std::string& input) {
  RunResult result;
  Child child = Spawn(args, home);
  if (child.pid <= 0) return result;
  signal(SIGPIPE, SIG_IGN);
  if (!input.empty()) {
    const ssize_t written = write(child.in, input.data(), input.size());
    (void)written;
  }
  close(child.in);
  const auto deadline = std::chrono::steady_clock::now() + kRunLimit;
  int out = child.out;
  int err = child.err;
  while (ReadChildOutput(out, err, result.out, result.err, 200)) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(child.pid, SIGKILL);
      break;
    }
  }
  for (int fd : {out, err}) {
    if (fd >= 0) close(fd);
  }
  int status = 0;
  waitpid(child.pid, &status, 0);
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

std::string ReadText(const fs::path& file) {
  std::ifstream in(file);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The English texts of the event-log rows of a project database, in order.
std::vector<std::string> LogTexts(const fs::path& db) {
  std::vector<std::string> texts;
  sqlite3* raw = nullptr;
  if (sqlite3_open_v2(db.c_str(), &raw, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* query = nullptr;
    if (sqlite3_prepare_v2(raw, "SELECT WhatEnglish FROM Log ORDER BY ID;", -1, &query, nullptr) ==
        SQLITE_OK) {
      while (sqlite3_step(query) == SQLITE_ROW) {
        const unsigned char* text = sqlite3_column_text(query, 0);
        texts.emplace_back(text != nullptr ? reinterpret_cast<const char*>(text) : "");
      }
    }
    sqlite3_finalize(query);
  }
  sqlite3_close(raw);
  return texts;
}

// What the sensor converter prints when the external I/O thread opens it, the multimeter
// thread as it starts and the transmitter's link when the measurement manager builds it:
// where these fall among the other lines depends on thread timing.
const char* const kThreadStartLines[] = {
    "spi mode: 0\n", "bits per word: 8\n", "max speed: 500000 Hz (500 KHz)\n",
    "fluke: is NOT requested to be used.\n", "TxSpi::txrxRestart\n"};

// An instrument root in a temporary directory: the configuration points the system
// database, the projects, the exports, the protocols and the simulated data storage there.
class ProgramRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    config_ = dir_.WriteFile("quorvane.conf",
                             "[Instrument]\n"
                             "SystemDBPath=" +
                                 (dir_ / "system.db").string() +
                                 "\n"
                                 "xml_directory=" +
                                 kDemoDir +
                                 "\n"
                                 "[Projects]\n"
                                 "DirectoryPath=" +
                                 (dir_ / "projects").string() +
                                 "\n"
                                 "[Export]\n"
                                 "DirectoryPath=" +
                                 (dir_ / "export").string() +
                                 "\n"
                                 "[FPGA]\n"
                                 "rbfFilePath=" QV_SOURCE_DIR
                                 "/data/sim/fpga_s2.rbf\n"
                                 "[Simulator]\n"
                                 "Enabled=1\n"
                                 "DataStorageDirectory=" +
                                 (dir_ / "hda1").string() + "\n");
  }

  RunResult Run(std::vector<std::string> args, const std::string& input) {
    args.insert(args.begin(), {"--no_gui", "-c", config_.string()});
    return RunToEnd(args, dir_.path(), input);
  }

  // The output with the run's own paths and every time stamp masked.
  std::string Masked(std::string text) const {
    const std::string root = dir_.path().string();
    for (size_t at = text.find(root); at != std::string::npos; at = text.find(root, at)) {
      text.replace(at, root.size(), "<root>");
    }
    static const std::regex stamp(R"(\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2})");
    text = std::regex_replace(text, stamp, "YYYY-MM-DD hh:mm:ss");
    // The lines of threads as they start are checked apart: their place depends on timing.
    for (const char* line : kThreadStartLines) {
      const size_t at = text.find(line);
      if (at != std::string::npos) text.erase(at, std::string(line).size());
    }
    return text;
  }

  TempDir dir_;
  fs::path config_;
};

TEST_F(ProgramRunTest, ScriptedConsoleSessionMatchesTheTranscript) {
  // The task's files lie deep enough that its line is longer than any short path would make
  // it: a script's lines are run whole wherever its files lie.
  const fs::path deep = dir_ / "survey_files" / "of_the_demo_spread_and_its_wenner_protocol";
  fs::create_directories(deep);
  for (const char* file : {"demo_2x16_spread.xml", "demo_wenner.xml"})
    fs::copy_file(fs::path(kDemoDir) / file, deep / file);
  const std::string demo = deep.string() + "/";
  const std::string settings = (dir_ / "settings.xml").string();
  const std::string script =
      "P Survey\n"
      "T Wenner," +
      demo + "demo_2x16_spread.xml," + demo +
      "demo_wenner.xml,2,1,1,0,0,0\n"
      "S\n"
      "S 5\n"
      "L\n"
      "s unattendedmode 1\n"
      "g measure unattendedmode\n"
      "R\n"
      "A\n"
      "W " +
      settings +
      "\n"
      "w " +
      settings +
      "\n"
      "x\n"
      "Q\n";
  const RunResult run = Run({}, script);
  EXPECT_EQ(run.exitCode, 0) << run.err;
  const std::string golden = ReadText(fs::path(QV_TEST_DATA_DIR) / "e2e" / "console_session.txt");
  EXPECT_EQ(Masked(run.out), golden) << run.err;
  for (const char* line : kThreadStartLines) {
    EXPECT_NE(run.out.find(line), std::string::npos) << line;
  }
  // The simulated FPGA was loaded and answered its test register.
  EXPECT_NE(run.err.find("FPGA configuration success!\n"), std::string::npos) << run.err;
  EXPECT_EQ(run.err.find("FPGAReg::Init timeout"), std::string::npos) << run.err;

  // W wrote the instrument's settings, which w read back.
  EXPECT_NE(ReadText(settings).find("<Settings>"), std::string::npos);

  // The start-up project logged the start; the project made active by P logged the quit.
  EXPECT_EQ(LogTexts(dir_ / "projects" / "Project1" / "project.db"),
            std::vector<std::string>{"Started"});
  EXPECT_EQ(LogTexts(dir_ / "projects" / "Survey" / "project.db"),
            std::vector<std::string>{"Quit"});

  // The start-up steps in order, then the console.
  size_t at = 0;
  for (const char* line :
       {"Release:   ", "####### INITIALIZATION STEP 1 (basic stuff, splash screen)\n",
        "STEP1 Ready\n", "####### INITIALIZATION STEP 2 (start threads, init GUI)\n",
        "QuorvaneApp: Waiting for all threads to be initialized...\n",
        "####### INITIALIZATION STEP 3 (show GUI) \n"}) {
    SCOPED_TRACE(line);
    at = run.err.find(line, at);
    ASSERT_NE(at, std::string::npos) << run.err;
  }
}

// A demo line starts at its first electrode: a task's first station lies at 0, and each
// further S rolls the spread on by half its length.
TEST_F(ProgramRunTest, DemoLineStartsAtItsFirstElectrodeAndRollsOnByHalfASpread) {
  const RunResult run = Run({}, "P Survey\nT Line," + kDemoDir + "/demo_2x16_spread.xml," +
                                    kDemoDir + "/demo_wenner.xml,1,1,1,0,0,0\nS\nS\nS\nS\nQ\n");
  EXPECT_EQ(run.exitCode, 0) << run.err;
  size_t at = 0;
  for (const char* station :
       {"(ID = 1) dp=0 selection=1 pos=0;0;0 \n", "(ID = 2) dp=0 selection=2 pos=16;0;0 \n",
        "(ID = 3) dp=0 selection=2 pos=32;0;0 \n", "(ID = 4) dp=0 selection=2 pos=48;0;0 \n"}) {
    SCOPED_TRACE(station);
    at = run.out.find(std::string("Created new station ") + station, at);
    ASSERT_NE(at, std::string::npos) << run.out;
  }
}

// A stored "DHCP server" is applied at start-up, before the worker threads start: the command
// is started (the simulator prints what it was asked to start) and the start is logged.
TEST_F(ProgramRunTest, StoredDhcpServerIsStartedAtStartUp) {
  {
    std::ofstream config(config_, std::ios::app);
    config << "[Network]\nDHCP=1\nDHCP_Start=/opt/quorvane-test/net  ctl up\n";
  }
  const RunResult run = Run({}, "Q\n");
  EXPECT_EQ(run.exitCode, 0) << run.err;
  // Where the board's control program exists it replaces the configured command.
  const std::string started = fs::exists("/usr/bin/quorvane-dhcp")
                                  ? "SIM: start \"/usr/bin/quorvane-dhcp\" \"server\"\n"
                                  : "SIM: start \"/opt/quorvane-test/net\" \"ctl\" \"up\"\n";
  const size_t at = run.out.find(started);
  ASSERT_NE(at, std::string::npos) << run.out;
  EXPECT_EQ(run.out.find("SIM: start", at + 1), std::string::npos) << run.out;
  // The workers print as they start, after it.
  EXPECT_LT(at, run.out.find("fluke: is NOT requested to be used.\n")) << run.out;
  EXPECT_EQ(LogTexts(dir_ / "projects" / "Project1" / "project.db"),
            (std::vector<std::string>{"Started", "Start dhcp service", "Quit"}));
}

TEST_F(ProgramRunTest, HelpPrintsTheUsageAndCreatesNothing) {
  for (const char* help : {"--help", "-h", "-?"}) {
    SCOPED_TRACE(help);
    TempDir home;
    const fs::path config = home / "quorvane.conf";
    const RunResult run = RunToEnd({"-c", config.string(), help}, home.path(), "");
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_NE((run.out + run.err).find("Show this help message"), std::string::npos);
    EXPECT_NE((run.out + run.err).find("trace_masks_all"), std::string::npos);
    EXPECT_TRUE(fs::is_empty(home.path())) << "the help run left files behind";
  }
  const RunResult rejected = RunToEnd({"--no_such_option"}, dir_.path(), "");
  EXPECT_NE(rejected.exitCode, 0);
}

TEST_F(ProgramRunTest, RemoteSwitchLeavesTheExternalUnitBusAlone) {
  struct Case {
    const char* legend;
    std::vector<std::string> args;
    bool busDeviceRead;
  };
  for (const Case& c : {Case{"local", {}, true}, Case{"remote", {"-x"}, false}}) {
    SCOPED_TRACE(c.legend);
    SetUp();
    const RunResult run = Run(c.args, "Q\n");
    EXPECT_EQ(run.exitCode, 0) << run.err;
    const std::string config = ReadText(config_);
    EXPECT_EQ(config.find("ESDevice=/dev/ttyS2") != std::string::npos, c.busDeviceRead) << config;
  }
}

TEST_F(ProgramRunTest, ShutDownWritesTheConfigurationWithItsDefaults) {
  // The task options are accepted and change nothing.
  const RunResult run =
      Run({"-l", "swe", "-g", "5", "--station", "3", "--start", "--taskopen", "Line 1"}, "Q\n");
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_NE(run.err.find("Language setting swe\n"), std::string::npos);
  EXPECT_NE(run.err.find("Default setting 5\n"), std::string::npos);
  const std::string tail = "############################################\nQuorvane exit...\n";
  ASSERT_GE(run.out.size(), tail.size());
  EXPECT_EQ(run.out.substr(run.out.size() - tail.size()), tail);
  const std::string config = ReadText(config_);
  // The configured code stays as it was; the option only chose the language of this run.
  EXPECT_NE(config.find("LanguageCode=eng"), std::string::npos) << config;
  EXPECT_NE(config.find("DirectoryPathRawDataFiles="), std::string::npos) << config;
}

// A language code the table does not know is still taken as given and start-up goes on in
// the language in force, but the console says that the code is unknown and which are known.
TEST_F(ProgramRunTest, UnknownLanguageCodeIsReportedAndStartUpGoesOn) {
  const std::string known = "known codes: ara eng fin fre ger ita por rus spa swe\n";
  struct Case {
    const char* code;
    const char* settingLine;
    bool unknown;
  };
  const Case cases[] = {
      {"deu", "Language setting deu\n", true},
      {"GER", "Language setting GER\n", true},
      {"de", "Language setting de \n", true},
      {"swe", "Language setting swe\n", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    SetUp();
    const RunResult run = Run({"-l", c.code}, "Q\n");
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.err.find(c.settingLine), std::string::npos) << run.err;
    const std::string unknown = std::string("Unknown language code \"") + c.code + "\", " + known;
    EXPECT_EQ(run.err.find(unknown) != std::string::npos, c.unknown) << run.err;
    EXPECT_EQ(run.err.find("Unknown language code") != std::string::npos, c.unknown) << run.err;
    EXPECT_NE(run.err.find("STEP1 Ready\n"), std::string::npos) << run.err;
  }
}

// Ticks of processor time the process used so far (user and system).
long CpuTicks(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text;
  std::getline(stat, text);
  const size_t close = text.rfind(')');
  if (close == std::string::npos) return -1;
  std::istringstream fields(text.substr(close + 2));
  std::string field;
  long utime = 0, stime = 0;
  // Fields after the command name: state is the first; utime and stime are the 12th and 13th.
  for (int i = 1; i <= 13 && fields >> field; ++i) {
    if (i == 12) utime = std::stol(field);
    if (i == 13) stime = std::stol(field);
  }
  return utime + stime;
}

TEST_F(ProgramRunTest, ProjectNamesUnderTheCLocale) {
  // Under the C locale a name with "é" must still become its directory, and a refused name
  // says which project stays active.
  setenv("LC_ALL", "C", 1);
  setenv("LANG", "C", 1);
  const RunResult run = Run({}, "P caf\xc3\xa9\nP TEMPLATES\nL\nQ\n");
  unsetenv("LC_ALL");
  unsetenv("LANG");
  EXPECT_NE(run.out.find("Created project: caf\xc3\xa9\n"), std::string::npos) << run.out;
  EXPECT_EQ(ReadText(dir_ / "projects" / "caf\xc3\xa9" / "project_name.txt"), "caf\xc3\xa9");
  EXPECT_NE(run.err.find("TEMPLATES is reserved for the task templates\n"
                         "Failed to create new project!\n"
                         "caf\xc3\xa9 stays the active project\n"),
            std::string::npos)
      << run.err;
  EXPECT_NE(run.out.find("*caf\xc3\xa9"), std::string::npos) << run.out;
  EXPECT_FALSE(fs::exists(dir_ / "projects" / "TEMPLATES"));
}

TEST_F(ProgramRunTest, DeeplyNestedFilesAreRefusedAndTheProgramGoesOn) {
  auto repeat = [](const std::string& piece, size_t times) {
    std::string out;
    for (size_t i = 0; i < times; ++i) out += piece;
    return out;
  };
  const auto protocol =
      dir_.WriteFile("deep_protocol.xml",
                     "<Protocol><Arraycode>1</Arraycode><Sequence>" + repeat("<Measure>", 20000) +
                         repeat("</Measure>", 20000) + "</Sequence></Protocol>");
  const auto xml = dir_.WriteFile(
      "deep.xml", "<Settings>" + repeat("<a>", 40000) + repeat("</a>", 40000) + "</Settings>");
  const auto json = dir_.WriteFile("deep.json", "{\"x\":" + repeat("[", 100000) + "}");
  const std::string refusal = "nested deeper than 256 levels";

  const RunResult first = Run({}, "P Deep\nT Line," + kDemoDir + "/demo_2x16_spread.xml," +
                                      protocol.string() + ",1,1,1,0,0,0\nw " + xml.string() +
                                      "\nw " + json.string() + ",2\ng measure\nQ\n");
  EXPECT_EQ(first.exitCode, 0) << first.err;
  EXPECT_NE(first.out.find("Created task (ID = 1)"), std::string::npos) << first.out;
  EXPECT_NE(first.out.find("XML Protocol file exception: " + protocol.string() + " " + refusal),
            std::string::npos)
      << first.out;
  EXPECT_NE(first.err.find("Read settings error:" + xml.string() + ": " + refusal),
            std::string::npos)
      << first.err;
  EXPECT_NE(first.err.find("Read settings error:" + json.string() + ": " + refusal),
            std::string::npos)
      << first.err;
  EXPECT_NE(first.out.find("measure\t0"), std::string::npos);

  // The task with that protocol is active: the next start loads it and still serves.
  const RunResult second = Run({}, "g measure\nQ\n");
  EXPECT_EQ(second.exitCode, 0) << second.err;
  EXPECT_NE(second.out.find("XML Protocol file exception: " + protocol.string() + " " + refusal),
            std::string::npos)
      << second.out;
  EXPECT_NE(second.out.find("measure\t0"), std::string::npos) << second.out;
}

TEST_F(ProgramRunTest, ClosedInputLeavesTheProgramIdleAndServing) {
  Child child = Spawn({"--no_gui", "-c", config_.string()}, dir_.path());
  ASSERT_GT(child.pid, 0);
  // The last line has no line feed: the end of the input still runs it.
  const std::string input = "g measure";
  ASSERT_EQ(write(child.in, input.data(), input.size()), static_cast<ssize_t>(input.size()));
  close(child.in);
  // Wait for the answer, which shows the console has seen the end of its input.
  std::string out;
  const auto deadline = std::chrono::steady_clock::now() + kRunLimit;
  while (out.find("measure\t0") == std::string::npos &&
         std::chrono::steady_clock::now() < deadline) {
    pollfd request{child.out, POLLIN, 0};
    if (poll(&request, 1, 200) > 0) {
      char chunk[4096];
      const ssize_t count = read(child.out, chunk, sizeof chunk);
      if (count <= 0) break;
      out.append(chunk, static_cast<size_t>(count));
    }
  }
  EXPECT_NE(out.find("measure\t0"), std::string::npos) << out;
  // A console that kept turning on the ended input would burn its processor time here.
  const long before = CpuTicks(child.pid);
  std::this_thread::sleep_for(std::chrono::seconds(2));
  const long after = CpuTicks(child.pid);
  const long ticksPerSecond = sysconf(_SC_CLK_TCK);
  EXPECT_LT(after - before, ticksPerSecond / 2);
  EXPECT_EQ(waitpid(child.pid, nullptr, WNOHANG), 0) << "the program ended without quit";
  kill(child.pid, SIGKILL);
  waitpid(child.pid, nullptr, 0);
  close(child.out);
  close(child.err);
}

// The simulated instrument's GPS receiver is powered by the GPS thread through the FPGA and
// its fix reaches the console: G is asked until it shows a 3D fix with the satellites.
TEST_F(ProgramRunTest, ConsoleShowsTheSimulatedReceiversFix) {
  Child child = Spawn({"--no_gui", "-c", config_.string()}, dir_.path());
  ASSERT_GT(child.pid, 0);
  signal(SIGPIPE, SIG_IGN);
  std::string out;
  const auto deadline = std::chrono::steady_clock::now() + kRunLimit;
  auto lastAsk = std::chrono::steady_clock::now() - std::chrono::seconds(1);
  constexpr auto kAskEvery = std::chrono::milliseconds(500);
  // The receiver's sentences of one second come one by one, so an answer can show part of
  // a fix; ask again until one answer shows all of it.
  const std::string position = "GPS Position: Lat:  59.500000 Lon: 18.000000, fix=3, sig=1 8/8 ";
  const std::string satellite = "PRN04:* Elevation=45 Azimuth=120 Sig=42 dB\n";
  const auto complete = [&] {
    return out.find(position) != std::string::npos && out.find(satellite) != std::string::npos &&
           out.find("PRN29:*") != std::string::npos;
  };
  while (!complete() && std::chrono::steady_clock::now() < deadline) {
    if (std::chrono::steady_clock::now() - lastAsk >= kAskEvery) {
      lastAsk = std::chrono::steady_clock::now();
      ASSERT_EQ(write(child.in, "G\n", 2), 2);
    }
    pollfd request{child.out, POLLIN, 0};
    if (poll(&request, 1, 100) > 0) {
      char chunk[4096];
      const ssize_t count = read(child.out, chunk, sizeof chunk);
      if (count <= 0) break;
      out.append(chunk, static_cast<size_t>(count));
    }
  }
  ASSERT_EQ(write(child.in, "Q\n", 2), 2);
  close(child.in);
  char chunk[4096];
  while (read(child.out, chunk, sizeof chunk) > 0) {
  }
  int status = 0;
  waitpid(child.pid, &status, 0);
  close(child.out);
  close(child.err);
  EXPECT_NE(out.find(position), std::string::npos) << out;
  EXPECT_NE(out.find(satellite), std::string::npos) << out;
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

}  // namespace
