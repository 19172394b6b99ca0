// The names of the open project and task on every category's tab strip, from a project of
// the test's own: nothing open, a project with its task loaded, no loaded task (the project's
// active task), and no active task either.
#include <gtest/gtest.h>

#include <memory>
#include <optional>

#include "core/locks.h"
#include "engine/instrument.h"
#include "gui/gui_test_support.h"
#include "gui/page_frame.h"
#include "gui/sim_instrument_scope.h"
#include "store/task_fixture.h"

namespace {

class PageHeadersTest : public TaskTest {
 protected:
  void SetUp() override {
    TaskTest::SetUp();
    art_.emplace(ArtScope::InOpenConfig());
    SimInstrumentOptions options = WithEngineSession();
    options.instrument = true;
    sim_.emplace(options);
    pages_ = std::make_unique<PageFrame>();
    pages_->ShowAndSettle();
  }
  void TearDown() override {
    pages_.reset();
    sim_.reset();
    art_.reset();
    TaskTest::TearDown();
  }

  void ProjectChanged() {
    ZulEvent event(zulEVT_PROJECT_CHANGED);
    pages_->pageMgr->NotifyProjectChanged(event);
  }
  void TaskChanged() {
    ZulEvent event(zulEVT_TASK_CHANGED);
    pages_->pageMgr->NotifyTaskChanged(event);
  }
  // Every strip shows the two names.
  void ExpectHeaders(const wxString& project, const wxString& task) {
    for (CategoryWithTabs* category : pages_->categories) {
      EXPECT_EQ(project.ToStdString(), category->GetProjectText()->GetLabel().ToStdString());
      EXPECT_EQ(task.ToStdString(), category->GetTaskText()->GetLabel().ToStdString());
    }
  }

  std::optional<ArtScope> art_;
  std::optional<SimInstrumentScope> sim_;
  std::unique_ptr<PageFrame> pages_;
};

TEST_F(PageHeadersTest, StripsNameTheOpenProjectAndTheLoadedOrActiveTask) {
  ProjectChanged();
  ExpectHeaders("<project>", "<task>");

  const int taskId = CreateLineTask();
  ASSERT_GT(taskId, 0);
  const wxString projectName = project_->GetName();
  const wxString taskName = Text("SELECT Name FROM Tasks WHERE ID=" + std::to_string(taskId));
  {
    InstrumentLocker lock(__FILE__, __LINE__);
    GetInstrument()->SetProject(project_.release());
    ASSERT_NE(nullptr, GetInstrument()->GetTask());
  }
  ProjectChanged();
  ExpectHeaders(projectName, taskName);

  // No task loaded: the project's active task.
  {
    InstrumentLocker lock(__FILE__, __LINE__);
    GetInstrument()->LoadTask(nullptr);
  }
  pages_->pageMgr->UpdateHeaders();
  ExpectHeaders(projectName, taskName);

  // Names too long for the strip end in an ellipsis and stay inside it; the whole names are
  // kept.
  const wxString longProject = "Northern slope near the old quarry, second season";
  const wxString longTask = "Line 12 east, dipole-dipole, 64 electrodes, second roll-along";
  {
    InstrumentLocker lock(__FILE__, __LINE__);
    ASSERT_TRUE(GetInstrument()->GetProject()->SetName(longProject));
    GetInstrument()->GetProject()->GetDatabase().ExecuteUpdate("UPDATE Tasks SET Name='" +
                                                               longTask + "'");
  }
  SetActiveTaskIdCache(-1);
  pages_->pageMgr->UpdateHeaders();
  for (CategoryWithTabs* category : pages_->categories) {
    pages_->pageMgr->SelectCategory(category);
    PumpEvents(20);
    EXPECT_EQ(longProject, category->GetProjectName());
    EXPECT_EQ(longTask, category->GetTaskName());
    for (wxStaticText* text : {category->GetProjectText(), category->GetTaskText()}) {
      EXPECT_TRUE(text->GetLabel().EndsWith("...")) << text->GetLabel();
      EXPECT_LE(text->GetRect().GetRight(), category->GetTabStrip()->GetClientSize().x);
    }
  }
  SaveScreenshot(pages_->frame, "header_long_names");
  pages_->pageMgr->SelectCategory(nullptr);
  {
    InstrumentLocker lock(__FILE__, __LINE__);
    ASSERT_TRUE(GetInstrument()->GetProject()->SetName(projectName));
  }
  pages_->pageMgr->UpdateHeaders();

  // Nor an active one: empty.
  {
    InstrumentLocker lock(__FILE__, __LINE__);
    GetInstrument()->GetProject()->GetDatabase().ExecuteUpdate("UPDATE Tasks SET Active=0");
  }
  SetActiveTaskIdCache(-1);
  TaskChanged();
  ExpectHeaders(projectName, "");
}

}  // namespace
