// The keypad list of the pages: a single-selection report list with a sort column and a sort
// direction (shown by an arrow image in the sort column's header), an optional special first
// row that sorts first in both directions, and a remembered selection that survives refills
// and re-sorts. Keys become calls of its virtual operations, which the page lists override:
// Return activates, Delete deletes, F11 opens the options, Left reverses the order and Right
// steps the sort column; every other key is offered to the parent window first. Also the date
// text of list cells. GUI thread only.
#pragma once

#include <wx/colour.h>
#include <wx/datetime.h>
#include <wx/font.h>
#include <wx/listctrl.h>

class ZulListView : public wxListView {
 public:
  // Item data of the special row, and the remembered data while nothing is remembered.
  static constexpr long kSpecialItemData = -2;
  static constexpr long kNothingRemembered = -3;

  ZulListView(wxWindow* parent, int id);
  ~ZulListView() override;

  // Reloads the rows; the base has none.
  virtual void Fill();
  // Sorts by CompareSpecial, puts the direction's arrow in the sort column's header (and no
  // image in the others) and restores the remembered selection.
  virtual void Sort();
  // Delete or the Cancel key.
  virtual void OnDelete(wxListEvent& event);
  // Return on an ordinary row, on the special row.
  virtual void OnItemActivated(wxKeyEvent& event);
  virtual void OnSpecialItemActivated(wxKeyEvent& event);
  // F11 or a right click; the point is wxDefaultPosition when there is no selected row.
  virtual void ShowContextMenu(const wxPoint& point);
  // The base puts the special row first and finds every other pair equal. Overrides call it
  // first and return its answer when it is not 0; otherwise they compare by the sort column
  // and negate the result while the order is descending.
  virtual int CompareSpecial(long data1, long data2);
  // The base applies the list font and colour; subclasses insert their columns first.
  virtual void SetupColumns();
  virtual wxString GetSpecialItemText();
  // Inserts the special row at index 0 and selects, shows and focuses it.
  virtual void InsertSpecialItem();

  // Index of the first row carrying the remembered item data; -1 when there is none.
  long FindRememberedItem();
  // Selects, shows and focuses that row; nothing when there is none.
  void RestoreSelection();

  int GetSortColumn() const { return sortColumn_; }
  bool IsAscending() const { return ascending_; }
  long GetRememberedItemData() const { return rememberedData_; }
  long GetSpecialItemIndex() const { return specialItemIndex_; }
  // The header image of a column; -1 for none.
  int GetColumnImage(int column) const;

 protected:
  // Gives the list its small images: 0 an item's, 1 the active item's, 2 and 3 the sort arrows
  // of the column headers. The control owns the returned list.
  wxImageList* AssignRowImages(const char* itemArt, const char* activeArt);

  wxColour textColour_;
  wxFont listFont_;
  int sortColumn_ = 0;
  // True: the comparison's natural order; false: reversed.
  bool ascending_ = true;
  long rememberedData_ = kNothingRemembered;
  long specialItemIndex_ = -1;
  // Indices into the small image list; -1 shows no image.
  int ascendingImage_ = -1;
  int descendingImage_ = -1;

 private:
  static int wxCALLBACK CompareItems(wxIntPtr data1, wxIntPtr data2, wxIntPtr list);

  void OnItemSelected(wxListEvent& event);
  void OnColumnClick(wxListEvent& event);
  void OnItemRightClick(wxListEvent& event);
  void OnColumnRightClick(wxListEvent& event);
  // The list's key event: keys the key-down handler left unprocessed.
  void OnKeyDown(wxListEvent& event);
  // The plain key-down event of the control.
  void OnChar(wxKeyEvent& event);
  void OnItemActivatedEvent(wxListEvent& event);
  void OnNavigationKey(wxNavigationKeyEvent& event);
  // Beside the first column of the selected row, relative to the top visible row.
  wxPoint ContextMenuPoint();
};

// A list cell's date, in local time: "Today at 09:05", "Yesterday at 23:59", the weekday's name
// for a date later than six days before today 00:00, else the locale's date ("%x"). A date
// after the end of today (a clock set back since) shows as the locale's date too.
wxString FormatListDate(const wxDateTime& date);
// The same against the given present time.
wxString FormatListDate(const wxDateTime& date, const wxDateTime& now);
