// Draws the texture font's glyph grid: a 256 x 256 SGI image (verbatim, 3 channels) of 16 x 16
// cells, cell i holding character code i + 32 in white on black, the top-left cell the space.
// Headless (FreeType only), so the build makes the file itself.
// Usage: make_font_rgb <font file> <output .rgb>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr int kCellPx = 16;
constexpr int kGridCells = 16;
constexpr int kImagePx = kCellPx * kGridCells;
constexpr int kChannels = 3;
constexpr int kFirstCode = 32;
// The glyphs are placed in the advance the font draws them with (0.78 of a cell) and sized
// so that ascender and descender fit the cell.
constexpr double kAdvanceCells = 0.78;
constexpr int kGlyphPx = 13;
// Codes without a printable Latin-1 glyph (DEL and the C1 controls) stay empty.
constexpr unsigned kFirstC1 = 127;
constexpr unsigned kLastC1 = 159;
constexpr unsigned kLastLatin1 = 255;

constexpr int kSgiMagic = 474;
constexpr int kHeaderBytes = 512;
constexpr int kImageNameOffset = 24;

void PutBe16(std::vector<unsigned char>& out, size_t at, unsigned value) {
  out[at] = static_cast<unsigned char>(value >> 8);
  out[at + 1] = static_cast<unsigned char>(value);
}
void PutBe32(std::vector<unsigned char>& out, size_t at, uint32_t value) {
  for (int k = 0; k < 4; ++k)
    out[at + size_t(k)] = static_cast<unsigned char>(value >> (24 - 8 * k));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s <font file> <output .rgb>\n", argv[0]);
    return 2;
  }
  FT_Library library;
  FT_Face face;
  if (FT_Init_FreeType(&library) != 0 || FT_New_Face(library, argv[1], 0, &face) != 0) {
    std::fprintf(stderr, "make_font_rgb: cannot open the font %s\n", argv[1]);
    return 1;
  }
  FT_Set_Pixel_Sizes(face, 0, kGlyphPx);
  const int ascender = static_cast<int>(face->size->metrics.ascender >> 6);
  const int descender = static_cast<int>(-(face->size->metrics.descender >> 6));
  const int baseline = (kCellPx - ascender - descender) / 2 + ascender;

  // Coverage as seen from the top of the picture: picture[y][x].
  std::vector<unsigned char> picture(size_t(kImagePx) * kImagePx, 0);
  for (int cell = 0; cell < kGridCells * kGridCells; ++cell) {
    const unsigned code = unsigned(cell + kFirstCode);
    if (code > kLastLatin1 || (code >= kFirstC1 && code <= kLastC1)) continue;
    if (FT_Load_Char(face, code, FT_LOAD_RENDER) != 0) continue;
    const FT_GlyphSlot glyph = face->glyph;
    const FT_Bitmap& bitmap = glyph->bitmap;
    const int advancePx = static_cast<int>(kAdvanceCells * kCellPx);
    const int left = (cell % kGridCells) * kCellPx + (advancePx - int(bitmap.width)) / 2;
    const int top = (cell / kGridCells) * kCellPx + baseline - glyph->bitmap_top;
    const int cellLeft = (cell % kGridCells) * kCellPx;
    const int cellTop = (cell / kGridCells) * kCellPx;
    for (unsigned row = 0; row < bitmap.rows; ++row) {
      for (unsigned col = 0; col < bitmap.width; ++col) {
        const int x = left + int(col);
        const int y = top + int(row);
        // A glyph larger than its cell is cut at the cell's edges.
        if (x < cellLeft || x >= cellLeft + kCellPx || y < cellTop || y >= cellTop + kCellPx)
          continue;
        picture[size_t(y) * kImagePx + size_t(x)] =
            bitmap.buffer[size_t(row) * size_t(std::abs(bitmap.pitch)) + col];
      }
    }
  }
  FT_Done_Face(face);
  FT_Done_FreeType(library);

  std::vector<unsigned char> file(kHeaderBytes, 0);
  PutBe16(file, 0, kSgiMagic);
  file[2] = 0;          // verbatim
  file[3] = 1;          // bytes per channel
  PutBe16(file, 4, 3);  // dimension: channels of rows
  PutBe16(file, 6, kImagePx);
  PutBe16(file, 8, kImagePx);
  PutBe16(file, 10, kChannels);
  PutBe32(file, 12, 0);
  PutBe32(file, 16, 255);
  const std::string name = "quorvane glyph grid";
  std::copy(name.begin(), name.end(), file.begin() + kImageNameOffset);
  // Channel planes, each from the bottom row of the picture up; all channels equal (white).
  for (int c = 0; c < kChannels; ++c) {
    for (int y = kImagePx - 1; y >= 0; --y) {
      file.insert(file.end(), picture.begin() + y * kImagePx, picture.begin() + (y + 1) * kImagePx);
    }
  }
  std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
  if (!out) {
    std::fprintf(stderr, "make_font_rgb: cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
