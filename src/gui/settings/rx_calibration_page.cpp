// The receiver calibration page (see rx_calibration_page.h).
#include "gui/settings/rx_calibration_page.h"

#include <wx/artprov.h>
#include <wx/choice.h>
#include <wx/config.h>
#include <wx/datetime.h>
#include <wx/progdlg.h>
#include <wx/statline.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "core/config.h"
#include "core/translation.h"
#include "gui/framework/dialogs.h"
#include "gui/framework/instrument_session.h"
#include "gui/framework/settings_list.h"

namespace {

constexpr int kCalibrationTitleText = 31;
constexpr int kCalibrationCaptionText = 170;  // "Calibration"
constexpr const char* kNothingToSaveText =
    "Nothing to save: the current task holds no calibration points for any range of the "
    "receiver.";
// The single-reference method's sources.
constexpr int kSource4096mV = 1;
constexpr int kSource1250mV = 2;
constexpr double kSource4096Volts = 4.096;
constexpr double kSource1250Volts = 1.25;

// Layout of the page.
constexpr int kSpacerPx = 4;
constexpr int kListTopPx = 30;
constexpr int kListBottomPx = 20;
constexpr int kRowHeightPx = 20;
constexpr int kLabelWidthPx = 100;

const char* RunningText() { return GetSession().IsMeasuring() ? "Running" : "Not Running"; }

void FlushConfig() {
  // The configuration is flushed only while ConfigMutex is held; the locker releases it on leaving
  // scope.
  wxMutexLocker lock(ConfigMutex);
  wxConfigBase::Get()->Flush();
}

}  // namespace

wxString CalibrationFileName(const wxString& date, const wxString& time) {
  wxString name = wxString::Format("calibration_%s_%s.txt", date, time);
  // wxString::Replace changes every occurrence unless told otherwise, and a ':' cannot appear in a
  // Windows file name.
  name.Replace(":", "_");
  return name;
}

RxCalibrationPage::RxCalibrationPage(wxWindow* parent, bool /*flag*/)
    : ZulPage(parent, kRxCalibrationPageId, kCalibrationTitleText,
              wxArtProvider::GetBitmap("zulART_MAIN_MENU_CALIBRATION", wxART_OTHER),
              wxArtProvider::GetBitmap("zulART_TAB_ICONS_CALIBRATION", wxART_OTHER), true) {
  // The timer is owned by this page and deleted in the destructor; its events reach OnTimer
  // through the binding below.
  timer_ = new wxTimer(this, wxID_ANY);
  Bind(wxEVT_BUTTON, &RxCalibrationPage::OnStart, this, kCalibrationStartId);
  Bind(wxEVT_BUTTON, &RxCalibrationPage::ResetCalibration, this, kCalibrationResetId);
  Bind(wxEVT_BUTTON, &RxCalibrationPage::SaveCalibration, this, kCalibrationSaveId);
  Bind(wxEVT_CHOICE, &RxCalibrationPage::OnSourceSelected, this, kCalibrationSourceId);
  Bind(wxEVT_TIMER, &RxCalibrationPage::OnTimer, this);
  BuildPage(true);
}

RxCalibrationPage::~RxCalibrationPage() {
  // The timer is stopped before it is deleted, and the progress dialog, if one is open, is deleted
  // with it.
  if (timer_->IsRunning()) timer_->Stop();
  delete timer_;
  delete progressDialog_;
}

void RxCalibrationPage::BuildPage(bool separator) {
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  sizer->Add(kSpacerPx, kSpacerPx);
  sizer->Add(CreateHeader(), 0, wxEXPAND | wxALL, 0);
  sizer->Add(kSpacerPx, kSpacerPx);
  if (separator) {
    sizer->Add(new wxStaticLine(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxLI_HORIZONTAL),
               0, wxEXPAND | wxLEFT | wxRIGHT, 0);
  }
  sizer->Add(kListTopPx, kListTopPx);
  // The list holds two rows, the unlock number and Start; the Start row carries
  // kCalibrationStartId, the id the constructor binds OnStart to.
  auto* list = new SettingsList(this, kCalibrationListId, kRowHeightPx, kLabelWidthPx, 0, 0, 0);
  std::vector<SettingsBase*> rows = {
      new NumericSetting(list, kCalibrationUnlockId, "Unlock calibration function", kLabelWidthPx),
      new SettingButton(list, kCalibrationStartId, "Start", kLabelWidthPx, false, false),
  };
  list->SetRows(rows, 0);
  auto* inner = new wxBoxSizer(wxVERTICAL);
  inner->Add(list, 1, wxEXPAND);
  sizer->Add(inner, 1, wxEXPAND);
  sizer->Add(kListBottomPx, kListBottomPx);
  SetSizer(sizer);
}

void RxCalibrationPage::OnActivate() {
  active_ = true;
  if (wxWindow* start = FindWindow(kCalibrationStartId)) start->SetFocus();
}

void RxCalibrationPage::OnDeactivate() {
  // Leaving the page disarms the single-reference method and drops its count, so results stored
  // later cannot finish a half-counted run.
  resultCount_ = 0;
  active_ = false;
  calibrationArmed_ = false;
}

void RxCalibrationPage::OnStart(wxCommandEvent& /*event*/) {
  if (RefuseIfMeasuring(this)) return;
  // The questions that follow the calibration wait on the operator, the instrument marked as
  // the operator's meanwhile.
  OperatorDialogScope operatorDialog;
  // With the conversions before the run: a refused report must leave every range as it was.
  const InstrumentSession::ReceiverCalibration report =
      GetSession().CalibrateReceiverFromLoadedTask();
  // Without a loaded task the page only informs the operator and returns, storing and resetting
  // nothing.
  if (!report.haveTask) {
    ZulDialog dialog(this, "No task available. Creat and run a calibration task first!", "No Task",
                     wxCANCEL | wxCANCEL_DEFAULT | wxICON_INFORMATION | wxCENTRE);
    dialog.ShowModal();
    return;
  }

  // Without a single fit there is nothing to save: the operator is told so instead of being
  // asked about an empty report (whose Yes would write an empty file and store the ranges as
  // they were).
  if (report.report.empty()) {
    ZulDialog nothing(this, kNothingToSaveText, Translate(kCalibrationCaptionText),
                      wxOK | wxICON_INFORMATION);
    nothing.ShowModal();
    GetSession().ResetReceiverRanges(resetRangeId_, &report.before);
    return;
  }
  ZulTextMessageDialog reportDialog(this, report.badList + report.report, "Save calibration data?",
                                    wxYES_NO | wxNO_DEFAULT | wxICON_INFORMATION | wxCENTRE);
  // Any answer but Yes, closing the dialog included, restores the ranges from report.before.
  if (reportDialog.ShowModal() != wxID_YES) {
    GetSession().ResetReceiverRanges(resetRangeId_, &report.before);
    return;
  }
  // If this second confirmation is refused, the config is flushed and neither a file nor the
  // stored calibration is written.
  if (!ConfirmCalibrationSave(this)) {
    FlushConfig();
    return;
  }

  const wxString projectDir = GetSession().OpenProjectDirectory();
  // With no open project no file is written, but the conversions are still stored below.
  if (!projectDir.empty()) {
    const wxDateTime now = wxDateTime::Now();
    // Only the file's own name is made safe; the project directory stays as it is.
    const wxString file =
        projectDir + CalibrationFileName(now.Format("%Y-%m-%d"), now.Format("%H:%M:%S"));
    // trunc replaces any file of the same name, which a second run within the same second would
    // produce.
    std::ofstream out(std::filesystem::path(file.utf8_string()),
                      std::ios::binary | std::ios::trunc);
    const std::string results = report.report.utf8_string();
    const std::string points = report.pointLog.utf8_string();
    // The file holds the report text followed by the point log, both as UTF-8 bytes.
    out.write(results.data(), static_cast<std::streamsize>(results.size()));
    out.write(points.data(), static_cast<std::streamsize>(points.size()));
    out.close();
    // The check comes after close, so a failed open, write or flush all land here; on failure
    // lastFile_ keeps the file written before.
    if (out.fail()) {
      std::fprintf(stderr, "Calibration file %s could not be written\n", file.utf8_str().data());
    } else {
      lastFile_ = file;
    }
  }

  GetSession().StoreReceiverCalibrations(false);
  FlushConfig();
}

void RxCalibrationPage::SaveCalibration(wxCommandEvent& /*event*/) {
  if (RefuseIfMeasuring(this)) return;
  // The stored calibration is written only on confirmation, but the config is flushed either way.
  if (ConfirmCalibrationSave(this)) GetSession().StoreReceiverCalibrations(true);
  FlushConfig();
}

void RxCalibrationPage::ResetCalibration(wxCommandEvent& /*event*/) {
  if (RefuseIfMeasuring(this)) return;
  if (ConfirmCalibrationReset(this)) GetSession().ResetReceiverRanges(resetRangeId_, nullptr);
}

void RxCalibrationPage::OnSourceSelected(wxCommandEvent& event) {
  auto* choice = dynamic_cast<wxChoice*>(event.GetEventObject());
  if (choice == nullptr || choice->GetSelection() == wxNOT_FOUND) return;
  // The source id travels as the item's client-data pointer and is cast back through intptr_t.
  const int source =
      static_cast<int>(reinterpret_cast<intptr_t>(choice->GetClientData(choice->GetSelection())));
  std::printf("selected sourceID = %d\n", source);
  std::fflush(stdout);
  if (source == kSource4096mV) {
    referenceVoltage_ = kSource4096Volts;
  } else if (source == kSource1250mV) {
    referenceVoltage_ = kSource1250Volts;
  } else {
    // An unknown source leaves the reference voltage and the unlock row unchanged; source 1, for
    // example, sets 4.096 V and shows it in the row.
    return;
  }
  if (auto* row = dynamic_cast<NumericSetting*>(FindWindow(kCalibrationUnlockId))) {
    row->SetDouble(referenceVoltage_);
  }
}

void RxCalibrationPage::OnResultStored(int measureId) {
  std::printf("measureID=%d count=%d %s\n", measureId, resultCount_, RunningText());
  // Results count only while armed, and the third one (count above 2) ends the run only if the
  // measurement has stopped. If measuring is still on at the third result, the count keeps rising
  // and the first result after the stop calibrates.
  if (calibrationArmed_) ++resultCount_;
  if (calibrationArmed_ && resultCount_ > 2 && !GetSession().IsMeasuring()) {
    // Disarming before Calibrate keeps a further result from starting a second calibration.
    resultCount_ = 0;
    calibrationArmed_ = false;
    Calibrate();
  } else {
    std::printf("Not end of calibration");
  }
  std::fflush(stdout);
}

void RxCalibrationPage::OnMeasureStateChanged(int /*measuring*/) {
  std::printf("count=%d %s\n", resultCount_, RunningText());
  std::fflush(stdout);
  // A shown progress dialog pulses on each start or stop of a measurement.
  if (progressDialog_ != nullptr && progressDialog_->IsShown())
    progressDialog_->Pulse(wxEmptyString);
}

void RxCalibrationPage::OnTimer(wxTimerEvent& /*event*/) {
  if (progressDialog_ != nullptr) progressDialog_->GetValue();
}

void RxCalibrationPage::Calibrate() {
  // The held values are used with the selected reference, which is 1.25 V until a source is
  // chosen.
  GetSession().CalibrateReceiverFromHeldValues(referenceVoltage_);
  if (progressDialog_ != nullptr) {
    // The timer stops before the dialog is deleted; then the focus goes to the save control or,
    // when there is none, to the page.
    timer_->Stop();
    delete progressDialog_;
    progressDialog_ = nullptr;
    if (wxWindow* save = FindWindow(kCalibrationSaveId)) {
      save->SetFocus();
    } else {
      SetFocus();
    }
  }
}
