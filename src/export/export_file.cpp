// The exports' output file, value kinds and electrode positions. Numbers are formatted with
// the thread switched to the "C" locale for the one call only, so neither the GUI's language
// nor another thread sees a change.
#include "export/export_file.h"

#include <cerrno>
#include <cstdarg>
#include <filesystem>
#include <system_error>

#include "core/c_locale.h"
#include "core/database.h"

namespace {

// Large enough that a data line never forces a write of its own.
constexpr size_t kFileBufferBytes = 64 * 1024;

}  // namespace

// Any file still open here is closed without checking for errors. A file this object created is
// removed unless Close succeeded, while a file that existed before and was opened over is always
// left.
ExportFile::~ExportFile() {
  if (file_ != nullptr) std::fclose(file_);
  if (created_ && !finished_) {
    std::error_code ignored;  // a file that cannot be removed stays; the export failed anyway
    std::filesystem::remove(path_, ignored);
  }
}

bool ExportFile::Open(const wxString& fileName) {
  // The name is read as UTF-8, so characters beyond ASCII reach the filesystem as the wxString
  // held them.
  path_ = std::filesystem::u8path(fileName.utf8_string());
  // Exclusive first: only a file this export made is its own to remove.
  file_ = std::fopen(path_.c_str(), "wx");
  created_ = file_ != nullptr;
  // Only an existing file (EEXIST) falls back to plain "w", which truncates it; any other failure,
  // a missing directory for one, returns false with created_ left false.
  if (file_ == nullptr && errno == EEXIST) file_ = std::fopen(path_.c_str(), "w");
  if (file_ == nullptr) return false;
  // setvbuf must come before the first write on the stream, which is why the buffer is set right
  // after opening.
  std::setvbuf(file_, nullptr, _IOFBF, kFileBufferBytes);
  return true;
}

void ExportFile::Printf(const char* format, ...) {
  if (file_ == nullptr) throw ExportWriteError("export file not open");
  int written;
  {
    // The scope ends before the check below, so the thread's own locale is back even when that
    // check throws.
    CLocaleScope classic;
    va_list args;
    va_start(args, format);
    written = std::vfprintf(file_, format, args);
    va_end(args);
  }
  // The stream's error flag stays set once a buffered write has failed, so ferror also reports a
  // failure that vfprintf's own count did not show.
  if (written < 0 || std::ferror(file_)) throw ExportWriteError("export file write failed");
}

void ExportFile::Write(const std::string& bytes) {
  if (file_ == nullptr) throw ExportWriteError("export file not open");
  // A short count means the stream refused part of the bytes; bytes still in the buffer can fail
  // later, which Close reports.
  if (std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size())
    throw ExportWriteError("export file write failed");
}

void ExportFile::Close() {
  if (file_ == nullptr) return;
  // Buffered bytes are only forced out here, so both the flush and the close are checked. file_ is
  // cleared before throwing so the destructor never closes it twice, and finished_ stays false so
  // a created file is removed.
  const bool flushed = std::fflush(file_) == 0 && !std::ferror(file_);
  const bool closed = std::fclose(file_) == 0;
  file_ = nullptr;
  if (!flushed || !closed) throw ExportWriteError("export file close failed");
  finished_ = true;
}

wxString FreeExportPath(const wxString& directory, const wxString& fileName) {
  const std::filesystem::path folder = std::filesystem::u8path(directory.utf8_string());
  const std::filesystem::path name = std::filesystem::u8path(fileName.utf8_string());
  const std::string stem = name.stem().u8string();
  const std::string extension = name.extension().u8string();
  // For "data.txt" the candidates run data.txt, data-2.txt, data-3.txt, up to data-9999.txt.
  for (int n = 1; n <= kMostExportNameSuffix; ++n) {
    const std::filesystem::path candidate =
        folder / std::filesystem::u8path(n == 1 ? name.u8string()
                                                : stem + "-" + std::to_string(n) + extension);
    // A link counts as taken even when it points nowhere: writing would follow it.
    std::error_code error;
    // An error other than a missing entry yields a type other than not_found, so an entry that
    // cannot be examined also counts as taken.
    const std::filesystem::file_status status = std::filesystem::symlink_status(candidate, error);
    if (status.type() == std::filesystem::file_type::not_found)
      return wxString::FromUTF8(candidate.u8string());
  }
  return wxString();
}

std::string Utf8(const wxString& text) { return text.utf8_string(); }

std::string TableCell(const wxString& text) {
  const std::string bytes = text.utf8_string();
  std::string cell;
  cell.reserve(bytes.size());
  for (size_t i = 0; i < bytes.size(); ++i) {
    const char c = bytes[i];
    // A CR directly followed by LF skips the LF, so the pair becomes one blank: "a\r\nb" gives "a
    // b", while "a\n\nb" gives "a  b".
    if (c == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
    cell += (c == '\t' || c == '\r' || c == '\n') ? ' ' : c;
  }
  return cell;
}

ValueKinds ReadValueKinds(Database& db, int taskId) {
  wxSQLite3Statement select =
      db.PrepareStatement("SELECT DISTINCT DatatypeID FROM DPV WHERE TaskID = ? AND Channel > 0");
  select.Bind(1, taskId);
  wxSQLite3ResultSet rows = select.ExecuteQuery();
  ValueKinds kinds;
  while (rows.NextRow()) {
    switch (rows.GetInt(0, 0)) {
      case kDatatypeSp:
        kinds.sp = true;
        break;
      case kDatatypeApparentResistivity:
        kinds.apparentResistivity = true;
        break;
      case kDatatypeIp:
        kinds.ip = true;
        break;
      case kDatatypeResistance:
        kinds.resistance = true;
        break;
      case kDatatypeResistanceVoltage:
        kinds.voltageDifference = true;
        break;
      // Any other data type adds no kind.
      default:
        break;
    }
  }
  return kinds;
}

bool IsRemoteMark(wxSQLite3ResultSet& rows, int column) {
  // Numbers never read "R": only a text value is converted.
  return rows.GetColumnType(column) == WXSQLITE_TEXT && rows.GetAsString(column) == "R";
}

WorldPoint MeasureOrigin(const WorldPoint& baseReference,
                         const std::map<int, PositionRecord>& positions, int positionId,
                         WorldPoint* position) {
  const auto found = positions.find(positionId);
  const WorldPoint moved = found != positions.end() ? found->second.position : WorldPoint();
  if (position != nullptr) *position = moved;
  if (baseReference.remote) return baseReference;
  if (moved.remote) return moved;
  // Base (10, 5, 0) moved by position (2, 0, 1) gives (12, 5, 1).
  return WorldPoint(baseReference.x + moved.x, baseReference.y + moved.y,
                    baseReference.z + moved.z);
}

WorldPoint ElectrodeInMetres(const WorldPoint& origin, bool markedRemote, double gridX,
                             double gridY, double gridZ, const WorldPoint& spacing) {
  WorldPoint remote;
  remote.remote = true;
  // Every remote case returns a default point with only its remote flag set. Otherwise, origin
  // (12, 5, 1) with grid (3, 0, 0) and spacing (2, 1, 1) gives (18, 5, 1).
  if (markedRemote || spacing.remote || origin.remote) return remote;
  return WorldPoint(origin.x + gridX * spacing.x, origin.y + gridY * spacing.y,
                    origin.z + gridZ * spacing.z);
}
