// The simulator's provider. A path with nothing attached fails to open as a missing device
// node would (ENOENT), so drivers see the same errors as on a board without that device.
#include "sim/sim_device_provider.h"

#include <wx/config.h>
#include <wx/stdpaths.h>
#include <wx/tokenzr.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <optional>
#include <vector>

#include "core/config.h"
#include "platform/linux/termios_serial_port.h"

namespace {

// Where the program looks for its GPS receiver unless configured otherwise.
constexpr const char* kDefaultGpsDevice = "/dev/ttyS3";
constexpr const char* kDefaultExternalUnitDevice = "/dev/ttyS2";
// The simulated field's chain of electrode selectors.
constexpr int kSimulatedSelectorUnits = 2;
// The own terminals' buses of the borehole probe's cable: M on R2, N on R3.
constexpr int kProbeCablePoleMode = 3;
// More failing set-ups than any run makes: as good as every one.
constexpr double kMostCountedSetups = 1e9;

template <typename Device>
std::unique_ptr<Device> OrMissing(std::unique_ptr<Device> device, const char* what,
                                  const std::string& path, DeviceError* error) {
  if (!device) {
    SetDeviceError(error, ENOENT, what, path);
  }
  return device;
}

}  // namespace

namespace {

// The text of a [Simulator] key, its blanks trimmed. Reading records the default in the
// configuration, as every key of the program is recorded; a key without a default is recorded
// blank, so a blank value counts as not set.
wxString ConfigText(const char* key, const wxString& defaultText) {
  wxString text;
  wxConfigBase::Get()->Read(wxString("/Simulator/") + key, &text, defaultText);
  return text.Strip(wxString::both);
}

// A value the simulator can not use: which key, which value and what the simulator uses
// instead, on standard error (the field is read at start-up, before any window opens).
void ReportUnusable(const char* key, const wxString& text, const char* why, const wxString& used) {
  std::fprintf(stderr, "SIM: [Simulator] %s=%s is %s; using %s\n", key, text.utf8_str().data(), why,
               used.utf8_str().data());
}

bool AboveZero(double value) { return value > 0; }
bool AnyNumber(double) { return true; }
bool Fraction(double value) { return value >= 0 && value <= 1; }
bool WholeNumber(double value) { return std::floor(value) == value; }
bool TakeOutCount(double value) { return SimTakeOutNumber(value, true).has_value(); }

// One number of the configuration, written with a point whatever the locale, that `usable`
// accepts (it says in `requirement` what it accepts); the default, reported, for anything else.
double ConfigNumber(const char* key, double defaultValue, bool (*usable)(double) = AnyNumber,
                    const char* requirement = "") {
  const wxString defaultText = wxString::FromCDouble(defaultValue);
  const wxString text = ConfigText(key, defaultText);
  if (text.empty()) return defaultValue;
  const std::optional<std::vector<double>> numbers = ParseSimNumbers(text.utf8_string());
  if (!numbers || numbers->size() != 1) {
    ReportUnusable(key, text, "not a number", defaultText);
  } else if (!usable(numbers->front())) {
    ReportUnusable(key, text, requirement, defaultText);
  } else {
    return numbers->front();
  }
  return defaultValue;
}

// A list of numbers, each of which `usable` accepts; the default for anything else, reported.
std::vector<double> ConfigNumberList(const char* key, const std::vector<double>& defaultValue,
                                     const wxString& defaultText, bool (*usable)(double),
                                     const char* requirement) {
  const wxString text = ConfigText(key, defaultText);
  if (text.empty()) return defaultValue;
  const std::optional<std::vector<double>> numbers = ParseSimNumbers(text.utf8_string());
  if (numbers && std::all_of(numbers->begin(), numbers->end(), usable)) return *numbers;
  ReportUnusable(key, text, requirement, defaultText.empty() ? wxString("none") : defaultText);
  return defaultValue;
}

// The field, read with the configuration mutex held. A value the simulator can not use gives
// the key's default, and says so: a mistyped ground would otherwise measure as a fault of the
// program (a negative resistivity reads as no contact).
SimGroundScenario ReadGroundScenario() {
  SimGroundScenario ground;
  ground.resistivityOhmM =
      ConfigNumber("ResistivityOhmM", ground.resistivityOhmM, AboveZero, "not greater than 0");
  // The share of the potential that decays after current-off: a fraction.
  ground.chargeability =
      ConfigNumber("Chargeability", ground.chargeability, Fraction, "not from 0 to 1");
  ground.tauSeconds =
      ConfigNumber("DebyeTauSec", ground.tauSeconds, AboveZero, "not greater than 0");
  ground.takeOuts = static_cast<int>(
      ConfigNumber("TakeOuts", ground.takeOuts, TakeOutCount, "not a whole number from 0 to 64"));
  ground.spacingM = ConfigNumber("SpacingM", ground.spacingM, AboveZero, "not greater than 0");
  // A contact resistance adds to the ground's; below 0 it has no meaning.
  ground.contactOhm = ConfigNumberList(
      "ContactOhm", {0}, "0", [](double ohm) { return ohm >= 0; },
      "not a list of numbers of 0 or more");
  const std::vector<double> noContact = ConfigNumberList(
      "NoContact", {}, wxString(), [](double value) { return SimTakeOutNumber(value).has_value(); },
      "not a list of take-outs from 1 to 64");
  for (double takeOut : noContact) ground.noContact.insert(static_cast<int>(takeOut));
  ground.selfPotentialMv =
      ConfigNumberList("SelfPotentialMv", {0}, "0", AnyNumber, "not a list of numbers");
  ground.selfPotentialDriftMvPerS =
      ConfigNumber("SelfPotentialDriftMvPerS", ground.selfPotentialDriftMvPerS);
  const std::vector<double> position =
      ConfigNumberList("Borehole", {}, wxString(), AnyNumber, "not two numbers x,y");
  if (position.size() == 2) {
    SimBorehole probe;
    probe.x = position[0];
    probe.y = position[1];
    probe.probeDepthM =
        ConfigNumber("ProbeDepthM", probe.probeDepthM, AboveZero, "not greater than 0");
    probe.probeSpacingM =
        ConfigNumber("ProbeSpacingM", probe.probeSpacingM, AboveZero, "not greater than 0");
    // A probe whose P is not below the surface and above C has no place in the ground.
    if (probe.probeSpacingM > 0 && probe.probeDepthM > probe.probeSpacingM) {
      ground.borehole = probe;
    } else {
      std::fprintf(stderr, "SIM: no borehole: probe depth %g m and spacing %g m\n",
                   probe.probeDepthM, probe.probeSpacingM);
    }
  } else if (!position.empty()) {
    ReportUnusable("Borehole", ConfigText("Borehole", wxString()), "not two numbers x,y", "none");
  }
  return ground;
}

}  // namespace

SimOptions ReadSimOptions() {
  const wxString defaultDirectory = wxStandardPaths::Get().GetUserDataDir() + "/sim/hda1";
  wxString directory;
  wxString usbMounts;
  wxString gpsDevice;
  wxString externalUnitDevice;
  SimOptions options;
  {
    wxMutexLocker lock(ConfigMutex);
    options.ground = ReadGroundScenario();
    const double unstable = ConfigNumber("UnstableTxSetups", options.unstableTxSetups, WholeNumber,
                                         "not a whole number");
    // A count of set-ups; a negative one, or one too large to count, means every set-up.
    options.unstableTxSetups =
        unstable >= 0 && unstable < kMostCountedSetups ? static_cast<int>(unstable) : -1;
    wxConfigBase::Get()->Read("/Simulator/DataStorageDirectory", &directory, defaultDirectory);
    wxConfigBase::Get()->Read("/Simulator/UsbMounts", &usbMounts, wxString());
    wxConfigBase::Get()->Read("/GPS/Device", &gpsDevice, kDefaultGpsDevice);
    // Read without recording the default: the program records it only where it opens the bus.
    if (!wxConfigBase::Get()->Read("/Switch/ESDevice", &externalUnitDevice)) {
      externalUnitDevice = kDefaultExternalUnitDevice;
    }
  }
  options.gpsDevice = gpsDevice.utf8_string();
  options.externalUnitDevice = externalUnitDevice.utf8_string();
  options.storageRoot = directory.utf8_string();
  wxStringTokenizer tokens(usbMounts, ",");
  while (tokens.HasMoreTokens()) {
    const wxString mountPoint = tokens.GetNextToken().Strip(wxString::both);
    if (!mountPoint.empty()) {
      options.usbMounts.push_back(mountPoint.utf8_string());
    }
  }
  return options;
}

SimDeviceProvider::SimDeviceProvider(const SimOptions& options)
    : fpgaBoard_(std::make_shared<SimFpgaBoard>()),
      sensorAdc_(std::make_shared<SimSensorAdc>()),
      adcBus_(std::make_shared<SimAdcBus>()),
      txController_(std::make_shared<SimTxController>()),
      sampleStream_(std::make_shared<SimSampleStream>(fpgaBoard_, adcBus_)),
      txGroundLoad_(std::make_shared<SimTxGroundLoad>(sampleStream_)),
      relayNetwork_(std::make_shared<SimRelayNetwork>(options.relays)),
      storage_(options.storageRoot) {
  std::error_code ec;
  std::filesystem::create_directories(options.storageRoot, ec);
  if (ec) {
    std::fprintf(stderr, "SIM: can not create the data storage %s: %s\n",
                 options.storageRoot.c_str(), ec.message().c_str());
  }
  if (options.ground) {
    sampleStream_->ChangeGround(
        [&options](SimGroundModel& ground) { options.ground->ApplyTo(ground); });
  }
  txController_->FailSetups(options.unstableTxSetups);
  fpgaBoard_->AttachTo(registry_);
  sensorAdc_->AttachTo(registry_);
  adcBus_->AttachTo(registry_);
  fpgaBoard_->SetConverterLink(adcBus_);
  txController_->AttachTo(registry_);
  // The controller drives its ready line on the FPGA's pin.
  std::weak_ptr<SimTxController> controller = txController_;
  fpgaBoard_->SetTransmitterReadySource([controller] {
    const std::shared_ptr<SimTxController> alive = controller.lock();
    return !alive || alive->IsReady();
  });
  sampleStream_->AttachTo(registry_);
  relayNetwork_->AttachTo(registry_, sampleStream_);
  // The relay boards put ground electrodes on the transmitter's output buses; from the first
  // change of their contacts on the controller's load is the ground's.
  std::weak_ptr<SimTxGroundLoad> groundLoad = txGroundLoad_;
  std::weak_ptr<SimTxController> loaded = txController_;
  auto groundLoadInstalled = std::make_shared<std::atomic<bool>>(false);
  relayNetwork_->SetOutputListener(
      [groundLoad, loaded, groundLoadInstalled](std::vector<SimElectrodeId> busA,
                                                std::vector<SimElectrodeId> busB) {
        const std::shared_ptr<SimTxGroundLoad> load = groundLoad.lock();
        const std::shared_ptr<SimTxController> tx = loaded.lock();
        if (!load || !tx) return;
        load->Connect(std::move(busA), std::move(busB));
        if (!groundLoadInstalled->exchange(true)) tx->SetLoad(load);
      });
  // The channel inputs' wiring is that of the instrument's size: 4, 8 or 12 measuring
  // channels, as many as have converters fitted (the receiver's probe finds the same number).
  std::weak_ptr<SimAdcBus> converters = adcBus_;
  relayNetwork_->SetEnabledChannelSource([converters] {
    const std::shared_ptr<SimAdcBus> bus = converters.lock();
    return bus ? bus->PresentMeasuringConverters() : 0;
  });
  storage_.SetUsbMounts(options.usbMounts);
  if (!options.gpsDevice.empty()) {
    std::string why;
    std::shared_ptr<SimSerialPeer> line = registry_.AttachSerialPeer(options.gpsDevice, &why);
    if (line) {
      SimGpsOptions gps;
      // The receiver's supply is bit 0 of FPGA register 28.
      constexpr int kGpsSupplyRegister = 28;
      std::shared_ptr<SimFpgaBoard> board = fpgaBoard_;
      gps.powerLine = [board] { return (board->Register(kGpsSupplyRegister) & 1) != 0; };
      // The running instrument's receiver starts at the present.
      gps.startUtc = static_cast<long long>(std::time(nullptr));
      gps_ = std::make_unique<SimGps>(line, gps);
    } else {
      std::fprintf(stderr, "SIM: no GPS receiver: %s\n", why.c_str());
    }
  }
  if (!options.externalUnitDevice.empty()) {
    std::string why;
    std::shared_ptr<SimSerialPeer> line =
        registry_.AttachSerialPeer(options.externalUnitDevice, &why);
    if (line) {
      SimSspOptions units;
      units.units = kSimulatedSelectorUnits;
      units.probe = options.ground && options.ground->borehole;
      sspUnits_ = std::make_unique<SimSspUnits>(line, units);
      if (units.probe) {
        // The probe's cable brings its M and N wires to the own terminals on R2 and R3 (the
        // spread's pole mode P1P2).
        relayNetwork_->SetPoleMode(kProbeCablePoleMode);
        // The probe's mode decides where its electrodes stand; the relay nets follow.
        const SimGroundScenario scenario = *options.ground;
        std::weak_ptr<SimSampleStream> stream = sampleStream_;
        std::weak_ptr<SimRelayNetwork> network = relayNetwork_;
        sspUnits_->SetProbeModeListener([scenario, stream, network](int mode) {
          if (const std::shared_ptr<SimSampleStream> alive = stream.lock()) {
            alive->ChangeGround(
                [&scenario, mode](SimGroundModel& ground) { scenario.PlaceProbe(ground, mode); });
          }
          if (const std::shared_ptr<SimRelayNetwork> alive = network.lock())
            alive->TerminalsChanged();
        });
      }
    } else {
      std::fprintf(stderr, "SIM: no external units: %s\n", why.c_str());
    }
  }
}

bool SimDeviceProvider::DeviceExists(const std::string& path) { return registry_.Has(path); }

std::unique_ptr<SpiPort> SimDeviceProvider::OpenSpiPort(const std::string& path,
                                                        DeviceError* error) {
  return OrMissing(registry_.MakeSpi(path), "Can not open SPI device", path, error);
}

std::unique_ptr<SampleStreamDevice> SimDeviceProvider::OpenSampleStream(const std::string& path,
                                                                        SampleStreamKind kind,
                                                                        DeviceError* error) {
  std::unique_ptr<SampleStreamDevice> device = registry_.MakeSampleStream(path);
  if (device && device->Kind() != kind) {
    device.reset();
  }
  return OrMissing(std::move(device), "Can not open sample-stream device", path, error);
}

std::unique_ptr<FpgaConfigDevice> SimDeviceProvider::OpenFpgaConfig(const std::string& path,
                                                                    DeviceError* error) {
  return OrMissing(registry_.MakeFpgaConfig(path), "Can not open FPGA configuration device", path,
                   error);
}

std::unique_ptr<SerialPort> SimDeviceProvider::OpenSerialPort(const std::string& path,
                                                              DeviceError* error) {
  std::shared_ptr<SimSerialPeer> peer = registry_.SerialPeer(path);
  if (!peer) {
    SetDeviceError(error, ENOENT, "Can not open serial port", path);
    return nullptr;
  }
  return OpenTermiosSerialPort(peer->TerminalPath(), error);
}

std::unique_ptr<InputEventSink> SimDeviceProvider::OpenInputSink(const std::string&, DeviceError*) {
  return std::make_unique<SimInputSink>(hostRecord_);
}

std::unique_ptr<GpioLines> SimDeviceProvider::OpenGpioLines(const std::string& root) {
  std::unique_ptr<GpioLines> lines = registry_.MakeGpioLines(root);
  if (!lines) {
    // No board behind that root: every line reads and writes as a missing file.
    struct NoLines : GpioLines {
      int Set(const std::string&, bool) override { return -1; }
      int Get(const std::string&) override { return -1; }
    };
    lines = std::make_unique<NoLines>();
  }
  return lines;
}

void SimDeviceProvider::ConnectTransmitterOutput(std::vector<SimElectrodeId> busA,
                                                 std::vector<SimElectrodeId> busB) {
  txGroundLoad_->Connect(std::move(busA), std::move(busB));
  txController_->SetLoad(txGroundLoad_);
}

std::unique_ptr<DeviceProvider> MakeSimDeviceProvider(const SimOptions& options) {
  return std::make_unique<SimDeviceProvider>(options);
}
