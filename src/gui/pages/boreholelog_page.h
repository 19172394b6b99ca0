// The borehole logging page: the probe level and fluid level of the loaded task, the move of
// the probe by whole electrode spacings, the start of a logging run or of one of the probe's
// procedures (electrode test, depolarisation, fluid-level check) and the newest values. The
// controls are the working copy of the task's levels between activation and deactivation; the
// page keeps no measurement state beyond the level step of the run it started. GUI thread only.
#pragma once

#include <wx/panel.h>

#include "gui/framework/instrument_session.h"
#include "gui/framework/page.h"

class Electrode;
class wxGrid;

constexpr int kBoreholeLogPageId = 7028;

// Window ids of the frame's rows and list.
constexpr int kBoreholeModeRowId = 8597;
constexpr int kBoreholeFluidLevelRowId = 8598;
constexpr int kBoreholeProbeLevelRowId = 8599;
constexpr int kBoreholeStartRowId = 8600;
constexpr int kBoreholeMoveUpRowId = 8601;
constexpr int kBoreholeMoveDownRowId = 8602;
constexpr int kBoreholeDepolarizeButtonId = 8605;
constexpr int kBoreholeListId = 8606;

// Status codes of the start row.
constexpr int BOREHOLE_STATUS_START = -1000;
constexpr int BOREHOLE_STATUS_STOP = -999;
constexpr int BOREHOLE_STATUS_TASK_MISSING = -996;
constexpr int BOREHOLE_STATUS_EMERGENCY_STOP = -994;
constexpr int BOREHOLE_STATUS_NONE = -993;

// The value grid's size.
constexpr int kBoreholeGridRows = 13;
constexpr int kBoreholeGridColumns = 3;

// The two depolarisation phases: their length and the wait between progress updates. Tests
// shorten them; the defaults are the probe's.
struct DepolarizeTiming {
  int phaseS = 300;
  int stepMs = 1000;
};
DepolarizeTiming& GetDepolarizeTiming();

// The text that the electrode test through the probe reports for the test electrode.
wxString ProbeElectrodeTestText(const Electrode& electrode);

class BoreholeLogFrame : public wxPanel {
 public:
  BoreholeLogFrame(wxWindow* parent, wxWindowID id, const wxPoint& position, const wxSize& size,
                   long style, const wxString& name = wxPanelNameStr);

  // Start row's text and status code from the instrument's readiness for a borehole task.
  void UpdateStatus();
  // The newest chart values of the data manager, at most one per grid row.
  void UpdateGrid();
  // The toolkit's immediate repaint is not wanted here.
  void Update() override {}

  int GetStatusCode() const { return statusCode_; }
  const wxString& GetStatusText() const { return statusText_; }
  wxGrid* GetGrid() const { return grid_; }

 private:
  void OnButton(wxCommandEvent& event);
  void OnKeyDown(wxKeyEvent& event);
  void Move(bool up);

  wxGrid* grid_ = nullptr;
  wxString statusText_;
  int statusCode_ = BOREHOLE_STATUS_NONE;
};

class BoreholeLogPage : public ZulPage {
 public:
  BoreholeLogPage(wxWindow* parent, bool flag);

  wxWindow* CreateContent() override;
  void OnActivate() override;
  void OnDeactivate() override;
  void OnMeasureStateChanged(int measuring) override;
  void OnTxStopStateChanged(bool stopEngaged) override;
  void OnResultStored(int measureId) override;

  // The start row: a logging run, a single curve or a probe procedure by the chosen mode.
  void Start();

  BoreholeLogFrame* GetFrame() const { return frame_; }
  double GetSpacingM() const { return spacingM_; }
  int GetPendingLevelStep() const { return pendingLevelStep_; }

 private:
  void OnKeyDown(wxKeyEvent& event);
  // Moves the probe level row (and the task's current position) by `spacings` spacings.
  void MoveLevel(double spacings);
  // Applies the pending step of this page's own run once, then forgets it.
  void ApplyPendingStep();
  // Hands the curve list to the protocol and starts the measuring run when it counts measures.
  void Measure(const std::vector<int>& curves);
  void FluidLevelCheck();
  void Depolarize();
  void ProbeElectrodeTest();

  friend class BoreholeLogFrame;

  double spacingM_ = 0.0;
  int pendingLevelStep_ = 0;
  // Set when a run of this page was posted; the next end of measuring applies the step if the
  // run started (`runAnswer_`).
  bool runStarted_ = false;
  InstrumentSession::MeasuringStartAnswer runAnswer_;
  BoreholeLogFrame* frame_ = nullptr;
};
