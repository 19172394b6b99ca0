// A task: one Tasks row of a project with its settings (spread and protocol files, spacing,
// base reference), and the objects built from them on first use: spread, protocol, current
// station and positions. Converts points between the electrode grid and metres, names
// electrodes by their absolute grid positions (the data-point keys rest on those texts) and
// serves the protocol as its ProtocolTask. Operations that read the stations or the data
// points expect the caller to hold the Instrument lock and check it.
#pragma once

#include <wx/datetime.h>
#include <wx/string.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "layout/point.h"
#include "layout/electrode.h"
#include "layout/protocol.h"
#include "layout/spread.h"
#include "layout/xmlprotocol.h"
#include "store/position.h"

class Project;
class SettingsTable;

// The array code of a borehole-log task.
constexpr int kBoreholeArrayCode = 1001;

// Task kinds.
constexpr int kTaskKindNormal = 1;
constexpr int kTaskKindUserSelect = 2;
constexpr int kTaskKindBorehole = 3;

class Task : public ProtocolTask, public SpreadPlacement {
 public:
  // A z spacing below this (2^-22) is taken as unset and replaced by 1.
  static constexpr double kMinSpacingZ = 1.0 / (1 << 22);

  // Loads the row (and its settings) when the project is given and id is not -1.
  Task(Project* project, int id);
  // The fields a task list shows; the copy builds its own spread, protocol and station.
  Task(const Task& other);
  Task& operator=(const Task&) = delete;
  ~Task() override;

  // Names this task object, never another one, not even a copy or a later object of the same
  // row (see NewObjectIdentity).
  std::uint64_t GetIdentity() const { return identity_; }

  bool LoadRow(Project* project);
  void LoadSettings(Project& project);
  void ApplySettings(SettingsTable& table);
  void StoreSettings(SettingsTable& table) const;
  // Stores the four settings in the task's project under (ID, -1).
  void SaveSettings();
  // Stores them as the defaults of new tasks in the system database.
  void SaveDefaultSettings();
  int GetProtocolMode();
  void SetProtocolMode(int mode);
  // Writes the current Name to the row.
  bool Rename(Project& project);

  // The project the task reads its rows from: the one it was built for, else the
  // instrument's open project.
  Project* GetProject() const;

  Spread* GetSpread();
  XMLProtocol* GetProtocol() override;
  Station* GetStation();
  TaskPositions* GetPositions();
  // The station object when built; null before.
  const Station* GetStationObject() const { return station_.get(); }

  int GetDatapointsLeft();
  bool HasProtocol(bool needDatapoints);
  void RewindProtocol(bool reset);
  // The protocol's user selection; null while the protocol offers none.
  ActionList* GetUserSelect();
  bool IsUserSelect() { return GetUserSelect() != nullptr; }
  int GetKind();
  static bool IsItemDone(const DatapointItem& item) { return item.status != 0; }

  const WorldPoint& GetSpacing() const { return ElectrodeSpacing; }
  void SetSpacing(const WorldPoint& spacing);
  WorldPoint GridToWorld(const GridPoint& grid) const override;
  GridPoint WorldToGrid(const WorldPoint& world) const;
  GridPoint StationToSpreadGrid(const GridPoint& grid) const;
  GridPoint SpreadToStationGrid(const GridPoint& grid) const;
  GridPoint WorldToStationGrid(const WorldPoint& world) const {
    return SpreadToStationGrid(WorldToGrid(world));
  }
  WorldPoint StationGridToWorld(const GridPoint& grid) const {
    return GridToWorld(StationToSpreadGrid(grid));
  }

  int GetCurrentStationId(bool reload);
  void SetCurrentStation(int stationId);
  int LoadStations(std::vector<std::unique_ptr<Station>>& stations);
  void GetStatistics();

  void ReloadData();
  void Dump();

  // Data points (see store/dp.h).
  int CreateDatapoints(XMLProtocol* protocol);
  // Whether the last CreateDatapoints stored its rows (false after a database error).
  bool DatapointsStored() const { return datapointsStored_; }
  void ComputeDatapointGeometry();

  // ProtocolTask.
  Electrode* FindSpreadItem(const SpreadElectrodeRef& ref) override;
  bool CanBeUsedAs(Electrode* electrode, int role) override;
  void AddUsage(Electrode* electrode, bool ab, int delta) override;
  void ClearUsage() override;
  wxString FormatItemPosition(const SpreadElectrodeRef& ref) override;
  wxString FormatItemPosition(const SpreadItem* item) const override;
  bool GetStationPosition(GridPoint* position) override;
  GridPoint GetElectrodeGridPosition(Electrode* electrode) override;
  void CreateDatapoints(Protocol* protocol) override;
  // Records the status of the items measured in the measure (see store/dp.h).
  bool MarkDatapointsMeasured(const std::vector<DatapointItem*>& items, int status, int measureId,
                              wxString& failure) override;
  int GetArrayCode() override { return ArrayCode; }
  void DumpSpread() override;

  int ID;
  wxString Name;
  wxDateTime Time;
  bool Active = false;
  WorldPoint Extent;
  int DatapointCount = 0;
  WorldPoint ExtentWorld;
  int CurrentStationID = -1;
  wxString SpreadFile;
  wxString ProtocolFile;
  WorldPoint ElectrodeSpacing{1, 1, 1};
  WorldPoint BaseReference;
  int ArrayCode = -1;

 private:
  // S: the current station's grid position; null without a station object.
  const GridPoint* StationPosition() const;

  Project* project_;  // not owned
  std::unique_ptr<Spread> spread_;
  std::unique_ptr<XMLProtocol> protocol_;
  std::unique_ptr<Station> station_;
  std::unique_ptr<TaskPositions> positions_;
  bool datapointsStored_ = true;
  std::uint64_t identity_;
};

using TaskArray = std::vector<std::unique_ptr<Task>>;

// Applies the stored defaults of new tasks from the system database.
void LoadDefaultTaskSettings(Task& task);

// Position text of a spread item for the task: "(NOT IN SPREAD)" without an item,
// "(NO STATION)" without a station object, else the absolute grid point's text and ";".
wxString FormatItemPosition(const Task& task, const SpreadItem* item);

// Copies the task (row, task settings, acquisition settings) into the destination under a
// free name; the new id, or -1 when a project is missing or the database refused.
int CopyTaskToProject(Task& task, Project* destination, Project* source);
