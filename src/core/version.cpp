// Version texts. The values are fixed so that stored sessions and exports of the same
// release carry the same text, whatever machine built it.
#include "core/version.h"

const char* GetVersion() { return "1.15.4"; }
const char* GetBuildDate() { return "Fri Jan  8 15:48:40 CET 2016"; }
const char* GetRevision() { return "2662"; }
const char* GetBuildNumber() { return "1"; }
