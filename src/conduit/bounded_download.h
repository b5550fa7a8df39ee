// BoundedDownload: one HTTP download into a file of its own, given up when it takes too long, grows too large or
// redirects too often, so that a server cannot hold the user's HotSync for as long as it likes.
#pragma once

#include <cstdint>
#include <string>

namespace conduit {

struct DownloadBound {
    std::uint32_t milliseconds = 60000;  // for the whole download, redirects included
    std::uint32_t bytes = 1024 * 1024;   // of the body; a photo file is about 13 KB
    std::uint32_t redirects = 10;
};

// The bound for this process: the default one, which the environment variable TAVIREL_CONDUIT_DOWNLOAD_BOUND
// ("MILLISECONDS BYTES REDIRECTS", for tests) can only make tighter.
DownloadBound DownloadBoundForThisProcess();

// Downloads address into a new file in the temporary folder and puts its path, in the ANSI code page, into path.
// 0 on success; otherwise nonzero with no file left behind: a refused or failed connection, a status other than
// 200, a redirect without a usable Location, or the bound exceeded.
std::int32_t DownloadBounded(const char* address, const DownloadBound& bound, std::string& path);

// A new, empty file of the temporary folder for a photo file on its way in ("pod" names); empty on failure.
std::string NewTemporaryFile();

}  // namespace conduit
