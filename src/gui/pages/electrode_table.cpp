// The electrode table page and its list (see electrode_table.h).
#include "gui/pages/electrode_table.h"

#include <wx/artprov.h>

#include <optional>
#include <vector>

#include "core/message.h"
#include "core/ui_message_server.h"
#include "gui/framework/app_event_listeners.h"
#include "gui/framework/instrument_session.h"
#include "gui/framework/opt_menu.h"
#include "layout/electrode.h"

namespace {

constexpr int kTitleText = 57;  // "Electrodes"

struct ColumnSpec {
  const char* heading;
  int width;
};
const ColumnSpec kColumns[] = {
    {"S", 40}, {"Takeout", 130}, {"Pos", 100}, {"Ohm", 160}, {"Status", 120},
};
constexpr int kColumnCount = 5;

wxBitmap Art(const char* id) { return wxArtProvider::GetBitmap(id, wxART_OTHER); }

}  // namespace

// ---- ElectrodeList ----

ElectrodeList::ElectrodeList(wxWindow* parent) : ZulListView(parent, wxID_ANY) {}

// Columns are inserted from kColumns in index order with their fixed pixel widths, before the base
// class finishes the setup.
void ElectrodeList::SetupColumns() {
  ClearAll();
  for (int c = 0; c < kColumnCount; ++c)
    InsertColumn(c, kColumns[c].heading, wxLIST_FORMAT_LEFT, kColumns[c].width);
  ZulListView::SetupColumns();
}

// The selected index is taken before the rows are deleted, so it can be restored after the refill
// when it is still in range.
void ElectrodeList::Fill() {
  const long remembered = GetFirstSelected();
  const std::optional<std::vector<InstrumentSession::SpreadItemRow>> rows =
      GetSession().LoadedSpreadRows(kColumnCount);
  // Without a loaded spread the session returns no rows, and the current rows, keys and selection
  // are left untouched.
  if (!rows) return;
  long select = -1;
  // Freeze and Thaw bracket the rebuild so the list is not repainted once per inserted row.
  Freeze();
  DeleteAllItems();
  keys_.clear();
  for (const InstrumentSession::SpreadItemRow& item : *rows) {
    const long row = InsertItem(GetItemCount(), item.columns[0]);
    // The item data is set before the push_back, so it equals the index that the new key takes in
    // keys_.
    SetItemData(row, static_cast<long>(keys_.size()));
    keys_.push_back(item.key);
    for (int c = 1; c < kColumnCount; ++c) SetItem(row, c, item.columns[c]);
  }
  const long count = GetItemCount();
  // A remembered index past the new end falls back to row 0: with a remembered index of 7 and 5
  // new rows, row 0 is selected; with none, nothing is.
  if (count > 0) select = remembered >= 0 && remembered < count ? remembered : 0;
  Thaw();
  if (select >= 0) {
    Focus(select);
    Select(select, true);
  }
  SetFocus();
}

// Item data that is out of range for keys_ gives the default key, which FindRowOf and the session
// match to no item.
InstrumentSession::SpreadItemKey ElectrodeList::RowKey(long row) const {
  const long index = static_cast<long>(GetItemData(row));
  if (index < 0 || static_cast<size_t>(index) >= keys_.size()) return {};
  return keys_[static_cast<size_t>(index)];
}

// This is a linear scan through RowKey, so the lookup follows the row's key even after the list
// has been sorted.
long ElectrodeList::FindRowOf(const InstrumentSession::SpreadItemKey& key) const {
  for (long row = 0; row < GetItemCount(); ++row) {
    if (RowKey(row) == key) return row;
  }
  return -1;
}

// Only the position, contact-test and usage columns (2, 3 and 4) are rewritten; the mark and name
// columns keep their text.
bool ElectrodeList::UpdateElectrodeRow(int n) {
  const std::optional<InstrumentSession::SpreadItemRow> electrode =
      GetSession().LoadedElectrodeRow(n, kColumnCount);
  if (!electrode) return false;
  const long row = FindRowOf(electrode->key);
  if (row < 0) return false;
  // The session is asked for kColumnCount columns, so indexes 2 to 4 exist in the returned row.
  for (int column : {3, 2, 4}) SetItem(row, column, electrode->columns[column]);
  return true;
}

// An item the session reports as gone gives no single-item choice. An electrode gets one toggle
// that depends on its user setting, and a cable gets both choices. The three spread-wide choices
// are always offered.
void ElectrodeList::ShowContextMenu(const wxPoint&) {
  OptMenu menu(this, "Electrode options");
  std::optional<InstrumentSession::SpreadItemKey> chosen;
  bool isElectrode = false;
  int userSetting = USER_NONE;
  const long selected = GetFirstSelected();
  if (selected >= 0) {
    const InstrumentSession::SpreadItemKey key = RowKey(selected);
    const InstrumentSession::SpreadItemUse use = GetSession().ReadSpreadItemUse(key);
    if (use.kind != InstrumentSession::SpreadItemKind::kGone) chosen = key;
    isElectrode = use.kind == InstrumentSession::SpreadItemKind::kElectrode;
    if (isElectrode) userSetting = use.userSetting;
  }
  if (chosen && isElectrode) {
    if (userSetting == USER_EXCLUDE) {
      menu.AddItem(ELECTRODE_OPTION_USE, "Use");
    } else {
      menu.AddItem(ELECTRODE_OPTION_EXCLUDE, "Exclude");
    }
  } else if (chosen) {
    menu.SetTitle("Cable options");
    menu.AddItem(ELECTRODE_OPTION_USE, "Use cable");
    menu.AddItem(ELECTRODE_OPTION_EXCLUDE, "Exclude cable");
  }
  menu.AddItem(ELECTRODE_OPTION_EXCLUDE_ALL_BAD, "Exclude all bad");
  menu.AddItem(ELECTRODE_OPTION_ENABLE_ALL, "Enable all");
  menu.AddItem(ELECTRODE_OPTION_CLEAR, "Clear");

  // The chosen key was read before the modal menu, so UseOrExclude resolves it again against
  // whatever spread is loaded when the menu returns.
  switch (menu.ShowMenu()) {
    case ELECTRODE_OPTION_USE:
      if (chosen) UseOrExclude(*chosen, USER_USE);
      break;
    case ELECTRODE_OPTION_EXCLUDE:
      if (chosen) UseOrExclude(*chosen, USER_EXCLUDE);
      break;
    case ELECTRODE_OPTION_EXCLUDE_ALL_BAD:
      ExcludeAllBad();
      break;
    case ELECTRODE_OPTION_ENABLE_ALL:
      EnableAll();
      break;
    case ELECTRODE_OPTION_CLEAR:
      ClearAll();
      break;
    default:
      break;
  }
}

// The menu is modal and events go on meanwhile (the electrode test, a task change), so the
// item is looked for again by its key: when another spread has been loaded meanwhile the key
// names nothing in it, and the choice is left alone.
void ElectrodeList::UseOrExclude(const InstrumentSession::SpreadItemKey& key, int userSetting) {
  const InstrumentSession::SpreadItemUse use = GetSession().SetSpreadItemUse(key, userSetting);
  if (use.kind == InstrumentSession::SpreadItemKind::kElectrode) {
    const long row = FindRowOf(key);
    // For an electrode only the mark column changes, so that one cell is rewritten in place.
    if (row >= 0) SetItem(row, 0, use.mark);
  } else if (use.kind == InstrumentSession::SpreadItemKind::kCable) {
    // A cable's setting affects many rows, so a change message is posted instead of patching rows
    // one by one.
    PostToUI(new Message(MSG_ELECTRODES_CHANGED, 0));
  }
}

void ElectrodeList::ExcludeAllBad() {
  GetSession().ExcludeBadElectrodes();
  PostToUI(new Message(MSG_ELECTRODES_CHANGED, 0));
}

void ElectrodeList::EnableAll() {
  GetSession().EnableExcludedElectrodes();
  PostToUI(new Message(MSG_DATAPOINTS_CHANGED, 0));
}

void ElectrodeList::ClearAll() {
  GetSession().ClearElectrodeTests();
  PostToUI(new Message(MSG_DATAPOINTS_CHANGED, 0));
}

// ---- ElectrodeTablePage ----

ElectrodeTablePage::ElectrodeTablePage(wxWindow* parent, bool flag)
    : ZulPage(parent, kElectrodeTablePageId, kTitleText, Art("zulART_MAIN_MENU_ELECTRODES"),
              Art("zulART_TAB_ICONS_ELECTRODES"), flag) {
  BuildPage(false);
  // Bound here for the page's life; while the page is shown the relay hands the events to it.
  for (wxEventType type : {zulEVT_ELECTRODES_CHANGED, zulEVT_DATAPOINTS_CHANGED})
    Bind(wxEventTypeTag<ZulEvent>(type), &ElectrodeTablePage::OnElectrodeEvent, this);
}

// The destructor stops listening so that no app event reaches a destroyed page.
ElectrodeTablePage::~ElectrodeTablePage() { Connect(false); }

wxWindow* ElectrodeTablePage::CreateContent() {
  list_ = new ElectrodeList(this);
  list_->SetupColumns();
  return list_;
}

void ElectrodeTablePage::Connect(bool connect) {
  if (connect) {
    ListenToAppEvents(this);
  } else {
    StopListeningToAppEvents(this);
  }
}

// The list is filled before listening starts, so row updates from events never arrive ahead of the
// first fill.
void ElectrodeTablePage::OnActivate() {
  active_ = true;
  list_->Fill();
  list_->SetFocus();
  Connect(true);
}

void ElectrodeTablePage::OnDeactivate() {
  active_ = false;
  Connect(false);
}

void ElectrodeTablePage::OnResultStored(int) { Refresh(0); }

// A nonzero n first tries to patch a single row and refills only when that fails. For example, n =
// 3 with that electrode shown rewrites one row, while n = 0 skips the lookup and refills.
void ElectrodeTablePage::Refresh(int n) {
  if (n != 0 && list_->UpdateElectrodeRow(n)) return;
  list_->Fill();
}

void ElectrodeTablePage::OnElectrodeEvent(ZulEvent& event) {
  Refresh(event.number);
  // Skip lets the event carry on to any other handlers after the refresh.
  event.Skip();
}
