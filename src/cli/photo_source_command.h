// tavirel-convert --photo-source: where the photo-of-the-day conduit takes the day's photo from, stored in the
// conduit's settings (Windows).
#pragma once

#include <ostream>
#include <string>

// Checks source (UTF-8) and stores it as the conduit's photo source: an existing folder, stored as its full path,
// or an http:// or https:// address; an empty source removes the setting, so the conduit uses its built-in
// addresses. With install, the conduit is registered first (RunConduitAction), and the source stored only once
// that worked. 0 on success; 2, with nothing stored or registered, for a source that is neither a folder nor an
// http(s) address or that the conduit could not use; 1 when the registration or the registry write failed.
int RunPhotoSource(const std::string& source, bool install, std::ostream& out, std::ostream& err);
