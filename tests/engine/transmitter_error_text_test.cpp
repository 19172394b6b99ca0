// The transmitter's part of a transmitter error's dialog text: the channel, the estimated
// load and the current only where the transmitter reports them, then its status text.
#include <gtest/gtest.h>

#include <string>

#include "engine/transmitter_250w.h"
#include "txswitch/tx_protocol.h"

namespace {

constexpr int kDataTypeResistance = 5;
constexpr int kDataTypeCurrent = 6;

// A transmitter that reports a load of 1.5 kΩ and a current of 20 mA when told to.
class ReportingTransmitter : public Transmitter {
 public:
  ReportingTransmitter(bool load, bool current)
      : Transmitter(L"Tx", nullptr), load_(load), current_(current) {}
  bool GetRangeInfo(int dataType, int, ChannelValue* value) const override {
    if (dataType == kDataTypeResistance && load_) {
      value->value = 1500.0;
      return true;
    }
    if (dataType == kDataTypeCurrent && current_) {
      value->value = 0.02;
      return true;
    }
    return false;
  }

 private:
  bool load_;
  bool current_;
};

TEST(TransmitterErrorText, ShowsLoadAndCurrentOnlyWhereReported) {
  const std::string status = "\n Status code:\n" + TxStatusText(0x0001).utf8_string();
  struct Case {
    bool load, current;
    std::string text;
  } cases[] = {
      {true, true, "\nTx\nEstimated load: 1.50kΩ\nCurrent:20.0mA" + status},
      {true, false, "\nTx\nEstimated load: 1.50kΩ" + status},
      {false, true, "\nTx\n\nCurrent:20.0mA" + status},
      {false, false, "\nTx\n" + status},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    ReportingTransmitter transmitter(c.load, c.current);
    EXPECT_EQ(c.text, TransmitterErrorText(transmitter, 0x0001).utf8_string());
  }
}

}  // namespace
