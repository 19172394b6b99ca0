// A range is one gain setting of a channel: it converts between the 24-bit codes the
// converters deliver and volts or amperes, knows the codes that still count as inside it,
// holds its own state of automatic ranging, and keeps its calibration (offset and factor) in
// the configuration file. Codes produced from values are always clamped to 24 bits, never
// wrapped.
#pragma once

#include <wx/string.h>

#include <cstdint>
#include <memory>
#include <vector>

// Code-to-value conversion: value = (code - offset) x factor.
class ScaleOffset {
 public:
  // The codes a 24-bit signed converter can deliver.
  static constexpr int kMaxCode = 8388607;
  static constexpr int kMinCode = -8388608;

  ScaleOffset(double factor, double offset) : factor_(factor), offset_(offset) {}

  double GetFactor() const { return factor_; }
  double GetOffset() const { return offset_; }
  void SetFactor(double factor) { factor_ = factor; }
  void SetOffset(double offset) { offset_ = offset; }

  double ToValue(double code, bool noOffset) const {
    return (noOffset ? code : code - offset_) * factor_;
  }
  // The quotient truncated toward zero and clamped to [kMinCode, kMaxCode]; a quotient that
  // is not a number (zero value over zero factor) gives 0.
  int ToCode(double value, bool noOffset) const;

 private:
  double factor_;  // physical units per code step
  double offset_;  // the code that stands for the physical value 0
};

// Automatic-ranging state of one range.
enum AgcState : int {
  NotTested = 0,
  TestedOK = 1,
  TestedAccept = 2,
  TestedOFR = 3,  // has a text, but nothing sets it
  TestedAOFR = 4,
};
// The state's text in range descriptions; three of them end in a blank. "Unknown AGC
// state" outside 0 to 4.
wxString AgcStateName(int state);

class Range {
 public:
  // All ones: no range id set.
  static constexpr uint32_t kNoRangeId = 0xFFFFFFFFu;

  Range(int channel, bool output);
  virtual ~Range() = default;

  // The full-scale value in physical units.
  virtual double FullScale() const = 0;
  // One line for traces: channel, id, AGC state, full scale, margins as values and codes.
  virtual wxString Describe() const;
  // Margins and conversion back to the kind's defaults.
  virtual void ResetDefaults() = 0;
  // The configuration group of the calibration keys: "/Receiver" or "/Transmitter".
  virtual wxString ConfigBase() const = 0;

  double RawToValue(int code, bool noOffset) const { return conversion.ToValue(code, noOffset); }
  double ScaleValue(double code, bool noOffset) const { return conversion.ToValue(code, noOffset); }
  int ValueToCode(double value, bool noOffset) const { return conversion.ToCode(value, noOffset); }

  // The margins themselves count as inside.
  bool IsOutside(int code) const { return code < lowMargin || code > highMargin; }
  // The value's code (offset applied) lies inside the margins.
  bool HoldsValue(double value) const { return !IsOutside(ValueToCode(value, false)); }
  // One step of automatic ranging: an untested or tested-OK range accepts a value inside
  // its margins and is marked TestedAOFR for one outside them; TestedAccept accepts
  // anything; the out-of-range states accept nothing.
  bool AcceptsValue(double value);
  void SetAgcState(int state) { agcState = state; }

  // Reads "Offset" and "Factor" of the range's group, each with its current value as the
  // default; missing keys are written with those defaults.
  void LoadCalibration();
  // Writes "Offset" and "Factor" of the range's group.
  void SaveCalibration() const;

  bool output;  // false: input range of an A/D channel; true: transmitter current range
  int channel;  // channel number counted from 0 (current ranges carry 0)
  ScaleOffset conversion{1.0, 0.0};
  int lowMargin = 0;   // lowest code inside the range
  int highMargin = 0;  // highest code inside the range
  uint32_t rangeId = kNoRangeId;
  int agcState = NotTested;
};

// A channel's ranges; the list owns them.
using RangeList = std::vector<std::unique_ptr<Range>>;

// The configuration key of a calibration value: the range's group, then
// "/Channel%04d_Range%X/" with the channel as stored and the id, then the key.
wxString CalibrationConfigPath(const Range& range, const wxString& key);
