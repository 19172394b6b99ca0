// The USF export. Rows come ordered by data point, measure and value row, so each (data
// point, measure) group is read in one piece and becomes one data line, and the POINTS keyword
// is the number of those lines. Distances to a remote electrode are infinite.
#include "export/export_usf.h"

#include <cmath>
#include <cstdio>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "core/database.h"
#include "core/instrument_identity.h"
#include "core/progress.h"
#include "export/export_file.h"
#include "export/export_origin.h"
#include "layout/acquisition_settings.h"
#include "store/acquisition_settings_rows.h"
#include "store/project.h"
#include "store/task.h"

namespace {

constexpr const char* kUsfSourceName = "data_export_usf";

// Divisors and values below this (2^-22) count as zero.
constexpr double kTinyValue = 1.0 / (1 << 22);
// IP values are stored as ratios and written in mV/V.
constexpr double kIpScale = 1000.0;
// Error bars are written in percent.
constexpr double kPercent = 100.0;
constexpr const char* kNotCompatible = "Not USF compatible array type";

// How an array code is written: which array word and spacing columns it has.
enum class ArrayLayout {
  kWenner,
  kPolePole,
  kDipoleDipole,
  kPoleDipole,
  kSchlumberger,
  kNotCompatible,  // the code as a number after a comment, no spacing columns
  kNone,           // no array line, no spacing columns
};

ArrayLayout LayoutOf(int arrayCode) {
  switch (arrayCode) {
    case 1:
    case 4:
    case 5:
      return ArrayLayout::kWenner;
    case 2:
      return ArrayLayout::kPolePole;
    case 3:
      return ArrayLayout::kDipoleDipole;
    case 6:
      return ArrayLayout::kPoleDipole;
    case 7:
      return ArrayLayout::kSchlumberger;
    case -1:
    case 0:
    case 8:
    case 11:
    case 12:
    case 13:
    case 14:
    case 15:
    case kBoreholeArrayCode:
      return ArrayLayout::kNotCompatible;
    default:
      return ArrayLayout::kNone;
  }
}

struct ValueEntry {
  int datatype;
  int seqNum;
  double value;
  double deviation;
};

// One data line in the making: A, B, M and N in metres and the group's values.
struct DataGroup {
  WorldPoint electrodes[4];
  std::vector<ValueEntry> entries;
};
enum ElectrodeIndex { kA, kB, kM, kN };

// Euclidean distance in metres; infinite when either end is remote.
double Distance(const WorldPoint& from, const WorldPoint& to) {
  if (from.remote || to.remote) return std::numeric_limits<double>::infinity();
  return std::sqrt((from.x - to.x) * (from.x - to.x) + (from.y - to.y) * (from.y - to.y) +
                   (from.z - to.z) * (from.z - to.z));
}

class UsfWriter {
 public:
  UsfWriter(ExportFile& file, const std::vector<double>& windows, bool resistivity, bool ip)
      : file_(file), windows_(windows), resistivity_(resistivity), ip_(ip) {}

  void WriteKeyword(const char* keyword, const std::string& text, bool doubleSlash) {
    file_.Printf("%s%s: %s\r\n", doubleSlash ? "//" : "/", keyword, text.c_str());
  }
  // Six significant digits, trailing zeros dropped.
  void WriteKeywordNumber(const char* keyword, double value, bool doubleSlash) {
    file_.Printf("%s%s: %g\r\n", doubleSlash ? "//" : "/", keyword, value);
  }
  void WriteComment(const char* text) { file_.Printf("! %s\r\n", text); }
  void WriteArrayKeyword(int arrayCode) {
    layout_ = LayoutOf(arrayCode);
    // The array words in the order of ArrayLayout.
    static const char* const kWords[] = {"WENNER", "POLE-POLE", "DIPOLE-DIPOLE", "POLE-DIPOLE",
                                         "SCHLUMBERGER"};
    if (layout_ == ArrayLayout::kNotCompatible) {
      WriteComment(kNotCompatible);
      WriteKeywordNumber("ARRAY", arrayCode, false);
    } else if (layout_ != ArrayLayout::kNone) {
      WriteKeyword("ARRAY", kWords[static_cast<int>(layout_)], false);
    }
  }
  void WriteColumnName(const char* name) {
    file_.Printf("%s%s", lineStarted_ ? "\t" : "", name);
    lineStarted_ = true;
  }
  void WriteColumnLine() {
    WriteColumnName("INDEX");
    switch (layout_) {
      case ArrayLayout::kWenner:
      case ArrayLayout::kPolePole:
        WriteColumnName("SPACING");
        break;
      case ArrayLayout::kDipoleDipole:
      case ArrayLayout::kPoleDipole:
        WriteColumnName("SPACING");
        WriteColumnName("DIPOLE_LENGTH");
        break;
      case ArrayLayout::kSchlumberger:
        WriteColumnName("SPACING");
        WriteColumnName("MN");
        break;
      default:
        break;
    }
    if (resistivity_) {
      WriteColumnName("RESISTIVITY");
      WriteColumnName("ERROR_BAR");
    }
    if (ip_) WriteColumnName("CHARGEABILITY");
    EndLine();
  }
  void WriteValue(double value) {
    file_.Printf("%s%.5e", lineStarted_ ? ",\t" : "", value);
    lineStarted_ = true;
  }
  void WriteNull() {
    file_.Printf("%sNULL", lineStarted_ ? ",\t" : "");
    lineStarted_ = true;
  }
  void EndLine() {
    file_.Printf("\r\n");
    lineStarted_ = false;
  }
  void WriteDataLine(const DataGroup& group) {
    file_.Printf("%d", ++index_);
    lineStarted_ = true;
    WriteGeometry(group.electrodes);
    if (resistivity_) {
      const ValueEntry* found = nullptr;
      for (const ValueEntry& entry : group.entries) {
        if (entry.datatype == kDatatypeApparentResistivity) {
          found = &entry;
          break;
        }
      }
      if (found == nullptr) {
        WriteNull();
        WriteNull();
      } else {
        WriteValue(found->value);
        if (std::fabs(found->value) < kTinyValue) {
          WriteNull();
        } else {
          WriteValue(kPercent * found->deviation / found->value);
        }
      }
    }
    if (ip_) {
      // The integral chargeability; the delay window (0) and windows beyond the list do not
      // count.
      double sum = 0.0;
      for (const ValueEntry& entry : group.entries) {
        if (entry.datatype != kDatatypeIp || entry.seqNum < 1) continue;
        if (static_cast<size_t>(entry.seqNum) >= windows_.size()) continue;
        sum += windows_[entry.seqNum] * entry.value;
      }
      WriteValue(kIpScale * sum);
    }
    EndLine();
  }

 private:
  // A spacing and its divisor as one column; NULL when the divisor is (nearly) zero.
  void WriteRatio(double dividend, double divisor) {
    if (divisor < kTinyValue) {
      WriteNull();
    } else {
      WriteValue(std::fabs(dividend / divisor));
    }
  }
  void WriteGeometry(const WorldPoint (&e)[4]) {
    // Pole arrays name the current electrode B and the potential electrode N when A or M is
    // the remote one.
    const WorldPoint& current = e[kA].remote ? e[kB] : e[kA];
    const WorldPoint& potential = e[kM].remote ? e[kN] : e[kM];
    const double ab = Distance(e[kA], e[kB]);
    const double mn = Distance(e[kM], e[kN]);
    switch (layout_) {
      case ArrayLayout::kWenner: {
        double smallest = std::numeric_limits<double>::infinity();
        for (int i = 0; i < 4; ++i) {
          for (int j = i + 1; j < 4; ++j) smallest = std::fmin(smallest, Distance(e[i], e[j]));
        }
        WriteValue(std::fabs(smallest));
        break;
      }
      case ArrayLayout::kPolePole:
        WriteValue(std::fabs(Distance(current, potential)));
        break;
      case ArrayLayout::kDipoleDipole:
        WriteRatio(Distance(e[kB], e[kN]), ab);
        WriteValue(std::fabs(ab));
        break;
      case ArrayLayout::kPoleDipole:
        WriteRatio(Distance(current, e[kN]), mn);
        WriteValue(std::fabs(mn));
        break;
      case ArrayLayout::kSchlumberger:
        WriteValue(std::fabs(ab / 2));
        WriteValue(std::fabs(mn));
        break;
      case ArrayLayout::kNotCompatible:
        file_.Printf("! %s", kNotCompatible);
        EndLine();
        break;
      case ArrayLayout::kNone:
        break;
    }
  }

  ExportFile& file_;
  const std::vector<double>& windows_;
  const bool resistivity_;
  const bool ip_;
  ArrayLayout layout_ = ArrayLayout::kNone;
  bool lineStarted_ = false;
  int index_ = 0;
};

// The joined value rows of the task's ready data points that the file is built from.
constexpr const char* kDataRowsFrom =
    " FROM DPV, DP_ABMN,DP_MEASURE, MEASURES WHERE  dp_abmn.id = dp_measure.dpid and "
    " dp_measure.measureid = dpv.measureid and dp_measure.dpid = dpv.dpid and    measures.id ="
    " dpv.measureid and  dp_measure.ready <> 0 and  Channel > 0 AND  ((DatatypeID = 2) OR"
    " (DatatypeID = 3) OR (DatatypeID = 5)) AND   (DP_ABMN.TaskID = ?)";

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
  kColDeviation,
  kColPositionId,
};

// The number of data lines the file will hold: the distinct (data point, measure) pairs.
int CountDataLines(Database& db, int taskId) {
  wxSQLite3Statement count = db.PrepareStatement(
      wxString("SELECT COUNT(*) FROM (SELECT DISTINCT dp_abmn.ID, dpv.MeasureId") + kDataRowsFrom +
      ");");
  count.Bind(1, taskId);
  return count.ExecuteScalar();
}

std::string DateText(const wxDateTime& time) {
  char text[32];  // room for any int the fields could hold
  std::snprintf(text, sizeof text, "%04d%02d%02d", time.GetYear(),
                static_cast<int>(time.GetMonth()) + 1, time.GetDay());
  return text;
}

// The time of day in hours, as the fraction of the day that has passed times 24.
double DayTimeHours(const wxDateTime& time) {
  constexpr double kSecondsPerDay = 86400.0;
  constexpr double kHoursPerDay = 24.0;
  const double seconds = time.GetHour() * 3600.0 + time.GetMinute() * 60.0 + time.GetSecond();
  return seconds / kSecondsPerDay * kHoursPerDay;
}

}  // namespace

int ExportUSF(Project& project, int taskId, const wxString& fileName) {
  try {
    Database& db = project.GetDatabase();
    AcqSettings settings;  // built-in defaults, then the stored group
    LoadAcqSettingsFromProject(settings, &db, taskId, project.GetLastSessionId(taskId));
    const std::vector<double> windows = settings.IP_WindowSecList;

    const ValueKinds kinds = ReadValueKinds(db, taskId);
    if (!kinds.apparentResistivity && !kinds.resistance) return kExportNoData;
    const int lineCount = CountDataLines(db, taskId);
    ProgressDisplay progress("Export data", "Processing datapoint...", lineCount);

    Task task(&project, taskId);
    const WorldPoint spacing = task.GetSpacing();
    std::map<int, PositionRecord> positions;
    GetPositionTypeRows(project, taskId, kPositionTypeCurrent, positions);

    ExportFile file;
    if (!file.Open(fileName)) return kExportNotOpened;
    UsfWriter usf(file, windows, kinds.apparentResistivity, kinds.ip);

    usf.WriteKeyword("USF", "Universal Sounding Format", true);
    usf.WriteKeywordNumber("SOUNDINGS", 1, true);
    usf.WriteKeyword("INSTRUMENT", Utf8(GetSerialNumber()), true);
    usf.WriteKeyword("DUMMY", "NULL", true);
    file.Printf("//END\r\n\r\n");
    WriteOriginComments(file, "! ", project, task);

    usf.WriteArrayKeyword(task.ArrayCode);
    usf.WriteKeyword("DATE", DateText(task.Time), false);
    usf.WriteKeywordNumber("DAYTIME", DayTimeHours(task.Time), false);
    usf.WriteKeywordNumber("POINTS", lineCount, false);
    file.Printf("/END\r\n\r\n");
    usf.WriteColumnLine();

    wxSQLite3Statement select = db.PrepareStatement(
        wxString("SELECT    dp_abmn.ID,   SeqNum,   APosX AS A,   BPosX AS B,   MPosX AS M,"
                 "   NPosX AS N,   DatatypeID,   DataValue,   APosY ,   BPosY ,   MPosY ,"
                 "   NPosY,    dpv.MeasureId,   DataSDev,   measures.positionid") +
        kDataRowsFrom + " ORDER BY dp_abmn.ID, dpv.MeasureId, dpv.ID;");
    select.Bind(1, taskId);
    wxSQLite3ResultSet rows = select.ExecuteQuery();

    static constexpr int kXColumns[4] = {kColAx, kColBx, kColMx, kColNx};
    static constexpr int kYColumns[4] = {kColAy, kColBy, kColMy, kColNy};
    DataGroup group;
    bool anyRow = false;
    int previousDatapoint = 0;
    int previousMeasure = 0;
    while (rows.NextRow()) {
      const int datapoint = rows.GetInt(kColDatapointId, 0);
      const int measure = rows.GetInt(kColMeasureId, 0);
      if (anyRow && (datapoint != previousDatapoint || measure != previousMeasure)) {
        usf.WriteDataLine(group);
        group = DataGroup();
      }
      const WorldPoint origin =
          MeasureOrigin(task.BaseReference, positions, rows.GetInt(kColPositionId, -1), nullptr);
      for (int e = 0; e < 4; ++e) {
        group.electrodes[e] = ElectrodeInMetres(origin, IsRemoteMark(rows, kXColumns[e]),
                                                rows.GetDouble(kXColumns[e], 0.0),
                                                rows.GetDouble(kYColumns[e], 0.0), 0.0, spacing);
      }
      group.entries.push_back({rows.GetInt(kColDatatype, 0), rows.GetInt(kColSeqNum, 0),
                               rows.GetDouble(kColValue, 0.0), rows.GetDouble(kColDeviation, 0.0)});
      previousDatapoint = datapoint;
      previousMeasure = measure;
      anyRow = true;
    }
    if (anyRow) usf.WriteDataLine(group);
    file.Printf("/END\r\n\r\n");
    file.Close();
    return kExportWritten;
  } catch (const wxSQLite3Exception& e) {
    PrintDbException(e, kUsfSourceName, __LINE__);
    return kExportDatabaseError;
  } catch (...) {
    PrintCaughtException(kUsfSourceName, __LINE__);
    return kExportFailed;
  }
}
