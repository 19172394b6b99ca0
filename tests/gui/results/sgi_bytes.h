// Builders of small SGI image files for the reader's tests and the fuzzer's seeds: a header
// of 512 bytes, verbatim channel planes, or run-length encoded rows with their tables.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace sgi {

using Bytes = std::vector<unsigned char>;

inline void Put16(Bytes& out, size_t at, unsigned v) {
  out[at] = static_cast<unsigned char>(v >> 8);
  out[at + 1] = static_cast<unsigned char>(v);
}
inline void Put32(Bytes& out, size_t at, uint32_t v) {
  for (int k = 0; k < 4; ++k) out[at + size_t(k)] = static_cast<unsigned char>(v >> (24 - 8 * k));
}

inline Bytes Header(int storage, int bytesPerChannel, unsigned x, unsigned y, unsigned z,
                    unsigned magic = 474) {
  Bytes out(512, 0);
  Put16(out, 0, magic);
  out[2] = static_cast<unsigned char>(storage);
  out[3] = static_cast<unsigned char>(bytesPerChannel);
  Put16(out, 4, 3);
  Put16(out, 6, x);
  Put16(out, 8, y);
  Put16(out, 10, z);
  return out;
}

// A verbatim file: the planes' bytes follow the header as given.
inline Bytes Verbatim(unsigned x, unsigned y, unsigned z, const Bytes& planes,
                      int bytesPerChannel = 1) {
  Bytes out = Header(0, bytesPerChannel, x, y, z);
  out.insert(out.end(), planes.begin(), planes.end());
  return out;
}

// A run-length encoded file; rows[y + c * ySize] is the packed row of row y, channel c.
inline Bytes RunLength(unsigned x, unsigned y, unsigned z, const std::vector<Bytes>& rows) {
  Bytes out = Header(1, 1, x, y, z);
  const size_t tables = out.size();
  out.resize(tables + 8 * rows.size());
  for (size_t i = 0; i < rows.size(); ++i) {
    Put32(out, tables + 4 * i, static_cast<uint32_t>(out.size()));
    Put32(out, tables + 4 * (rows.size() + i), static_cast<uint32_t>(rows[i].size()));
    out.insert(out.end(), rows[i].begin(), rows[i].end());
  }
  return out;
}

inline std::string AsString(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

}  // namespace sgi
