// tavirel-convert's batch: the photos of a run converted one after another, or several at a time in worker
// processes or threads, their lines printed in the order of the command line.
#pragma once

#include <ostream>

#include "cli/convert_options.h"
#include "cli/convert_photo.h"
#include "cli/hotsync_queue.h"

// Converts the photos of options, options.jobs (or as many as there are processors) at a time. Every photo's
// lines are printed in the order of the command line, as a run of one photo after the other prints them; the
// files are the same too, as no two photos write the same file (CheckFilesApart). One photo at a time runs in
// this process; more, on Linux, each in a worker process (no HotSync queue is written there), elsewhere each
// on a thread of its own.
int ConvertBatch(const ConvertOptions& options,
                 const HandheldTexts& texts,
                 HotSyncQueue* queue,
                 std::ostream& out,
                 std::ostream& err);
