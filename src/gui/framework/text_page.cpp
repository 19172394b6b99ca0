// Text pages and the storage page (see text_page.h).
#include "gui/framework/text_page.h"

#include <wx/artprov.h>
#include <wx/config.h>
#include <wx/filename.h>
#include <wx/utils.h>

#include "core/config.h"
#include "core/instrument_identity.h"
#include "gui/framework/fonts.h"
#include "gui/framework/instrument_session.h"
#include "gui/framework/key_handlers.h"

namespace {

constexpr int kStorageTitleText = 131;
constexpr int kStoragePageId = 7056;
// Where the field sits before the page's layout places it, and its first size.
const wxPoint kTextPosition(10, 10);
const wxSize kTextSize(600, 300);

// A size of 0 bytes shows "<?>"; any other size becomes a human-readable size with one decimal
// place.
wxString SizeText(uint64_t bytes) {
  return wxFileName::GetHumanReadableSize(wxULongLong(bytes), "<?>", 1);
}

}  // namespace

TextPage::TextPage(wxWindow* parent, int windowId, int titleTextId, const wxBitmap& menuIcon,
                   const wxBitmap& tabIcon)
    : ZulPage(parent, windowId, titleTextId, menuIcon, tabIcon, true),
      timer_(this, kTextPageTimerId) {
  {
    // The configuration is shared, so the lock is held only for the read; a missing key gives the
    // default period.
    wxMutexLocker lock(ConfigMutex);
    long period = kDefaultTextPagePeriodMs;
    wxConfigBase::Get()->Read(kTextPagePeriodKey, &period, kDefaultTextPagePeriodMs);
    // A timer of no period would spin; the key keeps what it says.
    periodMs_ = period > 0 ? static_cast<int>(period) : kDefaultTextPagePeriodMs;
  }
  Bind(wxEVT_TIMER, &TextPage::OnTimer, this, kTextPageTimerId);
  BuildPage(true);
}

// The timer stops first so no tick reaches a page being torn down; the key handler is popped off
// the field before it is deleted so the field's handler chain keeps no pointer to freed memory.
TextPage::~TextPage() {
  timer_.Stop();
  if (text_ != nullptr && keyHandler_ != nullptr) {
    text_->RemoveEventHandler(keyHandler_);
    delete keyHandler_;
  }
}

// UpdateText writes to text_, so the field must exist before OnActivate or a timer tick runs.
wxWindow* TextPage::CreateContent() {
  text_ = new wxTextCtrl(this, wxID_ANY, wxEmptyString, kTextPosition, kTextSize,
                         wxTE_MULTILINE | wxTE_READONLY);
  keyHandler_ = new TextboxCatchMoveMenuKeysHandler(this);
  text_->PushEventHandler(keyHandler_);
  text_->SetFont(GuiFixedFont(kTextFontPx));
  return text_;
}

// The text is renewed at once; otherwise, with the default 5000 ms, the first text would appear
// only after five seconds.
void TextPage::OnActivate() {
  active_ = true;
  UpdateText();
  timer_.Start(periodMs_, wxTIMER_CONTINUOUS);
}

void TextPage::OnDeactivate() {
  active_ = false;
  timer_.Stop();
}

void TextPage::UpdateText() { text_->ChangeValue("TEXTPAGE\n"); }

// A tick already queued when OnDeactivate stopped the timer is ignored.
void TextPage::OnTimer(wxTimerEvent& /*event*/) {
  if (active_) UpdateText();
}

wxString StorageText(uint64_t dataFree, uint64_t dataTotal, uint64_t rootFree, uint64_t rootTotal,
                     const wxString& protocolsDir) {
  // Each size is padded to ten characters, so the free and total columns line up.
  return wxString::Format("Internal Data Storage Free:%10s Total:%10s \n", SizeText(dataFree),
                          SizeText(dataTotal)) +
         wxString::Format("Internal System Storage %10s/%10s \n", SizeText(rootFree),
                          SizeText(rootTotal)) +
         wxString::Format("Protocols directory: %s\n", protocolsDir);
}

StoragePage::StoragePage(wxWindow* parent)
    : TextPage(parent, kStoragePageId, kStorageTitleText,
               wxArtProvider::GetBitmap("zulART_MAIN_MENU_STORAGE", wxART_OTHER),
               wxArtProvider::GetBitmap("zulART_TAB_ICONS_STORAGE", wxART_OTHER)) {}

void StoragePage::UpdateText() {
  const InstrumentSession::StorageSpace data = GetSession().DataStorageSpace();
  wxLongLong rootTotal = 0;
  wxLongLong rootFree = 0;
  // On failure both sizes are 0, which the text shows as "<?>".
  if (!wxGetDiskSpace("/", &rootTotal, &rootFree)) rootTotal = rootFree = 0;
  const wxString text =
      StorageText(data.freeBytes, data.totalBytes, static_cast<uint64_t>(rootFree.GetValue()),
                  static_cast<uint64_t>(rootTotal.GetValue()), GetXmlDirectory());
  // The first line replaces the text, the others are appended.
  const size_t firstLineEnd = text.find('\n') + 1;
  // StorageText always yields a line feed, so firstLineEnd is never 0; ChangeValue replaces the
  // old text and sends no text-changed event.
  text_->ChangeValue(text.substr(0, firstLineEnd));
  text_->AppendText(text.substr(firstLineEnd));
}
