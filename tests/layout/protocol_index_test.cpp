// The protocol directory index over a temporary directory of protocol and spread files.
#include "layout/protocol_index.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>
#include <wx/config.h>

#include "core/config.h"
#include "support/temp_dir.h"

namespace {

// Smallest spread file the index accepts; its Name is what the listings show.
std::string Spread(const std::string& name) { return "<Spread><Name>" + name + "</Name></Spread>"; }

// The index is global state, so spdb_init runs before and after each test to keep entries from
// leaking between tests.
class ProtocolIndexTest : public testing::Test {
 protected:
  void SetUp() override { spdb_init(); }
  void TearDown() override { spdb_init(); }

  // Stdout holds the rebuild's timer lines; they are kept for the prefix check. The callback only
  // counts how often the rebuild calls it.
  void Reload() {
    testing::internal::CaptureStdout();
    spdb_reload(dir_.path().string(), [this] { ++pulses_; });
    timerOutput_ = testing::internal::GetCapturedStdout();
  }

  std::string PathOf(const std::string& name) const { return (dir_ / name).string(); }

  TempDir dir_;
  int pulses_ = 0;
  std::string timerOutput_;
};

// SpreadFile references are matched to indexed spread file names ignoring case, so LINE.xml finds
// line.xml and missing.xml is dropped. Only .xml files are read: two here, hence two pulses.
TEST_F(ProtocolIndexTest, ProtocolKeepsOnlyReferencesToIndexedSpreads) {
  dir_.WriteFile("line.xml", Spread("Line 21"));
  dir_.WriteFile("notes.txt", Spread("not read"));
  dir_.WriteFile("wenner.xml",
                 "<?xml version=\"1.0\"?>\n<!-- catalogue -->\n"
                 "<Protocol>\n  <Name> Wenner </Name>\n  <Description>Long line</Description>\n"
                 "  <SpreadFile>LINE.xml</SpreadFile>\n  <SpreadFile>missing.xml</SpreadFile>\n"
                 "  <Arraycode>0x10</Arraycode>\n</Protocol>\n");
  Reload();
  EXPECT_EQ(pulses_, 2);
  // rfind from position 0 is a prefix test on the captured output.
  EXPECT_EQ(timerOutput_.rfind("--> spdb_reload\n<-- spdb_reload ", 0), 0u);

  std::vector<SpdbPick> spreads;
  ASSERT_EQ(spdb_list_spreads(spreads), 1);
  EXPECT_EQ(spreads[0].name, "Line 21");
  std::vector<SpdbPick> protocols;
  ASSERT_EQ(spdb_list_protocols(spreads[0].id, protocols), 1);
  EXPECT_EQ(protocols[0].name, "Wenner");
  EXPECT_EQ(spdb_list_protocols(spreads[0].id + 100, protocols), 0);

  // Lookup takes a whole path compared without case. Arraycode "0x10" is read as hex, 16.
  const int id = spdb_find_protocol(wxString(PathOf("WENNER.XML")).Upper());
  ASSERT_GT(id, 0);
  EXPECT_EQ(spdb_get_protocol_arraycode(id), 16);
  // Unknown ids answer −1 for the array code and 0 for the file, and the output path is left as it
  // was.
  EXPECT_EQ(spdb_get_protocol_arraycode(id + 100), -1);
  wxString path = "untouched";
  EXPECT_EQ(spdb_get_protocol_file(id, path), 1);
  EXPECT_EQ(path, PathOf("wenner.xml"));
  EXPECT_EQ(spdb_get_protocol_file(id + 100, path), 0);
  EXPECT_EQ(path, PathOf("wenner.xml"));
  EXPECT_EQ(spdb_find_protocol("wenner.xml"), 0);  // whole paths only
  EXPECT_EQ(spdb_find_spread(PathOf("line.xml")), spreads[0].id);
  EXPECT_FALSE(spdb_lookup_spread("notes.txt", true).has_value());
  // Spread lookup by bare file name also ignores case; the .txt file was never indexed.
  const auto entry = spdb_lookup_spread("Line.XML", true);
  ASSERT_TRUE(entry.has_value());
  EXPECT_EQ(entry->name, "Line 21");
}

TEST_F(ProtocolIndexTest, FilesThatAddNoEntry) {
  struct Row {
    const char* legend;
    const char* text;
  };
  // Each row has to leave both listings empty. The index needs the exact Protocol root, a single
  // Name, a SpreadFile and an Arraycode, and a Spread must not carry a SpreadFile.
  const Row rows[] = {
      {"protocol without Arraycode",
       "<Protocol><Name>P</Name><SpreadFile>s.xml</SpreadFile></Protocol>"},
      {"protocol without SpreadFile",
       "<Protocol><Name>P</Name><Arraycode>1</Arraycode></Protocol>"},
      {"root in lower case",
       "<protocol><Name>P</Name><SpreadFile>s.xml</SpreadFile><Arraycode>1</Arraycode></protocol>"},
      {"second Name ends the walk",
       "<Protocol><Name>P</Name><Name>Q</Name><SpreadFile>s.xml</SpreadFile>"
       "<Arraycode>1</Arraycode></Protocol>"},
      {"spread with a SpreadFile", "<Spread><Name>S</Name><SpreadFile>s.xml</SpreadFile></Spread>"},
      {"not well-formed", "<Protocol><Name>P</Name>"},
      {"empty file", ""},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.legend);
    // Clearing per row, with f.xml rewritten, keeps one row's entries from masking the next.
    spdb_init();
    dir_.WriteFile("f.xml", r.text);
    Reload();
    std::vector<SpdbPick> picks;
    // −1 lists protocols for every spread.
    EXPECT_EQ(spdb_list_protocols(-1, picks), 0);
    EXPECT_EQ(spdb_list_spreads(picks), 0);
  }
}

TEST_F(ProtocolIndexTest, WithoutSpreadsProtocolsKeepUncheckedReferences) {
  dir_.WriteFile("p.xml",
                 "<Protocol><Name>P</Name><Description>  </Description>"
                 "<SpreadFile>a.xml</SpreadFile><SpreadFile>b.xml</SpreadFile>"
                 "<Arraycode>12</Arraycode></Protocol>");
  Reload();
  const int id = spdb_find_protocol(PathOf("p.xml"));
  EXPECT_GT(id, 0);
  EXPECT_EQ(spdb_get_protocol_arraycode(id), 12);
  // A spread appearing later makes the check run: no reference matches, the protocol goes.
  dir_.WriteFile("s.xml", Spread("S"));
  Reload();
  EXPECT_EQ(spdb_find_protocol(PathOf("p.xml")), 0);
}

// The callback deletes the file after listing, so the rebuild meets a file it cannot open and goes
// on without it.
TEST_F(ProtocolIndexTest, ListedFileThatCannotBeOpenedIsSkipped) {
  dir_.WriteFile("s.xml", Spread("S"));
  const auto gone = dir_.WriteFile("gone.xml", Spread("G"));
  // The file is listed, then disappears before it is read.
  testing::internal::CaptureStdout();
  spdb_reload(dir_.path().string(), [&] { std::filesystem::remove(gone); });
  testing::internal::GetCapturedStdout();
  std::vector<SpdbPick> picks;
  ASSERT_EQ(spdb_list_spreads(picks), 1);
  EXPECT_EQ(picks[0].name, "S");
}

// Without an init, a rebuild hands out ids above the previous ones. s.xml and S.XML both match the
// one spread, so the protocol is listed twice.
TEST_F(ProtocolIndexTest, IdsGrowAcrossRebuildsAndSpreadsWalkNewestFirst) {
  dir_.WriteFile("s.xml", Spread("S"));
  dir_.WriteFile("p.xml",
                 "<Protocol><Name>P</Name><SpreadFile>s.xml</SpreadFile>"
                 "<SpreadFile>S.XML</SpreadFile><Arraycode>1</Arraycode></Protocol>");
  Reload();
  std::vector<SpdbPick> first;
  spdb_list_protocols(-1, first);
  ASSERT_EQ(first.size(), 2u);  // once per matching reference
  Reload();
  std::vector<SpdbPick> second;
  spdb_list_protocols(-1, second);
  ASSERT_EQ(second.size(), 2u);
  EXPECT_GT(second[0].id, first[0].id);

  spdb_init();
  dir_.WriteFile("t.xml", Spread("T"));
  Reload();
  std::vector<SpdbPick> spreads;
  ASSERT_EQ(spdb_list_spreads(spreads), 2);
  // After a fresh init the later spread carries the higher id and is listed first.
  EXPECT_GT(spreads[0].id, spreads[1].id);
}

// Sets access and modification time together; the result of utime is not checked.
void SetTimes(const std::filesystem::path& file, time_t seconds) {
  struct utimbuf times = {seconds, seconds};
  ::utime(file.c_str(), &times);
}

// A missing directory is never outdated. After init the stamps are 0, so any file makes the index
// outdated until a rebuild records the newer time.
TEST_F(ProtocolIndexTest, OutdatedWhenAFileIsNewerThanTheStamps) {
  EXPECT_FALSE(spdb_is_outdated((dir_ / "absent").string()));
  const auto spread = dir_.WriteFile("s.xml", Spread("S"));
  EXPECT_TRUE(spdb_is_outdated(dir_.path().string()));  // stamps are 0 after init
  constexpr time_t kFuture = 2000000000;
  SetTimes(spread, kFuture);
  Reload();
  EXPECT_FALSE(spdb_is_outdated(dir_.path().string()));

  // Dot files are ignored even when they are newer. A newer .txt counts although the rebuild never
  // reads it.
  SetTimes(dir_.WriteFile(".hidden", "x"), kFuture + 5);
  EXPECT_FALSE(spdb_is_outdated(dir_.path().string()));
  // Any plain file counts, even one the rebuild does not read.
  SetTimes(dir_.WriteFile("readme.txt", "x"), kFuture + 1);
  EXPECT_TRUE(spdb_is_outdated(dir_.path().string()));
}

TEST_F(ProtocolIndexTest, TheRebuildsOwnReadingDoesNotOutdateIt) {
  // Times an hour back: reading the file moves its access time to now (where the file
  // system records reads), which must not ask for another rebuild.
  const auto spread = dir_.WriteFile("s.xml", Spread("S"));
  SetTimes(spread, ::time(nullptr) - 3600);
  // Two rebuilds in a row: the second one sees any access time the first read moved, and must
  // still leave the index current.
  Reload();
  EXPECT_FALSE(spdb_is_outdated(dir_.path().string()));
  Reload();
  EXPECT_FALSE(spdb_is_outdated(dir_.path().string()));
}

// With no argument, spdb_is_outdated and spdb_reload take the directory from
// /Instrument/xml_directory. The key is written under ConfigMutex with a trailing slash.
TEST_F(ProtocolIndexTest, ConfiguredDirectoryIsIndexed) {
  OpenConfig((dir_ / "quorvane.conf").string(), (dir_ / "no_global.conf").string());
  {
    wxMutexLocker lock(ConfigMutex);
    wxConfigBase::Get()->Write("/Instrument/xml_directory", wxString(dir_.path().string() + "/"));
  }
  dir_.WriteFile("s.xml", Spread("S"));
  EXPECT_TRUE(spdb_is_outdated());
  testing::internal::CaptureStdout();
  spdb_reload();
  testing::internal::GetCapturedStdout();
  // The index outlives the closed config. Lookup by full path and by bare name must agree on the
  // id.
  CloseConfig();
  EXPECT_EQ(spdb_find_spread(PathOf("s.xml")), spdb_lookup_spread("s.xml", true)->id);
}

}  // namespace
