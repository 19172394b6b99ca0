// Probe-mode table. Rows 14 and 15 (logging runs up and down) share the display text of
// row 12, and row 11 the short name of row 10. Ids are bounded before indexing: an id from
// outside answers the row of mode 0, which logs nothing.
#include "store/probe_mode.h"

#include <map>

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

// English texts of the translation indexes used here; the translation table serves them
// in the current language.
const char* EnglishText(int textIndex) {
  static const std::map<int, const char*> kTexts = {
      {236, "No"},
      {237, "Down"},
      {238, "Up"},
      {239, "Up and down"},
      {240, "Nothing"},
      {241, "Electrode Test"},
      {242, "Electrode Test"},
      {243, "Temperature"},
      {244, "Self Potential"},
      {245, "Depolarizing"},
      {246, "Depolarizing Test"},
      {247, "Short Normal"},
      {248, "Long Normal"},
      {249, "Long Lateral"},
      {250, "Fluid Resisitvity"},
      {251, "Fluid Resisitvity"},
      {252, "Level check"},
      {253, "Level check"},
  };
  const auto found = kTexts.find(textIndex);
  return found == kTexts.end() ? "" : found->second;
}

wxString TextOf(int textIndex) { return wxString(EnglishText(textIndex), wxConvUTF8); }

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
    case kLogUp: return TextOf(238);
    case kLogDown: return TextOf(237);
    case kLogUpAndDown: return TextOf(239);
    default: return TextOf(236);
  }
}

wxString GetProbeModeText(int id) { return TextOf(GetProbeMode(id).textIndex); }

wxString GetProbeModeShortName(int id) { return wxString(GetProbeMode(id).shortName, *wxConvCurrent); }

wxString GetProbeModeName(int id) { return wxString(GetProbeMode(id).modeName, *wxConvCurrent); }

int GetProbeModeDefaultDirection(int id) { return GetProbeMode(id).defaultDirection; }
