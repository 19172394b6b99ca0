// What the exports answer when they cannot write a file, that a failed export leaves the
// export directory as it was, that a new export never replaces an earlier one, the progress
// they show, and their output under a locale whose decimal separator is a comma.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <locale.h>
#include <signal.h>
#include <sys/resource.h>

#include <filesystem>
#include <map>
#include <string>

#include "core/progress.h"
#include "export/export_file.h"
#include "export/export_fixture.h"
#include "export/export_las.h"
#include "export/export_res2dinv.h"
#include "export/export_text.h"
#include "export/export_usf.h"
#include "support/comma_locale.h"

namespace {

using ::testing::HasSubstr;

using Exporter = int (*)(Project&, int, const wxString&);

using ExportOutcomeTest = ExportTest;

TEST_F(ExportOutcomeTest, ResultCodesWhenNothingCanBeWritten) {
  // A project whose database file is not a database.
  const std::filesystem::path damagedDir = root_ / "Damaged";
  dir_.WriteFile("outer/projects/Damaged/project.db", std::string(4096, 'x'));
  Project damaged;
  ASSERT_TRUE(damaged.OpenDirectory(wxString::FromUTF8(damagedDir.string())));

  struct Case {
    const char* legend;
    Exporter run;
    Project* project;
    int taskId;
    wxString file;
    int result;
    const char* errorLine;  // expected on standard error; null: none
  };
  const wxString missingDir = OutputFile("no such dir/out");
  const Case cases[] = {
      {".dat of a task without resistance", ExportRes2DInv, project_.get(), kSpOnlyTask,
       OutputFile("sp.dat"), kExportNoData, nullptr},
      {".dat of a task without values", ExportRes2DInv, project_.get(), kEmptyTask,
       OutputFile("empty.dat"), kExportNoData, nullptr},
      {".txt of a task without values", ExportText, project_.get(), kEmptyTask,
       OutputFile("empty.txt"), kExportNoData, nullptr},
      {".dat to a missing directory", ExportRes2DInv, project_.get(), kResistanceTask,
       missingDir + ".dat", kExportNotOpened, nullptr},
      {".txt to a missing directory", ExportText, project_.get(), kResistanceTask,
       missingDir + ".txt", kExportNotOpened, nullptr},
      {".dat of a damaged database", ExportRes2DInv, &damaged, kResistanceTask,
       OutputFile("damaged.dat"), kExportDatabaseError, "FILE:data_export:"},
      {".txt of a damaged database", ExportText, &damaged, kResistanceTask,
       OutputFile("damaged.txt"), kExportDatabaseError, "FILE:data_export:"},
      {".dat to a device that refuses writes", ExportRes2DInv, project_.get(), kIpTask, "/dev/full",
       kExportFailed, "Exception: data_export:"},
      {".txt to a device that refuses writes", ExportText, project_.get(), kResistanceTask,
       "/dev/full", kExportFailed, "Exception: data_export:"},
      {".las to a missing directory", ExportLAS, project_.get(), kBoreholeTask, missingDir + ".las",
       kExportNotOpened, nullptr},
      // The task row cannot be read, so the task is no borehole log (the loader prints the
      // database error).
      {".las of a damaged database", ExportLAS, &damaged, kBoreholeTask, OutputFile("damaged.las"),
       kExportNotBoreholeLog, "FILE:task:"},
      {".las to a device that refuses writes", ExportLAS, project_.get(), kBoreholeTask,
       "/dev/full", kExportFailed, "Exception: data_export_las:"},
      {".usf to a missing directory", ExportUSF, project_.get(), kSoundingTask, missingDir + ".usf",
       kExportNotOpened, nullptr},
      {".usf of a damaged database", ExportUSF, &damaged, kSoundingTask, OutputFile("damaged.usf"),
       kExportDatabaseError, "FILE:data_export_usf:"},
      {".usf to a device that refuses writes", ExportUSF, project_.get(), kSoundingTask,
       "/dev/full", kExportFailed, "Exception: data_export_usf:"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const int result = c.run(*c.project, c.taskId, c.file);
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(c.result, result);
    if (c.errorLine != nullptr) {
      EXPECT_THAT(err, HasSubstr(c.errorLine));
    }
    if (result == kExportNoData || result == kExportNotOpened || result == kExportDatabaseError ||
        result == kExportNotBoreholeLog) {
      EXPECT_FALSE(std::filesystem::exists(std::filesystem::u8path(c.file.utf8_string())));
    }
    if (c.run == ExportText && result == kExportNoData) {
      EXPECT_EQ("*** Neither AppRes, Res, SP or ResdV\n", out);
    }
  }
}

// Files beyond a few bytes cannot grow while this lives, as on a full medium: a write fails
// with EFBIG instead of ending the process.
class SmallFileLimit {
 public:
  static constexpr rlim_t kBytes = 64;
  SmallFileLimit() {
    oldHandler_ = signal(SIGXFSZ, SIG_IGN);
    getrlimit(RLIMIT_FSIZE, &old_);
    rlimit small = old_;
    small.rlim_cur = kBytes;
    active_ = setrlimit(RLIMIT_FSIZE, &small) == 0;
  }
  ~SmallFileLimit() {
    setrlimit(RLIMIT_FSIZE, &old_);
    signal(SIGXFSZ, oldHandler_);
  }
  bool Active() const { return active_; }

 private:
  rlimit old_{};
  sighandler_t oldHandler_ = SIG_DFL;
  bool active_ = false;
};

// Whatever fails once the file is open (the medium refuses bytes, the database fails, there
// is nothing to write), no exporter leaves a file behind, and a file that was there stays.
TEST_F(ExportOutcomeTest, AFailedExportLeavesTheExportDirectoryAsItWas) {
  const std::filesystem::path exportDir = dir_ / "export";
  dir_.WriteFile("export/earlier.txt", "an earlier export\r\n");
  const auto contents = [&exportDir] {
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(exportDir)) {
      files[entry.path().filename().string()] = TempDir::ReadFile(entry.path());
    }
    return files;
  };
  const auto before = contents();

  enum Failure { kMediumFull, kNothingToWrite, kLogTableGone };
  struct Case {
    const char* legend;
    Exporter run;
    int taskId;
    const char* name;
    Failure failure;
    int result;
  };
  // The cases without a log table come last: the table stays dropped.
  const Case cases[] = {
      {".dat on a full medium", ExportRes2DInv, kIpTask, "t.dat", kMediumFull, kExportFailed},
      {".txt on a full medium", ExportText, kResistanceTask, "t.txt", kMediumFull, kExportFailed},
      {".las on a full medium", ExportLAS, kBoreholeTask, "t.las", kMediumFull, kExportFailed},
      {".usf on a full medium", ExportUSF, kSoundingTask, "t.usf", kMediumFull, kExportFailed},
      {".las of a log without ready values", ExportLAS, kEmptyBoreholeTask, "empty.las",
       kNothingToWrite, kExportNoData},
      {".txt whose log table is gone", ExportText, kResistanceTask, "log.txt", kLogTableGone,
       kExportDatabaseError},
      {".las whose log table is gone", ExportLAS, kBoreholeTask, "log.las", kLogTableGone,
       kExportDatabaseError},
      {".usf whose log table is gone", ExportUSF, kSoundingTask, "log.usf", kLogTableGone,
       kExportDatabaseError},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    const wxString file = wxString::FromUTF8((exportDir / c.name).string());
    if (c.failure == kLogTableGone)
      project_->GetDatabase().ExecuteUpdate("DROP TABLE IF EXISTS Log;");
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    int result;
    if (c.failure == kMediumFull) {
      SmallFileLimit limit;
      ASSERT_TRUE(limit.Active());
      result = c.run(*project_, c.taskId, file);
    } else {
      result = c.run(*project_, c.taskId, file);
    }
    testing::internal::GetCapturedStdout();
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(c.result, result);
    EXPECT_EQ(before, contents());
  }
}

// Two exports of a task within one second get the same time-stamped name: the second gets a
// name of its own instead of replacing the first.
TEST_F(ExportOutcomeTest, AnEarlierExportOfTheSameNameIsNeverReplaced) {
  namespace fs = std::filesystem;
  const fs::path exportDir = dir_ / "export";
  fs::create_directories(exportDir);
  const wxString directory = wxString::FromUTF8(exportDir.string());
  const auto path = [&exportDir](const char* name) {
    return wxString::FromUTF8((exportDir / name).string());
  };
  struct Case {
    const char* legend;
    const char* take;  // a file (or, with "->", a dangling link) made before; null: none
    const char* name;
    const char* free;
  };
  const Case cases[] = {
      {"nothing of that name", nullptr, "t-2024-05-06-120000.txt", "t-2024-05-06-120000.txt"},
      {"taken", "t-2024-05-06-120000.txt", "t-2024-05-06-120000.txt", "t-2024-05-06-120000-2.txt"},
      {"the second name taken too", "t-2024-05-06-120000-2.txt", "t-2024-05-06-120000.txt",
       "t-2024-05-06-120000-3.txt"},
      {"a dangling link is taken", "->l.dat", "l.dat", "l-2.dat"},
      {"a name without extension", "plain", "plain", "plain-2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    if (c.take != nullptr && std::string(c.take).rfind("->", 0) == 0) {
      fs::create_symlink(dir_ / "nowhere", exportDir / (c.take + 2));
    } else if (c.take != nullptr) {
      dir_.WriteFile(std::string("export/") + c.take, "earlier");
    }
    EXPECT_EQ(path(c.free), FreeExportPath(directory, c.name));
  }
  EXPECT_EQ(wxString::FromUTF8((dir_ / "gone" / "x.txt").string()),
            FreeExportPath(wxString::FromUTF8((dir_ / "gone").string()), "x.txt"))
      << "a missing directory fails at the export, not here";

  // Written twice under the same name: two files, the first one unchanged.
  std::string first;
  for (int run = 0; run < 2; ++run) {
    testing::internal::CaptureStdout();
    EXPECT_EQ(kExportWritten,
              ExportText(*project_, kResistanceTask, FreeExportPath(directory, "same.txt")));
    testing::internal::GetCapturedStdout();
    if (run == 0) first = TempDir::ReadFile(exportDir / "same.txt");
  }
  EXPECT_THAT(first, HasSubstr("same.txt\r\n"));
  EXPECT_EQ(first, TempDir::ReadFile(exportDir / "same.txt"));
  EXPECT_THAT(TempDir::ReadFile(exportDir / "same-2.txt"), HasSubstr("same-2.txt\r\n"));
}

// Progress as the seam receives it.
struct ProgressRecord {
  wxString message;
  int maximum = -1;
  std::vector<int> values;
  int pulses = 0;
};
std::vector<ProgressRecord>* progressRecords = nullptr;

class RecordingProgress : public LoadProgress {
 public:
  explicit RecordingProgress(size_t index) : index_(index) {}
  void Pulse(const wxString& message) override {
    EXPECT_TRUE(message.empty());
    ++(*progressRecords)[index_].pulses;
  }
  void Update(int value, const wxString& message) override {
    EXPECT_TRUE(message.empty());
    (*progressRecords)[index_].values.push_back(value);
  }

 private:
  size_t index_;
};

TEST_F(ExportOutcomeTest, ProgressFollowsTheDataLines) {
  std::vector<ProgressRecord> records;
  progressRecords = &records;
  SetProgressOpener([](const wxString& title, const wxString& message,
                       int maximum) -> std::unique_ptr<LoadProgress> {
    EXPECT_EQ("Export data", title);
    progressRecords->push_back({message, maximum, {}, 0});
    return std::make_unique<RecordingProgress>(progressRecords->size() - 1);
  });

  EXPECT_EQ(kExportNoData, ExportRes2DInv(*project_, kSpOnlyTask, OutputFile("sp.dat")));
  EXPECT_TRUE(records.empty()) << "nothing to export shows no dialog";

  // Five data lines: the bar runs to 5 and moves after every line but the last.
  ASSERT_EQ(kExportWritten, ExportRes2DInv(*project_, kResistanceTask, OutputFile("t.dat")));
  ASSERT_EQ(1u, records.size());
  EXPECT_EQ("Processing datapoint...", records[0].message);
  EXPECT_EQ(5, records[0].maximum);
  EXPECT_EQ((std::vector<int>{1, 2, 3, 4}), records[0].values);

  // The text export only pulses: once before the table and once per table line.
  ASSERT_EQ(kExportWritten, ExportText(*project_, kResistanceTask, OutputFile("t.txt")));
  ASSERT_EQ(2u, records.size());
  EXPECT_EQ("Processing...", records[1].message);
  EXPECT_EQ(100, records[1].maximum);
  EXPECT_TRUE(records[1].values.empty());
  EXPECT_EQ(1 + 5, records[1].pulses);

  // LAS and USF open their dialog (LAS with a range of 1, USF with its data lines) and leave
  // it as it is.
  ASSERT_EQ(kExportWritten, ExportLAS(*project_, kBoreholeTask, OutputFile("t.las")));
  ASSERT_EQ(kExportWritten, ExportUSF(*project_, kSoundingTask, OutputFile("t.usf")));
  ASSERT_EQ(4u, records.size());
  for (size_t i = 2; i < 4; ++i) {
    EXPECT_EQ("Processing datapoint...", records[i].message);
    EXPECT_TRUE(records[i].values.empty());
    EXPECT_EQ(0, records[i].pulses);
  }
  EXPECT_EQ(1, records[2].maximum);
  EXPECT_EQ(5, records[3].maximum);

  SetProgressOpener(nullptr);
  progressRecords = nullptr;
}

TEST_F(ExportOutcomeTest, NumbersKeepTheirPointUnderACommaLocale) {
  CommaLocale comma;
  if (!comma.Active()) GTEST_SKIP() << "no locale with a decimal comma can be built here";
  char probe[16];
  std::snprintf(probe, sizeof probe, "%.1f", 1.5);
  ASSERT_STREQ("1,5", probe) << "the locale does not change the separator";

  // The resistance task: its output depends on no number parsed from a settings text.
  const wxString file = OutputFile("comma.dat");
  ASSERT_EQ(kExportWritten, ExportRes2DInv(*project_, kResistanceTask, file));
  EXPECT_EQ(TempDir::ReadFile(ExportData("res2dinv_task1.dat")), Read(file));
  const wxString text = OutputFile("comma.txt");
  ASSERT_EQ(kExportWritten, ExportText(*project_, kResistanceTask, text));
  EXPECT_THAT(Read(text), HasSubstr("\t-2\t-1.0\t-25.1\t1\t1\t12.2\t0.0\t19.2\t59.329400\t"));
  EXPECT_THAT(Read(text), HasSubstr("\r\n100.000000\t50.000000\t0.000000\t1500\t0.020\tOK\t"));

  // LAS and USF: the header numbers, the data lines and the GPS link (the task times follow
  // the locale's date format, so these files are not compared whole).
  const wxString las = OutputFile("comma.las");
  ASSERT_EQ(kExportWritten, ExportLAS(*project_, kBoreholeTask, las));
  EXPECT_THAT(Read(las), HasSubstr("?q=@59.858563,17.638927\r\n"));
  EXPECT_THAT(Read(las), HasSubstr(" STEP.M                         -0.5:STEP\r\n"));
  EXPECT_THAT(Read(las), HasSubstr("  12.00      8.50000     -0.01230     46.00000      0.36000 "));
  const wxString usf = OutputFile("comma.usf");
  ASSERT_EQ(kExportWritten, ExportUSF(*project_, kSoundingTask, usf));
  EXPECT_THAT(Read(usf), HasSubstr("/DAYTIME: 13.5\r\n"));
  EXPECT_THAT(Read(usf),
              HasSubstr("2,\t3.00000e+00,\t2.00000e+00,\t1.20500e+02,\t1.00000e+00,\t3.60000e-01"));
}

}  // namespace
