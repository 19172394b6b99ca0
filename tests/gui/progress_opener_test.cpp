// The progress dialogs that the lower layers open through core's hook: a registered
// ZulProgressDialog for as long as the caller keeps it, with the range it asked for.
#include "gui/framework/progress_opener.h"

#include <gtest/gtest.h>

#include "core/progress.h"
#include "gui/framework/dialogs.h"
#include "gui/gui_test_support.h"

namespace {

TEST(ProgressOpener, OpensARegisteredProgressDialogForTheCallersScope) {
  SetProgressOpener(OpenZulProgress);
  {
    ProgressDisplay progress("Export data", "Processing datapoint...", 7);
    ASSERT_TRUE(progress.IsShown());
    ZulProgressDialog* dialog = GetCurrentProgressDialog();
    ASSERT_NE(nullptr, dialog);
    EXPECT_EQ("Export data", dialog->GetTitle());
    EXPECT_EQ(7, dialog->GetRange());
    progress.Update(9, "row 9");  // beyond the estimate: shown at the end
    EXPECT_EQ(7, dialog->GetValue());
    PumpEvents(10);
  }
  EXPECT_EQ(nullptr, GetCurrentProgressDialog());
  SetProgressOpener(nullptr);
}

}  // namespace
