// The borehole probe's modes: a constant table of 16 rows (id, mode name, short curve name,
// whether the mode logs a curve, its default logging direction, its display text), the
// logging directions and the functions every other part reads the table through.
#pragma once

#include <wx/string.h>

#include <vector>

struct ProbeMode {
  int id;
  const char* modeName;   // key of the mode's setting in the acquisition settings
  const char* shortName;  // curve name in the value grid and the run's log line
  bool loggable;
  int defaultDirection;
  int textIndex;  // translation index of the display name
};

// Logging directions.
enum LogDirection { kLogNo = 0, kLogUp = 1, kLogDown = 2, kLogUpAndDown = 3 };

// A logging run names its curves by this base plus the probe mode id.
constexpr int kLogCurveCodeBase = 1000;
constexpr int kProbeModeCount = 16;

struct LogCurveSetting {
  bool enabled = false;
  int probeModeId = 0;
  int direction = kLogNo;
};

// Appends {true, id, default direction} for every loggable mode, in table order.
void GetLoggableProbeModes(std::vector<LogCurveSetting>& settings);
// "No" for every value but 1 "Up", 2 "Down" and 3 "Up and down".
wxString GetLogDirectionText(int direction);
// An id outside the table answers the values of mode 0 ("Nothing").
wxString GetProbeModeText(int id);
wxString GetProbeModeShortName(int id);
wxString GetProbeModeName(int id);
const ProbeMode& GetProbeMode(int id);
int GetProbeModeDefaultDirection(int id);
