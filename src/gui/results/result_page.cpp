// The result grid page and its frame (see result_page.h). The grid is rebuilt whole from a
// private copy of the last results, so it takes no lock besides the results' own.
#include "gui/results/result_page.h"

#include <wx/artprov.h>
#include <wx/sizer.h>

#include "gui/framework/fonts.h"
#include "layout/data_types.h"
#include "layout/value_format.h"
#include "store/result.h"

namespace {

// This is a text number, not the title itself.
constexpr int kTitleText = 60;  // "Resistivity Results"
constexpr const char* kNoInformationText = "(No information yet)";
const wxColour kPanelBackground(239, 235, 231);
constexpr int kHeaderMinHeight = 18;
constexpr int kColumnLabelHeight = 22;
constexpr int kFrameWidth = 640;
constexpr int kFrameHeight = 427;
// The number of digits passed to `FormatDataValue` for every cell and header part.
constexpr int kDigits = 3;

// Result entries besides the receiver channels 1-12.
constexpr int kTxEntry = 0;
// Entries 13 and 14 hold the transmitter's monitors, which fill the Tx row.
constexpr int kTxVoltageMonitorEntry = 13;
constexpr int kTxCurrentMonitorEntry = 14;

struct ColumnSpec {
  const char* label;
  int width;
};
// Widths are in pixels. The labels are UTF-8 bytes, which is why `FromUTF8` is used when they are
// set.
const ColumnSpec kColumns[kResultGridColumns] = {
    {"Ch", 25},
    {"E1", 60},
    {"E2", 60},
    {"U & I", 90},
    {"SDev", 105},
    {"Resistance", 100},
    {"App. \xCF\x81", 100},
    {"Chargeabil.", 100},
};

wxBitmap Art(const char* id) { return wxArtProvider::GetBitmap(id, wxART_OTHER); }

// Number and unit, the unit's leading blanks dropped: the text of a value cell.
wxString ValueCell(const ValueRow& row) {
  // `FormatDataValue` fills in the unit. `Trim(false)` drops blanks from the left, so the unit
  // follows the number directly.
  wxString unit;
  const wxString number =
      FormatDataValue(row.DataValue, static_cast<unsigned>(row.DatatypeID), unit, kDigits);
  unit.Trim(false);
  return number + unit;
}

// The spread beside a value, counted by its stacked cycles.
wxString SpreadCell(const ValueRow& row) {
  return FormatValueSpread(row.DataValue, row.DataSDev, row.MCycles);
}

// " <number><unit>" of a header part.
wxString HeaderPart(double value, int datatypeId) {
  // Unlike a cell, the unit keeps its leading blanks, and every part starts with a blank after the
  // previous one.
  wxString unit;
  const wxString number = FormatDataValue(value, static_cast<unsigned>(datatypeId), unit, kDigits);
  return " " + number + unit;
}

}  // namespace

// A header row of at least 18 pixels sits on top, and the grid takes all the remaining height.
ResultFrame::ResultFrame(wxWindow* parent, wxWindowID id, const wxPoint& position,
                         const wxSize& size, long style, const wxString& name)
    : wxPanel(parent, id, position, size, style, name) {
  SetBackgroundColour(kPanelBackground);
  const wxFont font = GuiFont(kTextFontPx);
  auto* outer = new wxBoxSizer(wxVERTICAL);
  auto* headerRow = new wxBoxSizer(wxHORIZONTAL);
  headerRow->SetMinSize(wxSize(-1, kHeaderMinHeight));
  header_ = new wxStaticText(this, wxID_ANY, kNoInformationText);
  header_->SetFont(font);
  headerRow->Add(header_, 0, wxALIGN_CENTER_VERTICAL, 0);
  outer->Add(headerRow, 0, wxEXPAND);

  grid_ = new wxGrid(this, wxID_ANY);
  // The grid has a fixed size. `UpdateGrid` only clears and refills cells, and never adds rows.
  grid_->CreateGrid(kResultGridRows, kResultGridColumns, wxGrid::wxGridSelectCells);
  grid_->EnableEditing(false);
  grid_->EnableGridLines(true);
  grid_->EnableDragGridSize(false);
  grid_->SetMargins(0, 0);
  for (int c = 0; c < kResultGridColumns; ++c) {
    grid_->SetColSize(c, kColumns[c].width);
    grid_->SetColLabelValue(c, wxString::FromUTF8(kColumns[c].label));
  }
  grid_->EnableDragColMove(false);
  grid_->EnableDragColSize(true);
  grid_->SetColLabelSize(kColumnLabelHeight);
  grid_->SetColLabelAlignment(wxALIGN_CENTER, wxALIGN_CENTER);
  grid_->EnableDragRowSize(false);
  // Row labels are hidden, so the channel number is written into column 0 instead.
  grid_->SetRowLabelSize(0);
  // Zero pen widths hide the frame around the cursor cell of this read-only grid.
  grid_->SetCellHighlightPenWidth(0);
  grid_->SetCellHighlightROPenWidth(0);
  grid_->SetLabelBackgroundColour(kPanelBackground);
  grid_->SetLabelFont(font);
  grid_->SetDefaultCellFont(font);
  grid_->SetDefaultCellAlignment(wxALIGN_RIGHT, wxALIGN_CENTER);
  outer->Add(grid_, 1, wxEXPAND, 0);

  SetSizer(outer);
  Layout();
  Centre(wxBOTH);
  header_->SetBackgroundColour(kPanelBackground);
  grid_->ClearSelection();
  // Keys pressed in the grid are offered to the page first, so page keys also work while the grid
  // has focus.
  grid_->Bind(wxEVT_KEY_DOWN, &ResultFrame::OnGridKeyDown, this);
}

ResultFrame::~ResultFrame() { grid_->Unbind(wxEVT_KEY_DOWN, &ResultFrame::OnGridKeyDown, this); }

void ResultFrame::OnNewResult(int measureId) { UpdateGrid(measureId); }

// The page handles a copy of the event that names the page as its source. Only when the page does
// not handle it, or there is no parent, does the grid get the key through `Skip`.
void ResultFrame::OnGridKeyDown(wxKeyEvent& event) {
  wxWindow* page = GetParent();
  if (page == nullptr) {
    event.Skip();
    return;
  }
  wxKeyEvent copy(event);
  copy.SetEventObject(page);
  if (!page->GetEventHandler()->ProcessEvent(copy)) event.Skip();
}

// Each call rereads the last stored results whatever id it is given. `Freeze` and `Thaw` bracket
// every path, so the grid repaints once. A measure id of -1 means there are no results and leaves
// the grid empty.
void ResultFrame::UpdateGrid(int /*measureId*/) {
  MeasureResults results(-1);
  MeasureResults::GetLast(results);

  Freeze();
  grid_->ClearGrid();
  if (results.GetMeasureId() == -1) {
    Thaw();
    return;
  }

  ValueRow row;
  wxString header = wxString::Format("M%d Tx:", results.GetMeasureId());
  // Both values start at 0, so power is appended only when current and voltage were both found and
  // their product is positive. For example, 0.5 A and 200 V add a power part of 100.
  double current = 0.0;
  double voltage = 0.0;
  if (results.GetValue(kTxEntry, kDatatypeCurrent, row, 0)) {
    header += HeaderPart(row.DataValue, row.DatatypeID);
    current = row.DataValue;
  }
  if (results.GetValue(kTxEntry, kDatatypeSp, row, 0)) {
    header += HeaderPart(row.DataValue, row.DatatypeID);
    voltage = row.DataValue;
  }
  const double power = current * voltage;
  if (power > 0) header += HeaderPart(power, kDatatypePower);
  if (results.GetValue(kTxEntry, kDatatypeResistance, row, 0))
    header += HeaderPart(row.DataValue, row.DatatypeID);
  if (results.GetValue(kTxEntry, kDatatypeTemperature, row, 0))
    header += HeaderPart(row.DataValue, row.DatatypeID);
  header_->SetLabel(header);

  // The Tx row takes columns 3 and 4 from the current monitor and columns 5 and 6 from the voltage
  // monitor.
  grid_->SetCellValue(kResultTxRow, 0, "Tx");
  grid_->SetCellValue(kResultTxRow, 1, results.GetFirstElectrodeName(kTxEntry));
  grid_->SetCellValue(kResultTxRow, 2, results.GetSecondElectrodeName(kTxEntry));
  if (results.GetValue(kTxCurrentMonitorEntry, kDatatypeCurrent, row, 0)) {
    grid_->SetCellValue(kResultTxRow, 3, ValueCell(row));
    grid_->SetCellValue(kResultTxRow, 4, SpreadCell(row));
  }
  if (results.GetValue(kTxVoltageMonitorEntry, kDatatypeResistanceVoltage, row, 0)) {
    grid_->SetCellValue(kResultTxRow, 5, ValueCell(row));
    grid_->SetCellValue(kResultTxRow, 6, SpreadCell(row));
  }

  // Channel n goes to row n - 1, so channels 1 to `kResultTxRow` fill the rows above the Tx row. A
  // channel without electrodes leaves its row empty.
  for (int channel = 1; channel < kResultTxRow + 1; ++channel) {
    if (!results.HasElectrodes(channel)) continue;
    const int r = channel - 1;
    grid_->SetCellValue(r, 0, wxString::Format("%d", channel));
    grid_->SetCellValue(r, 1, results.GetFirstElectrodeName(channel));
    grid_->SetCellValue(r, 2, results.GetSecondElectrodeName(channel));
    // Short-circuiting means `row` holds the voltage when it is found and the SP value only
    // otherwise.
    if (results.GetValue(channel, kDatatypeResistanceVoltage, row, 0) ||
        results.GetValue(channel, kDatatypeSp, row, 0)) {
      grid_->SetCellValue(r, 3, ValueCell(row));
      grid_->SetCellValue(r, 4, SpreadCell(row));
    }
    if (results.GetValue(channel, kDatatypeResistance, row, 0))
      grid_->SetCellValue(r, 5, ValueCell(row));
    if (results.GetValue(channel, kDatatypeApparentResistivity, row, 0))
      grid_->SetCellValue(r, 6, ValueCell(row));
    // Chargeability comes first and IP is the fallback, both read with 1 as the last argument
    // instead of 0.
    if (results.GetValue(channel, kDatatypeChargeability, row, 1) ||
        results.GetValue(channel, kDatatypeIp, row, 1))
      grid_->SetCellValue(r, 7, ValueCell(row));
  }
  Thaw();
}

ResultPage::ResultPage(wxWindow* parent)
    : ZulPage(parent, kResultPageId, kTitleText, Art("zulART_MAIN_MENU_RES_RESIST"),
              Art("zulART_TAB_ICONS_RES_RESIST"), true) {
  // Unlike the pseudo-section page, the frame is made at construction, and `CreateContent` just
  // returns it.
  frame_ = new ResultFrame(this, wxID_ANY, wxDefaultPosition, wxSize(kFrameWidth, kFrameHeight),
                           wxNO_BORDER, wxEmptyString);
  BuildPage(false);
}

wxWindow* ResultPage::CreateContent() { return frame_; }

void ResultPage::OnActivate() {
  active_ = true;
  frame_->UpdateGrid(-1);
}

void ResultPage::OnDeactivate() { active_ = false; }

// `frame_` is checked because this can be called when no frame was set.
void ResultPage::OnResultStored(int measureId) {
  if (frame_ != nullptr) frame_->OnNewResult(measureId);
}
