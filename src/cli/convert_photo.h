// tavirel-convert's conversion of one photo: read, converted, its window placed, its files written.
#pragma once

#include <functional>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>

#include "cli/convert_options.h"
#include "cli/hotsync_queue.h"
#include "handheld_file/handheld_text.h"

// The texts of a run in the handheld's character set, converted before any photo is read.
struct HandheldTexts {
    CharacterEncoder encode;
    std::optional<std::string> title;  // the --title's bytes
    std::string note;                  // the note's bytes
};

// The name a photo's file gets on the handheld, settled for the whole run before any photo is converted.
struct DatabaseName {
    std::string title;    // UTF-8: names the file queued for HotSync
    std::string bytes;    // in the handheld's set, at most 31 bytes: the database name (its blanks made '_')
    std::string warning;  // lines said once the photo is converted: the title was cut, or made unique
};

// What is wrong with photo's type, told before anything else about it: a name that is no JPEG's (or a folder),
// or a file whose first bytes are another picture's (NotJpegMessage). Empty when it is a JPEG or cannot be
// opened (that is told when it is read).
std::string TypeProblem(const std::string& photo);

// The line that says photo failed for reason (a reason from ConvertPhoto or TypeProblem).
std::string FailureLine(const std::string& photo, const std::string& reason);

// Converts one photo: its type checked, loaded and converted, the window placed, the results written, the
// progress line printed to out. What goes to standard output (-o -, --preview -) is appended to data. False with
// reason at the step that fails (FailureLine makes it a line). queue, when given, also receives the file for a
// desktop user's next HotSync, one photo at a time under queue_lock.
bool ConvertPhoto(const std::string& photo,
                  const ConvertOptions& options,
                  const HandheldTexts& texts,
                  const DatabaseName& name,
                  HotSyncQueue* queue,
                  std::mutex& queue_lock,
                  std::ostream& out,
                  std::string& data,
                  std::string& reason);
