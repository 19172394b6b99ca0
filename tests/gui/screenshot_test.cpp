// The screenshot helper checks itself: a shown window of one colour gives that colour at the
// centre of its saved PNG, also for a second window shown after the first one is gone.
#include <gtest/gtest.h>
#include <wx/image.h>

#include "gui/gui_test_support.h"

namespace {

TEST(Screenshot, WindowOfOneColourGivesThatColourAtItsCentre) {
  for (const wxColour& colour : {wxColour(200, 30, 60), wxColour(20, 180, 90)}) {
    SCOPED_TRACE(colour.GetAsString().ToStdString());
    TestFrame frame;
    frame.panel()->SetBackgroundColour(colour);
    frame.ShowAndSettle();
    const std::string path = SaveTestScreenshot(frame.frame(), "_" + std::to_string(colour.Red()));
    wxImage saved;
    ASSERT_TRUE(saved.LoadFile(path, wxBITMAP_TYPE_PNG));
    const int x = saved.GetWidth() / 2;
    const int y = saved.GetHeight() / 2;
    EXPECT_EQ(colour.Red(), saved.GetRed(x, y));
    EXPECT_EQ(colour.Green(), saved.GetGreen(x, y));
    EXPECT_EQ(colour.Blue(), saved.GetBlue(x, y));
  }
}

}  // namespace
