// The batch's order of work: frame headers read in a few bounded reads, and a small table of what decoding costs.
#include "cli/work_order.h"

#include <algorithm>
#include <array>
#include <numeric>

#include "platform/file_handle.h"

namespace {

// What decoding costs one worker, in nanoseconds on a desktop processor of the 2020s, as measured with 3840 x
// 2400 photos of each layout: for every pixel, for every sample (a pixel of one component at its sampling),
// and for every byte of the file (the entropy decoding). A progressive photo is decoded scan after scan over
// the whole picture, so it costs several times a baseline one of the same size whatever its file's size. Tune
// these from such figures when the decoder changes.
struct WorkFactors {
    double per_pixel;
    double per_sample;
    double per_byte;
};
constexpr WorkFactors kBaseline{0.75, 0.33, 7.5};
constexpr WorkFactors kProgressive{2.4, 1.95, 7.5};
// A JPEG whose frame header could not be read, by its size alone: as a baseline 4:4:4 photo of the usual
// compression (about 1.3 bits a pixel) would cost.
constexpr double kUnreadPerByte = 20;
// A progressive photo keeps up to two bytes for every sample (the coefficients of the blocks it needs).
constexpr double kCoefficientBytes = 2;
// Less than this kept is given back quickly enough at the end.
constexpr double kWorthGivingBack = 8e6;

// The frame header is looked for in windows read where the next marker lies: a large one for the first
// segments, and a small one after each segment longer than what is left of the window (an Exif thumbnail, a
// colour profile, the 64 KiB pieces of a large XMP packet, which some programs write by the hundred), enough
// for a marker and a frame header.
constexpr std::size_t kFirstWindow = 4096;
constexpr std::size_t kLaterWindow = 512;
constexpr int kMaxReads = 160;
constexpr int kMaxMarkers = 256;  // markers and fill bytes before the frame header

class Window {
  public:
    explicit Window(const ByteReader& read) : read_(read) {}

    // True when the count bytes at offset are in the window, reading them in if need be.
    bool Holds(std::uint64_t offset, std::size_t count) {
        if (offset >= start_ && offset - start_ + count <= size_)
            return true;
        if (reads_ == kMaxReads)
            return false;
        const std::size_t size = reads_ == 0 ? kFirstWindow : kLaterWindow;
        start_ = offset;
        size_ = std::min(read_(offset, bytes_.data(), size), size);
        ++reads_;
        return size_ >= count;
    }
    // The byte at offset, which Holds has brought in.
    std::uint8_t At(std::uint64_t offset) const { return bytes_[static_cast<std::size_t>(offset - start_)]; }
    std::uint32_t Word(std::uint64_t offset) const {
        return static_cast<std::uint32_t>(At(offset) << 8 | At(offset + 1));
    }

  private:
    const ByteReader& read_;
    std::array<std::uint8_t, kFirstWindow> bytes_{};
    std::uint64_t start_ = 0;
    std::size_t size_ = 0;
    int reads_ = 0;
};

bool IsFrameMarker(std::uint8_t code) {
    // SOF0 to SOF15 but DHT (C4), JPG (C8) and DAC (CC).
    return code >= 0xC0 && code <= 0xCF && code != 0xC4 && code != 0xC8 && code != 0xCC;
}

bool IsProgressive(std::uint8_t code) {
    return code == 0xC2 || code == 0xC6 || code == 0xCA || code == 0xCE;
}

// The frame header's segment of length bytes at offset (its length word first); nothing when it does not hold
// a picture the library could decode.
std::optional<FrameLayout> ReadLayout(Window& window, std::uint64_t offset, std::uint32_t length, bool progressive) {
    constexpr std::uint32_t kFixed = 8;  // the length, precision, height, width and component count
    constexpr int kMaxComponents = 10;
    if (length < kFixed || !window.Holds(offset, kFixed))
        return std::nullopt;
    FrameLayout layout;
    layout.height = window.Word(offset + 3);
    layout.width = window.Word(offset + 5);
    const int components = window.At(offset + 7);
    // A height of 0 is given later, after the first scan: nothing to estimate from.
    if (layout.width == 0 || layout.height == 0 || components < 1 || components > kMaxComponents ||
        length < kFixed + 3u * components || !window.Holds(offset + kFixed, 3u * components))
        return std::nullopt;
    int h_max = 1;
    int v_max = 1;
    int blocks = 0;
    for (int c = 0; c < components; ++c) {
        const int sampling = window.At(offset + kFixed + 3u * c + 1);
        const int h = sampling >> 4;
        const int v = sampling & 15;
        if (h < 1 || h > 4 || v < 1 || v > 4)
            return std::nullopt;
        h_max = std::max(h_max, h);
        v_max = std::max(v_max, v);
        blocks += h * v;
    }
    layout.samples_per_pixel = static_cast<double>(blocks) / (h_max * v_max);
    layout.progressive = progressive;
    return layout;
}

}  // namespace

HeaderReading ReadFrameHeader(const ByteReader& read) {
    HeaderReading reading;
    Window window(read);
    if (!window.Holds(0, 2) || window.At(0) != 0xFF || window.At(1) != 0xD8)
        return reading;
    reading.jpeg = true;
    std::uint64_t at = 2;
    for (int markers = 0; markers < kMaxMarkers; ++markers) {
        if (!window.Holds(at, 2) || window.At(at) != 0xFF)
            return reading;
        const std::uint8_t code = window.At(at + 1);
        if (code == 0xFF) {  // a fill byte before the marker
            ++at;
            continue;
        }
        at += 2;
        if (code == 0x01 || (code >= 0xD0 && code <= 0xD7))  // markers without a segment
            continue;
        // Another image, its end, or its data before any frame header: nothing to read the layout from.
        if (code == 0xD8 || code == 0xD9 || code == 0xDA || !window.Holds(at, 2))
            return reading;
        const std::uint32_t length = window.Word(at);
        if (length < 2)
            return reading;
        if (IsFrameMarker(code)) {
            reading.layout = ReadLayout(window, at, length, IsProgressive(code));
            return reading;
        }
        at += length;
    }
    return reading;
}

WorkEstimate EstimateWork(const HeaderReading& header, std::uint64_t file_size) {
    WorkEstimate estimate;
    if (!header.jpeg)
        return estimate;
    const double bytes = static_cast<double>(file_size);
    if (!header.layout) {
        estimate.work = bytes * kUnreadPerByte;
        return estimate;
    }
    const FrameLayout& layout = *header.layout;
    const WorkFactors& factors = layout.progressive ? kProgressive : kBaseline;
    const double pixels = static_cast<double>(layout.width) * layout.height;
    estimate.work =
        pixels * (factors.per_pixel + factors.per_sample * layout.samples_per_pixel) + bytes * factors.per_byte;
    if (layout.progressive)
        estimate.memory = pixels * layout.samples_per_pixel * kCoefficientBytes;
    return estimate;
}

WorkEstimate EstimatePhotoWork(const std::string& photo) {
    platform::FileRefusal refusal = platform::FileRefusal::None;
    platform::ScopedFile file(platform::OpenRegularFileForReading(photo.c_str(), refusal));
    std::uint64_t size = 0;
    if (!file.IsOpen() || !platform::GetFileSize(file.Get(), size))
        return {};
    // The reading stays within 256 segments of at most 64 KiB, so every offset fits the seek's 32 bits.
    const HeaderReading header = ReadFrameHeader([&](std::uint64_t offset, std::uint8_t* buffer, std::size_t count) {
        std::uint32_t got = 0;
        if (offset >= size || !platform::SeekFile(file.Get(), static_cast<std::uint32_t>(offset)) ||
            !platform::ReadFromFile(file.Get(), buffer, static_cast<std::uint32_t>(count), got))
            return std::size_t{0};
        return static_cast<std::size_t>(got);
    });
    return EstimateWork(header, size);
}

std::vector<std::size_t> OrderOfWork(const std::vector<WorkEstimate>& estimates) {
    std::vector<std::size_t> order(estimates.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return estimates[a].work > estimates[b].work; });
    return order;
}

bool GiveBackMemoryBetween(const WorkEstimate& previous, const WorkEstimate& next) {
    return previous.memory >= kWorthGivingBack && previous.memory > 2 * next.memory;
}
