// The SQLite connection and prepared-statement holder that every database user shares.
// Every connection opened through Database::Open waits for other connections' locks for a
// bounded time (busy timeout) instead of failing at once.
#pragma once

#include <wx/string.h>
#include <wx/wxsqlite3.h>

// An SQLite connection with a label that its owner sets to tell connections apart.
// The owner closes the connection before destroying the object.
class Database : public wxSQLite3Database {
 public:
  // How long a statement waits for another connection's lock before it fails with
  // SQLITE_BUSY. Long enough to ride out another thread's settings save or schema
  // creation; short enough that a stuck peer is reported within seconds.
  static constexpr int kBusyTimeoutMs = 5000;

  Database();
  ~Database() override;

  // Opens (by default creating) the file and sets the busy timeout. Hides the base class's
  // Open so that no connection of the system is left without a busy timeout.
  void Open(const wxString& fileName, const wxString& key = wxEmptyString,
            int flags = WXSQLITE_OPEN_READWRITE | WXSQLITE_OPEN_CREATE);

  // Sets the label from bytes in the process locale's multibyte encoding; null empties it.
  void SetName(const char* name);
  const wxString& GetName() const { return name_; }

 private:
  wxString name_;
};

// A prepared statement that knows whether it holds one. The owner prepares `statement`,
// binds and executes it directly and sets `prepared`.
class DbStatement {
 public:
  DbStatement() = default;
  ~DbStatement();
  DbStatement(const DbStatement&) = delete;
  DbStatement& operator=(const DbStatement&) = delete;

  // Finalises the statement when it is prepared; does nothing otherwise.
  void Finalize();
  // True when prepared and the statement is valid.
  bool IsOk();

  bool prepared = false;
  wxSQLite3Statement statement;
};

// A transaction that is rolled back unless committed: begun on construction (which throws
// like Begin when it cannot start), committed by Commit, rolled back by the destructor on
// every other way out (an exception included). A rollback that fails is printed with the
// owner's source name, never thrown. Begun inside a transaction already open on the
// connection, it is a savepoint of that one instead: its commit releases the savepoint and
// its rollback undoes only its own part; only the outer commit stores anything.
class DbTransaction {
 public:
  DbTransaction(wxSQLite3Database& db, const char* sourceName,
                wxSQLite3TransactionType type = WXSQLITE_TRANSACTION_DEFAULT);
  ~DbTransaction();
  DbTransaction(const DbTransaction&) = delete;
  DbTransaction& operator=(const DbTransaction&) = delete;

  void Commit();
  // Rolls back now; the destructor then does nothing.
  void Rollback();

 private:
  wxSQLite3Database& db_;
  const char* sourceName_;
  bool open_ = true;
  bool nested_ = false;
};

// Prints the system's database-error line on standard error:
// "**** wxSQLite3 EXCEPTION code=%d, msg=%s FILE:%s:%d\n" with the error's code and message,
// the catching source file's name (without extension) and the catching line.
void PrintDbException(const wxSQLite3Exception& e, const char* sourceName, int line);

// What a failed write tells the operator: "disk full" when the filesystem, or the database's
// size limit, had no room, else the database's own message.
wxString DescribeDbFailure(int errorCode, const wxString& message);
wxString DescribeDbFailure(const wxSQLite3Exception& e);

// Prints the system's line for any other caught error on standard error:
// "Exception: " followed by the source file's name, a colon and the line.
void PrintCaughtException(const char* sourceName, int line);
