// The protocol of a protocol file: reading it and selecting measures. Items are rebuilt for
// the task before any count or selection; a reload drops the items of the old measures so
// that no item ever points at a destroyed pair.
#include "layout/xmlprotocol.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>

#include "core/c_locale.h"
#include "core/locks.h"
#include "core/message.h"
#include "core/ui_message_server.h"
#include "layout/channel_assignment.h"
#include "layout/actions.h"
#include "layout/nesting_depth.h"
#include "layout/xml_loader.h"

namespace {

// Ids of the protocol table's own elements (the rest are shared with the spread table).
constexpr uint32_t kIdProtocol = 5;
// Ids of elements found only in protocol files; their numbers fill the gaps the shared ids leave,
// so each id names one element in either table.
constexpr uint32_t kIdSpreadFile = 28;
constexpr uint32_t kIdRangeId = 29;
constexpr uint32_t kIdExtraSetup = 33;
constexpr uint32_t kIdGeometric = 34;
constexpr uint32_t kIdMove = 35;
constexpr uint32_t kIdUserSelect = 36;
constexpr uint32_t kIdSelect = 37;

// Unlike the spread table, this one has no own-text row, so findElement searches every row here,
// the Protocol root included.
const XMLElementDef ProtocolElementTable[] = {
    {XML_ID_CABLE, "Cable", "Cable"},
    {XML_ID_ELECTRODE, "Electrode", "Electrode"},
    {kIdProtocol, "Protocol", nullptr},
    {XML_ID_NAME, "Name", nullptr},
    {XML_ID_ID, "Id", nullptr},
    {XML_ID_X, "X", nullptr},
    {XML_ID_Y, "Y", nullptr},
    {XML_ID_Z, "Z", nullptr},
    {XML_ID_USAGE, "Usage", nullptr},
    {XML_ID_SWITCHID, "SwitchId", nullptr},
    {XML_ID_SWITCHADDRESS, "SwitchAddress", nullptr},
    {kIdExtraSetup, "ExtraSetup", nullptr},
    {kIdGeometric, "Geometric", nullptr},
    {kIdMove, "Move", nullptr},
    {kIdUserSelect, "UserSelect", nullptr},
    {kIdSelect, "Select", nullptr},
    {XML_ID_DESCRIPTION, "Description", nullptr},
    {XML_ID_ARRAYCODE, "Arraycode", nullptr},
    {kIdSpreadFile, "SpreadFile", nullptr},
    {XML_ID_SEQUENCE, "Sequence", "ProtocolItem"},
    {XML_ID_MEASURE, "Measure", "ProtocolItem"},
    {XML_ID_TX, "Tx", "ProtocolItem"},
    {XML_ID_RX, "Rx", "ProtocolItem"},
    {XML_ID_A, "A", "ElectrodeRefItem"},
    {XML_ID_B, "B", "ElectrodeRefItem"},
    {XML_ID_M, "M", "ElectrodeRefItem"},
    {XML_ID_N, "N", "ElectrodeRefITem"},
    {XML_ID_PRIO, "Prio", nullptr},
    {XML_ID_CHANNEL, "Channel", "ProtocolItem"},
    {XML_ID_NOTE, "Note", nullptr},
    {XML_ID_FOCUS, "Focus", "ProtocolItem"},
    {kIdRangeId, "RangeId", nullptr},
    {XML_ID_SURVEYTYPE, "SurveyType", nullptr},
    {XML_ID_DIMENSIONS, "Dimensions", nullptr},
    {XML_ID_UI, "UI", nullptr},
    {XML_ID_DIRECTION, "Direction", nullptr},
    {XML_ID_TIMELAPS, "TimeLaps", nullptr},
    {XML_ID_TOWEDARRAY, "TowedArray", nullptr},
};
// The row count comes from the array itself, so adding a row needs no other change.
constexpr size_t kProtocolTableSize = sizeof ProtocolElementTable / sizeof ProtocolElementTable[0];

// Connection-flag bits of an extra set-up.
constexpr int kConnection4096 = 1;
// The flag bits are ORed together: a ConnectionDevice text "ref 1.25" gives 8 | 2 = 10.
constexpr int kConnection125 = 2;
constexpr int kConnectionRef = 8;
// Receiver channel devices whose ranges an extra set-up may fix: the two monitors.
constexpr long kVoltageMonitorDevice = 12;
constexpr long kCurrentMonitorDevice = 13;
// Address type of the switch entries of an extra set-up.
constexpr int kExtraSetupAddressType = 9;

// UTF-8 bytes of a wxString, for the strtol, strtod, sscanf and substring searches below.
std::string Utf8(const wxString& text) { return std::string(text.utf8_str().data()); }

std::string TextOf(pugi::xml_node element) { return Utf8(ElementText(element)); }

// A whole text that is a decimal integer (optional sign).
bool ParseDecimal(const std::string& text, long* value) {
  // strtol skips leading blanks and stops at the first non-digit, so both are rejected here: "12"
  // gives 12, while " 12", "12x" and "" all fail and leave value untouched.
  if (text.empty()) return false;
  char* end = nullptr;
  const long parsed = std::strtol(text.c_str(), &end, 10);
  if (end == text.c_str() || *end != '\0' || std::isspace(static_cast<unsigned char>(text[0]))) {
    return false;
  }
  *value = parsed;
  return true;
}

// An integer in any base (0x hexadecimal, leading 0 octal); 0 when no digit.
long AutoBase(const std::string& text) { return std::strtol(text.c_str(), nullptr, 0); }

// Protocol files write numbers with a point whatever the operator's language.
double LeadingDouble(const std::string& text) {
  CLocaleScope classic;
  return std::strtod(text.c_str(), nullptr);
}

}  // namespace

XMLProtocol::XMLProtocol(const wxFileName& file) : file_(file) {}

XMLProtocol::~XMLProtocol() = default;

// Returns 1 whether or not the file could be read; failures are only printed.
int XMLProtocol::Load() {
  // The items link the pairs of the measures about to go: they go first. Until the next
  // UpdateForTask the protocol counts as not prepared.
  items_.Clear();
  total_ = 0;
  remaining_ = 0;
  measures_.clear();
  cursor_ = 0;
  // Resets the scratch measure so pairs or an extra set-up gathered by an earlier parse cannot end
  // up in the first new measure.
  scratch_ = ProtocolMeasure();

  const wxString path = file_.GetFullPath();
  pugi::xml_document doc;
  const pugi::xml_parse_result parsed =
      doc.load_file(path.fn_str().data(), XMLParseOptions, pugi::encoding_auto);
  if (!parsed) {
    std::printf("XML Protocol file exception: %s %s\n", Utf8(path).c_str(), parsed.description());
    return 1;
  }
  // The root must be named exactly Protocol; a file with any other root is reported and gives no
  // measures.
  const pugi::xml_node root = doc.child("Protocol");
  if (!root) {
    std::printf("XML Protocol file exception: %s %s\n", Utf8(path).c_str(), "no Protocol element");
    return 1;
  }
  // The element walk below recurses once per level.
  if (XmlTreeTooDeep(root)) {
    std::printf("XML Protocol file exception: %s %s\n", Utf8(path).c_str(),
                NestingTooDeepText().c_str());
    return 1;
  }
  // The root passes through the table too, matched by its own Protocol row, so it is not reported
  // as invalid.
  ParseElement(root);
  return 1;
}

// Each element is handled on the way in and its children after it, so a Measure with Tx "1 2", Rx
// "3 4" and Channel "2" gathers a pair (1, 2) as A/B, then a pair (3, 4) as M/N that gets channel
// 1, and becomes a measure on the way out.
void XMLProtocol::ParseElement(pugi::xml_node element) {
  const XMLElementDef* row = findElement(element.name(), ProtocolElementTable, kProtocolTableSize);
  if (!row) return;  // reported; the subtree is skipped
  // The text node that is the element's first child; empty for an element that starts with a child
  // element.
  const std::string text = TextOf(element);

  switch (row->id) {
    case kIdExtraSetup:
      // The helpers read these subtrees themselves and return before the child walk, so Extern and
      // the other set-up children, which are not in the table, are never reported as invalid.
      scratch_.SetExtraSetup(ParseExtraSetup(element));
      return;
    case kIdUserSelect:
      ParseUserSelect(element);
      return;
    case XML_ID_ARRAYCODE: {
      long code = 0;
      // A text that is not wholly a decimal integer leaves Arraycode as it was.
      if (ParseDecimal(text, &code)) Arraycode = static_cast<int>(code);
      return;
    }
    case XML_ID_TX:
    case XML_ID_RX: {
      const bool tx = row->id == XML_ID_TX;
      // "3 7" gives 3 and 7; "3" or "3 y" gives 3 and -1; an empty or non-numeric first piece
      // gives -1 and -1, and the pair is still added.
      std::istringstream pieces(text);  // split at blanks, tabs, line breaks
      std::string piece;
      long first = -1;
      long second = -1;
      if (pieces >> piece && ParseDecimal(piece, &first)) {
        if (!(pieces >> piece) || !ParseDecimal(piece, &second)) second = -1;
      } else {
        first = -1;
      }
      scratch_.pairs.emplace_back(
          SpreadElectrodeRef{static_cast<int>(first), tx ? ROLE_A : ROLE_M},
          SpreadElectrodeRef{static_cast<int>(second), tx ? ROLE_B : ROLE_N});
      break;
    }
    default:
      break;
  }

  // Name, Note, Channel, Prio, RangeId, Geometric and SurveyType only act on the pair added last
  // in document order, and are ignored before the first Tx or Rx.
  if (!scratch_.pairs.empty()) {
    ElectrodePair& last = scratch_.pairs.back();
    switch (row->id) {
      case XML_ID_CHANNEL: {
        // Lower-cased so "Remaining" or "ALL" match too; numbers are written from 1 and stored
        // from 0, so "2" gives 1 and "0" or a negative number changes nothing. A text with both
        // words takes remaining.
        const std::string lower = Utf8(wxString::FromUTF8(text.c_str()).Lower());
        long channel = 0;
        if (ParseDecimal(lower, &channel)) {
          if (channel > 0) last.channel = static_cast<int>(channel - 1);
        } else if (lower.find("remaining") != std::string::npos) {
          last.channel = kChannelRemaining;
        } else if (lower.find("all") != std::string::npos) {
          last.channel = kChannelAll;
        }
        break;
      }
      case XML_ID_PRIO:
        // Any base: "0x10" gives 16, "010" gives 8, a text with no digits gives 0.
        last.Prio = static_cast<int>(AutoBase(text));
        break;
      case XML_ID_NAME:
      case XML_ID_NOTE:
        last.text = wxString::FromUTF8(text.c_str());
        break;
      case kIdRangeId:
        last.rangeId = static_cast<int>(AutoBase(text));
        // Records that the element was present, whatever number it held.
        last.rangeFlag = true;
        break;
      case kIdGeometric: {
        int mode = 0;
        double value = 0.0;
        CLocaleScope classic;
        // "2 1.5" gives mode 2 and value 1.5; fields that are missing or unreadable stay 0.
        std::sscanf(text.c_str(), "%d %lf", &mode, &value);
        last.Mode = mode;
        last.ModeValue = value;
        break;
      }
      case XML_ID_SURVEYTYPE:
        ParseSurveyType(element);
        break;
      default:
        break;  // X, Y, Z are read and not used
    }
  }

  // Children are walked only after the element itself is handled, so everything inside a Measure
  // is in scratch_ before the check below.
  for (pugi::xml_node child = element.first_child(); child; child = child.next_sibling()) {
    if (child.type() == pugi::node_element) ParseElement(child);
  }

  // Every pair gathered since the last Measure closed, those outside any Measure element included,
  // goes into this measure together with the pending extra set-up.
  if (row->id == XML_ID_MEASURE) {
    auto measure = std::make_unique<ProtocolMeasure>();
    measure->pairs = std::move(scratch_.pairs);
    measure->extraSetup = std::move(scratch_.extraSetup);
    measures_.push_back(std::move(measure));
    scratch_ = ProtocolMeasure();
  }
}

// Only the named direct children are read; with several ExpectedValue elements the last wins.
std::unique_ptr<ExtraSetup> XMLProtocol::ParseExtraSetup(pugi::xml_node element) {
  auto setup = std::make_unique<ExtraSetup>();
  for (pugi::xml_node n : element.children("Extern")) {
    setup->externTexts.push_back(ElementText(n));
  }
  for (pugi::xml_node n : element.children("ExpectedValue")) {
    setup->expectedValue = LeadingDouble(TextOf(n));
  }
  for (pugi::xml_node n : element.children("SwitchDevice")) {
    int numbers[5] = {0, 0, 0, 0, 1};
    // "2 0 5 3" gives switch 2, value 0, address 5, bus row 3, and state on from the default fifth
    // number; missing numbers keep 0.
    std::sscanf(TextOf(n).c_str(), "%d %d %d %d %d", &numbers[0], &numbers[1], &numbers[2],
                &numbers[3], &numbers[4]);
    ExternalUnitConfig entry;
    entry.switchId = numbers[0];
    entry.value = numbers[1];
    entry.address = numbers[2];
    entry.busRow = numbers[3];
    entry.addressType = kExtraSetupAddressType;
    entry.state = numbers[4] != 0;
    setup->switchEntries.push_back(entry);
  }
  for (pugi::xml_node n : element.children("ConnectionDevice")) {
    const std::string text = TextOf(n);
    if (text.find("ref") != std::string::npos) setup->connectionFlags |= kConnectionRef;
    // "1.25" is tested first, so a text naming both ranges sets only the 1.25 bit.
    if (text.find("1.25") != std::string::npos) {
      setup->connectionFlags |= kConnection125;
    } else if (text.find("4.096") != std::string::npos) {
      setup->connectionFlags |= kConnection4096;
    }
  }
  for (pugi::xml_node n : element.children("ChannelDevice")) {
    const pugi::xml_node idNode = n.child("Id");
    const pugi::xml_node rangeNode = n.child("RangeId");
    // Ids are read in any base; a ChannelDevice without RangeId still sets the flag, with range
    // -1, and ids other than 12 and 13 are ignored.
    const long id = idNode ? AutoBase(TextOf(idNode)) : -1;
    const long range = rangeNode ? AutoBase(TextOf(rangeNode)) : -1;
    if (id == kVoltageMonitorDevice) {
      setup->rangeId12 = static_cast<int>(range);
      setup->rangeFlag12 = true;
    } else if (id == kCurrentMonitorDevice) {
      setup->rangeId13 = static_cast<int>(range);
      setup->rangeFlag13 = true;
    }
  }
  return setup;
}

void XMLProtocol::ParseSurveyType(pugi::xml_node element) {
  surveyType_ = ElementText(element);
  // Each TowedArray text is echoed and appended, with no separator, to whatever towedArray_
  // already holds.
  for (pugi::xml_node n : element.children("TowedArray")) {
    const wxString text = ElementText(n);
    std::printf("TowedArray:%s\n", Utf8(text).c_str());
    towedArray_ += text;
  }
  // Only coordinates present as direct children are set; the others keep their values.
  if (pugi::xml_node x = element.child("X")) surveyPoint_.x = LeadingDouble(TextOf(x));
  if (pugi::xml_node y = element.child("Y")) surveyPoint_.y = LeadingDouble(TextOf(y));
  if (pugi::xml_node z = element.child("Z")) surveyPoint_.z = LeadingDouble(TextOf(z));
}

// The entries own their move actions; the list holds raw pointers to entries owned by the vector,
// and both are passed to SetUserSelect together.
void XMLProtocol::ParseUserSelect(pugi::xml_node element) {
  auto list = std::make_unique<ActionList>();
  std::vector<std::unique_ptr<SelectEntry>> entries;
  for (pugi::xml_node select : element.children("Select")) {
    auto entry = std::make_unique<SelectEntry>();
    entry->label = ElementText(select);
    for (pugi::xml_node move : select.children("Move")) {
      int index = -1;
      // A Move text that does not start with an integer gives index -1.
      if (std::sscanf(TextOf(move).c_str(), "%d", &index) != 1) index = -1;
      GridPoint target;
      if (pugi::xml_node x = move.child("X")) target.x = LeadingDouble(TextOf(x));
      if (pugi::xml_node y = move.child("Y")) target.y = LeadingDouble(TextOf(y));
      if (pugi::xml_node z = move.child("Z")) target.z = LeadingDouble(TextOf(z));
      entry->moves.push_back(std::make_unique<MoveElectrodeAction>(index, target));
    }
    list->Append(entry.get());
    entries.push_back(std::move(entry));
  }
  SetUserSelect(std::move(list), std::move(entries));
}

// Order matters: items are rebuilt, the task creates datapoints from them, then counts are taken;
// restart_ makes the next NextMeasure start again at the first measure. A null task still rebuilds
// items and counts.
int XMLProtocol::UpdateForTask(ProtocolTask* task) {
  task_ = task;
  ResolveItems(task);
  if (task) task->CreateDatapoints(this);
  Rewind(task, false);
  restart_ = true;
  return 1;
}

void XMLProtocol::ResolveItems(ProtocolTask* task) {
  // Cleared first, so repeated calls rebuild rather than append.
  items_.Clear();
  for (auto& measure : measures_) BuildDatapoints(*measure, items_, task);
}

void XMLProtocol::ResetItems(ProtocolTask* task) {
  for (const auto& item : items_.Items()) item->ResetStatus(task);
}

void XMLProtocol::Rewind(ProtocolTask* task, bool resetItems) {
  if (resetItems) ResetItems(task);
  // Recount also stores remaining_; both end equal to the fresh total.
  total_ = Recount(task);
  const ProtocolProgressSink sink = GetProtocolProgressSink();
  if (sink.setTotal) sink.setTotal(total_);
  remaining_ = total_;
}

int XMLProtocol::CountPending(ProtocolTask* task) const {
  int pending = 0;
  for (const auto& item : items_.Items()) {
    if (item->IsPending(task)) ++pending;
  }
  return pending;
}

int XMLProtocol::Recount(ProtocolTask* task) {
  // Usage is cleared and then reserved measure by measure in file order, so earlier measures
  // reserve first.
  if (task) task->ClearUsage();
  for (auto& measure : measures_) measure->Reserve(task);
  remaining_ = CountPending(task);
  PostToUI(new Message(MSG_DATAPOINTS_CHANGED, 0, 0.0));
  return remaining_;
}

int XMLProtocol::NextMeasure(ChannelAssignment* assignment) {
  // Passed a label and this line number.
  LockedInstrument("xmlprotocol", __LINE__);
  ProtocolTask* task = task_;
  // After UpdateForTask the counters and totals restart and the scan begins at measure 0.
  if (restart_) {
    assignment->ResetCounters();
    restart_ = false;
    Rewind(task, false);
    cursor_ = 0;
  } else {
    // The current measure releases its Tx only when the assignment still holds it; the cursor then
    // moves one past it.
    if (cursor_ < measures_.size() && assignment->GetMeasure() == measures_[cursor_].get()) {
      measures_[cursor_]->ReleaseTx(task);
    }
    remaining_ = CountPending(task);
    if (cursor_ < measures_.size()) ++cursor_;
  }
  const ProtocolProgressSink sink = GetProtocolProgressSink();
  if (sink.reportRemaining) sink.reportRemaining(remaining_);

  assignment->Clear();
  assignment->SetAcqSettings(acqSettings_);
  assignment->SetMode(0);
  assignment->SetTask(task);
  // Measures with no pending Rx are skipped: with three measures and none pending in measure 1, a
  // call from measure 0 returns measure 2, and 0 means no pending measure is left.
  for (; cursor_ < measures_.size(); ++cursor_) {
    if (measures_[cursor_]->HasPendingRx(task)) {
      assignment->SetMeasure(measures_[cursor_].get());
      return 1;
    }
  }
  return 0;
}

void XMLProtocol::Dump(ProtocolTask* task) {
  std::printf("XML Protocol:%sMeasures=%zu\n", file_.GetFullPath().utf8_str().data(),
              measures_.size());
  std::printf("------------Spread:\n");
  // The spread is printed only when a task is given.
  if (task) task->DumpSpread();
  std::printf("------------Measures:%zu\n", measures_.size());
  for (const auto& measure : measures_) measure->Dump(task);
  std::printf("------------Datapoints:\n");
  for (const auto& item : items_.Items()) item->Dump(task);
  std::printf("------------\n------------\n");
}
