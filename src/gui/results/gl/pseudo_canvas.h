// The OpenGL canvas of the pseudo-section and its context: the context holds the diagram and
// the label font, draws the diagram on white, and loads the font once from the configured
// glyph file. OpenGL errors are printed, never fatal. GUI thread only.
#pragma once

#include <wx/glcanvas.h>

#include "gui/results/gl/pointer.h"
#include "gui/results/gl/pseudo_diagram.h"
#include "gui/results/gl/texture_font.h"

// Prints "%s:%d OpenGL error %d" on standard error for each pending error code, stopping at a
// repeated code (some drivers return the same error forever).
void CheckGLError(const char* file, int line);

class PseudoGLContext;

class PseudoCanvas : public wxGLCanvas {
 public:
  PseudoCanvas(wxWindow* parent, wxWindowID id);

  // Not owned; null until the page's first refresh.
  void SetContext(PseudoGLContext* context) { context_ = context; }
  PseudoGLContext* GetContext() const { return context_; }

 private:
  void OnPaint(wxPaintEvent& event);
  void OnKeyDown(wxKeyEvent& event);

  PseudoGLContext* context_ = nullptr;
};

class PseudoGLContext : public wxGLContext {
 public:
  explicit PseudoGLContext(PseudoCanvas* canvas);
  ~PseudoGLContext() override;

  // Holds the diagram; a diagram that comes after the font was made gets the font too.
  void SetDiagram(CPseudoDiagram* diagram);
  CPseudoDiagram* GetDiagram() const { return diagram_.Get(); }
  CTextureFont* GetFont() const { return font_.Get(); }
  // Draws one frame into a window of w x h pixels.
  void Render(int w, int h);
  // Loads the label font (once per context) and gives it to the diagram.
  void InitGL();

 private:
  CPointer<CPseudoDiagram> diagram_;
  CPointer<CTextureFont> font_;
  PseudoCanvas* canvas_;
};
