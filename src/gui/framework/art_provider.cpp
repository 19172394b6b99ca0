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
  // A missing or unreadable file leaves the image invalid; the toolkit logs its own error.
  wxImage image;
  image.LoadFile(imagesDir_ + file, wxBITMAP_TYPE_ANY, -1);
  return image.IsOk() ? wxBitmap(image) : wxBitmap();
}

int AddImageIfValid(wxImageList& list, const wxBitmap& bitmap) {
  return bitmap.IsOk() ? list.Add(bitmap) : -1;
}
