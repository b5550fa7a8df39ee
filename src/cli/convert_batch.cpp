// tavirel-convert's batch: the photos of a run converted one after another, or several at a time in worker
// processes or threads, their lines printed in the order of the command line.
#include "cli/convert_batch.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <sstream>
#include <thread>

#include "cli/database_names.h"
#include "cli/output_files.h"
#include "cli/work_order.h"
#include "cli/worker_processes.h"
#include "imaging/coefficient_memory.h"
#include "platform/message_presenter.h"

namespace {

// What one photo of a batch printed, kept until the photos before it have printed theirs.
struct PhotoReport {
    std::string out;  // the progress line; or, when the run writes to standard output, what goes there
    std::string err;  // the library's messages, the warnings and the failure, if any (with -o -, the progress)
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

// One photo of a batch converted (refusal: why its argument gave no photo, which fails it at once), its lines and
// failure kept for printing in order.
PhotoReport ConvertOne(const std::string& photo,
                       const std::string& refusal,
                       const ConvertOptions& options,
                       const HandheldTexts& texts,
                       const DatabaseName& name,
                       HotSyncQueue* queue,
                       std::mutex& lock) {
    PhotoReport report;
    t_photo = {&photo, &report};
    std::ostringstream progress;
    std::string data;
    std::string reason = refusal;
    if (refusal.empty() && ConvertPhoto(photo, options, texts, name, queue, lock, progress, data, reason)) {
        report.err += name.warning;
    } else {
        report.err += FailureLine(photo, reason);
        report.failed = true;
    }
    // With a file on standard output, the progress lines go to standard error.
    if (IsStandardOutput(options.output) || IsStandardOutput(options.preview)) {
        report.err += progress.str();
        report.out = std::move(data);
    } else {
        report.out = progress.str();
    }
    t_photo = {};
    return report;
}

// The photos of a batch in worker processes, each photo's lines printed as soon as every photo before it has
// printed its own. False, with nothing converted, when no worker process could be started.
bool ConvertInProcesses(const ConvertOptions& options,
                        const HandheldTexts& texts,
                        const std::vector<DatabaseName>& names,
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
            PhotoReport report = ConvertOne(photos[order[k]], RefusalOf(options, order[k]), options, texts,
                                            names[order[k]], nullptr, unused_lock);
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

}  // namespace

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

    // Every photo's name on the handheld is settled first, in the order of the command line.
    const std::vector<DatabaseName> names = NameThePhotos(options, texts);
    int failures = 0;
    if (jobs > 1 && !queue && ConvertInProcesses(options, texts, names, jobs, out, err, failures))
        return failures == 0 ? 0 : 1;

    std::vector<PhotoReport> reports(photos.size());
    std::mutex lock;  // guards every report's done and the queue
    std::condition_variable finished;
    std::atomic<std::size_t> next{0};
    const auto work = [&] {
        for (std::size_t i; (i = next++) < photos.size();) {
            PhotoReport report = ConvertOne(photos[i], RefusalOf(options, i), options, texts, names[i], queue, lock);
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
    // The one photo's file on standard output (a run of one photo) is its output: a failed write fails the run.
    if ((IsStandardOutput(options.output) || IsStandardOutput(options.preview)) && !out) {
        err << "tavirel-convert: cannot write standard output\n";
        return 1;
    }
    return failures == 0 ? 0 : 1;
}
