// The receiver calibration page: "Start" recomputes the conversion of every A/D range of the
// receiver from a measured calibration task, shows the report and, on a double yes, stores the
// conversions and writes the report to a calibration file in the project directory. A refused
// report leaves every conversion as it was before. Also the simpler single-reference method
// with its save, reset and source handlers, which no control of the page starts. GUI thread.
#pragma once

#include <wx/timer.h>

#include <cstdint>
#include <vector>

#include "gui/framework/page.h"

class wxCommandEvent;
class wxProgressDialog;

constexpr int kRxCalibrationPageId = 7061;
constexpr int kCalibrationListId = 8486;
constexpr int kCalibrationStartId = 8488;
constexpr int kCalibrationResetId = 8489;
constexpr int kCalibrationSaveId = 8490;
constexpr int kCalibrationSourceId = 8491;
constexpr int kCalibrationUnlockId = 8492;

// The file part of a calibration file's name for the local date and time text: every ':'
// becomes '_' ("calibration_2014-05-06_14_03_22.txt").
wxString CalibrationFileName(const wxString& date, const wxString& time);

class RxCalibrationPage : public ZulPage {
 public:
  RxCalibrationPage(wxWindow* parent, bool flag);
  ~RxCalibrationPage() override;

  void BuildPage(bool separator) override;
  void OnActivate() override;
  void OnDeactivate() override;
  void OnResultStored(int measureId) override;
  void OnMeasureStateChanged(int measuring) override;

  void OnStart(wxCommandEvent& event);
  void ResetCalibration(wxCommandEvent& event);
  void SaveCalibration(wxCommandEvent& event);
  void OnSourceSelected(wxCommandEvent& event);
  // The single-reference method over every enabled channel's current range.
  void Calibrate();

  double GetReferenceVoltage() const { return referenceVoltage_; }
  int GetSourceId() const { return sourceId_; }
  void SetCalibrationArmed(bool armed) { calibrationArmed_ = armed; }
  int GetResultCount() const { return resultCount_; }
  // The file the last double yes wrote (empty when none was written).
  const wxString& GetLastCalibrationFile() const { return lastFile_; }

 private:
  void OnTimer(wxTimerEvent& event);

  double referenceVoltage_ = 1.25;
  uint32_t resetRangeId_ = 0;
  int sourceId_ = 2;
  bool calibrationArmed_ = false;
  int resultCount_ = 0;
  wxProgressDialog* progressDialog_ = nullptr;
  wxTimer* timer_ = nullptr;
  wxString lastFile_;
};
