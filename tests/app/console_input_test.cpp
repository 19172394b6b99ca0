// Test label: threads
// Console command interface: line collection (every buffered line handled, overlong lines
// dropped, the end of input), the command table, the console variables, refusals while the
// engine has a run (a measurement manager thread holds one), the GPS clock setting through
// the device seam and the result listings.

#include "app/console_input.h"

#include <gtest/gtest.h>
#include <unistd.h>
#include <wx/app.h>
#include <wx/config.h>
#include <wx/log.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/captured_console.h"
#include "app/hooks.h"
#include "core/config.h"
#include "core/locks.h"
#include "core/thread_holder.h"
#include "core/ui_message_server.h"
#include "engine/instrument.h"
#include "engine/measure_mgr.h"
#include "engine/measure_request.h"
#include "engine/unattended_mode.h"
#include "platform/device_provider.h"
#include "sim/sim_device_provider.h"
#include "store/gps_info.h"
#include "store/instrument_peers.h"
#include "store/log.h"
#include "store/project.h"
#include "store/task.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

size_t Count(const std::string& text, const std::string& piece) {
  size_t count = 0;
  for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) {
    ++count;
  }
  return count;
}

std::vector<std::string> Texts(const std::vector<ConsoleLineBuffer::Line>& lines) {
  std::vector<std::string> texts;
  for (const auto& line : lines) texts.push_back(line.overlong ? "<overlong>" : line.text);
  return texts;
}

TEST(ConsoleLineBufferTest, CollectsLinesAcrossChunksAndDropsOverlongOnes) {
  const std::string fits(kConsoleLineBufferBytes - 1, 'a');
  const std::string tooLong(kConsoleLineBufferBytes, 'b');
  struct Case {
    const char* legend;
    std::vector<std::string> chunks;
    bool finish;
    std::vector<std::string> lines;
  };
  const std::vector<Case> cases = {
      {"two lines in one chunk", {"g\nL\n"}, false, {"g", "L"}},
      {"line split across chunks", {"s unatt", "endedmode 1\nP"}, false, {"s unattendedmode 1"}},
      {"empty line", {"\n"}, false, {""}},
      {"carriage return stays in the line", {"L\r\n"}, false, {"L\r"}},
      {"a line of the buffer's size less its line feed fits", {fits + "\n"}, false, {fits}},
      {"a line of the buffer's size is dropped, the next line survives",
       {tooLong.substr(0, 100), tooLong.substr(100) + "tail\nL\n"},
       false,
       {"<overlong>", "L"}},
      {"unterminated last line at the end", {"g\nQ"}, true, {"g", "Q"}},
      {"overlong last line at the end", {tooLong}, true, {"<overlong>"}},
      {"nothing pending at the end", {"g\n"}, true, {"g"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    ConsoleLineBuffer buffer;
    std::vector<ConsoleLineBuffer::Line> lines;
    for (const std::string& chunk : c.chunks) buffer.Append(chunk.data(), chunk.size(), lines);
    if (c.finish) buffer.Finish(lines);
    EXPECT_EQ(Texts(lines), c.lines);
  }
}

// Commands reach the projects, the system database and the export folder through the
// configured paths, whose defaults are the instrument's own storage: each test has a
// configuration of its own that puts them in its own folder.
class ConsoleInputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    OpenConfig(wxString((dir_ / "quorvane.conf").string()));
    wxMutexLocker lock(ConfigMutex);
    wxConfigBase* config = wxConfigBase::Get(false);
    config->Write("/Projects/DirectoryPath", wxString((dir_ / "projects").string()));
    config->Write("/Instrument/SystemDBPath", wxString((dir_ / "system.db").string()));
    config->Write("/Export/DirectoryPath", wxString((dir_ / "export").string()));
  }
  void TearDown() override { CloseConfig(); }

  TempDir dir_;
};

TEST_F(ConsoleInputTest, EveryBufferedLineIsHandledInOrder) {
  CapturedConsole console;
  console.Feed("s unattendedmode 1\ng unattendedmode\nx\n");
  const std::string out = console.Out();
  EXPECT_NE(out.find("unattendedmode\t1\n"), std::string::npos);
  EXPECT_NE(out.find("*** Unknown Command (x)\nType ? for a list of known commands.\n"),
            std::string::npos);
  EXPECT_EQ(Count(out, "\n>"), 3u);
  SetUnattendedMode(false);
}

TEST_F(ConsoleInputTest, UnknownLinesAndOverlongLines) {
  CapturedConsole console;
  console.Feed("\n" + std::string(kConsoleLineBufferBytes + 1, 'g') + "\nL\r\n");
  const std::string out = console.Out();
  EXPECT_NE(out.find(std::string("*** Unknown Command (") + '\0' + ")\n"), std::string::npos);
  EXPECT_NE(console.Err().find("*** Line too long"), std::string::npos);
  // Nothing of the long line ran as a command.
  EXPECT_EQ(out.find("measure"), std::string::npos);
}

TEST_F(ConsoleInputTest, GetAndSetConsoleVariables) {
  struct Case {
    const char* line;
    bool unattendedBefore;
    bool unattendedAfter;
    const char* printed;
  };
  const std::vector<Case> cases = {
      {"s unattendedmode 1", false, true, ""},
      {"s unattendedmode", true, false, ""},
      {"s unattendedmode abc", true, false, ""},
      {"s other 1 unattendedmode 7", false, true, ""},
      {"g foo", false, false, ""},
      {"g measure unattendedmode", true, true, "measure\t0\nunattendedmode\t1\n"},
      {"g\tunattendedmode\r", false, false, "unattendedmode\t0\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    SetUnattendedMode(c.unattendedBefore);
    CapturedConsole console;
    console->HandleLine(c.line);
    EXPECT_EQ(IsUnattendedMode(), c.unattendedAfter);
    EXPECT_EQ(console.Out(), c.printed);
  }
  SetUnattendedMode(false);
}

// A run asked for from elsewhere (the keys), which the console never posted nor heard of: the
// changing commands are refused, g measure says 1, and m stops that run.
TEST_F(ConsoleInputTest, ChangingCommandsAreRefusedWhileTheEngineHasARun) {
  // A manager that takes no message until the test lets it: what is posted stays asked for.
  std::atomic<bool> open{false};
  StartMeasureMgr(50, [&open] {
    MeasureMgrHardware hardware;
    hardware.create = [&open] {
      while (!open) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    };
    return new MeasureMgr(hardware);
  });
  PostMeasureRequest(std::make_shared<MeasureRequest>());
  const char* kRefusal = "**** Error: Measurement is running. Request cancelled!\n";
  for (const char* line : {"P name", "T a,b,c,1,1,1,0,0,0", "S 1", "W /tmp/x.xml", "w /tmp/x"}) {
    SCOPED_TRACE(line);
    CapturedConsole console;
    console->HandleLine(line);
    EXPECT_EQ(console.Err(), kRefusal);
    EXPECT_EQ(console.Out(), "");
  }
  EXPECT_FALSE(fs::exists(dir_ / "projects")) << "P made nothing";
  CapturedConsole console;
  console->HandleLine("g measure");
  console->HandleLine("m");
  console->HandleLine("g measure");
  EXPECT_EQ(console.Out(), "measure\t1\nStopping measuring process..\nmeasure\t0\n");
  open = true;
  StopMeasureMgr();
  JoinStoppedThreads();
}

TEST_F(ConsoleInputTest, TaskCreationNeedsNineItems) {
  CapturedConsole console;
  console->HandleLine("T Demo,spread.xml,proto.xml,1,1,1,0,0");
  EXPECT_EQ(console.Err(), " Too few arguments\n");
}

// The quit hook stands for the application's exit; it sees the console's last word.
int gQuitCalls = 0;
void CountQuit() { ++gQuitCalls; }

TEST_F(ConsoleInputTest, QuitWithoutGuiEndsTheApplicationAndRunsNoFurtherLine) {
  gQuitCalls = 0;
  SetConsoleQuitHook(CountQuit);
  {
    CapturedConsole console;
    console.Feed("Q\ns unattendedmode 1\n");
    EXPECT_NE(console.Out().find("## User requested to quit the application ##"),
              std::string::npos);
  }
  {
    CapturedConsole withGui(true);
    withGui.Feed("Q\n");
  }
  SetConsoleQuitHook(nullptr);
  EXPECT_EQ(gQuitCalls, 1);
  EXPECT_FALSE(IsUnattendedMode());
}

// The program's quit hook asks the main loop to end through the event target, which the loop
// clears on its way out: a quit that comes later (the console thread runs on while the main
// thread shuts down) must not queue anything on the application, since queuing wakes a loop
// that is then being destroyed.
TEST_F(ConsoleInputTest, TheProgramsQuitReachesTheApplicationOnlyThroughTheEventTarget) {
  wxAppConsole* app = wxAppConsole::GetInstance();
  ASSERT_NE(nullptr, app);
  app->DeletePendingEvents();
  InstallConsoleQuitHook();
  const ConsoleQuitHook quit = GetConsoleQuitHook();
  ASSERT_NE(nullptr, quit);
  SetApp(nullptr);
  quit();
  EXPECT_FALSE(app->HasPendingEvents()) << "the loop has ended: nothing may wake it";
  SetApp(app);
  quit();
  EXPECT_TRUE(app->HasPendingEvents()) << "the running loop is asked to end";
  app->DeletePendingEvents();
  SetApp(nullptr);
  RemoveConsoleQuitHook();
}

TEST_F(ConsoleInputTest, AFloodOfInputIsPassedOverInFewTurns) {
  // A line of a megabyte, then Q: each turn takes what has arrived, kilobytes at a time, so
  // the quit is reached within a thousand turns.
  TempDir dir;
  const std::string flood(1 << 20, 'x');
  const auto file = dir.WriteFile("input", flood + "\nQ\n");
  FILE* input = fopen(file.c_str(), "rb");
  ASSERT_NE(input, nullptr);
  gQuitCalls = 0;
  SetConsoleQuitHook(CountQuit);
  {
    CapturedConsole console(false, fileno(input));
    const size_t turns = flood.size() / 1024 + 2;
    for (size_t turn = 0; turn < turns && gQuitCalls == 0; ++turn) {
      console->ReadAvailableInput(0);
    }
    EXPECT_EQ(gQuitCalls, 1);
    EXPECT_EQ(Count(console.Err(), "*** Line too long"), 1u);
  }
  SetConsoleQuitHook(nullptr);
  fclose(input);
}

TEST_F(ConsoleInputTest, TransmitterUpdateTakesTheNextLineAsAnswer) {
  for (const char* answer : {"no", "yes please"}) {
    SCOPED_TRACE(answer);
    CapturedConsole console;
    console.Feed(std::string("U\n") + answer + "\ng measure\n");
    const std::string out = console.Out();
    EXPECT_EQ(out.find("Unknown Command"), std::string::npos);
    // There is no transmitter to switch.
    EXPECT_NE(out.find("No action taken\n-------------------\n"), std::string::npos);
    EXPECT_EQ(out.find("Tx is in usb boot loader mode"), std::string::npos);
    EXPECT_NE(out.find("measure\t0"), std::string::npos);
  }
}

TEST_F(ConsoleInputTest, TransmitterUpdateWaitsForTheAnswerOnTheInput) {
  int pipeFds[2];
  ASSERT_EQ(pipe(pipeFds), 0);
  const std::string answer = "yes\n";
  ASSERT_EQ(write(pipeFds[1], answer.data(), answer.size()), static_cast<ssize_t>(answer.size()));
  close(pipeFds[1]);
  CapturedConsole console(false, pipeFds[0]);
  console->HandleLine("U");
  close(pipeFds[0]);
  EXPECT_NE(console.Out().find("Action confirmed by user\n"), std::string::npos);
}

// A 3D fix at 59.5 N 18.25 E, 2026-12-14 05:30:15.50 UTC, one of two satellites in use.
NmeaInfo FixWithTime() {
  NmeaInfo info = EmptyNmeaInfo();
  info.sig = 1;
  info.fix = kNmeaFix3D;
  info.utc = {126, 11, 14, 5, 30, 15, 50};
  info.lat = 5930.0;  // degrees x 100 + minutes
  info.lon = 1815.0;
  info.satinfo.inUse = 1;
  info.satinfo.inView = 2;
  info.satinfo.sat[0] = {7, 1, 45, 180, 38};
  info.satinfo.sat[1] = {12, 0, 5, 20, 0};
  return info;
}

TEST(ConsoleGpsTest, GpsInformationAndClockSetting) {
  TempDir dir;
  SimOptions options;
  options.storageRoot = dir / "hda1";
  auto provider = std::make_unique<SimDeviceProvider>(options);
  SimDeviceProvider* sim = provider.get();
  InstallDeviceProvider(std::move(provider));

  StopGps();
  {
    CapturedConsole console;
    console->HandleLine("I");
    EXPECT_EQ(console.Out(), "Failed to get UTC time from GPS!\n");
    EXPECT_TRUE(sim->HostRecord().ClockSettings().empty());
  }
  // Signal without a fix: a time to show, none to set the clock from.
  NmeaInfo noFix = FixWithTime();
  noFix.fix = kNmeaFixBad;
  PublishGpsInfo(noFix);
  {
    CapturedConsole console;
    console->HandleLine("I");
    EXPECT_EQ(console.Out(), "Failed to get UTC time from GPS!\n");
  }
  PublishGpsInfo(FixWithTime());
  {
    CapturedConsole console;
    console->HandleLine("G");
    console->HandleLine("I");
    EXPECT_EQ(console.Out(),
              "GPS Position: Lat:  59.500000 Lon: 18.250000, fix=3, sig=1 1/2 "
              "2026-12-14 05:30:15 UTC\n"
              "PRN07:* Elevation=45 Azimuth=180 Sig=38 dB\n"
              "PRN12:  Elevation= 5 Azimuth= 20 Sig= 0 dB\n"
              "Try to set system time to GPS UTC (2026-12-14 05:30:15)\n");
    const std::vector<timespec> settings = sim->HostRecord().ClockSettings();
    ASSERT_EQ(settings.size(), 1u);
    wxDateTime expected(14, wxDateTime::Dec, 2026, 5, 30, 15);
    expected.MakeFromTimezone(wxDateTime::UTC);
    EXPECT_EQ(settings[0].tv_sec, expected.GetTicks());
    EXPECT_EQ(settings[0].tv_nsec, 500000000L);
  }
  StopGps();
}

TEST(ConsoleSplitTest, WordsAndLists) {
  EXPECT_EQ(SplitConsoleWords(" a\tb,c\r\n"), (std::vector<wxString>{"a", "b,c"}));
  EXPECT_EQ(SplitConsoleList(" a, b;;c\t d\r\n"), (std::vector<wxString>{"a", "b", "c\t", "d"}));
}

// A projects root with one active project whose active task holds `count` values.
class ConsoleResultsTest : public ConsoleInputTest {
 protected:
  void TearDown() override {
    SetLogProject(nullptr);
    ClearProjects();
    SetActiveTaskIdCache(-1);
    ConsoleInputTest::TearDown();
  }
  void StoreValues(int count) {
    std::unique_ptr<Project> project = CreateProject("Survey", "TEST");
    ASSERT_TRUE(project);
    project->SetActive();
    Database& db = project->GetDatabase();
    db.ExecuteUpdate("INSERT INTO Tasks (Name, Active) VALUES ('Line 1', 1);");
    db.ExecuteUpdate("INSERT INTO Measures (StationID) VALUES (1);");
    for (int i = 1; i <= count; ++i) {
      wxSQLite3Statement insert = db.PrepareStatement(
          "INSERT INTO DPV (TaskID, MeasureID, Channel, SeqNum, DatatypeID, DataValue, DataSDev,"
          " ADValue, ADRange, Status) VALUES (1, 1, 1, ?, 2, 125.5, 0.25, 1024.0, 3, 0);");
      insert.Bind(1, i);
      insert.ExecuteUpdate();
    }
    project->Close();
  }

  wxLogNull quiet_;
};

TEST_F(ConsoleResultsTest, AllResultsShowsTheNewestHundredValues) {
  struct Case {
    int stored;
    size_t shown;
    int firstSeq;
  };
  for (const Case& c : {Case{30, 30, 1}, Case{120, 100, 21}}) {
    SCOPED_TRACE(c.stored);
    TearDown();
    SetUp();
    StoreValues(c.stored);
    CapturedConsole console;
    console->HandleLine("A");
    const std::string out = console.Out();
    EXPECT_EQ(Count(out, "App.Res"), c.shown);
    char firstRow[64];
    snprintf(firstRow, sizeof firstRow, "    1   1  %3d  App.Res ", c.firstSeq);
    EXPECT_NE(out.find(firstRow), std::string::npos) << out;
    EXPECT_EQ(console.Err(), "");
  }
}

TEST_F(ConsoleResultsTest, RecentResultsFormatTheLatestMeasure) {
  StoreValues(1);
  CapturedConsole console;
  console->HandleLine("R");
  EXPECT_EQ(console.Out(),
            "Measure Results:\n"
            "Showing results for latest measure (id=1)\n"
            "Ch  Seq  Type             ADValue    Range  Value   Unit  S.Dev\n"
            "--  ---  ---------------  ---------  -----  ------  ----  -----\n"
            " 1    1  App.Res             1024.0  0003   125.50   \xce\xa9m  0.2500\n");
}

TEST_F(ConsoleResultsTest, TaskCreationChecksItsArgumentsBeforeCreatingAnything) {
  const std::string demo = std::string(QV_SOURCE_DIR) + "/data/protocols/";
  const std::string spread = demo + "demo_2x16_spread.xml";
  struct Case {
    std::string line;
    const char* out;
    const char* err;
  };
  const std::vector<Case> cases = {
      {"T Demo," + spread + ",p.xml,abc,1,1,0,0,0", "", "Error: Electrode spaceing x =abc\n"},
      {"T Demo," + spread + ",p.xml,1,1,1,0,0,1z", "", "Error: Base reference  z =1z\n"},
      // A spacing that is not greater than 0 makes no task (every data point would fail).
      {"T Demo," + spread + "," + demo + "demo_wenner.xml,0,1,1,0,0,0", "",
       "Error: Electrode spaceing x =0 must be greater than 0\n"},
      {"T Demo," + spread + "," + demo + "demo_wenner.xml,1,-2,1,0,0,0", "",
       "Error: Electrode spaceing y =-2 must be greater than 0\n"},
      {"T Demo," + spread + "," + demo + "demo_wenner.xml,1,1,nan,0,0,0", "",
       "Error: Electrode spaceing z =nan must be greater than 0\n"},
      {"T Demo," + spread + "," + demo + "missing.xml,1,1,1,0,0,0",
       "Can not initialize protocolfile\n", ""},
  };
  CreateInstrument();
  {
    CapturedConsole console;
    console->HandleLine("T Demo,s.xml,p.xml,1,1,1,0,0,0");
    EXPECT_EQ(console.Err(), "No active project! Press P to create a new project.\n");
  }
  std::unique_ptr<Project> project = CreateProject("Survey", "TEST");
  ASSERT_TRUE(project);
  Project* owned = project.release();
  {
    InstrumentLocker lock(__FILE__, __LINE__);
    GetInstrument()->SetProject(owned);
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    CapturedConsole console;
    console->HandleLine(c.line);
    EXPECT_EQ(console.Out(), c.out);
    EXPECT_EQ(console.Err(), c.err);
  }
  EXPECT_EQ(owned->GetDatabase().ExecuteScalar("SELECT COUNT(*) FROM Tasks;"), 0);
  DestroyInstrument();
}

TEST_F(ConsoleResultsTest, StationWhoseDataPointsCannotBeStoredIsNotKept) {
  const std::string demo = std::string(QV_SOURCE_DIR) + "/data/protocols/";
  CreateInstrument();
  InstallInstrumentPeersHook();
  InstallOpenActiveProjectHook();
  InstallProtocolProgressHook();
  std::unique_ptr<Project> created = CreateProject("Survey", "TEST");
  ASSERT_TRUE(created);
  Project* project = created.release();
  {
    InstrumentLocker lock(__FILE__, __LINE__);
    GetInstrument()->SetProject(project);
  }
  Database& db = project->GetDatabase();
  auto count = [&db](const char* table) {
    return db.ExecuteScalar(wxString::Format("SELECT COUNT(*) FROM %s;", table));
  };
  {
    CapturedConsole console;
    console->HandleLine("T Demo," + demo + "demo_2x16_spread.xml," + demo +
                        "demo_wenner.xml,1,1,1,0,0,0");
    console->HandleLine("S 1");
    ASSERT_EQ(console.Err(), "");
  }
  const int dataPoints = count("DP_ABMN");
  ASSERT_GT(dataPoints, 0);

  // The card is full: the file may not grow by a single page.
  const int pages = db.ExecuteScalar("PRAGMA page_count;");
  db.ExecuteQuery(wxString::Format("PRAGMA max_page_count=%d;", pages)).Finalize();
  {
    // Rolled on by half a spread: the new station needs data points of its own.
    CapturedConsole console;
    console->HandleLine("S 2");
    EXPECT_NE(console.Err().find("CreateNewStation() Failed!\n"), std::string::npos)
        << console.Err();
    EXPECT_EQ(console.Out().find("Created new station"), std::string::npos) << console.Out();
  }
  EXPECT_EQ(count("Stations"), 1);
  EXPECT_EQ(count("DP_ABMN"), dataPoints);
  {
    InstrumentLocker lock(__FILE__, __LINE__);
    EXPECT_EQ(GetInstrument()->GetTask()->CurrentStationID, 1) << "back on the stored station";
  }

  // With room again the same station is made whole.
  db.ExecuteQuery("PRAGMA max_page_count=1073741823;").Finalize();
  {
    CapturedConsole console;
    console->HandleLine("S 2");
    EXPECT_NE(console.Out().find("Created new station (ID = 2)"), std::string::npos)
        << console.Out();
  }
  EXPECT_EQ(count("Stations"), 2);
  EXPECT_GT(count("DP_ABMN"), dataPoints);
  RemoveProtocolProgressHook();
  RemoveOpenActiveProjectHook();
  RemoveInstrumentPeersHook();
  DestroyInstrument();
}

// An m that starts no run says why on the error stream; it starts no session. Without a
// project or a task it ends as a run's end does, so that a script waiting for the end goes on;
// refused (nothing to measure with), it prints only its refusal.
TEST_F(ConsoleResultsTest, MeasuringThatCannotStartSaysWhy) {
  const std::string demo = std::string(QV_SOURCE_DIR) + "/data/protocols/";
  const std::string ended = "Starting measuring process (continue)..\nMeasuring stopped!\n";
  CreateInstrument();
  InstallInstrumentPeersHook();
  InstallProtocolProgressHook();
  {
    SCOPED_TRACE("no project");
    CapturedConsole console;
    console->HandleLine("m");
    EXPECT_EQ(console.Out(), ended);
    EXPECT_EQ(console.Err(), "No active project! Press P to create a new project.\n");
  }
  std::unique_ptr<Project> created = CreateProject("Survey", "TEST");
  ASSERT_TRUE(created);
  Project* project = created.release();
  {
    InstrumentLocker lock(__FILE__, __LINE__);
    GetInstrument()->SetProject(project);
  }
  SetLogProject(std::make_unique<Project>(*project));
  {
    SCOPED_TRACE("no task");
    CapturedConsole console;
    console->HandleLine("m");
    EXPECT_EQ(console.Out(), ended);
    EXPECT_EQ(console.Err(), "Error: No task\n");
  }
  {
    SCOPED_TRACE("no working receiver");
    CapturedConsole console;
    console->HandleLine("T Demo," + demo + "demo_2x16_spread.xml," + demo +
                        "demo_wenner.xml,1,1,1,0,0,0");
    console->HandleLine("S 1");
    ASSERT_EQ(console.Err(), "");
    CapturedConsole measure;
    measure->HandleLine("m");
    EXPECT_EQ(measure.Out(), "");
    EXPECT_EQ(measure.Err(), std::string(kReceiverNotReadyText) + "\n");
  }
  Database& db = project->GetDatabase();
  EXPECT_EQ(db.ExecuteScalar("SELECT COUNT(*) FROM Sessions;"), 0) << "no session was started";
  EXPECT_EQ(db.ExecuteScalar(wxString::Format("SELECT COUNT(*) FROM Log WHERE WhatEnglish = '%s';",
                                              kReceiverNotReadyText)),
            1);
  SetLogProject(nullptr);
  RemoveProtocolProgressHook();
  RemoveInstrumentPeersHook();
  DestroyInstrument();
}

// P takes the name as typed and returns once its project is the instrument's, or says that it
// is not.
TEST_F(ConsoleResultsTest, ProjectNamesAreTakenWholeAndTheActivationIsChecked) {
  CreateInstrument();
  InstallOpenActiveProjectHook();
  struct Case {
    const char* line;
    const char* name;
  };
  for (const Case& c :
       {Case{"P Survey", "Survey"}, Case{"P  it's \"quoted\" \r", "it's \"quoted\""},
        Case{"P\tnorth line\t", "north line"}}) {
    SCOPED_TRACE(c.line);
    CapturedConsole console;
    console->HandleLine(c.line);
    EXPECT_EQ(console.Out(),
              std::string("Create a new Project\nCreated project: ") + c.name + "\n");
    EXPECT_EQ(console.Err(), "");
    InstrumentLocker lock(__FILE__, __LINE__);
    Project* open = GetInstrument()->GetProject();
    ASSERT_NE(open, nullptr);
    EXPECT_EQ(open->GetName(), wxString::FromUTF8(c.name));
  }

  // The active-project file cannot be written: the project is made, but does not become the
  // instrument's, and P says so.
  fs::remove(dir_ / "projects" / "active_project.txt");
  fs::create_directory(dir_ / "projects" / "active_project.txt");
  {
    CapturedConsole console;
    console->HandleLine("P Unreached");
    EXPECT_NE(console.Out().find("Created project: Unreached\n"), std::string::npos);
    EXPECT_EQ(console.Err(), "Failed to make Unreached the active project!\n");
  }
  {
    InstrumentLocker lock(__FILE__, __LINE__);
    EXPECT_EQ(GetInstrument()->GetProject()->GetName(), "north line");
  }
  RemoveOpenActiveProjectHook();
  DestroyInstrument();
}

// While a page waits on the operator, every command that would change (or start measuring
// on) the instrument's state says so and does nothing; the console answers at once.
TEST_F(ConsoleResultsTest, ChangingCommandsAreRefusedWhileAnOperatorsDialogIsOpen) {
  const std::string demo = std::string(QV_SOURCE_DIR) + "/data/protocols/";
  const std::string settings = (dir_ / "settings.xml").string();
  CreateInstrument();
  InstallOpenActiveProjectHook();
  InstallInstrumentPeersHook();
  InstallProtocolProgressHook();
  {
    CapturedConsole console;
    console->HandleLine("P Survey");
    console->HandleLine("T Demo," + demo + "demo_2x16_spread.xml," + demo +
                        "demo_wenner.xml,1,1,1,0,0,0");
    ASSERT_EQ(console.Err(), "");
  }
  const std::string refusal =
      "**** Error: The instrument is busy with an operator's dialog. Request cancelled!\n";
  {
    OperatorDialogMark mark;
    const std::vector<std::string> lines = {"P Other",       "T Second,a.xml,b.xml,1,1,1,0,0,0",
                                            "S 1",           "W " + settings,
                                            "w " + settings, "m"};
    for (const std::string& line : lines) {
      SCOPED_TRACE(line);
      CapturedConsole console;
      console->HandleLine(line);
      EXPECT_EQ(console.Err(), refusal);
      EXPECT_EQ(console.Out(), "") << "a refusal prints only itself";
    }
  }
  EXPECT_FALSE(fs::exists(dir_ / "projects" / "Other"));
  EXPECT_FALSE(fs::exists(settings));
  {
    InstrumentLocker lock(__FILE__, __LINE__);
    Project* project = GetInstrument()->GetProject();
    ASSERT_NE(project, nullptr);
    EXPECT_EQ(project->GetName(), "Survey");
    EXPECT_EQ(project->GetDatabase().ExecuteScalar("SELECT COUNT(*) FROM Tasks;"), 1);
    EXPECT_EQ(project->GetDatabase().ExecuteScalar("SELECT COUNT(*) FROM Sessions;"), 0);
    EXPECT_EQ(project->GetDatabase().ExecuteScalar("SELECT COUNT(*) FROM Stations;"), 0);
  }
  // Once the dialog is closed the same commands run.
  {
    CapturedConsole console;
    console->HandleLine("W " + settings);
    EXPECT_EQ(console.Err(), "");
  }
  EXPECT_TRUE(fs::exists(settings));
  RemoveProtocolProgressHook();
  RemoveInstrumentPeersHook();
  RemoveOpenActiveProjectHook();
  DestroyInstrument();
}

TEST_F(ConsoleResultsTest, ResultsWithoutProject) {
  CapturedConsole console;
  console->HandleLine("R");
  EXPECT_EQ(console.Err(), "No active project! Press P to create a new project.\n");
}

}  // namespace
