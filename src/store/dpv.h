// Measured value rows (table DPV, or DPV_RECALC for re-analysed raw data) and the text
// every value takes on screen. The insert reuses one prepared statement per table and
// binds every value; the formatters keep no state and never fail.
#pragma once

#include <wx/string.h>
#include <wx/wxsqlite3.h>

#include "core/database.h"

class Project;

// One value of a measure as stored in DPV; copied whole between containers.
struct ValueRow {
  int ID = -1;  // row id; set by InsertValueRow
  int TaskID = 0;
  int MeasureID = 0;
  int DPID = 0;
  int Channel = 0;  // 1-12 receiver channels, 13/14 transmitter voltage/current monitors
  int SeqNum = 0;   // matches PhaseID of the ExternalData rows of the same measure
  int DatatypeID = 0;
  double DataValue = 0.0;  // in the base unit of its data type
  double DataSDev = 0.0;
  double ADValue = 0.0;  // raw converter reading behind the value
  int ADRange = 0;
  int Status = 0;        // the table's default
  int N = 0;             // single values behind DataValue and DataSDev
  int MCycles = 1;       // the table's default
  int DataSDevType = 0;  // the table's default
};

// Stores the row into DPV (recalc false) or DPV_RECALC (recalc true) on db, inside the
// caller's transaction (it begins none). The slot is the connection owner's statement for
// that table: prepared at its first use, reused while valid, finalised by the owner before
// the connection closes. Returns the new row id, also written to row.ID; -1 on failure,
// with row.ID unchanged and the error printed. A failure leaves the caller's transaction
// open for its next row.
int InsertValueRow(ValueRow& row, wxSQLite3Database& db, DbStatement& slot, bool recalc);
// The same on the project's connection (opened on demand) with the project's slot of the
// table, which closing the project's connection finalises.
int InsertValueRow(ValueRow& row, Project& project, bool recalc);

// Unit text of a data type as shown on screen (empty for unknown types).
wxString UnitOfDatatype(unsigned datatypeId);

// SI prefix for |value| up to "T"; scaled receives the value in that prefix.
wxString ChooseSIPrefix(double value, double& scaled);
// SI prefix up to "E"; the small prefixes are chosen only when |reference| fits them too.
wxString ChooseSIPrefixWide(double value, double& scaled, double reference);
// Decimals that show a scaled value with the given count of significant digits.
int DecimalsFor(double scaled, int digits);

// Number text of a value; unit receives the prefix and the unit symbol.
wxString FormatApparentResistivity(double value, wxString& unit);
wxString FormatTime(double value, wxString& unit);
wxString FormatDistance(double value, wxString& unit, int digits);
wxString FormatPower(double value, wxString& unit, int digits);
wxString FormatResistance(double value, wxString& unit, int digits);
wxString FormatVoltage(double value, wxString& unit, int digits);
wxString FormatCurrent(double value, wxString& unit, int digits);
wxString FormatTemperature(double value, wxString& unit);

// Number and unit text of a value of any data type; empty texts for types without a format.
wxString FormatDataValue(double value, unsigned datatypeId, wxString& unit, int digits);

// Spread shown beside a value: relative to the value, or absolute when the value is ~0.
wxString FormatValueSpread(double value, double sdev, int count);
