// Instrument-wide helpers: the protocol directory, the instrument's serial number, the
// software version text and the CPU board's hardware revision. Configuration values are read
// under the configuration mutex, and a missing value is written back as its default.
#pragma once

#include <wx/string.h>

// The directory of the spread and protocol files: "/Instrument/xml_directory", by default
// the user's documents directory followed by "/protocols".
wxString GetXmlDirectory();

// The serial number: the text of the file named by "/Instrument/SerialNumberFileName"
// (default "/etc/hostname") without trailing white space; empty when the file is missing or
// empty. A non-empty number is read once and then served from a cache.
wxString GetSerialNumber();

// shortForm 0: the version followed by the revision in parentheses, "1.15.4(2662)";
// shortForm 1: the version alone when it reads as three numbers, else the long form.
wxString GetVersionText(int shortForm);
// The same for given texts.
wxString FormatVersionText(const char* version, const char* revision, int shortForm);

// The CPU board's hardware revision, set once when the receiver reads the board identities;
// 0 until then.
void SetBoardValue(int value);
int GetBoardValue();

// ---- The instrument object ------------------------------------------------------------
// What the operator works on: the acquisition settings in force, the open project and the
// loaded task. One instance exists from start-up to exit; every operation but the getters
// expects the caller to hold the Instrument lock.

#include <memory>

class AcqSettings;
class Project;
class Spread;
class Task;

// Readiness codes of Instrument::CheckReady besides the hardware's (phase_objects.h).
constexpr int kReady = 0;
constexpr int kNoProject = 9;
constexpr int kNoTask = 10;
constexpr int kNoStation = 11;
constexpr int kNoProtocol = 13;
constexpr int kNoDatapointsLeft = 14;
constexpr int kMeasuring = 15;
constexpr int kWrongTaskKind = 16;
constexpr int kDiskSpaceLow = 22;

// A progress dialog as the instrument and the store drive it: pulsed with a new text.
class LoadProgress {
 public:
  virtual ~LoadProgress() = default;
  virtual void Pulse(const wxString& message) = 0;
};

// The parts of other threads that the instrument and the store call, installed at start-up
// by their owners. A part left unset does nothing (and nothing counts as measuring).
struct InstrumentPeers {
  // The measurement manager's measuring flag.
  bool (*isMeasuring)() = nullptr;
  // The measurement manager's task selection and station change; called with the Instrument
  // lock held.
  void (*selectTask)(int taskId) = nullptr;
  void (*setCurrentStation)(int stationId) = nullptr;
  // The transmitter's product text ("product/revision/serial") and software text; called with
  // the PO lock held. Unset, both stay empty.
  void (*transmitterTexts)(wxString* product, wxString* software) = nullptr;
  // Opens a modal progress dialog (GUI thread only).
  std::unique_ptr<LoadProgress> (*openProgress)(const wxString& title,
                                                const wxString& message) = nullptr;
};
void SetInstrumentPeers(const InstrumentPeers& peers);
const InstrumentPeers& GetInstrumentPeers();

// The progress dialog that long database work pulses; null when none is shown.
void SetCurrentProgress(LoadProgress* progress);
LoadProgress* GetCurrentProgress();

class Instrument {
 public:
  Instrument();
  ~Instrument();
  Instrument(const Instrument&) = delete;
  Instrument& operator=(const Instrument&) = delete;

  Project* GetProject() const { return project_.get(); }
  Task* GetTask() const { return task_.get(); }
  // The loaded task's spread, built on first use; null without a task.
  Spread* GetSpread();

  // Creates the settings from the stored defaults when there are none; with a task, reads
  // the task's stored settings over them.
  void LoadAcqSettings();
  AcqSettings* GetAcqSettings();
  // key2 -1: also stores the settings as the defaults; with a task, stores them for the task
  // under key2 (-1 or the session just started).
  void SaveAcqSettings(int key2);
  bool IsTransmitterNeeded();

  // The first obstacle to measuring now, kReady when there is none.
  int CheckReady(int needDatapoints, int requiredKind);

  // Takes ownership; loads the project's active task.
  void SetProject(Project* project);
  // Takes ownership; reads protocol and spread, makes sure of a station and synchronises the
  // data points.
  void LoadTask(Task* task);
  void SetStation(int stationId);

 private:
  std::unique_ptr<AcqSettings> acqSettings_;
  std::unique_ptr<Project> project_;
  std::unique_ptr<Task> task_;
};

void CreateInstrument();
Instrument* GetInstrument();
void DestroyInstrument();
