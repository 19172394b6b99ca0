// The walk over a project's files that collects its raw sample files and phase-request files
// for a re-analysis. What a file is, and what is collected, is the measurement engine's
// business: it installs the handler and the recalculation at start-up, and the traverser only
// holds what the handler collected.
#pragma once

#include <wx/string.h>

#include <memory>

class Project;

// What the engine's handler collects; the traverser owns it.
class RawFileRecords {
 public:
  virtual ~RawFileRecords() = default;
};

class RawFileTraverser {
 public:
  // Hands the file to the installed handler; nothing without one.
  void OnFile(const wxString& path);
  std::unique_ptr<RawFileRecords>& Records() { return records_; }
  void Clear() { records_.reset(); }

 private:
  std::unique_ptr<RawFileRecords> records_;
};

// The engine's side: the handler of each file found, and the re-analysis of what was
// collected into the project's recalculation table.
struct RawDataHooks {
  void (*handleFile)(RawFileTraverser& traverser, const wxString& path) = nullptr;
  void (*recalculate)(RawFileTraverser& traverser, Project& project) = nullptr;
};
void SetRawDataHooks(const RawDataHooks& hooks);
RawDataHooks GetRawDataHooks();
