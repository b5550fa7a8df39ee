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

// Converts one photo: its name checked, loaded and converted, the window placed, the results written, the
// progress line printed. False with reason (without the photo's path) at the step that fails. queue, when given,
// also receives the file for a desktop user's next HotSync, one photo at a time under queue_lock.
bool ConvertPhoto(const std::string& photo,
                  const ConvertOptions& options,
                  const HandheldTexts& texts,
                  HotSyncQueue* queue,
                  std::mutex& queue_lock,
                  std::ostream& out,
                  std::string& reason);
