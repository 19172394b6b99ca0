// The framed protocol of the external units on their serial line: binary frames sent as
// upper-case hex text between STX and ETX with a two's-complement checksum, requests matched
// to answers by sequence number, waits with time-outs on the monotonic clock, notifications
// taken in while a caller waits. Nothing reads the line between waits; no frame longer than
// the receive buffer is ever accepted, and no frame is read beyond its own length.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <list>
#include <string>

#include "txswitch/serial_port.h"

enum SspFrameType : int {
  FT_Request = 0,
  FT_Response = 1,
  FT_Notification = 2,
  FT_NACK = 3,
};

// Operation codes the system sends or takes in (class x 1024 + operation).
enum SspOperationCode : int {
  PD_OP_Controller_Enumerate = 1124,
  PD_OP_Controller_ProtocolVersion = 1125,
  PD_OP_Controller_ProductType = 1126,
  PD_OP_Controller_SoftwareVersion = 1127,
  PD_OP_Controller_HardwareVersion = 1128,
  PD_OP_Controller_SerialNumber = 1129,
  PD_OP_Controller_MasterReset = 1130,
  PD_NF_Controller_PowerOn = 1131,
  PD_NF_Controller_MasterReset = 1132,
  PD_NF_Controller_CRCFault = 1133,
  PD_NF_Controller_NewId = 1134,
  PD_OP_Controller_SetSerialNumber = 1135,
  PD_OP_Sond_SetMode = 4197,
  PD_OP_Sond_GetTemperaturScaling = 4198,
  PD_OP_Sond_SetTemperaturScaling = 4199,
  PD_NF_Sond = 4200,
  PD_OP_ES_Select = 5221,
  PD_OP_ES_DisconnectAll = 5222,
  PD_OP_ES_Cmd = 5223,
  PD_OP_ES_Selftest = 5225,
  PD_OP_ES_Alarm = 5226,
  PD_OP_ES_Connect_P1C1_P2C2 = 5227,
  PD_NF_ES_ErrorCode = 5228,
  PD_OP_ES_ConnectAllToC2 = 5229,
};

// Header sizes per frame type.
constexpr size_t kSspRequestHeader = 6;
constexpr size_t kSspResponseHeader = 8;
constexpr size_t kSspNotificationHeader = 10;
constexpr size_t kSspNackHeader = 2;

// Frame delimiters on the wire.
constexpr uint8_t kSspStx = 0x02;
constexpr uint8_t kSspAltStart = 0x01;  // also starts a frame
constexpr uint8_t kSspEtx = 0x03;
constexpr uint8_t kSspEsc = 0x1B;  // ignored anywhere

// Characters the receiver holds between start and ETX; a frame that fills them is dropped.
constexpr size_t kSspReceiveBufferSize = 256;
// The encoded frame is built in a buffer of this size (NUL included), so a binary frame holds
// at most (256 - 4 - 1) / 2 = 125 bytes of header and payload.
constexpr size_t kSspEncodeBufferSize = 256;
constexpr size_t kSspMaxFrameBytes = (kSspEncodeBufferSize - 5) / 2;

// Results of the waits (0 is success).
constexpr int kSspTimeout = -3;        // WaitResponse: no answer in time
constexpr int kSspUnitRefused = -4;    // the unit answered with a non-zero status
constexpr int kSspAnswerTimeout = -7;  // WaitAnswered: the request did not come back
constexpr int kSspNoPowerOn = -8;      // WaitPowerOn: no power-on seen
constexpr int kSspNotSent = -9;        // the frame could not be built or written whole

struct SspOperation {
  int code;
  const char* name;
};

// The table row of a code; an unknown code gives {0, "Unknown operation/Notification"} and
// prints "UNKNOWN ...".
const SspOperation& FindOperation(int code);

// The encoded frame (STX, hex digits, checksum, ETX, then a NUL) into out; answers its
// length 2n + 4, or 0 when it does not fit into outSize.
size_t EncodeFrame(const uint8_t* frame, size_t length, char* out, size_t outSize);
// Decodes hex text into out (at most outSize bytes): -1 for an odd length, a character
// outside "0123456789ABCDEF" or a text that does not fit; else the 8-bit sum of the bytes.
int DecodeHexFrame(const char* text, size_t length, uint8_t* out, size_t outSize);

// Told of power-on and master-reset notifications.
class SspOwner {
 public:
  virtual ~SspOwner() = default;
  virtual void OnPowerOn() {}
  virtual void OnMasterReset() {}
};

// Pauses of the wake-up before an enumeration; tests shorten them.
struct SspWakeUpTimes {
  int beforeMs = 200;
  int afterMs = 100;
};

class SspProtocol {
 public:
  // Opens the port at 9600 8N1 without handshake and raises DTR. A port that does not open
  // is reported once; every write then fails and every wait times out.
  SspProtocol(wxSerialPort& port, SspOwner* owner, const SspWakeUpTimes& wakeUp = SspWakeUpTimes());
  ~SspProtocol();
  SspProtocol(const SspProtocol&) = delete;
  SspProtocol& operator=(const SspProtocol&) = delete;

  // Builds and writes one frame. A request or notification takes the next sequence number,
  // a response the given one with the status. Answers the sequence counter, or kSspNotSent
  // when the frame is too long for the buffer (nothing is written then).
  int SendFrame(int unit, int code, int type, const uint8_t* payload, size_t length,
                int sequence = 0, int status = 0);
  // 0 once the request is answered with status 0, kSspUnitRefused when answered with another
  // status, kSspTimeout when no answer came within timeoutMs of the last request.
  int WaitResponse(int timeoutMs, int sequence);
  // As WaitResponse for requests that come back round the chain; kSspAnswerTimeout on
  // time-out; the failed list is neither printed nor cleared.
  int WaitAnswered(int timeoutMs, int sequence);
  // Waits for `count` power-on notifications (0: any); kSspNoPowerOn when none came.
  int WaitPowerOn(int count, int timeoutMs);
  // Reads and handles bytes until none comes within timeoutMs (or a stray byte ends the round).
  void ReceiveBytes(int timeoutMs);
  // Handles one received byte; false when the round of reading ends here.
  bool HandleByte(uint8_t byte);
  // Handles one frame text (the characters between start and ETX).
  void DispatchFrame(const char* text, size_t length);

  void ResetReceiver();
  void ResetCounters();
  bool WakeUp();
  void ClearLists();
  void ClearFail();
  void Reset();

  int EnumerateAnswer() const { return enumerateAnswer_; }
  void SetEnumerateAnswer(int value) { enumerateAnswer_ = static_cast<uint8_t>(value); }
  int PowerOnCount() const { return powerOnCount_; }
  int MasterResetCount() const { return masterResetCount_; }
  const std::string& InfoText() const { return infoText_; }
  void ClearInfoText() { infoText_.clear(); }
  int ErrorCodeCount() const { return errorCodeCount_; }
  uint32_t LastErrorCode() const { return lastErrorCode_; }
  int ErrorUnit() const { return errorUnit_; }
  void ClearErrorCode();
  size_t PendingCount() const { return pending_.size(); }
  size_t FailedCount() const { return failed_.size(); }
  bool IsPending(int sequence) const;

 private:
  using Clock = std::chrono::steady_clock;

  bool TakePending(uint16_t sequence);
  bool IsFailed(uint16_t sequence) const;
  int Wait(int timeoutMs, int sequence, bool clearFail, int timeoutResult);
  void StoreErrorCode(const uint8_t* frame, size_t length);

  wxSerialPort& port_;
  SspOwner* owner_;
  SspWakeUpTimes wakeUp_;
  std::list<uint16_t> pending_;
  std::list<uint16_t> failed_;
  char buffer_[kSspReceiveBufferSize] = {};
  size_t count_ = 0;
  bool inFrame_ = false;
  uint8_t enumerateAnswer_ = 0;
  int powerOnCount_ = 0;
  int masterResetCount_ = 0;
  uint16_t sequence_ = 0;
  int errorCodeCount_ = 0;
  uint32_t lastErrorCode_ = 0;
  uint8_t errorUnit_ = 0;
  std::string infoText_;
  Clock::time_point lastRequest_{};
};
