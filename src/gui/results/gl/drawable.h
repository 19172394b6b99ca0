// The drawable base of the OpenGL drawing toolkit: an item with a position whose Draw
// translates to it and runs the subclass's hooks. Needs a current OpenGL context.
#pragma once

#include "core/utils.h"

class CDrawable : public CBase {
 public:
  // Pushes the model-view matrix, translates to (x, y), runs PreDraw, DrawContents and
  // PostDraw, and pops the matrix again.
  virtual void Draw();
  virtual void PreDraw() {}
  // Draws in coordinates relative to the position.
  virtual void DrawContents() {}
  virtual void PostDraw() {}

  void SetPosition(double x, double y) {
    x_ = x;
    y_ = y;
  }
  double GetX() const { return x_; }
  double GetY() const { return y_; }

 protected:
  double x_ = 0.0;
  double y_ = 0.0;
};
