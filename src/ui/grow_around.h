// GrowAround: makes room in a dialog for one of its controls to grow, moving what lies beyond it.
#pragma once

#include <windows.h>

// Grows control anchor of window parent by growth (pixels, to the right and down) and the parent with it: a
// control that encloses the anchor grows as much, one wholly right of it moves right and one wholly below it
// moves down, and one of those that spans the anchor's whole height (or width) grows along with it. Controls
// above, to the left or inside the anchor stay. Nothing happens for a growth of 0 x 0.
void GrowAround(HWND parent, HWND anchor, SIZE growth);
