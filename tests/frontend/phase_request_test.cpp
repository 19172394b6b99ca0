// Phase-request file: a round trip of requests with ranges, the two-word kind name, lines the
// reader must drop, and numbers that keep their point under a decimal-comma locale.
#include "frontend/phase_request.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

#include "frontend/phase_kinds.h"
#include "support/comma_locale.h"

namespace {

// Deleter for std::unique_ptr. std::fclose on a std::tmpfile stream also deletes the file, so each
// helper leaves nothing behind.
struct FileCloser {
  void operator()(FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<FILE, FileCloser>;

// Writes the list to a temporary file, rewinds it and reads it back byte by byte, giving the exact
// text WritePhaseRequests produced.
std::string Write(const PhaseRequestList& requests) {
  File file(std::tmpfile());
  WritePhaseRequests(file.get(), requests);
  // Writing leaves the position at the end, so without the rewind the read loop would see EOF at
  // once and return an empty string.
  std::rewind(file.get());
  std::string text;
  for (int c = std::fgetc(file.get()); c != EOF; c = std::fgetc(file.get())) {
    text.push_back(static_cast<char>(c));
  }
  return text;
}

// Feeds the text through a temporary file, rewound, so ReadPhaseRequests reads it from the start
// exactly as it would read a file on disk.
PhaseRequestList Read(const std::string& text) {
  File file(std::tmpfile());
  std::fputs(text.c_str(), file.get());
  std::rewind(file.get());
  PhaseRequestList requests;
  ReadPhaseRequests(requests, file.get());
  return requests;
}

// Three requests: Init without ranges; auto range with every optional field set; and AD setup with
// two ranges. The second range is an output with data point -1.
PhaseRequestList Sample() {
  PhaseRequestList requests;
  PhaseRequest init(kPhaseKindInit);
  init.id = 300;
  init.samples = 1;
  requests.push_back(init);
  PhaseRequest agc(kPhaseKindAutoRange);
  agc.id = 301;
  agc.polarity = -1;
  agc.durationSec = 0.25;
  agc.samples = 250;
  // stackNumber and evaluate get non-zero values only so the round trip can show they come back as
  // 0 and false.
  agc.stackKind = 7;
  agc.stackNumber = 4;
  agc.evaluate = true;
  requests.push_back(agc);
  PhaseRequest setup(kPhaseKindAdSetup);
  setup.id = 302;
  setup.durationSec = 1.5;
  setup.samples = 1500;
  // Channel 2 in memory, with a flag word whose bit 31 is set.
  setup.ranges.push_back({Adc1256Range(2, 0x80000C00u, ScaleOffset(5.96e-7, -12.5)), 17});
  // The output flag is set after construction, so it is written and read apart from the channel
  // and range id.
  PhaseRange monitor{Adc1256Range(13, 0x53000u, ScaleOffset(5.96e-8, 3)), -1};
  monitor.range.output = true;
  setup.ranges.push_back(monitor);
  requests.push_back(setup);
  return requests;
}

TEST(PhaseRequestFile, RoundTripKeepsRequestsAndRangesButNotStackNumberOrEvaluate) {
  const std::string text = Write(Sample());
  // Kind 18 is written as a number followed by its two-word name, "Auto range". The reader must
  // accept that tab-separated field even though it contains a space.
  EXPECT_NE(text.find("301\t18\tAuto range\t-1\t0.250000\t250\t7\n"), std::string::npos) << text;
  // Channel 2 is written as 3, the flag word 0x80000C00 as the signed -2147480576, and the offset
  // -12.5 before the factor 5.96e-7.
  EXPECT_NE(text.find("{\t3\t0\t-2147480576\t-1.250000e+01\t5.960000e-07\t17\t}\n"),
            std::string::npos)
      << text;

  const PhaseRequestList back = Read(text);
  ASSERT_EQ(back.size(), 3u);
  auto it = back.begin();
  EXPECT_EQ(it->id, 300);
  EXPECT_EQ(it->kind, kPhaseKindInit);
  EXPECT_TRUE(it->ranges.empty());
  ++it;
  EXPECT_EQ(it->kind, kPhaseKindAutoRange);
  EXPECT_EQ(it->polarity, -1);
  EXPECT_DOUBLE_EQ(it->durationSec, 0.25);
  EXPECT_EQ(it->samples, 250);
  EXPECT_EQ(it->stackKind, 7);
  // Neither value is in the written line, so the reader leaves the defaults.
  EXPECT_EQ(it->stackNumber, 0);
  EXPECT_FALSE(it->evaluate);
  ++it;
  ASSERT_EQ(it->ranges.size(), 2u);
  const PhaseRange& first = it->ranges.front();
  EXPECT_EQ(first.range.channel, 2);
  EXPECT_EQ(first.range.rangeId, 0x80000C00u);
  EXPECT_FALSE(first.range.output);
  EXPECT_DOUBLE_EQ(first.range.conversion.GetOffset(), -12.5);
  EXPECT_DOUBLE_EQ(first.range.conversion.GetFactor(), 5.96e-7);
  EXPECT_EQ(first.dataPointId, 17);
  EXPECT_EQ(it->ranges.back().range.channel, 13);
  EXPECT_TRUE(it->ranges.back().range.output);
  EXPECT_EQ(it->ranges.back().dataPointId, -1);
}

// Each case gives the input text, the number of requests kept, and the range count and stack kind
// of the last request kept.
TEST(PhaseRequestFile, ReaderDropsWhatDoesNotParse) {
  const struct {
    const char* legend;
    const char* text;
    size_t requests;
    size_t rangesOfLast;
    int stackKindOfLast;
  } cases[] = {
      {"range before any request", "{\t1\t0\t3072\t0\t1\t5\t}\n5\t5\tSP\t0\t1.0\t10\t5\n", 1, 0, 5},
      {"no stack kind: read as 0", "5\t5\tSP\t0\t1.0\t10\n", 1, 0, 0},
      {"fewer than five values", "5\t5\tSP\t0\t1.0\n", 0, 0, 0},
      {"range with five values", "5\t7\tRES\t1\t1\t9\t0\n{\t1\t0\t3072\t0\t1\t}\n", 1, 0, 0},
      {"id beyond int", "99999999999\t5\tSP\t0\t1\t10\t0\n", 0, 0, 0},
      {"no line end at the end", "5\t7\tRES\t1\t1\t9\t0\n{\t1\t0\t3072\t0\t1\t8\t}", 1, 1, 0},
      {"empty and blank lines", "\n \t\n5\t7\tRES\t1\t1\t9\t7\n\n", 1, 0, 7},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.legend);
    const PhaseRequestList back = Read(c.text);
    ASSERT_EQ(back.size(), c.requests);
    // A list with no requests has no back(), so the checks on the last request are skipped.
    if (c.requests == 0) continue;
    EXPECT_EQ(back.back().ranges.size(), c.rangesOfLast);
    EXPECT_EQ(back.back().stackKind, c.stackKindOfLast);
  }
}

// Under the comma locale the writer must still print "0.250000" with a point, and the reader must
// still parse both the fixed and the exponent forms.
TEST(PhaseRequestFile, NumbersKeepTheirPointUnderADecimalCommaLocale) {
  CommaLocale comma;
  if (!comma.Active()) GTEST_SKIP() << "no decimal-comma locale on this machine";
  const std::string text = Write(Sample());
  EXPECT_NE(text.find("0.250000"), std::string::npos);
  const PhaseRequestList back = Read(text);
  ASSERT_EQ(back.size(), 3u);
  EXPECT_DOUBLE_EQ(std::next(back.begin())->durationSec, 0.25);
  EXPECT_DOUBLE_EQ(back.back().ranges.front().range.conversion.GetFactor(), 5.96e-7);
}

}  // namespace
