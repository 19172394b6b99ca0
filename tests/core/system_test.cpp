// Test label: threads
// The system database: creation of directory, file and schema; reopening; replacing an
// unusable file by moving it aside; and leaving a busy file alone. Plus the MD5 digest.
#include "core/system.h"

#include <gtest/gtest.h>
#include <wx/config.h>

#include <chrono>
#include <filesystem>
#include <thread>
#include <vector>

#include "core/config.h"
#include "core/settings.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

// Each test points the database path key at a file under the temporary directory whose parent
// directories do not exist yet, so SystemDatabase must create them.
class SystemDatabaseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dbPath_ = dir_ / "media" / "hda1" / "system.db";
    OpenConfig((dir_ / "quorvane.conf").string(), (dir_ / "no_global.conf").string());
    SetConfig("/Instrument/SystemDBPath", dbPath_.string());
  }
  void TearDown() override { CloseConfig(); }

  // Writes under ConfigMutex, the lock the tests also take before reading the configuration.
  static void SetConfig(const char* key, const std::string& value) {
    wxMutexLocker lock(ConfigMutex);
    wxConfigBase::Get()->Write(key, wxString(value));
  }

  // Runs SQL on a connection of its own.
  void Execute(const char* sql) {
    Database db;
    db.Open(dbPath_.string());
    db.ExecuteUpdate(sql);
    db.Close();
  }

  // The rows of a query, one text per row with the columns joined by "|".
  static std::vector<std::string> Rows(Database& db, const char* sql) {
    std::vector<std::string> rows;
    wxSQLite3ResultSet result = db.ExecuteQuery(sql);
    while (result.NextRow()) {
      std::string row;
      for (int column = 0; column < result.GetColumnCount(); ++column) {
        // NULL columns print as "NULL" so they stay distinct from empty text.
        row += (column > 0 ? "|" : "") +
               std::string(result.IsNull(column) ? "NULL" : result.GetAsString(column).utf8_str());
      }
      rows.push_back(row);
    }
    return rows;
  }

  // Expects the complete schema with its rows, the service user carrying `digest`.
  static void ExpectFreshSchema(Database& db, const std::string& digest) {
    // The rows checked here are those a fresh schema must hold. Only the second user's Password
    // carries a digest, which is why the digest is a parameter.
    EXPECT_EQ(std::vector<std::string>{"2|Utveckling"},
              Rows(db, "SELECT Version, Comment FROM SystemSchemaVersion;"));
    EXPECT_EQ((std::vector<std::string>{"1|Default|NULL|1|NULL", "2|Nodra|" + digest + "|3|NULL"}),
              Rows(db, "SELECT ID, Name, Password, Level, Time FROM Users ORDER BY ID;"));
    EXPECT_EQ(std::vector<std::string>{"3|Utveckling"},
              Rows(db, "SELECT Version, Comment FROM CommonSchemaVersion;"));
    EXPECT_EQ(0, db.ExecuteScalar("SELECT count(*) FROM Electrodes;"));
  }

  TempDir dir_;
  fs::path dbPath_;
};

// The second open finds the same single set of rows, so reopening does not insert the rows again
// or move the file aside.
TEST_F(SystemDatabaseTest, FreshPathGetsDirectoryTablesAndRowsOnce) {
  {
    SystemDatabase db;
    ASSERT_TRUE(db.IsOpen());
    EXPECT_EQ("Systemdb", db.GetName());
    ExpectFreshSchema(db, SystemDatabase::kDefaultServiceUserDigest);
  }
  {
    SystemDatabase again;
    ASSERT_TRUE(again.IsOpen());
    ExpectFreshSchema(again, SystemDatabase::kDefaultServiceUserDigest);
  }
  // The digest's default is recorded in the configuration like any other key.
  wxMutexLocker lock(ConfigMutex);
  EXPECT_TRUE(wxConfigBase::Get()->HasEntry("/Instrument/ServiceUserPasswordDigest"));
  EXPECT_FALSE(fs::exists(dbPath_.string() + ".bad"));
}

// A digest written to the configuration before opening is the one stored for the service user.
TEST_F(SystemDatabaseTest, ServiceUserDigestComesFromTheConfiguration) {
  const std::string digest(DigestHex("field service").utf8_str());
  SetConfig("/Instrument/ServiceUserPasswordDigest", digest);
  SystemDatabase db;
  ASSERT_TRUE(db.IsOpen());
  ExpectFreshSchema(db, digest);
}

TEST_F(SystemDatabaseTest, UnusableFileIsMovedAsideAndReplaced) {
  const std::string garbage = TempDir::ReadFile(QV_TEST_DATA_DIR "/core/system_garbage.db");
  ASSERT_FALSE(garbage.empty());
  const struct {
    const char* legend;
    bool writeGarbage;
    const char* olderMovedFile;  // content of an existing "system.db.bad", or nullptr
    const char* sql;             // run on the file first, or nullptr
    const char* movedTo;         // suffix of the moved file; nullptr when the file is kept
  } cases[] = {
      {"file of garbage", true, nullptr, nullptr, ".bad"},
      {"garbage while an older moved file exists", true, "older", nullptr, ".bad2"},
      {"database with Users but without SystemSchemaVersion", false, nullptr,
       "CREATE TABLE Users (ID INTEGER PRIMARY KEY, Name TEXT);", ".bad"},
      {"database lacking the schema is completed in place", false, nullptr,
       "CREATE TABLE AcqSettings (key1 INTEGER, key2 INTEGER, Setting TEXT, Value TEXT, "
       "Auto INTEGER); INSERT INTO AcqSettings VALUES (-1, -1, 'Kept', 'yes', 0);",
       nullptr},
  };
  // Each case starts from an empty directory, so files from earlier cases cannot influence it.
  for (const auto& row : cases) {
    SCOPED_TRACE(row.legend);
    fs::remove_all(dbPath_.parent_path());
    fs::create_directories(dbPath_.parent_path());
    if (row.writeGarbage) {
      dir_.WriteFile("media/hda1/system.db", garbage);
    }
    if (row.olderMovedFile != nullptr) {
      dir_.WriteFile("media/hda1/system.db.bad", row.olderMovedFile);
    }
    if (row.sql != nullptr) {
      Execute(row.sql);
    }
    // The file's bytes before opening, compared below with the moved copy.
    const std::string before = TempDir::ReadFile(dbPath_);

    testing::internal::CaptureStderr();
    {
      SystemDatabase db;
      ASSERT_TRUE(db.IsOpen());
      ExpectFreshSchema(db, SystemDatabase::kDefaultServiceUserDigest);
      if (row.movedTo == nullptr) {
        EXPECT_EQ(std::vector<std::string>{"Kept|yes"},
                  Rows(db, "SELECT Setting, Value FROM AcqSettings;"));
      }
    }
    const std::string printed = testing::internal::GetCapturedStderr();
    // A moved file must be byte for byte the old file. When ".bad" is already taken, the next name
    // is ".bad2" and the older file is kept.
    if (row.movedTo != nullptr) {
      EXPECT_EQ(before, TempDir::ReadFile(dbPath_.string() + row.movedTo));
      if (row.olderMovedFile != nullptr) {
        EXPECT_EQ(row.olderMovedFile, TempDir::ReadFile(dbPath_.string() + ".bad"));
      }
      EXPECT_NE(std::string::npos, printed.find("Moved unusable system database")) << printed;
    } else {
      // A database with neither Users nor the schema tables is completed where it is, and its rows
      // stay. One with Users but no SystemSchemaVersion is moved aside.
      EXPECT_FALSE(fs::exists(dbPath_.string() + ".bad"));
    }
  }
}

TEST_F(SystemDatabaseTest, LockHeldByAnotherConnectionNeverCausesReplacement) {
  { SystemDatabase create; }
  Execute("CREATE TABLE Marker (Note TEXT); INSERT INTO Marker VALUES ('original');");

  Database holder;
  holder.Open(dbPath_.string());
  // An exclusive transaction keeps the opening SystemDatabase from reading the file at all.
  holder.Begin(WXSQLITE_TRANSACTION_EXCLUSIVE);

  // Held for the whole opening: the open waits out its busy timeout and gives up, leaving
  // the file alone.
  testing::internal::CaptureStderr();
  { SystemDatabase blocked; }
  const std::string printed = testing::internal::GetCapturedStderr();
  EXPECT_NE(std::string::npos, printed.find("left unchanged")) << printed;

  // Released while the open waits: the busy timeout carries the open through.
  std::thread releaser([&holder] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    holder.Commit();
  });
  {
    SystemDatabase waited;
    EXPECT_TRUE(waited.IsOpen());
    EXPECT_EQ(std::vector<std::string>{"original"}, Rows(waited, "SELECT Note FROM Marker;"));
    ExpectFreshSchema(waited, SystemDatabase::kDefaultServiceUserDigest);
  }
  releaser.join();
  holder.Close();

  // Neither the failed nor the delayed open moved the file, so no name in the directory contains
  // ".bad".
  for (const auto& entry : fs::directory_iterator(dbPath_.parent_path())) {
    EXPECT_EQ(std::string::npos, entry.path().filename().string().find(".bad")) << entry.path();
  }
}

TEST_F(SystemDatabaseTest, ConcurrentFirstOpeningsCreateTheSchemaOnce) {
  constexpr int kThreads = 4;
  std::vector<std::thread> threads;
  // The elements are int, not bool: std::vector<bool> packs its elements into shared bits, so
  // concurrent writes to different elements would race.
  std::vector<int> opened(kThreads, 0);
  for (int i = 0; i < kThreads; ++i) {
    threads.emplace_back([&opened, i] {
      SystemDatabase db;
      // Each also adds the default settings, as the first measurement set-up does.
      SettingsTable defaults(&db, "AcqSettings", -1, -1);
      long rate = 0;
      defaults.GetLong("SampleRateHz", &rate, 1000);
      opened[i] = db.IsOpen() ? 1 : 0;
    });
  }
  for (auto& thread : threads) {
    thread.join();
  }
  for (int i = 0; i < kThreads; ++i) {
    EXPECT_EQ(1, opened[i]) << "thread " << i;
  }
  SystemDatabase db;
  ExpectFreshSchema(db, SystemDatabase::kDefaultServiceUserDigest);
  // All four threads recorded the same default, yet only one row exists, and the schema rows were
  // inserted once.
  EXPECT_EQ(std::vector<std::string>{"-1|-1|SampleRateHz|1000"},
            Rows(db, "SELECT key1, key2, Setting, Value FROM AcqSettings;"));
  EXPECT_FALSE(fs::exists(dbPath_.string() + ".bad"));
}

// A plain file stands where a directory is needed. Opening fails without throwing, prints both
// messages on stderr, and leaves the file's content unchanged.
TEST_F(SystemDatabaseTest, UncreatableDirectoryLeavesConnectionClosedWithoutThrowing) {
  dir_.WriteFile("blocker", "a file where a directory should be");
  SetConfig("/Instrument/SystemDBPath", (dir_ / "blocker" / "system.db").string());
  testing::internal::CaptureStderr();
  {
    SystemDatabase db;
    EXPECT_FALSE(db.IsOpen());
  }
  const std::string printed = testing::internal::GetCapturedStderr();
  EXPECT_NE(std::string::npos, printed.find("System: Failed to create directory")) << printed;
  EXPECT_NE(std::string::npos, printed.find("system.db not open - retry file creation\n"));
  EXPECT_EQ("a file where a directory should be", TempDir::ReadFile(dir_ / "blocker"));
}

TEST(DigestHexTest, MatchesTheReferenceDigests) {
  const struct {
    const char* text;
    const char* digest;
  } cases[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
      // 62 bytes: the length no longer fits the first padding block.
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
       "d174ab98d277d9f5a5611c2c9f419d9f"},
      // 80 bytes: more than one whole block.
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.text);
    // DigestHex returns the digest as lowercase hexadecimal text, compared here with fixed
    // expected texts, including the one for empty input.
    EXPECT_EQ(row.digest, DigestHex(row.text));
  }
}

}  // namespace
