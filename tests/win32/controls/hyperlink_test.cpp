// CHyperLink in-process under Wine: statics of a real dialog made into links, the messages Windows would send
// them, the real registry for the page association; the shell, WinExec and message boxes recorded instead.
#include "ui/controls/hyperlink.h"

#include <windows.h>

#include <commctrl.h>

#include <gtest/gtest.h>

#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "platform/message_presenter.h"
#include "support/page_association.h"
#include "test_dialog_ids.h"
#include "ui/dialog.h"

namespace {

using testing_support::ScopedPageAssociation;

// One recorded message box, with the icon and buttons turned back into MB_ flags so that tests can
// compare them with Win32 constants.
struct ShownBox {
    std::string text;
    std::string caption;
    UINT style = 0;
};

// A link whose shell, WinExec and message box answer as the test says and record what they were given.
class TestLink : public CHyperLink {
  public:
    // Win32 counts a ShellExecute result above 32 as success, so by default the target opens and
    // the link becomes visited. Tests set a lower value to reach the error box or the command
    // line.
    int shellResult = 42;
    int runResult = 33;
    std::vector<std::string> shellTargets;
    std::vector<std::string> commandLines;
    // Shell and RunCommand both append here, so a target that falls through from one to the other
    // leaves two entries in call order.
    std::vector<int> shows;
    std::vector<ShownBox> boxes;

  protected:
    // Starts nothing: the target is noted and the result chosen by the test decides what the link
    // does next.
    int Shell(const std::string& target, int show) override {
        shellTargets.push_back(target);
        shows.push_back(show);
        return shellResult;
    }
    int RunCommand(const std::string& commandLine, int show) override {
        commandLines.push_back(commandLine);
        shows.push_back(show);
        return runResult;
    }

  private:
    // The link's error box, recorded instead of shown.
    platform::ScopedMessagePresenter presenter_{[this](const platform::Message& message) {
        // Checked for every box a test provokes: the owner is the dialog, not the link's own
        // control, so the link must still be attached when the box appears. presenter_ is declared
        // after boxes, hence destroyed before it, and the callback never writes to a dead vector.
        EXPECT_EQ(message.owner, GetParent(GetHwnd()));
        EXPECT_EQ(message.buttons, platform::MessageButtons::Ok);
        // Any icon other than the exclamation mark leaves the style at 0, so a wrong icon shows up
        // when a test compares the style with MB_ICONEXCLAMATION | MB_OK.
        const UINT style = message.icon == platform::MessageIcon::Exclamation ? MB_ICONEXCLAMATION : 0;
        boxes.push_back({message.text, message.caption, style | MB_OK});
        return platform::MessageAnswer::Ok;
    }};
};

// The links' dialog: a page, so Enter and Esc leave it open.
class LinkDialog : public CChildPage {
  public:
    LinkDialog() : CChildPage(IDD_LINKS) {}
};

std::string WindowText(HWND window) {
    char text[512] = {};
    // Returns 0 both for an empty text and on failure, and both give an empty string here. A text
    // longer than 511 characters is cut.
    const int length = GetWindowTextA(window, text, sizeof text);
    return std::string(text, length > 0 ? static_cast<std::size_t>(length) : 0);
}

// Reads the text back from the tooltip window itself, so the tests see what was really registered
// there and not just the string the link stores.
std::string TooltipText(const CHyperLink& link) {
    char text[1024] = {};
    TOOLINFOA tool{};
    // The V2 size leaves out the structure's last field; common controls older than version 6
    // reject the larger size.
    tool.cbSize = TTTOOLINFOA_V2_SIZE;
    // The tooltip finds a tool by window and id together, so both must match what the link
    // registered.
    tool.hwnd = link.GetHwnd();
    tool.uId = CHyperLink::kToolId;
    tool.lpszText = text;
    SendMessageA(link.GetTooltip(), TTM_GETTEXTA, sizeof text, reinterpret_cast<LPARAM>(&tool));
    return text;
}

// The control's window rectangle in its dialog's client coordinates.
RECT RectInParent(HWND control) {
    RECT rect{};
    GetWindowRect(control, &rect);
    // A null source window means screen coordinates. The RECT is passed as two points, its
    // left-top and right-bottom corners, which is why the count is 2.
    MapWindowPoints(nullptr, GetParent(control), reinterpret_cast<POINT*>(&rect), 2);
    return rect;
}

// Packs client or screen coordinates the way mouse messages carry them. Going through short keeps
// the sign in 16 bits: -5 becomes 0xFFFB, which a handler reading signed coordinates gets back as
// -5.
LPARAM Point(int x, int y) {
    return MAKELPARAM(static_cast<WORD>(static_cast<short>(x)), static_cast<WORD>(static_cast<short>(y)));
}

class HyperLinkTest : public ::testing::Test {
  protected:
    // Every test gets a new dialog, so the controls start with the template's text, size and font.
    // If creation fails, the fatal assertion keeps the test body from running.
    void SetUp() override { ASSERT_TRUE(dialog_.Create(nullptr)); }

    HWND Item(int id) const { return dialog_.GetItem(id); }

    // The text colour the dialog's WM_CTLCOLORSTATIC leaves on a DC for control; the answer must be the null
    // brush with a transparent background.
    COLORREF ReflectedColor(HWND control) {
        // A memory DC stands in for the one a painting static would pass. It starts in OPAQUE
        // mode, so finding TRANSPARENT afterwards proves that the handler set it.
        const std::unique_ptr<std::remove_pointer_t<HDC>, decltype(&DeleteDC)> dc(CreateCompatibleDC(nullptr),
                                                                                  DeleteDC);
        // A marker that is none of the link colours: if nobody sets a colour, the caller's
        // comparison fails instead of matching by chance.
        SetTextColor(dc.get(), RGB(1, 2, 3));
        // Sent to the dialog, as Windows does for a static about to paint, so the answer has to
        // travel from the parent to the link that owns the control.
        const LRESULT brush = SendMessageA(dialog_.GetHwnd(), WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc.get()),
                                           reinterpret_cast<LPARAM>(control));
        EXPECT_EQ(reinterpret_cast<HGDIOBJ>(brush), GetStockObject(NULL_BRUSH));
        EXPECT_EQ(GetBkMode(dc.get()), TRANSPARENT);
        return GetTextColor(dc.get());
    }

    // A fixture member, so it outlives the links local to a test body; they detach while their
    // controls still exist, unless the test destroys a control itself.
    LinkDialog dialog_;
};

// --- The arithmetic ---------------------------------------------------------------------------------------

TEST(HyperLinkFit, RectangleByAlignment) {
    struct Case {
        const char* name;
        RECT window;
        SIZE border;
        SIZE text;
        DWORD style;
        RECT expected;
    };
    // The text is aligned inside the old window first, and the border is then added to the right
    // and bottom only. For SS_RIGHT the left edge is 210 - 80 = 130 and the right edge 210 + 2 =
    // 212, past the old one. For the centred 81 the edges are 10 + 59 = 69 and 210 - 59 + 2 = 153.
    const Case cases[] = {
        {"left: text width plus border, left and top kept",
         {10, 20, 210, 40},
         {2, 2},
         {80, 13},
         SS_LEFT,
         {10, 20, 92, 35}},
        {"right: left edge text width before the old right",
         {10, 20, 210, 40},
         {2, 2},
         {80, 13},
         SS_RIGHT,
         {130, 20, 212, 35}},
        {"centre: (200 - 81) / 2 = 59 off each side",
         {10, 20, 210, 40},
         {2, 2},
         {81, 13},
         SS_CENTER,
         {69, 20, 153, 35}},
        {"centre, text wider: (200 - 205) / 2 truncates to -2",
         {10, 20, 210, 40},
         {0, 0},
         {205, 13},
         SS_CENTER,
         {8, 20, 212, 33}},
        {"centre image: (20 - 13) / 2 = 3 off top and bottom",
         {10, 20, 210, 40},
         {2, 2},
         {80, 13},
         SS_CENTERIMAGE,
         {10, 23, 92, 39}},
        {"centre image, text taller: (10 - 13) / 2 truncates to -1",
         {10, 20, 210, 30},
         {0, 0},
         {80, 13},
         SS_CENTERIMAGE | SS_RIGHT,
         {130, 19, 210, 31}},
    };
    for (const Case& c : cases) {
        // When the text is larger than the window the offset is negative and grows the rectangle
        // on both sides: with -2, left goes from 10 to 8 and right from 210 to 212. The division
        // must truncate towards zero, as rounding down would give -3.
        const RECT fitted = hyperlink::FitRectangle(c.window, c.border, c.text, c.style);
        EXPECT_EQ(fitted.left, c.expected.left) << c.name;
        EXPECT_EQ(fitted.top, c.expected.top) << c.name;
        EXPECT_EQ(fitted.right, c.expected.right) << c.name;
        EXPECT_EQ(fitted.bottom, c.expected.bottom) << c.name;
    }
}

TEST(HyperLinkOpen, ModuleNameIsTheProgramsFileNameWithoutItsExtension) {
    EXPECT_EQ(hyperlink::ModuleName(), "controls_tests");
}

// --- Attachment -----------------------------------------------------------------------------------------------

TEST_F(HyperLinkTest, TextAndTargetAtAttachment) {
    // No target is set, so the link takes the control's own text as its target.
    TestLink address;
    ASSERT_TRUE(address.Attach(Item(IDC_ADDRESS)));
    EXPECT_EQ(address.GetTarget(), "http://www.korvane.example/");
    EXPECT_EQ(TooltipText(address), "http://www.korvane.example/");

    // The opposite case: the control has no text, so attachment writes the target into it.
    TestLink empty;
    empty.SetTarget("http://b.example/");
    EXPECT_EQ(WindowText(Item(IDC_EMPTY)), "") << "before attachment the target is only stored";
    ASSERT_TRUE(empty.Attach(Item(IDC_EMPTY)));
    EXPECT_EQ(WindowText(Item(IDC_EMPTY)), "http://b.example/");
    EXPECT_EQ(TooltipText(empty), "http://b.example/");

    // With both a text and a target given, neither overwrites the other: the person reads the text
    // while the tooltip shows the real target.
    TestLink mail;
    mail.SetTarget("mailto:x@y.example");
    ASSERT_TRUE(mail.Attach(Item(IDC_MAIL)));
    EXPECT_EQ(WindowText(Item(IDC_MAIL)), "email: x@y.example");
    EXPECT_EQ(mail.GetTarget(), "mailto:x@y.example");
    EXPECT_EQ(TooltipText(mail), "mailto:x@y.example");

    // The link called mail still holds this control, so a second object is refused.
    EXPECT_FALSE(TestLink().Attach(Item(IDC_MAIL))) << "a control is attached once";
}

TEST_F(HyperLinkTest, SetTargetAfterAttachmentChangesTheTooltipOnly) {
    TestLink link;
    ASSERT_TRUE(link.Attach(Item(IDC_ADDRESS)));
    // Taken after attachment, when the control is already fitted to its text; a second fitting
    // must then change nothing.
    const RECT before = RectInParent(link.GetHwnd());
    link.SetTarget("mailto:x@y.example");
    EXPECT_EQ(link.GetTarget(), "mailto:x@y.example");
    EXPECT_EQ(TooltipText(link), "mailto:x@y.example");
    EXPECT_EQ(WindowText(link.GetHwnd()), "http://www.korvane.example/");
    EXPECT_TRUE(GetWindowLongA(link.GetHwnd(), GWL_STYLE) & WS_VISIBLE) << "shown again";
    const RECT after = RectInParent(link.GetHwnd());
    EXPECT_TRUE(EqualRect(&before, &after)) << "the same text keeps its size";

    // A hidden link stays hidden.
    ShowWindow(link.GetHwnd(), SW_HIDE);
    // The link must restore the visibility it found, not simply show the control once the target
    // has changed.
    link.SetTarget("http://c.example/");
    EXPECT_FALSE(GetWindowLongA(link.GetHwnd(), GWL_STYLE) & WS_VISIBLE);
    EXPECT_EQ(TooltipText(link), "http://c.example/");
}

TEST_F(HyperLinkTest, UnderlinedLinkFontAndSizeFittedToTheText) {
    HWND control = Item(IDC_ADDRESS);
    const HFONT dialogFont = reinterpret_cast<HFONT>(SendMessageA(control, WM_GETFONT, 0, 0));
    ASSERT_NE(dialogFont, nullptr);
    const RECT before = RectInParent(control);
    RECT client{};
    GetClientRect(control, &client);
    // The client rectangle starts at 0,0, so its right and bottom are its width and height; what
    // the window has beyond them is the border on both sides together.
    const SIZE border{(before.right - before.left) - client.right, (before.bottom - before.top) - client.bottom};
    ASSERT_GT(border.cx, 0) << "the control has a border, so that the border counts";

    TestLink link;
    ASSERT_TRUE(link.Attach(control));
    // The default options survive attachment unchanged when the control has a font; compare the
    // control without one, which ends with 0x11.
    EXPECT_EQ(link.GetOptions(), 0x15u);
    const HFONT linkFont = reinterpret_cast<HFONT>(SendMessageA(control, WM_GETFONT, 0, 0));
    ASSERT_NE(linkFont, nullptr);
    // The control itself must report the link font, since it is the control that draws with it.
    EXPECT_EQ(linkFont, link.GetLinkFont());
    EXPECT_NE(linkFont, dialogFont);
    LOGFONTA dialogLog{};
    LOGFONTA linkLog{};
    ASSERT_GT(GetObjectA(dialogFont, sizeof dialogLog, &dialogLog), 0);
    ASSERT_GT(GetObjectA(linkFont, sizeof linkLog, &linkLog), 0);
    EXPECT_TRUE(linkLog.lfUnderline);
    // Only the underline may differ from the dialog's font; height and face are carried over.
    EXPECT_EQ(linkLog.lfHeight, dialogLog.lfHeight);
    EXPECT_STREQ(linkLog.lfFaceName, dialogLog.lfFaceName);

    SIZE text{};
    {
        HDC dc = GetDC(control);
        // A DC from GetDC does not carry the control's font, so the link font has to be selected
        // before measuring. The previous one goes back in before the DC is released.
        const HGDIOBJ previous = SelectObject(dc, linkFont);
        const std::string shown = WindowText(control);
        GetTextExtentPoint32A(dc, shown.c_str(), static_cast<int>(shown.size()), &text);
        SelectObject(dc, previous);
        ReleaseDC(control, dc);
    }
    ASSERT_GT(text.cx, 0);
    const RECT after = RectInParent(control);
    EXPECT_EQ(after.left, before.left);
    EXPECT_EQ(after.top, before.top);
    EXPECT_EQ(after.right - after.left, text.cx + border.cx);
    EXPECT_EQ(after.bottom - after.top, text.cy + border.cy);
    // Guards the two size checks above: they would prove little if the template's width happened
    // to equal the fitted one.
    EXPECT_NE(after.right - after.left, before.right - before.left) << "the control was resized";
}

TEST_F(HyperLinkTest, OptionsOffKeepTheSizeAndLeaveTheFontPlain) {
    HWND control = Item(IDC_ADDRESS);
    const RECT before = RectInParent(control);
    TestLink link;
    // Set before Attach, because attachment is when the font is made and the size fitted.
    link.SetOptions(0);
    ASSERT_TRUE(link.Attach(control));
    LOGFONTA linkLog{};
    ASSERT_GT(GetObjectA(link.GetLinkFont(), sizeof linkLog, &linkLog), 0);
    EXPECT_FALSE(linkLog.lfUnderline);
    const RECT after = RectInParent(control);
    EXPECT_TRUE(EqualRect(&before, &after));
}

TEST_F(HyperLinkTest, NewFontBecomesTheLinkFontAndGoesBackAtTheEnd) {
    // As a re-layout at another DPI gives every control a new font: the link keeps its own, made from it.
    HWND control = Item(IDC_ADDRESS);
    LOGFONTW larger{};
    ASSERT_GT(GetObjectW(reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0)), sizeof larger, &larger), 0);
    // Doubled so that a link font made from this one can be told from the font made at attachment.
    // Multiplying keeps the sign, which in lfHeight decides between character and cell height.
    larger.lfHeight = larger.lfHeight * 2;
    // Owned by the test and declared outside the loop, so it outlives both links; a link that
    // deleted it would be caught by the object type check at the end of each round.
    const std::unique_ptr<std::remove_pointer_t<HFONT>, decltype(&DeleteObject)> given(CreateFontIndirectW(&larger),
                                                                                       DeleteObject);
    ASSERT_NE(given.get(), nullptr);
    // The second round starts with the control already holding the given font, left there by the
    // first, so that link makes its first font from it too.
    for (const DWORD options : {CHyperLink::kDefaultOptions, DWORD{0}}) {
        SCOPED_TRACE(testing::Message() << "options " << options);
        HFONT firstLinkFont = nullptr;
        {
            TestLink link;
            link.SetOptions(options);
            ASSERT_TRUE(link.Attach(control));
            firstLinkFont = link.GetLinkFont();
            // The link has to step in here: left to itself, the static would simply adopt the
            // given font and lose the underline.
            SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(given.get()), TRUE);
            const HFONT now = reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0));
            EXPECT_EQ(now, link.GetLinkFont());
            EXPECT_NE(now, given.get());
            // GetObjectType answers 0 for a handle that is no longer a GDI object, which is how
            // deletion is observed.
            EXPECT_EQ(GetObjectType(firstLinkFont), 0u) << "the old link font is released";
            LOGFONTW made{};
            ASSERT_GT(GetObjectW(now, sizeof made, &made), 0);
            EXPECT_EQ(made.lfHeight, larger.lfHeight);
            EXPECT_STREQ(made.lfFaceName, larger.lfFaceName);
            // The options apply to the remade font as well: underlined in the first round, plain
            // in the second.
            EXPECT_EQ(made.lfUnderline != 0, (options & CHyperLink::kUnderline) != 0);
        }
        // The control is left with the font it was given last, which is not the link's to delete.
        EXPECT_EQ(reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0)), given.get());
        EXPECT_EQ(GetObjectType(given.get()), static_cast<DWORD>(OBJ_FONT));
    }
}

TEST_F(HyperLinkTest, ControlWithoutAFontIsNotFitted) {
    // Made after the dialog: nobody gave it a font.
    HWND control = CreateWindowExA(0, "STATIC", "http://nofont.example/", WS_CHILD | WS_VISIBLE | SS_LEFT, 10, 65, 150,
                                   10, dialog_.GetHwnd(), nullptr, GetModuleHandleA(nullptr), nullptr);
    ASSERT_NE(control, nullptr);
    // A zero answer means the control draws with the system font, so there is no font handle to
    // derive a link font from.
    ASSERT_EQ(SendMessageA(control, WM_GETFONT, 0, 0), 0);
    const RECT before = RectInParent(control);
    TestLink link;
    ASSERT_TRUE(link.Attach(control));
    // Attachment still succeeds but drops 0x04 from the default 0x15, and the control keeps its
    // size.
    EXPECT_EQ(link.GetOptions(), 0x11u);
    EXPECT_EQ(link.GetLinkFont(), nullptr);
    const RECT after = RectInParent(control);
    EXPECT_TRUE(EqualRect(&before, &after));
    EXPECT_EQ(TooltipText(link), "http://nofont.example/");
}

// --- Messages -------------------------------------------------------------------------------------------------

TEST_F(HyperLinkTest, HitTestIsAlwaysClient) {
    TestLink link;
    ASSERT_TRUE(link.Attach(Item(IDC_ADDRESS)));
    // A plain static answers HTTRANSPARENT, which would send the mouse to the dialog behind it.
    // The point lies far outside the control to show that the answer does not depend on the
    // position.
    EXPECT_EQ(SendMessageA(link.GetHwnd(), WM_NCHITTEST, 0, Point(-1000, -1000)), HTCLIENT);
}

TEST_F(HyperLinkTest, ColourByState) {
    TestLink link;
    ASSERT_TRUE(link.Attach(Item(IDC_ADDRESS)));
    HWND control = link.GetHwnd();
    EXPECT_EQ(ReflectedColor(control), RGB(0, 0, 0xFF)) << "a link not yet opened";

    SendMessageA(control, WM_SETFOCUS, 0, 0);
    EXPECT_TRUE(link.IsArmed());
    EXPECT_EQ(ReflectedColor(control), RGB(0, 0x80, 0x80)) << "focused";

    // The default shell result of 42 counts as success, so the link becomes visited while it still
    // has the focus.
    SendMessageA(control, WM_KEYDOWN, VK_SPACE, 0);
    ASSERT_TRUE(link.IsVisited());
    EXPECT_EQ(ReflectedColor(control), RGB(0, 0x80, 0x80)) << "armed wins over visited";

    // Losing the focus disarms the link, and only then can the visited colour show.
    SendMessageA(control, WM_KILLFOCUS, 0, 0);
    EXPECT_FALSE(link.IsArmed());
    EXPECT_EQ(ReflectedColor(control), RGB(0x80, 0, 0x80)) << "opened once";
}

TEST_F(HyperLinkTest, ClickTakesTheFocusAndOpensTheTarget) {
    TestLink link;
    ASSERT_TRUE(link.Attach(Item(IDC_ADDRESS)));
    HWND control = link.GetHwnd();

    // Comes first, while the link is not armed: a button pressed elsewhere and released over the
    // link must not open it.
    SendMessageA(control, WM_LBUTTONUP, 0, Point(2, 2));
    EXPECT_TRUE(link.shellTargets.empty()) << "a release without a press on the link opens nothing";

    // The press only takes the focus and arms the link; opening waits for the release.
    SendMessageA(control, WM_LBUTTONDOWN, MK_LBUTTON, Point(2, 2));
    EXPECT_EQ(GetFocus(), control);
    EXPECT_TRUE(link.IsArmed());
    SendMessageA(control, WM_LBUTTONUP, 0, Point(2, 2));
    EXPECT_EQ(link.shellTargets, std::vector<std::string>{"http://www.korvane.example/"});
    EXPECT_EQ(link.shows, std::vector<int>{SW_SHOW});
    EXPECT_TRUE(link.IsVisited());
    EXPECT_TRUE(link.boxes.empty());
}

TEST_F(HyperLinkTest, ClickWithoutTheFocusOptionLeavesTheFocus) {
    TestLink link;
    // The default options without the one that takes the focus on a click.
    link.SetOptions(CHyperLink::kUnderline | CHyperLink::kFitToText);
    ASSERT_TRUE(link.Attach(Item(IDC_ADDRESS)));
    SetFocus(Item(IDC_MAIL));
    ASSERT_EQ(GetFocus(), Item(IDC_MAIL));
    SendMessageA(link.GetHwnd(), WM_LBUTTONDOWN, MK_LBUTTON, Point(2, 2));
    EXPECT_EQ(GetFocus(), Item(IDC_MAIL));
    // Arming does not depend on the focus, so the release below still opens the target.
    EXPECT_TRUE(link.IsArmed());
    SendMessageA(link.GetHwnd(), WM_LBUTTONUP, 0, Point(2, 2));
    EXPECT_EQ(link.shellTargets.size(), 1u);
}

TEST_F(HyperLinkTest, SpaceOpensOtherKeysDoNot) {
    TestLink link;
    link.SetTarget("mailto:x@y.example");
    ASSERT_TRUE(link.Attach(Item(IDC_MAIL)));
    SendMessageA(link.GetHwnd(), WM_KEYDOWN, 'A', 0);
    SendMessageA(link.GetHwnd(), WM_KEYDOWN, VK_RETURN, 0);
    EXPECT_TRUE(link.shellTargets.empty());
    SendMessageA(link.GetHwnd(), WM_KEYDOWN, VK_SPACE, 0);
    EXPECT_EQ(link.shellTargets, std::vector<std::string>{"mailto:x@y.example"});
}

TEST_F(HyperLinkTest, SpaceGetsPastTheDialogManager) {
    TestLink link;
    ASSERT_TRUE(link.Attach(Item(IDC_ADDRESS)));
    SetFocus(link.GetHwnd());
    ASSERT_EQ(GetFocus(), link.GetHwnd());
    // The key as a dialog's message loop sees it.
    PostMessageA(link.GetHwnd(), WM_KEYDOWN, VK_SPACE, 0);
    MSG message{};
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        // The dialog manager gets the first look and dispatches what it accepts itself; only
        // declined messages are dispatched here. The loop ends when the queue is empty, so it
        // cannot block.
        if (!IsDialogMessageA(dialog_.GetHwnd(), &message)) {
            TranslateMessage(&message);
            DispatchMessageA(&message);
        }
    }
    EXPECT_EQ(link.shellTargets, std::vector<std::string>{"http://www.korvane.example/"});
}

TEST_F(HyperLinkTest, FailureTellsThePersonAndLeavesTheLinkUnvisited) {
    // With no command registered for pages there is nothing to fall back on, so the shell's
    // failure reaches the person and commandLines stays empty.
    const ScopedPageAssociation noCommand(std::nullopt);
    TestLink link;
    link.shellResult = 4;
    ASSERT_TRUE(link.Attach(Item(IDC_ADDRESS)));
    SendMessageA(link.GetHwnd(), WM_KEYDOWN, VK_SPACE, 0);
    ASSERT_EQ(link.boxes.size(), 1u);
    EXPECT_EQ(link.boxes[0].text, "Can't open link:\n\nUnknown Error (4) occurred.");
    EXPECT_EQ(link.boxes[0].caption, "controls_tests");
    EXPECT_EQ(link.boxes[0].style, static_cast<UINT>(MB_ICONEXCLAMATION | MB_OK));
    EXPECT_TRUE(link.commandLines.empty());
    EXPECT_FALSE(link.IsVisited());
    // Makes sure the link is not armed, as the armed colour would hide whether it counts as
    // visited.
    SendMessageA(link.GetHwnd(), WM_KILLFOCUS, 0, 0);
    EXPECT_EQ(ReflectedColor(link.GetHwnd()), RGB(0, 0, 0xFF));
}

TEST_F(HyperLinkTest, OpenGoesThroughTheLinksOwnShellAndCommandRunner) {
    // Which way a target is opened is link_target's, tested case by case in link_target_tests (also under Wine);
    // here the link's own Shell and Run are the ones it takes.
    const ScopedPageAssociation association(std::string("\"C:\\Browser\\b.exe\" \"%1\""));
    TestLink link;
    link.shellResult = 31;
    link.runResult = 33;
    // The shell's 31 is a failure, so the registered command is run and its result, 33, is what
    // comes back. The link is never attached: opening a target needs no control.
    EXPECT_EQ(link.OpenLinkTarget("http://t.example/", SW_SHOWNORMAL), 33);
    EXPECT_EQ(link.shellTargets, std::vector<std::string>{"http://t.example/"});
    // The quoted placeholder is gone and the target stands unquoted at the end of the command
    // line, after two spaces.
    EXPECT_EQ(link.commandLines, std::vector<std::string>{"\"C:\\Browser\\b.exe\"  http://t.example/"});
    // Covers both the shell call and the command, which must receive the same show value.
    for (int show : link.shows)
        EXPECT_EQ(show, SW_SHOWNORMAL);
}

TEST_F(HyperLinkTest, HoverHoldsTheCaptureUntilThePointerLeaves) {
    TestLink link;
    ASSERT_TRUE(link.Attach(Item(IDC_ADDRESS)));
    HWND control = link.GetHwnd();
    // Without the capture a window gets no mouse moves once the pointer is outside it, so the link
    // could not notice the pointer leaving.
    SendMessageA(control, WM_MOUSEMOVE, 0, Point(3, 3));
    EXPECT_TRUE(link.IsHovered());
    EXPECT_EQ(GetCapture(), control);
    SendMessageA(control, WM_MOUSEMOVE, 0, Point(4, 3));
    EXPECT_TRUE(link.IsHovered());
    EXPECT_EQ(GetCapture(), control);
    // Outside the client area on the left; only the capture lets such a point reach the control.
    SendMessageA(control, WM_MOUSEMOVE, 0, Point(-5, 3));
    EXPECT_FALSE(link.IsHovered());
    EXPECT_EQ(GetCapture(), nullptr);

    SendMessageA(control, WM_MOUSEMOVE, 0, Point(3, 3));
    ASSERT_EQ(GetCapture(), control);
    // Windows tells the old holder that it has lost the capture, and the link must end its hover
    // on that alone, with no further mouse move.
    SetCapture(dialog_.GetHwnd());
    EXPECT_FALSE(link.IsHovered()) << "the capture taken away ends the hover";
    ReleaseCapture();
}

// Records what the link relays to its tooltip, and whether the link had handled the message by then.
struct RelayRecorder {
    // A window procedure receives no context pointer, so everything it needs is static. original
    // and link have to be set before messages arrive.
    static inline WNDPROC original = nullptr;
    static inline const CHyperLink* link = nullptr;
    static inline std::vector<MSG> relayed;
    static inline std::vector<bool> armedWhenRelayed;

    static LRESULT CALLBACK Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
        if (message == TTM_RELAYEVENT) {
            // Copied, because the pointer in lParam is good only for the duration of the call.
            relayed.push_back(*reinterpret_cast<const MSG*>(lParam));
            // Kept in step with relayed, so index i in both describes the same message.
            armedWhenRelayed.push_back(link->IsArmed());
        }
        return CallWindowProcA(original, hwnd, message, wParam, lParam);
    }
};

TEST_F(HyperLinkTest, MouseMessagesReachTheTooltipFirst) {
    TestLink link;
    ASSERT_TRUE(link.Attach(Item(IDC_ADDRESS)));
    HWND tooltip = link.GetTooltip();
    ASSERT_NE(tooltip, nullptr);
    RelayRecorder::link = &link;
    // The static lists outlive a test, so a repeated run would otherwise count earlier messages.
    RelayRecorder::relayed.clear();
    RelayRecorder::armedWhenRelayed.clear();
    RelayRecorder::original = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrA(tooltip, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&RelayRecorder::Proc)));

    SendMessageA(link.GetHwnd(), WM_MOUSEMOVE, 0, Point(3, 4));
    SendMessageA(link.GetHwnd(), WM_LBUTTONDOWN, MK_LBUTTON, Point(3, 4));
    SendMessageA(link.GetHwnd(), WM_LBUTTONUP, 0, Point(3, 4));
    // A key press must not be relayed; it is what makes the count of 3 below meaningful.
    SendMessageA(link.GetHwnd(), WM_KEYDOWN, 'A', 0);
    // Put back before the link destroys its tooltip, while the recorder's pointer to the link is
    // still valid.
    SetWindowLongPtrA(tooltip, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(RelayRecorder::original));

    ASSERT_EQ(RelayRecorder::relayed.size(), 3u) << "mouse messages only";
    const UINT expected[] = {WM_MOUSEMOVE, WM_LBUTTONDOWN, WM_LBUTTONUP};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(RelayRecorder::relayed[i].message, expected[i]);
        EXPECT_EQ(RelayRecorder::relayed[i].hwnd, link.GetHwnd());
        EXPECT_EQ(RelayRecorder::relayed[i].lParam, Point(3, 4));
    }
    // Index 1 is the press, which arms the link. Finding it unarmed at relay time shows that the
    // relay comes before the link's own handling.
    EXPECT_FALSE(RelayRecorder::armedWhenRelayed[1]) << "the press reached the tooltip before the link took it";
    // The mouse move started a hover, which holds the capture.
    ReleaseCapture();
}

TEST_F(HyperLinkTest, HandCursorFromTheHelpProgram) {
    // Whether this Windows has the help program's hand cursor decides what the links can show.
    char folder[MAX_PATH] = {};
    ASSERT_GT(GetWindowsDirectoryA(folder, MAX_PATH), 0u);
    const std::string helper = std::string(folder) + "\\winhlp32.exe";
    // Loaded as data: the resources can be read, but none of the program's code runs.
    HMODULE module = LoadLibraryExA(helper.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    const bool available = module && LoadCursorA(module, MAKEINTRESOURCEA(106)) != nullptr;
    if (module)
        FreeLibrary(module);
    std::cout << "[          ] " << helper << (available ? " has" : " lacks") << " the hand cursor\n";

    // A fatal check, since a link still alive from elsewhere would make the rest of this test
    // meaningless.
    ASSERT_EQ(CHyperLink::HandCursor(), nullptr) << "no link exists yet";
    {
        TestLink first;
        ASSERT_TRUE(first.Attach(Item(IDC_ADDRESS)));
        EXPECT_EQ(CHyperLink::HandCursor() != nullptr, available);
        const HCURSOR shared = CHyperLink::HandCursor();
        TestLink second;
        ASSERT_TRUE(second.Attach(Item(IDC_MAIL)));
        EXPECT_EQ(CHyperLink::HandCursor(), shared) << "one cursor for all links";

        // Clears the cursor so that whatever GetCursor returns afterwards was set by the link.
        SetCursor(nullptr);
        const LRESULT answer = SendMessageA(first.GetHwnd(), WM_SETCURSOR, reinterpret_cast<WPARAM>(first.GetHwnd()),
                                            MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
        EXPECT_EQ(answer, available ? TRUE : FALSE);
        // Holds either way: with no hand cursor shared is null, the link answers FALSE and the
        // cursor stays cleared.
        EXPECT_EQ(GetCursor(), shared);
    }
    EXPECT_EQ(CHyperLink::HandCursor(), nullptr) << "released with the links";
    TestLink again;
    ASSERT_TRUE(again.Attach(Item(IDC_ADDRESS)));
    EXPECT_EQ(CHyperLink::HandCursor() != nullptr, available) << "the next link loads it again";
}

TEST_F(HyperLinkTest, DestructionReleasesWhatTheLinkOwns) {
    HWND control = Item(IDC_ADDRESS);
    const HFONT dialogFont = reinterpret_cast<HFONT>(SendMessageA(control, WM_GETFONT, 0, 0));
    HWND tooltip = nullptr;
    HFONT linkFont = nullptr;
    {
        TestLink link;
        ASSERT_TRUE(link.Attach(control));
        // Both handles are copied out so that they can be examined after the link is gone.
        tooltip = link.GetTooltip();
        linkFont = link.GetLinkFont();
        ASSERT_TRUE(IsWindow(tooltip));
        ASSERT_EQ(GetObjectType(linkFont), static_cast<DWORD>(OBJ_FONT));
        // The handle leads back to the C++ object while it is attached, and to null after its
        // destruction.
        EXPECT_EQ(CSubclassedControl::FromHandle(control), &link);
    }
    // The control belongs to the dialog, so the link leaves it alive and gives it back its first
    // font.
    EXPECT_TRUE(IsWindow(control));
    EXPECT_FALSE(IsWindow(tooltip));
    EXPECT_EQ(GetObjectType(linkFont), 0u);
    EXPECT_EQ(reinterpret_cast<HFONT>(SendMessageA(control, WM_GETFONT, 0, 0)), dialogFont);
    EXPECT_EQ(CSubclassedControl::FromHandle(control), nullptr);
    EXPECT_EQ(CHyperLink::HandCursor(), nullptr);
}

TEST_F(HyperLinkTest, ControlDestroyedBeforeTheLink) {
    TestLink link;
    ASSERT_TRUE(link.Attach(Item(IDC_ADDRESS)));
    HWND tooltip = link.GetTooltip();
    // The reverse order of destruction: the link must drop its handles when the window goes, or
    // its destructor would work on dead ones.
    DestroyWindow(link.GetHwnd());
    EXPECT_FALSE(IsWindow(tooltip));
    EXPECT_EQ(link.GetTooltip(), nullptr);
    EXPECT_EQ(link.GetHwnd(), nullptr);
    // With no control left the target is only stored, just as before attachment.
    link.SetTarget("http://after.example/");
    EXPECT_EQ(link.GetTarget(), "http://after.example/");
}

}  // namespace
