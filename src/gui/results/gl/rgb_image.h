// The SGI image file reader (.rgb): verbatim and run-length encoded files of 1 to 4 channels.
// Every header field, table entry, row and run is checked against the file and the image
// before it is used; an absurd header is refused before anything is allocated.
#pragma once

#include <string>

#include "gui/results/gl/image.h"

class CRgbImage : public CFileImage {
 public:
  // Largest width and height read. Glyph grids and icons are far smaller; the limit keeps a
  // damaged header from asking for gigabytes.
  static constexpr int kMaxSide = 4096;

  CRgbImage() = default;
  explicit CRgbImage(std::string fileName) : CFileImage(std::move(fileName)) {}

  // With it set, the image gets one channel more than the file has (left 0).
  void SetAddAlpha(bool addAlpha) { addAlpha_ = addAlpha; }
  // False when the file cannot be opened, is not an SGI image, has a header out of range or
  // ends early or is damaged in its rows; the image then keeps what it had reached (a refused
  // header leaves it unchanged).
  bool Load() override;

 private:
  bool addAlpha_ = false;
};
