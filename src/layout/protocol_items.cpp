// Electrode pairs, measures and data-point items of a protocol. Items are merged by their key
// text and kept in insertion order; the AB and MN counters of the electrodes always show the
// pending uses that the items reserved.
#include "layout/protocol_items.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "layout/electrode.h"
#include "layout/protocol.h"

namespace {

// kLetters is indexed by the role itself, so this relies on ROLE_G being 0 and the five roles
// being consecutive; any other role prints "?".
const char* RoleLetter(int role) {
  static const char* const kLetters[] = {"G", "A", "B", "M", "N"};
  return role >= ROLE_G && role <= ROLE_N ? kLetters[role] : "?";
}

bool IsTxRole(int role) { return role == ROLE_A || role == ROLE_B; }
bool IsRxRole(int role) { return role == ROLE_M || role == ROLE_N; }

// A pair that has no data point yet counts as status 0, the status IsPending and Reserve treat as
// still to measure.
int StatusOf(const ElectrodePair& pair) { return pair.datapoint ? pair.datapoint->status : 0; }

wxString PointText(const GeoPoint& p) {
  if (p.remote) return "R";
  return wxString::Format("%g;%g;%g", p.x, p.y, p.z);
}

}  // namespace

// Any negative channel other than the two markers gives an empty text.
wxString ChannelText(int channel) {
  if (channel == kChannelAll) return "(*)";
  if (channel == kChannelRemaining) return "+";
  if (channel >= 0) return wxString::Format("(#%d)", channel);
  return wxString();
}

// Both ends must carry a transmit role; a mixed pair such as A with M is neither TX nor RX, so
// Resolves, AddUsage and Reserve ignore it.
bool ElectrodePair::IsTx() const { return IsTxRole(first.role) && IsTxRole(second.role); }

bool ElectrodePair::IsRx() const { return IsRxRole(first.role) && IsRxRole(second.role); }

Electrode* ElectrodePair::GetElectrode(ProtocolTask* task, bool firstRef) const {
  if (!task) return nullptr;
  return task->FindSpreadItem(firstRef ? first : second);
}

// The first reference must be usable as A (or M) and the second as B (or N); an end missing from
// the spread fails the pair.
bool ElectrodePair::Resolves(ProtocolTask* task) const {
  if (!task) return false;
  Electrode* a = GetElectrode(task, true);
  Electrode* b = GetElectrode(task, false);
  if (!a || !b) return false;
  if (IsTx()) return task->CanBeUsedAs(a, ROLE_A) && task->CanBeUsedAs(b, ROLE_B);
  if (IsRx()) return task->CanBeUsedAs(a, ROLE_M) && task->CanBeUsedAs(b, ROLE_N);
  return false;
}

// Each end found on the spread gets delta on its AB counter for a TX pair or its MN counter for an
// RX pair; ends not found are skipped.
void ElectrodePair::AddUsage(ProtocolTask* task, int delta) const {
  if (!task || !(IsTx() || IsRx())) return;
  for (bool firstRef : {true, false}) {
    if (Electrode* electrode = GetElectrode(task, firstRef)) {
      task->AddUsage(electrode, IsTx(), delta);
    }
  }
}

// The key text is both position texts run together, then the channel number for an RX pair, then
// "@" and the range id when rangeFlag is set; with channel 3 and range 5 it ends in "3@5".
wxString ElectrodePair::Describe(ProtocolTask* task) const {
  if (!task) return wxString();
  // Keys are built for every data point on each synchronisation: plain integer texts here
  // avoid the cost of wxString::Format and read the same ("%d", "@%u").
  wxString text = task->FormatItemPosition(first);
  text += task->FormatItemPosition(second);
  if (IsRx()) text += wxString::FromAscii(std::to_string(channel).c_str());
  if (rangeFlag) {
    text += '@';
    text += wxString::FromAscii(std::to_string(static_cast<unsigned>(rangeId)).c_str());
  }
  return text;
}

// An RX pair with no data point yet is measurable once it resolves; with one, that data point must
// still be pending and pass the data-type filter.
bool ElectrodePair::IsMeasurable(ProtocolTask* task) const {
  if (!IsRx() || !Resolves(task)) return false;
  return !datapoint || (datapoint->IsPending(task) && datapoint->AcceptsDataType(task));
}

void ElectrodePair::Dump(ProtocolTask* task) const {
  wxString line = "(CS (Wait) ";
  for (const SpreadElectrodeRef* ref : {&first, &second}) {
    line += wxString::Format(" %s%d", RoleLetter(ref->role), ref->index);
  }
  line += ChannelText(channel) + " Name:" + text + ")";
  std::printf("%s", line.utf8_str().data());
  if (datapoint) {
    std::printf(" -->");
    datapoint->Dump(task);
  }
}

bool ProtocolMeasure::HasTxPair() const {
  return std::any_of(pairs.begin(), pairs.end(), [](const ElectrodePair& p) { return p.IsTx(); });
}

// Takes back the AB use that Reserve put on each TX end; it answers 1 whatever it finds.
int ProtocolMeasure::ReleaseTx(ProtocolTask* task) {
  for (const ElectrodePair& pair : pairs) {
    if (pair.IsTx()) pair.AddUsage(task, -1);
  }
  return 1;
}

// Every TX pair must resolve or nothing is reserved and 0 comes back. Each pending, measurable RX
// pair gets one MN use, and the TX ends get one AB use per measure only when at least one RX pair
// was reserved. Example: one TX pair and three RX pairs, two pending, answers 2; those two RX
// pairs' ends rise by 1 and A and B by 1.
int ProtocolMeasure::Reserve(ProtocolTask* task) {
  for (const ElectrodePair& pair : pairs) {
    if (pair.IsTx() && !pair.Resolves(task)) return 0;
  }
  int reserved = 0;
  for (const ElectrodePair& pair : pairs) {
    if (pair.IsRx() && pair.Resolves(task) && StatusOf(pair) == 0 && pair.IsMeasurable(task)) {
      pair.AddUsage(task, +1);
      ++reserved;
    }
  }
  if (reserved > 0) {
    for (const ElectrodePair& pair : pairs) {
      if (pair.IsTx()) pair.AddUsage(task, +1);
    }
  }
  return reserved;
}

// Same TX check as Reserve, but no counter changes; true as soon as one pair is measurable and
// unmeasured.
bool ProtocolMeasure::HasPendingRx(ProtocolTask* task) const {
  for (const ElectrodePair& pair : pairs) {
    if (pair.IsTx() && !pair.Resolves(task)) return false;
  }
  return std::any_of(pairs.begin(), pairs.end(), [task](const ElectrodePair& p) {
    return p.IsMeasurable(task) && StatusOf(p) == 0;
  });
}

// Without pendingOnly every RX pair counts and the spread is not consulted; with it, an
// unresolvable TX pair makes the whole answer 0, even after RX pairs were already counted.
int ProtocolMeasure::CountRxPairs(ProtocolTask* task, bool pendingOnly) const {
  int count = 0;
  for (const ElectrodePair& pair : pairs) {
    if (!pendingOnly) {
      if (pair.IsRx()) ++count;
      continue;
    }
    if (pair.IsTx() && !pair.Resolves(task)) return 0;
    if (pair.IsRx() && pair.Resolves(task) && StatusOf(pair) == 0) ++count;
  }
  return count;
}

// The first RX pair with a non-zero mode decides, as in GetRxValue; 0 when there is none.
int ProtocolMeasure::FindRxData() const {
  for (const ElectrodePair& pair : pairs) {
    if (pair.IsRx() && pair.Mode != 0) return pair.Mode;
  }
  return 0;
}

double ProtocolMeasure::GetRxValue() const {
  for (const ElectrodePair& pair : pairs) {
    if (pair.IsRx() && pair.Mode != 0) return pair.ModeValue;
  }
  return 0.0;
}

void ProtocolMeasure::Dump(ProtocolTask* task) const {
  std::printf(" M:");
  for (const ElectrodePair& pair : pairs) pair.Dump(task);
  std::printf("\n");
}

DatapointItem* DatapointKeyMap::Find(const std::string& key) const {
  const auto it = index_.find(key);
  return it == index_.end() ? nullptr : it->second;
}

// An existing key wins: the new item is destroyed and the stored one returned, so callers must use
// the returned pointer. items_ owns in insertion order; index_ holds raw pointers into it.
DatapointItem* DatapointKeyMap::Insert(const std::string& key,
                                       std::unique_ptr<DatapointItem> item) {
  if (DatapointItem* existing = Find(key)) return existing;
  DatapointItem* raw = item.get();
  items_.push_back(std::move(item));
  index_.emplace(key, raw);
  return raw;
}

// index_ points into items_, so both are emptied together.
void DatapointKeyMap::Clear() {
  index_.clear();
  items_.clear();
}

int DatapointItem::GetMode() const {
  for (const ElectrodePair& pair : pairs) {
    if (pair.IsRx() && pair.Mode != 0) return pair.Mode;
  }
  return 0;
}

// Unlike GetMode, when no RX pair has a mode this falls back to the last RX pair's value; with TX
// then RX (mode 0, value 2.5) it answers 2.5.
double DatapointItem::GetModeValue() const {
  const ElectrodePair* lastRx = nullptr;
  for (const ElectrodePair& pair : pairs) {
    if (!pair.IsRx()) continue;
    if (pair.Mode != 0) return pair.ModeValue;
    lastRx = &pair;
  }
  return lastRx ? lastRx->ModeValue : 0.0;
}

// With no task, no protocol or an empty filter every mode passes; otherwise GetMode must be
// listed, so mode 0 passes only when 0 is in the filter.
bool DatapointItem::AcceptsDataType(ProtocolTask* task) const {
  Protocol* protocol = task ? task->GetProtocol() : nullptr;
  if (!protocol || protocol->GetDataTypeFilter().empty()) return true;
  const std::vector<int>& filter = protocol->GetDataTypeFilter();
  return std::find(filter.begin(), filter.end(), GetMode()) != filter.end();
}

bool DatapointItem::IsPending(ProtocolTask* task) const {
  if (status != 0) return false;
  for (const ElectrodePair& pair : pairs) {
    if (!pair.Resolves(task)) return false;
  }
  return AcceptsDataType(task);
}

// Each link is a measure RX pair Reserve gave one MN use to; this gives it back. TX uses are
// released by ReleaseTx, not here.
void DatapointItem::MarkStatus(ProtocolTask* task, int value) {
  status = value;
  for (ElectrodePair* link : links) link->AddUsage(task, -1);
}

// The first RX pair's focus point decides; without an RX pair the default point at the origin, not
// remote, comes back.
WorldPoint DatapointItem::GetFocusPoint(ProtocolTask*) const {
  for (const ElectrodePair& pair : pairs) {
    if (pair.IsRx()) {
      const GeoPoint& p = pair.focusPoint;
      return WorldPoint(p.x, p.y, p.z, p.remote);
    }
  }
  return WorldPoint();
}

// The point goes to every linked measure pair and to the item's own first RX pair, which
// GetFocusPoint reads back.
void DatapointItem::SetFocusPoint(ProtocolTask*, const WorldPoint& world) {
  GeoPoint point;
  point.x = world.x;
  point.y = world.y;
  point.z = world.z;
  point.remote = world.remote;
  for (ElectrodePair* link : links) link->focusPoint = point;
  for (ElectrodePair& pair : pairs) {
    if (pair.IsRx()) {
      pair.focusPoint = point;
      break;
    }
  }
}

// Without a current station the outputs stay untouched. Only the first TX pair fills a and b and
// the first RX pair m and n. Example: electrode at (2,0,0) and station at (10,5,0) give (12,5,0);
// a remote electrode or a remote station gives that remote point.
void DatapointItem::GetElectrodePositions(ProtocolTask* task, GridPoint& a, GridPoint& b,
                                          GridPoint& m, GridPoint& n) const {
  GridPoint station;
  if (!task || !task->GetStationPosition(&station)) return;
  auto place = [&](const ElectrodePair& pair, bool firstRef, GridPoint& out) {
    Electrode* electrode = pair.GetElectrode(task, firstRef);
    if (!electrode) return;
    const GridPoint own = task->GetElectrodeGridPosition(electrode);
    if (own.remote) {
      out = own;
    } else if (station.remote) {
      out = station;
    } else {
      out.x = own.x + station.x;
      out.y = own.y + station.y;
      out.z = own.z + station.z;
      out.remote = false;
    }
  };
  bool txFound = false;
  bool rxFound = false;
  for (const ElectrodePair& pair : pairs) {
    if (!txFound && pair.IsTx()) {
      place(pair, true, a);
      place(pair, false, b);
      txFound = true;
    } else if (!rxFound && pair.IsRx()) {
      place(pair, true, m);
      place(pair, false, n);
      rxFound = true;
    }
    if (txFound && rxFound) break;
  }
}

// Only presence on the spread is checked, not whether the electrodes may serve in their roles as
// Resolves does.
bool DatapointItem::ElectrodesInSpread(ProtocolTask* task) const {
  for (const ElectrodePair& pair : pairs) {
    if (!pair.GetElectrode(task, true) || !pair.GetElectrode(task, false)) return false;
  }
  return true;
}

// Pair descriptions in pair order; BuildDatapoints puts the TX pairs first, so equal TX pairs with
// equal RX pairs give equal keys.
std::string DatapointItem::Key(ProtocolTask* task) const {
  wxString key;
  for (const ElectrodePair& pair : pairs) key += pair.Describe(task);
  return std::string(key.utf8_str().data());
}

void DatapointItem::Dump(ProtocolTask* task) const {
  wxString line = " (DP ";
  for (const ElectrodePair& pair : pairs) {
    line += wxString::Format(" %s%d %s%d", RoleLetter(pair.first.role), pair.first.index,
                             RoleLetter(pair.second.role), pair.second.index);
    line += ChannelText(pair.channel) + " Name:" + pair.text;
  }
  line += wxString::Format(" (%zu links)DP:(ID%d) #", links.size(), datapointId);
  line += wxString::FromUTF8(Key(task).c_str());
  line += wxString::Format("# Status:%dFocus:", status);
  const WorldPoint focus = GetFocusPoint(task);
  GeoPoint p;
  p.x = focus.x;
  p.y = focus.y;
  p.z = focus.z;
  p.remote = focus.remote;
  line += PointText(p) + "Enabled)\n";
  std::printf("%s", line.utf8_str().data());
}

// Each RX pair becomes an item of every TX pair plus that RX pair. RX pairs whose keys match, in
// this or another measure, share one item and each adds a link; since the channel enters the key,
// RX pairs on channels 1 and 2 give two items.
void BuildDatapoints(ProtocolMeasure& measure, DatapointKeyMap& map, ProtocolTask* task) {
  DatapointItem prototype;
  for (const ElectrodePair& pair : measure.pairs) {
    if (!pair.IsTx()) continue;
    prototype.pairs.push_back(pair);
    // The copy carries the measure pair's data-point pointer; it is cleared so an item's own pairs
    // never point at an item.
    prototype.pairs.back().datapoint = nullptr;
  }
  for (ElectrodePair& pair : measure.pairs) {
    if (!pair.IsRx()) continue;
    auto item = std::make_unique<DatapointItem>(prototype);
    item->pairs.push_back(pair);
    item->pairs.back().datapoint = nullptr;
    const std::string key = item->Key(task);
    DatapointItem* shared = map.Insert(key, std::move(item));
    // The measure pair and the item point at each other; MarkStatus and SetFocusPoint reach the
    // measure pairs through these links.
    shared->links.push_back(&pair);
    pair.datapoint = shared;
  }
}
