// The data table of the text export. Rows come ordered by measure, channel and value row, so
// a group is never split; the transmitter's current and output voltage are read once for the
// whole task into a map by measure.
#include "export/export_text_table.h"

#include <sys/types.h>

#include <cmath>
#include <unordered_map>
#include <vector>

#include "core/database.h"
#include "core/progress.h"
#include "store/task.h"

namespace {

// The array code whose table leaves out the columns of A, B and the current.
constexpr int kArrayCodeWithoutCurrentColumns = 14;
// Stored ratios and amperes are written as mV/V and mA.
constexpr double kMilliScale = 1000.0;
// Resistances at or below this give no relative spread (the single-precision 0.001 the
// instrument has always compared with).
constexpr double kVarResistanceFloor = static_cast<double>(0.001f);
// Multiplies the ratio of standard deviation to resistance into the Var(%) column.
constexpr double kPercent = 100.0;

// Columns of the table query.
enum TableColumn {
  // Indices into the result of the SELECT in WriteTextDataTable, so they must follow its column
  // order. Columns 7 to 10 (status, N and the two dummies) and 28 (station) are not read here.
  kColMeasureId = 0,
  kColDatapointId = 1,
  kColChannel = 2,
  kColSeqNum = 3,
  kColDatatype = 4,
  kColValue = 5,
  kColSDev = 6,
  kColAx = 11,  // then y, z; B, M and N follow in threes
  kColFocusX = 23,
  kColReady = 26,
  kColNote = 27,
  kColLatitude = 29,
  kColQuality = 30,
  kColTime = 31,
  kColIntPower = 32,
  kColExtPower = 33,
  kColTemp = 34,
  kColCycles = 35,
  kColLongitude = 36,
  kColPositionId = 37,
};

// Transmitter output voltage and current of one measure. Both stay 0 when the measure has no such
// row, and a later row of the same kind overwrites an earlier one.
struct TxValues {
  double voltage = 0.0;
  double current = 0.0;
};

// One table line in the making: the fields of the group's last row and its values by kind.
struct TableLine {
  int measureId = 0;
  int datapointId = 0;
  int channel = 0;
  int seqNum = 0;
  // Grid coordinates as stored, indexed [electrode][axis]; WriteLine converts them to metres.
  double grid[4][3] = {};  // A, B, M, N
  bool remote[4] = {};
  double focus[3] = {};
  int ready = 0;
  std::string note;
  std::string time;
  int cycles = 0;
  double intPower = 0.0;
  double extPower = 0.0;
  double temp = 0.0;
  double latitude = 0.0;
  double longitude = 0.0;
  int quality = 0;
  // Stays -1 when the row's PositionId is NULL, because that is the GetInt default; it is passed
  // on to MeasureOrigin as it is.
  int positionId = -1;

  // Values by kind. ResetValues zeroes them between groups, so a kind the group lacks is written
  // as 0.
  double sp = 0.0;
  double apparentResistivity = 0.0;
  double ipDelay = 0.0;
  // One slot per IP window, with window n at index n-1. ResetValues sizes it, so TakeRowValue can
  // index it without growing it.
  std::vector<double> ip;
  double resistance = 0.0;
  double var = 0.0;
  double voltageDifference = 0.0;

  // Only the values are cleared: TakeRowFields overwrites every other field on each row.
  void ResetValues(size_t windows) {
    sp = apparentResistivity = ipDelay = resistance = var = voltageDifference = 0.0;
    ip.assign(windows, 0.0);
  }
};

// Reads every transmitter voltage and current row of the task's ready data points in one query,
// keyed by measure, so WriteLine looks them up instead of querying once per line. Example: rows
// (measure 5, voltage channel, 120) and (5, current channel, 0.25) give values[5] = {120, 0.25}.
std::unordered_map<int, TxValues> ReadTransmitterValues(Database& db, int taskId) {
  wxSQLite3Statement select = db.PrepareStatement(
      "SELECT  DPV.MeasureID,  DPV.Channel,  DPV.DatatypeId,  DPV.DataValue  from"
      " DPV,DP_ABMN,DP_MEASURE WHERE  dp_abmn.id = dp_measure.dpid and  dp_measure.measureid ="
      " dpv.measureid and  dp_measure.dpid = dpv.dpid and    dp_measure.ready <> 0 and "
      " ((Channel=? AND DatatypeId=?)  OR   (Channel=? AND DatatypeId=?)) AND "
      " DP_ABMN.TaskID=? ORDER BY DPV.ID;");
  select.Bind(1, kChannelTxVoltage);
  select.Bind(2, static_cast<int>(kDatatypeResistanceVoltage));
  select.Bind(3, kChannelTxCurrent);
  select.Bind(4, static_cast<int>(kDatatypeCurrent));
  select.Bind(5, taskId);
  wxSQLite3ResultSet rows = select.ExecuteQuery();
  std::unordered_map<int, TxValues> values;
  while (rows.NextRow()) {
    // operator[] creates a zeroed entry the first time a measure appears.
    TxValues& entry = values[rows.GetInt(0, 0)];
    const double value = rows.GetDouble(3, 0.0);
    // The WHERE admits only the two channel/datatype pairs, so any row not on the voltage channel
    // is a current row.
    if (rows.GetInt(1, 0) == kChannelTxVoltage) {
      entry.voltage = value;
    } else {
      entry.current = value;
    }
  }
  return values;
}

// Column order here must match the Printf order in WriteLine. Both drop A, B and I(mA) when
// abColumns is false, and both add a value-kind column only for kinds the task holds.
void WriteHeader(ExportFile& file, const TextTableContext& c, bool abColumns) {
  std::string header = "N\tTime             \tMeasID\tSeq#\tDPID\tChannel\t";
  if (abColumns) header += "A(x)\tA(y)\tA(z)\tB(x)\tB(y)\tB(z)\t";
  header += "M(x)\tM(y)\tM(z)\tN(x)\tN(y)\tN(z)\tF(x)\tF(y)\tF(z)\tNote   \t";
  if (abColumns) header += "I(mA)\t";
  header += "Vout(V)\t";
  if (c.kinds.voltageDifference) header += "Voltage(V)\t";
  if (c.kinds.sp) header += "SP(V)\t";
  if (c.kinds.resistance) header += "R(Ohm)\tVar(%)\t";
  if (c.kinds.apparentResistivity) header += "App.R(Ohmm)\t";
  header += "Cycles\tReady?\t";
  if (c.kinds.ip) header += "IP delay window(mV/V)\t";
  file.Write(header);
  if (c.kinds.ip) {
    // One column per IP window, numbered from 1; the cast keeps the signed %zd matched to its
    // argument.
    for (size_t i = 1; i <= c.ipWindows; ++i)
      file.Printf("IP#%zd(mV/V)\t", static_cast<ssize_t>(i));
  }
  // Ends with a tab before CR LF, as every data line does.
  file.Write("Pint(V)\tPext(V)\tTemp(C)\tLatitude\tLongitude\tPos.Quality\t\r\n");
}

void WriteLine(ExportFile& file, const TextTableContext& c, bool abColumns, int lineNumber,
               const TableLine& line, const std::unordered_map<int, TxValues>& transmitter) {
  const Task& task = *c.task;
  // Filled by MeasureOrigin and used only to shift the focus point.
  WorldPoint moved;
  const WorldPoint origin =
      MeasureOrigin(task.BaseReference, *c.positions, line.positionId, &moved);
  WorldPoint electrodes[4];
  for (int e = 0; e < 4; ++e) {
    electrodes[e] = ElectrodeInMetres(origin, line.remote[e], line.grid[e][0], line.grid[e][1],
                                      line.grid[e][2], task.GetSpacing());
  }
  // The focus point is stored in metres: only the measure's position moves it.
  double focus[3] = {line.focus[0], line.focus[1], line.focus[2]};
  // When MeasureOrigin marks the shift remote, the stored focus is written unshifted.
  if (!moved.remote) {
    focus[0] += moved.x;
    focus[1] += moved.y;
    focus[2] += moved.z;
  }
  // A measure without transmitter rows gets 0 for both current and voltage.
  TxValues tx;
  const auto found = transmitter.find(line.measureId);
  if (found != transmitter.end()) tx = found->second;

  file.Printf("%d\t%s\t", lineNumber, line.time.c_str());
  // seqNum, datapointId and the other fields here come from the group's last row.
  file.Printf("%d\t%zd\t%d\t%d\t", line.measureId, static_cast<ssize_t>(line.seqNum),
              line.datapointId, line.channel);
  // Starting at electrode 2 skips A and B, which keeps the line aligned with the header.
  for (int e = abColumns ? 0 : 2; e < 4; ++e) {
    file.Printf("%.1lf\t%.1lf\t%.1lf\t", electrodes[e].GetCoordinate(0),
                electrodes[e].GetCoordinate(1), electrodes[e].GetCoordinate(2));
  }
  file.Printf("%.1lf\t%.1lf\t%.1lf\t", focus[0], focus[1], focus[2]);
  file.Printf("%s\t", line.note.c_str());
  // Stored amperes times 1000 give the I(mA) column; for example, 0.25 A is written as 250.
  if (abColumns) file.Printf("%.6lg\t", tx.current * kMilliScale);
  file.Printf("%.6g\t", tx.voltage);
  if (c.kinds.voltageDifference) file.Printf("%.06lg\t", line.voltageDifference);
  if (c.kinds.sp) file.Printf("%.06lg\t", line.sp);
  if (c.kinds.resistance) file.Printf("%.06lg\t%.1f\t", line.resistance, line.var);
  if (c.kinds.apparentResistivity) file.Printf("%.06lg\t", line.apparentResistivity);
  file.Printf("%d\t%d\t", line.cycles, line.ready);
  if (c.kinds.ip) {
    // IP ratios are written in mV/V; for example, 0.0123 becomes 12.3.
    file.Printf("%.6g\t", line.ipDelay * kMilliScale);
    for (double value : line.ip) file.Printf(" %.6g\t", value * kMilliScale);
  }
  file.Printf("%.1lf\t%.1lf\t%.1lf\t", line.intPower, line.extPower, line.temp);
  // %11d pads the quality value to eleven characters.
  file.Printf("%.06lf\t%.06lf\t%11d\t\r\n", line.latitude, line.longitude, line.quality);
}

// Takes the fields that the group's last row decides.
void TakeRowFields(wxSQLite3ResultSet& rows, TableLine& line) {
  // Runs after TakeRowValue for every row, so the line always holds the fields of the group's last
  // row.
  line.measureId = rows.GetInt(kColMeasureId, 0);
  line.datapointId = rows.GetInt(kColDatapointId, 0);
  line.channel = rows.GetInt(kColChannel, 0);
  line.seqNum = rows.GetInt(kColSeqNum, 0);
  for (int e = 0; e < 4; ++e) {
    const int x = kColAx + 3 * e;
    // IsRemoteMark reads the electrode's x column to decide whether it is remote, and the grid
    // values are still taken as stored.
    line.remote[e] = IsRemoteMark(rows, x);
    for (int axis = 0; axis < 3; ++axis) line.grid[e][axis] = rows.GetDouble(x + axis, 0.0);
  }
  for (int axis = 0; axis < 3; ++axis) line.focus[axis] = rows.GetDouble(kColFocusX + axis, 0.0);
  line.ready = rows.GetInt(kColReady, 0);
  // TableCell keeps the note within one cell. An empty result becomes "-" so that the column is
  // never blank.
  line.note = TableCell(rows.GetAsString(kColNote));
  if (line.note.empty()) line.note = "-";
  line.time = TableCell(rows.GetAsString(kColTime));
  if (line.time.empty()) line.time = "-";
  line.cycles = rows.GetInt(kColCycles, 0);
  line.intPower = rows.GetDouble(kColIntPower, 0.0);
  line.extPower = rows.GetDouble(kColExtPower, 0.0);
  line.temp = rows.GetDouble(kColTemp, 0.0);
  line.latitude = rows.GetDouble(kColLatitude, 0.0);
  line.longitude = rows.GetDouble(kColLongitude, 0.0);
  line.quality = rows.GetInt(kColQuality, 0);
  line.positionId = rows.GetInt(kColPositionId, -1);
}

// Stores one value row into the field of its datatype and ignores other datatypes; a later row of
// the same kind replaces an earlier one.
void TakeRowValue(wxSQLite3ResultSet& rows, size_t ipWindows, TableLine& line) {
  const double value = rows.GetDouble(kColValue, 0.0);
  switch (rows.GetInt(kColDatatype, 0)) {
    case kDatatypeSp:
      line.sp = value;
      break;
    case kDatatypeApparentResistivity:
      line.apparentResistivity = value;
      break;
    case kDatatypeIp: {
      const int seq = rows.GetInt(kColSeqNum, 0);
      // SeqNum 0 is the delay window, and 1..ipWindows fill ip[0..ipWindows-1]. Any other number
      // is dropped, so ip is never indexed out of range. Example: with ipWindows 3, seq 3 goes to
      // ip[2] and seq 4 is dropped.
      if (seq == 0) {
        line.ipDelay = value;
      } else if (seq >= 1 && static_cast<size_t>(seq) <= ipWindows) {
        line.ip[seq - 1] = value;
      }
      break;
    }
    case kDatatypeResistance:
      line.resistance = value;
      // Relative spread in percent, with the sign of the resistance; for example, R 50 Ω and SDev
      // 0.5 give 1.0. A magnitude at or below the floor gives 0 instead of a huge or infinite
      // ratio.
      line.var = std::fabs(value) > kVarResistanceFloor
                     ? kPercent * rows.GetDouble(kColSDev, 0.0) / value
                     : 0.0;
      break;
    case kDatatypeResistanceVoltage:
      line.voltageDifference = value;
      break;
    default:
      break;
  }
}

}  // namespace

void WriteTextDataTable(ExportFile& file, const TextTableContext& c) {
  // Read before the table query, so WriteLine needs no database access per line.
  const std::unordered_map<int, TxValues> transmitter = ReadTransmitterValues(*c.db, c.taskId);
  const bool abColumns = c.task->ArrayCode != kArrayCodeWithoutCurrentColumns;
  WriteHeader(file, c, abColumns);

  // Channels 0, 13 and 14 are left out. The ORDER BY keeps each (measure, channel) group
  // contiguous, and the grouping loop below relies on that.
  wxSQLite3Statement select = c.db->PrepareStatement(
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
      "  (DPV.Channel <> 13) ORDER BY DPV.MeasureId, DPV.Channel, DPV.ID;");
  select.Bind(1, c.taskId);
  wxSQLite3ResultSet rows = select.ExecuteQuery();

  TableLine line;
  // Sizes ip before the first row, because TakeRowValue writes into it by index.
  line.ResetValues(c.ipWindows);
  bool anyRow = false;
  int lineNumber = 0;
  // Numbers the lines from 1 and pulses the progress display every progressStep lines.
  // progressStep is used as a modulus, so it must not be 0.
  auto writeGroup = [&] {
    ++lineNumber;
    if (lineNumber % c.progressStep == 0) c.progress->Pulse(wxEmptyString);
    WriteLine(file, c, abColumns, lineNumber, line, transmitter);
    line.ResetValues(c.ipWindows);
  };
  while (rows.NextRow()) {
    const int measureId = rows.GetInt(kColMeasureId, 0);
    const int channel = rows.GetInt(kColChannel, 0);
    // A change of measure or channel closes the previous group. The anyRow check keeps the empty
    // line from being written before the first row.
    if (anyRow && (measureId != line.measureId || channel != line.channel)) writeGroup();
    TakeRowValue(rows, c.ipWindows, line);
    TakeRowFields(rows, line);
    anyRow = true;
  }
  // Flushes the last group. An empty result leaves only the header line.
  if (anyRow) writeGroup();
}
