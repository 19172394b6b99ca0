// The serial-port class of the external-unit bus and the GPS receiver: a port opened through
// the installed device provider (termios on the board, a pseudo-terminal in the simulator),
// raw, non-blocking, read with time-outs and up to an end-of-line sequence. Nothing here
// throws or blocks beyond a caller's time-out; the device gets its own settings back on close.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/serial_port.h"

// Parity codes of the settings and the letters SettingsText shows for them.
constexpr int kSerialParityNone = 0;
constexpr int kSerialParityOdd = 1;
constexpr int kSerialParityEven = 2;
constexpr int kSerialParityMark = 3;
constexpr int kSerialParitySpace = 4;

// Modem-line bits of the masks (those of Linux's TIOCM_*).
constexpr int kSerialLineDtr = 0x002;
constexpr int kSerialLineRts = 0x004;
constexpr int kSerialLineCts = 0x020;
constexpr int kSerialLineDcd = 0x040;
constexpr int kSerialLineRi = 0x080;
constexpr int kSerialLineDsr = 0x100;

// What Close answers for a port that is not open.
constexpr int kSerialCloseNotOpen = 9;

// The rate a port runs at for a requested baud rate: the listed rates run as asked, any
// other (19200 included) runs at 19200.
int BaudCode(int baud);

// The operations every serial port offers, with the requested line settings and the name of
// the device (at most 31 characters; a longer path is cut for the name only).
class wxSerialPort_x {
 public:
  struct SerialSettings {
    int baud = 0;
    int parity = kSerialParityNone;  // kSerialParity*: mark and space run as even parity
    uint8_t dataBits = 0;            // 5, 6, 7; anything else means 8
    uint8_t stopBits = 0;            // 2; anything else means 1
    bool rtscts = false;
    bool xonxoff = false;
  };
  static constexpr size_t kDeviceNameSize = 32;

  wxSerialPort_x();
  virtual ~wxSerialPort_x() = default;
  wxSerialPort_x(const wxSerialPort_x&) = delete;
  wxSerialPort_x& operator=(const wxSerialPort_x&) = delete;

  virtual int ToggleLines(int mask) = 0;
  virtual int LowerLines(int mask) = 0;
  virtual int GetLines() = 0;
  // "<stop bits><parity letter><data bits> <baud> <device name>" into buffer; answers what
  // snprintf answers.
  virtual int SettingsText(char* buffer, size_t size) = 0;
  // Device-specific commands; none is supported here.
  virtual int Control(int command, void* out);
  virtual int SetSpeed(int baud) = 0;
  virtual int RaiseLines(int mask) = 0;

  const SerialSettings& Settings() const { return settings_; }
  const char* DeviceName() const { return deviceName_; }

 protected:
  void SetDeviceName(const std::string& path);

  SerialSettings settings_;
  char deviceName_[kDeviceNameSize] = {};
};

// What the line is asked to run for the requested settings: the rate of BaudCode, mark and
// space parity as even, data bits other than 5 to 7 as 8, stop bits other than 2 as 1.
::SerialSettings LineSettingsFor(const wxSerialPort_x::SerialSettings& wanted);

// The byte-by-byte matching of ReadUntil: bytes before the terminator go to the text (above
// 127 as UTF-8, NUL not at all); between quote characters the terminator is not looked for.
class LineReader {
 public:
  LineReader(const std::string& terminator, char quote) : terminator_(terminator), quote_(quote) {}
  // Takes one byte; true once the whole terminator has come.
  bool Feed(unsigned char byte, std::string& text);

 private:
  std::string terminator_;
  char quote_;
  size_t matched_ = 0;
  bool quoting_ = false;
};

class wxSerialPort : public wxSerialPort_x {
 public:
  explicit wxSerialPort(const std::string& devicePath = std::string());
  ~wxSerialPort() override;

  // Opens the device raw with the given settings (which replace the stored ones) or, with
  // none, the stored settings. Answers the descriptor or a negative errno; a port that fails
  // to open stays closed.
  int Open(const std::string& path, const SerialSettings* settings = nullptr);
  bool IsOpen() const;
  // The device path the port was built with.
  const std::string& DevicePath() const { return devicePath_; }
  // Drops unsent output, gives the device its settings back and closes it; 0, or
  // kSerialCloseNotOpen when the port was not open.
  int Close();

  // Waits up to timeoutMs and reads at most size bytes: the count, 0 when nothing came (or the
  // port is closed), -1 on a read error.
  int Read(void* buffer, size_t size, int timeoutMs);
  // One attempt: the count written, 0 when the driver's queue is full, -1 on an error or on a
  // closed port.
  int Write(const void* data, size_t size);
  // Reads byte by byte until terminator has come and appends the bytes before it to text
  // (bytes above 127 as their UTF-8 form, NUL bytes not at all). Between a pair of quote
  // characters (NUL: none) the terminator is not looked for. A byte that breaks a partial
  // match may begin the terminator anew (so a line ending in CR CR LF is still read). The
  // time-out counts from the call and again from the first byte. 1: the terminator came;
  // 0: time-out; -1: read error.
  virtual int ReadUntil(std::string& text, const std::string& terminator, int timeoutMs,
                        char quote);

  int ToggleLines(int mask) override;
  int LowerLines(int mask) override;
  int GetLines() override;
  int SettingsText(char* buffer, size_t size) override;
  // Stores the rate and applies it at once to an open port: 0, or -1 when it cannot be
  // applied (always before Open, which then uses the stored rate).
  int SetSpeed(int baud) override;
  int RaiseLines(int mask) override;
  int FlushInput();
  int FlushOutput();
  int Drain();

 private:
  int Apply();

  std::string devicePath_;
  std::unique_ptr<SerialPort> port_;
};
