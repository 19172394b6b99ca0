// Creation under a pulled battery: a child process creates projects, tasks and stations
// without pause and is killed (SIGKILL) at random moments, fifty times. Every database left
// behind must pass the integrity check, every listed project must have its name and schema,
// and every task its spread and protocol files.
#include <gtest/gtest.h>
#include <errno.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <thread>

#include "store/task_fixture.h"

namespace {

constexpr int kKills = 50;
// Long enough to fall anywhere inside a creation, creations included that have just begun.
constexpr int kMaxDelayMs = 60;
// Every so many rounds the kill comes only after the child made a whole project.
constexpr int kWholeEvery = 5;

class CreationKillTest : public TaskTest {
 protected:
  // The child: creates until killed; never returns. It tells the parent through `report`
  // when it begins creating ('b') and each time a project with its task and station is whole
  // ('w'), so that kills follow its progress rather than the clock of a loaded machine.
  [[noreturn]] void CreateForever(int round, int report) {
    Tell(report, 'b');
    for (int i = 0; i < 1000; ++i) {
      const wxString name = wxString::Format("K%d_%d", round, i);
      std::unique_ptr<Project> project = CreateProject(name, "kill");
      if (!project) continue;
      const int taskId =
          CreateNewTask(*project, "Line", wxString::FromUTF8(StoreData("line_spread.xml")),
                        wxString::FromUTF8(StoreData("line_protocol.xml")), true,
                        WorldPoint(2, 1, 1), 11, WorldPoint());
      if (taskId >= 0 && project->AddStation(taskId, 0, GridPoint()) >= 0) Tell(report, 'w');
    }
    _exit(0);
  }

  static void Tell(int fd, char what) {
    while (write(fd, &what, 1) < 0 && errno == EINTR) {
    }
  }

  // Reads the child's reports until `what` arrives; false when the child ended first.
  static bool AwaitReport(int fd, char what) {
    char got = 0;
    for (;;) {
      const ssize_t n = read(fd, &got, 1);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      if (got == what) return true;
    }
  }
};

TEST_F(CreationKillTest, KillsAtRandomMomentsLeaveOnlyWholeProjectsAndTasks) {
  std::mt19937 random(14);
  std::uniform_int_distribution<int> delayMs(0, kMaxDelayMs);
  for (int round = 0; round < kKills; ++round) {
    int report[2];
    ASSERT_EQ(pipe(report), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      close(report[0]);
      CreateForever(round, report[1]);
    }
    close(report[1]);
    // Every few rounds the kill waits for a whole project, so that whole projects are left
    // whatever the machine's load; the others fall anywhere after the child began.
    const bool afterAWholeProject = round % kWholeEvery == 0;
    EXPECT_TRUE(AwaitReport(report[0], afterAWholeProject ? 'w' : 'b'))
        << "the child ended before it was killed";
    std::this_thread::sleep_for(std::chrono::milliseconds(delayMs(random)));
    kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    close(report[0]);  // only now: a closed pipe would end the child at a report instead
  }

  ClearProjects();
  ProjectArray projects;
  ListProjects(projects, true);
  ASSERT_GT(projects.size(), 1u) << "the children created nothing in time";
  size_t tasks = 0;
  for (auto& project : projects) {
    SCOPED_TRACE(project->GetDirectory().utf8_string());
    try {
    EXPECT_FALSE(project->GetName().empty());
    Database& db = project->GetDatabase();
    wxSQLite3ResultSet check = db.ExecuteQuery("PRAGMA integrity_check;");
    ASSERT_TRUE(check.NextRow());
    EXPECT_EQ(check.GetAsString(0), "ok");
    EXPECT_EQ(db.ExecuteScalar("SELECT MAX(Version) FROM ProjectSchemaVersion;"), 4);
    // The settings table is made with the first task's settings.
    const int taskCount = db.ExecuteScalar("SELECT COUNT(*) FROM Tasks;");
    if (taskCount > 0) {
      ASSERT_TRUE(db.TableExists("TaskSettings"));
      EXPECT_EQ(db.ExecuteScalar(
                    "SELECT COUNT(*) FROM Tasks WHERE ID NOT IN (SELECT key1 FROM TaskSettings "
                    "WHERE Setting='SpreadFile' AND Value<>'' INTERSECT SELECT key1 FROM "
                    "TaskSettings WHERE Setting='ProtocolFile' AND Value<>'');"),
                0);
    }
    tasks += static_cast<size_t>(taskCount);
    } catch (const wxSQLite3Exception& e) {
      ADD_FAILURE() << e.GetMessage().utf8_string();
    }
    project->Close();
  }
  EXPECT_GT(tasks, 0u);
  std::printf("%zu projects, %zu tasks left by %d kills\n", projects.size(), tasks, kKills);
}

}  // namespace
