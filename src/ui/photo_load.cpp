// The window's load: open, a look at the first bytes, then LoadPhotoFitted (JPEG, PNG or HEIF) under a presenter
// that keeps the decoding library's messages for the one box the window shows.
#include "ui/photo_load.h"

#include <array>
#include <utility>
#include <vector>

#include "hotsync/disk_file.h"
#include "hotsync/file_path.h"
#include "imaging/photo_loader.h"
#include "imaging/picture_type.h"
#include "platform/file_handle.h"
#include "platform/message_presenter.h"

namespace {

// The captions under which the decoders hand out their library's messages.
bool IsLibraryCaption(const std::string& caption) {
    return caption == "JPEG Library Error" || caption == "PNG Library Error" || caption == "HEIF Library Error";
}

// For one load: the library's messages are kept in order, every other message goes where it went before.
class LibraryMessages {
  public:
    LibraryMessages()
        : previous_(platform::SetMessagePresenter([this](const platform::Message& message) {
              if (IsLibraryCaption(message.caption)) {
                  texts_.push_back(message.text);
                  return platform::MessageAnswer::Ok;
              }
              return previous_ ? previous_(message) : platform::ShowDefaultMessage(message);
          })) {}
    ~LibraryMessages() { platform::SetMessagePresenter(std::move(previous_)); }
    LibraryMessages(const LibraryMessages&) = delete;
    LibraryMessages& operator=(const LibraryMessages&) = delete;

    // The first message (a warning comes before anything else of a decode) and the last (a fatal error ends it).
    std::string First() const { return texts_.empty() ? std::string() : texts_.front(); }
    std::string Last() const { return texts_.empty() ? std::string() : texts_.back(); }

  private:
    platform::MessagePresenter previous_;
    std::vector<std::string> texts_;
};

}  // namespace

PhotoLoad LoadPhoto(const std::string& path, const std::string& display_name, CHandheldPicture& picture) {
    PhotoLoad result;
    CDiskFile file{CFilePath(path.c_str())};
    if (file.Open(kOpenRead) != 0)
        return result;

    // A JPEG starts with its start-of-image marker, FF D8, and the library reads nothing else; PNG and HEIF files
    // are told by their signature and brand.
    std::array<unsigned char, kPictureTypeProbeBytes> head{};
    std::uint32_t got = 0;
    if (!platform::ReadFromFile(file.GetHandle(), head.data(), static_cast<std::uint32_t>(head.size()), got) ||
        file.Seek(0) != 0) {
        result.outcome = PhotoLoad::Outcome::Unreadable;
        return result;
    }
    const PictureType type = DetectPictureType(head.data(), got);
    result.type = type;
    const bool jpeg = got >= 2 && head[0] == 0xFF && head[1] == 0xD8;
    if (!jpeg && type != PictureType::Png && type != PictureType::Heif) {
        result.outcome = PhotoLoad::Outcome::NotJpeg;
        result.message = NotJpegMessage(display_name, type);
        return result;
    }

    // The one place that decodes a photo for the window.
    FittedLoad load = FittedLoad::Unreadable;
    bool warned = false;
    LibraryMessages messages;
    const bool made = picture.SetColourPicture([&](CRasterImage& colour) {
        load = LoadPhotoFitted(file.GetHandle(), colour, result.width, result.height, &warned);
        return load == FittedLoad::Loaded;
    });
    if (load == FittedLoad::Unreadable) {
        result.outcome = PhotoLoad::Outcome::Unreadable;
        result.message = messages.Last();
    } else if (load == FittedLoad::CannotFit || !made) {
        result.outcome = PhotoLoad::Outcome::CannotFit;
    } else {
        result.outcome = PhotoLoad::Outcome::Loaded;
        if (warned) {
            result.message = messages.First();
            if (result.message.empty())
                result.message = "The JPEG library found damage in this photo";
        }
    }
    return result;
}
