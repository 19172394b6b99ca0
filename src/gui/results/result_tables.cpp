// The database result table (see result_tables.h).
#include "gui/results/result_tables.h"

#include <wx/artprov.h>
#include <wx/config.h>

#include <algorithm>
#include <cmath>
#include <list>
#include <map>

#include "core/config.h"
#include "core/database.h"
#include "frontend/channel.h"
#include "layout/data_types.h"
#include "layout/value_format.h"

namespace {

// The name the two read-error printers in ReadResultRows pass along with their line numbers.
constexpr const char* kSourceName = "result_tables";
// The lines the result tables name with their read errors.
constexpr int kDbErrorLine = 457;
constexpr int kOtherErrorLine = 461;
// The title text ids the two pages pass to ZulPage.
constexpr int kResTitleText = 60;
constexpr int kNoDpTitleText = 149;
// Significant digits of the value texts.
constexpr int kValueDigits = 5;
// Values below this size count as zero: a relative spread of them means nothing.
constexpr double kZeroValue = 1.0 / (1 << 22);
// Columns of the query.
constexpr int kFocusXColumn = 0;
constexpr int kFocusZColumn = 1;
constexpr int kTypeNameColumn = 2;
// StdDev and MCycles sit at 5 and 6 in the SELECT of ResultTableQuery. The value (3) and
// Datatype.ID (4) come in as arguments instead.
constexpr int kSdevColumn = 5;
constexpr int kCyclesColumn = 6;

// A list heading with its width in pixels; the array order gives the column index, from 0 upward.
struct Column {
  const char* heading;
  int width;
};
const Column kColumns[] = {{"FocX", 80},   {"FocZ", 80}, {"Measure", 60},
                           {"Value", 105}, {"Unit", 50}, {"StdDev", 125}};

// NoDPList's seven columns: the number passed to Fill, the channel key, the value index, the type
// name, value, unit and spread.
const Column kNoDpColumns[] = {{"M", 50},      {"Chan", 50}, {"Seq", 50},   {"Measure", 160},
                               {"Value", 100}, {"Unit", 60}, {"S.Dev", 170}};

// Reads the row limit of the result query under ConfigMutex. A missing key is written back with
// the default, so it appears in the configuration from then on.
int ReadLimit() {
  wxMutexLocker lock(ConfigMutex);
  long limit = kDefaultResTableLimit;
  if (!wxConfigBase::Get()->Read(kResTableLimitKey, &limit)) {
    limit = kDefaultResTableLimit;
    wxConfigBase::Get()->Write(kResTableLimitKey, limit);
  }
  return static_cast<int>(limit);
}

}  // namespace

// The checks run in order: no cycles, a value of about zero, a NaN deviation, then the relative
// spread. E.g. value -2.0, sdev 0.05, cycles 4 gives size 2.0 and "2.500% N=4". With cycles 1 it
// gives "(2.500%) N=1", and with sdev 3.0 it gives ">100% N=4".
wxString ResultSpreadText(double value, double sdev, int cycles) {
  if (cycles == 0) return wxEmptyString;
  const double size = std::fabs(value);
  // Dividing by a size below 2^-22 would blow the percentage up, so the raw deviation is shown
  // with one significant digit.
  if (size < kZeroValue) return wxString::Format("sdev=%.1g N=%d", sdev, cycles);
  // A NaN deviation fails every comparison, so without this check it would fall through to
  // ">100%".
  if (std::isnan(sdev)) return wxString::Format("NaN N=%d", cycles);
  if (sdev < size) {
    const double percent = 100.0 * sdev / size;
    if (cycles == 1) return wxString::Format("(%.3f%%) N=%d", percent, 1);
    return wxString::Format("%.3f%% N=%d", percent, cycles);
  }
  return wxString::Format(">100%% N=%d", cycles);
}

// Only the integer task id and limit are formatted in, with %d. The SELECT order fixes the column
// constants: FocusX 0, FocusZ 1, Type 2, Value 3, Datatype.ID 4, StdDev 5, MCycles 6. Only
// channels 1 to 12 and four data type ids pass the filter.
wxString ResultTableQuery(int taskId, int limit) {
  return wxString::Format(
      " SELECT     FocusX,    FocusZ,    Datatype.Name AS Type,    DataValue AS 'Value',    "
      "Datatype.ID,    DataSDev AS StdDev,     MCycles  FROM DPV, Datatype, DP_ABMN  WHERE    "
      "((DPV.DatatypeID = 1) OR   (DPV.DatatypeID = 2) OR   (DPV.DatatypeID = 3) OR   "
      "(DPV.DatatypeID = 5)) AND   (DPV.DatatypeID = Datatype.ID) AND    (DPV.Channel>0 AND "
      "DPV.Channel <13) AND   (DPV.DPID = DP_ABMN.ID ) AND    (DP_ABMN.TaskID = %d) ORDER BY "
      "DPV.ID DESC LIMIT %d;",
      taskId, limit);
}

RESList::RESList(wxWindow* parent, int id, int mode) : DBList(parent, id), mode_(mode) {}

// Clears the rows and columns before inserting the headings, so calling it again never duplicates
// columns. ShowRows relies on this to rebuild the whole list.
void RESList::SetupColumns() {
  DeleteAllItems();
  DeleteAllColumns();
  for (int column = 0; column < static_cast<int>(std::size(kColumns)); ++column) {
    InsertColumn(column, kColumns[column].heading, wxLIST_FORMAT_LEFT, kColumns[column].width);
  }
  ZulListView::SetupColumns();
}

// Rows are appended to whatever the vector already holds.
bool ReadResultRows(wxSQLite3Database& database, const wxString& query, int valueColumn,
                    int datatypeColumn, std::vector<ResultValueRow>& rows) {
  if (!database.IsOpen()) return false;
  // Set only once ExecuteQuery returns. An exception from the query itself yields false, while one
  // thrown while stepping through rows yields true with the rows read so far.
  bool queried = false;
  try {
    wxSQLite3ResultSet results = database.ExecuteQuery(query);
    queried = true;
    // A result with no columns counts as a success with no rows.
    if (results.GetColumnCount() <= 0) return true;
    while (results.NextRow()) {
      ResultValueRow row;
      row.focusX = results.GetDouble(kFocusXColumn);
      row.focusZ = results.GetDouble(kFocusZColumn);
      row.typeName = results.GetAsString(kTypeNameColumn);
      row.value = results.GetDouble(valueColumn);
      row.datatype = results.GetInt(datatypeColumn);
      row.sdev = results.GetDouble(kSdevColumn);
      row.cycles = results.GetInt(kCyclesColumn);
      rows.push_back(row);
    }
  } catch (const wxSQLite3Exception& e) {
    PrintDbException(e, kSourceName, kDbErrorLine);
  } catch (...) {
    PrintCaughtException(kSourceName, kOtherErrorLine);
  }
  return queried;
}

void RESList::Fill(wxSQLite3Database& database, const wxString& query, int valueColumn,
                   int datatypeColumn, Task* /*task*/) {
  // The query text is kept only when the database is open.
  if (database.IsOpen()) sql_ = query;
  std::vector<ResultValueRow> rows;
  // On failure ShowRows is skipped, so the list keeps its old rows.
  if (ReadResultRows(database, query, valueColumn, datatypeColumn, rows)) ShowRows(rows);
}

void RESList::ShowRows(const std::vector<ResultValueRow>& rows) {
  // Freeze and Thaw bracket the rebuild, so the list is not repainted after each inserted row.
  Freeze();
  SetupColumns();
  for (const ResultValueRow& row : rows) {
    // Inserting at the current item count appends, so the list keeps the order of the rows, newest
    // first from the query. The -1 means no image.
    const long index = InsertItem(GetItemCount(), wxString::Format("%.1f", row.focusX), -1);
    SetItemFont(index, listFont_);
    wxString unit;
    const wxString valueText =
        FormatDataValue(row.value, static_cast<unsigned>(row.datatype), unit, kValueDigits);
    SetItem(index, 1, wxString::Format("%.1f", row.focusZ));
    SetItem(index, 2, row.typeName);
    SetItem(index, 3, valueText);
    SetItem(index, 4, unit.Strip(wxString::both));
    SetItem(index, 5, ResultSpreadText(row.value, row.sdev, row.cycles));
    // Only the first row is focused, scrolled to and selected.
    if (index == 0) {
      Focus(0);
      EnsureVisible(0);
      Select(0);
    }
  }
  Thaw();
}

RESTablePage::RESTablePage(wxWindow* parent)
    : ZulPage(parent, kResTablePageId, kResTitleText,
              wxArtProvider::GetBitmap("zulART_MAIN_MENU_RES_RESIST", wxART_OTHER),
              wxArtProvider::GetBitmap("zulART_TAB_ICONS_RES_RESIST", wxART_OTHER), true) {
  list_ = new RESList(this, wxID_ANY, 0);
  BuildPage(false);
}

wxWindow* RESTablePage::CreateContent() { return list_; }

// A task change reloads whether or not the page is active.
void RESTablePage::OnTaskChanged() { Reload(); }

void RESTablePage::OnActivate() {
  active_ = true;
  Reload();
}

void RESTablePage::Reload() {
  std::vector<ResultValueRow> rows;
  // ReadLimit runs on every reload, so a changed limit in the configuration applies from the next
  // reload. If the session's read fails, the rows stay as they were.
  if (GetSession().ReadActiveTaskNewestValues(ReadLimit(), rows)) list_->ShowRows(rows);
}

NoDPList::NoDPList(wxWindow* parent, int id) : ZulListView(parent, id) {}

void NoDPList::SetupColumns() {
  DeleteAllItems();
  DeleteAllColumns();
  for (int column = 0; column < static_cast<int>(std::size(kNoDpColumns)); ++column) {
    InsertColumn(column, kNoDpColumns[column].heading, wxLIST_FORMAT_LEFT,
                 kNoDpColumns[column].width);
  }
  ZulListView::SetupColumns();
}

void NoDPList::Fill(int number) {
  // std::map orders the held values by their int key, so the rows come out by ascending channel,
  // with each channel's values in list order.
  std::map<int, std::list<ChannelValue>> values;
  GetSession().ReadHeldChannelValues(values);

  Freeze();
  // The selected index is taken before the rows are cleared. The columns stay, since they were set
  // once by the page's constructor.
  const long selected = GetFirstSelected();
  DeleteAllItems();
  long row = 0;
  for (const auto& [key, list] : values) {
    for (const ChannelValue& value : list) {
      const long index = InsertItem(row++, wxString::Format("%d", number));
      SetItemFont(index, listFont_);
      SetItem(index, 1, wxString::Format("%d", key));
      SetItem(index, 2, wxString::Format("%u", static_cast<unsigned>(value.index)));
      SetItem(index, 3, DataTypeName(static_cast<unsigned>(value.dataType)));
      wxString unit;
      SetItem(
          index, 4,
          FormatDataValue(value.value, static_cast<unsigned>(value.dataType), unit, kValueDigits));
      // Only leading blanks are stripped here, whereas RESList strips both sides.
      SetItem(index, 5, unit.Strip(wxString::leading));
      // A channel's held value carries no deviation and no cycle count: no spread to show.
      SetItem(index, 6, ResultSpreadText(value.value, 0.0, 0));
    }
  }
  // The old selection index is clamped to the new last row: row 7 selected with 5 rows now gives
  // row 4. Nothing is selected when nothing was, or when the list is empty.
  if (selected >= 0 && GetItemCount() > 0) {
    const long again = std::min<long>(selected, GetItemCount() - 1);
    Select(again);
    Focus(again);
    EnsureVisible(again);
  }
  // Keyboard focus moves to the list on every fill.
  SetFocus();
  Thaw();
}

NoDatapointsTablePage::NoDatapointsTablePage(wxWindow* parent)
    : ZulPage(parent, kNoDatapointsTablePageId, kNoDpTitleText,
              wxArtProvider::GetBitmap("zulART_MAIN_MENU_RES_BASIC", wxART_OTHER),
              wxArtProvider::GetBitmap("zulART_TAB_ICONS_RES_BASIC", wxART_OTHER), true) {
  list_ = new NoDPList(this, wxID_ANY);
  // Fill only deletes items, so the columns are inserted once, here.
  list_->SetupColumns();
  BuildPage(false);
}

wxWindow* NoDatapointsTablePage::CreateContent() { return list_; }

void NoDatapointsTablePage::OnActivate() {
  active_ = true;
  // -1 in the first column marks a fill on activation, as opposed to a fill after a stored result,
  // which shows the measure id.
  list_->Fill(-1);
}

// Refreshes on each stored result, whether or not the page is active.
void NoDatapointsTablePage::OnResultStored(int measureId) { list_->Fill(measureId); }
