// A spread station's row of the Stations table: its grid position and spread position id.
#pragma once

class Database;
class Project;
class Station;
class wxSQLite3Database;

// Reads the station's position and spread position id from the Stations row `stationId`.
// True without a query when the id is already the station's; false for -1 (the station's id
// becomes -1), for a missing row and after a database error (printed), leaving the station as
// it was otherwise.
bool LoadStation(Station& station, wxSQLite3Database& db, int stationId);
// The same on the project's database; a database that cannot be opened gives false.
bool LoadStation(Station& station, Project& project, int stationId);
