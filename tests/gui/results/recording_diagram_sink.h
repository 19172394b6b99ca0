// A diagram sink that keeps what a diagram drew, for tests without an OpenGL context.
#pragma once

#include <algorithm>
#include <limits>
#include <string>
#include <vector>

#include "gui/results/gl/diagram_sink.h"
#include "gui/results/gl/texture_font.h"

// Appends one entry per drawing call to public vectors and never clears them, so every call made
// since construction stays visible to a test. LineStrip drops its width argument, so a test can't
// check line widths.
class RecordingDiagramSink : public DiagramSink {
 public:
  struct Projected {
    int widthPx, heightPx;
    double left, right, bottom, top;
  };
  struct DrawnLabel {
    std::string text;
    double x, y, xScale, yScale;
    // The box its glyphs cover: left < right, top < bottom in the diagram's coordinates.
    double left, right, top, bottom;
  };

  void Projection(int widthPx, int heightPx, double left, double right, double bottom,
                  double top) override {
    projections.push_back({widthPx, heightPx, left, right, bottom, top});
  }
  void Triangles(const std::vector<DiagramVertex>& vertices) override {
    triangleBatches.push_back(vertices);
  }
  void Quads(const std::vector<DiagramVertex>& vertices) override {
    quadBatches.push_back(vertices);
  }
  void LineStrip(const std::vector<DiagramVertex>& points, double) override {
    lineStrips.push_back(points);
  }
  void Lines(const std::vector<DiagramVertex>& points) override { lineBatches.push_back(points); }
  void PrepareFont(CTextureFont&) override { ++fontPreparations; }
  void Label(CTextureFont& font) override {
    // The label's x scale is its width divided by its character count: "A" at scale 2 has width 2,
    // so xScale is 2. The box starts inverted at max and lowest so the first glyph sets it. With
    // no glyph quads, left stays above right.
    DrawnLabel label{font.GetText(),
                     font.GetX(),
                     font.GetY(),
                     font.GetWidth() / static_cast<double>(font.GetText().size()),
                     font.GetHeight(),
                     std::numeric_limits<double>::max(),
                     std::numeric_limits<double>::lowest(),
                     std::numeric_limits<double>::max(),
                     std::numeric_limits<double>::lowest()};
    // Both corners enter the min and max because a negative y scale puts y1 below y0. At scale -2
    // from y 20, a glyph spans y0 20 to y1 18, giving top 18 and bottom 20.
    for (const CTextureFont::GlyphQuad& quad : font.Layout()) {
      label.left = std::min({label.left, quad.x0, quad.x1});
      label.right = std::max({label.right, quad.x0, quad.x1});
      label.top = std::min({label.top, quad.y0, quad.y1});
      label.bottom = std::max({label.bottom, quad.y0, quad.y1});
    }
    labels.push_back(label);
  }

  // PrepareFont calls are not counted, so a sink that only prepared fonts still reports empty.
  bool Empty() const {
    return projections.empty() && triangleBatches.empty() && quadBatches.empty() &&
           lineStrips.empty() && lineBatches.empty() && labels.empty();
  }

  std::vector<Projected> projections;
  std::vector<std::vector<DiagramVertex>> triangleBatches;
  std::vector<std::vector<DiagramVertex>> quadBatches;
  std::vector<std::vector<DiagramVertex>> lineStrips;
  std::vector<std::vector<DiagramVertex>> lineBatches;
  std::vector<DrawnLabel> labels;
  int fontPreparations = 0;
};
