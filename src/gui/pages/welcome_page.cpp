// Welcome page (see welcome_page.h). The boards are read under the PO lock and the task name
// under the Instrument lock, each briefly and never both at once.
#include "gui/pages/welcome_page.h"

#include <wx/artprov.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>

#include <algorithm>
#include <vector>

#include "core/instrument_identity.h"
#include "core/network_info.h"
#include "core/translation.h"
#include "gui/framework/fonts.h"
#include "gui/framework/instrument_session.h"
#include "gui/framework/page_mgr.h"
#include "gui/framework/settings_list.h"
#include "gui/pages/projects_page.h"
#include "gui/pages/tasks_page.h"

namespace {

constexpr int kTitleText = 157;
constexpr int kTaskMissingText = 147;
constexpr int kWelcomeText = 187;
constexpr int kSerialNumberText = 188;
constexpr int kSoftwareText = 189;
constexpr int kChannelsText = 190;
constexpr int kRecentActivitiesText = 226;
constexpr int kShowProjectsText = 227;

// The page's font: "12 points" at the instrument's 96 dots per inch.
constexpr int kWelcomeFontPx = 20;
const wxColour kPageBackground(255, 255, 255);
const wxColour kPageForeground(0, 32, 96);
const wxColour kInfoBackground(239, 235, 231);

constexpr int kIndentPx = 24;
constexpr int kTitleBoxHeightPx = 52;
constexpr int kInfoPanelMinHeightPx = 56;
constexpr int kInfoRowMinHeightPx = 52;
constexpr int kBelowInfoSpacerPx = 52;
constexpr int kLogoWidthPx = 156;
constexpr int kLogoHeightPx = 160;
constexpr int kBottomSpacerPx = 20;
// The activity list's layout: row height, the rows' text width, the space before each row's
// contents and after them, and the gap between rows.
constexpr int kActivityRowHeightPx = 32;
constexpr int kActivityTextWidthPx = 320;
constexpr int kActivityBeforePx = 6;
constexpr int kActivityAfterPx = 0;
constexpr int kActivityGapPx = 0;
// The recent-task buttons shown at most.
constexpr size_t kMaxRecentTasks = 3;

wxBitmap Art(const char* id) { return wxArtProvider::GetBitmap(id, wxART_OTHER); }

// The panel behind the information texts. Nothing on it takes input, so it never takes the
// keyboard from the activity list when the page is given the focus.
class InfoPanel : public wxPanel {
 public:
  explicit InfoPanel(wxWindow* parent)
      : wxPanel(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxBORDER_NONE) {}
  bool AcceptsFocus() const override { return false; }
  bool AcceptsFocusFromKeyboard() const override { return false; }
};

wxString NoNetworkText() { return "No network"; }

// The board's interface addresses in the short form, else its MAC line, else "No network".
wxString BoardNetworkText() {
  return wxString(NetworkInfo(true).GetText().c_str(), wxConvWhateverWorks);
}

// The name of the loaded task, else of the open project's active task; empty when none.
wxString CurrentTaskName() { return GetSession().ReadHeaderNames().task.value_or(wxString()); }

}  // namespace

WelcomePage::WelcomePage(wxWindow* parent)
    : ZulPage(parent, kWelcomePageWindowId, kTitleText, Art("zulART_MAIN_MENU_WELCOME"),
              Art("zulART_TAB_ICONS_WELCOME"), true),
      networkText_(BoardNetworkText),
      boardsRetry_([this] {
        if (IsShownOnScreen()) UpdateInfo();
      }) {
  WelcomePage::BuildPage(false);
  Bind(wxEVT_BUTTON, &WelcomePage::ShowProgressPage, this, kWelcomeFirstTaskButtonId,
       kWelcomeLastTaskButtonId);
  Bind(wxEVT_BUTTON, &WelcomePage::ShowProjectsPage, this, kWelcomeProjectsButtonId);
  Bind(wxEVT_BUTTON, &WelcomePage::ShowTasksPage, this, kWelcomeTaskMissingButtonId);
  Bind(wxEVT_SHOW, &WelcomePage::OnShow, this);
}

void WelcomePage::BuildPage(bool) {
  SetBackgroundColour(kPageBackground);
  SetForegroundColour(kPageForeground);
  SetFont(GuiFont(kWelcomeFontPx));

  auto* titleBox = new wxBoxSizer(wxHORIZONTAL);
  titleBox->SetMinSize(wxSize(-1, kTitleBoxHeightPx));
  titleBox->Add(new wxStaticText(this, kWelcomeTitleId, Translate(kWelcomeText)), 0,
                wxALIGN_CENTER_VERTICAL | wxLEFT, kIndentPx);

  auto* info = new InfoPanel(this);
  info->SetBackgroundColour(kInfoBackground);
  info->SetForegroundColour(kPageForeground);
  info->SetFont(GuiFont(kTextFontPx));
  info->SetMinSize(wxSize(-1, kInfoPanelMinHeightPx));
  // Each half ends a line too long for it in an ellipsis (a long translation, an address).
  leftInfo_ = new wxStaticText(info, kWelcomeLeftInfoId, wxEmptyString, wxDefaultPosition,
                               wxDefaultSize, wxST_ELLIPSIZE_END);
  rightInfo_ = new wxStaticText(info, kWelcomeRightInfoId, wxEmptyString, wxDefaultPosition,
                                wxDefaultSize, wxST_ELLIPSIZE_END);
  auto* infoRow = new wxBoxSizer(wxHORIZONTAL);
  infoRow->Add(leftInfo_, 1);
  infoRow->Add(rightInfo_, 1, wxLEFT, kIndentPx);
  auto* infoBox = new wxBoxSizer(wxVERTICAL);
  infoBox->SetMinSize(wxSize(-1, kInfoRowMinHeightPx));
  infoBox->AddStretchSpacer();
  infoBox->Add(infoRow, 0, wxEXPAND | wxLEFT, kIndentPx);
  infoBox->AddStretchSpacer();
  info->SetSizer(infoBox);

  auto* leftColumn = new wxBoxSizer(wxVERTICAL);
  leftColumn->Add(titleBox, 0, wxEXPAND);
  leftColumn->Add(info, 1, wxEXPAND);
  leftColumn->Add(kBelowInfoSpacerPx, kBelowInfoSpacerPx);

  auto* logo = new wxStaticBitmap(this, wxID_ANY, Art("zulART_MISC_WELCOMESCR_LOGO"));
  logo->SetMinSize(wxSize(kLogoWidthPx, kLogoHeightPx));
  auto* topRow = new wxBoxSizer(wxHORIZONTAL);
  topRow->Add(leftColumn, 1, wxEXPAND);
  topRow->Add(logo, 0, wxALIGN_TOP);

  activities_ =
      new SettingsList(this, kWelcomeActivityListId, kActivityRowHeightPx, kActivityTextWidthPx,
                       kActivityBeforePx, kActivityAfterPx, kActivityGapPx);

  auto* main = new wxBoxSizer(wxVERTICAL);
  main->Add(topRow, 0, wxEXPAND);
  main->Add(new wxStaticText(this, wxID_ANY, Translate(kRecentActivitiesText)), 0, wxLEFT,
            kIndentPx);
  main->Add(activities_, 1, wxEXPAND);
  main->Add(kBottomSpacerPx, kBottomSpacerPx);
  SetSizer(main);
  main->SetSizeHints(this);
  content_ = activities_;
}

void WelcomePage::OnActivate() {
  active_ = true;
  if (IsShownOnScreen()) {
    UpdateInfo();
    UpdateActivities();
  }
}

void WelcomePage::OnDeactivate() { active_ = false; }

void WelcomePage::OnTaskChanged() {
  if (IsShownOnScreen() && CurrentTaskName() != listedTaskName_) UpdateActivities();
}

void WelcomePage::OnShow(wxShowEvent& event) {
  if (event.IsShown()) {
    UpdateInfo();
    UpdateActivities();
  }
  event.Skip();
}

void WelcomePage::UpdateInfo() {
  wxString left = wxString(Translate(kSerialNumberText)) + ": " + GetSerialNumber() + "\n" +
                  Translate(kSoftwareText) + ": " + GetVersionText(1) + "\n";
  wxString right;
  // The boards exist only once the main frame has been shown (start-up's last step).
  PageMgr* pages = GetPageMgr();
  wxWindow* frame = pages != nullptr ? pages->GetParent() : nullptr;
  if (frame != nullptr && frame->IsShown()) {
    const InstrumentSession::BoardsReading<InstrumentSession::BoardInfo> reading =
        GetSession().ReadBoardInfo();
    // Not read yet: their lines are left out until they are.
    if (reading.pending) boardsRetry_.AskSoon();
    const InstrumentSession::BoardInfo& boards = reading.value;
    if (boards.receiverChannels)
      left += Translate(kChannelsText) + wxString::Format(": %u ", *boards.receiverChannels);
    if (boards.transmitterSoftware) right = "Transmitter: " + *boards.transmitterSoftware + "\n";
    right += networkText_ ? networkText_() : NoNetworkText();
  }
  leftInfo_->SetLabel(left);
  rightInfo_->SetLabel(right);
}

void WelcomePage::UpdateActivities() {
  activities_->ClearRows();
  const wxString name = CurrentTaskName();
  listedTaskName_ = name;
  // The list of recent tasks holds only the current one.
  std::vector<wxString> recent;
  if (!name.empty()) recent.push_back(name);
  std::vector<SettingsBase*> rows;
  for (size_t i = 0; i < std::min(recent.size(), kMaxRecentTasks); ++i) {
    rows.push_back(new SettingButton(activities_, kWelcomeFirstTaskButtonId + static_cast<int>(i),
                                     recent[i], -1, true, false));
  }
  if (name.empty()) {
    rows.push_back(new SettingButton(activities_, kWelcomeTaskMissingButtonId,
                                     Translate(kTaskMissingText), -1, true, false));
  }
  rows.push_back(new SettingButton(activities_, kWelcomeProjectsButtonId,
                                   Translate(kShowProjectsText), -1, true, false));
  activities_->SetRows(rows, 0);
  activities_->Layout();
  Layout();
}

void WelcomePage::ShowProgressPage(wxCommandEvent&) { RequestShowPage(this, kProgressPageId); }

void WelcomePage::ShowProjectsPage(wxCommandEvent&) {
  RequestShowPage(this, kProjectsPageWindowId);
}

void WelcomePage::ShowTasksPage(wxCommandEvent&) { RequestShowPage(this, kTasksPageWindowId); }
