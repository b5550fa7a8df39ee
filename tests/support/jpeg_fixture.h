// JPEG files made by the tests themselves with libjpeg's compressor, and a recorder of shown messages.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/message_presenter.h"

namespace testing_support {

// Returns the samples of pixel (x, y): components bytes (1 grey, 3 RGB, 4 CMYK) written to out.
using PixelSource = std::function<void(int x, int y, std::uint8_t* out)>;

// A baseline JPEG of width x height with the given component count (1, 3 or 4) and quality.
std::vector<std::uint8_t> EncodeJpeg(int width, int height, int components, const PixelSource& pixels,
                                     int quality = 95);

// A JPEG of one flat colour.
std::vector<std::uint8_t> EncodeFlatJpeg(int width, int height, std::uint8_t red, std::uint8_t green,
                                         std::uint8_t blue, int quality = 95);

struct ShownMessage {
    std::string text;
    std::string caption;
};

// Records every message shown while it lives, instead of showing it.
class MessageRecorder {
public:
    MessageRecorder()
        : scope_([this](const std::string& text, const std::string& caption) {
              messages.push_back({text, caption});
          }) {}
    std::vector<ShownMessage> messages;

private:
    platform::ScopedMessageSink scope_;
};

}  // namespace testing_support
