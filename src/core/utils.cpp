// Shared services. The directory cache is guarded by its own mutex, under which no other
// lock is taken; the other services keep no state.
#include "core/utils.h"

#include <wx/tokenzr.h>

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <system_error>
#include <unordered_set>

namespace {

// Integer, so TimespecAddNs splits nanoseconds into seconds and remainder with exact integer
// division.
constexpr int64_t kNsPerSecond = 1000000000;
constexpr double kNsPerMs = 1e6;

std::mutex& DirectoryCacheMutex() {
  static std::mutex mutex;
  return mutex;
}

std::unordered_set<std::string>& DirectoryCache() {
  static std::unordered_set<std::string> cache;
  return cache;
}

const wxString& LengthUnit() {
  static const wxString unit = "m";
  return unit;
}

// Creates and checks the directory under the cache mutex; key is the cache key.
bool MakeCachedDirectory(const std::string& key, const wxFileName& dir, bool needWritable) {
  std::lock_guard<std::mutex> hold(DirectoryCacheMutex());
  auto& cache = DirectoryCache();
  // A remembered key returns true without touching the file system, so a directory removed later
  // is still reported as present until ClearDirectoryCache.
  if (cache.count(key)) return true;
  std::error_code ec;
  std::filesystem::path path(key);
  // create_directories reports no error when the path already exists; is_directory then rejects a
  // path that exists as a plain file.
  std::filesystem::create_directories(path, ec);
  if (ec || !std::filesystem::is_directory(path, ec)) return false;
  bool ok = IsPathReadable(dir) && (!needWritable || IsPathWritable(dir));
  // A directory that failed its checks is tried again next time.
  if (ok) cache.insert(key);
  return ok;
}

// File names are UTF-8 on the instrument, whatever the locale.
std::string ToNative(const wxString& text) { return text.utf8_string(); }

// Seconds and nanoseconds are subtracted separately in double. For example, stamp {2 s, 100000000
// ns} minus origin {1 s, 900000000 ns} gives 1 - 0.8 = 0.2 s, which is 200 ms.
double StampMs(const struct timespec& stamp, const struct timespec& origin) {
  double seconds = static_cast<double>(stamp.tv_sec - origin.tv_sec) +
                   static_cast<double>(stamp.tv_nsec - origin.tv_nsec) / kNsPerSecond;
  return seconds * 1000.0;
}

}  // namespace

bool MakeDirectory(const wxString& path, bool needWritable) {
  // The key is the path text as given, so "a/b" and "a/b/" are remembered separately.
  return MakeCachedDirectory(ToNative(path), wxFileName::DirName(path), needWritable);
}

bool MakeDirectory(const wxFileName& fileName, bool needWritable) {
  wxFileName dir = wxFileName::DirName(fileName.GetPath(wxPATH_GET_VOLUME));
  // For "/data/x.csv" the key is "/data/", while the directory checked is "/data".
  wxString key = fileName.GetPath(wxPATH_GET_VOLUME | wxPATH_GET_SEPARATOR);
  return MakeCachedDirectory(ToNative(key), dir, needWritable);
}

void ClearDirectoryCache() {
  std::lock_guard<std::mutex> hold(DirectoryCacheMutex());
  DirectoryCache().clear();
}

bool IsPathReadable(const wxFileName& fileName) {
  return wxFileName::IsDirReadable(fileName.GetPath(wxPATH_GET_VOLUME));
}

bool IsPathWritable(const wxFileName& fileName) {
  return wxFileName::IsDirWritable(fileName.GetPath(wxPATH_GET_VOLUME));
}

void UseUtf8FileNames() { wxConvFileName = &wxConvUTF8; }

void SanitizeFileName(wxString& name) {
  const wxString forbidden = wxFileName::GetForbiddenChars(wxPATH_DOS);
  for (wxUniChar c : forbidden) name.Replace(wxString(c), "_");
}

void TimespecAddNs(struct timespec& stamp, int64_t ns) {
  stamp.tv_sec += static_cast<time_t>(ns / kNsPerSecond);
  stamp.tv_nsec += static_cast<long>(ns % kNsPerSecond);
  // Since ns is not negative and tv_nsec starts below one second, the sum stays below two seconds
  // and this runs at most once. For example, 900000000 + 300000000 = 1200000000 becomes 200000000
  // with one second carried.
  while (stamp.tv_nsec > kNsPerSecond - 1) {
    stamp.tv_nsec -= kNsPerSecond;
    stamp.tv_sec += 1;
  }
}

void TimespecAddMs(struct timespec& stamp, double ms) {
  // Truncates toward zero: 1.5 ms gives 1500000 ns, and any fraction of a nanosecond is lost.
  TimespecAddNs(stamp, static_cast<int64_t>(ms * kNsPerMs));
}

void TimespecFromPlusMs(struct timespec& out, const struct timespec& start, double ms) {
  out = start;
  TimespecAddMs(out, ms);
}

void TimingLog::Add(const char* format, ...) {
  char text[kMaxTextChars + 1];
  va_list args;
  va_start(args, format);
  // vsnprintf cuts the text to kMaxTextChars characters plus the terminating zero.
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  Entry entry;
  clock_gettime(CLOCK_MONOTONIC, &entry.stamp);
  entry.flags = 1;
  entry.text = text;
  entries_.push_back(entry);
}

void TimingLog::Write(const char* path) const {
  const char* target = path ? path : (defaultPath_.empty() ? nullptr : defaultPath_.c_str());
  FILE* out = target ? std::fopen(target, "a") : stdout;
  if (!out) return;
  if (!entries_.empty()) {
    const struct timespec& origin = entries_.front().stamp;
    size_t n = 0;
    // Each entry ends where the next one starts, and the last entry gets a zero duration. For
    // example, stamps at 0, 5 and 12 ms print as 0–5 (5), 5–12 (7) and 12–12 (0).
    for (; n + 1 < entries_.size(); ++n) {
      double start = StampMs(entries_[n].stamp, origin);
      double end = StampMs(entries_[n + 1].stamp, origin);
      std::fprintf(out, "%zu\t%10.3f\t-\t%10.3f\t%10.3f\t%s\n", n, start, end, end - start,
                   entries_[n].text.c_str());
    }
    double last = StampMs(entries_[n].stamp, origin);
    std::fprintf(out, "%zu\t%10.3f\t-\t%10.3f\t%10.3f\t%s\n", n, last, last, 0.0,
                 entries_[n].text.c_str());
  }
  // Standard output is only flushed, never closed.
  if (out == stdout)
    std::fflush(out);
  else
    std::fclose(out);
}

bool ParsePoint(double& x, double& y, double& z, const wxString& text) {
  // wxTOKEN_RET_EMPTY keeps empty pieces between separators but adds none after a final one.
  wxStringTokenizer pieces(text, ";", wxTOKEN_RET_EMPTY);
  // "1;;3" stores x = 1 and returns false on the empty piece. "1;2" fails for lack of a third
  // piece. "1;2;3;4" succeeds, and the fourth piece is ignored.
  double* targets[] = {&x, &y, &z};
  for (double* target : targets) {
    if (!pieces.HasMoreTokens()) return false;
    double value;
    if (!pieces.GetNextToken().ToCDouble(&value)) return false;
    *target = value;
  }
  return true;
}

// For example, 12.34 gives "12.3m".
wxString FormatLength(double metres) { return wxString::Format("%.1f", metres) + LengthUnit(); }

std::uint64_t NewObjectIdentity() {
  static std::atomic<std::uint64_t> last{0};
  // The atomic pre-increment gives each caller a distinct value, starting at 1.
  return ++last;
}

namespace {
constexpr char kCBaseName[] = "CBase";
}

void CBase::CopyClassName(char* buffer) const {
  // Copies 6 bytes, so the buffer must hold at least that many.
  std::memcpy(buffer, kCBaseName, sizeof kCBaseName);
}
const char* CBase::GetClassName() const { return kCBaseName; }
// A null name answers false rather than reaching strcmp.
bool CBase::IsA(const char* name) const { return name && std::strcmp(name, kCBaseName) == 0; }
