// Work shared out to forked worker processes, one item after another, the results gathered in the parent.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

// What one item of work produced: its text for standard output and for standard error, and whether it failed.
struct WorkResult {
    std::string out;
    std::string err;
    bool failed = false;
    bool lost = false;  // its worker ended before the result came (failed is set too; out and err are empty)
};

// Runs work(i) for every i from 0 to count - 1 in up to workers processes forked from this one, each taking the
// next item as soon as it is free, and calls done(i, result) in this process for each item as its result
// arrives, in whatever order they finish. Separate processes share no memory manager, so large photos do not
// wait for one another's mappings and page faults the way threads of one process do. An item whose worker
// ended before its result came (a crash) is done with lost set; an item no worker took, when every worker
// ended early, is never done. False, with nothing run, when not even one worker could be started, and always
// on Windows, which has no fork (its batches run on threads). Call it while this process has no other threads;
// work runs in a child that leaves with _exit, so it must hand everything back through its result.
bool RunInWorkerProcesses(std::size_t count,
                          std::size_t workers,
                          const std::function<WorkResult(std::size_t)>& work,
                          const std::function<void(std::size_t, WorkResult&&)>& done);

// Hands the memory this process has freed but the C library still keeps for reuse back to the system (glibc's
// malloc_trim); nothing where there is no such call, and on Windows.
void GiveBackFreedMemory();
