// Windows has no fork: a batch runs on threads of this process instead.
#include "cli/worker_processes.h"

bool RunInWorkerProcesses(std::size_t,
                          std::size_t,
                          const std::function<WorkResult(std::size_t)>&,
                          const std::function<void(std::size_t, WorkResult&&)>&) {
    return false;
}

void GiveBackFreedMemory() {}
