// The unit side of a simulated serial line: the controlling end of a pseudo-terminal whose
// terminal end the program opens as its serial port, through the same termios code as on the
// board. The terminal end is held open for the peer's life, so the line survives the port
// being closed and reopened.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "platform/linux/unique_fd.h"

class SimSerialPeer {
 public:
  // Null when no pseudo-terminal can be had; error tells why.
  static std::shared_ptr<SimSerialPeer> Create(std::string* error);

  // The terminal end's path, which the simulator opens for the program's port.
  const std::string& TerminalPath() const { return terminalPath_; }
  // Bytes the unit sends; waits a bounded time for room on a full line. Answers the count
  // written (less than size only when the line stayed full) or -errno.
  int Write(const void* data, size_t size);
  // Waits at most timeoutMs (negative: no limit); answers the bytes the program sent, 0 on
  // time-out or Interrupt, or -errno.
  int Read(void* buffer, size_t size, int timeoutMs);
  // Ends a Read that waits (or the next one, when none does) with 0, so that a unit's thread
  // can wait for bytes without a time-out and still be stopped.
  void Interrupt();

 private:
  SimSerialPeer(UniqueFd controller, UniqueFd terminal, UniqueFd wake, std::string terminalPath);

  UniqueFd controller_;
  UniqueFd terminal_;
  UniqueFd wake_;  // an event counter that Interrupt raises
  std::string terminalPath_;
};
