// The simulated units parse the program's frames on their own, independently of the program's
// protocol code, so a fault in one is not mirrored by the other. The chain is modelled as the
// program sees it: a request for unit k is answered after k hops; an enumeration travels the
// whole reachable chain and comes back as a request with the count of units in it.
#include "sim/sim_ssp_units.h"

#include <pthread.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "core/zul_thread.h"

namespace {

// Framing bytes of the line; a frame is STX, an even count of upper-case hex digits and ETX, and
// the wake-up byte is the one byte the units accept silently outside a frame.
constexpr uint8_t kStx = 0x02;
constexpr uint8_t kEtx = 0x03;
constexpr uint8_t kEsc = 0x1B;
constexpr uint8_t kWakeUp = ' ';
// HexValue and Encode both use this table, so only upper-case digits decode; a lower-case digit
// decodes as -1 and is reported as a violation.
constexpr const char kHex[] = "0123456789ABCDEF";
// The units wait for the program's bytes without a time-out: the destructor interrupts the
// wait to stop them.
constexpr int kWaitForBytes = -1;
// Unit (1 byte), type (1), operation code (2, big-endian) and sequence (2, big-endian) precede the
// payload.
constexpr size_t kRequestHeader = 6;
constexpr int kTypeRequest = 0;
constexpr int kTypeResponse = 1;
constexpr int kTypeNotification = 2;
constexpr int kTypeNack = 3;
constexpr int kStatusRefused = 1;  // the units' one error status
constexpr int kHighestProbeMode = 15;
constexpr int kHighestConnectionCode = 22;
constexpr int kCodeC2 = 4;

// Connection code of each line role.
constexpr int kRoleCodes[SimSspUnits::kRoles] = {1, 4, 2, 3, 5, 6, 7, 8, 9, 10};

// Operation codes the units know.
enum : int {
  kEnumerate = 1124,
  kProtocolVersion = 1125,
  kProductType = 1126,
  kSoftwareVersion = 1127,
  kHardwareVersion = 1128,
  kSerialNumber = 1129,
  kPowerOn = 1131,
  kMasterReset = 1132,
  kCrcFault = 1133,
  kSetSerialNumber = 1135,
  kSondSetMode = 4197,
  kSondGetScaling = 4198,
  kSondSetScaling = 4199,
  kSelect = 5221,
  kDisconnectAll = 5222,
  kCmd = 5223,
  kSelftest = 5225,
  kAlarm = 5226,
  kLink = 5227,
  kErrorCode = 5228,
  kConnectAllToC2 = 5229,
};

// The null check is needed because strchr also matches the table's terminating '\0', which would
// otherwise decode as 16.
int HexValue(char c) {
  const char* at = c == '\0' ? nullptr : std::strchr(kHex, c);
  return at == nullptr ? -1 : static_cast<int>(at - kHex);
}

uint16_t Be16(const uint8_t* p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); }

void PutBe16(std::vector<uint8_t>& out, int value) {
  out.push_back(static_cast<uint8_t>(value >> 8));
  out.push_back(static_cast<uint8_t>(value));
}

void PutBe32(std::vector<uint8_t>& out, uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(value >> shift));
}

// Writes the double's bit pattern lowest byte first, eight bytes in all; LeDouble reads the same
// layout back.
void PutLeDouble(std::vector<uint8_t>& out, double value) {
  uint64_t bits = 0;
  std::memcpy(&bits, &value, sizeof(bits));
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<uint8_t>(bits >> (8 * i)));
}

double LeDouble(const uint8_t* p) {
  uint64_t bits = 0;
  for (int i = 0; i < 8; ++i) bits |= static_cast<uint64_t>(p[i]) << (8 * i);
  double value = 0;
  std::memcpy(&value, &bits, sizeof(value));
  return value;
}

// The checksum makes the byte sum of frame plus checksum zero modulo 256: for frame 01 02 the sum
// is 3 and the checksum 0xFD, giving "0102FD"; a nonzero checksumFlip breaks that sum on purpose.
std::string Encode(const std::vector<uint8_t>& frame, uint8_t checksumFlip) {
  std::string text;
  uint8_t sum = 0;
  for (uint8_t byte : frame) {
    sum = static_cast<uint8_t>(sum + byte);
    text += kHex[byte >> 4];
    text += kHex[byte & 0x0F];
  }
  const uint8_t checksum = static_cast<uint8_t>((0x100 - sum) ^ checksumFlip);
  text += kHex[checksum >> 4];
  text += kHex[checksum & 0x0F];
  return text;
}

// The payload length each request must carry (-1: not a request the system sends).
int PayloadLength(int code) {
  switch (code) {
    case kEnumerate:
      return 1;
    case kProtocolVersion:
    case kProductType:
    case kSoftwareVersion:
    case kHardwareVersion:
    case kSerialNumber:
    case kSondGetScaling:
    case kDisconnectAll:
    case kConnectAllToC2:
      return 0;
    case kSetSerialNumber:
      return 4;
    case kSondSetMode:
    case kSelftest:
    case kAlarm:
    case kLink:
      return 2;
    case kSondSetScaling:
      return 16;
    case kSelect:
      return 2 * SimSspUnits::kRoles;
    case kCmd:
      return 3;
    default:
      return -1;
  }
}

// Both checks rely on the probe codes and the selector codes each forming one contiguous range in
// the enum above.
bool IsProbeOperation(int code) { return code >= kSondSetMode && code <= kSondSetScaling; }
bool IsSelectorOperation(int code) { return code >= kSelect && code <= kConnectAllToC2; }

}  // namespace

// One connection row per unit plus row 0, which the probe uses; the thread starts last, once every
// member it reads is set.
SimSspUnits::SimSspUnits(std::shared_ptr<SimSerialPeer> peer, const SimSspOptions& options)
    : peer_(std::move(peer)), options_(options) {
  channels_.assign(options_.units + 1, std::vector<int>(kChannels, 0));
  thread_ = std::thread(&SimSspUnits::Loop, this);
}

// stop_ is set before Interrupt, and an Interrupt with no Read waiting still ends the next one, so
// the loop always sees stop_ and the join returns.
SimSspUnits::~SimSspUnits() {
  {
    std::lock_guard<std::mutex> hold(mutex_);
    stop_ = true;
  }
  peer_->Interrupt();
  thread_.join();
}

void SimSspUnits::SetUnits(int units) {
  std::lock_guard<std::mutex> hold(mutex_);
  options_.units = units;
  // Changing the unit count also clears every unit's connections.
  channels_.assign(units + 1, std::vector<int>(kChannels, 0));
}

void SimSspUnits::SetProbeModeListener(std::function<void(int)> listener) {
  std::lock_guard<std::mutex> hold(mutex_);
  probeModeListener_ = std::move(listener);
}

void SimSspUnits::SetProbe(bool probe) {
  std::lock_guard<std::mutex> hold(mutex_);
  options_.probe = probe;
}

void SimSspUnits::MissingUnit(int unit) {
  std::lock_guard<std::mutex> hold(mutex_);
  missingFrom_ = unit;
}

void SimSspUnits::Mute(bool mute) {
  std::lock_guard<std::mutex> hold(mutex_);
  mute_ = mute;
}

// An op or unit of 0 acts as a wildcard; see HandleRequest for which entry wins when several
// match.
void SimSspUnits::StatusError(int op, int unit, int status) {
  std::lock_guard<std::mutex> hold(mutex_);
  statusErrors_[op][unit] = status;
}

void SimSspUnits::DropResponse(int op, int unit) {
  std::lock_guard<std::mutex> hold(mutex_);
  dropped_[op].insert(unit);
}

void SimSspUnits::Delay(int op, int ms) {
  std::lock_guard<std::mutex> hold(mutex_);
  delays_[op] = ms;
}

// Each counted fault sets how many later outgoing frames Send alters; Send takes one off per
// frame, except the overlong fault, whose value is a digit count used once.
#define SIM_SSP_COUNTED_FAULT(Name, field)    \
  void SimSspUnits::Name(int next) {          \
    std::lock_guard<std::mutex> hold(mutex_); \
    field = next;                             \
  }
SIM_SSP_COUNTED_FAULT(CorruptChecksum, corruptChecksum_)
SIM_SSP_COUNTED_FAULT(LowerCaseHex, lowerCase_)
SIM_SSP_COUNTED_FAULT(OddDigits, oddDigits_)
SIM_SSP_COUNTED_FAULT(EscInside, escInside_)
SIM_SSP_COUNTED_FAULT(RestartFrame, restartFrame_)
SIM_SSP_COUNTED_FAULT(DropByte, dropByte_)
SIM_SSP_COUNTED_FAULT(Nack, nack_)
SIM_SSP_COUNTED_FAULT(OverlongFrame, overlong_)
SIM_SSP_COUNTED_FAULT(ShortFrame, shortFrame_)
#undef SIM_SSP_COUNTED_FAULT

void SimSspUnits::Noise(const std::string& bytes) {
  std::lock_guard<std::mutex> hold(mutex_);
  noise_ = bytes;
}

void SimSspUnits::PowerOn(int unit) { SendNotification(unit, kPowerOn, {}); }

void SimSspUnits::MasterReset(int unit) { SendNotification(unit, kMasterReset, {}); }

void SimSspUnits::ErrorCode(int unit, uint32_t code) {
  std::vector<uint8_t> payload;
  PutBe32(payload, code);
  SendNotification(unit, kErrorCode, payload);
}

std::vector<SimSspRequest> SimSspUnits::Requests() {
  std::lock_guard<std::mutex> hold(mutex_);
  return requests_;
}

std::vector<std::string> SimSspUnits::Violations() {
  std::lock_guard<std::mutex> hold(mutex_);
  return violations_;
}

void SimSspUnits::ClearRecords() {
  std::lock_guard<std::mutex> hold(mutex_);
  requests_.clear();
  violations_.clear();
  probeModes_.clear();
}

// Returns false when timeoutMs passes before count requests are recorded; HandleText notifies on
// each recorded frame.
bool SimSspUnits::WaitForRequests(size_t count, int timeoutMs) {
  std::unique_lock<std::mutex> hold(mutex_);
  return changed_.wait_for(hold, std::chrono::milliseconds(timeoutMs),
                           [&] { return requests_.size() >= count; });
}

// Channels are numbered from 1; an out-of-range unit or channel answers 0, as for an unconnected
// channel.
int SimSspUnits::Connection(int unit, int channel) {
  std::lock_guard<std::mutex> hold(mutex_);
  if (unit < 1 || unit >= static_cast<int>(channels_.size()) || channel < 1 ||
      channel > kChannels) {
    return 0;
  }
  return channels_[unit][channel - 1];
}

std::map<int, int> SimSspUnits::Connections(int unit) {
  std::lock_guard<std::mutex> hold(mutex_);
  std::map<int, int> connected;
  if (unit < 1 || unit >= static_cast<int>(channels_.size())) return connected;
  for (int c = 0; c < kChannels; ++c) {
    if (channels_[unit][c] != 0) connected[c + 1] = channels_[unit][c];
  }
  return connected;
}

bool SimSspUnits::Linked() {
  std::lock_guard<std::mutex> hold(mutex_);
  return linked_;
}

int SimSspUnits::ProbeMode() {
  std::lock_guard<std::mutex> hold(mutex_);
  return probeMode_;
}

std::vector<int> SimSspUnits::ProbeModes() {
  std::lock_guard<std::mutex> hold(mutex_);
  return probeModes_;
}

double SimSspUnits::TemperatureScale() {
  std::lock_guard<std::mutex> hold(mutex_);
  return scale_;
}

double SimSspUnits::TemperatureOffset() {
  std::lock_guard<std::mutex> hold(mutex_);
  return offset_;
}

// Takes no lock: every caller already holds mutex_.
void SimSspUnits::Violation(const std::string& text) { violations_.push_back(text); }

// The probe counts as a single unit; MissingUnit(k) cuts the chain before unit k, so with 5 units
// MissingUnit(3) leaves 2 reachable, while 0 or a unit beyond the chain leaves all of them.
int SimSspUnits::ReachableUnits() const {
  const int units = options_.probe ? 1 : options_.units;
  if (missingFrom_ > 0 && missingFrom_ - 1 < units) return missingFrom_ - 1;
  return units;
}

void SimSspUnits::Loop() {
  pthread_setname_np(pthread_self(), "SimSspUnits");  // as the system's tools show it
  // The program's quit is the main thread's.
  BlockTerminatingSignals();
  // Kept across reads, so a frame that arrives in several pieces is put back together.
  bool inFrame = false;
  std::string text;
  for (;;) {
    {
      std::lock_guard<std::mutex> hold(mutex_);
      if (stop_) return;
    }
    uint8_t bytes[64];
    // An Interrupt answers 0, and the loop goes back to check stop_.
    const int count = peer_->Read(bytes, sizeof(bytes), kWaitForBytes);
    if (count <= 0) continue;
    for (int i = 0; i < count; ++i) {
      const uint8_t byte = bytes[i];
      // A second STX throws away the digits gathered so far and starts the frame again.
      if (byte == kStx) {
        if (inFrame) {
          std::lock_guard<std::mutex> hold(mutex_);
          Violation("frame restarted before its ETX");
        }
        inFrame = true;
        text.clear();
      } else if (byte == kEtx) {
        if (inFrame) {
          // Called without mutex_ held; HandleText takes it itself.
          HandleText(text);
        } else {
          std::lock_guard<std::mutex> hold(mutex_);
          Violation("ETX outside a frame");
        }
        inFrame = false;
      } else if (inFrame) {
        text += static_cast<char>(byte);
      } else if (byte != kWakeUp) {
        // The units ignore it; the program has no reason to send it.
        std::lock_guard<std::mutex> hold(mutex_);
        char line[48];
        std::snprintf(line, sizeof(line), "byte 0x%02x outside a frame", byte);
        Violation(line);
      }
    }
  }
}

void SimSspUnits::HandleText(const std::string& text) {
  std::unique_lock<std::mutex> hold(mutex_);
  if (text.size() % 2 != 0) {
    Violation("odd digit count: " + text);
    return;
  }
  std::vector<uint8_t> bytes;
  uint8_t sum = 0;
  // Sums every byte including the checksum, which must come out as zero (see Encode).
  for (size_t i = 0; i < text.size(); i += 2) {
    const int high = HexValue(text[i]);
    const int low = HexValue(text[i + 1]);
    if (high < 0 || low < 0) {
      Violation("not upper-case hex: " + text);
      return;
    }
    bytes.push_back(static_cast<uint8_t>((high << 4) | low));
    sum = static_cast<uint8_t>(sum + bytes.back());
  }
  if (sum != 0) {
    Violation("bad checksum: " + text);
    // SendNotification locks mutex_ itself, so it must be released first; the CRC fault is always
    // reported as coming from unit 1.
    hold.unlock();
    SendNotification(1, kCrcFault, {});
    return;
  }
  // Needs the header plus the checksum byte: at least 7 bytes.
  if (bytes.size() < kRequestHeader + 1) {
    Violation("frame shorter than a request header: " + text);
    return;
  }
  bytes.pop_back();  // the checksum
  SimSspRequest request;
  request.unit = bytes[0];
  request.type = bytes[1];
  request.code = Be16(&bytes[2]);
  request.sequence = Be16(&bytes[4]);
  request.payload.assign(bytes.begin() + kRequestHeader, bytes.end());
  // Every well-formed frame is recorded, even one of the wrong type, before it is checked.
  requests_.push_back(request);
  changed_.notify_all();
  if (request.type != kTypeRequest) {
    Violation("the master sent a frame of type " + std::to_string(request.type));
    return;
  }
  HandleRequest(request, hold);
}

// Matches an entry for the operation or for op 0, holding either this unit or unit 0; for instance
// DropResponse(0, 2) drops every answer from unit 2.
bool SimSspUnits::Faulted(std::map<int, std::set<int>>& table, int op, int unit) const {
  for (int key : {op, 0}) {
    auto at = table.find(key);
    if (at != table.end() && (at->second.count(unit) || at->second.count(0))) return true;
  }
  return false;
}

void SimSspUnits::HandleRequest(const SimSspRequest& request, std::unique_lock<std::mutex>& hold) {
  // A muted chain still records requests but answers none.
  if (mute_) return;
  const int reachable = ReachableUnits();
  const int expected = PayloadLength(request.code);
  const std::string what =
      "op " + std::to_string(request.code) + " unit " + std::to_string(request.unit);
  const int extraDelay = delays_.count(request.code) ? delays_[request.code] : 0;
  if (request.unit == 0) {
    // Travels the whole chain and comes back to the master as a request from the last unit.
    if (request.code == kEnumerate && request.payload.size() == 1) {
      if (request.payload[0] != 0)
        Violation("enumerate starts at " + std::to_string(request.payload[0]));
      if (reachable == 0) return;
      std::vector<uint8_t> frame = {0, kTypeRequest};
      PutBe16(frame, request.code);
      PutBe16(frame, request.sequence);
      frame.push_back(static_cast<uint8_t>(request.payload[0] + reachable));
      Send(frame, hold, options_.hopLatencyMs * (reachable + 1) + extraDelay);
      return;
    }
    // A broadcast link clears linked_ and is passed back unchanged; only a link to the last unit
    // sets it again.
    if (request.code == kLink && request.payload.size() == 2 && !options_.probe) {
      if (Be16(request.payload.data()) != 0) Violation("broadcast link with value 1");
      if (reachable == 0) return;
      linked_ = false;
      std::vector<uint8_t> frame = {0, kTypeRequest};
      PutBe16(frame, request.code);
      PutBe16(frame, request.sequence);
      frame.insert(frame.end(), request.payload.begin(), request.payload.end());
      Send(frame, hold, options_.hopLatencyMs * (reachable + 1) + extraDelay);
      return;
    }
    Violation("unexpected request to the chain start: " + what);
    return;
  }
  const int units = options_.probe ? 1 : options_.units;
  if (request.unit > units) {
    Violation("request for an absent unit: " + what);
    return;
  }
  // A request to a unit that exists but lies past the break gets no answer at all, so the program
  // sees a time-out rather than a violation.
  if (request.unit > reachable) return;  // beyond the break of the chain
  std::vector<uint8_t> payload;
  int status = 0;
  // Refused requests still get a response, carrying the refused status and an empty payload.
  if (expected < 0) {
    Violation("unhandled operation: " + what);
    status = kStatusRefused;
  } else if (static_cast<int>(request.payload.size()) != expected) {
    Violation("payload of " + std::to_string(request.payload.size()) + " bytes: " + what);
    status = kStatusRefused;
  } else if ((options_.probe && IsSelectorOperation(request.code)) ||
             (!options_.probe && IsProbeOperation(request.code))) {
    Violation("operation for the other kind of unit: " + what);
    status = kStatusRefused;
  } else {
    status = Answer(request, request.unit, payload);
  }
  // Dropping is checked after Answer, so the operation's effect on the unit's state stays even
  // though no response is sent.
  if (Faulted(dropped_, request.code, request.unit)) return;
  // The last match wins, in the order op-specific before op 0 and unit-specific before unit 0:
  // with StatusError(1127, 2, 5) and StatusError(0, 0, 7), unit 2 answers 7.
  for (int key : {request.code, 0}) {
    auto at = statusErrors_.find(key);
    if (at == statusErrors_.end()) continue;
    for (int unit : {request.unit, 0}) {
      if (at->second.count(unit)) status = at->second[unit];
    }
  }
  // A response adds a 16-bit status between the sequence and the payload.
  std::vector<uint8_t> frame = {static_cast<uint8_t>(request.unit), kTypeResponse};
  PutBe16(frame, request.code);
  PutBe16(frame, request.sequence);
  PutBe16(frame, status);
  frame.insert(frame.end(), payload.begin(), payload.end());
  Send(frame, hold, options_.hopLatencyMs * request.unit + extraDelay);
}

int SimSspUnits::Answer(const SimSspRequest& request, int unit, std::vector<uint8_t>& payload) {
  const uint8_t* p = request.payload.data();
  // The probe keeps its channels in row 0, whatever unit number it was addressed by.
  std::vector<int>& channels = channels_[options_.probe ? 0 : unit];
  switch (request.code) {
    case kProtocolVersion:
      PutBe32(payload, options_.protocolVersion);
      return 0;
    case kProductType:
      PutBe32(payload, options_.probe ? options_.probeProductType : options_.selectorProductType);
      return 0;
    case kSoftwareVersion:
      PutBe32(payload, options_.softwareVersion);
      return 0;
    case kHardwareVersion:
      PutBe32(payload, options_.hardwareVersion);
      return 0;
    case kSerialNumber:
      PutBe32(payload, options_.serialNumberBase + unit);
      return 0;
    case kSetSerialNumber:
      return 0;
    case kSondSetMode: {
      const int mode = Be16(p);
      if (mode > kHighestProbeMode) return kStatusRefused;
      probeMode_ = mode;
      probeModes_.push_back(mode);
      if (probeModeListener_) probeModeListener_(mode);
      return 0;
    }
    case kSondGetScaling:
      PutLeDouble(payload, scale_);
      PutLeDouble(payload, offset_);
      return 0;
    case kSondSetScaling:
      scale_ = LeDouble(p);
      offset_ = LeDouble(p + 8);
      return 0;
    case kSelect: {
      // A fresh table: channels no role names are cleared, a channel named twice takes the later
      // role's code, and a refusal leaves the old table in place.
      std::vector<int> selected(kChannels, 0);
      for (int role = 0; role < kRoles; ++role) {
        const int channel = Be16(p + 2 * role);
        if (channel == 0) continue;
        if (channel > kChannels) return kStatusRefused;
        selected[channel - 1] = kRoleCodes[role];
      }
      channels = selected;
      return 0;
    }
    case kDisconnectAll:
      channels.assign(kChannels, 0);
      return 0;
    case kCmd: {
      const int channel = Be16(p);
      const int code = p[2];
      if (channel < 1 || channel > kChannels) return kStatusRefused;
      if (code > kHighestConnectionCode) {
        Violation("connection code " + std::to_string(code));
        return kStatusRefused;
      }
      channels[channel - 1] = code;
      return 0;
    }
    case kSelftest:
    case kAlarm:
      return 0;
    case kLink: {
      const int units = options_.units;
      // A link to any unit but the last is recorded as a violation yet still applied.
      if (unit != units) Violation("link sent to unit " + std::to_string(unit) + ", not the last");
      linked_ = Be16(p) != 0;
      return 0;
    }
    case kConnectAllToC2:
      channels.assign(kChannels, kCodeC2);
      return 0;
    default:
      return kStatusRefused;
  }
}

// Alterations are applied in a fixed order to the encoded text, then noise, a NACK, an overlong
// frame and a broken-off start are placed ahead of the real frame on the wire.
void SimSspUnits::Send(std::vector<uint8_t> frame, std::unique_lock<std::mutex>& hold,
                       int delayMs) {
  if (shortFrame_ > 0) {
    --shortFrame_;
    frame.resize(4);  // unit, type and operation only: shorter than any header with a sequence
  }
  // XOR with a nonzero value moves the checksum away from the one value that sums to zero.
  std::string text = Encode(frame, corruptChecksum_ > 0 ? 0x5A : 0);
  if (corruptChecksum_ > 0) --corruptChecksum_;
  if (lowerCase_ > 0) {
    --lowerCase_;
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  if (oddDigits_ > 0) {
    --oddDigits_;
    // The extra digit goes just before the two checksum digits, leaving an odd digit count.
    text.insert(text.size() - 2, "0");
  }
  if (escInside_ > 0) {
    --escInside_;
    text.insert(text.size() / 2, 1, static_cast<char>(kEsc));
  }
  std::string wire;
  wire += noise_;
  noise_.clear();
  if (nack_ > 0) {
    --nack_;
    // A NACK frame holds only the unit and its type, with its checksum.
    wire += static_cast<char>(kStx) + Encode({frame[0], kTypeNack}, 0) + static_cast<char>(kEtx);
  }
  if (overlong_ > 0) {
    wire += static_cast<char>(kStx) + std::string(overlong_, '0') + static_cast<char>(kEtx);
    overlong_ = 0;
  }
  if (restartFrame_ > 0) {
    --restartFrame_;
    // Half a frame with no ETX, so the real frame's STX that follows arrives as a restart.
    wire += static_cast<char>(kStx) + text.substr(0, text.size() / 2);
  }
  wire += static_cast<char>(kStx) + text + static_cast<char>(kEtx);
  if (dropByte_ > 0) {
    --dropByte_;
    // Removes one byte from the middle of everything sent, not only from the real frame.
    wire.erase(wire.size() / 2, 1);
  }
  // mutex_ is released for the delay so setters and other senders can go on; on return the caller
  // holds it again, but state read before Send may have changed.
  hold.unlock();
  if (delayMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
  {
    // Keeps the bytes of frames from different threads from interleaving on the line.
    std::lock_guard<std::mutex> writing(writeMutex_);
    peer_->Write(wire.data(), wire.size());
  }
  hold.lock();
}

void SimSspUnits::SendNotification(int unit, int code, const std::vector<uint8_t>& payload) {
  std::unique_lock<std::mutex> hold(mutex_);
  std::vector<uint8_t> frame = {static_cast<uint8_t>(unit), kTypeNotification};
  PutBe16(frame, code);
  // Each notification takes the next sequence number and carries the current time in whole seconds
  // as a 32-bit value before its payload.
  PutBe16(frame, ++notificationSequence_);
  PutBe32(frame, static_cast<uint32_t>(std::time(nullptr)));
  frame.insert(frame.end(), payload.begin(), payload.end());
  Send(frame, hold, 0);
}
