// The items of a spread tree: the common base SpreadItem, the task's Station, the Cable and
// the Electrode with its switch address, usage, test results and user setting. Every item
// owns its children; an item's survey-grid position is its own plus those of its parents.
#pragma once

#include <wx/string.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "layout/point.h"
#include "layout/protocol_items.h"  // ElectrodeRole, SpreadElectrodeRef
#include "layout/xml_loader.h"
#include "layout/switch_address.h"

class Electrode;
class SpreadItem;

// How a task places the items of its spread in the world: the task implements it, so the
// list texts of an item can show world positions without the items knowing the task.
class SpreadPlacement {
 public:
  virtual ~SpreadPlacement() = default;
  virtual WorldPoint GridToWorld(const GridPoint& grid) const = 0;
  // The item's position as the task describes it in lists and data-point keys.
  virtual wxString FormatItemPosition(const SpreadItem* item) const = 0;
};

// `object` as a T when its class information says it is one, else null. Unlike
// wxDynamicCast it makes no downcast before the check.
template <typename T>
T* AsKindOf(wxObject* object) {
  return object != nullptr && object->IsKindOf(wxCLASSINFO(T)) ? static_cast<T*>(object) : nullptr;
}
template <typename T>
const T* AsKindOf(const wxObject* object) {
  return object != nullptr && object->IsKindOf(wxCLASSINFO(T)) ? static_cast<const T*>(object)
                                                               : nullptr;
}

// Test status of an electrode (0 to 4).
enum ElectrodeTestStatus : int {
  TEST_NOT_TESTED = 0,
  TEST_FATAL = 1,
  TEST_FAIL = 2,  // no contact
  TEST_BAD = 3,
  TEST_OK = 4,
};

// The operator's setting of an electrode (0 to 3).
enum ElectrodeUserSetting : int {
  USER_NONE = 0,
  USER_USE = 1,
  USER_EXCLUDE = 2,
  USER_EXCLUDE_BAD = 3,
};

class SpreadItem : public XMLLoadable {
 public:
  SpreadItem();
  SpreadItem(int id, const GridPoint& position);
  ~SpreadItem() override;
  SpreadItem(const SpreadItem&) = delete;
  SpreadItem& operator=(const SpreadItem&) = delete;

  void Clear() override;
  void SetAttribute(const XMLElementDef& row, const wxString& text) override;
  void Dump() override;

  virtual void ClearTestStatus(bool alsoUserSetting);
  virtual void ClearTestData(bool alsoUserSetting);
  virtual void ClearUsage();
  // Own position, or (unless `ownOnly`) the sum with the parents' positions; a remote
  // parent or own position makes the result remote.
  virtual GridPoint GetGridPosition(bool ownOnly) const;
  // Texts of the electrode list. `task` may be null.
  virtual wxString GetColumnText(int column, const SpreadPlacement* task) const;
  virtual wxString GetCablesInUseText() const;

  // Takes ownership of `item` and becomes its parent.
  void AddChild(SpreadItem* item);
  // `item` when it is this item or lies below it, else null.
  SpreadItem* FindDescendant(const SpreadItem* item);
  void SetPosition(const GridPoint& position);
  // Back to the position read from the file (or given at construction).
  void RestorePosition();
  size_t CountUsedElectrodes() const;
  Electrode* FirstElectrode() const;
  size_t CountCables() const;
  // Only direct children.
  void SetChildElectrodesUserSetting(int value);

  SpreadItem* GetParent() const { return parent_; }
  const GridPoint& GetPosition() const { return position_; }
  const GridPoint& GetFilePosition() const { return filePosition_; }
  int GetId() const { return id_; }
  void SetId(int id) { id_ = id; }
  const wxString& GetName() const { return name_; }
  void SetName(const wxString& name) { name_ = name; }
  size_t GetChildCount() const { return children_.size(); }
  SpreadItem* GetChild(size_t index) const { return children_[index].get(); }

 protected:
  // The own grid position as the list shows it without a task: "<x;y;z>".
  wxString OwnPositionText() const;
  void SetParent(SpreadItem* parent) { parent_ = parent; }
  void DestroyChildren();
  void DumpItem();

  SpreadItem* parent_ = nullptr;  // not owned
  GridPoint position_;
  GridPoint filePosition_;
  int id_ = -1;
  wxString name_;
  std::vector<std::unique_ptr<SpreadItem>> children_;

 private:
  wxDECLARE_DYNAMIC_CLASS(SpreadItem);
};

// The item's grid position on the spread: its own plus its parents' up to the spread, the
// station excluded (the station is added by whoever places the item); remote when one of
// them is.
GridPoint SpreadGridPosition(const SpreadItem* item);

class Station : public SpreadItem {
 public:
  Station();

  void Dump() override;

  int GetSpreadPositionId() const { return spreadPositionId_; }
  void SetSpreadPositionId(int id) { spreadPositionId_ = id; }

 private:
  int spreadPositionId_ = -1;

  wxDECLARE_DYNAMIC_CLASS(Station);
};

class Cable : public SpreadItem {
 public:
  Cable() = default;

  // Electrode children only: each is created, loaded and entered into the spread above.
  void LoadChildElement(const XMLElementDef& row, pugi::xml_node element) override;
  void Dump() override;
  wxString GetColumnText(int column, const SpreadPlacement* task) const override;
  wxString GetCablesInUseText() const override;

 private:
  wxDECLARE_DYNAMIC_CLASS(Cable);
};

class Electrode : public SpreadItem {
 public:
  // A new electrode is remote until the file gives it a coordinate.
  Electrode();
  Electrode(int id, const GridPoint& position);

  void SetAttribute(const XMLElementDef& row, const wxString& text) override;
  void Dump() override;
  void ClearTestStatus(bool alsoUserSetting) override;
  void ClearTestData(bool alsoUserSetting) override;
  void ClearUsage() override;
  wxString GetColumnText(int column, const SpreadPlacement* task) const override;

  bool IsFixedTerminalA() const { return IsFixedTerminal(ROLE_A); }
  bool IsFixedTerminalB() const { return IsFixedTerminal(ROLE_B); }
  bool IsFixedTerminalM() const { return IsFixedTerminal(ROLE_M); }
  bool IsFixedTerminalN() const { return IsFixedTerminal(ROLE_N); }
  bool IsOnFixedTerminals() const { return switchAddress_.switchId == SWITCH_ID_TERMINALS; }
  // User setting Exclude or Exclude bad; unless `userOnly`, also a failed test.
  bool IsExcluded(bool userOnly = false) const;
  bool IsExcludedOrOk() const;
  bool IsTestCandidate() const;
  bool TakesPartInTest() const;
  // May the relay switching put it into `role`.
  bool CanTakeRole(int role) const;
  // May an electrode reference with `role` resolve to it.
  bool CanBeUsedAs(int role) const;
  bool IsSameElectrode(const Electrode& other) const;

  // The position text of the task's item description followed by "P" when it may receive
  // and "C" when it may transmit.
  wxString GetPositionRoleText(const SpreadPlacement* task) const;

  const ExternalUnitConfig& GetSwitchAddress() const { return switchAddress_; }
  void SetSwitchAddress(const ExternalUnitConfig& address) { switchAddress_ = address; }
  bool MayTransmit() const { return mayTransmit_; }
  bool MayReceive() const { return mayReceive_; }
  void SetUsage(bool mayTransmit, bool mayReceive) {
    mayTransmit_ = mayTransmit;
    mayReceive_ = mayReceive;
  }
  int GetFurther() const { return further_; }
  int GetTestStatus() const { return testStatus_; }
  void SetTestStatus(int status) { testStatus_ = status; }
  int GetUserSetting() const { return userSetting_; }
  void SetUserSetting(int value) { userSetting_ = value; }
  double GetResistance() const { return resistanceOhm_; }
  void SetResistance(double ohm) { resistanceOhm_ = ohm; }
  double GetCurrent() const { return currentA_; }
  void SetCurrent(double ampere) { currentA_ = ampere; }
  int GetTestPositionId() const { return testPositionId_; }
  void SetTestPositionId(int id) { testPositionId_ = id; }
  int GetABCount() const { return abCount_; }
  void SetABCount(int count) { abCount_ = count; }
  int GetMNCount() const { return mnCount_; }
  void SetMNCount(int count) { mnCount_ = count; }
  int GetTxStatus() const { return txStatus_; }
  void SetTxStatus(int status) { txStatus_ = status; }

 private:
  bool IsFixedTerminal(int address) const {
    return switchAddress_.switchId == SWITCH_ID_TERMINALS && switchAddress_.address == address;
  }
  bool IsUserExcluded() const {
    return userSetting_ == USER_EXCLUDE || userSetting_ == USER_EXCLUDE_BAD;
  }
  bool TestFailed() const { return testStatus_ == TEST_FATAL || testStatus_ == TEST_FAIL; }
  // On the own terminals an electrode serves only the role of its terminal.
  bool TerminalFitsRole(int role) const;

  ExternalUnitConfig switchAddress_;
  bool mayTransmit_ = true;
  bool mayReceive_ = true;
  int further_ = 0;  // never set after construction; shown and compared only
  int testStatus_ = TEST_NOT_TESTED;
  int userSetting_ = USER_NONE;
  double resistanceOhm_ = 0;
  double currentA_ = 0;
  int testPositionId_ = -1;
  int abCount_ = 0;
  int mnCount_ = 0;
  int txStatus_ = 0;

  wxDECLARE_DYNAMIC_CLASS(Electrode);
};

// "?" for 0 and below 0, "Fatal", "Fail", "Bad", "OK", "Test error" above 4.
wxString TestStatusText(int status);
// "" for 0, "Use", "Exclude", "Exclude bad", "? error" above 3, "?" below 0.
wxString UserSettingText(int setting);
