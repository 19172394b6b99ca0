// Reading the multimeter's replies: the line cut at its first line end, prompts as no reply,
// and fetch values summed as the meter writes them (sign, exponent, blanks, junk).
#include "txswitch/fluke_reply.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// CutFlukeReplyLine reports whether a line end has arrived. Only then is the text before the first
// CR or LF compared, because the line is unspecified while the reply is incomplete.
TEST(FlukeReply, LineEndsAndPrompts) {
  struct Case {
    const char* legend;
    std::string received;
    bool complete;
    std::string line;
  };
  const Case cases[] = {
      {"LF", "1\n", true, "1"},
      {"CR LF", "1\r\n", true, "1"},
      {"CR alone", "SIMMETER\rrest", true, "SIMMETER"},
      {"bytes after the line end are not the reply's", "0.1\nstale", true, "0.1"},
      {"no line end yet", "+1.0E-03,+2.0", false, ""},
      {"empty line", "\n", true, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    std::string line;
    EXPECT_EQ(c.complete, CutFlukeReplyLine(c.received, &line));
    if (c.complete) {
      EXPECT_EQ(c.line, line);
    }
  }
  // Prompts must match exactly: a trailing blank makes "=> " no prompt.
  EXPECT_TRUE(IsFlukePrompt("=>"));
  EXPECT_TRUE(IsFlukePrompt("?>"));
  EXPECT_FALSE(IsFlukePrompt("=> "));
  EXPECT_FALSE(IsFlukePrompt("1"));
}

// At most `asked` comma-separated pieces are taken. With "1,2,3" and asked 2, only 1 and 2 are
// added, so the sum is 3 and the count 2. Empty pieces add nothing and do not count.
TEST(FlukeReply, FetchValues) {
  struct Case {
    const char* legend;
    std::string reply;
    size_t asked;
    double sum;
    int count;
  };
  const Case cases[] = {
      {"the meter's form", "+1.00000000E-03,+3.00000000E-03", 2, 4e-3, 2},
      {"negative and blank", " -2.5E+00, 0.5", 2, -2.0, 2},
      {"more values than asked", "1,2,3", 2, 3.0, 2},
      {"fewer values than asked", "0.005", 2, 0.005, 1},
      {"junk counts as 0", "abc,0.004", 2, 0.004, 2},
      {"empty pieces are none", ",0.004,", 2, 0.004, 1},
      {"empty reply", "", 2, 0.0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    // The expected values are the totals added to these zero starting values.
    double sum = 0;
    int count = 0;
    AddFlukeFetchValues(c.reply, c.asked, &sum, &count);
    EXPECT_DOUBLE_EQ(c.sum, sum);
    EXPECT_EQ(c.count, count);
  }
}

}  // namespace
