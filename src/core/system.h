// The system database: one SQLite file per instrument, apart from the projects, holding the
// schema versions, the users and the stored default settings. A SystemDatabase lives for
// one function call: it opens the file (creating the directory, file and schema when
// needed) and closes it when destroyed. A file is never deleted: one that is not a
// database or cannot take the schema is moved aside and re-created.
#pragma once

#include <wx/string.h>

#include "core/database.h"

class SystemDatabase : public Database {
 public:
  // Path of the file when the configuration does not name one.
  static constexpr const char* kDefaultPath = "/media/hda1/system.db";
  // MD5 hex digest of the service user's password stored when the schema is created,
  // unless the configuration names another.
  static constexpr const char* kDefaultServiceUserDigest = "7be1d3f58a0c4e69b2d7f1a3c5e8b0d4";

  // Opens the file named by "/Instrument/SystemDBPath"; never throws. When every attempt
  // failed, or the file is busy, the connection may be left closed or without the schema;
  // users then get database errors from their own operations.
  SystemDatabase();
  ~SystemDatabase() override;

 private:
  // One check of the schema, creating it when missing; throws the database's errors.
  void EnsureSchema();
  void CreateSchema(const wxString& serviceUserDigest);
};

// The MD5 digest (RFC 1321) of the text's bytes in the process locale's multibyte encoding,
// as 32 lower-case hexadecimal digits: the form of Users.Password.
wxString DigestHex(const wxString& text);
