// SGI image reader. All numbers in the file are big-endian; row 0 of the file is the bottom of
// the picture and becomes row 0 of the image.
#include "gui/results/gl/rgb_image.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <vector>

namespace {

constexpr int kSgiMagic = 474;
constexpr std::streamoff kHeaderBytes = 512;
// The row buffers of the format's reference reader hold 256 bytes per pixel of a row; a row
// that claims more compressed bytes than that is damaged.
constexpr uint64_t kRowBufferFactor = 256;
constexpr unsigned char kRunCountMask = 0x7f;
constexpr unsigned char kLiteralRunFlag = 0x80;

uint16_t Be16(const unsigned char* p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); }
uint32_t Be32(const unsigned char* p) {
  return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

// Expands one run-length encoded row into `row` (its size is the image width). False when a
// run needs bytes the row data lacks or would write past the row.
bool ExpandRow(const std::vector<unsigned char>& in, std::vector<unsigned char>& row) {
  size_t i = 0;
  size_t out = 0;
  while (i < in.size()) {
    const unsigned char head = in[i++];
    const size_t count = head & kRunCountMask;
    if (count == 0) return true;
    if (out + count > row.size()) return false;
    if (head & kLiteralRunFlag) {
      if (i + count > in.size()) return false;
      for (size_t k = 0; k < count; ++k) row[out++] = in[i++];
    } else {
      if (i >= in.size()) return false;
      const unsigned char value = in[i++];
      for (size_t k = 0; k < count; ++k) row[out++] = value;
    }
  }
  // The row's bytes ended without an end mark: what they gave is the row.
  return true;
}

}  // namespace

bool CRgbImage::Load() {
  std::error_code error;
  if (!std::filesystem::is_regular_file(fileName_, error)) return false;
  const uintmax_t fileSize = std::filesystem::file_size(fileName_, error);
  if (error) return false;
  std::ifstream file(fileName_, std::ios::binary);
  if (!file) return false;

  unsigned char header[kHeaderBytes];
  if (!file.read(reinterpret_cast<char*>(header), kHeaderBytes)) return false;
  if (Be16(header) != kSgiMagic) return false;
  const bool runLength = header[2] != 0;
  const int bytesPerChannel = header[3];
  const int xSize = Be16(header + 6);
  const int ySize = Be16(header + 8);
  const int zSize = Be16(header + 10);
  if (bytesPerChannel != 1 && bytesPerChannel != 2) return false;
  if (zSize < 1 || zSize > 4) return false;
  if (xSize < 1 || ySize < 1 || xSize > kMaxSide || ySize > kMaxSide) return false;

  SetBytesPerPixel(addAlpha_ ? zSize + 1 : zSize);
  SetSize(xSize, ySize);

  if (runLength) {
    const uint64_t rows = uint64_t(ySize) * uint64_t(zSize);
    if (uint64_t(kHeaderBytes) + 8 * rows > fileSize) return false;
    std::vector<unsigned char> tables(8 * rows);
    if (!file.read(reinterpret_cast<char*>(tables.data()), std::streamsize(tables.size())))
      return false;
    const uint64_t maxRowBytes = kRowBufferFactor * uint64_t(xSize);
    std::vector<unsigned char> packed;
    std::vector<unsigned char> row(static_cast<size_t>(xSize));
    for (int y = 0; y < ySize; ++y) {
      for (int c = 0; c < zSize; ++c) {
        const uint64_t entry = uint64_t(y) + uint64_t(c) * uint64_t(ySize);
        const uint64_t offset = Be32(tables.data() + 4 * entry);
        const uint64_t length = Be32(tables.data() + 4 * (rows + entry));
        if (length > maxRowBytes || offset + length > fileSize) return false;
        packed.resize(static_cast<size_t>(length));
        file.clear();
        file.seekg(std::streamoff(offset));
        if (!file.read(reinterpret_cast<char*>(packed.data()), std::streamsize(length)))
          return false;
        std::fill(row.begin(), row.end(), 0);
        if (!ExpandRow(packed, row)) return false;
        for (int x = 0; x < xSize; ++x) SetChannel(x, y, c, row[size_t(x)]);
      }
    }
    return true;
  }

  // Verbatim: channel planes, each row after row; of a 2-byte value the low-order byte counts.
  std::vector<unsigned char> line(size_t(xSize) * size_t(bytesPerChannel));
  for (int c = 0; c < zSize; ++c) {
    for (int y = 0; y < ySize; ++y) {
      file.read(reinterpret_cast<char*>(line.data()), std::streamsize(line.size()));
      const size_t got = static_cast<size_t>(file.gcount());
      const size_t values = got / size_t(bytesPerChannel);
      for (size_t x = 0; x < values; ++x) {
        const unsigned char value = line[x * size_t(bytesPerChannel) + size_t(bytesPerChannel - 1)];
        SetChannel(int(x), y, c, value);
      }
      if (got < line.size()) return false;
    }
  }
  return true;
}
