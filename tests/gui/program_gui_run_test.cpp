// Whole runs of the built program on the simulated instrument with its GUI (under the test's X
// server, without a window manager): it opens its window, the console's Q closes it, the
// program says goodbye and writes its configuration; keypad keys (sent through the X server's
// test extension) reach the question they open, whose highlighted row moves and is the one
// answered, and Q ends the program while the question is open; one F12 asks its question once;
// settings read from a file and kept by an older task stay as they are when the operator goes
// through the settings pages; while an operator's dialog is open (the create-task dialog, the pause
// dialog) the console refuses what would change the instrument and goes on answering, and the
// pause's Resume goes on with the paused task; once the power-off is answered Yes no run
// starts, and the wait for the run that went on ends with it; the OpenGL driver is loaded only once
// the keys show the pseudo-section; with --no_gui it runs without any display.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "gui/gui_test_support.h"
#include "support/child_process.h"
#include "support/temp_dir.h"

// Last: Xlib defines macros (None, Bool, Status) that other headers use as names.
// clang-format off
#include <X11/Xlib.h>
#include <X11/Xutil.h>
// clang-format on

namespace {

namespace fs = std::filesystem;

const std::string kProgram = std::string(QV_BINARY_DIR) + "/src/quorvane";
// The main window's title: the instrument's display name.
const char* const kWindowTitle = "Nodra Quorvane QV";
// A run that has not ended by then is stuck; it is killed so that the test reports it.
constexpr auto kRunLimit = std::chrono::seconds(90);
// Longer than a busy machine takes to answer a key (a page shown, a dialog or the menu open).
constexpr long kBusyKeyMs = 1250;

struct Child {
  pid_t pid = -1;
  int in = -1;
  int out = -1;
  int err = -1;
  std::string stdoutText;
  std::string stderrText;
};

// Starts the program with argv (no shell) in `home`, which is also its HOME; withDisplay false
// removes DISPLAY from its environment, a `display` given replaces it.
Child Spawn(const std::vector<std::string>& args, const fs::path& home, bool withDisplay,
            const std::string& display = std::string()) {
  const ChildPipes pipes = SpawnChild(kProgram, args, home, withDisplay, display);
  Child child;
  child.pid = pipes.pid;
  child.in = pipes.in;
  child.out = pipes.out;
  child.err = pipes.err;
  return child;
}

// Reads what the child wrote, for up to `waitMs`; false once both outputs are closed.
bool Drain(Child& child, int waitMs) {
  return ReadChildOutput(child.out, child.err, child.stdoutText, child.stderrText, waitMs);
}

// Reads until the condition holds (true) or the run limit passes (false).
bool DrainUntil(Child& child, const std::function<bool()>& condition) {
  const auto deadline = std::chrono::steady_clock::now() + kRunLimit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    Drain(child, 100);
  }
  return true;
}

// Reads to the end and answers the exit code (-1 when it was killed or did not end in time).
int Finish(Child& child) {
  const auto deadline = std::chrono::steady_clock::now() + kRunLimit;
  while (Drain(child, 100)) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(child.pid, SIGKILL);
      break;
    }
  }
  if (child.in >= 0) close(child.in);
  int status = 0;
  waitpid(child.pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

long MsSince(std::chrono::steady_clock::time_point then) {
  return static_cast<long>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - then)
          .count());
}

void Type(Child& child, const std::string& line) {
  signal(SIGPIPE, SIG_IGN);
  const ssize_t written = write(child.in, line.data(), line.size());
  (void)written;
}

// How often `what` stands in `text` from `from` on.
size_t Occurrences(const std::string& text, const std::string& what, size_t from = 0) {
  size_t count = 0;
  for (size_t at = text.find(what, from); at != std::string::npos; at = text.find(what, at + 1))
    ++count;
  return count;
}

// Whether a mapped window with that title exists below `window`.
bool HasWindowTitled(Display* display, Window window, const std::string& title) {
  char* name = nullptr;
  if (XFetchName(display, window, &name) != 0 && name != nullptr) {
    const bool same = title == name;
    XFree(name);
    XWindowAttributes attributes;
    if (same && XGetWindowAttributes(display, window, &attributes) != 0 &&
        attributes.map_state == IsViewable)
      return true;
  }
  Window root = 0;
  Window parent = 0;
  Window* children = nullptr;
  unsigned count = 0;
  if (XQueryTree(display, window, &root, &parent, &children, &count) == 0) return false;
  bool found = false;
  for (unsigned i = 0; i < count && !found; ++i)
    found = HasWindowTitled(display, children[i], title);
  if (children != nullptr) XFree(children);
  return found;
}

// The mapped window with that title below `window`, or 0.
Window FindWindowTitled(Display* display, Window window, const std::string& title) {
  char* name = nullptr;
  if (XFetchName(display, window, &name) != 0 && name != nullptr) {
    const bool same = title == name;
    XFree(name);
    XWindowAttributes attributes;
    if (same && XGetWindowAttributes(display, window, &attributes) != 0 &&
        attributes.map_state == IsViewable)
      return window;
  }
  Window root = 0;
  Window parent = 0;
  Window* children = nullptr;
  unsigned count = 0;
  if (XQueryTree(display, window, &root, &parent, &children, &count) == 0) return 0;
  Window found = 0;
  for (unsigned i = 0; i < count && found == 0; ++i)
    found = FindWindowTitled(display, children[i], title);
  if (children != nullptr) XFree(children);
  return found;
}

void PressKey(const std::string& key) {
  ASSERT_TRUE(PressXKey(key)) << "xdotool key " << key << " (scripts/setup.sh installs xdotool)";
}

// The highlighted (yellow) row of a window: the middle of its yellow pixels in a column near
// its right edge, where no row text lies; -1 when there is none.
int HighlightedRowY(Display* display, Window window) {
  XWindowAttributes attributes;
  if (XGetWindowAttributes(display, window, &attributes) == 0) return -1;
  const int x = attributes.width * 4 / 5;
  XImage* column = XGetImage(display, window, x, 0, 1, static_cast<unsigned>(attributes.height),
                             AllPlanes, ZPixmap);
  if (column == nullptr) return -1;
  int first = -1;
  int last = -1;
  for (int y = 0; y < attributes.height; ++y) {
    const unsigned long pixel = XGetPixel(column, 0, y);
    // The highlight's colour, (252, 232, 82), in the 24-bit screen's pixel layout.
    if (pixel == ((252ul << 16) | (232ul << 8) | 82ul)) {
      if (first < 0) first = y;
      last = y;
    }
  }
  XDestroyImage(column);
  return first < 0 ? -1 : (first + last) / 2;
}

// The slot of the category's tab strip that is drawn up (white), as the operator sees which
// page is shown; -1 when none is. The strip's four tab slots lie side by side from x = 50, one
// every 54 pixels; an up tab is white across its top.
int UpTabSlot(Display* display, Window frame) {
  constexpr int kSlotCentreX[] = {76, 130, 183, 237};
  constexpr int kProbeY = 8;
  XImage* row = XGetImage(display, frame, 0, kProbeY, 300, 1, AllPlanes, ZPixmap);
  if (row == nullptr) return -1;
  int slot = -1;
  for (int i = 0; i < 4; ++i) {
    if (XGetPixel(row, kSlotCentreX[i], 0) == 0xFFFFFFul) slot = i;
  }
  XDestroyImage(row);
  return slot;
}

// The pixels of the screen's top rows (the category and page tabs), to see a key take effect.
std::vector<unsigned long> TabBarPixels(Display* display) {
  constexpr int kTabBarHeight = 48;
  const int width = DisplayWidth(display, DefaultScreen(display));
  XImage* rows = XGetImage(display, DefaultRootWindow(display), 0, 0, static_cast<unsigned>(width),
                           kTabBarHeight, AllPlanes, ZPixmap);
  std::vector<unsigned long> pixels;
  if (rows == nullptr) return pixels;
  for (int y = 0; y < kTabBarHeight; ++y) {
    for (int x = 0; x < width; ++x) pixels.push_back(XGetPixel(rows, x, y));
  }
  XDestroyImage(rows);
  return pixels;
}

struct PixelRect {
  int x, y, width, height;
};

// The pixels of the frame's rectangle, row by row.
std::vector<unsigned long> FramePixels(Display* display, Window frame, const PixelRect& rect) {
  XImage* image = XGetImage(display, frame, rect.x, rect.y, static_cast<unsigned>(rect.width),
                            static_cast<unsigned>(rect.height), AllPlanes, ZPixmap);
  std::vector<unsigned long> pixels;
  if (image == nullptr) return pixels;
  for (int y = 0; y < rect.height; ++y) {
    for (int x = 0; x < rect.width; ++x) pixels.push_back(XGetPixel(image, x, y));
  }
  XDestroyImage(image);
  return pixels;
}

// From a key on, watches for the end of a transmitter link reset pause, to tell whether what
// the key brought waited for it. A wait holds it until the pause ends, however early the key
// came; a busy machine takes as long whenever the pause ends. So only a pause that outlasted
// the key by more than a busy machine takes to answer the keys tells the two apart: on a
// machine so busy that the key came after the pause, or that the pause ended too soon after
// it, a note says that nothing can be told.
class PauseAfterKey {
 public:
  PauseAfterKey(std::function<bool()> ended, std::string name)
      : ended_(std::move(ended)), name_(std::move(name)), inThePause_(!ended_()) {}
  // While waiting for what the key brings.
  void Watch() {
    if (!endSeen_ && ended_()) endSeen_ = std::chrono::steady_clock::now();
  }
  long MsSinceKey(std::chrono::steady_clock::time_point then) const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(then - key_).count();
  }
  long EndMs() const { return endSeen_ ? MsSinceKey(*endSeen_) : -1; }
  // Whether what `keys` keys brought came only after a pause that outlasted the first of them
  // long enough to tell.
  bool WaitedFor(int keys) const {
    if (!inThePause_) {
      std::cout << "note: the key came after " << name_ << std::endl;
      return false;
    }
    if (!endSeen_) return false;
    if (EndMs() >= keys * kBusyKeyMs) return true;
    std::cout << "note: " << name_ << " ended " << EndMs() << " ms after the key, too soon to tell"
              << std::endl;
    return false;
  }

 private:
  std::function<bool()> ended_;
  std::string name_;
  bool inThePause_;
  std::chrono::steady_clock::time_point key_ = std::chrono::steady_clock::now();
  std::optional<std::chrono::steady_clock::time_point> endSeen_;
};

// Presses F10 twice as the operator starts a run from the welcome page: the first shows the
// progress page (its tab the strip's second), where the second starts the run; pressed before
// the page is shown, the second would only ask for the page again.
void PressF10Twice(Child& child, Display* display) {
  const Window frame = FindWindowTitled(display, DefaultRootWindow(display), kWindowTitle);
  ASSERT_NE(0u, frame);
  PressKey("F10");
  ASSERT_TRUE(DrainUntil(child, [&] { return UpTabSlot(display, frame) == 1; }))
      << "F10 shows the progress page";
  PressKey("F10");
}

// Whether the process has mapped an OpenGL driver (Mesa's DRI driver or its gallium library,
// which bring the software renderer's LLVM with them).
bool MapsGLDriver(pid_t pid) {
  std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
  std::string line;
  while (std::getline(maps, line)) {
    if (line.find("_dri.so") != std::string::npos || line.find("libgallium") != std::string::npos)
      return true;
  }
  return false;
}

bool MainWindowShown() {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return false;
  const bool found = HasWindowTitled(display, DefaultRootWindow(display), kWindowTitle);
  XCloseDisplay(display);
  return found;
}

// A setting of the task's stored acquisition settings in the project database, read on a
// connection of its own; empty when there is none.
std::string StoredSetting(const fs::path& database, int taskId, const std::string& setting) {
  sqlite3* db = nullptr;
  std::string value;
  if (sqlite3_open_v2(database.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_busy_timeout(db, 5000);
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db,
                           "SELECT Value FROM AcqSettings WHERE key1=? AND key2=-1 AND Setting=?",
                           -1, &statement, nullptr) == SQLITE_OK) {
      sqlite3_bind_int(statement, 1, taskId);
      sqlite3_bind_text(statement, 2, setting.c_str(), -1, SQLITE_TRANSIENT);
      if (sqlite3_step(statement) == SQLITE_ROW) {
        const unsigned char* text = sqlite3_column_text(statement, 0);
        if (text != nullptr) value = reinterpret_cast<const char*>(text);
      }
    }
    sqlite3_finalize(statement);
  }
  sqlite3_close(db);
  return value;
}

// Runs one statement on the database file; false when it fails.
bool RunSql(const fs::path& database, const std::string& sql) {
  sqlite3* db = nullptr;
  bool done = false;
  if (sqlite3_open_v2(database.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
    sqlite3_busy_timeout(db, 5000);
    done = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK &&
           sqlite3_changes(db) > 0;
  }
  sqlite3_close(db);
  return done;
}

// The number a counting query answers on a connection of its own; -1 when it fails.
int CountRows(const fs::path& database, const std::string& sql) {
  sqlite3* db = nullptr;
  int count = -1;
  if (sqlite3_open_v2(database.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_busy_timeout(db, 5000);
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) == SQLITE_OK &&
        sqlite3_step(statement) == SQLITE_ROW)
      count = sqlite3_column_int(statement, 0);
    sqlite3_finalize(statement);
  }
  sqlite3_close(db);
  return count;
}

// A step that fails leaves no program on the X server for the tests after it, and no
// connection of its own.
struct EndOnExit {
  Child& child;
  Display*& display;
  ~EndOnExit() {
    if (child.pid > 0 && waitpid(child.pid, nullptr, WNOHANG) == 0) {
      kill(child.pid, SIGKILL);
      waitpid(child.pid, nullptr, 0);
    }
    if (display != nullptr) XCloseDisplay(display);
  }
};

class ProgramGuiRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    config_ = dir_.WriteFile("quorvane.conf",
                             "[Instrument]\n"
                             "SystemDBPath=" +
                                 (dir_ / "system.db").string() + "\n" +
                                 "xml_directory=" QV_SOURCE_DIR
                                 "/data/protocols\n"
                                 "[Projects]\n"
                                 "DirectoryPath=" +
                                 (dir_ / "projects").string() + "\n" +
                                 "[Export]\n"
                                 "DirectoryPath=" +
                                 (dir_ / "export").string() + "\n" +
                                 "[FPGA]\n"
                                 "rbfFilePath=" QV_SOURCE_DIR
                                 "/data/sim/fpga_s2.rbf\n"
                                 "[Simulator]\n"
                                 "Enabled=1\n"
                                 "DataStorageDirectory=" +
                                 (dir_ / "hda1").string() + "\n" +
                                 "[UI]\n"
                                 "ImagesDirPath=" QV_SOURCE_DIR "/data/ui_images\n");
  }

  // A small simulated field with the five-point Wenner line of the whole-survey tests, and
  // phases of `phaseSeconds` (SP and acquisition), long enough that a key lands while the first
  // points are measured: the console's "T <name>" + kSlowWennerTask makes its task,
  // "w slow_phases.xml" reads its phases.
  void UseSlowWennerLine(const std::string& phaseSeconds = "0.5") {
    const fs::path e2e = fs::path(QV_TEST_DATA_DIR) / "e2e";
    for (const char* file : {"short_spread.xml", "short_wenner.xml"})
      fs::copy_file(e2e / file, dir_ / file);
    std::string phases = TempDir::ReadFile(e2e / "short_phases.xml");
    for (const char* setting : {"SP_TimeSec", "Acq_TimeSec"}) {
      const std::string from = std::string("<") + setting + ">0.1<";
      ASSERT_NE(std::string::npos, phases.find(from)) << setting;
      phases.replace(phases.find(from), from.size(),
                     std::string("<") + setting + ">" + phaseSeconds + "<");
    }
    dir_.WriteFile("slow_phases.xml", phases);
    std::string config = TempDir::ReadFile(config_);
    config.replace(config.find("Enabled=1\n"), 10,
                   "Enabled=1\nResistivityOhmM=100\nTakeOuts=8\nSpacingM=2\nContactOhm=500\n");
    config.replace(config.find("xml_directory=" QV_SOURCE_DIR "/data/protocols"),
                   std::string("xml_directory=" QV_SOURCE_DIR "/data/protocols").size(),
                   "xml_directory=" + dir_.path().string());
    dir_.WriteFile("quorvane.conf", config);
  }
  // The slow Wenner line's protocol with four times its points, so that a run does not end on its
  // own before the test has done what it does under it.
  void LengthenTheWennerLine() {
    std::string protocol = TempDir::ReadFile(dir_ / "short_wenner.xml");
    const size_t sequence = protocol.find("<Sequence>") + std::string("<Sequence>").size();
    const std::string measures = protocol.substr(sequence, protocol.find("</Sequence>") - sequence);
    for (int copy = 1; copy < 4; ++copy) protocol.insert(sequence, measures);
    dir_.WriteFile("short_wenner.xml", protocol);
  }
  static constexpr const char* kSlowWennerTask = ",short_spread.xml,short_wenner.xml,2,1,1,0,0,0\n";
  // Starts the program and, once its console answers, makes the project "Survey" with the slow
  // Wenner task and its phases, then types `then`.
  void StartWithSlowWennerTask(Child& child, const std::string& then) {
    child = Spawn({"-c", config_.string()}, dir_.path(), true);
    ASSERT_GT(child.pid, 0);
    ASSERT_TRUE(DrainUntil(child, [&] {
      return child.stdoutText.find("\n>") != std::string::npos;
    })) << child.stderrText;
    Type(child, std::string("P Survey\nT Wenner") + kSlowWennerTask + "w slow_phases.xml\n" + then);
  }

  // As the operator starts a run from the keys: the slow Wenner task with a station of the
  // console's, F10 twice; the warning before the start is on the screen.
  void OpenTheWarningBeforeAStart(Child& child, Display* display) {
    ASSERT_NO_FATAL_FAILURE(StartWithSlowWennerTask(child, "S\n"));
    ASSERT_TRUE(DrainUntil(
        child, [&] { return child.stdoutText.find("Created new station") != std::string::npos; }))
        << child.stdoutText << child.stderrText;
    ASSERT_NO_FATAL_FAILURE(PressF10Twice(child, display));
    ASSERT_TRUE(DrainUntil(child, [&] {
      return FindWindowTitled(display, DefaultRootWindow(display), "Electrical Shock Warning") != 0;
    }));
  }

  // What one run of the slow Wenner task leaves on the console's station: the task's first
  // station and the console's, every point measured, one session, every measure on the
  // console's station (the one on the screen).
  static void ExpectOneRunOnTheConsolesStation(const fs::path& db) {
    EXPECT_EQ(2, CountRows(db, "SELECT COUNT(*) FROM Stations;")) << "the task's first and the S's";
    EXPECT_EQ(5, CountRows(db, "SELECT COUNT(*) FROM DP_ABMN WHERE TaskID = 1 AND Ready = 1;"));
    EXPECT_EQ(1, CountRows(db, "SELECT COUNT(*) FROM Sessions;"));
    EXPECT_EQ(0, CountRows(db,
                           "SELECT COUNT(*) FROM Measures WHERE StationID IS NOT "
                           "(SELECT MAX(ID) FROM Stations);"))
        << "every measure is on the station on the screen";
  }

  // Return on the warning's OK starts the run; once it has measured to its end the program
  // quits. The program's output before outFrom and errFrom is not the run's.
  void ConfirmTheRunAndQuit(Child& child, size_t outFrom, size_t errFrom) {
    PressKey("Return");
    size_t running = 0;
    ASSERT_TRUE(DrainUntil(child,
                           [&] {
                             return (running = child.stdoutText.find("Measuring running!",
                                                                     outFrom)) != std::string::npos;
                           }))
        << "the OK starts the run\n"
        << child.stdoutText.substr(outFrom) << child.stderrText.substr(errFrom);
    ASSERT_TRUE(DrainUntil(child, [&] {
      return child.stdoutText.find("Measuring stopped!", running) != std::string::npos;
    })) << child.stdoutText.substr(outFrom);
    Type(child, "Q\n");
    EXPECT_EQ(0, Finish(child)) << child.stderrText;
  }

  TempDir dir_;
  fs::path config_;
};

TEST_F(ProgramGuiRunTest, OpensItsWindowAndTheConsolesQuitClosesItAndWritesTheConfiguration) {
  Child child = Spawn({"-c", config_.string()}, dir_.path(), true);
  ASSERT_GT(child.pid, 0);
  // The console starts after the window is shown.
  EXPECT_TRUE(DrainUntil(child, [&] { return child.stdoutText.find("\n>") != std::string::npos; }))
      << child.stderrText;
  EXPECT_TRUE(MainWindowShown());
  EXPECT_NE(std::string::npos,
            child.stderrText.find("####### INITIALIZATION STEP 3 (show GUI) \n"));

  Type(child, "Q\n");
  const int exitCode = Finish(child);
  EXPECT_EQ(0, exitCode) << child.stderrText;
  EXPECT_NE(std::string::npos,
            child.stdoutText.find("## User requested to quit the application ##"));
  EXPECT_NE(std::string::npos, child.stdoutText.find("Quorvane exit...\n"));
  EXPECT_FALSE(MainWindowShown());
  // A key first read when the frame was built, after the start-up's own write.
  EXPECT_NE(std::string::npos, TempDir::ReadFile(config_).find("UpdatePeriodMs=5000"));
}

TEST_F(ProgramGuiRunTest, KeypadAnswersTheHighlightedRowAndQuitEndsTheProgramWithAQuestionOpen) {
  const std::string question = "Quorvane QV Power Off";
  const std::string powerOff = "SIM: power off requested";
  Display* display = XOpenDisplay(nullptr);
  ASSERT_NE(nullptr, display);
  Window dialog = 0;
  const auto questionShown = [&] {
    dialog = FindWindowTitled(display, DefaultRootWindow(display), question);
    return dialog != 0;
  };

  Child child = Spawn({"-c", config_.string()}, dir_.path(), true);
  ASSERT_GT(child.pid, 0);
  ASSERT_TRUE(DrainUntil(child, [&] { return child.stdoutText.find("\n>") != std::string::npos; }))
      << child.stderrText;

  // F12, the first key after start-up, opens the question; it has the keyboard and shows its
  // first row ("Yes") highlighted. Down moves the highlight to "No"; Return answers No.
  PressKey("F12");
  ASSERT_TRUE(DrainUntil(child, questionShown)) << "the first key reached the main window";
  Window focus = 0;
  int revert = 0;
  EXPECT_TRUE(DrainUntil(child, [&] {
    XGetInputFocus(display, &focus, &revert);
    return focus == dialog;
  })) << "the question has the keyboard";
  int yesY = -1;
  ASSERT_TRUE(DrainUntil(child, [&] { return (yesY = HighlightedRowY(display, dialog)) >= 0; }));
  PressKey("Down");
  int noY = -1;
  EXPECT_TRUE(DrainUntil(child, [&] {
    noY = HighlightedRowY(display, dialog);
    return noY > yesY;
  })) << "the highlight moved down";
  PressKey("Return");
  EXPECT_TRUE(DrainUntil(child, [&] { return !questionShown(); }));

  // Asked again, Return answers the highlighted Yes: the only power-off of the run, so the
  // first answer was No.
  PressKey("F12");
  ASSERT_TRUE(DrainUntil(child, questionShown));
  PressKey("Return");
  EXPECT_TRUE(DrainUntil(child, [&] { return Occurrences(child.stdoutText, powerOff) > 0; }));
  EXPECT_TRUE(DrainUntil(child, [&] { return !questionShown(); }));

  // Q on the console while the question is open ends the program.
  PressKey("F12");
  ASSERT_TRUE(DrainUntil(child, questionShown));
  Type(child, "Q\n");
  EXPECT_EQ(0, Finish(child)) << child.stderrText;
  EXPECT_NE(std::string::npos, child.stdoutText.find("Quorvane exit...\n"));
  EXPECT_EQ(1u, Occurrences(child.stdoutText, powerOff));
  EXPECT_EQ(std::string::npos, child.stderrText.find("Gtk-CRITICAL")) << child.stderrText;
  XCloseDisplay(display);
}

// An operator's dialog open on a page (the create-task dialog of the task list): a console
// command that would change the instrument or start a run says so at once and does nothing,
// and the console goes on answering; once the dialog is closed no run has started.
TEST_F(ProgramGuiRunTest, ConsoleCommandsAreRefusedAtOnceWhileAnOperatorsDialogIsOpen) {
  Display* display = XOpenDisplay(nullptr);
  ASSERT_NE(nullptr, display);
  const auto dialogShown = [&] {
    return FindWindowTitled(display, DefaultRootWindow(display), "Create New Task") != 0;
  };
  Child child = Spawn({"-c", config_.string()}, dir_.path(), true);
  ASSERT_GT(child.pid, 0);
  ASSERT_TRUE(DrainUntil(child, [&] { return child.stdoutText.find("\n>") != std::string::npos; }))
      << child.stderrText;
  Type(child, "P Survey\n");
  ASSERT_TRUE(DrainUntil(child, [&] {
    return child.stdoutText.find("Created project: Survey") != std::string::npos;
  })) << child.stderrText;

  // The task list is two pages on from the welcome page; Return on its create row. Each key
  // is pressed once the page the one before chose is on the screen.
  const Window frame = FindWindowTitled(display, DefaultRootWindow(display), kWindowTitle);
  ASSERT_NE(0u, frame);
  for (int slot : {0, 1, 2}) {
    if (slot > 0) PressKey("Tab");
    ASSERT_TRUE(DrainUntil(child, [&] { return UpTabSlot(display, frame) == slot; }))
        << "page " << slot << " is shown";
  }
  PressKey("Return");
  ASSERT_TRUE(DrainUntil(child, dialogShown)) << "the create-task dialog opened";
  const size_t outFrom = child.stdoutText.size();
  const size_t errFrom = child.stderrText.size();
  Type(child, "m\n?\n");
  EXPECT_TRUE(DrainUntil(
      child,
      [&] { return child.stdoutText.find("##     Q    Quit", outFrom) != std::string::npos; }))
      << "the console answers the next command" << child.stdoutText.substr(outFrom);
  EXPECT_NE(std::string::npos,
            child.stderrText.find("**** Error: The instrument is busy with an operator's dialog. "
                                  "Request cancelled!\n",
                                  errFrom))
      << child.stderrText.substr(errFrom);
  EXPECT_EQ(std::string::npos, child.stdoutText.find("Measuring", outFrom))
      << "a refusal prints only itself";

  PressKey("Escape");
  EXPECT_TRUE(DrainUntil(child, [&] { return !dialogShown(); }));
  const size_t answerFrom = child.stdoutText.size();
  Type(child, "g measure\n");
  EXPECT_TRUE(DrainUntil(
      child, [&] { return child.stdoutText.find("measure\t0", answerFrom) != std::string::npos; }));
  Type(child, "Q\n");
  EXPECT_EQ(0, Finish(child)) << child.stderrText;
  EXPECT_EQ(std::string::npos, child.stdoutText.find("Measuring running!")) << "no run started";
  XCloseDisplay(display);
}

// F10 pauses a run that the console started. While the pause dialog waits on the operator the
// console refuses a new task and a new project, as for any operator's dialog, and goes on
// answering; Resume then goes on with the task it paused until every data point is measured.
TEST_F(ProgramGuiRunTest, ThePauseDialogKeepsTheConsoleOffTheTaskAndResumeFinishesIt) {
  ASSERT_NO_FATAL_FAILURE(UseSlowWennerLine());
  const std::string task = kSlowWennerTask;
  const fs::path db = dir_ / "projects" / "Survey" / "project.db";

  Display* display = XOpenDisplay(nullptr);
  ASSERT_NE(nullptr, display);
  Window pause = 0;
  const auto pauseShown = [&] {
    pause = FindWindowTitled(display, DefaultRootWindow(display), "Measuring Pause");
    return pause != 0;
  };
  Child child = Spawn({"-c", config_.string()}, dir_.path(), true);
  ASSERT_GT(child.pid, 0);
  ASSERT_TRUE(DrainUntil(child, [&] { return child.stdoutText.find("\n>") != std::string::npos; }))
      << child.stderrText;
  Type(child, "P Survey\nT Wenner" + task + "w slow_phases.xml\n");
  ASSERT_TRUE(DrainUntil(
      child, [&] { return child.stdoutText.find("Read settings to file") != std::string::npos; }))
      << child.stdoutText << child.stderrText;

  Type(child, "m\n");
  size_t at = 0;
  ASSERT_TRUE(DrainUntil(child, [&] {
    return (at = child.stdoutText.find("Measuring running!")) != std::string::npos;
  })) << child.stderrText;
  PressKey("F10");
  ASSERT_TRUE(DrainUntil(child, pauseShown)) << "F10 opened the pause dialog";
  ASSERT_TRUE(DrainUntil(
      child, [&] { return child.stdoutText.find("Measuring stopped!", at) != std::string::npos; }));
  // Stopped: the rows are enabled and "Resume Measuring" is highlighted.
  ASSERT_TRUE(DrainUntil(child, [&] { return HighlightedRowY(display, pause) >= 0; }));
  const int remaining = CountRows(db, "SELECT COUNT(*) FROM DP_ABMN WHERE Ready = 0;");
  EXPECT_GT(remaining, 0) << "the pause left points to measure";

  const size_t outFrom = child.stdoutText.size();
  const size_t errFrom = child.stderrText.size();
  Type(child, "T Other" + task + "P Other\n?\n");
  EXPECT_TRUE(DrainUntil(
      child,
      [&] { return child.stdoutText.find("##     Q    Quit", outFrom) != std::string::npos; }))
      << "the console answers the next command" << child.stdoutText.substr(outFrom);
  const std::string refusal =
      "**** Error: The instrument is busy with an operator's dialog. Request cancelled!\n";
  const std::string errors = child.stderrText.substr(errFrom);
  const size_t first = errors.find(refusal);
  EXPECT_NE(std::string::npos, first) << errors;
  EXPECT_NE(std::string::npos, errors.find(refusal, first + 1)) << "T and P refused: " << errors;
  EXPECT_EQ(std::string::npos, child.stdoutText.find("Created task", outFrom));
  EXPECT_EQ(std::string::npos, child.stdoutText.find("Created project: Other", outFrom));

  // Resume: the paused task is measured on until its last point.
  const size_t resumeFrom = child.stdoutText.size();
  PressKey("Return");
  size_t resumed = 0;
  ASSERT_TRUE(DrainUntil(child,
                         [&] {
                           return (resumed = child.stdoutText.find(
                                       "Measuring running!", resumeFrom)) != std::string::npos;
                         }))
      << "the run went on" << child.stderrText;
  EXPECT_TRUE(DrainUntil(child, [&] {
    return child.stdoutText.find("Measuring stopped!", resumed) != std::string::npos;
  }));
  EXPECT_TRUE(DrainUntil(child, [&] { return !pauseShown(); }));
  Type(child, "Q\n");
  EXPECT_EQ(0, Finish(child)) << child.stderrText;
  XCloseDisplay(display);
  EXPECT_EQ(1, CountRows(db, "SELECT COUNT(*) FROM Tasks;"));
  EXPECT_EQ(5, CountRows(db, "SELECT COUNT(*) FROM DP_ABMN WHERE TaskID = 1 AND Ready = 1;"));
  EXPECT_FALSE(fs::exists(dir_ / "projects" / "Other"));
}

// F12 answered Yes while the console's run goes on: from then on no run starts, not even the
// console's m typed again and again while the program waits for that run to stop. The wait
// ends with the run, and the power-off is asked for with no run going.
TEST_F(ProgramGuiRunTest, AfterThePowerOffsYesNoRunStartsAndTheWaitEndsWithTheRun) {
  // Phases long enough that the run still goes on when the Yes comes on a loaded machine.
  ASSERT_NO_FATAL_FAILURE(UseSlowWennerLine("1"));
  LengthenTheWennerLine();
  const std::string powerOff = "SIM: power off requested";
  // Below the 40 s the wait would last for a run that does not stop.
  constexpr auto kPowerOffLimit = std::chrono::seconds(35);
  constexpr auto kConsoleGap = std::chrono::milliseconds(150);
  Display* display = XOpenDisplay(nullptr);
  ASSERT_NE(nullptr, display);
  const auto questionShown = [&] {
    return FindWindowTitled(display, DefaultRootWindow(display), "Quorvane QV Power Off") != 0;
  };
  Child child = Spawn({"-c", config_.string()}, dir_.path(), true);
  ASSERT_GT(child.pid, 0);
  EndOnExit endOnExit{child, display};
  ASSERT_TRUE(DrainUntil(child, [&] { return child.stdoutText.find("\n>") != std::string::npos; }))
      << child.stderrText;
  Type(child, std::string("P Survey\nT Wenner") + kSlowWennerTask + "w slow_phases.xml\n");
  const std::string refusal = "Powering off: measuring can not start";
  // The stop is quick: on a loaded machine the run may have ended before the wait's dialog
  // shows, or at the end of the wait's last sleep, and no m falls into the wait. Then the
  // program, which stays on, runs the task on and is powered off again.
  constexpr int kAttempts = 4;
  bool waitedWithM = false;
  for (int attempt = 1; attempt <= kAttempts && !waitedWithM; ++attempt) {
    SCOPED_TRACE("attempt " + std::to_string(attempt));
    // An m typed as the last wait ended may have started the run already.
    const size_t lastRunning = child.stdoutText.rfind("Measuring running!");
    const size_t lastStopped = child.stdoutText.rfind("Measuring stopped!");
    if (lastRunning == std::string::npos ||
        (lastStopped != std::string::npos && lastStopped > lastRunning)) {
      const size_t startFrom = child.stdoutText.size();
      Type(child, "m\n");
      ASSERT_TRUE(DrainUntil(child,
                             [&] {
                               return child.stdoutText.find("Measuring running!", startFrom) !=
                                      std::string::npos;
                             }))
          << child.stdoutText.substr(startFrom) << child.stderrText;
    }

    PressKey("F12");
    ASSERT_TRUE(DrainUntil(child, questionShown));
    const size_t yesOut = child.stdoutText.size();
    const size_t yesErr = child.stderrText.size();
    const auto yes = std::chrono::steady_clock::now();
    PressKey("Return");
    // The console's m, again and again, from the moment the program waits for the run to
    // stop (typed earlier, the first m would stop the run itself) until the power-off is
    // asked for.
    bool stopShown = false;
    ASSERT_TRUE(DrainUntil(
        child,
        [&] {
          stopShown = FindWindowTitled(display, DefaultRootWindow(display), "Stop measure") != 0;
          return stopShown || child.stdoutText.find(powerOff, yesOut) != std::string::npos;
        }))
        << "the Yes stops the run and waits for it\n"
        << child.stdoutText.substr(yesOut) << child.stderrText.substr(yesErr);
    size_t off = std::string::npos;
    while (stopShown && (off = child.stdoutText.find(powerOff, yesOut)) == std::string::npos &&
           std::chrono::steady_clock::now() - yes < kPowerOffLimit) {
      if (child.stderrText.find(refusal, yesErr) == std::string::npos) Type(child, "m\n");
      Drain(child, static_cast<int>(kConsoleGap.count()));
    }
    ASSERT_TRUE(DrainUntil(
        child,
        [&] { return (off = child.stdoutText.find(powerOff, yesOut)) != std::string::npos; }))
        << "the wait did not end with the run\n"
        << child.stdoutText.substr(yesOut);
    EXPECT_LT(std::chrono::steady_clock::now() - yes, kPowerOffLimit)
        << "the wait did not end with the run";
    const std::string beforeOff = child.stdoutText.substr(yesOut, off - yesOut);
    // The run's end may be told after the power-off: the wait ends when the run no longer
    // measures, the console hears of it a moment later.
    EXPECT_TRUE(DrainUntil(child, [&] {
      return child.stdoutText.find("Measuring stopped!", yesOut) != std::string::npos;
    })) << child.stdoutText.substr(yesOut);
    for (const char* started : {"Starting measuring process", "Measuring running!"})
      EXPECT_EQ(std::string::npos, beforeOff.find(started)) << beforeOff;
    // The console says why its m does nothing.
    waitedWithM = child.stderrText.find(refusal, yesErr) != std::string::npos;
    ASSERT_TRUE(DrainUntil(child, [&] { return !questionShown(); }));
    // What an m typed as the wait ended has printed.
    Drain(child, 1000);
  }
  EXPECT_TRUE(waitedWithM) << "no m fell into the wait in " << kAttempts << " attempts";
  Type(child, "Q\n");
  EXPECT_EQ(0, Finish(child)) << child.stderrText;
  XCloseDisplay(display);
  display = nullptr;
}

// A run the keys started (F10, F10, Return on the warning's "< OK >"): the console's commands
// that would change the project, the task, its stations or the settings, typed as soon as the
// run is asked for (while it is being prepared) and again while it measures, are all refused
// and change nothing; the run goes on and measures every point of its task.
TEST_F(ProgramGuiRunTest, TheConsoleChangesNothingUnderARunTheKeysStarted) {
  ASSERT_NO_FATAL_FAILURE(UseSlowWennerLine());
  const fs::path db = dir_ / "projects" / "Survey" / "project.db";
  Display* display = XOpenDisplay(nullptr);
  ASSERT_NE(nullptr, display);
  Child child;
  ASSERT_NO_FATAL_FAILURE(OpenTheWarningBeforeAStart(child, display));
  const size_t outFrom = child.stdoutText.size();
  const size_t errFrom = child.stderrText.size();
  const int sessions = CountRows(db, "SELECT COUNT(*) FROM Sessions;");
  PressKey("Return");
  // As soon as the run's session is made, which the measurement manager does as it takes the
  // run: the run is being prepared.
  ASSERT_TRUE(DrainUntil(
      child, [&] { return CountRows(db, "SELECT COUNT(*) FROM Sessions;") > sessions; }));
  const std::string changes = std::string("P Other\nT Second") + kSlowWennerTask +
                              "S\nW written.xml\nw slow_phases.xml\n";
  Type(child, changes);
  ASSERT_TRUE(DrainUntil(child, [&] {
    return child.stdoutText.find("Measuring running!", outFrom) != std::string::npos;
  })) << child.stdoutText.substr(outFrom) << child.stderrText.substr(errFrom);
  Type(child, changes);
  ASSERT_TRUE(DrainUntil(child, [&] {
    return child.stdoutText.find("Measuring stopped!", outFrom) != std::string::npos;
  })) << child.stdoutText.substr(outFrom);
  Type(child, "Q\n");
  EXPECT_EQ(0, Finish(child)) << child.stderrText;
  XCloseDisplay(display);

  const std::string refusal = "**** Error: Measurement is running. Request cancelled!\n";
  const std::string errors = child.stderrText.substr(errFrom);
  EXPECT_EQ(10u, Occurrences(errors, refusal)) << "five commands, twice:\n" << errors;
  const std::string out = child.stdoutText.substr(outFrom);
  for (const char* made : {"Created project", "Created task", "Created new station",
                           "Write settings to file", "Read settings to file"})
    EXPECT_EQ(std::string::npos, out.find(made)) << made;
  EXPECT_FALSE(fs::exists(dir_ / "projects" / "Other"));
  EXPECT_FALSE(fs::exists(dir_ / "written.xml"));
  EXPECT_EQ(1, CountRows(db, "SELECT COUNT(*) FROM Tasks;"));
  EXPECT_EQ(5, CountRows(db, "SELECT COUNT(*) FROM DP_ABMN WHERE TaskID = 1 AND Ready = 1;"));
}

// While the high-voltage warning before a start from the keys is open, the console changes
// nothing and starts nothing: a new project, task or station, and a run of its own, are refused
// as under any operator's dialog. The warning's OK then starts the one run the operator
// confirmed, on the task and station on the screen, and all its measures carry its one session.
TEST_F(ProgramGuiRunTest, UnderTheWarningBeforeAStartTheConsoleChangesNothing) {
  ASSERT_NO_FATAL_FAILURE(UseSlowWennerLine());
  const fs::path db = dir_ / "projects" / "Survey" / "project.db";
  Display* display = XOpenDisplay(nullptr);
  ASSERT_NE(nullptr, display);
  Child child;
  ASSERT_NO_FATAL_FAILURE(OpenTheWarningBeforeAStart(child, display));
  const size_t outFrom = child.stdoutText.size();
  const size_t errFrom = child.stderrText.size();
  const std::vector<std::string> lines = {"P Intruder", "T Extra" + std::string(kSlowWennerTask),
                                          "S", "m"};
  const std::string refusal =
      "**** Error: The instrument is busy with an operator's dialog. Request cancelled!\n";
  const auto refusals = [&] { return Occurrences(child.stderrText, refusal, errFrom); };
  for (const std::string& line : lines) {
    SCOPED_TRACE(line);
    const size_t before = refusals();
    Type(child, line.back() == '\n' ? line : line + "\n");
    EXPECT_TRUE(DrainUntil(child, [&] { return refusals() > before; }))
        << child.stdoutText.substr(outFrom) << child.stderrText.substr(errFrom);
  }
  const std::string typed = child.stdoutText.substr(outFrom);
  for (const char* made : {"Created project", "Created task", "Created new station",
                           "Starting measuring process", "Measuring running!"})
    EXPECT_EQ(std::string::npos, typed.find(made)) << made << " under the warning:\n" << typed;

  ASSERT_NO_FATAL_FAILURE(ConfirmTheRunAndQuit(child, outFrom, errFrom));
  XCloseDisplay(display);

  EXPECT_FALSE(fs::exists(dir_ / "projects" / "Intruder"));
  EXPECT_EQ(1, CountRows(db, "SELECT COUNT(*) FROM Tasks;"));
  ExpectOneRunOnTheConsolesStation(db);
  EXPECT_EQ(0, CountRows(db,
                         "SELECT COUNT(*) FROM Measures WHERE SessionID IS NOT "
                         "(SELECT ID FROM Sessions);"))
      << "every measure carries the run's session";
}

// A start from the keys while the transmitter link is still in the reset pause that start-up
// began: the readiness check does not wait the pause out, so the warning comes while the link
// still pauses; a console line under it is refused, and the OK starts the one run, on the task
// and station on the screen. On a machine so busy that the keys come only after the pause the
// test can show no waiting and says so; the rest it checks all the same.
TEST_F(ProgramGuiRunTest, AStartFromTheKeysInTheStartUpPauseOpensTheWarningAtOnce) {
  ASSERT_NO_FATAL_FAILURE(UseSlowWennerLine());
  const fs::path db = dir_ / "projects" / "Survey" / "project.db";
  const std::string pauseEnd = "---- Assume correct cid=0";
  Display* display = XOpenDisplay(nullptr);
  ASSERT_NE(nullptr, display);
  Child child;
  EndOnExit endOnExit{child, display};
  ASSERT_NO_FATAL_FAILURE(StartWithSlowWennerTask(child, "S\n"));
  // Start-up reset the link before the console answered; the link's first exchange after the
  // pause assumes the controller's id again, as its first one did before the reset.
  ASSERT_NE(std::string::npos, child.stdoutText.find("TxSpi::txrxRestart"));
  ASSERT_TRUE(DrainUntil(
      child, [&] { return child.stdoutText.find("Created new station") != std::string::npos; }))
      << child.stdoutText << child.stderrText;
  const auto pauseEnded = [&] { return Occurrences(child.stderrText, pauseEnd) > 1; };
  const Window frame = FindWindowTitled(display, DefaultRootWindow(display), kWindowTitle);
  ASSERT_NE(0u, frame);
  PauseAfterKey pause(pauseEnded, "start-up's link reset");
  PressKey("F10");
  ASSERT_TRUE(DrainUntil(child, [&] {
    pause.Watch();
    return UpTabSlot(display, frame) == 1;
  })) << "F10 shows the progress page";
  PressKey("F10");
  ASSERT_TRUE(DrainUntil(child, [&] {
    pause.Watch();
    return FindWindowTitled(display, DefaultRootWindow(display), "Electrical Shock Warning") != 0;
  })) << child.stderrText;
  EXPECT_FALSE(pause.WaitedFor(2)) << "the warning came only once start-up's link reset had ended, "
                                   << pause.EndMs() << " ms after the first key\n"
                                   << child.stderrText;
  const size_t outFrom = child.stdoutText.size();
  const size_t errFrom = child.stderrText.size();
  Type(child, "S\n");
  const std::string refusal =
      "**** Error: The instrument is busy with an operator's dialog. Request cancelled!\n";
  EXPECT_TRUE(
      DrainUntil(child, [&] { return Occurrences(child.stderrText, refusal, errFrom) > 0; }))
      << child.stdoutText.substr(outFrom) << child.stderrText.substr(errFrom);
  ASSERT_NO_FATAL_FAILURE(ConfirmTheRunAndQuit(child, outFrom, errFrom));

  EXPECT_EQ(std::string::npos, child.stdoutText.find("Created new station", outFrom));
  ExpectOneRunOnTheConsolesStation(db);
}

// The console's Q while the run's measure-error question is on the screen (an electrode
// without contact): the stop answers the question, so the program ends as soon as with any
// other quit, not after the quit's wait for a run that waits for a person.
TEST_F(ProgramGuiRunTest, AQuitWithTheRunsQuestionOpenDoesNotWaitForIt) {
  ASSERT_NO_FATAL_FAILURE(UseSlowWennerLine());
  std::string config = TempDir::ReadFile(config_);
  config.replace(config.find("Enabled=1\n"), 10, "Enabled=1\nNoContact=1\n");
  dir_.WriteFile("quorvane.conf", config);
  // The quit waits up to 20 s for a run that does not stop; any other quit takes a few.
  constexpr auto kQuitLimit = std::chrono::seconds(15);
  Display* display = XOpenDisplay(nullptr);
  ASSERT_NE(nullptr, display);
  Child child;
  ASSERT_NO_FATAL_FAILURE(StartWithSlowWennerTask(child, "m\n"));
  ASSERT_TRUE(DrainUntil(child, [&] {
    return FindWindowTitled(display, DefaultRootWindow(display), "Measuring Error") != 0;
  })) << child.stdoutText << child.stderrText;
  XCloseDisplay(display);
  const auto quit = std::chrono::steady_clock::now();
  Type(child, "Q\n");
  EXPECT_EQ(0, Finish(child)) << child.stderrText;
  EXPECT_LT(std::chrono::steady_clock::now() - quit, kQuitLimit);
}

// The ways out of the program while a run the keys started is measuring, as a suite of its own
// (ctest runs it beside the others). Each ends the run as the console's Q does, before any thread
// is told to quit: the run stops, what it measured stays stored and its stop is logged, the
// configuration is written whole, and the program ends within a few seconds with status 0, with
// no software exception in the event log (a run left going would wait for its analyzer, gone
// with the threads, until its time-outs).
// A way out, taken on the program and its main window.
using WayOut = std::function<void(Child&, Display*, Window)>;

// A terminating signal, sent as kill(1) sends it.
WayOut Signal(int signal) {
  return [signal](Child& child, Display*, Window) { kill(child.pid, signal); };
}

// The window manager's close button, as the desktop's window manager sends it.
void SendCloseWindowRequest(Child&, Display* display, Window frame) {
  XEvent close{};
  close.xclient.type = ClientMessage;
  close.xclient.window = frame;
  close.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
  close.xclient.format = 32;
  close.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
  close.xclient.data.l[1] = CurrentTime;
  ASSERT_NE(0, XSendEvent(display, frame, False, NoEventMask, &close));
  XFlush(display);
}

struct NamedWayOut {
  const char* name;
  WayOut wayOut;
  // The source the event log's "Quit" row names, when the way out logs one.
  const char* quitSource;
};

class ProgramGuiQuitTest : public ProgramGuiRunTest,
                           public ::testing::WithParamInterface<NamedWayOut> {
 protected:
  // `quitSource`: the source the event log's "Quit" row names, when the way out logs one.
  void QuitDuringARun(const WayOut& wayOut, const std::string& quitSource = std::string()) {
    // The process ends within this; a run left going took over 20 s.
    constexpr long kQuitLimitMs = 10000;
    ASSERT_NO_FATAL_FAILURE(UseSlowWennerLine("1"));
    LengthenTheWennerLine();
    const fs::path db = dir_ / "projects" / "Survey" / "project.db";
    const std::string measured = "SELECT COUNT(*) FROM DP_ABMN WHERE TaskID = 1 AND Ready = 1;";
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(nullptr, display);
    Child child;
    EndOnExit endOnExit{child, display};
    ASSERT_NO_FATAL_FAILURE(OpenTheWarningBeforeAStart(child, display));
    const size_t outFrom = child.stdoutText.size();
    PressKey("Return");
    ASSERT_TRUE(DrainUntil(
        child,
        [&] { return child.stdoutText.find("Measuring running!", outFrom) != std::string::npos; }))
        << child.stdoutText.substr(outFrom) << child.stderrText;
    // Once the run has measured a point, which must stay.
    ASSERT_TRUE(DrainUntil(child, [&] { return CountRows(db, measured) > 0; }));
    const Window frame = FindWindowTitled(display, DefaultRootWindow(display), kWindowTitle);
    ASSERT_NE(0u, frame);
    const auto quit = std::chrono::steady_clock::now();
    wayOut(child, display, frame);
    EXPECT_EQ(0, Finish(child)) << child.stderrText;
    const long quitMs = MsSince(quit);
    EXPECT_LT(quitMs, kQuitLimitMs) << child.stderrText;
    EXPECT_NE(std::string::npos, child.stdoutText.find("Quorvane exit...\n"));
    EXPECT_EQ(std::string::npos, child.stderrText.find("Software exception")) << child.stderrText;
    EXPECT_EQ(0, CountRows(db, "SELECT COUNT(*) FROM Log WHERE What LIKE '%software exception%';"));
    EXPECT_EQ(1, CountRows(db, "SELECT COUNT(*) FROM Log WHERE What LIKE 'Measuring Stopped%';"))
        << "the run's stop is logged";
    EXPECT_GT(CountRows(db, measured), 0);
    EXPECT_GT(CountRows(db, "SELECT COUNT(*) FROM DPV WHERE TaskID = 1;"), 0)
        << "the measured values are stored";
    if (!quitSource.empty()) {
      EXPECT_EQ(1, CountRows(db, "SELECT COUNT(*) FROM Log WHERE What = 'Quit' AND SourceID = '" +
                                     quitSource + "';"));
    }
    // What the program writes only as it ends: the GPS page's period, the transmitter's options.
    const std::string configuration = TempDir::ReadFile(config_);
    for (const char* written : {"UpdatePeriodMs=5000", "[TX]\n"})
      EXPECT_NE(std::string::npos, configuration.find(written)) << written << "\n" << configuration;
  }
};

TEST_P(ProgramGuiQuitTest, DuringARunEndsTheRunAndTheProgramPromptly) {
  QuitDuringARun(GetParam().wayOut, GetParam().quitSource);
}

// F4; the window manager's close button, as the desktop's window manager sends it; Ctrl+C in the
// terminal of scripts/run.sh (the other terminating signals take the same way, as the whole
// survey's test shows for SIGTERM without a window; their names are checked apart).
INSTANTIATE_TEST_SUITE_P(
    WaysOut, ProgramGuiQuitTest,
    ::testing::Values(NamedWayOut{"F4", [](Child&, Display*, Window) { PressKey("F4"); }, ""},
                      NamedWayOut{"CloseWindowRequest", SendCloseWindowRequest, ""},
                      NamedWayOut{"SIGINT", Signal(SIGINT), "SIGINT"}),
    [](const ::testing::TestParamInfo<NamedWayOut>& info) { return std::string(info.param.name); });

// A terminating signal while the program starts as scripts/run.sh starts it (the splash screen
// shown): the handler says at once that it heard it, the step in progress goes to its end
// (step 2 runs for seconds without a loop, waiting for the measurement manager), start-up goes
// no further and the program ends by itself with status 0 and its configuration whole. A row
// for each step that can take it: a signal in step 1 was noted and then lost, one in step 2
// ended the program inside step 3 with the frame deleted under it.
struct StartupSignal {
  const char* name;
  // The line on standard error that the step begins with; the signal follows it.
  const char* stepBegins;
  // The line the step ends with, which the handler's line comes before; null: not told.
  const char* stepEnds;
  int signal;
  const char* heard;
};

class ProgramGuiStartupSignalTest : public ProgramGuiRunTest,
                                    public ::testing::WithParamInterface<StartupSignal> {};

TEST_P(ProgramGuiStartupSignalTest, EndsTheProgramAtTheEndOfTheStepInProgress) {
  const StartupSignal& row = GetParam();
  Child child = Spawn({"-c", config_.string()}, dir_.path(), true);
  ASSERT_GT(child.pid, 0);
  Display* display = nullptr;
  EndOnExit endOnExit{child, display};
  ASSERT_TRUE(DrainUntil(child, [&] {
    return child.stderrText.find(row.stepBegins) != std::string::npos;
  })) << child.stderrText;
  kill(child.pid, row.signal);
  EXPECT_EQ(0, Finish(child)) << child.stderrText;
  EXPECT_NE(std::string::npos, child.stdoutText.find("Quorvane exit...\n")) << child.stdoutText;
  const size_t heard = child.stderrText.find(row.heard);
  ASSERT_NE(std::string::npos, heard) << child.stderrText;
  if (row.stepEnds != nullptr) {
    EXPECT_LT(heard, child.stderrText.find(row.stepEnds)) << "said at once\n" << child.stderrText;
  }
  EXPECT_EQ(std::string::npos, child.stderrText.find("INITIALIZATION STEP 3")) << child.stderrText;
  const std::string configuration = TempDir::ReadFile(config_);
  for (const char* kept : {"[Simulator]\n", "Enabled=1\n", "ImagesDirPath="})
    EXPECT_NE(std::string::npos, configuration.find(kept)) << kept << "\n" << configuration;
}

INSTANTIATE_TEST_SUITE_P(
    Steps, ProgramGuiStartupSignalTest,
    ::testing::Values(StartupSignal{"SigintInStep1", "####### INITIALIZATION STEP 1", nullptr,
                                    SIGINT, "## SIGINT: quitting the application ##\n"},
                      StartupSignal{"SigtermInStep2", "####### INITIALIZATION STEP 2",
                                    "QuorvaneApp: Waiting for all threads", SIGTERM,
                                    "## SIGTERM: quitting the application ##\n"}),
    [](const ::testing::TestParamInfo<StartupSignal>& info) {
      return std::string(info.param.name);
    });

// A display that accepts the connection and never answers (a stalled forwarded display, a hung
// X server) holds the toolkit inside its start, before the program has a loop: a terminating
// signal is heard there all the same, and a second one ends the process at once, as it does
// wherever the program waits.
class ProgramGuiStalledDisplayTest : public ProgramGuiRunTest {};

TEST_F(ProgramGuiStalledDisplayTest, ASecondSignalEndsTheProgramWhileTheToolkitWaits) {
  // Display n listens on port 6000 + n; the numbers tried lie above any a test server takes.
  constexpr int kX11BasePort = 6000;
  constexpr int kFirstDisplay = 150;
  constexpr int kLastDisplay = 250;
  constexpr int kConnectMs = 30000;
  struct Closer {
    int fd;
    ~Closer() {
      if (fd >= 0) close(fd);
    }
  };
  Closer listener{socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)};
  ASSERT_GE(listener.fd, 0);
  int displayNumber = -1;
  for (int number = kFirstDisplay; number <= kLastDisplay && displayNumber < 0; ++number) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(kX11BasePort + number));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(listener.fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0)
      displayNumber = number;
  }
  ASSERT_GE(displayNumber, 0) << "no free display port";
  ASSERT_EQ(0, listen(listener.fd, 1));

  Child child = Spawn({"-c", config_.string()}, dir_.path(), true,
                      "127.0.0.1:" + std::to_string(displayNumber));
  ASSERT_GT(child.pid, 0);
  Display* display = nullptr;
  EndOnExit endOnExit{child, display};
  // The toolkit connects and sends its set-up request; the answer never comes.
  pollfd connecting{listener.fd, POLLIN, 0};
  ASSERT_EQ(1, poll(&connecting, 1, kConnectMs)) << "the program did not open the display";
  Closer connection{accept4(listener.fd, nullptr, nullptr, SOCK_CLOEXEC)};
  ASSERT_GE(connection.fd, 0);
  pollfd request{connection.fd, POLLIN, 0};
  ASSERT_EQ(1, poll(&request, 1, kConnectMs)) << "no set-up request";
  char setUp[12];
  ASSERT_GT(read(connection.fd, setUp, sizeof setUp), 0);

  const auto heard = [&] {
    return child.stderrText.find("## SIGINT: quitting the application ##\n") != std::string::npos;
  };
  kill(child.pid, SIGINT);
  ASSERT_TRUE(DrainUntil(child, heard)) << "the signal was not heard\n" << child.stderrText;
  kill(child.pid, SIGINT);
  EXPECT_EQ(128 + SIGINT, Finish(child)) << child.stderrText;
}

// The console's Q while the operator runs one of the borehole page's probe procedures (the
// demo borehole task, the probe in the simulated borehole; measure mode 3, which drives no
// current, so no warning comes before a procedure): the quit ends the procedure as its cancel
// does, the event log says so, and the program ends within a few seconds. A suite of its own.
class ProgramGuiProbeQuitTest : public ProgramGuiRunTest {
 protected:
  // `rights` chooses the procedure on the page's measure-mode row (from "Down"); `reach` brings
  // it to where Q comes, on the screen of `display`.
  // `signal`: the quit comes as that terminating signal instead of the console's Q.
  void QuitDuringAProcedure(int rights, const std::function<void(Child&, Display*)>& reach,
                            const std::string& cancelled, int signal = 0) {
    // The process ends within this; the depolarisation's phase alone lasts five minutes.
    constexpr long kQuitLimitMs = 10000;
    std::string config = TempDir::ReadFile(config_);
    config.replace(config.find("Enabled=1\n"), 10, "Enabled=1\nBorehole=3,0\n");
    dir_.WriteFile("quorvane.conf", config);
    const fs::path settings = dir_.WriteFile(
        "no_current.xml",
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Settings><MeasureMode>3</MeasureMode>"
        "</Settings>\n");
    const std::string demo = QV_SOURCE_DIR "/data/protocols/";
    const fs::path db = dir_ / "projects" / "Survey" / "project.db";
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(nullptr, display);
    Child child = Spawn({"-c", config_.string()}, dir_.path(), true);
    ASSERT_GT(child.pid, 0);
    EndOnExit endOnExit{child, display};
    ASSERT_TRUE(DrainUntil(child, [&] {
      return child.stdoutText.find("\n>") != std::string::npos;
    })) << child.stderrText;
    Type(child, "P Survey\nT Bh," + demo + "demo_borehole_spread.xml," + demo +
                    "demo_borehole_log.xml,1,1,1,0,0,0\nw " + settings.string() + "\nS\n");
    ASSERT_TRUE(DrainUntil(
        child, [&] { return child.stdoutText.find("Created new station") != std::string::npos; }))
        << child.stdoutText << child.stderrText;
    // The progress page, then the borehole page before it (the category's last); the measure
    // mode row two rows above the highlighted one, the procedure on it, then its start row.
    const Window frame = FindWindowTitled(display, DefaultRootWindow(display), kWindowTitle);
    ASSERT_NE(0u, frame);
    PressKey("F10");
    ASSERT_TRUE(DrainUntil(child, [&] { return UpTabSlot(display, frame) == 1; }));
    const std::vector<unsigned long> progressTabs = TabBarPixels(display);
    PressKey("shift+Tab");
    ASSERT_TRUE(DrainUntil(child, [&] { return TabBarPixels(display) != progressTabs; }));
    Drain(child, 300);
    for (const char* key : {"Up", "Up"}) PressKey(key);
    for (int i = 0; i < rights; ++i) PressKey("Right");
    PressKey("Down");
    PressKey("Return");
    ASSERT_NO_FATAL_FAILURE(reach(child, display));
    const size_t outFrom = child.stdoutText.size();
    const auto quit = std::chrono::steady_clock::now();
    if (signal != 0) {
      // Into the procedure, as the operator's Ctrl+C comes: not before its first key is taken.
      Drain(child, 300);
      kill(child.pid, signal);
    } else {
      Type(child, "Q\n");
    }
    EXPECT_EQ(0, Finish(child)) << child.stderrText;
    const long quitMs = MsSince(quit);
    EXPECT_LT(quitMs, kQuitLimitMs) << child.stdoutText.substr(outFrom) << child.stderrText;
    EXPECT_EQ(1, CountRows(db, "SELECT COUNT(*) FROM Log WHERE What = '" + cancelled + "';"))
        << "the procedure's cancel is logged";
    EXPECT_EQ(0, CountRows(db,
                           "SELECT COUNT(*) FROM Log WHERE ID > (SELECT MAX(ID) FROM Log WHERE "
                           "What = 'Quit') AND What LIKE 'Electrode%';"))
        << "no result of a procedure after the quit";
  }

 public:
  // Waits until a window of that title is on the screen.
  static void AwaitWindow(Child& child, Display* display, const std::string& title) {
    ASSERT_TRUE(DrainUntil(
        child, [&] { return FindWindowTitled(display, DefaultRootWindow(display), title) != 0; }))
        << title << "\n"
        << child.stdoutText << child.stderrText;
  }
};

TEST_F(ProgramGuiProbeQuitTest, QDuringTheDepolarisationCancelsIt) {
  QuitDuringAProcedure(
      3, [](Child& child, Display* display) { AwaitWindow(child, display, "Depolarizing"); },
      "Cancel depolarize in connect remote C to P phase\n");
}

TEST_F(ProgramGuiProbeQuitTest, QDuringTheFluidLevelCheckCancelsIt) {
  QuitDuringAProcedure(
      4,
      [](Child& child, Display* display) {
        AwaitWindow(child, display, "Find Fluid Level");
        // Next: the probe is switched to its level check, which tests the contact from now on.
        PressKey("Down");
        PressKey("Return");
        Drain(child, 1000);
      },
      "Cancel level check\n");
}

// The notice before the probe electrode test; its OK starts the test, which holds the GUI
// thread for some seconds.
void StartTheProbeElectrodeTest(Child& child, Display* display) {
  ProgramGuiProbeQuitTest::AwaitWindow(child, display, "Electrode test");
  PressKey("Return");
}

TEST_F(ProgramGuiProbeQuitTest, QDuringTheProbeElectrodeTestCancelsIt) {
  QuitDuringAProcedure(2, StartTheProbeElectrodeTest, "Cancel electrode test\n");
}

// A signal is a quit from the moment it comes, as the console's Q (whose thread notes it at
// once): the test, which runs no loop that would read the signal's pipe, ends as cancelled.
TEST_F(ProgramGuiProbeQuitTest, ASignalDuringTheProbeElectrodeTestCancelsIt) {
  QuitDuringAProcedure(2, StartTheProbeElectrodeTest, "Cancel electrode test\n", SIGTERM);
}

// A page first shown after the full-screen frame has taken its size draws its header where it
// is, never over the tab strip: once a project is made and the task list shown, the strip's
// category icon and left arrow (left of the page tabs) look as they did on the welcome page.
// In languages whose title runs long and in one written from right to left.
TEST_F(ProgramGuiRunTest, TheTaskListsTitleStaysOffTheTabStrip) {
  const PixelRect iconAndArrow{0, 0, 48, 50};
  // The program writes its configuration back when it ends.
  const std::string configuration = TempDir::ReadFile(config_);
  for (const char* language : {"ger", "ara"}) {
    SCOPED_TRACE(language);
    std::ofstream(config_) << configuration << "LanguageCode=" << language << "\n";
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(nullptr, display);
    Child child = Spawn({"-c", config_.string()}, dir_.path(), true);
    ASSERT_GT(child.pid, 0);
    ASSERT_TRUE(DrainUntil(child, [&] {
      return child.stdoutText.find("\n>") != std::string::npos;
    })) << child.stderrText;
    const Window frame = FindWindowTitled(display, DefaultRootWindow(display), kWindowTitle);
    ASSERT_NE(0u, frame);
    ASSERT_TRUE(DrainUntil(child, [&] { return UpTabSlot(display, frame) == 0; }));
    Drain(child, 500);
    const std::vector<unsigned long> welcome = FramePixels(display, frame, iconAndArrow);

    Type(child, "P Survey " + std::string(language) + "\n");
    ASSERT_TRUE(DrainUntil(child, [&] {
      return child.stdoutText.find("Created project: Survey") != std::string::npos;
    })) << child.stderrText;
    for (int slot : {1, 2}) {
      PressKey("Tab");
      ASSERT_TRUE(DrainUntil(child, [&] { return UpTabSlot(display, frame) == slot; }))
          << "page " << slot << " is shown";
    }
    Drain(child, 500);
    EXPECT_EQ(welcome, FramePixels(display, frame, iconAndArrow))
        << "something is drawn over the category icon";
    Type(child, "Q\n");
    EXPECT_EQ(0, Finish(child)) << child.stderrText;
    XCloseDisplay(display);
  }
}

// The electrode switch page chosen from the menu while a run that started within the
// transmitter link's reset pause (the task made a moment after start-up's link restart) holds
// the boards to wait it out: the page does not wait for them, so Alt brings the menu while the
// run still waits, not once the link's reset has ended ("---- Assume correct cid=0", the first
// exchange after it).
TEST_F(ProgramGuiRunTest, TheElectrodeSwitchPageLeavesTheKeysToTheMenuWhileARunHoldsTheBoards) {
  ASSERT_NO_FATAL_FAILURE(UseSlowWennerLine());
  const std::string menu = "Navigation Menu";
  const std::string linkResetEnded = "---- Assume correct cid=0";
  Display* display = XOpenDisplay(nullptr);
  ASSERT_NE(nullptr, display);
  const auto menuShown = [&] { return HasWindowTitled(display, DefaultRootWindow(display), menu); };
  Child child;
  ASSERT_NO_FATAL_FAILURE(StartWithSlowWennerTask(child, ""));
  ASSERT_TRUE(DrainUntil(
      child, [&] { return child.stdoutText.find("Read settings to file") != std::string::npos; }))
      << child.stdoutText << child.stderrText;
  const size_t errFrom = child.stderrText.size();
  Type(child, "m\n");
  ASSERT_TRUE(DrainUntil(
      child, [&] { return child.stdoutText.find("Measuring running!") != std::string::npos; }))
      << child.stdoutText << child.stderrText;
  const auto resetEnded = [&] {
    return child.stderrText.find(linkResetEnded, errFrom) != std::string::npos;
  };

  // Instrument, the last category, closed: its fifth page.
  PressKey("Alt_L");
  ASSERT_TRUE(DrainUntil(child, menuShown)) << "Alt opens the menu";
  for (const char* key : {"End", "Right", "Down", "Down", "Down", "Down", "Down", "Return"})
    PressKey(key);
  ASSERT_TRUE(DrainUntil(child, [&] { return !menuShown(); }));
  Drain(child, 300);
  PauseAfterKey pause(resetEnded, "the run's link reset");
  PressKey("Alt_L");
  ASSERT_TRUE(DrainUntil(child, [&] {
    pause.Watch();
    return menuShown();
  })) << "the menu never came";
  const long menuMs = pause.MsSinceKey(std::chrono::steady_clock::now());
  EXPECT_FALSE(pause.WaitedFor(1))
      << "the menu came " << menuMs << " ms after the Alt, once the run's link reset had ended ("
      << pause.EndMs() << " ms after the Alt)\n"
      << child.stderrText.substr(errFrom);
  PressKey("Alt_L");
  EXPECT_TRUE(DrainUntil(child, [&] { return !menuShown(); }));
  Type(child, "Q\n");
  EXPECT_EQ(0, Finish(child)) << child.stderrText;
  XCloseDisplay(display);
}

// A suite of its own, so that ctest gives it an X server on which no program has opened a
// display yet: the toolkit's OpenGL probe records its result on the server, and a later
// program there would skip the probe and its GL driver whatever it does itself.
class ProgramGuiFreshDisplayTest : public ProgramGuiRunTest {};

TEST_F(ProgramGuiFreshDisplayTest, LoadsOpenGLOnlyWhenThePseudoSectionIsFirstShown) {
  Display* display = XOpenDisplay(nullptr);
  ASSERT_NE(nullptr, display);
  Child child = Spawn({"-c", config_.string()}, dir_.path(), true);
  ASSERT_GT(child.pid, 0);
  ASSERT_TRUE(DrainUntil(child, [&] { return child.stdoutText.find("\n>") != std::string::npos; }))
      << child.stderrText;
  EXPECT_FALSE(MapsGLDriver(child.pid)) << "the start page";

  // F10 shows the progress page of the measure category; Tab goes on to the result table and
  // then to the pseudo-section. Each key has taken effect when the tab bar has changed.
  const auto pressAndSettle = [&](const std::string& key) {
    const std::vector<unsigned long> before = TabBarPixels(display);
    PressKey(key);
    return DrainUntil(child, [&] { return TabBarPixels(display) != before; });
  };
  ASSERT_TRUE(pressAndSettle("F10"));
  ASSERT_TRUE(pressAndSettle("Tab"));
  EXPECT_FALSE(MapsGLDriver(child.pid)) << "the pages before the pseudo-section";
  ASSERT_TRUE(pressAndSettle("Tab"));
  EXPECT_TRUE(DrainUntil(child, [&] { return MapsGLDriver(child.pid); }));

  Type(child, "Q\n");
  EXPECT_EQ(0, Finish(child)) << child.stderrText;
  XCloseDisplay(display);
}

// One F12, one question: answered No with Escape it does not come back, on the first page or on
// the project list.
TEST_F(ProgramGuiRunTest, F12AsksOnceAndEscapeLeavesNoQuestionOpen) {
  const std::string question = "Quorvane QV Power Off";
  Display* display = XOpenDisplay(nullptr);
  ASSERT_NE(nullptr, display);
  const auto questionShown = [&] {
    return HasWindowTitled(display, DefaultRootWindow(display), question);
  };
  Child child = Spawn({"-c", config_.string()}, dir_.path(), true);
  ASSERT_GT(child.pid, 0);
  ASSERT_TRUE(DrainUntil(child, [&] { return child.stdoutText.find("\n>") != std::string::npos; }))
      << child.stderrText;
  for (const char* page : {"first page", "project list"}) {
    SCOPED_TRACE(page);
    PressKey("F12");
    ASSERT_TRUE(DrainUntil(child, questionShown));
    PressKey("Escape");
    EXPECT_TRUE(DrainUntil(child, [&] { return !questionShown(); }));
    // Asked again, it would be back within a moment.
    for (int look = 0; look < 15; ++look) {
      Drain(child, 100);
      EXPECT_FALSE(questionShown()) << "asked again";
    }
    PressKey("Tab");
  }
  Type(child, "Q\n");
  EXPECT_EQ(0, Finish(child)) << child.stderrText;
  EXPECT_EQ(std::string::npos, child.stdoutText.find("SIM: power off requested"));
  XCloseDisplay(display);
}

TEST_F(ProgramGuiRunTest, WithNoGuiItNeedsNoDisplay) {
  Child child = Spawn({"--no_gui", "-c", config_.string()}, dir_.path(), false);
  ASSERT_GT(child.pid, 0);
  EXPECT_TRUE(DrainUntil(child, [&] { return child.stdoutText.find("\n>") != std::string::npos; }))
      << child.stderrText;
  Type(child, "Q\n");
  EXPECT_EQ(0, Finish(child)) << child.stderrText;
  EXPECT_NE(std::string::npos, child.stdoutText.find("Quorvane exit...\n"));
}

// Down on a page just shown: its tab is drawn a moment before its list (and the list takes the
// keyboard after that), and a key that comes in between is lost (seen on a loaded machine). So
// Down waits for the list's highlighted row, and is pressed again while that row has not moved
// after twice what a busy machine takes to answer a key.
void PressDownUntilTheHighlightMoves(Child& child, Display* display, Window frame) {
  constexpr int kTries = 3;
  int before = -1;
  ASSERT_TRUE(DrainUntil(child, [&] { return (before = HighlightedRowY(display, frame)) >= 0; }))
      << "the page's list shows its highlighted row";
  for (int i = 0; i < kTries; ++i) {
    PressKey("Down");
    const auto pressed = std::chrono::steady_clock::now();
    while (MsSince(pressed) < 2 * kBusyKeyMs) {
      if (HighlightedRowY(display, frame) != before) return;
      Drain(child, 50);
    }
  }
  FAIL() << "Down did not move the highlighted row";
}

// The operator goes through the four settings pages by keys after a settings file and an
// older task gave values that no row offers (measure mode 5, an error limit of 1.2 %, 249.9 W
// and a sample rate of 4500, which a settings file may not give): on each page one row is
// changed, and the program stores that row when the page is left (by Tab, or by the console's
// Q for the last one) and keeps every other value as it was.
TEST_F(ProgramGuiRunTest, SettingsPagesKeepStoredValuesTheirRowsDoNotOffer) {
  const std::string demo = QV_SOURCE_DIR "/data/protocols/";
  const fs::path settings = dir_.WriteFile(
      "settings.xml",
      "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Settings><MeasureMode>5</MeasureMode>"
      "<ErrorLimit>0.012</ErrorLimit><PowerLimitHighWatt>249.9</PowerLimitHighWatt></Settings>\n");
  const fs::path db = dir_ / "projects" / "Survey" / "project.db";
  const auto setting = [&db](const char* name) { return StoredSetting(db, 1, name); };
  {
    SCOPED_TRACE("first run: the project, its task and the settings file");
    Child child = Spawn({"-c", config_.string()}, dir_.path(), true);
    ASSERT_GT(child.pid, 0);
    ASSERT_TRUE(DrainUntil(child, [&] {
      return child.stdoutText.find("\n>") != std::string::npos;
    })) << child.stderrText;
    Type(child, "P Survey\nT Line," + demo + "demo_2x16_spread.xml," + demo +
                    "demo_wenner.xml,1,1,1,0,0,0\nw " + settings.string() + "\n");
    EXPECT_TRUE(DrainUntil(
        child,
        [&] { return child.stdoutText.find("Read settings to file:") != std::string::npos; }))
        << child.stdoutText << child.stderrText;
    Type(child, "Q\n");
    ASSERT_EQ(0, Finish(child)) << child.stderrText;
  }
  ASSERT_EQ("5", setting("MeasureMode"));
  // An older task's sample rate, which a settings file is refused for.
  ASSERT_TRUE(RunSql(db,
                     "UPDATE AcqSettings SET Value='4500' WHERE key1=1 AND key2=-1 AND "
                     "Setting='SampleRateHz'"));
  const std::vector<std::pair<const char*, double>> kept = {{"MeasureMode", 5},
                                                            {"ErrorLimit", 0.012},
                                                            {"PowerLimitHighWatt", 249.9},
                                                            {"SampleRateHz", 4500}};

  Display* display = XOpenDisplay(nullptr);
  ASSERT_NE(nullptr, display);
  Child child = Spawn({"-c", config_.string()}, dir_.path(), true);
  ASSERT_GT(child.pid, 0);
  ASSERT_TRUE(DrainUntil(child, [&] { return child.stdoutText.find("\n>") != std::string::npos; }))
      << child.stderrText;
  const Window frame = FindWindowTitled(display, DefaultRootWindow(display), kWindowTitle);
  ASSERT_NE(0u, frame);
  // The main menu, its first category closed, the next one: SETTINGS, its receiver page. The
  // page a menu entry or Tab chooses is shown by an event of its own, which keys pressed at
  // once may overtake: each page's keys wait until its tab is drawn up, the menu closed. So
  // that neither holds before the menu has done its part, the tab bar is kept once it no
  // longer changes (the open project's and task's names come a moment after the window), and
  // the menu's keys wait for the menu.
  std::vector<unsigned long> startTabs;
  ASSERT_TRUE(DrainUntil(child, [&] {
    std::vector<unsigned long> tabs = TabBarPixels(display);
    const bool settled = !tabs.empty() && tabs == startTabs;
    startTabs = std::move(tabs);
    if (!settled) Drain(child, 300);
    return settled;
  })) << "the tab bar is drawn";
  PressKey("Alt_L");
  ASSERT_TRUE(DrainUntil(child, [&] {
    return HasWindowTitled(display, DefaultRootWindow(display), "Navigation Menu");
  })) << "Alt opens the menu";
  for (const char* key : {"Home", "Left", "Down", "Return"}) PressKey(key);
  const auto pageShown = [&](int slot) {
    return DrainUntil(child, [&] {
      return !HasWindowTitled(display, DefaultRootWindow(display), "Navigation Menu") &&
             TabBarPixels(display) != startTabs && UpTabSlot(display, frame) == slot;
    });
  };
  struct Step {
    const char* page;
    std::vector<const char*> keys;  // to the row and its next item
    const char* setting;            // stored when the page is left
    double value;
  };
  const Step steps[] = {
      {"receiver", {"Down", "Down", "Right"}, "StackLimitsHigh", 2},
      {"transmitter", {"Right"}, "CurrentLimitLowAmpere", 0.002},
      {"ip", {"Right"}, "IP_OffTimeSec", 0.6},
      {"borehole", {"Right"}, "LogTemperature", 3},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.page);
    ASSERT_TRUE(pageShown(static_cast<int>(&step - steps))) << "the page is shown";
    for (const char* key : step.keys) {
      if (std::string(key) == "Down") {
        ASSERT_NO_FATAL_FAILURE(PressDownUntilTheHighlightMoves(child, display, frame));
      } else {
        PressKey(key);
      }
    }
    const bool last = &step == &steps[3];
    if (last) {
      Type(child, "Q\n");
      EXPECT_EQ(0, Finish(child)) << child.stderrText;
    } else {
      PressKey("Tab");
    }
    EXPECT_TRUE(DrainUntil(child,
                           [&] {
                             const std::string stored = setting(step.setting);
                             return !stored.empty() &&
                                    std::abs(std::stod(stored) - step.value) < 1e-9;
                           }))
        << step.setting << " = " << setting(step.setting) << "\n"
        << child.stderrText;
  }
  for (const auto& [name, value] : kept) {
    const std::string stored = setting(name);
    ASSERT_FALSE(stored.empty()) << name;
    EXPECT_NEAR(value, std::stod(stored), 1e-9) << name;
  }
  XCloseDisplay(display);
}

}  // namespace
