// Marks drawn at data points: an outlined triangle and a cross, both of a fixed pixel size
// and centred on the point.
#pragma once

#include <wx/colour.h>
#include <wx/dc.h>
#include <wx/gdicmn.h>

class Symbol {
 public:
  explicit Symbol(int sizePx) : sizePx_(sizePx) {}
  virtual ~Symbol() = default;

  virtual void Draw(wxDC& dc, const wxPoint& at, const wxColour& colour) const = 0;
  // Name of the shape, as a recording shows it.
  virtual const char* GetName() const = 0;
  int GetSize() const { return sizePx_; }

 protected:
  int sizePx_;
};

class TriangleSymbol : public Symbol {
 public:
  explicit TriangleSymbol(int sizePx) : Symbol(sizePx) {}
  void Draw(wxDC& dc, const wxPoint& at, const wxColour& colour) const override;
  const char* GetName() const override { return "triangle"; }
};

class CrossSymbol : public Symbol {
 public:
  explicit CrossSymbol(int sizePx) : Symbol(sizePx) {}
  void Draw(wxDC& dc, const wxPoint& at, const wxColour& colour) const override;
  const char* GetName() const override { return "cross"; }
};
