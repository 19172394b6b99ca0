// Version texts of the program, each a constant zero-terminated text printed at start-up
// and used in the instrument's version text, the session records and the exports.
#pragma once

const char* GetVersion();
const char* GetBuildDate();
const char* GetRevision();
const char* GetBuildNumber();
