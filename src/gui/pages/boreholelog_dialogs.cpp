// The fluid-level and depolarize dialogs and the start-measure dialog. A contact test goes
// through the session; what it throws is kept and ends the dialog instead of leaving through
// the toolkit's event loop.
#include "gui/pages/boreholelog_dialogs.h"

#include <wx/artprov.h>
#include <wx/button.h>
#include <wx/choice.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include "core/translation.h"
#include "core/ui_message_server.h"
#include "gui/framework/dialog_look.h"
#include "gui/framework/instrument_session.h"
#include "gui/framework/measuring_dialogs.h"
#include "gui/framework/settings_list.h"
#include "layout/electrode.h"

namespace {

constexpr int kOuterSpacerPx = 12;
constexpr int kInnerSpacerPx = 6;
constexpr int kPicturePositionPx = 5;
constexpr int kListId = 0;
constexpr int kListBorderPx = 12;
constexpr int kCancelText = 79;
const char* const kPictures[] = {"zulART_BOREHOLELOG_INFO", "zulART_BOREHOLELOG_NO_FLUID",
                                 "zulART_BOREHOLELOG_FLUID"};

// The common layout: picture, then Cancel and Next with Cancel highlighted.
wxStaticBitmap* BuildLevelLayout(wxDialog* dialog, std::vector<wxBitmap>& images) {
  // Pictures are appended in kPictures order, so each index equals a state constant: 0 info, 1 no
  // fluid, 2 fluid; SetState relies on this.
  for (const char* id : kPictures) images.push_back(wxArtProvider::GetBitmap(id, wxART_OTHER));
  // The dialog opens on the info picture, placed 5 px from the top left.
  auto* picture = new wxStaticBitmap(dialog, wxID_ANY, images[kLevelStateInfo],
                                     wxPoint(kPicturePositionPx, kPicturePositionPx));
  SettingsList* list = NewDialogButtonList(dialog, kListId);
  // Cancel is row 0, the row SetDialogRows is told to highlight; the ids wxID_CANCEL and wxID_OK
  // are what OnButton switches on.
  std::vector<SettingsBase*> rows = {
      new SettingButton(list, wxID_CANCEL, Translate(kCancelText), -1, true, true),
      new SettingButton(list, wxID_OK, "Next", -1, true, true)};
  SetDialogRows(list, rows, 0);
  auto* column = new wxBoxSizer(wxVERTICAL);
  column->Add(kInnerSpacerPx, kInnerSpacerPx);
  column->Add(picture, 0, 0, 0);
  column->Add(list, 0, wxEXPAND | wxLEFT, kListBorderPx);
  column->Add(kInnerSpacerPx, kInnerSpacerPx);
  auto* row = new wxBoxSizer(wxHORIZONTAL);
  row->Add(kOuterSpacerPx, kOuterSpacerPx);
  row->Add(column, 1, wxEXPAND, 0);
  dialog->SetSizer(row);
  // Size hints make the sizer's minimum the dialog's minimum; Fit then shrinks the dialog to that
  // before centring.
  row->SetSizeHints(dialog);
  dialog->Fit();
  dialog->Centre();
  return picture;
}

}  // namespace

// ---------------------------------------------------------------------------------------

FindWaterLevelDialog::FindWaterLevelDialog(wxWindow* parent)
    : KeypadDialog(parent, "Find Fluid Level") {
  picture_ = BuildLevelLayout(this, images_);
  Bind(wxEVT_BUTTON, &FindWaterLevelDialog::OnButton, this);
}

// The check ends with the dialog; the caller's guards put the transmitter into standby.
FindWaterLevelDialog::~FindWaterLevelDialog() {
  if (checking_) Unbind(wxEVT_IDLE, &FindWaterLevelDialog::OnIdle, this);
}

// Unbinding and the quit sample both happen before the base EndModal; checking_ is cleared so the
// destructor does not unbind a second time.
void FindWaterLevelDialog::EndModal(int result) {
  if (checking_) Unbind(wxEVT_IDLE, &FindWaterLevelDialog::OnIdle, this);
  endedByQuit_ = IsQuitRequested();
  checking_ = false;
  wxDialog::EndModal(result);
}

void FindWaterLevelDialog::SetState(int state) {
  // The state is stored even when out of range, but only 0 to 2 change the picture, and only once
  // the layout has built it.
  state_ = state;
  if (picture_ != nullptr && state >= 0 && state < static_cast<int>(images_.size()))
    picture_->SetBitmap(images_[state]);
}

void FindWaterLevelDialog::OnButton(wxCommandEvent& event) {
  switch (event.GetId()) {
    case wxID_OK:
      // Next past the info state closes with OK, so the operator ends the check by pressing Next
      // again.
      if (state_ != kLevelStateInfo) {
        Leave(wxID_OK);
        return;
      }
      // Set directly, not via SetState: the info picture stays until the first contact test shows
      // no fluid or fluid. Refusing the electric warning closes with OK without any test.
      state_ = kLevelStateNoFluid;
      if (RunElectricWarning(this)) {
        EnableLevelCheck(true);
      } else {
        Leave(wxID_OK);
      }
      return;
    case wxID_CANCEL:
      Leave(wxID_CANCEL);
      return;
    default:
      event.Skip();
  }
}

void FindWaterLevelDialog::OnCancelKey() { Leave(kBoreholeDialogKeyResult); }

void FindWaterLevelDialog::OnF10Key() { AcceptIfValid(kBoreholeDialogKeyResult); }

// Both directions do nothing when already in the asked state. Bind and the flag come before
// StartLevelCheck, so a throwing start still leaves a handler that the catch below removes.
void FindWaterLevelDialog::EnableLevelCheck(bool on) {
  try {
    if (on && !checking_) {
      Bind(wxEVT_IDLE, &FindWaterLevelDialog::OnIdle, this);
      checking_ = true;
      StartLevelCheck();
    } else if (!on && checking_) {
      Unbind(wxEVT_IDLE, &FindWaterLevelDialog::OnIdle, this);
      checking_ = false;
      StopLevelCheck();
    }
  } catch (...) {
    // Only the latest exception is kept; when modal, EndModal unbinds and closes with Cancel,
    // otherwise the handler is removed here.
    pending_ = std::current_exception();
    if (IsModal()) {
      EndModal(wxID_CANCEL);
    } else if (checking_) {
      Unbind(wxEVT_IDLE, &FindWaterLevelDialog::OnIdle, this);
      checking_ = false;
    }
  }
}

void FindWaterLevelDialog::OnIdle(wxIdleEvent& event) {
  if (!checking_) return;
  // More idle events are requested before the test, so tests keep running back to back while the
  // dialog is idle, with no timer.
  event.RequestMore();
  try {
    TestContact();
  } catch (...) {
    // Toolkit handlers must not let exceptions through: keep it for the run, stop checking.
    pending_ = std::current_exception();
    if (IsModal()) {
      EndModal(wxID_CANCEL);
    } else {
      Unbind(wxEVT_IDLE, &FindWaterLevelDialog::OnIdle, this);
      checking_ = false;
    }
  }
}

void FindWaterLevelDialog::StartLevelCheck() { GetSession().StartProbeLevelCheck(); }

void FindWaterLevelDialog::StopLevelCheck() { GetSession().EndProbeLevelCheck(); }

void FindWaterLevelDialog::TestContact() {
  const int status = GetSession().TestProbeContact();
  // A test that throws is not counted.
  ++tests_;
  // Both TEST_BAD and TEST_OK show the fluid picture; every other status, TEST_FAIL included,
  // shows no fluid.
  SetState(status == TEST_BAD || status == TEST_OK ? kLevelStateFluid : kLevelStateNoFluid);
}

void FindWaterLevelDialog::RethrowPending() {
  if (!pending_) return;
  // The pointer is cleared before rethrowing, so a second call returns without throwing again.
  std::exception_ptr pending = pending_;
  pending_ = nullptr;
  std::rethrow_exception(pending);
}

// ---------------------------------------------------------------------------------------

DepolarizeDialog::DepolarizeDialog(wxWindow* parent) : KeypadDialog(parent, "Find Fluid Level") {
  picture_ = BuildLevelLayout(this, images_);
  Bind(wxEVT_BUTTON, &DepolarizeDialog::OnButton, this);
}

void DepolarizeDialog::SetState(int state) {
  state_ = state;
  if (picture_ != nullptr && state >= 0 && state < static_cast<int>(images_.size()))
    picture_->SetBitmap(images_[state]);
}

void DepolarizeDialog::OnButton(wxCommandEvent& event) {
  switch (event.GetId()) {
    case wxID_OK: {
      // Next from info, after the warning is accepted, shows no fluid; later presses toggle, e.g.
      // states 0, 1, 2, 1, 2; Next never closes this dialog, only Cancel and the keys do.
      int next = state_;
      if (state_ == kLevelStateInfo) {
        if (!RunElectricWarning(this)) {
          // Refusing the warning closes with Cancel here, where the level dialog closes with OK.
          Leave(wxID_CANCEL);
          return;
        }
        next = kLevelStateNoFluid;
      } else {
        next = state_ == kLevelStateNoFluid ? kLevelStateFluid : kLevelStateNoFluid;
      }
      SetState(next);
      return;
    }
    case wxID_CANCEL:
      Leave(wxID_CANCEL);
      return;
    default:
      event.Skip();
  }
}

void DepolarizeDialog::OnCancelKey() { Leave(kBoreholeDialogKeyResult); }

void DepolarizeDialog::OnF10Key() { AcceptIfValid(kBoreholeDialogKeyResult); }

// ---------------------------------------------------------------------------------------

namespace {
constexpr int kLabelId = 5105;
constexpr int kValueWidthPx = 200;
constexpr int kSizerBorderPx = 5;
}  // namespace

StartMesaureDialog::StartMesaureDialog(wxWindow* parent)
    : KeypadDialog(parent, Translate(98), wxDefaultPosition, wxDefaultSize,
                   wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER) {
  auto* grid = new wxFlexGridSizer(2);
  // Both columns grow, so with the resizable border labels and values share any added width.
  grid->AddGrowableCol(0);
  grid->AddGrowableCol(1);
  const auto label = [this](const wxString& text) {
    return new wxStaticText(this, kLabelId, text);
  };
  const auto value = [this](int id) {
    return new wxStaticText(this, id, wxEmptyString, wxDefaultPosition, wxSize(kValueWidthPx, -1));
  };
  grid->Add(label(TranslateFormat(71, "dimension", wxEmptyString) + ":"), 0, wxEXPAND);
  // The value texts get ids 0 and 1, which TransferDataToWindow finds; the two choices are 2 and
  // 3.
  grid->Add(value(0), 0, wxEXPAND);
  grid->Add(label(TranslateFormat(72, "dimension", wxEmptyString) + ":"), 0, wxEXPAND);
  grid->Add(value(1), 0, wxEXPAND);
  grid->Add(label(Translate(95)), 0, wxEXPAND);
  auto* tests = new wxChoice(this, 2, wxDefaultPosition, wxSize(kValueWidthPx, -1));
  for (int text : {100, 101, 102}) tests->Append(Translate(text));
  grid->Add(tests, 0, wxEXPAND);
  grid->Add(label(Translate(96)), 0, wxEXPAND);
  auto* current = new wxChoice(this, 3, wxDefaultPosition, wxSize(kValueWidthPx, -1));
  for (const char* item : {"1    mA", "2    mA", "5    mA", "10   mA", "20   mA", "50   mA",
                           "100  mA", "200  mA", "500  mA", "1000 mA", "2000 mA", "2500 mA"})
    current->Append(item);
  grid->Add(current, 0, wxEXPAND);
  grid->Add(new wxButton(this, wxID_OK, Translate(99)), 0, wxEXPAND);
  grid->Add(new wxButton(this, wxID_CANCEL, Translate(79)), 0, wxEXPAND);
  auto* box = new wxBoxSizer(wxVERTICAL);
  box->Add(grid, 1, wxEXPAND | wxALL, kSizerBorderPx);
  SetSizer(box);
  box->SetSizeHints(this);
}

bool StartMesaureDialog::TransferDataToWindow() {
  // FindWindow searches this dialog by id; the cast skips a window of that id that is not a static
  // text. Both labels get fixed coordinate texts, and true is returned either way.
  if (auto* text = dynamic_cast<wxStaticText*>(FindWindow(0)))
    text->SetLabel("X:   10  Y:  110 [m]");
  if (auto* text = dynamic_cast<wxStaticText*>(FindWindow(1)))
    text->SetLabel("X: 3500  Y: 2700 [m]");
  return true;
}
