// The user-selected positions page on the simulated instrument: the rows of a protocol with
// and without a UserSelect element, a position added through the dialog (F10 and Escape), an
// entry made current with the task's data point computed again for the moved electrodes, the
// selection over reloads and rows left over from another task.
#include "gui/pages/user_select_page.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "core/locks.h"
#include "engine/instrument.h"
#include "gui/framework/choice_setting.h"
#include "gui/framework/main_frame.h"
#include "gui/framework/settings_list.h"
#include "gui/gui_test_support.h"
#include "gui/page_test_support.h"
#include "layout/actions.h"
#include "layout/protocol_items.h"
#include "layout/spread.h"
#include "layout/xmlprotocol.h"
#include "store/task.h"

namespace {

std::string Text(const wxString& text) { return text.utf8_string(); }

const std::string kSpecialRow = "<  Create 'Electrode Position' >";

// Row texts and the row that carries the current-entry image (-1: none).
void ExpectRows(UserSelectList* list, const std::vector<std::string>& texts, long current) {
  ASSERT_EQ(static_cast<int>(texts.size()), list->GetItemCount());
  for (long row = 0; row < list->GetItemCount(); ++row) {
    SCOPED_TRACE(row);
    EXPECT_EQ(texts[size_t(row)], Text(list->GetItemText(row)));
    if (row > 0)
      EXPECT_EQ(row == current ? UserSelectList::kImageCurrent : UserSelectList::kImageOrdinary,
                list->GetRowImage(row));
  }
}

void SelectRow(wxListView* list, long row) {
  for (int presses = 0; presses < 16 && list->GetFirstSelected() != row; ++presses)
    PressKey(list->GetFirstSelected() < row ? WXK_DOWN : WXK_UP);
  ASSERT_EQ(row, list->GetFirstSelected());
}

// Own x of the loaded spread's electrode with that index.
double ElectrodeX(int index) {
  InstrumentLocker lock(__FILE__, __LINE__);
  return GetInstrument()->GetSpread()->GetElectrode(size_t(index))->GetPosition().x;
}

// K of a four-electrode array on a half-space from the electrodes' x in metres along the
// line; a remote electrode is at infinity.
double HalfSpaceK(double a, double b, double m, double n) {
  const auto inverse = [](double d) { return 1 / std::fabs(d); };
  return 2 * std::acos(-1.0) / (inverse(a - m) - inverse(b - m) - inverse(a - n) + inverse(b - n));
}
constexpr double kRemote = std::numeric_limits<double>::infinity();
// Metres between take-outs in these tasks.
constexpr double kSpacingM = 2;

// The one data point of the Wenner protocols here (Tx 1 4, Rx 2 3: A = E1, B = E4, M = E2,
// N = E3): its geometric factor and row id.
struct DatapointSeen {
  double k = 0;
  int id = 0;
};
DatapointSeen OnlyDatapoint() {
  InstrumentLocker lock(__FILE__, __LINE__);
  const auto& items = GetInstrument()->GetTask()->GetProtocol()->Items().Items();
  EXPECT_EQ(1u, items.size());
  if (items.empty()) return {};
  return {items[0]->geometricFactor, items[0]->datapointId};
}

// B's stored x (grid units, "R" when remote) of a DP_ABMN row.
std::string StoredBx(SimProgram& program, int id) {
  const auto rows =
      StoreRows(program).Rows("SELECT BPosX FROM DP_ABMN WHERE ID=" + std::to_string(id));
  return rows.size() == 1 && rows[0].size() == 1 ? rows[0][0] : std::string("no row");
}

TEST(UserSelectPageTest, PositionsAddedAndMadeCurrent) {
  InstrumentRoot root;
  SimProgram program(root);
  program.OpenProject();
  program.CreateTask("Plain", "short_spread.xml", "short_wenner.xml");
  program.ShowPage(kUserSelectPageId);
  auto* page = program.PageById<UserSelectTablePage>(kUserSelectPageId);
  ASSERT_NE(nullptr, page);
  UserSelectList* list = page->GetList();
  {
    SCOPED_TRACE("no UserSelect element: an empty list without the special row");
    ExpectRows(list, {}, -1);
  }
  program.ShowPage(kProgressPageId);
  program.CreateTask("Select", "short_spread.xml", "select_wenner.xml");
  program.ShowPage(kUserSelectPageId);
  {
    SCOPED_TRACE("the protocol's positions, the first one current");
    ExpectRows(list, {kSpecialRow, "B at 5", "B at 6", "B at 7"}, 1);
    EXPECT_EQ(1, list->GetFirstSelected());
    SaveTestScreenshot(program.Frame(), "_positions");
  }
  {
    SCOPED_TRACE("Escape cancels the dialog");
    SelectRow(list, 0);
    AnswerModal([](wxDialog& dialog) {
      EXPECT_EQ("Create 'Electrode Position'", Text(dialog.GetTitle()));
      SendKeyToDialog(dialog, WXK_ESCAPE);
    });
    PressKey(WXK_RETURN);
    ExpectRows(list, {kSpecialRow, "B at 5", "B at 6", "B at 7"}, 1);
  }
  {
    SCOPED_TRACE("F10 adds the position in front, current and selected");
    SelectRow(list, 0);
    std::optional<InstrumentLockProbe> probe;
    AnswerModal([&](wxDialog& dialog) {
      auto* move = dynamic_cast<MoveElectrodeDialog*>(&dialog);
      ASSERT_NE(nullptr, move);
      // The rows start where electrodes 1 to 4 stand: 1 to 3 on their take-outs, 4 (the
      // Wenner's B) at grid 5, where the current position "B at 5" put it.
      std::vector<std::string> shown;
      for (int id : {MoveElectrodeDialog::kAId, MoveElectrodeDialog::kBId,
                     MoveElectrodeDialog::kMId, MoveElectrodeDialog::kNId})
        shown.push_back(Text(move->GetDistanceRow(id)->GetTextCtrl()->GetValue()));
      EXPECT_EQ((std::vector<std::string>{"0", "2", "4", "10"}), shown);
      probe.emplace();
      EXPECT_TRUE(probe->WaitLocked()) << "the lock is free while the dialog is open";
      EXPECT_TRUE(probe->MarkSeen()) << "the instrument is the operator's meanwhile";
      const std::vector<int> ids = {1, 2, 3, 4, 5, 6, wxID_OK, wxID_CANCEL};
      EXPECT_EQ(ids, RowIdsOf(move));
      for (int id : {1, 2, 3, 4, 5, 6}) EXPECT_TRUE(dialog.FindWindow(id)->IsEnabled()) << id;
      move->GetDistanceRow(MoveElectrodeDialog::kAId)->GetTextCtrl()->ChangeValue("0");
      move->GetDistanceRow(MoveElectrodeDialog::kBId)->GetTextCtrl()->ChangeValue("10");
      move->GetDistanceRow(MoveElectrodeDialog::kMId)->GetTextCtrl()->ChangeValue("4");
      move->GetDistanceRow(MoveElectrodeDialog::kNId)->GetTextCtrl()->ChangeValue("12");
      move->GetRemoteRow(MoveElectrodeDialog::kBRemoteId)->SetValue(0, 0);
      move->GetRemoteRow(MoveElectrodeDialog::kNRemoteId)->SetValue(1, 0);
      PumpEvents(30);
      SaveTestScreenshot(&dialog, "_dialog");
      SendKeyToDialog(dialog, WXK_F10);
    });
    PressKey(WXK_RETURN);
    probe.reset();
    ExpectRows(list, {kSpecialRow, "A: 0.00 B: 10.00 M: 4.00 N: R", "B at 5", "B at 6", "B at 7"},
               1);
    EXPECT_EQ(1, list->GetFirstSelected());
    EXPECT_TRUE(list->HasFocus());
    InstrumentLocker lock(__FILE__, __LINE__);
    ActionList* positions = GetInstrument()->GetTask()->GetUserSelect();
    ASSERT_NE(nullptr, positions);
    EXPECT_EQ("A: 0.00 B: 10.00 M: 4.00 N: R", Text(positions->Current()->label));
    EXPECT_EQ(4u, positions->Current()->moves.size());
    // M at 4 m with 2 m spacing: take-out position 2 of the grid.
    EXPECT_DOUBLE_EQ(2.0, GetInstrument()->GetSpread()->GetElectrode(3)->GetPosition().x);
    EXPECT_TRUE(GetInstrument()->GetSpread()->GetElectrode(4)->GetPosition().remote);
  }
  {
    SCOPED_TRACE("the added position's data point: E2 at 10 m, E3 at 4 m, E4 remote");
    const DatapointSeen point = OnlyDatapoint();
    EXPECT_NEAR(HalfSpaceK(0, kRemote, 10, 4), point.k, 1e-9);
    EXPECT_EQ("R", StoredBx(program, point.id));
  }
  // Return on an entry makes it current: the entry's move is applied to the spread as it was
  // loaded (the added position's moves are undone), and the data point is computed again.
  for (const long row : {3, 2, 4}) {
    const double bGrid = static_cast<double>(row) + 3;  // "B at 5" is row 2
    SCOPED_TRACE("Return on row " + std::to_string(row));
    SelectRow(list, row);
    PressKey(WXK_RETURN);
    ExpectRows(list, {kSpecialRow, "A: 0.00 B: 10.00 M: 4.00 N: R", "B at 5", "B at 6", "B at 7"},
               row);
    EXPECT_EQ(row, list->GetFirstSelected());
    EXPECT_DOUBLE_EQ(bGrid, ElectrodeX(4));
    EXPECT_DOUBLE_EQ(2.0, ElectrodeX(3));
    EXPECT_DOUBLE_EQ(1.0, ElectrodeX(2));
    const DatapointSeen point = OnlyDatapoint();
    EXPECT_NEAR(HalfSpaceK(0, bGrid * kSpacingM, 1 * kSpacingM, 2 * kSpacingM), point.k, 1e-9);
    EXPECT_DOUBLE_EQ(bGrid, std::stod(StoredBx(program, point.id)));
  }
  {
    SCOPED_TRACE("a remembered selection beyond the rows of a list with entries: its current");
    program.ShowPage(kProgressPageId);
    program.CreateTask("Select2", "short_spread.xml", "select_wenner.xml");
    list->Select(4, true);
    {
      InstrumentLocker lock(__FILE__, __LINE__);
      ActionList* positions = GetInstrument()->GetTask()->GetUserSelect();
      ASSERT_NE(nullptr, positions);
      positions->Rewind();
    }
    // The new task's list has three entries: four rows, so row 4 is gone.
    list->Reload();
    ExpectRows(list, {kSpecialRow, "B at 5", "B at 6", "B at 7"}, 1);
    list->Select(3, true);
    list->Focus(3);
    list->Reload();
    EXPECT_EQ(1, list->GetFirstSelected()) << "the current entry's row wins";
  }
  {
    SCOPED_TRACE("rows of a task that is gone: Return changes nothing, the list reloads");
    program.ShowPage(kUserSelectPageId);
    SelectRow(list, 2);
    program.CreateTask("Plain2", "short_spread.xml", "short_wenner.xml");
    const double before = ElectrodeX(4);
    ASSERT_TRUE(FocusAndWait(list));
    ASSERT_EQ(2, list->GetFirstSelected());
    PressKey(WXK_RETURN);
    EXPECT_DOUBLE_EQ(before, ElectrodeX(4));
    ExpectRows(list, {}, -1);
  }
  {
    SCOPED_TRACE("a remembered selection beyond the rows of a list without entries: row 0");
    program.ShowPage(kProgressPageId);
    program.CreateTask("Select3", "short_spread.xml", "select_wenner.xml");
    program.ShowPage(kUserSelectPageId);
    SelectRow(list, 3);
    program.ShowPage(kProgressPageId);
    program.CreateTask("NoEntries", "short_spread.xml", "select_empty_wenner.xml");
    program.ShowPage(kUserSelectPageId);
    ExpectRows(list, {kSpecialRow}, -1);
    EXPECT_EQ(0, list->GetFirstSelected());
    EXPECT_TRUE(list->HasFocus());
  }
  {
    SCOPED_TRACE("the protocol read again while the dialog is open: F10 adds nothing");
    // The same task, another list (from the same file).
    AnswerModal([](wxDialog& dialog) {
      {
        InstrumentLocker lock(__FILE__, __LINE__);
        Task* task = GetInstrument()->GetTask();
        task->GetProtocol()->Load();
        task->GetProtocol()->UpdateForTask(task);
      }
      SendKeyToDialog(dialog, WXK_F10);
    });
    PressKey(WXK_RETURN);
    ExpectRows(list, {kSpecialRow}, -1);
    InstrumentLocker lock(__FILE__, __LINE__);
    ActionList* positions = GetInstrument()->GetTask()->GetUserSelect();
    ASSERT_NE(nullptr, positions);
    EXPECT_TRUE(positions->IsEmpty());
  }
}

}  // namespace
