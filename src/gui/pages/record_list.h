// The base of the lists of stored records (projects, tasks, templates): one row per record of
// the list's own copy, read afresh at every fill, with an optional special first row (the row
// that creates a record) that sorts first in both directions. A fill keeps the selection on
// the row of the record that was selected, by its name or by its position, else selects the
// first row; a comparison of rows whose data lies outside the copy finds them equal. GUI
// thread only.
#pragma once

#include <wx/font.h>

#include <cstddef>

#include "gui/framework/list_view.h"

class RecordList : public ZulListView {
 public:
  // How a fill finds the row of the record that was selected: by the exact text of its first
  // column, or by the record's place in the copy that equals the selected row's index.
  enum class KeepSelection { kByName, kByPosition };

  RecordList(wxWindow* parent, int id, bool specialRow, KeepSelection keep);

  void Fill() override;
  int CompareSpecial(long data1, long data2) override;

  const wxFont& GetActiveRowFont() const { return activeFont_; }

 protected:
  // Row images by AssignRowImages.
  enum RowImage { kImageRecord = 0, kImageActive = 1 };

  // Reads the records afresh into the list's copy; their count.
  virtual size_t LoadRecords() = 0;
  virtual size_t RecordCount() const = 0;
  // The first column of the record's row, and whether the record is the active one (its row
  // bold italic with the active image).
  virtual wxString RecordName(size_t index) const = 0;
  virtual bool IsActiveRecord(size_t /*index*/) const { return false; }
  // The row's further cells.
  virtual void SetRecordCells(long /*row*/, size_t /*index*/) {}
  // The natural order of two records by the sort column; the base reverses it while the
  // order is descending.
  virtual int CompareRecords(size_t a, size_t b) const = 0;

  // The copy's index of the remembered row's record; -1 for the special row or none.
  long RememberedRecord() const;
  // After the remembered record was deleted: refills and selects the row at that index, or
  // the last row when the list got shorter.
  void SelectAfterDelete(long row);

  wxFont activeFont_;

 private:
  bool specialRow_;
  KeepSelection keep_;
};
