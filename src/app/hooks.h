// Every hook, sink and peer that a lower layer declares for the program to fill. Each is
// installed and removed here, one function each, in the order start-up installs them; shut-down
// removes them in the reverse order once no thread is left to call them. Nothing is installed
// from a static initialiser.
#pragma once

#include <functional>
#include <memory>

class DeviceProvider;

// ---- Step 1, with a GUI: what the lower layers reach the GUI through ----
// The dialogs' way to the measurement manager.
void InstallInstrumentSessionHook();
void RemoveInstrumentSessionHook();
// The progress dialogs that long store and instrument work opens.
void InstallProgressOpenerHook();
void RemoveProgressOpenerHook();
// The menu command with which the UI message server asks the GUI to close.
void InstallExitCommandHook();
void RemoveExitCommandHook();

// ---- Step 2, before any device opens and any thread starts ----
// Exceptions write themselves into the event log.
void InstallExceptionLogHook();
void RemoveExceptionLogHook();
// The data manager learns of the task's data as the store writes it.
void InstallTaskDataSinkHook();
void RemoveTaskDataSinkHook();
// The devices every driver opens: the simulated instrument (built by makeSimulator) or the
// board's own, as the configuration chooses. Removed last, after every device has closed.
void InstallDeviceProviderHook(
    const std::function<std::unique_ptr<DeviceProvider>()>& makeSimulator);
void RemoveDeviceProviderHook();
// The transmitter link reads its controller's ready line through the GPIO driver.
void InstallTxReadyLineHook();
void RemoveTxReadyLineHook();
// The GPS unit's supply is a bit of the FPGA's register 28.
void InstallGpsPowerSwitchHook();
void RemoveGpsPowerSwitchHook();
// The store hands stored raw files to the engine's re-analysis.
void InstallRawDataHooks();
void RemoveRawDataHooks();
// The instrument's and the store's peers: the measurement manager's measuring flag, task and
// station changes, and the transmitter's identity texts for the sessions.
void InstallInstrumentPeersHook();
void RemoveInstrumentPeersHook();
// Making a project active opens it as the instrument's project.
void InstallOpenActiveProjectHook();
void RemoveOpenActiveProjectHook();
// A protocol reports the size of a run and its progress to the measurement manager.
void InstallProtocolProgressHook();
void RemoveProtocolProgressHook();
// The receiver channels name the electrodes of the instrument's loaded task.
void InstallChannelTaskSourceHook();
void RemoveChannelTaskSourceHook();
// Event-log rows are stamped with the GPS thread's latest fix.
void InstallLogGpsReaderHook();
void RemoveLogGpsReaderHook();
// The multimeter's readings (message 46) go to the analyzer.
void InstallMultimeterResultHook();
void RemoveMultimeterResultHook();

// ---- Step 3, without a GUI ----
// The console's quit ends the application's main loop.
void InstallConsoleQuitHook();
void RemoveConsoleQuitHook();

// The hooks of step 2 in their order, and their removal in the reverse order (the device
// provider stays: RemoveDeviceProviderHook goes last of all).
void InstallStep2Hooks(const std::function<std::unique_ptr<DeviceProvider>()>& makeSimulator);
void RemoveStep2Hooks();
// The GUI's hooks of step 1, and their removal.
void InstallGuiHooks();
void RemoveGuiHooks();
