// The GUI's progress dialogs for the lower layers: the opener that the application installs
// (core's progress hook) shows a registered ZulProgressDialog for as long as its caller keeps
// it. GUI thread only.
#pragma once

#include <wx/string.h>

#include <memory>

#include "core/progress.h"

// A registered progress dialog with that title, text and range, parented to the top window.
std::unique_ptr<LoadProgress> OpenZulProgress(const wxString& title, const wxString& message,
                                              int maximum);
