// The simulated instrument through the platform seam: storage, host actions, serial peers on
// pseudo-terminals and the FPGA configuration device with its GPIO lines.
#include <gtest/gtest.h>
#include <wx/config.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "core/config.h"
#include "platform/device_provider.h"
#include "sim/sim_device_provider.h"
#include "support/temp_dir.h"

namespace {

// Each test gets a fresh temporary directory as the simulated storage root. `dir_` is declared
// before `sim_`, so it is built first; `Options()` depends on that when `sim_`'s initializer calls
// it.
class SimProvider : public testing::Test {
 protected:
  SimOptions Options() const {
    SimOptions options;
    options.storageRoot = dir_.path();
    options.usbMounts = {"/media/sda1"};
    return options;
  }
  TempDir dir_;
  SimDeviceProvider sim_{Options()};
};

// Each case sets a free-space cap and asks `HasRoomToMeasure`. A cap of exactly
// `kMinimumFreeBytesToMeasure` passes and one byte less fails, also for a directory below the
// storage path. The real root directory is checked under a full cap. A path under no simulated
// mount fails.
TEST_F(SimProvider, FreeSpaceGateAtExactly200MiB) {
  struct Case {
    const char* legend;
    std::optional<uint64_t> cap;
    std::string path;
    bool room;
  };
  const std::string projects = std::string(kDataStoragePath) + "/projects";
  const Case cases[] = {
      {"exactly 200 MiB", kMinimumFreeBytesToMeasure, kDataStoragePath, true},
      {"one byte less", kMinimumFreeBytesToMeasure - 1, kDataStoragePath, false},
      {"one byte less, below the storage", kMinimumFreeBytesToMeasure - 1, projects, false},
      {"the root directory itself", kMinimumFreeBytesToMeasure, dir_.path().string(), true},
      {"a path outside the storage counts as full", std::nullopt, "/media/hda10", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    // The cap is set anew on every pass, so no case inherits the previous case's cap and the cases
    // can run in any order.
    sim_.DataStorage().SetFreeSpaceCap(c.cap);
    EXPECT_EQ(c.room, HasRoomToMeasure(sim_.Mounts(), c.path));
  }
}

// The capacity comes from the real file system holding the temporary directory. The 1024-byte cap
// changes only what `FreeBytes` reports. A path outside every mount gives no total at all.
TEST_F(SimProvider, TotalSpaceIsTheRootsFileSystemWhateverTheFreeSpaceCap) {
  const uint64_t capacity = std::filesystem::space(dir_.path()).capacity;
  sim_.DataStorage().SetFreeSpaceCap(1024);
  EXPECT_EQ(capacity, sim_.Mounts().TotalBytes(kDataStoragePath));
  EXPECT_EQ(capacity, sim_.Mounts().TotalBytes(std::string(kDataStoragePath) + "/projects"));
  EXPECT_EQ(uint64_t{1024}, sim_.Mounts().FreeBytes(kDataStoragePath));
  EXPECT_FALSE(sim_.Mounts().TotalBytes("/media/hda10").has_value());
}

// The clock, power and process seams report success but only record the request. The test proves
// nothing was applied in two ways: the host clock still reads later than the requested time, and
// the file `touch` names does not exist.
TEST_F(SimProvider, HostActionsAreRecordedAndNeverApplied) {
  const timespec longAgo{978307200, 0};  // 2001-01-01 00:00:00 UTC
  EXPECT_EQ(0, sim_.Clock().SetTime(longAgo));
  EXPECT_TRUE(sim_.Power().PowerOff());
  const std::filesystem::path target = dir_ / "created";
  // `Run` reports the command as started although it never executes; the argument vector is kept
  // exactly as given.
  const ProcessResult run = sim_.Processes().Run({"touch", target.string()});

  ASSERT_EQ(1u, sim_.HostRecord().ClockSettings().size());
  EXPECT_EQ(longAgo.tv_sec, sim_.HostRecord().ClockSettings()[0].tv_sec);
  EXPECT_EQ(1, sim_.HostRecord().PowerOffCount());
  EXPECT_TRUE(run.started);
  EXPECT_EQ((std::vector<std::vector<std::string>>{{"touch", target.string()}}),
            sim_.HostRecord().Runs());

  // The host clock still reads the present (any day after the clock setting above).
  EXPECT_GT(std::time(nullptr), longAgo.tv_sec + 365 * 24 * 3600);
  // Had the command really run, `touch` would have created this file.
  EXPECT_FALSE(std::filesystem::exists(target));
}

// Before `Create` the sink has no device, so emitting fails with `-ENODEV`. Only the two events
// sent after `Create` show up in the record.
TEST_F(SimProvider, KeypadEventsAreRecorded) {
  std::unique_ptr<InputEventSink> sink = sim_.OpenInputSink("/dev/uinput", nullptr);
  EXPECT_EQ(-ENODEV, sink->EmitKey(28, InputEventSink::kPress));
  ASSERT_EQ(0, sink->Create("Nodra Quorvane keypad", {28, 103}));
  EXPECT_EQ(0, sink->EmitKey(28, InputEventSink::kPress));
  EXPECT_EQ(0, sink->EmitKey(28, InputEventSink::kRelease));
  EXPECT_EQ("Nodra Quorvane keypad", sim_.HostRecord().KeypadName());
  ASSERT_EQ(2u, sim_.HostRecord().KeyEvents().size());
  EXPECT_EQ(InputEventSink::kPress, sim_.HostRecord().KeyEvents()[0].value);
  EXPECT_EQ(InputEventSink::kRelease, sim_.HostRecord().KeyEvents()[1].value);
}

// Reads from a source until size bytes arrived or a read brings nothing within its time-out.
template <typename ReadFn>
std::string ReadAll(size_t size, ReadFn read) {
  constexpr int kPatienceMs = 2000;  // generous: only a broken line ever waits this long
  std::string text;
  char buffer[64];
  while (text.size() < size) {
    const int got = read(buffer, sizeof(buffer), kPatienceMs);
    // A read returns 0 on time-out or a negative value on error, and either ends the loop. A
    // result shorter than `size` therefore means the other side stopped sending.
    if (got <= 0) {
      break;
    }
    text.append(buffer, static_cast<size_t>(got));
  }
  return text;
}

TEST_F(SimProvider, SerialPortTalksToItsPeerThroughTermios) {
  std::string why;
  // The peer is attached to `/dev/ttyS1` before the port is opened, so `OpenSerialPort` finds a
  // device at that path.
  std::shared_ptr<SimSerialPeer> peer = sim_.Registry().AttachSerialPeer("/dev/ttyS1", &why);
  ASSERT_TRUE(peer) << why;
  DeviceError error;
  std::unique_ptr<SerialPort> port = sim_.OpenSerialPort("/dev/ttyS1", &error);
  ASSERT_TRUE(port) << error.message;
  SerialSettings settings;  // 9600 baud, 8 data bits, no parity, 1 stop bit
  ASSERT_EQ(0, port->Configure(settings));

  // Framing bytes and line ends must pass untouched in both directions (raw line).
  const std::string request(
      "\x02"
      "0A1F\r\n\x11\x13\x03",
      10);
  ASSERT_EQ(static_cast<int>(request.size()), port->Write(request.data(), request.size()));
  EXPECT_EQ(request,
            ReadAll(request.size(), [&](char* b, size_t n, int t) { return peer->Read(b, n, t); }));

  // Both literals are split after `\x02` because a hex escape would otherwise swallow the hex
  // digits that follow it. The explicit lengths keep the embedded `\x00` of `answer` inside the
  // string.
  const std::string answer(
      "\x02"
      "OK\r\x00\x7f\x03",
      7);
  ASSERT_EQ(static_cast<int>(answer.size()), peer->Write(answer.data(), answer.size()));
  EXPECT_EQ(answer,
            ReadAll(answer.size(), [&](char* b, size_t n, int t) { return port->Read(b, n, t); }));

  char nothing[4];
  // A zero time-out checks once. With no bytes pending, the read returns 0 rather than an error.
  EXPECT_EQ(0, port->Read(nothing, sizeof(nothing), 0));
  SerialSettings bad;
  bad.baud = 12345;
  // 12345 is not a rate `Configure` accepts, so it answers `-EINVAL`.
  EXPECT_EQ(-EINVAL, port->Configure(bad));
}

// Only paths that the simulated board provides exist. Opening any other path fails with `ENOENT`,
// and the message names the path. A stream device opens only as the kind it is registered for, and
// GPIO lines under an unknown root read -1.
TEST_F(SimProvider, PathsWithoutABoardAreMissingDevices) {
  EXPECT_TRUE(sim_.DeviceExists(kFpgaConfigDevicePath));
  EXPECT_TRUE(sim_.DeviceExists("/dev/spidev0.2"));  // the FPGA registers
  EXPECT_FALSE(sim_.DeviceExists("/dev/spidev0.9"));
  DeviceError error;
  EXPECT_FALSE(sim_.OpenSpiPort("/dev/spidev0.9", &error));
  EXPECT_EQ(ENOENT, error.errorNumber);
  EXPECT_NE(std::string::npos, error.message.find("/dev/spidev0.9"));
  EXPECT_FALSE(sim_.OpenSerialPort("/dev/ttyS4", &error));
  EXPECT_FALSE(
      sim_.OpenSampleStream("/dev/atmel_spi_slave.1", SampleStreamKind::kDmaCommands, &error));
  // The stream devices are there, each only as its own kind.
  EXPECT_TRUE(
      sim_.OpenSampleStream("/dev/atmel_spi_slave.0", SampleStreamKind::kDmaCommands, &error));
  EXPECT_FALSE(
      sim_.OpenSampleStream("/dev/atmel_spi_slave.0", SampleStreamKind::kPlainStream, &error));
  EXPECT_EQ(-1, sim_.OpenGpioLines("/sys/elsewhere")->Get("rs485_sel"));
}

// `SetPin` passes a one-byte buffer holding the level to write. `GetPin` preloads 0xee so an
// unwritten buffer would stand out, and returns a negative result unchanged or otherwise the level
// read back.
int SetPin(FpgaConfigDevice& device, uint32_t command, uint8_t level) {
  return device.Command(command, &level, 1);
}

int GetPin(FpgaConfigDevice& device, uint32_t command) {
  uint8_t level = 0xee;
  const int result = device.Command(command, &level, 1);
  return result < 0 ? result : level;
}

// The steps follow the loading order. A write before configuration starts fails with `-EIO`. With
// the config pin low, status and done read 0; raising it sets status to 1. Only then is the whole
// bitstream accepted, after which done reads 1 and the board counts exactly the bytes written.
TEST_F(SimProvider, FpgaTakesTheLoadingSequence) {
  DeviceError error;
  std::unique_ptr<FpgaConfigDevice> fpga = sim_.OpenFpgaConfig(kFpgaConfigDevicePath, &error);
  ASSERT_TRUE(fpga) << error.message;
  const char bitstream[] = "opaque bitstream bytes";

  EXPECT_EQ(-EIO, fpga->Write(bitstream, sizeof(bitstream)));  // before configuration starts
  EXPECT_EQ(0, SetPin(*fpga, SimFpgaBoard::kCmdSetPin7, 0));
  EXPECT_EQ(0, SetPin(*fpga, SimFpgaBoard::kCmdSetConfigPin, 0));
  EXPECT_EQ(0, GetPin(*fpga, SimFpgaBoard::kCmdGetStatusPin));
  EXPECT_EQ(0, GetPin(*fpga, SimFpgaBoard::kCmdGetDonePin));
  EXPECT_EQ(0, SetPin(*fpga, SimFpgaBoard::kCmdSetConfigPin, 1));
  EXPECT_EQ(1, GetPin(*fpga, SimFpgaBoard::kCmdGetStatusPin));
  EXPECT_EQ(0, GetPin(*fpga, SimFpgaBoard::kCmdGetDonePin));
  EXPECT_EQ(static_cast<int>(sizeof(bitstream)), fpga->Write(bitstream, sizeof(bitstream)));
  EXPECT_EQ(1, GetPin(*fpga, SimFpgaBoard::kCmdGetDonePin));
  EXPECT_TRUE(sim_.FpgaBoard().IsConfigured());
  EXPECT_EQ(sizeof(bitstream), sim_.FpgaBoard().LoadedBytes());

  // A new start drops the configuration.
  EXPECT_EQ(0, SetPin(*fpga, SimFpgaBoard::kCmdSetConfigPin, 0));
  EXPECT_FALSE(sim_.FpgaBoard().IsConfigured());

  // An unknown command gives `-ENOTTY`, and a known command with a null buffer gives `-EFAULT`.
  EXPECT_EQ(-ENOTTY, SetPin(*fpga, 0x40046b42, 1));
  EXPECT_EQ(-EFAULT, fpga->Command(SimFpgaBoard::kCmdSetRs485Sel, nullptr, 0));
}

// A line set through one interface reads back through the other. A name sysfs does not know is
// refused with -1.
TEST_F(SimProvider, GpioLinesAgreeThroughDeviceAndSysfs) {
  std::unique_ptr<FpgaConfigDevice> fpga = sim_.OpenFpgaConfig(kFpgaConfigDevicePath, nullptr);
  std::unique_ptr<GpioLines> lines = sim_.OpenGpioLines(kGpioSysfsRoot);

  EXPECT_EQ(0, SetPin(*fpga, SimFpgaBoard::kCmdSetRs485Sel, 1));
  EXPECT_EQ(1, lines->Get("rs485_sel"));
  EXPECT_EQ(0, lines->Set("ext_io_en", true));
  EXPECT_EQ(1, sim_.FpgaBoard().LineLevel("ext_io_en"));
  EXPECT_EQ(-1, lines->Set("no_such_line", true));

  struct Case {
    bool ready;
    uint8_t pinLevel;  // through the device: the ready line is active low
    int fileLevel;     // through sysfs
  };
  // With the transmitter ready, the device reports 0 and sysfs reports 1; when busy, both values
  // flip.
  for (const Case& c : {Case{true, 0, 1}, Case{false, 1, 0}}) {
    SCOPED_TRACE(c.ready ? "transmitter ready" : "transmitter busy");
    sim_.FpgaBoard().SetTransmitterReady(c.ready);
    // The record holds a four-letter pin name, then a byte, then a slot that the device overwrites
    // with the level. The 0xee preset shows whether it was written.
    uint8_t record[6] = {'P', 'A', '1', '5', 0, 0xee};
    EXPECT_EQ(0, fpga->Command(SimFpgaBoard::kCmdGetPin, record, sizeof(record)));
    EXPECT_EQ(c.pinLevel, record[5]);
    EXPECT_EQ(c.fileLevel, lines->Get("spi0_int"));
  }
  uint8_t wrongPin[6] = {'P', 'B', '0', '1', 0, 0};
  // Any pin name other than the one the board serves is refused with `-EINVAL`.
  EXPECT_EQ(-EINVAL, fpga->Command(SimFpgaBoard::kCmdGetPin, wrongPin, sizeof(wrongPin)));

  sim_.FpgaBoard().SetWakeKeyDown(true);
  EXPECT_EQ(1, GetPin(*fpga, SimFpgaBoard::kCmdGetWakeKey));
  EXPECT_EQ(0, lines->Get("cpu_wkup_3v3"));  // the key pulls its line low
}

// Two simulator keys are written into a temporary configuration. The options are read, and then
// the configuration is closed. The mount list has spaces and a trailing comma, yet yields exactly
// two entries because the empty one is dropped.
TEST(SimOptionsFromConfig, StorageDirectoryAndUsbMedia) {
  TempDir dir;
  OpenConfig((dir / "quorvane.conf").string(), (dir / "no_global.conf").string());
  {
    // Writes to the shared configuration are made under `ConfigMutex`.
    wxMutexLocker lock(ConfigMutex);
    wxConfigBase::Get()->Write("/Simulator/DataStorageDirectory",
                               wxString((dir / "hda1").string()));
    wxConfigBase::Get()->Write("/Simulator/UsbMounts", wxString("/media/sda1, /media/sdb1,"));
  }
  const SimOptions options = ReadSimOptions();
  CloseConfig();
  EXPECT_EQ(dir / "hda1", options.storageRoot);
  EXPECT_EQ((std::vector<std::string>{"/media/sda1", "/media/sdb1"}), options.usbMounts);

  // Building the provider creates the storage directory, and each USB mount appears in the mount
  // table with a space on either side.
  SimDeviceProvider sim(options);
  EXPECT_TRUE(std::filesystem::is_directory(dir / "hda1"));
  const std::string table = sim.Mounts().ReadMountTable();
  EXPECT_NE(std::string::npos, table.find(" /media/sda1 ")) << table;
  EXPECT_NE(std::string::npos, table.find(" /media/sdb1 ")) << table;
}

// Installing a simulated provider twice prints the announcement only once.
TEST(SimInstall, AnnouncedOnceAndServesEveryDriver) {
  TempDir dir;
  SimOptions options;
  options.storageRoot = dir.path();
  testing::internal::CaptureStdout();
  InstallDeviceProvider(MakeSimDeviceProvider(options));
  InstallDeviceProvider(MakeSimDeviceProvider(options));
  const std::string printed = testing::internal::GetCapturedStdout();
  EXPECT_EQ("SIM: simulated instrument\n", printed);

  DeviceProvider& provider = GetDeviceProvider();
  ASSERT_TRUE(provider.IsSimulated());
  EXPECT_TRUE(provider.Power().PowerOff());
  // The downcast depends on the provider installed just above being the simulated one, which
  // `IsSimulated` confirmed.
  EXPECT_EQ(1, static_cast<SimDeviceProvider&>(provider).HostRecord().PowerOffCount());

  // Without a provider no driver gets a device by guesswork: a clear error instead.
  InstallDeviceProvider(nullptr);
  // After `nullptr` is installed, no provider is present. `GetDeviceProvider` then throws
  // `logic_error` after printing its message to stderr.
  EXPECT_FALSE(HasDeviceProvider());
  testing::internal::CaptureStderr();
  EXPECT_THROW(GetDeviceProvider(), std::logic_error);
  EXPECT_EQ("**** No device provider installed\n", testing::internal::GetCapturedStderr());
}

}  // namespace
