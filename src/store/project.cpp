// Projects on disk and the process-wide project list. All file work uses std::filesystem
// (no shell): directory names come from ProjectDirectoryName, new directories are made
// exclusively in the projects root, and only a direct child of the root is ever removed.
#include "store/project.h"

#include <wx/config.h>
#include <wx/convauto.h>
#include <wx/thread.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <system_error>

#include "core/config.h"
#include "core/message.h"
#include "core/translation.h"
#include "store/log.h"
#include "store/project_schema.h"

namespace fs = std::filesystem;

namespace {

// Numbered raw-data folders hold this many measures each and step their number by five.
constexpr int kMeasuresPerRawFolder = 500;
// Together with the 500 above, this sets the folder of a measure: measure 1234 gives 1234 / 500 =
// 2, times 5 = 10, so the folder "00010".
constexpr int kRawFolderNumberStep = 5;

// Both conversions go through UTF-8, so a name with non-ASCII letters reaches std::filesystem and
// comes back unchanged, whatever the process locale.
fs::path ToPath(const wxString& text) { return fs::u8path(text.utf8_string()); }
wxString FromPath(const fs::path& path) { return wxString::FromUTF8(path.u8string()); }

// The shared configuration is read under ConfigMutex. Get(false) does not create a configuration
// object, so with none installed the default is returned as it is.
wxString ReadConfigText(const char* key, const char* defaultValue) {
  wxMutexLocker lock(ConfigMutex);
  wxConfigBase* config = wxConfigBase::Get(false);
  return config ? config->Read(key, defaultValue) : wxString(defaultValue);
}

// Whole content of a text file, UTF-8 unless a byte-order mark says otherwise.
bool ReadTextFile(const fs::path& file, wxString& text) {
  // Binary mode keeps the bytes as they are, so wxConvAuto sees any byte-order mark and no line
  // ends are translated.
  std::ifstream in(file, std::ios::binary);
  if (!in) return false;
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // An empty file gives an empty text and still true; ReadName and OpenStartupProject both treat
  // that as nothing written.
  text = bytes.empty() ? wxString() : wxString(bytes.data(), wxConvAuto(), bytes.size());
  return true;
}

// The text in UTF-8 without a line end; false when the file cannot be written whole.
bool WriteTextFile(const fs::path& file, const wxString& text) {
  // trunc replaces the previous content, so a shorter name leaves no tail of the longer one.
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  if (!out) return false;
  const wxScopedCharBuffer utf8 = text.utf8_str();
  out.write(utf8.data(), static_cast<std::streamsize>(utf8.length()));
  // Closing before the check makes a failed flush of the buffered bytes count as a failed write.
  out.close();
  return !out.fail();
}

// Both sides are resolved with weakly_canonical, so "/r/p", "/r/./p" and "/r/x/../p" compare
// equal. When either cannot be resolved the answer is false, so two broken paths are never the
// same.
bool SamePath(const fs::path& a, const fs::path& b) {
  std::error_code ec1, ec2;
  const fs::path ca = fs::weakly_canonical(a, ec1);
  const fs::path cb = fs::weakly_canonical(b, ec2);
  return !ec1 && !ec2 && ca == cb;
}

// True when every component of the resolved outer path starts the resolved inner one. Components
// compare whole: "/a/b/c" is inside "/a/b", "/a/bc" is not, and a path counts as inside itself.
bool IsInside(const fs::path& inner, const fs::path& outer) {
  std::error_code ec1, ec2;
  const fs::path ci = fs::weakly_canonical(inner, ec1);
  const fs::path co = fs::weakly_canonical(outer, ec2);
  if (ec1 || ec2) return false;
  return std::mismatch(co.begin(), co.end(), ci.begin(), ci.end()).first == co.end();
}

// A leaf that names nothing but an entry of its parent: not ".", "..", or empty.
bool IsPlainLeaf(const fs::path& leaf) { return !leaf.empty() && leaf != "." && leaf != ".."; }

// The leaf check stops "/root/.." or "/root/." from passing: their parent would be the root, yet
// they name the root or above. Callers pass a path without a trailing separator (see
// DirectoryPath), so the leaf is the directory's own name.
bool IsDirectChildOfRoot(const fs::path& dir) {
  if (!IsPlainLeaf(dir.filename())) return false;
  return SamePath(dir.parent_path(), ToPath(GetProjectsRoot()));
}

// Anything at the path, a dangling symbolic link included, makes the name taken.
bool PathTaken(const fs::path& path) {
  // symlink_status does not follow a link, so a link whose target is gone still counts as present.
  std::error_code ec;
  return fs::exists(fs::symlink_status(path, ec));
}

// Flushes a file or directory to the card, so that a power cut after a later rename cannot
// leave the renamed entry without its content. False when it cannot be opened or flushed.
bool SyncToDisk(const fs::path& path) {
  // Opening read-only works for directories too, and fsync on a directory makes its entries
  // durable, not just the files inside it.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool ok = ::fsync(fd) == 0;
  ::close(fd);
  return ok;
}

// Renames unless the target exists; 0 or the errno value. Where the file system lacks the
// exclusive rename, a check just before a plain rename stands in for it.
int RenameNoReplace(const fs::path& from, const fs::path& to) {
  // errno is read straight after the failed call, before anything else can change it. EEXIST and
  // every other error except the two below are passed back as they are.
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return errno;
  if (PathTaken(to)) return EEXIST;
  return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

// A new, empty, hidden directory in the root (the listing skips names starting with a
// dot) where a project is built before it gets its name; empty path on failure.
fs::path MakeStagingDirectory(const fs::path& root) {
  // The counter is shared by all threads, and the process id tells processes apart, so two
  // concurrent creations try different names from the start.
  static std::atomic<unsigned> counter{0};
  for (int attempt = 0; attempt < 100; ++attempt) {
    const fs::path dir = root / (".creating-" + std::to_string(::getpid()) + "-" +
                                 std::to_string(counter.fetch_add(1)));
    std::error_code ec;
    // create_directory returns false without an error when the name exists, which moves the loop
    // on to the next number. A real error ends the attempt at once.
    if (fs::create_directory(dir, ec)) return dir;  // exclusive: never one already there
    if (ec) return fs::path();
  }
  return fs::path();
}

// The mutex is recursive because locked paths nest: ListProjectDirectory and GetTemplatesProject
// lock it and then call functions that lock it again. Each shared object here is a function-local
// static, built on first use.
std::recursive_mutex& ListMutex() {
  static std::recursive_mutex mutex;
  return mutex;
}
ProjectArray& ListedProjects() {
  static ProjectArray projects;
  return projects;
}
wxFileName& ActiveDirectory() {
  static wxFileName directory;
  return directory;
}
std::unique_ptr<Project>& TemplatesProject() {
  static std::unique_ptr<Project> project;
  return project;
}

std::recursive_mutex& ActiveTaskMutex() {
  static std::recursive_mutex mutex;
  return mutex;
}
// -1 means no cached id. Read and written only under ActiveTaskMutex, through SetActiveTaskIdCache
// and GetActiveTaskIdCache.
int activeTaskId = -1;

// Atomic so that installing the hook and calling it may happen on different threads without the
// list mutex.
std::atomic<OpenActiveProjectHook> openActiveProjectHook{nullptr};

// Reads the root's projects into the list while the list is empty. Caller holds the
// project-list mutex. False when the root cannot be made.
bool LoadListedProjects() {
  ProjectArray& list = ListedProjects();
  // A non-empty list is taken as already read. Directories added to the root by other means stay
  // unseen until ClearProjects empties the list.
  if (!list.empty()) return true;
  const wxString root = GetProjectsRoot();
  // Listing only reads: a root that is not writable (a write-protected card) still lists.
  if (!MakeDirectory(root, false)) {
    std::fprintf(stderr, "Failed to create projects directory (%s)\n",
                 static_cast<const char*>(root.utf8_str()));
    return false;
  }
  std::error_code ec;
  // A read error ends the listing quietly; the projects read before it stay in the list.
  for (fs::directory_iterator it(ToPath(root), ec), end; !ec && it != end; it.increment(ec)) {
    const std::string leaf = it->path().filename().u8string();
    if (leaf.empty() || leaf[0] == '.') continue;  // hidden entries are not projects
    std::error_code typeError;
    // directory_entry::is_directory follows symbolic links, so a link to a directory is listed
    // too. An entry whose type cannot be read is skipped.
    if (!it->is_directory(typeError)) continue;
    Project project;
    // OpenDirectory also tries to make the project's RawData folder, so listing can create
    // folders. Projects without a name file are listed with an empty name.
    if (project.OpenDirectory(FromPath(it->path()))) {
      project.ReadName();
      // The list keeps its own copy; the local project closes when it goes out of scope.
      list.push_back(std::make_unique<Project>(project));
    }
  }
  return true;
}

// Adds a copy of a project the program has just made or opened. The list is read from the
// root first, so that a list not yet read does not end up holding only this project.
void AppendListedProject(const Project& project) {
  std::lock_guard<std::recursive_mutex> lock(ListMutex());
  LoadListedProjects();
  ProjectArray& list = ListedProjects();
  // Directories are compared as wxFileName, so the same directory is never listed twice, whatever
  // path text it was given with.
  const wxFileName dir = wxFileName::DirName(project.GetDirectory());
  for (const auto& entry : list)
    if (wxFileName::DirName(entry->GetDirectory()).SameAs(dir)) return;
  list.push_back(std::make_unique<Project>(project));
}

}  // namespace

// Bookkeeping of the list entries that must not touch the disk.
struct ProjectListAccess {
  // Each setter only changes fields in memory. No name file is written and no directory is moved.
  static void SetName(Project& project, const wxString& name) { project.name_ = name; }
  static void SetDirectory(Project& project, const wxFileName& dir) { project.directory_ = dir; }
  static const wxFileName& Directory(const Project& project) { return project.directory_; }
};

namespace {

// After a rename the listed entry follows the directory, so the list does not keep a path
// that no longer exists.
void UpdateListedProjectAfterRename(const wxFileName& oldDir, const Project& renamed) {
  // An entry not found in the list is left alone; the renamed project is not added.
  std::lock_guard<std::recursive_mutex> lock(ListMutex());
  for (auto& entry : ListedProjects()) {
    if (ProjectListAccess::Directory(*entry).SameAs(oldDir)) {
      ProjectListAccess::SetDirectory(*entry, ProjectListAccess::Directory(renamed));
      ProjectListAccess::SetName(*entry, renamed.GetName());
      return;
    }
  }
}

}  // namespace

// Each getter rereads the configuration on every call, so a changed setting takes effect at the
// next call.
wxString GetProjectsRoot() { return ReadConfigText("/Projects/DirectoryPath", "/media/hda1/projects"); }
wxString GetRawDataRoot() {
  return ReadConfigText("/Projects/DirectoryPathRawDataFiles", "/media/hda1/projects");
}
wxString GetExportDirectory() { return ReadConfigText("/Export/DirectoryPath", "/media/sda1"); }
wxString GetSystemDbPath() {
  return ReadConfigText("/Instrument/SystemDBPath", "/media/hda1/system.db");
}
wxString GetDefaultBaseDir() { return "/media/hda1"; }

// "Site A" comes back as it is. "a/b", "-x", "." and "" give an empty result. Leading or trailing
// spaces and length are not checked.
wxString ProjectDirectoryName(const wxString& displayName) {
  if (displayName.empty() || displayName == "." || displayName == "..") return wxString();
  if (displayName.Find('/') != wxNOT_FOUND || displayName.Find(wxUniChar(0)) != wxNOT_FOUND)
    return wxString();
  if (displayName[0] == '-') return wxString();
  return displayName;
}

// Integer division groups measures 0 to 499 into "00000", 500 to 999 into "00005", and so on.
wxString RawDataFolderName(int measureId) {
  return wxString::Format("%05d", kRawFolderNumberStep * (measureId / kMeasuresPerRawFolder));
}

// ---- Project -------------------------------------------------------------------------

Project::Project() = default;

// Only the directory, the name and the caches are copied. The per-task session map comes along, so
// a copy answers GetLastSessionId from the same cache.
Project::Project(const Project& other)
    : lastSessionIds_(other.lastSessionIds_),
      lastSessionId_(other.lastSessionId_),
      directory_(other.directory_),
      name_(other.name_),
      taskCount_(other.taskCount_),
      dirSize_(other.dirSize_) {}

// Closing here finalises statements and closes the connection, and any database error is printed
// rather than thrown.
Project::~Project() { Close(); }

// The separator at the end lets callers append file names directly, as in GetDirectory() +
// kProjectDbFileName.
wxString Project::GetDirectory() const {
  if (!directory_.IsOk()) return wxString();
  return directory_.GetPath(wxPATH_GET_VOLUME | wxPATH_GET_SEPARATOR);
}

namespace {
// "/r/p/" has an empty filename(), so the parent "/r/p" is used. The leaf is then the project's
// own directory name.
fs::path DirectoryPath(const Project& project) {
  fs::path dir = ToPath(project.GetDirectory());
  return dir.filename().empty() ? dir.parent_path() : dir;
}
}  // namespace

bool Project::OpenDirectory(const wxString& path) {
  // Clearing first means a failed open leaves an empty project, never the previous directory.
  Clear();
  if (path.empty()) return false;
  std::error_code ec;
  if (!fs::is_directory(ToPath(path), ec)) return false;
  directory_ = wxFileName::DirName(path);
  // An absolute path keeps the SameAs comparisons of the project list and the active directory
  // consistent.
  directory_.MakeAbsolute();
  ReadName();
  MakeDirectory(GetDirectory() + kRawDataFolderName, true);
  return true;
}

void Project::ReadName() {
  // A name already set is never replaced by the file, so ReadName after SetName or Rename changes
  // nothing.
  if (!name_.empty() || !directory_.IsOk()) return;
  wxString text;
  if (ReadTextFile(DirectoryPath(*this) / kProjectNameFileName, text) && !text.empty())
    name_ = text;
}

bool Project::WriteNameFile() {
  if (!directory_.IsOk()) return false;
  return WriteTextFile(DirectoryPath(*this) / kProjectNameFileName, name_);
}

bool Project::SetName(const wxString& name) {
  name_ = name;
  return WriteNameFile();
}

bool Project::Rename(const wxString& newName) {
  // The connection is closed before the directory may move, so no open file refers to the old
  // place.
  Close();
  const wxString dirName = ProjectDirectoryName(newName);
  if (!dirName.empty() && directory_.IsOk()) {
    const fs::path current = DirectoryPath(*this);
    // The target is always in the current projects root, even for a project opened from elsewhere.
    const fs::path target = ToPath(GetProjectsRoot()) / ToPath(dirName);
    if (!SamePath(current, target)) {
      // A taken target returns false before the name is touched. The connection stays closed.
      if (PathTaken(target)) return false;
      std::error_code ec;
      // When the move fails, execution still reaches the lines below: the display name changes and
      // the name file is written in the unmoved directory.
      fs::rename(current, target, ec);
      if (!ec) {
        const wxFileName oldDir = directory_;
        directory_ = wxFileName::DirName(FromPath(target));
        directory_.MakeAbsolute();
        name_ = newName;
        UpdateListedProjectAfterRename(oldDir, *this);
      }
    }
  }
  name_ = newName;
  return WriteNameFile();
}

void Project::Clear() {
  Close();
  directory_.Clear();
  name_.clear();
  // -1 marks the task count as unknown. A size of 0 marks the size as not yet measured, as
  // GetProjectDirSize reads it.
  taskCount_ = -1;
  dirSize_ = 0;
}

void Project::Close() {
  // Statements are finalised before the connection closes, because they belong to that connection.
  for (DbStatement& statement : statements_) statement.Finalize();
  try {
    if (database_.IsOpen()) database_.Close();
  } catch (const wxSQLite3Exception& e) {
    // The exception is printed and absorbed, so Close can run from the destructor and from Clear
    // without throwing.
    PrintDbException(e, "project", __LINE__);
  }
}

bool Project::IsActive() const {
  std::lock_guard<std::recursive_mutex> lock(ListMutex());
  // Both must be set, so two projects without a directory never count as active.
  return directory_.IsOk() && ActiveDirectory().IsOk() && directory_.SameAs(ActiveDirectory());
}

void Project::SetActive(bool lockList) {
  {
    std::unique_lock<std::recursive_mutex> lock(ListMutex(), std::defer_lock);
    if (lockList) lock.lock();
    // The active directory changes in memory before the file is written. When the write fails the
    // function returns with it changed, without the hook or the broadcast.
    ActiveDirectory() = directory_;
  }
  if (!WriteTextFile(ToPath(GetProjectsRoot()) / kActiveProjectFileName, GetDirectory())) return;
  // The task cache is reset before the hook, so the instrument's opening reads the new project's
  // active task, not the old one's.
  SetActiveTaskIdCache(-1);
  if (OpenActiveProjectHook hook = openActiveProjectHook.load()) hook();
  Message(MSG_PROJECT_CHANGED, 0, 0).Broadcast();
  // The event log gets a copy with its own connection, labelled "Log initial", so it never shares
  // this object's connection.
  auto logCopy = std::make_unique<Project>(*this);
  logCopy->SetDatabaseName("Log initial");
  SetLogProject(std::move(logCopy));
}

bool Project::Delete() {
  Close();
  // The list entry goes even when the deletion is then refused or fails.
  RemoveListedProject(*this);
  if (!directory_.IsOk()) return false;
  const fs::path dir = DirectoryPath(*this);
  if (!IsDirectChildOfRoot(dir)) {
    std::fprintf(stderr, "Project: refusing to delete %s outside the projects directory\n",
                 dir.u8string().c_str());
    return false;
  }
  std::error_code ec;
  // The result is judged by what is left on disk, not by ec. remove_all removes a link, not what
  // it points to.
  fs::remove_all(dir, ec);
  if (PathTaken(dir)) return false;
  directory_.Clear();
  name_.clear();
  return true;
}

bool Project::CopyTo(const wxString& destination) {
  if (!directory_.IsOk() || destination.empty()) return false;
  fs::path dest = ToPath(destination).lexically_normal();
  // A destination with a trailing separator is cut back first. For "/media/sda1/export/" the path
  // becomes "/media/sda1/export", the parent "/media/sda1", and the copy lands at
  // "/media/sda1/<project leaf>", beside the destination.
  if (dest.filename().empty()) dest = dest.parent_path();
  const fs::path parent = dest.parent_path();
  const fs::path source = DirectoryPath(*this);
  const fs::path target = parent / source.filename();
  // Copying a directory into itself would recurse into its own copy, so such a target is refused
  // before anything is made.
  if (IsInside(target, source)) {
    std::fprintf(stderr, "Project: cannot copy %s into itself\n", source.u8string().c_str());
    return false;
  }
  if (!MakeDirectory(destination, true)) return false;
  Close();
  std::error_code ec;
  // overwrite_existing merges into a target that already exists, and copy_symlinks copies links as
  // links rather than what they point to.
  fs::copy(source, target,
           fs::copy_options::recursive | fs::copy_options::overwrite_existing |
               fs::copy_options::copy_symlinks,
           ec);
  if (ec) {
    std::fprintf(stderr, "Project: copy of %s failed: %s\n", source.u8string().c_str(),
                 ec.message().c_str());
    return false;
  }
  // Success also requires the parent to be a directory. Nothing else about the copy is checked
  // again.
  return fs::is_directory(parent, ec);
}

bool Project::GetDatabaseTimes(wxDateTime& modified) const {
  if (!directory_.IsOk()) return false;
  // Only the modification time of "project.db" is read; access and creation times are not asked
  // for.
  return wxFileName(GetDirectory(), kProjectDbFileName).GetTimes(nullptr, &modified, nullptr);
}

namespace {
wxString RawFolder(const Project& project, int measureId) {
  // The result is, for example, "<project>/RawData/00010" for measure 1234.
  return project.GetDirectory() + kRawDataFolderName + wxFileName::GetPathSeparator() +
         RawDataFolderName(measureId);
}
}  // namespace

wxFileName Project::GetRawTextFileName(int taskId, int measureId) {
  const wxString folder = RawFolder(*this, measureId);
  MakeDirectory(folder, true);
  // Task 7 and measure 1234 give "0007-001234.txt" in folder "00010".
  return wxFileName(folder, wxString::Format("%04d-%06d.txt", taskId, measureId));
}

wxFileName Project::GetRawFileName(int taskId, int measureId, int channel) {
  const wxString folder = RawFolder(*this, measureId);
  MakeDirectory(folder, true);
  // Channel 3 of the same measure gives "0007-001234-003.raw", beside the text file.
  return wxFileName(folder, wxString::Format("%04d-%06d-%03d.raw", taskId, measureId, channel));
}

bool Project::IsUsable() const {
  // A project without a display name is never usable, even when its directory exists and is
  // writable.
  if (!directory_.IsOk() || name_.empty()) return false;
  return directory_.DirExists() && wxFileName::IsDirWritable(GetDirectory());
}

void Project::AddTiming(const char* format, ...) {
  if (!timingEnabled_) return;
  char text[TimingLog::kMaxTextChars + 1];
  va_list args;
  va_start(args, format);
  // vsnprintf cuts longer text at the buffer size. Passing the result through "%s" keeps a percent
  // sign in the text from being read as a format.
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  timingLog_.Add("%s", text);
}

void Project::StopTimingLog() {
  // The log is written before it is switched off, because WriteTimingLog does nothing once it is
  // off.
  WriteTimingLog();
  timingEnabled_ = false;
}

void Project::WriteTimingLog() {
  if (!timingEnabled_ || !directory_.IsOk()) return;
  const std::string path = (DirectoryPath(*this) / kTimingLogFileName).u8string();
  timingLog_.Write(path.c_str());
}

Database& Project::GetDatabase(bool skipSchemaCheck) {
  if (!database_.IsOpen()) {
    // Without a directory the file name would fall back on the working directory.
    if (!directory_.IsOk())
      throw wxSQLite3Exception(WXSQLITE_ERROR, "project has no directory");
    // The connection opens only once per project object, so the schema check runs only on the
    // first use. FULLMUTEX serialises use of the connection from several threads.
    database_.Open(GetDirectory() + kProjectDbFileName, wxEmptyString,
                   WXSQLITE_OPEN_READWRITE | WXSQLITE_OPEN_CREATE | WXSQLITE_OPEN_FULLMUTEX);
    if (!skipSchemaCheck) CheckSchema();
  }
  return database_;
}

bool Project::CheckSchema() {
  // Upgrades run on the main thread only; a worker uses the file as it stands.
  if (!wxThread::IsMain()) return true;
  // Always true: the upgrade's outcome does not reach the caller.
  UpgradeProjectSchema(database_);
  return true;
}

bool Project::CreateSchema() {
  try {
    // The schema check is skipped because a new file has no schema to upgrade yet.
    return CreateProjectSchema(GetDatabase(true));
  } catch (const wxSQLite3Exception& e) {
    PrintDbException(e, "project", __LINE__);
    return false;
  }
}

void Project::TraverseRawFiles() {
  const wxString directory = GetDirectory();
  if (directory.empty()) return;
  std::error_code error;
  // The default options never follow a directory link. The traverser's collection is not emptied
  // first, so it keeps what earlier walks handed it.
  std::filesystem::recursive_directory_iterator walk(std::filesystem::path(directory.utf8_string()),
                                                      error);
  for (; !error && walk != std::filesystem::recursive_directory_iterator(); walk.increment(error)) {
    std::error_code kindError;
    if (walk->is_regular_file(kindError)) {
      rawFiles_.OnFile(wxString::FromUTF8(walk->path().string()));
    }
  }
  // An error stops the walk; the files handed over before it stay with the traverser.
  if (error) {
    std::fprintf(stderr, "**** Project: raw files of %s: %s\n",
                 static_cast<const char*>(directory.utf8_str()), error.message().c_str());
  }
}

void Project::Recalculate() {
  const RawDataHooks hooks = GetRawDataHooks();
  // Without a recalculate hook installed, nothing happens.
  if (hooks.recalculate != nullptr) hooks.recalculate(rawFiles_, *this);
}

bool Project::RebuildRecalcTable() {
  try {
    // The global qualifier calls the free function of the same name rather than this method.
    return ::RebuildRecalcTable(GetDatabase());
  } catch (const wxSQLite3Exception& e) {
    PrintDbException(e, "project", __LINE__);
    return false;
  }
}

int Project::GetActiveTaskId() {
  const int cached = GetActiveTaskIdCache();
  // The cache is process-wide, not per project; SetActive resets it to -1 when the active project
  // changes.
  if (cached != -1) return cached;
  try {
    Database& db = GetDatabase();
    // Counting first means MAX is only read when at least one row exists, so a NULL maximum never
    // reaches the caller.
    if (db.ExecuteScalar("SELECT COUNT(*) FROM Tasks WHERE Active <> 0;") <= 0) return -1;
    const int id = db.ExecuteScalar("SELECT MAX(ID) FROM Tasks WHERE Active <> 0;");
    SetActiveTaskIdCache(id);
    return id;
  } catch (const wxSQLite3Exception& e) {
    PrintDbException(e, "project", __LINE__);
    return -1;
  }
}

int Project::GetLastMeasureId() {
  try {
    Database& db = GetDatabase();
    // Read from the database on every call; nothing is cached.
    if (db.ExecuteScalar("SELECT COUNT(*) FROM Measures;") <= 0) return -1;
    return db.ExecuteScalar("SELECT MAX(ID) FROM Measures;");
  } catch (const wxSQLite3Exception& e) {
    PrintDbException(e, "project", __LINE__);
    return -1;
  }
}

// ---- Project list and active project -------------------------------------------------

int ListProjects(ProjectArray& projects, bool includeTemplates) {
  // The array is emptied even when the root cannot be read. In that case 0 is returned with it
  // empty.
  projects.clear();
  std::lock_guard<std::recursive_mutex> lock(ListMutex());
  if (!LoadListedProjects()) return 0;
  for (const auto& entry : ListedProjects()) projects.push_back(std::make_unique<Project>(*entry));
  if (!includeTemplates) {
    // The name must match exactly, case included, and only the first match leaves;
    // FindProjectByName, by contrast, ignores case.
    auto templates = std::find_if(projects.begin(), projects.end(), [](const auto& p) {
      return p->GetName() == kTemplatesProjectName;
    });
    if (templates != projects.end()) projects.erase(templates);
  }
  return static_cast<int>(projects.size());
}

std::unique_ptr<Project> FindProjectByName(const wxString& name) {
  ProjectArray projects;
  ListProjects(projects, true);
  for (auto& project : projects)
    if (project->GetName().IsSameAs(name, false)) return std::move(project);
  return nullptr;
}

bool ListProjectDirectory(const wxString& path) {
  std::lock_guard<std::recursive_mutex> lock(ListMutex());
  const wxFileName dir = wxFileName::DirName(path);
  // An already listed directory returns true without touching the disk.
  for (const auto& entry : ListedProjects())
    if (ProjectListAccess::Directory(*entry).SameAs(dir)) return true;
  Project project;
  if (!project.OpenDirectory(path)) return false;
  AppendListedProject(project);
  return true;
}

void RemoveListedProject(const Project& project) {
  // ClearDirectoryCache runs before the list mutex is taken.
  ClearDirectoryCache();
  std::lock_guard<std::recursive_mutex> lock(ListMutex());
  ProjectArray& list = ListedProjects();
  const wxFileName& dir = ProjectListAccess::Directory(project);
  auto found = std::find_if(list.begin(), list.end(), [&](const auto& entry) {
    return ProjectListAccess::Directory(*entry).SameAs(dir);
  });
  // Only the first matching entry is removed; files on disk are untouched.
  if (found != list.end()) list.erase(found);
}

void UpdateListedProjectName(const Project& project, const wxString& name) {
  std::lock_guard<std::recursive_mutex> lock(ListMutex());
  for (auto& entry : ListedProjects()) {
    if (ProjectListAccess::Directory(*entry).SameAs(ProjectListAccess::Directory(project))) {
      // Only the listed entry's name changes; no name file is written.
      ProjectListAccess::SetName(*entry, name);
      return;
    }
  }
}

bool CreateProjectFiles(Project& project, const wxString& name) {
  project.Clear();
  const wxString root = GetProjectsRoot();
  if (!MakeDirectory(root, true)) {
    std::fprintf(stderr, "Failed to create projects directory (%s)\n",
                 static_cast<const char*>(root.utf8_str()));
    return false;
  }
  // The project is built whole in a hidden sibling, then moved into place under its name:
  // an interrupted creation never leaves a listed project without schema or name.
  const fs::path staging = MakeStagingDirectory(ToPath(root));
  if (staging.empty()) {
    std::fprintf(stderr, "Failed to create project directory (%s)\n",
                 static_cast<const char*>(root.utf8_str()));
    return false;
  }
  // Closing first means the database file is not open while the staging directory is removed.
  auto discard = [&project, &staging] {
    project.Close();
    std::error_code ignored;
    fs::remove_all(staging, ignored);
    project.Clear();
  };
  // The staging directory is set directly, without OpenDirectory, so the schema and the RawData
  // folder are made inside it.
  ProjectListAccess::SetDirectory(project, wxFileName::DirName(FromPath(staging)));
  GetRawDataRoot();  // read for its recorded default only
  if (!project.CreateSchema() ||
      !MakeDirectory(project.GetDirectory() + kRawDataFolderName, true)) {
    discard();
    return false;
  }
  // Closed so the database file is not open while its directory is renamed.
  project.Close();

  // A name that cannot be a directory name still becomes the display name; its directory
  // then gets the default numbered name.
  const wxString base = ProjectDirectoryName(name);
  fs::path dir;
  // With base "Site" the candidates are "Site", "Site_1", "Site_2" and so on. Without a usable
  // base the numbering starts at 1.
  for (int n = base.empty() ? 1 : 0;; ++n) {
    const wxString candidate =
        base.empty() ? TranslateFormatInt(kDefaultProjectNameTextId, "unique_number", n)
        : n == 0     ? base
                     : wxString::Format("%s_%d", base, n);
    if (ProjectDirectoryName(candidate).empty()) {  // only a translated default name can be
      std::fprintf(stderr, "Failed to create project directory (%s)\n",
                   static_cast<const char*>(candidate.utf8_str()));
      discard();
      return false;
    }
    dir = ToPath(root) / ToPath(candidate);
    if (PathTaken(dir)) continue;
    // "a/b" cannot be a directory name, so it stays the display name while the directory takes the
    // numbered default. With "Site" taken, the display name becomes "Site_1", like the directory.
    ProjectListAccess::SetName(project, base.empty() && !name.empty() ? name : candidate);
    // The name file is written into the staging directory, where the project still points. The
    // file is synced first, then the directory, and only then is it renamed.
    if (!project.WriteNameFile() || !SyncToDisk(staging / kProjectNameFileName) ||
        !SyncToDisk(staging)) {
      std::fprintf(stderr, "Failed to create project directory (%s)\n", dir.u8string().c_str());
      discard();
      return false;
    }
    // Exclusive: a name taken meanwhile by another creator is skipped, never replaced.
    const int error = RenameNoReplace(staging, dir);
    if (error == 0) break;
    // Both errors mean the name was taken after the check, so the next candidate is tried.
    if (error == EEXIST || error == ENOTEMPTY) continue;
    std::fprintf(stderr, "Failed to create project directory (%s)\n", dir.u8string().c_str());
    discard();
    return false;
  }
  // Syncing the root makes the rename itself durable. A failure here is not reported.
  SyncToDisk(ToPath(root));
  wxFileName created = wxFileName::DirName(FromPath(dir));
  created.MakeAbsolute();
  ProjectListAccess::SetDirectory(project, created);
  AppendListedProject(project);
  return true;
}

std::unique_ptr<Project> CreateProject(const wxString& name, const char* label) {
  auto project = std::make_unique<Project>();
  project->SetDatabaseName(label);
  // A failed creation has already removed the staging directory, and nullptr is returned.
  if (!CreateProjectFiles(*project, name)) return nullptr;
  return project;
}

std::unique_ptr<Project> OpenOrCreateProject(const wxString& name) {
  if (auto found = FindProjectByName(name)) return found;
  auto project = CreateProject(wxEmptyString, "OpenOrCreate");
  // Rename moves the new directory to the name's directory form. Its result is ignored, so a taken
  // name leaves the project under its numbered default.
  if (project) project->Rename(name);
  return project;
}

Project* GetTemplatesProject(bool create) {
  std::lock_guard<std::recursive_mutex> lock(ListMutex());
  std::unique_ptr<Project>& cached = TemplatesProject();
  // The pointer stays owned here and stays valid until ClearProjects resets it.
  if (cached) return cached.get();
  cached = FindProjectByName(kTemplatesProjectName);
  // The templates project's connection gets no label.
  if (!cached && create) cached = CreateProject(kTemplatesProjectName, nullptr);
  return cached.get();
}

bool SetActiveProjectByName(const wxString& name) {
  ProjectArray projects;
  ListProjects(projects, false);
  for (auto& project : projects) {
    // Case is ignored here; a project named exactly "Templates" is never a candidate, because
    // ListProjects leaves it out.
    if (project->GetName().IsSameAs(name, false)) {
      project->SetActive(true);
      return true;
    }
  }
  auto project = CreateProject(wxEmptyString, "Set active project");
  if (!project) return false;
  project->Rename(name);
  project->SetActive(true);
  return true;
}

std::unique_ptr<Project> OpenStartupProject(const char* label, bool create) {
  std::unique_ptr<Project> chosen;
  {
    std::lock_guard<std::recursive_mutex> lock(ListMutex());
    wxFileName& active = ActiveDirectory();
    if (!active.IsOk()) {
      wxString text;
      // "active_project.txt" is read only while no active directory is remembered, so after
      // ClearProjects the next start reads it again.
      if (ReadTextFile(ToPath(GetProjectsRoot()) / kActiveProjectFileName, text) && !text.empty())
        active = wxFileName::DirName(text);
    }
    auto project = std::make_unique<Project>();
    project->SetDatabaseName(label);
    // The remembered project is returned without SetActive being called again.
    if (active.IsOk() && project->OpenDirectory(active.GetPath(wxPATH_GET_VOLUME))) return project;

    ProjectArray projects;
    if (ListProjects(projects, false) == 0) {
      if (!create) return nullptr;
      chosen = CreateProject(wxEmptyString, "First empty project");
      if (!chosen) return nullptr;
    } else {
      // The first project in directory-listing order, which std::filesystem does not define.
      chosen = std::move(projects.front());
    }
  }
  // Activation opens the project for the instrument under the Instrument lock, so it runs
  // after the project-list mutex is released: the lock order stays Instrument lock first.
  chosen->SetDatabaseName(label);
  chosen->SetActive(true);
  return chosen;
}

void ClearProjects() {
  std::lock_guard<std::recursive_mutex> lock(ListMutex());
  ListedProjects().clear();
  TemplatesProject().reset();
  ActiveDirectory().Clear();
}

uint64_t GetProjectDirSize(Project& project) {
  // The cache serves only inactive projects with a non-zero size. The active project, which may
  // still be growing, is measured on every call.
  if (!project.IsActive() && project.GetDirSizeCache() != 0) return project.GetDirSizeCache();
  uint64_t total = 0;
  std::error_code ec;
  for (fs::recursive_directory_iterator
           it(DirectoryPath(project), fs::directory_options::skip_permission_denied, ec),
       end;
       !ec && it != end; it.increment(ec)) {
    std::error_code sizeError;
    if (it->is_regular_file(sizeError)) {
      const auto size = it->file_size(sizeError);
      // Files whose size cannot be read are left out of the total rather than ending the walk.
      if (!sizeError) total += size;
    }
  }
  // When the walk stops on an error, the partial total is cached and returned.
  project.SetDirSizeCache(total);
  return total;
}

void SetActiveTaskIdCache(int id) {
  std::lock_guard<std::recursive_mutex> lock(ActiveTaskMutex());
  // One value for all Project objects in the process, guarded by its own mutex apart from the list
  // mutex.
  activeTaskId = id;
}

int GetActiveTaskIdCache() {
  std::lock_guard<std::recursive_mutex> lock(ActiveTaskMutex());
  return activeTaskId;
}

void SetOpenActiveProjectHook(OpenActiveProjectHook hook) { openActiveProjectHook.store(hook); }
// Returns null until SetOpenActiveProjectHook has installed a hook.
OpenActiveProjectHook GetOpenActiveProjectHook() { return openActiveProjectHook.load(); }
