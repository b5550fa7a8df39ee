// What font_probe.dll answers about a font: its LOGFONT height and whether it is underlined, in one thread exit
// code; 0 when there is no font to read.
#pragma once

#include <windows.h>

#include <cstdint>

namespace font_probe {

inline constexpr char kLibrary[] = "font_probe.dll";
// Each takes a window of the program's as its thread parameter. The window's own font (WM_GETFONT):
inline constexpr char kWindowFont[] = "ProbeWindowFont";
// The font of the tooltip that holds the link's tool:
inline constexpr char kTooltipFont[] = "ProbeTooltipFont";

inline constexpr DWORD kFound = 0x80000000u;
inline constexpr DWORD kUnderlined = 0x40000000u;

inline DWORD Pack(int height, bool underlined) {
    return kFound | (underlined ? kUnderlined : 0) | static_cast<std::uint16_t>(static_cast<std::int16_t>(height));
}

struct Font {
    bool found = false;
    bool underlined = false;
    int height = 0;
};

inline Font Unpack(DWORD packed) {
    Font font;
    font.found = (packed & kFound) != 0;
    font.underlined = (packed & kUnderlined) != 0;
    font.height = static_cast<std::int16_t>(static_cast<std::uint16_t>(packed & 0xFFFF));
    return font;
}

}  // namespace font_probe
