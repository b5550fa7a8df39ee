// The Note page: typing into the box, the note as the box shows its lines, its 255-byte limit, and clearing it.
#include <array>
#include <cstring>

#include "ui/resource_ids.h"
#include "win32/ui/ui_fixture.h"

namespace ui_testing {
namespace {

class NotePageTest : public UiTest {
  protected:
    void SetUp() override {
        UiTest::SetUp();
        OpenWindow();
        Load(WriteJpeg("gradient.jpg", 640, 480));
        box_ = Window().GetNotePage().GetItem(ids::kNoteBox);
        ASSERT_NE(box_, nullptr);
        ASSERT_TRUE(IsWindowEnabled(box_));
    }

    // Keys as the person types them; '\n' is Enter.
    void Type(const std::string& keys) {
        for (char key : keys)
            SendMessageA(box_, WM_CHAR, key == '\n' ? '\r' : static_cast<unsigned char>(key), 0);
    }

    std::string BoxText() {
        std::array<char, 1024> text{};
        const int length = GetWindowTextA(box_, text.data(), static_cast<int>(text.size()));
        return std::string(text.data(), static_cast<std::size_t>(length));
    }

    // The box's lines as it shows them, found from its own line starts and lengths, joined by line feeds.
    std::string ShownLines() {
        const std::string text = BoxText();
        const LRESULT lines = SendMessageA(box_, EM_GETLINECOUNT, 0, 0);
        std::string joined;
        for (LRESULT i = 0; i < lines; ++i) {
            const LRESULT start = SendMessageA(box_, EM_LINEINDEX, static_cast<WPARAM>(i), 0);
            const LRESULT length = SendMessageA(box_, EM_LINELENGTH, static_cast<WPARAM>(start), 0);
            joined += text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(length));
            if (i + 1 < lines)
                joined += '\n';
        }
        return joined;
    }

    // GetNoteText into a 256-byte buffer cleared to zero.
    std::string Note() {
        std::array<char, 256> buffer{};
        Window().GetNotePage().GetNoteText(buffer.data(), buffer.size());
        EXPECT_EQ(buffer.back(), '\0');
        return buffer.data();
    }

    HWND box_ = nullptr;
};

TEST_F(NotePageTest, TypedLinesBecomeLinesJoinedByLineFeeds) {
    struct Case {
        const char* typed;
        const char* note;
    };
    const Case cases[] = {
        {"", ""},
        {"one", "one"},
        {"one\ntwo", "one\ntwo"},
        {"one\n\ntwo", "one\n\ntwo"},
        {"last line ends\n", "last line ends\n"},
        {"\n", "\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "typed \"" << c.typed << "\"");
        SetWindowTextA(box_, "");
        Type(c.typed);
        EXPECT_EQ(Note(), c.note);
    }
}

TEST_F(NotePageTest, EnterTypedInTheBoxStartsANewLine) {
    EXPECT_TRUE(HasStyle(box_, ES_MULTILINE | ES_WANTRETURN));
    Type("one\ntwo");
    EXPECT_EQ(BoxText(), "one\r\ntwo");
    EXPECT_EQ(SendMessageA(box_, EM_GETLINECOUNT, 0, 0), 2);
    const std::string note = Note();
    EXPECT_EQ(note.size(), 7u);

    // Pasted text takes the same path.
    SetWindowTextA(box_, "");
    SendMessageA(box_, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>("three\r\nfour"));
    EXPECT_EQ(Note(), "three\nfour");
}

TEST_F(NotePageTest, AWrappedLineGetsALineFeedWhereTheBoxWrapsIt) {
    const std::string sentence =
        "A long sentence about the picture that the box cannot show on one line of its width, so it wraps";
    Type(sentence);
    ASSERT_EQ(BoxText(), sentence) << "no hard line break was typed";
    ASSERT_GE(SendMessageA(box_, EM_GETLINECOUNT, 0, 0), 2) << "the box did not wrap the sentence";
    const std::string note = Note();
    EXPECT_EQ(note, ShownLines());
    EXPECT_NE(note.find('\n'), std::string::npos);
}

TEST_F(NotePageTest, TheBoxTakes255Characters) {
    EXPECT_EQ(SendMessageA(box_, EM_GETLIMITTEXT, 0, 0), 255);
    Type(std::string(300, 'x'));
    EXPECT_EQ(BoxText().size(), 255u);
}

// With wraps the joined note is longer than what was typed; it is cut at 255 bytes and nothing beyond the
// capacity given is touched.
TEST_F(NotePageTest, ANoteLongerThan255BytesIsCutThere) {
    std::string typed;
    while (typed.size() + 10 <= 255)
        typed += "wrapping! ";
    typed += std::string(255 - typed.size(), 'w');
    Type(typed);
    ASSERT_EQ(BoxText(), typed);
    const std::string whole = ShownLines();
    ASSERT_GT(whole.size(), 255u) << "the wraps added too few line feeds for the test:\n" << whole;

    std::array<char, 300> buffer{};
    std::memset(buffer.data() + 256, 0x5A, buffer.size() - 256);
    Window().GetNotePage().GetNoteText(buffer.data(), 256);
    EXPECT_EQ(std::string(buffer.data()), whole.substr(0, 255));
    EXPECT_EQ(buffer[255], '\0');
    for (std::size_t i = 256; i < buffer.size(); ++i)
        ASSERT_EQ(buffer[i], 0x5A) << "written at " << i;

    // A smaller buffer: the note is cut to fit, zero-terminated inside it.
    buffer.fill(0);
    buffer[100] = 0x5A;
    Window().GetNotePage().GetNoteText(buffer.data(), 100);
    EXPECT_EQ(std::string(buffer.data()), whole.substr(0, 99));
    EXPECT_EQ(buffer[100], 0x5A);
}

TEST_F(NotePageTest, ANewPictureEmptiesTheNoteForGood) {
    Type("secret note");
    ASSERT_EQ(Note(), "secret note");
    Load(WriteJpeg("second.jpg", 480, 640, 1));
    EXPECT_EQ(BoxText(), "");
    EXPECT_EQ(Note(), "");
    SendMessageA(box_, EM_UNDO, 0, 0);
    EXPECT_EQ(BoxText(), "") << "Undo brought the earlier note back";

    Type("another");
    Window().GetNotePage().ClearNote();
    SendMessageA(box_, EM_UNDO, 0, 0);
    EXPECT_EQ(BoxText(), "");
}

TEST_F(NotePageTest, EscOnTheNotePageClosesNothing) {
    Type("kept");
    HWND page = Window().GetNotePage().GetHwnd();
    SendMessageA(page, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
    // Esc in a multi-line box of a dialog closes that dialog: the box posts it WM_CLOSE.
    SendMessageA(box_, WM_KEYDOWN, VK_ESCAPE, 0);
    PumpMessages();
    EXPECT_TRUE(IsWindow(page));
    EXPECT_TRUE(IsWindow(Window().GetHwnd()));
    EXPECT_NE(Window().GetNotePage().GetHwnd(), nullptr);
    EXPECT_EQ(Note(), "kept");
}

}  // namespace
}  // namespace ui_testing
