// A project of its own for each task test, the system database in the test directory, the
// instrument's peers unset, and helpers to build a task on the line spread and protocol of
// tests/data/store.
#pragma once

#include <memory>
#include <string>

#include "core/progress.h"
#include "store/instrument_peers.h"
#include "core/locks.h"
#include "store/datapoints.h"
#include "store/project.h"
#include "store/store_fixture.h"
#include "store/task.h"

inline std::string StoreData(const std::string& name) {
  return std::string(QV_TEST_DATA_DIR) + "/store/" + name;
}

// Records what the store feeds into the in-memory data.
class RecordingSink : public TaskDataSink {
 public:
  struct Datapoint {
    int id;
    WorldPoint a, b, m, n;
    bool ready;
  };
  void AddDatapoint(int id, const WorldPoint& a, const WorldPoint& b, const WorldPoint& m,
                    const WorldPoint& n, const WorldPoint&, bool ready, int, double) override {
    datapoints.push_back({id, a, b, m, n, ready});
  }
  void SetDatapointReady(int id, int, int status) override { readyCalls.push_back({id, status}); }
  void RefreshCurrentDataset() override {}
  void PostDataChanged() override { ++dataChanged; }
  void AddMeasure(int measureId, int positionId) override {
    measures.push_back({measureId, positionId});
  }
  void AddPosition(int positionId, const PositionRecord&) override {
    positions.push_back(positionId);
  }
  void LoadTask(Project*, Task*) override { ++loads; }

  std::vector<Datapoint> datapoints;
  std::vector<std::pair<int, int>> readyCalls;
  std::vector<std::pair<int, int>> measures;
  std::vector<int> positions;
  int dataChanged = 0;
  int loads = 0;
};

class TaskTest : public StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    SetConfigText("/Instrument/SystemDBPath", (dir_ / "system.db").string());
    // No serial-number file: the number stays empty and uncached for other tests.
    SetConfigText("/Instrument/SerialNumberFileName", (dir_ / "no-serial").string());
    SetInstrumentPeers(InstrumentPeers());
    SetTaskDataSink(&sink_);
    project_ = CreateProject("Survey", "test");
    ASSERT_TRUE(project_);
  }
  void TearDown() override {
    SetTaskDataSink(nullptr);
    SetInstrumentPeers(InstrumentPeers());
    project_.reset();
    StoreTest::TearDown();
  }

  // Plain SQL on the project's connection.
  int Scalar(const std::string& sql) {
    return project_->GetDatabase().ExecuteScalar(wxString::FromUTF8(sql));
  }
  wxString Text(const std::string& sql) {
    wxSQLite3ResultSet rows = project_->GetDatabase().ExecuteQuery(wxString::FromUTF8(sql));
    return rows.NextRow() ? rows.GetAsString(0) : wxString("<no row>");
  }

  // A stored task on the line spread with the given spacing.
  int CreateLineTask(const std::string& spread = "line_spread.xml",
                     const std::string& protocol = std::string()) {
    const wxString protocolFile =
        protocol.empty() ? wxString() : wxString::FromUTF8(StoreData(protocol));
    return CreateNewTask(*project_, "Line", wxString::FromUTF8(StoreData(spread)), protocolFile,
                         true, WorldPoint(2, 1, 1), 11, WorldPoint());
  }

  RecordingSink sink_;
  std::unique_ptr<Project> project_;
};
