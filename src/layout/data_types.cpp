// The data-type table, indexed by id.
#include "layout/data_types.h"

namespace {

struct DataTypeRow {
  const char* name;
  const char* unit;  // UTF-8
};

const DataTypeRow kDataTypes[] = {
    {"Undefined", ""},        // 0
    {"SP", "V"},              // 1
    {"App.Res", "Ωm"},        // 2
    {"IP", "%"},              // 3
    {"SNR", "dB"},            // 4
    {"Resistance", "Ω"},      // 5
    {"Current", "A"},         // 6
    {"Res dV", "V"},          // 7
    {"Chargeability", "s"},   // 8
    {"IP dV", "V"},           // 9
    {"Average", "V"},         // 10
    {"Signal", "V"},          // 11
    {"Undefined", "V"},       // 12: IPSP has no name of its own
    {"Temp", "°C"},           // 13
    {"Power", "W"},           // 14
    {"Undefined", "m"},       // 15: distance has no name of its own
};
constexpr unsigned kDataTypeCount = sizeof kDataTypes / sizeof kDataTypes[0];

}  // namespace

const char* DataTypeName(unsigned datatypeId) {
  return datatypeId < kDataTypeCount ? kDataTypes[datatypeId].name : "Undefined";
}

wxString UnitOfDatatype(unsigned datatypeId) {
  return datatypeId < kDataTypeCount ? wxString::FromUTF8(kDataTypes[datatypeId].unit)
                                     : wxString();
}
