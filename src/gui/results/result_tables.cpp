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
#include "core/locks.h"
#include "engine/instrument.h"
#include "engine/phase_objects.h"
#include "engine/transmitter_250w.h"
#include "frontend/channel.h"
#include "frontend/receiver.h"
#include "frontend/transmitter.h"
#include "layout/data_types.h"
#include "layout/value_format.h"
#include "store/project.h"

namespace {

constexpr const char* kSourceName = "result_tables";
// The lines the result tables name with their read errors.
constexpr int kDbErrorLine = 457;
constexpr int kOtherErrorLine = 461;
constexpr int kResTitleText = 60;
constexpr int kNoDpTitleText = 149;
// Receiver channels: 12 measuring channels and the transmitter's voltage and current monitors.
constexpr unsigned kReceiverChannels = 14;
// Significant digits of the value texts.
constexpr int kValueDigits = 5;
// Values below this size count as zero: a relative spread of them means nothing.
constexpr double kZeroValue = 1.0 / (1 << 22);
// Columns of the query.
constexpr int kFocusXColumn = 0;
constexpr int kFocusZColumn = 1;
constexpr int kTypeNameColumn = 2;
constexpr int kValueColumn = 3;
constexpr int kDatatypeColumn = 4;
constexpr int kSdevColumn = 5;
constexpr int kCyclesColumn = 6;

struct Column {
  const char* heading;
  int width;
};
const Column kColumns[] = {{"FocX", 80},   {"FocZ", 80}, {"Measure", 60},
                           {"Value", 105}, {"Unit", 50}, {"StdDev", 125}};

const Column kNoDpColumns[] = {{"M", 50},      {"Chan", 50}, {"Seq", 50},   {"Measure", 160},
                               {"Value", 100}, {"Unit", 60}, {"S.Dev", 170}};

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

wxString ResultSpreadText(double value, double sdev, int cycles) {
  if (cycles == 0) return wxEmptyString;
  const double size = std::fabs(value);
  if (size < kZeroValue) return wxString::Format("sdev=%.1g N=%d", sdev, cycles);
  if (std::isnan(sdev)) return wxString::Format("NaN N=%d", cycles);
  if (sdev < size) {
    const double percent = 100.0 * sdev / size;
    if (cycles == 1) return wxString::Format("(%.3f%%) N=%d", percent, 1);
    return wxString::Format("%.3f%% N=%d", percent, cycles);
  }
  return wxString::Format(">100%% N=%d", cycles);
}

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

void RESList::SetupColumns() {
  DeleteAllItems();
  DeleteAllColumns();
  for (int column = 0; column < static_cast<int>(std::size(kColumns)); ++column) {
    InsertColumn(column, kColumns[column].heading, wxLIST_FORMAT_LEFT, kColumns[column].width);
  }
  ZulListView::SetupColumns();
}

void RESList::BuildQuery(Project* project, Task* task) {
  if (project == nullptr) return;
  const int taskId = project->GetActiveTaskId();
  Fill(project->GetDatabase(), ResultTableQuery(taskId, ReadLimit()), kValueColumn, kDatatypeColumn,
       task);
}

void RESList::Fill(wxSQLite3Database& database, const wxString& query, int valueColumn,
                   int datatypeColumn, Task* /*task*/) {
  Freeze();
  if (!database.IsOpen()) {
    Thaw();
    return;
  }
  try {
    sql_ = query;
    resultSet_ = database.ExecuteQuery(query);
    SetupColumns();
    if (resultSet_.Eof()) {
      Thaw();
      return;
    }
    const int columns = resultSet_.GetColumnCount();
    for (long row = 0; resultSet_.NextRow(); ++row) {
      if (columns <= 0) continue;
      wxString first = resultSet_.GetAsString(0);
      const long index = InsertItem(row, ToSingleLineText(first), -1);
      SetItemFont(index, listFont_);
      const double value = resultSet_.GetDouble(valueColumn);
      wxString unit;
      const wxString valueText = FormatDataValue(
          value, static_cast<unsigned>(resultSet_.GetInt(datatypeColumn)), unit, kValueDigits);
      SetItem(index, 0, wxString::Format("%.1f", resultSet_.GetDouble(kFocusXColumn)));
      SetItem(index, 1, wxString::Format("%.1f", resultSet_.GetDouble(kFocusZColumn)));
      SetItem(index, 2, resultSet_.GetAsString(kTypeNameColumn));
      SetItem(index, 3, valueText);
      SetItem(index, 4, unit.Strip(wxString::both));
      SetItem(index, 5,
              ResultSpreadText(value, resultSet_.GetDouble(kSdevColumn),
                               resultSet_.GetInt(kCyclesColumn)));
      if (row == 0) {
        Focus(0);
        EnsureVisible(0);
        Select(0);
      }
    }
  } catch (const wxSQLite3Exception& e) {
    PrintDbException(e, kSourceName, kDbErrorLine);
  } catch (...) {
    PrintCaughtException(kSourceName, kOtherErrorLine);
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

void RESTablePage::OnTaskChanged() { Reload(); }

void RESTablePage::OnActivate() {
  active_ = true;
  Reload();
}

void RESTablePage::Reload() {
  InstrumentLocker lock(kSourceName, __LINE__);
  Instrument* instrument = GetInstrument();
  if (instrument == nullptr) return;
  list_->BuildQuery(instrument->GetProject(), instrument->GetTask());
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
  // Copied under the PO lock, shown without it.
  std::map<int, std::list<ChannelValue>> values;
  {
    POLocker lock(nullptr, 0);
    if (PhaseObjects* objects = GetPhaseObjects()) {
      if (Transmitter* transmitter = objects->GetTransmitter()) transmitter->GetValues(values[0]);
      if (S2Receiver* receiver = objects->GetReceiver()) {
        for (unsigned c = 1; c <= kReceiverChannels; ++c) {
          Channel* channel = receiver->GetChannel(c - 1);
          if (channel != nullptr && channel->IsEnabled()) channel->GetValues(values[c]);
        }
      }
    }
  }

  Freeze();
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
      SetItem(index, 5, unit.Strip(wxString::leading));
      // A channel's held value carries no deviation and no cycle count: no spread to show.
      SetItem(index, 6, ResultSpreadText(value.value, 0.0, 0));
    }
  }
  if (selected >= 0 && GetItemCount() > 0) {
    const long again = std::min<long>(selected, GetItemCount() - 1);
    Select(again);
    Focus(again);
    EnsureVisible(again);
  }
  SetFocus();
  Thaw();
}

NoDatapointsTablePage::NoDatapointsTablePage(wxWindow* parent)
    : ZulPage(parent, kNoDatapointsTablePageId, kNoDpTitleText,
              wxArtProvider::GetBitmap("zulART_MAIN_MENU_RES_BASIC", wxART_OTHER),
              wxArtProvider::GetBitmap("zulART_TAB_ICONS_RES_BASIC", wxART_OTHER), true) {
  list_ = new NoDPList(this, wxID_ANY);
  list_->SetupColumns();
  BuildPage(false);
}

wxWindow* NoDatapointsTablePage::CreateContent() { return list_; }

void NoDatapointsTablePage::OnActivate() {
  active_ = true;
  list_->Fill(-1);
}

void NoDatapointsTablePage::OnResultStored(int measureId) { list_->Fill(measureId); }
