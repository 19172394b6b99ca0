// The art provider: images directory from the configuration, id lookup in the fixed table,
// loading with the installed image handlers.
#include "gui/framework/art_provider.h"

#include <wx/config.h>
#include <wx/filename.h>
#include <wx/image.h>
#include <wx/log.h>
#include <wx/thread.h>

#include <cstdio>

#include "core/config.h"
#include "gui/framework/art_ids.h"

namespace {
const char* const kImagesDirKey = "/UI/ImagesDirPath";
const char* const kDefaultImagesDir = "/usr/share/quorvane/ui_images";
}  // namespace

wxString ImagesDirFromSetting(const wxString& setting) {
  return wxFileName::DirName(setting).GetPath(wxPATH_GET_VOLUME | wxPATH_GET_SEPARATOR);
}

ZulArtProvider::ZulArtProvider() {
  wxString configured;
  {
    wxMutexLocker lock(ConfigMutex);
    wxConfigBase::Get()->Read(kImagesDirKey, &configured, kDefaultImagesDir);
  }
  imagesDir_ = ImagesDirFromSetting(configured);
  if (!wxFileName::DirExists(imagesDir_)) {
    wxLogFatalError(
        "UI Images directory \"%s\"does not exist. Check UI/ImagesDirPath in configuration",
        imagesDir_);
  }
}

wxBitmap ZulArtProvider::CreateBitmap(const wxArtID& id, const wxArtClient& /*client*/,
                                      const wxSize& /*size*/) {
  const wxString file = ArtFileForId(id);
  if (file.empty()) {
    printf("art_mgr: can not find art_id=%s\n", static_cast<const char*>(id.mb_str()));
    return wxNullBitmap;
  }
  // A missing or unreadable file leaves the image invalid and is drawn empty. The failure is
  // printed here: the toolkit's own error report would become a modal message box, which the
  // keypad cannot close and which would keep the program from ending.
  const wxString path = imagesDir_ + file;
  wxImage image;
  {
    wxLogNull quiet;
    image.LoadFile(path, wxBITMAP_TYPE_ANY, -1);
  }
  if (!image.IsOk()) {
    fprintf(stderr, "art_mgr: can not load %s\n", static_cast<const char*>(path.mb_str()));
    return wxBitmap();
  }
  return wxBitmap(image);
}

int AddImageIfValid(wxImageList& list, const wxBitmap& bitmap) {
  return bitmap.IsOk() ? list.Add(bitmap) : -1;
}
