/*
 * Checks the core helpers: directory creation and its cache of known paths, file-name sanitising,
 * timespec arithmetic, the timing log's file lines, point parsing, length formatting, and CBase's
 * count and class name. The directory cache is process-wide, so each directory test ends with
 * ClearDirectoryCache to keep its paths out of later tests. TempDir gives each test its own
 * scratch directory.
 */
#include "core/utils.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <sstream>

#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

TEST(MakeDirectory, CreatesOnceThenAnswersFromTheCacheUntilCleared) {
  TempDir tmp;
  const fs::path dir = tmp / "a/b/c";
  // Creates all three missing levels in one call.
  ASSERT_TRUE(MakeDirectory(wxString(dir.string()), true));
  EXPECT_TRUE(fs::is_directory(dir));

  // Removed behind the cache's back, so the next call answers true from the cache and creates
  // nothing.
  fs::remove(dir);
  EXPECT_TRUE(MakeDirectory(wxString(dir.string()), true))
      << "known directories are not re-checked";
  EXPECT_FALSE(fs::exists(dir));

  // After clearing, the same call creates the directory again.
  ClearDirectoryCache();
  EXPECT_TRUE(MakeDirectory(wxString(dir.string()), true));
  EXPECT_TRUE(fs::is_directory(dir));
  ClearDirectoryCache();
}

TEST(MakeDirectory, FailureIsNotRemembered) {
  TempDir tmp;
  // A plain file where a parent directory should be: creation fails whoever runs the test.
  const fs::path blocker = tmp.WriteFile("blocker", "x");
  const fs::path dir = blocker / "sub";
  EXPECT_FALSE(MakeDirectory(wxString(dir.string()), true));

  // Once the file is gone, the same call succeeds, so the earlier failure was not stored in the
  // cache.
  fs::remove(blocker);
  EXPECT_TRUE(MakeDirectory(wxString(dir.string()), true));
  EXPECT_TRUE(fs::is_directory(dir));
  ClearDirectoryCache();
}

TEST(MakeDirectory, FileNameFormMakesTheDirectoryPart) {
  TempDir tmp;
  const fs::path dir = tmp / "RawData/00005";
  wxFileName file(wxString((dir / "0001-000500-001.raw").string()));
  // From a file name only the directory part is made. The file itself is never created, yet both
  // path checks answer true for it.
  EXPECT_TRUE(MakeDirectory(file, true));
  EXPECT_TRUE(fs::is_directory(dir));
  EXPECT_FALSE(fs::exists(dir / "0001-000500-001.raw"));
  EXPECT_TRUE(IsPathReadable(file));
  EXPECT_TRUE(IsPathWritable(file));
  ClearDirectoryCache();
}

TEST(MakeDirectory, NamesAreUtf8WhateverTheLocale) {
  // The tests run under the C locale, where "é" has no locale form.
  TempDir tmp;
  // The name holds the UTF-8 bytes of é. FromUTF8 reads them as UTF-8, and the directory appears
  // under those same bytes.
  const fs::path dir = tmp / "caf\xc3\xa9" / "RawData";
  EXPECT_TRUE(MakeDirectory(wxString::FromUTF8(dir.string()), true));
  EXPECT_TRUE(fs::is_directory(dir));
  ClearDirectoryCache();
}

TEST(SanitizeFileName, ReplacesEachForbiddenCharacter) {
  struct Case {
    const char* legend;
    const char* in;
    const char* out;
  } cases[] = {
      {"colon slash question mark", "line:1/a?.dat", "line_1_a_.dat"},
      {"every forbidden character", "*?\\/:\"<>|", "_________"},
      {"repeated", "a::b", "a__b"},
      {"nothing forbidden", "Line 1 (north).dat", "Line 1 (north).dat"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    wxString name = wxString::FromUTF8(c.in);
    // Each forbidden character becomes one underscore, so the length never changes.
    SanitizeFileName(name);
    EXPECT_EQ(c.out, name.ToStdString());
  }
}

TEST(Timespec, AdditionCarriesIntoSeconds) {
  // Worked numbers for the first row: 800000000 ns plus 1500 ms is 2300000000 ns, so two seconds
  // carry, leaving 12 s and 300000000 ns. In the second, 0.0004 ms is 400 ns. The last row needs a
  // 64-bit long.
  struct Case {
    const char* legend;
    long sec, nsec;
    double ms;
    long expectSec, expectNsec;
  } cases[] = {
      {"1500 ms with carry", 10, 800000000, 1500, 12, 300000000},
      {"sub-microsecond amount", 10, 0, 0.0004, 10, 400},
      {"exactly one second of nanoseconds carries", 0, 999999999, 0.000001, 1, 0},
      {"beyond 32-bit seconds", 4294967290L, 500000000, 10000, 4294967300L, 500000000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    struct timespec t = {c.sec, c.nsec};
    TimespecAddMs(t, c.ms);
    EXPECT_EQ(c.expectSec, static_cast<long>(t.tv_sec));
    EXPECT_EQ(c.expectNsec, t.tv_nsec);
  }
  struct timespec t = {5, 999999000};
  // 999999000 plus 2000001000 ns is exactly 3000000000 ns, so three seconds carry, giving 8 s and
  // 0 ns.
  TimespecAddNs(t, 2000001000LL);
  EXPECT_EQ(8, t.tv_sec);
  EXPECT_EQ(0, t.tv_nsec);

  struct timespec start = {7, 100}, out = {0, 0};
  // Writes the sum into out and leaves start as it was: 100 ns plus 2.5 ms is 2500100 ns.
  TimespecFromPlusMs(out, start, 2.5);
  EXPECT_EQ(7, out.tv_sec);
  EXPECT_EQ(2500100, out.tv_nsec);
  EXPECT_EQ(100, start.tv_nsec);
}

// Builds an entry ms after a base of 100 s: 12.5 gives 100 s and 12500000 ns. flags 1 matches what
// Add sets.
TimingLog::Entry At(double ms, const char* text) {
  TimingLog::Entry entry;
  entry.stamp.tv_sec = 100 + static_cast<time_t>(ms / 1000);
  entry.stamp.tv_nsec = static_cast<long>(std::fmod(ms, 1000.0) * 1e6);
  entry.flags = 1;
  entry.text = text;
  return entry;
}

TEST(TimingLog, WritesOneLinePerEntryWithStartEndAndDuration) {
  TempDir tmp;
  TimingLog log;
  log.AddEntry(At(0, "switch"));
  log.AddEntry(At(12.5, "settle"));
  log.AddEntry(At(40, "acquire"));
  const fs::path file = tmp / "timingdetails.log";
  log.Write(file.c_str());
  // Each line holds the index, the start relative to the first entry, and the end at the next
  // entry's start, or its own start for the last. Then comes the duration: settle runs from 12.5
  // to 40, so 27.5.
  EXPECT_EQ(
      "0\t     0.000\t-\t    12.500\t    12.500\tswitch\n"
      "1\t    12.500\t-\t    40.000\t    27.500\tsettle\n"
      "2\t    40.000\t-\t    40.000\t     0.000\tacquire\n",
      TempDir::ReadFile(file));
  EXPECT_EQ(3u, log.GetEntries().size());

  // Appends, and falls back to the default path.
  TimingLog single;
  single.AddEntry(At(5, "only"));
  single.SetDefaultPath(file.c_str());
  // A null path writes to the default path by appending. The earlier lines remain, and the new one
  // is found among them.
  single.Write(nullptr);
  EXPECT_NE(std::string::npos,
            TempDir::ReadFile(file).find("0\t     0.000\t-\t     0.000\t     0.000\tonly\n"));
}

TEST(TimingLog, AddFormatsAndCutsTheText) {
  TimingLog log;
  log.Add("phase %d", 3);
  log.Add("%s", std::string(400, 'x').c_str());
  ASSERT_EQ(2u, log.GetEntries().size());
  EXPECT_EQ("phase 3", log.GetEntries()[0].text);
  EXPECT_EQ(1, log.GetEntries()[0].flags);
  // The 400-character text is cut to kMaxTextChars.
  EXPECT_EQ(TimingLog::kMaxTextChars, log.GetEntries()[1].text.size());
}

TEST(ParsePoint, ReadsUntilTheFirstBadPiece) {
  struct Case {
    const char* legend;
    const char* text;
    bool ok;
    double x, y, z;
  } cases[] = {
      {"three numbers", "1;2;3", true, 1, 2, 3},
      {"two numbers keep z", "1;2", false, 1, 2, -9},
      {"second not a number", "1;a;3", false, 1, -9, -9},
      {"second empty", "1;;3", false, 1, -9, -9},
      {"fourth ignored", "1.5;2;3;4", true, 1.5, 2, 3},
      {"separator at the end adds no piece", "1;2;", false, 1, 2, -9},
      {"empty text", "", false, -9, -9, -9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    double x = -9, y = -9, z = -9;
    // Pieces split at ';' fill x, y and z in order until one fails. Only three good pieces give
    // true, and a fourth is ignored.
    EXPECT_EQ(c.ok, ParsePoint(x, y, z, c.text));
    EXPECT_EQ(c.x, x);
    EXPECT_EQ(c.y, y);
    EXPECT_EQ(c.z, z);
  }
}

TEST(FormatLength, OneDecimalAndUnit) {
  EXPECT_EQ("12.3m", FormatLength(12.34));
  EXPECT_EQ("0.0m", FormatLength(0));
}

TEST(CBase, CountsWithoutGoingNegativeAndAnswersItsName) {
  CBase object;
  EXPECT_FALSE(object.IsReferenced());
  // Release at zero keeps the count at zero.
  object.Release();
  EXPECT_FALSE(object.IsReferenced());
  object.AddRef();
  object.AddRef();
  object.Release();
  EXPECT_TRUE(object.IsReferenced());
  object.Release();
  EXPECT_FALSE(object.IsReferenced());

  char buffer[8] = "zzzzzzz";
  // Copies only the name and its terminator, six chars, so buffer[6] keeps its 'z'.
  object.CopyClassName(buffer);
  EXPECT_STREQ("CBase", buffer);
  EXPECT_EQ('z', buffer[6]);
  EXPECT_STREQ("CBase", object.GetClassName());
  EXPECT_TRUE(object.IsA("CBase"));
  // IsA needs the whole name; a prefix does not match.
  EXPECT_FALSE(object.IsA("CBas"));
  EXPECT_EQ(0, object.GetTag());
}

}  // namespace
