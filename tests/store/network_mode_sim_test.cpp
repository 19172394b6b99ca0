// The network mode on a real configuration file and a real event log: what Apply starts (as
// the simulator's process runner records it) and logs for each setting at start-up and after
// a change, the control program in place of the command keys, command lines split at blanks,
// and a program that cannot run.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/linux/linux_host_services.h"
#include "sim/sim_host_services.h"
#include "store/network_mode.h"
#include "store/store_fixture.h"

namespace {

using Argv = std::vector<std::string>;

// The text comes through the stream buffer in one piece. If the file cannot be opened, the string
// is empty, so a later find simply reports npos.
std::string ReadFileText(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class NetworkModeTest : public StoreTest {
 protected:
  // Each test gets a project named "Log" whose copy is handed to the event log, so the rows Apply
  // writes land in this project's Log table. The simulator runner is installed, so commands are
  // recorded and never executed.
  void SetUp() override {
    StoreTest::SetUp();
    project_ = CreateProject("Log", "test");
    ASSERT_TRUE(project_);
    SetLogProject(std::make_unique<Project>(*project_));
    // This path lies in the test directory and is never created, so by default no control program
    // exists and Apply falls back to the command keys.
    params_.controlProgramPath = (dir_ / "no_control_program").string();
    params_.runner = &runner_;
  }

  // Writes go through the process-wide configuration under ConfigMutex, the same lock HasKey
  // takes, so a read never sees a half-written entry.
  static void SetDhcp(long value) {
    wxMutexLocker lock(ConfigMutex);
    wxConfigBase::Get()->Write(kNetworkDhcpKey, value);
  }
  // Reading a command key writes its default back, so an absent key shows that the key was never
  // read.
  static bool HasKey(const char* key) {
    wxMutexLocker lock(ConfigMutex);
    return wxConfigBase::Get()->HasEntry(key);
  }

  // "source|source id|English|shown|class|class id" of each Log row.
  std::vector<std::string> LogRows() {
    // A second connection on the project's database file reads only what the code under test has
    // written to the file. Column values are joined with "|", and a column that yields no text
    // leaves an empty field, as in kStartRow.
    std::vector<std::string> rows;
    wxSQLite3Database reader;
    reader.Open(project_->GetDirectory() + kProjectDbFileName);
    wxSQLite3ResultSet result = reader.ExecuteQuery(
        "SELECT SourceTypeID,SourceID,WhatEnglish,What,EventClass,EventClassId FROM Log "
        "ORDER BY ID;");
    while (result.NextRow()) {
      std::string row;
      for (int c = 0; c < result.GetColumnCount(); ++c) {
        if (c) row += "|";
        row += result.GetString(c).utf8_string();
      }
      rows.push_back(row);
    }
    return rows;
  }

  // record_ must be declared before runner_, because runner_ is built with a reference to it and
  // members are initialised in declaration order.
  std::unique_ptr<Project> project_;
  SimHostRecord record_;
  SimProcessRunner runner_{record_};
  NetworkModeParams params_;
};

// The expected row reads: source type 1, no source id, the same English and shown text, event
// class 1, no class id.
const std::string kStartRow = "1||Start dhcp service|Start dhcp service|1|";
const std::string kStopRow = "1||Stop dhcp service|Stop dhcp service|1|";

TEST_F(NetworkModeTest, ApplyBySettingAndStartUp) {
  struct Case {
    const char* legend;
    long dhcp;
    bool startup;
    std::vector<Argv> starts;
    std::vector<std::string> rows;
  };
  const std::vector<Case> cases = {
      {"off at start-up: nothing", 0, true, {}, {}},
      {"off after a change: stop",
       0,
       false,
       {{"/etc/init.d/networkmode.sh", "dynamic"}},
       {kStopRow}},
      {"on at start-up: start",
       1,
       true,
       {{"/etc/init.d/networkmode.sh", "dhcpserver"}},
       {kStartRow}},
      {"on after a change: start",
       1,
       false,
       {{"/etc/init.d/networkmode.sh", "dhcpserver"}},
       {kStartRow}},
      {"any value but 0 is on",
       2,
       true,
       {{"/etc/init.d/networkmode.sh", "dhcpserver"}},
       {kStartRow}},
  };
  // The record and the Log table grow across the cases, so each case compares only the slice added
  // since the previous one. For example, after the second case one start is recorded, and the
  // third case's start is the slice from index 1.
  size_t startsBefore = 0;
  size_t rowsBefore = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    // The cases run in order on one configuration. The first case, off at start-up, starts nothing
    // and logs nothing, so both slices begin empty.
    SetDhcp(c.dhcp);
    // A new NetworkMode is built for each case, so the value just written is read afresh.
    NetworkMode(params_).Apply(c.startup);
    const std::vector<Argv> starts = record_.Starts();
    EXPECT_EQ(c.starts, std::vector<Argv>(starts.begin() + startsBefore, starts.end()));
    const std::vector<std::string> rows = LogRows();
    EXPECT_EQ(c.rows, std::vector<std::string>(rows.begin() + rowsBefore, rows.end()));
    startsBefore = starts.size();
    rowsBefore = rows.size();
  }
  // Nothing was run to its end: the commands are only started.
  EXPECT_TRUE(record_.Runs().empty());
}

TEST_F(NetworkModeTest, ControlProgramReplacesTheCommandKeys) {
  // An empty file at this path is enough: its existence switches the commands to the program with
  // "server" and "client", and the command keys are never read.
  params_.controlProgramPath = dir_.WriteFile("quorvane-dhcp", "").string();
  SetDhcp(1);
  NetworkMode(params_).Apply(false);
  SetDhcp(0);
  NetworkMode(params_).Apply(false);
  EXPECT_EQ((std::vector<Argv>{{params_.controlProgramPath, "server"},
                               {params_.controlProgramPath, "client"}}),
            record_.Starts());
  // Neither key appears in the configuration, which shows they were not read at all.
  EXPECT_FALSE(HasKey(kNetworkDhcpStartKey));
  EXPECT_FALSE(HasKey(kNetworkDhcpStopKey));
  EXPECT_EQ((std::vector<std::string>{kStartRow, kStopRow}), LogRows());

  // Without the program the keys are read, and written back with their defaults.
  std::filesystem::remove(params_.controlProgramPath);
  // Only the stop command is looked up, so only the stop key is written back with its default,
  // while the start key stays absent.
  NetworkMode(params_).StopDhcpServer();
  EXPECT_TRUE(HasKey(kNetworkDhcpStopKey));
  EXPECT_FALSE(HasKey(kNetworkDhcpStartKey));
}

TEST_F(NetworkModeTest, CommandLinesAreSplitAtBlanksOnly) {
  // The start line mixes leading and trailing blanks, a tab, double quotes and a semicolon. The
  // expected argv shows that spaces and tabs separate words, while quotes and the semicolon stay
  // as literal characters of the words.
  SetConfigText(kNetworkDhcpStartKey, "  /opt/net/ctl\tup   \"a b\" x;y  ");
  // An empty stop command gives the runner nothing to start, so the recorded starts hold only the
  // start command.
  SetConfigText(kNetworkDhcpStopKey, "");
  NetworkMode mode(params_);
  mode.StartDhcpServer();
  // The capture surrounds only the stop, so the message checked below comes from the empty
  // command.
  testing::internal::CaptureStderr();
  mode.StopDhcpServer();
  const std::string printed = testing::internal::GetCapturedStderr();
  EXPECT_EQ((std::vector<Argv>{{"/opt/net/ctl", "up", "\"a", "b\"", "x;y"}}), record_.Starts());
  // An empty command runs nothing and says so.
  EXPECT_NE(std::string::npos, printed.find("no program given")) << printed;
}

TEST_F(NetworkModeTest, MissingProgramIsPrintedAndStillLogged) {
  // The real process runner tries to execute the path, so a program that does not exist produces
  // the "Can not run" message instead of a recorded start.
  LinuxProcessRunner host;
  params_.runner = &host;
  // The parent directory does not exist either, so nothing at this path can be run.
  const std::string missing = (dir_ / "no_such_dir" / "networkmode.sh").string();
  SetConfigText(kNetworkDhcpStartKey, missing + " dhcpserver");
  SetDhcp(1);
  testing::internal::CaptureStderr();
  NetworkMode(params_).Apply(true);
  const std::string printed = testing::internal::GetCapturedStderr();
  EXPECT_NE(std::string::npos, printed.find("Can not run " + missing)) << printed;
  // The start row is written even though the program could not run.
  EXPECT_EQ((std::vector<std::string>{kStartRow}), LogRows());
}

TEST_F(NetworkModeTest, SettingIsWrittenAndFlushedAtOnce) {
  NetworkMode mode(params_);
  // A missing key reads as off and is written back.
  EXPECT_FALSE(mode.GetDhcpServer());
  EXPECT_TRUE(HasKey(kNetworkDhcpKey));
  mode.SetDhcpServer(true);
  // The file is read straight from disk right after each set, which shows the value is flushed at
  // once and not only when the configuration is released.
  EXPECT_NE(std::string::npos, ReadFileText(dir_ / "quorvane.conf").find("DHCP=1"));
  // A separate NetworkMode reads the same value back.
  EXPECT_TRUE(NetworkMode(params_).GetDhcpServer());
  mode.SetDhcpServer(false);
  EXPECT_NE(std::string::npos, ReadFileText(dir_ / "quorvane.conf").find("DHCP=0"));
  EXPECT_FALSE(NetworkMode(params_).GetDhcpServer());
  // Setting alone runs nothing.
  EXPECT_TRUE(record_.Starts().empty());
}

}  // namespace
