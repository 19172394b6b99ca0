// The dialog of the next roll-along station: it proposes the spread position that follows
// the task's last station and the station position that results from it, shows where the
// station and the spread's electrodes will lie (grid and metres), and lets the operator pick
// another position or type the coordinates. Typed coordinates stay until the choice changes.
// It shows the session's plan of the station, reading only the metres of the loaded task's
// grid positions from the session; it stores nothing itself. GUI thread only.
#pragma once

#include <wx/stattext.h>

#include <vector>

#include "gui/framework/instrument_session.h"
#include "gui/framework/keypad_dialog.h"
#include "layout/point.h"

class ChoiceSetting;
class NumericSetting;
class SettingsList;

class NewStationDlg : public KeypadDialog {
 public:
  // Window ids of the controls.
  static constexpr int kChoiceId = 1;
  static constexpr int kXId = 2;
  static constexpr int kYId = 3;
  static constexpr int kZId = 4;
  static constexpr int kStationTextId = 5;
  static constexpr int kExtentTextId = 6;

  NewStationDlg(wxWindow* parent, const InstrumentSession::NewStationPlan& plan);

  // Proposal into the choice and the coordinates (when the modal dialog starts).
  bool TransferDataToWindow() override;
  // The chosen position and the coordinates as typed (on OK).
  bool TransferDataFromWindow() override;

  // After OK: the 1-based spread position (0 without positions) and the station's grid
  // position.
  int GetSpreadPosition() const { return spreadPosition_; }
  const GridPoint& GetStationPosition() const { return station_; }
  int GetProposal() const { return proposal_; }
  bool IsFirstStation() const { return plan_.firstStation; }

  ChoiceSetting* GetChoice() const { return choice_; }
  NumericSetting* GetRow(int id) const;
  wxStaticText* GetStationText() const { return stationText_; }
  wxStaticText* GetExtentText() const { return extentText_; }

  // The two information texts from the choice and the coordinates; a new choice first
  // replaces the coordinates.
  void UpdateInfo();

 protected:
  void OnF10Key() override;

 private:
  void CreateControls();
  void OnUpdateInfo(class wxUpdateUIEvent& event);
  void WriteCoordinates(const GridPoint& point);
  GridPoint SpreadOffset(int position) const;

  const InstrumentSession::NewStationPlan plan_;
  // -1 until the controls are filled, so that the idle update keeps the proposal.
  int spreadPosition_ = -1;
  GridPoint station_;
  GridPoint lastStation_;
  int proposal_;
  wxStaticText* stationText_ = nullptr;
  wxStaticText* extentText_ = nullptr;
  ChoiceSetting* choice_ = nullptr;
  NumericSetting* x_ = nullptr;
  NumericSetting* y_ = nullptr;
  NumericSetting* z_ = nullptr;
  SettingsList* list_ = nullptr;
};
