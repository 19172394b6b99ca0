// The engine of the external units' framed protocol. The receiver is a small state machine
// fed one byte at a time; a frame is judged only at its ETX, so noise, a second start byte or
// an overlong frame never reach the dispatcher. Frames shorter than their type's header are
// dropped, since their fields would be read beyond the frame.
#include "txswitch/ssp_protocol.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <thread>

namespace {

// Only uppercase digits are produced, and only they are accepted by HexValue.
constexpr const char kHexDigits[] = "0123456789ABCDEF";
constexpr int kLineBaud = 9600;
// Each round of a wait reads for this long before the time-out is checked.
constexpr int kWaitReadMs = 10;
// The modem lines raised after opening: DTR, then the same call with the DSR bit, which a
// board's driver may use and a plain line refuses (the refusal is of no consequence).
constexpr int kOpenLinesFirst = 0x002;
// Raised in a second RaiseLines call of its own after DTR, as the comment above describes.
constexpr int kOpenLinesSecond = 0x100;
// The byte WakeUp writes on its own, between its two waits.
constexpr uint8_t kWakeUpByte = ' ';

// FindOperation searches this table in order and takes the first row with the code. Code 1134 is
// listed twice, so it always resolves to its first row.
const SspOperation kOperations[] = {
    {10, "PD_OP_GetVersion"},
    {20, "PD_OP_GetCapacityAvailableAndUsed"},
    {30, "PD_OP_GetState"},
    {40, "PD_OP_GetStatus"},
    {1124, "PD_OP_Controller_Enumerate"},
    {1125, "ProtocolVersion"},
    {1126, "ProductType"},
    {1127, "SoftwareVersion"},
    {1128, "HardwareVersion"},
    {1129, "SerialNumber"},
    {1130, "PD_OP_Controller_MasterReset"},
    {1134, "PD_OP_Controller_SetHardwareVersion"},
    {1135, "PD_OP_Controller_SetSerialNumber"},
    {1136, "PD_OP_Controller_TestModeON"},
    {2148, "PD_OP_Log_NotificationReceived"},
    {3173, "PD_OP_Relay_SetState"},
    {3174, "PD_OP_Relay_ClearAll"},
    {4197, "PD_OP_Sond_SetMode"},
    {4198, "PD_OP_Sond_GetTemperaturScaling"},
    {4199, "PD_OP_Sond_SetTemperaturScaling"},
    {5221, "PD_OP_ES_Select"},
    {5222, "PD_OP_ES_DisconnectAll"},
    {5223, "PD_OP_ES_Cmd"},
    {5224, "PD_OP_ES_ContactTest"},
    {5225, "PD_OP_ES_Selftest"},
    {5226, "PD_OP_ES_Alarm"},
    {5227, "PD_OP_ES_Connect_P1C1_P2C2"},
    {5229, "PD_OP_ES_ConnectAllToC2"},
    {5230, "PD_OP_ES_ConnectOneToC1"},
    {1131, "PD_NF_Controller_PowerOn"},
    {1132, "PD_NF_Controller_MasterReset"},
    {1133, "PD_NF_Controller_CRCFault"},
    {1134, "PD_NF_Controller_NewId"},
    {3175, "PD_NF_Relay"},
    {4200, "PD_NF_Sond"},
    {5228, "PD_NF_ES_ErrorCode"},
};
const SspOperation kUnknownOperation = {0, "Unknown operation/Notification"};
// An operation code splits into a class in the bits above 10 and an operation in the low 10 bits.
// For example, 3200 is class 3, operation 128.
constexpr int kOperationBits = 10;
constexpr int kOperationMask = (1 << kOperationBits) - 1;

// strchr also finds the string's own terminator, so NUL is rejected separately. Any other byte
// outside the table gives -1.
int HexValue(char c) {
  const char* at = std::strchr(kHexDigits, c);
  if (c == '\0' || at == nullptr) return -1;
  return static_cast<int>(at - kHexDigits);
}

char Printable(uint8_t byte) { return std::isprint(byte) ? static_cast<char>(byte) : '.'; }

// Fields in a frame are big-endian: the first byte is the most significant.
uint16_t Be16(const uint8_t* p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); }
uint32_t Be32(const uint8_t* p) {
  return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
         (static_cast<uint32_t>(p[2]) << 8) | p[3];
}

// Frame offsets of the fields read from answers.
constexpr size_t kInfoValueOffset = 8;   // u32 of an information answer
constexpr size_t kErrorCodeOffset = 10;  // u32 of an error-code frame
constexpr size_t kEnumerateOffset = 6;   // payload byte 0 of a returned enumerate request

}  // namespace

const SspOperation& FindOperation(int code) {
  for (const SspOperation& row : kOperations) {
    if (row.code == code) return row;
  }
  const int operation = code & kOperationMask;
  std::printf("UNKNOWN %d Class=%d ,Op=%d 0x%x\n", code, code >> kOperationBits, operation,
              operation);
  return kUnknownOperation;
}

// The encoded form is STX, two hex digits per byte, two checksum digits, then ETX, so 2*length+4
// characters plus a NUL. For example, a 6-byte frame needs 16 characters and an outSize of at
// least 17. A buffer too small gives 0 and writes nothing.
size_t EncodeFrame(const uint8_t* frame, size_t length, char* out, size_t outSize) {
  const size_t total = 2 * length + 4;
  if (outSize < total + 1) return 0;
  uint8_t sum = 0;
  size_t at = 0;
  out[at++] = static_cast<char>(kSspStx);
  for (size_t i = 0; i < length; ++i) {
    sum = static_cast<uint8_t>(sum + frame[i]);
    out[at++] = kHexDigits[frame[i] >> 4];
    out[at++] = kHexDigits[frame[i] & 0x0F];
  }
  // The checksum is the two's complement of the byte sum. For a sum of 0x37 it is 0xC9, and
  // 0x37+0xC9 wraps to 0, which is what DispatchFrame requires.
  const uint8_t checksum = static_cast<uint8_t>(0x100 - sum);
  out[at++] = kHexDigits[checksum >> 4];
  out[at++] = kHexDigits[checksum & 0x0F];
  out[at++] = static_cast<char>(kSspEtx);
  out[at] = '\0';
  return total;
}

// The answer is the sum modulo 256 of every decoded byte, checksum included, or -1 for an odd
// length, too small an out buffer, or a non-hex digit.
int DecodeHexFrame(const char* text, size_t length, uint8_t* out, size_t outSize) {
  if (length % 2 != 0 || length / 2 > outSize) return -1;
  uint8_t sum = 0;
  for (size_t i = 0; i < length; i += 2) {
    const int high = HexValue(text[i]);
    const int low = HexValue(text[i + 1]);
    if (high < 0 || low < 0) return -1;
    const uint8_t byte = static_cast<uint8_t>((high << 4) | low);
    out[i / 2] = byte;
    sum = static_cast<uint8_t>(sum + byte);
  }
  return sum;
}

// The line is always opened at 9600 8N1 with no parity, whatever the port's stored settings. A
// failed open is only printed, with the errno made positive; the counters, lists and receiver are
// reset either way.
SspProtocol::SspProtocol(wxSerialPort& port, SspOwner* owner, const SspWakeUpTimes& wakeUp)
    : port_(port), owner_(owner), wakeUp_(wakeUp) {
  wxSerialPort::SerialSettings settings;
  settings.baud = kLineBaud;
  settings.parity = kSerialParityNone;
  settings.dataBits = 8;
  settings.stopBits = 1;
  const std::string device = port.DevicePath();
  const int fd = port_.Open(device, &settings);
  if (fd < 0) {
    std::printf("SSP: Error opening port %s, error code= %d\n", device.c_str(), -fd);
  } else {
    port_.RaiseLines(kOpenLinesFirst);
    port_.RaiseLines(kOpenLinesSecond);
  }
  ResetCounters();
  ClearLists();
  ResetReceiver();
}

SspProtocol::~SspProtocol() {
  if (port_.IsOpen()) port_.Close();
}

// The frame layout is unit, type, code, sequence, then a status for responses or the current time
// for notifications, with the payload placed after the type's header. Requests and notifications
// take the next counter value; responses send the caller's sequence. The answer is the counter,
// not the sequence passed in.
int SspProtocol::SendFrame(int unit, int code, int type, const uint8_t* payload, size_t length,
                           int sequence, int status) {
  size_t header = kSspRequestHeader;
  if (type == FT_Response) header = kSspResponseHeader;
  if (type == FT_Notification) header = kSspNotificationHeader;
  if (type == FT_NACK) header = kSspNackHeader;
  // A frame that would exceed kSspMaxFrameBytes is not sent at all, and nothing is added to
  // pending_.
  if (header + length > kSspMaxFrameBytes) return kSspNotSent;
  uint8_t frame[kSspMaxFrameBytes] = {};
  frame[0] = static_cast<uint8_t>(unit);
  frame[1] = static_cast<uint8_t>(type);
  if (type == FT_Request || type == FT_Notification) sequence = ++sequence_;
  if (type != FT_NACK) {
    frame[2] = static_cast<uint8_t>(code >> 8);
    frame[3] = static_cast<uint8_t>(code);
    frame[4] = static_cast<uint8_t>(sequence >> 8);
    frame[5] = static_cast<uint8_t>(sequence);
  }
  if (type == FT_Response) {
    frame[6] = static_cast<uint8_t>(status >> 8);
    frame[7] = static_cast<uint8_t>(status);
  } else if (type == FT_Notification) {
    const uint32_t now = static_cast<uint32_t>(std::time(nullptr));
    for (int i = 0; i < 4; ++i) frame[6 + i] = static_cast<uint8_t>(now >> (24 - 8 * i));
  }
  if (length > 0 && payload != nullptr) std::memcpy(frame + header, payload, length);
  char encoded[kSspEncodeBufferSize];
  const size_t encodedLength = EncodeFrame(frame, header + length, encoded, sizeof(encoded));
  // The sequence is added to pending_ before writing, so an answer read during a later Wait can
  // always find it.
  if (type == FT_Request) pending_.push_back(static_cast<uint16_t>(sequence));
  // A short or failed write is only printed. The request stays pending, and its Wait then ends in
  // a time-out.
  const int written = port_.Write(encoded, encodedLength);
  if (written != static_cast<int>(encodedLength)) {
    std::printf("Not all char sent req=%zd sent=%d errno=%d\n", encodedLength, written, errno);
  }
  // lastRequest_ is the start of every wait's time-out, so a time-out runs from the last request
  // sent, not from the Wait call.
  if (type == FT_Request) lastRequest_ = Clock::now();
  return sequence_;
}

bool SspProtocol::IsPending(int sequence) const {
  return std::find(pending_.begin(), pending_.end(), static_cast<uint16_t>(sequence)) !=
         pending_.end();
}

bool SspProtocol::IsFailed(uint16_t sequence) const {
  return std::find(failed_.begin(), failed_.end(), sequence) != failed_.end();
}

bool SspProtocol::TakePending(uint16_t sequence) {
  auto at = std::find(pending_.begin(), pending_.end(), sequence);
  if (at == pending_.end()) {
    std::printf("**** Unknown sequence number received *** SEQ=%d qs=%zd\n", sequence,
                pending_.size());
    return false;
  }
  pending_.erase(at);
  return true;
}

// The loop reads in 10 ms rounds until the sequence leaves pending_. If the sequence is also in
// failed_, the unit refused it. On time-out the sequence moves from pending_ to failed_, and the
// caller's timeoutResult is returned.
int SspProtocol::Wait(int timeoutMs, int sequence, bool clearFail, int timeoutResult) {
  const uint16_t wanted = static_cast<uint16_t>(sequence);
  for (;;) {
    ReceiveBytes(kWaitReadMs);
    if (!IsPending(wanted)) {
      // A unit that refused the request has answered, but the request failed.
      const bool refused = IsFailed(wanted);
      if (clearFail) ClearFail();
      return refused ? kSspUnitRefused : 0;
    }
    if (Clock::now() - lastRequest_ > std::chrono::milliseconds(timeoutMs)) {
      pending_.remove(wanted);
      failed_.push_back(wanted);
      return timeoutResult;
    }
  }
}

// This wait clears the failed list once the answer has come.
int SspProtocol::WaitResponse(int timeoutMs, int sequence) {
  return Wait(timeoutMs, sequence, true, kSspTimeout);
}

// This wait keeps failed sequences, so a later check can still see them.
int SspProtocol::WaitAnswered(int timeoutMs, int sequence) {
  return Wait(timeoutMs, sequence, false, kSspAnswerTimeout);
}

// A count above 0 waits for that many power-on frames; a count of 0 waits for the first. Time runs
// from lastRequest_. Both lists are cleared at the end, and the answer is kSspNoPowerOn only when
// none came.
int SspProtocol::WaitPowerOn(int count, int timeoutMs) {
  powerOnCount_ = 0;
  masterResetCount_ = 0;
  std::printf("SSP:Wait for poweron...");
  for (;;) {
    ReceiveBytes(kWaitReadMs);
    if (count > 0 && powerOnCount_ >= count) {
      std::printf("SSP: Power on OK %d>=%d\n", powerOnCount_, count);
      break;
    }
    if (count == 0 && powerOnCount_ > 0) {
      std::printf("SSP: Power on OK %d\n", powerOnCount_);
      break;
    }
    if (Clock::now() - lastRequest_ > std::chrono::milliseconds(timeoutMs)) break;
  }
  ClearLists();
  return powerOnCount_ == 0 ? kSspNoPowerOn : 0;
}

// Bytes are read one at a time until a read times out or HandleByte asks to stop.
void SspProtocol::ReceiveBytes(int timeoutMs) {
  for (;;) {
    uint8_t byte = 0;
    if (port_.Read(&byte, 1, timeoutMs) != 1) return;
    if (!HandleByte(byte)) return;
  }
}

bool SspProtocol::HandleByte(uint8_t byte) {
  // A start byte always restarts the frame, so anything gathered after an earlier start byte is
  // discarded.
  if (byte == kSspAltStart || byte == kSspStx) {
    count_ = 0;
    inFrame_ = true;
    return true;
  }
  if (byte == kSspEtx) {
    // An ETX outside a frame, or after an overflow (when count_ equals the buffer size), is not
    // dispatched. In every case the receiver is reset.
    if (inFrame_ && count_ < kSspReceiveBufferSize) DispatchFrame(buffer_, count_);
    ResetReceiver();
    return true;
  }
  // Escape bytes are dropped and have no effect on the byte that follows.
  if (byte == kSspEsc) return true;
  if (inFrame_) {
    if (count_ < kSspReceiveBufferSize) {
      buffer_[count_++] = static_cast<char>(byte);
      return true;
    }
    // Full: the frame can no longer be taken; it is dropped at its ETX.
    count_ = kSspReceiveBufferSize;
    std::printf("SSP: Input buffer overflow %c\n", Printable(byte));
    return false;
  }
  // A byte outside any frame is printed and ends the current read loop.
  std::printf("SSP: <0x%02x(%c)>\n", byte, Printable(byte));
  return false;
}

void SspProtocol::StoreErrorCode(const uint8_t* frame, size_t length) {
  // The 4-byte code at offset 10 needs a frame of at least 14 bytes; shorter frames are ignored
  // without being counted.
  if (length < kErrorCodeOffset + 4) return;
  lastErrorCode_ = Be32(frame + kErrorCodeOffset);
  errorUnit_ = frame[0];
  ++errorCodeCount_;
}

void SspProtocol::DispatchFrame(const char* text, size_t length) {
  uint8_t frame[kSspReceiveBufferSize / 2];
  // A nonzero answer, whether a checksum that does not sum to 0 or a -1 for bad text, drops the
  // frame.
  if (DecodeHexFrame(text, length, frame, sizeof(frame)) != 0) return;
  // Decoding an empty text answers 0, so this check is what rejects a frame with no bytes.
  if (length < 2) return;              // not even a checksum and a frame byte
  // length counts hex digits. For example, 20 digits decode to 10 bytes, 9 of them without the
  // checksum.
  const size_t size = length / 2 - 1;  // without the checksum
  if (size < kSspNackHeader) return;
  const int type = frame[1];
  const size_t header = type == FT_Request        ? kSspRequestHeader
                        : type == FT_Response     ? kSspResponseHeader
                        : type == FT_Notification ? kSspNotificationHeader
                                                  : kSspNackHeader;
  if (size < header) return;
  if (type != FT_Request && type != FT_Response && type != FT_Notification) return;
  const int code = Be16(frame + 2);
  const uint16_t sequence = Be16(frame + 4);
  // A response with status 0 clears both lists entirely, not only its own sequence. A nonzero
  // status puts the sequence in failed_, which Wait reports as a refusal. Unknown sequences are
  // printed and change neither list.
  if (type == FT_Response) {
    if (TakePending(sequence)) {
      if (Be16(frame + 6) == 0) {
        ClearLists();
      } else {
        failed_.push_back(sequence);
      }
    }
    switch (code) {
      case PD_NF_Controller_PowerOn:
        std::printf("PowerOnCount=%d\n", ++powerOnCount_);
        break;
      case PD_NF_ES_ErrorCode:
        StoreErrorCode(frame, size);
        break;
      case PD_OP_Controller_ProtocolVersion:
      case PD_OP_Controller_ProductType:
      case PD_OP_Controller_SoftwareVersion:
      case PD_OP_Controller_HardwareVersion:
      case PD_OP_Controller_SerialNumber:
        // An information answer is appended to infoText_ only when the frame is long enough to
        // hold its 4-byte value.
        if (size >= kInfoValueOffset + 4) {
          char line[160];
          std::snprintf(line, sizeof(line), "Info: %d %s= %d\n", frame[0], FindOperation(code).name,
                        static_cast<int32_t>(Be32(frame + kInfoValueOffset)));
          infoText_ += line;
        }
        break;
      default:
        break;
    }
    return;
  }
  // A request that comes back removes its own sequence from pending_. For an enumerate request,
  // its first payload byte is kept as enumerateAnswer_.
  if (type == FT_Request) {
    TakePending(sequence);
    if (code == PD_OP_Controller_Enumerate && size > kEnumerateOffset) {
      enumerateAnswer_ = frame[kEnumerateOffset];
    }
    return;
  }
  // A notification.
  switch (code) {
    case PD_OP_Controller_Enumerate:
      std::printf("SSP: Enumerate as Notification");
      break;
    // Power-on and master-reset notifications are counted for WaitPowerOn and passed on to the
    // owner, if there is one.
    case PD_NF_Controller_PowerOn:
      ++powerOnCount_;
      if (owner_ != nullptr) owner_->OnPowerOn();
      std::printf("PowerOnCount=%d\n", powerOnCount_);
      break;
    case PD_NF_Controller_MasterReset:
      ++masterResetCount_;
      if (owner_ != nullptr) owner_->OnMasterReset();
      break;
    case PD_NF_ES_ErrorCode:
      StoreErrorCode(frame, size);
      break;
    default:
      break;
  }
}

void SspProtocol::ResetReceiver() {
  count_ = 0;
  inFrame_ = false;
  // The buffer is zeroed as well as emptied, so no bytes from an earlier frame remain in it.
  std::memset(buffer_, 0, sizeof(buffer_));
}

void SspProtocol::ResetCounters() {
  powerOnCount_ = 0;
  masterResetCount_ = 0;
}

bool SspProtocol::WakeUp() {
  // The wait before and after the single wake-up byte comes from the configured times. The write's
  // result is not checked, and the answer is always true.
  std::this_thread::sleep_for(std::chrono::milliseconds(wakeUp_.beforeMs));
  port_.Write(&kWakeUpByte, 1);
  std::this_thread::sleep_for(std::chrono::milliseconds(wakeUp_.afterMs));
  return true;
}

void SspProtocol::ClearLists() {
  pending_.clear();
  failed_.clear();
}

void SspProtocol::ClearFail() {
  if (failed_.empty()) return;
  // Every failed sequence is printed before the list is cleared.
  std::printf("*** ClearFail %zd messages:", failed_.size());
  for (uint16_t sequence : failed_) std::printf(" %d", sequence);
  std::printf("\n");
  failed_.clear();
}

// Only the enumerate answer and the two lists are reset; the counters and the stored error code
// are kept.
void SspProtocol::Reset() {
  enumerateAnswer_ = 0;
  ClearLists();
}

void SspProtocol::ClearErrorCode() {
  errorCodeCount_ = 0;
  lastErrorCode_ = 0;
  errorUnit_ = 0;
}
