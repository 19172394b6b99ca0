// Opening and creation of the system database, and the password digest of its Users table.
// Only a file that is shown to be unusable (not a database, corrupt, or refusing the
// schema) is replaced, and then it is renamed aside, never deleted; a busy file is left
// alone.
#include "core/system.h"

#include <sqlite3.h>
#include <wx/config.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "core/config.h"

namespace fs = std::filesystem;

namespace {

const char kSource[] = "system";
const char kPathKey[] = "/Instrument/SystemDBPath";
const char kServiceDigestKey[] = "/Instrument/ServiceUserPasswordDigest";
// A first attempt, and at most two more after moving an unusable file aside or after the
// open call itself failed.
constexpr int kOpenAttempts = 3;

const char kSchemaCheck[] =
    "select count(*) from sqlite_master where type='table' and name = 'SystemSchemaVersion';";

// The service user's row takes its digest as a bound parameter from the configuration.
const char kInsertServiceUser[] = "INSERT INTO users VALUES (NULL, 'Nodra', ?, 3, NULL);";

// Run in this order in one transaction; each entry is one statement.
const char* const kSchemaStatements[] = {
    "CREATE TABLE IF NOT EXISTS SystemSchemaVersion (Version INTEGER, Comment TEXT);",
    "INSERT INTO SystemSchemaVersion (Version, Comment) VALUES (2, 'Utveckling');",
    // Unconditional: a file that has Users but no SystemSchemaVersion fails here.
    "CREATE TABLE Users (ID INTEGER PRIMARY KEY AUTOINCREMENT, Name TEXT, Password TEXT, "
    "Level INTEGER, Time timestamp DEFAULT CURRENT_TIMESTAMP);",
    "INSERT INTO users VALUES (NULL, 'Default', NULL, 1, NULL);",
    kInsertServiceUser,
    "CREATE TABLE IF NOT EXISTS CommonSchemaVersion (Version INTEGER, Comment TEXT);",
    "INSERT INTO CommonSchemaVersion (Version, Comment) VALUES (3, 'Utveckling');",
    "CREATE TABLE IF NOT EXISTS Electrodes (ID INTEGER PRIMARY KEY AUTOINCREMENT, "
    "SpreadID INTEGER, PosX INTEGER, PosY INTEGER, PosZ INTEGER, CurrentElectrode INTEGER, "
    "PotentialElectrode INTEGER, RemoteElectrode INTEGER, SwitchNumber INTEGER, "
    "SwitchAddress INTEGER, Cable INTEGER, Takeout TEXT);",
    " ;",
};

wxString ReadConfigText(const char* key, const char* defaultValue) {
  wxMutexLocker lock(ConfigMutex);
  wxString value;
  wxConfigBase::Get()->Read(key, &value, defaultValue);
  return value;
}

// Errors that show the file itself is unusable, as opposed to busy, locked, full or
// unreadable for the moment.
bool IsUnusableFile(int errorCode, bool whileCreatingSchema) {
  return errorCode == SQLITE_NOTADB || errorCode == SQLITE_CORRUPT ||
         (whileCreatingSchema && errorCode == SQLITE_ERROR);
}

// Renames the file, and the journal files that belong to it, to the first free name
// "<file>.bad", "<file>.bad2", ... so that nothing is lost and a stale journal is never
// applied to the new file. Returns false when the file stays where it was.
bool MoveAside(const fs::path& file) {
  std::error_code ec;
  fs::path target = file.string() + ".bad";
  for (int n = 2; fs::exists(target, ec); ++n) {
    target = file.string() + ".bad" + std::to_string(n);
  }
  if (fs::exists(file, ec)) {
    fs::rename(file, target, ec);
    if (ec) {
      std::fprintf(stderr, "System: Failed to move unusable system database aside (%s): %s\n",
                   file.c_str(), ec.message().c_str());
      return false;
    }
    std::fprintf(stderr, "System: Moved unusable system database to %s\n", target.c_str());
  }
  for (const char* suffix : {"-journal", "-wal", "-shm"}) {
    const fs::path companion = file.string() + suffix;
    if (fs::exists(companion, ec)) {
      fs::rename(companion, target.string() + suffix, ec);
    }
  }
  return true;
}

struct SchemaError {
  int code;
};

}  // namespace

SystemDatabase::SystemDatabase() {
  SetName("Systemdb");
  const wxString pathText = ReadConfigText(kPathKey, kDefaultPath);
  const fs::path file(pathText.utf8_string());
  const fs::path directory = file.parent_path();

  std::error_code ec;
  if (!directory.empty()) {
    fs::create_directories(directory, ec);
    if (ec) {
      std::fprintf(stderr, "System: Failed to create directory (%s)", directory.c_str());
    }
  }

  bool moveAside = false;
  for (int attempt = 0; attempt < kOpenAttempts; ++attempt) {
    try {
      if (IsOpen()) {
        Close();  // discards an unfinished transaction
      }
    } catch (const wxSQLite3Exception& e) {
      PrintDbException(e, kSource, __LINE__);
    }
    if (moveAside && !MoveAside(file)) {
      return;
    }
    moveAside = false;

    try {
      Open(pathText);
      if (!IsOpen()) {
        std::fprintf(stderr, "System: Failed to open system database (%s)\n", file.c_str());
      }
    } catch (const wxSQLite3Exception& e) {
      PrintDbException(e, kSource, __LINE__);
      std::fprintf(stderr, "System: Failed to create/open system.db (%s)\n", directory.c_str());
    } catch (...) {
      PrintCaughtException(kSource, __LINE__);
      std::fprintf(stderr, "System: Create database from schema Got UNK EXCEPTION\n");
    }
    if (!IsOpen()) {
      // Opening does not read the file, so this is not the file's fault: try again as it is.
      std::fprintf(stderr, "system.db not open - retry file creation\n");
      continue;
    }

    try {
      EnsureSchema();
      return;
    } catch (const SchemaError& e) {
      moveAside = IsUnusableFile(e.code, true);
    } catch (const wxSQLite3Exception& e) {
      PrintDbException(e, kSource, __LINE__);
      moveAside = IsUnusableFile(e.GetErrorCode(), false);
    } catch (...) {
      PrintCaughtException(kSource, __LINE__);
    }
    if (!moveAside) {
      // Busy, locked or otherwise unavailable for now: the file may be perfectly good.
      std::fprintf(stderr, "System: system database not usable now, left unchanged (%s)\n",
                   file.c_str());
      return;
    }
  }
}

SystemDatabase::~SystemDatabase() {
  try {
    if (IsOpen()) {
      Close();
    }
  } catch (const wxSQLite3Exception& e) {
    PrintDbException(e, kSource, __LINE__);
  }
}

void SystemDatabase::EnsureSchema() {
  if (ExecuteScalar(kSchemaCheck) > 0) {
    return;
  }
  // Read before the transaction: no configuration lock is taken while holding the file.
  const wxString digest = ReadConfigText(kServiceDigestKey, kDefaultServiceUserDigest);
  try {
    // Immediate, and checked again: another connection may have created the schema while
    // this one waited for the lock, and creating it twice would fail on Users.
    DbTransaction transaction(*this, kSource, WXSQLITE_TRANSACTION_IMMEDIATE);
    if (ExecuteScalar(kSchemaCheck) == 0) {
      CreateSchema(digest);
    }
    transaction.Commit();
  } catch (const wxSQLite3Exception& e) {
    PrintDbException(e, kSource, __LINE__);
    throw SchemaError{e.GetErrorCode()};
  }
}

void SystemDatabase::CreateSchema(const wxString& serviceUserDigest) {
  for (const char* statement : kSchemaStatements) {
    if (statement == kInsertServiceUser) {
      wxSQLite3Statement insert = PrepareStatement(statement);
      insert.Bind(1, serviceUserDigest);
      insert.ExecuteUpdate();
    } else {
      ExecuteUpdate(statement);
    }
  }
}

namespace {

// MD5 as RFC 1321 defines it: 64-byte blocks, four rounds of sixteen steps.
class Md5 {
 public:
  std::array<uint8_t, 16> Digest(const uint8_t* data, size_t length) {
    const uint64_t bitLength = static_cast<uint64_t>(length) * 8;
    size_t offset = 0;
    for (; offset + kBlockBytes <= length; offset += kBlockBytes) {
      Block(data + offset);
    }
    // Padding: a 1 bit, zeros up to 56 bytes modulo 64, then the length in bits (little
    // endian); one or two final blocks.
    uint8_t tail[2 * kBlockBytes] = {};
    const size_t rest = length - offset;
    std::memcpy(tail, data + offset, rest);
    tail[rest] = 0x80;
    const size_t tailBytes = rest < kLengthOffset ? kBlockBytes : 2 * kBlockBytes;
    for (int i = 0; i < 8; ++i) {
      tail[tailBytes - 8 + i] = static_cast<uint8_t>(bitLength >> (8 * i));
    }
    for (size_t block = 0; block < tailBytes; block += kBlockBytes) {
      Block(tail + block);
    }
    std::array<uint8_t, 16> digest{};
    for (int word = 0; word < 4; ++word) {
      for (int byte = 0; byte < 4; ++byte) {
        digest[4 * word + byte] = static_cast<uint8_t>(state_[word] >> (8 * byte));
      }
    }
    return digest;
  }

 private:
  static constexpr size_t kBlockBytes = 64;
  static constexpr size_t kLengthOffset = 56;

  static uint32_t RotateLeft(uint32_t x, int bits) { return (x << bits) | (x >> (32 - bits)); }

  void Block(const uint8_t* block) {
    // The sine table: floor(|sin(i + 1)| * 2^32).
    static const uint32_t kSine[64] = {
        0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613,
        0xfd469501, 0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193,
        0xa679438e, 0x49b40821, 0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d,
        0x02441453, 0xd8a1e681, 0xe7d3fbc8, 0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed,
        0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a, 0xfffa3942, 0x8771f681, 0x6d9d6122,
        0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70, 0x289b7ec6, 0xeaa127fa,
        0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665, 0xf4292244,
        0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
        0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb,
        0xeb86d391,
    };
    static const int kShift[4][4] = {
        {7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};
    uint32_t words[16];
    for (int i = 0; i < 16; ++i) {
      words[i] = static_cast<uint32_t>(block[4 * i]) |
                 static_cast<uint32_t>(block[4 * i + 1]) << 8 |
                 static_cast<uint32_t>(block[4 * i + 2]) << 16 |
                 static_cast<uint32_t>(block[4 * i + 3]) << 24;
    }
    uint32_t a = state_[0], b = state_[1], c = state_[2], d = state_[3];
    for (int step = 0; step < 64; ++step) {
      const int round = step / 16;
      uint32_t mix;
      int index;
      switch (round) {
        case 0:
          mix = (b & c) | (~b & d);
          index = step;
          break;
        case 1:
          mix = (d & b) | (~d & c);
          index = (5 * step + 1) % 16;
          break;
        case 2:
          mix = b ^ c ^ d;
          index = (3 * step + 5) % 16;
          break;
        default:
          mix = c ^ (b | ~d);
          index = (7 * step) % 16;
          break;
      }
      const uint32_t sum = a + mix + kSine[step] + words[index];
      a = d;
      d = c;
      c = b;
      b = b + RotateLeft(sum, kShift[round][step % 4]);
    }
    state_[0] += a;
    state_[1] += b;
    state_[2] += c;
    state_[3] += d;
  }

  uint32_t state_[4] = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476};
};

}  // namespace

wxString DigestHex(const wxString& text) {
  const wxCharBuffer bytes = text.mb_str(wxConvLibc);
  const std::array<uint8_t, 16> digest =
      Md5().Digest(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.length());
  wxString hex;
  for (uint8_t byte : digest) {
    hex += wxString::Format("%02x", byte);
  }
  return hex;
}
