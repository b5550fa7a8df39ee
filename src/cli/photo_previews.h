// Where --preview puts a photo's preview: the one file it names, or NAME.png in the folder it names.
#pragma once

#include <string>

struct ConvertOptions;

// The preview of the photo whose handheld file is output: with --preview FOLDER (IsPreviewFolder), NAME.png in
// that folder, NAME being output's file name without its extension; otherwise the --preview file itself. Empty
// without --preview.
std::string PreviewPathFor(const ConvertOptions& options, const std::string& output);

// Makes the --preview folder when it is named as one (ending in a separator) and is missing; the folder above
// it must exist. False with the reason when it cannot be made or something else stands there.
bool PreparePreviewFolder(const ConvertOptions& options, std::string& error);
