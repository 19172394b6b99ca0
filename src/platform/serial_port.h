// A serial port on a real file descriptor: line settings and modem lines through termios,
// byte reads with a time-out. The simulator opens its ports on pseudo-terminals, so the same
// termios code runs against simulated units.
#pragma once

#include <cstddef>
#include <cstdint>

enum class SerialParity { kNone, kOdd, kEven };

struct SerialSettings {
  int baud = 9600;
  int dataBits = 8;  // 5 to 8
  SerialParity parity = SerialParity::kNone;
  int stopBits = 1;  // 1 or 2
  bool hardwareFlowControl = false;
};

class SerialPort {
 public:
  virtual ~SerialPort() = default;
  virtual int Fd() const = 0;
  // Raw mode with the given settings; answers 0 or a negative errno (-EINVAL for a baud
  // rate or word size the line cannot take).
  virtual int Configure(const SerialSettings& settings) = 0;
  // Waits at most timeoutMs for data; answers the bytes read, 0 on time-out, or -errno.
  virtual int Read(void* buffer, size_t size, int timeoutMs) = 0;
  // Answers the bytes written or -errno.
  virtual int Write(const void* data, size_t size) = 0;
  // Blocks until everything written has left the port.
  virtual int Drain() = 0;
  // Drops what was received and not yet read.
  virtual int FlushInput() = 0;
  // Modem lines as TIOCM_* bits.
  virtual int GetModemLines(int* bits) = 0;
  virtual int SetModemLines(int bits) = 0;
};
