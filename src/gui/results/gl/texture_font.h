// A texture font: short texts drawn in OpenGL from a 16 x 16 grid of glyph cells (character
// codes 32 upwards, the top-left cell the space) held in an image of 3 bytes per pixel. It is
// usable after SetImage, CreateTextures and BuildLists, in that order, in a current context;
// without a usable image it draws nothing.
#pragma once

#include <GL/gl.h>

#include <string>
#include <vector>

#include "gui/results/gl/drawable.h"
#include "gui/results/gl/image.h"
#include "gui/results/gl/pointer.h"

class CRgbImage;

class CTextureFont : public CDrawable {
 public:
  // Cells per row and column of the glyph grid; the first cell is this character code.
  static constexpr int kGridCells = 16;
  static constexpr int kFirstCode = 32;
  // Advance from one glyph to the next, in cell widths.
  static constexpr double kAdvance = 0.78;

  // One glyph as drawn: its cell and the corners of its quad in the coordinates of the caller
  // (position and scales applied), with the texture's corners of the cell.
  struct GlyphQuad {
    int cell;
    double x0, y0, x1, y1;  // (x0, y0) takes texture (s0, t0), (x1, y1) takes (s1, t1)
    double s0, t0, s1, t1;
  };

  CTextureFont();
  ~CTextureFont() override;

  // Holds the glyph image and makes its inverted copy. An image without pixels or without
  // exactly 3 bytes per pixel cannot be uploaded as the font's RGB textures: it is refused
  // with a line on standard error, and the font then holds no image and draws nothing.
  void SetImage(CRgbImage* image);
  bool HasImage() const { return static_cast<bool>(image_); }
  // Uploads both textures; false without a glyph image. Each call makes new texture names.
  bool CreateTextures();
  // The 256 display lists of the cells; nothing unless an image is held and textures exist.
  void BuildLists();
  void DrawContents() override;
  // Deletes the textures and lists in the current context, which must be the font's.
  void DeleteGLObjects();
  // When its context cannot be made current: forgets its textures and lists without touching
  // OpenGL (they go with the context).
  void ForgetGLObjects();

  void SetText(const std::string& text) { text_ = text; }
  const std::string& GetText() const { return text_; }
  void SetScale(double xScale, double yScale) {
    xScale_ = xScale;
    yScale_ = yScale;
  }
  void SetUseInverted(bool useInverted) { useInverted_ = useInverted; }
  bool GetUseInverted() const { return useInverted_; }
  bool TexturesMade() const { return texturesMade_; }
  bool ListsMade() const { return listsMade_; }
  // Characters times the x scale: the estimate used to align texts.
  double GetWidth() const { return double(text_.size()) * xScale_; }
  // The y scale (negative where y points down).
  double GetHeight() const { return yScale_; }

  // Texture coordinates of a cell's corners: (s0, t0) bottom left, (s1, t1) top right.
  static void CellTexCoords(int cell, double& s0, double& t0, double& s1, double& t1);
  // The quads that DrawContents draws for the current text at the current position: only
  // character codes 32 to 127 name cells of the font's lists.
  std::vector<GlyphQuad> Layout() const;

 private:
  bool texturesMade_ = false;
  bool listsMade_ = false;
  bool useInverted_ = false;
  GLuint texture_ = 0;
  GLuint invertedTexture_ = 0;
  GLuint listBase_ = 0;
  CPointer<CRgbImage> image_;
  CPointer<CImage> inverted_;
  std::string text_ = "Hello!";
  double xScale_ = 1.0;
  double yScale_ = 1.0;
};
