// Calibration of the receiver's A/D ranges from a calibration task: the factor of a range is
// the slope of a straight line through (A/D code, reference value) pairs, its offset the mean
// code measured with zero input. The references are the bench multimeter's readings stored
// beside the values, or failing those the number in front of a data point's "REFERENCE"
// note. Only the ranges in memory change; storing them is a separate step.
#pragma once

#include <wx/string.h>

class Range;
class Task;

// One calibration run over many ranges; the texts grow range by range.
struct CalibrationReport {
  Task* task = nullptr;  // the task measured with known inputs; null: nothing to calibrate
  wxString badList;      // one line per range whose fit was rejected
  wxString report;       // per range: the verdict and figures of the fit, the zero offset
  wxString pointLog;     // every point used, one line each
};

// Correlation a fit must exceed to be taken as the range's factor.
constexpr double kCalibrationMinCorrelation = 0.999;

// Calibrates one range from the report's task in that task's project database. Database
// errors are printed; the points read before one are kept and the next step still runs.
void CalibrateRange(Range* range, CalibrationReport* report);
