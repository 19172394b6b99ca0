// The Res2DInv export. Rows come ordered by data point, measure and value row, so each
// (data point, measure) group is read in one piece and becomes one data line; the header's
// count is the number of such groups. The IP flag says 11 only when the IP block and the IP
// values follow, since outside readers reject a file that announces IP without them.
#include "export/export_res2dinv.h"

#include <algorithm>
#include <map>
#include <vector>

#include "core/database.h"
#include "core/progress.h"
#include "export/export_file.h"
#include "frontend/phase_kinds.h"
#include "layout/acquisition_settings.h"
#include "store/acquisition_settings_rows.h"
#include "store/project.h"
#include "store/task.h"

namespace {

// Header values of the general-array layout.
constexpr int kGeneralArrayType = 11;
constexpr int kMeasuredAsResistance = 1;
// The IP flag: 11 rather than the format's 1, as files of this instrument have always had.
constexpr int kIpFlagPresent = 11;
constexpr int kIpFlagAbsent = 0;
// Lines of "0" that end the file.
constexpr int kTrailingZeroLines = 8;
// IP values are stored as ratios and written in mV/V.
constexpr double kIpScale = 1000.0;
// The progress bar moves about ten times.
constexpr int kProgressSteps = 10;

// The joined value rows of the task's ready data points that the file is built from.
constexpr const char* kDataRowsFrom =
    " FROM DPV, DP_ABMN, DP_MEASURE, MEASURES WHERE  dp_abmn.id = dp_measure.dpid and"
    "  dp_measure.measureid = dpv.measureid and dp_measure.dpid = dpv.dpid and"
    "    measures.id = dpv.measureid and  dp_measure.ready <> 0 and  Channel > 0 AND"
    "  ((DatatypeID = 2) OR (DatatypeID = 3) OR (DatatypeID = 5)) AND   (DP_ABMN.TaskID = ?)";

// Columns of the data query.
enum DataColumn {
  kColDatapointId,
  kColSeqNum,
  kColAx,
  kColBx,
  kColMx,
  kColNx,
  kColDatatype,
  kColValue,
  kColAy,
  kColBy,
  kColMy,
  kColNy,
  kColMeasureId,
  kColPositionId,
};

// One data line in the making.
struct DataLine {
  WorldPoint electrodes[4];  // A, B, M, N in metres
  double resistance = 0.0;
  std::vector<double> ip;  // windows 1..m

  void Reset(size_t windows) {
    for (WorldPoint& e : electrodes) e = WorldPoint();
    resistance = 0.0;
    ip.assign(windows, 0.0);
  }
};

// The number of data lines the file will hold: the distinct (data point, measure) pairs.
int CountDataLines(Database& db, int taskId) {
  wxSQLite3Statement count = db.PrepareStatement(
      wxString("SELECT COUNT(*) FROM (SELECT DISTINCT dp_abmn.ID, dpv.measureid") + kDataRowsFrom +
      ");");
  count.Bind(1, taskId);
  return count.ExecuteScalar();
}

void WriteDataLine(ExportFile& file, const DataLine& line) {
  int present = 0;
  for (const WorldPoint& e : line.electrodes) present += e.remote ? 0 : 1;
  file.Printf("%d ", present);
  for (const WorldPoint& e : line.electrodes) {
    if (!e.remote) file.Printf("%.2f %.2f ", e.x, e.y);
  }
  file.Printf("%.6g", line.resistance);
  for (double value : line.ip) file.Printf(" %.6g", value * kIpScale);
  file.Printf("\r\n");
}

}  // namespace

int ExportRes2DInv(Project& project, int taskId, const wxString& fileName) {
  try {
    Database& db = project.GetDatabase();
    const ValueKinds kinds = ReadValueKinds(db, taskId);
    if (!kinds.resistance) return kExportNoData;

    const int lineCount = CountDataLines(db, taskId);
    const int progressStep = std::max(lineCount / kProgressSteps, 1);
    ProgressDisplay progress("Export data", "Processing datapoint...", lineCount);

    AcqSettings settings;  // built-in defaults, then the stored group
    LoadAcqSettingsFromProject(settings, &db, taskId, project.GetLastSessionId(taskId));
    const std::vector<double>& windows = settings.IP_WindowSecList;
    // The first list element is the delay window; the others are the windows written.
    const bool writeIp = kinds.ip && windows.size() > 1;
    const size_t ipWindows = writeIp ? windows.size() - 1 : 0;

    Task task(&project, taskId);
    const WorldPoint spacing = task.GetSpacing();
    std::map<int, PositionRecord> positions;
    GetPositionTypeRows(project, taskId, kPositionTypeCurrent, positions);

    ExportFile file;
    if (!file.Open(fileName)) return kExportNotOpened;

    file.Printf("%s %s\r\n", Utf8(project.GetName()).c_str(), Utf8(task.Name).c_str());
    file.Printf("%.2f\r\n", spacing.x);
    file.Printf("%d\r\n", kGeneralArrayType);
    file.Printf("%d\r\n", task.ArrayCode);
    file.Printf("Type of measurement (0=app.resistivity,1=resistance)\r\n");
    file.Printf("%d\r\n", kMeasuredAsResistance);
    file.Printf("%d\r\n", lineCount);
    file.Printf("2\r\n");
    file.Printf("%d\r\n", writeIp ? kIpFlagPresent : kIpFlagAbsent);
    if (writeIp) {
      file.Printf("Chargeability\r\n");
      file.Printf("mV/V\r\n");
      file.Printf("%zd %.2f", static_cast<ssize_t>(ipWindows), windows[0]);
      for (size_t i = 1; i < windows.size(); ++i) file.Printf(" %.2f", windows[i]);
      const double onTime = settings.GetRoundedPhaseTime(kPhaseKindRES) +
                            settings.GetRoundedPhaseTime(kPhaseKindAcqDelay);
      file.Printf(" %.2f %.2f\r\n", onTime, settings.GetRoundedPhaseTime(kPhaseKindIP));
    }

    wxSQLite3Statement select = db.PrepareStatement(
        wxString("SELECT    dp_abmn.ID,   SeqNum,   APosX AS A,   BPosX AS B,   MPosX AS M,"
                 "   NPosX AS N,   DatatypeID,   DataValue,   APosY ,   BPosY ,   MPosY ,"
                 "   NPosY,    dpv.measureid,   measures.PositionID") +
        kDataRowsFrom + " ORDER BY dp_abmn.ID, dpv.measureid, dpv.ID;");
    select.Bind(1, taskId);
    wxSQLite3ResultSet rows = select.ExecuteQuery();

    static constexpr int kXColumns[4] = {kColAx, kColBx, kColMx, kColNx};
    static constexpr int kYColumns[4] = {kColAy, kColBy, kColMy, kColNy};
    DataLine line;
    line.Reset(ipWindows);
    bool anyRow = false;
    int previousDatapoint = 0;
    int previousMeasure = 0;
    int linesWritten = 0;
    while (rows.NextRow()) {
      const int datapoint = rows.GetInt(kColDatapointId, 0);
      const int measure = rows.GetInt(kColMeasureId, 0);
      if (anyRow && (datapoint != previousDatapoint || measure != previousMeasure)) {
        WriteDataLine(file, line);
        ++linesWritten;
        if (linesWritten % progressStep == 0) progress.Update(linesWritten, wxEmptyString);
        line.Reset(ipWindows);
      }
      const WorldPoint origin =
          MeasureOrigin(task.BaseReference, positions, rows.GetInt(kColPositionId, -1), nullptr);
      for (int e = 0; e < 4; ++e) {
        line.electrodes[e] = ElectrodeInMetres(origin, IsRemoteMark(rows, kXColumns[e]),
                                               rows.GetDouble(kXColumns[e], 0.0),
                                               rows.GetDouble(kYColumns[e], 0.0), 0.0, spacing);
      }
      const double value = rows.GetDouble(kColValue, 0.0);
      switch (rows.GetInt(kColDatatype, 0)) {
        case kDatatypeResistance:
          line.resistance = value;
          break;
        case kDatatypeIp: {
          // Sequence number 0 is the delay window, which the file does not carry.
          const int seq = rows.GetInt(kColSeqNum, 0);
          if (seq >= 1 && static_cast<size_t>(seq) <= ipWindows) line.ip[seq - 1] = value;
          break;
        }
        default:  // apparent resistivity: its row only places the electrodes
          break;
      }
      previousDatapoint = datapoint;
      previousMeasure = measure;
      anyRow = true;
    }
    if (anyRow) WriteDataLine(file, line);

    for (int i = 0; i < kTrailingZeroLines; ++i) file.Printf("0\r\n");
    file.Close();
    return kExportWritten;
  } catch (const wxSQLite3Exception& e) {
    PrintDbException(e, kExportSourceName, __LINE__);
    return kExportDatabaseError;
  } catch (...) {
    PrintCaughtException(kExportSourceName, __LINE__);
    return kExportFailed;
  }
}
