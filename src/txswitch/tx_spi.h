// The framed SPI link to the 250 W transmitter's controller and the operations on it. Every
// exchange shifts out the next request and shifts in the reply to the previous one; each reply
// is checked (type, size, checksum, acknowledged id) before anything reads it, and a reply is
// never read past the link's fixed frame buffers. Failures come back as error flags, never as
// exceptions; only CheckFaults throws. Used by one thread at a time (the PO lock's holder).
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>

#include "platform/spi_port.h"

// Message ids of the link (the table rows of the controller's firmware).
enum TxMessage : int {
  M_UNKNOWN = 0,
  M_INIT = 1,
  M_ON = 2,
  M_SETUP = 3,
  M_READY = 4,
  M_REQ_READY = 5,
  M_STATUS = 6,
  M_REQ_STATUS = 7,
  M_SETPOLARITY = 8,
  M_NULL = 9,
  M_SETMODE = 10,
  M_MODE = 11,
  M_12 = 12,
  M_REQ_MODE = 13,
  M_SET_LIMIT = 14,
  M_REQ_LIMIT = 15,
  M_SETRAW = 16,
  M_RESET = 17,
  M_AUTO_SETUP = 18,
  M_STANDBY = 19,
  M_TX_CHECK = 20,
  M_BOOT_LOAD_MODE = 21,
  M_REQ_INFO = 22,
  M_GET_INFO = 23,
  M_GET_LIMIT = 24,
  M_SET_INFO = 25,
  M_REQ_FAULTS = 26,
  M_FAULTS = 27,
  M_REQ_VALUE = 28,
  M_GET_VALUE = 29,
  M_REQ_SNAPSHOT = 30,
  M_SNAPSHOT = 31,
  M_REQ_INFO_UPPER = 32,
  M_GET_INFO_UPPER = 33,
  M_SET_INFO_UPPER = 34,
  M_SET_SETTING_INT_VALUE = 35,
  M_REQ_SETTING_INT_VALUE = 36,
  M_GET_SETTING_INT_VALUE = 37,
  M_SET_SETTING_FLOAT_VALUE = 38,
  M_REQ_SETTING_FLOAT_VALUE = 39,
  M_GET_SETTING_FLOAT_VALUE = 40,
};
constexpr unsigned kTxLastMessageId = 40;

// Frame layout.
constexpr size_t kTxHeaderBytes = 8;
constexpr size_t kTxFrameBuffer = 256;
constexpr size_t kTxMaxTransfer = 200;  // the controller's largest frame (M_SNAPSHOT)
constexpr size_t kTxInfoBytes = 88;
constexpr size_t kTxStatusBytes = 76;
constexpr size_t kTxIdentityBlockBytes = 80;
enum TxFrameByte : size_t {
  kTxByteType = 0,
  kTxByteSequence = 1,
  kTxByteVersion = 2,
  kTxByteLength = 3,
  kTxByteAck = 4,
  kTxByteReserved = 5,
  kTxByteChecksum = 6,
};

// Error flags of one exchange (0: success).
enum TxErrorFlag : int {
  kTxChecksumBad = 1,
  kTxMissingAck = 2,
  kTxIoctlError = 4,
  kTxProtocolVersionError = 8,  // never raised: every version byte selects a protocol
  kTxMessageTypeError = 0x10,
};

// The table name; "*** Unknown message ***" above 40.
const char* TxMessageName(unsigned id);
// The reply id the controller returns to a request (0 above 40).
int TxReplyType(unsigned id);
// Whole-frame size of a reply type; 88 for an id that is none of the 12 reply types.
int TxReplySize(int id);
bool TxIsReplyType(int id);
// Minimum pause after a request, with the floor of the mode (4 ms normal, 200 µs fast).
std::chrono::nanoseconds TxMessageDelay(unsigned id, bool fast);
// Byte sum of the frame truncated to 16 bits (the caller zeroes bytes 6-7 first).
uint16_t TxChecksum(const uint8_t* frame, int length);

// The controller's ready line ("spi0_int"): true when it can take the next exchange. The
// link's layer cannot reach the receiver side's GPIO driver, so the program installs a factory
// that opens the line; without one the line always reads ready.
class TxReadyLine {
 public:
  virtual ~TxReadyLine() = default;
  virtual bool IsReady() = 0;
};
using TxReadyLineFactory = std::function<std::unique_ptr<TxReadyLine>()>;
void SetTxReadyLineFactory(TxReadyLineFactory factory);
bool HasTxReadyLineFactory();

// The link's long waits. The defaults are the required values; tests shorten them.
struct TxLinkTiming {
  std::chrono::microseconds resetPause{5000000};    // after M_RESET, in either mode
  std::chrono::milliseconds readyTimeout{8000};     // ready line, set-up and mode change
  std::chrono::milliseconds restartPause{100};      // between standby and reset
  std::chrono::milliseconds setupPollInterval{20};  // ready questions after a set-up
  std::chrono::milliseconds modeChangePollInterval{5};
  bool paceExchanges = true;  // the minimum delay after every request (off only for fuzzing)
};

// Proof that the operator confirmed the service action that rewrites the controller's
// identity; only the console's confirmed command makes one.
struct TxIdentityWriteConfirmed {
  explicit TxIdentityWriteConfirmed() = default;
};

struct TxSpiPending {
  int type = 0;
  int sequenceId = 0;
  int expectedType = 0;
  int expectedSize = 88;
  uint8_t expectedAck = 0;
};

struct TxSpiHistoryEntry {
  bool outgoing = false;
  uint8_t type = 0;
  int myId = 0;
  int txId = 0;
  int flags = 0;
};

class TxSpi {
 public:
  // Opens the SPI device at path through the device provider and the ready line through the
  // installed factory (or readyLine when given). See the file comment for failures.
  explicit TxSpi(const char* path, std::unique_ptr<TxReadyLine> readyLine = nullptr,
                 const TxLinkTiming& timing = TxLinkTiming());
  ~TxSpi();
  TxSpi(const TxSpi&) = delete;
  TxSpi& operator=(const TxSpi&) = delete;

  // One exchange; the payload is in txFrame from byte 8 on. Answers the error flags.
  int Transfer(int type, unsigned requestLength, unsigned minReplyLength);
  // The raw full-duplex transfer: 0, or 4 when not every byte moved.
  int SpiTransfer(unsigned length, const void* tx, void* rx);
  void WaitMinDelay(bool isOn);
  // When the next exchange may go: the end of the pause the last one asked for (5 s after a
  // reset), or a time already past when none is owed.
  std::chrono::steady_clock::time_point NextExchangeAt() const;
  // The last exchange was a reset that reached the controller and its pause has not elapsed:
  // the controller restarts into standby with its output off and takes no request before the
  // pause is over.
  bool InResetPause() const;

  bool ErrorsQuiet() const { return errorCount_ <= kQuietErrorCount; }
  void ClearErrorCount() { errorCount_ = 0; }

  // Operations.
  int SendNull();
  int SendCommand(int type, int length, int minReply);
  int SendInit();
  int Standby();
  int SetLimit(int id, float low, float high);
  int SetOn(bool on, uint32_t value);
  // The off command confirmed like any other command: for when a plain off did not go through.
  int SetOffConfirmed(uint32_t value);
  int SetPolarity(int polarity, uint32_t value);
  int SendSetup(uint32_t a, uint32_t b, uint32_t c);
  int SetInfo(const uint8_t (&block)[kTxInfoBytes], TxIdentityWriteConfirmed confirmed);
  int EnterBootLoadMode();
  int Reset();
  int txrxRestart();
  int AutoSetup(float value);
  int RequestValue(uint32_t channel, uint32_t& raw, float& value);
  int RequestLimit(uint32_t id, uint32_t selector, float& low, float& high);
  // Answers the flags of the exchange that brought the identity (0 on success).
  int RequestInfo(uint8_t (&buffer)[kTxInfoBytes]);
  bool RequestReady();
  uint32_t RequestFaults();
  void RequestStatus(bool print);
  void RequestSnapshot(uint32_t id, bool print);
  void DumpValueChannels();
  // Brings the controller to its initialised state, restarting the link when it does not
  // settle or is still changing its mode. After such a restart the controller takes nothing
  // for its reset pause: waitAfterRestart, when given, waits it out before the next exchange
  // (a run's wait, which a stop ends by throwing); without it the next exchange waits.
  bool EnsureInitialized(const std::function<void()>& waitAfterRestart = nullptr);
  // betweenPolls runs between the ready questions; it may throw to abandon the wait, which
  // leaves the link ready for the next exchange.
  bool WaitForAutoSetup(const std::function<void()>& betweenPolls = nullptr);
  bool WaitForModeChangeDone();
  std::string ProductText() const;
  std::string SoftwareText() const;

  // Status word predicates of the selected protocol.
  bool IsNoContact() const;
  bool IsWorkingPointValid() const;
  bool HasFatalFault() const;
  // Throws the exception of the selected protocol for the flags; see the .cpp.
  void CheckFaults(uint32_t flags, bool ignoreNonFaults, const char* file, int line);
  void PrintFirstFault(uint32_t flags) const;

  // Observation.
  uint32_t StatusWord() const { return statusWord_; }
  int SoftwareNumber() const { return softwareNumber_; }
  bool FastMode() const { return fastMode_; }
  void SetFastMode(bool fast) { fastMode_ = fast; }
  bool CheckNotRegulating() const { return checkNotRegulating_; }
  void SetCheckNotRegulating(bool check) { checkNotRegulating_ = check; }
  int ErrorCount() const { return errorCount_; }
  uint8_t AckId() const { return ackId_; }
  bool IsOpen() const { return port_ != nullptr; }
  const TxSpiPending& Pending() const { return pending_; }
  const std::deque<TxSpiHistoryEntry>& History() const { return history_; }
  const std::array<uint8_t, kTxFrameBuffer>& RxFrame() const { return rxFrame_; }
  const std::array<uint8_t, kTxStatusBytes>& StatusFrame() const { return statusFrame_; }
  const std::array<uint8_t, kTxInfoBytes>& InfoFrame() const { return infoFrame_; }
  // The status record's estimated load (Ω) of the last M_STATUS reply.
  float EstimatedLoad() const;

  static constexpr int kQuietErrorCount = 10;
  static constexpr int kCommandAttempts = 10;
  static constexpr int kSetupAttempts = 4;

 private:
  // request + M_NULL until the reply of type replyType arrives without error: 0, or the
  // last attempt's flags (0x10 when it brought another reply type).
  int Ask(int type, unsigned length, unsigned minReply, int replyType, int attempts);
  bool ReadyLineReady();
  // Polls the ready line until it reads ready twice in a row; false at the deadline.
  bool PollReadyLine(std::chrono::microseconds interval,
                     std::chrono::steady_clock::time_point deadline);
  void PutU32(size_t offset, uint32_t value);
  void PutFloat(size_t offset, float value);
  uint32_t RxU32(size_t offset) const;
  float RxFloat(size_t offset) const;
  void PrintStatus(const uint8_t* frame) const;
  void PrintSnapshot(uint32_t id) const;

  std::deque<TxSpiHistoryEntry> history_;
  std::array<uint8_t, kTxFrameBuffer> rxFrame_{};
  std::array<uint8_t, kTxFrameBuffer> txFrame_{};
  std::array<uint8_t, kTxFrameBuffer> commandCopy_{};
  std::array<uint8_t, kTxStatusBytes> statusFrame_{};
  std::array<uint8_t, kTxInfoBytes> infoFrame_{};
  std::unique_ptr<SpiPort> port_;
  uint32_t statusWord_ = 0;
  int sequenceCounter_ = 0;
  std::unique_ptr<TxReadyLine> readyLine_;
  bool delayPending_ = false;
  std::chrono::steady_clock::time_point notBefore_{};
  bool resetDelivered_ = false;  // the last exchange was a reset that moved all its bytes
  TxSpiPending pending_;
  TxSpiPending previous_;
  uint8_t ackId_ = 0;
  bool fastMode_ = false;
  bool checkNotRegulating_ = true;
  int softwareNumber_ = -1;
  int errorCount_ = 0;
  unsigned lastTransferLength_ = 0;
  TxLinkTiming timing_;
};
