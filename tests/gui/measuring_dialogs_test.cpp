// The measuring dialogs driven through their modal loops: the measure-error rows by mask and
// its fixed Escape and F10 answers; the pause dialog through its states, with the
// measurement's events posted to the application's event handler and the requests recorded
// by a measuring-control double; the electric-shock warning by measure mode. Screenshots of
// each dialog and of the pause dialog's states.
#include "gui/framework/measuring_dialogs.h"

#include <gtest/gtest.h>
#include <wx/config.h>
#include <wx/statbmp.h>

#include <optional>
#include <vector>

#include "core/config.h"
#include "core/locks.h"
#include "engine/instrument.h"
#include "gui/fake_session.h"
#include "gui/framework/app_event_listeners.h"
#include "gui/framework/settings_list.h"
#include "gui/gui_test_support.h"
#include "gui/sim_instrument_scope.h"
#include "layout/acquisition_settings.h"

namespace {

// Texts of the pause dialog's states.
const wxString kStopping = "Stopping measuring process...";
const wxString kStopped = "Measuring has been stopped.";
const wxString kStarting = "Starting measuring process... ";
const wxString kRunning = "Measurement is running.";

class MeasuringDialogsTest : public ::testing::Test {
 protected:
  MeasuringDialogsTest() {
    RegisterZulEventTypes();
    SetApp(&appHandler_);
    // As the main frame does: the events reach the dialogs that follow them.
    relay_.emplace(appHandler_);
    frame_.ShowAndSettle();
  }
  ~MeasuringDialogsTest() override { SetApp(nullptr); }

  // Queues a measurement event on the application's handler, as the message server does.
  void PostToApp(wxEventType type, int number) {
    ZulEvent event(type);
    event.number = number;
    appHandler_.AddPendingEvent(event);
  }

  ArtScope art_;
  TestFrame frame_;
  wxEvtHandler appHandler_;
  std::optional<AppEventRelay> relay_;
  FakeSession control_;
};

// ---------------------------------------------------------------------------------------
// Measure error

TEST_F(MeasuringDialogsTest, MeasureErrorRowsFollowTheMaskAndKeysAnswerOneAndTwo) {
  struct Case {
    const char* legend;
    unsigned mask;
    std::vector<int> rows;
  };
  const std::vector<int> all = {1, 4, 2, 8};
  const Case cases[] = {
      {"all four, in the order stop, retry, accept, accept all", 15, all},
      {"stop and retry only", 5, {1, 4}},
      {"accept all similar only", 8, {8}},
      {"no choice bit: all four", 0, all},
      {"only an unknown bit: all four", 16, all},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    for (int key : {WXK_ESCAPE, WXK_F10}) {
      MeasureErrorDialog dialog(frame_.frame(), "No contact", "Measuring Error", c.mask, 0x200);
      WhenModal([&](wxDialog& shown) {
        EXPECT_EQ(c.rows, RowIdsOf(&shown));
        SendKeyToDialog(shown, key);
      });
      EXPECT_EQ(key == WXK_ESCAPE ? 1 : 2, dialog.ShowModal());
    }
  }
}

TEST_F(MeasuringDialogsTest, MeasureErrorReturnOnTryAgainAnswersFour) {
  MeasureErrorDialog dialog(frame_.frame(),
                            "No contact\nTx channel A-B\nEstimated load: 12.5 kOhm\n Status code:\n"
                            "TX status 0x0004",
                            "Measuring Error", 15, 0x200);
  WhenModal([](wxDialog& shown) {
    std::vector<SettingsBase*> rows = RowsOf(&shown);
    ASSERT_EQ(4u, rows.size());
    EXPECT_EQ("< Try again >", rows[1]->GetLabel());
    ASSERT_TRUE(FocusAndWait(rows[1]));
    SaveScreenshot(&shown, "measure_error");
    SendKeyDown(rows[1], WXK_RETURN);
  });
  EXPECT_EQ(4, dialog.ShowModal());
}

// ---------------------------------------------------------------------------------------
// Pause dialog

PauseDialog& AsPause(wxDialog& dialog) { return dynamic_cast<PauseDialog&>(dialog); }

// What the pause dialog shows in one state.
void ExpectState(PauseDialog& pause, const wxString& text, bool gauge, bool rowsEnabled,
                 bool play) {
  EXPECT_EQ(text, pause.GetStatusText()->GetLabel());
  EXPECT_EQ(gauge, pause.GetGauge()->IsShown());
  EXPECT_EQ(rowsEnabled, pause.GetButtonList()->IsThisEnabled());
  EXPECT_EQ(play, pause.ShowsPlaySymbol());
}

TEST_F(MeasuringDialogsTest, PauseOpenedWhileMeasuringStopsOnceAndWaits) {
  control_.measuring = true;
  WhenModal([this](wxDialog& shown) {
    PauseDialog& pause = AsPause(shown);
    ExpectState(pause, kStopping, true, false, false);
    EXPECT_EQ(1, control_.stops);
    SaveScreenshot(&shown, "pause_stopping");
    // Resume while the stop has not taken effect yet changes nothing.
    SendKeyToDialog(shown, WXK_F10);
    EXPECT_TRUE(control_.posted.empty());
    ExpectState(pause, kStopping, true, false, false);
    SendKeyToDialog(shown, WXK_ESCAPE);
  });
  EXPECT_FALSE(RunPauseDialog(frame_.frame(), false));
  EXPECT_EQ(1, control_.stops);
}

TEST_F(MeasuringDialogsTest, PauseOpenedIdleIsStoppedWithoutAStop) {
  WhenModal([](wxDialog& shown) {
    PauseDialog& pause = AsPause(shown);
    ExpectState(pause, kStopped, false, true, false);
    EXPECT_EQ((std::vector<int>{PauseDialog::kResumeRowId, PauseDialog::kStopRowId}),
              RowIdsOf(&shown));
    SettingsList* list = pause.GetButtonList();
    EXPECT_TRUE(PumpUntil([list] { return list->GetSelectedIndex() == 0; }));
    SaveScreenshot(&shown, "pause_stopped");
    SendKeyToDialog(shown, WXK_ESCAPE);
  });
  EXPECT_FALSE(RunPauseDialog(frame_.frame(), false));
  EXPECT_EQ(0, control_.stops);
}

TEST_F(MeasuringDialogsTest, PauseStoppedEventSelectsResumeOrStopAsPreselected) {
  for (bool preselectStop : {false, true}) {
    SCOPED_TRACE(preselectStop);
    control_.measuring = true;
    WhenModal([this, preselectStop](wxDialog& shown) {
      PauseDialog& pause = AsPause(shown);
      control_.measuring = false;
      PostToApp(zulEVT_MEASURING, 0);
      ASSERT_TRUE(PumpUntil([&] { return pause.GetStatusText()->GetLabel() == kStopped; }));
      ExpectState(pause, kStopped, false, true, false);
      SettingsList* list = pause.GetButtonList();
      const int expected = preselectStop ? 1 : 0;
      EXPECT_TRUE(PumpUntil([&] { return list->GetSelectedIndex() == expected; }));
      // "Stop Measuring" leaves the measurement stopped.
      SendKeyDown(list->GetRows()[1], WXK_RETURN);
    });
    EXPECT_FALSE(RunPauseDialog(frame_.frame(), preselectStop));
    EXPECT_TRUE(control_.posted.empty());
  }
}

// F10 right after a start: the run's own started event is still queued when the dialog stops
// it. It is no restart: once stopped, the dialog offers Resume and Stop, and Stop answers
// "stopped".
TEST_F(MeasuringDialogsTest, PauseStoppingTakesALateStartForTheRunItStops) {
  control_.measuring = true;
  WhenModal([this](wxDialog& shown) {
    PauseDialog& pause = AsPause(shown);
    PostToApp(zulEVT_MEASURING, 1);
    control_.measuring = false;
    PostToApp(zulEVT_MEASURING, 0);
    ASSERT_TRUE(PumpUntil([&] { return pause.GetStatusText()->GetLabel() == kStopped; }));
    EXPECT_FALSE(pause.IsRestarted());
    EXPECT_FALSE(pause.ShowsPlaySymbol());
    EXPECT_EQ((std::vector<int>{PauseDialog::kResumeRowId, PauseDialog::kStopRowId}),
              RowIdsOf(&shown));
    SettingsList* list = pause.GetButtonList();
    ASSERT_TRUE(PumpUntil([list] { return list->GetSelectedIndex() == 1; }));
    SendKeyDown(list->GetRows()[1], WXK_RETURN);
  });
  EXPECT_FALSE(RunPauseDialog(frame_.frame(), true));
  EXPECT_EQ(1, control_.stops);
  EXPECT_TRUE(control_.posted.empty());
}

TEST_F(MeasuringDialogsTest, PauseResumesThroughStartingAndRunningToTheFirstDonePhase) {
  WhenModal([this](wxDialog& shown) {
    PauseDialog& pause = AsPause(shown);
    SettingsBase* resume = pause.GetButtonList()->GetRows()[0];
    ASSERT_TRUE(FocusAndWait(resume));
    SendKeyDown(resume, WXK_RETURN);
    EXPECT_EQ(std::vector<int>{MSG_MEASURE_RESTART}, control_.posted);
    ExpectState(pause, kStarting, true, false, false);

    // A phase before the restarted measurement reports itself only moves the gauge.
    PostToApp(zulEVT_PHASE_CHANGED, 2);
    control_.measuring = true;
    PostToApp(zulEVT_MEASURING, 1);
    ASSERT_TRUE(PumpUntil([&] { return pause.IsRestarted(); }));
    ExpectState(pause, kRunning, false, true, true);
    EXPECT_EQ(std::vector<int>{wxID_OK}, RowIdsOf(&shown));
    // The new row is drawn enabled, not grey, and it is the selected, highlighted row.
    SettingsBase* ok = pause.GetButtonList()->GetRows()[0];
    EXPECT_EQ(0, pause.GetButtonList()->GetSelectedIndex());
    EXPECT_TRUE(ok->IsHighlighted());
    for (wxWindow* part : ok->GetChildren()) EXPECT_TRUE(IsDrawnSensitive(part));
    SaveScreenshot(&shown, "pause_running");

    PostToApp(zulEVT_PHASE_CHANGED, 5);
    PumpEvents(50);
    EXPECT_TRUE(shown.IsModal()) << "only the phase kind Done ends it";
    PostToApp(zulEVT_PHASE_CHANGED, 2);
  });
  EXPECT_TRUE(RunPauseDialog(frame_.frame(), true));
  EXPECT_EQ(0, control_.stops);
}

// Phase events are merged when phases follow fast: the restarted run's Done phase may never
// arrive as an event. Its progress events always do.
TEST_F(MeasuringDialogsTest, PauseRunningEndsOnceTheRestartedRunHasDoneADataPoint) {
  WhenModal([this](wxDialog& shown) {
    PauseDialog& pause = AsPause(shown);
    SendKeyToDialog(shown, WXK_F10);
    control_.measuring = true;
    PostToApp(zulEVT_MEASURING, 1);
    PostToApp(zulEVT_PROGRESS, 277);
    PostToApp(zulEVT_PHASE_CHANGED, 7);
    PostToApp(zulEVT_PROGRESS, 277);
    ASSERT_TRUE(PumpUntil([&] { return pause.IsRestarted(); }));
    PumpEvents(50);
    EXPECT_TRUE(shown.IsModal()) << "no data point done yet";
    PostToApp(zulEVT_PROGRESS, 276);
  });
  EXPECT_TRUE(RunPauseDialog(frame_.frame(), false));
}

TEST_F(MeasuringDialogsTest, PauseRunningEndsWithOkAndEveryStateWithEscape) {
  // Each state is reached, then left with the key.
  enum State { kStoppingState, kStoppedState, kStartingState, kRunningState };
  struct Case {
    const char* legend;
    State state;
    int key;  // WXK_RETURN: on the running state's OK row
    int result;
  };
  const Case cases[] = {
      {"Escape while stopping", kStoppingState, WXK_ESCAPE, wxID_CANCEL},
      {"Escape while stopped", kStoppedState, WXK_ESCAPE, wxID_CANCEL},
      {"Escape while starting (no manager takes the restart)", kStartingState, WXK_ESCAPE,
       wxID_CANCEL},
      {"Escape while running", kRunningState, WXK_ESCAPE, wxID_CANCEL},
      {"OK while running", kRunningState, WXK_RETURN, wxID_OK},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    control_.measuring = c.state == kStoppingState;
    WhenModal([&](wxDialog& shown) {
      PauseDialog& pause = AsPause(shown);
      if (c.state >= kStartingState) SendKeyToDialog(shown, WXK_F10);
      if (c.state == kRunningState) {
        PostToApp(zulEVT_MEASURING, 1);
        ASSERT_TRUE(PumpUntil([&] { return pause.IsRestarted(); }));
      }
      if (c.key == WXK_RETURN) {
        SettingsBase* ok = pause.GetButtonList()->GetRows()[0];
        ASSERT_TRUE(FocusAndWait(ok));
        SendKeyDown(ok, WXK_RETURN);
      } else {
        SendKeyToDialog(shown, c.key);
      }
    });
    PauseDialog dialog(frame_.frame(), false);
    EXPECT_EQ(c.result, dialog.ShowModal());
  }
}

// ---------------------------------------------------------------------------------------
// Electric-shock warning

class ElectricWarningTest : public MeasuringDialogsTest {
 protected:
  ElectricWarningTest() {
    {
      wxMutexLocker lock(ConfigMutex);
      wxConfigBase::Get()->Write("/Instrument/SystemDBPath",
                                 wxString((dir_ / "system.db").string()));
    }
    // The warning asks the instrument through the application's session.
    SimInstrumentOptions options = WithEngineSession();
    options.instrument = true;
    sim_.emplace(options);
  }

  void SetMeasureMode(int mode) {
    InstrumentLocker lock(__FILE__, __LINE__);
    GetInstrument()->GetAcqSettings()->SetMeasureMode(mode);
  }

  TempDir dir_;
  std::optional<SimInstrumentScope> sim_;
};

TEST_F(ElectricWarningTest, SpOnlyNeedsNoWarning) {
  SetMeasureMode(3);
  NoModalGuard guard;
  EXPECT_TRUE(RunElectricWarning(frame_.frame()));
}

TEST_F(ElectricWarningTest, CurrentDrivingModesAskTheOperator) {
  struct Answer {
    const char* legend;
    int key;
    int row;  // -1: the key goes to the dialog
    bool accepted;
  };
  const Answer answers[] = {
      {"Escape", WXK_ESCAPE, -1, false},
      {"F10", WXK_F10, -1, true},
      {"Return on OK", WXK_RETURN, 0, true},
      {"Return on Cancel", WXK_RETURN, 1, false},
  };
  for (int mode : {1, 2, 4, 5}) {
    SetMeasureMode(mode);
    for (const Answer& answer : answers) {
      SCOPED_TRACE(::testing::Message() << "mode " << mode << ", " << answer.legend);
      WhenModal([&](wxDialog& shown) {
        EXPECT_EQ("Electrical Shock Warning", shown.GetTitle());
        EXPECT_EQ((std::vector<int>{wxID_OK, wxID_CANCEL}), RowIdsOf(&shown));
        if (mode == 1 && answer.key == WXK_ESCAPE) SaveScreenshot(&shown, "electric_warning");
        if (answer.row < 0) {
          SendKeyToDialog(shown, answer.key);
        } else {
          SettingsBase* row = RowsOf(&shown)[answer.row];
          ASSERT_TRUE(FocusAndWait(row));
          SendKeyDown(row, answer.key);
        }
      });
      EXPECT_EQ(answer.accepted, RunElectricWarning(frame_.frame()));
    }
  }
}

}  // namespace
