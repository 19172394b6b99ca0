// The protocol directory index: two lists (protocols, spreads) rebuilt from the directory's
// XML files when the files' modification or status-change times move past the stamps of the
// last rebuild. Access times are not compared: the rebuild's own reading moves them, which
// would make every rebuild ask for the next. Only each file's root and its direct children
// are read.
#include "layout/protocol_index.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <pugixml.hpp>

#include "core/instrument_identity.h"

namespace fs = std::filesystem;

namespace {

// Both lists are kept in walk order: a new entry goes to the front.
struct Index {
  std::mutex mutex;
  std::vector<SpdbEntry> protocols;
  std::vector<SpdbEntry> spreads;
  // Never reset, so no id is given twice while the program runs; 0 names no entry.
  int nextProtocolId = 1;
  int nextSpreadId = 1;
  // Newest modification and status-change times (whole seconds) of the last rebuild.
  int64_t modifyStamp = 0;
  int64_t changeStamp = 0;
};

Index& TheIndex() {
  static Index index;
  return index;
}

// Times of a file in whole seconds; false when they cannot be read.
bool FileTimes(const fs::path& file, int64_t* modify, int64_t* change) {
  struct stat st;
  if (::stat(file.c_str(), &st) != 0) return false;
  *modify = static_cast<int64_t>(st.st_mtime);
  *change = static_cast<int64_t>(st.st_ctime);
  return true;
}

std::string FullPath(const std::string& directory, const std::string& name) {
  if (!directory.empty() && directory.back() == '/') return directory + name;
  return directory + "/" + name;
}

// Plain, not hidden files of a directory in the directory's own order; false when the
// directory cannot be opened.
bool ListFiles(const std::string& directory, std::vector<std::string>* names) {
  std::error_code ec;
  fs::directory_iterator it(directory, ec);
  if (ec) return false;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    const std::string name = it->path().filename().string();
    if (name.empty() || name[0] == '.') continue;
    std::error_code typeError;
    if (!it->is_regular_file(typeError)) continue;
    names->push_back(name);
  }
  return true;
}

bool IsXmlName(const std::string& name) {
  static const std::string kSuffix = ".xml";
  return name.size() >= kSuffix.size() &&
         name.compare(name.size() - kSuffix.size(), kSuffix.size(), kSuffix) == 0;
}

std::string Trim(const char* text) {
  std::string s(text);
  size_t begin = 0;
  while (begin < s.size() && std::isspace(static_cast<unsigned char>(s[begin]))) ++begin;
  size_t end = s.size();
  while (end > begin && std::isspace(static_cast<unsigned char>(s[end - 1]))) --end;
  return s.substr(begin, end - begin);
}

wxString ToWx(const std::string& bytes) { return wxString::FromUTF8(bytes.c_str()); }

bool SamePath(const std::string& stored, const wxString& text, bool baseName) {
  std::string compared = stored;
  if (baseName) {
    const size_t slash = compared.rfind('/');
    if (slash != std::string::npos) compared = compared.substr(slash + 1);
  }
  return ToWx(compared).IsSameAs(text, false);
}

const SpdbEntry* LookupSpreadLocked(const Index& index, const wxString& text, bool baseName) {
  for (const SpdbEntry& spread : index.spreads) {
    if (SamePath(spread.path, text, baseName)) return &spread;
  }
  return nullptr;
}

// What one file contributes: nothing, a protocol or a spread (without an id yet).
struct ParsedFile {
  bool isProtocol = false;
  SpdbEntry entry;
};

std::optional<ParsedFile> ParseFile(const std::string& path) {
  pugi::xml_document doc;
  // Whitespace trimming as the catalogue wants it; declarations and comments are no nodes.
  const pugi::xml_parse_result parsed =
      doc.load_file(path.c_str(), pugi::parse_default | pugi::parse_trim_pcdata);
  if (!parsed) return std::nullopt;  // unreadable or not well-formed: skipped silently
  const pugi::xml_node root = doc.first_child();
  const std::string rootName = root.name();
  const bool isProtocol = rootName == "Protocol";
  if (!isProtocol && rootName != "Spread") return std::nullopt;

  SpdbEntry entry;
  entry.path = path;
  bool nameFound = false;
  bool descriptionFound = false;
  bool arraycodeFound = false;
  for (pugi::xml_node child = root.first_child(); child; child = child.next_sibling()) {
    if (child.type() != pugi::node_element) continue;
    const std::string value = Trim(child.child_value());
    if (value.empty()) continue;
    const std::string name = child.name();
    if (name == "Name") {
      entry.name = value;
      if (nameFound) break;
      nameFound = true;
    } else if (name == "Description") {
      entry.description = value;
      if (descriptionFound) break;
      descriptionFound = true;
    } else if (name == "SpreadFile") {
      entry.spreads.insert(entry.spreads.begin(), value);
    } else if (name == "Arraycode") {
      entry.arraycode = static_cast<int>(std::strtol(value.c_str(), nullptr, 0));
      arraycodeFound = true;
    }
  }
  if (isProtocol) {
    if (!nameFound || entry.spreads.empty() || !arraycodeFound) return std::nullopt;
  } else {
    if (!nameFound || !entry.spreads.empty()) return std::nullopt;
    entry.arraycode = -1;
  }
  return ParsedFile{isProtocol, std::move(entry)};
}

void AddLocked(Index& index, ParsedFile&& file) {
  if (file.isProtocol) {
    file.entry.id = index.nextProtocolId++;
    index.protocols.insert(index.protocols.begin(), std::move(file.entry));
  } else {
    file.entry.id = index.nextSpreadId++;
    index.spreads.insert(index.spreads.begin(), std::move(file.entry));
  }
}

// Keeps a protocol's references that name an indexed spread and drops protocols left without
// any. Re-linking reverses each list: protocols come back in read order, references in
// document order.
void CheckSpreadReferencesLocked(Index& index) {
  std::vector<SpdbEntry> kept;
  for (SpdbEntry& protocol : index.protocols) {
    std::vector<std::string> references;
    for (const std::string& reference : protocol.spreads) {
      if (LookupSpreadLocked(index, ToWx(reference), true)) {
        references.insert(references.begin(), reference);
      }
    }
    if (references.empty()) continue;
    protocol.spreads = std::move(references);
    kept.insert(kept.begin(), std::move(protocol));
  }
  index.protocols = std::move(kept);
}

}  // namespace

ScopeTimer::ScopeTimer(const wxString& label)
    : startMs_(std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::system_clock::now().time_since_epoch())
                   .count()),
      label_(label) {
  std::printf("--> %s\n", label_.utf8_str().data());
}

ScopeTimer::~ScopeTimer() {
  const int64_t now = std::chrono::duration_cast<std::chrono::milliseconds>(
                          std::chrono::system_clock::now().time_since_epoch())
                          .count();
  std::printf("<-- %s %s ms\n", label_.utf8_str().data(), std::to_string(now - startMs_).c_str());
}

void spdb_init() {
  Index& index = TheIndex();
  std::lock_guard<std::mutex> lock(index.mutex);
  index.protocols.clear();
  index.spreads.clear();
  index.modifyStamp = 0;
  index.changeStamp = 0;
}

bool spdb_is_outdated(const std::string& directory) {
  std::vector<std::string> names;
  if (!ListFiles(directory, &names)) return false;
  Index& index = TheIndex();
  std::lock_guard<std::mutex> lock(index.mutex);
  for (const std::string& name : names) {
    int64_t modify = 0;
    int64_t change = 0;
    if (!FileTimes(FullPath(directory, name), &modify, &change)) continue;
    if (modify > index.modifyStamp || change > index.changeStamp) return true;
  }
  return false;
}

void spdb_reload(const std::string& directory, const std::function<void()>& pulse) {
  ScopeTimer timer("spdb_reload");
  // Files are read without the lock: the pulse may run the GUI's event loop, whose handlers
  // may ask the index for pick lists.
  std::vector<std::string> names;
  const bool opened = ListFiles(directory, &names);
  int64_t modifyStamp = 0;
  int64_t changeStamp = 0;
  std::vector<ParsedFile> parsed;
  for (const std::string& name : names) {
    if (!IsXmlName(name)) continue;
    const std::string path = FullPath(directory, name);
    int64_t modify = 0;
    int64_t change = 0;
    if (FileTimes(path, &modify, &change)) {
      modifyStamp = std::max(modifyStamp, modify);
      changeStamp = std::max(changeStamp, change);
    }
    if (pulse) pulse();
    if (std::optional<ParsedFile> file = ParseFile(path)) parsed.push_back(std::move(*file));
  }

  Index& index = TheIndex();
  std::lock_guard<std::mutex> lock(index.mutex);
  index.protocols.clear();
  index.spreads.clear();
  if (!opened) return;  // the stamps keep their old values
  index.modifyStamp = modifyStamp;
  index.changeStamp = changeStamp;
  for (ParsedFile& file : parsed) AddLocked(index, std::move(file));
  if (!index.protocols.empty() && !index.spreads.empty()) CheckSpreadReferencesLocked(index);
}

bool spdb_is_outdated() { return spdb_is_outdated(GetXmlDirectory().ToStdString()); }

void spdb_reload(const std::function<void()>& pulse) {
  spdb_reload(GetXmlDirectory().ToStdString(), pulse);
}

void spdb_parse_file(const std::string& path) {
  Index& index = TheIndex();
  std::optional<ParsedFile> file = ParseFile(path);
  if (!file) return;
  std::lock_guard<std::mutex> lock(index.mutex);
  AddLocked(index, std::move(*file));
}

int spdb_get_protocol_arraycode(int protocolId) {
  Index& index = TheIndex();
  std::lock_guard<std::mutex> lock(index.mutex);
  for (const SpdbEntry& protocol : index.protocols) {
    if (protocol.id == protocolId) return protocol.arraycode;
  }
  return -1;
}

namespace {

int GetFile(const std::vector<SpdbEntry>& list, int id, wxString& path) {
  for (const SpdbEntry& entry : list) {
    if (entry.id == id) {
      path = ToWx(entry.path);
      return 1;
    }
  }
  return 0;
}

int FindByPath(const std::vector<SpdbEntry>& list, const wxString& path) {
  for (const SpdbEntry& entry : list) {
    if (SamePath(entry.path, path, false)) return entry.id;
  }
  return 0;
}

}  // namespace

int spdb_get_protocol_file(int protocolId, wxString& path) {
  Index& index = TheIndex();
  std::lock_guard<std::mutex> lock(index.mutex);
  return GetFile(index.protocols, protocolId, path);
}

int spdb_get_spread_file(int spreadId, wxString& path) {
  Index& index = TheIndex();
  std::lock_guard<std::mutex> lock(index.mutex);
  return GetFile(index.spreads, spreadId, path);
}

int spdb_find_protocol(const wxString& path) {
  Index& index = TheIndex();
  std::lock_guard<std::mutex> lock(index.mutex);
  return FindByPath(index.protocols, path);
}

int spdb_find_spread(const wxString& path) {
  Index& index = TheIndex();
  std::lock_guard<std::mutex> lock(index.mutex);
  return FindByPath(index.spreads, path);
}

std::optional<SpdbEntry> spdb_lookup_spread(const wxString& text, bool baseName) {
  Index& index = TheIndex();
  std::lock_guard<std::mutex> lock(index.mutex);
  if (const SpdbEntry* spread = LookupSpreadLocked(index, text, baseName)) return *spread;
  return std::nullopt;
}

int spdb_list_protocols(int spreadId, std::vector<SpdbPick>& picks) {
  picks.clear();
  Index& index = TheIndex();
  std::lock_guard<std::mutex> lock(index.mutex);
  for (const SpdbEntry& protocol : index.protocols) {
    for (const std::string& reference : protocol.spreads) {
      const SpdbEntry* spread = LookupSpreadLocked(index, ToWx(reference), true);
      if (spread && (spreadId < 0 || spreadId == spread->id)) {
        picks.push_back(SpdbPick{ToWx(protocol.name), protocol.id});
      }
    }
  }
  return static_cast<int>(picks.size());
}

int spdb_list_spreads(std::vector<SpdbPick>& picks) {
  picks.clear();
  Index& index = TheIndex();
  std::lock_guard<std::mutex> lock(index.mutex);
  for (const SpdbEntry& spread : index.spreads) {
    picks.push_back(SpdbPick{ToWx(spread.name), spread.id});
  }
  return static_cast<int>(picks.size());
}
