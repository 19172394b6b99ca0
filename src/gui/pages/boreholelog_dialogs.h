// The fluid-level check of a borehole (instruction picture, the electric-shock warning, then one
// contact test of the probe at every idle moment, showing whether the probe is in the fluid)
// and the depolarize dialog of the same layout, whose Next only switches its pictures. Modal, on
// the GUI thread; an exception of a contact test ends the dialog and waits for its caller.
#pragma once

#include <wx/statbmp.h>

#include <exception>
#include <vector>

#include "gui/framework/keypad_dialog.h"

// The dialogs' states, also the indexes of their pictures.
constexpr int kLevelStateInfo = 0;
constexpr int kLevelStateNoFluid = 1;
constexpr int kLevelStateFluid = 2;
// The modal result of the dialogs' own keys.
constexpr int kBoreholeDialogKeyResult = 7002;

class FindWaterLevelDialog : public KeypadDialog {
 public:
  explicit FindWaterLevelDialog(wxWindow* parent);
  ~FindWaterLevelDialog() override;

  void SetState(int state);
  int GetState() const { return state_; }
  bool IsChecking() const { return checking_; }
  void EnableLevelCheck(bool on);
  // One contact test of the probe between its electrodes; the picture follows its result.
  void TestContact();
  // Throws what a contact test raised while the dialog ran, if anything.
  void RethrowPending();
  // How many contact tests ran.
  int GetTestCount() const { return tests_; }
  // No test runs once the dialog is closing: its modal loop may still see idle time.
  void EndModal(int result) override;
  // Whether the program's quit ended it (a quit was asked for when it closed), not the
  // operator's own answer.
  bool EndedByQuit() const { return endedByQuit_; }

 protected:
  // Escape and F10 close with the keys' result, F10 once the dialog validates.
  void OnCancelKey() override;
  void OnF10Key() override;

 private:
  void OnButton(wxCommandEvent& event);
  void OnIdle(wxIdleEvent& event);
  void StartLevelCheck();
  void StopLevelCheck();

  int state_ = kLevelStateInfo;
  bool endedByQuit_ = false;
  std::vector<wxBitmap> images_;
  wxStaticBitmap* picture_ = nullptr;
  bool checking_ = false;
  int tests_ = 0;
  std::exception_ptr pending_;
};

class DepolarizeDialog : public KeypadDialog {
 public:
  explicit DepolarizeDialog(wxWindow* parent);

  void SetState(int state);
  int GetState() const { return state_; }

 protected:
  void OnCancelKey() override;
  void OnF10Key() override;

 private:
  void OnButton(wxCommandEvent& event);

  int state_ = kLevelStateInfo;
  std::vector<wxBitmap> images_;
  wxStaticBitmap* picture_ = nullptr;
};

// The settings of a measurement about to start, with fixed texts; nothing opens it.
class StartMesaureDialog : public KeypadDialog {
 public:
  explicit StartMesaureDialog(wxWindow* parent);

  bool TransferDataToWindow() override;
  bool TransferDataFromWindow() override { return true; }
};
