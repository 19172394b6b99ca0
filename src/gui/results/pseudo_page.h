// The pseudo-section page of the MEASURE category: an OpenGL canvas showing the loaded task's
// apparent resistivity. Each activation reloads the diagram from the project database and
// repaints; the canvas, the context and the diagram are made at the first activation and kept
// for the page's life (nothing touches OpenGL before the page is first shown). Also the
// result view of the same canvas that no page constructs. GUI thread only.
#pragma once

#include <memory>

#include "gui/framework/page.h"
#include "gui/results/gl/pointer.h"
#include "gui/results/gl/pseudo_canvas.h"
#include "gui/results/gl/pseudo_diagram.h"

constexpr int kPseudoPageId = 7040;
constexpr int kIPPseudoViewId = 7047;
// The data type the page shows: apparent resistivity.
constexpr int kApparentResistivityTypeId = 2;

class RESPseudoPage : public ZulPage {
 public:
  explicit RESPseudoPage(wxWindow* parent);
  ~RESPseudoPage() override;

  // Lays out the header only: the canvas is the program's one window that needs the GL
  // driver, which maps tens of MB (a software renderer) once loaded, so the first refresh,
  // when the page is first shown, requests it.
  void BuildPage(bool separator) override;
  // The canvas; on a display without OpenGL a line that says so instead (no canvas, context
  // or diagram is ever made then, and the page's keys work as on any page).
  wxWindow* CreateContent() override;
  void OnActivate() override;
  void OnDeactivate() override;
  // Makes canvas, context and diagram on first use and reloads the diagram of the loaded task.
  void Refresh(int datatypeId);
  using ZulPage::Refresh;

  PseudoCanvas* GetCanvas() const { return canvas_; }
  PseudoGLContext* GetGLContext() const { return context_.get(); }
  CPseudoDiagram* GetDiagram() const { return diagram_.Get(); }

 private:
  void OnActivateEvent(wxActivateEvent&) {}
  void OnShowEvent(wxShowEvent&) {}

  PseudoCanvas* canvas_ = nullptr;
  wxWindow* noOpenGLLine_ = nullptr;
  std::unique_ptr<PseudoGLContext> context_;
  CPointer<CPseudoDiagram> diagram_;
};

// A result view with the same canvas; nothing constructs it but a test. On a display without
// OpenGL it holds the page's line instead, and no canvas.
class IPPseudoView : public PageView {
 public:
  explicit IPPseudoView(wxWindow* parent);

  wxWindow* CreateContent() override;
  PseudoCanvas* GetCanvas() const { return canvas_; }

 private:
  [[maybe_unused]] bool flag_ = true;
  PseudoCanvas* canvas_ = nullptr;
  wxWindow* noOpenGLLine_ = nullptr;
  [[maybe_unused]] PseudoGLContext* context_ = nullptr;
};
