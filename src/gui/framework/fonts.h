// The GUI's fonts, sized in pixels. Every box of the screen (640 x 480) is laid out in pixels,
// so a text has to keep its size whatever resolution the X server or the desktop reports; a
// font in points would grow with the resolution and overflow its box.
#pragma once

#include <wx/font.h>

// Pixel heights in the toolkit's sense (the height of a line of text). They are the heights the
// instrument's fonts have at its 96 dots per inch.
constexpr int kTextFontPx = 17;  // pages, lists, rows and dialogs ("10 points")
// The status bar's texts: the height of the other texts, so that the longest progress text
// ("Measuring: 1234/5678 Auto range n=0") fits the free field left of the five icon fields.
constexpr int kStatusFontPx = 17;
constexpr int kMenuTreeFontPx = 23;        // the tree main menu ("14 points")
constexpr int kNumericKeyFontPx = 23;      // the numeric on-screen keyboard ("14 points")
constexpr int kWarningHeadingFontPx = 44;  // the electric-shock warning's heading ("28 points")

// "DejaVu", sans-serif family, normal style, bold unless asked otherwise.
wxFont GuiFont(int pixelHeight, wxFontWeight weight = wxFONTWEIGHT_BOLD);
// The fixed-width font of text pages: the toolkit's teletype family, normal weight.
wxFont GuiFixedFont(int pixelHeight);
