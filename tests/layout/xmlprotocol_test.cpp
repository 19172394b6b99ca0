// Reading protocol files: pairs, channels, ranges, geometric overrides, extra set-ups, user
// selections and the files that give no measures.
#include "layout/xmlprotocol.h"

#include <gtest/gtest.h>

#include "layout/actions.h"

namespace {

// Builds the path of a protocol fixture below QV_TEST_DATA_DIR/layout/protocols.
wxFileName Fixture(const char* name) {
  return wxFileName(wxString(QV_TEST_DATA_DIR) + "/layout/protocols/" + name);
}

struct Loaded {
  std::unique_ptr<XMLProtocol> protocol;
  std::string out;
  std::string err;
};

// Load() must return 1 even for missing or broken files; the files-without-measures test goes
// through this helper too, so that holds there as well. Messages are captured so tests can compare
// them.
Loaded Load(const wxFileName& file) {
  Loaded loaded;
  loaded.protocol = std::make_unique<XMLProtocol>(file);
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  EXPECT_EQ(loaded.protocol->Load(), 1);
  loaded.err = testing::internal::GetCapturedStderr();
  loaded.out = testing::internal::GetCapturedStdout();
  return loaded;
}

TEST(XMLProtocolTest, ReadsPairsChannelsRangesAndOverrides) {
  Loaded loaded = Load(Fixture("sequence.xml"));
  XMLProtocol& p = *loaded.protocol;
  EXPECT_EQ(loaded.err, "Invalid element: Bogus\n");
  // Arraycode comes from the file; there are three measures, and the third has no pairs.
  EXPECT_EQ(p.Arraycode, 11);
  ASSERT_EQ(p.Measures().size(), 3u);
  EXPECT_TRUE(p.Measures()[2]->pairs.empty());

  const std::vector<ElectrodePair>& pairs = p.Measures()[0]->pairs;
  ASSERT_EQ(pairs.size(), 5u);
  struct Row {
    const char* legend;
    int first, firstRole, second, secondRole, channel, rangeId;
    bool rangeFlag;
    int prio, mode;
  };
  const Row rows[] = {
      {"Tx; a Channel before it had no effect", 1, ROLE_A, 2, ROLE_B, -2, -1, false, 0, 0},
      {"Rx with channel, hex range, octal prio", 3, ROLE_M, 4, ROLE_N, 2, 16, true, 8, 0},
      {"channel All after the Rx", 4, ROLE_M, 5, ROLE_N, kChannelAll, -1, false, 0, 0},
      {"single index; remaining", 5, ROLE_M, -1, ROLE_N, kChannelRemaining, -1, false, 0, 0},
      {"no number; channel 0 ignored; geometric mode only", -1, ROLE_M, -1, ROLE_N, -2, -1, false,
       0, 1003},
  };
  // Rows are indexed by pair position; the size assertion above keeps the loop inside the five
  // rows.
  for (size_t i = 0; i < pairs.size(); ++i) {
    const Row& r = rows[i];
    SCOPED_TRACE(r.legend);
    EXPECT_EQ(pairs[i].first.index, r.first);
    EXPECT_EQ(pairs[i].first.role, r.firstRole);
    EXPECT_EQ(pairs[i].second.index, r.second);
    EXPECT_EQ(pairs[i].second.role, r.secondRole);
    EXPECT_EQ(pairs[i].channel, r.channel);
    EXPECT_EQ(pairs[i].rangeId, r.rangeId);
    EXPECT_EQ(pairs[i].rangeFlag, r.rangeFlag);
    EXPECT_EQ(pairs[i].Prio, r.prio);
    EXPECT_EQ(pairs[i].Mode, r.mode);
    // No pair of the first measure carries a mode value.
    EXPECT_DOUBLE_EQ(pairs[i].ModeValue, 0.0);
  }
  EXPECT_EQ(pairs[3].text, "last");

  // The second pair of the second measure is read with mode 1001 and value 2.5.
  const ElectrodePair& sensor = p.Measures()[1]->pairs[1];
  EXPECT_EQ(sensor.Mode, 1001);
  EXPECT_DOUBLE_EQ(sensor.ModeValue, 2.5);
  EXPECT_EQ(sensor.text, "sensor");
}

TEST(XMLProtocolTest, ReadsExtraSetupAndUserSelections) {
  Loaded loaded = Load(Fixture("sequence.xml"));
  XMLProtocol& p = *loaded.protocol;
  // Only a measure whose element holds an extra set-up gets one; the first has none.
  EXPECT_EQ(p.Measures()[0]->GetExtraSetup(), nullptr);
  const ExtraSetup* setup = p.Measures()[1]->GetExtraSetup();
  ASSERT_NE(setup, nullptr);
  ASSERT_EQ(setup->externTexts.size(), 2u);
  EXPECT_EQ(setup->externTexts[1], "ADC");
  EXPECT_DOUBLE_EQ(setup->expectedValue, 1.5);
  // The connection flags are a bit set, read here as the bits 8, 2 and 1 together.
  EXPECT_EQ(setup->connectionFlags, 8 | 2 | 1);
  EXPECT_EQ(setup->rangeId12, 3);
  EXPECT_TRUE(setup->rangeFlag12);
  // Range 1-3 has no id (-1) but its flag is still set.
  EXPECT_EQ(setup->rangeId13, -1);
  EXPECT_TRUE(setup->rangeFlag13);
  ASSERT_EQ(setup->switchEntries.size(), 2u);
  const ExternalUnitConfig& two = setup->switchEntries[0];
  EXPECT_EQ(two.switchId, 3);
  EXPECT_EQ(two.value, 6);
  EXPECT_EQ(two.address, 0);
  EXPECT_EQ(two.busRow, 0);
  EXPECT_EQ(two.addressType, 9);
  EXPECT_TRUE(two.state);
  const ExternalUnitConfig& five = setup->switchEntries[1];
  EXPECT_EQ(five.address, 7);
  EXPECT_EQ(five.busRow, 4);
  EXPECT_FALSE(five.state);

  // The user selection offers two entries, and Current() starts on the first, labelled Left.
  ActionList* select = p.GetUserSelect();
  ASSERT_NE(select, nullptr);
  ASSERT_EQ(select->GetEntries().size(), 2u);
  const SelectEntry* left = select->Current();
  EXPECT_EQ(left->label, "Left");
  ASSERT_EQ(left->moves.size(), 2u);
  const auto* move = dynamic_cast<const MoveElectrodeAction*>(left->moves[0].get());
  ASSERT_NE(move, nullptr);
  EXPECT_EQ(move->electrode, 3);
  EXPECT_DOUBLE_EQ(move->position.x, 1.5);
  EXPECT_DOUBLE_EQ(move->position.z, -2);
  // The second move keeps the electrode index -1, an index that the spread's ApplyMoveActions
  // skips.
  EXPECT_EQ(dynamic_cast<const MoveElectrodeAction*>(left->moves[1].get())->electrode, -1);
}

// None of these files yields a measure. Each produces exactly one stdout line that begins with the
// exception prefix and the full path.
TEST(XMLProtocolTest, FilesWithoutMeasures) {
  struct Row {
    const char* legend;
    wxFileName file;
  };
  const Row rows[] = {
      {"malformed", Fixture("malformed.xml")},
      {"root is not Protocol", Fixture("wrong_root.xml")},
      {"missing", Fixture("absent.xml")},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.legend);
    Loaded loaded = Load(r.file);
    EXPECT_TRUE(loaded.protocol->Measures().empty());
    const std::string prefix = "XML Protocol file exception: " + r.file.GetFullPath().ToStdString();
    // rfind from position 0 returns 0 only when the output starts with the prefix.
    EXPECT_EQ(loaded.out.rfind(prefix, 0), 0u) << loaded.out;
    // The only newline is the last character, so the message is exactly one line.
    EXPECT_EQ(loaded.out.find('\n'), loaded.out.size() - 1);  // one line
  }
}

// Loading again gives three measures, not six, so Load drops the measures of the earlier read. The
// Bogus report of the second read is discarded.
TEST(XMLProtocolTest, ReloadReplacesTheMeasures) {
  Loaded loaded = Load(Fixture("sequence.xml"));
  XMLProtocol& p = *loaded.protocol;
  testing::internal::CaptureStderr();
  p.Load();
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(p.Measures().size(), 3u);
  EXPECT_EQ(p.Arraycode, 11);
}

}  // namespace
