// The loaded task in memory: its data points with their electrodes, the electrodes' test
// results, the measures with their positions and the values measured so far, filled from the
// project database in one pass and kept current while measuring, so that the charts redraw
// without querying the database. Every access to the records and to the datasets goes
// through the data manager's one plain mutex; nothing here waits on another lock.
#pragma once

#include <wx/string.h>

#include <cstddef>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "core/utils.h"
#include "layout/data_types.h"
#include "layout/electrode.h"
#include "store/borehole_dataset.h"
#include "store/chart_dataset.h"
#include "store/datapoints.h"
#include "store/position.h"
#include "store/ves_dataset.h"

class Project;
class Task;
struct ValueRow;

// Mode of a temperature data point of a borehole log: it keeps only temperatures.
constexpr int kModeLogTemperature = 1003;
// The chart values hold the newest values of channels 1 to 12, at most this many.
constexpr size_t kMaxChartValues = 13;

// One value of a data point, also the element of the chart values.
struct ValueEntry {
  int ID = -1;  // DPV row id; -1 for a value handed over before it was stored
  int DatatypeID = 0;
  double DataValue = 0.0;
  double DataSDev = 0.0;
  int Channel = 0;
  int SeqNum = 0;
  int MeasureID = 0;
  bool Ready = false;  // DP_MEASURE.ready of a loaded value; false while measuring
  int DPID = 0;
  int Status = 0;
};

// One ElectrodeTestData row.
struct ElectrodeTestEntry {
  int ID = 0;
  int StationID = 0;
  int SwitchNumber = 0;
  int SwitchAddress = 0;
  double ResistanceValue = 0.0;
  double CurrentValue = 0.0;
  int TestStatus = 0;
  int UserSetting = 0;
  int TxStatus = 0;
};

// The records are shared through std::shared_ptr (thread-safe counts): a record copied out
// by one thread stays valid while another empties the maps. Their CBase count is not used.
class RElectrode : public CBase {
 public:
  explicit RElectrode(const WorldPoint& p) : position(p) {}

  WorldPoint position;
  std::vector<ElectrodeTestEntry> tests;
};
using RElectrodePtr = std::shared_ptr<RElectrode>;

class RMeasure : public CBase {
 public:
  explicit RMeasure(int measureId) : id(measureId) {}

  int id;
  int PositionID = -1;  // -1 until a position is known
  WorldPoint position;  // 0, 0, 0 until a position is copied in
};
using RMeasurePtr = std::shared_ptr<RMeasure>;

// The dipole spacing a and the separation factor n of a configuration: the shorter dipole,
// and the shortest current-to-potential distance in units of it, signed by its x direction.
void ComputeSpacing(const WorldPoint& A, const WorldPoint& B, const WorldPoint& M,
                    const WorldPoint& N, double& spacing, double& separation);

// One DP_ABMN row with its values. id, the electrodes, focus, spacing, separation, mode and
// modeValue never change after construction and may be read from a copied pointer; values,
// ready and the derived values change under the data manager's lock and are read under it
// (the chart values and the datasets do so).
class RDatapoint : public CBase, public ChartDatapoint {
 public:
  RDatapoint(int id, RElectrodePtr A, RElectrodePtr B, RElectrodePtr M, RElectrodePtr N,
             const WorldPoint& focus, bool ready, int mode, double modeValue);

  // Appends the value; an apparent resistivity or the first IP window also updates those.
  void AddValue(const ValueEntry& e);
  // ModeValue for a borehole data point; else K of the electrode positions, spacing 1.
  double GetGeometricFactor() const;

  // ChartDatapoint.
  bool IsReady() const override { return ready; }
  double Spacing() const override { return spacing; }
  double Separation() const override { return separation; }
  ChartPoint Focus() const override { return {focus.x, focus.y, focus.z, focus.remote}; }
  double ApparentResistivity() const override { return apparentResistivity; }
  int Mode() const override { return mode; }
  void ForEachValue(const std::function<void(int datatypeId, double dataValue, int measureId)>&
                        visit) const override;

  int id;
  RElectrodePtr A, B, M, N;  // never empty
  WorldPoint focus;
  double spacing = 0.0;
  double separation = 0.0;
  std::vector<ValueEntry> values;
  // 0 until a value of DatatypeID 2 (resp. 3 with SeqNum 1) arrives.
  double apparentResistivity = 0.0;
  double firstIpWindow = 0.0;
  bool ready;
  int mode;          // 0, or 1000 plus the probe mode of a borehole-log data point
  double modeValue;  // the geometric factor when mode is not 0
};
using RDatapointPtr = std::shared_ptr<RDatapoint>;

// Order of the sounding curve: spacing ascending, then |separation| ascending.
bool CompareDatapoints(const RDatapointPtr& p, const RDatapointPtr& q);

// Electrode positions as one key: equal within 2^-22 on every axis with the same remote flag.
struct ElectrodeKeyHash {
  size_t operator()(const WorldPoint& p) const;
};
struct ElectrodeKeyEqual {
  bool operator()(const WorldPoint& p, const WorldPoint& q) const;
};

class DataMgr : public XYDataset, public DatasetOwner, public TaskDataSink {
 public:
  DataMgr();
  ~DataMgr() override;

  // Replaces the content by the task's data. The sounding dataset becomes current for a task
  // whose protocol offers a user selection, the borehole dataset for a borehole task; other
  // tasks are loaded only when forced, with no dataset current.
  void LoadTask(Project& project, Task& task, bool force);
  void Clear();

  // Empty pointers when nothing is found; FindDatapoint of an id <= 0 is empty.
  RDatapointPtr FindDatapoint(int id) const;
  RMeasurePtr GetMeasure(int id, bool create);
  RElectrodePtr FindOrAddElectrode(const WorldPoint& p);
  // Data points, values and ready marks are taken only while a task is loaded.
  void AddDatapoint(int id, const WorldPoint& A, const WorldPoint& B, const WorldPoint& M,
                    const WorldPoint& N, const WorldPoint& focus, bool ready, int mode,
                    double modeValue) override;
  int InsertDatapoint(const RDatapointPtr& dp);
  void AddValue(const ValueRow& r);
  void SetDatapointReady(int datapointId, int measureId, int ready) override;
  void AddMeasure(int measureId, int positionId) override;
  // Keeps an existing record of the id unchanged.
  void AddPosition(int id, const WorldPoint& p);
  void AddPosition(int id, const PositionRecord& record) override {
    AddPosition(id, record.position);
  }
  // Copies the chart values, oldest first, into list; returns their number.
  int GetChartValues(std::vector<ValueEntry>& list) const;

  int GetTaskId() const;
  bool IsLoaded() const;
  size_t GetElectrodeCount() const;
  // The current dataset; null when the loaded task has none.
  XYDataMgrDataset* GetCurrentDataset() const;
  VESXYDataset& GetVESDataset() { return *ves_; }
  BoreholeXYDataset& GetBoreholeDataset() { return *borehole_; }

  // Rebuilds the current dataset; RefreshCurrentDataset only when something was added
  // since the last rebuild.
  void Rebuild();
  void RefreshCurrentDataset() override;
  // Tells the current dataset's charts to redraw; on the GUI thread, without the lock.
  void NotifyDatasetChanged();
  // Posts MSG_DATA_CHANGED to the GUI.
  void PostDataChanged() override;

  // XYDataset: forwards to the current dataset under the lock; 0 or empty without one.
  unsigned GetSerieCount() const override;
  unsigned GetCount(unsigned serie) const override;
  wxString GetSerieName(unsigned serie) const override;
  double GetMinValue(bool vertical) const override;
  double GetMaxValue(bool vertical) const override;
  double GetX(unsigned index, unsigned serie) const override;
  double GetY(unsigned index, unsigned serie) const override;

  // DatasetOwner; the datasets call these with the lock held.
  std::mutex& DatasetMutex() const override { return mutex_; }
  void ForEachDatapoint(const std::function<void(const std::shared_ptr<const ChartDatapoint>&)>&
                            visit) const override;
  double MeasureDepth(int measureId) const override;
  wxString DataTypeName(unsigned datatypeId) const override;

  // TaskDataSink: the task's reload, forced.
  void LoadTask(Project* project, Task* task) override;

 private:
  // Everything a load replaces.
  struct Content {
    std::unordered_map<WorldPoint, RElectrodePtr, ElectrodeKeyHash, ElectrodeKeyEqual> electrodes;
    std::unordered_map<int, RMeasurePtr> measures;
    std::unordered_map<int, PositionRecord> positions;
    std::unordered_map<int, RDatapointPtr> datapoints;
    std::vector<ValueEntry> chartValues;  // at most kMaxChartValues
    int changes = 0;                      // only zero or not zero matters
  };

  static RDatapointPtr FindIn(const Content& c, int id);
  static RMeasurePtr GetMeasureIn(Content& c, int id, bool create);
  static RElectrodePtr ElectrodeIn(Content& c, const WorldPoint& p);
  static void AddChartValue(Content& c, const ValueEntry& e);

  // The loaders fill a content of their own without the lock; each catches its own errors.
  static void LoadDatapoints(Project& project, Task& task, Content& c);
  static void LoadElectrodes(Project& project, Task& task, Content& c);
  static void LoadPositions(Project& project, Task& task, Content& c);
  static void LoadMeasures(Project& project, Task& task, Content& c);
  static void LoadValues(Project& project, Task& task, Content& c);

  void ClearLocked();
  void RebuildLocked();

  mutable std::mutex mutex_;
  // Reference counted with the charts that show them; each holds one reference of ours.
  VESXYDataset* ves_;
  BoreholeXYDataset* borehole_;
  XYDataMgrDataset* current_ = nullptr;
  bool loaded_ = false;
  int taskId_ = -1;
  Content content_;
};

// The data manager of the GUI, constructed on first use (start-up installs it as the store's
// sink for the task's data) and destroyed at exit.
DataMgr& GetDataMgr();
