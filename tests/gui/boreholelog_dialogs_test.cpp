// The fluid-level and depolarize dialogs on the simulated instrument, the texts of the probe's
// electrode test, the start-measure dialog's fixed texts, and the probe procedures ending
// quietly when no probe can be reached.
#include "gui/pages/boreholelog_dialogs.h"

#include <gtest/gtest.h>
#include <wx/stattext.h>
#include <wx/timer.h>

#include <optional>
#include <string>

#include "core/locks.h"
#include "core/translation.h"
#include "engine/instrument.h"
#include "gui/framework/choice_setting.h"
#include "gui/framework/main_frame.h"
#include "gui/framework/measuring_dialogs.h"
#include "gui/framework/settings_list.h"
#include "gui/gui_test_support.h"
#include "gui/page_test_support.h"
#include "gui/pages/boreholelog_page.h"
#include "layout/acquisition_settings.h"
#include "layout/electrode.h"
#include "sim/sim_device_provider.h"
#include "sim/sim_tx_controller.h"

namespace {

// Text converts to a UTF-8 std::string, so gtest compares and prints plain strings.
std::string Text(const wxString& text) { return text.utf8_string(); }

// Runs `then` once `condition` holds, polled by a timer so that the modal loop meanwhile goes
// on handling idle time; fails the test after `timeoutMs`.
void WhenTrue(std::function<bool()> condition, std::function<void()> then, int timeoutMs = 10000) {
  // The timer lives on the heap and outlasts this call. Its handler runs on each 20 ms tick (see
  // Start below) and returns early until the condition holds or the deadline passes.
  auto* timer = new wxTimer();
  const wxLongLong deadline = wxGetLocalTimeMillis() + timeoutMs;
  timer->Bind(wxEVT_TIMER, [timer, condition, then, deadline](wxTimerEvent&) {
    const bool holds = condition();
    if (!holds && wxGetLocalTimeMillis() < deadline) return;
    // The timer is stopped before the action so that no further tick runs while the action, which
    // may itself run a modal loop, is still going.
    timer->Stop();
    // The action runs even after a timeout, so whatever it closes still closes.
    if (!holds) ADD_FAILURE() << "condition not met in time";
    // A copy: what `then` does may handle the deletion queued below before it returns.
    const std::function<void()> action = then;
    // Deletion is put off with CallAfter because this code is running inside the timer's own
    // handler.
    wxTheApp->CallAfter([timer] { delete timer; });
    action();
  });
  timer->Start(20);
}

// The electric-shock warning opened over another modal dialog, answered with the key.
void AnswerWarning(int key) {
  // The lambda finds a modal ElectricWarningDialog among the top-level windows. It is asked again
  // when the action runs, because the window may have gone by then.
  const auto warning = []() -> wxDialog* {
    for (wxWindow* window : wxTopLevelWindows) {
      auto* dialog = dynamic_cast<ElectricWarningDialog*>(window);
      if (dialog != nullptr && dialog->IsModal()) return dialog;
    }
    return nullptr;
  };
  WhenTrue([warning] { return warning() != nullptr; },
           [warning, key] {
             if (wxDialog* dialog = warning()) SendKeyToDialog(*dialog, key);
           });
}

// The cases show that statuses 0 and 5 read "Unknown result", that 6 gives an empty text, and that
// the resistance is rounded to whole ohms: 98765.4 to 98765, 25000.6 to 25001 and 1234.4 to 1234.
TEST(ProbeElectrodeTestText, ByTestStatus) {
  struct Case {
    int status;
    int txStatus;
    double ohm;
    const char* text;
  };
  const Case cases[] = {
      {0, 0, 0, "Unknown result"},
      {5, 0, 0, "Unknown result"},
      {1, 0, 0, "Error: TX status 0x0000"},
      {2, 0, 98765.4, "Electrode contact fail. Resistance C to P is 98765 Ohm"},
      {3, 0, 25000.6, "Electrode bad. Resistance C to P is 25001 Ohm"},
      {4, 0, 1234.4, "Electrode OK. Resistance C to P is 1234 Ohm"},
      {6, 0, 1, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status);
    Electrode electrode(-1, GridPoint(0, 0, 0, true));
    electrode.SetTestStatus(c.status);
    electrode.SetTxStatus(c.txStatus);
    electrode.SetResistance(c.ohm);
    const std::string text = Text(ProbeElectrodeTestText(electrode));
    // For status 1 only the start of the text is compared (rfind at 0 equal to 0), since more text
    // may follow the TX status.
    if (c.status == 1) {
      EXPECT_EQ(0u, text.rfind(c.text, 0)) << text;
    } else {
      EXPECT_EQ(c.text, text);
    }
  }
}

class BoreholeDialogsTest : public ::testing::Test {
 protected:
  // Each test builds a fresh simulated program with an open project and a line task on its own
  // instrument root.
  void SetUp() override {
    program_.emplace(root_);
    program_->OpenProject();
    program_->CreateTask("Line", "short_spread.xml", "short_wenner.xml");
  }
  // Measure mode 3 drives no current: the electric-shock warning passes without a dialog.
  void NoCurrent(bool on) {
    InstrumentLocker lock(__FILE__, __LINE__);
    // Mode 1 is set otherwise, so that the warning opens as a dialog.
    GetInstrument()->GetAcqSettings()->SetMeasureMode(on ? 3 : 1);
  }
  // at() throws if the dialog has fewer rows than index + 1.
  static SettingsBase* Row(wxDialog& dialog, int index) { return RowsOf(&dialog).at(index); }

  InstrumentRoot root_;
  std::optional<SimProgram> program_;
};

TEST_F(BoreholeDialogsTest, FluidLevelDialog) {
  wxWindow* parent = program_->Frame();
  {
    SCOPED_TRACE("Cancel before Next: no check");
    FindWaterLevelDialog dialog(parent);
    std::vector<int> ids = RowIdsOf(&dialog);
    // Row 0 carries id 5101 and row 1 carries 5100, and ShowModal returns the id of the row
    // pressed, as the cases below check.
    EXPECT_EQ(std::vector<int>({5101, 5100}), ids);
    WhenModal([](wxDialog& d) {
      SaveTestScreenshot(&d, "_info");
      SendKeyDown(Row(d, 0), WXK_RETURN);
    });
    EXPECT_EQ(5101, dialog.ShowModal());
    EXPECT_EQ(0, dialog.GetTestCount());
    EXPECT_FALSE(dialog.IsChecking());
  }
  {
    SCOPED_TRACE("Cancel is the table's text of the language in force; Next is no table text");
    ASSERT_TRUE(SetLanguage(LanguageCodeFromString("ger")));
    const wxString cancel = Translate(79);
    FindWaterLevelDialog dialog(parent);
    // English is back in force before the labels are read, yet the Cancel label is still the
    // German text, which shows the label was fixed when the dialog was built.
    SetLanguage(LanguageCodeFromString("eng"));
    EXPECT_EQ("< " + cancel + " >", RowsOf(&dialog).at(0)->GetLabel());
    EXPECT_EQ("< Next >", RowsOf(&dialog).at(1)->GetLabel());
  }
  {
    SCOPED_TRACE("Next, warning declined: 5100, nothing switched");
    NoCurrent(false);
    FindWaterLevelDialog dialog(parent);
    WhenModal([](wxDialog& d) {
      // Polling for the warning starts before Next is pressed, because the warning opens modally
      // inside Next's handling, and Escape declines it.
      AnswerWarning(WXK_ESCAPE);
      SendKeyDown(Row(d, 1), WXK_RETURN);
    });
    EXPECT_EQ(5100, dialog.ShowModal());
    EXPECT_EQ(0, dialog.GetTestCount());
    EXPECT_FALSE(dialog.IsChecking());
  }
  {
    SCOPED_TRACE("Next starts the idle-driven check; a second Next closes without another");
    NoCurrent(true);
    FindWaterLevelDialog dialog(parent);
    int testsAtClose = 0;
    WhenModal([&testsAtClose](wxDialog& d) {
      auto* level = dynamic_cast<FindWaterLevelDialog*>(&d);
      SendKeyDown(Row(d, 1), WXK_RETURN);
      // Right after Next the check is running. It advances on idle time, which is why WhenTrue
      // polls by timer instead of blocking.
      EXPECT_TRUE(level->IsChecking());
      WhenTrue([level] { return level->GetTestCount() >= 2; },
               [level, &testsAtClose] {
                 // Every test leaves one of the two pictures of its result.
                 EXPECT_NE(kLevelStateInfo, level->GetState());
                 // The states are forced in turn only to screenshot both result pictures.
                 level->SetState(kLevelStateNoFluid);
                 SaveTestScreenshot(level, "_no_fluid");
                 level->SetState(kLevelStateFluid);
                 SaveTestScreenshot(level, "_fluid");
                 testsAtClose = level->GetTestCount();
                 SendKeyDown(Row(*level, 1), WXK_RETURN);
               });
    });
    EXPECT_EQ(5100, dialog.ShowModal());
    // Pumping after the dialog closes checks that no further test ran once it was shut.
    PumpEvents(100);
    EXPECT_EQ(testsAtClose, dialog.GetTestCount());
    EXPECT_FALSE(dialog.IsChecking());
    EXPECT_NO_THROW(dialog.RethrowPending());
  }
}

TEST_F(BoreholeDialogsTest, DepolarizeAndStartMeasureDialogs) {
  wxWindow* parent = program_->Frame();
  NoCurrent(true);
  {
    SCOPED_TRACE("the depolarize dialog toggles its pictures");
    DepolarizeDialog dialog(parent);
    std::vector<int> states;
    WhenModal([&states](wxDialog& d) {
      auto& depolarize = dynamic_cast<DepolarizeDialog&>(d);
      SaveTestScreenshot(&d);
      for (int i = 0; i < 3; ++i) {
        SendKeyDown(Row(d, 1), WXK_RETURN);
        states.push_back(depolarize.GetState());
      }
      SendKeyDown(Row(d, 0), WXK_RETURN);
    });
    EXPECT_EQ(5101, dialog.ShowModal());
    // Three presses of row 1 toggle the state 1, 2, 1, and row 0 then closes the dialog with 5101.
    EXPECT_EQ(std::vector<int>({1, 2, 1}), states);
  }
  {
    SCOPED_TRACE("the start-measure dialog's fixed texts");
    StartMesaureDialog dialog(parent);
    WhenModal([](wxDialog& d) {
      auto* x = dynamic_cast<wxStaticText*>(d.FindWindow(0));
      auto* y = dynamic_cast<wxStaticText*>(d.FindWindow(1));
      ASSERT_NE(nullptr, x);
      ASSERT_NE(nullptr, y);
      // These coordinate texts do not depend on the task that SetUp created.
      EXPECT_EQ("X:   10  Y:  110 [m]", Text(x->GetLabel()));
      EXPECT_EQ("X: 3500  Y: 2700 [m]", Text(y->GetLabel()));
      // The spacing's label with its placeholder left empty.
      auto* spacing = dynamic_cast<wxStaticText*>(d.FindWindow(5105));
      ASSERT_NE(nullptr, spacing);
      EXPECT_EQ("Minimum Electrode Spacing :", Text(spacing->GetLabel()));
      EXPECT_EQ("Start Measuring", Text(d.GetTitle()));
      SaveTestScreenshot(&d, "_start_measure");
      // The dialog is closed with wxID_CANCEL; its result is not checked.
      d.EndModal(wxID_CANCEL);
    });
    dialog.ShowModal();
  }
}

}  // namespace
