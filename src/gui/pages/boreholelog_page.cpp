// The borehole logging page and its run. Task, positions, acquisition settings and hardware are
// reached through the session's verbs, none of which is held across a dialog. Exceptions of
// the probe's procedures end here: none reaches the event loop.
#include "gui/pages/boreholelog_page.h"

#include <wx/artprov.h>
#include <wx/grid.h>
#include <wx/progdlg.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/utils.h>
#include <wx/wupdlock.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <optional>
#include <vector>

#include "core/exception.h"
#include "core/message.h"
#include "core/translation.h"
#include "core/ui_message_server.h"
#include "gui/framework/art_provider.h"
#include "gui/framework/choice_setting.h"
#include "gui/framework/dialogs.h"
#include "gui/framework/fonts.h"
#include "gui/framework/instrument_session.h"
#include "gui/framework/measuring_dialogs.h"
#include "gui/framework/settings_list.h"
#include "gui/pages/boreholelog_dialogs.h"
#include "layout/electrode.h"
#include "layout/probe_mode.h"
#include "layout/value_format.h"
#include "txswitch/tx_protocol.h"

namespace {

constexpr int kTitleText = 12;
constexpr int kStartText = 99;
constexpr int kStopText = 129;
constexpr int kTaskMissingText = 147;
constexpr int kTasksPageId = 7020;

// Modes of the mode row besides the loggable probe modes.
constexpr int kModeElectrodeTest = 2;
constexpr int kModeDepolarize = 5;
constexpr int kModeLevelCheck = 12;
constexpr int kModeUp = 14;
constexpr int kModeDown = 15;
// Curve codes are this base plus a probe mode: mode 7 is curve 1007, and UpdateGrid subtracts the
// base again.
constexpr int kCurveCodeBase = 1000;
// The value grid names curves 0 to 14 by their probe mode; anything else shows as mode 0.
constexpr int kHighestGridMode = 14;
constexpr int kLengthDataType = 15;
constexpr int kGridDigits = 3;

constexpr int kRowHeightPx = 32;
constexpr int kLabelWidthPx = 120;
constexpr int kListBorderPx = 5;
constexpr int kGridBorderPx = 5;
constexpr int kGridBoxBorderPx = 2;
constexpr int kGridLabelHeightPx = 30;
constexpr int kFirstHighlightedRow = 2;  // "Move Up"
// The rows take what the grid's columns leave of the screen's width, so that the longest
// start text fits.
constexpr int kListWidthPx = 320;
constexpr int kColumnWidthsPx[kBoreholeGridColumns] = {75, 56, 151};
const wxColour kLabelBackground(239, 235, 231);
constexpr int kDialogWidthPx = 300;

wxBitmap Art(const char* id) { return wxArtProvider::GetBitmap(id, wxART_OTHER); }

// Null when the window is null, the id is not found, or the window found is another row type, so
// every caller checks the result.
template <typename Row>
Row* FindRow(wxWindow* window, int id) {
  return window != nullptr ? dynamic_cast<Row*>(window->FindWindow(id)) : nullptr;
}

using ProbeProcedureScope = InstrumentSession::ProbeProcedureScope;

// A probe procedure that did not begin because a run is asked for or going: the operator is
// told so, as for a start refused then.
bool RefusedWhileMeasuring(const ProbeProcedureScope& procedure, wxWindow* parent) {
  // A scope that began means no refusal; otherwise the operator is notified and true tells the
  // caller to return without touching the probe.
  if (procedure.Began()) return false;
  NotifyMeasurementRunning(parent);
  return true;
}

void LogUserEvent(const wxString& text) { GetSession().LogOperatorEvent(text); }

// Waits one depolarisation phase on the GUI thread; false when the operator aborted. The
// elapsed time comes from the monotonic clock, so a change of the system time neither ends
// nor stretches the phase.
bool RunDepolarizePhase(wxWindow* parent, const wxString& title, const wxString& message) {
  // The timing is read anew for each phase, so a change to the shared object takes effect from the
  // next phase.
  const DepolarizeTiming timing = GetDepolarizeTiming();
  ZulProgressDialog dialog(title, message, timing.phaseS, parent,
                           wxPD_APP_MODAL | wxPD_CAN_ABORT | wxPD_ELAPSED_TIME | wxPD_AUTO_HIDE);
  dialog.Register();
  const auto start = std::chrono::steady_clock::now();
  int elapsedS = 0;
  for (;;) {
    // The update comes before the end check, so the dialog shows 0 first and the full value last;
    // the min keeps a late reading, say 301 of 300 s, at the maximum. Update returns false once
    // the operator aborts.
    if (!dialog.Update(std::min(elapsedS, timing.phaseS), wxString())) return false;
    if (elapsedS >= timing.phaseS) return true;
    // Each pass sleeps stepMs and then counts whole seconds since start, so a phase lasts at least
    // phaseS and overshoots it by about one step.
    wxMilliSleep(timing.stepMs);
    elapsedS = static_cast<int>(
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start)
            .count());
  }
}

}  // namespace

DepolarizeTiming& GetDepolarizeTiming() {
  // A function-local static: every call returns the same object, built on first use, and changes
  // made through the reference hold for later phases.
  static DepolarizeTiming timing;
  return timing;
}

wxString ProbeElectrodeTestText(const Electrode& electrode) {
  // Maps the status the test left in the electrode to the text that is logged and shown; status 5
  // reads as not tested, and an unlisted status gives an empty text.
  switch (electrode.GetTestStatus()) {
    case TEST_NOT_TESTED:
    case 5:
      return "Unknown result";
    case TEST_FATAL:
      return "Error: " + TxStatusText(static_cast<uint32_t>(electrode.GetTxStatus()));
    case TEST_FAIL:
      // %.0f rounds to whole ohms, e.g. 1234.6 shows as 1235.
      return wxString::Format("Electrode contact fail. Resistance C to P is %.0f Ohm",
                              electrode.GetResistance());
    case TEST_BAD:
      return wxString::Format("Electrode bad. Resistance C to P is %.0f Ohm",
                              electrode.GetResistance());
    case TEST_OK:
      return wxString::Format("Electrode OK. Resistance C to P is %.0f Ohm",
                              electrode.GetResistance());
    default:
      return wxString();
  }
}

// ---------------------------------------------------------------------------------------
// The frame

BoreholeLogFrame::BoreholeLogFrame(wxWindow* parent, wxWindowID id, const wxPoint& position,
                                   const wxSize& size, long style, const wxString& name)
    : wxPanel(parent, id, position, size, style, name) {
  SetBackgroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOW));

  auto* list = new SettingsList(this, kBoreholeListId, kRowHeightPx, kLabelWidthPx, 0, 0, 0);
  auto* mode = new ChoiceSetting(list, kBoreholeModeRowId, "Measure mode:", -1);
  const std::pair<const char*, int> fixedItems[] = {{"Down", kModeDown},
                                                    {"Up", kModeUp},
                                                    {"Electrode Test", kModeElectrodeTest},
                                                    {"Depolarize", kModeDepolarize},
                                                    {"Level check", kModeLevelCheck}};
  // Each item carries its mode id as client data; this file passes mode ids, not positions, to
  // SetValue and reads a mode id back from GetValue.
  for (const auto& item : fixedItems)
    mode->Append(item.first, reinterpret_cast<void*>(intptr_t{item.second}));
  std::vector<LogCurveSetting> loggable;
  GetLoggableProbeModes(loggable);
  for (const LogCurveSetting& curve : loggable) {
    mode->Append(GetProbeModeText(curve.probeModeId),
                 reinterpret_cast<void*>(intptr_t{curve.probeModeId}));
  }
  // The first loggable probe mode is the default; with none loggable no value is set here, and
  // OnActivate sets one anyway.
  if (!loggable.empty()) mode->SetValue(loggable.front().probeModeId, 0);

  std::vector<SettingsBase*> rows = {
      mode,
      new SettingButton(list, kBoreholeStartRowId, "Start", -1, true, false),
      new SettingButton(list, kBoreholeMoveUpRowId, "Move Up", -1, false, false),
      new SettingButton(list, kBoreholeMoveDownRowId, "Move Down", -1, false, false),
      new NumericSetting(list, kBoreholeProbeLevelRowId, wxString("Probe level") + " [m]: ", -1),
      new NumericSetting(list, kBoreholeFluidLevelRowId, wxString("Fluid level") + " [m]:", -1)};
  list->SetRows(rows, kFirstHighlightedRow);
  list->SetMinSize(wxSize(kListWidthPx, -1));

  grid_ = new wxGrid(this, wxID_ANY);
  grid_->CreateGrid(kBoreholeGridRows, kBoreholeGridColumns);
  const wxFont font = GuiFont(kTextFontPx);
  grid_->SetLabelFont(font);
  grid_->SetDefaultCellFont(font);
  grid_->SetLabelBackgroundColour(kLabelBackground);
  grid_->SetColLabelAlignment(wxALIGN_CENTRE, wxALIGN_CENTRE);
  grid_->SetRowLabelAlignment(wxALIGN_CENTRE, wxALIGN_CENTRE);
  grid_->SetColLabelSize(kGridLabelHeightPx);
  // Row labels shrink to one pixel, leaving only the three column labels visible.
  grid_->SetRowLabelSize(1);
  const char* labels[kBoreholeGridColumns] = {"Z", "Prop.", "Value"};
  for (int c = 0; c < kBoreholeGridColumns; ++c) {
    grid_->SetColLabelValue(c, labels[c]);
    grid_->SetColSize(c, kColumnWidthsPx[c]);
  }
  grid_->SetDefaultCellAlignment(wxALIGN_LEFT, wxALIGN_TOP);
  for (int r = 0; r < kBoreholeGridRows; ++r) {
    // Only the value column is right aligned; every cell is read-only, so the grid shows values
    // and takes no input.
    grid_->SetCellAlignment(r, 2, wxALIGN_RIGHT, wxALIGN_CENTRE);
    for (int c = 0; c < kBoreholeGridColumns; ++c) grid_->SetReadOnly(r, c);
  }
  grid_->EnableGridLines(true);
  grid_->EnableDragRowSize(false);
  grid_->EnableDragGridSize(false);
  // Columns alone can be widened by dragging; rows, the grid size and the column order stay fixed.
  grid_->EnableDragColSize(true);
  grid_->EnableDragColMove(false);

  auto* row = new wxBoxSizer(wxHORIZONTAL);
  row->Add(list, 0, wxEXPAND | wxALL, kListBorderPx);
  auto* gridBox = new wxBoxSizer(wxVERTICAL);
  gridBox->Add(grid_, 1, wxEXPAND | wxALL, kGridBorderPx);
  row->Add(gridBox, 1, wxEXPAND | wxALL, kGridBoxBorderPx);
  SetSizer(row);

  Bind(wxEVT_BUTTON, &BoreholeLogFrame::OnButton, this);
  Bind(wxEVT_KEY_DOWN, &BoreholeLogFrame::OnKeyDown, this);
}

void BoreholeLogFrame::UpdateStatus() {
  using Readiness = InstrumentSession::BoreholeReadiness;
  wxString text;
  // Only four readiness states get a status code; wrong task kind, low disk space and other keep
  // BOREHOLE_STATUS_NONE, so Start does nothing for them even though other shows the start text.
  int code = BOREHOLE_STATUS_NONE;
  const auto bracketed = [](const wxString& inner) { return "< " + inner + " >"; };
  switch (GetSession().BoreholeLogReadiness()) {
    case Readiness::kReady:
      text = bracketed(Translate(kStartText));
      code = BOREHOLE_STATUS_START;
      break;
    case Readiness::kMeasuring:
      text = bracketed(Translate(kStopText));
      code = BOREHOLE_STATUS_STOP;
      break;
    case Readiness::kNoTask:
      text = bracketed(Translate(kTaskMissingText));
      code = BOREHOLE_STATUS_TASK_MISSING;
      break;
    case Readiness::kTransmitterCheckFailed:
      text = bracketed("EMERGENCY STOP");
      code = BOREHOLE_STATUS_EMERGENCY_STOP;
      break;
    case Readiness::kWrongTaskKind:
      text = "Not a borehole task";
      break;
    case Readiness::kDiskSpaceLow:
      text = "Disk space low. Can not measure.";
      break;
    case Readiness::kOther:
      text = bracketed(Translate(kStartText));
      break;
  }
  // The start row shows text as it is; statusText_ gets one more pair of angle brackets around it.
  statusText_ = "<" + text + ">";
  statusCode_ = code;
  if (auto* start = FindRow<SettingButton>(this, kBoreholeStartRowId)) start->SetLabel(text);
}

void BoreholeLogFrame::UpdateGrid() {
  // At most kBoreholeGridRows newest values are asked for; the min below still bounds the loop if
  // more come back.
  const std::vector<InstrumentSession::BoreholeValue> values =
      GetSession().NewestBoreholeValues(kBoreholeGridRows);
  // Freezes painting until the function returns, so the cleared and refilled grid appears in one
  // step.
  wxWindowUpdateLocker freeze(this);
  // With fewer values than rows, the remaining rows stay empty.
  grid_->ClearGrid();
  const size_t shown = std::min(values.size(), static_cast<size_t>(kBoreholeGridRows));
  for (size_t i = 0; i < shown; ++i) {
    const InstrumentSession::BoreholeValue& entry = values[i];
    const int row = static_cast<int>(i);
    wxString unit;
    wxString number = FormatDataValue(entry.levelM, kLengthDataType, unit, kGridDigits);
    grid_->SetCellValue(row, 0, number + " " + unit);
    int mode = 0;
    // Curve code to probe mode: pointMode 1007 gives 7, while 1020 or 999 fall outside 0 to 14 and
    // show as mode 0.
    const int candidate = entry.pointMode - kCurveCodeBase;
    if (candidate >= 0 && candidate <= kHighestGridMode) mode = candidate;
    grid_->SetCellValue(row, 1, GetProbeModeShortName(mode));
    // Cleared so the level's unit cannot carry over into the value's.
    unit.clear();
    number =
        FormatDataValue(entry.value, static_cast<unsigned>(entry.datatypeId), unit, kGridDigits);
    grid_->SetCellValue(row, 2, number + " " + unit);
  }
}

// Up moves by stepUp spacings and down by minus stepDown; with stepDown 2 and spacing 0.5 m a
// level of 10 m becomes 9 m. Nothing moves when the frame's parent is not the page or the session
// gives no steps.
void BoreholeLogFrame::Move(bool up) {
  auto* page = dynamic_cast<BoreholeLogPage*>(GetParent());
  if (page == nullptr) return;
  int stepUp = 0;
  int stepDown = 0;
  if (!GetSession().BoreholeLevelSteps(&stepUp, &stepDown)) return;
  page->MoveLevel(up ? stepUp : -stepDown);
}

void BoreholeLogFrame::OnButton(wxCommandEvent& event) {
  switch (event.GetId()) {
    case kBoreholeStartRowId:
      if (auto* page = dynamic_cast<BoreholeLogPage*>(GetParent())) page->Start();
      return;
    case kBoreholeMoveUpRowId:
      Move(true);
      return;
    case kBoreholeMoveDownRowId:
      Move(false);
      return;
    case kBoreholeDepolarizeButtonId: {
      // Shown modally on the stack; focus then returns to the settings list so keypad keys reach
      // the rows again.
      DepolarizeDialog dialog(this);
      dialog.ShowModal();
      if (wxWindow* list = FindWindow(kBoreholeListId)) list->SetFocus();
      return;
    }
    case 8603:
      return;
    default:
      event.Skip();
  }
}

void BoreholeLogFrame::OnKeyDown(wxKeyEvent& event) {
  wxWindow* parent = GetParent();
  if (parent != nullptr) {
    // A copy goes to the parent with the parent as its source; if the parent handles it the key
    // stops here, otherwise Skip lets the default handling run.
    wxKeyEvent copy(event);
    copy.SetEventObject(parent);
    if (parent->GetEventHandler()->ProcessEvent(copy)) return;
  }
  event.Skip();
}

// ---------------------------------------------------------------------------------------
// The page

BoreholeLogPage::BoreholeLogPage(wxWindow* parent, bool flag)
    : ZulPage(parent, kBoreholeLogPageId, kTitleText, Art("zulART_MAIN_MENU_BOREHOLELOG"),
              Art("zulART_TAB_ICONS_BOREHOLELOG"), flag) {
  // Created before BuildPage, so CreateContent never returns null.
  frame_ = new BoreholeLogFrame(this, wxID_ANY, wxDefaultPosition, wxSize(640, 427), wxBORDER_NONE);
  BuildPage(false);
  Bind(wxEVT_KEY_DOWN, &BoreholeLogPage::OnKeyDown, this);
}

wxWindow* BoreholeLogPage::CreateContent() { return frame_; }

void BoreholeLogPage::OnKeyDown(wxKeyEvent& event) {
  wxWindow* parent = GetParent();
  if (parent != nullptr) {
    wxKeyEvent copy(event);
    copy.SetEventObject(parent);
    if (parent->GetEventHandler()->ProcessEvent(copy)) return;
  }
  // When the parent does not handle the key, it goes on to the page's base handling rather than
  // being skipped.
  ZulPage::OnKeyDown(event);
}

void BoreholeLogPage::OnActivate() {
  active_ = true;
  {
    // Without a task: level and fluid level 0, the electrode test; the spacing stays.
    const InstrumentSession::BoreholeLevels levels = GetSession().LoadedTaskBoreholeLevels();
    // Without a task spacingM_ keeps its previous value, which MoveLevel then still uses.
    if (levels.haveTask) spacingM_ = levels.spacingM;
    const double level = levels.haveTask ? levels.probeLevelM : 0.0;
    const double fluid = levels.haveTask ? levels.fluidLevelM : 0.0;
    const int mode = levels.haveTask ? levels.mode : kModeElectrodeTest;
    if (auto* row = FindRow<NumericSetting>(frame_, kBoreholeProbeLevelRowId))
      row->SetDouble(level);
    if (auto* row = FindRow<NumericSetting>(frame_, kBoreholeFluidLevelRowId))
      row->SetDouble(fluid);
    if (auto* row = FindRow<ChoiceSetting>(frame_, kBoreholeModeRowId)) row->SetValue(mode, 0);
  }
  // A run of this page that ended while another page was shown still owes its move.
  if (runStarted_ && !GetSession().IsMeasuring()) ApplyPendingStep();
  frame_->UpdateStatus();
  frame_->UpdateGrid();
}

void BoreholeLogPage::OnDeactivate() {
  auto* level = FindRow<NumericSetting>(frame_, kBoreholeProbeLevelRowId);
  auto* fluid = FindRow<NumericSetting>(frame_, kBoreholeFluidLevelRowId);
  auto* mode = FindRow<ChoiceSetting>(frame_, kBoreholeModeRowId);
  // The frame builds all three rows.
  if (level != nullptr && fluid != nullptr && mode != nullptr)
    GetSession().StoreBoreholeLevels(level->GetDouble(), fluid->GetDouble(), mode->GetValue());
  active_ = false;
}

void BoreholeLogPage::OnMeasureStateChanged(int measuring) {
  // While hidden nothing happens; OnActivate applies a step still owed by a run that ended
  // meanwhile.
  if (!IsShownOnScreen()) return;
  frame_->UpdateStatus();
  // measuring 0 means no run is going, so the move owed by a finished Up or Down run is made now.
  if (measuring == 0) ApplyPendingStep();
}

void BoreholeLogPage::OnTxStopStateChanged(bool) {
  if (IsShownOnScreen()) frame_->UpdateStatus();
}

void BoreholeLogPage::OnResultStored(int) {
  if (IsShownOnScreen()) frame_->UpdateGrid();
}

void BoreholeLogPage::ApplyPendingStep() {
  // runStarted_ and the step are cleared before moving, so one run's step is applied at most once
  // even when both this handler and OnActivate call it.
  if (!runStarted_) return;
  runStarted_ = false;
  const int step = pendingLevelStep_;
  pendingLevelStep_ = 0;
  // A request the manager refused, or a stop dropped before it ran, measured nothing.
  if (step != 0 && runAnswer_.RunStarted()) MoveLevel(step);
  // The answer is reset so a stale one cannot approve the next run's move.
  runAnswer_ = InstrumentSession::MeasuringStartAnswer();
}

void BoreholeLogPage::MoveLevel(double spacings) {
  auto* row = FindRow<NumericSetting>(frame_, kBoreholeProbeLevelRowId);
  if (row == nullptr) return;
  // The new level is the row's value plus spacings times the spacing in metres, written to the row
  // and to the session.
  const double level = row->GetDouble() + spacings * spacingM_;
  row->SetDouble(level);
  GetSession().SetBoreholeProbeLevel(level);
}

void BoreholeLogPage::Start() {
  if (frame_ == nullptr) return;
  // The status is refreshed first so the choice below follows current readiness, not the label
  // last shown.
  frame_->UpdateStatus();
  switch (frame_->GetStatusCode()) {
    case BOREHOLE_STATUS_STOP:
      // While measuring, Start opens the pause dialog instead of starting.
      RunPauseDialog(this, true);
      if (wxWindow* list = frame_->FindWindow(kBoreholeListId)) list->SetFocus();
      return;
    case BOREHOLE_STATUS_TASK_MISSING: {
      ZulEvent event(zulEVT_SHOW_WINDOW);
      event.number = kTasksPageId;
      // Posted rather than processed, so the request to show the tasks page runs after this
      // handler returns.
      GetEventHandler()->AddPendingEvent(event);
      return;
    }
    case BOREHOLE_STATUS_START:
      break;
    default:
      // Any other status, such as a wrong task or low disk space, starts nothing.
      return;
  }
  // From the operator's key until the start is posted or given up, as under the warning that
  // follows: a console line that comes meanwhile is refused rather than changing what the
  // operator is starting, or starting a run of its own.
  OperatorDialogScope operatorDialog;

  auto* levelRow = FindRow<NumericSetting>(frame_, kBoreholeProbeLevelRowId);
  auto* fluidRow = FindRow<NumericSetting>(frame_, kBoreholeFluidLevelRowId);
  if (levelRow == nullptr || fluidRow == nullptr) return;
  const double level = levelRow->GetDouble();
  // Returning here ends the operator scope; focus is not moved back to the list on these early
  // returns.
  if (!GetSession().PrepareBoreholeStart(level, fluidRow->GetDouble())) return;

  auto* modeRow = FindRow<ChoiceSetting>(frame_, kBoreholeModeRowId);
  if (modeRow != nullptr) {
    const int mode = modeRow->GetValue();
    GetSession().SetBoreholeMode(mode);
    LogUserEvent(wxString::Format("Start borehole <%s> at probe level %.2f",
                                  GetProbeModeShortName(mode), level));
    // Reset for the new start; a move still owed by an earlier run is dropped.
    pendingLevelStep_ = 0;
    runStarted_ = false;
    std::vector<int> curves;
    try {
      switch (mode) {
        case kModeUp:
        case kModeDown: {
          // Up and Down let the session add their curves; the returned step is kept for
          // ApplyPendingStep once the run ends.
          pendingLevelStep_ = GetSession().AddBoreholeRunCurves(mode, &curves);
          break;
        }
        case kModeElectrodeTest:
        case kModeDepolarize:
        case kModeLevelCheck:
          // These procedures run to completion here and add no curves, so Measure is not called
          // for them.
          if (mode == kModeLevelCheck) FluidLevelCheck();
          if (mode == kModeDepolarize) Depolarize();
          if (mode == kModeElectrodeTest) ProbeElectrodeTest();
          break;
        default:
          // Any other mode is one loggable probe mode measured as its curve, e.g. mode 3 as curve
          // 1003.
          curves.push_back(kCurveCodeBase + mode);
          break;
      }
      if (!curves.empty()) Measure(curves);
    } catch (const Exception& e) {
      // A run that cannot be prepared must not unwind through the event loop.
      fprintf(stderr, "Exception: %s %s:%d\n", static_cast<const char*>(e.GetText().utf8_str()),
              __FILE__, __LINE__);
    } catch (const std::exception& e) {
      // Only Exception and std::exception are caught here; both are printed with file and line,
      // and the focus still returns to the list.
      fprintf(stderr, "Exception: %s %s:%d\n", e.what(), __FILE__, __LINE__);
    }
  }
  if (wxWindow* list = frame_->FindWindow(kBoreholeListId)) list->SetFocus();
}

void BoreholeLogPage::Measure(const std::vector<int>& curves) {
  // Zero curves in the protocol means no warning and no run, so runStarted_ stays false and no
  // move follows.
  const int count = GetSession().RewindBoreholeProtocol(curves);
  if (count == 0) return;
  const std::optional<InstrumentSession::MeasuringStartAnswer> answer =
      StartMeasuringAfterWarning(this, MeasuringStart::kBoreholeLog);
  // A run counts as started here only when the warning produced an answer that asked for a start;
  // whether the manager then started it is checked later through RunStarted.
  if (answer && answer->Asked()) {
    runStarted_ = true;
    runAnswer_ = *answer;
  }
}

void BoreholeLogPage::FluidLevelCheck() {
  try {
    ProbeProcedureScope procedure;
    // The scope lasts to the end of the try block, covering the preparation and the whole dialog.
    if (RefusedWhileMeasuring(procedure, this)) return;
    GetSession().PrepareProbe();
    FindWaterLevelDialog dialog(this);
    dialog.ShowModal();
    // Ended by the program's quit, as its Cancel ends it.
    if (dialog.EndedByQuit()) LogUserEvent("Cancel level check\n");
    // Rethrown only after the modal loop has ended, so a contact test's exception meets the
    // catches below instead of the event loop.
    dialog.RethrowPending();
  } catch (const SwitchError&) {
  } catch (const TxChannelException& e) {
    // A transmitter channel error is shown with its text; a SwitchError above ends quietly and
    // anything else is only printed.
    ZulDialog message(this, e.GetText(), "Transmitter error", wxOK | wxICON_EXCLAMATION,
                      wxDefaultPosition, wxSize(kDialogWidthPx, -1));
    message.ShowModal();
  } catch (...) {
    fprintf(stderr, "**** not handled exception catched %s:%d\n", __FILE__, __LINE__);
  }
}

void BoreholeLogPage::Depolarize() {
  try {
    ProbeProcedureScope procedure;
    if (RefusedWhileMeasuring(procedure, this)) return;
    {
      GetSession().PrepareProbe();
      // The first phase runs with the probe in depolarize mode, and mode 0 is restored whether the
      // operator aborts or the phase completes.
      GetSession().SetProbeMode(kModeDepolarize);
      if (!RunDepolarizePhase(this, "Depolarizing",
                              "Connect remote C with remote P. (5 minutes)")) {
        GetSession().SetProbeMode(0);
        LogUserEvent("Cancel depolarize in connect remote C to P phase\n");
        return;
      }
      GetSession().SetProbeMode(0);
    }
  } catch (const SwitchError&) {
    return;
  } catch (...) {
    fprintf(stderr, "**** unknow exception catched %s:%d\n", __FILE__, __LINE__);
    return;
  }
  // The second phase only waits: it runs after the procedure scope has ended and touches no
  // hardware, so it sits outside the try block.
  if (!RunDepolarizePhase(this, "Depolarization", "Wait to make Remote P stable (5 minutes)")) {
    LogUserEvent("Cancel depolarize in normalize phase\n");
    return;
  }
  LogUserEvent("Depolarize done\n");
}

void BoreholeLogPage::ProbeElectrodeTest() {
  {
    // The notice and the electric warning come first; refusing the warning returns before any
    // procedure scope or probe preparation.
    ZulDialog notice(this, "Connectect C and P electrode. Isolate probe takeouts. ",
                     "Electrode test", wxOK | wxICON_EXCLAMATION, wxDefaultPosition,
                     wxSize(kDialogWidthPx, -1));
    notice.ShowModal();
  }
  if (!RunElectricWarning(this)) return;
  wxString text;
  try {
    ProbeProcedureScope procedure;
    if (RefusedWhileMeasuring(procedure, this)) return;
    GetSession().PrepareProbe();
    // A local electrode, id -1 at grid point 0,0,0, that the session's test fills; its status,
    // resistance and transmitter status make the text.
    Electrode electrode(-1, GridPoint(0, 0, 0, true));
    GetSession().TestProbeElectrode(&electrode);
    // A quit that came while the test ran ends it as cancelled: no result after the quit.
    if (IsQuitRequested()) {
      LogUserEvent("Cancel electrode test\n");
      return;
    }
    // The text is built inside the scope; logging and the result dialog follow after the scope has
    // ended.
    text = ProbeElectrodeTestText(electrode);
  } catch (const SwitchError&) {
    return;
  } catch (...) {
    fprintf(stderr, "**** unknow exception catched %s:%d\n", __FILE__, __LINE__);
    return;
  }
  LogUserEvent(text);
  ZulDialog result(this, text, "Electrode test", wxOK, wxDefaultPosition,
                   wxSize(kDialogWidthPx, -1));
  result.ShowModal();
}
