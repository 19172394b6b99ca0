// Start-up steps and shut-down of the program. The steps run on the main thread in order;
// each reports what it does on standard error so that a service engineer can follow the
// start on the console.

#include "app/startup.h"

#include <wx/config.h>
#include <wx/log.h>
#include <wx/tokenzr.h>
#include <wx/wxsqlite3.h>

#include <cstdio>
#include <string>

#include "app/console_input.h"
#include "app/hooks.h"
#include "core/config.h"
#include "core/locks.h"
#include "core/thread_holder.h"
#include "core/translation.h"
#include "core/ui_message_server.h"
#include "core/version.h"
#include "core/zul_thread.h"
#include "engine/acquisition.h"
#include "engine/analyzer.h"
#include "engine/instrument.h"
#include "engine/measure_mgr.h"
#include "engine/phase_objects.h"
#include "engine/readiness.h"
#include "export/media_detection.h"
#include "frontend/ext_io.h"
#include "frontend/fpga_reg.h"
#include "layout/protocol_index.h"
#include "platform/device_provider.h"
#include "store/log.h"
#include "store/network_mode.h"
#include "store/project.h"
#include "txswitch/fluke.h"
#include "txswitch/gps.h"
#include "txswitch/ssp_bus.h"

bool SaveRawData = false;

namespace {

// Every trace mask the program knows, registered by trace_masks_all.
constexpr const char* kAllTraceMasks =
    "Acq,AcqSettings,Adc,Rx,Seq,ZulArt,ConsoleInput,Enter,Device,Result,GPS,InstrumentLocker,"
    "GPSURL,MD5,MeasureMgr,Project,RawData,Analyzer,ZulThread,Messages,ExtIO,UIMEssageServer,"
    "Fluke,Phase";
constexpr const char* kDefaultLanguageCode = "eng";
constexpr const char* kDefaultExternalUnitDevice = "/dev/ttyS2";
// Text of the start-up event.
constexpr int kTextStarted = 184;
// The console and the UI message server run at the toolkit's default priority.
constexpr int kConsolePriority = 50;
constexpr int kWorkerPriority = 50;
constexpr int kMeasureMgrPriority = 81;

// The FPGA register object: created at step 2 (which loads the FPGA), deleted last at exit.
std::unique_ptr<FPGAReg> fpgaRegisters;

const wxCmdLineEntryDesc kCommandLine[] = {
    {wxCMD_LINE_SWITCH, "h", "help", "Show this help message", wxCMD_LINE_VAL_NONE,
     wxCMD_LINE_OPTION_HELP},
    {wxCMD_LINE_OPTION, "t", "trace_masks", "Comma separated list of trace masks",
     wxCMD_LINE_VAL_STRING, 0},
    {wxCMD_LINE_SWITCH, nullptr, "trace_masks_all", "All known trace masks", wxCMD_LINE_VAL_NONE,
     0},
    {wxCMD_LINE_SWITCH, "v", "verbose", "Turn on verbose logging", wxCMD_LINE_VAL_NONE, 0},
    {wxCMD_LINE_SWITCH, "d", "debug", "insert debug trap at startup", wxCMD_LINE_VAL_NONE, 0},
    {wxCMD_LINE_OPTION, "c", "config_file", "Pathname to config file", wxCMD_LINE_VAL_STRING, 0},
    {wxCMD_LINE_SWITCH, "n", "no_gui", "No graphical user interface", wxCMD_LINE_VAL_NONE, 0},
    {wxCMD_LINE_SWITCH, "N", "no_splash", "No startup splash screen", wxCMD_LINE_VAL_NONE, 0},
    {wxCMD_LINE_OPTION, "g", "gain", "Default gain setting", wxCMD_LINE_VAL_NUMBER, 0},
    {wxCMD_LINE_OPTION, "l", "language", "language e.g. eng swe ...", wxCMD_LINE_VAL_STRING, 0},
    {wxCMD_LINE_SWITCH, "m", "missing_strings", "Show missing translations as XXXXXX",
     wxCMD_LINE_VAL_NONE, 0},
    {wxCMD_LINE_SWITCH, "r", "raw", "Save raw sampled data files", wxCMD_LINE_VAL_NONE, 0},
    {wxCMD_LINE_SWITCH, "x", "remote", "Run remote command interface", wxCMD_LINE_VAL_NONE, 0},
    {wxCMD_LINE_SWITCH, nullptr, "tasklist", "List all tasks in the current project",
     wxCMD_LINE_VAL_NONE, 0},
    {wxCMD_LINE_OPTION, nullptr, "taskopen", "Open an existing task and make it current",
     wxCMD_LINE_VAL_STRING, 0},
    {wxCMD_LINE_OPTION, nullptr, "taskcreate", "Create new task and make it current",
     wxCMD_LINE_VAL_STRING, 0},
    {wxCMD_LINE_OPTION, nullptr, "spread", "Set the spread file name (create task)",
     wxCMD_LINE_VAL_STRING, 0},
    {wxCMD_LINE_OPTION, nullptr, "protocol", "Set the protocol file name (create task)",
     wxCMD_LINE_VAL_STRING, 0},
    {wxCMD_LINE_OPTION, nullptr, "minimumelectrodespacing",
     "Set the minimum electrode spacing (create task)", wxCMD_LINE_VAL_STRING, 0},
    {wxCMD_LINE_OPTION, nullptr, "station", "Create or activate a station at position",
     wxCMD_LINE_VAL_STRING, 0},
    {wxCMD_LINE_SWITCH, nullptr, "start", "Start the measurming", wxCMD_LINE_VAL_NONE, 0},
    {wxCMD_LINE_SWITCH, "?", "help", "Show help message", wxCMD_LINE_VAL_NONE,
     wxCMD_LINE_OPTION_HELP},
    wxCMD_LINE_DESC_END,
};

void AddTraceMasks(const wxString& list) {
  wxStringTokenizer masks(list, ",");
  while (masks.HasMoreTokens()) wxLog::AddTraceMask(masks.GetNextToken());
}

}  // namespace

const wxCmdLineEntryDesc* GetStartupCommandLine() { return kCommandLine; }

StartupStep1Result RunStartupStep1(int argc, wxChar** argv, StartupOptions& options) {
  fprintf(stderr, "Release:   %s\n", GetVersion());
  fprintf(stderr, "Build date:%s\n", GetBuildDate());
  fprintf(stderr, "Revision:  %s\n", GetRevision());
  fprintf(stderr, "Build no:  %s\n", GetBuildNumber());
  fprintf(stderr, "####### INITIALIZATION STEP 1 (basic stuff, splash screen)\n");

  wxCmdLineParser parser(kCommandLine, argc, argv);
  const int parsed = parser.Parse(true);
  if (parsed < 0) return StartupStep1Result::kHelpShown;
  if (parsed > 0) return StartupStep1Result::kRejected;

  // "debug" is accepted and changes nothing.
  SaveRawData = parser.Found("r");
  SetRawSaveEnabled(SaveRawData);
  if (parser.Found("v")) wxLog::SetVerbose(true);
  wxString masks;
  if (parser.Found("t", &masks)) AddTraceMasks(masks);
  if (parser.Found("trace_masks_all")) AddTraceMasks(kAllTraceMasks);
  options.gui = !parser.Found("n");
  long gain = 0;
  if (parser.Found("g", &gain)) fprintf(stderr, "Default setting %d\n", static_cast<int>(gain));
  options.remote = parser.Found("x");
  options.noSplash = parser.Found("N");
  if (!parser.Found("c", &options.configFile)) options.configFile.clear();

  wxSQLite3Database::InitializeSQLite();
  OpenConfig(options.configFile);

  wxString languageCode;
  {
    wxMutexLocker lock(ConfigMutex);
    wxConfigBase::Get()->Read("/UI/LanguageCode", &languageCode, kDefaultLanguageCode);
  }
  wxString language;
  if (parser.Found("l", &language)) {
    languageCode = language;
    const wxScopedCharBuffer letters = language.utf8_str();
    fprintf(stderr, "Language setting %c%c%c\n", letters.length() > 0 ? letters[0] : ' ',
            letters.length() > 1 ? letters[1] : ' ', letters.length() > 2 ? letters[2] : ' ');
  }
  // An unknown code leaves the language in force and start-up goes on; the console says so.
  if (!SetLanguage(LanguageCodeFromString(languageCode))) {
    fprintf(stderr, "Unknown language code \"%s\", known codes: %s\n",
            static_cast<const char*>(languageCode.utf8_str()),
            static_cast<const char*>(KnownLanguageCodes().utf8_str()));
  }
  SetShowMissingTranslations(parser.Found("m"));
  return StartupStep1Result::kContinue;
}

void FinishStartupStep1() { fprintf(stderr, "STEP1 Ready\n"); }

bool RunStartupStep2(const StartupOptions& options, wxEvtHandler* app,
                     const std::function<std::unique_ptr<DeviceProvider>()>& makeSimulator) {
  fprintf(stderr, "####### INITIALIZATION STEP 2 (start threads, init GUI)\n");
  // Before any device opens and any thread starts.
  InstallStep2Hooks(makeSimulator);
  fpgaRegisters = std::make_unique<FPGAReg>(kFpgaRegisterDevicePath);
  fpgaRegisters->Init(true);
  spdb_init();
  CreatePhaseObjects();
  CreateInstrument();

  std::unique_ptr<Project> logProject = OpenStartupProject("LOG", true);
  const bool projectOpened = logProject != nullptr;
  if (projectOpened) SetLogProject(std::move(logProject));
  LogEventById(kEventSourceInstrument, wxString(), kTextStarted, wxString());
  // A stored "DHCP server" is applied before the workers start; it needs no display.
  NetworkMode().Apply(true);

  // Of the worker threads only those whose parts exist are started.
  StartUIMessageServer(app, kWorkerPriority);
  // The manager creates the switch, the transmitter and the receiver on its own thread.
  StartMeasureMgr(kMeasureMgrPriority);
  StartGPS(kWorkerPriority);
  StartFluke(kWorkerPriority);
  StartExtIO(kWorkerPriority);
  StartAcq(kWorkerPriority);
  StartAnalyzer(kWorkerPriority);

  if (!options.remote) {
    wxString device;
    {
      wxMutexLocker lock(ConfigMutex);
      wxConfigBase* config = wxConfigBase::Get();
      config->Read("/Switch/ESDevice", &device, kDefaultExternalUnitDevice);
      config->Flush();
    }
    POLocker lock(__FILE__, __LINE__);
    GetPhaseObjects()->SetSspBus(std::make_shared<SspBus>(device.utf8_string()));
  }
  return projectOpened;
}

void FinishStartupStep2(bool startupProjectOpened) {
  if (startupProjectOpened) Message(MSG_PROJECT_CHANGED).Broadcast();
  fprintf(stderr, "QuorvaneApp: Waiting for all threads to be initialized...\n");
}

void BeginStartupStep3() { fprintf(stderr, "####### INITIALIZATION STEP 3 (show GUI) \n"); }

bool IsStartupDataStorageMounted() { return IsDataStorageMounted(GetDeviceProvider().Mounts()); }

void FinishStartupStep3(bool hasGui) { StartConsoleInput(hasGui, kConsolePriority); }

void RunShutdown() {
  fputs("Quorvane exit...\n", stdout);
  fflush(stdout);
  // From here on no run starts; one still going is stopped as the console's Q stops it, and its
  // end waited for before any thread is told to quit: it stores what it measured and logs its
  // stop while the threads it needs are there.
  MeasureStartHold quitting(kQuittingText);
  StopMeasuringAndWait(kQuitRunStopLimit);
  StopConsoleInput();
  StopAcq();
  StopExtIO();
  StopFluke();
  StopGPSThread();
  StopMeasureMgr();
  StopUIMessageServer();
  // Every thread gets the quit message, which also ends the analyzer; then each is joined, so
  // no thread outlives the objects below.
  QuitAllThreads();
  StopAnalyzer();
  JoinStoppedThreads();
  DestroyInstrument();
  DestroyPhaseObjects();
  CloseConfig();
  ClearProjects();
  SetLogProject(nullptr);
  wxSQLite3Database::ShutdownSQLite();
  RemoveStep2Hooks();
  fpgaRegisters.reset();
  // Every device has closed.
  RemoveDeviceProviderHook();
}
