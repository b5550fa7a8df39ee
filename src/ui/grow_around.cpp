// GrowAround and CloseAround: each direct child of the parent placed against the anchor's rectangle before anything
// moves.
#include "ui/grow_around.h"

#include <vector>

namespace {

// A window's rectangle in its parent's client coordinates.
RECT RectIn(HWND parent, HWND window) {
    RECT rect{};
    GetWindowRect(window, &rect);
    // GetWindowRect answers in screen coordinates; the null source window means the screen, and
    // the count of 2 maps the rectangle's two corners together.
    MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&rect), 2);
    return rect;
}

// A child's place to be, taken for every child before any of them moves.
struct Move {
    HWND window;
    RECT to;
};

void MoveAll(const std::vector<Move>& moves) {
    for (const Move& move : moves)
        SetWindowPos(move.window, nullptr, move.to.left, move.to.top, move.to.right - move.to.left,
                     move.to.bottom - move.to.top, SWP_NOZORDER | SWP_NOACTIVATE);
}

}  // namespace

void GrowAround(HWND parent, HWND anchor, SIZE growth) {
    if (growth.cx <= 0 && growth.cy <= 0)
        return;
    const RECT a = RectIn(parent, anchor);
    std::vector<Move> moves;
    for (HWND child = GetWindow(parent, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        const RECT c = RectIn(parent, child);
        RECT to = c;
        // The comparisons are inclusive, so the anchor itself passes this test and grows here, as
        // does a sibling with exactly its rectangle.
        if (c.left <= a.left && c.top <= a.top && c.right >= a.right && c.bottom >= a.bottom) {
            to.right += growth.cx;
            to.bottom += growth.cy;
        } else {
            const bool right = c.left >= a.right;
            const bool below = c.top >= a.bottom;
            if (right)
                OffsetRect(&to, growth.cx, 0);
            if (below)
                OffsetRect(&to, 0, growth.cy);
            // The shift has already been applied to both edges, so only the far edge is added to.
            // With an anchor from y 10 to 159 and a growth of 13 down, a bar beside it over the
            // same span ends at 172, level with the anchor.
            if (right && !below && c.top <= a.top && c.bottom >= a.bottom)
                to.bottom += growth.cy;
            if (below && !right && c.left <= a.left && c.right >= a.right)
                to.right += growth.cx;
        }
        if (!EqualRect(&to, &c))
            moves.push_back({child, to});
    }
    MoveAll(moves);
    RECT outer{};
    GetWindowRect(parent, &outer);
    // Growth is added to the outer size, since SetWindowPos takes the window with its borders and
    // caption.
    SetWindowPos(parent, nullptr, 0, 0, outer.right - outer.left + growth.cx, outer.bottom - outer.top + growth.cy,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void CloseAround(HWND parent, HWND anchor, const RECT& to) {
    const RECT a = RectIn(parent, anchor);
    if (EqualRect(&a, &to))
        return;
    // Signed shifts of the four sides: for a rectangle inside the present one, left and top are
    // zero or more, right and bottom zero or less.
    const LONG left = to.left - a.left;
    const LONG top = to.top - a.top;
    const LONG right = to.right - a.right;
    const LONG bottom = to.bottom - a.bottom;
    std::vector<Move> moves;
    for (HWND child = GetWindow(parent, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        const RECT c = RectIn(parent, child);
        RECT moved = c;
        if (child == anchor) {
            moved = to;
        } else if (c.left <= a.left && c.top <= a.top && c.right >= a.right && c.bottom >= a.bottom) {
            moved = RECT{c.left + left, c.top + top, c.right + right, c.bottom + bottom};
        } else if (c.left >= a.right && c.top <= a.top && c.bottom >= a.bottom) {
            // Both vertical edges take the shift of the anchor's right side, so the width stays.
            // If that side goes from 253 to 213, a bar at 257 to 273 lands at 217 to 233, still 4
            // pixels away.
            moved = RECT{c.left + right, c.top + top, c.right + right, c.bottom + bottom};
        } else if (c.top >= a.bottom && c.left <= a.left && c.right >= a.right) {
            moved = RECT{c.left + left, c.top + bottom, c.right + right, c.bottom + bottom};
        }
        if (!EqualRect(&moved, &c))
            moves.push_back({child, moved});
    }
    MoveAll(moves);
}
