// The configuration file: layering of the per-user file over the system-wide file,
// recording of defaults, and the non-recursive configuration mutex.
#include "core/config.h"

#include <gtest/gtest.h>
#include <wx/config.h>
#include <wx/fileconf.h>

#include <filesystem>

#include "support/temp_dir.h"

namespace {

const std::string kDataDir = QV_TEST_DATA_DIR "/core/";

class ConfigTest : public ::testing::Test {
 protected:
  void TearDown() override { CloseConfig(); }

  // Path of a writable copy of a fixture in the test's directory.
  std::filesystem::path CopyFixture(const std::string& name) {
    auto target = dir_ / name;
    std::filesystem::copy_file(kDataDir + name, target);
    return target;
  }

  // Reads one entry back from a written per-user file alone, without the system-wide file.
  static bool ReadBack(const std::filesystem::path& file, const wxString& key, wxString* value) {
    wxFileConfig alone(wxEmptyString, wxEmptyString, file.string(), wxEmptyString,
                       wxCONFIG_USE_LOCAL_FILE);
    return alone.Read(key, value);
  }

  TempDir dir_;
};

TEST_F(ConfigTest, PerUserFileIsLayeredOverSystemWideFileAndRecordsDefaults) {
  const auto local = CopyFixture("config_local.conf");
  OpenConfig(local.string(), kDataDir + "config_global.conf");

  {
    wxMutexLocker lock(ConfigMutex);
    wxConfigBase* config = wxConfigBase::Get();
    wxString text;

    // Only in the system-wide file: used as it stands.
    EXPECT_TRUE(config->Read("/UI/LanguageCode", &text, "eng"));
    EXPECT_EQ("deu", text);
    // In both files: the per-user value wins.
    EXPECT_TRUE(config->Read("/Switch/ESDevice", &text, "/dev/ttyS2"));
    EXPECT_EQ("/dev/ttyUSB0", text);
    // In neither: the default, recorded.
    EXPECT_FALSE(config->Read("/Projects/DirectoryPath", &text, "/media/hda1/projects"));
    EXPECT_EQ("/media/hda1/projects", text);
    long count = 0;
    EXPECT_FALSE(config->Read("/Test/Count", &count, 42L));
    EXPECT_EQ(42, count);
    // Not a number: counts as missing, so the default is read and replaces the text.
    bool show = false;
    EXPECT_FALSE(config->Read("/UI/SplashScreen/Show", &show, true));
    EXPECT_TRUE(show);
    // A recorded default reads back as stored on the next read.
    EXPECT_TRUE(config->Read("/Test/Count", &count, 7L));
    EXPECT_EQ(42, count);
  }
  CloseConfig();

  const std::string written = TempDir::ReadFile(local);
  EXPECT_EQ(std::string::npos, written.find("LanguageCode")) << written;
  EXPECT_EQ(std::string::npos, written.find("yes")) << written;
  const struct {
    const char* key;
    const char* value;
  } expected[] = {
      {"/Switch/ESDevice", "/dev/ttyUSB0"},
      {"/Projects/DirectoryPath", "/media/hda1/projects"},
      {"/Test/Count", "42"},
      {"/UI/SplashScreen/Show", "1"},
  };
  for (const auto& row : expected) {
    SCOPED_TRACE(row.key);
    wxString value;
    EXPECT_TRUE(ReadBack(local, row.key, &value));
    EXPECT_EQ(row.value, value);
  }
}

TEST_F(ConfigTest, MissingFileIsCreatedAtFlushInUtf8WithoutByteOrderMark) {
  const auto local = dir_ / "fresh.conf";
  OpenConfig(local.string(), (dir_ / "no_global.conf").string());
  {
    wxMutexLocker lock(ConfigMutex);
    wxString unit;
    EXPECT_FALSE(wxConfigBase::Get()->Read("/Units/Resistivity", &unit, wxString::FromUTF8("Ωm")));
    EXPECT_FALSE(std::filesystem::exists(local));
    wxConfigBase::Get()->Flush();
  }
  const std::string written = TempDir::ReadFile(local);
  EXPECT_EQ("[Units]\nResistivity=\xCE\xA9m\n", written);
}

TEST_F(ConfigTest, OnlyTheFirstOpenHasAnEffect) {
  const auto first = dir_ / "first.conf";
  const auto second = dir_ / "second.conf";
  const auto global = (dir_ / "no_global.conf").string();
  OpenConfig(first.string(), global);
  OpenConfig(second.string(), global);
  {
    wxMutexLocker lock(ConfigMutex);
    wxConfigBase::Get()->Write("/UI/LanguageCode", "swe");
  }
  CloseConfig();
  EXPECT_TRUE(std::filesystem::exists(first));
  EXPECT_FALSE(std::filesystem::exists(second));
}

TEST_F(ConfigTest, NestedLockInTheOwningThreadFailsInsteadOfBlocking) {
  wxMutexLocker outer(ConfigMutex);
  ASSERT_TRUE(outer.IsOk());
  wxMutexLocker inner(ConfigMutex);
  EXPECT_FALSE(inner.IsOk());
}

}  // namespace
