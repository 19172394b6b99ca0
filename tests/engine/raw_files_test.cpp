// Collecting a project's raw files: the phase-request file and the raw files of a measure
// form one group replayed in phase-id order, other files are reported, directory links are
// not followed; a raw file of odd length replays its whole words.
#include "engine/raw_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "frontend/phase_kinds.h"
#include "store/task_fixture.h"
#include "support/word_stream.h"

namespace {

namespace fs = std::filesystem;

// Creates any missing parent folders first, and writes in binary mode so the bytes land exactly as
// given, with no newline translation.
void WriteFile(const fs::path& path, const std::string& content) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary);
  out << content;
}

// Each test runs with the recalculation raw-data hooks installed; TearDown puts back
// default-constructed hooks before the base fixture tears down, so later tests do not inherit
// them.
class RawFilesTest : public TaskTest {
 protected:
  void SetUp() override {
    TaskTest::SetUp();
    SetRawDataHooks(RawDataRecalculationHooks());
    folder_ = fs::path(project_->GetDirectory().utf8_string()) / "RawData" / "00000";
  }
  void TearDown() override {
    SetRawDataHooks(RawDataHooks());
    TaskTest::TearDown();
  }
  fs::path folder_;
};

TEST_F(RawFilesTest, OneMeasuresFilesFormOneGroupReplayedInPhaseOrder) {
  WriteFile(folder_ / "0003-000120.txt",
            "1\t20\tADSetup\t0\t0.005000\t5\t0\n"
            "{\t1\t0\t7\t0.000000e+00\t1.000000e-06\t44\t}\n"
            "2\t5\tSP\t0\t0.100000\t100\t5\n");
  // The raw files are written with phase ids 7 before 0, so the 0-then-7 order checked below comes
  // from SortFiles, not from the order of creation.
  WriteFile(folder_ / "0003-000120-007.raw", std::string(8, '\0'));
  WriteFile(folder_ / "0003-000120-000.raw", std::string(8, '\0'));
  // This name has none of the numbered fields of a measure's files, so the traversal must print it
  // as unknown.
  WriteFile(folder_ / "readme.txt", "notes");
  // A link to a folder outside the project is not followed.
  const fs::path outside = dir_ / "elsewhere";
  WriteFile(outside / "0009-000001-000.raw", std::string(4, '\0'));
  // The linked folder holds a well-formed raw file of task 9. If the link were followed it would
  // form a second group, so the single group checked below shows the link was skipped.
  fs::create_directory_symlink(outside, folder_ / "linked");

  testing::internal::CaptureStdout();
  project_->TraverseRawFiles();
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(std::string::npos, out.find("Unknown file: readme\n")) << out;

  auto* collected = dynamic_cast<RawFileGroups*>(project_->GetRawFileTraverser().Records().get());
  ASSERT_NE(nullptr, collected);
  ASSERT_EQ(1u, collected->groups.size());
  RawFileGroup& group = *collected->groups[0];
  EXPECT_EQ(3, group.taskId);
  EXPECT_EQ(120, group.measureId);
  ASSERT_EQ(2u, group.requests.size());
  ASSERT_NE(nullptr, group.GetChannelRange(2, 0));
  EXPECT_EQ(44, group.GetChannelRange(2, 0)->dataPointId);
  EXPECT_EQ(nullptr, group.GetChannelRange(0, 0));  // before the set-up phase
  group.SortFiles();
  ASSERT_EQ(2u, group.files.size());
  EXPECT_EQ(0, group.files[0].phaseId);
  EXPECT_EQ(7, group.files[1].phaseId);
  EXPECT_EQ(2, group.FindPhaseId(1, 2));
  EXPECT_EQ(-1, group.FindPhaseId(2, 1));
}

TEST_F(RawFilesTest, NamesThatAreNoMeasuresFilesAreReported) {
  // Each name breaks the pattern of the first test's files in one part: a short or missing field,
  // a negative number, an oversized number, or another extension.
  const char* const unknown[] = {"0-000120.txt",    "0003-0.txt",        "3.raw",
                                 "0003--1-000.raw", "99999999999-1.txt", "0003-000120-007.dat"};
  for (const char* name : unknown) {
    SCOPED_TRACE(name);
    // A fresh traverser for each name keeps one name's groups from showing up under the next.
    RawFileTraverser traverser;
    testing::internal::CaptureStdout();
    PostAnalyzer::HandleFile(traverser, wxString::FromUTF8((folder_ / name).string()));
    // Position 0 means the report opens the captured output.
    EXPECT_EQ(0, testing::internal::GetCapturedStdout().find("Unknown file: "));
    auto* collected = dynamic_cast<RawFileGroups*>(traverser.Records().get());
    ASSERT_NE(nullptr, collected);
    EXPECT_TRUE(collected->groups.empty());
  }
}

TEST(RawFileReplay, AFileOfOddLengthReplaysItsWholeWords) {
  TempDir dir;
  WordStream stream({0}, 1000, 50);
  stream.AddPhase({1, kPhaseKindSP, 3, 0, 0});
  const std::vector<uint8_t> bytes = WordStream::LittleEndian(stream.Words());
  // 24 bytes are six 4-byte words. Cutting the last byte leaves 23 bytes, which hold five whole
  // words, so the trailing 3 bytes are not replayed.
  ASSERT_EQ(24u, bytes.size());
  const fs::path path = dir.path() / "cut.raw";
  WriteFile(path, std::string(bytes.begin(), bytes.end() - 1));
  FileAnalyzer analyzer;
  testing::internal::CaptureStdout();
  EXPECT_EQ(5u, ReplayRawFile(analyzer, wxString::FromUTF8(path.string())));
  // The captured text is dropped; capturing only keeps the replay's prints out of the test log.
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(5, analyzer.GetWordCount());
}

}  // namespace
