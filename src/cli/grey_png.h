// A minimal PNG encoder for 8-bit grey pictures: stored deflate blocks, so no compression library is needed.
#pragma once

#include <cstdint>
#include <vector>

// The PNG file of a width x height 8-bit grey picture whose rows lie one after another in pixels.
// Empty when pixels holds fewer than width x height bytes or a side is 0.
std::vector<std::uint8_t> EncodeGreyPng(std::uint32_t width,
                                        std::uint32_t height,
                                        const std::vector<std::uint8_t>& pixels);

// CRC-32 as PNG chunks carry it (polynomial 0xEDB88320, reflected, inverted before and after).
std::uint32_t Crc32(const std::uint8_t* bytes, std::size_t count);
