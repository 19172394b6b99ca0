// Instrument identity. The board value is written once by the receiver's construction and
// read from other threads, hence atomic; the serial-number cache has a mutex of its own,
// since any thread may ask for the number first.
#include "core/instrument_identity.h"

#include <wx/config.h>
#include <wx/convauto.h>
#include <wx/ffile.h>
#include <wx/stdpaths.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <mutex>

#include "core/config.h"
#include "core/version.h"

namespace {

std::atomic<int> boardValue{0};

std::mutex serialNumberMutex;
wxString serialNumberCache;  // guarded by serialNumberMutex

// Reads a text value, recording the default when the key is missing. The caller holds
// ConfigMutex.
wxString ReadConfigText(const wxString& key, const wxString& defaultValue) {
  wxString value;
  wxConfigBase::Get()->Read(key, &value, defaultValue);
  return value;
}

}  // namespace

wxString GetXmlDirectory() {
  const wxString defaultDirectory = wxStandardPaths::Get().GetDocumentsDir() + "/protocols";
  wxMutexLocker lock(ConfigMutex);
  return ReadConfigText("/Instrument/xml_directory", defaultDirectory);
}

wxString GetSerialNumber() {
  {
    std::lock_guard<std::mutex> cacheLock(serialNumberMutex);
    if (!serialNumberCache.empty()) {
      return serialNumberCache;
    }
  }
  wxString serialNumber;
  {
    wxMutexLocker lock(ConfigMutex);
    const wxString fileName = ReadConfigText("/Instrument/SerialNumberFileName", "/etc/hostname");
    std::error_code ec;
    if (std::filesystem::is_regular_file(fileName.utf8_string(), ec)) {
      wxFFile file(fileName, "rb");
      if (!file.IsOpened() || !file.ReadAll(&serialNumber, wxConvAuto())) {
        serialNumber.clear();
      }
    }
  }
  serialNumber.Trim(true);
  std::lock_guard<std::mutex> cacheLock(serialNumberMutex);
  serialNumberCache = serialNumber;
  return serialNumber;
}

void ForgetSerialNumber() {
  std::lock_guard<std::mutex> cacheLock(serialNumberMutex);
  serialNumberCache.clear();
}

wxString FormatVersionText(const char* version, const char* revision, int shortForm) {
  if (shortForm != 0) {
    int major = 0;
    int minor = 0;
    int patch = 0;
    if (std::sscanf(version, "%d.%d.%d", &major, &minor, &patch) == 3) {
      return wxString(version);
    }
  }
  return wxString::Format("%s(%s)", version, revision);
}

wxString GetVersionText(int shortForm) {
  return FormatVersionText(GetVersion(), GetRevision(), shortForm);
}

void SetBoardValue(int value) { boardValue.store(value); }

int GetBoardValue() { return boardValue.load(); }
