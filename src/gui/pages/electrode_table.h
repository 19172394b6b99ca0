// The electrode table page: the loaded spread's items (spread, cables, electrodes) with
// exclusion mark, name, position, contact test and usage, following the electrode test row by
// row while shown, and the options that use, exclude or clear electrodes. A row keeps the
// session's key of its item (the spread's identity and the item's place in it), and the
// session finds the item in the loaded spread for every use, so a row never reaches an item of
// a spread that has gone, nor one of a spread loaded since. GUI thread only.
#pragma once

#include <vector>

#include "gui/framework/instrument_session.h"
#include "gui/framework/list_view.h"
#include "gui/framework/page.h"

class ZulEvent;

constexpr int kElectrodeTablePageId = 7032;

// Option menu command ids.
constexpr int ELECTRODE_OPTION_USE = 7999;
constexpr int ELECTRODE_OPTION_EXCLUDE = 8000;
constexpr int ELECTRODE_OPTION_EXCLUDE_ALL_BAD = 8001;
constexpr int ELECTRODE_OPTION_ENABLE_ALL = 8002;
constexpr int ELECTRODE_OPTION_CLEAR = 8003;

class ElectrodeList : public ZulListView {
 public:
  explicit ElectrodeList(wxWindow* parent);

  void SetupColumns() override;
  // Rows from the loaded spread in its list order; keeps the selected index when it still
  // exists, else selects row 0. Without a spread the rows stay as they are.
  void Fill() override;
  // The option menu of the selected row; the point is not used.
  void ShowContextMenu(const wxPoint& point) override;

  // Rewrites the row of the electrode at the 1-based position n of the loaded spread's
  // electrode table; false when there is none or no row shows it (the caller refills).
  bool UpdateElectrodeRow(int n);

  // The row of the item the key names; -1 when none.
  long FindRowOf(const InstrumentSession::SpreadItemKey& key) const;

 private:
  // The key of a row's item; the default key, which names nothing, for a row without one.
  InstrumentSession::SpreadItemKey RowKey(long row) const;
  // The single-item choices, resolved again by the session after the menu has closed.
  void UseOrExclude(const InstrumentSession::SpreadItemKey& key, int userSetting);
  void ExcludeAllBad();
  void EnableAll();
  void ClearAll();

  // The keys of the rows of the last fill; a row's item data is its index here, so that the
  // key stays with its row when the list is sorted.
  std::vector<InstrumentSession::SpreadItemKey> keys_;
};

class ElectrodeTablePage : public ZulPage {
 public:
  ElectrodeTablePage(wxWindow* parent, bool flag);
  ~ElectrodeTablePage() override;

  wxWindow* CreateContent() override;
  void OnActivate() override;
  void OnDeactivate() override;
  // A measure id is no electrode position: the whole list is read again.
  void OnResultStored(int measureId) override;

  // n above 0: the row of the electrode at that 1-based table position, or a refill when it
  // has none; 0: a refill.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Woverloaded-virtual"
  void Refresh(int n);
#pragma GCC diagnostic pop

  ElectrodeList* GetList() const { return list_; }

 private:
  void OnElectrodeEvent(ZulEvent& event);
  // Follows the electrode and data-point events while true.
  void Connect(bool connect);

  ElectrodeList* list_ = nullptr;
};
