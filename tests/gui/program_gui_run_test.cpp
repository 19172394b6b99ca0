// Whole runs of the built program on the simulated instrument with its GUI (under the test's X
// server, without a window manager): it opens its window, the console's Q closes it, the
// program says goodbye and writes its configuration; keypad keys (sent through the X server's
// test extension) reach the question they open, whose highlighted row moves and is the one
// answered, and Q ends the program while the question is open; with --no_gui it runs without
// any display.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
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

struct Child {
  pid_t pid = -1;
  int in = -1;
  int out = -1;
  int err = -1;
  std::string stdoutText;
  std::string stderrText;
};

// Starts the program with argv (no shell) in `home`, which is also its HOME; withDisplay false
// removes DISPLAY from its environment.
Child Spawn(const std::vector<std::string>& args, const fs::path& home, bool withDisplay) {
  const ChildPipes pipes = SpawnChild(kProgram, args, home, withDisplay);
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

void Type(Child& child, const std::string& line) {
  signal(SIGPIPE, SIG_IGN);
  const ssize_t written = write(child.in, line.data(), line.size());
  (void)written;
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

bool MainWindowShown() {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return false;
  const bool found = HasWindowTitled(display, DefaultRootWindow(display), kWindowTitle);
  XCloseDisplay(display);
  return found;
}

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
  const auto count = [](const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
  };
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
  EXPECT_TRUE(DrainUntil(child, [&] { return count(child.stdoutText, powerOff) > 0; }));
  EXPECT_TRUE(DrainUntil(child, [&] { return !questionShown(); }));

  // Q on the console while the question is open ends the program.
  PressKey("F12");
  ASSERT_TRUE(DrainUntil(child, questionShown));
  Type(child, "Q\n");
  EXPECT_EQ(0, Finish(child)) << child.stderrText;
  EXPECT_NE(std::string::npos, child.stdoutText.find("Quorvane exit...\n"));
  EXPECT_EQ(1u, count(child.stdoutText, powerOff));
  EXPECT_EQ(std::string::npos, child.stderrText.find("Gtk-CRITICAL")) << child.stderrText;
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

}  // namespace
