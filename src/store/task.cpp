// Tasks: their rows and settings, the objects built from them, point conversions, stations
// and statistics. Database errors are printed with this module's name and answered with the
// documented failure value; values reach SQL only as bound parameters.
#include "store/task.h"

#include <wx/wxsqlite3.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/locks.h"
#include "core/settings.h"
#include "core/system.h"
#include "core/utils.h"
#include "store/datapoints.h"
#include "store/project.h"
#include "store/station_rows.h"

namespace {

constexpr const char* kModule = "task";
constexpr const char* kTaskSettingsTable = "TaskSettings";
constexpr const char* kAcqSettingsTable = "AcqSettings";
constexpr int kTaskScopeKey2 = -1;
constexpr int kDefaultsScope = -1;

// X columns that read 100000 or more come from no real electrode and count as 0.
constexpr double kStatisticsXLimit = 100000.0;

constexpr const char* kSelectTaskColumns =
    "SELECT ID,Name,datetime(Time,'localtime'),Active,PosX,PosY,PosZ,SpacingX,SpacingY,"
    "SpacingZ,ArrayCode FROM Tasks";

WorldPoint ParsePointText(const wxString& text) {
  WorldPoint point;
  ParsePoint(point.x, point.y, point.z, text);
  return point;
}

const WorldPoint kDefaultSpacing{1, 1, 1};
const WorldPoint kDefaultBase{0, 0, 0};

// A z spacing that is practically zero means "not given".
void ApplySpacingRule(WorldPoint& spacing) {
  // Any z spacing whose magnitude is below Task::kMinSpacingZ becomes 1.0. For example, a stored
  // SpacingZ of 0 reads back as 1.0, so GridToWorld does not flatten z and WorldToGrid does not
  // turn every point remote because of that axis.
  if (std::fabs(spacing.z) < Task::kMinSpacingZ) spacing.z = 1.0;
}

// A remote point is returned unchanged, and a remote station makes the result remote. Otherwise
// the station position is added axis by axis. For example, point (2,0,0) on station (10,5,0) gives
// (12,5,0).
GridPoint PlaceOnStation(const GridPoint& point, const GridPoint& station) {
  if (point.remote) return point;
  if (station.remote) return station;
  return GridPoint(point.x + station.x, point.y + station.y, point.z + station.z, false);
}

// Largest magnitude below which "%g" (six significant digits) prints a whole number as
// its plain digits; from 1e6 on it switches to an exponent.
constexpr double kPlainWholeLimit = 1e6;

// Writes "%g" of value at out and returns the number of bytes (at most kNumberBytes - 1).
// Electrode positions are nearly always whole grid units, whose digits are written directly;
// any other value goes through snprintf.
constexpr int kNumberBytes = 32;  // "%g" gives at most 13 characters, e.g. "-1.23457e+308"
// Writes into out with no terminating zero; the caller adds the separator. Zero is handled first
// so that -0.0 writes "-0", as "%g" would. For example, -305 collects the digits '5','0','3' in
// reverse, then writes "-305" and returns 4.
int WriteNumber(char* out, double value) {
  if (value == 0.0) {
    int length = 0;
    if (std::signbit(value)) out[length++] = '-';
    out[length++] = '0';
    return length;
  }
  // Below 1e6 in magnitude a whole value fits in a long, and "%g" would print it as the same plain
  // digits. The digit loop therefore gives the same bytes without a formatting call.
  if (std::fabs(value) < kPlainWholeLimit && value == std::trunc(value)) {
    long whole = static_cast<long>(value);
    char digits[kNumberBytes];
    int count = 0;
    const bool negative = whole < 0;
    if (negative) whole = -whole;
    do {
      digits[count++] = static_cast<char>('0' + whole % 10);
      whole /= 10;
    } while (whole != 0);
    int length = 0;
    if (negative) out[length++] = '-';
    while (count > 0) out[length++] = digits[--count];
    return length;
  }
  // snprintf returns the length it would have written. A negative result counts as nothing
  // written, and a longer result is clamped to the 31 bytes actually in the buffer.
  const int length = std::snprintf(out, kNumberBytes, "%g", value);
  return length < 0 ? 0 : std::min(length, kNumberBytes - 1);
}

// PositionToText(point) followed by ";". Data-point keys name every electrode this way, so a
// synchronisation formats tens of thousands of them: bytes built directly are far cheaper than
// the wide formatting of wxString::Format and read the same (both follow the C locale). Only
// a non-ASCII decimal separator takes the locale's conversion.
wxString PositionKeyText(const GridPoint& point) {
  // A remote point's key ignores its coordinates.
  if (point.remote) return "R;";
  // Three numbers of at most 31 bytes, each with its ';', need at most 96 bytes, which is exactly
  // 3 * kNumberBytes.
  char text[3 * kNumberBytes];
  int length = 0;
  for (const double value : {point.x, point.y, point.z}) {
    length += WriteNumber(text + length, value);
    text[length++] = ';';
  }
  wchar_t wide[3 * kNumberBytes];
  for (int i = 0; i < length; ++i) {
    const unsigned char byte = static_cast<unsigned char>(text[i]);
    // A byte of 0x80 or above can only come from snprintf's locale decimal separator. The narrow
    // text then goes through wxString's own conversion instead of the byte-by-byte widening used
    // for ASCII.
    if (byte >= 0x80) return wxString(text, length);
    wide[i] = static_cast<wchar_t>(byte);
  }
  return wxString(wide, length);
}

}  // namespace

// The row and its settings are read right away through LoadRow. A task that is not found keeps the
// given id and its default fields.
Task::Task(Project* project, int id) : ID(id), project_(project), identity_(NewObjectIdentity()) {
  LoadRow(project);
}

// Copies only the row fields listed here. The spread, protocol, station and positions of the copy
// start empty and are built on first use, and the copy gets an identity of its own.
Task::Task(const Task& other)
    : ProtocolTask(),
      ID(other.ID),
      Name(other.Name),
      Time(other.Time),
      Active(other.Active),
      DatapointCount(other.DatapointCount),
      ExtentWorld(other.ExtentWorld),
      CurrentStationID(other.CurrentStationID),
      ElectrodeSpacing(other.ElectrodeSpacing),
      BaseReference(other.BaseReference),
      ArrayCode(other.ArrayCode),
      project_(other.project_),
      identity_(NewObjectIdentity()) {}

Task::~Task() {
  // Owned objects go in the order spread, protocol, station, positions.
  spread_.reset();
  protocol_.reset();
  station_.reset();
  positions_.reset();
}

Project* Task::GetProject() const {
  return project_;
}

// Returns false without a project, for id -1, for a missing row and after a database error.
// Settings are read only after the row. They then replace the row's spacing and base reference:
// with the key or with the defaults (1,1,1) and (0,0,0) when a key is missing.
bool Task::LoadRow(Project* project) {
  if (project == nullptr || ID == -1) return false;
  try {
    Database& db = project->GetDatabase();
    wxSQLite3Statement statement =
        db.PrepareStatement(wxString(kSelectTaskColumns) + " WHERE ID = ?;");
    statement.Bind(1, ID);
    wxSQLite3ResultSet rows = statement.ExecuteQuery();
    if (!rows.NextRow()) return false;
    ID = rows.GetInt(0);
    Name = rows.GetAsString(1);
    // SQLite's datetime() gives "YYYY-MM-DD HH:MM:SS", so the date and time are separated by a
    // space, not 'T'.
    Time.ParseISOCombined(rows.GetAsString(2), ' ');
    Active = rows.GetInt(3) != 0;
    // A NULL position or spacing column reads as 0, and a NULL ArrayCode reads as -1.
    BaseReference = WorldPoint(rows.GetDouble(4, 0), rows.GetDouble(5, 0), rows.GetDouble(6, 0));
    ElectrodeSpacing = WorldPoint(rows.GetDouble(7, 0), rows.GetDouble(8, 0), rows.GetDouble(9, 0));
    ApplySpacingRule(ElectrodeSpacing);
    ArrayCode = rows.GetInt(10, -1);
  } catch (const wxSQLite3Exception& e) {
    PrintDbException(e, kModule, __LINE__);
    return false;
  }
  // A failure here is printed inside LoadSettings, and LoadRow still answers true.
  LoadSettings(*project);
  return true;
}

void Task::LoadSettings(Project& project) {
  try {
    SettingsTable table(&project.GetDatabase(), kTaskSettingsTable, ID, kTaskScopeKey2);
    ApplySettings(table);
  } catch (const wxSQLite3Exception& e) {
    PrintDbException(e, kModule, __LINE__);
  }
}

// Each key missing from the table takes the default given here. Spacing and base reference are
// stored as PositionToText text and parsed back into points.
void Task::ApplySettings(SettingsTable& table) {
  wxString text;
  table.GetString("ElectrodeSpacing", &text, PositionToText(kDefaultSpacing));
  ElectrodeSpacing = ParsePointText(text);
  table.GetString("BaseReference", &text, PositionToText(kDefaultBase));
  BaseReference = ParsePointText(text);
  table.GetString("SpreadFile", &SpreadFile, wxEmptyString);
  table.GetString("ProtocolFile", &ProtocolFile, wxEmptyString);
}

// Only fills the table; SaveSettings, SaveDefaultSettings and CopyTaskToProject call Save
// afterwards.
void Task::StoreSettings(SettingsTable& table) const {
  table.SetString("ElectrodeSpacing", PositionToText(ElectrodeSpacing));
  table.SetString("BaseReference", PositionToText(BaseReference));
  table.SetString("SpreadFile", SpreadFile);
  table.SetString("ProtocolFile", ProtocolFile);
}

void Task::SaveSettings() {
  LockedInstrument(__FILE__, __LINE__);
  Project* project = GetProject();
  if (project == nullptr) return;
  try {
    SettingsTable table(&project->GetDatabase(), kTaskSettingsTable, ID, kTaskScopeKey2);
    StoreSettings(table);
    table.Save(true);
  } catch (const wxSQLite3Exception& e) {
    PrintDbException(e, kModule, __LINE__);
  }
}

// The defaults live in the system database under both keys -1, the same place
// LoadDefaultTaskSettings reads from.
void Task::SaveDefaultSettings() {
  try {
    SystemDatabase db;
    SettingsTable table(&db, kTaskSettingsTable, kDefaultsScope, kDefaultsScope);
    StoreSettings(table);
    table.Save(true);
  } catch (const wxSQLite3Exception& e) {
    PrintDbException(e, kModule, __LINE__);
  }
}

void LoadDefaultTaskSettings(Task& task) {
  try {
    SystemDatabase db;
    SettingsTable table(&db, kTaskSettingsTable, kDefaultsScope, kDefaultsScope);
    task.ApplySettings(table);
  } catch (const wxSQLite3Exception& e) {
    PrintDbException(e, kModule, __LINE__);
  }
}

// Read from the database on every call, never cached. The answer is 0 without a project, for a
// missing key and after a database error.
int Task::GetProtocolMode() {
  LockedInstrument(__FILE__, __LINE__);
  Project* project = GetProject();
  if (project == nullptr) return 0;
  try {
    SettingsTable table(&project->GetDatabase(), kTaskSettingsTable, ID, kTaskScopeKey2);
    long mode = 0;
    table.GetLong("ProtocolMode", &mode, 0);
    return static_cast<int>(mode);
  } catch (const wxSQLite3Exception& e) {
    PrintDbException(e, kModule, __LINE__);
    return 0;
  }
}

void Task::SetProtocolMode(int mode) {
  LockedInstrument(__FILE__, __LINE__);
  Project* project = GetProject();
  if (project == nullptr) return;
  try {
    SettingsTable table(&project->GetDatabase(), kTaskSettingsTable, ID, kTaskScopeKey2);
    table.SetInt("ProtocolMode", mode);
    table.Save(true);
  } catch (const wxSQLite3Exception& e) {
    PrintDbException(e, kModule, __LINE__);
  }
}

// True only when a Tasks row with this ID was updated. An unknown ID changes nothing and gives
// false. Name must already hold the new name.
bool Task::Rename(Project& project) {
  try {
    Database& db = project.GetDatabase();
    wxSQLite3Statement statement = db.PrepareStatement("UPDATE Tasks SET Name=? WHERE ID=?;");
    statement.Bind(1, Name);
    statement.Bind(2, ID);
    return statement.ExecuteUpdate() > 0;
  } catch (const wxSQLite3Exception& e) {
    PrintDbException(e, kModule, __LINE__);
    return false;
  }
}

// ---- Objects built on first use ---------------------------------------------------------

Spread* Task::GetSpread() {
  // Built once from the SpreadFile set at that moment; a later change of SpreadFile does not
  // reload it. An existing station is attached here, and a station made afterwards by GetStation
  // is not.
  if (!spread_) {
    spread_ = std::make_unique<Spread>();
    spread_->Load(SpreadFile);
    if (station_) spread_->SetStation(station_.get());
  }
  return spread_.get();
}

XMLProtocol* Task::GetProtocol() {
  if (!protocol_) {
    // Built once from ProtocolFile, so every protocol query below builds and loads it on first
    // use.
    protocol_ = std::make_unique<XMLProtocol>(wxFileName(ProtocolFile));
    protocol_->Load();
  }
  return protocol_.get();
}

Station* Task::GetStation() {
  LockedInstrument(__FILE__, __LINE__);
  if (!station_) {
    station_ = std::make_unique<Station>();
    if (Project* project = GetProject()) {
      try {
        // With CurrentStationID -1, LoadStation only sets the id to -1. The station keeps the
        // position a new Station starts with.
        LoadStation(*station_, project->GetDatabase(), CurrentStationID);
      } catch (const wxSQLite3Exception& e) {
        PrintDbException(e, kModule, __LINE__);
      }
    }
  }
  return station_.get();
}

TaskPositions* Task::GetPositions() {
  if (!positions_) positions_ = std::make_unique<TaskPositions>();
  return positions_.get();
}

int Task::GetDatapointsLeft() {
  XMLProtocol* protocol = GetProtocol();
  return protocol ? protocol->GetRemaining() : 0;
}

bool Task::HasProtocol(bool needDatapoints) {
  XMLProtocol* protocol = GetProtocol();
  if (protocol == nullptr) return false;
  // With needDatapoints, the protocol also has to have data points left.
  return !needDatapoints || protocol->GetRemaining() > 0;
}

void Task::RewindProtocol(bool reset) {
  if (XMLProtocol* protocol = GetProtocol()) protocol->Rewind(this, reset);
}

ActionList* Task::GetUserSelect() {
  XMLProtocol* protocol = GetProtocol();
  return protocol ? protocol->GetUserSelect() : nullptr;
}

int Task::GetKind() {
  // A user-select task is reported as such even when its array code is the borehole one.
  if (IsUserSelect()) return kTaskKindUserSelect;
  if (ArrayCode == kBoreholeArrayCode) return kTaskKindBorehole;
  return kTaskKindNormal;
}

// ---- Points -------------------------------------------------------------------------------

void Task::SetSpacing(const WorldPoint& spacing) {
  ElectrodeSpacing = spacing;
  ApplySpacingRule(ElectrodeSpacing);
}

// The remote checks run in this order: grid point, base reference, spacing. Otherwise world = base
// + grid × spacing per axis. For example, base (100,0,0), spacing (2,2,1) and grid (3,1,0) give
// (106,2,0).
WorldPoint Task::GridToWorld(const GridPoint& grid) const {
  if (grid.remote) return WorldPoint(grid.x, grid.y, grid.z, true);
  if (BaseReference.remote) return BaseReference;
  if (ElectrodeSpacing.remote) return ElectrodeSpacing;
  return WorldPoint(BaseReference.x + grid.x * ElectrodeSpacing.x,
                    BaseReference.y + grid.y * ElectrodeSpacing.y,
                    BaseReference.z + grid.z * ElectrodeSpacing.z, false);
}

// The inverse of GridToWorld, so (106,2,0) with the same base and spacing gives (3,1,0) again. A
// zero spacing on any axis makes the result the remote point (0,0,0) instead of dividing by zero.
GridPoint Task::WorldToGrid(const WorldPoint& world) const {
  auto asGrid = [](const WorldPoint& p) { return GridPoint(p.x, p.y, p.z, p.remote); };
  if (world.remote) return asGrid(world);
  if (BaseReference.remote) return asGrid(BaseReference);
  if (ElectrodeSpacing.remote) return asGrid(ElectrodeSpacing);
  if (ElectrodeSpacing.x == 0 || ElectrodeSpacing.y == 0 || ElectrodeSpacing.z == 0)
    return GridPoint(0, 0, 0, true);
  return GridPoint((world.x - BaseReference.x) / ElectrodeSpacing.x,
                   (world.y - BaseReference.y) / ElectrodeSpacing.y,
                   (world.z - BaseReference.z) / ElectrodeSpacing.z, false);
}

// Null until GetStation or SetCurrentStation has built the station. Until then, both station
// conversions return the grid point unchanged.
const GridPoint* Task::StationPosition() const {
  return station_ ? &station_->GetPosition() : nullptr;
}

GridPoint Task::StationToSpreadGrid(const GridPoint& grid) const {
  const GridPoint* s = StationPosition();
  if (s == nullptr) return grid;
  return PlaceOnStation(grid, *s);
}

// Undoes StationToSpreadGrid: (12,5,0) with station (10,5,0) gives (2,0,0). A remote station is
// returned itself.
GridPoint Task::SpreadToStationGrid(const GridPoint& grid) const {
  const GridPoint* s = StationPosition();
  if (s == nullptr || grid.remote) return grid;
  if (s->remote) return *s;
  return GridPoint(grid.x - s->x, grid.y - s->y, grid.z - s->z, false);
}

// The item's spread grid position is shifted by the station position and written as a key. For
// example, spread (2,0,0) at station (10,5,0) gives "12;5;0;".
wxString FormatItemPosition(const Task& task, const SpreadItem* item) {
  if (item == nullptr) return "(NOT IN SPREAD)";
  const Station* station = task.GetStationObject();
  if (station == nullptr) return "(NO STATION)";
  return PositionKeyText(PlaceOnStation(SpreadGridPosition(item), station->GetPosition()));
}

// ---- Stations and statistics ------------------------------------------------------------

int Task::GetCurrentStationId(bool reload) {
  // A cached id other than -1 is returned without a query. A cached -1 or reload asks the database
  // again. The current station is the task's highest station ID.
  LockedInstrument(__FILE__, __LINE__);
  if (reload)
    CurrentStationID = -1;
  else if (CurrentStationID != -1)
    return CurrentStationID;
  Project* project = GetProject();
  if (project == nullptr) return -1;
  try {
    Database& db = project->GetDatabase();
    wxSQLite3Statement count = db.PrepareStatement("SELECT COUNT(*) FROM Stations WHERE TaskID=?;");
    count.Bind(1, ID);
    // The count comes first because MAX over no rows gives NULL; a task without stations answers
    // -1 instead.
    if (count.ExecuteScalar() <= 0) {
      CurrentStationID = -1;
    } else {
      wxSQLite3Statement max = db.PrepareStatement("SELECT MAX(ID) FROM Stations WHERE TaskID=?;");
      max.Bind(1, ID);
      CurrentStationID = max.ExecuteScalar();
    }
  } catch (const wxSQLite3Exception& e) {
    PrintDbException(e, kModule, __LINE__);
    CurrentStationID = -1;
  }
  return CurrentStationID;
}

// Id -1 asks for the task's latest station. When the task has none, the spread's position id is
// cleared to -1 and nothing is loaded.
void Task::SetCurrentStation(int stationId) {
  LockedInstrument(__FILE__, __LINE__);
  if (stationId == -1) {
    stationId = GetCurrentStationId(true);
    if (stationId == -1) {
      CurrentStationID = -1;
      GetSpread()->SetPositionId(-1);
      return;
    }
  }
  if (station_) {
    // Nothing to reload when the station already holds the requested id.
    if (stationId == CurrentStationID && station_->GetId() == stationId) return;
    CurrentStationID = stationId;
    if (Project* project = GetProject()) {
      try {
        LoadStation(*station_, project->GetDatabase(), stationId);
      } catch (const wxSQLite3Exception& e) {
        PrintDbException(e, kModule, __LINE__);
      }
    }
  } else {
    // CurrentStationID is set before GetStation, since GetStation loads the station from it.
    CurrentStationID = stationId;
    GetStation();
  }
  // Reached only once station_ exists. The spread, built here if needed, follows the station's
  // spread position id.
  GetSpread()->SetPositionId(station_->GetSpreadPositionId());
}

// Appends to the given vector without clearing it, in ID order, and returns its total size,
// entries already there included. A NULL position reads as 0 and a NULL spread position id as -1.
int Task::LoadStations(std::vector<std::unique_ptr<Station>>& stations) {
  LockedInstrument(__FILE__, __LINE__);
  Project* project = GetProject();
  if (project == nullptr) return static_cast<int>(stations.size());
  try {
    Database& db = project->GetDatabase();
    wxSQLite3Statement statement = db.PrepareStatement(
        "SELECT   ID,  PosX,  PosY,  PosZ,  SpreadPositionID  FROM Stations WHERE TaskID = ? "
        "ORDER BY ID;");
    statement.Bind(1, ID);
    wxSQLite3ResultSet rows = statement.ExecuteQuery();
    while (rows.NextRow()) {
      auto station = std::make_unique<Station>();
      station->SetId(rows.GetInt(0));
      station->SetPosition(
          GridPoint(rows.GetDouble(1, 0), rows.GetDouble(2, 0), rows.GetDouble(3, 0), false));
      station->SetSpreadPositionId(rows.GetInt(4, -1));
      stations.push_back(std::move(station));
    }
  } catch (const wxSQLite3Exception& e) {
    PrintDbException(e, kModule, __LINE__);
  }
  return static_cast<int>(stations.size());
}

// Only data points with Ready other than 0 count. An aggregate query always gives one row, so
// without such points COUNT is 0, every NULL Min or Max reads as 0, and all extents become 0.
void Task::GetStatistics() {
  LockedInstrument(__FILE__, __LINE__);
  Project* project = GetProject();
  if (project == nullptr) return;
  try {
    Database& db = project->GetDatabase();
    wxSQLite3Statement statement = db.PrepareStatement(
        " SELECT Count(*),   Min(APosX),   Max(APosX),   Min(APosY),   Max(APosY),   Min(APosZ),"
        "   Max(APosZ),   Min(BPosX),   Max(BPosX),   Min(BPosY),   Max(BPosY),   Min(BPosZ),"
        "   Max(BPosZ),   Min(MPosX),   Max(MPosX),   Min(MPosY),   Max(MPosY),   Min(MPosZ),"
        "   Max(MPosZ),   Min(NPosX),   Max(NPosX),   Min(NPosY),   Max(NPosY),   Min(NPosZ),"
        "   Max(NPosZ)  FROM DP_ABMN WHERE TaskID=? AND Ready<>0;");
    statement.Bind(1, ID);
    wxSQLite3ResultSet rows = statement.ExecuteQuery();
    if (!rows.NextRow()) return;
    constexpr int kElectrodes = 4;
    constexpr int kAxes = 3;
    constexpr int kColumnsPerElectrode = 2 * kAxes;
    double minimum[kAxes];
    double maximum[kAxes];
    for (int axis = 0; axis < kAxes; ++axis) {
      for (int electrode = 0; electrode < kElectrodes; ++electrode) {
        // Each electrode has six columns, a Min and a Max per axis, after the count in column 0.
        // For example, B (electrode 1) on y (axis 1) is column 1 + 6 + 2 = 9, Min(BPosY), with
        // Max(BPosY) in column 10.
        const int column = 1 + electrode * kColumnsPerElectrode + axis * 2;
        const double low = rows.GetDouble(column, 0);
        double high = rows.GetDouble(column + 1, 0);
        if (axis == 0 && high >= kStatisticsXLimit) high = 0;
        minimum[axis] = electrode == 0 ? low : std::min(minimum[axis], low);
        maximum[axis] = electrode == 0 ? high : std::max(maximum[axis], high);
      }
    }
    // Extent is in grid units and ExtentWorld is scaled by the spacing. For example, x ranging
    // from 0 to 20 with spacing 2.5 gives 20 and 50.
    Extent = WorldPoint(std::fabs(maximum[0] - minimum[0]), std::fabs(maximum[1] - minimum[1]),
                        std::fabs(maximum[2] - minimum[2]));
    ExtentWorld = ElectrodeSpacing.remote
                      ? ElectrodeSpacing
                      : WorldPoint(Extent.x * ElectrodeSpacing.x, Extent.y * ElectrodeSpacing.y,
                                   Extent.z * ElectrodeSpacing.z);
    // Set last, so a database error partway through leaves the previous count.
    DatapointCount = rows.GetInt(0);
  } catch (const wxSQLite3Exception& e) {
    PrintDbException(e, kModule, __LINE__);
  }
}

void Task::ReloadData() {
  LockedInstrument(__FILE__, __LINE__);
  TaskDataSink* sink = GetTaskDataSink();
  if (sink == nullptr) return;
  try {
    sink->LoadTask(GetProject(), this);
  } catch (...) {
    PrintCaughtException(kModule, __LINE__);
  }
}

void Task::Dump() {
  if (spread_) spread_->Dump();
  if (protocol_) protocol_->Dump(this);
  if (station_) station_->Dump();
}

// ---- ProtocolTask -------------------------------------------------------------------------

Electrode* Task::FindSpreadItem(const SpreadElectrodeRef& ref) {
  // Does not build the spread: before GetSpread has run, every reference answers null.
  return spread_ ? spread_->FindElectrode(ref.index, ref.role) : nullptr;
}

bool Task::CanBeUsedAs(Electrode* electrode, int role) {
  return electrode != nullptr && electrode->CanBeUsedAs(role);
}

// ab picks the AB count, otherwise the MN count. delta may be negative to take a usage back.
void Task::AddUsage(Electrode* electrode, bool ab, int delta) {
  if (electrode == nullptr) return;
  if (ab)
    electrode->SetABCount(electrode->GetABCount() + delta);
  else
    electrode->SetMNCount(electrode->GetMNCount() + delta);
}

void Task::ClearUsage() { GetSpread()->ClearUsage(); }

wxString Task::FormatItemPosition(const SpreadItem* item) const {
  return ::FormatItemPosition(*this, item);
}

wxString Task::FormatItemPosition(const SpreadElectrodeRef& ref) {
  return ::FormatItemPosition(*this, FindSpreadItem(ref));
}

bool Task::GetStationPosition(GridPoint* position) {
  const GridPoint* s = StationPosition();
  if (s == nullptr) return false;
  *position = *s;
  return true;
}

GridPoint Task::GetElectrodeGridPosition(Electrode* electrode) {
  return electrode != nullptr ? SpreadGridPosition(electrode) : GridPoint();
}

void Task::CreateDatapoints(Protocol* protocol) {
  // A protocol that is not an XMLProtocol reaches the overload as null.
  CreateDatapoints(dynamic_cast<XMLProtocol*>(protocol));
}

void Task::DumpSpread() {
  if (spread_) spread_->Dump();
}

// ---- Copy into another project ------------------------------------------------------------

int CopyTaskToProject(Task& task, Project* destination, Project* source) {
  if (destination == nullptr || source == nullptr) return -1;
  wxString name = task.Name;
  try {
    Database& db = destination->GetDatabase();
    wxSQLite3Statement taken = db.PrepareStatement("SELECT Name From Tasks WHERE Name=?; ");
    // The suffix is always built from the original name. If "Survey" is taken, "Survey_1", then
    // "Survey_2" are tried until one is free.
    for (int i = 1;; ++i) {
      // The statement is reused, so it is reset before each new bind.
      taken.Reset();
      taken.Bind(1, name);
      wxSQLite3ResultSet rows = taken.ExecuteQuery();
      if (!rows.NextRow()) break;
      name = wxString::Format("%s_%d", task.Name, i);
    }
  } catch (const wxSQLite3Exception& e) {
    // The last candidate is used.
    PrintDbException(e, kModule, __LINE__);
  }
  try {
    Database& db = destination->GetDatabase();
    // The row and its settings are one transaction: no copy without its files.
    DbTransaction transaction(db, kModule, WXSQLITE_TRANSACTION_IMMEDIATE);
    // The new row is inactive and stores the spacing and array code. Its base reference and files
    // travel in the settings copied below.
    wxSQLite3Statement insert = db.PrepareStatement(
        "INSERT INTO Tasks (Name,Active,SpacingX,SpacingY,SpacingZ,ArrayCode) "
        "VALUES(?,0,?,?,?,?);");
    insert.Bind(1, name);
    insert.Bind(2, task.ElectrodeSpacing.x);
    insert.Bind(3, task.ElectrodeSpacing.y);
    insert.Bind(4, task.ElectrodeSpacing.z);
    insert.Bind(5, task.ArrayCode);
    insert.ExecuteUpdate();
    // The new task's id is the rowid of the insert just made on the destination connection.
    const int newId = static_cast<int>(db.GetLastRowId().GetValue());

    SettingsTable from(&source->GetDatabase(), kTaskSettingsTable, task.ID, kTaskScopeKey2);
    // Fills the given task object with the source's stored settings: its spacing, base reference
    // and file names change too, not only the copy's.
    task.ApplySettings(from);
    SettingsTable to(&db, kTaskSettingsTable, newId, kTaskScopeKey2);
    to.CopyFrom(from);
    // The task's settings always hold their four keys, so a save that stores nothing failed
    // (the guard then takes the row back).
    if (to.Save(true) == 0) return -1;

    // The acquisition settings travel as their stored rows; keys the source lacks read as
    // their defaults on both sides.
    SettingsTable acqFrom(&source->GetDatabase(), kAcqSettingsTable, task.ID, kTaskScopeKey2);
    SettingsTable acqTo(&db, kAcqSettingsTable, newId, kTaskScopeKey2);
    acqTo.CopyFrom(acqFrom);
    acqTo.Save(true);
    transaction.Commit();
    // The id of the new task in the destination project; -1 is returned on every failure.
    return newId;
  } catch (const wxSQLite3Exception& e) {
    PrintDbException(e, kModule, __LINE__);
    return -1;
  }
}
