// libFuzzer harness of the external units' receivers: arbitrary bytes go through the SSP
// frame reader of one engine (on a port that is not open, so nothing is written anywhere)
// and through the line reader of the serial port. Any crash, sanitizer report or read past
// a frame is a fault; the engine's counters may take any value the frames allow.
// Built as a libFuzzer harness: link with qv_txswitch and -fsanitize=fuzzer.
#include <cstddef>
#include <cstdint>
#include <string>

#include "txswitch/serial_port.h"
#include "txswitch/ssp_protocol.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static wxSerialPort port;  // never opened
  static SspProtocol ssp(port, nullptr);
  ssp.Reset();
  ssp.ResetReceiver();
  ssp.ClearInfoText();
  for (size_t i = 0; i < size; ++i) ssp.HandleByte(data[i]);

  LineReader reader("\r\n", '"');
  std::string text;
  for (size_t i = 0; i < size; ++i) {
    if (reader.Feed(data[i], text)) text.clear();
  }
  return 0;
}
