// The requests the system sends to the external units, in the orders the units expect. An
// operation over every unit goes on after a failed request (the remaining units still get
// the request) but answers the first failure, so one failing unit is never hidden by a
// later success.
#include "txswitch/km2032_control.h"

#include <chrono>
#include <cstring>
#include <thread>

namespace {

// Unit 0 is the start of the chain, as opposed to a numbered unit. Enumerate and the broadcast
// unlink send to it. The units themselves are numbered from 1, and a probe always answers as unit
// 1.
constexpr int kChainStart = 0;
constexpr int kProbeUnit = 1;
constexpr uint16_t kLinkOn = 1;
constexpr uint16_t kLinkOff = 0;
constexpr size_t kDoubleBytes = 8;

void Sleep(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// Copies the double's bits and writes the least significant byte first, so the byte order on the
// wire does not depend on the host. For example, bits 0x0102030405060708 give out[0] = 0x08 and
// out[7] = 0x01.
void PutLeDouble(uint8_t* out, double value) {
  uint64_t bits = 0;
  std::memcpy(&bits, &value, sizeof(bits));
  for (size_t i = 0; i < kDoubleBytes; ++i) out[i] = static_cast<uint8_t>(bits >> (8 * i));
}

// Keeps the earliest non-zero result. With sofar 0 and result -3 it gives -3; with sofar -3 and
// result 0 it still gives -3.
int FirstFailure(int sofar, int result) { return sofar != 0 ? sofar : result; }

}  // namespace

// ---- SelectionList

void SelectionList::Clear() {
  // Resets the slots beyond the count as well, so At() on any index returns a default entry and
  // never one left from an earlier selection.
  count_ = 0;
  for (Entry& entry : entries_) entry = Entry();
}

bool SelectionList::Add(int role, int address) {
  // A full list is left unchanged and the entry is dropped.
  if (count_ >= kCapacity) return false;
  entries_[count_].role = static_cast<uint16_t>(role);
  entries_[count_].address = address;
  ++count_;
  return true;
}

int SelectionList::HighestUnit() const {
  int highest = 0;
  for (int i = 0; i < count_; ++i) {
    // Address 65 is unit 2 and address 130 is unit 3, so a list with both gives 3.
    const int unit = SelectorUnit(entries_[i].address);
    if (unit > highest) highest = unit;
  }
  return highest;
}

// The caller must zero channels first, because role slots with no entry on the unit keep whatever
// they held.
bool SelectionList::UnitChannels(int unit, uint16_t channels[kSelectorRoles]) const {
  bool any = false;
  for (int i = 0; i < count_; ++i) {
    const Entry& entry = entries_[i];
    if (SelectorUnit(entry.address) != unit) continue;
    any = true;
    if (entry.role < kSelectorRoles) {
      channels[entry.role] = static_cast<uint16_t>(SelectorChannel(entry.address));
    }
  }
  return any;
}

bool SelectionList::IsComplete() const {
  constexpr int kCompleteRoles = 4;
  int first[kCompleteRoles] = {-1, -1, -1, -1};
  // Only the first entry of each role 0-3 counts; roles 4 and above and later duplicates are
  // ignored.
  for (int i = 0; i < count_; ++i) {
    const int role = entries_[i].role;
    if (role < kCompleteRoles && first[role] < 0) first[role] = i;
  }
  for (int index : first) {
    if (index < 0) return false;
  }
  return entries_[first[2]].address == entries_[first[0]].address &&
         entries_[first[3]].address == entries_[first[1]].address;
}

// ---- KM2032Control

KM2032Control::KM2032Control(wxSerialPort& port, bool probe, const KM2032Waits& waits)
    : waits_(waits), ssp_(port, this, waits.wakeUp), probe_(probe) {}

int KM2032Control::Request(int unit, int code, const uint8_t* payload, size_t length,
                           int timeoutMs) {
  // A negative sequence means the frame was not sent. It is returned as the failure without
  // waiting.
  const int sequence = ssp_.SendFrame(unit, code, FT_Request, payload, length);
  if (sequence < 0) return sequence;
  return ssp_.WaitResponse(timeoutMs, sequence);
}

int KM2032Control::RequestU16(int unit, int code, int value, int timeoutMs) {
  // High byte first: 0x0102 becomes {1, 2}.
  const uint8_t payload[2] = {static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value)};
  return Request(unit, code, payload, sizeof(payload), timeoutMs);
}

int KM2032Control::RequestEveryUnit(int code, const uint8_t* payload, size_t length,
                                    int timeoutMs) {
  int result = 0;
  // With no units found, no request is sent and the result is 0.
  for (int unit = 1; unit <= unitsFound_; ++unit) {
    result = FirstFailure(result, Request(unit, code, payload, length, timeoutMs));
  }
  return result;
}

int KM2032Control::SendCmd(int address, int code) {
  // Address 70 gives unit 2, channel 6 and the payload {0, 6, code}.
  const int channel = SelectorChannel(address);
  const uint8_t payload[3] = {static_cast<uint8_t>(channel >> 8), static_cast<uint8_t>(channel),
                              static_cast<uint8_t>(code)};
  return Request(SelectorUnit(address), PD_OP_ES_Cmd, payload, sizeof(payload), waits_.commandMs);
}

int KM2032Control::InitUnits(int requiredUnits) {
  requiredUnits_ = requiredUnits;
  ssp_.ResetCounters();
  // A probe is detected by its answer to a product-type request. Any failure is reported as
  // kSspTimeout with no units found.
  if (probe_) {
    Sleep(waits_.probeSettleMs);
    const int result =
        Request(kProbeUnit, PD_OP_Controller_ProductType, nullptr, 0, waits_.probeInfoMs);
    if (result != 0) {
      unitsFound_ = 0;
      return kSspTimeout;
    }
    unitsFound_ = 1;
    SetSondMode(kProbeModeNothing);
    return 0;
  }
  // For a selector chain, the receiver is reset and the units are given time to settle before
  // enumerating. A count of 0 is reported as kSspTimeout.
  ResetReceiver();
  Sleep(waits_.selectorSettleMs);
  const int count = Enumerate();
  if (count == 0) {
    unitsFound_ = 0;
    return kSspTimeout;
  }
  unitsFound_ = count;
  // The link is dropped by broadcast and forced, because after start-up linked_ does not reflect
  // what the units hold. Every electrode is then disconnected.
  UnlinkP1C1P2C2(true, true);
  DisconnectAll();
  return 0;
}

int KM2032Control::Enumerate() {
  // The wake-up is sent in probe mode too; the probe then counts as one unit without an
  // enumeration frame.
  ssp_.WakeUp();
  if (probe_) return 1;
  // The answer is reset to 0 first, so a chain that never answers counts as zero units.
  ssp_.SetEnumerateAnswer(0);
  const uint8_t start = 0;
  const int sequence =
      ssp_.SendFrame(kChainStart, PD_OP_Controller_Enumerate, FT_Request, &start, 1);
  if (sequence >= 0) ssp_.WaitAnswered(waits_.enumerateMs, sequence);
  return ssp_.EnumerateAnswer();
}

int KM2032Control::CollectInfo() {
  static const int kInfoCodes[] = {PD_OP_Controller_ProtocolVersion, PD_OP_Controller_ProductType,
                                   PD_OP_Controller_SoftwareVersion,
                                   PD_OP_Controller_HardwareVersion};
  ssp_.ClearInfoText();
  // For a probe, only a timeout ends the collection. A refused request is passed over, so the
  // result is 0 unless a wait timed out.
  if (probe_) {
    for (int code : kInfoCodes) {
      const int result = Request(kProbeUnit, code, nullptr, 0, waits_.probeInfoMs);
      if (result == kSspTimeout) return result;
    }
    return Request(kProbeUnit, PD_OP_Controller_SerialNumber, nullptr, 0, waits_.probeInfoMs) ==
                   kSspTimeout
               ? kSspTimeout
               : 0;
  }
  int result = 0;
  // Every code goes to every unit, and the first failure across all of them is kept.
  for (int code : kInfoCodes) {
    result = FirstFailure(result, RequestEveryUnit(code, nullptr, 0, waits_.unitInfoMs));
  }
  return FirstFailure(
      result, RequestEveryUnit(PD_OP_Controller_SerialNumber, nullptr, 0, waits_.unitInfoMs));
}

int KM2032Control::Select(const SelectionList& wanted) {
  // The list is copied because complete selections zero two addresses.
  SelectionList list = wanted;
  int result = 0;
  if (list.IsComplete()) {
    // The first potential pair is measured on the current electrodes through the link
    // inside the units, so its own lines stay free.
    for (int role = 2; role <= 3; ++role) {
      for (int i = 0; i < list.Count(); ++i) {
        if (list.At(i).role == role) {
          // Address 0 maps to unit 1, channel 0, because the division truncates -1/64 to 0. Unit 1
          // is therefore sent channel 0 in the cleared role slots.
          list.At(i).address = 0;
          break;
        }
      }
    }
    result = LinkP1C1P2C2();
  } else {
    result = UnlinkP1C1P2C2(false, false);
  }
  // One select request goes to each unit from 1 up to the highest with an entry; a unit without
  // entries is skipped. The first failing select is returned in place of the link result, and
  // later units are not sent.
  for (int unit = 1; unit <= list.HighestUnit(); ++unit) {
    uint16_t channels[kSelectorRoles] = {};
    if (!list.UnitChannels(unit, channels)) continue;
    uint8_t payload[2 * kSelectorRoles];
    for (int role = 0; role < kSelectorRoles; ++role) {
      payload[2 * role] = static_cast<uint8_t>(channels[role] >> 8);
      payload[2 * role + 1] = static_cast<uint8_t>(channels[role]);
    }
    const int selected = Request(unit, PD_OP_ES_Select, payload, sizeof(payload), waits_.commandMs);
    if (selected != 0) return selected;
  }
  return result;
}

int KM2032Control::Command(int code, int address) {
  // A negative address sends nothing and succeeds.
  if (address < 0) return 0;
  const int result = SendCmd(address, code);
  // The link is dropped after every command; this sends something only when the link is held.
  UnlinkP1C1P2C2(false, false);
  return result;
}

int KM2032Control::DisconnectAll() {
  // For a probe, disconnecting means setting the mode to nothing, and the result is 0 whatever
  // that request answers.
  if (probe_) {
    SetSondMode(kProbeModeNothing);
    return 0;
  }
  const int unlinked = UnlinkP1C1P2C2(false, false);
  return FirstFailure(unlinked,
                      RequestEveryUnit(PD_OP_ES_DisconnectAll, nullptr, 0, waits_.commandMs));
}

int KM2032Control::ConnectAllToC2(bool link) {
  singleConnection_ = kNoSingleConnection;
  int result = link ? LinkP1C1P2C2() : UnlinkP1C1P2C2(false, false);
  for (int unit = 1; unit <= unitsFound_; ++unit) {
    result = FirstFailure(
        result, Request(unit, PD_OP_ES_ConnectAllToC2, nullptr, 0, waits_.connectAllToC2Ms));
    // The state is set inside the loop, so it stays kNoSingleConnection when no units are found.
    // It becomes kAllOnC2 even when a unit fails.
    singleConnection_ = kAllOnC2;
  }
  return result;
}

int KM2032Control::ConnectOneToC1(int address) {
  // Only a real address (above 0) is moved back to C2 before the new electrode goes to C1. The
  // result of that move is not part of the return.
  if (singleConnection_ > 0) SendCmd(singleConnection_, kConnectC2);
  const int result = SendCmd(address, kConnectC1);
  // After a failure, no single connection is recorded.
  singleConnection_ = result == 0 ? address : kNoSingleConnection;
  return result;
}

int KM2032Control::Release() {
  const int result = DisconnectAll();
  singleConnection_ = kNoSingleConnection;
  return result;
}

int KM2032Control::LinkP1C1P2C2() {
  // A held link sends nothing. Otherwise the request goes to the last unit found, and linked_
  // becomes true even when the request fails.
  if (linked_) return 0;
  const int result = RequestU16(unitsFound_, PD_OP_ES_Connect_P1C1_P2C2, kLinkOn, waits_.commandMs);
  linked_ = true;
  return result;
}

int KM2032Control::UnlinkP1C1P2C2(bool broadcast, bool force) {
  if (!linked_ && !force) return 0;
  int result = 0;
  if (broadcast) {
    // The broadcast goes to the chain start and waits until it is answered, rather than for one
    // unit's response. In both branches linked_ is cleared whatever the result.
    const uint8_t payload[2] = {0, static_cast<uint8_t>(kLinkOff)};
    const int sequence = ssp_.SendFrame(kChainStart, PD_OP_ES_Connect_P1C1_P2C2, FT_Request,
                                        payload, sizeof(payload));
    result = sequence < 0 ? sequence : ssp_.WaitAnswered(waits_.commandMs, sequence);
  } else {
    result = RequestU16(unitsFound_, PD_OP_ES_Connect_P1C1_P2C2, kLinkOff, waits_.commandMs);
  }
  linked_ = false;
  return result;
}

int KM2032Control::SetSondMode(int mode) {
  // The mode is stored before the request, so ConvertTemperature follows it even when the request
  // fails.
  probeMode_ = mode;
  return RequestU16(kProbeUnit, PD_OP_Sond_SetMode, mode, waits_.sondModeMs);
}

int KM2032Control::GetTemperatureScaling(double* offset, double* scale) {
  int result = 0;
  if (!scalingKnown_) {
    // The answer is not evaluated: the scaling stays the one stored here.
    result = Request(kProbeUnit, PD_OP_Sond_GetTemperaturScaling, nullptr, 0, waits_.getScalingMs);
  }
  if (offset != nullptr) *offset = temperatureOffset_;
  if (scale != nullptr) *scale = temperatureScale_;
  // Once a scaling has been set successfully, this reports 0 without any request.
  return scalingKnown_ ? 0 : result;
}

int KM2032Control::SetTemperatureScaling(double offset, double scale) {
  temperatureOffset_ = offset;
  temperatureScale_ = scale;
  // Scale first, then offset, each as eight little-endian bytes. The values are stored even when
  // the request fails, but they count as known only after success.
  uint8_t payload[2 * kDoubleBytes];
  PutLeDouble(payload, scale);
  PutLeDouble(payload + kDoubleBytes, offset);
  const int result = Request(kProbeUnit, PD_OP_Sond_SetTemperaturScaling, payload, sizeof(payload),
                             waits_.setScalingMs);
  scalingKnown_ = result == 0;
  return result;
}

double KM2032Control::ConvertTemperature(double value) {
  if (probeMode_ != kProbeModeLogTemperature) return value;
  if (!scalingKnown_) GetTemperatureScaling(nullptr, nullptr);
  // With the default scaling, a value of 1 gives 53.81204495 + 31.7 = 85.51204495.
  return value * temperatureScale_ + temperatureOffset_;
}
