// The tasks page, the create-task dialog and the templates page on the simulated instrument:
// the list's rows, order and option menu, the refusals while measuring, deleting, renaming,
// copying and saving as a template, the export of a measured task in the four formats checked
// against the stored values and the simulated ground, and the dialog's choices and refusals.
#include "gui/pages/tasks_page.h"

#include <gtest/gtest.h>
#include <wx/eventfilter.h>
#include <wx/progdlg.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "core/locks.h"
#include "engine/instrument.h"
#include "gui/framework/choice_setting.h"
#include "gui/framework/dialogs.h"
#include "gui/framework/instrument_session.h"
#include "gui/framework/main_frame.h"
#include "gui/framework/opt_menu.h"
#include "gui/framework/page_mgr.h"
#include "gui/framework/settings_list.h"
#include "gui/gui_test_support.h"
#include "gui/page_test_support.h"
#include "gui/pages/progress_page.h"
#include "gui/pages/task_dialog.h"
#include "gui/pages/templates_page.h"
#include "gui/settings/settings_ui.h"
#include "layout/protocol_index.h"
#include "sim/sim_device_provider.h"
#include "store/project.h"
#include "store/task.h"

namespace fs = std::filesystem;

namespace {

// Converts to UTF-8 so names and messages from the toolkit compare with narrow string literals.
std::string Text(const wxString& text) { return text.utf8_string(); }

// Reads the whole file as bytes; a file that cannot be opened gives an empty string, because the
// copy from its buffer inserts nothing.
std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The files of the export directory.
std::vector<fs::path> Exported(const fs::path& directory) {
  // Empty when the directory does not exist, so "nothing exported" can still be checked after the
  // export directory was removed. The paths are sorted so results come in a fixed order.
  std::vector<fs::path> files;
  if (!fs::exists(directory)) return files;
  for (const auto& entry : fs::directory_iterator(directory)) files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  return files;
}

// Only spaces and carriage returns are stripped, so lines with CRLF endings compare equal; tabs
// stay. " 4 \r" gives "4", and blank text gives an empty string.
std::string Trim(const std::string& text) {
  const size_t first = text.find_first_not_of(" \r");
  if (first == std::string::npos) return std::string();
  return text.substr(first, text.find_last_not_of(" \r") - first + 1);
}

// The whole separator string is matched, so ",\t" splits only where a comma is followed by a tab.
// Empty fields are kept: "a,,b" split at "," gives "a", "" and "b". Text without the separator
// gives one field.
std::vector<std::string> Split(const std::string& text, const std::string& separator) {
  std::vector<std::string> fields;
  size_t start = 0;
  for (size_t at; (at = text.find(separator, start)) != std::string::npos;
       start = at + separator.size())
    fields.push_back(Trim(text.substr(start, at - start)));
  fields.push_back(Trim(text.substr(start)));
  return fields;
}

// The numbers of a table's column: the header line holds the column's name among its
// tab-separated names; the rows below it (fields separated by `separator`, a number first)
// follow until the first line that is no such row.
std::vector<double> ColumnValues(const std::string& text, const std::string& column,
                                 const std::string& separator) {
  std::vector<double> values;
  std::istringstream lines(text);
  std::string line;
  // The index stays -1 until a line naming the column is found, so every line before that is read
  // as a possible header and skipped.
  int index = -1;
  while (std::getline(lines, line)) {
    if (index < 0) {
      const std::vector<std::string> names = Split(line, "\t");
      for (size_t i = 0; i < names.size(); ++i)
        if (names[i] == column) index = static_cast<int>(i);
      continue;
    }
    const std::vector<std::string> fields = Split(line, separator);
    char* end = nullptr;
    // A row needs a field at the column's index and a first field that strtod consumes completely.
    // The first line that fails either test ends the table, for example a blank line or a text
    // section below the rows.
    if (fields.size() <= static_cast<size_t>(index) || fields[0].empty()) break;
    std::strtod(fields[0].c_str(), &end);
    if (*end != '\0') break;
    values.push_back(std::strtod(fields[static_cast<size_t>(index)].c_str(), nullptr));
  }
  return values;
}

class TasksPageTest : public ::testing::Test {
 protected:
  // Creates root_/export, which the export tests read back, and gives the simulator one USB mount;
  // without a mount the menu disables its export items, as the first test checks.
  void SetUp() override {
    fs::create_directories(root_.Path() / "export");
    program_.emplace(root_);
    program_->Sim().DataStorage().SetUsbMounts({"/media/sda1"});
  }
  // Shows the tasks page and returns its list; a test calls it again when another page, such as
  // the receiver settings, has taken the screen.
  TasksList* ShowTasks() {
    program_->ShowPage(kTasksPageWindowId);
    return program_->PageById<TasksPage>(kTasksPageWindowId)->GetList();
  }
  // Moves the selection to the row with the name by Up and Down.
  void SelectTask(TasksList* list, const std::string& name) {
    // If several rows have the name, the last one wins. Names compare case-sensitively, so "beta"
    // and "Beta" are different rows.
    long row = -1;
    for (long i = 0; i < list->GetItemCount(); ++i)
      if (Text(list->GetItemText(i, 0)) == name) row = i;
    ASSERT_GE(row, 0) << name;
    // The keys go to the window that has the keyboard. A task stored beside the page (the
    // store's progress dialog) leaves the keyboard with no window.
    if (wxWindow::FindFocus() == nullptr) list->SetFocus();
    ASSERT_TRUE(PumpUntil([list] { return wxWindow::FindFocus() == list; }));
    // Each key press moves the selection one row toward the target; the cap of 32 makes a list
    // that ignores the keys fail at the ASSERT instead of looping forever.
    for (int presses = 0; presses < 32 && list->GetFirstSelected() != row; ++presses)
      PressKey(list->GetFirstSelected() < row ? WXK_DOWN : WXK_UP);
    ASSERT_EQ(row, list->GetFirstSelected());
  }
  std::vector<std::string> Names(TasksList* list) {
    std::vector<std::string> names;
    for (long i = 0; i < list->GetItemCount(); ++i) names.push_back(Text(list->GetItemText(i, 0)));
    return names;
  }
  // A task of the open project under exactly that name (the store adds "_1" to a new name);
  // the active and loaded one when `active`, else a row beside it.
  int AddTask(const std::string& name, bool active, const std::string& spread = "short_spread.xml",
              const std::string& protocol = "short_wenner.xml") {
    StoreRows rows(*program_);
    // An active task is created through the program, which also loads it; any other task is only a
    // row added by StoreRows. Either way the UPDATE then stores the exact name, since the store
    // may have added a suffix.
    const int id = active ? program_->CreateTask(name, spread, protocol)
                          : rows.Task(name, File(spread), File(protocol));
    rows.Execute("UPDATE Tasks SET Name='" + name + "' WHERE ID=" + std::to_string(id));
    InstrumentLocker lock(__FILE__, __LINE__);
    // The loaded Task's Name is set as well, under the Instrument lock, so the task in memory
    // matches its row.
    if (active && program_->GetTask() != nullptr) program_->GetTask()->Name = name;
    return id;
  }
  std::string File(const std::string& name) { return root_.File(name); }

  InstrumentRoot root_;
  std::optional<SimProgram> program_;
};

TEST(TaskSizeText, ExtentAndCount) {
  struct Case {
    WorldPoint extent;
    int count;
    const char* text;
  };
  // The Y extent is printed only when it is not zero, and 1e-8 prints like zero. When Y is zero
  // but Z is not, Z is the second figure (10 x 5). Extents have one decimal, and a zero extent and
  // a zero count are still printed.
  const Case cases[] = {
      {WorldPoint(47, 0, 0, false), 120, "47.0m / 120 Measures"},
      {WorldPoint(40, 20, 0, false), 300, "40.0m X 20.0m / 300 Measures"},
      {WorldPoint(47, 1e-8, 0, false), 120, "47.0m / 120 Measures"},
      {WorldPoint(10, 0, 5, false), 3, "10.0m X 5.0m / 3 Measures"},
      {WorldPoint(0, 0, 0, false), 0, "0.0m / 0 Measures"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(c.text, Text(FormatTaskSize(c.extent, c.count)));
  }
}

// Rows, menu states, Delete, rename of the active task and the refill by exact name, one state
// after the other on one instrument.
TEST_F(TasksPageTest, ListMenuDeleteAndRename) {
  program_->OpenProject();
  StoreRows rows(*program_);
  TasksList* list = ShowTasks();
  {
    SCOPED_TRACE("no tasks: the special row, selected; the menu offers only Create");
    EXPECT_EQ(std::vector<std::string>{"< Create New Task >"}, Names(list));
    EXPECT_EQ(0, list->GetFirstSelected());
    const std::vector<OptionMenuItem> items = UseOptionMenu();
    ASSERT_EQ(1u, items.size());
    EXPECT_EQ(kTaskMenuCreate, items[0].id);
    EXPECT_EQ("Create New Task", items[0].label);
  }
  // Solo is added while the list is already on screen, so Fill is called by hand to show it.
  AddTask("Solo", false);
  list->Fill();
  SelectTask(list, "Solo");
  {
    SCOPED_TRACE("a single task that is not active: Delete disabled in the menu");
    const std::vector<OptionMenuItem> items = UseOptionMenu();
    const std::vector<std::pair<int, bool>> expected = {
        {kTaskMenuOpen, true},      {kTaskMenuRename, true},    {kTaskMenuSaveAsTemplate, true},
        {kTaskMenuDelete, false},   {kTaskMenuExportDat, true}, {kTaskMenuExportTxt, true},
        {kTaskMenuExportUsf, true}, {kTaskMenuExportLas, true}, {kTaskMenuNewFrom, true},
        {kTaskMenuCreate, true}};
    ASSERT_NO_FATAL_FAILURE(ExpectMenuItems(items, expected));
    // The Open and "New from" labels carry the selected task's name; indexes 0 and 8 follow the
    // order checked just above.
    EXPECT_EQ("Open Solo", items[0].label);
    EXPECT_EQ("New from Solo", items[8].label);
  }
  {
    SCOPED_TRACE("the Delete key still deletes it after the question; the special row is next");
    std::string question;
    // The answer is registered before the key that opens the question. F10 answers yes here;
    // Escape answers No in a later case.
    AnswerModal(AnswerDialog(&question, WXK_F10));
    PressKey(WXK_DELETE);
    EXPECT_EQ("Do you really want to delete the Solo task?", question);
    EXPECT_EQ(std::vector<std::string>{"< Create New Task >"}, Names(list));
    EXPECT_EQ(0, list->GetFirstSelected());
    EXPECT_EQ(0, rows.Count("SELECT COUNT(*) FROM Tasks"));
  }
  AddTask("Alpha", true);
  AddTask("beta", false);
  AddTask("Gamma", false);
  list->Fill();
  EXPECT_EQ((std::vector<std::string>{"< Create New Task >", "Alpha", "beta", "Gamma"}),
            Names(list));
  {
    SCOPED_TRACE("the active task: italic bold, active image; Open and Delete disabled");
    SelectTask(list, "Alpha");
    wxListItem item;
    item.SetId(1);
    item.SetMask(wxLIST_MASK_IMAGE);
    ASSERT_TRUE(list->GetItem(item));
    EXPECT_EQ(1, item.GetImage());
    EXPECT_EQ(wxFONTSTYLE_ITALIC, list->GetItemFont(1).GetStyle());
    EXPECT_EQ(wxFONTSTYLE_NORMAL, list->GetItemFont(2).GetStyle());
    const std::vector<OptionMenuItem> items = UseOptionMenu(0, nullptr, "_menu");
    ASSERT_EQ(10u, items.size());
    // Items 0 and 3 are Open and Delete, in the order checked for Solo.
    EXPECT_FALSE(items[0].enabled);
    EXPECT_FALSE(items[3].enabled);
    SaveTestScreenshot(program_->Frame(), "_list");
    std::string question;
    {
      // No question is expected for the active task, and the row count afterwards shows nothing
      // was deleted.
      NoModalGuard none;
      PressKey(WXK_DELETE);
    }
    EXPECT_EQ(3, rows.Count("SELECT COUNT(*) FROM Tasks")) << "an active task is never deleted";
  }
  {
    SCOPED_TRACE("the special row stays first in every order (Left reverses)");
    // Left reverses the name order. The second press restores ascending order, which the cases
    // below rely on.
    PressKey(WXK_LEFT);
    EXPECT_EQ((std::vector<std::string>{"< Create New Task >", "Gamma", "beta", "Alpha"}),
              Names(list));
    PressKey(WXK_LEFT);
  }
  {
    SCOPED_TRACE("deleting the last row focuses the new last row");
    SelectTask(list, "Gamma");
    std::string question;
    AnswerModal(AnswerDialog(&question, WXK_F10));
    PressKey(WXK_DELETE);
    EXPECT_EQ((std::vector<std::string>{"< Create New Task >", "Alpha", "beta"}), Names(list));
    // Gamma was row 3, so the new last row is 2 (beta).
    EXPECT_EQ(2, list->GetFirstSelected());
  }
  {
    SCOPED_TRACE("No at the question deletes nothing");
    std::string question;
    AnswerModal(AnswerDialog(&question, WXK_ESCAPE));
    PressKey(WXK_DELETE);
    EXPECT_EQ(2, rows.Count("SELECT COUNT(*) FROM Tasks"));
  }
  {
    SCOPED_TRACE("the list refilled while the question is open: the asked task is deleted");
    AddTask("Delta", false);
    list->Fill();
    SelectTask(list, "Delta");
    std::string question;
    const auto answer = AnswerDialog(&question, WXK_F10);
    // The answer adds Echo and refills the list before it answers, so the rows shift while the
    // question is open. The deletion must still remove Delta, the task the question named, and
    // leave Echo.
    AnswerModal([&](wxDialog& dialog) {
      // As a task announced on the console meanwhile refills it.
      AddTask("Echo", false);
      list->Fill();
      answer(dialog);
    });
    PressKey(WXK_DELETE);
    EXPECT_EQ("Do you really want to delete the Delta task?", question);
    EXPECT_EQ(0, rows.Count("SELECT COUNT(*) FROM Tasks WHERE Name='Delta'"));
    EXPECT_EQ(1, rows.Count("SELECT COUNT(*) FROM Tasks WHERE Name='Echo'"));
    EXPECT_EQ((std::vector<std::string>{"< Create New Task >", "Alpha", "beta", "Echo"}),
              Names(list));
  }
  {
    SCOPED_TRACE("renaming the active task: headers and row follow, the row stays selected");
    SelectTask(list, "Alpha");
    // The list is refilled inside the editor before OK, so the rename cannot depend on the
    // selection at that moment. Afterwards the renamed row is selected, and the row, the category
    // header and the loaded Task all read Zulu.
    UseOptionMenu(kTaskMenuRename, [list](wxDialog& editor) {
      SaveTestScreenshot(&editor, "_rename");
      list->Fill();  // a refill meanwhile leaves the renamed task to the answer
      EnterNameAndOk(editor, "Zulu");
    });
    EXPECT_EQ("Zulu", Text(list->GetItemText(list->GetFirstSelected(), 0)));
    EXPECT_EQ(1, rows.Count("SELECT COUNT(*) FROM Tasks WHERE Name='Zulu' AND Active=1"));
    auto* category = dynamic_cast<CategoryWithTabs*>(
        program_->PageById<TasksPage>(kTasksPageWindowId)->GetParent());
    ASSERT_NE(nullptr, category);
    EXPECT_EQ("Zulu", Text(category->GetTaskName()));
    InstrumentLocker lock(__FILE__, __LINE__);
    EXPECT_EQ("Zulu", Text(program_->GetTask()->Name));
  }
  {
    SCOPED_TRACE("a refill selects by the exact name only");
    SelectTask(list, "beta");
    // Once the stored name becomes "Beta", a refill no longer finds "beta" and selects row 0, the
    // create row. After Beta is selected, a refill keeps it.
    rows.Execute("UPDATE Tasks SET Name='Beta' WHERE Name='beta'");
    list->Fill();
    EXPECT_EQ(0, list->GetFirstSelected());
    SelectTask(list, "Beta");
    list->Fill();
    EXPECT_EQ("Beta", Text(list->GetItemText(list->GetFirstSelected(), 0)));
  }
  {
    SCOPED_TRACE("without USB media the export items are disabled");
    // With no mounts the four export items are disabled. Sending the DAT command directly, past
    // the disabled item, must still open no dialog and write no file.
    program_->Sim().DataStorage().SetUsbMounts({});
    const std::vector<OptionMenuItem> items = UseOptionMenu();
    for (const OptionMenuItem& item : items) {
      SCOPED_TRACE(item.label);
      if (item.id >= kTaskMenuExportDat && item.id <= kTaskMenuExportLas)
        EXPECT_FALSE(item.enabled);
    }
    NoModalGuard none;
    wxCommandEvent command(wxEVT_MENU, kTaskMenuExportDat);
    list->GetEventHandler()->ProcessEvent(command);
    PumpEvents(50);
    EXPECT_TRUE(Exported(root_.Path() / "export").empty());
  }
}

// While measuring: open, delete, "New from", create and export show text 186 and do nothing;
// rename and save as template go through.
TEST_F(TasksPageTest, RefusalsWhileMeasuring) {
  program_->OpenProject();
  StoreRows rows(*program_);
  AddTask("Active", true);
  AddTask("Other", false);
  TasksList* list = ShowTasks();
  SelectTask(list, "Other");
  // AlwaysMeasuring reports a running measurement to every check. It is installed over the
  // program's own session, which is installed again at the end of the test.
  AlwaysMeasuring measuring;
  InstallInstrumentSession(&measuring);
  struct Case {
    const char* legend;
    int command;  // a menu id, or WXK_DELETE
  };
  const Case refused[] = {{"open", kTaskMenuOpen},
                          {"delete", WXK_DELETE},
                          {"New from", kTaskMenuNewFrom},
                          {"create", kTaskMenuCreate},
                          {"export DAT", kTaskMenuExportDat},
                          {"export LAS", kTaskMenuExportLas}};
  for (const Case& c : refused) {
    SCOPED_TRACE(c.legend);
    std::string message;
    // Delete is a key and not a menu item, so its notice is answered by AnswerModal before the key
    // is pressed; the menu commands pass their answer to UseOptionMenu.
    if (c.command == WXK_DELETE) {
      AnswerModal(AnswerDialog(&message, WXK_RETURN));
      PressKey(WXK_DELETE);
    } else {
      UseOptionMenu(c.command, AnswerDialog(&message, WXK_RETURN));
    }
    EXPECT_EQ(kMeasuringRefusal, message);
    // After each refusal both tasks remain, Active is still the active task, and no file has been
    // exported.
    EXPECT_EQ(2, rows.Count("SELECT COUNT(*) FROM Tasks"));
    EXPECT_EQ(1, rows.Count("SELECT COUNT(*) FROM Tasks WHERE Name='Active' AND Active=1"));
    EXPECT_TRUE(Exported(root_.Path() / "export").empty());
  }
  {
    SCOPED_TRACE("rename goes through");
    UseOptionMenu(kTaskMenuRename, [](wxDialog& editor) { EnterNameAndOk(editor, "Renamed"); });
    EXPECT_EQ(1, rows.Count("SELECT COUNT(*) FROM Tasks WHERE Name='Renamed'"));
  }
  {
    SCOPED_TRACE("save as template goes through");
    // The template takes the task's current name, so it is "Renamed", the name given just before.
    UseOptionMenu(kTaskMenuSaveAsTemplate);
    PumpEvents(50);
    Project* templates = GetTemplatesProject(false);
    ASSERT_NE(nullptr, templates);
    TaskArray copies;
    templates->GetTasks(copies, false);
    ASSERT_EQ(1u, copies.size());
    EXPECT_EQ("Renamed", Text(copies[0]->Name));
  }
  InstallInstrumentSession(&program_->Control());
}

// A task measured on the simulated ground, exported in the four formats through the menu; the
// files hold the stored values and an apparent resistivity of the ground's 100 ohm m.
TEST_F(TasksPageTest, ExportOfAMeasuredTask) {
  program_->OpenProject();
  StoreRows rows(*program_);
  // The task name contains '/' and ':', so the export's file name shows them replaced by '_'
  // (a_b_c in the pattern below).
  AddTask("a/b:c", true);
  AddTask("Empty", false);
  program_->ShowPage(kProgressPageId);
  // F10 on the progress page starts the run after a warning, which is also answered with F10. The
  // test waits first for the session to report measuring, then for the run to end.
  AnswerModal([](wxDialog& warning) { SendKeyToDialog(warning, WXK_F10); });
  PressKey(WXK_F10);
  ASSERT_TRUE(PumpUntil([] { return GetSession().IsMeasuring(); }, 20000));
  ASSERT_TRUE(program_->WaitMeasuringEnded(120000));
  const std::vector<std::vector<std::string>> resistances = rows.Rows(
      "SELECT DataValue FROM DPV WHERE DatatypeID=5 AND Channel BETWEEN 1 AND 12 ORDER BY ID");
  ASSERT_FALSE(resistances.empty());
  const std::vector<std::vector<std::string>> stored =
      rows.Rows("SELECT DataValue FROM DPV WHERE DatatypeID=2 ORDER BY ID");
  ASSERT_FALSE(stored.empty());
  // The stored apparent resistivities must already lie within 10 of the simulated ground's 100 ohm
  // m before any export is tried.
  for (const auto& row : stored) EXPECT_NEAR(100.0, std::stod(row[0]), 10.0) << "rho_a";

  TasksList* list = ShowTasks();
  SelectTask(list, "a/b:c");
  const fs::path exportDir = root_.Path() / "export";
  {
    SCOPED_TRACE("No at the question writes nothing");
    std::string question;
    // Escape at the question writes no file.
    UseOptionMenu(kTaskMenuExportDat, AnswerDialog(&question, WXK_ESCAPE));
    EXPECT_EQ(
        "Do you want to export the selected task to an USB memory device?\n(A Res2DInv "
        "compatible file will be created on the device)",
        question);
    EXPECT_TRUE(Exported(exportDir).empty());
  }
  struct Case {
    int command;
    const char* extension;
    const char* outcome;  // empty: written
  };
  const Case cases[] = {
      {kTaskMenuExportDat, ".dat", ""},
      {kTaskMenuExportTxt, ".txt", ""},
      {kTaskMenuExportUsf, ".usf", ""},
      {kTaskMenuExportLas, ".las", "Failed to export the task!\nWrong type of data."},
  };
  // An export file is named after the task (a_b_c), then -YYYY-MM-DD-HHMMSS, then the extension.
  // The group captures the extension, which is compared without its dot.
  const std::regex name("a_b_c-\\d{4}-\\d{2}-\\d{2}-\\d{6}\\.([a-z]{3})");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.extension);
    // Each case starts from an empty directory, so exactly one new file is expected.
    for (const fs::path& file : Exported(exportDir)) fs::remove(file);
    std::string question;
    std::string outcome;
    const std::string shot = c.command == kTaskMenuExportDat ? "_export" : "";
    // The question is answered with F10 and the outcome message with Return. Only the DAT case
    // saves screenshots of both, suffixed _export_question and _export_outcome.
    UseOptionMenu(c.command, AnswerDialog(&question, WXK_F10,
                                          AnswerDialog(&outcome, WXK_RETURN, nullptr,
                                                       shot.empty() ? "" : shot + "_outcome"),
                                          shot.empty() ? "" : shot + "_question"));
    const std::vector<fs::path> files = Exported(exportDir);
    if (std::string(c.outcome).empty()) {
      ASSERT_EQ(1u, files.size());
      std::smatch match;
      const std::string fileName = files[0].filename().string();
      ASSERT_TRUE(std::regex_match(fileName, match, name)) << fileName;
      EXPECT_EQ(std::string(c.extension).substr(1), match[1].str());
      EXPECT_EQ("The task was successfully exported to\n" + (exportDir / fileName).string() + ".",
                outcome);
      const std::string text = ReadFile(files[0]);
      if (c.command == kTaskMenuExportDat) {
        // One data line per stored resistance of a receiver channel: four electrodes (x, y),
        // then the resistance.
        std::vector<std::string> expected;
        // A DAT data line starts with "4" and has at least ten space-separated fields; the tenth
        // is the value. Both sides are formatted with %.6g and sorted, so the order of lines does
        // not matter: a stored 123.4567891 must appear as 123.457.
        for (const auto& row : resistances)
          expected.push_back(wxString::Format("%.6g", std::stod(row[0])).ToStdString());
        std::vector<std::string> written;
        std::istringstream lines(text);
        for (std::string line; std::getline(lines, line);) {
          const std::vector<std::string> fields = Split(Trim(line), " ");
          if (fields.size() >= 10 && fields[0] == "4") written.push_back(fields[9]);
        }
        std::sort(expected.begin(), expected.end());
        std::sort(written.begin(), written.end());
        EXPECT_EQ(expected, written);
      }
      std::vector<double> rhoA;
      // The TXT rows are tab-separated. The USF rows separate fields by ",\t", while both headers
      // use tabs. Each file must hold one value for every stored rho_a, and each value must be
      // near 100.
      if (c.command == kTaskMenuExportTxt) rhoA = ColumnValues(text, "App.R(Ohmm)", "\t");
      if (c.command == kTaskMenuExportUsf) rhoA = ColumnValues(text, "RESISTIVITY", ",\t");
      if (c.command != kTaskMenuExportDat) {
        EXPECT_EQ(stored.size(), rhoA.size());
        for (double value : rhoA) EXPECT_NEAR(100.0, value, 10.0) << "rho_a of the ground";
      }
      EXPECT_FALSE(text.empty());
    } else {
      EXPECT_EQ(c.outcome, outcome);
      EXPECT_TRUE(files.empty());
    }
  }
  {
    SCOPED_TRACE("an earlier export of the same task and second is not replaced");
    for (const fs::path& file : Exported(exportDir)) fs::remove(file);
    // An earlier export for every second the command may run in, as a first export made in
    // the same second leaves it.
    constexpr int kSeconds = 120;
    const wxDateTime now = wxDateTime::Now();
    // Names are stamped to the second. One earlier file for every second from now through 119 s
    // later ensures the export's own second is taken however long it runs within that span. The
    // export must then add "-2" and leave all 120 files alone, giving 121.
    for (int second = 0; second < kSeconds; ++second) {
      const wxString stamp = (now + wxTimeSpan::Seconds(second)).Format("-%Y-%m-%d-%H%M%S");
      std::ofstream(exportDir / ("a_b_c" + Text(stamp) + ".txt")) << "earlier";
    }
    std::string question;
    std::string outcome;
    UseOptionMenu(kTaskMenuExportTxt,
                  AnswerDialog(&question, WXK_F10, AnswerDialog(&outcome, WXK_RETURN)));
    const std::vector<fs::path> files = Exported(exportDir);
    ASSERT_EQ(static_cast<size_t>(kSeconds) + 1, files.size());
    const std::regex second("a_b_c-\\d{4}-\\d{2}-\\d{2}-\\d{6}-2\\.txt");
    int earlier = 0;
    for (const fs::path& file : files) {
      const std::string fileName = file.filename().string();
      if (ReadFile(file) == "earlier") {
        ++earlier;
      } else {
        EXPECT_TRUE(std::regex_match(fileName, second)) << fileName;
        EXPECT_EQ("The task was successfully exported to\n" + file.string() + ".", outcome);
      }
    }
    EXPECT_EQ(kSeconds, earlier);
  }
  {
    SCOPED_TRACE("result 3: the export directory is gone");
    // With the export directory removed, the export fails with the USB notice and does not create
    // the directory again.
    fs::remove_all(exportDir);
    std::string question;
    std::string outcome;
    UseOptionMenu(kTaskMenuExportDat,
                  AnswerDialog(&question, WXK_F10, AnswerDialog(&outcome, WXK_RETURN)));
    EXPECT_EQ(
        "Failed to export the task!\nPlease check that your USB memory device is properly "
        "connected?",
        outcome);
    EXPECT_FALSE(fs::exists(exportDir));
  }
  {
    SCOPED_TRACE("result 2: a task without data, the list refilled while the question is open");
    SelectTask(list, "Empty");
    std::string question;
    std::string outcome;
    const auto answer = AnswerDialog(&question, WXK_F10, AnswerDialog(&outcome, WXK_RETURN));
    // Empty has no data points. The refill while the question is open must leave the export
    // working on Empty, so the outcome is the no-data notice.
    UseOptionMenu(kTaskMenuExportTxt, [&](wxDialog& dialog) {
      list->Fill();
      answer(dialog);
    });
    EXPECT_EQ("Failed to export the task!\nNo datapoints found.", outcome);
  }
}

// Protocol files beside the root's own: a second spread with a Wenner protocol and a borehole
// protocol (array code 1001).
void WriteWideFiles(const InstrumentRoot& root) {
  // Each replace covers exactly the text searched for: 10 characters for "Short line", 12 for
  // "Short Wenner", 16 for "short_spread.xml", 12 for "<Name>Wenner" and 13 for "<Arraycode>1<".
  // If a text is missing, find returns npos and replace throws std::out_of_range.
  std::string spread = ReadFile(root.File("short_spread.xml"));
  spread.replace(spread.find("Short line"), 10, "Wide line");
  std::ofstream(root.File("wide_spread.xml")) << spread;
  const std::string wenner = ReadFile(root.File("short_wenner.xml"));
  std::string mine = wenner;
  mine.replace(mine.find("Short Wenner"), 12, "Wenner");
  mine.replace(mine.find("short_spread.xml"), 16, "wide_spread.xml");
  std::ofstream(root.File("wide_wenner.xml")) << mine;
  // The borehole protocol starts from the wide Wenner text, so it too names wide_spread.xml; that
  // spread then has two protocols, as the dialog test expects.
  std::string borehole = mine;
  borehole.replace(borehole.find("<Name>Wenner"), 12, "<Name>Borehole");
  borehole.replace(borehole.find("<Arraycode>1<"), 13, "<Arraycode>1001<");
  std::ofstream(root.File("wide_borehole.xml")) << borehole;
  // Later than the index's last reading, which may have been within this second.
  const auto later = fs::file_time_type::clock::now() + std::chrono::seconds(5);
  for (const char* name : {"wide_spread.xml", "wide_wenner.xml", "wide_borehole.xml"})
    fs::last_write_time(root.File(name), later);
}

// Records the message of every progress dialog that is shown.
class ProgressWatch : public wxEventFilter {
 public:
  ProgressWatch() { wxEvtHandler::AddFilter(this); }
  ~ProgressWatch() override { wxEvtHandler::RemoveFilter(this); }
  // Events continue as usual (Event_Skip). A message is recorded the first time a progress dialog
  // sends an event, and later events from the same dialog add nothing.
  int FilterEvent(wxEvent& event) override {
    auto* dialog = dynamic_cast<wxGenericProgressDialog*>(event.GetEventObject());
    if (dialog != nullptr && dialog != last_) {
      last_ = dialog;
      messages.push_back(Text(dialog->GetMessage()));
    }
    return Event_Skip;
  }
  std::vector<std::string> messages;

 private:
  wxGenericProgressDialog* last_ = nullptr;
};

struct DialogView {
  std::vector<std::string> spreads;
  std::vector<std::string> protocols;
  int spread = -1;
  int protocol = -1;
  std::string spreadShown;
  std::string protocolShown;
  std::string spacing[3];
};

// If either choice row is missing, the view stays empty with selections -1, so the asserts that
// follow fail instead of crashing. The spacing fields are looked up as kTaskDialogSpacingXRow plus
// 0, 1 and 2, so the Y and Z ids must follow X.
DialogView ViewOf(wxDialog& dialog) {
  DialogView view;
  auto* spread = dynamic_cast<ChoiceSetting*>(dialog.FindWindow(kTaskDialogSpreadRow));
  auto* protocol = dynamic_cast<ChoiceSetting*>(dialog.FindWindow(kTaskDialogProtocolRow));
  if (spread == nullptr || protocol == nullptr) return view;
  for (unsigned int i = 0; i < spread->GetCount(); ++i)
    view.spreads.push_back(Text(spread->GetString(i)));
  for (unsigned int i = 0; i < protocol->GetCount(); ++i)
    view.protocols.push_back(Text(protocol->GetString(i)));
  view.spread = spread->GetSelection();
  view.protocol = protocol->GetSelection();
  view.spreadShown = Text(spread->GetShownText());
  view.protocolShown = Text(protocol->GetShownText());
  for (int row = 0; row < 3; ++row) {
    auto* field = dynamic_cast<NumericSetting*>(dialog.FindWindow(kTaskDialogSpacingXRow + row));
    if (field != nullptr) view.spacing[row] = Text(field->GetTextCtrl()->GetValue());
  }
  return view;
}

void SetSpacing(wxDialog& dialog, int row, const char* text) {
  // ChangeValue sets the text without sending a text event; the dialog reads it when F10 is
  // pressed. The row must name a NumericSetting of the dialog.
  dynamic_cast<NumericSetting*>(dialog.FindWindow(row))->GetTextCtrl()->ChangeValue(text);
}

TEST_F(TasksPageTest, CreateTaskDialog) {
  program_->OpenProject();
  StoreRows rows(*program_);
  TasksList* list = ShowTasks();
  // The spreads of the instrument root's protocol directory before the wide one is added.
  size_t spreadsBefore = 0;
  {
    SCOPED_TRACE("no defaults: the first spread and its first protocol; Escape makes nothing");
    DialogView view;
    // Return on the selected create row opens the dialog; the callback records it and presses
    // Escape, so no task is made. The protocol list may be empty, and then the shown protocol text
    // is empty.
    AnswerModal([&view](wxDialog& dialog) {
      view = ViewOf(dialog);
      SaveTestScreenshot(&dialog, "_create_task_no_defaults");
      SendKeyToDialog(dialog, WXK_ESCAPE);
    });
    PressKey(WXK_RETURN);
    spreadsBefore = view.spreads.size();
    ASSERT_GE(spreadsBefore, 2u);
    EXPECT_EQ(0, view.spread);
    EXPECT_EQ(0, view.protocol) << "a choice row starts at its first item, even when empty";
    // The spread and protocol OK would use are the ones shown.
    EXPECT_EQ(view.spreads[0], view.spreadShown);
    EXPECT_EQ(view.protocols.empty() ? "" : view.protocols[0], view.protocolShown);
    EXPECT_EQ("1", view.spacing[0]);
    EXPECT_EQ(0, rows.Count("SELECT COUNT(*) FROM Tasks"));
  }
  WriteWideFiles(root_);
  // With Wenner_1 already in the project, the task made from the Wenner protocol below is stored
  // as Wenner_2.
  AddTask("Wenner_1", false, "wide_spread.xml", "wide_wenner.xml");
  // Stored after the task, whose creation stores its own settings as the defaults.
  {
    Task defaults(nullptr, -1);
    defaults.SpreadFile = File("wide_spread.xml");
    defaults.ProtocolFile = File("wide_wenner.xml");
    // A Z spacing of 2.5e-7 checks how the field formats it ("2.5e-07"). The base reference 10, 20
    // is part of the defaults, yet the new task gets 0, 0.
    defaults.SetSpacing(WorldPoint(1, 0.5, 2.5e-7, false));
    defaults.BaseReference = WorldPoint(10, 20, 0, false);
    defaults.SaveDefaultSettings();
  }
  list->Fill();
  SelectTask(list, "< Create New Task >");
  {
    SCOPED_TRACE("new files are read first; the defaults are shown; spacings <= 0 refused");
    // The watch must see the new wide files being read before the dialog opens.
    ProgressWatch watch;
    DialogView view;
    struct Refusal {
      int row;
      const char* text;
    };
    std::vector<std::pair<bool, int>> refusals;
    std::vector<std::string> reasons;
    AnswerModal([&](wxDialog& dialog) {
      view = ViewOf(dialog);
      SaveTestScreenshot(&dialog, "_create_task");
      EXPECT_EQ("Minimum Electrode Spacing Y [m]:",
                Text(dialog.FindWindow(kTaskDialogSpacingYRow)->FindWindow(0)->GetLabel()));
      auto* rowsList = dynamic_cast<SettingsList*>(dialog.FindWindow(kTaskDialogListId));
      // Each bad spacing (0, -1, empty) is entered and F10 pressed. The dialog must stay modal,
      // move the list's selection to that row (index 2, 3, 4) and show the reason. The value is
      // then set to 2 before the next case, so X keeps 2.
      const Refusal cases[] = {{kTaskDialogSpacingXRow, "0"},
                               {kTaskDialogSpacingYRow, "-1"},
                               {kTaskDialogSpacingZRow, ""}};
      for (const Refusal& c : cases) {
        SetSpacing(dialog, c.row, c.text);
        SendKeyToDialog(dialog, WXK_F10);
        refusals.emplace_back(dialog.IsModal(), rowsList->GetSelectedIndex());
        reasons.push_back(Text(dialog.FindWindow(kTaskDialogRefusalId)->GetLabel()));
        if (c.row == kTaskDialogSpacingXRow) SaveTestScreenshot(&dialog, "_spacing_refused");
        SetSpacing(dialog, c.row, "2");
      }
      // The final values are X 2 (from the loop), Y 0.5 and Z 1; F10 then creates the task checked
      // below.
      SetSpacing(dialog, kTaskDialogSpacingYRow, "0.5");
      SetSpacing(dialog, kTaskDialogSpacingZRow, "1");
      SendKeyToDialog(dialog, WXK_F10);
    });
    PressKey(WXK_RETURN);
    ASSERT_FALSE(watch.messages.empty());
    EXPECT_EQ("Reading protocol and spread files", watch.messages.front());
    ASSERT_EQ(spreadsBefore + 1, view.spreads.size());
    ASSERT_GE(view.spread, 0);
    EXPECT_EQ("Wide line", view.spreads[static_cast<size_t>(view.spread)]);
    ASSERT_EQ(2u, view.protocols.size());
    ASSERT_GE(view.protocol, 0);
    EXPECT_EQ("Wenner", view.protocols[static_cast<size_t>(view.protocol)]);
    EXPECT_EQ("1", view.spacing[0]);
    EXPECT_EQ("0.5", view.spacing[1]);
    EXPECT_EQ("2.5e-07", view.spacing[2]);
    const std::vector<std::pair<bool, int>> expected = {{true, 2}, {true, 3}, {true, 4}};
    EXPECT_EQ(expected, refusals);
    // Each refusal says why, in the dialog.
    EXPECT_EQ((std::vector<std::string>{"Minimum Electrode Spacing X [m] must be greater than 0.",
                                        "Minimum Electrode Spacing Y [m] must be greater than 0.",
                                        "Minimum Electrode Spacing Z [m] must be greater than 0."}),
              reasons);
    EXPECT_EQ(1, rows.Count("SELECT COUNT(*) FROM Tasks WHERE Name='Wenner_2' AND Active=1 AND "
                            "SpacingX=2 AND SpacingY=0.5 AND ArrayCode=1"));
    EXPECT_EQ(1, rows.Count("SELECT COUNT(*) FROM Tasks WHERE Active=1"));
    EXPECT_TRUE(PumpUntil([this] {
      auto* page = program_->PageById<ZulPage>(kReceiverSettingsPageId);
      return page != nullptr && page->IsShownOnScreen();
    }));
    InstrumentLocker lock(__FILE__, __LINE__);
    Task* task = program_->GetTask();
    ASSERT_NE(nullptr, task);
    EXPECT_EQ("Wenner_2", Text(task->Name));
    // The stored defaults had a base reference of 10, 20, but the new task starts at 0, 0.
    EXPECT_EQ(0, task->BaseReference.x);
    EXPECT_EQ(0, task->BaseReference.y);
    EXPECT_EQ(File("wide_wenner.xml"), Text(task->ProtocolFile));
  }
  // Creating the task left the receiver settings page on screen, so the tasks page is shown again.
  list = ShowTasks();
  SelectTask(list, "< Create New Task >");
  {
    SCOPED_TRACE("a spread change refills and selects the first protocol; no protocol: Task 1");
    std::vector<DialogView> views;
    AnswerModal([&](wxDialog& dialog) {
      auto* spread = dynamic_cast<ChoiceSetting*>(dialog.FindWindow(kTaskDialogSpreadRow));
      auto* protocol = dynamic_cast<ChoiceSetting*>(dialog.FindWindow(kTaskDialogProtocolRow));
      // Protocol 1 is chosen first. Then each spread is selected in turn until "Rolled line",
      // which has no protocols. After every change that offers protocols, the first one must be
      // selected. F10 with no protocol stores "Task 1" with ArrayCode -1 and an empty protocol
      // file.
      protocol->Select(1);
      views.push_back(ViewOf(dialog));
      for (unsigned int i = 0; i < spread->GetCount(); ++i) {
        spread->Select(static_cast<int>(i));
        views.push_back(ViewOf(dialog));
        if (Text(spread->GetString(i)) == "Rolled line") break;
      }
      SendKeyToDialog(dialog, WXK_F10);
    });
    PressKey(WXK_RETURN);
    ASSERT_GE(views.size(), 2u);
    EXPECT_EQ(1, views[0].protocol);
    for (size_t i = 1; i < views.size(); ++i) {
      SCOPED_TRACE(views[i].spreads[static_cast<size_t>(views[i].spread)]);
      if (!views[i].protocols.empty()) EXPECT_EQ(0, views[i].protocol);
    }
    EXPECT_TRUE(views.back().protocols.empty());
    EXPECT_EQ(1, rows.Count("SELECT COUNT(*) FROM Tasks WHERE Name='Task 1' AND Active=1 AND "
                            "ArrayCode=-1"));
    InstrumentLocker lock(__FILE__, __LINE__);
    EXPECT_EQ("", Text(program_->GetTask()->ProtocolFile));
  }
}

// Templates: none before a project is open; saved from the tasks page, made a task twice,
// renamed and deleted.
TEST_F(TasksPageTest, TemplatesPage) {
  program_->ShowPage(kTemplatesPageWindowId);
  TemplatesList* templates = program_->PageById<TemplatesPage>(kTemplatesPageWindowId)->GetList();
  {
    SCOPED_TRACE("no project yet: an empty list and no menu");
    EXPECT_EQ(0, templates->GetItemCount());
    NoModalGuard none;
    // With no project open, F11 opens no menu.
    PressKey(WXK_F11);
  }
  program_->OpenProject();
  StoreRows rows(*program_);
  AddTask("Wenner", true);
  TasksList* list = ShowTasks();
  SelectTask(list, "Wenner");
  UseOptionMenu(kTaskMenuSaveAsTemplate);
  // The template is saved as Wenner, and only then is the task renamed Line, so the template keeps
  // the old name.
  UseOptionMenu(kTaskMenuRename, [](wxDialog& editor) { EnterNameAndOk(editor, "Line"); });
  program_->ShowPage(kTemplatesPageWindowId);
  ASSERT_EQ(1, templates->GetItemCount());
  EXPECT_EQ("Wenner", Text(templates->GetItemText(0)));
  SaveTestScreenshot(program_->Frame(), "_templates");
  // Creating from the template twice makes an active task named after it, then one with "_1".
  // Creation shows the receiver settings page, so the templates page is shown again after each.
  for (const char* expected : {"Wenner", "Wenner_1"}) {
    SCOPED_TRACE(expected);
    std::vector<OptionMenuItem> items;
    AnswerModal([&items](wxDialog& menu) {
      items = OptionMenuItems(menu);
      SendKeyDown(menu.FindWindow(kTaskMenuCreate), WXK_RETURN);
    });
    PressKey(WXK_F11);
    ASSERT_EQ(3u, items.size());
    EXPECT_EQ("New from Wenner", items[0].label);
    EXPECT_EQ("Rename", items[1].label);
    EXPECT_EQ("Delete template", items[2].label);
    EXPECT_EQ(1, rows.Count(std::string("SELECT COUNT(*) FROM Tasks WHERE Active=1 AND Name='") +
                            expected + "'"));
    EXPECT_TRUE(PumpUntil([this] {
      auto* page = program_->PageById<ZulPage>(kReceiverSettingsPageId);
      return page != nullptr && page->IsShownOnScreen();
    }));
    program_->ShowPage(kTemplatesPageWindowId);
  }
  Project* project = GetTemplatesProject(false);
  ASSERT_NE(nullptr, project);
  {
    TaskArray tasks;
    // This works directly on the templates project: the template is renamed B, then copied as A
    // and as C. The project order becomes B, A, C, while the list shows A, B, C.
    project->GetTasks(tasks, false);
    tasks[0]->Name = "B";
    tasks[0]->Rename(*project);
    for (const char* name : {"A", "C"}) {
      tasks[0]->Name = name;
      CopyTaskToProject(*tasks[0], project, project);
    }
  }
  templates->Fill();
  const auto names = [templates] {
    std::vector<std::string> texts;
    for (long i = 0; i < templates->GetItemCount(); ++i)
      texts.push_back(Text(templates->GetItemText(i)));
    return texts;
  };
  ASSERT_EQ((std::vector<std::string>{"A", "B", "C"}), names());
  while (templates->GetFirstSelected() > 0) PressKey(WXK_UP);
  {
    SCOPED_TRACE("after a rename the selection rests on the row at the same position");
    // Project order B, A, C; the list's row 0 (A) is renamed Z: row 0 of the project's order
    // (B) is selected after the refill, not Z.
    AnswerModal([](wxDialog& menu) {
      SendKeyDown(menu.FindWindow(kTaskMenuRename), WXK_RETURN);
      AnswerModal([](wxDialog& editor) { EnterNameAndOk(editor, "Z"); });
    });
    PressKey(WXK_F11);
    EXPECT_EQ((std::vector<std::string>{"B", "C", "Z"}), names());
    EXPECT_EQ("B", Text(templates->GetItemText(templates->GetFirstSelected())));
  }
  // Deleting a template is allowed while measuring.
  AlwaysMeasuring measuring;
  InstallInstrumentSession(&measuring);
  {
    SCOPED_TRACE("deleting the last of three, while measuring, focuses the new last row");
    PressKey(WXK_DOWN);
    PressKey(WXK_DOWN);
    ASSERT_EQ("Z", Text(templates->GetItemText(templates->GetFirstSelected())));
    std::string question;
    AnswerModal(AnswerDialog(&question, WXK_F10));
    PressKey(WXK_DELETE);
    EXPECT_EQ("Do you really want do delete the Z template?", question);
    EXPECT_EQ((std::vector<std::string>{"B", "C"}), names());
    EXPECT_EQ(1, templates->GetFirstSelected());
  }
  InstallInstrumentSession(&program_->Control());
  // Two more deletions empty the list; the trace names the template left after each one.
  for (const char* left : {"B", ""}) {
    SCOPED_TRACE(left);
    std::string question;
    AnswerModal(AnswerDialog(&question, WXK_F10));
    PressKey(WXK_DELETE);
  }
  EXPECT_EQ(0, templates->GetItemCount());
  NoModalGuard none;
  PressKey(WXK_F11);
}

// The operator's way to a new task: Return on the create row, Right on the spread row, F10;
// the receiver settings page shows and the database holds the new active task. While the
// dialog is open the Instrument lock is free and the instrument is the operator's.
TEST_F(TasksPageTest, CreateTaskByKeys) {
  program_->OpenProject();
  WriteWideFiles(root_);
  TasksList* list = ShowTasks();
  SaveTestScreenshot(program_->Frame(), "_empty");
  std::string spreadBefore;
  std::string spreadAfter;
  std::optional<InstrumentLockProbe> probe;
  // Inside the dialog, Right on the spread row must change the shown spread. The probe, started
  // while the dialog is open, must get the Instrument lock. The probe is reset only after the
  // dialog has closed.
  AnswerModal([&](wxDialog& dialog) {
    auto* spread = dynamic_cast<ChoiceSetting*>(dialog.FindWindow(kTaskDialogSpreadRow));
    spreadBefore = Text(spread->GetShownText());
    SendKeyDown(spread, WXK_RIGHT);
    spreadAfter = Text(spread->GetShownText());
    SaveTestScreenshot(&dialog, "_dialog");
    probe.emplace();
    EXPECT_TRUE(probe->WaitLocked()) << "the lock is free while the dialog is open";
    EXPECT_TRUE(probe->MarkSeen());
    SendKeyToDialog(dialog, WXK_F10);
  });
  PressKey(WXK_RETURN);
  probe.reset();
  EXPECT_FALSE(IsOperatorDialogOpen());
  EXPECT_NE(spreadBefore, spreadAfter);
  EXPECT_TRUE(PumpUntil([this] {
    auto* page = program_->PageById<ZulPage>(kReceiverSettingsPageId);
    return page != nullptr && page->IsShownOnScreen();
  }));
  SaveTestScreenshot(program_->Frame(), "_receiver_settings");
  EXPECT_EQ(1, SqliteCount(root_.ProjectDb(), "SELECT COUNT(*) FROM Tasks WHERE Active=1"));
  (void)list;
}

// A project made active while the create dialog is open: the answer belonged to the project
// the dialog was opened in, so no task is made in either.
TEST_F(TasksPageTest, CreateTaskDialogAnsweredAfterAProjectChangeMakesNoTask) {
  program_->OpenProject();
  ShowTasks();
  AnswerModal([this](wxDialog& dialog) {
    // Another project becomes active while the dialog is open; F10 must then create nothing in
    // either database.
    program_->OpenProject("Other");
    SendKeyToDialog(dialog, WXK_F10);
  });
  PressKey(WXK_RETURN);
  EXPECT_EQ(0, SqliteCount(root_.ProjectDb(), "SELECT COUNT(*) FROM Tasks"));
  EXPECT_EQ(0, SqliteCount(root_.ProjectDb("Other"), "SELECT COUNT(*) FROM Tasks"));
}

// A run that starts between the page's check and the session's verb (the console's or a
// restart's): the verb is refused, and the page says so with the same text as its check and
// stays, nothing changed; the create dialog comes back with the operator's values.
TEST_F(TasksPageTest, AVerbRefusedForARunStartedMeanwhileShowsTheMeasuringNotice) {
  program_->OpenProject();
  StoreRows rows(*program_);
  AddTask("Active", true);
  AddTask("Other", false);
  TasksList* list = ShowTasks();
  SelectTask(list, "Active");
  // A template of Active is saved first, so the templates case at the end has a template to create
  // from.
  UseOptionMenu(kTaskMenuSaveAsTemplate);
  SelectTask(list, "Other");
  RunStartsAtTheVerb session;
  InstallInstrumentSession(&session);
  const auto expectNothingChanged = [&] {
    EXPECT_EQ(2, rows.Count("SELECT COUNT(*) FROM Tasks"));
    EXPECT_EQ(1, rows.Count("SELECT COUNT(*) FROM Tasks WHERE Name='Active' AND Active=1"));
  };
  struct Case {
    const char* legend;
    int command;  // a menu id, or a key
  };
  const Case cases[] = {{"open by Return", WXK_RETURN},
                        {"open", kTaskMenuOpen},
                        {"New from", kTaskMenuNewFrom},
                        {"delete, after its question", WXK_DELETE}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    // The delete case passes its question text, which is answered before the refusal appears. In
    // every case the list stays on screen and gets the keyboard back.
    EXPECT_EQ(kMeasuringRefusal, RefusedVerbNotice(session, c.command,
                                                   "Do you really want to delete the Other task?"));
    EXPECT_TRUE(list->IsShownOnScreen());
    EXPECT_TRUE(PumpUntil([list] { return wxWindow::FindFocus() == list; }));
    expectNothingChanged();
  }
  {
    SCOPED_TRACE("create: the dialog comes back with the values entered");
    // started is cleared before the create and template cases, so those runs again start at the
    // verb.
    session.started = false;
    DialogView entered;
    DialogView again;
    std::string message;
    UseOptionMenu(kTaskMenuCreate, [&](wxDialog& dialog) {
      // The spread is changed and X and Z are set to 3 and 0.25, then F10. The refusal is answered
      // with Return, and the dialog must come back with exactly the values entered before Escape
      // closes it.
      SendKeyDown(dialog.FindWindow(kTaskDialogSpreadRow), WXK_RIGHT);
      SetSpacing(dialog, kTaskDialogSpacingXRow, "3");
      SetSpacing(dialog, kTaskDialogSpacingZRow, "0.25");
      entered = ViewOf(dialog);
      SendKeyToDialog(dialog, WXK_F10);
      AnswerModal(AnswerDialog(&message, WXK_RETURN, [&](wxDialog& reopened) {
        again = ViewOf(reopened);
        SaveTestScreenshot(&reopened, "_create_again");
        SendKeyToDialog(reopened, WXK_ESCAPE);
      }));
    });
    PumpEvents(50);
    EXPECT_EQ(kMeasuringRefusal, message);
    EXPECT_EQ(entered.spreadShown, again.spreadShown);
    EXPECT_EQ(entered.protocolShown, again.protocolShown);
    for (int axis = 0; axis < 3; ++axis) EXPECT_EQ(entered.spacing[axis], again.spacing[axis]);
    EXPECT_EQ("3", again.spacing[0]);
    EXPECT_TRUE(list->IsShownOnScreen());
    EXPECT_TRUE(PumpUntil([list] { return wxWindow::FindFocus() == list; }));
    SaveTestScreenshot(program_->Frame(), "_after_create");
    expectNothingChanged();
  }
  {
    SCOPED_TRACE("New from a template");
    session.started = false;
    program_->ShowPage(kTemplatesPageWindowId);
    std::string message;
    // On the templates page, Create on the one template is refused the same way, and the templates
    // list gets the keyboard back.
    UseOptionMenu(kTaskMenuCreate, AnswerDialog(&message, WXK_RETURN, nullptr, "_notice"));
    PumpEvents(50);
    EXPECT_EQ(kMeasuringRefusal, message);
    TemplatesList* templates = program_->PageById<TemplatesPage>(kTemplatesPageWindowId)->GetList();
    EXPECT_TRUE(templates->IsShownOnScreen());
    EXPECT_TRUE(PumpUntil([templates] { return wxWindow::FindFocus() == templates; }));
    expectNothingChanged();
  }
  InstallInstrumentSession(&program_->Control());
}

// Sizes from measured data points, and the size order: equal extents (within 2^-22 m) by the
// number of measured data points, the special row first in both directions.
TEST_F(TasksPageTest, SizeTextsAndOrder) {
  program_->OpenProject();
  StoreRows rows(*program_);
  struct Made {
    const char* name;
    double spacingM;
    int points;
  };
  // The first data point spans three electrode distances, the first two five: 3 x 2 m and
  // 5 x 1.2 m are the same 6 m, which the floating-point product misses by a little.
  const Made made[] = {{"Two", 2, 1}, {"Empty", 1, 0}, {"Onetwo", 1.2, 2}};
  for (const Made& m : made) {
    const int id = program_->CreateTask(m.name, "short_spread.xml", "short_wenner.xml", m.spacingM);
    rows.Execute(std::string("UPDATE Tasks SET Name='") + m.name +
                 "' WHERE ID=" + std::to_string(id));
    if (m.points > 0) rows.Measure(m.points);
  }
  TasksList* list = ShowTasks();
  const auto sizeOf = [list](const std::string& name) {
    for (long i = 0; i < list->GetItemCount(); ++i)
      if (Text(list->GetItemText(i, 0)) == name) return Text(list->GetItemText(i, 2));
    return std::string();
  };
  // Two and Onetwo both print 6.0m, although 3 x 2 and 5 x 1.2 differ in the last bits of the
  // floating-point product.
  EXPECT_EQ("6.0m / 1 Measures", sizeOf("Two"));
  EXPECT_EQ("6.0m / 2 Measures", sizeOf("Onetwo"));
  EXPECT_EQ("0.0m / 0 Measures", sizeOf("Empty"));
  // Two Right presses move the sort to column 2, the size. Ascending puts Empty (0 m) first. Two
  // (6 m, 1 point) comes before Onetwo (6 m, 2 points) because equal extents are ordered by
  // measured points. Left reverses this, with the create row still first.
  PressKey(WXK_RIGHT);
  PressKey(WXK_RIGHT);
  EXPECT_EQ(2, list->GetSortColumn());
  EXPECT_EQ((std::vector<std::string>{"< Create New Task >", "Empty", "Two", "Onetwo"}),
            Names(list));
  PressKey(WXK_LEFT);
  EXPECT_EQ((std::vector<std::string>{"< Create New Task >", "Onetwo", "Two", "Empty"}),
            Names(list));
  SaveTestScreenshot(program_->Frame(), "_by_size");
}

}  // namespace
