// Probe-mode table. Rows 14 and 15 (logging runs up and down) share the display text of
// row 12, and row 11 the short name of row 10. Ids are bounded before indexing: an id from
// outside answers the row of mode 0, which logs nothing.
#include "layout/probe_mode.h"

#include "core/translation.h"

namespace {

const ProbeMode kProbeModes[kProbeModeCount] = {
    {0, "Nothing", "--", false, kLogNo, 240},
    {1, "ElectrodeCheckResistivity", "--", false, kLogNo, 241},
    {2, "ElectrodeCheckCurrent", "--", false, kLogNo, 242},
    {3, "LogTemperature", "Temp", true, kLogDown, 243},
    {4, "LogSelfPotential", "SP", true, kLogDown, 244},
    {5, "Depolarizing", "Depol", false, kLogNo, 245},
    {6, "DepolarizingCheck", "--", false, kLogNo, 246},
    {7, "LogShortNormal", "SN", true, kLogUp, 247},
    {8, "LogLongNormal", "LN", true, kLogUp, 248},
    {9, "LogLateral18foot", "LAT", true, kLogUp, 249},
    {10, "LogFluidResistivity", "Fluid", true, kLogUp, 250},
    {11, "FluidResistivityNegative", "Fluid", false, kLogNo, 251},
    {12, "LevelCheckCurrent", "Level", false, kLogNo, 252},
    {13, "LevelCheckResistivity", "--", false, kLogNo, 253},
    {14, "Up", "Up", false, kLogNo, 252},
    {15, "Down", "Down", false, kLogNo, 252},
};

// Translation indexes of the logging directions.
constexpr int kTextDirectionNo = 236;
constexpr int kTextDirectionDown = 237;
constexpr int kTextDirectionUp = 238;
constexpr int kTextDirectionUpAndDown = 239;

wxString TextOf(int textIndex) { return wxString(Translate(textIndex)); }

}  // namespace

const ProbeMode& GetProbeMode(int id) {
  return kProbeModes[(id >= 0 && id < kProbeModeCount) ? id : 0];
}

void GetLoggableProbeModes(std::vector<LogCurveSetting>& settings) {
  for (const ProbeMode& mode : kProbeModes) {
    if (mode.loggable) {
      settings.push_back({true, mode.id, mode.defaultDirection});
    }
  }
}

wxString GetLogDirectionText(int direction) {
  switch (direction) {
    case kLogUp:
      return TextOf(kTextDirectionUp);
    case kLogDown:
      return TextOf(kTextDirectionDown);
    case kLogUpAndDown:
      return TextOf(kTextDirectionUpAndDown);
    default:
      return TextOf(kTextDirectionNo);
  }
}

wxString GetProbeModeText(int id) { return TextOf(GetProbeMode(id).textIndex); }

wxString GetProbeModeShortName(int id) {
  return wxString(GetProbeMode(id).shortName, *wxConvCurrent);
}

wxString GetProbeModeName(int id) { return wxString(GetProbeMode(id).modeName, *wxConvCurrent); }

int GetProbeModeDefaultDirection(int id) { return GetProbeMode(id).defaultDirection; }
