// The previews of a run.
#include "cli/photo_previews.h"

#include "cli/convert_options.h"
#include "platform/file_handle.h"
#include "platform/path_tail.h"

std::string PreviewPathFor(const ConvertOptions& options, const std::string& output) {
    if (options.preview.empty() || !IsPreviewFolder(options.preview))
        return options.preview;
    std::string name = platform::FileNameOf(output);
    if (const std::size_t dot = name.rfind('.'); dot != std::string::npos)
        name.resize(dot);
    std::string path = options.preview;
    if (path.back() != '/' && path.back() != platform::kPathSeparator)
        path += platform::kPathSeparator;
    return path + name + ".png";
}

bool PreparePreviewFolder(const ConvertOptions& options, std::string& error) {
    if (options.preview.empty() || !IsPreviewFolder(options.preview) || platform::FolderExists(options.preview.c_str()))
        return true;
    if (platform::FileExists(options.preview.c_str())) {
        error = "--preview \"" + options.preview + "\" is not a folder";
        return false;
    }
    if (!platform::CreateFolder(options.preview.c_str()) && !platform::FolderExists(options.preview.c_str())) {
        error = "--preview cannot make the folder \"" + options.preview + "\": " + platform::LastErrorText();
        return false;
    }
    return true;
}
