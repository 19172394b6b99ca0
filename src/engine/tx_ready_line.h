// The transmitter controller's ready line as the receiver side's GPIO driver reads it
// ("spi0_int", active low). The link cannot reach that driver from its own layer; the program
// installs this factory (SetTxReadyLineFactory) before the transmitter is created.
#pragma once

#include "txswitch/tx_spi.h"

// A ready line on its own GPIO handle on the FPGA configuration device: the factory that
// makes every transmitter link read its ready line through the GPIO driver.
std::unique_ptr<TxReadyLine> MakeGpioTxReadyLine();
