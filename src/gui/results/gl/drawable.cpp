// The drawable base: the translation around a subclass's drawing.
#include "gui/results/gl/drawable.h"

#include <GL/gl.h>

void CDrawable::Draw() {
  glPushMatrix();
  glTranslated(x_, y_, 0.0);
  PreDraw();
  DrawContents();
  PostDraw();
  glPopMatrix();
}
