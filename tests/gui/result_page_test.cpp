// The result grid on the simulated instrument: results handed to the store as the last
// result reach the grid through the result-stored event, the way the analyzer announces
// them: channel rows by connection, the fall-backs of the voltage and chargeability
// columns, the transmitter's row and header, and the refresh only while shown; and the grid
// after a run measured on the simulated ground.
#include "gui/results/result_page.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/message.h"
#include "core/ui_message_server.h"
#include "gui/framework/main_frame.h"
#include "gui/framework/page_mgr.h"
#include "gui/gui_test_support.h"
#include "gui/page_test_support.h"
#include "layout/data_types.h"
#include "layout/protocol_items.h"
#include "layout/value_format.h"
#include "store/result.h"

namespace {

std::string Text(const wxString& text) { return text.utf8_string(); }

// Value rows of the fixture: data type, sequence number, value, spread, stacked cycles.
struct Value {
  int datatype;
  int seqNum;
  double value;
  double sdev;
  int cycles;
};

struct Entry {
  int channel;
  bool connected;
  std::string first;
  std::string second;
  std::vector<Value> values;
};

// The channels' pair: any pair marks a channel connected, its electrodes are named by the
// entry itself.
const ElectrodePair kPair;

MeasureResults Fixture(int measureId, const std::vector<Entry>& entries) {
  MeasureResults results(measureId);
  for (const Entry& entry : entries) {
    results.EnsureChannel(entry.channel, 100 + entry.channel);
    ChannelResult& channel = results.Channels[static_cast<size_t>(entry.channel)];
    if (entry.connected) channel.Assignment.pair = &kPair;
    channel.FirstElectrode = wxString::FromUTF8(entry.first);
    channel.SecondElectrode = wxString::FromUTF8(entry.second);
    for (const Value& v : entry.values) {
      ValueRow row;
      row.MeasureID = measureId;
      row.Channel = entry.channel;
      row.DatatypeID = v.datatype;
      row.SeqNum = v.seqNum;
      row.DataValue = v.value;
      row.DataSDev = v.sdev;
      row.MCycles = v.cycles;
      results.AddValue(entry.channel, row);
    }
  }
  return results;
}

// What a value cell must read: the value's number and unit in its data type's format.
std::string Cell(double value, int datatype) {
  wxString unit;
  const wxString number = FormatDataValue(value, static_cast<unsigned>(datatype), unit, 3);
  return Text(number + unit.Strip(wxString::leading));
}
std::string Spread(double value, double sdev, int cycles) {
  return Text(FormatValueSpread(value, sdev, cycles));
}
std::string HeaderPart(double value, int datatype) {
  wxString unit;
  const wxString number = FormatDataValue(value, static_cast<unsigned>(datatype), unit, 3);
  return Text(" " + number + unit);
}

// The whole grid against the expected cells; every cell not listed must be empty.
struct ExpectedCell {
  int row;
  int column;
  std::string text;
};
void ExpectGrid(wxGrid* grid, const std::vector<ExpectedCell>& cells) {
  ASSERT_EQ(kResultGridRows, grid->GetNumberRows());
  ASSERT_EQ(kResultGridColumns, grid->GetNumberCols());
  for (int r = 0; r < kResultGridRows; ++r) {
    for (int c = 0; c < kResultGridColumns; ++c) {
      std::string expected;
      for (const ExpectedCell& cell : cells) {
        if (cell.row == r && cell.column == c) expected = cell.text;
      }
      EXPECT_EQ(expected, Text(grid->GetCellValue(r, c))) << "row " << r << " column " << c;
    }
  }
}

class ResultPageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The last result is global to the process: every test starts without one.
    MeasureResults(-1).SetLast();
    program_.emplace(root_);
  }
  void TearDown() override { MeasureResults(-1).SetLast(); }

  // Stores the result as the analyzer does and announces it with another measure id.
  void Announce(const MeasureResults& results, int announcedId) {
    results.SetLast();
    PostToUI(new Message(MSG_RESULT_STORED, announcedId));
  }

  InstrumentRoot root_;
  std::optional<SimProgram> program_;
};

TEST_F(ResultPageTest, GridShowsTheLastStoredResult) {
  program_->ShowPage(kResultPageId);
  auto* page = program_->PageById<ResultPage>(kResultPageId);
  ASSERT_NE(nullptr, page);
  wxGrid* grid = page->GetFrame()->GetGrid();
  wxStaticText* header = page->GetFrame()->GetHeader();

  const std::vector<std::string> labels = {"Ch",   "E1",         "E2",     "U & I",
                                           "SDev", "Resistance", "App. ρ", "Chargeabil."};
  for (int c = 0; c < kResultGridColumns; ++c)
    EXPECT_EQ(labels[static_cast<size_t>(c)], Text(grid->GetColLabelValue(c)));
  EXPECT_EQ(0, grid->GetRowLabelSize());
  {
    SCOPED_TRACE("before any result");
    EXPECT_EQ("(No information yet)", Text(header->GetLabel()));
    ExpectGrid(grid, {});
    SaveTestScreenshot(program_->Frame(), "_no_result");
  }

  // Channels 1-4 connected, each showing one rule; channel 5 holds values but was not
  // connected in this measure.
  const MeasureResults first =
      Fixture(7, {{0,
                   true,
                   "A1",
                   "B8",
                   {{kDatatypeCurrent, 0, 0.1, 0, 1},
                    {kDatatypeSp, 0, 200, 0, 1},
                    {kDatatypeResistance, 0, 2000, 0, 1},
                    {kDatatypeTemperature, 0, 31.5, 0, 1}}},
                  {1,
                   true,
                   "M2",
                   "N3",
                   {{kDatatypeResistanceVoltage, 0, 0.25, 0.001, 4},
                    {kDatatypeSp, 0, 0.012, 0.0001, 4},
                    {kDatatypeResistance, 0, 2.5, 0.01, 4},
                    {kDatatypeApparentResistivity, 0, 100.5, 0.4, 4},
                    {kDatatypeChargeability, 1, 0.012, 0, 4},
                    {kDatatypeIp, 1, 0.5, 0, 4}}},
                  {2, true, "M3", "N4", {{kDatatypeSp, 0, -0.035, 0.002, 2}}},
                  {3,
                   true,
                   "M4",
                   "N5",
                   {{kDatatypeResistanceVoltage, 0, 0.1, 0.0005, 1},
                    {kDatatypeIp, 1, 0.004, 0, 1},
                    {kDatatypeIp, 2, 0.003, 0, 1}}},
                  {4, true, "M5", "N6", {}},
                  {5, false, "M6", "N7", {{kDatatypeResistanceVoltage, 0, 0.3, 0.001, 1}}},
                  {13, true, "", "", {{kDatatypeResistanceVoltage, 0, 198.0, 0.5, 4}}},
                  {14, true, "", "", {{kDatatypeCurrent, 0, 0.0995, 0.0001, 4}}}});
  {
    SCOPED_TRACE("channels 1-4 and the transmitter; the event's measure id is not the result's");
    Announce(first, 999);
    ASSERT_TRUE(PumpUntil([&] { return Text(header->GetLabel()).rfind("M7 Tx:", 0) == 0; }));
    EXPECT_EQ("M7 Tx:" + HeaderPart(0.1, kDatatypeCurrent) + HeaderPart(200, kDatatypeSp) +
                  HeaderPart(20, kDatatypePower) + HeaderPart(2000, kDatatypeResistance) +
                  HeaderPart(31.5, kDatatypeTemperature),
              Text(header->GetLabel()));
    ExpectGrid(grid, {
                         {0, 0, "1"},
                         {0, 1, "M2"},
                         {0, 2, "N3"},
                         {0, 3, Cell(0.25, kDatatypeResistanceVoltage)},
                         {0, 4, Spread(0.25, 0.001, 4)},
                         {0, 5, Cell(2.5, kDatatypeResistance)},
                         {0, 6, Cell(100.5, kDatatypeApparentResistivity)},
                         {0, 7, Cell(0.012, kDatatypeChargeability)},
                         // SP only: the voltage columns show the SP, the rest stays empty.
                         {1, 0, "2"},
                         {1, 1, "M3"},
                         {1, 2, "N4"},
                         {1, 3, Cell(-0.035, kDatatypeSp)},
                         {1, 4, Spread(-0.035, 0.002, 2)},
                         // No chargeability: the IP window of sequence number 1.
                         {2, 0, "3"},
                         {2, 1, "M4"},
                         {2, 2, "N5"},
                         {2, 3, Cell(0.1, kDatatypeResistanceVoltage)},
                         {2, 4, Spread(0.1, 0.0005, 1)},
                         {2, 7, Cell(0.004, kDatatypeIp)},
                         {3, 0, "4"},
                         {3, 1, "M5"},
                         {3, 2, "N6"},
                         {12, 0, "Tx"},
                         {12, 1, "A1"},
                         {12, 2, "B8"},
                         {12, 3, Cell(0.0995, kDatatypeCurrent)},
                         {12, 4, Spread(0.0995, 0.0001, 4)},
                         {12, 5, Cell(198.0, kDatatypeResistanceVoltage)},
                         {12, 6, Spread(198.0, 0.5, 4)},
                     });
    SaveTestScreenshot(program_->Frame(), "_channels_1_to_4");
  }
  {
    SCOPED_TRACE("no transmitter voltage: no power in the header");
    Announce(Fixture(8, {{0, true, "A1", "B8", {{kDatatypeCurrent, 0, 0.1, 0, 1}}}}), 8);
    ASSERT_TRUE(PumpUntil([&] { return Text(header->GetLabel()).rfind("M8 ", 0) == 0; }));
    EXPECT_EQ("M8 Tx:" + HeaderPart(0.1, kDatatypeCurrent), Text(header->GetLabel()));
    ExpectGrid(grid, {{12, 0, "Tx"}, {12, 1, "A1"}, {12, 2, "B8"}});
  }
  {
    SCOPED_TRACE("a result while another page is shown waits for the grid to be shown");
    program_->ShowPage(kProgressPageId);
    Announce(first, 7);
    PumpEvents(200);
    EXPECT_EQ("M8 Tx:" + HeaderPart(0.1, kDatatypeCurrent), Text(header->GetLabel()));
    EXPECT_EQ("", Text(grid->GetCellValue(0, 0)));
    program_->ShowPage(kResultPageId);
    EXPECT_EQ(0u, Text(header->GetLabel()).rfind("M7 Tx:", 0));
    EXPECT_EQ("1", Text(grid->GetCellValue(0, 0)));
  }
  {
    SCOPED_TRACE("the result gone again: the grid empties, the header keeps its text");
    Announce(MeasureResults(-1), 9);
    ASSERT_TRUE(PumpUntil([&] { return grid->GetCellValue(kResultTxRow, 0).empty(); }));
    EXPECT_EQ(0u, Text(header->GetLabel()).rfind("M7 Tx:", 0));
    ExpectGrid(grid, {});
  }
}

// The value of a cell "<number><prefix><unit>" in the unit; NaN when the cell does not read
// so.
double CellValue(const std::string& cell, const std::string& unit) {
  const char* begin = cell.c_str();
  char* end = nullptr;
  const double number = std::strtod(begin, &end);
  std::string rest(end);
  rest.erase(0, rest.find_first_not_of(' '));
  const double nan = std::nan("");
  if (end == begin || rest.size() < unit.size() ||
      rest.compare(rest.size() - unit.size(), unit.size(), unit) != 0)
    return nan;
  const std::string prefix = rest.substr(0, rest.size() - unit.size());
  for (const auto& [text, factor] : std::vector<std::pair<std::string, double>>{
           {"", 1}, {"m", 1e-3}, {"µ", 1e-6}, {"k", 1e3}, {"M", 1e6}}) {
    if (prefix == text) return number * factor;
  }
  return nan;
}

// The short spread's electrode Ek stands at take-out k-1.
double TakeOutOf(const std::string& name) {
  EXPECT_EQ(0u, name.rfind('E', 0)) << name;
  return name.size() > 1 ? std::atoi(name.c_str() + 1) - 1 : -1;
}

// A Wenner run measured on the simulated ground of 100 ohm m: the grid shows the newest
// measure's channel with the ground's resistivity, and its resistance as the ground and the
// array's geometry give it.
TEST_F(ResultPageTest, GridAfterASimulatedMeasure) {
  constexpr double kGroundOhmM = 100;  // the instrument root's simulated ground
  constexpr double kSpacingM = 2;
  program_->OpenProject();
  program_->CreateTask("Line", "short_spread.xml", "short_wenner.xml");
  program_->ShowPage(kResultPageId);
  auto* page = program_->PageById<ResultPage>(kResultPageId);
  ASSERT_NE(nullptr, page);
  wxGrid* grid = page->GetFrame()->GetGrid();
  wxStaticText* header = page->GetFrame()->GetHeader();

  AnswerModal([](wxDialog& warning) { SendKeyToDialog(warning, WXK_F10); });
  program_->Frame()->CallAfter([this] { program_->Frame()->StartMeasuring(); });
  ASSERT_TRUE(PumpUntil([this] { return program_->Control().IsMeasuring(); }, 20000));
  ASSERT_TRUE(program_->WaitMeasuringEnded(120000));
  StoreRows rows(*program_);
  const int last = rows.Count("SELECT MAX(ID) FROM Measures");
  ASSERT_GT(last, 0);
  const std::string newest = "M" + std::to_string(last) + " Tx:";
  ASSERT_TRUE(PumpUntil([&] { return Text(header->GetLabel()).rfind(newest, 0) == 0; }, 20000))
      << Text(header->GetLabel());
  ASSERT_EQ(kResultPageId, program_->Frame()->GetPageMgr()->GetCurrentPage()->GetId());
  SaveTestScreenshot(program_->Frame(), "_simulated_measure");

  // The protocol measures on channel 1 only. The array of the newest measure's data point,
  // in take-outs 2 m apart; the channel's row names its M and N.
  EXPECT_EQ("1", Text(grid->GetCellValue(0, 0)));
  for (int row = 1; row < kResultTxRow; ++row)
    EXPECT_EQ("", Text(grid->GetCellValue(row, 0))) << row;
  EXPECT_EQ("Tx", Text(grid->GetCellValue(kResultTxRow, 0)));
  const auto array = rows.Rows(
      "SELECT APosX, BPosX, MPosX, NPosX FROM DP_ABMN WHERE ID=(SELECT DPID FROM DPV WHERE "
      "MeasureID=" +
      std::to_string(last) + " AND Channel=1 LIMIT 1)");
  ASSERT_EQ(1u, array.size());
  ASSERT_EQ(4u, array[0].size());
  std::vector<double> x;
  for (const std::string& takeOut : array[0]) x.push_back(kSpacingM * std::stod(takeOut));
  EXPECT_DOUBLE_EQ(x[2], kSpacingM * TakeOutOf(Text(grid->GetCellValue(0, 1))));
  EXPECT_DOUBLE_EQ(x[3], kSpacingM * TakeOutOf(Text(grid->GetCellValue(0, 2))));
  // The transmitter's row names its A and B.
  EXPECT_DOUBLE_EQ(x[0], kSpacingM * TakeOutOf(Text(grid->GetCellValue(kResultTxRow, 1))));
  EXPECT_DOUBLE_EQ(x[1], kSpacingM * TakeOutOf(Text(grid->GetCellValue(kResultTxRow, 2))));
  const auto inverse = [](double d) { return 1 / std::fabs(d); };
  const double k =
      2 * std::acos(-1.0) /
      (inverse(x[0] - x[2]) - inverse(x[1] - x[2]) - inverse(x[0] - x[3]) + inverse(x[1] - x[3]));

  const std::string rhoCell = Text(grid->GetCellValue(0, 6));
  EXPECT_NEAR(kGroundOhmM, CellValue(rhoCell, "Ωm"), 0.1 * kGroundOhmM) << rhoCell;
  const std::string resistanceCell = Text(grid->GetCellValue(0, 5));
  EXPECT_NEAR(kGroundOhmM / k, CellValue(resistanceCell, "Ω"), 0.1 * kGroundOhmM / k)
      << resistanceCell;
  // The channel's voltage is the transmitter's current through the ground's resistance.
  const std::string currentCell = Text(grid->GetCellValue(kResultTxRow, 3));
  const double current = CellValue(currentCell, "A");
  EXPECT_GT(current, 0) << currentCell;
  const std::string voltageCell = Text(grid->GetCellValue(0, 3));
  EXPECT_NEAR(current * kGroundOhmM / k, CellValue(voltageCell, "V"),
              0.1 * current * kGroundOhmM / k)
      << voltageCell;
  for (int row : {0, kResultTxRow}) EXPECT_NE("", Text(grid->GetCellValue(row, 4))) << row;
}

}  // namespace
