// The catalogue of the protocol directory: name, description and path of every usable protocol
// and spread file, a protocol's array code and the spreads it may be used with. Ids are never
// given twice while the program runs; one mutex guards the lists and the change stamps.
#pragma once

#include <wx/string.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// One catalogue entry. Texts hold the file's bytes (UTF-8).
struct SpdbEntry {
  int id = 0;
  std::string name;
  std::string path;  // directory, "/", file name
  std::string description;
  int arraycode = -1;                // protocols only
  std::vector<std::string> spreads;  // protocols only: the SpreadFile texts
};

// One row of a pick list.
struct SpdbPick {
  wxString name;
  int id = 0;
};

// Times a block on standard output: "--> label" when made, "<-- label N ms" when destroyed.
class ScopeTimer {
 public:
  explicit ScopeTimer(const wxString& label);
  ~ScopeTimer();
  ScopeTimer(const ScopeTimer&) = delete;
  ScopeTimer& operator=(const ScopeTimer&) = delete;

 private:
  int64_t startMs_;
  wxString label_;
};

// Empties both lists and zeroes the change stamps; the id counters carry on.
void spdb_init();

// The same on the protocol directory of the configuration.
bool spdb_is_outdated();
void spdb_reload(const std::function<void()>& pulse = {});

// True when a file of the directory was modified or changed after the last rebuild (reading
// it does not count). A directory that cannot be opened is never outdated.
bool spdb_is_outdated(const std::string& directory);

// Rebuilds the catalogue from the "*.xml" files of the directory, calling pulse (when given)
// once per file. Unreadable and malformed files are skipped; protocols whose spread
// references match no indexed spread are dropped.
void spdb_reload(const std::string& directory, const std::function<void()>& pulse = {});

// Reads one file and adds at most one entry.
void spdb_parse_file(const std::string& path);

int spdb_get_protocol_arraycode(int protocolId);
int spdb_get_protocol_file(int protocolId, wxString& path);
int spdb_get_spread_file(int spreadId, wxString& path);
// Whole stored path, case ignored; 0 when none.
int spdb_find_protocol(const wxString& path);
int spdb_find_spread(const wxString& path);
// A copy of the first spread whose path (or, with baseName, the part after its last "/")
// equals the text, case ignored.
std::optional<SpdbEntry> spdb_lookup_spread(const wxString& text, bool baseName);
// Protocols usable with the spread id (every protocol for an id below 0), once per matching
// reference.
int spdb_list_protocols(int spreadId, std::vector<SpdbPick>& picks);
int spdb_list_spreads(std::vector<SpdbPick>& picks);
