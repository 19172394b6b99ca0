// Data points of a task in the project database: one DP_ABMN row per distinct electrode
// configuration of the protocol, keyed by the text of its absolute grid positions, and one
// DP_MEASURE row per data point measured in a measure. Synchronising a protocol inserts only
// the rows that are missing and hands every protocol item its row id and stored mark, so that
// measuring continues where it stopped. The Task members themselves are declared in task.h.
#pragma once

#include <vector>

#include "layout/electrode.h"
#include "store/position.h"

class Project;
class Task;

// Name of the synchronisation's scratch table, private to the project connection.
constexpr const char* kTempDatapointTable = "TDP_ABMN";

// The in-memory data of the loaded task, as the store feeds it while it writes. The program
// installs the data manager at start-up; without one nothing is fed.
class TaskDataSink {
 public:
  virtual ~TaskDataSink() = default;
  // Positions in metres (remote points stay remote); focus as stored.
  virtual void AddDatapoint(int datapointId, const WorldPoint& a, const WorldPoint& b,
                            const WorldPoint& m, const WorldPoint& n, const WorldPoint& focus,
                            bool ready, int mode, double modeValue) = 0;
  virtual void SetDatapointReady(int datapointId, int measureId, int status) = 0;
  virtual void RefreshCurrentDataset() = 0;
  // Tells the GUI that the data changed.
  virtual void PostDataChanged() = 0;
  virtual void AddMeasure(int measureId, int positionId) = 0;
  virtual void AddPosition(int positionId, const PositionRecord& position) = 0;
  // Loads the task's collected data; may throw, the caller swallows it.
  virtual void LoadTask(Project* project, Task* task) = 0;
};

// Writes the marks of data points (Ready = status; unless status has kStatusNotMeasured, a
// DP_MEASURE row linking each to the measure, kept once) inside the caller's transaction on
// the project's connection. Throws the database's exception; the caller rolls back.
void WriteDatapointMarks(Project& project, const std::vector<int>& datapointIds, int status,
                         int measureId);

void SetTaskDataSink(TaskDataSink* sink);
TaskDataSink* GetTaskDataSink();

// Status bit meaning "handled without a measurement": no DP_MEASURE row is written.
constexpr int kStatusNotMeasured = 2;
