// The worker processes of a Linux batch: every item done once with what its worker made of it, large results
// whole, and an item whose worker died reported as lost while the others go on.
#include "cli/worker_processes.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>

namespace {

std::map<std::size_t, WorkResult> RunAll(std::size_t count,
                                         std::size_t workers,
                                         const std::function<WorkResult(std::size_t)>& work) {
    std::map<std::size_t, WorkResult> results;
    const bool ran = RunInWorkerProcesses(count, workers, work, [&](std::size_t i, WorkResult&& result) {
        EXPECT_TRUE(results.emplace(i, std::move(result)).second) << "item " << i << " done twice";
    });
    EXPECT_TRUE(ran);
    return results;
}

TEST(WorkerProcesses, EveryItemIsDoneOnceWithItsOwnTexts) {
    for (std::size_t workers : {1u, 3u, 8u}) {
        // Results larger than a pipe holds, so that reads see messages in pieces.
        const auto results = RunAll(20, workers, [](std::size_t i) {
            return WorkResult{std::string(i * 7000, static_cast<char>('a' + i)), "err " + std::to_string(i) + "\n",
                              i % 3 == 0};
        });
        ASSERT_EQ(results.size(), 20u) << workers << " workers";
        for (const auto& [i, result] : results) {
            EXPECT_EQ(result.out, std::string(i * 7000, static_cast<char>('a' + i)));
            EXPECT_EQ(result.err, "err " + std::to_string(i) + "\n");
            EXPECT_EQ(result.failed, i % 3 == 0);
            EXPECT_FALSE(result.lost);
        }
    }
}

TEST(WorkerProcesses, AWorkerThatDiesLosesOnlyItsItem) {
    const auto results = RunAll(12, 3, [](std::size_t i) {
        if (i == 5)
            std::abort();
        return WorkResult{"out " + std::to_string(i), "", false};
    });
    ASSERT_EQ(results.size(), 12u);
    for (const auto& [i, result] : results) {
        EXPECT_EQ(result.lost, i == 5) << i;
        EXPECT_EQ(result.failed, i == 5) << i;
        EXPECT_EQ(result.out, i == 5 ? "" : "out " + std::to_string(i));
    }
}

}  // namespace
