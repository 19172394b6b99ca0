// Spread items: values from the spread file, positions through the parents, predicates that
// decide which electrode may do what, list texts and the electrode-test row. Items own their
// children; the spread's electrode table only points at electrodes.
#include "layout/electrode.h"


#include <climits>
#include <cstdio>

#include "core/locks.h"
#include "layout/data_types.h"
#include "layout/spread.h"
#include "layout/value_format.h"

// The registration lets Cable::LoadChildElement build items from a row's class info with
// wxCreateDynamicObject, and lets AsKindOf and IsKindOf tell electrodes and cables apart.
wxIMPLEMENT_DYNAMIC_CLASS(SpreadItem, wxObject);
wxIMPLEMENT_DYNAMIC_CLASS(Station, SpreadItem);
wxIMPLEMENT_DYNAMIC_CLASS(Cable, SpreadItem);
wxIMPLEMENT_DYNAMIC_CLASS(Electrode, SpreadItem);

namespace {

// A value of the file as a number: 0 for a text that is no number.
double TextToDouble(const wxString& text) {
  double value = 0;
  // ToCDouble reads with the C locale, so "1.5" parses the same whatever the user's locale is; a
  // failed parse gives 0.
  return text.ToCDouble(&value) ? value : 0.0;
}

// A value of the file as a decimal integer: 0 for a text that is no number or does not fit.
int TextToInt(const wxString& text) {
  long value = 0;
  // Base 10 only, so a text such as "0x10" is not a number and reads as 0.
  if (!text.ToLong(&value, 10) || value < INT_MIN || value > INT_MAX) return 0;
  return static_cast<int>(value);
}

// Truncation of a file number to an int; NaN and values beyond int have no truncation and
// read as 0, like any other text that gives no number.
int TruncateToInt(double value) {
  // Written as a negated test so that NaN, for which every comparison is false, also gives 0.
  // Truncation is toward zero: 3.9 gives 3 and -3.9 gives -3.
  if (!(value > static_cast<double>(INT_MIN) - 1.0 && value < static_cast<double>(INT_MAX) + 1.0)) {
    return 0;
  }
  return static_cast<int>(value);
}

wxString Num(double value) { return wxString::Format("%g", value); }

// The Datatype id under which the store formats resistances.

}  // namespace

// ---- SpreadItem ----

SpreadItem::SpreadItem() : SpreadItem(-1, GridPoint()) {}

// The file position starts equal to the given position, so RestorePosition has a value even for an
// item the file gives no coordinates.
SpreadItem::SpreadItem(int id, const GridPoint& position)
    : position_(position), filePosition_(position), id_(id) {}

SpreadItem::~SpreadItem() = default;

// The children are owned, so clearing the list destroys them and their own children.
void SpreadItem::DestroyChildren() { children_.clear(); }

// The base holds no test values of its own, so it only passes the call to its children.
void SpreadItem::Clear() {
  for (auto& child : children_) child->Clear();
}

// A number is parsed for every attribute but used only for the id and the coordinates. Setting any
// coordinate makes the item non-remote and copies all three coordinates into the file position. A
// coordinate the file does not give keeps its earlier value.
void SpreadItem::SetAttribute(const XMLElementDef& row, const wxString& text) {
  const double number = TextToDouble(text);
  switch (row.id) {
    case XML_ID_NAME:
      name_ = text;
      break;
    case XML_ID_ID:
      id_ = TruncateToInt(number);
      break;
    case XML_ID_X:
    case XML_ID_Y:
    case XML_ID_Z:
      if (row.id == XML_ID_X) position_.x = number;
      if (row.id == XML_ID_Y) position_.y = number;
      if (row.id == XML_ID_Z) position_.z = number;
      position_.remote = false;
      filePosition_ = GridPoint(position_.x, position_.y, position_.z, false);
      break;
    default:
      break;
  }
}

void SpreadItem::DumpItem() {
  std::printf("Id=%d ", id_);
  if (position_.remote) {
    std::printf("R");
  } else {
    std::printf("%g;%g;%g", position_.x, position_.y, position_.z);
  }
  std::printf("(subitems:%zu)\n", children_.size());
  // Each child prints through its own virtual Dump, so stations and cables add their headers.
  for (auto& child : children_) child->Dump();
}

void SpreadItem::Dump() { DumpItem(); }

void SpreadItem::ClearTestStatus(bool alsoUserSetting) {
  for (auto& child : children_) child->ClearTestStatus(alsoUserSetting);
}

void SpreadItem::ClearTestData(bool alsoUserSetting) {
  for (auto& child : children_) child->ClearTestData(alsoUserSetting);
}

void SpreadItem::ClearUsage() {
  for (auto& child : children_) child->ClearUsage();
}

// Positions are relative to the parent and summed up the whole chain. For a parent at (10;0;0) and
// an item at (2;1;0) the result is (12;1;0). A remote ancestor makes the result its own remote
// position; a remote item stays remote.
GridPoint SpreadItem::GetGridPosition(bool ownOnly) const {
  if (ownOnly || parent_ == nullptr) return position_;
  const GridPoint base = parent_->GetGridPosition(false);
  if (base.remote) return base;
  if (position_.remote) return position_;
  return GridPoint(base.x + position_.x, base.y + position_.y, base.z + position_.z, false);
}

// Unlike GetGridPosition, the sum stops below the first Station and leaves out the station's own
// position. With a station at (100;0;0), a cable at (10;0;0) and an electrode at (2;0;0), it gives
// (12;0;0). A remote item on the way returns that item's position.
GridPoint SpreadGridPosition(const SpreadItem* item) {
  GridPoint sum;
  for (const SpreadItem* at = item; at != nullptr && !AsKindOf<Station>(at); at = at->GetParent()) {
    const GridPoint& own = at->GetPosition();
    if (own.remote) return own;
    sum.x += own.x;
    sum.y += own.y;
    sum.z += own.z;
  }
  return sum;
}

wxString SpreadItem::OwnPositionText() const {
  return "<" + Num(position_.x) + ";" + Num(position_.y) + ";" + Num(position_.z) + ">";
}

// Column 2 shows the world position when a placement is given; otherwise it shows the item's own
// relative position.
wxString SpreadItem::GetColumnText(int column, const SpreadPlacement* task) const {
  switch (column) {
    case 1:
      return name_;
    case 2:
      if (task != nullptr) return PositionToText(task->GridToWorld(GetGridPosition(false)));
      return OwnPositionText();
    default:
      return wxString();
  }
}

wxString SpreadItem::GetCablesInUseText() const { return wxString(); }

void SpreadItem::AddChild(SpreadItem* item) {
  // The parent is set before the child is stored; the list then owns the child.
  item->SetParent(this);
  children_.emplace_back(item);
}

// The search is depth first and compares pointers only; the item itself counts as found.
SpreadItem* SpreadItem::FindDescendant(const SpreadItem* item) {
  if (item == this) return this;
  for (auto& child : children_) {
    if (SpreadItem* found = child->FindDescendant(item)) return found;
  }
  return nullptr;
}

void SpreadItem::SetPosition(const GridPoint& position) { position_ = position; }

// The position goes back to what the file last gave; see SetAttribute.
void SpreadItem::RestorePosition() { position_ = filePosition_; }

// Only direct children are counted, and only electrodes used at least once as AB or MN.
size_t SpreadItem::CountUsedElectrodes() const {
  size_t count = 0;
  for (auto& child : children_) {
    auto* e = AsKindOf<Electrode>(child.get());
    if (e != nullptr && (e->GetABCount() > 0 || e->GetMNCount() > 0)) ++count;
  }
  return count;
}

Electrode* SpreadItem::FirstElectrode() const {
  for (auto& child : children_) {
    if (auto* e = AsKindOf<Electrode>(child.get())) return e;
  }
  return nullptr;
}

size_t SpreadItem::CountCables() const {
  size_t count = 0;
  for (auto& child : children_) {
    if (child->IsKindOf(wxCLASSINFO(Cable))) ++count;
  }
  return count;
}

void SpreadItem::SetChildElectrodesUserSetting(int value) {
  for (auto& child : children_) {
    if (auto* e = AsKindOf<Electrode>(child.get())) e->SetUserSetting(value);
  }
}

// ---- Station ----

Station::Station() = default;

void Station::Dump() {
  std::printf("Station\n");
  DumpItem();
}

// ---- Cable ----

void Cable::LoadChildElement(const XMLElementDef& row, pugi::xml_node element) {
  // Only electrode rows that carry a class are built. An object of another class is deleted, so
  // nothing foreign enters the tree.
  if (row.id != XML_ID_ELECTRODE || row.kind == nullptr) return;
  wxObject* created = wxCreateDynamicObject(row.kind);
  if (created == nullptr) return;
  auto* item = AsKindOf<SpreadItem>(created);
  if (item == nullptr) {
    delete created;
    return;
  }
  // The child is attached before it loads, so it already has its parent while its attributes are
  // read.
  AddChild(item);
  item->LoadElement(element);
  // The electrode enters the spread's table only when this cable hangs directly under a Spread;
  // the table does not own it.
  if (auto* electrode = AsKindOf<Electrode>(item)) {
    // The spread has no class information of its own, so the language's cast finds it.
    if (auto* spread = dynamic_cast<Spread*>(parent_)) spread->AddElectrode(electrode);
  }
}

void Cable::Dump() { std::printf("Cable%s\n", name_.utf8_str().data()); }

wxString Cable::GetColumnText(int column, const SpreadPlacement*) const {
  return column == 1 ? name_ : wxString();
}

wxString Cable::GetCablesInUseText() const {
  // A cable's name is listed only while one of its direct electrodes is in use.
  return CountUsedElectrodes() > 0 ? name_ : wxString();
}

// ---- Electrode ----

Electrode::Electrode() : Electrode(-1, GridPoint(0, 0, 0, true)) {}

// The file position starts as the given position, so that restoring an electrode the file
// gives no coordinate keeps it remote.
Electrode::Electrode(int id, const GridPoint& position) : SpreadItem(id, position) {}

// Usage is matched case-insensitively as a substring, so "TX/RX" allows both. "tx" is set afresh
// on every usage attribute, but "rx" is only ever switched on. Other attributes go to SpreadItem.
void Electrode::SetAttribute(const XMLElementDef& row, const wxString& text) {
  switch (row.id) {
    case XML_ID_USAGE: {
      const wxString usage = text.Lower();
      mayTransmit_ = usage.Contains("tx");
      if (usage.Contains("rx")) mayReceive_ = true;
      break;
    }
    case XML_ID_SWITCHID:
      switchAddress_.switchId = TextToInt(text);
      break;
    case XML_ID_SWITCHADDRESS:
      switchAddress_.address = TextToInt(text);
      break;
    default:
      SpreadItem::SetAttribute(row, text);
      break;
  }
}

void Electrode::Dump() {
  std::printf("Electrode (AB=%d MN=%d)", abCount_, mnCount_);
  DumpItem();
}

// Resistance, current and usage counts are kept; only the status, and optionally the user setting,
// are reset.
void Electrode::ClearTestStatus(bool alsoUserSetting) {
  testStatus_ = TEST_NOT_TESTED;
  if (alsoUserSetting) userSetting_ = USER_NONE;
}

void Electrode::ClearTestData(bool alsoUserSetting) {
  testStatus_ = TEST_NOT_TESTED;
  resistanceOhm_ = 0;
  currentA_ = 0;
  testPositionId_ = -1;
  abCount_ = 0;
  mnCount_ = 0;
  if (alsoUserSetting) userSetting_ = USER_NONE;
}

void Electrode::ClearUsage() {
  abCount_ = 0;
  mnCount_ = 0;
}

// With userOnly, a failed test does not exclude the electrode.
bool Electrode::IsExcluded(bool userOnly) const {
  return IsUserExcluded() || (!userOnly && TestFailed());
}

bool Electrode::IsExcludedOrOk() const { return IsUserExcluded() || testStatus_ == TEST_OK; }

// A candidate is used at least once, may transmit, is not on the probe switch or a fixed M or N
// terminal, is not user-excluded and has not yet tested OK.
bool Electrode::IsTestCandidate() const {
  return switchAddress_.switchId != SWITCH_ID_PROBE && abCount_ + mnCount_ != 0 && mayTransmit_ &&
         !IsFixedTerminalM() && !IsFixedTerminalN() && !IsUserExcluded() && testStatus_ != TEST_OK;
}

bool Electrode::TakesPartInTest() const { return switchAddress_.IsValid() && IsTestCandidate(); }

bool Electrode::TerminalFitsRole(int role) const {
  // Only electrodes on the terminals switch are tied to one role, the one equal to their address,
  // and only for roles ROLE_A to ROLE_N.
  if (switchAddress_.switchId != SWITCH_ID_TERMINALS) return true;
  if (role < ROLE_A || role > ROLE_N) return true;
  return switchAddress_.address == role;
}

bool Electrode::CanTakeRole(int role) const {
  return switchAddress_.IsValid() && mayTransmit_ && switchAddress_.switchId != SWITCH_ID_PROBE &&
         TerminalFitsRole(role);
}

bool Electrode::CanBeUsedAs(int role) const {
  if (id_ == -1 || !switchAddress_.IsValid() || IsUserExcluded() || TestFailed()) return false;
  if (!TerminalFitsRole(role)) return false;
  // Roles ordered after ROLE_B need no transmit permission; ROLE_A and ROLE_B require it.
  return role > ROLE_B || mayTransmit_;
}

bool Electrode::IsSameElectrode(const Electrode& other) const {
  // Ids and positions are not compared, so the same connection under a different position still
  // matches.
  return switchAddress_.switchId == other.switchAddress_.switchId &&
         switchAddress_.address == other.switchAddress_.address && further_ == other.further_ &&
         name_ == other.name_;
}

wxString Electrode::GetColumnText(int column, const SpreadPlacement* task) const {
  switch (column) {
    case 0:
      if (userSetting_ == USER_EXCLUDE) return "X";
      if (userSetting_ == USER_EXCLUDE_BAD) return "x";
      return wxString();
    case 1:
    case 2:
      return SpreadItem::GetColumnText(column, task);
    case 3: {
      static const char* const kStatusText[] = {"", " Error", " *No contact*", " Bad", " Ok"};
      const wxString status =
          testStatus_ >= TEST_NOT_TESTED && testStatus_ <= TEST_OK ? kStatusText[testStatus_] : "";
      wxString unit;
      // Bad and OK show the resistance with 3 digits, unit and status. Other states show the
      // status and then the resistance with 2 digits in parentheses.
      if (testStatus_ == TEST_BAD || testStatus_ == TEST_OK) {
        const wxString number = FormatDataValue(resistanceOhm_, kDatatypeResistance, unit, 3);
        return number + unit + status;
      }
      return status + "(" + FormatDataValue(resistanceOhm_, kDatatypeResistance, unit, 2) + ")";
    }
    case 4: {
      if (!mayTransmit_ && !mayReceive_) return "(Not active)";
      if (abCount_ == 0 && mnCount_ == 0) return wxString();
      // Counts are shown only for directions the electrode may take: with both allowed and counts
      // 3 and 5 this gives "(AB:3 MN:5)".
      const auto ab = static_cast<size_t>(abCount_ > 0 ? abCount_ : 0);
      const auto mn = static_cast<size_t>(mnCount_ > 0 ? mnCount_ : 0);
      if (mayTransmit_ && abCount_ > 0) {
        if (mayReceive_ && mnCount_ > 0) return wxString::Format("(AB:%zu MN:%zu)", ab, mn);
        return wxString::Format("(AB:%zu)", ab);
      }
      if (mayReceive_ && mnCount_ > 0) return wxString::Format("(MN:%zu)", mn);
      return wxString();
    }
    case 5:
      // USER_EXCLUDE_BAD shows an empty cell here, while column 0 shows "x".
      switch (userSetting_) {
        case USER_NONE:
          return "Normal";
        case USER_USE:
          return "Use";
        case USER_EXCLUDE:
          return "Exclude";
        default:
          return wxString();
      }
    case 6:
      return further_ != 0 ? wxString::Format("%d", further_) : wxString();
    default:
      return wxString();
  }
}

wxString Electrode::GetPositionRoleText(const SpreadPlacement* task) const {
  // The position text comes first, followed by P when the electrode may receive and C when it may
  // transmit.
  wxString text = task != nullptr ? task->FormatItemPosition(this) : wxString();
  if (mayReceive_) text += "P";
  if (mayTransmit_) text += "C";
  return text;
}

wxString TestStatusText(int status) {
  static const char* const kText[] = {"?", "Fatal", "Fail", "Bad", "OK"};
  // Values below the range give "?" and values above it give "Test error", so the index stays
  // inside the table.
  if (status < TEST_NOT_TESTED) return "?";
  if (status > TEST_OK) return "Test error";
  return kText[status];
}

wxString UserSettingText(int setting) {
  static const char* const kText[] = {"", "Use", "Exclude", "Exclude bad"};
  // Values below the range give "?" and values above it give "? error".
  if (setting < USER_NONE) return "?";
  if (setting > USER_EXCLUDE_BAD) return "? error";
  return kText[setting];
}
