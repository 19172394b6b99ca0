// The chart pages on real project rows: the sounding-curve and borehole-log pages in the main
// frame (chart built once, message 36 at every activation, a redraw only when the loaded
// task's chart dataset is the page's, keys handed on from the chart), and the battery chart
// on timed Measures rows (placeholders, one point per 15-minute period with data, nothing
// older than five months). Screenshots of each chart with data.
#include <gtest/gtest.h>
#include <wx/sizer.h>

#include <array>
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "core/locks.h"
#include "core/thread_holder.h"
#include "core/thread_wait.h"
#include "core/ui_message_server.h"
#include "engine/instrument.h"
#include "gui/framework/main_frame.h"
#include "gui/framework/page_mgr.h"
#include "gui/gui_test_support.h"
#include "gui/pages/boreholelog_chart.h"
#include "gui/results/chart/chart.h"
#include "gui/results/chart/chart_panel.h"
#include "gui/results/chart/dynamic_dataset.h"
#include "gui/results/chart/xy_plot.h"
#include "gui/results/chart_page.h"
#include "gui/settings/powerchart.h"
#include "gui/sim_instrument_scope.h"
#include "store/data_mgr.h"
#include "store/task.h"
#include "store/task_fixture.h"

namespace {

constexpr int kBoreholeArrayCode = 1001;
constexpr int kDatatypeApparentResistivity = 2;
constexpr int kModeShortNormal = 1007;
constexpr int kModeLongNormal = 1008;
constexpr int kPositionCurrent = 6;

// Rows of the tests' tasks, written through the project's own connection: sounding and
// borehole tasks with their values, which the page support's builder (made for the simulated
// program's loaded task) does not write.
class TaskRows {
 public:
  TaskRows(Project& project, const char* name, int arrayCode) : db_(project.GetDatabase()) {
    Run("INSERT INTO Tasks (Name, Active, PosX, PosY, PosZ, SpacingX, SpacingY, SpacingZ, "
        "ArrayCode) VALUES (?, 1, 0, 0, 0, 1, 1, 1, ?);",
        {wxString(name), arrayCode});
    taskId_ = LastId();
    Run("INSERT INTO Sessions (TaskID) VALUES (?);", {taskId_});
    sessionId_ = LastId();
  }

  int TaskId() const { return taskId_; }

  // A ready data point with its electrodes along x (metres) and its focus depth.
  int Datapoint(const std::array<double, 4>& abmn, double focusZ, int mode = 0) {
    Run("INSERT INTO DP_ABMN (TaskID, DPKEY, APosX, BPosX, MPosX, NPosX, FocusX, FocusY, "
        "FocusZ, Ready, Mode, ModeValue) VALUES (?, ?, ?, ?, ?, ?, 0, 0, ?, 1, ?, 1);",
        {taskId_, wxString::Format("k%d", ++keys_), abmn[0], abmn[1], abmn[2], abmn[3], focusZ,
         mode});
    return LastId();
  }
  // A measure of the session, at the given depth when one is given.
  int Measure(double depthZ) {
    Run("INSERT INTO Positions (TaskId, PositionType, PosX, PosY, PosZ) VALUES (?, ?, 0, 0, ?);",
        {taskId_, kPositionCurrent, depthZ});
    const int position = LastId();
    Run("INSERT INTO Measures (SessionID, PositionId) VALUES (?, ?);", {sessionId_, position});
    return LastId();
  }
  void Value(int dpid, int measureId, double value, int datatype = kDatatypeApparentResistivity,
             int seqNum = 0) {
    Run("INSERT OR IGNORE INTO DP_MEASURE (DPID, MeasureID, Ready) VALUES (?, ?, 1);",
        {dpid, measureId});
    Run("INSERT INTO DPV (TaskID, MeasureID, DPID, Channel, SeqNum, DatatypeID, DataValue, "
        "DataSDev) VALUES (?, ?, ?, 1, ?, ?, ?, 0.01);",
        {taskId_, measureId, dpid, seqNum, datatype, value});
  }

 private:
  using Arg = std::variant<int, double, wxString>;
  void Run(const char* sql, std::initializer_list<Arg> args) {
    wxSQLite3Statement st = db_.PrepareStatement(sql);
    int i = 1;
    for (const Arg& arg : args) std::visit([&](const auto& v) { st.Bind(i++, v); }, arg);
    st.ExecuteUpdate();
  }
  int LastId() { return static_cast<int>(db_.GetLastRowId().GetValue()); }

  Database& db_;
  int taskId_ = -1;
  int sessionId_ = -1;
  int keys_ = 0;
};

// Counts the paints of a window.
struct PaintCounter {
  explicit PaintCounter(wxWindow* window) {
    window->Bind(wxEVT_PAINT, [this](wxPaintEvent& event) {
      ++paints;
      event.Skip();
    });
  }
  int paints = 0;
};

// Counts the change notifications of a dataset while it lives.
struct ChangeCounter : DatasetObserver {
  explicit ChangeCounter(XYDataset& observed) : dataset(observed) { dataset.AddObserver(this); }
  ~ChangeCounter() { dataset.RemoveObserver(this); }
  void DatasetChanged(XYDataset*) override { ++changes; }
  XYDataset& dataset;
  int changes = 0;
};

class ChartPagesTest : public TaskTest {
 protected:
  void SetUp() override {
    TaskTest::SetUp();
    RegisterZulEventTypes();
    art_.emplace(ArtScope::InOpenConfig());
    // The pages reach the data manager's datasets, and the frame tells the charts of a data
    // change, through the program's session.
    SimInstrumentOptions options = WithEngineSession();
    options.instrument = true;
    sim_.emplace(options);
  }
  void TearDown() override {
    if (serverTid_ != 0) {
      StopUIMessageServer();
      JoinStoppedThreads();
    }
    if (frame_ != nullptr) frame_->Destroy();
    PumpEvents(20);
    SetApp(nullptr);
    SetMeasureErrorAnswerer(false);
    GetDataMgr().Clear();
    sim_.reset();
    art_.reset();
    TaskTest::TearDown();
  }

  // A Schlumberger sounding over a conductive second layer: three MN spacings, AB/2 from
  // 1 m to 60 m, apparent resistivity from about 150 Ωm down towards 30 Ωm.
  std::unique_ptr<Task> SoundingTask() {
    TaskRows rows(*project_, "Sounding", 11);
    const int measure = rows.Measure(0);
    const struct {
      double mn;
      std::vector<double> halfAb;
    } segments[] = {{0.5, {1, 1.5, 2, 3, 4}}, {2, {4, 6, 8, 12}}, {8, {12, 20, 30, 45, 60}}};
    for (const auto& segment : segments) {
      for (double ab2 : segment.halfAb) {
        const int dp = rows.Datapoint({-ab2, ab2, -segment.mn / 2, segment.mn / 2}, ab2 / 2);
        rows.Value(dp, measure, 30 + 120 / (1 + (ab2 / 8) * (ab2 / 8)));
      }
    }
    auto task = std::make_unique<Task>(project_.get(), rows.TaskId());
    task->ProtocolFile = wxString::FromUTF8(StoreData("datamgr/sounding.xml"));
    task->SetSpacing(WorldPoint(1, 1, 1));
    return task;
  }

  // A borehole log of the short and the long normal from 1 m to 10 m depth; the short normal
  // also has two IP windows at every depth.
  std::unique_ptr<Task> BoreholeTask() {
    TaskRows rows(*project_, "Log", kBoreholeArrayCode);
    const int shortNormal = rows.Datapoint({0, 0.4, 0, 0.4}, 0, kModeShortNormal);
    const int longNormal = rows.Datapoint({0, 1.6, 0, 1.6}, 0, kModeLongNormal);
    for (int depth = 1; depth <= 10; ++depth) {
      const int measure = rows.Measure(-depth);
      rows.Value(shortNormal, measure, 40 + 5 * depth);
      rows.Value(shortNormal, measure, 0.004 + 0.001 * depth, kDatatypeIp, 1);
      rows.Value(shortNormal, measure, 0.002, kDatatypeIp, 2);
      rows.Value(longNormal, measure, 60 + 8 * (depth % 4));
    }
    auto task = std::make_unique<Task>(project_.get(), rows.TaskId());
    task->SetSpacing(WorldPoint(1, 1, 1));
    return task;
  }

  void Load(Task& task) {
    InstrumentLocker lock(__FILE__, __LINE__);
    GetDataMgr().LoadTask(*project_, task, false);
  }

  template <class Page>
  Page* FindPage(int id) {
    for (Category* category : frame_->GetPageMgr()->GetCategories())
      for (ZulPage* page : category->GetPages())
        if (page->GetId() == id) return dynamic_cast<Page*>(page);
    return nullptr;
  }

  void ShowPage(int id) {
    ZulEvent event(zulEVT_SHOW_WINDOW);
    event.number = id;
    PostToApp(event);
    PumpUntil([&] { return frame_->GetPageMgr()->GetCurrentPage()->GetId() == id; });
    PumpEvents(100);
  }

  std::optional<ArtScope> art_;
  std::optional<SimInstrumentScope> sim_;
  MainFrame* frame_ = nullptr;
  int serverTid_ = 0;
};

TEST_F(ChartPagesTest, SoundingAndBoreholePagesRedrawOnlyForTheirOwnDataset) {
  std::unique_ptr<Task> sounding = SoundingTask();
  std::unique_ptr<Task> borehole = BoreholeTask();
  Load(*sounding);
  ASSERT_EQ(GetDataMgr().GetCurrentDataset(), &GetDataMgr().GetVESDataset());

  frame_ = new MainFrame("Quorvane");
  frame_->SetPosition(wxPoint(0, 0));
  frame_->Show();
  ASSERT_TRUE(PumpUntil([this] { return frame_->IsShownOnScreen(); }));
  int messages = 0;
  frame_->Bind(wxEventTypeTag<ZulEvent>(zulEVT_DATA_CHANGED), [&messages](ZulEvent& event) {
    ++messages;
    event.Skip();
  });
  StartUIMessageServer(frame_->GetEventHandler(), 50);
  serverTid_ = WaitThreadId(GetUIMessageServerTaskId);

  auto* ves = FindPage<ChartPage>(kChartPageId);
  auto* log = FindPage<BoreholeLogChartPage>(kBoreholeLogChartPageId);
  ASSERT_TRUE(ves != nullptr && log != nullptr);
  Chart* vesChart = ves->GetChart();
  Chart* logChart = log->GetChart();
  ASSERT_TRUE(vesChart != nullptr && logChart != nullptr);
  PaintCounter vesPaints(ves->GetChartPanel());
  ChangeCounter vesChanges(GetDataMgr().GetVESDataset());
  ChangeCounter logChanges(GetDataMgr().GetBoreholeDataset());

  // Shows the page (its first activation), then activates it once more; the chart's
  // dataset is told of the change (its plot repaints) only when it is the current one.
  auto activateTwice = [&](ZulPage* page, ChangeCounter& counter) {
    const int before = messages;
    ShowPage(page->GetId());
    EXPECT_TRUE(PumpUntil([&] { return messages == before + 1; }));
    PumpEvents(100);
    vesPaints.paints = 0;
    counter.changes = 0;
    page->OnActivate();
    EXPECT_TRUE(PumpUntil([&] { return messages == before + 2; }));
    PumpEvents(100);
    return counter.changes;
  };
  auto activateAgain = [&](ZulPage* page, ChangeCounter& counter) {
    const int before = messages;
    vesPaints.paints = 0;
    counter.changes = 0;
    page->OnActivate();
    EXPECT_TRUE(PumpUntil([&] { return messages == before + 1; }));
    PumpEvents(200);
    return counter.changes;
  };

  // Loading posts the data-changed message once per rebuilt dataset.
  auto loadAndSettle = [&](Task& task) {
    const int before = messages;
    Load(task);
    EXPECT_TRUE(PumpUntil([&] { return messages > before; }));
    PumpEvents(200);
  };

  {
    SCOPED_TRACE("sounding page, sounding task");
    EXPECT_EQ(activateTwice(ves, vesChanges), 1);
    EXPECT_TRUE(PumpUntil([&] { return vesPaints.paints > 0; }));
    EXPECT_EQ(ves->GetChart(), vesChart);
    EXPECT_EQ(ves->CreateContent(), ves->GetChartPanel());
    XYPlot* plot = vesChart->GetPlot();
    EXPECT_TRUE(plot->HasData());
    EXPECT_EQ(GetDataMgr().GetVESDataset().GetSerieCount(), 3u) << "one series per MN";
    // Decades around 31 to 150 Ωm; depths from AB/2 1 m to 60 m.
    EXPECT_EQ(plot->GetAxis(false, 0)->GetMinValue(), 10.0);
    EXPECT_EQ(plot->GetAxis(false, 0)->GetMaxValue(), 1000.0);
    EXPECT_EQ(plot->GetAxis(true, 0)->GetMinValue(), 0.5);
    EXPECT_EQ(plot->GetAxis(true, 0)->GetMaxValue(), 30.0);
    // A key the page does not handle, pressed on the chart, goes on to default processing.
    EXPECT_FALSE(SendKeyDown(ves->GetChartPanel(), 'A'));
    SaveScreenshot(frame_, "ves_chart_page");
  }
  {
    SCOPED_TRACE("sounding page, borehole task");
    loadAndSettle(*borehole);
    EXPECT_EQ(activateAgain(ves, vesChanges), 0);
    EXPECT_EQ(vesPaints.paints, 0);
  }
  {
    SCOPED_TRACE("borehole page, borehole task");
    EXPECT_FALSE(log->WasActivated());
    EXPECT_EQ(activateTwice(log, logChanges), 1);
    EXPECT_TRUE(log->WasActivated());
    EXPECT_EQ(log->GetChart(), logChart);
    EXPECT_EQ(log->CreateContent(), log->GetChartPanel());
    EXPECT_EQ(logChart->GetTitle(), "Borehole data");
    XYPlot* plot = logChart->GetPlot();
    EXPECT_TRUE(plot->HasData());
    // The apparent resistivity of each normal; the IP windows are no points on this axis.
    EXPECT_EQ(GetDataMgr().GetBoreholeDataset().GetSerieCount(), 2u);
    EXPECT_EQ(plot->GetAxis(true, 0)->GetMinValue(), -10.0);
    EXPECT_EQ(plot->GetAxis(false, 0)->GetMinValue(), 45.0);
    EXPECT_EQ(plot->GetAxis(false, 0)->GetMaxValue(), 90.0);
    EXPECT_FALSE(SendKeyDown(log->GetChartPanel(), 'A'));
    SaveScreenshot(frame_, "borehole_chart_page");
  }
  {
    SCOPED_TRACE("borehole page, sounding task");
    loadAndSettle(*sounding);
    EXPECT_EQ(activateAgain(log, logChanges), 0);
  }
  // Keys on the chart reach the page: Tab, the page's key to the next page, is taken.
  EXPECT_TRUE(SendKeyDown(log->GetChartPanel(), WXK_TAB));
}

TEST_F(ChartPagesTest, BatteryChartAveragesFifteenMinutePeriodsOfTheLastFiveMonths) {
  auto* frame = new wxFrame(nullptr, wxID_ANY, "Battery", wxPoint(0, 0), wxSize(640, 480));
  frame_ = nullptr;
  auto* page = new PowerChart(frame, false);
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  sizer->Add(page, 1, wxEXPAND);
  frame->SetSizer(sizer);
  page->Show();
  frame->Show();
  ASSERT_TRUE(PumpUntil([&] { return frame->IsShownOnScreen(); }));
  struct Guard {
    wxFrame* frame;
    ~Guard() { frame->Destroy(); }
  } guard{frame};

  auto points = [&] {
    std::vector<std::pair<double, double>> result;
    XYDynamicSerie* serie = page->GetSerie();
    for (size_t i = 0; i < serie->GetCount(); ++i)
      result.emplace_back(serie->GetX(i), serie->GetY(i));
    return result;
  };
  using Points = std::vector<std::pair<double, double>>;
  EXPECT_EQ(points(), (Points{{1, 0.1}, {2, 0.2}, {3, 0.3}, {4, 0.4}}));
  EXPECT_EQ(page->GetChart()->GetTitle(), "Battery voltage");

  // Without a project the placeholders stay.
  page->OnActivate();
  EXPECT_EQ(points().size(), 4u);

  Project* project = project_.release();
  {
    InstrumentLocker lock(__FILE__, __LINE__);
    GetInstrument()->SetProject(project);
  }
  // The start of a 15-minute period that lies wholly in the past.
  const long long period = (static_cast<long long>(std::time(nullptr)) / 900 - 2) * 900;
  const struct {
    const char* legend;
    std::vector<std::pair<long long, double>> measures;  // Unix time, volts
    Points expected;
  } cases[] = {
      {"one period",
       {{period + 10, 12.0}, {period + 400, 12.4}, {period + 899, 12.2}},
       {{0, 12.2}}},
      {"two periods with a gap",
       {{period - 5 * 900 + 5, 11.0}, {period + 5, 12.6}},
       {{0, 11.0}, {1, 12.6}}},
      {"older than five months", {{period - 200LL * 86400, 13.0}}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.legend);
    Database& db = project->GetDatabase();
    db.ExecuteUpdate("DELETE FROM Measures;");
    for (const auto& [time, volts] : c.measures) {
      wxSQLite3Statement st = db.PrepareStatement(
          "INSERT INTO Measures (Time, ExtPowerVolt) VALUES (datetime(?, 'unixepoch'), ?);");
      st.Bind(1, static_cast<wxLongLong>(time));
      st.Bind(2, volts);
      st.ExecuteUpdate();
    }
    page->OnActivate();
    const Points got = points();
    ASSERT_EQ(got.size(), c.expected.size());
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].first, c.expected[i].first);
      EXPECT_NEAR(got[i].second, c.expected[i].second, 1e-9);
    }
    XYPlot* plot = page->GetChart()->GetPlot();
    EXPECT_EQ(plot->HasData(), !c.expected.empty());
    EXPECT_EQ(plot->GetNoDataText(), "No measures within timeframe");
    PumpEvents(100);
    if (c.expected.size() == 2) SaveScreenshot(frame, "battery_chart");
  }
  SaveScreenshot(frame, "battery_chart_no_measures");
}

}  // namespace
