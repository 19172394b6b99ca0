// The kinds of measured value: the ids stored in the DatatypeID column, their short names as
// listings and charts show them and their units. One table holds all three.
#pragma once

#include <wx/string.h>

enum DataTypeId : unsigned {
  kDatatypeUndefined = 0,
  kDatatypeSp = 1,  // self potential, a voltage
  kDatatypeApparentResistivity = 2,
  kDatatypeIp = 3,  // stored as a ratio
  kDatatypeSnr = 4,
  kDatatypeResistance = 5,
  kDatatypeCurrent = 6,
  kDatatypeResistanceVoltage = 7,
  kDatatypeChargeability = 8,
  kDatatypeIpVoltage = 9,
  kDatatypeAverage = 10,
  kDatatypeSignal = 11,
  kDatatypeIpSp = 12,
  kDatatypeTemperature = 13,
  kDatatypePower = 14,
  kDatatypeDistance = 15,
};

// Short name of a data type ("SP", "App.Res", …); "Undefined" for an unknown id.
const char* DataTypeName(unsigned datatypeId);
// Unit text of a data type as shown on screen (empty for unknown types).
wxString UnitOfDatatype(unsigned datatypeId);
