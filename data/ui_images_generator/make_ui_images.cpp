// Draws the GUI's images, one PNG for every file of the image-id table, into the folder given
// on the command line (data/ui_images in the repository). Plain drawings of our own with the
// toolkit's graphics context and DejaVu text: keypad-style labels, arrows, signs, battery and
// level bars. Needs a display (run under xvfb-run); fails when a file of the table has no
// drawing here, so the table and the images cannot drift apart.
#include <wx/app.h>
#include <wx/brush.h>
#include <wx/filename.h>
#include <wx/font.h>
#include <wx/graphics.h>
#include <wx/image.h>
#include <wx/init.h>
#include <wx/pen.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <set>

#include "gui/framework/art_ids.h"

namespace {

const wxColour kInk(0, 32, 96);           // the GUI's text colour
const wxColour kStrip(0, 85, 160);        // the tab strip and status bar
const wxColour kHighlight(252, 232, 82);  // the focused row or key
const wxColour kGreyTile(150, 150, 150);  // disabled icons
// Grey label colour on disabled page tiles, paired with kGreyTile inside Tile.
const wxColour kGreyInk(225, 225, 225);
const wxColour kWhite(255, 255, 255);
const wxColour kRed(200, 30, 30);
const wxColour kGreen(30, 150, 50);
const wxColour kBlue(40, 110, 200);
// kWater and kEarth are used only by the borehole pictures and the welcome logo.
const wxColour kWater(70, 150, 230);
const wxColour kEarth(150, 110, 70);

using Painter = std::function<void(wxGraphicsContext&, double w, double h)>;

// Pixel size of one image and the painter that fills it. DrawingFor returns width 0, height 0 and
// an empty painter for a file it cannot draw, and main tests the empty painter, not the size.
struct Drawing {
  int width;
  int height;
  Painter paint;
};

// Bold DejaVu text of at most `maxPixels` height, shrunk until it fits the width.
void DrawCentredText(wxGraphicsContext& gc, const wxString& text, const wxColour& colour, double cx,
                     double cy, double maxWidth, int maxPixels) {
  // Tries heights from maxPixels down to 5, one pixel at a time, and draws at the first height
  // whose width is at most maxWidth. At 5 px the text is drawn however wide it is, so a label is
  // never dropped. If maxPixels is below 5 the loop never runs and nothing is drawn.
  for (int pixels = maxPixels; pixels >= 5; --pixels) {
    wxFont font(
        wxFontInfo(wxSize(0, pixels)).Family(wxFONTFAMILY_SWISS).Bold().FaceName("DejaVu Sans"));
    gc.SetFont(font, colour);
    double w = 0, h = 0;
    gc.GetTextExtent(text, &w, &h);
    if (w <= maxWidth || pixels == 5) {
      // DrawText places the text's top-left corner, so half the measured extent is subtracted to
      // centre the text on (cx, cy).
      gc.DrawText(text, cx - w / 2, cy - h / 2);
      return;
    }
  }
}

// The default border is wxNullColour, which fails IsOk, so the pen becomes transparent and only
// the fill is drawn. Callers pass radius 0 for square shapes.
void FillRoundRect(wxGraphicsContext& gc, double x, double y, double w, double h, double r,
                   const wxColour& fill, const wxColour& border = wxNullColour) {
  gc.SetBrush(wxBrush(fill));
  gc.SetPen(border.IsOk() ? wxPen(border, 1) : *wxTRANSPARENT_PEN);
  gc.DrawRoundedRectangle(x, y, w, h, r);
}

void FillPolygon(wxGraphicsContext& gc, std::initializer_list<wxPoint2DDouble> points,
                 const wxColour& fill, const wxColour& border = wxNullColour) {
  // The first point starts the path and each later point adds a straight edge. CloseSubpath joins
  // the last point back to the first, so the border outline is closed too.
  wxGraphicsPath path = gc.CreatePath();
  bool first = true;
  for (const auto& p : points) {
    if (first)
      path.MoveToPoint(p);
    else
      path.AddLineToPoint(p);
    first = false;
  }
  path.CloseSubpath();
  gc.SetBrush(wxBrush(fill));
  gc.SetPen(border.IsOk() ? wxPen(border, 1) : *wxTRANSPARENT_PEN);
  gc.DrawPath(path);
}

// The circle is drawn as an ellipse in its 2r by 2r bounding box with top-left (cx − r, cy − r).
// borderWidth matters only when a border colour is given; Globe and Clock pass a fill with alpha 0
// to get an outline alone.
void FillCircle(wxGraphicsContext& gc, double cx, double cy, double r, const wxColour& fill,
                const wxColour& border = wxNullColour, int borderWidth = 1) {
  gc.SetBrush(wxBrush(fill));
  gc.SetPen(border.IsOk() ? wxPen(border, borderWidth) : *wxTRANSPARENT_PEN);
  gc.DrawEllipse(cx - r, cy - r, 2 * r, 2 * r);
}

enum class Direction { kLeft, kRight, kUp, kDown };

// A solid triangle pointing in the direction, inside the box with the margin.
void Arrow(wxGraphicsContext& gc, double w, double h, Direction d, const wxColour& colour,
           double margin) {
  // l, t, r, b form the image box shrunk by the margin on every side. The tip lies at the middle
  // of one edge and the base spans the opposite edge. Example: a 16x16 right arrow with margin 3
  // has its base from (3,3) to (3,13) and its tip at (13,8).
  const double l = margin, t = margin, r = w - margin, b = h - margin;
  const double mx = w / 2, my = h / 2;
  switch (d) {
    case Direction::kLeft:
      FillPolygon(gc, {{r, t}, {r, b}, {l, my}}, colour);
      break;
    case Direction::kRight:
      FillPolygon(gc, {{l, t}, {l, b}, {r, my}}, colour);
      break;
    case Direction::kUp:
      FillPolygon(gc, {{l, b}, {r, b}, {mx, t}}, colour);
      break;
    case Direction::kDown:
      FillPolygon(gc, {{l, t}, {r, t}, {mx, b}}, colour);
      break;
  }
}

// A keypad-style tile: rounded square with a short label.
Painter Tile(const wxString& label, bool enabled) {
  // label and enabled are copied into the painter, so it stays valid after Tile returns. The 1 px
  // inset keeps the 1 px border inside the image. The label is limited to w − 5 wide and 13 px
  // high. Disabled tiles get a grey fill, a darker grey border and kGreyInk text.
  return [label, enabled](wxGraphicsContext& gc, double w, double h) {
    FillRoundRect(gc, 1, 1, w - 2, h - 2, 5, enabled ? kStrip : kGreyTile,
                  enabled ? kInk : wxColour(120, 120, 120));
    DrawCentredText(gc, label, enabled ? kWhite : kGreyInk, w / 2, h / 2, w - 5, 13);
  };
}

// Every x and y fraction lies between 0 and 1, so the seven-point bolt stays inside the s by s box
// whose top-left corner is (x, y).
void Lightning(wxGraphicsContext& gc, double x, double y, double s, const wxColour& colour) {
  FillPolygon(gc,
              {{x + 0.55 * s, y},
               {x + 0.2 * s, y + 0.55 * s},
               {x + 0.45 * s, y + 0.55 * s},
               {x + 0.3 * s, y + s},
               {x + 0.8 * s, y + 0.4 * s},
               {x + 0.55 * s, y + 0.4 * s},
               {x + 0.75 * s, y}},
              colour);
}

// A warning triangle with a sign inside.
Painter WarningTriangle(const wxColour& fill, const wxString& sign, bool lightning) {
  // The apex is at the top centre and the base sits 3 px above the bottom. The sign is centred at
  // 0.62 of the height, below the middle, where the triangle is wider. It is at most w/2 wide and
  // h/2 high, so 32 px on a 64 px image. The lightning box runs from 0.3 to 0.72 of the width,
  // which is 19.2 to 46.08 on 64x64.
  return [=](wxGraphicsContext& gc, double w, double h) {
    FillPolygon(gc, {{w / 2, 2}, {w - 2, h - 3}, {2, h - 3}}, fill, kInk);
    if (lightning) {
      Lightning(gc, w * 0.3, h * 0.3, w * 0.42, kInk);
    } else {
      DrawCentredText(gc, sign, kInk, w / 2, h * 0.62, w / 2, static_cast<int>(h * 0.5));
    }
  };
}

Painter Globe(const wxColour& colour) {
  return [colour](wxGraphicsContext& gc, double w, double h) {
    // The radius is half the smaller side minus 2, leaving room for the 2 px outline; on 32x32 r
    // is 14. After the outline the pen drops to 1 px for the inner ellipse, the equator, the
    // middle meridian and two parallels at ±r/2. The parallels are shortened to 0.85 r so they
    // stay inside the circle.
    const double r = std::min(w, h) / 2 - 2;
    const double cx = w / 2, cy = h / 2;
    FillCircle(gc, cx, cy, r, wxColour(255, 255, 255, 0), colour, 2);
    gc.SetPen(wxPen(colour, 1));
    gc.SetBrush(*wxTRANSPARENT_BRUSH);
    gc.DrawEllipse(cx - r / 2, cy - r, r, 2 * r);
    gc.StrokeLine(cx - r, cy, cx + r, cy);
    gc.StrokeLine(cx, cy - r, cx, cy + r);
    gc.StrokeLine(cx - r * 0.85, cy - r / 2, cx + r * 0.85, cy - r / 2);
    gc.StrokeLine(cx - r * 0.85, cy + r / 2, cx + r * 0.85, cy + r / 2);
  };
}

Painter Folder(bool open) {
  return [open](wxGraphicsContext& gc, double w, double h) {
    const wxColour paper(240, 200, 90);
    // A tab at the top-left, 0.45 of the width, sits above a body that spans 0.25 to 0.9 of the
    // height; on 16 px that is y 4 to 14.4. The open variant lays a lighter slanted flap over the
    // lower body, from 0.45 to 0.9 of the height.
    FillRoundRect(gc, 1, h * 0.15, w * 0.45, h * 0.2, 1, paper, kInk);
    FillRoundRect(gc, 1, h * 0.25, w - 2, h * 0.65, 1, paper, kInk);
    if (open)
      FillPolygon(gc, {{w * 0.2, h * 0.45}, {w - 1, h * 0.45}, {w * 0.8, h * 0.9}, {1, h * 0.9}},
                  wxColour(250, 225, 140), kInk);
  };
}

Painter Document(const wxColour& paper, const wxString& mark) {
  return [=](wxGraphicsContext& gc, double w, double h) {
    // A five-point outline whose top-right corner is cut diagonally, from (w−5, 1) to (w−2, 4).
    // The mark is drawn only when non-empty and is at most 0.6 h high, which is 9 px on 16.
    FillPolygon(gc, {{2, 1}, {w - 5, 1}, {w - 2, 4}, {w - 2, h - 1}, {2, h - 1}}, paper, kInk);
    if (!mark.empty())
      DrawCentredText(gc, mark, kInk, w / 2, h / 2 + 1, w - 4, static_cast<int>(h * 0.6));
  };
}

Painter Dot(const wxColour& colour) {
  return [colour](wxGraphicsContext& gc, double w, double h) {
    // Only the width sets the radius; on 16 px it is 5, a 10 px dot centred in the image.
    FillCircle(gc, w / 2, h / 2, w / 2 - 3, colour);
  };
}

Painter Nothing() {
  // An empty lambda is still a non-empty std::function, so main counts it as a drawing. WriteImage
  // then saves a fully transparent image.
  return [](wxGraphicsContext&, double, double) {};
}

// Battery outline with `level` of five segments filled (1 nearly empty, 5 full).
Painter Battery(int level) {
  // The body starts at x 4 and is w − 14 wide, with a 5 px cap on its right. Inside are five
  // segments of (bodyW − 6)/5 each, 2 px narrower to leave gaps. On 88 px bodyW is 74 and a
  // segment is 13.6, so segment i starts at 7 + 13.6 i. Level 1 or less is red, 2 orange, higher
  // green. Level 0 fills nothing; wxAtoi also returns 0 for a tail that is not a number.
  return [level](wxGraphicsContext& gc, double w, double h) {
    const double bodyW = w - 14;
    FillRoundRect(gc, 4, 6, bodyW, h - 12, 3, wxColour(255, 255, 255, 0), kWhite);
    gc.SetPen(wxPen(kWhite, 2));
    FillRoundRect(gc, 4 + bodyW, h / 2 - 5, 5, 10, 1, kWhite);
    const wxColour fill = level <= 1   ? kRed
                          : level == 2 ? wxColour(240, 160, 30)
                                       : wxColour(90, 210, 90);
    const double inner = bodyW - 6;
    const double segment = inner / 5;
    for (int i = 0; i < level; ++i) {
      FillRoundRect(gc, 7 + i * segment, 9, segment - 2, h - 18, 1, fill);
    }
  };
}

// Signal bars: `level` of five lit.
Painter Meter(int level) {
  return [level](wxGraphicsContext& gc, double w, double h) {
    // Five bars, each (w − 1)/5 wide with a 1 px gap, their bottoms 5 px above the image's bottom.
    // Their heights step by a fifth of h − 10. On 21x32 the bars start at x 1, 5, 9, 13, 17 and
    // reach 4.4 to 22 px high. Unlit bars are white at alpha 70.
    const double bar = (w - 1) / 5;
    for (int i = 0; i < 5; ++i) {
      const double barH = (h - 10) * (i + 1) / 5;
      FillRoundRect(gc, 1 + i * bar, h - 5 - barH, bar - 1, barH, 0,
                    i < level ? kWhite : wxColour(255, 255, 255, 70));
    }
  };
}

Painter Clock() {
  return [](wxGraphicsContext& gc, double w, double h) {
    // The radius leaves 3 px for the 2 px outline. One hand points up to 0.7 r and the other right
    // to 0.5 r.
    const double r = std::min(w, h) / 2 - 3;
    FillCircle(gc, w / 2, h / 2, r, wxColour(255, 255, 255, 0), kWhite, 2);
    gc.SetPen(wxPen(kWhite, 2));
    gc.StrokeLine(w / 2, h / 2, w / 2, h / 2 - r * 0.7);
    gc.StrokeLine(w / 2, h / 2, w / 2 + r * 0.5, h / 2);
  };
}

Painter NetworkSign(const wxColour& colour) {
  return [colour](wxGraphicsContext& gc, double w, double h) {
    // Three 10x8 boxes sit at the top centre and at both bottom corners. The bottom boxes are
    // centred on x 8 and w − 8, where the 2 px lines from the horizontal bar at h/2 drop to their
    // tops at h − 12.
    FillRoundRect(gc, w / 2 - 5, 4, 10, 8, 1, colour);
    FillRoundRect(gc, 3, h - 12, 10, 8, 1, colour);
    FillRoundRect(gc, w - 13, h - 12, 10, 8, 1, colour);
    gc.SetPen(wxPen(colour, 2));
    gc.StrokeLine(w / 2, 12, w / 2, h / 2);
    gc.StrokeLine(8, h / 2, w - 8, h / 2);
    gc.StrokeLine(8, h / 2, 8, h - 12);
    gc.StrokeLine(w - 8, h / 2, w - 8, h - 12);
  };
}

// A borehole in the ground with an optional water level and a sign beside it.
Painter Borehole(bool water, const wxString& sign, const wxColour& signColour) {
  return [=](wxGraphicsContext& gc, double w, double h) {
    // Earth fills from 0.2 of the height down, and a white, bordered shaft is cut into it. Water
    // fills the shaft from 0.55 to 0.95 of the height. On 64 px the sign circle is centred at x
    // 44.8 with radius 14.08, and its text is at most 19.2 wide and 20 high. signColour is unused
    // when the sign is empty.
    FillRoundRect(gc, 0, h * 0.2, w, h * 0.8, 0, kEarth);
    FillRoundRect(gc, w * 0.15, h * 0.2, w * 0.22, h * 0.75, 0, kWhite, kInk);
    if (water) FillRoundRect(gc, w * 0.15, h * 0.55, w * 0.22, h * 0.4, 0, kWater);
    if (!sign.empty()) {
      FillCircle(gc, w * 0.7, h * 0.45, w * 0.22, signColour, kInk);
      DrawCentredText(gc, sign, kWhite, w * 0.7, h * 0.45, w * 0.3, static_cast<int>(h * 0.32));
    }
  };
}

// Labels of the page icons (main menu and tabs), by the id's tail.
const std::map<wxString, wxString>& PageLabels() {
  // Built once on the first call and shared afterwards. The keys are names with the folder, the
  // extension and any .disabled or .inactive suffix already removed. Two keys share the label MOV.
  static const std::map<wxString, wxString> labels = {
      {"calibration", "CAL"},
      {"datapoint", "DP"},
      {"electrodes", "EL"},
      {"ves-navi_electrodes", "MOV"},
      {"ves-electrodes", "MOV"},
      {"equip_list", "EQL"},
      {"equipment", "EQ"},
      {"gps_globe", "GPS"},
      {"instrument", "INS"},
      {"measure", "MEA"},
      {"network", "NET"},
      {"overview", "OV"},
      {"template", "TPL"},
      {"power", "PWR"},
      {"progress", "PRG"},
      {"boreholelog", "BH"},
      {"boreholelog_settings", "BHS"},
      {"boreholelog_chart", "BHC"},
      {"projects", "PRJ"},
      {"proj_list", "LST"},
      {"receiver", "RX"},
      {"remote_ctrl", "RC"},
      {"res_basic", "RES"},
      {"res_ip", "IP"},
      {"res_pseudo", "PS"},
      {"res_ves", "VES"},
      {"res_resist", L"\u03A9"},
      {"schedule", "SCH"},
      {"settings", "SET"},
      {"settings_ip", "SIP"},
      {"spread", "SPR"},
      {"start", "GO"},
      {"storage", "STO"},
      {"switch", "SW"},
      {"table", "TAB"},
      {"transmitter", "TX"},
      {"voltmeter", "V"},
      {"welcome", "HI"},
      {"wlan", "WL"},
  };
  return labels;
}

// The drawing of one file of the table; size 0 when the file has none.
Drawing DrawingFor(const wxString& file) {
  // The path is split at its first '/', then ".png", ".disabled" and ".inactive" are removed in
  // that order. For example, "Tab_Icons/measure.disabled.png" gives folder Tab_Icons, name measure
  // and disabled true. A name carrying both suffixes is recognised only as ".inactive.disabled".
  // BeforeLast returns an empty string when the name has no dot.
  wxString folder, name;
  if (file.Contains("/")) {
    folder = file.BeforeFirst('/');
    name = file.AfterFirst('/');
  } else {
    name = file;
  }
  name = name.BeforeLast('.');  // without ".png"
  bool disabled = false;
  bool inactive = false;
  if (name.EndsWith(".disabled")) {
    disabled = true;
    name = name.BeforeLast('.');
  }
  if (name.EndsWith(".inactive")) {
    inactive = true;
    name = name.BeforeLast('.');
  }

  // Both folders share one icon set: three special names first, then a label tile. Only disabled
  // changes a tile; inactive is ignored here. A name without a label yields no drawing, which main
  // reports as a failure.
  if (folder == "Main_Menu_Icons" || folder == "Tab_Icons") {
    if (name == "no_icon") return {32, 32, Nothing()};
    if (name == "warning_electricity") return {32, 32, WarningTriangle(kHighlight, "", true)};
    if (name == "start") {
      return {32, 32, [](wxGraphicsContext& gc, double w, double h) {
                // A green tile with a white right arrow, margin 8, so the arrow spans x 8 to 24 on
                // 32 px.
                FillRoundRect(gc, 1, 1, w - 2, h - 2, 5, kGreen, kInk);
                Arrow(gc, w, h, Direction::kRight, kWhite, 8);
              }};
    }
    auto label = PageLabels().find(name);
    if (label == PageLabels().end()) return {0, 0, nullptr};
    return {32, 32, Tile(label->second, !disabled)};
  }

  if (folder == "Statusbar") {
    // The level is the number after the last underscore: "battery_2" draws two orange segments,
    // and "meter_4" lights four bars.
    if (name.StartsWith("battery_")) return {88, 32, Battery(wxAtoi(name.AfterLast('_')))};
    if (name.StartsWith("meter_")) return {21, 32, Meter(wxAtoi(name.AfterLast('_')))};
    if (name == "clock") return {30, 32, Clock()};
    if (name == "globe") return {32, 32, Globe(kWhite)};
    if (name == "network") return {32, 32, NetworkSign(kWhite)};
    if (name == "separator_4x32") {
      // A 2 px half-transparent white line at x 1 to 3, 2 px short of the top and the bottom.
      return {4, 32, [](wxGraphicsContext& gc, double, double h) {
                FillRoundRect(gc, 1, 2, 2, h - 4, 0, wxColour(255, 255, 255, 160));
              }};
    }
    return {0, 0, nullptr};
  }

  // Files at the top of the images folder, with no subfolder.
  if (folder.empty()) {
    if (name == "emptycursor") return {16, 16, Nothing()};  // fully transparent
    if (name == "splash") {
      // A 6 px highlight band crosses at 0.62 of the height (148.8 px). The title is at most 44 px
      // high and the subtitle 14 px, both limited to 280 px wide.
      return {320, 240, [](wxGraphicsContext& gc, double w, double h) {
                FillRoundRect(gc, 0, 0, w, h, 0, kStrip);
                FillRoundRect(gc, 0, h * 0.62, w, 6, 0, kHighlight);
                DrawCentredText(gc, "Quorvane", kWhite, w / 2, h * 0.4, w - 40, 44);
                DrawCentredText(gc, "geo-electrical field instrument", kWhite, w / 2, h * 0.78,
                                w - 40, 14);
              }};
    }
    return {0, 0, nullptr};
  }

  // Misc.
  const std::map<wxString, Drawing> misc = {
      {"arrow_down",
       {16, 16,
        [](wxGraphicsContext& gc, double w, double h) {
          Arrow(gc, w, h, Direction::kDown, kInk, 3);
        }}},
      {"arrow_up",
       {16, 16,
        [](wxGraphicsContext& gc, double w, double h) {
          Arrow(gc, w, h, Direction::kUp, kInk, 3);
        }}},
      {"arrow_left",
       {16, 16,
        [](wxGraphicsContext& gc, double w, double h) {
          Arrow(gc, w, h, Direction::kLeft, kInk, 3);
        }}},
      // Also the focus dot of the user-selection list.
      {"arrow_right",
       {16, 16,
        [](wxGraphicsContext& gc, double w, double h) {
          Arrow(gc, w, h, Direction::kRight, kInk, 3);
        }}},
      {"arrow_right_green_16x16",
       {16, 16,
        [](wxGraphicsContext& gc, double w, double h) {
          // A margin of 2 instead of 3 makes this arrow one pixel larger on each side than
          // arrow_right.
          Arrow(gc, w, h, Direction::kRight, kGreen, 2);
        }}},
      {"settings_left_right_16x16",
       {16, 16,
        [](wxGraphicsContext& gc, double w, double h) {
          // Two 6 px wide triangles with their tips at the left and right edges.
          FillPolygon(gc, {{1, h / 2}, {7, 3}, {7, h - 3}}, kInk);
          FillPolygon(gc, {{w - 1, h / 2}, {w - 7, 3}, {w - 7, h - 3}}, kInk);
        }}},
      {"doc_small_active", {16, 16, Document(kHighlight, "")}},
      {"doc_small_closed", {16, 16, Document(kWhite, "")}},
      {"template_small_closed", {16, 16, Document(wxColour(220, 235, 255), "T")}},
      {"file", {16, 16, Document(kWhite, "")}},
      {"project", {16, 16, Folder(false)}},
      {"dot_blue_16x16", {16, 16, Dot(kBlue)}},
      {"dot_grey_16x16", {16, 16, Dot(wxColour(160, 160, 160))}},
      {"dot_transp_16x16", {16, 16, Nothing()}},
      {"folder_closed_16x16", {16, 16, Folder(false)}},
      {"folder_closed_32x32", {32, 32, Folder(false)}},
      {"folder_normal_16x16", {16, 16, Folder(true)}},
      {"folder_normal_32x32", {32, 32, Folder(true)}},
      {"dialog_pause_symbol",
       {48, 48,
        [](wxGraphicsContext& gc, double w, double h) {
          FillCircle(gc, w / 2, h / 2, w / 2 - 2, kStrip);
          FillRoundRect(gc, w * 0.33, h * 0.28, w * 0.12, h * 0.44, 1, kWhite);
          FillRoundRect(gc, w * 0.55, h * 0.28, w * 0.12, h * 0.44, 1, kWhite);
        }}},
      {"dialog_play_symbol",
       {48, 48,
        [](wxGraphicsContext& gc, double w, double h) {
          FillCircle(gc, w / 2, h / 2, w / 2 - 2, kGreen);
          FillPolygon(gc, {{w * 0.38, h * 0.28}, {w * 0.38, h * 0.72}, {w * 0.74, h / 2}}, kWhite);
        }}},
      {"sim_keyboard",
       {32, 32,
        [](wxGraphicsContext& gc, double w, double h) {
          // The body is inset 7 px at the top and the bottom. A 3 by 6 grid of 3x3 keys is laid
          // out at a pitch of 4.2 px across and 4 px down; the last column ends at x 28 on 32 px.
          FillRoundRect(gc, 1, 7, w - 2, h - 14, 3, wxColour(230, 230, 230), kInk);
          for (int row = 0; row < 3; ++row)
            for (int col = 0; col < 6; ++col)
              FillRoundRect(gc, 4 + col * 4.2, 10 + row * 4, 3, 3, 0, kInk);
        }}},
      {"tab_back",
       {640, 50,
        [](wxGraphicsContext& gc, double w, double h) {
          // A white 3 px line runs along the bottom of the strip.
          FillRoundRect(gc, 0, 0, w, h, 0, kStrip);
          FillRoundRect(gc, 0, h - 3, w, 3, 0, kWhite);
        }}},
      {"tab_up",
       {54, 50,
        [](wxGraphicsContext& gc, double w, double h) {
          // The rectangle starts at y 4 and is h high, so it ends 4 px below the image. Its lower
          // corners are cut off and only the top corners show rounded.
          FillRoundRect(gc, 1, 4, w - 2, h, 6, kWhite);
        }}},
      {"tab_down",
       {54, 50,
        [](wxGraphicsContext& gc, double w, double h) {
          FillRoundRect(gc, 2, 6, w - 4, h - 9, 6, wxColour(60, 125, 195), wxColour(150, 190, 230));
        }}},
      {"tab_rotate_arrow_left",
       {16, 32,
        [inactive](wxGraphicsContext& gc, double w, double h) {
          // inactive is copied in from DrawingFor's parsing, so an ".inactive" file gets a lighter
          // blue arrow instead of white.
          Arrow(gc, w, h, Direction::kLeft, inactive ? wxColour(110, 150, 200) : kWhite, 4);
        }}},
      {"tab_rotate_arrow_right",
       {16, 32,
        [inactive](wxGraphicsContext& gc, double w, double h) {
          Arrow(gc, w, h, Direction::kRight, inactive ? wxColour(110, 150, 200) : kWhite, 4);
        }}},
      {"thumbw_left",
       {12, 20,
        [](wxGraphicsContext& gc, double w, double h) {
          Arrow(gc, w, h, Direction::kLeft, kInk, 2);
        }}},
      {"thumbw_right",
       {12, 20,
        [](wxGraphicsContext& gc, double w, double h) {
          Arrow(gc, w, h, Direction::kRight, kInk, 2);
        }}},
      {"thumbw_keyok",
       {20, 20,
        [](wxGraphicsContext& gc, double w, double h) {
          // A 3 px check mark drawn as two strokes meeting at 0.42 of the width, 4 px above the
          // bottom.
          gc.SetPen(wxPen(kGreen, 3));
          gc.StrokeLine(3, h / 2, w * 0.42, h - 4);
          gc.StrokeLine(w * 0.42, h - 4, w - 3, 4);
        }}},
      {"tree_arrow_down",
       {22, 22,
        [](wxGraphicsContext& gc, double w, double h) {
          Arrow(gc, w, h, Direction::kDown, kInk, 5);
        }}},
      {"tree_arrow_right",
       {22, 22,
        [](wxGraphicsContext& gc, double w, double h) {
          Arrow(gc, w, h, Direction::kRight, kInk, 5);
        }}},
      {"wrong_way_sign_16x16",
       {16, 16,
        [](wxGraphicsContext& gc, double w, double h) {
          // A red disc with a white 3 px bar across its middle, 3 px in from each side.
          FillCircle(gc, w / 2, h / 2, w / 2 - 1, kRed);
          FillRoundRect(gc, 3, h / 2 - 1.5, w - 6, 3, 0, kWhite);
        }}},
      {"warning_electr_dialog", {64, 64, WarningTriangle(kHighlight, "", true)}},
      {"warning_general_dialog", {64, 64, WarningTriangle(kHighlight, "!", false)}},
      {"dialog_sign_question",
       {48, 48,
        [](wxGraphicsContext& gc, double w, double h) {
          FillCircle(gc, w / 2, h / 2, w / 2 - 2, kBlue);
          DrawCentredText(gc, "?", kWhite, w / 2, h / 2, w / 2, 32);
        }}},
      {"dialog_sign_warning_white", {48, 48, WarningTriangle(kWhite, "!", false)}},
      {"dialog_sign_warning_yellow", {48, 48, WarningTriangle(kHighlight, "!", false)}},
      {"welcomescr_logo",
       {156, 160,
        [](wxGraphicsContext& gc, double w, double h) {
          // Four posts sit at 0.18, 0.39, 0.60 and 0.81 of the width (28.08 to 126.36 on 156 px).
          // A white line at 0.42 of the height joins the posts' centres, across the upper edge of
          // the earth band.
          FillRoundRect(gc, 2, 2, w - 4, h - 4, 10, kStrip);
          FillRoundRect(gc, 2, h * 0.55, w - 4, h * 0.45 - 2, 0, kEarth);
          for (int i = 0; i < 4; ++i) {
            const double x = w * (0.18 + 0.21 * i);
            FillRoundRect(gc, x - 2, h * 0.42, 4, h * 0.25, 0, kHighlight);
          }
          gc.SetPen(wxPen(kWhite, 2));
          gc.StrokeLine(w * 0.18, h * 0.42, w * 0.81, h * 0.42);
          DrawCentredText(gc, "Quorvane", kWhite, w / 2, h * 0.22, w - 16, 26);
          DrawCentredText(gc, "SP  RES  IP", kWhite, w / 2, h * 0.84, w - 16, 14);
        }}},
      {"borehole_level_check_info", {64, 64, Borehole(false, "i", kBlue)}},
      {"borehole_level_check_warning", {64, 64, Borehole(false, "!", wxColour(230, 140, 0))}},
      {"borehole_level_check_no_fluid", {64, 64, Borehole(false, "", kRed)}},
      {"borehole_level_check_fluid", {64, 64, Borehole(true, "", kBlue)}},
      {"borehole_level_check_done", {64, 64, Borehole(true, L"\u2713", kGreen)}},
  };
  // The map is rebuilt on each call that reaches here. A name found in it still yields no drawing
  // unless the folder is exactly Misc, so an unknown folder always fails.
  auto found = misc.find(name);
  if (folder != "Misc" || found == misc.end()) return {0, 0, nullptr};
  return found->second;
}

bool WriteImage(const wxString& path, const Drawing& drawing) {
  // A new wxImage has no alpha channel. InitAlpha adds one, and zeroing it makes every pixel fully
  // transparent, so anything the painter leaves untouched is transparent in the PNG.
  wxImage image(drawing.width, drawing.height);
  image.InitAlpha();
  memset(image.GetAlpha(), 0, static_cast<size_t>(drawing.width) * drawing.height);
  {
    // The inner block destroys the context before saving, since a context made from a wxImage
    // writes its drawing back into the image only when destroyed.
    std::unique_ptr<wxGraphicsContext> gc(wxGraphicsContext::Create(image));
    if (!gc) return false;
    gc->SetAntialiasMode(wxANTIALIAS_DEFAULT);
    drawing.paint(*gc, drawing.width, drawing.height);
  }
  image.SetOption(wxIMAGE_OPTION_PNG_COMPRESSION_LEVEL, 9);
  // wxPATH_MKDIR_FULL creates any missing parent folders and succeeds when the folder already
  // exists.
  if (!wxFileName::Mkdir(wxFileName(path).GetPath(), wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL)) {
    return false;
  }
  return image.SaveFile(path, wxBITMAP_TYPE_PNG);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: %s <images directory>\n", argv[0]);
    return 2;
  }
  // The toolkit needs an application object and wxEntryStart before any graphics context can be
  // created; wxEntryStart fails without a display.
  wxApp::SetInstance(new wxApp);
  if (!wxEntryStart(argc, argv)) {
    fprintf(stderr, "make_ui_images: no display (run under xvfb-run)\n");
    return 1;
  }
  // Without the PNG handler, SaveFile with wxBITMAP_TYPE_PNG cannot write.
  wxImage::AddHandler(new wxPNGHandler);
  // The root always ends in a separator, so root + row.file gives the full path, including a
  // subfolder in the file name.
  const wxString root = wxFileName::DirName(argv[1]).GetPath(wxPATH_GET_SEPARATOR);
  int failures = 0;
  std::set<wxString> written;
  for (const ArtTableRow& row : ArtTable()) {
    // Only a file's first row is drawn, so a shared file is written and counted once.
    if (!written.insert(row.file).second) continue;  // a file shared by two ids
    const Drawing drawing = DrawingFor(row.file);
    // A missing drawing is counted and skipped, so one run reports every table file without one.
    if (!drawing.paint) {
      fprintf(stderr, "make_ui_images: no drawing for %s (%s)\n",
              static_cast<const char*>(row.file.utf8_str()),
              static_cast<const char*>(row.id.utf8_str()));
      ++failures;
      continue;
    }
    if (!WriteImage(root + row.file, drawing)) {
      fprintf(stderr, "make_ui_images: could not write %s\n",
              static_cast<const char*>((root + row.file).utf8_str()));
      ++failures;
    }
  }
  // The count includes files that failed, since each is added to written before it is drawn.
  printf("make_ui_images: %zu files in %s\n", written.size(),
         static_cast<const char*>(root.utf8_str()));
  wxEntryCleanup();
  // Exits 1 if any file lacked a drawing or could not be written, after every file has been tried.
  return failures == 0 ? 0 : 1;
}
