// Fuzzes opening a project whose project.db is any bytes: the schema check and upgrade,
// then the reads the console and start-up make (tasks with statistics, counts, ids).
#include <wx/config.h>
#include <wx/wxsqlite3.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <vector>

#include "core/config.h"
#include "core/locks.h"
#include "fuzz_support.h"
#include "store/project.h"
#include "store/task.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::InitToolkit();
  // Projects are looked up below the configured root; the scratch directory is it.
  OpenConfig(wxString::FromUTF8((fuzz::ScratchDir() / "quorvane.conf").string()));
  {
    wxMutexLocker lock(ConfigMutex);
    wxConfigBase::Get(false)->Write("/Projects/DirectoryPath",
                                    wxString::FromUTF8(fuzz::ScratchDir().string()));
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::filesystem::path dir = fuzz::ScratchDir() / "fuzzed";
  std::error_code ignored;
  std::filesystem::remove_all(dir, ignored);
  std::filesystem::create_directories(dir);
  fuzz::WriteInput("fuzzed/project.db", data, size);
  {
    // The console and start-up read projects with the instrument held.
    InstrumentLocker lock(__FILE__, __LINE__);
    Project project;
    if (project.OpenDirectory(wxString::FromUTF8(dir.string()))) {
      try {
        project.GetDatabase();
        std::vector<std::unique_ptr<Task>> tasks;
        project.GetTasks(tasks, true);
        project.CountTasks();
        project.GetActiveTaskId();
        project.GetLastMeasureId();
        project.GetActiveTaskName();
      } catch (const wxSQLite3Exception&) {
        // Reported by the callers; what matters here is that nothing crashes.
      }
      project.Close();
    }
  }
  ClearProjects();
  return 0;
}
