// The transmitter link: framing, pacing and checking of every exchange, and the request and
// reply operations with their retry rules. All waits run on the monotonic clock, so a change
// of the wall clock (the GPS sets it) never stretches or cuts a pause.
#include "txswitch/tx_spi.h"

#include <sys/types.h>
#include <wx/config.h>

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

#include "core/config.h"
#include "platform/device_provider.h"
#include "txswitch/tx_protocol.h"

namespace {

using Clock = std::chrono::steady_clock;

// One row per message id. reply is the id of the message expected in answer; delayUs and
// fastDelayUs are the pauses after sending, which TxMessageDelay raises to its floors.
struct MessageRow {
  const char* name;
  int reply;
  long delayUs;
  long fastDelayUs;
  // This field is not read anywhere in this file.
  int flag;  // carried with the table, not consulted by the link
};

// Indexed directly by message id, so the rows must stay in id order. For example, M_REQ_READY's
// reply 4 is the M_READY row.
const MessageRow kMessages[kTxLastMessageId + 1] = {
    {"M_UNKNOWN", 0, 0, 0, 0},
    {"M_INIT", 9, 175000, 0, 1},
    {"M_ON", 9, 0, 0, 0},
    {"M_SETUP", 9, 0, 0, 1},
    {"M_READY", 9, 1000, 0, 0},
    {"M_REQ_READY", 4, 4000, 0, 0},
    {"M_STATUS", 9, 0, 0, 0},
    {"M_REQ_STATUS", 6, 60000, 0, 0},
    {"M_SETPOLARITY", 9, 0, 0, 0},
    {"M_NULL", 9, 0, 0, 0},
    {"M_SETMODE", 9, 0, 0, 1},
    {"M_MODE", 9, 0, 0, 0},
    {"M_12", 9, 0, 0, 0},
    {"M_REQ_MODE", 11, 0, 0, 0},
    {"M_SET_LIMIT", 9, 4000, 0, 0},
    {"M_REQ_LIMIT", 24, 20000, 0, 0},
    {"M_SETRAW", 9, 0, 0, 0},
    {"M_RESET", 9, 5000000, 5000000, 0},
    {"M_AUTO_SETUP", 9, 50000, 1000, 1},
    {"M_STANDBY", 9, 10000, 1000, 1},
    {"M_TX_CHECK", 9, 0, 0, 0},
    {"M_BOOT_LOAD_MODE", 9, 0, 0, 0},
    {"M_REQ_INFO", 23, 60000, 0, 0},
    {"M_GET_INFO", 9, 0, 0, 0},
    {"M_GET_LIMIT", 9, 1000, 0, 0},
    {"M_SET_INFO", 9, 500000, 500000, 0},
    {"M_REQ_FAULTS", 27, 10000, 0, 0},
    {"M_FAULTS", 9, 0, 0, 0},
    {"M_REQ_VALUE", 29, 50000, 0, 0},
    {"M_GET_VALUE", 9, 10000, 0, 0},
    {"M_REQ_SNAPSHOT", 31, 200000, 40000, 0},
    {"M_SNAPSHOT", 9, 100000, 0, 0},
    {"M_REQ_INFO_UPPER", 33, 0, 0, 0},
    {"M_GET_INFO_UPPER", 9, 0, 0, 0},
    {"M_SET_INFO_UPPER", 9, 0, 0, 0},
    {"M_SET_SETTING_INT_VALUE", 9, 0, 0, 0},
    {"M_REQ_SETTING_INT_VALUE", 37, 0, 0, 0},
    {"M_GET_SETTING_INT_VALUE", 9, 0, 0, 0},
    {"M_SET_SETTING_FLOAT_VALUE", 9, 0, 0, 0},
    {"M_REQ_SETTING_FLOAT_VALUE", 40, 0, 0, 0},
    {"M_GET_SETTING_FLOAT_VALUE", 9, 0, 0, 0},
};

struct ReplySize {
  int id;
  int size;
};
// Length byte each reply type carries. Transfer compares replies against it and sizes the next
// exchange from the pending request's entry.
const ReplySize kReplySizes[] = {
    {M_NULL, 8},
    {M_READY, 16},
    {M_STATUS, 76},
    {M_MODE, 12},
    {M_FAULTS, 12},
    {M_GET_LIMIT, 20},
    {M_GET_VALUE, 20},
    {M_GET_SETTING_INT_VALUE, 16},
    {M_GET_SETTING_FLOAT_VALUE, 16},
    {M_SNAPSHOT, 200},
    {M_GET_INFO, 88},
    {M_GET_INFO_UPPER, 88},
};
// Size assumed for types missing from kReplySizes, and for the reply after an error, when its type
// is unknown.
constexpr int kUnknownReplySize = 88;

constexpr long kNormalFloorUs = 4000;
constexpr long kFastFloorUs = 200;
// Version byte sent when no protocol is selected.
constexpr uint8_t kProtocolWhenNone = 4;
// The estimated load below which a not-regulating controller measured nothing.
const double kNoLoadOhm = std::ldexp(1.0, -22);

// Payload offsets of the replies and records (frame offsets, header included).
constexpr size_t kPayload = kTxHeaderBytes;
// The identity payload holds consecutive 16-byte text fields in the order of InfoField.
constexpr size_t kInfoFieldBytes = 16;
enum InfoField {
  kSerial = 0,
  kProduct = 1,
  kRevision = 2,
  kSoftwareVersion = 3,
  kSoftwareNumber = 4
};
// Status payload offset 44, the same float that PrintStatus shows as estimated_load.
constexpr size_t kStatusEstimatedLoad = kPayload + 44;

// Index is the channel number minus 1; DumpValueChannels asks channels 1 to 19.
const char* const kValueChannelNames[] = {
    "V5_CHANNEL_ANALOGUE_INTERNAL_BATTERY",
    "V5_CHANNEL_ANALOGUE_EXTERNAL_BATTERY",
    "V5_CHANNEL_ANALOGUE_COMMON_BATTERY",
    "V5_CHANNEL_ANALOGUE_USB",
    "V5_CHANNEL_ANALOGUE_CURRENT_FEEDBACK",
    "V5_CHANNEL_ANALOGUE_LLV_FEEDBACK",
    "V5_CHANNEL_ANALOGUE_RLV_FEEDBACK",
    "V5_CHANNEL_ANALOGUE_12V_REFERENCE",
    "V5_CHANNEL_TEMPERATURE_POWER_SWITCH",
    "V5_CHANNEL_TEMPERATURE_BRIDGE",
    "V5_CHANNEL_TEMPERATURE_REGULATOR",
    "V5_CHANNEL_DIGIO_POLARITY_SWITCH",
    "V5_CHANNEL_DIGIO_EMERGENCY_STOP",
    "V5_CHANNEL_DIGIO_DC_DC_POWER_ENABLED",
    "V5_CHANNEL_DIGIO_BATTERY_ON",
    "V5_CHANNEL_DIGIO_BATTERY_FAULT",
    "V5_CHANNEL_DIGIO_ISOLATED_POWER",
    "V5_CHANNEL_DIGIO_PIOA",
    "V5_CHANNEL_DIGIO_PIOB",
};

// Guards readyLineFactory, which one thread may replace while another constructs a TxSpi.
std::mutex factoryMutex;
TxReadyLineFactory readyLineFactory;

// Little-endian. For example, the bytes 01 02 00 00 read as 0x201.
uint32_t GetU32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}
float GetFloat(const uint8_t* p) {
  const uint32_t bits = GetU32(p);
  float value;
  // memcpy reinterprets the bits without breaking aliasing rules.
  std::memcpy(&value, &bits, sizeof value);
  return value;
}
int16_t GetI16(const uint8_t* p) {
  return static_cast<int16_t>(static_cast<uint16_t>(p[0] | p[1] << 8));
}

// A text field of the identity: at most its 16 bytes, also when the terminator is missing.
std::string InfoText(const uint8_t* info, InfoField field) {
  const char* start = reinterpret_cast<const char*>(info + kPayload + field * kInfoFieldBytes);
  return std::string(start, strnlen(start, kInfoFieldBytes));
}

}  // namespace

// Ids past the table get a fixed text instead of reading out of bounds.
const char* TxMessageName(unsigned id) {
  return id <= kTxLastMessageId ? kMessages[id].name : "*** Unknown message ***";
}

// 0 means no particular reply is expected, and Transfer then skips the type check.
int TxReplyType(unsigned id) { return id <= kTxLastMessageId ? kMessages[id].reply : 0; }

// Unknown ids, including 0, get 88 bytes.
int TxReplySize(int id) {
  for (const ReplySize& row : kReplySizes) {
    if (row.id == id) return row.size;
  }
  return kUnknownReplySize;
}

bool TxIsReplyType(int id) {
  for (const ReplySize& row : kReplySizes) {
    if (row.id == id) return true;
  }
  return false;
}

// The table value is raised to the floor. For example, M_READY gives 1000 µs normally, raised to
// 4000, and 0 in fast mode, raised to 200. M_RESET keeps 5000000 either way. Out-of-range ids get
// the floor alone.
std::chrono::nanoseconds TxMessageDelay(unsigned id, bool fast) {
  long us = 0;
  if (id <= kTxLastMessageId) us = fast ? kMessages[id].fastDelayUs : kMessages[id].delayUs;
  us = std::max(us, fast ? kFastFloorUs : kNormalFloorUs);
  return std::chrono::microseconds(us);
}

// Plain byte sum truncated to 16 bits. For example, a sum of 70000 gives 70000 − 65536 = 4464.
uint16_t TxChecksum(const uint8_t* frame, int length) {
  unsigned sum = 0;
  for (int i = 0; i < length; ++i) sum += frame[i];
  return static_cast<uint16_t>(sum);
}

void SetTxReadyLineFactory(TxReadyLineFactory factory) {
  std::lock_guard<std::mutex> lock(factoryMutex);
  readyLineFactory = std::move(factory);
}

bool HasTxReadyLineFactory() {
  std::lock_guard<std::mutex> lock(factoryMutex);
  return static_cast<bool>(readyLineFactory);
}

// An explicit ready line wins, then the factory's. With neither, ReadyLineReady always says ready.
// The protocol is reset to version 5 before any exchange, so the first frames carry version 5. If
// the port fails to open, port_ stays null and every SpiTransfer reports kTxIoctlError.
TxSpi::TxSpi(const char* path, std::unique_ptr<TxReadyLine> readyLine, const TxLinkTiming& timing)
    : readyLine_(std::move(readyLine)), timing_(timing) {
  if (!readyLine_) {
    std::lock_guard<std::mutex> lock(factoryMutex);
    if (readyLineFactory) readyLine_ = readyLineFactory();
  }
  TxClearProtocol();
  TxSelectProtocol(5);

  DeviceError error;
  port_ = GetDeviceProvider().OpenSpiPort(path, &error);
  if (!port_) {
    std::fprintf(stderr, "******* Error: TxSpi can't open device %s\n", path);
    return;
  }
  // SPI mode 1, 8-bit words at 800 kHz; only failures of the speed calls are reported.
  uint8_t mode = 1;
  port_->SetMode(mode);
  port_->GetMode(&mode);
  uint8_t bits = 8;
  port_->SetBitsPerWord(bits);
  port_->GetBitsPerWord(&bits);
  constexpr uint32_t kSpeedHz = 800000;
  if (port_->SetMaxSpeedHz(kSpeedHz) < 0) std::fprintf(stderr, "can't set max speed hz");
  uint32_t speed = 0;
  if (port_->GetMaxSpeedHz(&speed) < 0) {
    std::fprintf(stderr, "can't get max speed hz");
  } else {
    std::fprintf(stderr, "TXspi speed=%d\n", static_cast<int>(speed));
  }
  // Read under ConfigMutex; without a config object the check stays off.
  bool check = false;
  {
    wxMutexLocker lock(ConfigMutex);
    if (wxConfigBase* config = wxConfigBase::Get(false)) {
      config->Read("/TX/CheckNotRegulating", &check, false);
    }
  }
  checkNotRegulating_ = check;
}

TxSpi::~TxSpi() {
  port_.reset();
  readyLine_.reset();
  history_.clear();
}

// With no ready line the controller counts as always ready.
bool TxSpi::ReadyLineReady() { return !readyLine_ || readyLine_->IsReady(); }

// Full duplex: each exchange sends this request while receiving the reply to the previous one,
// which pending_ describes. The return value is the OR of the error flags found.
int TxSpi::Transfer(int type, unsigned requestLength, unsigned minReplyLength) {
  // Lengths beyond the frame buffer would be a caller's fault; they are held to the buffer.
  requestLength =
      std::min<unsigned>(std::max<unsigned>(requestLength, kTxHeaderBytes), kTxFrameBuffer);
  minReplyLength = std::min<unsigned>(minReplyLength, kTxFrameBuffer);

  // 1. Header; the sequence id 0 is never sent.
  uint8_t sequenceId = static_cast<uint8_t>(sequenceCounter_++);
  // The id wraps at 256 in the uint8_t, and 0 is skipped because 0 means no ack is expected. For
  // example, the counter goes 255 → id 255, then 0 is skipped and the next id is 1.
  if (sequenceId == 0) sequenceId = static_cast<uint8_t>(sequenceCounter_++);
  const TxProtocol* protocol = TxSelectedProtocol();
  const uint8_t ackSent = ackId_;
  txFrame_[kTxByteType] = static_cast<uint8_t>(type);
  txFrame_[kTxByteSequence] = sequenceId;
  txFrame_[kTxByteVersion] = protocol ? static_cast<uint8_t>(protocol->version) : kProtocolWhenNone;
  txFrame_[kTxByteLength] = static_cast<uint8_t>(requestLength);
  txFrame_[kTxByteAck] = ackSent;
  txFrame_[kTxByteChecksum] = 0;
  txFrame_[kTxByteChecksum + 1] = 0;
  // The sum is taken with both checksum bytes zeroed, over requestLength bytes only.
  const uint16_t sum = TxChecksum(txFrame_.data(), static_cast<int>(requestLength));
  txFrame_[kTxByteChecksum] = static_cast<uint8_t>(sum);
  txFrame_[kTxByteChecksum + 1] = static_cast<uint8_t>(sum >> 8);

  // 2. What the reply to this request must look like.
  TxSpiPending request;
  request.type = type;
  request.sequenceId = sequenceId;
  // A negative type expects no particular reply.
  request.expectedType = type >= 0 ? TxReplyType(static_cast<unsigned>(type)) : 0;
  request.expectedSize = TxReplySize(request.expectedType);
  request.expectedAck = sequenceId;

  // 3. The reply to the previous request must fit in this exchange.
  rxFrame_.fill(0);
  // The exchange must be long enough for the request, the caller's minimum and the previous
  // request's reply. For example, an 8-byte request pending an M_STATUS reply moves 76 bytes.
  const unsigned length =
      std::max({requestLength, minReplyLength, static_cast<unsigned>(pending_.expectedSize)});
  // Held to the maximum only for the error dump; SpiTransfer caps the real transfer on its own.
  lastTransferLength_ = std::min<unsigned>(length, kTxMaxTransfer);

  // 4. Pace, exchange, and schedule the next pause.
  WaitMinDelay(type == M_ON);
  int flags = SpiTransfer(length, txFrame_.data(), rxFrame_.data());
  // The pause counts from the end of this exchange; a reset uses the configured reset pause
  // instead of the table.
  const auto pause = type == M_RESET
                         ? std::chrono::duration_cast<std::chrono::nanoseconds>(timing_.resetPause)
                         : TxMessageDelay(static_cast<unsigned>(type), fastMode_);
  notBefore_ = Clock::now() + pause;
  delayPending_ = timing_.paceExchanges;
  // Set only when a reset actually went out whole; InResetPause depends on it.
  resetDelivered_ = type == M_RESET && (flags & kTxIoctlError) == 0;

  // 5. Check the reply.
  const uint8_t* rx = rxFrame_.data();
  const int replyType = rx[kTxByteType];
  const int replyLength = rx[kTxByteLength];
  if (!TxIsReplyType(replyType)) std::fprintf(stderr, "**** Not valid message type\n");
  if (replyLength != TxReplySize(replyType)) {
    std::fprintf(stderr, "**** Wrong receive size Expect %d != %d\n", TxReplySize(replyType),
                 replyLength);
  }
  // This reply answers the previous request, so its expected size is the limit, not this
  // request's.
  const int allowed = std::max(static_cast<int>(minReplyLength), pending_.expectedSize);
  if (replyLength > allowed) {
    std::fprintf(stderr, "**** TOO large message received received=%d expected=%d\n", replyLength,
                 allowed);
  }
  // rxFrame is cleared before the exchange, so bytes past what moved read as 0.
  const uint16_t received =
      static_cast<uint16_t>(rx[kTxByteChecksum] | rx[kTxByteChecksum + 1] << 8);
  // Mirrors the sender, which zeroes the checksum bytes: they are subtracted only when they lie
  // inside replyLength, since only those bytes were summed.
  unsigned computed = TxChecksum(rx, replyLength);
  if (replyLength > static_cast<int>(kTxByteChecksum)) computed -= rx[kTxByteChecksum];
  if (replyLength > static_cast<int>(kTxByteChecksum + 1)) computed -= rx[kTxByteChecksum + 1];
  if (static_cast<uint16_t>(computed) != received) {
    std::fprintf(stderr, "**** Checksum error\n");
    flags |= kTxChecksumBad;
  }
  // Checked against the previous request's expectation, because that is the request this reply
  // answers.
  if (pending_.expectedType != 0 && replyType != pending_.expectedType) {
    std::fprintf(stderr, "**** Not expected return message type expect=%d got=%d\n",
                 pending_.expectedType, replyType);
    flags |= kTxMessageTypeError;
  }
  const int ackReceived = rx[kTxByteAck];
  // An expected ack of 0, after a reset or an error, accepts whatever ack arrives.
  if (pending_.expectedAck != 0) {
    if (ackReceived != pending_.expectedAck) {
      std::fprintf(stderr, "**** Cid error expect %d cid=%d (0x%02x != 0x%02x)\n",
                   pending_.expectedAck, ackReceived, pending_.expectedAck, ackReceived);
      flags |= kTxMissingAck;
    }
  } else {
    std::fprintf(stderr, "---- Assume correct cid=%d\n", ackReceived);
  }
  // The version byte of a reply that did not arrive whole and intact says nothing about the
  // controller: only such a reply may switch the protocol.
  if ((flags & (kTxChecksumBad | kTxIoctlError)) == 0) {
    TxSelectProtocol(rx[kTxByteVersion], !ErrorsQuiet());
  }

  // 6. History: at most four entries.
  if (history_.size() > 2) {
    history_.pop_front();
    history_.pop_front();
  }
  history_.push_back(
      {false, static_cast<uint8_t>(replyType), ackReceived, rx[kTxByteSequence], flags});
  history_.push_back({true, static_cast<uint8_t>(type), sequenceId, ackSent, 0});

  // 7. The exchange settled the pending request.
  previous_ = pending_;
  pending_ = request;

  // 8. What the next request acknowledges.
  if (flags & kTxChecksumBad) {
    ackId_ = 0;
    std::printf("**** Assign unknown tx compleated id=%d\n", 0);
  } else {
    ackId_ = rx[kTxByteSequence];
  }

  // 9. Bookkeeping by case.
  if (type == M_RESET) {
    history_.clear();
    pending_ = TxSpiPending();
    pending_.type = type;
    pending_.sequenceId = sequenceId;
    pending_.expectedType = M_NULL;
    pending_.expectedSize = TxReplySize(M_NULL);
    pending_.expectedAck = 0;
    errorCount_ = 0;
    ackId_ = 0;
  } else if (flags != 0) {
    ++errorCount_;
    pending_.expectedType = 0;
    pending_.expectedSize = kUnknownReplySize;
    pending_.expectedAck = 0;
    ackId_ = 0;
    // The dump drains the history oldest first and prints the raw received bytes just before the
    // last entry.
    if (ErrorsQuiet()) {
      std::fprintf(stderr, "------TXSPI ERROR ----- request id:%d  mt:%s\n", previous_.sequenceId,
                   TxMessageName(static_cast<unsigned>(previous_.type)));
      while (!history_.empty()) {
        const TxSpiHistoryEntry entry = history_.front();
        history_.pop_front();
        if (history_.empty()) {
          std::fprintf(stderr, "          * RX:");
          for (unsigned i = 0; i < lastTransferLength_; ++i) std::fprintf(stderr, "%02x", rx[i]);
          std::fprintf(stderr, "\n");
        }
        std::fprintf(stderr, "TXSPI:%s MyId=%d TxId=%d %s %d %s %s %s %s %s\n",
                     entry.outgoing ? "OUT -->" : "IN  <--", entry.myId, entry.txId,
                     TxMessageName(entry.type), entry.flags,
                     entry.flags & kTxChecksumBad ? "*Checksum bad*" : "",
                     entry.flags & kTxMissingAck ? "*Missing ack*" : "",
                     entry.flags & kTxIoctlError ? "*ioctl error*" : "",
                     entry.flags & kTxProtocolVersionError ? "*protocol version error*" : "",
                     entry.flags & kTxMessageTypeError ? "*Message type error" : "");
      }
    } else {
      history_.clear();
    }
  } else {
    errorCount_ = 0;
  }

  // 10. The next request starts from a clean frame.
  txFrame_.fill(0);
  return flags;
}

// The bytes moved are compared with the length asked before capping, so an over-long request
// reports kTxIoctlError even if the capped transfer worked. A null port also reports it.
int TxSpi::SpiTransfer(unsigned length, const void* tx, void* rx) {
  const unsigned asked = length;
  if (length > kTxMaxTransfer) {
    std::printf("*** error too large message transfer. %d > %d\n", static_cast<int>(length),
                static_cast<int>(kTxMaxTransfer));
    length = kTxMaxTransfer;
  }
  // A controller that is not ready is only logged; the transfer still runs.
  if (!ReadyLineReady()) std::fprintf(stderr, "*** TXSPI try to communicate with spi not ready\n");
  int moved = -1;
  if (port_) {
    SpiSegment segment;
    segment.tx = static_cast<const uint8_t*>(tx);
    segment.rx = static_cast<uint8_t*>(rx);
    segment.length = length;
    moved = port_->Transfer({segment});
  }
  if (moved < 0 || static_cast<unsigned>(moved) != asked) {
    std::fprintf(stderr, "*** TXSPI ioctl error ret=%d length=%zd\n", moved,
                 static_cast<ssize_t>(length));
    return kTxIoctlError;
  }
  return 0;
}

// Needs two ready reads in a row, so at least one interval passes. The deadline is checked only
// after a read that does not finish the wait.
bool TxSpi::PollReadyLine(std::chrono::microseconds interval, Clock::time_point deadline) {
  int readyInRow = 0;
  while (readyInRow < 2) {
    readyInRow = ReadyLineReady() ? readyInRow + 1 : 0;
    if (readyInRow >= 2) break;
    if (Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(interval);
  }
  return true;
}

Clock::time_point TxSpi::NextExchangeAt() const {
  // The clock's epoch stands for no pending pause.
  return delayPending_ ? notBefore_ : Clock::time_point();
}

bool TxSpi::InResetPause() const {
  // True only after a reset that went out, while its pause has been neither served nor run out.
  return resetDelivered_ && delayPending_ && Clock::now() < notBefore_;
}

void TxSpi::WaitMinDelay(bool isOn) {
  if (delayPending_) {
    // Cleared before sleeping, so each pause is served once.
    delayPending_ = false;
    std::this_thread::sleep_until(notBefore_);
  }
  // Fast mode also waits for the ready line; a timeout is only logged and the exchange goes ahead.
  if (!fastMode_) return;
  const auto interval = std::chrono::microseconds(isOn ? 100 : 500);
  if (!PollReadyLine(interval, Clock::now() + timing_.readyTimeout)) {
    std::printf("*** WaitMinDelay(%d) Timeout tx GetSpiRead\n", isOn ? 1 : 0);
  }
}

// ---- Operations -------------------------------------------------------------------------

void TxSpi::PutU32(size_t offset, uint32_t value) {
  // Little-endian into the outgoing frame at a frame offset, header included.
  for (int i = 0; i < 4; ++i) txFrame_[offset + i] = static_cast<uint8_t>(value >> (8 * i));
}

void TxSpi::PutFloat(size_t offset, float value) {
  uint32_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  PutU32(offset, bits);
}

uint32_t TxSpi::RxU32(size_t offset) const { return GetU32(rxFrame_.data() + offset); }
float TxSpi::RxFloat(size_t offset) const { return GetFloat(rxFrame_.data() + offset); }

// Sends nothing itself; it collects the reply to the previous request.
int TxSpi::SendNull() { return Transfer(M_NULL, 8, 8); }

int TxSpi::SendCommand(int type, int length, int minReply) {
  // Transfer clears txFrame_, so the payload is saved once and restored before each retry.
  const size_t copied = std::min<size_t>(static_cast<size_t>(std::max(length, 0)), kTxFrameBuffer);
  std::copy_n(txFrame_.begin(), copied, commandCopy_.begin());
  int flags = 0;
  for (int attempt = 0; attempt < kCommandAttempts; ++attempt) {
    if (attempt > 0) std::copy_n(commandCopy_.begin(), copied, txFrame_.begin());
    flags = Transfer(type, static_cast<unsigned>(length), static_cast<unsigned>(minReply));
    // Success needs both the command and the null that collects its reply. The flags of the last
    // failed step are returned.
    if (flags == 0) {
      flags = SendNull();
      if (flags == 0) return 0;
    }
  }
  return flags;
}

int TxSpi::SendInit() { return SendCommand(M_INIT, 8, 8); }
int TxSpi::Standby() { return SendCommand(M_STANDBY, 8, 8); }

int TxSpi::SetLimit(int id, float low, float high) {
  PutU32(kPayload, static_cast<uint32_t>(id));
  PutFloat(kPayload + 4, low);
  PutFloat(kPayload + 8, high);
  return SendCommand(M_SET_LIMIT, 20, 8);
}

int TxSpi::SetOn(bool on, uint32_t value) {
  PutU32(kPayload, on ? 1 : 0);
  PutU32(kPayload + 4, value);
  // Switching on is retried; switching off is one exchange whose reply is never collected.
  return on ? SendCommand(M_ON, 16, 8) : Transfer(M_ON, 16, 8);
}

int TxSpi::SetOffConfirmed(uint32_t value) {
  PutU32(kPayload, 0);
  PutU32(kPayload + 4, value);
  return SendCommand(M_ON, 16, 8);
}

int TxSpi::SetPolarity(int polarity, uint32_t value) {
  // Sends 0 only for polarity 1 and 1 for any other value; for example, -1 sends 1.
  PutU32(kPayload, polarity != 1 ? 1 : 0);
  PutU32(kPayload + 4, value);
  return Transfer(M_SETPOLARITY, 16, 8);
}

int TxSpi::SendSetup(uint32_t a, uint32_t b, uint32_t c) {
  // Payload order is b, a, c.
  PutU32(kPayload, b);
  PutU32(kPayload + 4, a);
  PutU32(kPayload + 8, c);
  return SendCommand(M_SETUP, 20, 8);
}

int TxSpi::SetInfo(const uint8_t (&block)[kTxInfoBytes], TxIdentityWriteConfirmed) {
  // The whole block goes over the frame; the exchange then writes the header except byte 5.
  std::copy_n(block, kTxInfoBytes, txFrame_.begin());
  return SendCommand(M_SET_INFO, static_cast<int>(kTxInfoBytes), 8);
}

int TxSpi::EnterBootLoadMode() { return Transfer(M_BOOT_LOAD_MODE, 8, 8); }

int TxSpi::Reset() { return Transfer(M_RESET, 8, 8); }

int TxSpi::txrxRestart() {
  std::printf("TxSpi::txrxRestart\n");
  // Clears the ack so the standby acknowledges nothing. The standby's result is ignored, and only
  // the reset's flags are returned.
  ackId_ = 0;
  Transfer(M_STANDBY, 8, 8);
  std::this_thread::sleep_for(timing_.restartPause);
  return Reset();
}

int TxSpi::AutoSetup(float value) {
  // Clears the stored status so no old status word is read after the setup.
  statusFrame_.fill(0);
  statusWord_ = 0;
  int flags = 0;
  for (int attempt = 0; attempt < kSetupAttempts; ++attempt) {
    // Rewritten each attempt because Transfer clears the frame. Success is judged by the null
    // exchange alone.
    PutFloat(kPayload, value);
    Transfer(M_AUTO_SETUP, 12, 8);
    flags = SendNull();
    if (flags == 0) break;
  }
  return flags;
}

int TxSpi::RequestValue(uint32_t channel, uint32_t& raw, float& value) {
  PutU32(kPayload, channel);
  int flags = Transfer(M_REQ_VALUE, 12, 8);
  flags |= SendNull();
  // Read even when flags are set, so callers must check the flags before trusting value and raw.
  value = RxFloat(kPayload + 4);
  raw = RxU32(kPayload + 8);
  return flags;
}

int TxSpi::RequestLimit(uint32_t id, uint32_t selector, float& low, float& high) {
  PutU32(kPayload, id);
  PutU32(kPayload + 4, selector);
  int flags = Transfer(M_REQ_LIMIT, 16, 8);
  // A minimum reply of 20 bytes lets the M_GET_LIMIT reply fit this exchange.
  flags |= Transfer(M_NULL, 8, 20);
  low = RxFloat(kPayload + 4);
  high = RxFloat(kPayload + 8);
  return flags;
}

// Each attempt starts again from the request. Success needs the null exchange's reply to have
// replyType. For example, RequestReady needs M_READY after M_REQ_READY.
int TxSpi::Ask(int type, unsigned length, unsigned minReply, int replyType, int attempts) {
  int flags = 0;
  for (int attempt = 0; attempt < attempts; ++attempt) {
    flags = Transfer(type, length, minReply);
    if (flags != 0) continue;
    flags = Transfer(M_NULL, 8, minReply);
    if (flags == 0 && rxFrame_[kTxByteType] != replyType) flags = kTxMessageTypeError;
    if (flags == 0) return 0;
  }
  return flags;
}

int TxSpi::RequestInfo(uint8_t (&buffer)[kTxInfoBytes]) {
  // An identity that did not arrive intact is not taken: the software number stays unknown
  // and the texts empty, so no mode is chosen from garbage.
  const int flags = Ask(M_REQ_INFO, 8, kTxInfoBytes, M_GET_INFO, kCommandAttempts);
  if (flags != 0) {
    infoFrame_.fill(0);
    std::fill_n(buffer, kTxInfoBytes, 0);
    softwareNumber_ = -1;
    if (ErrorsQuiet()) std::fprintf(stderr, "**** TXSPI: Communication retries fails\n");
    return flags;
  }
  std::copy_n(rxFrame_.begin(), kTxInfoBytes, infoFrame_.begin());
  std::copy_n(rxFrame_.begin(), kTxInfoBytes, buffer);
  const uint8_t* info = infoFrame_.data();
  std::fprintf(stderr, "Product:%s\n", InfoText(info, kProduct).c_str());
  std::fprintf(stderr, "Rev:    %s\n", InfoText(info, kRevision).c_str());
  std::fprintf(stderr, "SNR:    %s\n", InfoText(info, kSerial).c_str());
  const std::string number = InfoText(info, kSoftwareNumber);
  std::fprintf(stderr, "SW:%s(%s)\n", InfoText(info, kSoftwareVersion).c_str(), number.c_str());
  // Leading decimal digits; a text that does not start with them reads 0.
  const long parsed = std::strtol(number.c_str(), nullptr, 10);
  softwareNumber_ = static_cast<int>(std::clamp<long>(parsed, 0, 1000000));
  constexpr int kFirstFastSoftware = 995;
  fastMode_ = softwareNumber_ >= kFirstFastSoftware;
  return 0;
}

bool TxSpi::RequestReady() {
  // Only an M_READY reply answers the question; anything else after the retries is a failure.
  if (Ask(M_REQ_READY, 8, 16, M_READY, kCommandAttempts) != 0) {
    if (ErrorsQuiet()) std::fprintf(stderr, "**** TXSPI: Communication retries fails\n");
    return false;
  }
  // Payload word 0 is the ready flag and word 1 the status word.
  statusWord_ = RxU32(kPayload + 4);
  return RxU32(kPayload) != 0;
}

uint32_t TxSpi::RequestFaults() {
  // A failure returns 0, the same as no faults.
  if (Ask(M_REQ_FAULTS, 8, 12, M_FAULTS, kCommandAttempts) != 0) {
    if (ErrorsQuiet()) std::fprintf(stderr, "**** TXSPI: Communication retries fails\n");
    return 0;
  }
  return RxU32(kPayload);
}

void TxSpi::RequestStatus(bool print) {
  // On failure the earlier status frame and word stay.
  if (Ask(M_REQ_STATUS, 8, kTxStatusBytes, M_STATUS, kCommandAttempts) != 0) return;
  if (print) PrintStatus(rxFrame_.data());
  std::copy_n(rxFrame_.begin(), kTxStatusBytes, statusFrame_.begin());
  statusWord_ = GetU32(statusFrame_.data() + kPayload);
}

void TxSpi::RequestSnapshot(uint32_t id, bool print) {
  const TxProtocol* protocol = TxSelectedProtocol();
  // Does nothing unless printing is asked for and a protocol newer than version 4 is selected.
  if (!print || !protocol || protocol->version <= 4) return;
  PutU32(kPayload, id);
  Transfer(M_REQ_SNAPSHOT, 12, 8);
  // The full transfer length lets the 200-byte M_SNAPSHOT reply fit.
  if (Transfer(M_NULL, 8, kTxMaxTransfer) == 0 && rxFrame_[kTxByteType] == M_SNAPSHOT) {
    PrintSnapshot(id);
  }
}

void TxSpi::DumpValueChannels() {
  for (uint32_t channel = 1; channel <= 19; ++channel) {
    uint32_t raw = 0;
    float value = 0;
    RequestValue(channel, raw, value);
    std::printf("%s=%d (0x%x)/ %f\n", kValueChannelNames[channel - 1], static_cast<int>(raw), raw,
                static_cast<double>(value));
  }
}

bool TxSpi::EnsureInitialized(const std::function<void()>& waitAfterRestart) {
  // After a restart the caller's wait, if given, runs before the link is used again.
  const auto restart = [&] {
    txrxRestart();
    if (waitAfterRestart) waitAfterRestart();
  };
  bool settled = false;
  for (int attempt = 0; attempt < kCommandAttempts && !settled; ++attempt) {
    // Pipelined: M_REQ_MODE's exchange collects the M_FAULTS reply, and the null collects the
    // M_MODE reply. Any failed step retries the whole chain.
    if (Transfer(M_REQ_FAULTS, 8, 8) != 0) continue;
    if (Transfer(M_REQ_MODE, 8, 12) != 0 || rxFrame_[kTxByteType] != M_FAULTS) continue;
    const uint32_t faults = RxU32(kPayload);
    if (Transfer(M_NULL, 8, 12) != 0 || rxFrame_[kTxByteType] != M_MODE) continue;
    // An active emergency or inhibit first goes to standby and waits for the mode change to
    // finish.
    if (faults & kTxEmergencyOrInhibited) {
      Standby();
      WaitForModeChangeDone();
    }
    settled = true;
  }
  // If no attempt succeeds, the link is restarted. A mode change still in progress after the ready
  // check causes one more restart. The result is always true.
  if (!settled) restart();
  RequestReady();
  if (statusWord_ & kTxModeChangeInProgress) {
    restart();
    RequestReady();
  }
  SendInit();
  return true;
}

bool TxSpi::WaitForAutoSetup(const std::function<void()>& betweenPolls) {
  // The deadline is fixed before the first pause, so the pauses count against it.
  const auto deadline = Clock::now() + timing_.readyTimeout;
  const auto pause = [&] {
    if (!fastMode_) {
      std::this_thread::sleep_for(timing_.setupPollInterval);
    } else if (!PollReadyLine(std::chrono::microseconds(500), deadline)) {
      std::fprintf(stderr, "*** WaitForAutoSetup: Timeout  GetSpiRead\n");
    }
  };
  // In slow mode this sleep and the one in pause() both come before the first poll.
  if (!fastMode_) std::this_thread::sleep_for(timing_.setupPollInterval);
  pause();
  for (;;) {
    if (RequestReady()) return true;
    const TxProtocol* protocol = TxSelectedProtocol();
    // Fatal bits end the wait early; with version 4, whose fatal mask is 0, they never do.
    if (protocol && (statusWord_ & protocol->fatalMask)) {
      std::printf("*** WaitForAutoSetup: FATAL ERROR 0x%08x \n", statusWord_);
      return false;
    }
    if (Clock::now() >= deadline) {
      std::printf("*** WaitForAutoSetup: Timeout");
      return false;
    }
    if (betweenPolls) betweenPolls();
    pause();
  }
}

bool TxSpi::WaitForModeChangeDone() {
  RequestReady();
  const auto deadline = Clock::now() + timing_.readyTimeout;
  // The deadline is checked only after each new poll, so the last poll always gets its chance.
  while (statusWord_ & kTxModeChangeInProgress) {
    std::this_thread::sleep_for(timing_.modeChangePollInterval);
    RequestReady();
    if (Clock::now() >= deadline) {
      std::fprintf(stderr, "*** WaitForModeChangeDone() Timeout \n");
      return false;
    }
  }
  return true;
}

std::string TxSpi::ProductText() const {
  const uint8_t* info = infoFrame_.data();
  // Gives product/revision/serial.
  return InfoText(info, kProduct) + "/" + InfoText(info, kRevision) + "/" + InfoText(info, kSerial);
}

std::string TxSpi::SoftwareText() const {
  const std::string version = InfoText(infoFrame_.data(), kSoftwareVersion);
  unsigned major, minor, patch;
  // A version of three dotted numbers stands alone; anything else gets the number appended. For
  // example, "1.2.3" stays "1.2.3" and "R7" becomes "R7(0995)".
  if (std::sscanf(version.c_str(), "%u.%u.%u", &major, &minor, &patch) == 3) return version;
  return version + "(" + InfoText(infoFrame_.data(), kSoftwareNumber) + ")";
}

// ---- Status word --------------------------------------------------------------------------

float TxSpi::EstimatedLoad() const { return GetFloat(statusFrame_.data() + kStatusEstimatedLoad); }

// With no protocol, or any fault bit set, this counts as no contact. Under version 5 it also
// counts as no contact when the controller is not regulating, has no valid working point and
// estimates a load whose magnitude is below 2^-22 ohm.
bool TxSpi::IsNoContact() const {
  const TxProtocol* protocol = TxSelectedProtocol();
  if (!protocol) return true;
  if (statusWord_ & protocol->faultMask) return true;
  if (protocol->version == 4) return false;
  return (statusWord_ & kTxNotRegulating) && !(statusWord_ & kTxWorkingPointValid) &&
         std::fabs(EstimatedLoad()) < kNoLoadOhm;
}

bool TxSpi::IsWorkingPointValid() const {
  const TxProtocol* protocol = TxSelectedProtocol();
  // Any fault bit makes the working point invalid even if its bit is set.
  if (!protocol || (statusWord_ & protocol->faultMask)) return false;
  return (statusWord_ & kTxWorkingPointValid) != 0;
}

bool TxSpi::HasFatalFault() const {
  const TxProtocol* protocol = TxSelectedProtocol();
  return protocol && (statusWord_ & protocol->fatalMask) != 0;
}

void TxSpi::CheckFaults(uint32_t flags, bool ignoreNonFaults, const char* file, int line) {
  const TxProtocol* protocol = TxSelectedProtocol();
  if (!protocol) return;
  // The not-regulating bit is dropped only when non-faults are ignored and the configuration check
  // is off.
  if (!checkNotRegulating_ && ignoreNonFaults) flags &= ~kTxNotRegulating;
  try {
    protocol->checkFaults(flags, ignoreNonFaults);
  } catch (...) {
    std::printf("Exception guard FILE: %s LINE:%d\n", file ? file : "", line);
    throw;
  }
}

void TxSpi::PrintFirstFault(uint32_t flags) const {
  // Reports the first name in table order whose mask meets the flags, or "Unknown fault" when none
  // matches or no protocol is selected.
  const char* name = "Unknown fault";
  if (const TxProtocol* protocol = TxSelectedProtocol()) {
    for (size_t i = 0; i < protocol->faultNameCount; ++i) {
      if (protocol->faultNames[i].mask & flags) {
        name = protocol->faultNames[i].name;
        break;
      }
    }
  }
  std::fprintf(stderr, "* %s *\n", name);
}

void TxSpi::PrintStatus(const uint8_t* frame) const {
  // Offsets are relative to the payload, so they read the same field positions as
  // kStatusEstimatedLoad.
  const uint8_t* p = frame + kPayload;
  const auto f = [&](size_t offset) { return static_cast<double>(GetFloat(p + offset)); };
  std::fprintf(stderr, "-------------------\n");
  std::fprintf(stderr, "fault_flags=0x%08x\n", GetU32(p));
  std::fprintf(stderr, "cg_current= %6.4fA\n", f(4));
  std::fprintf(stderr, "vg_voltage= %4.1fV\n", f(8));
  std::fprintf(stderr, "ad_value[0]= %5.4fV %4d\n", f(12), GetI16(p + 52));
  std::fprintf(stderr, "ad_value[1]= %5.1fV %4d\n", f(16), GetI16(p + 54));
  std::fprintf(stderr, "ad_value[2]= %5.1fV %4d\n", f(20), GetI16(p + 56));
  std::fprintf(stderr, "ad_value[3]= %5.2fV %4d\n", f(24), GetI16(p + 58));
  std::fprintf(stderr, "temperature[0]= %3.1fC\n", f(28));
  std::fprintf(stderr, "temperature[1]= %3.1fC\n", f(32));
  std::fprintf(stderr, "temperature[2]= %3.1fC\n", f(36));
  std::fprintf(stderr, "estimated_load= %7.1fOhm\n", f(44));
  std::fprintf(stderr, "update_count= %d\n", static_cast<int>(GetU32(p + 48)));
  std::fprintf(stderr, "cg_current_da= %4d range=%d\n", GetI16(p + 60), p[66]);
  std::fprintf(stderr, "vg_voltage_da= %4d range=%d\n", GetI16(p + 62), p[67]);
  std::fprintf(stderr, "is_on= %d %s\n", p[64], p[64] ? "ON" : "OFF");
  std::fprintf(stderr, "switch_state= %d\n", p[65]);
  std::fprintf(stderr, "-------------------\n");
}

void TxSpi::PrintSnapshot(uint32_t id) const {
  // Reads the frame of the latest exchange, which RequestSnapshot has just checked to be an
  // M_SNAPSHOT.
  const uint8_t* p = rxFrame_.data() + kPayload;
  const auto f = [&](size_t offset) { return static_cast<double>(GetFloat(p + offset)); };
  std::fprintf(stderr, "Snapshot information for record id %d\n", static_cast<int>(id));
  std::fprintf(stderr, "-------------------------------------\n");
  std::fprintf(stderr, "Fault flags: 0x%08x, Aggregated fault flags: 0x%08x\n", GetU32(p + 4),
               GetU32(p + 8));
  std::fprintf(stderr, "Requested current: %.5fA\n", f(12));
  std::fprintf(stderr, "Requested voltage: %.1fV\n", f(16));
  std::fprintf(stderr, "Estimated load: %.1fOhm\n", f(64));
  std::fprintf(stderr, "CG range: %d, VG range: %d\n", p[94], p[95]);
  std::fprintf(stderr, "Measured load: %.1f-%.1fOhm\n", f(96), f(100));
  std::fprintf(stderr, "Output voltage: %.1f-%.1fV\n", f(104), f(108));
  std::fprintf(stderr, "Common power voltage level: %.1f-%.1fV\n", f(112), f(116));
  std::fprintf(stderr, "Internal isolated voltage level: %.1f-%.1fA\n", f(120), f(124));
  std::fprintf(stderr, "Current level: %.5f-%.5fA\n", f(128), f(132));
  std::fprintf(stderr, "Left leg voltage level: %.1f-%.1f\n", f(136), f(140));
  std::fprintf(stderr, "Right leg voltage level: %.1f-%.1f\n", f(144), f(148));
  std::fprintf(stderr, "Power loss: %.1f-%.1fW\n", f(152), f(156));
  std::fprintf(stderr, "-------------------------------------\n");
}
