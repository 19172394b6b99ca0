// The ready line of the transmitter link on the GPIO driver.
#include "engine/tx_ready_line.h"

#include "frontend/gpio.h"
#include "platform/device_provider.h"

namespace {

class GpioTxReadyLine : public TxReadyLine {
 public:
  GpioTxReadyLine() { gpio_.Open(kFpgaConfigDevicePath); }
  bool IsReady() override { return gpio_.GetSpi0Int(); }

 private:
  Gpio gpio_;
};

}  // namespace

std::unique_ptr<TxReadyLine> MakeGpioTxReadyLine() { return std::make_unique<GpioTxReadyLine>(); }
