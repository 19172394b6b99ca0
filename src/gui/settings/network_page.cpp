// The network page (see network_page.h).
#include "gui/settings/network_page.h"

#include <wx/artprov.h>
#include <wx/panel.h>
#include <wx/sizer.h>

#include <vector>

#include "core/network_info.h"
#include "gui/framework/choice_setting.h"
#include "gui/framework/fonts.h"
#include "gui/framework/instrument_session.h"
#include "gui/framework/key_handlers.h"
#include "gui/framework/settings_list.h"

namespace {

constexpr int kNetworkTitleText = 28;  // "Network"
constexpr const char* kDhcpRowLabel = "DHCP server for standalone network";
constexpr int kRowHeightPx = 32;
constexpr int kLabelWidthPx = 200;
constexpr int kRowMarginPx = 10;
constexpr int kSpacerPx = 10;
constexpr int kTextBorderPx = 10;
constexpr int kListSideBorderPx = 1;
// The list's own window id.
constexpr int kNetworkListId = 0;

}  // namespace

NetworkPage::NetworkPage(wxWindow* parent, bool flag)
    : ZulPage(parent, kNetworkPageId, kNetworkTitleText,
              wxArtProvider::GetBitmap("zulART_MAIN_MENU_NETWORK", wxART_OTHER),
              wxArtProvider::GetBitmap("zulART_TAB_ICONS_NETWORK", wxART_OTHER), flag),
      busStatusRetry_([this] {
        if (active_) AppendBusStatus();
      }) {
  // Every key goes on to the page's own key handling.
  Bind(wxEVT_KEY_DOWN, &NetworkPage::OnKeyDown, this);
  BuildPage(true);
}

NetworkPage::~NetworkPage() {
  if (panel_ != nullptr && keyHandler_ != nullptr) {
    panel_->RemoveEventHandler(keyHandler_);
    delete keyHandler_;
  }
}

wxWindow* NetworkPage::CreateContent() {
  auto* panel = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxSUNKEN_BORDER);
  auto* sizer = new wxBoxSizer(wxVERTICAL);

  auto* list = new SettingsList(panel, kNetworkListId, kRowHeightPx, kLabelWidthPx, kRowMarginPx,
                                kRowMarginPx, 0);
  dhcpRow_ = new OnOffChoice(list, kNetworkDhcpRowId, kDhcpRowLabel, -1);
  std::vector<SettingsBase*> rows = {dhcpRow_};
  list->SetRows(rows, 0);
  // A scrolled list asks for no height of its own: it gets its one row's.
  list->SetMinSize(wxSize(-1, kRowHeightPx));
  sizer->Add(list, 0, wxEXPAND | wxLEFT | wxRIGHT, kListSideBorderPx);
  sizer->Add(kSpacerPx, kSpacerPx);

  text_ = new wxTextCtrl(panel, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                         wxTE_MULTILINE | wxTE_READONLY);
  text_->SetFont(GuiFixedFont(kTextFontPx));
  // Expanding fills the width, so a centring flag would mean nothing (wx 3.2 rejects the pair).
  sizer->Add(text_, 1, wxEXPAND | wxALL, kTextBorderPx);

  keyHandler_ = new TextboxCatchMoveMenuKeysHandler(this);
  panel->PushEventHandler(keyHandler_);
  panel_ = panel;
  panel->SetSizer(sizer);
  return panel;
}

void NetworkPage::OnActivate() {
  active_ = true;
  ListInterfaces();
  if (dhcpRow_ != nullptr) dhcpRow_->SetValue(GetSession().IsDhcpServer() ? 1 : 0, 0);
}

void NetworkPage::OnDeactivate() {
  active_ = false;
  if (dhcpRow_ == nullptr) return;
  GetSession().SetDhcpServer(dhcpRow_->GetValue() != 0);
}

void NetworkPage::ListInterfaces() {
  lineCount_ = 0;
  // An ask for the status of a listing before this one would append it to this one.
  busStatusRetry_.Stop();
  if (text_ == nullptr) return;
  NetworkInfo info(false);
  const std::string listing = info.GetText();
  // The heading replaces the box's content without a change event; the rest is appended.
  const size_t headingEnd = listing.find('\n') + 1;
  // The listing is the system's 8-bit text (interface names are bytes).
  text_->ChangeValue(wxString(listing.substr(0, headingEnd).c_str(), wxConvWhateverWorks));
  text_->AppendText(wxString(listing.substr(headingEnd).c_str(), wxConvWhateverWorks));
  lineCount_ = info.LineCount();
  AppendBusStatus();
}

void NetworkPage::AppendBusStatus() {
  const InstrumentSession::BoardsReading<wxString> busStatus = GetSession().ExternalBusStatusText();
  if (busStatus.pending) {
    busStatusRetry_.AskSoon();
    return;
  }
  if (!busStatus.value.empty()) text_->AppendText(busStatus.value);
}

void NetworkPage::OnKeyDown(wxKeyEvent& event) { event.Skip(); }
