// Test entry point: runs GoogleTest with the toolkit's base library initialised, so
// wxString conversions, wxFileName and wxDateTime behave as they do in the program.
#include <gtest/gtest.h>
#include <wx/init.h>
#include <wx/strconv.h>

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::GTEST_FLAG(death_test_style) = "threadsafe";
  // File names convert as UTF-8 whatever the locale, as the program sets first
  // (UseUtf8FileNames, which this support library cannot link below the core layer).
  wxConvFileName = &wxConvUTF8;
  wxInitializer init;
  if (!init.IsOk()) {
    fprintf(stderr, "failed to initialise the toolkit\n");
    return 1;
  }
  return RUN_ALL_TESTS();
}
