// The progress seam: a dialog opens only through the installed opener on the GUI thread, and
// the values it is shown stay within its range.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "core/progress.h"

namespace {

// What the opener last received, plus every value and pulse its dialog was given. maximum stays -1
// until a dialog is opened.
struct Opened {
  wxString title;
  wxString message;
  int maximum = -1;
  std::vector<int> values;
  std::vector<wxString> pulses;
};
// OpenRecording and RecordingDialog keep no state of their own, so they write through this
// pointer, which SetUp aims at the fixture's record.
Opened* opened = nullptr;
int openCount = 0;

class RecordingDialog : public LoadProgress {
 public:
  void Pulse(const wxString& message) override { opened->pulses.push_back(message); }
  void Update(int value, const wxString&) override { opened->values.push_back(value); }
};

std::unique_ptr<LoadProgress> OpenRecording(const wxString& title, const wxString& message,
                                            int maximum) {
  ++openCount;
  opened->title = title;
  opened->message = message;
  opened->maximum = maximum;
  return std::make_unique<RecordingDialog>();
}

class ProgressDisplayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    opened = &record_;
    openCount = 0;
  }
  // Removing the opener here keeps later tests from opening recording dialogs after record_ is
  // gone.
  void TearDown() override {
    SetProgressOpener(nullptr);
    opened = nullptr;
  }
  Opened record_;
};

TEST_F(ProgressDisplayTest, WithoutOpenerNothingIsShownAndCallsDoNothing) {
  SetProgressOpener(nullptr);
  ProgressDisplay progress("Export data", "Processing...", 10);
  EXPECT_FALSE(progress.IsShown());
  progress.Update(5, "");
  progress.Pulse("");
  EXPECT_EQ(0, openCount);
}

TEST_F(ProgressDisplayTest, ValuesAreClampedToTheRange) {
  SetProgressOpener(OpenRecording);
  {
    ProgressDisplay progress("Export data", "Processing datapoint...", 4);
    ASSERT_TRUE(progress.IsShown());
    // With maximum 4: 0, 3 and 4 pass unchanged, 5 and 1000 are clamped to 4, and -2 is clamped to
    // 0.
    for (int value : {0, 3, 4, 5, 1000, -2}) progress.Update(value, "");
    progress.Pulse("step");
  }
  EXPECT_EQ("Export data", record_.title);
  EXPECT_EQ("Processing datapoint...", record_.message);
  EXPECT_EQ(4, record_.maximum);
  EXPECT_EQ((std::vector<int>{0, 3, 4, 4, 4, 0}), record_.values);
  EXPECT_EQ(std::vector<wxString>{"step"}, record_.pulses);
}

TEST_F(ProgressDisplayTest, AnEmptyJobStillGetsARange) {
  SetProgressOpener(OpenRecording);
  // A maximum of 0 opens the dialog with range 1, so Update(3) is clamped to 1.
  ProgressDisplay progress("Export data", "", 0);
  progress.Update(3, "");
  EXPECT_EQ(1, record_.maximum);
  EXPECT_EQ(std::vector<int>{1}, record_.values);
}

TEST_F(ProgressDisplayTest, AWorkerThreadOpensNoDialog) {
  SetProgressOpener(OpenRecording);
  // Starting at true means the check proves IsShown returned false on the worker, not that it was
  // never assigned.
  bool shown = true;
  std::thread worker([&] {
    ProgressDisplay progress("Export data", "", 10);
    progress.Update(1, "");
    shown = progress.IsShown();
  });
  worker.join();
  EXPECT_FALSE(shown);
  EXPECT_EQ(0, openCount);
}

}  // namespace
