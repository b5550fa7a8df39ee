// CDpiLayout: a dialog's controls as they were made, placed again at another DPI.
#pragma once

#include <windows.h>

#include <vector>

class CDpiLayout {
  public:
    // Takes the places of dialog's child windows now (in its client coordinates) and its client size, as made at
    // dpi; windows made later (pages) are not part of the layout.
    void Record(HWND dialog, UINT dpi);
    // Puts every recorded child at its recorded place scaled from the recorded DPI to dpi and hands it font (not
    // owned; none keeps the fonts as they are); gives the client size so scaled. Nothing moves at the recorded
    // DPI but the font.
    SIZE Apply(UINT dpi, HFONT font) const;
    UINT RecordedDpi() const { return dpi_; }

  private:
    struct Place {
        HWND window;
        RECT rect;
    };
    HWND dialog_ = nullptr;
    UINT dpi_ = 96;
    SIZE client_{0, 0};
    std::vector<Place> places_;
};

// A copy of font with its height scaled from one DPI to another; the caller owns it (DeleteObject).
HFONT ScaledFont(HFONT font, UINT from, UINT to);

// Bitmap resource id drawn for dpi: its 96-DPI size scaled by dpi / 96, smoothly; the caller owns it. Null when the
// resource cannot be read.
HBITMAP ScaledBitmap(HINSTANCE module, int id, UINT dpi);

// Each plain text label of dialog whose one line of text is wider than the label (a font that runs wider than its
// dialog units, as Wine's at some DPIs) is widened into the free room right of it, then left of it, so that its text
// shows whole; labels whose text fits are left exactly where they are.
void WidenCutLabels(HWND dialog);
