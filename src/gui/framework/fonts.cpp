// The GUI's pixel-sized fonts (see fonts.h).
#include "gui/framework/fonts.h"

// The width is 0, so the toolkit derives it from the pixel height and only the height is fixed.
wxFont GuiFont(int pixelHeight, wxFontWeight weight) {
  return wxFont(wxSize(0, pixelHeight), wxFONTFAMILY_SWISS, wxFONTSTYLE_NORMAL, weight, false,
                "DejaVu");
}

wxFont GuiFixedFont(int pixelHeight) {
  // No face name is given, so the toolkit chooses the face from the teletype family.
  return wxFont(wxSize(0, pixelHeight), wxFONTFAMILY_TELETYPE, wxFONTSTYLE_NORMAL,
                wxFONTWEIGHT_NORMAL);
}
