// Names in scripts beyond the ANSI code page, for the tests that take photos through real windows and files.
#pragma once

namespace testing_support {

constexpr char kCyrillicFolder[] = "\xD0\xA4\xD0\xBE\xD1\x82\xD0\xBE";          // Фото
constexpr char kJapanesePhoto[] = "na\xC3\xAFve \xE6\x97\xA5\xE6\x9C\xAC.jpg";  // naïve 日本.jpg
constexpr char kJapaneseName[] = "\xE6\x97\xA5\xE6\x9C\xAC";                    // 日本

}  // namespace testing_support
