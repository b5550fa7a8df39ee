// tavirel-convert: the desktop program's picture pipeline, one photo after another.
#include "cli/convert_command.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <condition_variable>
#include <mutex>
#include <sstream>
#include <thread>

#include "cli/convert_options.h"
#include "cli/grey_png.h"
#include "cli/hotsync_queue.h"
#include "handheld_file/image_file_layout.h"
#include "handheld_file/image_file_writer.h"
#include "handheld_file/picture_name.h"
#include "imaging/handheld_picture.h"
#include "imaging/jpeg_loader.h"
#include "platform/file_handle.h"
#include "platform/message_presenter.h"
#include "platform/replacing_write.h"
#include "tavirel_version.h"

namespace {

// The desktop program's own texts, so that both tools fail in the same words.
constexpr const char* kWrongFileType = "The file type isn't right.  Please only open JPEG files.";
constexpr const char* kReadingError = "Reading JPEG error.  Please make sure that the file is Jpeg format.";

#ifdef _WIN32
constexpr char kSeparator = '\\';
#else
constexpr char kSeparator = '/';
#endif

std::size_t FileNameStart(const std::string& path) {
    const std::size_t separator = path.find_last_of("\\/");
    return separator == std::string::npos ? 0 : separator + 1;
}

// PHOTO.prc beside the photo, or in folder when one is given; the photo's own spelling is kept.
std::string OutputPathFor(const std::string& photo, const std::string& folder) {
    const std::size_t start = FileNameStart(photo);
    std::size_t dot = photo.rfind('.');
    if (dot == std::string::npos || dot < start)
        dot = photo.size();
    if (folder.empty())
        return photo.substr(0, dot) + ".prc";
    std::string path = folder;
    if (path.back() != '/' && path.back() != '\\')
        path += kSeparator;
    return path + photo.substr(start, dot - start) + ".prc";
}

bool WriteBytes(const char* path, const std::vector<std::uint8_t>& bytes, std::string& error) {
    platform::ScopedFile file(platform::CreateFileForWriting(path));
    if (file.IsOpen() && platform::WriteToFile(file.Get(), bytes.data(), static_cast<std::uint32_t>(bytes.size())))
        return true;
    error = std::string("Cannot write \"") + path + "\": " + platform::LastErrorText();
    return false;
}

// The window as the handheld shows it: each packed level back to 0 (black) .. 255 (white), one byte a pixel.
std::vector<std::uint8_t> PreviewPixels(const std::vector<std::uint8_t>& packed, std::int16_t depth) {
    const int levels_per_byte = 8 / depth;
    const std::uint8_t top_level = static_cast<std::uint8_t>((1 << depth) - 1);
    const std::uint8_t scale = depth == image_file::kDepth16Levels ? 17 : 85;
    std::vector<std::uint8_t> pixels;
    pixels.reserve(static_cast<std::size_t>(image_file::kPictureSide) * image_file::kPictureSide);
    for (std::uint8_t byte : packed) {
        for (int i = levels_per_byte - 1; i >= 0; --i) {
            const std::uint8_t stored = static_cast<std::uint8_t>(byte >> (i * depth) & top_level);
            pixels.push_back(static_cast<std::uint8_t>((top_level - stored) * scale));
        }
    }
    return pixels;
}

bool WritePreview(const std::string& path,
                  const CRasterImage& converted,
                  std::int32_t pan_x,
                  std::int32_t pan_y,
                  std::int16_t depth,
                  std::string& error) {
    std::vector<std::uint8_t> packed(image_file::PixelDataSize(depth));
    if (!PackWindow(converted, pan_x, pan_y, depth, packed.data(), packed.size())) {
        error = "Cannot write \"" + path + "\": " + CheckWindow(converted, pan_x, pan_y, depth);
        return false;
    }
    const std::vector<std::uint8_t> png =
        EncodeGreyPng(image_file::kPictureSide, image_file::kPictureSide, PreviewPixels(packed, depth));
    return platform::WriteReplacing(
        path, [&](const char* temporary, std::string& failure) { return WriteBytes(temporary, png, failure); }, error);
}

// Converts one photo; false with reason (without the photo's path) when it fails.
// queue, when given, also receives the file for a desktop user's next HotSync, one photo at a time under
// queue_lock.
bool ConvertPhoto(const std::string& photo,
                  const ConvertOptions& options,
                  HotSyncQueue* queue,
                  std::mutex& queue_lock,
                  std::ostream& out,
                  std::string& reason) {
    const PictureName name = SplitPictureName(photo);
    if (!IsJpegExtension(name.extension)) {
        reason = kWrongFileType;
        return false;
    }

    // The streaming load: only the rows the sampling reads are decoded, straight into the colour picture.
    CHandheldPicture picture;
    picture.settings.contrast = options.contrast;
    picture.settings.brightness = options.brightness;
    picture.settings.sixteen_levels = options.sixteen_levels ? 1 : 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
    FittedLoad load = FittedLoad::Unreadable;
    {
        platform::ScopedFile file(platform::OpenExistingFile(photo.c_str(), platform::FileAccess::Read));
        const bool converted = file.IsOpen() && picture.SetColourPicture([&](CRasterImage& colour) {
            load = LoadJpegFitted(file.Get(), colour, width, height);
            return load == FittedLoad::Loaded;
        });
        if (!converted) {
            reason = load == FittedLoad::Unreadable
                         ? kReadingError
                         : "The picture cannot be fitted to the handheld's box (a fitted side above 32767, or no "
                           "memory).";
            return false;
        }
    }

    const std::int32_t limit = picture.GetPanLimit();
    const std::int32_t position = options.pan_center ? limit / 2 : options.pan;
    if (position > limit) {
        reason = "--pan " + std::to_string(position) + " is outside this photo's range, 0 to " + std::to_string(limit);
        return false;
    }
    picture.SetPanPosition(position);

    const CRasterImage& converted = picture.GetConvertedPicture();
    const std::int16_t depth = picture.GetDepth();
    const std::string title = options.title ? *options.title : name.file_name;
    const std::string output = options.output.empty() ? OutputPathFor(photo, options.output_dir) : options.output;
    const platform::FileWriter write_image = [&](const char* temporary, std::string& error) {
        return WriteImageFile(temporary, title, options.note, depth, converted, picture.GetPanX(), picture.GetPanY(),
                              error);
    };
    // Queued for HotSync, the file stays beside the photo only when -o or -d asks for it.
    const bool keep_file = !queue || !options.output.empty() || !options.output_dir.empty();
    if (keep_file && !platform::WriteReplacing(output, write_image, reason))
        return false;
    if (queue) {
        const std::lock_guard<std::mutex> held(queue_lock);
        if (!queue->Queue(title, write_image, reason))
            return false;
    }
    if (!options.preview.empty() &&
        !WritePreview(options.preview, converted, picture.GetPanX(), picture.GetPanY(), depth, reason)) {
        return false;
    }

    if (!options.quiet) {
        out << photo << ": " << width << " x " << height << " -> ";
        if (keep_file)
            out << output;
        if (queue)
            out << (keep_file ? ", " : "") << "queued for " << queue->UserName() << " in " << queue->InstallFolder();
        if (!options.preview.empty())
            out << ", preview " << options.preview;
        out << '\n';
    }
    return true;
}

// What one photo of a batch printed, kept until the photos before it have printed theirs.
struct PhotoReport {
    std::string out;    // the progress line
    std::string err;    // the library's messages and the failure, if any
    bool failed = false;
    bool done = false;
};

// The photo a thread is converting and where its messages go; the message presenter's one sink hands each
// message to the thread it came from.
struct PhotoContext {
    const std::string* photo = nullptr;
    PhotoReport* report = nullptr;
};
thread_local PhotoContext t_photo;

// Where a photo's file goes, as one name for every spelling of it: two photos of a batch that write the same
// file are converted one after the other, in the order of the command line.
std::string OutputKey(const std::string& photo, const ConvertOptions& options) {
    std::string key = options.output.empty() ? OutputPathFor(photo, options.output_dir) : options.output;
#ifdef _WIN32
    std::replace(key.begin(), key.end(), '/', '\\');
    for (char& c : key)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
#endif
    return key;
}

// Converts the photos of options, options.jobs (or as many as there are processors) at a time, each by one
// thread. Every photo's lines are printed in the order of the command line, as a run of one photo after the
// other prints them; the files are the same too.
int ConvertBatch(const ConvertOptions& options, HotSyncQueue* queue, std::ostream& out, std::ostream& err) {
    const std::vector<std::string>& photos = options.photos;
    std::size_t jobs = options.jobs > 0 ? static_cast<std::size_t>(options.jobs) : std::thread::hardware_concurrency();
    jobs = std::max<std::size_t>(1, std::min(jobs, photos.size()));

    // The JPEG library speaks through the message presenter; a console tool answers on standard error, with the
    // photo it is about, and never with a message box.
    platform::ScopedMessageSink sink([](const std::string& text, const std::string& caption) {
        if (t_photo.report)
            t_photo.report->err += *t_photo.photo + ": " + caption + ": " + text + "\n";
    });

    // A photo waits for the last photo before it that writes the same file.
    std::vector<std::size_t> after(photos.size(), SIZE_MAX);
    for (std::size_t i = 0; i < photos.size(); ++i) {
        const std::string key = OutputKey(photos[i], options);
        for (std::size_t j = i; j-- > 0;) {
            if (OutputKey(photos[j], options) == key) {
                after[i] = j;
                break;
            }
        }
    }

    std::vector<PhotoReport> reports(photos.size());
    std::mutex lock;  // guards every report's done and the queue
    std::condition_variable finished;
    std::atomic<std::size_t> next{0};
    const auto work = [&] {
        // Photos are taken in the order of the command line, so a photo waited for is already being converted.
        for (std::size_t i; (i = next++) < photos.size();) {
            if (after[i] != SIZE_MAX) {
                std::unique_lock<std::mutex> held(lock);
                finished.wait(held, [&] { return reports[after[i]].done; });
            }
            PhotoReport& report = reports[i];
            t_photo = {&photos[i], &report};
            std::ostringstream progress;
            std::string reason;
            if (!ConvertPhoto(photos[i], options, queue, lock, progress, reason)) {
                report.err += photos[i] + ": " + reason + "\n";
                report.failed = true;
            }
            report.out = progress.str();
            t_photo = {};
            {
                const std::lock_guard<std::mutex> held(lock);
                report.done = true;
            }
            finished.notify_all();
        }
    };

    // One photo at a time runs on this thread; more, each on a thread of its own while this one prints.
    std::vector<std::thread> threads;
    if (jobs == 1)
        work();
    else
        for (std::size_t t = 0; t < jobs; ++t)
            threads.emplace_back(work);
    int failures = 0;
    // Each photo's lines as soon as every photo before it has printed.
    for (std::size_t i = 0; i < photos.size(); ++i) {
        {
            std::unique_lock<std::mutex> held(lock);
            finished.wait(held, [&] { return reports[i].done; });
        }
        err << reports[i].err;
        out << reports[i].out;
        err.flush();
        out.flush();
        failures += reports[i].failed ? 1 : 0;
    }
    for (std::thread& thread : threads)
        thread.join();
    return failures == 0 ? 0 : 1;
}

}  // namespace

int RunConvert(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    ConvertOptions options;
    std::string error;
    switch (ParseConvertOptions(args, options, error)) {
        case ParseOutcome::Help:
            out << kConvertUsage;
            return 0;
        case ParseOutcome::Version:
            out << "tavirel-convert " TAVIREL_VERSION_TEXT "\n";
            return 0;
        case ParseOutcome::Error:
            err << "tavirel-convert: " << error << '\n';
            return 2;
        case ParseOutcome::Convert:
            break;
    }

#ifndef _WIN32
    if (options.list_users || options.hotsync_user || options.conduit_action != ConduitAction::None) {
        const char* option = options.list_users                                 ? "--list-users"
                             : options.hotsync_user                             ? "--hotsync"
                             : options.conduit_action == ConduitAction::Install ? "--install-conduit"
                                                                                : "--remove-conduit";
        err << "tavirel-convert: " << option
            << ": the desktop sync software (Palm Desktop and its HotSync Manager) is a Windows program; use "
               "tavirel-convert.exe on Windows\n";
        return 2;
    }
#else
    if (options.conduit_action != ConduitAction::None)
        return RunConduitAction(options.conduit_action, out, err);
#endif
    if (options.list_users)
        return ListHotSyncUsers(out, err);

    // An unknown user is an error before any photo is touched.
    HotSyncQueue hotsync;
    if (options.hotsync_user) {
        int exit_code = 1;
        if (!hotsync.Open(*options.hotsync_user, error, exit_code)) {
            err << "tavirel-convert: " << error << '\n';
            return exit_code;
        }
    }

    return ConvertBatch(options, options.hotsync_user ? &hotsync : nullptr, out, err);
}
