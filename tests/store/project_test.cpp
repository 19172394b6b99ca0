// Test label: threads
// Projects on disk: directory names, the project list, the start-up project, rename, copy
// and delete, and names that try to reach outside the projects root.
#include "store/project.h"

#include <gtest/gtest.h>
#include <wx/wxsqlite3.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/zul_thread.h"
#include "store/store_fixture.h"
#include "support/permission_override.h"
#include "support/queue_only_thread.h"

namespace fs = std::filesystem;

namespace {

// The names are sorted, so the comparisons do not depend on directory order. A directory without a
// name file lists with an empty name.
std::vector<std::string> Names(const ProjectArray& projects) {
  std::vector<std::string> names;
  for (const auto& p : projects) names.push_back(p->GetName().utf8_string());
  std::sort(names.begin(), names.end());
  return names;
}

// Only the direct entries of one directory are listed, not their contents.
std::set<std::string> Entries(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir))
    names.insert(entry.path().filename().string());
  return names;
}

std::string ReadAll(const fs::path& file) { return TempDir::ReadFile(file); }

using ProjectTest = StoreTest;

// The empty name, "." and "..", names containing '/' and names starting with '-' all give an empty
// directory name, which means rejected. Quotes, semicolons, blanks and non-ASCII letters pass
// through unchanged.
TEST(ProjectNames, DirectoryNameIsTheDisplayNameUnlessItCouldLeaveTheRoot) {
  const struct {
    const char* name;
    const char* directory;  // empty: rejected
  } cases[] = {
      {"Line", "Line"},
      {"a\"; touch pwned; \"", "a\"; touch pwned; \""},
      {"Profil \xc3\xa4 2", "Profil \xc3\xa4 2"},
      {"x-1", "x-1"},
      {"", ""},
      {".", ""},
      {"..", ""},
      {"../../x", ""},
      {"a/b", ""},
      {"-rf", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ProjectDirectoryName(wxString::FromUTF8(c.name)).utf8_string(), c.directory);
  }
}

// The folder number is the measure number divided by 500, rounded down, times 5. For example, 1234
// / 500 = 2, and 2 * 5 = 10, giving "00010", while 499 gives "00000". The first argument is padded
// to four digits and the measure to six.
TEST_F(ProjectTest, RawDataNamesFollowTheMeasureNumbering) {
  auto project = CreateProject("Raw", "test");
  ASSERT_TRUE(project);
  const struct {
    int measure;
    const char* folder;
  } cases[] = {{0, "00000"}, {499, "00000"}, {500, "00005"}, {1234, "00010"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.measure);
    const wxFileName text = project->GetRawTextFileName(7, c.measure);
    EXPECT_EQ(text.GetFullPath().utf8_string(),
              (root_ / "Raw" / "RawData" / c.folder /
               wxString::Format("0007-%06d.txt", c.measure).utf8_string())
                  .string());
    // Asking for a file name also creates its folder.
    EXPECT_TRUE(fs::is_directory(root_ / "Raw" / "RawData" / c.folder));
  }
  // The raw file name adds a three-digit third part to the same pattern.
  EXPECT_EQ(project->GetRawFileName(7, 1234, 3).GetFullName(), "0007-001234-003.raw");
}

TEST_F(ProjectTest, NewNamesAvoidEverythingInTheRoot) {
  fs::create_directories(root_ / "Line");
  fs::create_directories(root_ / "Line_1");
  // A plain file takes a name just as a directory does, so Line_2 is blocked too.
  std::ofstream(root_ / "Line_2") << "a file in the way";

  auto line = CreateProject("Line", "test");
  ASSERT_TRUE(line);
  // Creation skips every taken name and lands on Line_3. It writes the name file, makes RawData
  // and makes project.db.
  EXPECT_EQ(Path(*line), (root_ / "Line_3").string() + "/");
  EXPECT_EQ(line->GetName(), "Line_3");
  EXPECT_EQ(ReadAll(root_ / "Line_3" / "project_name.txt"), "Line_3");
  EXPECT_TRUE(fs::is_directory(root_ / "Line_3" / "RawData"));
  EXPECT_TRUE(fs::is_regular_file(root_ / "Line_3" / "project.db"));

  auto first = CreateProject("", "test");
  auto second = CreateProject("", "test");
  ASSERT_TRUE(first && second);
  // An empty name numbers "Project" from 1.
  EXPECT_EQ(first->GetName(), "Project1");
  EXPECT_EQ(second->GetName(), "Project2");
}

TEST_F(ProjectTest, ListingReadsTheRootOnceAndKeepsTemplatesApart) {
  for (const char* name : {"A", "Templates", "templates"}) ASSERT_TRUE(CreateProject(name, "test"));
  fs::create_directories(root_ / "NoNameFile");
  fs::create_directories(root_ / ".hidden");
  std::ofstream(root_ / "loose.txt") << "not a project";
  ClearProjects();  // forget what creation remembered: the next listing reads the disk

  ProjectArray projects;
  // Of "Templates" and "templates", only one is set apart as the templates project; the other
  // lists as an ordinary project. The nameless directory lists with an empty name and gets its
  // RawData on listing. The hidden directory and the loose file are ignored.
  EXPECT_EQ(ListProjects(projects, false), 3);
  EXPECT_EQ(Names(projects), (std::vector<std::string>{"", "A", "templates"}));
  EXPECT_TRUE(fs::is_directory(root_ / "NoNameFile" / "RawData"));
  EXPECT_EQ(ListProjects(projects, true), 4);

  Project* templates = GetTemplatesProject(false);
  ASSERT_NE(templates, nullptr);
  EXPECT_TRUE(templates->GetName().IsSameAs("templates", false));

  // A directory made behind the program's back is not noticed; the program's own are.
  fs::create_directories(root_ / "Behind");
  ASSERT_TRUE(CreateProject("B", "test"));
  // The count of 4 covers "", A, templates and the newly created B, but not Behind: the listing
  // comes from what is remembered.
  EXPECT_EQ(ListProjects(projects, false), 4);
  // The lookup ignores case, so "b" finds B.
  auto b = FindProjectByName("b");
  ASSERT_TRUE(b);
  ASSERT_TRUE(b->Delete());
  ListProjects(projects, false);
  EXPECT_EQ(Names(projects), (std::vector<std::string>{"", "A", "templates"}));
}

TEST_F(ProjectTest, AReadOnlyRootStillLists) {
  ASSERT_TRUE(CreateProject("Survey", "test"));
  ClearProjects();
  // Both caches are cleared so the listing must read the directory itself.
  ClearDirectoryCache();
  std::filesystem::permissions(root_, std::filesystem::perms::owner_write,
                               std::filesystem::perm_options::remove);
  ProjectArray projects;
  int listed = 0;
  {
    const PermissionOverrideSuspended asAnyUser;
    // A superuser ignores the permission bits. If that override cannot be given up, the root is
    // restored and the test skipped.
    if (!asAnyUser.PermissionsBind()) {
      std::filesystem::permissions(root_, std::filesystem::perms::owner_write,
                                   std::filesystem::perm_options::add);
      GTEST_SKIP() << "the superuser's permission override cannot be given up here";
    }
    // The root really is read-only now.
    const std::filesystem::path probe = root_ / "probe";
    EXPECT_FALSE(std::ofstream(probe).is_open());
    listed = ListProjects(projects, true);
  }
  // Write permission is restored before the assertions, so a failed assertion cannot leave a root
  // that the temporary directory cannot remove.
  std::filesystem::permissions(root_, std::filesystem::perms::owner_write,
                               std::filesystem::perm_options::add);
  ClearDirectoryCache();
  // Listing still works on a read-only root and finds the project created before.
  ASSERT_EQ(listed, 1);
  EXPECT_EQ(projects[0]->GetName(), "Survey");
}

TEST_F(ProjectTest, CreatingBeforeTheFirstListingKeepsTheOtherProjectsListed) {
  fs::create_directories(root_ / "Old");
  // Creation comes before any listing, yet the later listing still includes the directory already
  // on disk.
  ASSERT_TRUE(CreateProject("New", "test"));
  ProjectArray projects;
  ListProjects(projects, false);
  EXPECT_EQ(projects.size(), 2u);
}

TEST_F(ProjectTest, StartupCreatesProject1OnAnEmptyRootAndMakesItActive) {
  // Without the create flag (console, measurement manager) nothing is created.
  EXPECT_FALSE(OpenStartupProject("Console", false));
  EXPECT_FALSE(fs::exists(root_ / "Project1"));

  // The counter is static so the captureless hook can reach it. It is reset because a static
  // outlives a single run of the test.
  static int opened = 0;
  opened = 0;
  // The instrument's opening takes the Instrument lock and then the project list, so it
  // must run with the list free: another thread lists meanwhile (a held list would hang).
  SetOpenActiveProjectHook([] {
    ++opened;
    std::thread([] {
      ProjectArray projects;
      ListProjects(projects, false);
    }).join();
  });
  auto listener = std::make_unique<QueueOnlyThread>();
  auto project = OpenStartupProject("LOG", true);
  ASSERT_TRUE(project);
  // Opening the start-up project posts exactly one message, a project change.
  EXPECT_EQ(listener->Types(), std::vector<int>{MSG_PROJECT_CHANGED});
  EXPECT_EQ(project->GetName(), "Project1");
  EXPECT_TRUE(project->IsActive());
  // The active-project file holds the directory path with its trailing slash.
  EXPECT_EQ(ReadAll(root_ / "active_project.txt"), (root_ / "Project1").string() + "/");
  EXPECT_EQ(opened, 1);

  // A later start opens what the file names, writes nothing and activates nothing.
  ClearProjects();
  // With the name file gone and the list cleared, the second start must find the project through
  // the active-project file's path.
  fs::remove(root_ / "Project1" / "project_name.txt");
  auto again = OpenStartupProject("MeasureMgr", false);
  ASSERT_TRUE(again);
  EXPECT_EQ(Path(*again), Path(*project));
  // The hook did not run again, so the second start activated nothing.
  EXPECT_EQ(opened, 1);
}

TEST_F(ProjectTest, StartupFallsBackToTheFirstListedProjectWhenTheActiveOneVanished) {
  ASSERT_TRUE(CreateProject("Only", "test"));
  // The active-project file names a directory that does not exist.
  std::ofstream(root_ / "active_project.txt") << (root_ / "Gone").string() << "/";
  ClearProjects();
  auto project = OpenStartupProject("Console", false);
  ASSERT_TRUE(project);
  EXPECT_EQ(project->GetName(), "Only");
  // The fallback project is written into the active-project file.
  EXPECT_EQ(ReadAll(root_ / "active_project.txt"), (root_ / "Only").string() + "/");
}

TEST_F(ProjectTest, SetActiveByNameCreatesAndListsTheNamedProject) {
  ASSERT_TRUE(SetActiveProjectByName("Line"));
  ProjectArray projects;
  ListProjects(projects, false);
  ASSERT_EQ(projects.size(), 1u);
  EXPECT_EQ(projects[0]->GetName(), "Line");
  EXPECT_EQ(Path(*projects[0]), (root_ / "Line").string() + "/");
  EXPECT_TRUE(projects[0]->IsActive());
  // A second call finds it, case ignored, and creates nothing.
  ASSERT_TRUE(SetActiveProjectByName("LINE"));
  // Only the project directory and the active-project file exist, so the second call created
  // nothing.
  EXPECT_EQ(Entries(root_), (std::set<std::string>{"Line", "active_project.txt"}));
}

TEST_F(ProjectTest, RenameMovesWithinTheRootOrOnlyChangesTheDisplayName) {
  auto project = CreateProject("Old", "test");
  auto other = CreateProject("Taken", "test");
  ASSERT_TRUE(project && other);

  // Renaming onto a name already used by another project fails and keeps the old name.
  EXPECT_FALSE(project->Rename("Taken"));
  EXPECT_EQ(project->GetName(), "Old");

  // "a/b" cannot be a directory name, so only the display name and the name file change, while the
  // directory stays "Old".
  ASSERT_TRUE(project->Rename("a/b"));
  EXPECT_EQ(project->GetName(), "a/b");
  EXPECT_EQ(Path(*project), (root_ / "Old").string() + "/");
  EXPECT_EQ(ReadAll(root_ / "Old" / "project_name.txt"), "a/b");

  // A usable name moves the directory and removes the old one. The project list then finds the
  // project under its new name.
  ASSERT_TRUE(project->Rename("New"));
  EXPECT_EQ(Path(*project), (root_ / "New").string() + "/");
  EXPECT_FALSE(fs::exists(root_ / "Old"));
  auto listed = FindProjectByName("New");
  ASSERT_TRUE(listed);
  EXPECT_EQ(Path(*listed), Path(*project));
}

TEST_F(ProjectTest, HostileNamesTouchNothingOutsideTheRoot) {
  const fs::path exportDir = dir_ / "export";
  for (const char* name : {"a\"; touch pwned; \"", "../../x", "-rf"}) {
    SCOPED_TRACE(name);
    const wxString display = wxString::FromUTF8(name);
    // The rename takes the name first, so that the creation must find its own way round it.
    auto renamed = CreateProject("Plain", "test");
    ASSERT_TRUE(renamed);
    EXPECT_TRUE(renamed->Rename(display));
    EXPECT_EQ(renamed->GetName(), display);
    // GetDirectory ends with a slash, so the first parent_path only drops the slash, and the
    // second gives the containing directory, which must be the root.
    EXPECT_EQ(fs::u8path(renamed->GetDirectory().utf8_string()).parent_path().parent_path(), root_);

    // A usable name becomes "name_1" beside the renamed one; any other is kept exactly.
    auto created = CreateProject(display, "test");
    ASSERT_TRUE(created);
    // A name usable as a directory is already taken by the renamed project, so the creation gets
    // "_1". An unusable name is kept as the display name unchanged.
    EXPECT_EQ(created->GetName(), ProjectDirectoryName(display).empty() ? display : display + "_1");
    EXPECT_EQ(ReadAll(fs::u8path(created->GetDirectory().utf8_string()) / "project_name.txt"),
              created->GetName().utf8_string());
    EXPECT_EQ(fs::u8path(created->GetDirectory().utf8_string()).parent_path().parent_path(), root_);

    // leaf is the project's own directory name, reused as the export folder's name.
    const wxString leaf =
        fs::u8path(created->GetDirectory().utf8_string()).parent_path().filename().u8string();
    ASSERT_TRUE(created->CopyTo(wxString((exportDir / leaf.utf8_string()).string())));
    EXPECT_TRUE(fs::is_regular_file(exportDir / leaf.utf8_string() / "project.db"));

    EXPECT_TRUE(created->Delete());
    EXPECT_TRUE(renamed->Delete());
    // After both deletes the root is empty. Next to the configuration file, the test directory
    // holds only the export folder and the root's parent. The command in the name created nothing
    // in the working directory.
    EXPECT_EQ(Entries(root_), std::set<std::string>{});
    std::set<std::string> top = Entries(dir_.path());
    top.erase("quorvane.conf");
    EXPECT_EQ(top, (std::set<std::string>{"export", "outer"}));
    EXPECT_EQ(Entries(dir_ / "outer"), std::set<std::string>{"projects"});
    EXPECT_FALSE(fs::exists("pwned"));
    // The export folder is removed, so the next name's copy starts from nothing.
    fs::remove_all(exportDir);
  }
}

TEST_F(ProjectTest, DeleteRemovesOnlyDirectChildrenOfTheRoot) {
  const fs::path outside = dir_ / "outside";
  fs::create_directories(outside);
  std::ofstream(outside / "keep.txt") << "keep";
  Project stranger;
  ASSERT_TRUE(stranger.OpenDirectory(wxString(outside.string())));
  // Deleting a project opened outside the root fails, and its files stay in place.
  EXPECT_FALSE(stranger.Delete());
  EXPECT_TRUE(fs::exists(outside / "keep.txt"));

  fs::create_directories(root_);
  Project rootItself;
  ASSERT_TRUE(rootItself.OpenDirectory(wxString(root_.string())));
  // The root itself, opened as a project, is not deleted either.
  EXPECT_FALSE(rootItself.Delete());
  EXPECT_TRUE(fs::is_directory(root_));
}

TEST_F(ProjectTest, CopyReportsAFailedCopy) {
  auto project = CreateProject("Src", "test");
  ASSERT_TRUE(project);
  const fs::path target = dir_ / "export" / "Src";
  // A file where the copy must make the raw-data folder.
  fs::create_directories(target);
  // A plain file named RawData stops the copy from making that folder, so the copy reports
  // failure.
  std::ofstream(target / "RawData") << "in the way";
  EXPECT_FALSE(project->CopyTo(wxString(target.string())));

  // Into itself is refused rather than recursing.
  EXPECT_FALSE(project->CopyTo(wxString((root_ / "Src" / "RawData" / "Src").string())));
  EXPECT_FALSE(fs::exists(root_ / "Src" / "RawData" / "Src" / "project.db"));
}

// The version-2 file is placed straight into a project directory, so no creation step touches it.
TEST_F(ProjectTest, AWorkerThreadUsesAnOldFileWithoutUpgradingIt) {
  // A version-2 file in an existing project directory.
  const fs::path projectDir = root_ / "Old";
  fs::create_directories(projectDir);
  BuildFromSql(projectDir / "project.db", ReadFixture("project_v2.sql"));
  auto version = [](Project& p) {
    return p.GetDatabase().ExecuteScalar("SELECT MAX(Version) FROM ProjectSchemaVersion;");
  };

  Project worker;
  ASSERT_TRUE(worker.OpenDirectory(wxString(projectDir.string())));
  int seen = -1;
  // Opened on another thread, the database is used as it is and still reports version 2. The same
  // file opened on the test's own thread is upgraded to 4.
  std::thread([&] { seen = version(worker); }).join();
  EXPECT_EQ(seen, 2);

  Project mainThreads;
  ASSERT_TRUE(mainThreads.OpenDirectory(wxString(projectDir.string())));
  EXPECT_EQ(version(mainThreads), 4);
}

TEST_F(ProjectTest, ActiveTaskAndLastMeasureComeFromTheFile) {
  auto project = CreateProject("Ids", "test");
  ASSERT_TRUE(project);
  EXPECT_EQ(project->GetActiveTaskId(), -1);
  EXPECT_EQ(project->GetLastMeasureId(), -1);
  Database& db = project->GetDatabase();
  db.ExecuteUpdate("INSERT INTO Tasks (Name, Active) VALUES ('a', 1), ('b', 1), ('c', 0);");
  db.ExecuteUpdate("INSERT INTO Measures (StationID) VALUES (1), (1);");
  // Two rows are active, so the higher id, 2, wins and is put in the cache. The last measure is
  // the highest measure id, also 2.
  EXPECT_EQ(project->GetActiveTaskId(), 2);
  EXPECT_EQ(GetActiveTaskIdCache(), 2);
  EXPECT_EQ(project->GetLastMeasureId(), 2);
}

}  // namespace

namespace {

TEST_F(ProjectTest, DirectoryFactsAndTheSizeCache) {
  auto project = CreateProject("Facts", "test");
  ASSERT_TRUE(project);
  EXPECT_TRUE(project->IsUsable());
  wxDateTime modified;
  EXPECT_TRUE(project->GetDatabaseTimes(modified));
  EXPECT_TRUE(modified.IsValid());

  // The first measurement fills the size cache. The extra 1000 bytes show only once the project is
  // active, because only then is the directory measured again.
  const uint64_t size = GetProjectDirSize(*project);
  EXPECT_GT(size, 0u);
  std::ofstream(root_ / "Facts" / "RawData" / "extra.raw") << std::string(1000, 'x');
  EXPECT_EQ(GetProjectDirSize(*project), size) << "an inactive project answers from its cache";
  project->SetActive(true);
  EXPECT_EQ(GetProjectDirSize(*project), size + 1000) << "the active project is measured anew";

  Project empty;
  // A Project without a directory is not usable.
  EXPECT_FALSE(empty.IsUsable());
  EXPECT_THROW(empty.GetDatabase(), wxSQLite3Exception) << "no file in the working directory";
}

TEST_F(ProjectTest, TimingLogIsWrittenOnlyWhileStarted) {
  auto project = CreateProject("Timing", "test");
  ASSERT_TRUE(project);
  const fs::path file = root_ / "Timing" / "timingdetails.log";
  project->AddTiming("before %d", 1);
  // Timings added before the log is started are dropped. Writing then creates no file.
  project->WriteTimingLog();
  EXPECT_FALSE(fs::exists(file));

  project->StartTimingLog();
  project->AddTiming("step %d", 2);
  // Stopping writes the file and turns timing off. The file holds the step added while started and
  // not the earlier one.
  project->StopTimingLog();
  EXPECT_FALSE(project->IsTimingEnabled());
  const std::string written = ReadAll(file);
  EXPECT_NE(written.find("step 2"), std::string::npos);
  EXPECT_EQ(written.find("before"), std::string::npos);
}

}  // namespace
