// The OpenGL sink of the diagrams: immediate-mode batches in the current context.
#include <GL/gl.h>
#include <GL/glu.h>

#include "gui/results/gl/diagram_sink.h"
#include "gui/results/gl/texture_font.h"

namespace {

// Sets the colour before each vertex, because glVertex takes whatever colour is current; an empty
// list still issues an empty glBegin/glEnd pair.
void Batch(GLenum mode, const std::vector<DiagramVertex>& vertices) {
  glBegin(mode);
  for (const DiagramVertex& v : vertices) {
    glColor3d(v.colour.r, v.colour.g, v.colour.b);
    glVertex2d(v.x, v.y);
  }
  glEnd();
}

}  // namespace

// The viewport always covers the whole window. The diagram passes its deeper edge as bottom, so
// larger depths appear lower on screen. Ending in modelview mode leaves later matrix calls on that
// stack, and projections_ counts the calls.
void GlDiagramSink::Projection(int widthPx, int heightPx, double left, double right, double bottom,
                               double top) {
  glViewport(0, 0, widthPx, heightPx);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  gluOrtho2D(left, right, bottom, top);
  glMatrixMode(GL_MODELVIEW);
  ++projections_;
}

void GlDiagramSink::Triangles(const std::vector<DiagramVertex>& vertices) {
  Batch(GL_TRIANGLES, vertices);
}

void GlDiagramSink::Quads(const std::vector<DiagramVertex>& vertices) { Batch(GL_QUADS, vertices); }

void GlDiagramSink::LineStrip(const std::vector<DiagramVertex>& points, double widthPx) {
  // Line width is OpenGL state, so it stays in force for any Lines batches drawn after this strip.
  glLineWidth(static_cast<GLfloat>(widthPx));
  Batch(GL_LINE_STRIP, points);
}

void GlDiagramSink::Lines(const std::vector<DiagramVertex>& points) { Batch(GL_LINES, points); }

void GlDiagramSink::PrepareFont(CTextureFont& font) {
  // Textures are made at most once per font, on the first frame that needs them.
  if (!font.TexturesMade()) font.CreateTextures();
}

void GlDiagramSink::Label(CTextureFont& font) {
  // A font without its lists draws nothing: no label is shown.
  if (!font.ListsMade()) return;
  font.Draw();
  // Only labels that were actually drawn are recorded; the context clears this list before each
  // frame's Draw.
  labels_.push_back(font.GetText());
}
