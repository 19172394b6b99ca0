// Whether the display can show an OpenGL canvas, asked before one is made: the toolkit's own
// GLX calls assert (a modal dialog in a program) on an X server without GLX.
#pragma once

// True when the X server offers GLX and a visual for a canvas of the default attributes.
bool DisplaySupportsOpenGL();
