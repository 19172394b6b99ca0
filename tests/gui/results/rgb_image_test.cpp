// Images and the SGI reader without a window: allocation and format, the corner rule of the
// rectangles, inversion, and a table of small files (verbatim, run-length encoded, and damaged
// in each way the reader must catch) read from real files.
#include "gui/results/gl/rgb_image.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "gui/results/sgi_bytes.h"
#include "support/temp_dir.h"

namespace {

// Compares by value and prints through the operator below, so EXPECT_EQ failures show the three
// channels.
struct Rgb {
  int r, g, b;
  bool operator==(const Rgb& o) const { return r == o.r && g == o.g && b == o.b; }
};
std::ostream& operator<<(std::ostream& out, const Rgb& c) {
  return out << "(" << c.r << ", " << c.g << ", " << c.b << ")";
}

Rgb PixelOf(const CImage& image, int x, int y) {
  // The channels start at 0 so the result is defined whatever GetPixel writes.
  unsigned char r = 0, g = 0, b = 0;
  image.GetPixel(x, y, r, g, b);
  return {r, g, b};
}

TEST(GlToolkit, ImageSizeFormatAndPixelOperations) {
  CImage image;
  image.SetBytesPerPixel(4);
  EXPECT_EQ(GL_RGBA, image.GetGLFormat());
  EXPECT_EQ(GL_RGBA, image.GetGLFormatValue());
  EXPECT_EQ(nullptr, image.GetData()) << "no buffer before a size";
  image.SetSize(2, 3);
  // 2 x 3 pixels x 4 bytes gives 24.
  EXPECT_EQ(24u, image.GetDataSize());
  // A zero width is ignored: the size and the buffer stay 2 x 3 and 24 bytes.
  image.SetSize(0, 5);
  EXPECT_EQ(2, image.GetWidth());
  EXPECT_EQ(3, image.GetHeight());
  EXPECT_EQ(24u, image.GetDataSize());

  // Counts 1, 2 and 3 map to their own formats. The 5 case checks that an unlisted count gives
  // GL_RGB.
  for (auto [n, format] :
       {std::pair{1, GL_LUMINANCE}, {2, GL_LUMINANCE_ALPHA}, {3, GL_RGB}, {5, GL_RGB}}) {
    CImage other;
    other.SetBytesPerPixel(n);
    EXPECT_EQ(format, other.GetGLFormat()) << n;
  }

  image.Clear();
  EXPECT_EQ((Rgb{0, 0, 0}), PixelOf(image, 1, 2));
  EXPECT_EQ(255, image.GetAlpha(1, 2));
  EXPECT_EQ(0, image.GetAlpha(2, 0)) << "outside";

  // One corner outside: no pixel changes, not even those inside.
  image.FillRect(0, 0, 2, 1, 9, 9, 9);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 2; ++x) EXPECT_EQ((Rgb{0, 0, 0}), PixelOf(image, x, y));
  // Corners (0,1) and (1,2) are both inside, and the fill covers rows 1 to 2 inclusive, so row 0
  // stays black.
  image.FillRect(0, 1, 1, 2, 9, 8, 7);
  EXPECT_EQ((Rgb{0, 0, 0}), PixelOf(image, 1, 0));
  EXPECT_EQ((Rgb{9, 8, 7}), PixelOf(image, 1, 2));

  image.SetPixel(0, 0, 0, 10, 255);
  // Each colour channel becomes 255 minus itself: (0, 10, 255) turns into (255, 245, 0).
  image.Invert();
  EXPECT_EQ((Rgb{255, 245, 0}), PixelOf(image, 0, 0));
  EXPECT_EQ(255, image.GetAlpha(0, 0)) << "alpha is not inverted";

  // Writes outside the image or its channels change nothing.
  image.SetPixel(-1, 0, 1, 1, 1);
  // x 2 equals the width, so it is outside.
  image.SetPixel(2, 0, 1, 1, 1);
  CImage grey;
  grey.SetBytesPerPixel(1);
  grey.SetSize(1, 1);
  grey.SetPixel(0, 0, 7, 8, 9);  // only channel 0 exists
  EXPECT_EQ(1u, grey.GetDataSize());
  // Only the first value, 7, is stored in the single byte.
  EXPECT_EQ(7, grey.GetData()[0]);
}

// Loads the bytes as a file into an image that held one red pixel of 4 channels before.
struct Loaded {
  bool ok;
  CRgbImage image;
};

// The files of one test, in a directory of its own.
class SgiFiles {
 public:
  // Loads preset the image to one red 4-channel pixel so ExpectUnchanged can tell that a refused
  // header touched nothing. Each call rewrites the same image.rgb in the test's directory.
  void Load(const sgi::Bytes& bytes, Loaded& out, bool addAlpha = false) const {
    out.image.SetBytesPerPixel(4);
    out.image.SetSize(1, 1);
    out.image.SetPixel(0, 0, 200, 0, 0);
    out.image.SetFileName(dir_.WriteFile("image.rgb", sgi::AsString(bytes)).string());
    out.image.SetAddAlpha(addAlpha);
    out.ok = out.image.Load();
  }
  static void ExpectUnchanged(const CImage& image) {
    EXPECT_EQ(1, image.GetWidth());
    EXPECT_EQ(1, image.GetHeight());
    EXPECT_EQ(4, image.GetBytesPerPixel());
    EXPECT_EQ((Rgb{200, 0, 0}), PixelOf(image, 0, 0));
  }
  const TempDir& dir() const { return dir_; }

 private:
  TempDir dir_;
};

TEST(GlToolkit, SgiReaderReadsWellFormedFiles) {
  SgiFiles files;
  {
    SCOPED_TRACE("verbatim 2 x 1, three channel planes");
    Loaded l;
    // The planes are stored channel by channel: red 10, 11, then green 20, 21, then blue 30, 31.
    // Pixel 0 is therefore (10, 20, 30).
    files.Load(sgi::Verbatim(2, 1, 3, {10, 11, 20, 21, 30, 31}), l);
    ASSERT_TRUE(l.ok);
    EXPECT_EQ(3, l.image.GetBytesPerPixel());
    EXPECT_EQ((Rgb{10, 20, 30}), PixelOf(l.image, 0, 0));
    EXPECT_EQ((Rgb{11, 21, 31}), PixelOf(l.image, 1, 0));
  }
  {
    SCOPED_TRACE("verbatim of 2 bytes per channel: the low-order byte");
    Loaded l;
    // Two-byte channels are big-endian, so 0x12 0x34 yields its low byte 0x34.
    files.Load(sgi::Verbatim(1, 2, 1, {0x12, 0x34, 0xab, 0xcd}, 2), l);
    ASSERT_TRUE(l.ok);
    EXPECT_EQ(0x34, l.image.GetData()[0]);
    EXPECT_EQ(0xcd, l.image.GetData()[1]) << "row 1 of the file is row 1 of the image";
  }
  {
    SCOPED_TRACE("run-length row 0x83 1 2 3 0x02 9 0x00, with an alpha channel added");
    Loaded l;
    // 0x83 copies the three literals 1, 2, 3, and 0x02 repeats 9 twice, giving 1, 2, 3, 9, 9 for 5
    // pixels. 0x00 ends the row.
    files.Load(sgi::RunLength(5, 1, 1, {{0x83, 1, 2, 3, 0x02, 9, 0x00}}), l, true);
    ASSERT_TRUE(l.ok);
    EXPECT_EQ(2, l.image.GetBytesPerPixel());
    const unsigned char expected[] = {1, 2, 3, 9, 9};
    for (int x = 0; x < 5; ++x) {
      EXPECT_EQ(expected[x], l.image.GetData()[2 * x]) << x;
      EXPECT_EQ(0, l.image.GetData()[2 * x + 1]) << "added channel";
    }
  }
  {
    SCOPED_TRACE("run-length, rows of two channels in the tables' order");
    Loaded l;
    files.Load(
        sgi::RunLength(2, 2, 2, {{0x02, 1, 0}, {0x02, 2, 0}, {0x82, 3, 4, 0}, {0x82, 5, 6, 0}}), l);
    ASSERT_TRUE(l.ok);
    const unsigned char expected[] = {1, 3, 1, 4, 2, 5, 2, 6};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(expected[i], l.image.GetData()[i]) << i;
  }
}

TEST(GlToolkit, SgiReaderRefusesDamagedFilesWithoutReadingPastThem) {
  SgiFiles files;
  // One 2 x 1 channel: the offset table starts at byte 512 and the length table at 516, and the
  // row's 3 bytes start at 520. withRowTable overwrites those two entries to make bad tables.
  const sgi::Bytes good = sgi::RunLength(2, 1, 1, {{0x02, 7, 0}});
  auto withRowTable = [&](uint32_t offset, uint32_t length) {
    sgi::Bytes bytes = good;
    sgi::Put32(bytes, 512, offset);
    sgi::Put32(bytes, 516, length);
    return bytes;
  };
  // Refused headers leave the image as it was; later damage keeps what was reached.
  const struct {
    // headerRefused marks files turned away before any pixel is written. The other cases fail
    // partway and may have resized the image, so only a refused header's image is checked against
    // the preset.
    const char* legend;
    sgi::Bytes bytes;
    bool headerRefused;
  } cases[] = {
      {"bad magic", sgi::Header(0, 1, 1, 1, 3, 475), true},
      {"empty file", {}, true},
      {"header cut short", sgi::Bytes(good.begin(), good.begin() + 100), true},
      {"65535 x 65535", sgi::Header(0, 1, 65535, 65535, 3), true},
      {"width 0", sgi::Header(0, 1, 0, 4, 3), true},
      {"no channels", sgi::Header(0, 1, 2, 2, 0), true},
      {"five channels", sgi::Header(0, 1, 2, 2, 5), true},
      {"3 bytes per channel", sgi::Header(0, 3, 2, 2, 3), true},
      {"verbatim cut short", sgi::Verbatim(2, 1, 3, {10, 11, 20, 21, 30}), false},
      {"tables cut short", sgi::Bytes(good.begin(), good.begin() + 514), false},
      {"row offset beyond the file", withRowTable(100000, 3), false},
      {"row length beyond the file", withRowTable(520, 100), false},
      {"row longer than any row can be", withRowTable(520, 0xfffffff0u), false},
      {"run past the row", sgi::RunLength(2, 1, 1, {{0x03, 7, 0}}), false},
      {"copy past the row", sgi::RunLength(2, 1, 1, {{0x83, 1, 2, 3, 0}}), false},
      {"copy past the row's bytes", sgi::RunLength(4, 1, 1, {{0x84, 1, 2}}), false},
      {"repeat without its byte", sgi::RunLength(4, 1, 1, {{0x04}}), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.legend);
    Loaded l;
    files.Load(c.bytes, l);
    EXPECT_FALSE(l.ok);
    if (c.headerRefused) SgiFiles::ExpectUnchanged(l.image);
  }

  // What a short verbatim file gave stays.
  Loaded l;
  // Five of the six plane bytes are present. Everything read stays, and the missing blue of pixel
  // 1 reads 0.
  files.Load(sgi::Verbatim(2, 1, 3, {10, 11, 20, 21, 30}), l);
  EXPECT_EQ((Rgb{10, 20, 30}), PixelOf(l.image, 0, 0));
  EXPECT_EQ((Rgb{11, 21, 0}), PixelOf(l.image, 1, 0));

  CRgbImage missing((files.dir() / "absent.rgb").string());
  EXPECT_FALSE(missing.Load());
  // A directory path fails to load just as a missing file does.
  CRgbImage directory(files.dir().path().string());
  EXPECT_FALSE(directory.Load());
}

TEST(GlToolkit, SgiReaderReadsTheBuiltGlyphGrid) {
  CRgbImage font(std::string(QV_BINARY_DIR) + "/data/font.rgb");
  ASSERT_TRUE(font.Load());
  EXPECT_EQ(256, font.GetWidth());
  EXPECT_EQ(256, font.GetHeight());
  EXPECT_EQ(3, font.GetBytesPerPixel());
  // The space (top-left cell) is empty; the cell of 'A' (33: column 1 of the third row from
  // the top) has ink.
  auto ink = [&](int cell) {
    int sum = 0;
    // The glyph grid is 16 x 16 cells of 16 pixels, and image rows count from the bottom. Cell 33
    // gives left 16 and top 223, so its rows run from 208 to 223. Only the red channel is summed.
    const int left = (cell % 16) * 16;
    const int top = 255 - (cell / 16) * 16;
    for (int y = top - 15; y <= top; ++y)
      for (int x = left; x < left + 16; ++x) sum += PixelOf(font, x, y).r;
    return sum;
  };
  EXPECT_EQ(0, ink(0));
  EXPECT_GT(ink(33), 255 * 10);
  // Cells follow the character code minus 32, so '0' is cell 16.
  EXPECT_GT(ink('0' - 32), 255 * 10);
}

}  // namespace
