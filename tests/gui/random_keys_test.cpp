// The built program on the simulated instrument, with its GUI on the test's X server, fed random
// keypad keys through the X server (every key the keypad sends, Alt, F9 and the shifted arrows
// among them) at 5 to 20 a second while a survey is started and stopped from the console now
// and then, on a task of the demo spread with a station and points to measure (so that the
// new-station, measuring and progress dialogs come up). Now and then, and often while a run
// goes on, the keys walk through the main menu to another category or page and Tab through its
// pages, as an operator looks at the settings during a run; a walk that finds no task (the keys
// deleted it, or opened another project) makes one from the console, so that the rest of the
// run still measures. Whatever dialog is on the screen when a key comes (the keys', the run's
// question, the menu) must be the top window, in the X server's stacking order, with the
// keyboard: one below the main window, or without the keys, takes them unseen or leaves them
// dead. At every checkpoint, and at the end, Escape must close whatever dialog is left open,
// and then the program must still be alive: Alt opens the navigation menu, which must be the
// top window with the keyboard too; Escape closes it (a run's question that opens over the
// menu meanwhile takes that Escape, and the menu gets one more); the page keys act (Tab shows
// the next page; an arrow or Return changes a page or opens a dialog, on one of the category's
// pages that stays still), and the console answers.
// Finally the program must quit cleanly, having neither crashed nor tripped a sanitizer.
//
// The field has an electrode with contact on every take-out of the demo spread, the one spread
// in the test's protocol folder, so that measure errors come only from the switch below. The
// run is short in CI with a fixed seed and no measure errors; all three come from the
// environment for longer runs and replays: QV_RANDOM_KEYS_SECONDS (default 30),
// QV_RANDOM_KEYS_SEED and QV_RANDOM_KEYS_MEASURE_ERRORS (1: the field's take-out 1 has no
// contact, so that runs meet measure errors and their questions). The settings are printed.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "gui/framework/status_bar.h"
#include "gui/gui_test_support.h"
#include "gui/page_test_support.h"
#include "support/child_process.h"

// Last: Xlib defines macros (None, Bool, Status) that other headers use as names.
// clang-format off
#include <X11/Xlib.h>
#include <X11/Xutil.h>
// clang-format on

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

const std::string kProgram = std::string(QV_BINARY_DIR) + "/src/quorvane";
// The main window's title: the instrument's display name.
const char* const kMainWindowTitle = "Nodra Quorvane QV";
// The tree main menu's title, which Alt opens.
const char* const kMainMenuTitle = "Navigation Menu";
// The question a run asks when a measurement fails (no contact, ...).
const char* const kMeasureErrorTitle = "Measuring Error";
// The demo spread's files, and the settings file the console reads: the test's protocol folder
// holds these alone, so that a task the keys make uses the demo spread too.
const char* const kDemoSpread = "demo_2x16_spread.xml";
const char* const kDemoProtocol = "demo_wenner.xml";
const char* const kShortPhases = "short_phases.xml";
// The simulated field: an electrode on each of the demo spread's 32 take-outs (2 m apart, the
// root's default, as the test's task spaces them).
const char* const kFieldLines = "TakeOuts=32\n";
// The simulator's key that takes the contact from take-out 1: runs meet measure errors.
const char* const kNoContactLine = "NoContact=1\n";
// The console's refusal of a start without a task.
const char* const kNoTaskRefusal = "Error: No task";
// What the program prints when the question is answered.
const char* const kMeasureErrorAnswered = "MeasureError dialog=";
constexpr int kDefaultSeconds = 30;
constexpr unsigned kDefaultSeed = 20240611;
// Keys come 50 to 200 ms apart: 5 to 20 a second.
constexpr int kShortestGapMs = 50;
constexpr int kLongestGapMs = 200;
// The console starts or stops the survey every 15 to 40 seconds.
constexpr int kShortestSurveyGapMs = 15000;
constexpr int kLongestSurveyGapMs = 40000;
// How long the program may take to start, to answer the console and to quit.
constexpr auto kStartLimit = std::chrono::seconds(120);
// How long one Escape may take to close a dialog, and how many in a row may leave the open
// dialogs as they were (a progress dialog closes by itself; a question may open the next one).
constexpr int kEscapeWaitMs = 3000;
constexpr int kStuckEscapes = 4;
constexpr int kMostEscapes = 60;
// Liveness is checked this often during the run (and at its end).
constexpr int kCheckpointSeconds = 10;
// How long a live program may take to open or close its menu, to show the next page, and to
// answer the console.
constexpr int kMenuWaitMs = 5000;
// How long the X server may take to carry out the raise and the focus of a menu it has
// mapped: a few round trips.
constexpr int kOnTopWaitMs = 1000;
// How long a dialog on the screen may be without the top place or the keys before its Escape:
// the program hands the keys to the newest dialog on its next turns, which a busy moment (a
// page waiting on the boards) can hold off for a while.
constexpr int kDialogOnTopWaitMs = 3000;
// The height of the main window's tab strip, at its top: it shows which page is current.
constexpr int kTabStripHeight = 50;
// How often, and how far apart, a page is looked at before its arrows are tried: it must not
// change by itself meanwhile.
constexpr int kStillLooks = 3;
constexpr int kStillGapMs = 400;
// How many pages the check of the arrows and Return tries: the largest category's.
constexpr int kMostPagesForArrows = 8;
// How long an arrow or Return may take to show its effect before the next one is tried (a
// late effect shows during the next one's wait).
constexpr int kPageKeyWaitMs = 2000;
// How often the Alt is tried when a dialog that opened of itself, or a queued Alt, took it.
constexpr int kAliveAttempts = 3;
// How long a checkpoint lets the program act on the random keys still in its queue before it
// looks: a queued Alt that opens the menu then shows it rather than racing the check's own.
constexpr int kQueueSettleMs = 1500;
// How often the walk through the menu comes among the single keys (which weigh 29 together).
constexpr int kMenuWalkWeight = 12;
constexpr int kMostMenuSteps = 8;
constexpr int kMostWalkTabs = 5;
constexpr auto kAnswerLimit = std::chrono::seconds(20);
// How long a start from the console may take to answer.
constexpr auto kStartAnswerLimit = std::chrono::seconds(5);

struct Key {
  const char* name;  // as xdotool names it
  int weight;
};
const Key kKeys[] = {
    {"Up", 3},       {"Down", 3},       {"Left", 2},      {"Right", 2},      {"Return", 3},
    {"Escape", 2},   {"Tab", 2},        {"shift+Tab", 1}, {"Alt_L", 1},      {"F9", 1},
    {"F10", 1},      {"F11", 1},        {"F12", 1},       {"shift+Left", 1}, {"shift+Right", 1},
    {"shift+Up", 1}, {"shift+Down", 1}, {"Prior", 1},     {"Next", 1},
};

// Alt, Up or Down a few times, Return: the menu shows another category (or page) and Tab then
// goes through its pages.
std::vector<std::string> MenuWalk(std::mt19937& random) {
  std::vector<std::string> keys = {"Alt_L"};
  const char* arrow = std::uniform_int_distribution<int>(0, 1)(random) != 0 ? "Down" : "Up";
  for (int i = std::uniform_int_distribution<int>(0, kMostMenuSteps)(random); i > 0; --i)
    keys.push_back(arrow);
  keys.push_back("Return");
  for (int i = std::uniform_int_distribution<int>(1, kMostWalkTabs)(random); i > 0; --i)
    keys.push_back("Tab");
  return keys;
}

long EnvNumber(const char* name, long fallback) {
  const char* text = std::getenv(name);
  if (text == nullptr || *text == '\0') return fallback;
  char* end = nullptr;
  const long value = std::strtol(text, &end, 10);
  return end != text && value > 0 ? value : fallback;
}

// The titles of the program's mapped windows below `window` other than its main window.
void OpenDialogTitles(Display* display, Window window, std::vector<std::string>& titles) {
  char* name = nullptr;
  if (XFetchName(display, window, &name) != 0 && name != nullptr) {
    const std::string title = name;
    XFree(name);
    XWindowAttributes attributes;
    if (title != kMainWindowTitle && XGetWindowAttributes(display, window, &attributes) != 0 &&
        attributes.map_state == IsViewable) {
      titles.push_back(title);
    }
  }
  Window root = 0;
  Window parent = 0;
  Window* children = nullptr;
  unsigned count = 0;
  if (XQueryTree(display, window, &root, &parent, &children, &count) == 0) return;
  for (unsigned i = 0; i < count; ++i) OpenDialogTitles(display, children[i], titles);
  if (children != nullptr) XFree(children);
}

std::string Joined(const std::vector<std::string>& titles) {
  std::string text;
  for (const std::string& title : titles) text += (text.empty() ? "" : ", ") + title;
  return text;
}

class Program : public ChildProgram {
 public:
  Program(const std::vector<std::string>& args, const std::filesystem::path& home)
      : ChildProgram(kProgram, args, home) {}

  // Reads what the program writes for `ms` milliseconds.
  void ReadFor(int ms) {
    const auto until = Clock::now() + milliseconds(ms);
    for (;;) {
      // The clock is read once per turn and the time left kept at zero or more: on a loaded
      // machine a second reading could be past `until`, and a negative wait is forever.
      const auto left = std::max<long long>(
          0, std::chrono::duration_cast<milliseconds>(until - Clock::now()).count());
      if (left == 0 || !Read(static_cast<int>(left))) break;
    }
  }
  // Waits for text in the output after `from`; false after the limit.
  bool WaitFor(const std::string& text, size_t from,
               std::chrono::steady_clock::duration limit = kStartLimit) {
    const auto deadline = Clock::now() + limit;
    while (Out().find(text, from) == std::string::npos) {
      if (Clock::now() > deadline || !Alive()) return false;
      ReadFor(100);
    }
    return true;
  }
  bool Ask(const std::string& line, const std::string& answer,
           std::chrono::steady_clock::duration limit = kStartLimit) {
    const size_t from = Out().size();
    Send(line);
    return WaitFor(answer, from, limit);
  }
  // The console's command: true once `answer` is printed. A command the program refuses is
  // answered on the error stream: false then, with the answer's first line in `refusal`,
  // without waiting out the limit; so is one that prints `failure`.
  bool Command(const std::string& line, const std::string& answer, std::string& refusal,
               std::chrono::steady_clock::duration limit, const std::string& failure = "") {
    const size_t outFrom = Out().size();
    size_t errFrom = Err().size();
    Send(line);
    const auto deadline = Clock::now() + limit;
    while (Clock::now() < deadline && Alive()) {
      if (Out().find(answer, outFrom) != std::string::npos) return true;
      // Whole lines only; the links' and the toolkit's own reports are no answer.
      for (size_t end; (end = Err().find('\n', errFrom)) != std::string::npos; errFrom = end + 1) {
        const std::string text = Err().substr(errFrom, end - errFrom);
        if (text.empty() || text.rfind("----", 0) == 0 ||
            text.find("Debug:") != std::string::npos ||
            text.find("***Exception***") != std::string::npos)
          continue;
        refusal = text;
        return false;
      }
      if (!failure.empty() && Out().find(failure, outFrom) != std::string::npos) {
        refusal = failure;
        return false;
      }
      ReadFor(50);
    }
    refusal = "no answer";
    return false;
  }
  // Whether a run goes, as the console says; false when it does not answer.
  bool Measuring(bool& measuring) {
    const size_t from = Out().size();
    Send("g measure");
    if (!WaitFor("measure\t", from, kAnswerLimit)) return false;
    const size_t answer = Out().find("measure\t", from) + std::strlen("measure\t");
    ReadFor(20);
    measuring = Out().compare(answer, 1, "0") != 0;
    return true;
  }
  // m on the console while no run goes: true once the run has started; false with the
  // program's answer in `refusal` (a run that ends at once is refused too).
  bool StartRun(std::string& refusal) {
    if (Command("m", "Measuring running!", refusal, kStartAnswerLimit, "Measuring stopped!"))
      return true;
    if (refusal == "Measuring stopped!") refusal = "the run ended at once";
    return false;
  }
  // Q on the console, then the rest of the output; the exit code (-1: killed, or no end).
  int Quit() {
    Send("Q");
    const auto deadline = Clock::now() + kStartLimit;
    while (Alive() && Clock::now() < deadline) ReadFor(100);
    const int status = Reap(Alive());
    ReadFor(200);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
};

std::vector<std::string> OpenDialogs(Display* display) {
  std::vector<std::string> titles;
  OpenDialogTitles(display, DefaultRootWindow(display), titles);
  return titles;
}

// The titles of the top-level windows on the screen, bottom first, and of the one with the
// keyboard: what the checks print when a dialog is not where the keys go.
std::string Stacking() {
  std::string text;
  for (unsigned long window : ViewableTopLevelXWindows()) {
    const std::string title = XWindowTitle(window);
    text += (text.empty() ? "" : " < ") + (title.empty() ? std::string("(untitled)") : title);
  }
  const unsigned long keyboard = KeyboardTopLevelXWindow();
  return "stacking, bottom first: " + text +
         "; keyboard: " + (keyboard != 0 ? XWindowTitle(keyboard) : std::string("no window"));
}

// While a dialog is on the screen, the top window is a dialog, not the main window, and has
// the keyboard: the keys go where the operator looks. Waits for the program to hand them over;
// true at once when no dialog is open.
bool DialogOnTopWithKeys(Display* display, Program& program) {
  for (int waited = 0;; waited += 100) {
    if (OpenDialogs(display).empty()) return true;
    const std::vector<unsigned long> stacked = ViewableTopLevelXWindows();
    const unsigned long top = stacked.empty() ? 0 : stacked.back();
    const std::string title = top != 0 ? XWindowTitle(top) : std::string();
    if (top != 0 && top == KeyboardTopLevelXWindow() && !title.empty() && title != kMainWindowTitle)
      return true;
    if (waited >= kDialogOnTopWaitMs) return false;
    program.ReadFor(100);
  }
}

// The same as a check; `shot` names the screenshot kept when it fails.
void ExpectDialogOnTopWithKeys(Display* display, Program& program, const std::string& shot) {
  ASSERT_TRUE(DialogOnTopWithKeys(display, program))
      << "a dialog is open, but the top window is no dialog with the keyboard; open: "
      << Joined(OpenDialogs(display)) << "; " << Stacking()
      << "; screen: " << SaveScreenScreenshot(shot);
}

// Whatever is open closes with Escape, one dialog at a time, each the top window with the keys
// when its Escape comes. `shot` names the screenshot kept when one is not.
void CloseOpenDialogsWithEscape(Display* display, Program& program, const std::string& shot) {
  int unchanged = 0;
  for (int escapes = 0; escapes < kMostEscapes; ++escapes) {
    const std::vector<std::string> open = OpenDialogs(display);
    if (open.empty()) break;
    ExpectDialogOnTopWithKeys(display, program, shot);
    if (testing::Test::HasFatalFailure()) return;
    ASSERT_TRUE(PressXKey("Escape"));
    std::vector<std::string> now = open;
    for (int waited = 0; waited < kEscapeWaitMs && now == open; waited += 100) {
      program.ReadFor(100);
      now = OpenDialogs(display);
    }
    unchanged = now == open ? unchanged + 1 : 0;
    ASSERT_LT(unchanged, kStuckEscapes) << "Escape does not close: " << Joined(open);
  }
  const std::vector<std::string> open = OpenDialogs(display);
  ASSERT_TRUE(open.empty()) << "still open: " << Joined(open);
}

// Whether the dialog of that title is open (or closed) within the wait; `seen` gathers the
// titles of every dialog on the screen meanwhile.
bool DialogBecomes(Display* display, Program& program, const std::string& title, bool open,
                   std::vector<std::string>* seen = nullptr) {
  for (int waited = 0; waited <= kMenuWaitMs; waited += 100) {
    const std::vector<std::string> titles = OpenDialogs(display);
    if (seen != nullptr) seen->insert(seen->end(), titles.begin(), titles.end());
    if ((std::find(titles.begin(), titles.end(), title) != titles.end()) == open) return true;
    program.ReadFor(100);
  }
  return false;
}

bool Has(const std::vector<std::string>& titles, const std::string& title) {
  return std::find(titles.begin(), titles.end(), title) != titles.end();
}

// What the wait for the menu saw: the menu open at its end, and any dialog (the menu among
// them) on the screen at some moment of it.
struct MenuWatch {
  bool menuOpen = false;
  std::vector<std::string> seen;
};

MenuWatch WatchForMenu(Display* display, Program& program) {
  MenuWatch watch;
  for (int waited = 0; waited <= kMenuWaitMs && !watch.menuOpen; waited += 100) {
    for (const std::string& title : OpenDialogs(display)) {
      if (title == kMainMenuTitle) watch.menuOpen = true;
      if (std::find(watch.seen.begin(), watch.seen.end(), title) == watch.seen.end())
        watch.seen.push_back(title);
    }
    if (!watch.menuOpen) program.ReadFor(100);
  }
  return watch;
}

// The menu that the Alt opened is the top window and has the keyboard, so that the next key
// goes to it: viewable below the main window, it takes the keys of its modal loop unseen. A
// run's question that opens over it meanwhile rightly takes both; the caller answers it.
// `shot` names the screenshot kept when it is not.
void ExpectMenuOnTopWithKeys(Program& program, const std::string& shot) {
  for (int waited = 0;; waited += 100) {
    const std::vector<unsigned long> stacked = ViewableTopLevelXWindows();
    const unsigned long top = stacked.empty() ? 0 : stacked.back();
    const std::string title = top != 0 ? XWindowTitle(top) : std::string();
    if (top != 0 && top == KeyboardTopLevelXWindow() &&
        (title == kMainMenuTitle || title == kMeasureErrorTitle))
      return;
    if (waited >= kOnTopWaitMs) break;
    program.ReadFor(100);
  }
  ADD_FAILURE() << "the menu is open but not the top window with the keyboard; " << Stacking()
                << "; screen: " << SaveScreenScreenshot(shot);
}

bool SameImage(const wxImage& a, const wxImage& b) {
  return a.GetWidth() == b.GetWidth() && a.GetHeight() == b.GetHeight() &&
         std::equal(a.GetData(), a.GetData() + a.GetWidth() * a.GetHeight() * 3, b.GetData());
}

// What a key did within the wait.
enum class KeyEffect {
  kNothing,
  kDrawn,    // the watched part of the screen changed
  kDialog,   // a dialog opened (the page asked a question, or offered a choice)
  kQuestion  // a run's measure-error question opened, which no key asked for
};

// Presses the key and waits for the part of the screen to change or a dialog to open. The
// dialog is left open.
KeyEffect PressAndWatch(Display* display, Program& program, const std::string& key,
                        const wxRect& watched, int waitMs) {
  const wxImage before = CaptureScreenRect(watched);
  if (!PressXKey(key)) return KeyEffect::kNothing;
  for (int waited = 0; waited <= waitMs; waited += 100) {
    program.ReadFor(100);
    const std::vector<std::string> open = OpenDialogs(display);
    if (!open.empty()) {
      const bool onlyQuestion = std::all_of(open.begin(), open.end(), [](const std::string& title) {
        return title == kMeasureErrorTitle;
      });
      return onlyQuestion ? KeyEffect::kQuestion : KeyEffect::kDialog;
    }
    if (!SameImage(CaptureScreenRect(watched), before)) return KeyEffect::kDrawn;
  }
  return KeyEffect::kNothing;
}

// The shown page, between the tab strip and the status bar.
wxRect PageArea(Display* display) {
  const int screen = DefaultScreen(display);
  return wxRect(0, kTabStripHeight, DisplayWidth(display, screen),
                DisplayHeight(display, screen) - kTabStripHeight - kStatusBarHeight);
}

// Whether the page stays as it is drawn for a moment: a page that changes by itself (a run's
// progress) cannot show what a key did to it.
bool PageStaysStill(Display* display, Program& program) {
  const wxImage first = CaptureScreenRect(PageArea(display));
  for (int look = 0; look < kStillLooks; ++look) {
    program.ReadFor(kStillGapMs);
    if (!SameImage(CaptureScreenRect(PageArea(display)), first)) return false;
  }
  return true;
}

// With no dialog open, Tab shows the next page: the tab strip changes (or the page asks a
// question on its way out, which then closes with Escape). An Alt that acts does not show that
// the page's own keys still reach it.
// True when it did.
bool ExpectTabActs(Display* display, Program& program, const std::string& shot) {
  CloseOpenDialogsWithEscape(display, program, shot);
  if (testing::Test::HasFatalFailure()) return false;
  const wxRect strip(0, 0, DisplayWidth(display, DefaultScreen(display)), kTabStripHeight);
  switch (PressAndWatch(display, program, "Tab", strip, kMenuWaitMs)) {
    case KeyEffect::kDrawn:
      return true;
    case KeyEffect::kNothing:
      ADD_FAILURE() << "Tab does not show the next page: the page keys are dead while Alt acts; "
                    << Stacking() << "; screen: " << SaveScreenScreenshot(shot);
      return false;
    default:
      std::cout << "random keys: the page asked " << Joined(OpenDialogs(display))
                << " on its way out" << std::endl;
      CloseOpenDialogsWithEscape(display, program, shot);
      return !testing::Test::HasFatalFailure();
  }
}

// Nor does a Tab that acts show that the arrows and Return reach the page: an arrow or Return
// must change the page (move its selection, change a value) or open a dialog. A page that does
// nothing with them (no rows, the last row already selected) or changes by itself is passed
// over with Tab, through the whole category at most. A run going locks the rows of most pages (the
// settings pages show them disabled): it is stopped from the console first.
void ExpectArrowOrReturnActs(Display* display, Program& program, const std::string& shot) {
  bool measuring = false;
  ASSERT_TRUE(program.Measuring(measuring)) << "the console does not answer";
  if (measuring) {
    std::string refusal;
    if (!program.Command("m", "Measuring stopped!", refusal, kAnswerLimit)) {
      std::cout << "random keys: the run did not stop for the arrows: " << refusal << std::endl;
    }
  }
  for (int page = 0; page < kMostPagesForArrows; ++page) {
    CloseOpenDialogsWithEscape(display, program, shot);
    if (testing::Test::HasFatalFailure()) return;
    if (PageStaysStill(display, program)) {
      for (const char* key : {"Down", "Up", "Return"}) {
        const KeyEffect effect =
            PressAndWatch(display, program, key, PageArea(display), kPageKeyWaitMs);
        if (effect == KeyEffect::kDrawn || effect == KeyEffect::kDialog) {
          CloseOpenDialogsWithEscape(display, program, shot);
          return;
        }
        // A run's question that opened meanwhile says nothing of the key: it is answered, and
        // the next page tried.
        if (effect == KeyEffect::kQuestion) break;
      }
    }
    if (!ExpectTabActs(display, program, shot)) return;
  }
  ADD_FAILURE() << "no arrow nor Return acts on " << kMostPagesForArrows
                << " pages: the page's arrows and Return are dead while Tab and Alt act; "
                << Stacking() << "; screen: " << SaveScreenScreenshot(shot);
}

// Every dialog closed, a key still acts and the console still answers. The program first gets
// time for the random keys still in its queue. A dialog that one of them opens (or a run's
// question) rightly takes the Alt, and a queued Alt may open the menu that the checkpoint's
// Alt then closes: when another dialog or the menu was seen during the wait, the Alt is tried
// again. An Alt after which nothing at all comes up finds the keys dead.
// `shot` names the screenshots kept of what fails.
void ExpectAlive(Display* display, Program& program, const std::string& where,
                 const std::string& shot) {
  SCOPED_TRACE(where);
  program.ReadFor(kQueueSettleMs);
  MenuWatch watch;
  for (int attempt = 0; attempt < kAliveAttempts && !watch.menuOpen; ++attempt) {
    CloseOpenDialogsWithEscape(display, program, shot);
    if (testing::Test::HasFatalFailure()) return;
    ASSERT_TRUE(PressXKey("Alt_L"));
    watch = WatchForMenu(display, program);
    if (watch.menuOpen) break;
    ASSERT_FALSE(watch.seen.empty())
        << "Alt opens no menu and nothing else: the keys are dead; " << Stacking()
        << "; screen: " << SaveScreenScreenshot(shot) << "\n"
        << program.Err();
    std::cout << "random keys: " << where
              << ": the Alt opened no menu (seen: " << Joined(watch.seen) << "), tried again"
              << std::endl;
  }
  ASSERT_TRUE(watch.menuOpen) << "Alt opens no menu: the keys are dead; seen: "
                              << Joined(watch.seen) << "; " << Stacking()
                              << "; screen: " << SaveScreenScreenshot(shot);
  ExpectMenuOnTopWithKeys(program, shot);
  std::vector<std::string> seen = OpenDialogs(display);
  size_t outFrom = program.Out().size();
  ASSERT_TRUE(PressXKey("Escape"));
  bool closed = DialogBecomes(display, program, kMainMenuTitle, false, &seen);
  // A run's question that opened over the menu after the Alt takes the Escape meant for the
  // menu (it is answered so, the run stops, and the program prints the answer; the question
  // may close before it was ever seen); the menu's Escape comes once more. A menu that stays
  // open for any other reason fails.
  const auto questionTookIt = [&] {
    return Has(seen, kMeasureErrorTitle) ||
           program.Out().find(kMeasureErrorAnswered, outFrom) != std::string::npos;
  };
  for (int answered = 0; !closed && questionTookIt() && answered < kAliveAttempts; ++answered) {
    std::cout << "random keys: " << where << ": a measure error took the menu's Escape"
              << std::endl;
    if (Has(OpenDialogs(display), kMeasureErrorTitle)) {
      ASSERT_TRUE(PressXKey("Escape"));
      ASSERT_TRUE(DialogBecomes(display, program, kMeasureErrorTitle, false))
          << "Escape does not answer the measure error";
    }
    seen = OpenDialogs(display);
    outFrom = program.Out().size();
    ASSERT_TRUE(PressXKey("Escape"));
    closed = DialogBecomes(display, program, kMainMenuTitle, false, &seen);
  }
  ASSERT_TRUE(closed) << "Escape does not close the menu; open: " << Joined(OpenDialogs(display));
  if (ExpectTabActs(display, program, shot)) ExpectArrowOrReturnActs(display, program, shot);
  if (testing::Test::HasFatalFailure()) return;
  ASSERT_TRUE(program.Ask("g measure", "measure\t", kAnswerLimit))
      << "the console does not answer\n"
      << program.Err();
}

TEST(RandomKeysTest, EveryDialogLeftOpenClosesWithEscapeAndTheProgramStaysAlive) {
  const long seconds = EnvNumber("QV_RANDOM_KEYS_SECONDS", kDefaultSeconds);
  const auto seed = static_cast<unsigned>(EnvNumber("QV_RANDOM_KEYS_SEED", kDefaultSeed));
  const bool measureErrors = EnvNumber("QV_RANDOM_KEYS_MEASURE_ERRORS", 0) == 1;
  const std::string settings = "QV_RANDOM_KEYS_SEED=" + std::to_string(seed) +
                               " QV_RANDOM_KEYS_SECONDS=" + std::to_string(seconds) +
                               " QV_RANDOM_KEYS_MEASURE_ERRORS=" + (measureErrors ? "1" : "0");
  std::cout << "random keys: " << settings << std::endl;
  SCOPED_TRACE("replay with " + settings);
  const std::string shotStem = "RandomKeysTest.seed" + std::to_string(seed);

  InstrumentRoot root(std::string(),
                      std::string(kFieldLines) + (measureErrors ? kNoContactLine : ""));
  // The other tests' spreads and protocols go: a task that the keys make from one of them would
  // measure take-outs that the field may not have, or nothing.
  std::vector<std::filesystem::path> others;
  for (const auto& entry : std::filesystem::directory_iterator(root.Path())) {
    if (entry.path().extension() == ".xml" && entry.path().filename() != kShortPhases)
      others.push_back(entry.path());
  }
  for (const std::filesystem::path& other : others) std::filesystem::remove(other);
  for (const char* demo : {kDemoSpread, kDemoProtocol}) {
    std::filesystem::copy_file(std::filesystem::path(QV_SOURCE_DIR) / "data" / "protocols" / demo,
                               root.Path() / demo);
  }
  Program program({"-c", root.ConfigFile().string()}, root.Path());
  ASSERT_TRUE(program.Started());
  // A failed run keeps what the program wrote beside its screenshots, for the replay.
  // The keys sent and the console's m, with the milliseconds since the start: a failure's
  // replay runs on other timings, and may not meet the fault again.
  const auto started = Clock::now();
  std::string sent;
  const auto noteSent = [&sent, started](const std::string& what) {
    sent +=
        std::to_string(std::chrono::duration_cast<milliseconds>(Clock::now() - started).count()) +
        " " + what + "\n";
  };
  struct KeepOutputOnFailure {
    Program& program;
    std::string stem;
    const std::string& sent;
    ~KeepOutputOnFailure() {
      if (!testing::Test::HasFailure()) return;
      const std::filesystem::path shot = ScreenshotPath(stem);
      const auto kept = [&shot](const char* extension) {
        return std::filesystem::path(shot).replace_extension(extension);
      };
      std::ofstream(kept(".out.txt")) << program.Out();
      std::ofstream(kept(".err.txt")) << program.Err();
      std::ofstream(kept(".keys.txt")) << sent;
      std::cout << "random keys: the program's output is in " << kept(".out.txt") << " and "
                << kept(".err.txt") << ", the keys sent in " << kept(".keys.txt") << std::endl;
    }
  } keepOutput{program, shotStem, sent};
  ASSERT_TRUE(program.WaitFor("\n>", 0)) << program.Err();
  ASSERT_TRUE(program.Ask("P Survey", "Created project: Survey")) << program.Err();
  // A task of the demo spread with a station: a start measures its points. The files by their
  // paths in the protocol folder: the task's files become the defaults of the next new task,
  // and the create-task dialog finds them there only by those paths.
  const auto makeTask = [&program, &root](const std::string& name, std::string& answer) {
    return program.Command("T " + name + "," + root.File(kDemoSpread) + "," +
                               root.File(kDemoProtocol) + ",2,1,1,0,0,0",
                           "Created task", answer, kAnswerLimit, "Can not initialize") &&
           program.Command("S", "Created new station", answer, kAnswerLimit, "Error:");
  };
  std::string setupRefusal;
  ASSERT_TRUE(makeTask("Demo", setupRefusal)) << setupRefusal << "\n"
                                              << program.Out() << program.Err();
  ASSERT_TRUE(program.Ask(std::string("w ") + kShortPhases, "Read settings to file"))
      << program.Out();

  Display* display = XOpenDisplay(nullptr);
  ASSERT_NE(nullptr, display);
  std::mt19937 random(seed);
  std::vector<int> weights;
  for (const Key& key : kKeys) weights.push_back(key.weight);
  const int totalWeight = std::accumulate(weights.begin(), weights.end(), 0);
  std::discrete_distribution<size_t> pickKey(weights.begin(), weights.end());
  std::uniform_int_distribution<int> gap(kShortestGapMs, kLongestGapMs);
  std::uniform_int_distribution<int> surveyGap(kShortestSurveyGapMs, kLongestSurveyGapMs);

  const auto end = Clock::now() + std::chrono::seconds(seconds);
  // The first run starts early, so that a short run has keys during a run too.
  auto nextSurvey = Clock::now() + milliseconds(surveyGap(random) / 8);
  auto nextCheckpoint = Clock::now() + std::chrono::seconds(kCheckpointSeconds);
  size_t pressed = 0;
  int surveyCommands = 0;
  // The walks' starts that did not start a run, by the program's answer; the tasks made for
  // walks that found none, and the makings refused, by the answer.
  std::map<std::string, int> refusals;
  int tasksMade = 0;
  std::map<std::string, int> tasksRefused;
  int menuWalks = 0;
  while (Clock::now() < end) {
    ASSERT_TRUE(program.Alive()) << "the program ended after " << pressed << " keys\n"
                                 << program.Err();
    std::vector<std::string> keys;
    if (std::uniform_int_distribution<int>(0, totalWeight + kMenuWalkWeight - 1)(random) <
        kMenuWalkWeight) {
      // A walk goes through the pages while a run goes on: the keys (a pause dialog's Stop, a
      // question's Escape) end runs far sooner than the console starts them. Whatever is open:
      // a start the program refuses (an operator's dialog, a power-off) only leaves it idle.
      bool measuring = false;
      ASSERT_TRUE(program.Measuring(measuring)) << "the console does not answer";
      if (!measuring) {
        std::string refusal;
        noteSent("console m (walk)");
        if (!program.StartRun(refusal)) {
          ++refusals[refusal];
          // The keys deleted the task, or opened a project without one: the console makes one,
          // and the walk goes on during its run.
          if (refusal == kNoTaskRefusal) {
            const std::string name = "Demo" + std::to_string(++tasksMade);
            noteSent("console T, S, m (walk)");
            if (!makeTask(name, refusal)) {
              ++tasksRefused[refusal];
            } else if (!program.StartRun(refusal)) {
              ++refusals[refusal];
            }
          }
        }
        ++surveyCommands;
      }
      keys = MenuWalk(random);
      ++menuWalks;
    } else {
      keys = {kKeys[pickKey(random)].name};
    }
    for (const std::string& key : keys) {
      // Whatever dialog the keys or the run opened gets the next key where the operator sees
      // it, not only at the checkpoints: a question or a pause dialog rarely outlives the
      // random keys until then.
      ExpectDialogOnTopWithKeys(display, program, shotStem + "_" + std::to_string(pressed));
      if (HasFatalFailure()) break;
      ASSERT_TRUE(PressXKey(key)) << key;
      noteSent(key);
      ++pressed;
      if (Clock::now() >= nextSurvey) {
        noteSent("console m");
        program.Send("m");
        ++surveyCommands;
        nextSurvey = Clock::now() + milliseconds(surveyGap(random));
      }
      program.ReadFor(gap(random));
    }
    if (HasFatalFailure()) break;
    if (Clock::now() >= nextCheckpoint && Clock::now() < end) {
      noteSent("checkpoint");
      ExpectAlive(display, program, "checkpoint after " + std::to_string(pressed) + " keys",
                  shotStem + "_" + std::to_string(pressed));
      if (HasFatalFailure()) break;
      nextCheckpoint = Clock::now() + std::chrono::seconds(kCheckpointSeconds);
    }
  }
  std::cout << "random keys: " << pressed << " keys, " << menuWalks << " walks through the menu, "
            << surveyCommands << " console m" << std::endl;
  for (const auto& [refusal, count] : refusals)
    std::cout << "random keys: " << count << " walks' m not started: " << refusal << std::endl;
  std::cout << "random keys: " << tasksMade << " tasks made for walks that found none" << std::endl;
  for (const auto& [refusal, count] : tasksRefused)
    std::cout << "random keys: " << count << " tasks not made: " << refusal << std::endl;
  size_t questions = 0;
  for (size_t at = 0; (at = program.Out().find(kMeasureErrorAnswered, at)) != std::string::npos;
       ++at)
    ++questions;
  std::cout << "random keys: " << questions << " measure-error questions answered" << std::endl;
  // Every electrode of the demo spread has contact: the field alone asks nothing.
  if (!measureErrors) EXPECT_EQ(0u, questions) << "measure errors without the switch";

  if (!HasFatalFailure())
    ExpectAlive(display, program, "end, after " + std::to_string(pressed) + " keys",
                shotStem + "_end");
  XCloseDisplay(display);
  ASSERT_FALSE(HasFatalFailure());

  ASSERT_TRUE(program.Alive()) << program.Err();
  EXPECT_EQ(0, program.Quit()) << program.Err();
  EXPECT_NE(std::string::npos, program.Out().find("Quorvane exit...\n"));
  for (const char* fault : {"ERROR: AddressSanitizer", "runtime error:", "ERROR: LeakSanitizer"}) {
    EXPECT_EQ(std::string::npos, program.Err().find(fault)) << program.Err();
  }
}

}  // namespace
