// Keypad list view and list dates (see list_view.h).
#include "gui/framework/list_view.h"

#include <wx/artprov.h>
#include <wx/imaglist.h>

#include "core/translation.h"
#include "gui/framework/art_provider.h"
#include "gui/framework/fonts.h"

namespace {
// Text ids filled through TranslateFormat's "time" field with the date's %H:%M.
constexpr int kTodayAtText = 80;
constexpr int kYesterdayAtText = 81;
// The weekday names by wxDateTime::WeekDay (Sunday first).
constexpr int kWeekdayTexts[] = {111, 108, 113, 114, 112, 109, 110};
// Dates later than this many days before today 00:00 show their weekday.
constexpr int kWeekdayDays = 6;
}  // namespace

ZulListView::ZulListView(wxWindow* parent, int id)
    : wxListView(parent, id, wxDefaultPosition, wxDefaultSize, wxLC_REPORT | wxLC_SINGLE_SEL),
      textColour_(0, 32, 96, 255),
      listFont_(GuiFont(kTextFontPx)) {
  // Qualified, so the call runs this class's version; in a constructor no override would run
  // anyway, and subclasses add their columns in their own SetupColumns.
  ZulListView::SetupColumns();
  Bind(wxEVT_LIST_ITEM_SELECTED, &ZulListView::OnItemSelected, this);
  Bind(wxEVT_LIST_COL_CLICK, &ZulListView::OnColumnClick, this);
  Bind(wxEVT_LIST_ITEM_RIGHT_CLICK, &ZulListView::OnItemRightClick, this);
  Bind(wxEVT_LIST_COL_RIGHT_CLICK, &ZulListView::OnColumnRightClick, this);
  Bind(wxEVT_LIST_KEY_DOWN, &ZulListView::OnKeyDown, this);
  // The plain key-down event, not the character event.
  Bind(wxEVT_KEY_DOWN, &ZulListView::OnChar, this);
  Bind(wxEVT_LIST_ITEM_ACTIVATED, &ZulListView::OnItemActivatedEvent, this);
  Bind(wxEVT_NAVIGATION_KEY, &ZulListView::OnNavigationKey, this);
}

ZulListView::~ZulListView() = default;

void ZulListView::Fill() {}

void ZulListView::Sort() {
  // The list pointer travels as the sort data so that the static callback can reach the virtual
  // CompareSpecial.
  SortItems(&ZulListView::CompareItems, reinterpret_cast<wxIntPtr>(this));
  for (int column = 0; column < GetColumnCount(); ++column) {
    wxListItem header;
    header.SetMask(wxLIST_MASK_IMAGE);
    int image = -1;
    // Every header is rewritten, so the arrow leaves the previous sort column; e.g. sortColumn_ 1
    // descending gives column 1 descendingImage_ and every other column -1.
    if (column == sortColumn_) image = ascending_ ? ascendingImage_ : descendingImage_;
    header.SetImage(image);
    SetColumn(column, header);
  }
  // Sorting moves rows, so the remembered row is found again by its data and reselected.
  RestoreSelection();
}

void ZulListView::OnDelete(wxListEvent&) {}

void ZulListView::OnItemActivated(wxKeyEvent&) {}

void ZulListView::OnSpecialItemActivated(wxKeyEvent&) {}

void ZulListView::ShowContextMenu(const wxPoint&) {}

int ZulListView::CompareSpecial(long data1, long data2) {
  // The special row wins whatever its side; when both sides are special, -1 is returned because
  // data1 is checked first.
  if (data1 == kSpecialItemData) return -1;
  if (data2 == kSpecialItemData) return 1;
  return 0;
}

void ZulListView::SetupColumns() {
  SetFont(listFont_);
  SetTextColour(textColour_);
}

wxString ZulListView::GetSpecialItemText() { return wxString(); }

void ZulListView::InsertSpecialItem() {
  const wxString text = GetSpecialItemText();
  specialItemIndex_ = InsertItem(0, text, -1);
  SetItemData(specialItemIndex_, kSpecialItemData);
  Select(specialItemIndex_);
  EnsureVisible(specialItemIndex_);
  Focus(specialItemIndex_);
}

// A linear scan that stops at the first match, so with duplicate data the earliest row wins.
long ZulListView::FindRememberedItem() {
  if (rememberedData_ == kNothingRemembered) return -1;
  for (long row = 0; row < GetItemCount(); ++row) {
    if (static_cast<long>(GetItemData(row)) == rememberedData_) return row;
  }
  return -1;
}

void ZulListView::RestoreSelection() {
  const long row = FindRememberedItem();
  if (row == -1) return;
  Select(row);
  EnsureVisible(row);
  Focus(row);
}

int ZulListView::GetColumnImage(int column) const {
  wxListItem header;
  header.SetMask(wxLIST_MASK_IMAGE);
  if (!GetColumn(column, header)) return -1;
  return header.GetImage();
}

int wxCALLBACK ZulListView::CompareItems(wxIntPtr data1, wxIntPtr data2, wxIntPtr list) {
  // Undoes the cast in Sort; the pointer is valid only during SortItems.
  return reinterpret_cast<ZulListView*>(list)->CompareSpecial(static_cast<long>(data1),
                                                              static_cast<long>(data2));
}

void ZulListView::OnItemSelected(wxListEvent& event) {
  // The item data is stored rather than the index, because indices change on sort and refill.
  rememberedData_ = static_cast<long>(GetItemData(event.GetIndex()));
  event.Skip();
}

void ZulListView::OnColumnClick(wxListEvent& event) {
  const int column = event.GetColumn();
  if (column >= 0) {
    // Clicking the sort column again flips the direction; another column keeps the current
    // direction.
    if (column == sortColumn_) {
      ascending_ = !ascending_;
    } else {
      sortColumn_ = column;
    }
    Sort();
  }
  event.Skip();
}

void ZulListView::OnItemRightClick(wxListEvent& event) {
  const long row = event.GetIndex();
  // The clicked row is selected first, so the menu acts on it.
  Select(row);
  EnsureVisible(row);
  Focus(row);
  ShowContextMenu(event.GetPoint());
}

void ZulListView::OnColumnRightClick(wxListEvent&) { ShowContextMenu(wxDefaultPosition); }

void ZulListView::OnKeyDown(wxListEvent& event) {
  switch (event.GetKeyCode()) {
    case WXK_DELETE:
    case WXK_CANCEL:
      OnDelete(event);
      break;
    case WXK_LEFT:
      // Left only reverses the direction; the sort column stays.
      ascending_ = !ascending_;
      Sort();
      break;
    case WXK_RIGHT:
      // Without columns there is nothing to step through.
      if (GetColumnCount() > 0) {
        // Wraps around; with 3 columns, column 2 steps to 0.
        sortColumn_ = (sortColumn_ + 1) % GetColumnCount();
        Sort();
      }
      break;
    case WXK_F11:
      ShowContextMenu(ContextMenuPoint());
      break;
    default:
      break;
  }
  event.Skip();
}

void ZulListView::OnChar(wxKeyEvent& event) {
  switch (event.GetKeyCode()) {
    case WXK_RETURN:
      // Decided by the remembered data, not the focused index: a selected special row leaves -2
      // there.
      if (rememberedData_ == kSpecialItemData) {
        OnSpecialItemActivated(event);
      } else {
        OnItemActivated(event);
      }
      // Returned without Skip, so the list's own key handling never sees Return or F11.
      return;
    case WXK_F11:
      ShowContextMenu(ContextMenuPoint());
      return;
    default: {
      // The page's keys (page and view navigation, menus, power) work while the list has
      // the focus; only what the page leaves comes back to the list.
      wxWindow* parent = GetParent();
      // A copy re-addressed to the parent, so that the parent's handlers treat it as their own;
      // only an unprocessed key is skipped on to the list.
      wxKeyEvent copy(event);
      copy.SetEventObject(parent);
      if (parent == nullptr || !parent->GetEventHandler()->ProcessEvent(copy)) event.Skip();
    }
  }
}

void ZulListView::OnItemActivatedEvent(wxListEvent&) {}

void ZulListView::OnNavigationKey(wxNavigationKeyEvent&) {}

wxPoint ZulListView::ContextMenuPoint() {
  const long selected = GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED);
  wxRect cell;
  // With no selected row, or no rectangle for it, the menu gets wxDefaultPosition.
  if (selected < 0 || !GetSubItemRect(selected, 0, cell)) return wxDefaultPosition;
  wxRect top;
  const int topY = GetItemRect(GetTopItem(), top) ? top.y : 0;
  // E.g. a cell at y 60 under a top row at y 20 gives y 40, at the first column's right edge.
  return wxPoint(cell.x + cell.width - 1, cell.y - topY);
}

wxString FormatListDate(const wxDateTime& date) { return FormatListDate(date, wxDateTime::Now()); }

wxString FormatListDate(const wxDateTime& date, const wxDateTime& now) {
  // Midnight starting today and the next one; dates at or after tomorrow skip both relative forms.
  const wxDateTime today = wxDateTime(now).ResetTime();
  const wxDateTime tomorrow = today + wxDateSpan::Day();
  if (date.IsSameDate(today)) return TranslateFormat(kTodayAtText, "time", date.Format("%H:%M"));
  if (date < tomorrow) {
    // Strictly after yesterday 00:00; with now Wednesday 10:00, Tuesday 23:59 reads "Yesterday at
    // 23:59".
    if (date > today - wxDateSpan::Day()) {
      return TranslateFormat(kYesterdayAtText, "time", date.Format("%H:%M"));
    }
    // With today Wednesday, dates after last Thursday 00:00 show their weekday, indexed
    // Sunday-first by GetWeekDay.
    if (date > today - wxDateSpan::Days(kWeekdayDays)) {
      return Translate(kWeekdayTexts[date.GetWeekDay()]);
    }
  }
  return date.Format("%x");
}

wxImageList* ZulListView::AssignRowImages(const char* itemArt, const char* activeArt) {
  constexpr int kRowImageSizePx = 16;
  auto* images = new wxImageList(kRowImageSizePx, kRowImageSizePx);
  for (const char* id : {itemArt, activeArt, "zulART_MISC_ARROW_UP", "zulART_MISC_ARROW_DOWN"})
    AddImageIfValid(*images, wxArtProvider::GetBitmap(id, wxART_OTHER));
  // The control takes ownership and deletes the list.
  AssignImageList(images, wxIMAGE_LIST_SMALL);
  // These indices follow the order of the four art ids in the loop above.
  ascendingImage_ = 2;
  descendingImage_ = 3;
  return images;
}
