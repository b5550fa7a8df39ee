// The title box of a freshly opened photo holds the title tavirel-convert gives the same photo: one rule in both
// programs, the Exif date where the name has nothing the handheld's set can show.
#include <windows.h>

#include <string>
#include <vector>

#include "handheld_file/handheld_text.h"
#include "support/convert_run.h"
#include "support/jpeg_fixture.h"
#include "ui/resource_ids.h"
#include "win32/ui/ui_fixture.h"

namespace ui_testing {
namespace {

class TitleRuleTest : public UiTest {
  protected:
    void SetUp() override {
        UiTest::SetUp();
        OpenWindow();
    }
};

TEST_F(TitleRuleTest, TheTitleBoxHoldsTheTitleTavirelConvertWrites) {
    const std::vector<std::uint8_t> dated = testing_support::WithApp1(
        GradientJpeg(300, 200), testing_support::ExifDatesPayload("2020:01:01 00:00:00", "2026:07:14 10:22:31"));
    struct Case {
        std::string name;
        std::string title;  // the title box's text
    };
    for (const Case& c : {
             Case{"\xE7\x8C\xAB.jpg", "2026-07-14_10.22.31"},  // 猫: the date it was taken
             Case{"Summer holiday in the mountains 001.jpg", "summer holiday in the mountains"},
             Case{"Caf\xC3\xA9 \xE6\x97\xA5.jpg", "caf\xC3\xA9 _"},  // café 日
         }) {
        SCOPED_TRACE(c.name);
        const std::string path = WriteFile(c.name, dated);
        Load(path);
        EXPECT_EQ(Window().GetItemText(ids::kTitle), c.title);

        // tavirel-convert's database name for the same photo: the title box's text, blanks made '_'.
        const std::string output = folder_.File("out.prc");
        const testing_support::RunResult run = testing_support::Convert({"-q", "-o", output, path});
        ASSERT_EQ(run.code, 0) << run.err;
        const std::vector<std::uint8_t> file = testing_support::ReadBytes(output);
        ASSERT_GE(file.size(), 32u);
        std::string expected = ConvertUserText(
                                   c.title,
                                   [](char32_t ch, std::string& bytes) {
                                       const wchar_t wide = static_cast<wchar_t>(ch);
                                       char out[4] = {};
                                       BOOL defaulted = FALSE;
                                       const int n = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, &wide, 1, out,
                                                                         sizeof out, nullptr, &defaulted);
                                       if (n <= 0 || defaulted || ch > 0xFFFF)
                                           return false;
                                       bytes.append(out, static_cast<std::size_t>(n));
                                       return true;
                                   },
                                   31)
                                   .bytes;
        for (char& ch : expected)
            ch = ch == ' ' ? '_' : ch;
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(file.data())), expected);
    }
}

}  // namespace
}  // namespace ui_testing
