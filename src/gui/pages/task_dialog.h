// The create-task dialog: spread and protocol of the protocol directory's index, and the
// minimum electrode spacing per axis. Accepting writes them into the caller's task; a spacing
// of zero or less is refused, since every grid conversion divides by it. GUI thread only.
#pragma once

#include "gui/framework/keypad_dialog.h"

class Project;
class Task;
class ZulProgressDialog;

// Window ids of the dialog's rows.
constexpr int kTaskDialogSpreadRow = 0;
constexpr int kTaskDialogProtocolRow = 1;
constexpr int kTaskDialogSpacingXRow = 2;
constexpr int kTaskDialogSpacingYRow = 3;
constexpr int kTaskDialogSpacingZRow = 4;
constexpr int kTaskDialogListId = 8;
// The line below the rows that says why the values were refused.
constexpr int kTaskDialogRefusalId = 9;

class TaskDialog : public KeypadDialog {
 public:
  // The task stays the caller's; the project is not used.
  TaskDialog(wxWindow* parent, Project* project, Task* task);
  ~TaskDialog() override;

  void Build();
  bool TransferDataToWindow() override;
  bool TransferDataFromWindow() override;
  // False, with the first offending spacing row highlighted and the reason shown below the
  // rows, while a spacing is not above 0.
  bool Validate() override;

 protected:
  void OnF10Key() override;

 private:
  void OnSpreadChanged(wxCommandEvent& event);

  Task* task_;
  ZulProgressDialog* progress_ = nullptr;
};
