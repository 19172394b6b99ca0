// The pseudo-section's canvas (paint, keys to the page) and its context (font loading and the
// frame's drawing), with the OpenGL error check of both.
#include "gui/results/gl/pseudo_canvas.h"

#include <GL/gl.h>
#include <wx/config.h>
#include <wx/dcclient.h>
#include <wx/log.h>
#include <wx/region.h>

#include <cstdio>
#include <filesystem>

#include "core/config.h"
#include "gui/results/gl/rgb_image.h"

namespace {

constexpr const char* kSourceName = "pseudo_canvas";
constexpr const char* kFontPathKey = "/UI/Pseudo/FontFilePath";
constexpr const char* kDefaultFontPath = "/usr/share/quorvane/data/font.rgb";

}  // namespace

void CheckGLError(const char* file, int line) {
  GLenum previous = GL_NO_ERROR;
  for (GLenum code = glGetError(); code != GL_NO_ERROR && code != previous; code = glGetError()) {
    std::fprintf(stderr, "%s:%d OpenGL error %d", file, line, static_cast<int>(code));
    previous = code;
  }
}

PseudoCanvas::PseudoCanvas(wxWindow* parent, wxWindowID id)
    : wxGLCanvas(parent, id, nullptr, wxDefaultPosition, wxDefaultSize, wxFULL_REPAINT_ON_RESIZE,
                 "GLCanvas", wxNullPalette) {
  Bind(wxEVT_PAINT, &PseudoCanvas::OnPaint, this);
  Bind(wxEVT_KEY_DOWN, &PseudoCanvas::OnKeyDown, this);
  CheckGLError(kSourceName, __LINE__);
}

void PseudoCanvas::OnPaint(wxPaintEvent&) {
  wxPaintDC dc(this);
  if (context_ != nullptr) {
    const wxSize size = GetClientSize();
    // Current first: the viewport belongs to the context.
    context_->SetCurrent(*this);
    glViewport(0, 0, size.x, size.y);
    context_->Render(size.x, size.y);
    SwapBuffers();
    return;
  }
  dc.SetPen(*wxBLACK_PEN);
  dc.SetBrush(*wxBLACK_BRUSH);
  for (wxRegionIterator rect(GetUpdateRegion()); rect; ++rect) dc.DrawRectangle(rect.GetRect());
  dc.SetPen(wxNullPen);
  dc.SetBrush(wxNullBrush);
}

void PseudoCanvas::OnKeyDown(wxKeyEvent& event) {
  wxWindow* parent = GetParent();
  wxKeyEvent copy(event);
  copy.SetEventObject(parent);
  if (parent == nullptr || !parent->GetEventHandler()->ProcessEvent(copy)) event.Skip();
}

PseudoGLContext::PseudoGLContext(PseudoCanvas* canvas) : wxGLContext(canvas), canvas_(canvas) {}

PseudoGLContext::~PseudoGLContext() {
  // The font's lists and textures belong to this context, and the diagram may keep the font
  // after it: delete them here while the context can be made current, else only forget them
  // (they go with the context), so that no later deletion reaches another context.
  if (font_) {
    if (canvas_ != nullptr && canvas_->IsShownOnScreen() && SetCurrent(*canvas_)) {
      font_->DeleteGLObjects();
    } else {
      font_->ForgetGLObjects();
    }
    font_.Assign(nullptr);
  }
  diagram_.Assign(nullptr);
}

void PseudoGLContext::SetDiagram(CPseudoDiagram* diagram) {
  diagram_.Assign(diagram);
  // A paint before the first load makes the font while no diagram is held; without this the
  // diagram would stay without labels for the page's life.
  if (diagram_ && font_ && !diagram_->HasFont()) {
    diagram_->SetFont(font_.Get());
    diagram_->SetDarkOnLight(true);
  }
}

void PseudoGLContext::Render(int w, int h) {
  SetCurrent(*canvas_);
  InitGL();
  CheckGLError(kSourceName, __LINE__);
  glClearColor(1.0f, 1.0f, 1.0f, 0.0f);
  CheckGLError(kSourceName, __LINE__);
  if (diagram_) diagram_->SetViewport(w, h);
  CheckGLError(kSourceName, __LINE__);
  glClear(GL_COLOR_BUFFER_BIT);
  if (diagram_) {
    diagram_->GetGlSink().ClearLabels();
    diagram_->Draw();
  }
  CheckGLError(kSourceName, __LINE__);
}

void PseudoGLContext::InitGL() {
  if (font_) return;
  wxString path;
  {
    wxMutexLocker lock(ConfigMutex);
    if (wxConfigBase* config = wxConfigBase::Get(false)) {
      path = config->Read(kFontPathKey, kDefaultFontPath);
    } else {
      path = kDefaultFontPath;
    }
  }
  const std::string file = path.utf8_string();
  std::error_code error;
  if (!std::filesystem::exists(file, error)) wxLogStatus("Font file not found! %s", path);
  CPointer<CRgbImage> image(new CRgbImage(file));
  image->Load();
  auto* font = new CTextureFont();
  font_.Assign(font);
  font->SetImage(image.Get());
  font->CreateTextures();
  font->BuildLists();
  if (diagram_) {
    diagram_->SetFont(font);
    diagram_->SetDarkOnLight(true);
  }
  CheckGLError(kSourceName, __LINE__);
}
