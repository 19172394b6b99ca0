// Whole runs of the built program on the simulated instrument with its GUI (under the test's X
// server): it opens its window, the console's Q closes it, the program says goodbye and writes
// its configuration; with --no_gui it runs without any display.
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
