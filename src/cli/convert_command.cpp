// tavirel-convert: the desktop program's picture pipeline, one photo after another.
#include "cli/convert_command.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <sstream>
#include <thread>
#include <unordered_map>

#include "cli/convert_options.h"
#include "cli/grey_png.h"
#include "cli/hotsync_queue.h"
#include "cli/photo_of_the_day.h"
#include "cli/photo_source_command.h"
#include "cli/work_order.h"
#include "cli/worker_processes.h"
#include "handheld_file/handheld_text.h"
#include "handheld_file/image_file_layout.h"
#include "handheld_file/image_file_writer.h"
#include "handheld_file/picture_name.h"
#include "imaging/coefficient_memory.h"
#include "imaging/handheld_picture.h"
#include "imaging/jpeg_loader.h"
#include "platform/file_handle.h"
#include "platform/handheld_charset.h"
#include "platform/message_presenter.h"
#include "platform/path_tail.h"
#include "platform/replacing_write.h"
#include "platform/system_kind.h"
#include "tavirel_version.h"

namespace {

// The desktop program's own texts, so that both tools fail in the same words.
constexpr const char* kWrongFileType = "The file type isn't right.  Please only open JPEG files.";
constexpr const char* kReadingError = "Reading JPEG error.  Please make sure that the file is Jpeg format.";

// PHOTO.prc beside the photo, or in folder when one is given; the photo's own spelling is kept.
std::string OutputPathFor(const std::string& photo, const std::string& folder) {
    const std::size_t start = platform::FileNameStart(photo);
    std::size_t dot = photo.rfind('.');
    if (dot == std::string::npos || dot < start)
        dot = photo.size();
    if (folder.empty())
        return photo.substr(0, dot) + ".prc";
    std::string path = folder;
    if (path.back() != '/' && path.back() != '\\')
        path += platform::kPathSeparator;
    return path + photo.substr(start, dot - start) + ".prc";
}

bool WriteBytes(const char* path, const std::vector<std::uint8_t>& bytes, std::string& error) {
    platform::ScopedFile file(platform::CreateFileForWriting(path));
    if (file.IsOpen() && platform::WriteToFile(file.Get(), bytes.data(), static_cast<std::uint32_t>(bytes.size())))
        return true;
    error = std::string("Cannot write \"") + path + "\": " + platform::LastErrorText();
    return false;
}

// Writes path through its temporary file (WriteReplacing); a failure names path, the file the user asked for,
// where the writer named the temporary file it was given.
bool WriteOutput(const std::string& path, const platform::FileWriter& write, std::string& error) {
    if (platform::WriteReplacing(path, write, error))
        return true;
    const std::string temporary = "\"" + path + ".tmp\"";
    if (const std::size_t at = error.find(temporary); at != std::string::npos)
        error.replace(at, temporary.size(), "\"" + path + "\"");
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
    return WriteOutput(
        path, [&](const char* temporary, std::string& failure) { return WriteBytes(temporary, png, failure); }, error);
}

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

// The texts of a run in the handheld's character set, converted before any photo is read.
struct HandheldTexts {
    CharacterEncoder encode;
    std::optional<std::string> title;  // the --title's bytes
    std::string note;                  // the note's bytes
};

// A --title or note in the handheld's set; false with error when it holds a character the set cannot hold, is
// no UTF-8, or (limit) is too long for a note.
bool ConvertGivenText(const std::string& option,
                      const std::string& text,
                      const platform::HandheldCharset& charset,
                      std::size_t limit,
                      bool cut,
                      std::string& bytes,
                      std::string& error) {
    const CharacterEncoder encode = [&](char32_t c, std::string& out) { return charset.Encode(c, out); };
    const HandheldText converted = ConvertUserText(text, encode, cut ? limit : text.size());
    if (converted.refused != 0) {
        error = option + " holds " + DescribeCharacter(converted.refused) + ", which the handheld's character set (" +
                charset.Name() + ") cannot hold";
        return false;
    }
    if (converted.notUtf8) {
        error = option + " is not UTF-8 text (at byte " + std::to_string(converted.badOffset + 1) + ")";
        return false;
    }
    if (!cut && converted.bytes.size() > limit) {
        error = option + " holds at most " + std::to_string(limit) + " bytes, the note has " +
                std::to_string(converted.bytes.size()) + " in " + charset.Name();
        return false;
    }
    bytes = converted.bytes;
    return true;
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
    FittedLoad load = FittedLoad::Unreadable;
    bool warned = false;
    {
        platform::ScopedFile file(OpenPhoto(photo, reason));
        if (!file.IsOpen())
            return false;
        const bool converted = picture.SetColourPicture([&](CRasterImage& colour) {
            // Asked for its warnings, the load also reads the data after the last row the sampling reads.
            load = LoadJpegFitted(file.Get(), colour, size.width, size.height, options.strict ? &warned : nullptr,
                                  options.no_rotate ? Rotation::AsStored : Rotation::Upright);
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
    std::string output;   // the file's path
    bool keep_file;       // the file is written there
    HotSyncQueue* queue;  // null: nothing queued
};

// Writes the image file of picture (titled title, its bytes title_bytes) where delivery says, queues it, and
// writes the preview; false with reason at the first that fails. The queue takes one photo at a time under
// queue_lock.
bool DeliverPhoto(const CHandheldPicture& picture,
                  const std::string& title,
                  const std::string& title_bytes,
                  const HandheldTexts& texts,
                  const ConvertOptions& options,
                  const Delivery& delivery,
                  std::mutex& queue_lock,
                  std::string& reason) {
    const CRasterImage& converted = picture.GetConvertedPicture();
    const std::int16_t depth = picture.GetDepth();
    const platform::FileWriter write_image = [&](const char* temporary, std::string& error) {
        return WriteImageFile(temporary, title_bytes, texts.note, depth, converted, picture.GetPanX(),
                              picture.GetPanY(), error);
    };
    if (delivery.keep_file && !WriteOutput(delivery.output, write_image, reason))
        return false;
    if (delivery.queue) {
        const std::lock_guard<std::mutex> held(queue_lock);
        if (!delivery.queue->Queue(title, write_image, reason))
            return false;
    }
    return options.preview.empty() ||
           WritePreview(options.preview, converted, picture.GetPanX(), picture.GetPanY(), depth, reason);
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
        out << WithNativeSeparators(delivery.output);
    if (delivery.queue)
        out << (delivery.keep_file ? ", " : "") << "queued for " << delivery.queue->UserName() << " in "
            << delivery.queue->InstallFolder();
    if (!options.preview.empty())
        out << ", preview " << WithNativeSeparators(options.preview);
    out << '\n';
}

// Converts one photo: its name checked, loaded and converted, the window placed, the results written, the
// progress line printed. False with reason (without the photo's path) at the step that fails. queue, when given,
// also receives the file for a desktop user's next HotSync, one photo at a time under queue_lock.
bool ConvertPhoto(const std::string& photo,
                  const ConvertOptions& options,
                  const HandheldTexts& texts,
                  HotSyncQueue* queue,
                  std::mutex& queue_lock,
                  std::ostream& out,
                  std::string& reason) {
    const PictureName name = SplitPictureName(photo);
    if (!IsJpegExtension(name.extension)) {
        // A folder named where a photo belongs is told as such, whatever its name ends in.
        reason = platform::FolderExists(photo.c_str()) ? "is a folder" : kWrongFileType;
        return false;
    }
    CHandheldPicture picture;
    PhotoSize size;
    if (!LoadPhoto(photo, options, picture, size, reason) || !PlaceWindow(options, picture, reason))
        return false;

    // The title in UTF-8 names the queued file; its bytes in the handheld's set go into the file.
    const std::string title =
        options.title ? *options.title : TitleFromFileName(name.file_name, texts.encode, image_file::kNameMaxLength);
    const std::string title_bytes =
        texts.title ? *texts.title : ConvertUserText(title, texts.encode, image_file::kNameMaxLength).bytes;
    Delivery delivery;
    delivery.output = options.output.empty() ? OutputPathFor(photo, options.output_dir) : options.output;
    // Queued for HotSync, the file stays beside the photo only when -o or -d asks for it.
    delivery.keep_file = !queue || !options.output.empty() || !options.output_dir.empty();
    delivery.queue = queue;
    if (!DeliverPhoto(picture, title, title_bytes, texts, options, delivery, queue_lock, reason))
        return false;

    if (!options.quiet)
        PrintProgress(out, photo, size, delivery, options);
    return true;
}

// The files a run writes must each be a file of their own: none of them is a photo, the note file or another
// file of the run, however it is spelled (FileIdentity: symlinks followed, and on Windows in any case). False,
// with the reason naming both, before anything is written. Photos may repeat as long as their files differ; the
// HotSync queue's temporary file is the queue's own.
bool CheckFilesApart(const ConvertOptions& options, bool keep_file, std::string& error) {
    std::unordered_map<std::string, std::string> files;  // identity -> what the file is, for the message
    for (const std::string& photo : options.photos)
        files.emplace(platform::FileIdentity(photo.c_str()), "the photo \"" + photo + "\"");
    if (!options.note_file.empty())
        files.emplace(platform::FileIdentity(options.note_file.c_str()), "the note file \"" + options.note_file + "\"");

    const auto add_output = [&](const std::string& path, const std::string& what) {
        const auto [file, added] = files.emplace(platform::FileIdentity(path.c_str()), what);
        if (!added)
            error = what + " is also " + file->second + ": refusing to write it";
        return added;
    };
    const bool named = !options.output.empty();  // -o: the one photo's file, as given
    for (std::size_t i = 0; keep_file && i < options.photos.size(); ++i) {
        const std::string& photo = options.photos[i];
        const std::string output = named ? options.output : OutputPathFor(photo, options.output_dir);
        if (!add_output(output, "the output \"" + output + "\"" + (named ? "" : " of \"" + photo + "\"")))
            return false;
    }
    return options.preview.empty() || add_output(options.preview, "the preview \"" + options.preview + "\"");
}

// What one photo of a batch printed, kept until the photos before it have printed theirs.
struct PhotoReport {
    std::string out;  // the progress line
    std::string err;  // the library's messages and the failure, if any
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

// One photo of a batch converted, its lines and failure kept for printing in order.
PhotoReport ConvertOne(const std::string& photo,
                       const ConvertOptions& options,
                       const HandheldTexts& texts,
                       HotSyncQueue* queue,
                       std::mutex& lock) {
    PhotoReport report;
    t_photo = {&photo, &report};
    std::ostringstream progress;
    std::string reason;
    if (!ConvertPhoto(photo, options, texts, queue, lock, progress, reason)) {
        report.err += photo + ": " + reason + "\n";
        report.failed = true;
    }
    report.out = progress.str();
    t_photo = {};
    return report;
}

// The photos of a batch in worker processes, each photo's lines printed as soon as every photo before it has
// printed its own. False, with nothing converted, when no worker process could be started.
bool ConvertInProcesses(const ConvertOptions& options,
                        const HandheldTexts& texts,
                        std::size_t jobs,
                        std::ostream& out,
                        std::ostream& err,
                        int& failures) {
    const std::vector<std::string>& photos = options.photos;
    std::vector<PhotoReport> reports(photos.size());
    std::size_t printed = 0;
    const auto print_ready = [&] {
        for (; printed < reports.size() && reports[printed].done; ++printed) {
            err << reports[printed].err;
            out << reports[printed].out;
            err.flush();
            out.flush();
            failures += reports[printed].failed ? 1 : 0;
        }
    };
    // The most work first: the last photos to start are then short ones, and the workers finish nearly together.
    std::vector<WorkEstimate> estimates(photos.size());
    for (std::size_t i = 0; i < photos.size(); ++i)
        estimates[i] = EstimatePhotoWork(photos[i]);
    const std::vector<std::size_t> order = OrderOfWork(estimates);
    // The photo each worker converted last: every worker has its own copy, being a process of its own.
    std::optional<std::size_t> previous;

    out.flush();
    err.flush();
    std::mutex unused_lock;  // no queue: each worker is a process of its own
    const bool ran = RunInWorkerProcesses(
        photos.size(), jobs,
        [&](std::size_t k) {
            coefficient_memory::SetOneOfMany(true);
            if (previous && GiveBackMemoryBetween(estimates[*previous], estimates[order[k]]))
                GiveBackFreedMemory();
            previous = order[k];
            PhotoReport report = ConvertOne(photos[order[k]], options, texts, nullptr, unused_lock);
            return WorkResult{std::move(report.out), std::move(report.err), report.failed};
        },
        [&](std::size_t k, WorkResult&& result) {
            const std::size_t i = order[k];
            PhotoReport& report = reports[i];
            report.out = std::move(result.out);
            report.err = result.lost ? photos[i] + ": the conversion of this photo stopped before it finished\n"
                                     : std::move(result.err);
            report.failed = result.failed;
            report.done = true;
            print_ready();
        });
    if (!ran)
        return false;
    // Photos no worker reached, when every worker ended early.
    for (std::size_t i = printed; i < reports.size(); ++i) {
        if (!reports[i].done)
            reports[i] = {"", photos[i] + ": the conversion of this photo stopped before it began\n", true, true};
    }
    print_ready();
    return true;
}

// Converts the photos of options, options.jobs (or as many as there are processors) at a time. Every photo's
// lines are printed in the order of the command line, as a run of one photo after the other prints them; the
// files are the same too, as no two photos write the same file (CheckFilesApart). One photo at a time runs in
// this process; more, on Linux, each in a worker process (no HotSync queue is written there), elsewhere each
// on a thread of its own.
int ConvertBatch(const ConvertOptions& options,
                 const HandheldTexts& texts,
                 HotSyncQueue* queue,
                 std::ostream& out,
                 std::ostream& err) {
    const std::vector<std::string>& photos = options.photos;
    // A single photo needs no count of processors.
    std::size_t jobs = photos.size() <= 1 ? 1
                       : options.jobs > 0 ? static_cast<std::size_t>(options.jobs)
                                          : std::thread::hardware_concurrency();
    jobs = std::max<std::size_t>(1, std::min(jobs, photos.size()));

    // The JPEG library speaks through the message presenter; a console tool answers on standard error, with the
    // photo it is about, and never with a message box.
    const platform::ScopedMessagePresenter presenter([](const platform::Message& message) {
        if (t_photo.report)
            t_photo.report->err += *t_photo.photo + ": " + message.caption + ": " + message.text + "\n";
        return platform::MessageAnswer::Ok;
    });

    int failures = 0;
    if (jobs > 1 && !queue && ConvertInProcesses(options, texts, jobs, out, err, failures))
        return failures == 0 ? 0 : 1;

    std::vector<PhotoReport> reports(photos.size());
    std::mutex lock;  // guards every report's done and the queue
    std::condition_variable finished;
    std::atomic<std::size_t> next{0};
    const auto work = [&] {
        for (std::size_t i; (i = next++) < photos.size();) {
            PhotoReport report = ConvertOne(photos[i], options, texts, queue, lock);
            {
                const std::lock_guard<std::mutex> held(lock);
                reports[i] = std::move(report);
                reports[i].done = true;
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
            out << ConvertUsage();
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

    // The desktop sync software is a Windows program: elsewhere its options are refused before anything is done.
    if (!platform::kWindows && (options.list_users || options.hotsync_user ||
                                options.conduit_action != ConduitAction::None || options.photo_source)) {
        const char* option = options.list_users                                 ? "--list-users"
                             : options.hotsync_user                             ? "--hotsync"
                             : options.photo_source                             ? "--photo-source"
                             : options.conduit_action == ConduitAction::Install ? "--install-conduit"
                                                                                : "--remove-conduit";
        err << "tavirel-convert: " << option
            << ": the desktop sync software (Palm Desktop and its HotSync Manager) is a Windows program; use "
               "tavirel-convert.exe on Windows\n";
        return 2;
    }
    if (options.photo_source)
        return RunPhotoSource(*options.photo_source, options.conduit_action == ConduitAction::Install, out, err);
    if (options.conduit_action != ConduitAction::None)
        return RunConduitAction(options.conduit_action, out, err);
    if (options.list_users)
        return ListHotSyncUsers(out, err);

    // The handheld's texts, and the folder the files go into, are checked before any photo is read.
    platform::HandheldCharset charset;
    if (!options.charset.empty() && !charset.Select(options.charset, error)) {
        err << "tavirel-convert: --charset " << options.charset << ": " << error << '\n';
        return 2;
    }
    HandheldTexts texts;
    texts.encode = [&charset](char32_t c, std::string& bytes) { return charset.Encode(c, bytes); };
    if (options.title) {
        texts.title.emplace();
        if (!ConvertGivenText("--title", *options.title, charset, image_file::kNameMaxLength, true, *texts.title,
                              error)) {
            err << "tavirel-convert: " << error << '\n';
            return 2;
        }
    }
    if (!ConvertGivenText(options.note_file.empty() ? "--note" : "--note-file", options.note, charset,
                          image_file::kNoteMaxLength, false, texts.note, error)) {
        err << "tavirel-convert: " << error << '\n';
        return 2;
    }
    if (options.photo_of_the_day) {
        const PhotoConverter convert = [&](const ConvertOptions& day) {
            if (!CheckFilesApart(day, true, error)) {
                err << "tavirel-convert: " << error << '\n';
                return 2;
            }
            return ConvertBatch(day, texts, nullptr, out, err);
        };
        return RunPhotoOfTheDay(options, convert, out, err);
    }

    // Queued for HotSync, the files stay beside the photos only when -o or -d asks for them.
    const bool keep_file = !options.hotsync_user || !options.output.empty() || !options.output_dir.empty();
    if (!CheckFilesApart(options, keep_file, error)) {
        err << "tavirel-convert: " << error << '\n';
        return 2;
    }
    if (!options.output_dir.empty() && !platform::FolderExists(options.output_dir.c_str())) {
        err << "tavirel-convert: -d/--output-dir \"" << options.output_dir << "\" "
            << (platform::FileExists(options.output_dir.c_str()) ? "is not a folder" : "does not exist") << '\n';
        return 2;
    }

    // An unknown user is an error before any photo is touched.
    HotSyncQueue hotsync;
    if (options.hotsync_user) {
        int exit_code = 1;
        if (!hotsync.Open(*options.hotsync_user, error, exit_code)) {
            err << "tavirel-convert: " << error << '\n';
            return exit_code;
        }
    }

    return ConvertBatch(options, texts, options.hotsync_user ? &hotsync : nullptr, out, err);
}
