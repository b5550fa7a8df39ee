// CImagePage: the Image tab. It fits the loaded picture to the handheld's box, converts it with the page's
// contrast, brightness and grey levels, pans a 160 x 160 window across it and shows that window, converted or in
// colour. The settings are kept in the registry between runs.
#pragma once

#include <cstdint>

#include "imaging/handheld_picture.h"
#include "ui/dialog.h"

class CImagePage : public CChildPage {
  public:
    CImagePage();

    // Takes a newly decoded picture (the main window's; it must outlive the page's use of it): rebuilds both
    // working pictures with the current settings, resets the pan, sets up the pan bars and draws. False when the
    // picture holds nothing or a working picture cannot be made.
    bool SetPicture(const CRasterImage* source);

    // Bits per pixel of the handheld file: 4 with sixteen levels, else 2.
    std::int16_t GetDepth() const { return picture_.GetDepth(); }
    // The converted picture, its window and settings, as the file writer reads them.
    const CHandheldPicture& GetPicture() const { return picture_; }
    // 1 (or any value but 0) shows the converted picture, 0 the colour picture.
    std::int32_t GetMode() const { return mode_; }
    // How much the page grew when it was made so that the preview frame holds the whole 160 x 160 window (only
    // where the dialog font is smaller than Windows' own, as under Wine); 0 x 0 elsewhere.
    SIZE GetGrowth() const { return growth_; }

  protected:
    bool OnInitDialog() override;
    bool OnCommand(int id, int code, HWND control) override;
    bool OnHScroll(int code, int position, HWND control) override;
    bool OnVScroll(int code, int position, HWND control) override;
    bool OnPaint() override;
    void OnDestroy() override;

  private:
    void Reconvert();
    // Moves pan bar id as the scroll code says and gives the bar's new position.
    std::int32_t MovePanBar(int id, int code, int position);
    void DrawPreview(HDC dc) const;
    void DrawPreview() const;
    void FitPreviewFrame();

    std::int32_t mode_ = 1;
    SIZE growth_{0, 0};
    CHandheldPicture picture_;
};
