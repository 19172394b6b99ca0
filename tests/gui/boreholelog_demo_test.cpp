// The demo borehole spread and log protocol that a fresh instrument root is laid out with, on
// the simulated borehole: a task made from them is a borehole task, three probe levels logged
// through the borehole page each give a depth row of the task's LAS export, and its normal
// curves read the resistivity the simulated probe sees in the ground.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "core/locks.h"
#include "engine/instrument.h"
#include "engine/phase_objects.h"
#include "export/export_file.h"
#include "gui/framework/choice_setting.h"
#include "gui/framework/instrument_session.h"
#include "gui/framework/settings_list.h"
#include "gui/gui_test_support.h"
#include "gui/page_test_support.h"
#include "gui/pages/boreholelog_page.h"
#include "layout/acquisition_settings.h"
#include "layout/xmlprotocol.h"
#include "sim/sim_ground_model.h"
#include "sim/sim_ground_scenario.h"
#include "store/project.h"
#include "store/task.h"
#include "txswitch/ssp_bus.h"

namespace fs = std::filesystem;

namespace {

// The files scripts/run.sh copies into the instrument root's protocol folder.
const fs::path kDemoProtocols = QV_SOURCE_DIR "/data/protocols";
constexpr const char* kDemoSpread = "demo_borehole_spread.xml";
constexpr const char* kDemoLog = "demo_borehole_log.xml";
// The simulator's borehole as the README has the operator configure it; the probe keeps the
// simulator's default depth and C to P spacing.
const std::string kBoreholeKey = "Borehole=3,0\n";
const SimBorehole kDefaultProbe{3, 0};
// The instrument root's ground (page_test_support's configuration).
constexpr double kGroundOhmM = 100;
constexpr int kShortNormalMode = 7;
// The probe's cable on the own terminals: C on A, B remote, P on M, N remote.
constexpr SimElectrodeId kTerminalA{0, 1};
constexpr SimElectrodeId kTerminalB{0, 2};
constexpr SimElectrodeId kTerminalM{0, 3};
constexpr SimElectrodeId kTerminalN{0, 4};
constexpr int kUpRun = 14;
constexpr int kLevels = 3;
// The task's vertical spacing: the level moves by it after each Up run.
constexpr double kSpacingZM = 1;
// Columns of a LAS data line: the depth, then Temp, SP, SN, SNIP, LN, ...
constexpr size_t kShortNormalColumn = 3;
constexpr size_t kLongNormalColumn = 5;

std::vector<std::vector<double>> LasDataRows(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  std::vector<std::vector<double>> rows;
  std::string line;
  bool data = false;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (data) {
      std::istringstream numbers(line);
      std::vector<double> row;
      for (double value; numbers >> value;) row.push_back(value);
      if (!row.empty()) rows.push_back(row);
    } else {
      data = line.rfind("~ASCII", 0) == 0;
    }
  }
  return rows;
}

TEST(BoreholeLogDemo, ThreeLevelsLoggedOnThePageGiveThreeLasDepthRows) {
  InstrumentRoot root(std::string(), kBoreholeKey);
  for (const char* name : {kDemoSpread, kDemoLog})
    fs::copy_file(kDemoProtocols / name, root.Path() / name);
  SimProgram program(root);
  program.OpenProject();
  int taskId = -1;
  {
    // The task as the create-task dialog and the console make it: the protocol's array code.
    XMLProtocol protocol{wxFileName(root.File(kDemoLog))};
    ASSERT_GE(protocol.Load(), 0);
    InstrumentLocker lock(__FILE__, __LINE__);
    taskId = CreateNewTask(*program.GetProject(), "Borehole", wxString(root.File(kDemoSpread)),
                           wxString(root.File(kDemoLog)), true,
                           WorldPoint(kSpacingZM, kSpacingZM, kSpacingZM), protocol.Arraycode,
                           WorldPoint());
    ASSERT_GT(taskId, 0);
    GetInstrument()->GetAcqSettings()->ReadXml(root.File("short_phases.xml"), 0);
    GetInstrument()->SaveAcqSettings(-1);
  }
  auto bus = std::make_shared<SspBus>("/dev/ttyS2");
  {
    // The external units' line as start-up opens it: the simulated probe is on it.
    POLocker lock(__FILE__, __LINE__);
    GetPhaseObjects()->SetSspBus(bus);
  }
  program.ShowPage(kBoreholeLogPageId);
  auto* page = program.PageById<BoreholeLogPage>(kBoreholeLogPageId);
  ASSERT_NE(nullptr, page);
  page->GetFrame()->UpdateStatus();
  ASSERT_EQ(BOREHOLE_STATUS_START, page->GetFrame()->GetStatusCode()) << "a borehole task";
  auto* mode = dynamic_cast<ChoiceSetting*>(page->GetFrame()->FindWindow(kBoreholeModeRowId));
  auto* level =
      dynamic_cast<NumericSetting*>(page->GetFrame()->FindWindow(kBoreholeProbeLevelRowId));
  wxWindow* start = page->GetFrame()->FindWindow(kBoreholeStartRowId);
  ASSERT_TRUE(mode != nullptr && level != nullptr && start != nullptr);
  mode->SetValue(kUpRun, 0);
  std::set<double> levels;
  for (int run = 0; run < kLevels; ++run) {
    SCOPED_TRACE(testing::Message() << "run " << run + 1);
    const double at = level->GetDouble();
    levels.insert(at);
    AnswerModal([](wxDialog& warning) { SendKeyToDialog(warning, WXK_F10); });
    SendKeyDown(start, WXK_RETURN);
    ASSERT_TRUE(program.WaitMeasuringEnded());
    ASSERT_TRUE(PumpUntil([&] { return level->GetDouble() == at + kSpacingZM; }, 20000))
        << "the run's end moves the probe up one spacing";
  }

  // The export folder of the root's configuration, as a medium would hold it.
  fs::create_directories(root.Path() / "export");
  wxString path;
  ASSERT_EQ(kExportWritten,
            GetSession().ExportTask(GetSession().OpenProjectDirectory(), taskId,
                                    InstrumentSession::TaskExport::kLas, "demo.las", &path));
  const std::vector<std::vector<double>> rows = LasDataRows(path.utf8_string());
  ASSERT_EQ(static_cast<size_t>(kLevels), rows.size());
  // A normal probe reads the ground's transfer resistance between C and its P (B and N
  // remote) times the protocol's 4 pi AM.
  SimGroundModel ground;
  ground.SetResistivity(kGroundOhmM);
  SimGroundScenario scenario;
  scenario.borehole = kDefaultProbe;
  scenario.PlaceProbe(ground, kShortNormalMode);
  const double k = 4 * M_PI * kDefaultProbe.probeSpacingM;
  const double expected = k * ground.DcPotential(kTerminalM, kTerminalN, kTerminalA, kTerminalB, 1);
  std::set<double> depths;
  for (const std::vector<double>& row : rows) {
    SCOPED_TRACE(testing::Message() << "depth " << row.at(0));
    depths.insert(row.at(0));
    ASSERT_GT(row.size(), kLongNormalColumn);
    EXPECT_NEAR(expected, row[kShortNormalColumn], 0.01 * expected);
    EXPECT_NEAR(expected, row[kLongNormalColumn], 0.01 * expected);
  }
  EXPECT_EQ(levels, depths);
  POLocker lock(__FILE__, __LINE__);
  GetPhaseObjects()->SetSspBus(nullptr);
}

}  // namespace
