// The program's start-up in three steps and its shut-down, as steps that an application
// class runs on its main thread: the console application runs them in order, a GUI
// application adds its window work between them. Nothing here needs a display.
#pragma once

#include <wx/cmdline.h>
#include <wx/event.h>
#include <wx/string.h>

#include <functional>
#include <memory>

class DeviceProvider;

// Set by the raw option: the analyzer also writes every raw sample block to a file.
extern bool SaveRawData;

// What the command line chose.
struct StartupOptions {
  bool gui = true;         // cleared by no_gui
  bool remote = false;     // no serial bus to the external units
  bool noSplash = false;
  wxString configFile;     // empty: the toolkit's per-user file
};

// Outcome of step 1.
enum class StartupStep1Result {
  kContinue,       // go on with step 2
  kHelpShown,      // the usage was asked for and printed: end with nothing started
  kRejected,       // the command line was not accepted: the usage was printed
};

// The 22 entries of the command line, closed by an end entry.
const wxCmdLineEntryDesc* GetStartupCommandLine();

// Step 1: version lines, command line, SQLite, configuration, language. Prints nothing of
// its own end: the caller adds its GUI work and then calls FinishStartupStep1.
StartupStep1Result RunStartupStep1(int argc, wxChar** argv, StartupOptions& options);
void FinishStartupStep1();

// Step 2 up to the main window: the lower layers' hooks with the device provider, hardware
// holder, start-up project and the "Started" event, the stored network mode, threads,
// configuration flush, serial-bus device. Answers whether the start-up project was opened.
// makeSimulator builds the simulated instrument when it is chosen. app receives the worker
// events (through the UI message server) during start-up.
bool RunStartupStep2(const StartupOptions& options, wxEvtHandler* app,
                     const std::function<std::unique_ptr<DeviceProvider>()>& makeSimulator);
// The end of step 2, after the main window (if any) was built: with a start-up project the
// project change is announced to every thread.
void FinishStartupStep2(bool startupProjectOpened);

// Step 3 begins: prints its line.
void BeginStartupStep3();
// Whether the data storage is mounted, asked through the installed device provider.
bool IsStartupDataStorageMounted();
// Step 3 ends: the console starts.
void FinishStartupStep3(bool hasGui);

// Shut-down: stops the threads and joins every one of them, destroys the singletons, writes the
// configuration and removes the hooks of step 2, the device provider last.
void RunShutdown();
