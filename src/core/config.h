// The one configuration file of the process: opened at start-up, written and closed at exit,
// and guarded by ConfigMutex. Every access, in every thread, is one short block that holds
// ConfigMutex through a wxMutexLocker and goes through wxConfigBase::Get().
#pragma once

#include <wx/string.h>
#include <wx/thread.h>

// Guards the configuration object and the toolkit's global configuration pointer. Not
// recursive: a second lock from the owning thread fails at once (the locker's IsOk() is
// false) instead of blocking, so a nested access runs under the outer block's lock.
extern wxMutex ConfigMutex;

// Opens the configuration and installs it as the toolkit's global configuration. The
// per-user file is localFile, or the toolkit's per-user file in the home directory when it
// is empty (a relative name is taken relative to the home directory). The system-wide file
// read beneath it is globalFile, or the toolkit's file in "/etc" when it is empty. Only the
// first call has an effect; later calls leave the open configuration in use.
void OpenConfig(const wxString& localFile, const wxString& globalFile = wxEmptyString);

// Deletes the configuration, which writes the per-user file when anything in it changed,
// and leaves no global configuration installed. The last access to the configuration.
void CloseConfig();
