// CHyperLink: a static text or picture control of a dialog made into a link. The text is drawn in the link colour
// with an underlined font, the pointer is a hand over it, a tooltip shows where it leads, and a click (or the
// space bar while it has the focus) opens the target, a web address or a "mailto:" address, with the program
// the system associates with it (link_target.h). It knows nothing of the dialogs around it.
#pragma once

#include <windows.h>

#include <string>
#include <utility>

#include "platform/scoped_win.h"
#include "ui/controls/link_target.h"
#include "ui/controls/subclassed_control.h"

class CHyperLink : public CSubclassedControl, private link_target::Launcher {
  public:
    // Options.
    static constexpr DWORD kUnderline = 0x01;     // the link font is underlined
    static constexpr DWORD kFitToText = 0x04;     // the control is sized to its text
    static constexpr DWORD kFocusOnClick = 0x10;  // a click gives the control the keyboard focus
    static constexpr DWORD kDefaultOptions = kUnderline | kFitToText | kFocusOnClick;

    // The colours of every link: not yet opened, opened once, and focused or pressed.
    static constexpr COLORREF kLinkColor = RGB(0, 0, 0xFF);
    static constexpr COLORREF kVisitedColor = RGB(0x80, 0, 0x80);
    static constexpr COLORREF kArmedColor = RGB(0, 0x80, 0x80);

    // The tooltip's one tool.
    static constexpr UINT_PTR kToolId = 1;

    CHyperLink() = default;
    // Gives the control the last font it was given back, then releases the link font, the shared hand cursor and
    // the tooltip.
    ~CHyperLink() override;

    // Makes control a link: an empty target takes the control's text, an empty text shows the target, the text
    // gets the link font and the control its size (kFitToText), the hand cursor is loaded and the tooltip made.
    // False when the control is null or already attached.
    bool Attach(HWND control);

    // The address the link opens. Changing it on an attached link updates the tooltip; the control's text stays.
    void SetTarget(const std::string& target);
    const std::string& GetTarget() const { return target_; }

    // Options take effect at the next Attach (kUnderline, kFitToText) or click (kFocusOnClick).
    void SetOptions(DWORD options) { options_ = options; }
    DWORD GetOptions() const { return options_; }

    bool IsArmed() const { return armed_; }
    bool IsHovered() const { return hovered_; }
    bool IsVisited() const { return visited_; }
    HWND GetTooltip() const { return tooltip_.Get(); }
    HFONT GetLinkFont() const { return linkFont_.Get(); }

    // The tooltip's text in font (not owned: the caller keeps it until the link is gone or given another); null
    // gives the tooltip its own default font back. Nothing happens before Attach.
    void SetTooltipFont(HFONT font) const;

    // The hand cursor every link shows, or null when it is not loaded.
    static HCURSOR HandCursor() { return handCursor_; }

    // Text colour by state, transparent background, and the null brush so the dialog's background shows through.
    HBRUSH OnReflectedColor(HDC dc) override;

    // The caption of the box that says why a target could not be opened; empty (the default) is ModuleName().
    void SetMessageCaption(std::string caption) { caption_ = std::move(caption); }

    // Opens the target; on failure beeps and tells the person why.
    void ActivateLink();
    // Opens target with the program associated with it (link_target::OpenLinkTarget through this link's Shell
    // and RunCommand); the ShellExecute or WinExec result (above 32: success).
    int OpenLinkTarget(const std::string& target, int show);

  protected:
    // WM_SETFONT makes a new link font from the font given (the system font for null), so that a link laid out
    // again at another DPI stays a link.
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

    // What reaches the system (link_target::SystemLauncher), replaceable so that tests start no program. The error
    // box goes through platform::ShowMessage.
    int Shell(const std::string& target, int show) override;
    int RunCommand(const std::string& commandLine, int show) override;

  private:
    // A copy of font underlined per the options; the caller owns it. Null when font cannot be read.
    HFONT MakeLinkFont(HFONT font) const;
    LRESULT OnSetFont(HFONT font, LPARAM redraw);
    void FitToText();
    void ShowOpenError(int code);
    void Repaint() const;
    void RelayToTooltip(UINT message, WPARAM wParam, LPARAM lParam) const;
    void CreateTooltip();

    // Loads the hand cursor from the system's help program once for all links.
    static void LoadHandCursor();
    static void ReleaseHandCursor();

    bool armed_ = false;
    bool hovered_ = false;
    bool visited_ = false;
    DWORD options_ = kDefaultOptions;
    std::string target_;
    std::string caption_;
    HFONT originalFont_ = nullptr;  // the last one the control was given (the dialog's), not ours
    platform::ScopedFont linkFont_;
    platform::ScopedWindow tooltip_;

    static HCURSOR handCursor_;
};

namespace hyperlink {

// The control's new window rectangle (parent client coordinates) when its text measures text: window is its
// rectangle now, border what the window has around its client area, style its static styles (SS_CENTER,
// SS_RIGHT, SS_CENTERIMAGE).
RECT FitRectangle(const RECT& window, SIZE border, SIZE text, DWORD style);

// The program's file name without its folder and extension: the error box's caption when the link was given none.
std::string ModuleName();

}  // namespace hyperlink
