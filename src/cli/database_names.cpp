// One database name a photo: titles settled in the order of the command line, later ones made unique.
#include "cli/database_names.h"

#include <algorithm>
#include <string>
#include <unordered_map>

#include "handheld_file/handheld_text.h"
#include "handheld_file/image_file_layout.h"
#include "handheld_file/photo_title.h"

namespace {

// The name as the handheld keeps it: blanks made '_'.
std::string AsStored(std::string name) {
    std::replace(name.begin(), name.end(), ' ', '_');
    return name;
}

}  // namespace

std::vector<DatabaseName> NameThePhotos(const ConvertOptions& options, const HandheldTexts& texts) {
    constexpr std::size_t kLimit = image_file::kNameMaxLength;
    std::vector<DatabaseName> names;
    names.reserve(options.photos.size());
    // Each value points at an element of options.photos rather than at a copy; the vector is const
    // here and outlives the map, so the pointers hold through the whole loop.
    std::unordered_map<std::string, const std::string*> taken;  // stored name -> the photo that has it
    for (const std::string& photo : options.photos) {
        DatabaseName name;
        if (options.title) {
            name.title = *options.title;
            name.bytes = texts.title ? *texts.title : std::string();
        } else {
            const PhotoTitle title = TitleForPhoto(photo, texts.encode, kLimit);
            name.title = title.text;
            name.bytes = ConvertUserText(title.text, texts.encode, kLimit).bytes;
            if (title.cut)
                name.warning += photo + ": the title is cut to " + std::to_string(kLimit) +
                                " bytes on the handheld: \"" + AsStored(name.title) + "\"\n";
        }
        // Names are compared in their stored form, so "My Cat" and "My_Cat" count as the same
        // name.
        if (const auto earlier = taken.find(AsStored(name.bytes)); earlier != taken.end()) {
            for (std::size_t n = 2;; ++n) {
                std::string suffix = "_" + std::to_string(n);
                // The base is cut afresh for each n because the suffix grows: within 31 bytes,
                // "_2" leaves 29 for the title and "_10" leaves 28.
                const std::string base = TitleFromFileName(name.title, texts.encode, kLimit - suffix.size());
                // A name that ends in '_' already (as "_" does) takes the number alone.
                if (!base.empty() && (base.back() == '_' || base.back() == ' '))
                    suffix.erase(0, 1);
                const std::string bytes = ConvertUserText(base, texts.encode, kLimit).bytes + suffix;
                // Names made unique earlier are in taken too: a third "cat" finds "cat_2" held and
                // becomes "cat_3".
                if (taken.count(AsStored(bytes)) == 0) {
                    // The warning quotes the title as it was before the suffix, so it must be
                    // built before name.title is replaced. It is appended, since a cut title may
                    // have left a line already.
                    name.warning += photo + ": the name \"" + AsStored(name.title) + "\" on the handheld is also " +
                                    *earlier->second + "'s; this photo is named \"" + AsStored(base + suffix) + "\"\n";
                    name.title = base + suffix;
                    name.bytes = bytes;
                    break;
                }
            }
        }
        // The key is made before the next line moves name away.
        taken.emplace(AsStored(name.bytes), &photo);
        names.push_back(std::move(name));
    }
    return names;
}
