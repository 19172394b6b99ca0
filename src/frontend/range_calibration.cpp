// The calibration queries take their numbers as bound parameters. The transmitter monitors
// pair each value with the multimeter reading of the same measure and phase; the measuring
// channels pair on the measure alone, so a measure with several phases pairs every value
// with every reading of that measure.
#include "frontend/range_calibration.h"

#include <wx/wxsqlite3.h>

#include <cstdio>
#include <vector>

#include "core/database.h"
#include "frontend/channel.h"
#include "frontend/linear_fit.h"
#include "frontend/range.h"
#include "store/project.h"
#include "store/task.h"

namespace {

// The source name that the error lines give.
const char kSourceName[] = "range";

// Data types of the value rows and the multimeter readings.
constexpr int kDatatypeVoltage = 1;
constexpr int kDatatypeCurrent = 6;
constexpr int kDatatypeSignal = 11;

// Status bits of a value row: 1 ends the readings of a query, 2 marks a reversed reading.
constexpr int kStatusEndOfReadings = 1;
constexpr int kStatusReversed = 2;

const char kMonitorReadingsSql[] =
    " SELECT dpv.advalue, dpv.status, externaldata.datavalue from dpv, externaldata "
    " where dpv.measureid=externaldata.measureid and  dpv.SeqNum=externaldata.PhaseID and"
    " dpv.datatypeid=? and externaldata.DatatypeID=? and  dpv.taskid=? and channel=? and"
    " adrange=?;";
const char kChannelReadingsSql[] =
    " SELECT dpv.advalue, dpv.status, externaldata.datavalue from dpv, externaldata "
    " where dpv.measureid=externaldata.measureid and  dpv.datatypeid=? and"
    " externaldata.datatypeid=? and  dpv.taskid=? and channel=? and adrange=?;";
const char kNoteReadingsSql[] =
    " select dpv.advalue,dpv.status,dp_abmn.note  from dp_abmn,dpv   where"
    " dpv.dpid=dp_abmn.id and  dp_abmn.note LIKE '%REFERENCE' and  dpv.datatypeid=? "
    " and  dpv.taskid=? and channel=? and adrange=?;";
const char kZeroCurrentMonitorSql[] =
    " select dpv.advalue  from dp_abmn,dpv   where dpv.dpid=dp_abmn.id and "
    " dp_abmn.note='ZEROMONITORI' and  dpv.datatypeid=?  and  dpv.taskid=? and channel=? and"
    " adrange=?;";
const char kZeroVoltageMonitorSql[] =
    " select dpv.advalue  from dp_abmn,dpv   where dpv.dpid=dp_abmn.id and "
    " dp_abmn.note='ZEROMONITORU' and  dpv.datatypeid=?  and  dpv.taskid=? and channel=? and"
    " adrange=?;";
const char kZeroSql[] =
    " select dpv.advalue  from dp_abmn,dpv   where dpv.dpid=dp_abmn.id and "
    " dp_abmn.note='ZERO' and  dpv.datatypeid=?  and  dpv.taskid=? and channel=? and"
    " adrange=?;";

// What every query of one range shares.
struct RangeQuery {
  Database& db;
  int taskId;
  int channelColumn;  // the range's channel plus 1
  uint32_t rangeId;
  CalibrationReport* report;
};

wxSQLite3ResultSet RunQuery(const RangeQuery& q, const char* sql, const std::vector<int>& types) {
  wxSQLite3Statement statement = q.db.PrepareStatement(sql);
  int index = 1;
  for (int type : types) statement.Bind(index++, type);
  statement.Bind(index++, q.taskId);
  statement.Bind(index++, q.channelColumn);
  statement.Bind(index++, static_cast<int>(q.rangeId));  // the column holds it signed
  return statement.ExecuteQuery();
}

// Collects (code, reference) points until a row marks the end of the readings.
void ReadPoints(const RangeQuery& q, const char* sql, const std::vector<int>& types,
                std::vector<FitPoint>& direct, std::vector<FitPoint>& reversed) {
  wxSQLite3ResultSet rows = RunQuery(q, sql, types);
  while (rows.NextRow()) {
    const int status = rows.GetInt(1);
    if (status & kStatusEndOfReadings) break;
    const FitPoint point{rows.GetDouble(0), rows.GetDouble(2)};
    (status & kStatusReversed ? reversed : direct).push_back(point);
    std::fprintf(stderr, "lrpoint\t%d\t0x%04x\t%e\t%e\t%d\n", q.channelColumn, q.rangeId, point.x,
                 point.y, status & kStatusReversed);
    q.report->pointLog += wxString::Format("CAL\t%d\t0x%04x\t%e\t%e\t%d\n", q.channelColumn,
                                           q.rangeId, point.x, point.y, status & kStatusReversed);
  }
}

// Runs one step of the calibration; an error is printed and the calibration goes on.
template <typename Step>
void RunStep(int line, Step step) {
  try {
    step();
  } catch (const wxSQLite3Exception& e) {
    PrintDbException(e, kSourceName, line);
  } catch (...) {
    PrintCaughtException(kSourceName, line);
  }
}

bool IsMonitor(const Range& range) {
  return range.channel == kTxVoltageMonitorChannel || range.channel == kTxCurrentMonitorChannel;
}

// Fits one list and, when the fit is good, takes its slope as the factor.
void FitFactor(Range* range, const RangeQuery& q, const std::vector<FitPoint>& points,
               bool reversedList) {
  CalibrationReport* report = q.report;
  report->report += wxString::Format("CAL: CH%02d-0x%04x ", q.channelColumn, q.rangeId);
  LinearFitResult fit;
  LinearFit(points, &fit);
  if (reversedList && fit.slope < 0) {
    fit.slope = -fit.slope;
    fit.corr = -fit.corr;
  }
  if (fit.corr > kCalibrationMinCorrelation) {
    if (!reversedList && IsMonitor(*range)) range->conversion.SetOffset(-fit.intercept / fit.slope);
    range->conversion.SetFactor(fit.slope);
    report->report += " OK.";
  } else {
    report->report += " Bad.";
    report->badList += wxString::Format("CAL: CH%02d-0x%04x BAD\n", q.channelColumn, q.rangeId);
  }
  report->report +=
      wxString::Format("n=%u corr = %7.4f F=%e, O=%e slopeErr = %7.4f, stddev = %7.4f\n",
                       static_cast<unsigned>(points.size()), fit.corr, fit.slope, fit.intercept,
                       fit.slopeErr, fit.stddev);
}

}  // namespace

void CalibrateRange(Range* range, CalibrationReport* report) {
  if (report == nullptr || report->task == nullptr) return;
  Project* project = report->task->GetProject();
  if (project == nullptr) return;
  std::vector<FitPoint> direct;
  std::vector<FitPoint> reversed;
  Database* db = nullptr;
  RunStep(__LINE__, [&] { db = &project->GetDatabase(); });
  if (db == nullptr) return;
  const RangeQuery q{*db, report->task->ID, range->channel + 1, range->rangeId, report};

  // Readings of the bench multimeter.
  RunStep(__LINE__, [&] {
    if (range->channel == kTxCurrentMonitorChannel) {
      ReadPoints(q, kMonitorReadingsSql, {kDatatypeSignal, kDatatypeCurrent}, direct, reversed);
    } else if (range->channel == kTxVoltageMonitorChannel) {
      ReadPoints(q, kMonitorReadingsSql, {kDatatypeSignal, kDatatypeVoltage}, direct, reversed);
    } else {
      ReadPoints(q, kChannelReadingsSql, {kDatatypeVoltage, kDatatypeVoltage}, direct, reversed);
    }
  });

  // Failing those, the references written in the data points' notes.
  if (direct.empty() && reversed.empty()) {
    RunStep(__LINE__,
            [&] { ReadPoints(q, kNoteReadingsSql, {kDatatypeVoltage}, direct, reversed); });
  }

  if (direct.size() >= 2) {
    FitFactor(range, q, direct, false);
  } else if (reversed.size() >= 2) {
    FitFactor(range, q, reversed, true);
  }

  // The offset from readings with zero input; for the monitors it replaces the fitted one.
  RunStep(__LINE__, [&] {
    const char* sql = kZeroSql;
    int type = kDatatypeVoltage;
    if (range->channel == kTxCurrentMonitorChannel) {
      sql = kZeroCurrentMonitorSql;
      type = kDatatypeCurrent;
    } else if (range->channel == kTxVoltageMonitorChannel) {
      sql = kZeroVoltageMonitorSql;
    }
    wxSQLite3ResultSet rows = RunQuery(q, sql, {type});
    double sum = 0.0;
    int count = 0;
    while (rows.NextRow()) {
      const double code = rows.GetDouble(0);
      sum += code;
      ++count;
      std::fprintf(stderr, "Zero \t%d\t0x%04x\t%f\n", q.channelColumn, q.rangeId, code);
      report->pointLog +=
          wxString::Format("ZERO\t%d\t0x%04x\t%f\n", q.channelColumn, q.rangeId, code);
    }
    if (count == 0) return;
    const double offset = sum / count;
    range->conversion.SetOffset(offset);
    report->report +=
        wxString::Format("ZERO: CH%02d-0x%04x offset=%f\n", q.channelColumn, q.rangeId, offset);
  });
}
