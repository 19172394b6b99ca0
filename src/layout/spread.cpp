// Reading a spread file into cables, electrodes and positions, and the spread's lookups,
// exclusions and guided moves. The electrode table only points into the cables; clearing
// the spread destroys the cables and empties the table with them.
#include "layout/spread.h"

#include <wx/filename.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <regex>

#include "core/utils.h"
#include "layout/actions.h"
#include "layout/nesting_depth.h"

namespace {

// Names in the order the file's text is searched: longer names first, so that "P1P2Half"
// is not read as "P1".
struct PoleModeWord {
  const char* name;
  int mode;
};
// PoleModeFromText tests these in array order with Contains, so a text holding two different names
// takes the one listed earlier here, not the one that comes first in the text.
const PoleModeWord kPoleModeSearchOrder[] = {
    {"P1P2Half", POLE_MODE_P1P2HALF}, {"P1Half", POLE_MODE_P1HALF}, {"P2Half", POLE_MODE_P2HALF},
    {"P1All", POLE_MODE_P1ALL},       {"P2All", POLE_MODE_P2ALL},   {"NoPol", POLE_MODE_NOPOL},
    {"P1P2", POLE_MODE_P1P2},         {"P1", POLE_MODE_P1},         {"P2", POLE_MODE_P2},
};

// A decimal number of a position element: 0 for a text that is no number.
double PositionNumber(pugi::xml_node element) {
  double value = 0;
  // ToCDouble parses with the C locale, so the decimal separator is always '.'; when it fails, the
  // value it may have partly written is discarded and 0 is returned instead.
  return ElementText(element).ToCDouble(&value) ? value : 0.0;
}

// The leading decimal integer of a text (sign allowed); 0 when it has none.
int LeadingInt(const wxString& text) {
  // strtol stops at the first non-digit, so "3x" gives 3 and "abc" gives 0.
  const long value = std::strtol(text.utf8_str().data(), nullptr, 10);
  // Where long is wider than int, a value that does not fit in an int becomes 0 rather than being
  // truncated.
  if (value < INT_MIN || value > INT_MAX) return 0;
  return static_cast<int>(value);
}

}  // namespace

const char* PoleModeName(int mode) {
  // Indexed by the PoleMode value itself, so the order must match the enum (0 NoPol up to 8
  // P2All).
  static const char* const kNames[] = {"NoPol",  "P1",       "P2",    "P1P2", "P1Half",
                                       "P2Half", "P1P2Half", "P1All", "P2All"};
  if (mode < POLE_MODE_NOPOL || mode > POLE_MODE_P2ALL) return "";
  return kNames[mode];
}

void ClearElectrodeStateCounts(ElectrodeStateCounts& counts) { counts.fill(0); }

Spread::Spread() : identity_(NewObjectIdentity()) {}

void Spread::Load(const wxString& fileName) {
  // An equal name returns at once, even when the earlier load of that name failed, because the
  // name is stored before parsing.
  if (fileName == fileName_) return;
  // Clearing first keeps cables of another file from mixing with the new ones.
  Clear();
  fileName_ = fileName;

  wxFileName file(fileName);
  // A relative name is resolved against the current working directory.
  file.MakeAbsolute();
  const wxString fullPath = file.GetFullPath();
  pugi::xml_document doc;
  const pugi::xml_parse_result result =
      doc.load_file(fullPath.fn_str().data(), XMLParseOptions, pugi::encoding_auto);
  const char* error = nullptr;
  pugi::xml_node root;
  // The loading objects recurse once per element level.
  const std::string tooDeep = NestingTooDeepText();
  if (!result) {
    error = result.description();
  } else {
    root = doc.child("Spread");
    if (!root) {
      error = "No Spread element";
    } else if (XmlTreeTooDeep(root)) {
      error = tooDeep.c_str();
    }
  }
  if (error != nullptr) {
    std::printf("Load spread exception %s %s", fullPath.utf8_str().data(), error);
  } else {
    // Elements are loaded only when the document parsed, has a Spread root and is not nested too
    // deeply.
    LoadElement(root);
  }
  // Runs in both cases; with no positions read it returns at once.
  FixPositions();
}

void Spread::FixPositions() {
  size_t rollalongs = 0;
  for (const SpreadPosition& p : positions_) {
    if (p.rollalong) ++rollalongs;
  }
  if (rollalongs == 0) return;
  // Mixed lists keep only the CreateStation entries: Rollalong, Rollalong, CreateStation leaves
  // just the CreateStation.
  if (rollalongs < positions_.size()) {
    // A spread that creates stations by its own rules does not roll along.
    std::vector<SpreadPosition> kept;
    for (const SpreadPosition& p : positions_) {
      if (!p.rollalong) kept.push_back(p);
    }
    positions_.swap(kept);
    return;
  }
  // Every position rolls along here; unnamed ones get a name from their offset, e.g. an offset of
  // 10, 0, 2.5 gives "Move 10;0;2.5".
  for (SpreadPosition& p : positions_) {
    if (!p.text.empty()) continue;
    if (p.offset.remote) {
      p.text = "Move R";
    } else {
      p.text = wxString::Format("Move %g;%g;%g", p.offset.x, p.offset.y, p.offset.z);
    }
  }
  if (positions_.size() == 1) {
    // A single step: the unmoved spread is position 1 and the step position 2.
    SpreadPosition unmoved;
    unmoved.rollalong = true;
    unmoved.text = "No MOVE";
    unmoved.nextRollalong = 2;
    positions_.insert(positions_.begin(), unmoved);
  }
}

void Spread::Clear() {
  electrodes_.clear();  // before the cables, so the table never points at freed electrodes
  DestroyChildren();
  identity_ = NewObjectIdentity();
  fileName_.clear();
  id_ = -1;
  positions_.clear();
  // Forgetting the pole mode lets GetFixedRxTerminals compute it again for the next file.
  poleModeKnown_ = false;
  poleMode_ = POLE_MODE_NOPOL;
}

bool Spread::PoleModeFromText(const wxString& text) {
  // The first entry found wins, e.g. a text containing "P1P2" sets POLE_MODE_P1P2. When nothing
  // matches, the earlier pole mode and its known flag stay as they were.
  for (const PoleModeWord& word : kPoleModeSearchOrder) {
    if (text.Contains(word.name)) {
      poleMode_ = word.mode;
      poleModeKnown_ = true;
      std::printf("Spread uses PoleMode:%s\n", word.name);
      return true;
    }
  }
  std::fprintf(stderr, "*** PoleMode not valid: %s\n", text.utf8_str().data());
  return false;
}

void Spread::SetAttribute(const XMLElementDef& row, const wxString& text) {
  // The spread's own name, id and position are not taken from the file.
  if (row.id == XML_ID_POLEMODE) PoleModeFromText(text);
}

void Spread::LoadChildElement(const XMLElementDef& row, pugi::xml_node element) {
  switch (row.id) {
    case XML_ID_ROLLALONG:
      ParsePosition(element, true);
      break;
    case XML_ID_CREATESTATION:
      ParsePosition(element, false);
      break;
    case XML_ID_CABLE: {
      if (row.kind == nullptr) break;
      // The cable's class is created by the name in row.kind; a row without a kind or an unknown
      // class is skipped.
      wxObject* created = wxCreateDynamicObject(row.kind);
      if (created == nullptr) break;
      auto* item = AsKindOf<SpreadItem>(created);
      // An object that is not a SpreadItem is deleted so it does not leak.
      if (item == nullptr) {
        delete created;
        break;
      }
      // From here the spread's children hold the item; it is attached before its own elements are
      // read.
      AddChild(item);
      item->LoadElement(element);
      break;
    }
    default:
      break;
  }
}

void Spread::ParsePosition(pugi::xml_node element, bool rollalong) {
  // Missing X, Y or Z keep the default offset coordinates; only the first Name child is read.
  SpreadPosition position;
  position.rollalong = rollalong;
  bool hasCoordinate = false;
  if (pugi::xml_node x = element.child("X")) {
    position.offset.x = PositionNumber(x);
    hasCoordinate = true;
  }
  if (pugi::xml_node y = element.child("Y")) {
    position.offset.y = PositionNumber(y);
    hasCoordinate = true;
  }
  if (pugi::xml_node z = element.child("Z")) {
    position.offset.z = PositionNumber(z);
    hasCoordinate = true;
  }
  if (pugi::xml_node name = element.child("Name")) position.text = ElementText(name);
  for (pugi::xml_node exclude : element.children("Exclude")) {
    const wxString pattern = ElementText(exclude);
    if (pattern.empty()) break;  // an Exclude without text ends the list
    position.excludePatterns.push_back(pattern);
  }
  if (pugi::xml_node next = element.child("NextRollalong")) {
    // Without a NextRollalong element the default of 2 stays.
    position.nextRollalong = LeadingInt(ElementText(next));
  }
  // A position with none of X, Y or Z is dropped, even when it has a Name or Exclude patterns.
  if (hasCoordinate) AddPosition(position);
}

void Spread::ClearTestStatus(bool alsoUserSetting) {
  for (auto& cable : children_) cable->ClearTestData(alsoUserSetting);
  if (!alsoUserSetting) return;
  // With no position chosen (positionId_ -1), PositionAt returns the first position, so its
  // patterns apply.
  if (const SpreadPosition* position = PositionAt(positionId_)) {
    for (const wxString& pattern : position->excludePatterns) ExcludeMatching(pattern);
  }
}

wxString Spread::GetCablesInUseText() const {
  wxString text;
  // Each cable's text is followed by a space, so the result ends with one; it is empty with no
  // cables.
  for (auto& cable : children_) text += cable->GetCablesInUseText() + " ";
  return text;
}

Electrode* Spread::FindElectrode(int index, int role) const {
  // Index 0 also needs a non-empty table: on an empty table even the remote lookup gives null.
  if (index < 0 || static_cast<size_t>(index) >= electrodes_.size()) return nullptr;
  if (index > 0) return electrodes_[index];
  // Index 0 names the remote electrode of pole arrays.
  for (Electrode* e : electrodes_) {
    if (e != nullptr && e->GetPosition().remote && e->CanBeUsedAs(role)) return e;
  }
  return nullptr;
}

ExternalUnitConfig Spread::GetLastSwitchAddress(int switchId) const {
  const Electrode* last = nullptr;
  for (const Electrode* e : electrodes_) {
    if (e == nullptr || e->GetSwitchAddress().switchId != switchId || e->IsExcluded(true)) {
      continue;
    }
    // The strict comparison keeps the earlier electrode in table order when two share the highest
    // address.
    if (last == nullptr || e->GetSwitchAddress().address > last->GetSwitchAddress().address) {
      last = e;
    }
  }
  if (last != nullptr) return last->GetSwitchAddress();
  ExternalUnitConfig none;
  none.switchId = -1;
  return none;
}

int Spread::GetFixedRxTerminals() {
  // A PoleMode element read from the file sets the known flag first, so this computation is
  // skipped. Otherwise an electrode on M gives 1 (P1), on N gives 2 (P2), both give 3 (P1P2); the
  // Half and All modes never arise here.
  if (!poleModeKnown_) {
    int mode = POLE_MODE_NOPOL;
    for (const Electrode* e : electrodes_) {
      if (e == nullptr) continue;
      if (e->IsFixedTerminalM()) mode |= POLE_MODE_P1;
      if (e->IsFixedTerminalN()) mode |= POLE_MODE_P2;
    }
    poleMode_ = mode;
    poleModeKnown_ = true;
  }
  return poleMode_;
}

bool Spread::AnyElectrodeToTest() const {
  for (const Electrode* e : electrodes_) {
    if (e != nullptr && e->TakesPartInTest()) return true;
  }
  return false;
}

// Counters are only added to, never reset; callers clear them with ClearElectrodeStateCounts
// first.
void Spread::CountElectrodeStates(ElectrodeStateCounts& counts) const {
  constexpr int kUserSettingBase = 5;  // counters 5-8 follow the five test states
  for (const Electrode* e : electrodes_) {
    if (e == nullptr) continue;
    const int status = e->GetTestStatus();
    const int setting = e->GetUserSetting();
    // The status is used directly as the index and the setting offset by 5; values outside their
    // ranges are not counted.
    if (status >= TEST_NOT_TESTED && status <= TEST_OK) ++counts[status];
    if (setting >= USER_NONE && setting <= USER_EXCLUDE_BAD) ++counts[kUserSettingBase + setting];
  }
}

void Spread::GetExtent(GridPoint& min, GridPoint& max) const {
  bool first = true;
  for (const Electrode* e : electrodes_) {
    if (e == nullptr) continue;
    // Where the electrode lies on the spread: a cable's offset moves its electrodes.
    const GridPoint p = SpreadGridPosition(e);
    if (p.remote) continue;
    // The first non-remote electrode sets both min and max; later ones only widen them.
    if (first) {
      min = GridPoint(p.x, p.y, p.z);
      max = min;
      first = false;
      continue;
    }
    min.x = std::min(min.x, p.x);
    min.y = std::min(min.y, p.y);
    min.z = std::min(min.z, p.z);
    max.x = std::max(max.x, p.x);
    max.y = std::max(max.y, p.y);
    max.z = std::max(max.z, p.z);
  }
}

void Spread::ListItems(std::vector<SpreadItem*>& list) {
  list.push_back(this);
  for (auto& cable : children_) {
    list.push_back(cable.get());
    for (size_t i = 0; i < cable->GetChildCount(); ++i) list.push_back(cable->GetChild(i));
  }
}

const SpreadPosition* Spread::PositionAt(int n) const {
  if (positions_.empty()) return nullptr;
  // Positions are 1-based: with three positions, n of 0 or 1 gives the first, n of 3 the last, and
  // n of 4 null.
  if (n <= 1) return &positions_.front();
  if (static_cast<size_t>(n) > positions_.size()) return nullptr;
  return &positions_[static_cast<size_t>(n) - 1];
}

GridPoint Spread::GetPosition(int n) const {
  const SpreadPosition* p = PositionAt(n);
  return p != nullptr ? p->offset : GridPoint();
}

int Spread::GetNextRollalong(int n) const {
  const SpreadPosition* p = PositionAt(n);
  // A missing position or a nextRollalong of -1 keeps the station at n.
  if (p == nullptr || p->nextRollalong == -1) return n;
  return p->nextRollalong;
}

wxString Spread::GetPositionText(int n) const {
  const SpreadPosition* p = PositionAt(n);
  return p != nullptr ? p->text : wxString();
}

void Spread::AddElectrode(Electrode* electrode) {
  const int id = electrode->GetId();
  if (id < 0 || id > MaxElectrodeId) {
    std::fprintf(stderr, "*** Electrode %s with Id %d is not in the electrode table\n",
                 electrode->GetName().utf8_str().data(), id);
    return;
  }
  const auto index = static_cast<size_t>(id);
  // The table grows to id + 1 with null gaps: ids 1 and 5 give a size of 6, with entries 0, 2, 3
  // and 4 null.
  if (electrodes_.size() <= index) electrodes_.resize(index + 1, nullptr);
  electrodes_[index] = electrode;
}

void Spread::ApplyMoveActions(const SelectEntry* entry) {
  for (Electrode* e : electrodes_) {
    // Restoring first keeps moves from piling up across calls.
    if (e != nullptr) e->RestorePosition();
  }
  if (entry == nullptr) return;
  for (const auto& action : entry->moves) {
    const auto* move = AsKindOf<MoveElectrodeAction>(action.get());
    if (move == nullptr) continue;
    if (move->electrode < 0) continue;  // no electrode given
    // A move naming an index outside the table, or a null entry, is skipped.
    if (Electrode* e = GetElectrode(static_cast<size_t>(move->electrode))) {
      e->SetPosition(move->position);
    }
  }
}

void Spread::ExcludeMatching(const wxString& pattern) {
  std::wregex expression;
  try {
    // POSIX extended syntax on wide strings, so non-ASCII names are compared by character.
    expression.assign(pattern.ToStdWstring(), std::regex::extended);
  } catch (const std::regex_error&) {
    std::fprintf(stderr, "*** Exclude pattern not valid: %s\n", pattern.utf8_str().data());
    return;
  }
  std::vector<SpreadItem*> items;
  // The list includes the spread itself; a match on its name is neither an electrode nor a cable
  // and changes nothing.
  ListItems(items);
  for (SpreadItem* item : items) {
    // regex_search matches anywhere in the name: "C1" finds both "C1" and "C12" unless anchored.
    if (!std::regex_search(item->GetName().ToStdWstring(), expression)) continue;
    if (auto* electrode = AsKindOf<Electrode>(item)) {
      electrode->SetUserSetting(USER_EXCLUDE);
    } else if (AsKindOf<Cable>(item) != nullptr) {
      item->SetChildElectrodesUserSetting(USER_EXCLUDE);
    }
  }
}

void Spread::ExcludeFailedElectrodes() {
  for (Electrode* e : electrodes_) {
    if (e == nullptr) continue;
    const int status = e->GetTestStatus();
    // Electrodes already excluded by the user keep their setting.
    if ((status == TEST_FATAL || status == TEST_FAIL) && !e->IsExcluded(true)) {
      e->SetUserSetting(USER_EXCLUDE_BAD);
    }
  }
}
