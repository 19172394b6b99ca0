// Range conversion, margins, automatic-ranging step and calibration keys. The calibration
// is read and written under the configuration mutex for the whole operation.
#include "frontend/range.h"

#include <wx/config.h>

#include <cmath>
#include <iomanip>
#include <limits>
#include <locale>
#include <sstream>

#include "core/config.h"

namespace {

const char kOffsetKey[] = "Offset";
const char kFactorKey[] = "Factor";

// Enough significant digits that the double read back is the double written (the toolkit's
// own double writer keeps six, which would round every stored factor and offset), with the
// C locale's decimal point, as the toolkit's reader expects.
wxString RoundTripText(double value) {
  std::ostringstream text;
  text.imbue(std::locale::classic());
  text << std::setprecision(std::numeric_limits<double>::max_digits10) << value;
  return wxString::FromUTF8(text.str());
}

}  // namespace

int ScaleOffset::ToCode(double value, bool noOffset) const {
  const double code = noOffset ? value / factor_ : value / factor_ + offset_;
  if (std::isnan(code)) return 0;
  if (code > static_cast<double>(kMaxCode)) return kMaxCode;
  if (code < static_cast<double>(kMinCode)) return kMinCode;
  return static_cast<int>(code);  // truncates toward zero
}

wxString AgcStateName(int state) {
  switch (state) {
    case NotTested:
      return "NotTested";
    case TestedOK:
      return "TestedOK ";
    case TestedAccept:
      return "TestedAccept";
    case TestedOFR:
      return "TestedOFR ";
    case TestedAOFR:
      return "TestedAOFR ";
    default:
      return "Unknown AGC state";
  }
}

Range::Range(int channel, bool output) : output(output), channel(channel) {}

wxString Range::Describe() const {
  return wxString::Format("CH%02d Rid=0x%04x State=%s FSR=%6.3f [%6.3f,%6.3f] [%8d,%8d]", channel,
                          rangeId, AgcStateName(agcState), FullScale(),
                          RawToValue(lowMargin, false), RawToValue(highMargin, false), lowMargin,
                          highMargin);
}

bool Range::AcceptsValue(double value) {
  switch (agcState) {
    case NotTested:
    case TestedOK:
      if (IsOutside(ValueToCode(value, false))) {
        agcState = TestedAOFR;
        return false;
      }
      return true;
    case TestedAccept:
      return true;
    default:
      return false;
  }
}

wxString CalibrationConfigPath(const Range& range, const wxString& key) {
  return range.ConfigBase() +
         wxString::Format("/Channel%04d_Range%X/", range.channel, range.rangeId) + key;
}

void Range::LoadCalibration() {
  wxMutexLocker lock(ConfigMutex);
  wxConfigBase* config = wxConfigBase::Get();
  if (config == nullptr) return;
  double value = 0.0;
  if (config->Read(CalibrationConfigPath(*this, kOffsetKey), &value, conversion.GetOffset())) {
    conversion.SetOffset(value);
  }
  if (config->Read(CalibrationConfigPath(*this, kFactorKey), &value, conversion.GetFactor())) {
    conversion.SetFactor(value);
  }
}

void Range::SaveCalibration() const {
  wxMutexLocker lock(ConfigMutex);
  wxConfigBase* config = wxConfigBase::Get();
  if (config == nullptr) return;
  config->Write(CalibrationConfigPath(*this, kOffsetKey), RoundTripText(conversion.GetOffset()));
  config->Write(CalibrationConfigPath(*this, kFactorKey), RoundTripText(conversion.GetFactor()));
}
