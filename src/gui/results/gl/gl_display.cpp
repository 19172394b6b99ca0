// The display's OpenGL check, apart from other code: Xlib's macros (None, Bool, Status) clash
// with names the toolkit's headers use.
#include "gui/results/gl/gl_display.h"

#include <wx/glcanvas.h>
#include <wx/utils.h>

// Last: see above.
// clang-format off
#include <GL/glx.h>
// clang-format on

bool DisplaySupportsOpenGL() {
  Display* display = wxGetX11Display();
  if (display == nullptr) return false;
  int errorBase = 0;
  int eventBase = 0;
  if (!glXQueryExtension(display, &errorBase, &eventBase)) return false;
  int major = 0;
  int minor = 0;
  if (!glXQueryVersion(display, &major, &minor)) return false;
  // With GLX there, the toolkit's own check finds a visual for the default attributes without
  // asserting.
  return wxGLCanvas::IsDisplaySupported(static_cast<const int*>(nullptr));
}
