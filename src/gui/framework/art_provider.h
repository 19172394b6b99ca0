// The art provider of the program: serves every "zulART_" image id as the bitmap of its file
// below the images directory ("/UI/ImagesDirPath"). Images come at their natural size and are
// read again on every request; the toolkit's provider stack caches them.
#pragma once

#include <wx/artprov.h>
#include <wx/imaglist.h>
#include <wx/string.h>

// The configured images directory as a directory path with its volume part and a trailing
// separator: "/a/b" and "/a/b/" both give "/a/b/".
wxString ImagesDirFromSetting(const wxString& setting);

class ZulArtProvider : public wxArtProvider {
 public:
  // Reads the images directory from the configuration (default "/usr/share/quorvane/ui_images")
  // and ends the program through the toolkit's fatal-error log when it does not exist.
  ZulArtProvider();
  ~ZulArtProvider() override = default;

  // Ends with a separator.
  const wxString& GetImagesDir() const { return imagesDir_; }

 protected:
  // Only the id is used: the client and the size change nothing. An id outside the table
  // prints one not-found line and gives the null bitmap; a known id whose file is missing or
  // unreadable gives an invalid bitmap, a line on standard error and no toolkit error (which
  // would be a modal message box).
  wxBitmap CreateBitmap(const wxArtID& id, const wxArtClient& client, const wxSize& size) override;

 private:
  wxString imagesDir_;
};

// Appends the bitmap to the image list and answers its index; a bitmap that could not be
// loaded is not added and answers -1 (no image).
int AddImageIfValid(wxImageList& list, const wxBitmap& bitmap);
