// Serial port over the platform seam. The seam owns the termios calls; this class keeps the
// requested settings in the form the system's callers give them and maps them onto what the
// line can run (unknown rates at 19200, mark and space parity as even).
#include "txswitch/serial_port.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "platform/device_provider.h"
#include "platform/serial_port.h"

namespace {

constexpr int kFallbackBaud = 19200;
constexpr const char kParityLetters[] = "NOEMS";
constexpr int kModemLineMask = 0x1FF;
constexpr unsigned char kFirstNonAscii = 0x80;

}  // namespace

::SerialSettings LineSettingsFor(const wxSerialPort_x::SerialSettings& wanted) {
  ::SerialSettings line;
  line.baud = BaudCode(wanted.baud);
  switch (wanted.parity) {
    case kSerialParityNone:
      line.parity = SerialParity::kNone;
      break;
    case kSerialParityOdd:
      line.parity = SerialParity::kOdd;
      break;
    default:
      line.parity = SerialParity::kEven;
      break;
  }
  line.dataBits = (wanted.dataBits >= 5 && wanted.dataBits <= 7) ? wanted.dataBits : 8;
  line.stopBits = wanted.stopBits == 2 ? 2 : 1;
  line.hardwareFlowControl = wanted.rtscts;
  line.softwareFlowControl = wanted.xonxoff;
  return line;
}

namespace {

void AppendByte(std::string& text, unsigned char byte) {
  if (byte == 0) return;
  if (byte < kFirstNonAscii) {
    text += static_cast<char>(byte);
    return;
  }
  // The byte read as a Latin-1 code point, in UTF-8.
  text += static_cast<char>(0xC0 | (byte >> 6));
  text += static_cast<char>(0x80 | (byte & 0x3F));
}

}  // namespace

int BaudCode(int baud) {
  static const int kRates[] = {150,   300,   600,    1200,   2400,   4800,  9600,
                               38400, 57600, 115200, 230400, 460800, 921600};
  for (int rate : kRates) {
    if (rate == baud) return rate;
  }
  return kFallbackBaud;
}

wxSerialPort_x::wxSerialPort_x() : settings_{} {}

int wxSerialPort_x::Control(int, void*) { return -1; }

void wxSerialPort_x::SetDeviceName(const std::string& path) {
  std::memset(deviceName_, 0, sizeof(deviceName_));
  path.copy(deviceName_, sizeof(deviceName_) - 1);
}

wxSerialPort::wxSerialPort(const std::string& devicePath) : devicePath_(devicePath) {}

wxSerialPort::~wxSerialPort() { Close(); }

int wxSerialPort::Open(const std::string& path, const SerialSettings* settings) {
  if (settings != nullptr) settings_ = *settings;
  Close();
  // Without a provider no device can be opened (start-up installs one before any opens).
  if (!HasDeviceProvider()) return -ENODEV;
  DeviceError error;
  std::unique_ptr<SerialPort> port = GetDeviceProvider().OpenSerialPort(path, &error);
  if (!port) return error.errorNumber > 0 ? -error.errorNumber : -1;
  port_ = std::move(port);
  SetDeviceName(path);
  const int applied = Apply();
  if (applied < 0) {
    fprintf(stderr, "*** serial: settings not taken by %s: %s\n", path.c_str(),
            std::strerror(-applied));
  }
  return port_->Fd();
}

bool wxSerialPort::IsOpen() const { return port_ != nullptr; }

int wxSerialPort::Close() {
  if (!port_) return kSerialCloseNotOpen;
  // The seam's port drops unsent output and restores the device's settings when it goes.
  port_.reset();
  return 0;
}

int wxSerialPort::Apply() {
  if (!port_) return -1;
  return port_->Configure(LineSettingsFor(settings_));
}

int wxSerialPort::Read(void* buffer, size_t size, int timeoutMs) {
  if (!port_) return 0;
  const int result = port_->Read(buffer, size, timeoutMs);
  return result < 0 ? -1 : result;
}

int wxSerialPort::Write(const void* data, size_t size) {
  if (!port_) return -1;
  const int result = port_->Write(data, size);
  if (result == -EAGAIN) return 0;
  return result < 0 ? -1 : result;
}

bool LineReader::Feed(unsigned char byte, std::string& text) {
  if (terminator_.empty()) {  // nothing to wait for: every byte is text
    AppendByte(text, byte);
    return false;
  }
  if (!quoting_ && byte == static_cast<unsigned char>(terminator_[matched_])) {
    return ++matched_ == terminator_.size();
  }
  // A broken partial match is dropped; this byte may begin the terminator again, or a
  // doubled first byte (CR CR LF) would hide the line end.
  if (matched_ > 0 && byte == static_cast<unsigned char>(terminator_[0])) {
    matched_ = 1;
    return matched_ == terminator_.size();
  }
  matched_ = 0;
  if (quote_ != '\0' && byte == static_cast<unsigned char>(quote_)) quoting_ = !quoting_;
  AppendByte(text, byte);
  return false;
}

int wxSerialPort::ReadUntil(std::string& text, const std::string& terminator, int timeoutMs,
                            char quote) {
  using Clock = std::chrono::steady_clock;
  Clock::time_point start = Clock::now();
  LineReader reader(terminator, quote);
  bool firstByte = true;
  for (;;) {
    // Each byte is awaited for the rest of the time-out in one wait: a reader with nothing
    // to read sleeps until a byte comes or its time is up, not in many short waits.
    const auto left = std::chrono::milliseconds(timeoutMs) - (Clock::now() - start);
    if (left <= Clock::duration::zero()) return 0;
    const auto leftMs = std::chrono::ceil<std::chrono::milliseconds>(left).count();
    unsigned char byte = 0;
    const int count = Read(&byte, 1, static_cast<int>(leftMs));
    if (count < 0) return -1;
    if (count == 0) continue;
    if (firstByte) {
      start = Clock::now();
      firstByte = false;
    }
    if (reader.Feed(byte, text)) return 1;
  }
}

int wxSerialPort::ToggleLines(int mask) {
  if (!port_) return -1;
  int lines = 0;
  const int result = port_->GetModemLines(&lines);
  if (result < 0) return result;
  return port_->SetModemLines(lines ^ mask);
}

int wxSerialPort::LowerLines(int mask) { return port_ ? port_->LowerModemLines(mask) : -1; }

int wxSerialPort::RaiseLines(int mask) { return port_ ? port_->RaiseModemLines(mask) : -1; }

int wxSerialPort::GetLines() {
  int lines = 0;
  if (!port_ || port_->GetModemLines(&lines) < 0) return -1;
  return lines & kModemLineMask;
}

int wxSerialPort::SettingsText(char* buffer, size_t size) {
  const bool known =
      settings_.parity >= 0 && settings_.parity < static_cast<int>(sizeof(kParityLetters) - 1);
  return std::snprintf(buffer, size, "%i%c%i %i %s", settings_.stopBits,
                       known ? kParityLetters[settings_.parity] : '?', settings_.dataBits,
                       settings_.baud, deviceName_);
}

int wxSerialPort::SetSpeed(int baud) {
  settings_.baud = baud;
  return Apply() < 0 ? -1 : 0;
}

int wxSerialPort::FlushInput() { return port_ ? port_->FlushInput() : -1; }

int wxSerialPort::FlushOutput() { return port_ ? port_->FlushOutput() : -1; }

int wxSerialPort::Drain() { return port_ ? port_->Drain() : -1; }
