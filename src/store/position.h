// Positions of a task in the project's Positions table: the current position (type 6) that
// every measure refers to, stored once per setting, and the depth position (type 8), one row
// updated in place. Rows always belong to the project's active task. Callers hold the
// Instrument lock; nothing here locks.
#pragma once

#include <map>
#include <vector>

#include "layout/electrode.h"

class Project;

// PositionType values in use.
constexpr int kPositionTypeCurrent = 6;
constexpr int kPositionTypeDepth = 8;

struct PositionRecord {
  int id = -1;  // -1: not stored
  int positionType = kPositionTypeCurrent;
  WorldPoint position;
};

class TaskPositions {
 public:
  // Two depths closer than this (2^-22) count as the same, so re-entering a shown value
  // does not rewrite the row.
  static constexpr double kDepthTolerance = 1.0 / (1 << 22);

  // The point becomes the current position, not yet stored.
  void SetCurrent(const WorldPoint& point);
  const PositionRecord& GetCurrent() const { return current_; }
  // Stores the current position once and returns its row id; -1 when the insert failed.
  int StoreCurrent(Project& project);
  // The newest type-6 row of the active task; false (current reset) when there is none.
  bool LoadCurrent(Project& project);

  // Sets the depth (0, 0, z); false when a depth is set and z is within kDepthTolerance of it.
  bool SetDepth(double z);
  // False with 0 while no depth was set or loaded; else the depth's z (+infinity if remote).
  bool GetDepth(double& z) const;
  // Inserts the depth the first time, updates its row afterwards.
  void StoreDepth(Project& project);
  // The first type-8 row of the active task, when there is one.
  void LoadDepth(Project& project);

  static bool LoadById(Project& project, int id, PositionRecord& out);
  // Highest id of the task's rows of the type; 0 when none; -1 after a database error.
  static int GetLastId(Project& project, int taskId, int positionType);
  static void ListOfType(Project& project, int taskId, int positionType,
                         std::vector<PositionRecord>& out);
  // Inserts a row for the active task; the new id, -1 on failure.
  static int Insert(Project& project, const WorldPoint& point, int positionType);
  // True when the row changed.
  static bool Update(Project& project, const WorldPoint& point, int id);

 private:
  PositionRecord current_;
  PositionRecord depth_{-1, kPositionTypeDepth, WorldPoint()};
  bool depthSet_ = false;
};

// Adds the task's rows of the type under their ids, keeping entries already in the map.
void GetPositionTypeRows(Project& project, int taskId, int positionType,
                         std::map<int, PositionRecord>& rows);
