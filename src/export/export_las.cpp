// The LAS export. Value rows are read in the order they were stored and sorted stably, so rows
// with equal keys always come out the same way. At one depth the newest measure of a curve
// wins; an IP curve holds the sum over the IP windows of window length times value, written
// in milliseconds (an integral chargeability).
#include "export/export_las.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <vector>

#include "core/database.h"
#include "core/progress.h"
#include "export/export_file.h"
#include "export/export_origin.h"
#include "layout/acquisition_settings.h"
#include "layout/probe_mode.h"
#include "store/acquisition_settings_rows.h"
#include "store/project.h"
#include "store/task.h"

namespace {

constexpr const char* kLasSourceName = "data_export_las";

// Rows closer than this in depth (metres) share a data line.
constexpr double kSameDepthM = 0.009;
// What a data line shows for a curve without a value at its depth.
constexpr double kNullValue = -999.25;
// IP values are stored as ratios (V/V) and window lengths in seconds; an IP curve's sum is
// written in milliseconds.
constexpr double kIpScale = 1000.0;
// Marks an empty curve slot.
constexpr int kNoMeasure = -1;

// Probe modes of the curves, as the data points of a logging run carry them.
constexpr int kModeTemperature = kLogCurveCodeBase + 3;
constexpr int kModeSelfPotential = kLogCurveCodeBase + 4;
constexpr int kModeShortNormal = kLogCurveCodeBase + 7;
constexpr int kModeLongNormal = kLogCurveCodeBase + 8;
constexpr int kModeLateral = kLogCurveCodeBase + 9;
constexpr int kModeFluidResistivity = kLogCurveCodeBase + 10;

struct CurveSlot {
  const char* mnemonic;
  const char* unit;
  const char* description;
  int mode;
  int datatype;
};
// The curve columns in their order. The texts are those readers of earlier files know; the IP
// curves' unit is that of their values.
constexpr CurveSlot kCurveSlots[] = {
    {"Temp", "DEGC", "Tempertature", kModeTemperature, kDatatypeTemperature},
    {"SP", "V", "Spontaneous Potential", kModeSelfPotential, kDatatypeSp},
    {"SN", "OHMM", "Short Normal", kModeShortNormal, kDatatypeApparentResistivity},
    {"SNIP", "ms", "Short Normal IP", kModeShortNormal, kDatatypeIp},
    {"LN", "OHMM", "Long Normal Resisitivity", kModeLongNormal, kDatatypeApparentResistivity},
    {"LNIP", "ms", "Long Normal IP", kModeLongNormal, kDatatypeIp},
    {"LL", "OHMM", "Long Lateral  Resisitivity", kModeLateral, kDatatypeApparentResistivity},
    {"LLIP", "ms", "Long Lateral  IP", kModeLateral, kDatatypeIp},
    {"FLUID", "OHMM", "Fluid Resisitivity", kModeFluidResistivity, kDatatypeApparentResistivity},
};
constexpr int kSlotCount = sizeof kCurveSlots / sizeof kCurveSlots[0];

// One value row of the task.
struct LogRow {
  double depth = 0.0;
  int mode = 0;
  int datatype = 0;
  int seqNum = 0;
  double value = 0.0;
  double deviation = 0.0;
  int measureId = kNoMeasure;
};

// The slot of a mode and data type; -1 for rows no column shows.
int SlotOf(int mode, int datatype) {
  for (int i = 0; i < kSlotCount; ++i) {
    if (kCurveSlots[i].mode == mode && kCurveSlots[i].datatype == datatype) return i;
  }
  return -1;
}

class LasWriter {
 public:
  explicit LasWriter(ExportFile& file) : file_(file) {}

  void WriteLine(const char* text) { file_.Printf("%s\r\n", text); }
  void WriteHeaderLine(const char* mnemonic, const char* unit, const std::string& value,
                       const std::string& description) {
    file_.Printf("%5s.%-10s %19s:%s\r\n", mnemonic, unit, value.c_str(), description.c_str());
  }
  void WriteHeaderValue(const char* mnemonic, const char* unit, double value,
                        const char* description) {
    file_.Printf("%5s.%-10s %19g:%s\r\n", mnemonic, unit, value, description);
  }
  void WriteDataLine(const LogRow (&slots)[kSlotCount]) {
    double depth = 0.0;
    for (const LogRow& slot : slots) {
      if (slot.measureId != kNoMeasure) {
        depth = slot.depth;
        break;
      }
    }
    file_.Printf("%7.2f ", depth);
    for (const LogRow& slot : slots) {
      double value = kNullValue;
      if (slot.measureId != kNoMeasure) {
        value = slot.datatype == kDatatypeIp ? slot.value * kIpScale : slot.value;
      }
      file_.Printf("%12.5f ", value);
    }
    file_.Printf("\r\n");
  }

 private:
  ExportFile& file_;
};

std::vector<LogRow> ReadLogRows(Database& db, const Task& task,
                                const std::map<int, PositionRecord>& positions) {
  wxSQLite3Statement select = db.PrepareStatement(
      "SELECT    dp_abmn.mode,   DatatypeID,   SeqNum,   dpv.MeasureId,   DataValue,   DataSDev,"
      "   measures.positionid FROM DPV, DP_ABMN,DP_MEASURE, MEASURES WHERE  dp_abmn.id ="
      " dp_measure.dpid and  dp_measure.measureid = dpv.measureid and dp_measure.dpid ="
      " dpv.dpid and    measures.id = dpv.measureid and dp_measure.ready <> 0 and  Channel > 0"
      " AND Channel <=12 and ((DatatypeID = 1) OR (DatatypeID = 2) OR (DatatypeID = 3)  OR"
      " (DatatypeID = 13)) AND   (DP_ABMN.TaskID = ?) ORDER BY dpv.ID;");
  select.Bind(1, task.ID);
  wxSQLite3ResultSet rows = select.ExecuteQuery();
  std::vector<LogRow> logRows;
  while (rows.NextRow()) {
    LogRow row;
    row.mode = rows.GetInt(0, 0);
    row.datatype = rows.GetInt(1, 0);
    row.seqNum = rows.GetInt(2, 0);
    row.measureId = rows.GetInt(3, kNoMeasure);
    row.value = rows.GetDouble(4, 0.0);
    row.deviation = rows.GetDouble(5, 0.0);
    // A remote base reference or position keeps its own stored z.
    row.depth = MeasureOrigin(task.BaseReference, positions, rows.GetInt(6, -1), nullptr).z;
    logRows.push_back(row);
  }
  return logRows;
}

// Depth decreasing; at one depth by mode, data type, measure and sequence number.
bool ComesBefore(const LogRow& a, const LogRow& b) {
  if (a.depth != b.depth) return a.depth > b.depth;
  if (a.mode != b.mode) return a.mode < b.mode;
  if (a.datatype != b.datatype) return a.datatype < b.datatype;
  if (a.measureId != b.measureId) return a.measureId < b.measureId;
  return a.seqNum < b.seqNum;
}

void WriteWellSection(LasWriter& las, const std::vector<LogRow>& rows, const Task& task) {
  const std::string date = Utf8(task.Time.Format());
  las.WriteLine("~Well Information");
  las.WriteLine("# MNEM.UNIT       Data Type    Information");
  las.WriteLine("# ---------    -------------   ------------------------------");
  las.WriteHeaderValue("STRT", "M", rows.front().depth, "START DEPTH");
  las.WriteHeaderValue("STOP", "M", rows.back().depth, "STOP DEPTH");
  // The step is the task's z spacing with its sign turned.
  las.WriteHeaderValue("STEP", "M", -task.GetSpacing().z, "STEP");
  las.WriteHeaderLine("NULL", "", "-999.25000", "NULL VALUE");
  static const char* const kWords[][2] = {
      {"COMP", "COMPANY"}, {"WELL", "WELL"},     {"FLD", "FIELD"},
      {"LOC", "LOCATION"}, {"PROV", "PROVINCE"}, {"CNTY", "COUNTY"},
      {"STAT", "STATE"},   {"CTRY", "COUNTRY"},  {"SRVC", "SERVICE COMPANY"},
  };
  for (const auto& word : kWords) las.WriteHeaderLine(word[0], "", word[1], "");
  las.WriteHeaderLine("DATE", "", "LOG DATE", date);
  las.WriteHeaderLine("UWI", "", "UNIQUE WELL ID", "");
  las.WriteHeaderLine("APU", "", "API NUMBER", "");
  las.WriteLine("# ----------------------------------------------------");
  las.WriteLine("");
}

void WriteCurveSection(LasWriter& las) {
  las.WriteLine("~Curve Information");
  las.WriteLine("# MNEM.UNIT\t\tCurve Description");
  las.WriteLine("# --------------------------------------");
  las.WriteHeaderLine("DEPT", "m", "", "Depth");
  for (const CurveSlot& slot : kCurveSlots) {
    las.WriteHeaderLine(slot.mnemonic, slot.unit, "", slot.description);
  }
  las.WriteLine("");
  las.WriteLine("~ASCII Log data section");
}

void WriteDataLines(LasWriter& las, const std::vector<LogRow>& rows,
                    const std::vector<double>& windows) {
  LogRow slots[kSlotCount];
  auto anyFilled = [&slots] {
    return std::any_of(std::begin(slots), std::end(slots),
                       [](const LogRow& s) { return s.measureId != kNoMeasure; });
  };
  double groupDepth = rows.front().depth;
  for (const LogRow& row : rows) {
    if (std::fabs(row.depth - groupDepth) > kSameDepthM) {
      if (anyFilled()) {
        las.WriteDataLine(slots);
        for (LogRow& slot : slots) slot = LogRow();
      }
      groupDepth = row.depth;
    }
    const int index = SlotOf(row.mode, row.datatype);
    if (index < 0) continue;
    LogRow& slot = slots[index];
    if (row.datatype != kDatatypeIp) {
      // The newest measure wins; a later row of the same measure does not replace it.
      if (slot.measureId == kNoMeasure || slot.measureId < row.measureId) slot = row;
      continue;
    }
    // Sequence number 0 is the delay window; a window beyond the stored list has no length.
    if (row.seqNum < 1 || static_cast<size_t>(row.seqNum) >= windows.size()) continue;
    const double part = windows[row.seqNum] * row.value;
    if (slot.measureId == kNoMeasure || slot.measureId < row.measureId) {
      slot = row;
      slot.value = part;
    } else if (slot.measureId == row.measureId) {
      slot.value += part;
    }
  }
  if (anyFilled()) las.WriteDataLine(slots);
}

}  // namespace

int ExportLAS(Project& project, int taskId, const wxString& fileName) {
  try {
    Database& db = project.GetDatabase();
    AcqSettings settings;  // built-in defaults, then the stored group
    LoadAcqSettingsFromProject(settings, &db, taskId, project.GetLastSessionId(taskId));
    const std::vector<double> windows = settings.IP_WindowSecList;
    ProgressDisplay progress("Export data", "Processing datapoint...", 1);

    Task task(&project, taskId);
    if (task.ArrayCode != kBoreholeArrayCode) return kExportNotBoreholeLog;
    std::map<int, PositionRecord> positions;
    GetPositionTypeRows(project, taskId, kPositionTypeCurrent, positions);
    // Read first: a file of headers without a data section is no LAS file any reader takes.
    std::vector<LogRow> rows = ReadLogRows(db, task, positions);
    if (rows.empty()) return kExportNoData;
    std::stable_sort(rows.begin(), rows.end(), ComesBefore);

    ExportFile file;
    if (!file.Open(fileName)) return kExportNotOpened;
    LasWriter las(file);
    las.WriteLine("~Version Information");
    las.WriteHeaderLine("VERS", "", "1.20", "CWLS log ASCII Standard -VERSION 1.20");
    las.WriteHeaderLine("WRAP", "", "NO", "Multiple lines per depth step");
    las.WriteLine("");
    WriteOriginComments(file, "# ", project, task);

    WriteWellSection(las, rows, task);
    WriteCurveSection(las);
    WriteDataLines(las, rows, windows);
    file.Close();
    return kExportWritten;
  } catch (const wxSQLite3Exception& e) {
    PrintDbException(e, kLasSourceName, __LINE__);
    return kExportDatabaseError;
  } catch (...) {
    PrintCaughtException(kLasSourceName, __LINE__);
    return kExportFailed;
  }
}
