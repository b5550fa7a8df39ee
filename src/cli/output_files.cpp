// The files a run of tavirel-convert writes: their names, the writing beside and renaming over, and the check
// that no two of them, nor a photo, are the same file.
#include "cli/output_files.h"

#include <unordered_map>
#include <vector>

#include "cli/convert_options.h"
#include "cli/grey_png.h"
#include "cli/photo_previews.h"
#include "handheld_file/image_file_layout.h"
#include "handheld_file/image_file_writer.h"
#include "platform/file_handle.h"
#include "platform/path_tail.h"

namespace {

bool WriteBytes(const char* path, const std::vector<std::uint8_t>& bytes, std::string& error) {
    platform::ScopedFile file(platform::CreateFileForWriting(path));
    if (file.IsOpen() && platform::WriteToFile(file.Get(), bytes.data(), static_cast<std::uint32_t>(bytes.size())))
        return true;
    // The system's error text is read while file is still in scope, so closing the handle cannot
    // replace the error first.
    error = std::string("Cannot write \"") + path + "\": " + platform::LastErrorText();
    return false;
}

// The window as the handheld shows it: each packed level back to 0 (black) .. 255 (white), one byte a pixel.
std::vector<std::uint8_t> PreviewPixels(const std::vector<std::uint8_t>& packed, std::int16_t depth) {
    const int levels_per_byte = 8 / depth;
    const std::uint8_t top_level = static_cast<std::uint8_t>((1 << depth) - 1);
    // The scale spreads the levels over the full range: 15 x 17 and 3 x 85 are both 255.
    const std::uint8_t scale = depth == image_file::kDepth16Levels ? 17 : 85;
    std::vector<std::uint8_t> pixels;
    pixels.reserve(static_cast<std::size_t>(image_file::kPictureSide) * image_file::kPictureSide);
    for (std::uint8_t byte : packed) {
        // The leftmost pixel sits in the highest bits, so the shift runs downwards. At depth 2 the
        // byte 0x1B holds the levels 0, 1, 2, 3 and gives 255, 170, 85, 0, since a stored 0 is
        // white.
        for (int i = levels_per_byte - 1; i >= 0; --i) {
            const std::uint8_t stored = static_cast<std::uint8_t>(byte >> (i * depth) & top_level);
            pixels.push_back(static_cast<std::uint8_t>((top_level - stored) * scale));
        }
    }
    return pixels;
}

}  // namespace

std::string OutputPathFor(const std::string& photo, const std::string& folder) {
    const std::size_t start = platform::FileNameStart(photo);
    std::size_t dot = photo.rfind('.');
    // A dot in the folder part is no extension: "trip.old/cat" has its dot before the file name,
    // so nothing is cut and the result is "trip.old/cat.prc".
    if (dot == std::string::npos || dot < start)
        dot = photo.size();
    if (folder.empty())
        return photo.substr(0, dot) + ".prc";
    std::string path = folder;
    // The folder is not empty here, so back() is valid. Either slash counts as a separator on
    // every system.
    if (path.back() != '/' && path.back() != '\\')
        path += platform::kPathSeparator;
    // Only the photo's file name is kept, so "a/cat.jpg" and "b/cat.jpg" get the same path in one
    // folder; CheckFilesApart is what refuses such a pair.
    return path + photo.substr(start, dot - start) + ".prc";
}

bool IsStandardOutput(const std::string& path) {
    return path == kStandardOutput;
}

bool WriteOutput(const std::string& path, const platform::FileWriter& write, std::string& error) {
    return platform::WriteReplacing(path, write, error);
}

bool PreviewBytes(const std::string& path,
                  const CRasterImage& converted,
                  std::int32_t pan_x,
                  std::int32_t pan_y,
                  std::int16_t depth,
                  std::vector<std::uint8_t>& png,
                  std::string& error) {
    std::vector<std::uint8_t> packed(image_file::PixelDataSize(depth));
    if (!PackWindow(converted, pan_x, pan_y, depth, packed.data(), packed.size())) {
        // PackWindow only says that it failed; CheckWindow is asked with the same window for the
        // reason. png is left as it was.
        error = "Cannot write \"" + path + "\": " + CheckWindow(converted, pan_x, pan_y, depth);
        return false;
    }
    png = EncodeGreyPng(image_file::kPictureSide, image_file::kPictureSide, PreviewPixels(packed, depth));
    return true;
}

bool WritePreview(const std::string& path,
                  const CRasterImage& converted,
                  std::int32_t pan_x,
                  std::int32_t pan_y,
                  std::int16_t depth,
                  std::string& error) {
    std::vector<std::uint8_t> png;
    // The whole PNG is made in memory first, so a window outside the picture fails before
    // WriteOutput is called and a preview already at path stays.
    if (!PreviewBytes(path, converted, pan_x, pan_y, depth, png, error))
        return false;
    return WriteOutput(
        path, [&](const char* temporary, std::string& failure) { return WriteBytes(temporary, png, failure); }, error);
}

bool CheckFilesApart(const ConvertOptions& options,
                     bool keep_file,
                     std::string& error,
                     const std::vector<bool>& writes) {
    // Inputs are entered before outputs, and emplace keeps the first entry, so a clash is told
    // with the name of the file that was there first.
    std::unordered_map<std::string, std::string> files;  // identity -> what the file is, for the message
    for (std::size_t i = 0; i < options.photos.size(); ++i) {
        // A refused argument stands for no photo, so it is neither entered here nor given an
        // output below. The result of emplace is ignored on purpose: the same photo may be named
        // twice.
        if (RefusalOf(options, i).empty())
            files.emplace(platform::FileIdentity(options.photos[i].c_str()), "the photo \"" + options.photos[i] + "\"");
    }
    if (!options.note_file.empty())
        files.emplace(platform::FileIdentity(options.note_file.c_str()), "the note file \"" + options.note_file + "\"");

    // Enters one output under its identity and returns false, with error set, when that identity
    // is taken.
    const auto add_output = [&](const std::string& path, const std::string& what) {
        if (IsStandardOutput(path))
            return true;  // standard output is no file; two outputs there are refused with the options
        const auto [file, added] = files.emplace(platform::FileIdentity(path.c_str()), what);
        if (!added)
            error = what + " is also " + file->second + ": refusing to write it";
        return added;
    };
    const bool named = !options.output.empty();  // -o: the one photo's file, as given
    const bool preview_each = !options.preview.empty() && IsPreviewFolder(options.preview);
    for (std::size_t i = 0; i < options.photos.size(); ++i) {
        // A photo beyond the end of writes counts as writing, which is how the empty default
        // covers them all.
        if (i < writes.size() && !writes[i])
            continue;
        const std::string& photo = options.photos[i];
        if (!RefusalOf(options, i).empty())
            continue;
        // The output's name is worked out even when keep_file is false, because the preview's name
        // is derived from it; only the check of the output itself is skipped.
        const std::string output = named ? options.output : OutputPathFor(photo, options.output_dir);
        if (keep_file && !add_output(output, "the output \"" + output + "\"" + (named ? "" : " of \"" + photo + "\"")))
            return false;
        const std::string preview = PreviewPathFor(options, output);
        if (preview_each && !add_output(preview, "the preview \"" + preview + "\" of \"" + photo + "\""))
            return false;
    }
    // A single preview file belongs to the run rather than to one photo, so it is entered once,
    // after all the outputs.
    return options.preview.empty() || preview_each ||
           add_output(options.preview, "the preview \"" + options.preview + "\"");
}
