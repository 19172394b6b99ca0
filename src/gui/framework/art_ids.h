// The fixed table of image ids: every image the GUI shows is asked for by an id beginning
// "zulART_" and lies in one file below the images directory. The table is built into the
// program; ids are unique and compared exactly, case-sensitively.
#pragma once

#include <wx/string.h>

#include <vector>

struct ArtTableRow {
  wxString id;
  // Relative to the images directory, "/" between folder and file.
  wxString file;
};

// The 174 rows, family by family in the order of their lists.
const std::vector<ArtTableRow>& ArtTable();

// The relative file of an id; empty for an id that the table does not hold.
wxString ArtFileForId(const wxString& id);
