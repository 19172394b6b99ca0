// Store benchmark: creating the data points of a protocol the task reads from its file,
// storing one measure and loading a large task into memory, each timed against a plain SQLite
// program doing the same inserts and selects with prepared statements in one transaction.
// Prints the figures; asserts nothing.
#include <wx/config.h>
#include <wx/init.h>
#include <wx/log.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/config.h"
#include "core/locks.h"
#include "layout/xmlprotocol.h"
#include "store/data_mgr.h"
#include "store/datapoints.h"
#include "store/project.h"
#include "store/result.h"
#include "store/task.h"
#include "store/value_rows.h"
// After the wrapper: the plain header defines macros that clash with the wrapper's enums.
#include <sqlite3.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// MakeProtocol stops at this many data points, however many configurations the line would allow.
constexpr int kDatapoints = 5000;
constexpr int kElectrodes = 100;        // on one line, 1 m apart
constexpr int kRxPairsPerMeasure = 12;  // one per measuring channel
constexpr int kMeasureChannels = 14;    // 12 measuring channels and the two monitors
constexpr int kRowsPerChannel = 3;      // about 40 rows per measure
constexpr int kStoredMeasures = 100;    // averaged, each its own transaction
constexpr int kTaskValueRows = 100000;
constexpr int kRepeats = 3;  // best of, for the whole-task figures

using Clock = std::chrono::steady_clock;

// Wall time of one call, taken from the monotonic clock and given in milliseconds.
double Milliseconds(const std::function<void()>& run) {
  const auto start = Clock::now();
  run();
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Prints one line per comparison. The ratio is store time over plain time, and it is 0 when the
// plain time is zero.
void Report(const char* what, double ours, double plain) {
  std::printf("%-44s store %9.2f ms   plain SQLite %9.2f ms   ratio %.2f\n", what, ours, plain,
              plain > 0 ? ours / plain : 0.0);
}

// ---- Plain SQLite ------------------------------------------------------------------------

struct Plain {
  // Each Plain owns one connection, opened in the constructor and closed in the destructor. The 5
  // s busy timeout makes statements wait for a lock held elsewhere instead of failing at once.
  sqlite3* db = nullptr;
  explicit Plain(const fs::path& file) {
    sqlite3_open(file.c_str(), &db);
    sqlite3_busy_timeout(db, 5000);
  }
  ~Plain() { sqlite3_close(db); }
  void Exec(const char* sql) { sqlite3_exec(db, sql, nullptr, nullptr, nullptr); }
  // On failure it prints SQLite's error message and returns the statement pointer as prepare left
  // it.
  sqlite3_stmt* Prepare(const char* sql) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) != SQLITE_OK)
      std::fprintf(stderr, "prepare failed: %s\n", sqlite3_errmsg(db));
    return st;
  }
};

struct Config {
  int a, b, m, n;  // electrode numbers on the line
};

// Dipole-dipole configurations: current dipole (a, a+s), potential dipoles further along.
std::vector<std::vector<Config>> MakeProtocol() {
  // The spacing s is the outer loop and the first current electrode a is the inner one, and each
  // (s, a) pair gives one measure. With s = 1 and a = 1, the current dipole is (1, 2) and the
  // potential dipoles run (3, 4), (4, 5), up to (14, 15) at n = 12. A dipole whose far electrode m
  // + s passes electrode 100 ends the measure early. The count checks in all three loops stop
  // everything at kDatapoints.
  std::vector<std::vector<Config>> measures;
  int count = 0;
  for (int s = 1; s < kElectrodes && count < kDatapoints; ++s) {
    // The bound a + 3s <= kElectrodes leaves room for at least the n = 1 potential dipole, (a +
    // 2s, a + 3s).
    for (int a = 1; a + 3 * s <= kElectrodes && count < kDatapoints; ++a) {
      std::vector<Config> measure;
      for (int n = 1; n <= kRxPairsPerMeasure && count < kDatapoints; ++n) {
        const int m = a + s + n * s;
        if (m + s > kElectrodes) break;
        measure.push_back({a, a + s, m, m + s});
        ++count;
      }
      if (!measure.empty()) measures.push_back(measure);
    }
  }
  return measures;
}

// The same rows the store writes for a data point, inserted and read back for their ids.
double PlainCreate(const fs::path& file, int taskId, const std::vector<std::vector<Config>>& p) {
  // Times the inserts and the read-back together in one transaction. It works on the copy of the
  // database made before the store wrote its own data points.
  Plain plain(file);
  return Milliseconds([&] {
    plain.Exec("BEGIN");
    sqlite3_stmt* insert = plain.Prepare(
        "INSERT INTO DP_ABMN (TaskID,DPKEY,APosX,APosY,APosZ,BPosX,BPosY,BPosZ,MPosX,MPosY,"
        "MPosZ,NPosX,NPosY,NPosZ,FocusX,FocusY,FocusZ,Ready,Mode,ModeValue) VALUES "
        "(?,?,?,0,0,?,0,0,?,0,0,?,0,0,?,0,?,0,0,0)");
    char key[128];
    for (const auto& measure : p) {
      for (const Config& c : measure) {
        // The key holds the zero-based electrode indices as x;y;z triples: a = 1, b = 2, m = 3, n
        // = 4 gives "0;0;0;1;0;0 2;0;0;3;0;0".
        std::snprintf(key, sizeof key, "%d;0;0;%d;0;0 %d;0;0;%d;0;0", c.a - 1, c.b - 1, c.m - 1,
                      c.n - 1);
        sqlite3_bind_int(insert, 1, taskId);
        sqlite3_bind_text(insert, 2, key, -1, SQLITE_TRANSIENT);
        // Positions are zero-based indices, matching the X = i - 1 that WriteSpread gives
        // electrode i.
        sqlite3_bind_double(insert, 3, c.a - 1);
        sqlite3_bind_double(insert, 4, c.b - 1);
        sqlite3_bind_double(insert, 5, c.m - 1);
        sqlite3_bind_double(insert, 6, c.n - 1);
        // The focus is taken from the electrode numbers: a = 1, b = 2, m = 3, n = 4 gives FocusX
        // 2.5 and FocusZ 0.5.
        sqlite3_bind_double(insert, 7, (c.a + c.n) / 2.0);
        sqlite3_bind_double(insert, 8, 0.5 * (c.m - c.b));
        sqlite3_step(insert);
        sqlite3_reset(insert);
      }
    }
    sqlite3_finalize(insert);
    sqlite3_stmt* select = plain.Prepare("SELECT ID, DPKEY FROM DP_ABMN WHERE TaskID = ?");
    sqlite3_bind_int(select, 1, taskId);
    // Ids and key lengths are summed so the reads are used. An empty result prints a note.
    long sum = 0;
    while (sqlite3_step(select) == SQLITE_ROW) {
      sum += sqlite3_column_int(select, 0);
      sum += sqlite3_column_bytes(select, 1);
    }
    sqlite3_finalize(select);
    plain.Exec("COMMIT");
    if (sum == 0) std::puts("(no rows)");
  });
}

// Returns the mean time per measure. The statement is prepared once, outside the timing, and each
// of the kStoredMeasures measures commits in its own transaction.
double PlainStoreMeasures(const fs::path& file, int rowsPerMeasure) {
  Plain plain(file);
  sqlite3_stmt* insert = plain.Prepare(
      "INSERT INTO DPV (TaskID,MeasureID,Channel,SeqNum,DatatypeID,DataValue,DataSDev,ADValue,"
      "ADRange,Status,N,DPID,MCycles,DataSDevType)  VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?);");
  const double total = Milliseconds([&] {
    for (int measure = 0; measure < kStoredMeasures; ++measure) {
      plain.Exec("BEGIN");
      for (int row = 0; row < rowsPerMeasure; ++row) {
        // Bound in column order: TaskID 1, MeasureID measure + 1, Channel cycling 1 to 14 (row 14
        // goes back to 1), SeqNum row, and DatatypeID 2.
        const int values[] = {1, measure + 1, row % kMeasureChannels + 1, row, 2};
        for (int i = 0; i < 5; ++i) sqlite3_bind_int(insert, i + 1, values[i]);
        sqlite3_bind_double(insert, 6, 100.0 + row);
        sqlite3_bind_double(insert, 7, 0.5);
        sqlite3_bind_double(insert, 8, 1234.0);
        sqlite3_bind_int(insert, 9, 3);
        sqlite3_bind_int(insert, 10, 0);
        sqlite3_bind_int(insert, 11, 4);
        // DPID is row + 1, the same ids the store side gives its rows.
        sqlite3_bind_int(insert, 12, row + 1);
        sqlite3_bind_int(insert, 13, 1);
        sqlite3_bind_int(insert, 14, 0);
        sqlite3_step(insert);
        sqlite3_reset(insert);
      }
      plain.Exec("COMMIT");
    }
  });
  sqlite3_finalize(insert);
  return total / kStoredMeasures;
}

// The five selects of a task load, every column read.
double PlainLoad(const fs::path& file, int taskId) {
  // Times all five selects inside one transaction, binding the task id to each. It reads every
  // column of every row as a double and sums it, so no column goes unread.
  Plain plain(file);
  // In order, the selects read data points, electrode tests, positions of type 6, and the task's
  // measures through their sessions. The last reads values of datatypes 1, 2, 3 and 13 on channels
  // 1 to 12, joined to their measures.
  const char* const selects[] = {
      "SELECT ID,  APosX,APosY,APosZ,   BPosX,BPosY,BPosZ,   MPosX,MPosY,MPosZ,   "
      "NPosX,NPosY,NPosZ,  FocusX, FocusY, FocusZ,  Ready, Note, Mode, ModeValue  FROM DP_ABMN "
      "WHERE TaskID = ? ;",
      "SELECT ID, PosX,PosY,PosZ, StationID, SwitchNumber,SwitchAddress, "
      "ResistanceValue,CurrentValue, TestStatus,UserSetting,TxStatus  FROM ElectrodeTestData "
      "WHERE TaskID = ? ;",
      "SELECT Id,PositionType,PosX,PosY,PosZ,IsRemote FROM Positions WHERE TaskID=? and "
      "positiontype=6",
      "Select measures.id, PositionID from measures, sessions where "
      "(sessions.id=measures.sessionid) and sessions.taskid= ?;",
      "SELECT dpv.ID, dpv.DPID, dpv.MeasureID, channel, SeqNum, DatatypeID, DataValue, DataSDev, "
      "dp_measure.ready, dpv.dpid, dpv.status, dpv.ADRange FROM DPV , DP_MEASURE WHERE TaskID = "
      "? AND  (DatatypeID=2 OR DATATYPEID=3 OR DATATYPEID=1 OR DATATYPEID=13) AND  (channel>=1 "
      "AND channel<=12) AND  (dpv.DPID=dp_measure.DPID AND dpv.MeasureID=dp_measure.MeasureID);",
  };
  double sum = 0;
  const double ms = Milliseconds([&] {
    plain.Exec("BEGIN");
    for (const char* sql : selects) {
      sqlite3_stmt* st = plain.Prepare(sql);
      sqlite3_bind_int(st, 1, taskId);
      const int columns = sqlite3_column_count(st);
      while (sqlite3_step(st) == SQLITE_ROW) {
        for (int c = 0; c < columns; ++c) sum += sqlite3_column_double(st, c);
      }
      sqlite3_finalize(st);
    }
    plain.Exec("COMMIT");
  });
  if (sum == 0) std::puts("(no rows)");
  return ms;
}

// Values for the task: each data point measured once, 20 rows of channels 1-12 each.
void FillTaskValues(const fs::path& file, int taskId) {
  // Runs on both databases so the two loads read the same values. It first deletes every DPV and
  // DP_MEASURE row, of any task.
  Plain plain(file);
  plain.Exec("BEGIN");
  plain.Exec("DELETE FROM DPV; DELETE FROM DP_MEASURE;");
  sqlite3_stmt* dpm =
      plain.Prepare("INSERT INTO DP_MEASURE (DPID, MeasureID, Ready) VALUES (?, ?, 1)");
  sqlite3_stmt* dpv = plain.Prepare(
      "INSERT INTO DPV (TaskID,MeasureID,DPID,Channel,SeqNum,DatatypeID,DataValue,DataSDev) "
      "VALUES (?,?,?,?,?,?,?,?)");
  sqlite3_stmt* ids = plain.Prepare("SELECT ID FROM DP_ABMN WHERE TaskID = ?");
  sqlite3_bind_int(ids, 1, taskId);
  std::vector<int> dps;
  while (sqlite3_step(ids) == SQLITE_ROW) dps.push_back(sqlite3_column_int(ids, 0));
  sqlite3_finalize(ids);
  // The 100,000 rows are shared by integer division, so 5,000 data points get 20 each. A count
  // that does not divide evenly leaves fewer rows in total.
  const int perDatapoint = kTaskValueRows / static_cast<int>(dps.size());
  for (size_t i = 0; i < dps.size(); ++i) {
    // Twelve consecutive data points share a measure and take channels 1 to 12, so i = 25 goes to
    // measure 3 on channel 2.
    const int measure = static_cast<int>(i) / kRxPairsPerMeasure + 1;
    sqlite3_bind_int(dpm, 1, dps[i]);
    sqlite3_bind_int(dpm, 2, measure);
    sqlite3_step(dpm);
    sqlite3_reset(dpm);
    for (int v = 0; v < perDatapoint; ++v) {
      // DatatypeID cycles through 1, 2 and 3, which all pass the load's filter, as channels 1 to
      // 12 do.
      const int fields[] = {taskId, measure, dps[i], static_cast<int>(i % 12) + 1, v, 1 + v % 3};
      for (int f = 0; f < 6; ++f) sqlite3_bind_int(dpv, f + 1, fields[f]);
      sqlite3_bind_double(dpv, 7, 100.0 + v);
      sqlite3_bind_double(dpv, 8, 0.1);
      sqlite3_step(dpv);
      sqlite3_reset(dpv);
    }
  }
  sqlite3_finalize(dpm);
  sqlite3_finalize(dpv);
  plain.Exec("COMMIT");
}

// The protocol as the instrument reads it: one measure per current dipole, its potential
// dipoles each on a channel of its own.
void WriteProtocol(const fs::path& file, const std::vector<std::vector<Config>>& measures) {
  std::FILE* out = std::fopen(file.c_str(), "w");
  std::fprintf(out,
               "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Protocol>\n"
               "  <Name>Dipole-dipole</Name>\n  <Sequence>\n");
  for (const auto& configs : measures) {
    // front() needs a nonempty measure, which MakeProtocol ensures by keeping only nonempty ones.
    std::fprintf(out, "    <Measure><Tx>%d %d</Tx>", configs.front().a, configs.front().b);
    // Channels restart at 1 for each measure, so at most kRxPairsPerMeasure of them are used.
    int channel = 1;
    for (const Config& c : configs)
      std::fprintf(out, "<Rx>%d %d<Channel>%d</Channel></Rx>", c.m, c.n, channel++);
    std::fprintf(out, "</Measure>\n");
  }
  std::fprintf(out, "  </Sequence>\n</Protocol>\n");
  std::fclose(out);
}

// Electrode i sits at X = i - 1 with switch address i, the same positions the plain inserts use.
void WriteSpread(const fs::path& file) {
  std::FILE* out = std::fopen(file.c_str(), "w");
  std::fprintf(out,
               "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Spread>\n  <Cable>\n"
               "    <Name>Line</Name>\n");
  for (int i = 1; i <= kElectrodes; ++i) {
    std::fprintf(out,
                 "    <Electrode><Id>%d</Id><Name>E%d</Name><X>%d</X>"
                 "<SwitchAddress>%d</SwitchAddress></Electrode>\n",
                 i, i, i - 1, i);
  }
  std::fprintf(out, "  </Cable>\n</Spread>\n");
  std::fclose(out);
}

}  // namespace

int main() {
  // A wx initialisation without a GUI, so this benchmark needs no display.
  wxInitializer init;
  wxLogNull quiet;
  const fs::path dir = fs::temp_directory_path() / ("qv_store_bench_" + std::to_string(getpid()));
  fs::create_directories(dir);
  // The config file lives in the temporary folder, and the project and system database paths below
  // point into it.
  OpenConfig(wxString((dir / "bench.conf").string()));
  {
    wxMutexLocker lock(ConfigMutex);
    wxConfigBase::Get(false)->Write("/Projects/DirectoryPath",
                                    wxString((dir / "projects").string()));
    wxConfigBase::Get(false)->Write("/Instrument/SystemDBPath",
                                    wxString((dir / "system.db").string()));
  }
  // Both files are written before the task is created from them.
  const fs::path spread = dir / "line.xml";
  WriteSpread(spread);
  const auto protocol = MakeProtocol();
  const fs::path protocolFile = dir / "dipole_dipole.xml";
  WriteProtocol(protocolFile, protocol);

  {
    InstrumentLocker lock(__FILE__, __LINE__);
    std::unique_ptr<Project> project = CreateProject("Bench", "bench");
    const int taskId =
        CreateNewTask(*project, "Line", wxString(spread.string()), wxString(protocolFile.string()),
                      true, WorldPoint(1, 1, 1), 11, WorldPoint());
    project->AddStation(taskId, 0, GridPoint(0, 0, 0));
    // The database file is used for the copy below and later for the plain value writes.
    const fs::path db = fs::path(project->GetDirectory().utf8_string()) / "project.db";
    // An empty copy for the plain program's data points, made before ours are written.
    project->Close();
    const fs::path plainDb = dir / "plain.db";
    fs::copy_file(db, plainDb);

    Task task(project.get(), taskId);
    task.GetSpread();
    task.SetCurrentStation(-1);
    task.GetSpread()->SetStation(task.GetStation());
    task.GetProtocol();                           // the file is read here, before the timing
    GetDataMgr().LoadTask(*project, task, true);  // the data points enter memory too

    // The rows per measure print as 14 × 3 − 2 = 40.
    std::printf("%d data points in %zu measures; %d measures of %d rows; %d value rows\n",
                kDatapoints, task.GetProtocol()->Measures().size(), kStoredMeasures,
                kMeasureChannels * kRowsPerChannel - 2, kTaskValueRows);
    // Only UpdateForTask is timed, because the protocol file was already read above.
    const double oursCreate = Milliseconds([&] { task.GetProtocol()->UpdateForTask(&task); });
    const double plainCreate = PlainCreate(plainDb, taskId, protocol);
    Report("create 5,000 data points", oursCreate, plainCreate);
    // Counts every DP_ABMN row in the project database, as a check that the points were stored.
    std::printf("(stored: %d data points)\n",
                project->GetDatabase().ExecuteScalar("SELECT COUNT(*) FROM DP_ABMN"));

    // One measure: the transmitter entry and 14 receiver channels, about 40 rows.
    const int rowsPerMeasure = kMeasureChannels * kRowsPerChannel - 2;
    const double oursStore =
        Milliseconds([&] {
          for (int m = 0; m < kStoredMeasures; ++m) {
            // Measures are numbered 1 to 100, as in the plain program.
            MeasureResults results(m + 1);
            int row = 0;
            // Thirteen channels of 3 rows give 39, so the row bound lets channel 14 add only one
            // row, making 40.
            for (int channel = 1; channel <= kMeasureChannels && row < rowsPerMeasure; ++channel) {
              // The channel is ensured before any value is added to it.
              results.EnsureChannel(channel, channel);
              for (int k = 0; k < kRowsPerChannel && row < rowsPerMeasure; ++k, ++row) {
                ValueRow r;
                r.TaskID = taskId;
                r.MeasureID = m + 1;
                r.DPID = row + 1;
                r.Channel = channel;
                r.SeqNum = row;
                r.DatatypeID = 2;
                r.DataValue = 100.0 + row;
                r.DataSDev = 0.5;
                r.ADValue = 1234.0;
                r.ADRange = 3;
                r.N = 4;
                results.AddValue(channel, r);
              }
            }
            // One StoreResults call per measure. The total is divided below to give a mean per
            // measure.
            StoreResults(results, *project, taskId, &GetDataMgr(), false);
          }
        }) /
        kStoredMeasures;
    const double plainStore = PlainStoreMeasures(plainDb, rowsPerMeasure);
    Report("store one measure (~40 rows, mean)", oursStore, plainStore);

    // The project is closed so that plain connections can write the same 100,000 value rows into
    // both databases.
    project->Close();
    FillTaskValues(db, taskId);
    FillTaskValues(plainDb, taskId);
    // The two loads alternate within each round, and the better of kRepeats is kept for each.
    double oursLoad = 1e300, plainLoad = 1e300;
    for (int i = 0; i < kRepeats; ++i) {
      oursLoad =
          std::min(oursLoad, Milliseconds([&] { GetDataMgr().LoadTask(*project, task, true); }));
      plainLoad = std::min(plainLoad, PlainLoad(plainDb, taskId));
    }
    // The chart values are counted only to show that the load produced something.
    std::vector<ValueEntry> chart;
    GetDataMgr().GetChartValues(chart);
    std::printf("(loaded: %zu chart values)\n", chart.size());
    Report("load a task of 100,000 value rows (best of 3)", oursLoad, plainLoad);
    // The data manager is cleared before the project is released at the end of the block.
    GetDataMgr().Clear();
  }
  // Teardown after the lock is released: the projects, then the config, then the temporary folder,
  // ignoring removal errors.
  ClearProjects();
  CloseConfig();
  std::error_code ignored;
  fs::remove_all(dir, ignored);
  return 0;
}
