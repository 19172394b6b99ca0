// The readiness codes of the instrument and of its hardware, and the texts of the refusals to
// start a run: plain constants, so that what shows them needs neither the instrument nor
// the hardware holder.
#pragma once

// Readiness codes of the hardware (PhaseObjects::CheckReady).
constexpr int kHardwareReady = 0;
constexpr int kNoSwitch = 6;
constexpr int kNoReceiver = 7;
constexpr int kNoTransmitter = 8;
constexpr int kEmergencyStopEngaged = 12;

// Readiness codes of Instrument::CheckReady besides the hardware's.
constexpr int kReady = 0;
constexpr int kNoProject = 9;
constexpr int kNoTask = 10;
constexpr int kNoStation = 11;
constexpr int kNoProtocol = 13;
constexpr int kNoDatapointsLeft = 14;
constexpr int kMeasuring = 15;
constexpr int kWrongTaskKind = 16;
constexpr int kDiskSpaceLow = 22;

// The texts of the refusals to start a run.
constexpr const char* kReceiverNotReadyText = "Receiver not ready: no A/D channel is working";
constexpr const char* kNoDatapointsText = "No datapoints to measure";
// A run writes values, marks and raw files: without the free space the readiness check asks
// for it is not started.
constexpr const char* kDiskSpaceLowText = "Disk space low. Can not measure.";
// Once the program is quitting, no run starts.
constexpr const char* kQuittingText = "Quitting: measuring can not start";
// From the operator's yes to power off until the power is off, no run starts.
constexpr const char* kPowerOffPendingText = "Powering off: measuring can not start";
// Nor while the operator changes the instrument's project or task.
constexpr const char* kInstrumentChangingText =
    "The project or task is being changed: measuring can not start";
// Nor while a borehole probe procedure (electrode test, depolarisation, fluid-level check) has
// the boards.
constexpr const char* kProbeProcedureText = "A probe procedure is running: measuring can not start";
