// The console command interface: a worker thread that reads one-letter commands line by line
// from standard input and answers on standard output (errors on standard error). Every
// complete line that arrives is handled in order; a line too long for the line buffer is
// dropped with a message; at the end of the input the console stops reading and keeps serving.
#pragma once

#include <wx/string.h>

#include <chrono>
#include <cstddef>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "core/zul_thread.h"
#include "layout/electrode.h"

class MeasureAnswer;
class Project;

// Bytes of the line buffer; a line fits with its line feed. A task line names its spread and
// protocol files by path, each up to the system's longest path (4096 bytes), so a script's
// lines fit wherever its files lie; a flood of input still cannot grow the buffer beyond this.
constexpr size_t kConsoleLineBufferBytes = 16384;
// Bytes taken from the input in one read: whatever has arrived, up to this much, so that a
// flood of input (an overlong line of megabytes) is passed over in few turns.
constexpr size_t kConsoleReadBytes = 4096;

// Collects input bytes into lines. The buffer keeps at most kConsoleLineBufferBytes bytes;
// a line that does not fit is dropped up to its line feed and reported as overlong.
class ConsoleLineBuffer {
 public:
  struct Line {
    std::string text;  // without its line feed
    bool overlong = false;
  };

  // Appends bytes and moves every line that they complete to `lines`, in order.
  void Append(const char* data, size_t count, std::vector<Line>& lines);
  // At the end of the input: a last line without line feed is still a line.
  void Finish(std::vector<Line>& lines);

 private:
  std::string pending_;
  bool discarding_ = false;
};

// How the console ends the application without a GUI (the application's own exit, run on
// its thread). Installed by the application before the console starts.
using ConsoleQuitHook = void (*)();
void SetConsoleQuitHook(ConsoleQuitHook hook);
ConsoleQuitHook GetConsoleQuitHook();

// The console thread, named "ConsoleInput". Each turn takes the thread's messages, then
// waits for input and runs every line that is complete.
class ConsoleInput : public ZulThread {
 public:
  // inputFd is read for commands; out and err receive the answers.
  ConsoleInput(bool hasGui, int inputFd = 0, FILE* out = stdout, FILE* err = stderr);
  ~ConsoleInput() override;

  // The thread body: banner and prompt, then turns until the running flag is cleared or a
  // quit message arrives.
  bool Run() override;

  // The measurement manager's messages 18 (measuring started) and 19 (measuring stopped).
  void OnMeasuringMessage(int type);
  // Once the engine has answered the console's last start: a refusal prints its reason, a
  // start dropped unrun (a stop came first, or nothing was left to run) prints the run's end;
  // a started run is told by its message 18. Nothing while the answer is still to come.
  void TellRunAnswer();
  bool AwaitsRunAnswer() const { return runAnswer_ != nullptr; }

  // Handles bytes as if read from the input: every completed line is run.
  void Feed(const char* data, size_t count);
  // The end of the input: a last unterminated line is run, then nothing more is read.
  void FeedEnd();
  // One turn's reading: waits up to waitMs for input, then handles what one read brings.
  void ReadAvailableInput(int waitMs);
  bool InputEnded() const { return inputEnded_; }
  // Runs one line: its first character picks the command, the rest is its argument text.
  void HandleLine(const std::string& line);
  void PrintBanner();
  void PrintPrompt();

 private:
  struct Command {
    char letter;
    const char* help;
    void (ConsoleInput::*handler)(const wxString& args);
  };
  static const Command kCommands[];

  // With the Instrument lock held: a run is asked for, being prepared or going, whoever started
  // it (the engine's answer, which holds while the lock is held): the command is refused.
  bool RefusedWhileMeasuring();
  // With the Instrument lock held: a page waits on the operator over the instrument's state,
  // which the command must not change meanwhile (nor wait for the operator's answer).
  bool RefusedForOperatorDialog();
  // Stops an active run and waits, handling the console's messages, until it has ended or
  // the limit has passed.
  void StopRunAndWait(std::chrono::milliseconds limit);
  // The next line for a command that asks the operator: from what is buffered, else read
  // (waiting) from the input; false at the end of the input.
  bool ReadAnswerLine(std::string& line);
  Project* GetConsoleProject();

  void CmdGet(const wxString& args);
  void CmdSet(const wxString& args);
  void CmdListProjects(const wxString& args);
  void CmdCreateProject(const wxString& args);
  void CmdOpenProject(const wxString& args);
  void CmdCreateTask(const wxString& args);
  void CmdCreateStation(const wxString& args);
  void CmdWriteSettings(const wxString& args);
  void CmdReadSettings(const wxString& args);
  void CmdRecentResults(const wxString& args);
  void CmdAllResults(const wxString& args);
  void CmdMeasure(const wxString& args);
  void CmdGps(const wxString& args);
  void CmdSetTime(const wxString& args);
  void CmdTxUpdate(const wxString& args);
  void CmdHelp(const wxString& args);
  void CmdQuit(const wxString& args);

  bool hasGui_;
  int inputFd_;
  FILE* out_;
  FILE* err_;
  // The answer to the start m posted, until it is told.
  std::shared_ptr<const MeasureAnswer> runAnswer_;
  bool inputEnded_ = false;
  bool quitRequested_ = false;
  ConsoleLineBuffer buffer_;
  std::vector<ConsoleLineBuffer::Line> queued_;
  std::unique_ptr<Project> consoleProject_;
};

// Starts the console thread once (nothing when one exists). A thread that cannot be created
// is reported and the application runs without console.
void StartConsoleInput(bool hasGui, int priority);
// Forgets the console thread and clears its running flag; does not wait.
void StopConsoleInput();
// The console thread's kernel id once its body has begun; 0 before and when none runs.
int GetConsoleInputTaskId();

// Word split at blanks, tabs, carriage returns and line feeds; list split also at commas and
// semicolons. Empty pieces are skipped.
std::vector<wxString> SplitConsoleWords(const wxString& text);
std::vector<wxString> SplitConsoleList(const wxString& text);
// The text without the blanks, tabs, carriage returns and line feeds at either end.
wxString TrimConsoleBlanks(const wxString& text);
