// Pixel images: allocation, the per-pixel and whole-image operations, all bounded by the
// image's size and channel count.
#include "gui/results/gl/image.h"

#include <GL/gl.h>

#include <algorithm>

namespace {

// Any other count, including 3 and invalid values, falls back to GL_RGB.
int FormatFor(int bytesPerPixel) {
  switch (bytesPerPixel) {
    case 1:
      return GL_LUMINANCE;
    case 2:
      return GL_LUMINANCE_ALPHA;
    case 4:
      return GL_RGBA;
    default:
      return GL_RGB;
  }
}

// Index 3 exists only with 4 bytes per pixel, so on other images Byte returns null and alpha reads
// and writes do nothing.
constexpr int kAlphaChannel = 3;

}  // namespace

CImage::CImage() : glFormat_(GL_RGB) {}

void CImage::SetSize(int width, int height) {
  if (width <= 0 || height <= 0) return;
  width_ = width;
  height_ = height;
  // The size is computed in size_t so that large images cannot overflow int; for example, 640 x
  // 480 x 4 gives 1,228,800 bytes. A negative pixel size gives an empty buffer. Old pixels are
  // discarded, not copied.
  const size_t bytes = static_cast<size_t>(width) * static_cast<size_t>(height) *
                       static_cast<size_t>(std::max(bytesPerPixel_, 0));
  // Zeroed: a reader that stops early or fills fewer channels leaves defined pixels.
  data_.reset(new unsigned char[bytes]());
  dataSize_ = bytes;
}

void CImage::SetBytesPerPixel(int n) {
  bytesPerPixel_ = n;
  glFormat_ = FormatFor(n);
  // Reallocating zeroes the image, so every pixel written before this call is lost.
  if (width_ > 0 && height_ > 0) SetSize(width_, height_);
}

// This is recomputed from bytesPerPixel_; it matches glFormat_, which the constructor sets to
// GL_RGB for the default of 3.
int CImage::GetGLFormat() const { return FormatFor(bytesPerPixel_); }

void CImage::SetData(unsigned char* buffer) {
  data_.reset(buffer);
  // The recorded size comes from the current width, height and pixel size, so set these before
  // handing over a buffer.
  dataSize_ = buffer == nullptr || width_ <= 0 || height_ <= 0
                  ? 0
                  : static_cast<size_t>(width_) * static_cast<size_t>(height_) *
                        static_cast<size_t>(std::max(bytesPerPixel_, 0));
}

unsigned char* CImage::Byte(int x, int y, int channel) const {
  if (!data_ || !Contains(x, y) || channel < 0 || channel >= bytesPerPixel_) return nullptr;
  // The index is (y * width + x) * bpp + channel. For example, with width 10 and 4 bytes per
  // pixel, pixel (2, 1) channel 3 is (10 + 2) * 4 + 3 = 51.
  const size_t index =
      (static_cast<size_t>(y) * static_cast<size_t>(width_) + static_cast<size_t>(x)) *
          static_cast<size_t>(bytesPerPixel_) +
      static_cast<size_t>(channel);
  // The final check keeps an index that exceeds the recorded buffer size from being used.
  return index < dataSize_ ? data_.get() + index : nullptr;
}

void CImage::SetChannel(int x, int y, int channel, unsigned char value) {
  if (unsigned char* byte = Byte(x, y, channel)) *byte = value;
}

void CImage::SetPixel(int x, int y, unsigned char r, unsigned char g, unsigned char b) {
  // With 1 or 2 bytes per pixel, only the channels that exist are written; the others are ignored.
  SetChannel(x, y, 0, r);
  SetChannel(x, y, 1, g);
  SetChannel(x, y, 2, b);
}

void CImage::GetPixel(int x, int y, unsigned char& r, unsigned char& g, unsigned char& b) const {
  // Outputs for missing channels are left unchanged, so callers initialise them to 0 first.
  if (const unsigned char* byte = Byte(x, y, 0)) r = *byte;
  if (const unsigned char* byte = Byte(x, y, 1)) g = *byte;
  if (const unsigned char* byte = Byte(x, y, 2)) b = *byte;
}

void CImage::SetAlpha(int x, int y, unsigned char a) { SetChannel(x, y, kAlphaChannel, a); }

unsigned char CImage::GetAlpha(int x, int y) const {
  const unsigned char* byte = Byte(x, y, kAlphaChannel);
  return byte != nullptr ? *byte : 0;
}

void CImage::Fill(unsigned char r, unsigned char g, unsigned char b) {
  // Each pixel goes through the bounds-checked path, which costs a check per channel but cannot
  // overrun the buffer.
  for (int y = 0; y < height_; ++y)
    for (int x = 0; x < width_; ++x) SetPixel(x, y, r, g, b);
}

void CImage::FillAlpha(unsigned char a) {
  for (int y = 0; y < height_; ++y)
    for (int x = 0; x < width_; ++x) SetAlpha(x, y, a);
}

void CImage::Clear() {
  Fill(0, 0, 0);
  // Only a 4-byte image gets opaque alpha; other pixel sizes have no alpha channel.
  if (bytesPerPixel_ == 4) FillAlpha(255);
}

void CImage::Invert() {
  for (int y = 0; y < height_; ++y) {
    for (int x = 0; x < width_; ++x) {
      // Alpha is left untouched; only the first three channels are inverted.
      for (int c = 0; c < 3; ++c) {
        if (unsigned char* byte = Byte(x, y, c)) *byte = static_cast<unsigned char>(255 - *byte);
      }
    }
  }
}

void CImage::FillRect(int x1, int y1, int x2, int y2, unsigned char r, unsigned char g,
                      unsigned char b) {
  // Both corners are inclusive, so (0,0)-(2,2) fills 9 pixels. If x1 > x2 or y1 > y2, the loops
  // run zero times.
  if (!CornersInside(x1, y1, x2, y2)) return;
  for (int y = y1; y <= y2; ++y)
    for (int x = x1; x <= x2; ++x) SetPixel(x, y, r, g, b);
}

void CImage::FillRectAlpha(int x1, int y1, int x2, int y2, unsigned char a) {
  if (!CornersInside(x1, y1, x2, y2)) return;
  for (int y = y1; y <= y2; ++y)
    for (int x = x1; x <= x2; ++x) SetAlpha(x, y, a);
}

void CImage::DrawRect(int x1, int y1, int x2, int y2, unsigned char r, unsigned char g,
                      unsigned char b) {
  if (!CornersInside(x1, y1, x2, y2)) return;
  // Corner pixels are written twice. If x1 == x2, the result is a single vertical line.
  for (int x = x1; x <= x2; ++x) {
    SetPixel(x, y1, r, g, b);
    SetPixel(x, y2, r, g, b);
  }
  for (int y = y1; y <= y2; ++y) {
    SetPixel(x1, y, r, g, b);
    SetPixel(x2, y, r, g, b);
  }
}

void CImage::DrawRectAlpha(int x1, int y1, int x2, int y2, unsigned char a) {
  if (!CornersInside(x1, y1, x2, y2)) return;
  for (int x = x1; x <= x2; ++x) {
    SetAlpha(x, y1, a);
    SetAlpha(x, y2, a);
  }
  for (int y = y1; y <= y2; ++y) {
    SetAlpha(x1, y, a);
    SetAlpha(x2, y, a);
  }
}

void CImage::ReplaceColour(unsigned char r1, unsigned char g1, unsigned char b1, unsigned char r2,
                           unsigned char g2, unsigned char b2) {
  for (int y = 0; y < height_; ++y) {
    for (int x = 0; x < width_; ++x) {
      unsigned char r = 0, g = 0, b = 0;
      GetPixel(x, y, r, g, b);
      // The match must be exact. On images with fewer than three channels, the missing ones read
      // as 0.
      if (r == r1 && g == g1 && b == b1) SetPixel(x, y, r2, g2, b2);
    }
  }
}

void CImage::AlphaFromThreshold(unsigned char t, int mode, unsigned char aPass,
                                unsigned char aFail) {
  // Images without an alpha channel are left unchanged. For example, with t = 128 and mode 0, a
  // pixel with r = 200 gets aPass.
  if (bytesPerPixel_ < 4) return;
  for (int y = 0; y < height_; ++y) {
    for (int x = 0; x < width_; ++x) {
      unsigned char r = 0, g = 0, b = 0;
      GetPixel(x, y, r, g, b);
      bool pass;
      switch (mode) {
        case -1:
          pass = r >= t && g >= t && b >= t;
          break;
        case 1:
          pass = g >= t;
          break;
        case 2:
          pass = b >= t;
          break;
        default:
          pass = r >= t;
          break;
      }
      SetAlpha(x, y, pass ? aPass : aFail);
    }
  }
}

void CImage::AlphaFromIntensity() {
  if (bytesPerPixel_ < 4) return;
  for (int y = 0; y < height_; ++y) {
    for (int x = 0; x < width_; ++x) {
      unsigned char r = 0, g = 0, b = 0;
      GetPixel(x, y, r, g, b);
      // The mean is truncated: (255 + 0 + 1) / 3 = 85.33 gives 85.
      SetAlpha(x, y, static_cast<unsigned char>((double(r) + double(g) + double(b)) / 3.0));
    }
  }
}

// Note the argument order: x1, x2 come before y1, y2. Source pixel (x1, y1) lands at (dx, dy),
// source pixels outside the source are skipped, and destination pixels outside this image are
// dropped by SetPixel.
void CImage::CopyRegion(const CImage& source, int x1, int x2, int y1, int y2, int dx, int dy) {
  for (int y = y1; y <= y2; ++y) {
    for (int x = x1; x <= x2; ++x) {
      if (!source.Contains(x, y)) continue;
      unsigned char r = 0, g = 0, b = 0;
      source.GetPixel(x, y, r, g, b);
      SetPixel(dx + x - x1, dy + y - y1, r, g, b);
    }
  }
}
