// The electrode layout of a task: cables and electrodes from a spread file, the electrode
// table indexed by electrode number, the pole mode and the roll-along / station positions.
// A spread is read once per file; it keeps what was read when the file turns out bad.
#pragma once

#include <wx/string.h>

#include <array>
#include <cstdint>
#include <vector>

#include "layout/electrode.h"

class SelectEntry;

// Pole modes; the names as a spread file gives them are PoleModeName().
enum PoleMode : int {
  POLE_MODE_NOPOL = 0,
  POLE_MODE_P1 = 1,  // bit 0: an electrode on fixed terminal M
  POLE_MODE_P2 = 2,  // bit 1: an electrode on fixed terminal N
  POLE_MODE_P1P2 = 3,
  POLE_MODE_P1HALF = 4,
  POLE_MODE_P2HALF = 5,
  POLE_MODE_P1P2HALF = 6,
  POLE_MODE_P1ALL = 7,
  POLE_MODE_P2ALL = 8,
};
const char* PoleModeName(int mode);

// One Rollalong or CreateStation element.
struct SpreadPosition {
  bool rollalong = true;
  wxString text;
  GridPoint offset;  // grid units from the current station to the one it makes
  std::vector<wxString> excludePatterns;
  int nextRollalong = 2;
};

// Counters 0-4: electrodes by test status; 5-8: by user setting.
using ElectrodeStateCounts = std::array<int, 9>;
void ClearElectrodeStateCounts(ElectrodeStateCounts& counts);

class Spread : public SpreadItem {
 public:
  Spread();
  ~Spread() override = default;

  // Reads the file unless it is the one already loaded. A bad file prints
  // "Load spread exception <path> <message>" and keeps what was read and the file name.
  void Load(const wxString& fileName);
  // Destroys the cables and empties the table, the positions, the pole mode and the name.
  void Clear() override;
  void SetAttribute(const XMLElementDef& row, const wxString& text) override;
  void LoadChildElement(const XMLElementDef& row, pugi::xml_node element) override;
  // Test data of every cable; with the flag also the user settings, after which the exclude
  // patterns of the current position are applied.
  void ClearTestStatus(bool alsoUserSetting) override;
  wxString GetCablesInUseText() const override;

  // The task's current station becomes the parent (not owned).
  void SetStation(Station* station) { parent_ = station; }
  void SetPositionId(int id) { positionId_ = id; }
  int GetPositionId() const { return positionId_; }
  const wxString& GetFileName() const { return fileName_; }
  // Names the items the spread holds now (see NewObjectIdentity): the spread takes a new one
  // whenever it is cleared (a load of another file clears it first), so that an item named
  // by the identity and its place in ListItems is never confused with an item built later.
  std::uint64_t GetIdentity() const { return identity_; }

  // Index above 0: the table entry (may be null); 0: the first remote electrode that can be
  // used as `role`; outside the table: null.
  Electrode* FindElectrode(int index, int role) const;
  Electrode* FindElectrode(const SpreadElectrodeRef& ref) const {
    return FindElectrode(ref.index, ref.role);
  }
  // The address of the highest-addressed electrode on `switchId` not excluded by the user;
  // {-1, -1, -1, 0, 0, true} when there is none.
  ExternalUnitConfig GetLastSwitchAddress(int switchId) const;
  // The pole mode; without a PoleMode element computed once from the fixed terminals.
  int GetFixedRxTerminals();
  bool AnyElectrodeToTest() const;
  void CountElectrodeStates(ElectrodeStateCounts& counts) const;
  // Positions on the spread (cable offsets included) of the electrodes that are not remote;
  // min and max untouched without any.
  void GetExtent(GridPoint& min, GridPoint& max) const;
  // The spread, then each cable followed by its children.
  void ListItems(std::vector<SpreadItem*>& list);

  size_t GetElectrodeTableSize() const { return electrodes_.size(); }
  Electrode* GetElectrode(size_t index) const {
    return index < electrodes_.size() ? electrodes_[index] : nullptr;
  }

  // Positions are numbered from 1; n of 1 or less is the first.
  bool HasPositions() const { return !positions_.empty(); }
  int GetPositionCount() const { return static_cast<int>(positions_.size()); }
  using SpreadItem::GetPosition;
  GridPoint GetPosition(int n) const;
  int GetNextRollalong(int n) const;
  wxString GetPositionText(int n) const;

  // Stores the electrode at index = its id, replacing an earlier one. An electrode whose
  // id cannot index the table stays in its cable only, with a diagnostic.
  void AddElectrode(Electrode* electrode);
  void AddPosition(const SpreadPosition& position) { positions_.push_back(position); }
  // Undoes every earlier move, then applies the entry's move actions (null: undo only).
  void ApplyMoveActions(const SelectEntry* entry);
  // User setting Exclude for every electrode whose name, or whose cable's name, the
  // extended regular expression finds; a pattern that does not compile does nothing.
  void ExcludeMatching(const wxString& pattern);
  void ExcludeFailedElectrodes();

  // Sets the pole mode from the first pole-mode name found in the text; false when none.
  bool PoleModeFromText(const wxString& text);
  bool PoleModeFromElement(pugi::xml_node element) {
    return PoleModeFromText(ElementText(element));
  }

  // Electrode ids beyond this are refused: the table is indexed by id, and a stray huge
  // number in a file must not exhaust memory. Far above any switch's electrode count.
  static constexpr int MaxElectrodeId = 100000;

 private:
  void ParsePosition(pugi::xml_node element, bool rollalong);
  void FixPositions();
  const SpreadPosition* PositionAt(int n) const;

  std::vector<Electrode*> electrodes_;  // not owned: the electrodes belong to their cables
  wxString fileName_;
  bool poleModeKnown_ = false;
  int poleMode_ = POLE_MODE_NOPOL;
  std::vector<SpreadPosition> positions_;
  int positionId_ = -1;
  std::uint64_t identity_;
};
