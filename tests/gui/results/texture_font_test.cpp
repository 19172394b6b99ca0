// The texture font without a window: where a text's glyphs go and which cells they take, its
// width and height, and the refusal of a glyph image the RGB textures cannot hold.
#include "gui/results/gl/texture_font.h"

#include <gtest/gtest.h>

#include "gui/results/gl/rgb_image.h"

namespace {

CRgbImage* GlyphImage(int bytesPerPixel) {
  auto* image = new CRgbImage();
  image->SetBytesPerPixel(bytesPerPixel);
  image->SetSize(32, 32);
  image->Fill(0, 0, 0);
  return image;
}

TEST(GlToolkit, FontTextLaysOutAsScaledCellsOfItsCharacters) {
  CTextureFont font;
  font.SetText("A");
  font.SetScale(2, -2);
  font.SetPosition(10, 20);
  EXPECT_EQ(2.0, font.GetWidth());
  EXPECT_EQ(-2.0, font.GetHeight());
  const auto quads = font.Layout();
  ASSERT_EQ(1u, quads.size());
  const CTextureFont::GlyphQuad& a = quads[0];
  EXPECT_EQ(33, a.cell);
  EXPECT_DOUBLE_EQ(10, a.x0);
  EXPECT_DOUBLE_EQ(20, a.y0);
  EXPECT_DOUBLE_EQ(12, a.x1);
  EXPECT_DOUBLE_EQ(18, a.y1);
  // Cell 33: column 1, row 2 from the top of the grid.
  EXPECT_DOUBLE_EQ(0.0625, a.s0);
  EXPECT_DOUBLE_EQ(0.0625 * 2, a.s1);
  EXPECT_DOUBLE_EQ(1 - 3 * 0.0625, a.t0);
  EXPECT_DOUBLE_EQ(1 - 2 * 0.0625, a.t1);

  // Glyphs advance by 0.78 of the x scale; codes outside 32..127 draw nothing and do not
  // advance.
  font.SetText(std::string("1.\x7f") + "\x80" + "\n5");
  font.SetScale(1, 1);
  const auto row = font.Layout();
  ASSERT_EQ(4u, row.size());
  EXPECT_EQ((std::vector<int>{'1' - 32, '.' - 32, 95, '5' - 32}),
            (std::vector<int>{row[0].cell, row[1].cell, row[2].cell, row[3].cell}));
  EXPECT_DOUBLE_EQ(10 + 3 * 0.78, row[3].x0);
  EXPECT_EQ(6.0, font.GetWidth()) << "the estimate counts every character";
}

TEST(GlToolkit, FontTakesOnlyAnImageOfThreeBytesPerPixelIsTaken) {
  {
    CTextureFont font;
    font.SetImage(GlyphImage(3));
    EXPECT_TRUE(font.HasImage());
  }
  for (int bytesPerPixel : {1, 4}) {
    SCOPED_TRACE(bytesPerPixel);
    CPointer<CRgbImage> image(GlyphImage(bytesPerPixel));
    CTextureFont font;
    testing::internal::CaptureStderr();
    font.SetImage(image.Get());
    const std::string printed = testing::internal::GetCapturedStderr();
    EXPECT_NE(std::string::npos, printed.find("Font image refused")) << printed;
    EXPECT_FALSE(font.HasImage());
    EXPECT_FALSE(font.CreateTextures()) << "no textures without an image";
    font.BuildLists();
    EXPECT_FALSE(font.ListsMade());
    EXPECT_EQ(1, image->GetRefCount()) << "the font keeps no reference";
  }
  // An image without pixels (its file was missing) is refused the same way.
  CTextureFont font;
  CPointer<CRgbImage> missing(new CRgbImage("/nonexistent/font.rgb"));
  missing->Load();
  testing::internal::CaptureStderr();
  font.SetImage(missing.Get());
  testing::internal::GetCapturedStderr();
  EXPECT_FALSE(font.HasImage());
}

}  // namespace
