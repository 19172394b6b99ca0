// Where a diagram's geometry goes: coloured triangles, lines, quads and texture-font labels in
// the diagram's own coordinates, and the window onto them. The OpenGL sink draws them in
// immediate mode; a recording sink keeps them for inspection without a context.
#pragma once

#include <string>
#include <vector>

class CTextureFont;

struct DiagramColour {
  double r = 0.0;
  double g = 0.0;
  double b = 0.0;
};

struct DiagramVertex {
  double x = 0.0;
  double y = 0.0;
  DiagramColour colour;
};

class DiagramSink {
 public:
  virtual ~DiagramSink() = default;

  // The pixel viewport and the orthographic window shown in it (bottom may exceed top).
  virtual void Projection(int widthPx, int heightPx, double left, double right, double bottom,
                          double top) = 0;
  // One batch of triangles, three vertices each, shaded smoothly between their colours.
  virtual void Triangles(const std::vector<DiagramVertex>& vertices) = 0;
  // One batch of quads, four vertices each.
  virtual void Quads(const std::vector<DiagramVertex>& vertices) = 0;
  // A connected line through the points, in one colour and width.
  virtual void LineStrip(const std::vector<DiagramVertex>& points, double widthPx) = 0;
  // Separate lines, two points each.
  virtual void Lines(const std::vector<DiagramVertex>& points) = 0;
  // Makes sure the font's textures exist before labels are drawn.
  virtual void PrepareFont(CTextureFont& font) = 0;
  // Draws the font's current text at its position and scale.
  virtual void Label(CTextureFont& font) = 0;
};

// The sink that draws with OpenGL in the current context. It counts the windows it set up (one
// per frame of a drawable diagram) and keeps the texts of the labels it drew since the last
// ClearLabels, so a page can tell what its last frame showed.
class GlDiagramSink : public DiagramSink {
 public:
  void Projection(int widthPx, int heightPx, double left, double right, double bottom,
                  double top) override;
  void Triangles(const std::vector<DiagramVertex>& vertices) override;
  void Quads(const std::vector<DiagramVertex>& vertices) override;
  void LineStrip(const std::vector<DiagramVertex>& points, double widthPx) override;
  void Lines(const std::vector<DiagramVertex>& points) override;
  void PrepareFont(CTextureFont& font) override;
  void Label(CTextureFont& font) override;

  void ClearLabels() { labels_.clear(); }
  const std::vector<std::string>& GetLabels() const { return labels_; }
  int GetProjectionCount() const { return projections_; }

 private:
  std::vector<std::string> labels_;
  int projections_ = 0;
};
