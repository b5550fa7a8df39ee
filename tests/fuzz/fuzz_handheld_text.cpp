// Any bytes as a title, a note or a file name on their way to the handheld: the conversion stays inside the text,
// keeps to its limit, and a title made from a file name is always one the writers take.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "handheld_file/handheld_text.h"
#include "handheld_file/picture_name.h"
#include "platform/handheld_charset.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const platform::HandheldCharset charset;
    const CharacterEncoder encode = [](char32_t c, std::string& bytes) { return charset.Encode(c, bytes); };
    const std::string text(reinterpret_cast<const char*>(data), size);

    for (std::size_t limit : {std::size_t{31}, std::size_t{255}}) {
        const HandheldText converted = ConvertUserText(text, encode, limit);
        if (converted.bytes.size() > limit || (converted.notUtf8 && converted.badOffset >= size))
            std::abort();
        const std::string title = TitleFromFileName(SplitPictureName(text).file_name, encode, limit);
        const HandheldText again = ConvertUserText(title, encode, limit);
        if (again.refused != 0 || again.notUtf8 || again.cut)
            std::abort();
    }
    return 0;
}
