// Small shared services: directories created once and then known, file-name cleaning,
// time-stamp arithmetic, the timing-details log writer, point and length texts, object
// identities, and the reference-counted root class of the in-memory data and drawing objects.
#pragma once

#include <wx/filename.h>
#include <wx/string.h>

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

// Creates the directory with its missing parents (0777 less the umask) unless it is known
// to exist. True when it exists and, when checked now, is readable and (with
// needWritable) writable. Only a directory that passed is remembered.
bool MakeDirectory(const wxString& path, bool needWritable);
// The same for the directory part of a file name.
bool MakeDirectory(const wxFileName& fileName, bool needWritable);
// Forgets every remembered directory.
void ClearDirectoryCache();

bool IsPathReadable(const wxFileName& fileName);
bool IsPathWritable(const wxFileName& fileName);

// Makes the toolkit convert file and directory names as UTF-8 whatever the locale (under
// the C locale a name such as "café" would otherwise convert to nothing). Called once at
// start, before any file is named.
void UseUtf8FileNames();

// Replaces every character that DOS/Windows file names forbid by "_", in place.
void SanitizeFileName(wxString& name);

// Time stamps are POSIX timespecs with the platform's 64-bit seconds. Amounts are not
// negative.
void TimespecAddMs(struct timespec& stamp, double ms);
void TimespecAddNs(struct timespec& stamp, int64_t ns);
void TimespecFromPlusMs(struct timespec& out, const struct timespec& start, double ms);

// A project's timing-details list: each entry a monotonic stamp, flags and a short text.
class TimingLog {
 public:
  static constexpr size_t kMaxTextChars = 255;

  struct Entry {
    struct timespec stamp;
    int flags;
    std::string text;
  };

  // Appends an entry stamped with the monotonic clock now, flag 1, its text formatted from
  // a printf format and cut to kMaxTextChars.
  void Add(const char* format, ...) __attribute__((format(printf, 2, 3)));
  void AddEntry(const Entry& entry) { entries_.push_back(entry); }
  void Clear() { entries_.clear(); }
  const std::vector<Entry>& GetEntries() const { return entries_; }

  void SetDefaultPath(const char* path) { defaultPath_ = path ? path : ""; }

  // Appends the list, one line per entry with its start, end and duration in ms, to the
  // given file; to the default path when path is null; to standard output when both are
  // missing. A file that cannot be opened loses the output.
  void Write(const char* path) const;

 private:
  std::vector<Entry> entries_;
  std::string defaultPath_;
};

// Reads "x;y;z". True only when all three numbers were read; numbers read before a bad or
// missing piece are stored, the others keep their values.
bool ParsePoint(double& x, double& y, double& z, const wxString& text);

// "%.1f" of the length in metres followed by the length unit.
wxString FormatLength(double metres);

// A number no other call in this process gives, never 0, from any thread. An object that
// takes one when it is built names itself by it to whoever keeps a name of it across a wait
// (a page across the operator's dialog): unlike its address, which the heap may give to an
// object built later, the number never names another object.
std::uint64_t NewObjectIdentity();

// Root of reference-counted objects. Release never destroys: whoever drops the last
// reference checks IsReferenced and deletes the object. Counts are not atomic: an object
// belongs to one thread.
class CBase {
 public:
  CBase() = default;
  virtual ~CBase() = default;

  // Copies "CBase" with its terminating zero (6 bytes) into buffer.
  virtual void CopyClassName(char* buffer) const;
  virtual const char* GetClassName() const;
  virtual bool IsA(const char* name) const;
  virtual int GetTag() const { return tag_; }

  void AddRef() { ++refCount_; }
  void Release() {
    if (refCount_ > 0) --refCount_;
  }
  bool IsReferenced() const { return refCount_ > 0; }
  int GetRefCount() const { return refCount_; }

 private:
  int32_t refCount_ = 0;
  int32_t tag_ = 0;
};
