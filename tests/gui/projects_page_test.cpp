// The projects page on the simulated instrument with a projects root of its own: rows, order
// and option menu, what can be deleted, opening the selected one of two projects whose names
// differ only in case, creating by key and a creation that fails, the refusals while measuring,
// and the copy to USB memory with its questions and outcomes.
#include "gui/pages/projects_page.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "core/locks.h"
#include "gui/framework/dialogs.h"
#include "gui/framework/instrument_session.h"
#include "gui/framework/main_frame.h"
#include "gui/framework/opt_menu.h"
#include "gui/framework/page_mgr.h"
#include "gui/framework/settings_list.h"
#include "gui/gui_test_support.h"
#include "gui/page_test_support.h"
#include "gui/pages/tasks_page.h"
#include "sim/sim_device_provider.h"
#include "store/project.h"
#include "support/permission_override.h"

namespace fs = std::filesystem;

namespace {

// Converts to UTF-8 so that every name, label and cell text is compared and printed by gtest as a
// plain std::string.
std::string Text(const wxString& text) { return text.utf8_string(); }

// Text of the list's first row, which every expectation puts first in each sort order; Return on
// it creates a project instead of opening one.
const char* const kSpecialRow = "< Create New Project >";

// Each test gets its own instrument root and a simulated program with "Survey" open, so the list
// starts as the special row followed by Survey alone.
class ProjectsPageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The export folder must exist before any test runs, because later checks call fs::is_empty on
    // it, and that call fails on a path that does not exist.
    fs::create_directories(root_.Path() / "export");
    program_.emplace(root_);
    // A single mounted medium lets export be enabled; the last export case clears the mounts to
    // see the menu item disabled.
    program_->Sim().DataStorage().SetUsbMounts({"/media/sda1"});
    // Survey stays the active project in every test, which is why most checks expect OpenFolder()
    // to return "Survey".
    program_->OpenProject("Survey");
  }
  ProjList* ShowProjects() {
    // Callers fetch the list again after another page has been shown, instead of keeping the
    // earlier pointer.
    program_->ShowPage(kProjectsPageWindowId);
    return program_->PageById<AllProjectsPage>(kProjectsPageWindowId)->GetList();
  }
  static void AddProject(const std::string& name) {
    // Creates the project directly in the store, not through the page, so the list only shows it
    // after Fill() or after the page is shown again.
    ASSERT_TRUE(CreateProject(wxString::FromUTF8(name), "test")) << name;
  }
  static std::vector<std::string> Names(ProjList* list) {
    std::vector<std::string> names;
    // Reads column 0 of every row from the top, so each expected vector starts with kSpecialRow.
    for (long i = 0; i < list->GetItemCount(); ++i) names.push_back(Text(list->GetItemText(i, 0)));
    return names;
  }
  // Moves the selection to the row with exactly that text by Up and Down.
  static void SelectRow(ProjList* list, const std::string& name) {
    long row = -1;
    // The comparison is exact, so "Line" and "line" are different rows; if a name appears more
    // than once, the last match wins.
    for (long i = 0; i < list->GetItemCount(); ++i)
      if (Text(list->GetItemText(i, 0)) == name) row = i;
    ASSERT_GE(row, 0) << name;
    if (wxWindow::FindFocus() != list) list->SetFocus();
    // Keys go to the focused window, and focus may only arrive after pending events run, so events
    // are pumped until the list has it.
    ASSERT_TRUE(PumpUntil([list] { return wxWindow::FindFocus() == list; }));
    // Each key moves the selection one row. The cap of 32 presses ends the loop if the list never
    // moves, and the ASSERT below then fails.
    for (int presses = 0; presses < 32 && list->GetFirstSelected() != row; ++presses)
      PressKey(list->GetFirstSelected() < row ? WXK_DOWN : WXK_UP);
    ASSERT_EQ(row, list->GetFirstSelected());
  }
  fs::path ProjectDir(const std::string& folder) const {
    // A project's folder keeps the name it was created with; a rename changes only the shown name.
    return root_.Path() / "projects" / folder;
  }
  // The folder of the instrument's open project.
  std::string OpenFolder() {
    // The instrument lock is held while the open project is read, as every other read of it in
    // these tests does.
    InstrumentLocker lock(__FILE__, __LINE__);
    Project* project = program_->GetProject();
    if (project == nullptr) return std::string();
    // Takes the filename of the directory's parent path, the same way active_project.txt is read
    // in the open test, so both compare with folder names such as "Survey". Returns an empty
    // string when no project is open.
    return fs::path(Text(project->GetDirectory())).parent_path().filename().string();
  }
  int ShownPageId() {
    ZulPage* page = program_->Frame()->GetPageMgr()->GetCurrentPage();
    // Returns -1 when no page is current, and -1 matches no window id.
    return page != nullptr ? page->GetId() : -1;
  }
  bool WaitForPage(int id) {
    // Pages switch through events, so a check made right after a key would race the switch; this
    // pumps events until the wanted page is shown.
    return PumpUntil([this, id] { return ShownPageId() == id; });
  }

  // root_ is declared before program_, so the program is destroyed first and the root still exists
  // while it shuts down.
  InstrumentRoot root_;
  // An optional, so the program can be built in SetUp after the export folder exists.
  std::optional<SimProgram> program_;
};

// Rows, order, menu states, what Delete may remove and the refill by exact name, one state
// after the other on one instrument.
TEST_F(ProjectsPageTest, ListMenuOrderAndDelete) {
  ProjList* list = ShowProjects();
  EXPECT_EQ((std::vector<std::string>{kSpecialRow, "Survey"}), Names(list));
  {
    SCOPED_TRACE("the only project is the active one: italic bold, open folder; only Rename");
    SelectRow(list, "Survey");
    wxListItem item;
    // Row 1 is Survey. Image 1 marks the active project; every other row has image 0, as the open
    // test checks.
    item.SetId(1);
    item.SetMask(wxLIST_MASK_IMAGE);
    ASSERT_TRUE(list->GetItem(item));
    EXPECT_EQ(1, item.GetImage());
    EXPECT_EQ(wxFONTSTYLE_ITALIC, list->GetItemFont(1).GetStyle());
    // Menu id 0 runs no item: the call only opens the menu and returns its items with their
    // enabled states.
    const std::vector<OptionMenuItem> items = UseOptionMenu(0, nullptr, "_menu");
    // Pairs of (id, enabled): on the active project only Rename and Create are enabled.
    const std::vector<std::pair<int, bool>> expected = {{kProjectMenuOpen, false},
                                                        {kProjectMenuDelete, false},
                                                        {kProjectMenuExport, false},
                                                        {kProjectMenuRename, true},
                                                        {kProjectMenuCreate, true}};
    ASSERT_NO_FATAL_FAILURE(ExpectMenuItems(items, expected));
    EXPECT_EQ("Open Project Survey", items[0].label);
    EXPECT_EQ("Delete Project", items[1].label);
    EXPECT_EQ("Export Project", items[2].label);
    EXPECT_EQ("Create New Project", items[4].label);
    NoModalGuard none;
    // No dialog is answered here, and Delete on the active row must leave its database in place.
    PressKey(WXK_DELETE);
    EXPECT_TRUE(fs::exists(ProjectDir("Survey") / "project.db")) << "the active one stays";
  }
  {
    SCOPED_TRACE("renaming the active project: the instrument's project and the headers follow");
    UseOptionMenu(kProjectMenuRename,
                  [](wxDialog& editor) { EnterNameAndOk(editor, "Main Line"); });
    EXPECT_EQ((std::vector<std::string>{kSpecialRow, "Main Line"}), Names(list));
    // The selection stays on the renamed row.
    EXPECT_EQ(1, list->GetFirstSelected());
    // The category that shows the project name in its header is the list's grandparent.
    auto* category = dynamic_cast<CategoryWithTabs*>(list->GetParent()->GetParent());
    ASSERT_NE(nullptr, category);
    EXPECT_EQ("Main Line", Text(category->GetProjectName()));
    {
      InstrumentLocker lock(__FILE__, __LINE__);
      EXPECT_EQ("Main Line", Text(program_->GetProject()->GetName()));
    }
    // Renames back to Survey so the later steps see the original name; the directory was never
    // renamed.
    UseOptionMenu(kProjectMenuRename, [](wxDialog& editor) { EnterNameAndOk(editor, "Survey"); });
    EXPECT_TRUE(fs::exists(ProjectDir("Survey") / "project.db")) << "the directory keeps its name";
  }
  // The empty name, a blank name and "TEMPLATES" must each be refused. project_name.txt holds the
  // shown name and must still read Survey.
  for (const char* refused : {"", "   ", "TEMPLATES"}) {
    SCOPED_TRACE(std::string("a name no project is created with keeps the old one: '") + refused +
                 "'");
    UseOptionMenu(kProjectMenuRename,
                  [refused](wxDialog& editor) { EnterNameAndOk(editor, refused); });
    EXPECT_EQ((std::vector<std::string>{kSpecialRow, "Survey"}), Names(list));
    EXPECT_EQ("Survey", TempDir::ReadFile(ProjectDir("Survey") / "project_name.txt"));
    // The lock is scoped to the loop body, so it is released before the next iteration opens the
    // menu.
    InstrumentLocker lock(__FILE__, __LINE__);
    EXPECT_EQ("Survey", Text(program_->GetProject()->GetName()));
  }
  {
    SCOPED_TRACE("Return on the active row only shows the tasks page");
    PressKey(WXK_RETURN);
    EXPECT_TRUE(WaitForPage(kTasksPageWindowId));
    EXPECT_EQ("Survey", OpenFolder());
    // Back on the projects page, so the list is fetched again.
    list = ShowProjects();
  }
  AddProject("Beta");
  AddProject("alpha");
  list->Fill();
  // Case is ignored in the sort, so "alpha" comes before "Beta" even though 'B' sorts before 'a'
  // in byte order.
  EXPECT_EQ((std::vector<std::string>{kSpecialRow, "alpha", "Beta", "Survey"}), Names(list))
      << "by name, case ignored";
  {
    SCOPED_TRACE("a project that is not active, among three: every item enabled");
    SelectRow(list, "Beta");
    // With no arguments the menu is only opened, and its items are returned.
    for (const OptionMenuItem& item : UseOptionMenu()) {
      SCOPED_TRACE(item.label);
      EXPECT_TRUE(item.enabled);
    }
    SaveTestScreenshot(program_->Frame(), "_list");
  }
  // Survey a day old, Beta new, alpha without a readable database time.
  const auto now = fs::file_time_type::clock::now();
  fs::last_write_time(ProjectDir("Survey") / "project.db", now - std::chrono::hours(24));
  fs::last_write_time(ProjectDir("Beta") / "project.db", now);
  // alpha's database is removed, so alpha has no readable date.
  fs::remove(ProjectDir("alpha") / "project.db");
  // Fill() reads the changed times.
  list->Fill();
  {
    SCOPED_TRACE("the special row stays first in every order; Left reverses, Right steps");
    struct Step {
      const char* legend;
      std::vector<std::string> names;
    };
    // Starting from name ascending: Left reverses to name descending; Right moves to the date
    // column and keeps the descending direction; Left reverses to ascending; Right returns to name
    // and keeps ascending.
    const Step steps[] = {
        {"name, descending", {kSpecialRow, "Survey", "Beta", "alpha"}},
        {"date, descending", {kSpecialRow}},
        {"date, ascending", {kSpecialRow}},
        {"name, ascending", {kSpecialRow, "alpha", "Beta", "Survey"}},
    };
    const int keys[] = {WXK_LEFT, WXK_RIGHT, WXK_LEFT, WXK_RIGHT};
    for (size_t i = 0; i < 4; ++i) {
      SCOPED_TRACE(steps[i].legend);
      PressKey(keys[i]);
      const std::vector<std::string> names = Names(list);
      ASSERT_EQ(4u, names.size());
      // In the date orders only the special row's place is checked, because alpha compares equal
      // to both others and so its place among them is not fixed.
      if (steps[i].names.size() == 1)
        EXPECT_EQ(kSpecialRow, names[0]);
      else
        EXPECT_EQ(steps[i].names, names);
    }
  }
  {
    SCOPED_TRACE("by date: an unreadable time compares equal, an empty cell; others by time");
    long alpha = -1, beta = -1, survey = -1;
    for (long row = 1; row < list->GetItemCount(); ++row) {
      const std::string name = Text(list->GetItemText(row, 0));
      const long data = static_cast<long>(list->GetItemData(row));
      (name == "alpha" ? alpha : name == "Beta" ? beta : survey) = data;
      // Only alpha, with no database, has an empty date cell.
      EXPECT_EQ(name == "alpha", Text(list->GetItemText(row, 1)).empty()) << name;
    }
    PressKey(WXK_RIGHT);  // the date column, ascending
    ASSERT_EQ(1, list->GetSortColumn());
    ASSERT_TRUE(list->IsAscending());
    EXPECT_EQ(0, list->CompareSpecial(alpha, beta));
    EXPECT_EQ(0, list->CompareSpecial(survey, alpha));
    // Survey, one day older, sorts before Beta in ascending date order.
    EXPECT_LT(list->CompareSpecial(survey, beta), 0);
    EXPECT_GT(list->CompareSpecial(beta, survey), 0);
    EXPECT_LT(list->CompareSpecial(ZulListView::kSpecialItemData, survey), 0);
    // Leaves the list in name ascending order, which the following checks expect.
    PressKey(WXK_RIGHT);  // back to the name column
  }
  {
    SCOPED_TRACE("a deletion that fails: the notice, and the project stays listed");
    SelectRow(list, "Beta");
    const fs::path dir = ProjectDir("Beta");
    // Without write permission on Beta's directory, its contents cannot be removed, so the delete
    // fails.
    fs::permissions(dir, fs::perms::owner_write, fs::perm_options::remove);
    bool bound = false;
    std::string question, notice;
    {
      // The delete is only tried when the suspension makes permissions bind; otherwise this block
      // checks nothing.
      const PermissionOverrideSuspended asAnyUser;
      bound = asAnyUser.PermissionsBind();
      if (bound) {
        // The queued answers reply F10 (Yes) to the question, then Return to the failure notice.
        AnswerModal(AnswerDialog(&question, WXK_F10, AnswerDialog(&notice, WXK_RETURN)));
        PressKey(WXK_DELETE);
      }
    }
    // Write permission is restored so that the later Yes can delete Beta.
    fs::permissions(dir, fs::perms::owner_write, fs::perm_options::add);
    if (bound) {
      EXPECT_EQ("Delete Beta failed!", notice);
      EXPECT_TRUE(fs::exists(dir));
      list->Fill();
      EXPECT_EQ((std::vector<std::string>{kSpecialRow, "alpha", "Beta", "Survey"}), Names(list));
    }
  }
  {
    SCOPED_TRACE("a refill keeps the selection only on the exact name");
    SelectRow(list, "Beta");
    ProjectArray listed;
    // Lists the projects from the store, so the match below can be made by directory.
    ListProjects(listed, false);
    for (const auto& project : listed)
      if (project->GetDirectory() == list->GetSelectedProject()->directory)
        UpdateListedProjectName(*project, "beta");
    list->Fill();
    // The refill keeps the selection only on an exact name; "Beta" no longer exists, so the
    // selection falls to row 0.
    EXPECT_EQ(0, list->GetFirstSelected());
    SelectRow(list, "beta");
    list->Fill();
    EXPECT_EQ("beta", Text(list->GetItemText(list->GetFirstSelected(), 0)));
  }
  {
    SCOPED_TRACE("No at the question deletes nothing");
    std::string question;
    // Escape answers No.
    AnswerModal(AnswerDialog(&question, WXK_ESCAPE));
    PressKey(WXK_DELETE);
    // The question quotes the current shown name "beta", with the spacing exactly as shown.
    EXPECT_EQ("Do you really want to delete the beta  project?", question);
    EXPECT_TRUE(fs::exists(ProjectDir("Beta")));
  }
  {
    SCOPED_TRACE("Yes deletes the directory; the row below takes the selection");
    std::string question;
    // F10 answers Yes.
    AnswerModal(AnswerDialog(&question, WXK_F10));
    PressKey(WXK_DELETE);
    EXPECT_FALSE(fs::exists(ProjectDir("Beta")));
    EXPECT_EQ((std::vector<std::string>{kSpecialRow, "alpha", "Survey"}), Names(list));
    // The rows were special, alpha, beta, Survey. After beta at row 2 is deleted, Survey moves up
    // to row 2 and takes the selection.
    EXPECT_EQ(2, list->GetFirstSelected());
    EXPECT_EQ("Survey", OpenFolder());
  }
}

// Two projects named "Line" and "line": opening either activates exactly the one selected.
TEST_F(ProjectsPageTest, OpenActivatesTheSelectedProject) {
  // The folder names equal the given names, since OpenFolder() is compared with them.
  AddProject("Line");
  AddProject("line");
  ProjList* list = ShowProjects();
  struct Case {
    const char* name;
    bool byMenu;
  };
  // Each case opens the other project of the pair, so every activation is a real switch.
  const Case cases[] = {{"line", false}, {"Line", true}, {"line", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + (c.byMenu ? " by the menu" : " by Return"));
    SelectRow(list, c.name);
    if (c.byMenu)
      UseOptionMenu(kProjectMenuOpen);
    else
      PressKey(WXK_RETURN);
    EXPECT_TRUE(WaitForPage(kTasksPageWindowId));
    // Activation may finish after the tasks page is shown, so events are pumped until the folder
    // matches.
    EXPECT_TRUE(PumpUntil([this, &c] { return OpenFolder() == c.name; })) << OpenFolder();
    std::ifstream active(root_.Path() / "projects" / "active_project.txt");
    std::string path;
    std::getline(active, path);
    // The first line of active_project.txt must name the same folder as the instrument's open
    // project.
    EXPECT_EQ(c.name, fs::path(path).parent_path().filename().string());
    list = ShowProjects();
    for (long row = 1; row < list->GetItemCount(); ++row) {
      wxListItem item;
      item.SetId(row);
      item.SetMask(wxLIST_MASK_IMAGE);
      ASSERT_TRUE(list->GetItem(item));
      // Only the selected project's row carries the active image.
      EXPECT_EQ(Text(list->GetItemText(row, 0)) == c.name ? 1 : 0, item.GetImage());
    }
  }
}

// Return on the create row makes a new project the active one and shows the tasks page; a
// creation that fails on a read-only root leaves the active project and the page as they were.
TEST_F(ProjectsPageTest, CreateByKeyAndAFailedCreation) {
  ProjList* list = ShowProjects();
  SaveTestScreenshot(program_->Frame(), "_page");
  SelectRow(list, kSpecialRow);
  PressKey(WXK_RETURN);
  EXPECT_TRUE(WaitForPage(kTasksPageWindowId));
  // The new project is named Project1 and becomes the active one.
  EXPECT_TRUE(PumpUntil([this] { return OpenFolder() == "Project1"; })) << OpenFolder();
  EXPECT_TRUE(fs::exists(ProjectDir("Project1") / "project.db"));
  SaveTestScreenshot(program_->Frame(), "_tasks");

  list = ShowProjects();
  EXPECT_EQ((std::vector<std::string>{kSpecialRow, "Project1", "Survey"}), Names(list));
  SelectRow(list, kSpecialRow);
  const fs::path projects = root_.Path() / "projects";
  // Without write permission on the projects folder, the directory for Project2 cannot be made.
  fs::permissions(projects, fs::perms::owner_write | fs::perms::group_write,
                  fs::perm_options::remove);
  bool bound = false;
  {
    const PermissionOverrideSuspended asAnyUser;
    bound = asAnyUser.PermissionsBind();
    if (bound) {
      // Captures stderr so the creation failure can be found in the log.
      testing::internal::CaptureStderr();
      NoModalGuard none;
      PressKey(WXK_RETURN);
      // Lets the queued events of the Return run before the checks.
      PumpEvents(50);
      EXPECT_NE(std::string::npos,
                testing::internal::GetCapturedStderr().find("Failed to create project directory"));
    }
  }
  // Permissions are restored before any skip, so the root is left as it was found.
  fs::permissions(projects, fs::perms::owner_write, fs::perm_options::add);
  if (!bound) GTEST_SKIP() << "the superuser's permission override cannot be given up here";
  EXPECT_EQ(kProjectsPageWindowId, ShownPageId());
  EXPECT_EQ("Project1", OpenFolder());
  EXPECT_FALSE(fs::exists(ProjectDir("Project2")));
  // The list still holds the special row, Project1 and Survey.
  EXPECT_EQ(3, list->GetItemCount());
}

// While measuring: open, create, delete, rename and export show text 186 and change nothing.
TEST_F(ProjectsPageTest, RefusalsWhileMeasuring) {
  AddProject("Other");
  ProjList* list = ShowProjects();
  SelectRow(list, "Other");
  AlwaysMeasuring measuring;
  // The session reports a run for every check, so each verb must be refused.
  InstallInstrumentSession(&measuring);
  struct Case {
    const char* legend;
    int command;  // a menu id, or a key
  };
  const Case refused[] = {{"open by Return", WXK_RETURN}, {"delete", WXK_DELETE},
                          {"open", kProjectMenuOpen},     {"create", kProjectMenuCreate},
                          {"rename", kProjectMenuRename}, {"export", kProjectMenuExport}};
  for (const Case& c : refused) {
    SCOPED_TRACE(c.legend);
    std::string message;
    // Keys go through PressKey with the answer queued beforehand; menu ids go through
    // UseOptionMenu with the answer as its handler.
    if (c.command == WXK_RETURN || c.command == WXK_DELETE) {
      AnswerModal(AnswerDialog(&message, WXK_RETURN));
      PressKey(c.command);
    } else {
      UseOptionMenu(c.command, AnswerDialog(&message, WXK_RETURN));
    }
    EXPECT_EQ(kMeasuringRefusal, message);
    EXPECT_EQ("Survey", OpenFolder());
    EXPECT_EQ((std::vector<std::string>{kSpecialRow, "Other", "Survey"}), Names(list));
    // Export is refused too, so nothing is copied.
    EXPECT_TRUE(fs::is_empty(root_.Path() / "export"));
  }
  // The program's own session is restored before the local one goes out of scope.
  InstallInstrumentSession(&program_->Control());
}

// A run that starts between the page's check and the session's verb (the console's or a
// restart's): the verb is refused, and the page says so with the same text as its check and
// stays, with nothing changed.
TEST_F(ProjectsPageTest, AVerbRefusedForARunStartedMeanwhileShowsTheMeasuringNotice) {
  AddProject("Other");
  ProjList* list = ShowProjects();
  SelectRow(list, "Other");
  // The run starts only at the session's verb, after the page's own check has passed.
  RunStartsAtTheVerb session;
  InstallInstrumentSession(&session);
  struct Case {
    const char* legend;
    int command;  // a menu id, or a key
  };
  const Case cases[] = {{"open by Return", WXK_RETURN},
                        {"open", kProjectMenuOpen},
                        {"create", kProjectMenuCreate},
                        {"delete, after its question", WXK_DELETE}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    EXPECT_EQ(
        kMeasuringRefusal,
        RefusedVerbNotice(session, c.command, "Do you really want to delete the Other  project?"));
    EXPECT_EQ(kProjectsPageWindowId, ShownPageId());
    // After the notice, focus returns to the list.
    EXPECT_TRUE(PumpUntil([list] { return wxWindow::FindFocus() == list; }));
    EXPECT_EQ("Survey", OpenFolder());
    EXPECT_EQ((std::vector<std::string>{kSpecialRow, "Other", "Survey"}), Names(list));
  }
  SaveTestScreenshot(program_->Frame(), "_after");
  InstallInstrumentSession(&program_->Control());
}

// The copy to USB memory: the question, the copy named after the project's directory (also
// after a rename), an existing directory or file asked about first, declining, and the
// outcome texts.
TEST_F(ProjectsPageTest, ExportToUsbMemory) {
  AddProject("Other");
  AddProject("Third");
  ProjList* list = ShowProjects();
  // The folder that exports are copied into, which the checks read.
  const fs::path exportDir = root_.Path() / "export";
  SelectRow(list, "Other");
  {
    SCOPED_TRACE("No at the first question copies nothing");
    std::string question;
    UseOptionMenu(kProjectMenuExport, AnswerDialog(&question, WXK_ESCAPE));
    EXPECT_EQ("Do you want to export the selected project to an USB memory device?", question);
    EXPECT_TRUE(fs::is_empty(exportDir));
  }
  {
    SCOPED_TRACE("Yes copies the directory; the outcome names the target");
    std::string question, outcome;
    // Nested answers handle successive dialogs: F10 to the question, then Return to the outcome.
    UseOptionMenu(kProjectMenuExport,
                  AnswerDialog(&question, WXK_F10,
                               AnswerDialog(&outcome, WXK_RETURN, nullptr, "_done"), "_question"));
    EXPECT_EQ("The project was successfully exported as:\n" + (exportDir / "Other").string() + ".",
              outcome);
    EXPECT_TRUE(fs::exists(exportDir / "Other" / "project.db"));
    EXPECT_TRUE(fs::exists(exportDir / "Other" / "project_name.txt"));
    // The list remembers the target, and a later result report reads it.
    EXPECT_EQ((exportDir / "Other").string(), Text(list->GetExportTarget()));
  }
  {
    SCOPED_TRACE("renamed: still copied under its directory name; an existing one asks first");
    // The shown name becomes Renamed, but the directory stays Other, so the copy goes to Other.
    UseOptionMenu(kProjectMenuRename, [](wxDialog& editor) { EnterNameAndOk(editor, "Renamed"); });
    SelectRow(list, "Renamed");
    // With this file removed, its return shows the copy really ran, and its content shows the new
    // name was copied.
    fs::remove(exportDir / "Other" / "project_name.txt");
    std::string question, overwrite, outcome;
    UseOptionMenu(kProjectMenuExport,
                  AnswerDialog(&question, WXK_F10,
                               AnswerDialog(&overwrite, WXK_F10, AnswerDialog(&outcome, WXK_RETURN),
                                            "_overwrite")));
    EXPECT_EQ("The destination directory " + (exportDir / "Other").string() +
                  " already exists.\nDo you want to overwrite it?",
              overwrite);
    EXPECT_EQ("The project was successfully exported as:\n" + (exportDir / "Other").string() + ".",
              outcome);
    std::ifstream name(exportDir / "Other" / "project_name.txt");
    std::string copied;
    std::getline(name, copied);
    EXPECT_EQ("Renamed", copied);
    EXPECT_FALSE(fs::exists(exportDir / "Renamed"));
  }
  {
    SCOPED_TRACE("the report of a finished copy reads the remembered target");
    std::string outcome;
    WhenModal(AnswerDialog(&outcome, WXK_RETURN));
    wxCommandEvent report(wxEVT_MENU, kProjectExportResultCommand);
    // Sends the result report directly; with the target remembered, it shows the success text
    // again.
    list->GetEventHandler()->ProcessEvent(report);
    EXPECT_EQ("The project was successfully exported as:\n" + (exportDir / "Other").string() + ".",
              outcome);
  }
  {
    SCOPED_TRACE("declining to overwrite copies nothing and forgets the target");
    fs::remove(exportDir / "Other" / "project_name.txt");
    std::string question, overwrite;
    UseOptionMenu(kProjectMenuExport,
                  AnswerDialog(&question, WXK_F10, AnswerDialog(&overwrite, WXK_ESCAPE)));
    EXPECT_FALSE(overwrite.empty());
    EXPECT_FALSE(fs::exists(exportDir / "Other" / "project_name.txt"));
    EXPECT_TRUE(list->GetExportTarget().empty());
    std::string outcome;
    WhenModal(AnswerDialog(&outcome, WXK_RETURN));
    wxCommandEvent report(wxEVT_MENU, kProjectExportResultCommand);
    list->GetEventHandler()->ProcessEvent(report);
    // With the target forgotten, the same report now gives the failure text.
    EXPECT_EQ(
        "Failed to export the project!\nPlease check that your USB memory device is properly "
        "connected?",
        outcome);
  }
  {
    SCOPED_TRACE("a file at the target: asked first; the copy then fails");
    // A regular file named Third sits where the copied directory would go.
    std::ofstream(exportDir / "Third") << "not a project";
    SelectRow(list, "Third");
    std::string question, overwrite, outcome;
    UseOptionMenu(
        kProjectMenuExport,
        AnswerDialog(&question, WXK_F10,
                     AnswerDialog(&overwrite, WXK_F10,
                                  AnswerDialog(&outcome, WXK_RETURN, nullptr, "_failed"))));
    EXPECT_EQ("The destination directory " + (exportDir / "Third").string() +
                  " already exists.\nDo you want to overwrite it?",
              overwrite);
    EXPECT_EQ(
        "Failed to export the project!\nPlease check that your USB memory device is properly "
        "connected?",
        outcome);
    // The file is left in place, still a regular file.
    EXPECT_TRUE(fs::is_regular_file(exportDir / "Third"));
  }
  {
    SCOPED_TRACE("the active project or no medium: the item is disabled and the command quiet");
    // On the active project, Export is disabled.
    SelectRow(list, "Survey");
    for (const OptionMenuItem& item : UseOptionMenu())
      if (item.id == kProjectMenuExport) EXPECT_FALSE(item.enabled);
    SelectRow(list, "Third");
    // With no mounts, Export is disabled even for a project that is not active.
    program_->Sim().DataStorage().SetUsbMounts({});
    for (const OptionMenuItem& item : UseOptionMenu())
      if (item.id == kProjectMenuExport) EXPECT_FALSE(item.enabled);
    NoModalGuard none;
    wxCommandEvent command(wxEVT_MENU, kProjectMenuExport);
    // Sends the command directly with no dialog expected, and pumps its events before the check.
    list->GetEventHandler()->ProcessEvent(command);
    PumpEvents(50);
    EXPECT_FALSE(fs::exists(exportDir / "Survey"));
  }
}

}  // namespace
