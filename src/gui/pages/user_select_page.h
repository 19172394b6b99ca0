// The user-selected electrode positions page: the loaded task's UserSelect list with its
// current entry marked, Return on an entry to make it current (the electrodes move and the
// task's data points are computed again), and a dialog that adds a position of four distances
// in metres in front of the list. Rows hold the entry's index in the list they were read
// from; an operation that finds the task or its list changed since then changes nothing and
// reads the rows again. GUI thread only.
#pragma once

#include <wx/imaglist.h>

#include <array>
#include <optional>

#include "gui/framework/instrument_session.h"
#include "gui/framework/keypad_dialog.h"
#include "gui/framework/list_view.h"
#include "gui/framework/page.h"
#include "layout/point.h"

class ChoiceSetting;
class NumericSetting;
class SettingsList;

constexpr int kUserSelectPageId = 7035;

class UserSelectList : public ZulListView {
 public:
  // Row images.
  enum Image { kImageOrdinary = 0, kImageCurrent = 1 };

  explicit UserSelectList(wxWindow* parent);
  ~UserSelectList() override;

  void SetupColumns() override;
  wxString GetSpecialItemText() override;
  // Rows from the loaded task's UserSelect list; without a loaded task and spread the rows
  // stay as they are, without a UserSelect list the list is empty.
  void Reload();
  // Return on an entry: that entry becomes the current one.
  void OnItemActivated(wxKeyEvent& event) override;
  // Return on the special row: a new position through the dialog.
  void OnSpecialItemActivated(wxKeyEvent& event) override;

  // The image of a row.
  int GetRowImage(long row) const;

 private:
  wxImageList images_;
  // What the rows were read from.
  InstrumentSession::UserSelectOrigin rowsOrigin_;
};

class UserSelectTablePage : public ZulPage {
 public:
  UserSelectTablePage(wxWindow* parent, bool flag);

  wxWindow* CreateContent() override;
  void OnActivate() override;
  void OnDeactivate() override;
  void OnResultStored(int measureId) override;

  UserSelectList* GetList() const { return list_; }

 private:
  UserSelectList* list_ = nullptr;
};

// Where electrodes 1 to 4 (A, B, M, N) stand: metres along the line, or remote; none for an
// electrode the spread does not have.
using MoveElectrodeStarts = InstrumentSession::ElectrodeStarts;

// The four electrodes of a new position, x in metres (y and z stay 0); B and N may be remote.
class MoveElectrodeDialog : public KeypadDialog {
 public:
  enum RowId {
    kAId = 1,
    kBRemoteId = 2,
    kBId = 3,
    kMId = 4,
    kNRemoteId = 5,
    kNId = 6,
  };

  // Shows the electrodes where they stand (read beforehand through the session: the dialog
  // itself reads no task).
  MoveElectrodeDialog(wxWindow* parent, const MoveElectrodeStarts& starts);

  bool TransferDataToWindow() override;
  bool TransferDataFromWindow() override;

  const WorldPoint& GetA() const { return a_; }
  const WorldPoint& GetB() const { return b_; }
  const WorldPoint& GetM() const { return m_; }
  const WorldPoint& GetN() const { return n_; }
  NumericSetting* GetDistanceRow(int id) const;
  ChoiceSetting* GetRemoteRow(int id) const;

 protected:
  void OnF10Key() override;

 private:
  MoveElectrodeStarts starts_;
  WorldPoint a_;
  WorldPoint b_;
  WorldPoint m_;
  WorldPoint n_;
  SettingsList* list_ = nullptr;
};

// The name of a new position: "A: 0.00 B: 10.00 M: 4.00 N: R".
wxString UserPositionName(const WorldPoint& a, const WorldPoint& b, const WorldPoint& m,
                          const WorldPoint& n);
