// GrowAround: makes room in a dialog for one of its controls to grow, moving what lies beyond it; CloseAround, the
// other way, draws what frames a control in around it.
#pragma once

#include <windows.h>

// Grows control anchor of window parent by growth (pixels, to the right and down) and the parent with it: a
// control that encloses the anchor grows as much, one wholly right of it moves right and one wholly below it
// moves down, and one of those that spans the anchor's whole height (or width) grows along with it. Controls
// above, to the left or inside the anchor stay. Nothing happens for a growth of 0 x 0.
void GrowAround(HWND parent, HWND anchor, SIZE growth);
// Moves control anchor of window parent to to, a rectangle inside its present one (in the parent's client
// coordinates), and draws in what frames it: each side of a control that encloses the anchor moves as much as the
// anchor's own side, one wholly right of it that spans its height keeps its gap to the anchor's right side and
// spans the new height, and one wholly below it that spans its width keeps its gap to the bottom and spans the new
// width. Every other control stays where it is, and so does the parent's size.
void CloseAround(HWND parent, HWND anchor, const RECT& to);
