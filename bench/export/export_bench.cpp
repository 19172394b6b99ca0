// Export benchmark: a task of 10,000 measured data points with resistance, apparent
// resistivity, SP, voltage difference and three IP windows each is exported to .dat and to
// .txt, each timed against a plain SQLite program that runs the same joined query and prints
// every row's columns to a file. Prints the figures as ratios (goal: at most 2); asserts
// nothing.
#include <wx/config.h>
#include <wx/init.h>
#include <wx/log.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>

#include "core/config.h"
#include "export/export_file.h"
#include "export/export_res2dinv.h"
#include "export/export_text.h"
#include "store/project.h"
// After the wrapper: the plain header defines macros that clash with the wrapper's enums.
#include <sqlite3.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// With twelve data points to a measure, 10,000 points fill 834 measures: point 10,000 gives
// measure (9,999 / 12) + 1 = 834 on channel 4, so the last measure holds only four points.
constexpr int kDatapoints = 10000;
constexpr int kChannelsPerMeasure = 12;  // one data point per receiver channel
constexpr int kElectrodes = 200;
constexpr int kRepeats = 3;  // best of
constexpr int kTaskId = 1;

using Clock = std::chrono::steady_clock;

// Wall time on the steady clock, not CPU time, so file writes and waits on the disk count too.
double Milliseconds(const std::function<void()>& run) {
  const auto start = Clock::now();
  run();
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The fastest of kRepeats runs; the first run always replaces the 1e300 start. Each run writes
// over the same output file.
double BestOf(const std::function<void()>& run) {
  double best = 1e300;
  for (int i = 0; i < kRepeats; ++i) best = std::min(best, Milliseconds(run));
  return best;
}

// A ratio below 1 means the export beat the plain program; a plain time of 0 prints a ratio of 0
// instead of dividing by zero.
void Report(const char* what, double ours, double plain) {
  std::printf("%-28s export %9.2f ms   plain SQLite %9.2f ms   ratio %.2f\n", what, ours, plain,
              plain > 0 ? ours / plain : 0.0);
}

sqlite3* OpenPlain(const fs::path& file) {
  sqlite3* db = nullptr;
  sqlite3_open(file.c_str(), &db);
  // A locked database is retried for up to 5 s instead of failing at once with SQLITE_BUSY.
  sqlite3_busy_timeout(db, 5000);
  return db;
}

// The text may hold several statements separated by semicolons; a failure is only printed, and the
// run goes on.
void Exec(sqlite3* db, const std::string& sql) {
  char* error = nullptr;
  if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
    std::fprintf(stderr, "%s\n", error ? error : "exec failed");
    sqlite3_free(error);
  }
}

// The measured task: data points on a line, twelve to a measure, each with its values.
void FillTask(const fs::path& file) {
  sqlite3* db = OpenPlain(file);
  // All the inserts go into one transaction, so they commit once at the end.
  Exec(db, "BEGIN");
  // The measure inserts below refer to station, session and position 1 and the task with ID 1.
  Exec(db,
       "INSERT INTO Tasks (ID, Name, Active, PosX, PosY, PosZ, SpacingX, SpacingY, SpacingZ,"
       " ArrayCode) VALUES (1, 'Bench line', 1, 0, 0, 0, 2, 1, 1, 11);"
       "INSERT INTO Stations (TaskID, SpreadPositionID, PosX, PosY, PosZ) VALUES (1, 0, 0, 0, 0);"
       "INSERT INTO Sessions (TaskID) VALUES (1);"
       "INSERT INTO Positions (TaskId, PositionType) VALUES (1, 6);");
  // Each statement is prepared once and reused: bound, stepped, then reset for the next row.
  sqlite3_stmt* measure = nullptr;
  sqlite3_prepare_v2(db,
                     "INSERT INTO Measures (ID, StationID, PosLatitude, PosLongitude, PosQuality,"
                     " SessionID, PositionId) VALUES (?, 1, 59.3, 18.1, 1, 1, 1)",
                     -1, &measure, nullptr);
  sqlite3_stmt* point = nullptr;
  sqlite3_prepare_v2(db,
                     "INSERT INTO DP_ABMN (ID, TaskID, DPKEY, APosX, BPosX, MPosX, NPosX, FocusX,"
                     " FocusY, FocusZ, Ready) VALUES (?, 1, ?, ?, ?, ?, ?, ?, 0, ?, 1)",
                     -1, &point, nullptr);
  sqlite3_stmt* link = nullptr;
  sqlite3_prepare_v2(db, "INSERT INTO DP_MEASURE (DPID, MeasureID, Ready) VALUES (?, ?, 1)", -1,
                     &link, nullptr);
  sqlite3_stmt* value = nullptr;
  sqlite3_prepare_v2(db,
                     "INSERT INTO DPV (TaskID, MeasureID, DPID, Channel, SeqNum, DatatypeID,"
                     " DataValue, DataSDev, N, MCycles) VALUES (1, ?, ?, ?, ?, ?, ?, ?, 4, 1)",
                     -1, &value, nullptr);
  // Rebinds all seven parameters on each call; the standard deviation is 1 % of the value, and N
  // and MCycles are fixed at 4 and 1 in the statement.
  auto addValue = [&](int measureId, int dp, int channel, int seq, int type, double v) {
    sqlite3_bind_int(value, 1, measureId);
    sqlite3_bind_int(value, 2, dp);
    sqlite3_bind_int(value, 3, channel);
    sqlite3_bind_int(value, 4, seq);
    sqlite3_bind_int(value, 5, type);
    sqlite3_bind_double(value, 6, v);
    sqlite3_bind_double(value, 7, v * 0.01);
    sqlite3_step(value);
    sqlite3_reset(value);
  };
  for (int dp = 1; dp <= kDatapoints; ++dp) {
    // Points 1 to 12 go to measure 1 on channels 1 to 12, and point 13 starts measure 2 on channel
    // 1.
    const int measureId = (dp - 1) / kChannelsPerMeasure + 1;
    const int channel = (dp - 1) % kChannelsPerMeasure + 1;
    // The first point of each measure inserts the measure row and its two transmitter values, so
    // each measure row exists before any of its values.
    if (channel == 1) {
      sqlite3_bind_int(measure, 1, measureId);
      sqlite3_step(measure);
      sqlite3_reset(measure);
      addValue(measureId, dp, kChannelTxVoltage, 0, kDatatypeResistanceVoltage, 120.0);
      addValue(measureId, dp, kChannelTxCurrent, 0, kDatatypeCurrent, 0.05);
    }
    // A runs over 0 to 195. Example: measure 5, channel 4 gives a = 5 and m = 5 + 1 + 4 % 3 = 7,
    // so A at 5, B at 6, M at 7, N at 8.
    const int a = measureId % (kElectrodes - 4);
    const int m = a + 1 + channel % 3;
    const std::string key = "dp" + std::to_string(dp);
    sqlite3_bind_int(point, 1, dp);
    // SQLITE_TRANSIENT makes SQLite copy the key, since the string ends with this iteration.
    sqlite3_bind_text(point, 2, key.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_double(point, 3, a);
    sqlite3_bind_double(point, 4, a + 1);
    sqlite3_bind_double(point, 5, m);
    sqlite3_bind_double(point, 6, m + 1);
    sqlite3_bind_double(point, 7, (a + m) * 1.0);
    // FocusZ takes -0.5, -1.0 or -1.5 by channel % 3.
    sqlite3_bind_double(point, 8, -0.5 * (channel % 3 + 1));
    sqlite3_step(point);
    sqlite3_reset(point);
    sqlite3_bind_int(link, 1, dp);
    sqlite3_bind_int(link, 2, measureId);
    sqlite3_step(link);
    sqlite3_reset(link);
    // Resistances run from 10 to 106 as dp % 97 cycles.
    const double r = 10.0 + dp % 97;
    addValue(measureId, dp, channel, 0, kDatatypeSp, 0.001 * (dp % 13));
    addValue(measureId, dp, channel, 0, kDatatypeResistance, r);
    addValue(measureId, dp, channel, 0, kDatatypeApparentResistivity, r * 12.566);
    addValue(measureId, dp, channel, 0, kDatatypeResistanceVoltage, r * 0.05);
    // Three IP windows give seven value rows per point: 70,000, plus two transmitter rows for each
    // of the 834 measures, 71,668 rows in all.
    for (int seq = 0; seq <= 2; ++seq) addValue(measureId, dp, channel, seq, kDatatypeIp, 0.01);
  }
  sqlite3_finalize(measure);
  sqlite3_finalize(point);
  sqlite3_finalize(link);
  sqlite3_finalize(value);
  // The statements are finalized before the commit, so no statement is left unfinished when the
  // transaction ends.
  Exec(db, "COMMIT");
  sqlite3_close(db);
}

// Runs a query on a connection of its own and prints every column of every row.
void PlainPrint(const fs::path& dbFile, const fs::path& outFile, const char* sql) {
  // A connection of its own on each call, so opening the database is part of the plain time.
  sqlite3* db = OpenPlain(dbFile);
  std::FILE* out = std::fopen(outFile.c_str(), "w");
  sqlite3_stmt* select = nullptr;
  if (sqlite3_prepare_v2(db, sql, -1, &select, nullptr) != SQLITE_OK)
    std::fprintf(stderr, "prepare failed: %s\n", sqlite3_errmsg(db));
  // The task id fills the query's single parameter.
  sqlite3_bind_int(select, 1, kTaskId);
  const int columns = sqlite3_column_count(select);
  while (sqlite3_step(select) == SQLITE_ROW) {
    for (int c = 0; c < columns; ++c) {
      // Every column is read as text; a NULL column prints as an empty field. Each field is
      // followed by a tab, and each row ends in CR LF.
      const unsigned char* text = sqlite3_column_text(select, c);
      std::fprintf(out, "%s\t", text ? reinterpret_cast<const char*>(text) : "");
    }
    std::fputs("\r\n", out);
  }
  sqlite3_finalize(select);
  std::fclose(out);
  sqlite3_close(db);
}

// The joined rows of each export, as the export reads them.
constexpr const char* kDatRows =
    "SELECT    dp_abmn.ID,   SeqNum,   APosX AS A,   BPosX AS B,   MPosX AS M,   NPosX AS N,"
    "   DatatypeID,   DataValue,   APosY ,   BPosY ,   MPosY ,   NPosY,    dpv.measureid,"
    "   measures.PositionID FROM DPV, DP_ABMN, DP_MEASURE, MEASURES WHERE  dp_abmn.id ="
    " dp_measure.dpid and  dp_measure.measureid = dpv.measureid and dp_measure.dpid = dpv.dpid"
    " and    measures.id = dpv.measureid and  dp_measure.ready <> 0 and  Channel > 0 AND "
    " ((DatatypeID = 2) OR (DatatypeID = 3) OR (DatatypeID = 5)) AND   (DP_ABMN.TaskID = ?)"
    " ORDER BY dp_abmn.ID, dpv.measureid, dpv.ID;";
// Keeps every data type but leaves out channels 0, 13 and 14, ordered by measure, channel and
// value row.
constexpr const char* kTxtRows =
    "SELECT   DPV.MeasureId,   DPV.DPID,   DPV.Channel,   DPV.SeqNum,   DPV.DataTypeID,"
    "   DPV.DataValue,   DPV.DataSDev,   DPV.Status,   DPV.N,   \"1\" As Dummy1,"
    "   \"2\" As Dummy2,   DP_ABMN.APosX,   DP_ABMN.APosY,   DP_ABMN.APosZ,   DP_ABMN.BPosX,"
    "   DP_ABMN.BPosY,   DP_ABMN.BPosZ,   DP_ABMN.MPosX,   DP_ABMN.MPosY,   DP_ABMN.MPosZ,"
    "   DP_ABMN.NPosX,   DP_ABMN.NPosY,   DP_ABMN.NPosZ,   DP_ABMN.FocusX,   DP_ABMN.FocusY,"
    "   DP_ABMN.FocusZ,   DP_ABMN.Ready,   DP_ABMN.Note,   Measures.StationID,"
    "   Measures.PosLatitude,   Measures.PosQuality,   datetime(Measures.Time,'localtime'),"
    "   Measures.IntPowerVolt,   Measures.ExtPowerVolt,   Measures.Temp,   DPV.MCycles,"
    "   Measures.PosLongitude,   Measures.PositionId FROM DPV, DP_ABMN,DP_MEASURE, Measures "
    " WHERE   dp_abmn.id = dp_measure.dpid and   dp_measure.measureid = dpv.measureid and "
    " dp_measure.dpid = dpv.dpid and    dp_measure.ready <>0 and  DPV.MeasureID=Measures.ID"
    " AND   (DP_ABMN.TaskID=?) and   (DPV.Channel <> 0) and    (DPV.Channel <> 14) and "
    "  (DPV.Channel <> 13) ORDER BY DPV.MeasureId, DPV.Channel, DPV.ID;";

}  // namespace

int main() {
  // The wx library is initialised for the whole run; wxLogNull silences its log messages while
  // main runs.
  wxInitializer init;
  wxLogNull quiet;
  // The process id in the directory name keeps runs started at the same time apart.
  const fs::path dir = fs::temp_directory_path() / ("qv_export_bench_" + std::to_string(getpid()));
  fs::create_directories(dir);
  OpenConfig(wxString((dir / "bench.conf").string()));
  {
    // The configuration is written under ConfigMutex. These keys point the project directory, the
    // system database and the serial number file into the run's temporary directory, before any
    // project is created.
    wxMutexLocker lock(ConfigMutex);
    wxConfigBase::Get(false)->Write("/Projects/DirectoryPath",
                                    wxString((dir / "projects").string()));
    wxConfigBase::Get(false)->Write("/Instrument/SystemDBPath",
                                    wxString((dir / "system.db").string()));
    wxConfigBase::Get(false)->Write("/Instrument/SerialNumberFileName",
                                    wxString((dir / "serial").string()));
  }
  {
    std::unique_ptr<Project> project = CreateProject("Bench", "bench");
    const fs::path db = fs::path(project->GetDirectory().utf8_string()) / "project.db";
    // The project is closed before FillTask writes to the database through a connection of its
    // own.
    project->Close();
    FillTask(db);
    std::printf("%d data points, %d value rows\n", kDatapoints,
                project->GetDatabase().ExecuteScalar("SELECT COUNT(*) FROM DPV"));
    // A first export stores the task's missing settings rows, so the timed runs only read.
    ExportText(*project, kTaskId, wxString((dir / "warm.txt").string()));

    const fs::path datFile = dir / "task.dat";
    const fs::path txtFile = dir / "task.txt";
    // Each timed export ORs its code into result, so the check after both exports holds only when
    // the OR of all codes equals kExportWritten.
    int result = 0;
    const double oursDat =
        BestOf([&] { result |= ExportRes2DInv(*project, kTaskId, wxString(datFile.string())); });
    // The plain program runs after the export, on the same database and the same query the export
    // reads.
    const double plainDat = BestOf([&] { PlainPrint(db, dir / "plain_dat.txt", kDatRows); });
    Report("export .dat (10,000 points)", oursDat, plainDat);
    const double oursTxt =
        BestOf([&] { result |= ExportText(*project, kTaskId, wxString(txtFile.string())); });
    const double plainTxt = BestOf([&] { PlainPrint(db, dir / "plain_txt.txt", kTxtRows); });
    Report("export .txt (10,000 points)", oursTxt, plainTxt);
    if (result != kExportWritten) std::printf("(an export failed: %d)\n", result);
    // The sizes are those of the last run of each export.
    std::printf("(.dat %ju bytes, .txt %ju bytes)\n",
                static_cast<uintmax_t>(fs::file_size(datFile)),
                static_cast<uintmax_t>(fs::file_size(txtFile)));
    // The project is released before the project list and the configuration are closed.
    project.reset();
  }
  ClearProjects();
  CloseConfig();
  std::error_code ec;
  // The error code keeps a failed removal from throwing at the end of the run.
  fs::remove_all(dir, ec);
  return 0;
}
