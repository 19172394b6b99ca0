// The hooks of the lower layers, installed and removed one by one in start-up's order (see
// hooks.h). Each implementation reaches the higher layer it stands for; the lower layer only
// knows the hook's type.
#include "app/hooks.h"

#include <wx/app.h>

#include "app/console_input.h"
#include "app/device_provider_choice.h"
#include "app/engine_session.h"
#include "core/exception.h"
#include "core/progress.h"
#include "core/ui_message_server.h"
#include "engine/acquisition.h"
#include "engine/analyzer.h"
#include "engine/instrument.h"
#include "engine/measure_mgr.h"
#include "engine/phase_objects.h"
#include "engine/raw_files.h"
#include "engine/transmitter_250w.h"
#include "engine/tx_ready_line.h"
#include "frontend/channel.h"
#include "frontend/fpga_reg.h"
#include "gui/framework/main_frame.h"
#include "gui/framework/instrument_session.h"
#include "gui/framework/progress_opener.h"
#include "layout/protocol.h"
#include "platform/device_provider.h"
#include "store/data_mgr.h"
#include "store/datapoints.h"
#include "store/instrument_peers.h"
#include "store/log.h"
#include "store/project.h"
#include "txswitch/fluke.h"
#include "txswitch/gps.h"
#include "txswitch/tx_spi.h"

namespace {

EngineSession engineSession;

// The task whose electrodes the channel descriptions name.
Task* InstrumentTask() {
  Instrument* instrument = GetInstrument();
  return instrument ? instrument->GetTask() : nullptr;
}

// The transmitter's product text ("product/revision/serial") and software text; the caller
// holds the PO lock. Without a transmitter both stay empty.
void TransmitterTexts(wxString* product, wxString* software) {
  PhaseObjects* objects = GetPhaseObjects();
  S2Transmitter* transmitter = objects ? objects->GetTransmitter() : nullptr;
  if (transmitter == nullptr) return;
  *product = transmitter->InfoText();
  *software = transmitter->SoftwareText();
}

void SwitchGpsPower(int on) {
  if (FPGAReg* fpga = GetFPGAReg()) fpga->SetReg28Bit0(on != 0);
}

// The console's quit without GUI: the main loop ends on the main thread. The request goes
// through the event target, not to the application directly: the console thread could
// otherwise still be waking the main loop while that loop, ended by the request (or by an
// earlier one), is being destroyed.
void QuitFromConsole() {
  CallOnApp([] {
    if (wxAppConsole* running = wxAppConsole::GetInstance()) running->ExitMainLoop();
  });
}

}  // namespace

// ---- Step 1, with a GUI

void InstallInstrumentSessionHook() { InstallInstrumentSession(&engineSession); }
void RemoveInstrumentSessionHook() { InstallInstrumentSession(nullptr); }

void InstallProgressOpenerHook() { SetProgressOpener(OpenZulProgress); }
void RemoveProgressOpenerHook() { SetProgressOpener(nullptr); }

void InstallExitCommandHook() { SetExitCommandFactory(MakeExitCommand); }
void RemoveExitCommandHook() { SetExitCommandFactory(nullptr); }

// ---- Step 2

void InstallExceptionLogHook() { SetExceptionLogHook(&LogEvent); }
void RemoveExceptionLogHook() { SetExceptionLogHook(nullptr); }

void InstallTaskDataSinkHook() { SetTaskDataSink(&GetDataMgr()); }
void RemoveTaskDataSinkHook() { SetTaskDataSink(nullptr); }

void InstallDeviceProviderHook(
    const std::function<std::unique_ptr<DeviceProvider>()>& makeSimulator) {
  InstallDeviceProvider(ConfiguredDeviceProvider(makeSimulator));
}
void RemoveDeviceProviderHook() { InstallDeviceProvider(nullptr); }

void InstallTxReadyLineHook() { SetTxReadyLineFactory(&MakeGpioTxReadyLine); }
void RemoveTxReadyLineHook() { SetTxReadyLineFactory(nullptr); }

void InstallGpsPowerSwitchHook() { SetGpsPowerSwitch(&SwitchGpsPower); }
void RemoveGpsPowerSwitchHook() { SetGpsPowerSwitch(nullptr); }

void InstallRawDataHooks() { SetRawDataHooks(RawDataRecalculationHooks()); }
void RemoveRawDataHooks() { SetRawDataHooks(RawDataHooks()); }

void InstallInstrumentPeersHook() {
  InstrumentPeers peers;
  peers.isMeasuring = [] { return IsMeasuring(); };
  peers.selectTask = SelectTask;
  peers.setCurrentStation = SetCurrentStation;
  peers.transmitterTexts = TransmitterTexts;
  SetInstrumentPeers(peers);
}
void RemoveInstrumentPeersHook() { SetInstrumentPeers(InstrumentPeers()); }

void InstallOpenActiveProjectHook() { SetOpenActiveProjectHook(OpenActiveProject); }
void RemoveOpenActiveProjectHook() { SetOpenActiveProjectHook(nullptr); }

void InstallProtocolProgressHook() {
  ProtocolProgressSink progress;
  progress.setTotal = SetDatapointTotal;
  progress.reportRemaining = ReportProgress;
  SetProtocolProgressSink(progress);
}
void RemoveProtocolProgressHook() { SetProtocolProgressSink(ProtocolProgressSink()); }

void InstallChannelTaskSourceHook() { SetChannelTaskSource(InstrumentTask); }
void RemoveChannelTaskSourceHook() { SetChannelTaskSource(nullptr); }

void InstallLogGpsReaderHook() { SetLogGpsReader(&ReadGpsFixForLog); }
void RemoveLogGpsReaderHook() { SetLogGpsReader(nullptr); }

void InstallMultimeterResultHook() { SetFlukeResultReceiver(PostToAnalyzer); }
void RemoveMultimeterResultHook() { SetFlukeResultReceiver(nullptr); }

// ---- Step 3, without a GUI

void InstallConsoleQuitHook() { SetConsoleQuitHook(QuitFromConsole); }
void RemoveConsoleQuitHook() { SetConsoleQuitHook(nullptr); }

// ---- Groups

void InstallStep2Hooks(const std::function<std::unique_ptr<DeviceProvider>()>& makeSimulator) {
  InstallExceptionLogHook();
  InstallTaskDataSinkHook();
  InstallDeviceProviderHook(makeSimulator);
  InstallTxReadyLineHook();
  InstallGpsPowerSwitchHook();
  InstallRawDataHooks();
  InstallInstrumentPeersHook();
  InstallOpenActiveProjectHook();
  InstallProtocolProgressHook();
  InstallChannelTaskSourceHook();
  InstallLogGpsReaderHook();
  InstallMultimeterResultHook();
}

void RemoveStep2Hooks() {
  RemoveMultimeterResultHook();
  RemoveLogGpsReaderHook();
  RemoveChannelTaskSourceHook();
  RemoveProtocolProgressHook();
  RemoveOpenActiveProjectHook();
  RemoveInstrumentPeersHook();
  RemoveRawDataHooks();
  RemoveGpsPowerSwitchHook();
  RemoveTxReadyLineHook();
  RemoveTaskDataSinkHook();
  RemoveExceptionLogHook();
}

void InstallGuiHooks() {
  InstallInstrumentSessionHook();
  InstallProgressOpenerHook();
  InstallExitCommandHook();
}

void RemoveGuiHooks() {
  RemoveExitCommandHook();
  RemoveProgressOpenerHook();
  RemoveInstrumentSessionHook();
}
