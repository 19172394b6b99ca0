// A serial port on a real file descriptor: line settings and modem lines through termios,
// byte reads with a time-out, break and the driver's line counters. The settings the device
// had when it was opened are restored when the port is destroyed. The simulator opens its
// ports on pseudo-terminals, so the same termios code runs against simulated units.
#pragma once

#include <cstddef>
#include <cstdint>

enum class SerialParity { kNone, kOdd, kEven };

struct SerialSettings {
  int baud = 9600;
  int dataBits = 8;  // 5 to 8
  SerialParity parity = SerialParity::kNone;
  int stopBits = 1;  // 1 or 2
  bool hardwareFlowControl = false;  // RTS/CTS
  bool softwareFlowControl = false;  // XON/XOFF
};

// The driver's interrupt counters since boot (a snapshot; differences give counts since open).
struct SerialCounters {
  int cts = 0, dsr = 0, rng = 0, dcd = 0;
  int rx = 0, tx = 0;
  int frame = 0, overrun = 0, parity = 0, brk = 0, bufferOverrun = 0;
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
  // One attempt; answers the bytes written or -errno (-EAGAIN when the queue is full).
  virtual int Write(const void* data, size_t size) = 0;
  // Blocks until everything written has left the port.
  virtual int Drain() = 0;
  // Drops what was received and not yet read.
  virtual int FlushInput() = 0;
  // Drops what was written and not yet sent.
  virtual int FlushOutput() = 0;
  // Modem lines as TIOCM_* bits; Raise and Lower change only the lines of the mask.
  virtual int GetModemLines(int* bits) = 0;
  virtual int SetModemLines(int bits) = 0;
  virtual int RaiseModemLines(int mask) = 0;
  virtual int LowerModemLines(int mask) = 0;
  // A break of the driver's default duration.
  virtual int SendBreak() = 0;
  // Bytes received and not yet read.
  virtual int BytesAvailable() = 0;
  virtual int ReadCounters(SerialCounters* counters) = 0;
};
