// CImagePage: the Image tab. It fits the loaded picture to the handheld's box, converts it with the page's
// contrast, brightness and grey levels, pans a 160 x 160 window across it and shows that window, converted or in
// colour. The settings are kept in the registry between runs.
#pragma once

#include <cstdint>
#include <memory>

#include "imaging/handheld_picture.h"
#include "imaging/raster_image.h"
#include "ui/dialog.h"
#include "ui/dpi_layout.h"

class CImagePage : public CChildPage {
  public:
    CImagePage();

    // Takes a newly loaded photo's working pictures, made with the page's settings (GetSettings) and the pan at
    // (0, 0): shows them in place of the earlier photo's, sets up the pan bars and draws.
    void SetPicture(std::unique_ptr<CHandheldPicture> picture);
    // Whether a photo has been given to the page.
    bool HasPicture() const { return picture_->GetConvertedPicture().IsValid(); }
    const CHandheldPicture::Settings& GetSettings() const { return picture_->settings; }

    // Bits per pixel of the handheld file: 4 with sixteen levels, else 2.
    std::int16_t GetDepth() const { return picture_->GetDepth(); }
    // The converted picture, its window and settings, as the file writer reads them.
    const CHandheldPicture& GetPicture() const { return *picture_; }
    // 1 (or any value but 0) shows the converted picture, 0 the colour picture.
    std::int32_t GetMode() const { return mode_; }
    // How much the page grew when it was made so that the preview frame holds the whole 160 x 160 window (only
    // where the dialog font is smaller than Windows' own, as under Wine); 0 x 0 elsewhere.
    SIZE GetGrowth() const { return growth_; }
    // Screen pixels per handheld pixel in the preview: PreviewScale of the page's DPI.
    int GetPreviewScale() const { return scale_; }
    // Lays the page out again for dpi with font (the main window's, not owned): its controls scaled from the
    // template's places, then the preview frame fitted to the scale at dpi. GetGrowth tells the new growth.
    void Rescale(UINT dpi, HFONT font);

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
    void DrawPreview(HDC dc);
    void DrawPreview();
    // Grows the preview frame, and moves what lies right of and below it, until it holds the window at dpi.
    void FitPreviewFrame(UINT dpi);

    std::int32_t mode_ = 1;
    SIZE growth_{0, 0};
    int scale_ = 1;
    CDpiLayout layout_;
    std::unique_ptr<CHandheldPicture> picture_;
    CRasterImage shown_;  // the window as last drawn, at the preview's scale
};
