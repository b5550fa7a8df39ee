// The order a batch's photos are handed to its workers: the most work first, estimated from each file's frame
// header, so that the last photos to start are short ones and the workers finish nearly together.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// What a JPEG's frame header says about the work of decoding it.
struct FrameLayout {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    double samples_per_pixel = 0;  // over every component at its sampling: 3 for 4:4:4, 1.5 for 4:2:0, 1 for grey
    bool progressive = false;
};

// Reads at most count bytes at offset into buffer; how many came (0 at the end of the file or on an error).
using ByteReader = std::function<std::size_t(std::uint64_t offset, std::uint8_t* buffer, std::size_t count)>;

// What the start of a file tells of its work.
struct HeaderReading {
    bool jpeg = false;                  // it starts as a JPEG does
    std::optional<FrameLayout> layout;  // its frame header, when one came before the data within the bounds
};

// Walks the markers from the start of a file to its frame header, skipping each segment by its length: small
// reads however the segments lie (one of 4 KiB, then at most 159 of 512 bytes), whatever the bytes say.
HeaderReading ReadFrameHeader(const ByteReader& read);

// What a photo will cost its worker.
struct WorkEstimate {
    double work = 0;    // nanoseconds
    double memory = 0;  // bytes of coefficients kept while the scans are read, at most (progressive photos)
};

// The estimate from a photo's layout and file size, or from the size alone when it has no layout to read; no
// work for a file that is no JPEG (it fails at once).
WorkEstimate EstimateWork(const HeaderReading& header, std::uint64_t file_size);

// The estimate for the file at photo; no work when it cannot be opened (it fails at once).
WorkEstimate EstimatePhotoWork(const std::string& photo);

// The indices of estimates, the most work first; equal ones keep their order.
std::vector<std::size_t> OrderOfWork(const std::vector<WorkEstimate>& estimates);

// Whether a worker should hand the memory it has freed back to the system before its next photo: when the one
// before kept far more than the next needs. The C library keeps a large freed block for the next, which spares
// a following photo of its size the page faults; but what it still holds when the worker ends is given back
// then, and many workers that end together give back their pages one after another.
bool GiveBackMemoryBetween(const WorkEstimate& previous, const WorkEstimate& next);
