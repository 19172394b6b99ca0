// Opening and closing of the process's configuration file. The per-user file is layered
// over the system-wide file; reads record their defaults, so after a run the per-user file
// lists every key the program read that the system-wide file does not supply.
#include "core/config.h"

#include <wx/config.h>
#include <wx/convauto.h>
#include <wx/fileconf.h>

wxMutex ConfigMutex;

namespace {

const char kAppName[] = "Quorvane";
// Nothing in the file's location or content depends on the vendor text.
const char kVendorName[] = "Quorvane";

// Owned here from OpenConfig to CloseConfig; guarded by ConfigMutex.
wxFileConfig* g_config = nullptr;

}  // namespace

void OpenConfig(const wxString& localFile, const wxString& globalFile) {
  wxMutexLocker lock(ConfigMutex);
  if (g_config != nullptr) {
    return;
  }
  // Both files are read, the system-wide one first; writes go to the per-user file only.
  // wxConvAuto reads UTF-8 unless a byte-order mark names another Unicode encoding, and
  // writes UTF-8 without a mark.
  g_config = new wxFileConfig(kAppName, kVendorName, localFile, globalFile,
                              wxCONFIG_USE_LOCAL_FILE | wxCONFIG_USE_GLOBAL_FILE, wxConvAuto());
  g_config->SetRecordDefaults(true);
  wxConfigBase::Set(g_config);
}

void CloseConfig() {
  wxMutexLocker lock(ConfigMutex);
  wxConfigBase::Set(nullptr);
  delete g_config;  // writes the per-user file if it changed
  g_config = nullptr;
}
