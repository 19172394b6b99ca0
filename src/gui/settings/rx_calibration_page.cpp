// The receiver calibration page (see rx_calibration_page.h).
#include "gui/settings/rx_calibration_page.h"

#include <wx/artprov.h>
#include <wx/choice.h>
#include <wx/config.h>
#include <wx/datetime.h>
#include <wx/progdlg.h>
#include <wx/statline.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <list>

#include "core/config.h"
#include "core/locks.h"
#include "core/translation.h"
#include "engine/instrument.h"
#include "engine/phase_objects.h"
#include "frontend/adc1256.h"
#include "frontend/channel.h"
#include "frontend/range_calibration.h"
#include "frontend/receiver.h"
#include "gui/framework/dialogs.h"
#include "gui/framework/instrument_session.h"
#include "gui/framework/settings_list.h"
#include "store/project.h"
#include "store/task.h"

namespace {

constexpr const char* kLockSource = "rx_calibration_page";
constexpr int kCalibrationTitleText = 31;
constexpr int kCalibrationCaptionText = 170;  // "Calibration"
constexpr const char* kNothingToSaveText =
    "Nothing to save: the current task holds no calibration points for any range of the "
    "receiver.";
// Receiver channels: 12 measuring channels and the transmitter's voltage and current monitors.
constexpr unsigned kChannelCount = 14;
// Channel indexes whose inputs are wired the other way round.
constexpr unsigned kFirstReversedChannel = 4;
constexpr unsigned kLastReversedChannel = 7;
// Differences below one step of the 24-bit converter's half scale carry no factor.
constexpr double kSmallestDiff = 1.0 / (1 << 22);
// The single-reference method's sources.
constexpr int kSource4096mV = 1;
constexpr int kSource1250mV = 2;
constexpr double kSource4096Volts = 4.096;
constexpr double kSource1250Volts = 1.25;
// The self-potential data type of a channel's values.
constexpr int kDatatypeSp = 1;
// The rows: the SP readings of the shorted input and of the two reference polarities.
constexpr size_t kShortcutRow = 0;
constexpr size_t kFirstReferenceRow = 1;
constexpr size_t kSecondReferenceRow = 2;

// Layout of the page.
constexpr int kSpacerPx = 4;
constexpr int kListTopPx = 30;
constexpr int kListBottomPx = 20;
constexpr int kRowHeightPx = 20;
constexpr int kLabelWidthPx = 100;

const char* RunningText() {
  return GetSession().IsMeasuring() ? "Running" : "Not Running";
}

// The receiver's channel, or null when it is missing or disabled; the caller holds the PO lock.
Channel* EnabledChannel(unsigned index) {
  PhaseObjects* objects = GetPhaseObjects();
  S2Receiver* receiver = objects != nullptr ? objects->GetReceiver() : nullptr;
  if (receiver == nullptr) return nullptr;
  Channel* channel = receiver->GetChannel(index);
  return channel != nullptr && channel->IsEnabled() ? channel : nullptr;
}

void FlushConfig() {
  wxMutexLocker lock(ConfigMutex);
  wxConfigBase::Get()->Flush();
}

}  // namespace

wxString CalibrationFileName(const wxString& date, const wxString& time) {
  wxString name = wxString::Format("calibration_%s_%s.txt", date, time);
  name.Replace(":", "_");
  return name;
}

RxCalibrationPage::RxCalibrationPage(wxWindow* parent, bool /*flag*/)
    : ZulPage(parent, kRxCalibrationPageId, kCalibrationTitleText,
              wxArtProvider::GetBitmap("zulART_MAIN_MENU_CALIBRATION", wxART_OTHER),
              wxArtProvider::GetBitmap("zulART_TAB_ICONS_CALIBRATION", wxART_OTHER), true) {
  timer_ = new wxTimer(this, wxID_ANY);
  Bind(wxEVT_BUTTON, &RxCalibrationPage::OnStart, this, kCalibrationStartId);
  Bind(wxEVT_BUTTON, &RxCalibrationPage::ResetCalibration, this, kCalibrationResetId);
  Bind(wxEVT_BUTTON, &RxCalibrationPage::SaveCalibration, this, kCalibrationSaveId);
  Bind(wxEVT_CHOICE, &RxCalibrationPage::OnSourceSelected, this, kCalibrationSourceId);
  Bind(wxEVT_TIMER, &RxCalibrationPage::OnTimer, this);
  BuildPage(true);
}

RxCalibrationPage::~RxCalibrationPage() {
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
  resultCount_ = 0;
  active_ = false;
  calibrationArmed_ = false;
}

void RxCalibrationPage::OnStart(wxCommandEvent& /*event*/) {
  if (RefuseIfMeasuring(this)) return;
  // The receiver reads the task's values under the Instrument lock; the questions that follow
  // wait on the operator without it, the instrument marked as the operator's meanwhile.
  OperatorDialogScope operatorDialog;
  CalibrationReport report;
  // The conversions before the run: a refused report must leave every range as it was.
  std::vector<SavedConversion> before;
  bool haveTask = false;
  {
    InstrumentLocker lock(kLockSource, __LINE__);
    Instrument* instrument = GetInstrument();
    Task* task = instrument != nullptr ? instrument->GetTask() : nullptr;
    haveTask = task != nullptr;
    report.task = task;
    POLocker po(kLockSource, __LINE__);
    PhaseObjects* objects = GetPhaseObjects();
    S2Receiver* receiver = objects != nullptr ? objects->GetReceiver() : nullptr;
    if (task != nullptr && receiver != nullptr) {
      for (unsigned c = 0; c < kChannelCount; ++c) {
        Channel* channel = receiver->GetChannel(c);
        if (channel == nullptr) continue;
        for (int i = 0; i < channel->GetRangeCount(); ++i) {
          if (Range* range = channel->GetRange(i)) {
            before.push_back({static_cast<int>(c), i, range->conversion.GetFactor(),
                              range->conversion.GetOffset()});
          }
        }
      }
      receiver->CalibrateAll(&report);
    }
  }
  // The report keeps only its texts past the lock.
  report.task = nullptr;
  if (!haveTask) {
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
    ResetChannels(&before);
    return;
  }
  ZulTextMessageDialog reportDialog(this, report.badList + report.report, "Save calibration data?",
                                    wxYES_NO | wxNO_DEFAULT | wxICON_INFORMATION | wxCENTRE);
  if (reportDialog.ShowModal() != wxID_YES) {
    ResetChannels(&before);
    return;
  }
  if (!ConfirmCalibrationSave(this)) {
    FlushConfig();
    return;
  }

  wxString projectDir;
  {
    InstrumentLocker lock(kLockSource, __LINE__);
    Instrument* instrument = GetInstrument();
    Project* project = instrument != nullptr ? instrument->GetProject() : nullptr;
    if (project != nullptr) projectDir = project->GetDirectory();
  }
  if (!projectDir.empty()) {
    const wxDateTime now = wxDateTime::Now();
    // Only the file's own name is made safe; the project directory stays as it is.
    const wxString file =
        projectDir + CalibrationFileName(now.Format("%Y-%m-%d"), now.Format("%H:%M:%S"));
    std::ofstream out(std::filesystem::path(file.utf8_string()),
                      std::ios::binary | std::ios::trunc);
    const std::string results = report.report.utf8_string();
    const std::string points = report.pointLog.utf8_string();
    out.write(results.data(), static_cast<std::streamsize>(results.size()));
    out.write(points.data(), static_cast<std::streamsize>(points.size()));
    out.close();
    if (out.fail()) {
      std::fprintf(stderr, "Calibration file %s could not be written\n", file.utf8_str().data());
    } else {
      lastFile_ = file;
    }
  }

  for (unsigned c = 0; c < kChannelCount; ++c) {
    POLocker po(kLockSource, __LINE__);
    Channel* channel = EnabledChannel(c);
    if (channel == nullptr) continue;
    for (int i = 0; i < channel->GetRangeCount(); ++i) {
      if (Range* range = channel->GetRange(i)) range->SaveCalibration();
    }
  }
  FlushConfig();
}

void RxCalibrationPage::ResetChannels(const std::vector<SavedConversion>* restore) {
  for (unsigned c = 0; c < kChannelCount; ++c) {
    POLocker po(kLockSource, __LINE__);
    Channel* channel = EnabledChannel(c);
    if (channel == nullptr) continue;
    Range* current = channel->GetCurrentRange();
    if (current == nullptr) continue;
    std::printf("Set channel %u to AD range 0x%08x \n", c, resetRangeId_);
    channel->SelectRange(resetRangeId_, true, false);
    std::printf("Resetting channel %u range 0x%08x configuration\n", c, current->rangeId);
    if (restore == nullptr) current->ResetDefaults();
  }
  std::fflush(stdout);
  if (restore == nullptr) return;
  // Every range, enabled channel or not, gets back what it had before the run.
  POLocker po(kLockSource, __LINE__);
  PhaseObjects* objects = GetPhaseObjects();
  S2Receiver* receiver = objects != nullptr ? objects->GetReceiver() : nullptr;
  if (receiver == nullptr) return;
  for (const SavedConversion& saved : *restore) {
    Channel* channel = receiver->GetChannel(saved.channel);
    Range* range = channel != nullptr ? channel->GetRange(saved.rangeIndex) : nullptr;
    if (range == nullptr) continue;
    range->conversion.SetFactor(saved.factor);
    range->conversion.SetOffset(saved.offset);
  }
}

void RxCalibrationPage::SaveCalibration(wxCommandEvent& /*event*/) {
  if (RefuseIfMeasuring(this)) return;
  if (ConfirmCalibrationSave(this)) {
    InstrumentLocker lock(kLockSource, __LINE__);
    POLocker po(kLockSource, __LINE__);
    for (unsigned c = 0; c < kChannelCount; ++c) {
      Channel* channel = EnabledChannel(c);
      if (channel == nullptr) continue;
      for (int i = 0; i < channel->GetRangeCount(); ++i) {
        Range* range = channel->GetRange(i);
        if (range == nullptr) continue;
        std::printf("Saving channel %u range 0x%08x configuration\n", c, range->rangeId);
        range->SaveCalibration();
      }
    }
    std::fflush(stdout);
  }
  FlushConfig();
}

void RxCalibrationPage::ResetCalibration(wxCommandEvent& /*event*/) {
  if (RefuseIfMeasuring(this)) return;
  if (ConfirmCalibrationReset(this)) ResetChannels(nullptr);
}

void RxCalibrationPage::OnSourceSelected(wxCommandEvent& event) {
  auto* choice = dynamic_cast<wxChoice*>(event.GetEventObject());
  if (choice == nullptr || choice->GetSelection() == wxNOT_FOUND) return;
  const int source =
      static_cast<int>(reinterpret_cast<intptr_t>(choice->GetClientData(choice->GetSelection())));
  std::printf("selected sourceID = %d\n", source);
  std::fflush(stdout);
  if (source == kSource4096mV) {
    referenceVoltage_ = kSource4096Volts;
  } else if (source == kSource1250mV) {
    referenceVoltage_ = kSource1250Volts;
  } else {
    return;
  }
  if (auto* row = dynamic_cast<NumericSetting*>(FindWindow(kCalibrationUnlockId))) {
    row->SetDouble(referenceVoltage_);
  }
}

void RxCalibrationPage::OnResultStored(int measureId) {
  std::printf("measureID=%d count=%d %s\n", measureId, resultCount_, RunningText());
  if (calibrationArmed_) ++resultCount_;
  if (calibrationArmed_ && resultCount_ > 2 && !GetSession().IsMeasuring()) {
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
  if (progressDialog_ != nullptr && progressDialog_->IsShown())
    progressDialog_->Pulse(wxEmptyString);
}

void RxCalibrationPage::OnTimer(wxTimerEvent& /*event*/) {
  if (progressDialog_ != nullptr) progressDialog_->GetValue();
}

void RxCalibrationPage::Calibrate() {
  InstrumentLocker lock(kLockSource, __LINE__);
  POLocker po(kLockSource, __LINE__);
  for (unsigned c = 0; c < kChannelCount; ++c) {
    Channel* channel = EnabledChannel(c);
    if (channel == nullptr) continue;
    std::printf("Try to calibrate channel %u\n", c);
    Range* range = channel->GetCurrentRange();
    if (range == nullptr) {
      std::printf("Channel %u has no current range. Skip it\n", c);
      continue;
    }
    std::list<ChannelValue> values;
    channel->GetValues(values);
    std::vector<ChannelValue> sp;
    for (const ChannelValue& value : values) {
      if (value.dataType == kDatatypeSp) sp.push_back(value);
    }
    std::printf("Channel %u: Found %zu values\n", c, values.size());
    std::printf("Channel %u: Found %zu SP values\n", c, sp.size());
    if (sp.size() <= kSecondReferenceRow) continue;
    const size_t index = c;
    std::printf("---- Calibrating channel %zu range 0x%08x\n", index, range->rangeId);
    double diff = sp[kSecondReferenceRow].code - sp[kFirstReferenceRow].code;
    if (c >= kFirstReversedChannel && c <= kLastReversedChannel) diff = -diff;
    std::printf("Channel %zu: (%g-%g) = %g refVoltage=%g\n", index, sp[kSecondReferenceRow].code,
                sp[kFirstReferenceRow].code, diff, referenceVoltage_);
    if (std::fabs(diff) >= kSmallestDiff) {
      // The two readings lie twice the reference apart.
      const double factor = (referenceVoltage_ + referenceVoltage_) / diff;
      std::printf("Channel %zu: factor=%g\n", index, factor);
      range->conversion.SetFactor(factor);
    }
    const double offset = sp[kShortcutRow].code;
    std::printf("Channel %zu: shortcut AD value=%g\n", index, offset);
    std::printf("Channel %zu: offset=%g\n", index, offset);
    range->conversion.SetOffset(offset);
  }
  std::printf("All channels calibrated. ");
  std::fflush(stdout);
  if (progressDialog_ != nullptr) {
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
