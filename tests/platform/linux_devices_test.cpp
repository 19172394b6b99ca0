// The real Linux side on a machine without the board: absent devices fail with a clear error,
// external programs get their arguments verbatim (run to their end or only started), named
// lines and storage queries behave.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/uinput.h>
#include <pthread.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>
#include <utility>
#include <vector>

#include "platform/linux/linux_device_provider.h"
#include "platform/linux/linux_gpio_lines.h"
#include "platform/linux/linux_host_services.h"
#include "platform/linux/linux_input_event_sink.h"
#include "platform/linux/unique_fd.h"
#include "support/temp_dir.h"

namespace {

// Every Open call on a path that does not exist returns no device and fills DeviceError with errno
// and a message naming the path. DeviceExists only asks whether the path exists, so a plain file
// counts.
TEST(LinuxDevices, AbsentDevicePathsGiveAClearError) {
  TempDir dir;
  const std::string missing = (dir / "no_such_device").string();
  const std::string plainFile = dir.WriteFile("plain.txt", "not a tty").string();
  std::unique_ptr<DeviceProvider> provider = MakeLinuxDeviceProvider();

  struct Case {
    const char* legend;
    std::function<bool(DeviceError*)> open;  // true when a device came back
    std::string path;
    int errorNumber;
  };
  const Case cases[] = {
      {"spi port", [&](DeviceError* e) { return !!provider->OpenSpiPort(missing, e); }, missing,
       ENOENT},
      {"dma sample stream",
       [&](DeviceError* e) {
         return !!provider->OpenSampleStream(missing, SampleStreamKind::kDmaCommands, e);
       },
       missing, ENOENT},
      {"plain sample stream",
       [&](DeviceError* e) {
         return !!provider->OpenSampleStream(missing, SampleStreamKind::kPlainStream, e);
       },
       missing, ENOENT},
      {"fpga configuration device",
       [&](DeviceError* e) { return !!provider->OpenFpgaConfig(missing, e); }, missing, ENOENT},
      {"serial port", [&](DeviceError* e) { return !!provider->OpenSerialPort(missing, e); },
       missing, ENOENT},
      {"serial port on a plain file",
       [&](DeviceError* e) { return !!provider->OpenSerialPort(plainFile, e); }, plainFile, ENOTTY},
      {"input device", [&](DeviceError* e) { return !!provider->OpenInputSink(missing, e); },
       missing, ENOENT},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    DeviceError error;
    EXPECT_FALSE(c.open(&error));
    EXPECT_EQ(c.errorNumber, error.errorNumber);
    EXPECT_NE(std::string::npos, error.message.find(c.path)) << error.message;
  }
  EXPECT_FALSE(provider->DeviceExists(missing));
  EXPECT_TRUE(provider->DeviceExists(plainFile));
}

// The target name holds "; touch q". Had it passed through a shell, a file q would appear next to
// the test or in the current directory. Instead the whole string reaches touch as one argument.
TEST(LinuxProcessRunner, PassesEachArgumentWhole) {
  TempDir dir;
  LinuxProcessRunner runner;
  const std::filesystem::path target = dir / "x; touch q";
  const ProcessResult result = runner.Run({"touch", target.string()});
  ASSERT_TRUE(result.started) << result.error;
  EXPECT_EQ(0, result.exitCode);
  EXPECT_TRUE(std::filesystem::exists(target));
  EXPECT_FALSE(std::filesystem::exists(dir / "q"));
  EXPECT_FALSE(std::filesystem::exists("q"));
}

TEST(LinuxProcessRunner, ReportsExitCodesAndProgramsThatCannotRun) {
  LinuxProcessRunner runner;
  // Run waits for the program and returns its exit status; false ends with 1.
  EXPECT_EQ(1, runner.Run({"false"}).exitCode);

  const ProcessResult missing = runner.Run({"/nonexistent/quorvane-program"});
  EXPECT_FALSE(missing.started);
  EXPECT_NE(std::string::npos, missing.error.find("/nonexistent/quorvane-program"));

  // An empty argument list starts nothing.
  EXPECT_FALSE(runner.Run({}).started);
}

// Waits (polling) until the condition holds; false after 10 s.
bool WaitFor(const std::function<bool()>& condition) {
  // Checks the condition every 5 ms until it holds or 10 seconds have passed.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// Returns the whole file as text; a file that cannot be opened reads as empty.
std::string ReadFile(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Start returns while the program still waits for its input (a FIFO nobody writes yet), the
// program gets its arguments whole, and no child of the caller is left, not even a zombie.
TEST(LinuxProcessRunner, StartsWithoutWaitingAndLeavesNoChild) {
  TempDir dir;
  LinuxProcessRunner runner;
  const std::filesystem::path fifo = dir / "in put";
  // cp blocks while opening the FIFO for reading until a writer appears, so Start can only have
  // returned because it does not wait for the program.
  ASSERT_EQ(0, ::mkfifo(fifo.c_str(), 0600));
  const std::filesystem::path target = dir / "x; touch q";
  const ProcessResult result = runner.Start({"cp", fifo.string(), target.string()});
  ASSERT_TRUE(result.started) << result.error;
  // A program that was only started has no exit code, so exitCode stays -1.
  EXPECT_EQ(-1, result.exitCode);
  {
    // Opening the FIFO waits for cp to be its reader, and closing it at the end of this block
    // gives cp end of file so it can finish.
    std::ofstream writer(fifo);
    writer << "hello";
  }
  EXPECT_TRUE(WaitFor([&] { return ReadFile(target) == "hello"; }));
  EXPECT_FALSE(std::filesystem::exists(dir / "q"));
  int status = 0;
  errno = 0;
  // -1 with ECHILD means this process has no children at all, not even an unreaped one, so Start
  // left nothing to wait for.
  EXPECT_EQ(-1, ::waitpid(-1, &status, WNOHANG));
  EXPECT_EQ(ECHILD, errno);
}

TEST(LinuxProcessRunner, StartReportsProgramsThatCannotRun) {
  LinuxProcessRunner runner;
  struct Case {
    const char* legend;
    std::vector<std::string> argv;
    std::string inError;
  };
  // A missing path and a directory both fail in exec and report the system's reason for that path.
  // A name not found in PATH need only appear in the message, and an empty list is refused before
  // anything starts.
  for (const Case& c :
       {Case{"missing path",
             {"/nonexistent/quorvane-dhcp", "server"},
             "Can not run /nonexistent/quorvane-dhcp: No such file or directory"},
        Case{"not in PATH", {"quorvane-no-such-program"}, "quorvane-no-such-program"},
        Case{"a directory", {"/tmp"}, "Can not run /tmp: Permission denied"},
        Case{"nothing", {}, "no program given"}}) {
    SCOPED_TRACE(c.legend);
    const ProcessResult result = runner.Start(c.argv);
    EXPECT_FALSE(result.started);
    EXPECT_NE(std::string::npos, result.error.find(c.inError)) << result.error;
  }
  // Failed starts must not leave a child behind either.
  int status = 0;
  EXPECT_EQ(-1, ::waitpid(-1, &status, WNOHANG));
}

// A signal mask that a program's own /proc status showed as it started ("SigBlk", "SigIgn"):
// its hexadecimal digits, empty when unread.
std::string SignalMaskOf(const std::filesystem::path& status, const std::string& field) {
  std::ifstream in(status);
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind(field + ":", 0) == 0)
      return line.substr(line.find_first_not_of(" \t", field.size() + 1));
  }
  return std::string();
}

bool IgnoresSigpipe(const std::filesystem::path& status) {
  const std::string ignored = SignalMaskOf(status, "SigIgn");
  // The mask is hexadecimal, and signal n is its bit n - 1, so SIGPIPE is tested at bit SIGPIPE -
  // 1.
  return !ignored.empty() && (std::stoull(ignored, nullptr, 16) >> (SIGPIPE - 1) & 1) != 0;
}

// A program starts as from a shell: no signal blocked and SIGPIPE at its default, also when
// the thread that runs or starts it blocks the terminating signals (as every thread of the
// program but the main one does), the program catches them and ignores SIGPIPE.
TEST(LinuxProcessRunner, ProgramsStartWithNoSignalBlockedAndSigpipeAtItsDefault) {
  TempDir dir;
  struct sigaction caught {};
  struct sigaction ignored {};
  struct sigaction termBefore {};
  struct sigaction pipeBefore {};
  caught.sa_handler = [](int) {};
  sigemptyset(&caught.sa_mask);
  ignored.sa_handler = SIG_IGN;
  sigemptyset(&ignored.sa_mask);
  // A handled SIGTERM returns to the default at exec, but an ignored SIGPIPE stays ignored across
  // exec. The runner therefore has to reset SIGPIPE itself.
  ASSERT_EQ(0, sigaction(SIGTERM, &caught, &termBefore));
  ASSERT_EQ(0, sigaction(SIGPIPE, &ignored, &pipeBefore));
  std::thread worker([&] {
    sigset_t terminating;
    sigemptyset(&terminating);
    sigaddset(&terminating, SIGTERM);
    sigaddset(&terminating, SIGINT);
    // The signal mask is passed on through fork and exec, so the child would start with these two
    // blocked unless the runner clears its mask.
    pthread_sigmask(SIG_BLOCK, &terminating, nullptr);
    LinuxProcessRunner runner;
    // cp copies /proc/self/status, its own status file, so the copy shows the masks cp started
    // with.
    const ProcessResult ran = runner.Run({"cp", "/proc/self/status", (dir / "run").string()});
    EXPECT_TRUE(ran.started) << ran.error;
    const ProcessResult started =
        runner.Start({"cp", "/proc/self/status", (dir / "start").string()});
    EXPECT_TRUE(started.started) << started.error;
  });
  worker.join();
  // The old handlers are put back so later tests run with the dispositions they had before.
  sigaction(SIGTERM, &termBefore, nullptr);
  sigaction(SIGPIPE, &pipeBefore, nullptr);
  // Run has finished its copy before returning, but Start has not, so the test waits until the
  // started copy shows its SigBlk line.
  ASSERT_TRUE(WaitFor([&] { return !SignalMaskOf(dir / "start", "SigBlk").empty(); }));
  for (const char* way : {"run", "start"}) {
    SCOPED_TRACE(way);
    EXPECT_EQ("0000000000000000", SignalMaskOf(dir / way, "SigBlk"));
    EXPECT_FALSE(IgnoresSigpipe(dir / way)) << SignalMaskOf(dir / way, "SigIgn");
  }
}

TEST(LinuxGpioLines, ReadAndWriteTheValueFilesOfTheirRoot) {
  TempDir dir;
  // A line is a folder under the root that holds a value file. The first file has no line end and
  // the second has one, and both must read.
  dir.WriteFile("rs485_sel/value", "0");
  dir.WriteFile("spi0_int/value", "0\n");
  std::unique_ptr<GpioLines> lines = OpenLinuxGpioLines(dir.path().string());

  // Set writes "1" with no line end, as the following check shows.
  EXPECT_EQ(0, lines->Set("rs485_sel", true));
  EXPECT_EQ("1", TempDir::ReadFile(dir / "rs485_sel/value"));
  EXPECT_EQ(1, lines->Get("rs485_sel"));
  EXPECT_EQ(0, lines->Get("spi0_int"));

  struct Case {
    const char* legend;
    const char* name;
  };
  for (const Case& c : {Case{"missing line", "ext_io_en"}, Case{"empty name", ""},
                        Case{"name leaving the root", "../rs485_sel"}, Case{"parent", ".."}}) {
    SCOPED_TRACE(c.legend);
    // Missing lines, the empty name and names leading out of the root all give -1 for both calls.
    EXPECT_EQ(-1, lines->Get(c.name));
    EXPECT_EQ(-1, lines->Set(c.name, true));
  }
  // Setting a missing line does not create its value file.
  EXPECT_FALSE(std::filesystem::exists(dir / "ext_io_en"));
}

// The input device's set-up requests, as a fake ioctl records them.
std::vector<std::pair<unsigned long, unsigned long>> inputRequests;
// Records each request with its argument and reports success, so every set-up step goes on.
int RecordInputRequest(int, unsigned long request, unsigned long argument) {
  inputRequests.push_back({request, argument});
  return 0;
}

TEST(LinuxInputSink, WritesTheDeviceRecordBeforeCreatingTheDevice) {
  TempDir dir;
  const std::filesystem::path file = dir / "uinput";
  // A regular file receives the device's writes, so the test can read back the exact bytes
  // afterwards.
  const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_GE(fd, 0);
  inputRequests.clear();
  {
    std::unique_ptr<InputEventSink> sink = MakeLinuxInputSink(fd, RecordInputRequest);
    ASSERT_EQ(0, sink->Create("Nodra Quorvane keypad", {1, 28}));
    EXPECT_EQ(0, sink->EmitKey(28, InputEventSink::kRepeat));
  }
  using Request = std::pair<unsigned long, unsigned long>;
  // The event types and both relative axes come first, then one key bit for each key given, then
  // the create request. The destroy request is sent when the sink goes out of scope.
  const std::vector<Request> expected = {{UI_SET_EVBIT, EV_KEY}, {UI_SET_EVBIT, EV_REL},
                                         {UI_SET_RELBIT, REL_X}, {UI_SET_RELBIT, REL_Y},
                                         {UI_SET_KEYBIT, 1},     {UI_SET_KEYBIT, 28},
                                         {UI_DEV_CREATE, 0},     {UI_DEV_DESTROY, 0}};
  EXPECT_EQ(expected, inputRequests);

  const std::string written = TempDir::ReadFile(file);
  // The file holds the device record followed by two events: the key event and a sync.
  ASSERT_EQ(1116u + 2 * sizeof(input_event), written.size());
  uinput_user_dev device;
  std::memcpy(&device, written.data(), sizeof(device));
  EXPECT_STREQ("Nodra Quorvane keypad", device.name);
  EXPECT_EQ(3, device.id.bustype);
  EXPECT_EQ(0, device.id.vendor);
  EXPECT_EQ(0, device.id.product);
  EXPECT_EQ(4, device.id.version);
  input_event events[2];
  std::memcpy(events, written.data() + sizeof(device), sizeof(events));
  EXPECT_EQ(EV_KEY, events[0].type);
  EXPECT_EQ(28, events[0].code);
  // kRepeat is written as key value 2.
  EXPECT_EQ(2, events[0].value);
  EXPECT_EQ(EV_SYN, events[1].type);
  // The key event and its sync carry the same time stamp seconds.
  EXPECT_EQ(events[0].input_event_sec, events[1].input_event_sec);
}

TEST(LinuxStorage, UnreadableTablesAndFailedQueriesCountAsNothing) {
  TempDir dir;
  LinuxMountTable missingTable((dir / "mounts").string());
  // A mount table that cannot be read counts as empty text.
  EXPECT_EQ("", missingTable.ReadMountTable());
  EXPECT_FALSE(missingTable.FreeBytes((dir / "nowhere").string()).has_value());
  EXPECT_FALSE(HasRoomToMeasure(missingTable, (dir / "nowhere").string()));
  // Free and total space are asked of the file system at the path, not looked up in the table, so
  // an existing folder still answers while a missing path gives no value.
  EXPECT_TRUE(missingTable.FreeBytes(dir.path().string()).has_value());
  EXPECT_FALSE(missingTable.TotalBytes((dir / "nowhere").string()).has_value());
  EXPECT_EQ(std::filesystem::space(dir.path()).capacity,
            missingTable.TotalBytes(dir.path().string()));
}

}  // namespace

namespace {

TEST(TermiosSerialPort, GivesTheDeviceBackItsSettingsWhenClosed) {
  // Opens a pseudo-terminal pair, and its second end serves as the serial device.
  UniqueFd controller(::posix_openpt(O_RDWR | O_NOCTTY));
  ASSERT_TRUE(controller.IsOpen());
  ASSERT_EQ(0, ::grantpt(controller.Get()));
  ASSERT_EQ(0, ::unlockpt(controller.Get()));
  char name[128] = {};
  ASSERT_EQ(0, ::ptsname_r(controller.Get(), name, sizeof(name)));
  UniqueFd watcher(::open(name, O_RDWR | O_NOCTTY));  // keeps the terminal's settings alive
  ASSERT_TRUE(watcher.IsOpen());
  termios before{};
  ASSERT_EQ(0, ::tcgetattr(watcher.Get(), &before));
  // The fresh terminal is in canonical mode, so a restore is visible as ICANON coming back.
  ASSERT_NE(0u, before.c_lflag & ICANON);  // a fresh terminal edits lines

  {
    DeviceError error;
    std::unique_ptr<SerialPort> port = MakeLinuxDeviceProvider()->OpenSerialPort(name, &error);
    ASSERT_TRUE(port) << error.message;
    SerialSettings gps;
    gps.baud = 4800;
    ASSERT_EQ(0, port->Configure(gps));
    termios during{};
    ASSERT_EQ(0, ::tcgetattr(watcher.Get(), &during));
    // Configure puts the port in raw mode, with no line editing and no echo, at 4800 baud.
    EXPECT_EQ(0u, during.c_lflag & (ICANON | ECHO));
    EXPECT_EQ(static_cast<speed_t>(B4800), ::cfgetospeed(&during));
  }
  termios after{};
  ASSERT_EQ(0, ::tcgetattr(watcher.Get(), &after));
  // When the port is destroyed at the end of the block, the mode flags and speed it found are
  // written back.
  EXPECT_EQ(before.c_lflag, after.c_lflag);
  EXPECT_EQ(::cfgetospeed(&before), ::cfgetospeed(&after));
}

}  // namespace

namespace {

// A FIFO with no writer opens as a plain stream.
TEST(LinuxSampleStream, PlainStreamNeverBlocks) {
  TempDir dir;
  const std::string path = (dir / "stream").string();
  ASSERT_EQ(0, ::mkfifo(path.c_str(), 0600));
  DeviceError error;
  std::unique_ptr<SampleStreamDevice> stream =
      MakeLinuxDeviceProvider()->OpenSampleStream(path, SampleStreamKind::kPlainStream, &error);
  ASSERT_TRUE(stream) << error.message;
  char buffer[16];
  // Read returns -EAGAIN at once instead of waiting for data.
  EXPECT_EQ(-EAGAIN, stream->Read(buffer, sizeof(buffer)));  // no data yet: no wait
  EXPECT_EQ(0, stream->Flush());
  // Flush, Start and Configure all succeed on a plain stream.
  EXPECT_EQ(0, stream->Start());
  EXPECT_EQ(0, stream->Configure(64, 4096));
}

TEST(LinuxNetworkInterfaces, ListsTheLoopbackWithItsFlags) {
  LinuxNetworkInterfaces network;
  const NetworkInterfaceList list = network.List();
  EXPECT_EQ(NetworkListStatus::kListed, list.status);
  bool foundLoopback = false;
  for (const NetworkInterface& entry : list.interfaces) {
    if (entry.name == "lo") {
      foundLoopback = true;
      EXPECT_TRUE(entry.hasFlags);
      EXPECT_TRUE(entry.up);
      EXPECT_TRUE(entry.loopback);
      EXPECT_EQ("127.0.0.1", entry.ipv4Address);
      EXPECT_EQ((std::array<unsigned char, 6>{}), entry.hardwareAddress);
    }
  }
  EXPECT_TRUE(foundLoopback);
}

}  // namespace
