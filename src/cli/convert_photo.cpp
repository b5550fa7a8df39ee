// tavirel-convert's conversion of one photo: read, converted, its window placed, its files written.
#include "cli/convert_photo.h"

#include "cli/output_files.h"
#include "cli/photo_previews.h"
#include "handheld_file/image_file_layout.h"
#include "handheld_file/image_file_writer.h"
#include "handheld_file/picture_name.h"
#include "imaging/handheld_picture.h"
#include "imaging/photo_loader.h"
#include "imaging/picture_type.h"
#include "platform/file_handle.h"
#include "platform/path_tail.h"

namespace {

// The kind of picture the file holds, by its first bytes; the file is read from its start again afterwards.
PictureType ReadPictureType(platform::FileHandle file) {
    unsigned char bytes[kPictureTypeProbeBytes] = {};
    std::uint32_t got = 0;
    if (!platform::ReadFromFile(file, bytes, sizeof bytes, got) || !platform::SeekFile(file, 0))
        return PictureType::Unknown;
    return DetectPictureType(bytes, got);
}

// The desktop program's own texts, so that both tools fail in the same words.
constexpr const char* kWrongFileType = "The file type isn't right.  Please only open JPEG, PNG or HEIC files.";
constexpr const char* kReadingError = "Reading JPEG error.  Please make sure that the file is Jpeg format.";
// The same for a PNG or HEIF photo its library could not read.
constexpr const char* kPhotoReadingError =
    "Reading the photo failed.  Please make sure that the file is a whole PNG or HEIC photo.";

// The photo, open for reading when it is a regular file; kNoFile with reason when it is not, or cannot be opened.
platform::FileHandle OpenPhoto(const std::string& photo, std::string& reason) {
    platform::FileRefusal refusal = platform::FileRefusal::None;
    const platform::FileHandle file = platform::OpenRegularFileForReading(photo.c_str(), refusal);
    if (file == platform::kNoFile)
        reason = refusal == platform::FileRefusal::Folder       ? "is a folder"
                 : refusal == platform::FileRefusal::NotRegular ? "is not a regular file"
                                                                : "cannot open: " + platform::LastErrorText();
    return file;
}

// The photo's size as its file gives it.
struct PhotoSize {
    std::int32_t width = 0;
    std::int32_t height = 0;
};

// Loads photo into picture with the options' settings: the streaming load decodes only the rows the sampling
// reads, straight into the colour picture, and the picture is converted. False with reason when the photo cannot
// be opened, read or fitted, or (--strict) the library warned about it.
bool LoadPhoto(const std::string& photo,
               const ConvertOptions& options,
               CHandheldPicture& picture,
               PhotoSize& size,
               std::string& reason) {
    picture.settings.contrast = options.contrast;
    picture.settings.brightness = options.brightness;
    picture.settings.sixteen_levels = options.sixteen_levels ? 1 : 0;
    picture.SetFit(options.fit);
    FittedLoad load = FittedLoad::Unreadable;
    bool warned = false;
    {
        platform::ScopedFile file(OpenPhoto(photo, reason));
        if (!file.IsOpen())
            return false;
        // A file of a type no decoder takes is told by its first bytes, in one line, before a decoder sees it.
        const PictureType type = ReadPictureType(file.Get());
        if (!IsTakenPictureType(type)) {
            reason = NotJpegMessage(photo, type);
            return false;
        }
        const bool converted = picture.SetColourPicture([&](CRasterImage& colour) {
            // Asked for its warnings, the load also reads the data after the last row the sampling reads.
            load = LoadPhotoFitted(file.Get(), colour, size.width, size.height, options.strict ? &warned : nullptr,
                                   options.no_rotate ? Rotation::AsStored : Rotation::Upright, options.fit);
            return load == FittedLoad::Loaded;
        });
        if (!converted) {
            if (load != FittedLoad::Unreadable)
                reason =
                    "The picture cannot be fitted to the handheld's box (a fitted side above 32767, or no "
                    "memory).";
            else
                reason = type == PictureType::Png || type == PictureType::Heif ? kPhotoReadingError : kReadingError;
            return false;
        }
    }
    // The library's warning is already on its line; this one says what it costs.
    if (options.strict && warned) {
        reason = "--strict: the JPEG library warned about this photo, so nothing was written for it";
        return false;
    }
    return true;
}

// Puts the 160 x 160 window where --pan says, in this photo's range; false with reason when it lies outside.
bool PlaceWindow(const ConvertOptions& options, CHandheldPicture& picture, std::string& reason) {
    const std::int32_t limit = picture.GetPanLimit();
    const std::int32_t position = options.pan_center ? limit / 2 : options.pan;
    if (position > limit) {
        reason = "--pan " + std::to_string(position) + " is outside this photo's range, 0 to " + std::to_string(limit);
        return false;
    }
    picture.SetPanPosition(position);
    return true;
}

// Where a converted photo goes: its file (unless only queued), the HotSync queue, the preview.
struct Delivery {
    std::string output;   // the file's path; kStandardOutput for standard output
    bool keep_file;       // the file is written there
    HotSyncQueue* queue;  // null: nothing queued
};

// Writes the image file of picture (named name) where delivery says, queues it, and writes the preview; what goes
// to standard output is appended to data. False with reason at the first that fails. The queue takes one photo at
// a time under queue_lock.
bool DeliverPhoto(const CHandheldPicture& picture,
                  const DatabaseName& name,
                  const HandheldTexts& texts,
                  const ConvertOptions& options,
                  const Delivery& delivery,
                  std::mutex& queue_lock,
                  std::string& data,
                  std::string& reason) {
    const CRasterImage& converted = picture.GetConvertedPicture();
    const std::int16_t depth = picture.GetDepth();
    const std::int32_t pan_x = picture.GetPanX();
    const std::int32_t pan_y = picture.GetPanY();
    const platform::FileWriter write_image = [&](const char* temporary, std::string& error) {
        return WriteImageFile(temporary, name.bytes, texts.note, depth, converted, pan_x, pan_y, error);
    };
    if (delivery.keep_file) {
        if (IsStandardOutput(delivery.output)) {
            std::vector<std::uint8_t> bytes;
            if (!ImageFileBytes("standard output", name.bytes, texts.note, depth, converted, pan_x, pan_y, bytes,
                                reason))
                return false;
            data.append(bytes.begin(), bytes.end());
        } else if (!WriteOutput(delivery.output, write_image, reason)) {
            return false;
        }
    }
    if (delivery.queue) {
        const std::lock_guard<std::mutex> held(queue_lock);
        if (!delivery.queue->Queue(name.title, write_image, reason))
            return false;
    }
    if (options.preview.empty())
        return true;
    if (!IsStandardOutput(options.preview))
        return WritePreview(PreviewPathFor(options, delivery.output), converted, pan_x, pan_y, depth, reason);
    std::vector<std::uint8_t> png;
    if (!PreviewBytes("standard output", converted, pan_x, pan_y, depth, png, reason))
        return false;
    data.append(png.begin(), png.end());
    return true;
}

// The progress line: the photo, its size, and where it went.
void PrintProgress(std::ostream& out,
                   const std::string& photo,
                   const PhotoSize& size,
                   const Delivery& delivery,
                   const ConvertOptions& options) {
    // The paths as the system writes them, so that a Windows line does not mix "../out" with "\\x.prc".
    using platform::WithNativeSeparators;
    out << WithNativeSeparators(photo) << ": " << size.width << " x " << size.height << " -> ";
    if (delivery.keep_file)
        out << (IsStandardOutput(delivery.output) ? "standard output" : WithNativeSeparators(delivery.output));
    if (delivery.queue)
        out << (delivery.keep_file ? ", " : "") << "queued for " << delivery.queue->UserName() << " in "
            << delivery.queue->InstallFolder();
    if (!options.preview.empty())
        out << ", preview "
            << (IsStandardOutput(options.preview) ? "to standard output"
                                                  : WithNativeSeparators(PreviewPathFor(options, delivery.output)));
    out << '\n';
}

}  // namespace

std::string TypeProblem(const std::string& photo) {
    const PictureName name = SplitPictureName(photo);
    if (!IsPhotoExtension(name.extension)) {
        // A folder named where a photo belongs is told as such, whatever its name ends in.
        return platform::FolderExists(photo.c_str()) ? "is a folder" : kWrongFileType;
    }
    std::string reason;
    platform::ScopedFile file(OpenPhoto(photo, reason));
    if (!file.IsOpen())
        return {};  // told when the photo is read
    const PictureType type = ReadPictureType(file.Get());
    return IsTakenPictureType(type) ? std::string() : NotJpegMessage(photo, type);
}

std::string FailureLine(const std::string& photo, const std::string& reason) {
    // NotJpegMessage names the photo itself.
    if (reason.compare(0, photo.size() + 1, photo + " ") == 0)
        return reason + "\n";
    return photo + ": " + reason + "\n";
}

bool ConvertPhoto(const std::string& photo,
                  const ConvertOptions& options,
                  const HandheldTexts& texts,
                  const DatabaseName& name,
                  HotSyncQueue* queue,
                  std::mutex& queue_lock,
                  std::ostream& out,
                  std::string& data,
                  std::string& reason) {
    if (!IsPhotoExtension(SplitPictureName(photo).extension)) {
        reason = TypeProblem(photo);
        return false;
    }
    CHandheldPicture picture;
    PhotoSize size;
    if (!LoadPhoto(photo, options, picture, size, reason) || !PlaceWindow(options, picture, reason))
        return false;

    Delivery delivery;
    delivery.output = options.output.empty() ? OutputPathFor(photo, options.output_dir) : options.output;
    // Queued for HotSync, the file stays beside the photo only when -o or -d asks for it.
    delivery.keep_file = !queue || !options.output.empty() || !options.output_dir.empty();
    delivery.queue = queue;
    if (!DeliverPhoto(picture, name, texts, options, delivery, queue_lock, data, reason))
        return false;

    if (!options.quiet)
        PrintProgress(out, photo, size, delivery, options);
    return true;
}
