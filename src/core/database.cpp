// Database and DbStatement: thin layers over wxSQLite3 that add a label, a busy timeout on
// every connection and the prepared flag; plus the common printed lines for caught errors.
#include "core/database.h"

#include <cstdio>

namespace {
// SQLite's primary result code of a full disk or database (SQLITE_FULL); the C header is not
// included here, its macros would clash with the wrapper's names.
constexpr int kSqliteFullCode = 13;
// Name of the savepoint of a transaction begun inside another.
const char* const kNestedSavepoint = "qv_nested";
}  // namespace

Database::Database() = default;

Database::~Database() = default;

void Database::Open(const wxString& fileName, const wxString& key, int flags) {
  wxSQLite3Database::Open(fileName, key, flags);
  SetBusyTimeout(kBusyTimeoutMs);
}

void Database::SetName(const char* name) {
  name_ = name != nullptr ? wxString(name, wxConvLibc) : wxString();
}

DbStatement::~DbStatement() { Finalize(); }

void DbStatement::Finalize() {
  if (prepared) {
    statement.Finalize();
    prepared = false;
  }
}

bool DbStatement::IsOk() { return prepared && statement.IsOk(); }

void PrintDbException(const wxSQLite3Exception& e, const char* sourceName, int line) {
  std::fprintf(stderr, "**** wxSQLite3 EXCEPTION code=%d, msg=%s FILE:%s:%d\n", e.GetErrorCode(),
               static_cast<const char*>(e.GetMessage().utf8_str()), sourceName, line);
}

wxString DescribeDbFailure(int errorCode, const wxString& message) {
  // SQLite reports a write that found no space (ENOSPC) as SQLITE_FULL; extended codes keep
  // the primary code in their low byte.
  if ((errorCode & 0xff) == kSqliteFullCode) return "disk full";
  return message;
}

wxString DescribeDbFailure(const wxSQLite3Exception& e) {
  return DescribeDbFailure(e.GetExtendedErrorCode(), e.GetMessage());
}

void PrintCaughtException(const char* sourceName, int line) {
  std::fprintf(stderr, "Exception: %s:%d\n", sourceName, line);
}

DbTransaction::DbTransaction(wxSQLite3Database& db, const char* sourceName,
                             wxSQLite3TransactionType type)
    : db_(db), sourceName_(sourceName) {
  nested_ = db_.IsOpen() && !db_.GetAutoCommit();
  if (nested_) {
    db_.Savepoint(kNestedSavepoint);
  } else {
    db_.Begin(type);
  }
}

DbTransaction::~DbTransaction() {
  if (open_) Rollback();
}

void DbTransaction::Commit() {
  if (nested_) {
    db_.ReleaseSavepoint(kNestedSavepoint);
  } else {
    db_.Commit();
  }
  open_ = false;
}

void DbTransaction::Rollback() {
  open_ = false;
  try {
    if (!db_.IsOpen() || db_.GetAutoCommit()) return;
    if (nested_) {
      // Back to the savepoint, which stays on the stack until released.
      db_.Rollback(kNestedSavepoint);
      db_.ReleaseSavepoint(kNestedSavepoint);
    } else {
      db_.Rollback();
    }
  } catch (const wxSQLite3Exception& e) {
    PrintDbException(e, sourceName_, __LINE__);
  }
}
