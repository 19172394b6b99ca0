// SQL-backed list (see dblist.h).
#include "gui/framework/dblist.h"

#include <wx/artprov.h>
#include <wx/imaglist.h>

#include "core/database.h"
#include "layout/value_format.h"

namespace {
// Printed with the lines of caught errors.
constexpr const char* kSourceName = "dblist";
// Side in pixels of the square sort-arrow images; both arrows share one 16 by 16 image list.
constexpr int kArrowPixels = 16;
// Significant digits of formatted values.
constexpr int kValueDigits = 5;

// Undoes a Freeze on every way out.
class FreezeScope {
 public:
  // Freezing here and thawing in the destructor makes each early return and each caught exception
  // in FillFromQuery still thaw the list.
  explicit FreezeScope(wxWindow* window) : window_(window) { window_->Freeze(); }
  ~FreezeScope() { window_->Thaw(); }
  // Copies are deleted so that one Freeze is never thawed twice.
  FreezeScope(const FreezeScope&) = delete;
  FreezeScope& operator=(const FreezeScope&) = delete;

 private:
  wxWindow* window_;
};

// A bitmap the art provider cannot supply gives -1, the list's value for no image, instead of an
// invalid entry in the image list.
int AddArrow(wxImageList* images, const char* artId) {
  const wxBitmap bitmap = wxArtProvider::GetBitmap(artId, wxART_OTHER);
  return bitmap.IsOk() ? images->Add(bitmap) : -1;
}
}  // namespace

DBList::DBList(wxWindow* parent, int id) : ZulListView(parent, id) {
  // AssignImageList hands the image list to the control, which deletes it with itself.
  auto* images = new wxImageList(kArrowPixels, kArrowPixels, true, 0);
  ascendingImage_ = AddArrow(images, "zulART_MISC_ARROW_UP");
  descendingImage_ = AddArrow(images, "zulART_MISC_ARROW_DOWN");
  AssignImageList(images, wxIMAGE_LIST_SMALL);
}

DBList::~DBList() { resultSet_.Finalize(); }

void DBList::SetupColumns() {
  // Rows go before columns; without a valid result set the list is left with no columns before the
  // base's setup runs.
  DeleteAllItems();
  DeleteAllColumns();
  if (resultSet_.IsOk()) {
    for (int column = 0; column < resultSet_.GetColumnCount(); ++column) {
      InsertColumn(column, resultSet_.GetColumnName(column), wxLIST_FORMAT_LEFT, wxLIST_AUTOSIZE);
    }
  }
  ZulListView::SetupColumns();
}

void DBList::FillFromQuery(wxSQLite3Database& database, const wxString& sql, int valueColumn,
                           int datatypeColumn) {
  FreezeScope frozen(this);
  if (!database.IsOpen()) return;
  try {
    // The text is stored before the query runs, so after a throwing query GetSql already names it
    // while the rows of the previous fill stay.
    sql_ = sql;
    resultSet_ = database.ExecuteQuery(sql);
    SetupColumns();
    // An empty result leaves the new columns with no row and nothing selected.
    if (resultSet_.Eof()) return;
    const int columns = resultSet_.GetColumnCount();
    const bool valueShown = valueColumn >= 0 && datatypeColumn >= 0;
    for (long row = 0; resultSet_.NextRow(); ++row) {
      if (columns <= 0) continue;
      wxString first = resultSet_.GetAsString(0);
      const long index = InsertItem(row, ToSingleLineText(first), -1);
      SetItemFont(index, listFont_);
      wxString valueText;
      wxString unitText;
      if (valueShown) {
        // FormatDataValue also writes the unit into unitText, which becomes the datatype column's
        // cell.
        valueText = FormatDataValue(resultSet_.GetDouble(valueColumn),
                                    static_cast<unsigned>(resultSet_.GetInt(datatypeColumn)),
                                    unitText, kValueDigits);
      }
      for (int column = 1; column < columns; ++column) {
        wxString cell;
        if (column == valueColumn) {
          cell = valueText;
        } else if (column == datatypeColumn) {
          cell = unitText.Strip(wxString::both);
        } else if (resultSet_.GetColumnType(column) == WXSQLITE_FLOAT) {
          // For example 2.5 becomes "  2.500", padded to six characters.
          cell = wxString::Format("%6.3f", resultSet_.GetDouble(column));
        } else {
          wxString text = resultSet_.GetAsString(column);
          cell = ToSingleLineText(text);
        }
        SetItem(index, column, cell);
      }
      // Only the first inserted row is selected, focused and scrolled into view.
      if (index == 0) {
        Select(0);
        EnsureVisible(0);
        Focus(0);
      }
    }
  } catch (const wxSQLite3Exception& e) {
    PrintDbException(e, kSourceName, __LINE__);
  } catch (...) {
    PrintCaughtException(kSourceName, __LINE__);
  }
}

wxString ToSingleLineText(wxString& text) {
  text.Replace("\t", " ");
  text.Replace("\r", " ");
  text.Replace("\n", " ");
  wxString single;
  single.reserve(text.length());
  for (wxString::const_iterator it = text.begin(); it != text.end(); ++it) {
    // A blank is dropped when the text built so far ends in one, so "a\t\nb" becomes "a b"; a
    // single leading or trailing blank stays.
    if (*it == ' ' && !single.empty() && single.Last() == ' ') continue;
    single += *it;
  }
  return single;
}
