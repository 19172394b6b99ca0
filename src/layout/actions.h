// Guided electrode moves of a protocol: the move action, one operator choice (SelectEntry)
// and the circular cursor list the operator steps through. The list neither looks inside
// nor owns its entries; the protocol owns both.
#pragma once

#include <wx/object.h>
#include <wx/string.h>

#include <cstdint>
#include <list>
#include <memory>
#include <vector>

#include "layout/electrode.h"

// Base of all guided steps.
class Action : public wxObject {
 public:
  Action() = default;
  ~Action() override = default;

 private:
  wxDECLARE_DYNAMIC_CLASS(Action);
};

// Puts one electrode of the spread's table at a new grid position (remote included).
class MoveElectrodeAction : public Action {
 public:
  MoveElectrodeAction() = default;
  MoveElectrodeAction(int electrodeIndex, const GridPoint& target)
      : electrode(electrodeIndex), position(target) {}

  int electrode = -1;  // index in the spread's electrode table; -1 none
  GridPoint position;

 private:
  wxDECLARE_DYNAMIC_CLASS(MoveElectrodeAction);
};

// One entry of a protocol's user-select list: the label shown and its moves, in order.
class SelectEntry {
 public:
  wxString label;
  std::vector<std::unique_ptr<Action>> moves;
};

// Circular list of entries with a cursor. The cursor stands on the head (nothing chosen
// yet) or on an entry; once on an entry it never returns to the head while the list has
// entries.
class ActionList {
 public:
  ActionList();
  ActionList(const ActionList&) = delete;
  ActionList& operator=(const ActionList&) = delete;

  // Names this list, never another one (see NewObjectIdentity).
  std::uint64_t GetIdentity() const { return identity_; }

  // Appends at the end; the cursor stays where it is.
  void Append(SelectEntry* entry) { entries_.push_back(entry); }
  // Inserts before the first entry; the cursor stays where it is.
  void Prepend(SelectEntry* entry) { entries_.push_front(entry); }
  // The entry under the cursor, moving a cursor on the head to the first entry first; null
  // on an empty list.
  SelectEntry* Current();
  // One entry forward (direction above 0) or backward, wrapping round at both ends.
  ActionList& Step(int direction);
  // Cursor on the first entry (on the head when empty); gives 0.
  int Rewind();
  // Cursor on the node that holds exactly `entry`: 1; not found: 0, cursor unchanged.
  int Find(const SelectEntry* entry);

  bool IsEmpty() const { return entries_.empty(); }
  const std::list<SelectEntry*>& GetEntries() const { return entries_; }

 private:
  // std::list is itself circular around a sentinel: end() is the head.
  std::list<SelectEntry*> entries_;
  std::list<SelectEntry*>::iterator cursor_;
  std::uint64_t identity_;
};
