// Test support of the operator pages: the program on the simulated instrument in the test's
// own process, with a fresh instrument root, its main frame and every page; keys pressed
// through the toolkit's UI action simulator; rows of the project database written through
// the store. A dialog that a pressed key opens is answered with AnswerModal (WhenModal of
// gui_test_support.h for one opened by a direct call); screenshots are saved with
// SaveTestScreenshot. The frame sits at the screen's origin, so a screenshot of the frame is
// the instrument's screen. Grouping: each suite gets one X server, and each test one program
// start-up (a few seconds), so related checks share a test, one state after the other.
//
//   InstrumentRoot root;                     // configuration, databases, test files
//   SimProgram program(root);                // start-up on the simulator, frame shown
//   program.OpenProject();                   // the open project "Survey"
//   program.CreateTask("Line", "short_spread.xml", "short_wenner.xml");
//   program.ShowPage(kProgressPageId);       // the page is shown and has the keyboard
//   AnswerModal([](wxDialog& d) { SendKeyToDialog(d, WXK_F10); });
//   PressKey(WXK_F10);                       // the keypad's key, as the X server delivers it
//   StoreRows rows(program);                 // Measures, DP_MEASURE, DPV, Log ... rows
//   rows.Count("SELECT COUNT(*) FROM Sessions");
//   SqliteCount(root.ProjectDb(), "SELECT COUNT(*) FROM DP_ABMN WHERE Ready=0");
//
// One SimProgram lives at a time; it undoes everything it installed when it goes. The
// measurement manager, the acquisition and the analyzer run on their threads against the
// simulated boards in real time: tests that measure use the short phases of
// tests/data/e2e/short_phases.xml and wait for conditions, never for fixed times.
#pragma once

#include <wx/frame.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "app/engine_session.h"
#include "core/message.h"
#include "layout/point.h"
#include "support/temp_dir.h"

class FPGAReg;
class ZulEvent;
class MainFrame;
class Project;
class SimDeviceProvider;
class SimInstrumentScope;
class Task;
class ZulPage;

// A fresh instrument root in a temporary directory: the program's configuration file (system
// database, projects, export folder, simulated data storage, the simulator's field of eight
// take-outs 2 m apart on a 100 ohm m ground, the UI images) and copies of the test spreads,
// protocols and settings (tests/data/e2e and tests/data/gui) in the root itself, where
// the configuration's protocol folder points. The same file serves the program started as a
// child.
class InstrumentRoot {
 public:
  // `extraConfig`: further lines appended to the configuration (whole sections);
  // `simulatorLines`: further keys of the simulator's section; a field key among them
  // (ResistivityOhmM, TakeOuts, SpacingM, ContactOhm) replaces its default.
  explicit InstrumentRoot(const std::string& extraConfig = std::string(),
                          const std::string& simulatorLines = std::string());

  const std::filesystem::path& Path() const { return dir_.path(); }
  const std::filesystem::path& ConfigFile() const { return config_; }
  // The file of a copied test file (spreads, protocols, settings) by its name.
  std::string File(const std::string& name) const { return (dir_ / name).string(); }
  // "projects/<name>/project.db".
  std::filesystem::path ProjectDb(const std::string& name = "Survey") const;

 private:
  TempDir dir_;
  std::filesystem::path config_;
};

// A protocol of seventeen measures on the short line of the test files (its eight take-outs): the
// Wenner quadrupoles and the dipole-dipole pairs, so that a run outlasts a pause and a resume.
// Written as "long_line.xml" into an instrument root, it names "short_spread.xml".
std::string LongLineProtocol();

// The session the application installs, which also records, as the type of the message the
// measurement manager gets, every start and restart the GUI asks of it.
class CountingInstrumentSession : public EngineSession {
 public:
  MeasuringStartAnswer StartMeasuring(MeasuringStart from) override;
  void RestartMeasuring() override;
  // Types posted so far (read on the GUI thread).
  std::vector<int> posted;
};

struct SimProgramOptions {
  // The measurement manager builds the hardware (else no switch, receiver or transmitter
  // exists, readiness code 6, until SimProgram::StartManager).
  bool startManager = true;
};

class SimProgram {
 public:
  explicit SimProgram(InstrumentRoot& root, const SimProgramOptions& options = SimProgramOptions());
  ~SimProgram();
  SimProgram(const SimProgram&) = delete;
  SimProgram& operator=(const SimProgram&) = delete;

  MainFrame* Frame() const { return frame_; }
  SimDeviceProvider& Sim() const { return *sim_; }
  CountingInstrumentSession& Control() { return control_; }

  // Creates the project and makes it the active one, which the instrument opens.
  void OpenProject(const std::string& name = "Survey");
  // A task of the instrument's project on the spread and protocol (files of the root; an
  // empty protocol leaves the task without one) with the given spacing in metres, made the
  // active and loaded task, with the settings file read as the console's w reads it. The new
  // task's id.
  int CreateTask(const std::string& name, const std::string& spread, const std::string& protocol,
                 double spacingM = 2, const std::string& settings = "short_phases.xml");
  // The instrument's project and loaded task (null when none); read them under the
  // Instrument lock when threads may change them.
  Project* GetProject() const;
  Task* GetTask() const;

  // Shows the page (or category) with that window id and waits until it is shown, active and
  // has the keyboard.
  void ShowPage(int windowId);
  template <typename Page>
  Page* PageById(int windowId) const {
    return dynamic_cast<Page*>(FindPage(windowId));
  }
  // Starts the measurement manager, which builds the hardware, when the options left it out,
  // and waits until it has: the transmitter link's reset pause that the link's construction
  // ends with (seconds) begins here, when the frame is shown and the test has made its task.
  void StartManager();
  // Waits (handling events) until the measurement manager is no longer measuring.
  bool WaitMeasuringEnded(int timeoutMs = 60000);
  // Waits (handling events) until the transmitter's link is out of its reset pause (the one
  // its construction ends with, seconds long), in which the readiness check does not ask the
  // emergency stop.
  bool WaitTransmitterLinkAnswers(int timeoutMs = 20000);
  // Waits (handling events) until the frame has had the measurement manager's first report of
  // the transmitter's stop state, which start-up's link reset delays by seconds: a page that
  // rebuilds on it (the progress page's list, and with it the selection) has done so then.
  bool WaitFirstStopStateReport(int timeoutMs = 20000);

 private:
  ZulPage* FindPage(int windowId) const;

  InstrumentRoot& root_;
  SimDeviceProvider* sim_ = nullptr;
  std::unique_ptr<FPGAReg> fpga_;
  CountingInstrumentSession control_;
  // The simulator and the session: the same set-up as the GUI tests' own.
  std::unique_ptr<SimInstrumentScope> instrument_;
  MainFrame* frame_ = nullptr;
  // The transmitter's stop-state reports handled so far, by the frame or, before it was
  // shown, by the application.
  void CountStopStateReport(ZulEvent& event);
  int stopStateReports_ = 0;
  bool managerStarted_ = false;
};

// Presses and releases a key as the keypad does: through the toolkit's UI action simulator,
// so that the X server delivers it to the window that has the keyboard, and the toolkit's
// own handling (char hook, key down, list navigation) applies. Returns once the events have
// been handled; a key that opens a modal dialog returns when the dialog has closed.
void PressKey(int keyCode, int modifiers = 0);
// Presses the key n times.
void PressKeys(int keyCode, int times);

// WhenModal for a dialog that a pressed key opens: the dialog is looked for from a timer, so
// that the toolkit goes on reading the X server's events (the key itself) meanwhile; once it
// runs modally, WhenModal's action and grace time apply. No dialog within 5 s fails the test.
void AnswerModal(std::function<void(wxDialog&)> action);
// The same for a dialog that something else opens, within appearMs: a worker's event. With
// `other`, the dialog looked for is one other than it (opened by the answer to `other`, which
// has then ended its modal loop).
void AnswerModalWithin(long appearMs, std::function<void(wxDialog&)> action,
                       const wxDialog* other = nullptr);

// Another thread that wants the instrument while a page waits on the operator: it takes the
// Instrument lock and notes whether an operator's dialog is marked. Made inside the dialog's
// answer, it is joined when it goes (keep it beyond the dialog: it ends once the lock is free).
class InstrumentLockProbe {
 public:
  InstrumentLockProbe();
  ~InstrumentLockProbe();
  InstrumentLockProbe(const InstrumentLockProbe&) = delete;
  InstrumentLockProbe& operator=(const InstrumentLockProbe&) = delete;
  // Pumps events until the thread has held the lock; false after the time-out.
  bool WaitLocked(int timeoutMs = 20000);
  bool MarkSeen() const { return markSeen_.load(); }

 private:
  std::atomic<bool> locked_{false};
  std::atomic<bool> markSeen_{false};
  std::thread thread_;
};

// ---- The lists' option menus and their dialogs ----

// The refusal every list shows for a change while a measurement runs.
extern const char* const kMeasuringRefusal;

// A row of an option menu as the operator reads it (without its "< " and " >").
struct OptionMenuItem {
  int id;
  std::string label;
  bool enabled;
};
std::vector<OptionMenuItem> OptionMenuItems(wxDialog& menu);

// Expects the menu's items in this order, each with its id and whether it is enabled; a
// different count is a fatal failure (wrap the call in ASSERT_NO_FATAL_FAILURE).
void ExpectMenuItems(const std::vector<OptionMenuItem>& items,
                     const std::vector<std::pair<int, bool>>& expected);

// F11 on the list that has the keyboard; the menu's items. The item `choose` is answered with
// Return (none: Escape), then `next` answers the dialog the command opens.
std::vector<OptionMenuItem> UseOptionMenu(int choose = 0,
                                          std::function<void(wxDialog&)> next = nullptr,
                                          const std::string& screenshot = "");

// Answers a dialog by key after taking its message (a framework dialog's; empty for another)
// and, when named, its screenshot; then `next` answers the dialog that follows.
std::function<void(wxDialog&)> AnswerDialog(std::string* message, int key,
                                            std::function<void(wxDialog&)> next = nullptr,
                                            const std::string& screenshot = "");

// Types the name into the name editor and answers with its OK row.
void EnterNameAndOk(wxDialog& editor, const char* name);

// The program's session, except that it says a measurement runs: for the refusals, and for
// what a page still does while measuring.
class AlwaysMeasuring : public EngineSession {
 public:
  bool IsMeasuring() override { return true; }
};

// The program's session where a run starts between a page's own check and its verb: the check
// finds no run, the verb is refused as during a run (and changes nothing), and from then on the
// session says a run is on. Set `started` back for the next case.
class RunStartsAtTheVerb : public EngineSession {
 public:
  bool IsMeasuring() override { return started; }
  bool OpenListedProject(const wxString&) override { return Refuse(); }
  bool CreateAndOpenProject() override { return Refuse(); }
  bool DeleteListedProject(const wxString&) override { return Refuse(); }
  void OpenListedTask(Task&) override { Refuse(); }
  bool DeleteListedTask(const wxString&, const Task&) override { return Refuse(); }
  bool CreateTask(const wxString&, Task&) override { return Refuse(); }
  bool NewTaskFrom(Task&) override { return Refuse(); }
  bool NewTaskFromTemplate(Task&) override { return Refuse(); }

  bool started = false;
  // The verbs refused so far.
  int refused = 0;

 private:
  bool Refuse() {
    started = true;
    ++refused;
    return false;
  }
};

// A list page's verb on its selected row while a run starts at it: Return, a menu id, or
// Delete, whose question is answered yes and must be `deleteQuestion`. Expects the verb
// refused once; answers the notice that follows and returns its text.
std::string RefusedVerbNotice(RunStartsAtTheVerb& session, int command,
                              const std::string& deleteQuestion);

// Rows of the instrument's project written through the store, as measuring writes them; the
// caller holds no lock (each call takes the Instrument lock itself).
// The first column of the first row of a query on the database file, read on a connection of
// its own through the SQLite library: what another program sees of the file. -1 when the
// query fails. Any thread.
int SqliteCount(const std::filesystem::path& database, const std::string& sql);

class StoreRows {
 public:
  explicit StoreRows(SimProgram& program) : program_(program) {}

  // A new station of the loaded task at the spread position and grid point; its id.
  int Station(int spreadPosition, const GridPoint& at);
  // One measure of the loaded task at its current station (a Measures row) that marks the
  // next `points` pending data points of its protocol measured (DP_ABMN Ready, DP_MEASURE) and
  // stores a resistance value for each (DPV); the measure's id.
  int Measure(int points = 1);
  // Measures until no data point of the protocol is pending.
  void MeasureAll();
  // A Log row of the operator (source 4) with the text: its TaskID is the active task's, its
  // MeasureID the newest measure's, as every event of the program is stamped.
  void Log(const std::string& text);
  // The same with an event class and its id text (class 2: the id of a dataset).
  void Log(const std::string& text, int eventClass, const std::string& eventClassId);
  // A dataset of the loaded task's measurements after the measure, deleted as the log options
  // delete it (a Log row of the dataset class); its id.
  int DeletedDataset(int afterMeasureId);
  // A Tasks row of the project on the spread and protocol files (full paths) without loading
  // it (the active task stays); its id.
  int Task(const std::string& name, const std::string& spread, const std::string& protocol);

  // Plain SQL on the project's own connection: the first column of the first row, and every
  // row as texts.
  int Count(const std::string& sql) const;
  // Runs a statement that returns nothing (a trigger that makes an insert fail, ...).
  void Execute(const std::string& sql) const;
  std::vector<std::vector<std::string>> Rows(const std::string& sql) const;

 private:
  SimProgram& program_;
};
