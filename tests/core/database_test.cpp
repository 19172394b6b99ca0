// Database and DbStatement: label, busy timeout on every connection, prepared flag, and
// the printed line for database errors.
#include "core/database.h"

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace {

TEST(DatabaseTest, LabelIsSetFromBytesAndEmptiedByNull) {
  Database db;
  EXPECT_TRUE(db.GetName().empty());
  db.SetName("Systemdb");
  EXPECT_EQ("Systemdb", db.GetName());
  db.SetName(nullptr);
  EXPECT_TRUE(db.GetName().empty());
}

TEST(DatabaseTest, EveryOpenedConnectionHasTheBusyTimeout) {
  TempDir dir;
  Database db;
  db.Open((dir / "a.db").string());
  EXPECT_EQ(Database::kBusyTimeoutMs, db.ExecuteScalar("PRAGMA busy_timeout;"));
  db.Close();
  // Also with explicit flags, as the project store opens its connection.
  db.Open((dir / "a.db").string(), wxEmptyString,
          WXSQLITE_OPEN_READWRITE | WXSQLITE_OPEN_CREATE | WXSQLITE_OPEN_FULLMUTEX);
  EXPECT_EQ(Database::kBusyTimeoutMs, db.ExecuteScalar("PRAGMA busy_timeout;"));
  db.Close();
}

TEST(DatabaseTest, StatementReportsWhetherItIsPrepared) {
  DbStatement never;
  EXPECT_FALSE(never.IsOk());
  never.Finalize();
  EXPECT_FALSE(never.prepared);

  Database db;
  db.Open(":memory:");
  {
    DbStatement stmt;
    stmt.statement = db.PrepareStatement("SELECT 1;");
    stmt.prepared = true;
    EXPECT_TRUE(stmt.IsOk());
    stmt.Finalize();
    EXPECT_FALSE(stmt.prepared);
    EXPECT_FALSE(stmt.IsOk());
    // A statement left prepared is finalised by its destructor before the close below.
    stmt.statement = db.PrepareStatement("SELECT 2;");
    stmt.prepared = true;
  }
  db.Close();
}

TEST(DatabaseTest, ErrorLinesCarryCodeMessageSourceAndLine) {
  Database db;
  db.Open(":memory:");
  testing::internal::CaptureStderr();
  try {
    db.ExecuteUpdate("SELECT * FROM Missing;");
    ADD_FAILURE() << "no error raised";
  } catch (const wxSQLite3Exception& e) {
    PrintDbException(e, "settings", 123);
  }
  PrintCaughtException("system", 45);
  const std::string printed = testing::internal::GetCapturedStderr();
  db.Close();
  EXPECT_TRUE(printed.rfind("**** wxSQLite3 EXCEPTION code=1, msg=", 0) == 0) << printed;
  EXPECT_NE(std::string::npos, printed.find("no such table: Missing FILE:settings:123\n"))
      << printed;
  EXPECT_NE(std::string::npos, printed.find("\nException: system:45\n")) << printed;
}

// The guard keeps a committed transaction, rolls back on every other way out, and within a
// transaction that someone else began on the same connection decides only its own part.
TEST(DatabaseTest, TransactionGuardRollsBackUnlessCommitted) {
  TempDir dir;
  Database db;
  db.Open(wxString::FromUTF8((dir / "t.db").string()));
  db.ExecuteUpdate("CREATE TABLE t (v INTEGER)");
  auto count = [&] { return db.ExecuteScalar("SELECT COUNT(*) FROM t"); };
  {
    DbTransaction transaction(db, "test");
    db.ExecuteUpdate("INSERT INTO t VALUES (1)");
    transaction.Commit();
  }
  EXPECT_EQ(1, count());
  {
    DbTransaction transaction(db, "test");
    db.ExecuteUpdate("INSERT INTO t VALUES (2)");
  }
  EXPECT_EQ(1, count()) << "left without commit";
  EXPECT_TRUE(db.GetAutoCommit());
  try {
    DbTransaction transaction(db, "test");
    db.ExecuteUpdate("INSERT INTO t VALUES (3)");
    db.ExecuteUpdate("INSERT INTO missing VALUES (3)");
    transaction.Commit();
  } catch (const wxSQLite3Exception&) {
  }
  EXPECT_EQ(1, count()) << "left by an exception";

  // Inside a transaction begun elsewhere the guard is a savepoint of it: a rollback undoes
  // only its own part, and its commit stores nothing until the outer one commits.
  for (const bool outerCommits : {false, true}) {
    SCOPED_TRACE(outerCommits ? "outer commit" : "outer rollback");
    db.Begin();
    db.ExecuteUpdate("INSERT INTO t VALUES (4)");
    {
      DbTransaction inner(db, "test");
      db.ExecuteUpdate("INSERT INTO t VALUES (5)");
    }
    {
      DbTransaction inner(db, "test");
      db.ExecuteUpdate("INSERT INTO t VALUES (6)");
      inner.Commit();
    }
    EXPECT_FALSE(db.GetAutoCommit()) << "the outer transaction stays open";
    EXPECT_EQ(3, count());
    if (outerCommits) {
      db.Commit();
    } else {
      db.Rollback();
    }
    EXPECT_EQ(outerCommits ? 3 : 1, count());
  }
  db.Close();
}

}  // namespace
