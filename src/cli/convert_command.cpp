// tavirel-convert: the command's arguments, texts and folders checked before any photo is read, then the run
// handed to its mode (the photos of a batch, one after another; the photo of the day; the desktop sync
// software's options).
#include "cli/convert_command.h"

#include "cli/convert_batch.h"
#include "cli/convert_options.h"
#include "cli/convert_photo.h"
#include "cli/hotsync_queue.h"
#include "cli/output_files.h"
#include "cli/photo_arguments.h"
#include "cli/photo_of_the_day.h"
#include "cli/photo_previews.h"
#include "cli/photo_source_command.h"
#include "handheld_file/handheld_text.h"
#include "handheld_file/image_file_layout.h"
#include "platform/file_handle.h"
#include "platform/handheld_charset.h"
#include "platform/system_kind.h"
#include "tavirel_version.h"

namespace {

// A --title or note in the handheld's set; false with error when it holds a character the set cannot hold, is
// no UTF-8, or is longer than limit bytes in the set.
bool ConvertGivenText(const std::string& option,
                      const std::string& text,
                      const platform::HandheldCharset& charset,
                      std::size_t limit,
                      std::string& bytes,
                      std::string& error) {
    const CharacterEncoder encode = [&](char32_t c, std::string& out) { return charset.Encode(c, out); };
    const HandheldText converted = ConvertUserText(text, encode, text.size());
    if (converted.refused != 0) {
        error = option + " holds " + DescribeCharacter(converted.refused) + ", which the handheld's character set (" +
                charset.Name() + ") cannot hold";
        return false;
    }
    if (converted.notUtf8) {
        error = option + " is not UTF-8 text (at byte " + std::to_string(converted.badOffset + 1) + ")";
        return false;
    }
    if (converted.bytes.size() > limit) {
        error = option + " holds at most " + std::to_string(limit) + " bytes, " +
                (option == "--title" ? "the title has " : "the note has ") + std::to_string(converted.bytes.size()) +
                " in " + charset.Name();
        return false;
    }
    bytes = converted.bytes;
    return true;
}

// CheckFilesApart, with the photos refused by their type told first and left out of it, as they write nothing.
// False, with every line printed, when files of the run still clash.
bool CheckOutputsApart(const ConvertOptions& options, bool keep_file, std::ostream& err) {
    std::string error;
    if (CheckFilesApart(options, keep_file, error))
        return true;
    std::vector<bool> writes(options.photos.size(), true);
    std::string told;
    for (std::size_t i = 0; i < options.photos.size(); ++i) {
        if (const std::string problem = TypeProblem(options.photos[i]); !problem.empty()) {
            writes[i] = false;
            told += FailureLine(options.photos[i], problem);
        }
    }
    // Apart once those are left out, the run goes on and tells them in their places.
    if (!told.empty()) {
        error.clear();
        if (CheckFilesApart(options, keep_file, error, writes))
            return true;
    }
    err << told << "tavirel-convert: " << error << '\n';
    return false;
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
    if (!options.photos.empty() && !ExpandPhotos(options, error)) {
        err << "tavirel-convert: " << error << '\n';
        return 2;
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
        if (!ConvertGivenText("--title", *options.title, charset, image_file::kNameMaxLength, *texts.title, error)) {
            err << "tavirel-convert: " << error << '\n';
            return 2;
        }
    }
    if (!ConvertGivenText(options.note_file.empty() ? "--note" : "--note-file", options.note, charset,
                          image_file::kNoteMaxLength, texts.note, error)) {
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
    if (!CheckOutputsApart(options, keep_file, err))
        return 2;
    if (!options.output_dir.empty() && !platform::FolderExists(options.output_dir.c_str())) {
        err << "tavirel-convert: -d/--output-dir \"" << options.output_dir << "\" "
            << (platform::FileExists(options.output_dir.c_str()) ? "is not a folder" : "does not exist") << '\n';
        return 2;
    }

    if (!PreparePreviewFolder(options, error)) {
        err << "tavirel-convert: " << error << '\n';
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
