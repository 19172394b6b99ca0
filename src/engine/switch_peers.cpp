// Peers of the relay switch over the hardware holder and the instrument.

#include "engine/switch_peers.h"

#include "engine/instrument.h"
#include "engine/phase_objects.h"
#include "engine/transmitter_250w.h"
#include "frontend/adc1256.h"
#include "frontend/receiver.h"
#include "txswitch/ssp_bus.h"

namespace {

constexpr int kMeasuringChannels = 12;

Adc1256* ReceiverChannel(int channel) {
  PhaseObjects* objects = GetPhaseObjects();
  S2Receiver* receiver = objects ? objects->GetReceiver() : nullptr;
  if (!receiver || channel < 0 || channel >= kMeasuringChannels) return nullptr;
  return receiver->GetChannel(static_cast<unsigned>(channel));
}

// A channel that answered its probe; whether a measure uses it follows from the switching.
bool ChannelEnabled(int channel) {
  Adc1256* adc = ReceiverChannel(channel);
  return adc != nullptr && adc->IsEnabled();
}

// A channel's connection as the switch's set-up gives it; the flag is the reversal.
ChannelElectrodes ToChannelElectrodes(const ChannelConnection& connection) {
  ChannelElectrodes electrodes;
  electrodes.channelIndex = connection.channel;
  electrodes.pair = connection.pair;
  electrodes.reversed = connection.flag != 0;
  return electrodes;
}

}  // namespace

SwitchPeers MakeSwitchPeers() {
  SwitchPeers peers;
  peers.enabledChannels = [] {
    int count = 0;
    for (int c = 0; c < kMeasuringChannels; ++c) count += ChannelEnabled(c) ? 1 : 0;
    return count;
  };
  peers.channelExists = [](int channel) { return ReceiverChannel(channel) != nullptr; };
  peers.channelEnabled = ChannelEnabled;
  peers.setReceiverConnection = [](int channel, const ChannelConnection& connection) {
    if (Adc1256* adc = ReceiverChannel(channel))
      adc->SetElectrodes(ToChannelElectrodes(connection));
  };
  peers.setTransmitterConnection = [](const ChannelConnection& connection) {
    PhaseObjects* objects = GetPhaseObjects();
    if (S2Transmitter* transmitter = objects ? objects->GetTransmitter() : nullptr) {
      transmitter->SetElectrodes(ToChannelElectrodes(connection));
    }
  };
  peers.spread = []() -> Spread* {
    Instrument* instrument = GetInstrument();
    return instrument ? instrument->GetSpread() : nullptr;
  };
  peers.externalSwitch = []() -> ExternalSwitch* {
    PhaseObjects* objects = GetPhaseObjects();
    return objects ? objects->GetSspBus() : nullptr;
  };
  return peers;
}
