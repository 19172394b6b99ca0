// Instrument-wide helpers: version texts and the board value.
#include <gtest/gtest.h>

#include "core/instrument.h"
#include "core/version.h"

namespace {

// Only a three-number version takes the short form without the revision; "1.15" and "beta" keep
// "(2662)" even with shortForm 1.
TEST(VersionText, ShortFormOnlyForThreeNumbers) {
  struct Case {
    const char* version;
    int shortForm;
    const char* text;
  };
  const Case cases[] = {
      {"1.15.4", 0, "1.15.4(2662)"},
      {"1.15.4", 1, "1.15.4"},
      {"1.15", 1, "1.15(2662)"},  // two numbers: the long form
      {"beta", 1, "beta(2662)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.version << " short " << c.shortForm);
    EXPECT_EQ(wxString(c.text), FormatVersionText(c.version, "2662", c.shortForm));
  }
  // Form 0 is the long form of the built-in version and revision.
  EXPECT_EQ(wxString(GetVersion()) + "(" + GetRevision() + ")", GetVersionText(0));
}

TEST(BoardValue, ZeroUntilSet) {
  EXPECT_EQ(0, GetBoardValue());
  SetBoardValue(2);
  EXPECT_EQ(2, GetBoardValue());
  // Setting it back to 0 keeps the zero-until-set expectation true for later runs in this process.
  SetBoardValue(0);
}

}  // namespace
