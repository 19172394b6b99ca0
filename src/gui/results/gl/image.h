// In-memory pixel images of the drawing toolkit and the file-backed image base. Pixels are
// bytes-per-pixel bytes (red, green, blue, alpha) row after row from row 0; every access outside
// the image or beyond a pixel's channels does nothing, so no operation writes past the buffer.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "core/utils.h"

class CImage : public CBase {
 public:
  CImage();

  // Ignored unless both are positive; allocates a new buffer (zeroed) of the new size.
  void SetSize(int width, int height);
  // Stores n and its OpenGL format and reallocates for the current size (none while unset).
  void SetBytesPerPixel(int n);
  int GetWidth() const { return width_; }
  int GetHeight() const { return height_; }
  int GetBytesPerPixel() const { return bytesPerPixel_; }
  unsigned char* GetData() const { return data_.get(); }
  // Bytes in the buffer (0 without one).
  size_t GetDataSize() const { return dataSize_; }
  // The format that the bytes per pixel call for.
  int GetGLFormat() const;
  // The format stored with the bytes per pixel.
  int GetGLFormatValue() const { return glFormat_; }
  // Takes the buffer (allocated with new[], sized for the image) and frees the old one.
  void SetData(unsigned char* buffer);

  bool Contains(int x, int y) const { return x >= 0 && y >= 0 && x < width_ && y < height_; }
  void SetPixel(int x, int y, unsigned char r, unsigned char g, unsigned char b);
  void GetPixel(int x, int y, unsigned char& r, unsigned char& g, unsigned char& b) const;
  void SetAlpha(int x, int y, unsigned char a);
  // 0 outside the image or without an alpha channel.
  unsigned char GetAlpha(int x, int y) const;
  void SetChannel(int x, int y, int channel, unsigned char value);
  void Fill(unsigned char r, unsigned char g, unsigned char b);
  void FillAlpha(unsigned char a);
  // Black; with 4 bytes per pixel also fully opaque.
  void Clear();
  void Invert();
  // Rectangles include both corners and need both corners inside the image.
  void FillRect(int x1, int y1, int x2, int y2, unsigned char r, unsigned char g, unsigned char b);
  void FillRectAlpha(int x1, int y1, int x2, int y2, unsigned char a);
  void DrawRect(int x1, int y1, int x2, int y2, unsigned char r, unsigned char g, unsigned char b);
  void DrawRectAlpha(int x1, int y1, int x2, int y2, unsigned char a);
  void ReplaceColour(unsigned char r1, unsigned char g1, unsigned char b1, unsigned char r2,
                     unsigned char g2, unsigned char b2);
  // Mode -1 tests all of r, g, b against t, 1 only g, 2 only b, any other only r.
  void AlphaFromThreshold(unsigned char t, int mode, unsigned char aPass, unsigned char aFail);
  void AlphaFromIntensity();
  // Copies source pixels x1..x2, y1..y2 to (dx, dy) onwards.
  void CopyRegion(const CImage& source, int x1, int x2, int y1, int y2, int dx, int dy);

 private:
  // The byte of channel c of pixel (x, y), or null outside the image or its channels.
  unsigned char* Byte(int x, int y, int channel) const;
  bool CornersInside(int x1, int y1, int x2, int y2) const {
    return Contains(x1, y1) && Contains(x2, y2);
  }

  int width_ = -1;
  int height_ = -1;
  int bytesPerPixel_ = 3;
  std::unique_ptr<unsigned char[]> data_;
  size_t dataSize_ = 0;
  int glFormat_;
};

class CFileImage : public CImage {
 public:
  CFileImage() = default;
  explicit CFileImage(std::string fileName) : fileName_(std::move(fileName)) {}

  void SetFileName(const std::string& fileName) { fileName_ = fileName; }
  const std::string& GetFileName() const { return fileName_; }
  // Reads the file into the image; the base reads nothing.
  virtual bool Load() { return true; }

 protected:
  std::string fileName_;
};
