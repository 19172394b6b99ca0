// The lists of stored records (see record_list.h).
#include "gui/pages/record_list.h"

#include "gui/framework/fonts.h"

// The active record's row font: bold from GuiFont at the list text size, with the italic slant
// added in the body.
RecordList::RecordList(wxWindow* parent, int id, bool specialRow, KeepSelection keep)
    : ZulListView(parent, id),
      activeFont_(GuiFont(kTextFontPx, wxFONTWEIGHT_BOLD)),
      specialRow_(specialRow),
      keep_(keep) {
  activeFont_.SetStyle(wxFONTSTYLE_ITALIC);
}

void RecordList::Fill() {
  Freeze();
  // The selection is read before DeleteAllItems clears it; by name it is the first column's text,
  // by position it is the selected row's index.
  const long selected = GetFirstSelected();
  const wxString selectedName = selected >= 0 ? GetItemText(selected, 0) : wxString();
  DeleteAllItems();
  // Reset so that no index from the old rows survives a fill in which nothing gets selected.
  rememberedData_ = kNothingRemembered;
  if (specialRow_) InsertSpecialItem();
  const size_t count = LoadRecords();
  // With the special row, record i goes to row i + 1, while its item data stays i, the index into
  // the list's copy.
  const long first = specialRow_ ? 1 : 0;
  bool kept = false;
  for (size_t i = 0; i < count; ++i) {
    const long row = first + static_cast<long>(i);
    const long data = static_cast<long>(i);
    const bool active = IsActiveRecord(i);
    const wxString name = RecordName(i);
    InsertItem(row, name, active ? kImageActive : kImageRecord);
    SetItemFont(row, active ? activeFont_ : listFont_);
    SetItemData(row, data);
    SetRecordCells(row, i);
    // By name: exactly the same name only, a name that differs in case is another record's.
    const bool remembered = selected >= 0 && (keep_ == KeepSelection::kByName ? name == selectedName
                                                                              : data == selected);
    if (remembered) {
      Select(row);
      EnsureVisible(row);
      Focus(row);
      rememberedData_ = data;
      kept = true;
    }
  }
  // Nothing matched (or nothing was selected), so row 0 is chosen, which is the special row when
  // there is one.
  if (!kept && GetItemCount() > 0) {
    Select(0);
    EnsureVisible(0);
    Focus(0);
    rememberedData_ = static_cast<long>(GetItemData(0));
  }
  Sort();
  Thaw();
}

int RecordList::CompareSpecial(long data1, long data2) {
  const int special = ZulListView::CompareSpecial(data1, data2);
  if (special != 0) return special;
  const long count = static_cast<long>(RecordCount());
  // Rows whose data is not an index of the copy, such as stale data after a reload shrank it,
  // compare equal.
  if (data1 < 0 || data2 < 0 || data1 >= count || data2 >= count) return 0;
  const int result = CompareRecords(static_cast<size_t>(data1), static_cast<size_t>(data2));
  // A record order of -1 (a before b) becomes 1 while descending, so the reversal happens here and
  // not in CompareRecords.
  return ascending_ ? result : -result;
}

long RecordList::RememberedRecord() const {
  // An index that is negative or past the copy's end gives -1, so callers can index the copy
  // without checking again.
  return rememberedData_ >= 0 && rememberedData_ < static_cast<long>(RecordCount())
             ? rememberedData_
             : -1;
}

void RecordList::SelectAfterDelete(long row) {
  Fill();
  // Example: with 5 rows, deleting at row 4 leaves 4 rows, so row 4 becomes 3. An empty list gives
  // 0, which the next check skips.
  if (row >= GetItemCount()) row = GetItemCount() > 0 ? GetItemCount() - 1 : 0;
  if (row < GetItemCount()) {
    Select(row);
    EnsureVisible(row);
    Focus(row);
    rememberedData_ = static_cast<long>(GetItemData(row));
  }
}
