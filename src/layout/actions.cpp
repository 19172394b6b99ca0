// Move actions and the cursor list of user selections.
#include "layout/actions.h"

#include <iterator>

#include "core/utils.h"

wxIMPLEMENT_DYNAMIC_CLASS(Action, wxObject);
wxIMPLEMENT_DYNAMIC_CLASS(MoveElectrodeAction, Action);

// The cursor starts on the head, end() of the empty list, meaning nothing is chosen yet; entries
// appended later leave it there.
ActionList::ActionList() : cursor_(entries_.end()), identity_(NewObjectIdentity()) {}

SelectEntry* ActionList::Current() {
  if (entries_.empty()) return nullptr;
  if (cursor_ == entries_.end()) cursor_ = entries_.begin();
  return *cursor_;
}

// A cursor on the head counts as standing on the first entry. With entries a, b, c, stepping
// forward from the head lands on b; with a single entry it wraps back to that entry.
ActionList& ActionList::Step(int direction) {
  if (entries_.empty()) return *this;
  if (direction > 0) {
    if (cursor_ == entries_.end()) cursor_ = entries_.begin();
    ++cursor_;
    if (cursor_ == entries_.end()) cursor_ = entries_.begin();
  } else {
    // Going backward from the first entry or from the head both wrap to the last entry.
    if (cursor_ == entries_.begin() || cursor_ == entries_.end()) {
      cursor_ = std::prev(entries_.end());
    } else {
      --cursor_;
    }
  }
  return *this;
}

int ActionList::Rewind() {
  // On an empty list begin() equals end(), so the cursor lands on the head.
  cursor_ = entries_.begin();
  return 0;
}

int ActionList::Find(const SelectEntry* entry) {
  for (auto it = entries_.begin(); it != entries_.end(); ++it) {
    if (*it == entry) {
      cursor_ = it;
      return 1;
    }
  }
  return 0;
}
