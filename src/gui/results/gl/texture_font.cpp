// The texture font: glyph image upload, one display list per cell, and drawing of a text as
// a row of textured unit quads scaled by the font's scales.
#include "gui/results/gl/texture_font.h"

#include <cstdio>

#include "gui/results/gl/rgb_image.h"

namespace {

// There are 16 × 16 = 256 cells, and each one gets a display list, so `listBase_` to `listBase_ +
// 255` belong to the font.
constexpr int kCells = CTextureFont::kGridCells * CTextureFont::kGridCells;
// One cell is 1/16 of the texture in each direction (0.0625).
constexpr double kCellSize = 1.0 / CTextureFont::kGridCells;
// Bytes per pixel of both textures (GL_RGB, unsigned bytes).
constexpr int kTextureBytesPerPixel = 3;
// Character codes above this are negative as the signed bytes the lists are called with.
constexpr int kLastDrawnCode = 127;

// An unpack alignment of 1 is needed because rows of 3-byte pixels need not end on a 4-byte
// boundary. Linear filtering without mipmaps keeps the texture complete, because the default
// minification filter expects mipmaps that are never uploaded.
void UploadTexture(GLuint name, const CImage& image) {
  glBindTexture(GL_TEXTURE_2D, name);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, image.GetWidth(), image.GetHeight(), 0, GL_RGB,
               GL_UNSIGNED_BYTE, image.GetData());
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
}

}  // namespace

CTextureFont::CTextureFont() = default;

CTextureFont::~CTextureFont() {
  if (listsMade_) glDeleteLists(listBase_, kCells);
}

// On refusal both pointers are cleared, so `CreateTextures` then returns false and nothing is
// drawn. On success the inverted copy takes the full width and height of the image before `Invert`
// runs.
void CTextureFont::SetImage(CRgbImage* image) {
  if (image == nullptr || image->GetData() == nullptr ||
      image->GetBytesPerPixel() != kTextureBytesPerPixel) {
    std::fprintf(stderr, "Font image refused: needs %d bytes per pixel and pixels, has %d%s\n",
                 kTextureBytesPerPixel, image ? image->GetBytesPerPixel() : 0,
                 image && image->GetData() ? "" : " and no pixels");
    image_.Assign(nullptr);
    inverted_.Assign(nullptr);
    return;
  }
  image_.Assign(image);
  auto* inverted = new CImage();
  inverted_.Assign(inverted);
  inverted->SetSize(image->GetWidth(), image->GetHeight());
  inverted->CopyRegion(*image, 0, image->GetWidth() - 1, 0, image->GetHeight() - 1, 0, 0);
  inverted->Invert();
}

// This needs a current context. `inverted_` is set whenever `image_` is, so both uploads have
// pixels.
bool CTextureFont::CreateTextures() {
  if (!image_) return false;
  glGenTextures(1, &texture_);
  UploadTexture(texture_, *image_);
  glGenTextures(1, &invertedTexture_);
  UploadTexture(invertedTexture_, *inverted_);
  texturesMade_ = true;
  return true;
}

// Cells count from the top left, while t grows upwards. Cell 17 (column 1, row 1) gives s0 =
// 0.0625, s1 = 0.125, t1 = 1 - 0.0625 = 0.9375 and t0 = 0.875.
void CTextureFont::CellTexCoords(int cell, double& s0, double& t0, double& s1, double& t1) {
  const double cx = (cell % kGridCells) * kCellSize;
  const double cy = 1.0 - (cell / kGridCells) * kCellSize;
  s0 = cx;
  t0 = cy - kCellSize;
  s1 = cx + kCellSize;
  t1 = cy;
}

// The white colour leaves the glyph texture unchanged under the default modulating texture
// environment.
void CTextureFont::BuildLists() {
  if (!image_ || !texturesMade_) return;
  listBase_ = glGenLists(kCells);
  for (int i = 0; i < kCells; ++i) {
    double s0, t0, s1, t1;
    CellTexCoords(i, s0, t0, s1, t1);
    glNewList(listBase_ + GLuint(i), GL_COMPILE);
    glBegin(GL_QUADS);
    glColor3d(1.0, 1.0, 1.0);
    glTexCoord2d(s0, t0);
    glVertex2d(0.0, 0.0);
    glTexCoord2d(s1, t0);
    glVertex2d(1.0, 0.0);
    glTexCoord2d(s1, t1);
    glVertex2d(1.0, 1.0);
    glTexCoord2d(s0, t1);
    glVertex2d(0.0, 1.0);
    glEnd();
    // The translation sits inside each list, so consecutive list calls place the glyphs in a row
    // 0.78 cells apart.
    glTranslated(kAdvance, 0.0, 0.0);
    glEndList();
  }
  listsMade_ = true;
}

void CTextureFont::DrawContents() {
  if (!listsMade_) return;
  glPushMatrix();
  // The push and pop around the drawing undo the scale and every translation made by the lists.
  glScaled(xScale_, yScale_, 0.0);
  glEnable(GL_TEXTURE_2D);
  glBindTexture(GL_TEXTURE_2D, useInverted_ ? invertedTexture_ : texture_);
  // Offsetting the base by 32 makes character code 32 call the first list. Codes outside 32 to 127
  // name no list of the block and are passed over.
  glListBase(listBase_ - kFirstCode);
  glCallLists(GLsizei(text_.size()), GL_BYTE, text_.data());
  glDisable(GL_TEXTURE_2D);
  glPopMatrix();
}

void CTextureFont::DeleteGLObjects() {
  if (listsMade_) glDeleteLists(listBase_, kCells);
  if (texturesMade_) {
    const GLuint textures[] = {texture_, invertedTexture_};
    glDeleteTextures(2, textures);
  }
  ForgetGLObjects();
}

void CTextureFont::ForgetGLObjects() {
  texturesMade_ = false;
  listsMade_ = false;
}

// This mirrors `DrawContents`. A skipped code has no list, so it makes no translation and does not
// advance the next glyph. In "A\tB", B is at left 0.78, so x0 = x_ + 0.78 × xScale_.
std::vector<CTextureFont::GlyphQuad> CTextureFont::Layout() const {
  std::vector<GlyphQuad> quads;
  for (const char c : text_) {
    // Other codes name no list of the block; only the lists advance the glyphs.
    const int code = static_cast<signed char>(c);
    if (code < kFirstCode || code > kLastDrawnCode) continue;
    GlyphQuad quad;
    quad.cell = code - kFirstCode;
    CellTexCoords(quad.cell, quad.s0, quad.t0, quad.s1, quad.t1);
    const double left = double(quads.size()) * kAdvance;
    quad.x0 = x_ + left * xScale_;
    quad.y0 = y_;
    quad.x1 = x_ + (left + 1.0) * xScale_;
    quad.y1 = y_ + yScale_;
    quads.push_back(quad);
  }
  return quads;
}
