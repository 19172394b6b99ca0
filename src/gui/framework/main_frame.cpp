// The main frame (see main_frame.h): construction of the category and page tree, the first
// show that wires the frame to the workers, the worker-event table and the frame's own keys.
#include "gui/framework/main_frame.h"

#include <wx/app.h>
#include <wx/artprov.h>
#include <wx/config.h>
#include <wx/utils.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>

#include "core/config.h"
#include "core/translation.h"
#include "core/ui_message_server.h"
#include "frontend/phase_kinds.h"
#include "gui/framework/app_event_listeners.h"
#include "gui/framework/dialog_look.h"
#include "gui/framework/dialogs.h"
#include "gui/framework/fonts.h"
#include "gui/framework/instrument_session.h"
#include "gui/framework/key_catcher.h"
#include "gui/framework/keypad_dialog.h"
#include "gui/framework/main_menu.h"
#include "gui/framework/measuring_dialogs.h"
#include "gui/framework/page.h"
#include "gui/framework/page_mgr.h"
#include "gui/framework/relay_board_ui.h"
#include "gui/framework/status_bar.h"
#include "gui/framework/text_page.h"
#include "gui/pages/boreholelog_chart.h"
#include "gui/pages/boreholelog_page.h"
#include "gui/pages/electrode_table.h"
#include "gui/pages/progress_page.h"
#include "gui/pages/projects_page.h"
#include "gui/pages/tasks_page.h"
#include "gui/pages/templates_page.h"
#include "gui/pages/user_select_page.h"
#include "gui/pages/welcome_page.h"
#include "gui/results/chart_page.h"
#include "gui/results/pseudo_page.h"
#include "gui/results/result_page.h"
#include "gui/settings/gps_page.h"
#include "gui/settings/network_page.h"
#include "gui/settings/power_page.h"
#include "gui/settings/rx_calibration_page.h"
#include "gui/settings/settings_ui.h"
#include "platform/device_provider.h"

namespace {

// The exit command's id (the toolkit's exit id).
constexpr int kExitCommandId = wxID_EXIT;
// How soon the exit command comes back after it ended the open dialogs.
constexpr int kExitRetryMs = 20;
// How often an open measure-error question looks whether it was answered otherwise (a stop
// of the run from the console): the dialog then closes with that answer.
constexpr int kMeasureErrorPollMs = 100;
// Title of the measure-error dialog and its sign (the toolkit's error-icon flag).
constexpr const char* kMeasureErrorTitle = "Measuring Error";
constexpr int kMeasureErrorStyle = 512;
// Title of the notice of a run that an error ended without an event-log row to tell it.
constexpr const char* kMeasuringStoppedCaption = "Measuring stopped";
// Window ids of the two pages that exist already in the Instrument category.
constexpr int kStoragePageId = 7056;
constexpr int kRelayBoardPageId = 7062;
// Texts of the status bar's first field.
constexpr int kTextMeasuringProgress = 165;  // "Measuring: [ready]/[total]"
constexpr int kTextMeasuringDone = 166;      // "Measuring done!"
// Title text ids of the categories.
constexpr int kProjectsTitleText = 8;
constexpr int kSettingsTitleText = 9;
constexpr int kMeasureTitleText = 7;
constexpr int kInstrumentTitleText = 25;

struct CategorySlot {
  int windowId;
  int titleTextId;
  const char* menuIcon;
  const char* tabIcon;
};

const CategorySlot kCategories[] = {
    {kProjectsCategoryId, kProjectsTitleText, "zulART_MAIN_MENU_PROJECTS",
     "zulART_TAB_ICONS_PROJECTS_DISABLED"},
    {kSettingsCategoryId, kSettingsTitleText, "zulART_MAIN_MENU_SETTINGS",
     "zulART_TAB_ICONS_SETTINGS_DISABLED"},
    {kMeasureCategoryId, kMeasureTitleText, "zulART_MAIN_MENU_MEASURE",
     "zulART_TAB_ICONS_MEASURE_DISABLED"},
    {kInstrumentCategoryId, kInstrumentTitleText, "zulART_MAIN_MENU_INSTRUMENT",
     "zulART_TAB_ICONS_INSTRUMENT_DISABLED"},
};

wxBitmap Art(const char* id) { return wxArtProvider::GetBitmap(id, wxART_OTHER); }

// The page of a slot: the pages that exist already, a placeholder in every other slot.
ZulPage* CreatePage(wxWindow* category, const MainFramePageSlot& slot) {
  switch (slot.windowId) {
    case kStoragePageId:
      return new StoragePage(category);
    case kRelayBoardPageId:
      return new RelayBoardPage(category);
    case kChartPageId:
      return new ChartPage(category, slot.flag);
    case kBoreholeLogChartPageId:
      return new BoreholeLogChartPage(category, slot.flag);
    case kBoreholeLogPageId:
      return new BoreholeLogPage(category, slot.flag);
    case kProgressPageId:
      return new ProgressPage(category);
    case kWelcomePageWindowId:
      return new WelcomePage(category);
    case kProjectsPageWindowId:
      return new AllProjectsPage(category);
    case kTasksPageWindowId:
      return new TasksPage(category);
    case kTemplatesPageWindowId:
      return new TemplatesPage(category);
    case kPseudoPageId:
      return new RESPseudoPage(category);
    case kReceiverSettingsPageId:
      return new SettingsPage(category);
    case kTransmitterSettingsPageId:
      return new SettingsPage2(category);
    case kIpSettingsPageId:
      return new IPSettingsPage(category);
    case kBoreholelogSettingsPageId:
      return new BoreholelogSettingsPage(category);
    case kResultPageId:
      return new ResultPage(category);
    case kElectrodeTablePageId:
      return new ElectrodeTablePage(category, slot.flag);
    case kUserSelectPageId:
      return new UserSelectTablePage(category, slot.flag);
    case kNetworkPageId:
      return new NetworkPage(category, slot.flag);
    case kGpsPageId:
      return new GPSPage(category);
    case kPowerPageId:
      return new PowerPage(category);
    case kRxCalibrationPageId:
      return new RxCalibrationPage(category, slot.flag);
    default:
      return new DummyPage(category, slot.windowId, slot.titleTextId, Art(slot.menuIcon),
                           Art(slot.tabIcon), slot.flag);
  }
}

}  // namespace

const std::vector<MainFramePageSlot>& MainFramePageSlots() {
  static const std::vector<MainFramePageSlot> slots = {
      {kProjectsCategoryId, 7017, 157, "zulART_MAIN_MENU_WELCOME", "zulART_TAB_ICONS_WELCOME",
       true},
      {kProjectsCategoryId, 7019, 68, "zulART_MAIN_MENU_PROJ_LIST", "zulART_TAB_ICONS_PROJ_LIST",
       true},
      {kProjectsCategoryId, 7020, 23, "zulART_MAIN_MENU_OVERVIEW", "zulART_TAB_ICONS_OVERVIEW",
       true},
      {kProjectsCategoryId, 7021, 130, "zulART_MAIN_MENU_TEMPLATE", "zulART_TAB_ICONS_TEMPLATE",
       true},
      {kSettingsCategoryId, 7024, 135, "zulART_MAIN_MENU_RECEIVER", "zulART_TAB_ICONS_RECEIVER",
       false},
      {kSettingsCategoryId, 7025, 29, "zulART_MAIN_MENU_TRANSMITTER",
       "zulART_TAB_ICONS_TRANSMITTER", false},
      {kSettingsCategoryId, 7026, 202, "zulART_MAIN_MENU_SETTINGS_IP",
       "zulART_TAB_ICONS_SETTINGS_IP", false},
      {kSettingsCategoryId, 7030, 14, "zulART_MAIN_MENU_BOREHOLELOG_SETTINGS",
       "zulART_TAB_ICONS_BOREHOLELOG_SETTINGS", false},
      {kMeasureCategoryId, 7027, 11, "zulART_MAIN_MENU_PROGRESS", "zulART_TAB_ICONS_PROGRESS",
       false},
      {kMeasureCategoryId, 7038, 60, "zulART_MAIN_MENU_RES_RESIST", "zulART_TAB_ICONS_RES_RESIST",
       false},
      {kMeasureCategoryId, 7040, 21, "zulART_MAIN_MENU_RES_PSEUDO", "zulART_TAB_ICONS_RES_PSEUDO",
       true},
      {kMeasureCategoryId, 7032, 57, "zulART_MAIN_MENU_ELECTRODES", "zulART_TAB_ICONS_ELECTRODES",
       true},
      {kMeasureCategoryId, 7035, 58, "zulART_MAIN_MENU_ELECTRODES_MOVE",
       "zulART_TAB_ICONS_ELECTRODES_MOVE", false},
      {kMeasureCategoryId, 7041, 22, "zulART_MAIN_MENU_RES_VES", "zulART_TAB_ICONS_RES_VES", false},
      {kMeasureCategoryId, 7029, 13, "zulART_MAIN_MENU_BOREHOLELOG_CHART",
       "zulART_TAB_ICONS_BOREHOLELOG_CHART", false},
      {kMeasureCategoryId, 7028, 12, "zulART_MAIN_MENU_BOREHOLELOG", "zulART_TAB_ICONS_BOREHOLELOG",
       false},
      {kInstrumentCategoryId, kStoragePageId, 131, "zulART_MAIN_MENU_STORAGE",
       "zulART_TAB_ICONS_STORAGE", false},
      {kInstrumentCategoryId, 7057, 28, "zulART_MAIN_MENU_NETWORK", "zulART_TAB_ICONS_NETWORK",
       true},
      {kInstrumentCategoryId, 7059, 26, "zulART_MAIN_MENU_GPS_GLOBE", "zulART_TAB_ICONS_GPS_GLOBE",
       true},
      {kInstrumentCategoryId, 7061, 31, "zulART_MAIN_MENU_CALIBRATION",
       "zulART_TAB_ICONS_CALIBRATION", false},
      {kInstrumentCategoryId, kRelayBoardPageId, 133, "zulART_MAIN_MENU_SWITCH",
       "zulART_TAB_ICONS_SWITCH", false},
      {kInstrumentCategoryId, 7063, 64, "zulART_MAIN_MENU_POWER", "zulART_TAB_ICONS_POWER", false},
  };
  return slots;
}

int OpenModalDialogs::Enter(wxDialog* dialog) {
  if (answerAtOnce_) return EscapeAnswer(dialog);
  open_.push_back(dialog);
  return wxID_NONE;
}

void OpenModalDialogs::Exit(wxDialog* dialog) {
  const auto it = std::find(open_.begin(), open_.end(), dialog);
  if (it != open_.end()) open_.erase(it);
}

bool OpenModalDialogs::EndInnermost() {
  // One at a time: a modal loop told to end while a loop nested in it still runs would not
  // return. The next one is ended once this one has returned.
  if (open_.empty()) return false;
  wxDialog* innermost = open_.back();
  if (innermost->IsModal()) innermost->EndModal(EscapeAnswer(innermost));
  return true;
}

unsigned EventValueAsCount(double value) {
  // A negative or non-finite double converted to unsigned is undefined behaviour.
  if (!std::isfinite(value) || value <= 0) return 0;
  if (value >= static_cast<double>(std::numeric_limits<unsigned>::max()))
    return std::numeric_limits<unsigned>::max();
  return static_cast<unsigned>(value);
}

wxEvent* MakeExitCommand(int id, int arg) {
  auto* command = new wxCommandEvent(wxEVT_MENU, id);
  command->SetInt(arg);
  return command;
}

MainFrame::MainFrame(const wxString& title)
    : wxFrame(nullptr, wxID_ANY, title, wxDefaultPosition,
              wxSize(kMainFrameWidth, kMainFrameHeight)) {
  pageMgr_ = new PageMgr(this);
  statusText_.clear();
  firstShow_ = true;
  SetFont(GuiFont(kTextFontPx));
  statusBar_ = new StatusBar(this);
  SetStatusBar(statusBar_);

  for (const CategorySlot& slot : kCategories) {
    auto* category = new CategoryWithTabs(pageMgr_, slot.windowId, slot.titleTextId,
                                          Art(slot.menuIcon), Art(slot.tabIcon));
    category->Hide();
    pageMgr_->AddCategory(category);
    for (const MainFramePageSlot& page : MainFramePageSlots()) {
      if (page.categoryId != slot.windowId) continue;
      ZulPage* created = CreatePage(category, page);
      created->Hide();
      category->AddPage(created);
    }
  }

  Bind(wxEVT_SHOW, &MainFrame::OnShow, this);
  Bind(wxEVT_MENU, &MainFrame::OnExitCommand, this, kExitCommandId);
  Bind(wxEVT_BUTTON, &MainFrame::OnExitCommand, this, kExitCommandId);
  openDialogs_.Register();
  exitRetry_.SetOwner(this);
  Bind(
      wxEVT_TIMER,
      [this](wxTimerEvent&) {
        wxCommandEvent exit(wxEVT_MENU, kExitCommandId);
        OnExitCommand(exit);
      },
      exitRetry_.GetId());
  auto bind = [this](wxEventType type, void (MainFrame::*handler)(ZulEvent&)) {
    Bind(wxEventTypeTag<ZulEvent>(type), handler, this, kZulEventWindowId);
  };
  bind(zulEVT_RESERVED_0, &MainFrame::OnReserved);
  bind(zulEVT_STATUS_LEVEL, &MainFrame::OnStatusLevel);
  bind(zulEVT_RESULT_STORED, &MainFrame::OnResultStored);
  bind(zulEVT_DATA_CHANGED, &MainFrame::OnDataChanged);
  bind(zulEVT_PROJECT_CHANGED, &MainFrame::OnProjectChanged);
  bind(zulEVT_TASK_CHANGED, &MainFrame::OnTaskChanged);
  bind(zulEVT_PHASE_CHANGED, &MainFrame::OnPhaseChanged);
  bind(zulEVT_MEASURING, &MainFrame::OnMeasuring);
  bind(zulEVT_TX_STOP_STATE, &MainFrame::OnTxStopState);
  bind(zulEVT_LOG_RECORD, &MainFrame::OnLogRecord);
  bind(zulEVT_PROGRESS, &MainFrame::OnProgress);
  bind(zulEVT_ELECTRODE_TEST_PROGRESS, &MainFrame::OnElectrodeTestProgress);
  bind(zulEVT_SHOW_WINDOW, &MainFrame::OnShowWindow);
  bind(zulEVT_MEASURE_ERROR, &MainFrame::OnMeasureError);
  // Bound last, so that it comes first.
  relay_ = std::make_unique<AppEventRelay>(*this);
}

MainFrame::~MainFrame() {
  // Worker events go back to the application; a question still waiting is answered "stop".
  ReplaceApp(GetEventHandler(), wxTheApp);
  if (answersMeasureErrors_) SetMeasureErrorAnswerer(false);
  // The page manager goes first, and with it every category and page.
  if (pageMgr_ != nullptr) {
    pageMgr_->Destroy();
    pageMgr_ = nullptr;
  }
}

void MainFrame::OnShow(wxShowEvent& event) {
  event.Skip();
  if (!event.IsShown() || !firstShow_) return;
  if (pageMgr_->GetCurrentCategory() == nullptr) pageMgr_->SelectCategory(nullptr);
  CreateMainMenu(pageMgr_);
  SetApp(GetEventHandler());
  SetMeasureErrorAnswerer(true);
  answersMeasureErrors_ = true;
  Bind(wxEVT_CLOSE_WINDOW, &MainFrame::OnCloseWindow, this);
  Bind(wxEVT_CHAR_HOOK, &MainFrame::OnCharHook, this);
  Bind(wxEVT_IDLE, &MainFrame::OnIdle, this);
  firstShow_ = false;
}

void MainFrame::OnExitCommand(wxCommandEvent&) {
  NoteQuitRequested();
  // The exit must not wait for an answer nobody gives (the console's Q while a question is
  // open): open dialogs are ended with their cancelling answer, and the exit comes back once
  // the code that showed them has gone on.
  openDialogs_.AnswerNewOnesAtOnce();
  // A wait on the GUI thread behind a progress dialog runs no modal loop to end: it ends at the
  // dialog's next update, as after its Cancel, and the exit comes back once it has gone.
  if (openDialogs_.EndInnermost() || GetCurrentProgressDialog() != nullptr) {
    // A timer, not a queued event: the dialogs' loops must get the chance to return first.
    exitRetry_.StartOnce(kExitRetryMs);
    return;
  }
  // The pages store on leaving: the shown one, never left, stores before the program ends.
  pageMgr_->LeaveShownPage(false);
  {
    // A plain close does not write the configuration; the exit command does.
    wxMutexLocker lock(ConfigMutex);
    if (wxConfigBase* config = wxConfigBase::Get(true)) config->Flush();
  }
  Close(true);
}

void MainFrame::OnCloseWindow(wxCloseEvent&) {
  NoteQuitRequested();
  pageMgr_->LeaveShownPage(false);
  Destroy();
}

void MainFrame::OnReserved(ZulEvent&) {}

void MainFrame::OnStatusLevel(ZulEvent& event) { statusBar_->SetBatteryLevel(event.number); }

void MainFrame::OnResultStored(ZulEvent& event) { pageMgr_->NotifyResultStored(event.number); }

void MainFrame::OnDataChanged(ZulEvent& event) {
  GetSession().NotifyDatasetChanged();
  event.Skip();
}

void MainFrame::OnProjectChanged(ZulEvent& event) {
  ForgetStoppedRun();
  // Passed on to the application afterwards, marked as handled by the frame already.
  event.SetEventObject(this);
  pageMgr_->NotifyProjectChanged(event);
}

void MainFrame::OnTaskChanged(ZulEvent& event) {
  ForgetStoppedRun();
  pageMgr_->NotifyTaskChanged(event);
}

void MainFrame::ForgetStoppedRun() {
  stoppedRunMayContinue_ = false;
  pointsDoneBefore_ = 0;
}

void MainFrame::OnPhaseChanged(ZulEvent& event) {
  // The phase follows the last status text; the text itself stays as it was.
  InstrumentSession& session = GetSession();
  const int phase = session.TakeMeasuringPhase();
  const wxString text = statusText_ + " " +
                        PhaseKindName(static_cast<unsigned>(std::max(phase, 0))) +
                        " n=" + wxString::Format("%d", session.MeasuringStackNumber());
  SetStatusText(text, 0);
  event.Skip();
}

void MainFrame::OnMeasuring(ZulEvent& event) {
  wxString stopReason;
  if (event.number != 0) {
    awaitingFirstProgress_ = true;
  } else {
    stoppedRunMayContinue_ = runLeft_ > 0;
    // A stopped run leaves no progress or phase behind; only the run's end says it is done.
    if (statusText_ != Translate(kTextMeasuringDone)) statusText_.clear();
    // A run ended because its data could not be stored says so here: the event log, which
    // would tell otherwise, cannot take the row either.
    stopReason = GetSession().TakeStopReason();
    if (!stopReason.empty()) statusText_ = stopReason;
    SetStatusField(statusText_.empty() ? wxString(" ") : statusText_);
  }
  pageMgr_->NotifyMeasuring(event.number);
  event.Skip();
  if (!stopReason.empty()) {
    ZulDialog notice(this, stopReason, kMeasuringStoppedCaption, wxOK | wxICON_ERROR);
    notice.ShowModal();
  }
}

void MainFrame::OnTxStopState(ZulEvent& event) {
  pageMgr_->NotifyTxStopState(event.number != 0);
  event.Skip();
}

void MainFrame::OnLogRecord(ZulEvent& event) {
  pageMgr_->NotifyLogRecord(event);
  event.Skip();
}

void MainFrame::OnProgress(ZulEvent& event) {
  const int remaining = event.number;
  const int total = static_cast<int>(EventValueAsCount(event.value));
  if (awaitingFirstProgress_) {
    awaitingFirstProgress_ = false;
    // A run restarted after a stop counts as its total the points the stopped run had left.
    if (stoppedRunMayContinue_ && total == runLeft_) {
      pointsDoneBefore_ += runTotal_ - runLeft_;
    } else {
      pointsDoneBefore_ = 0;
    }
    stoppedRunMayContinue_ = false;
  }
  runTotal_ = total;
  runLeft_ = remaining;
  if (remaining == 0) {
    statusText_ = Translate(kTextMeasuringDone);
  } else {
    statusText_ = TranslateFormat(kTextMeasuringProgress, "ready",
                                  wxString::Format("%d", pointsDoneBefore_ + total - remaining),
                                  "total", wxString::Format("%d", pointsDoneBefore_ + total));
  }
  SetStatusField(statusText_);
}

void MainFrame::OnElectrodeTestProgress(ZulEvent& event) {
  statusText_ = wxString::Format("Test electrode %d/%d", event.number,
                                 static_cast<int>(EventValueAsCount(event.value)));
  SetStatusField(statusText_);
}

void MainFrame::OnShowWindow(ZulEvent& event) {
  pageMgr_->ShowWindow(event.number);
  statusText_.clear();
  SetStatusField(" ");
  event.Skip();
}

void MainFrame::OnMeasureError(ZulEvent& event) {
  // Answered "stop" already (the power-off withdrew the answerer): nothing is left to ask.
  if (!IsMeasureErrorWaiting()) {
    event.Skip();
    return;
  }
  const unsigned mask =
      event.number == 0 ? static_cast<unsigned>(kMeasureErrorAllChoices) : event.number;
  auto* dialog = new MeasureErrorDialog(this, GetMeasureErrorExchange().message, kMeasureErrorTitle,
                                        mask, kMeasureErrorStyle);
  // A question answered while it is on the screen (the run was stopped) is no question any
  // more: the dialog goes, answering "stop" as the stop did.
  wxTimer answeredElsewhere;
  answeredElsewhere.Bind(wxEVT_TIMER, [dialog](wxTimerEvent&) {
    if (!IsMeasureErrorWaiting() && dialog->IsOnScreen()) dialog->Leave(MEASURE_ERROR_STOP);
  });
  answeredElsewhere.Start(kMeasureErrorPollMs);
  const int result = dialog->ShowModal();
  answeredElsewhere.Stop();
  printf("MeasureError dialog=0x%0x\n", result);
  fflush(stdout);
  AnswerWaitingMeasureError(result);
  dialog->Destroy();
  event.Skip();
}

void MainFrame::OnCharHook(wxKeyEvent& event) {
  // A key that reaches the frame while a dialog runs (typed before the dialog had taken the
  // keyboard) belongs to no page: acted on, it would open a dialog over the running one.
  if (openDialogs_.Count() > 0) return;
  switch (event.GetKeyCode()) {
    case WXK_F10: {
      if (GetSession().IsMeasuring() && !RunPauseDialog(this, false)) return;
      ZulEvent show(zulEVT_SHOW_WINDOW);
      show.number = kProgressPageId;
      GetEventHandler()->AddPendingEvent(show);
      return;
    }
    case WXK_F12:
      PowerOff();
      return;
    case WXK_F4: {
      wxCommandEvent exit(wxEVT_MENU, kExitCommandId);
      GetEventHandler()->AddPendingEvent(exit);
      return;
    }
    default:
      event.Skip();
  }
}

void MainFrame::OnIdle(wxIdleEvent& event) {
  event.Skip();
  KeepKeyboard();
}

void MainFrame::KeepKeyboard() {
  // While a dialog, the menu or a progress window is on the screen, the keyboard is theirs.
  if (!IsShown() || !IsEnabled() || openDialogs_.Count() > 0) return;
  for (wxWindow* window : wxTopLevelWindows) {
    if (window == this || !window->IsShown()) continue;
    // A dialog the toolkit counts shown only because its map came after it was hidden again
    // (opened and closed at once while the program was busy) is not on the screen.
    auto* dialog = dynamic_cast<KeypadDialog*>(window);
    if (dialog == nullptr || dialog->IsOnScreen()) return;
  }
  ZulPage* page = pageMgr_->GetCurrentPage();
  if (page == nullptr) return;
  wxWindow* focus = FindFocus();
  // A window that had the focus and was disabled or hidden loses it to nothing while the
  // frame stays active; a window of the frame outside the shown page's parts (or one that
  // keeps the focus disabled) gets no page keys.
  const bool lost = focus == nullptr
                        ? IsActive()
                        : (focus == this || IsDescendant(focus)) && !page->HasKeyboard();
  if (lost) page->TakeKeyboard();
}

void MainFrame::PowerOff() {
  // The key is answered here whatever the answer: passed on, it would climb the windows below
  // the focus and ask again at each of them.
  if (!ConfirmShutdown(this)) return;
  // From the yes on no run starts, whoever asks, until the power-off has been asked for: a
  // start (the console's, a queued one) would otherwise begin as the run that goes on ends,
  // and the wait for the stop would last to its limit. The simulated instrument stays on.
  InstrumentSession& session = GetSession();
  session.HoldMeasuringForPowerOff(true);
  // Nor does the run ask the operator any more: a question waiting now, or asked as the run
  // finishes its group, would wait under the stop's wait for an answer nobody can give, and
  // the run would not end. It is answered "stop".
  if (answersMeasureErrors_) SetMeasureErrorAnswerer(false);
  // The instrument goes off with the page on the screen: what it holds is stored first.
  pageMgr_->LeaveShownPage(true);
  StopMeasuringAndPowerOff(this);
  if (answersMeasureErrors_) SetMeasureErrorAnswerer(true);
  session.HoldMeasuringForPowerOff(false);
}

void MainFrame::SetStatusField(const wxString& text) { SetStatusText(text, 0); }

void MainFrame::StartMeasuring() {
  StartMeasuringAfterWarning(this, MeasuringStart::kMeasuringPages);
}

void MainFrame::PauseMeasuring() { RunPauseDialog(this, true); }

void MainFrame::UpdateHeaders() { pageMgr_->UpdateHeaders(); }
