// The handheld image file writer.
#include "handheld_file/image_file_writer.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <vector>

#include "handheld_file/image_file_layout.h"
#include "platform/file_handle.h"

namespace {

using namespace image_file;

std::string CannotWrite(const char* path, const std::string& cause) {
    return std::string("Cannot write \"") + path + "\": " + cause;
}

// The text as far as a C string would carry it, at most limit bytes: the desktop's fixed buffers end there too.
std::size_t BoundedLength(const std::string& text, std::size_t limit) {
    return std::min(std::strlen(text.c_str()), limit);
}

void PutEntry(std::uint8_t* at, std::uint32_t type, std::uint16_t id, std::uint32_t offset) {
    PutBig32(at, type);
    PutBig16(at + 4, id);
    PutBig32(at + 6, offset);
}

// The header area: the database header, named by the title (its blanks made '_'), and the list of the three
// resources, the bitmap's placed after a note resource of note_size bytes.
std::array<std::uint8_t, kHeaderAreaSize> DatabaseHeader(const std::string& title, std::size_t note_size) {
    std::array<std::uint8_t, kHeaderAreaSize> header{};
    std::array<char, kNameFieldSize> name{};
    std::memcpy(name.data(), title.c_str(), BoundedLength(title, kNameMaxLength));
    std::replace(name.begin(), name.end(), ' ', '_');
    std::memcpy(header.data() + kNameOffset, name.data(), name.size());
    PutBig16(&header[kAttributesOffset], kAttributes);
    PutBig16(&header[kVersionOffset], kVersion);
    PutBig32(&header[kCreationDateOffset], kCreationDate);
    PutBig32(&header[kModificationDateOffset], kModificationDate);
    PutBig32(&header[kTypeOffset], kDatabaseType);
    PutBig32(&header[kCreatorOffset], kCreator);
    PutBig16(&header[kResourceCountOffset], kResourceCount);

    std::uint8_t* entry = &header[kResourceListOffset];
    PutEntry(entry, kPrefType, kPrefResourceId, kPrefOffset);
    PutEntry(entry + kResourceEntrySize, kNoteType, kNoteResourceId, kNoteOffset);
    PutEntry(entry + 2 * kResourceEntrySize, kBitmapType, kBitmapResourceId,
             static_cast<std::uint32_t>(kNoteOffset + note_size));
    return header;
}

// The preferences resource: its first word and the stored length of a note of note_length bytes.
std::array<std::uint8_t, kPrefSize> PrefResource(std::size_t note_length) {
    std::array<std::uint8_t, kPrefSize> pref{};
    PutBig32(&pref[0], kPrefFirstWord);
    PutBig32(&pref[8], NoteStoredLength(note_length));
    return pref;
}

// The bitmap resource's header: the window's size, the flags, the bytes of a row and the depth.
std::array<std::uint8_t, kBitmapHeaderSize> BitmapHeader(std::int16_t depth) {
    std::array<std::uint8_t, kBitmapHeaderSize> bitmap{};
    PutBig32(&bitmap[8], kPictureSide);
    PutBig32(&bitmap[12], kPictureSide);
    PutBig32(&bitmap[16], kBitmapFlags);
    PutBig32(&bitmap[24], static_cast<std::uint32_t>(RowBytes(depth)));
    bitmap[28] = static_cast<std::uint8_t>(depth);
    return bitmap;
}

// The file being written, or the bytes it would hold (memory given); a failed open or write leaves its reason,
// naming the path, in error.
class OutputFile {
  public:
    OutputFile(const char* path, std::string& error, std::vector<std::uint8_t>* memory = nullptr)
        : path_(path), error_(error), memory_(memory) {
        if (memory_)
            return;
        file_ = std::make_unique<platform::ScopedFile>(platform::CreateFileForWriting(path));
        if (!file_->IsOpen())
            error_ = CannotWrite(path_, platform::LastErrorText());
    }
    bool IsOpen() const { return memory_ || file_->IsOpen(); }
    bool Write(const void* bytes, std::size_t count) {
        if (memory_) {
            const auto* from = static_cast<const std::uint8_t*>(bytes);
            memory_->insert(memory_->end(), from, from + count);
            return true;
        }
        if (platform::WriteToFile(file_->Get(), bytes, static_cast<std::uint32_t>(count)))
            return true;
        error_ = CannotWrite(path_, platform::LastErrorText());
        return false;
    }
    template <std::size_t N>
    bool Write(const std::array<std::uint8_t, N>& bytes) {
        return Write(bytes.data(), bytes.size());
    }

  private:
    const char* path_;
    std::string& error_;
    std::vector<std::uint8_t>* memory_;
    std::unique_ptr<platform::ScopedFile> file_;
};

// The writing of WriteImageFile into file.
bool WriteParts(OutputFile& file,
                const char* path,
                const std::string& title,
                const std::string& note,
                std::int16_t depth,
                const CRasterImage& converted,
                std::int32_t pan_x,
                std::int32_t pan_y,
                std::string& error);

}  // namespace

std::string CheckWindow(const CRasterImage& converted, std::int32_t pan_x, std::int32_t pan_y, std::int16_t depth) {
    if (depth != kDepth16Levels && depth != kDepth4Levels)
        return "the grey depth " + std::to_string(depth) + " is neither 4 nor 2 bits";
    if (!converted.IsValid())
        return "there is no converted picture";
    if (converted.GetBitCount() != 32)
        return "the converted picture is not a 32-bit picture";
    const std::int64_t width = converted.GetWidth();
    const std::int64_t height = converted.GetHeight();
    if (pan_x < 0 || pan_y < 0 || pan_x + std::int64_t{kPictureSide} > width ||
        pan_y + std::int64_t{kPictureSide} > height) {
        return "the 160 x 160 window at (" + std::to_string(pan_x) + ", " + std::to_string(pan_y) +
               ") lies outside the " + std::to_string(width) + " x " + std::to_string(height) + " picture";
    }
    return {};
}

bool PackWindow(const CRasterImage& converted,
                std::int32_t pan_x,
                std::int32_t pan_y,
                std::int16_t depth,
                std::uint8_t* out,
                std::size_t capacity) {
    if (!CheckWindow(converted, pan_x, pan_y, depth).empty() || capacity < PixelDataSize(depth))
        return false;
    const std::size_t row_bytes = RowBytes(depth);
    const std::uint32_t stride = converted.GetStride();
    for (std::int32_t r = 0; r < kPictureSide; ++r) {
        const std::uint8_t* pixel =
            converted.GetBits() + static_cast<std::size_t>(pan_y + r) * stride + static_cast<std::size_t>(pan_x) * 4;
        std::uint8_t* row = out + static_cast<std::size_t>(r) * row_bytes;
        if (depth == kDepth16Levels) {
            for (std::size_t k = 0; k < row_bytes; ++k, pixel += 8)
                row[k] = static_cast<std::uint8_t>(~((pixel[0] >> 4) << 4 | pixel[4] >> 4));
        } else {
            for (std::size_t k = 0; k < row_bytes; ++k, pixel += 16) {
                row[k] = static_cast<std::uint8_t>(
                    ~((pixel[0] >> 6) << 6 | (pixel[4] >> 6) << 4 | (pixel[8] >> 6) << 2 | pixel[12] >> 6));
            }
        }
    }
    return true;
}

bool WriteImageFile(const char* path,
                    const std::string& title,
                    const std::string& note,
                    std::int16_t depth,
                    const CRasterImage& converted,
                    std::int32_t pan_x,
                    std::int32_t pan_y,
                    std::string& error) {
    OutputFile file(path, error);
    return file.IsOpen() && WriteParts(file, path, title, note, depth, converted, pan_x, pan_y, error);
}

bool ImageFileBytes(const char* name,
                    const std::string& title,
                    const std::string& note,
                    std::int16_t depth,
                    const CRasterImage& converted,
                    std::int32_t pan_x,
                    std::int32_t pan_y,
                    std::vector<std::uint8_t>& bytes,
                    std::string& error) {
    bytes.clear();
    OutputFile memory(name, error, &bytes);
    if (WriteParts(memory, name, title, note, depth, converted, pan_x, pan_y, error))
        return true;
    bytes.clear();
    return false;
}

namespace {

bool WriteParts(OutputFile& file,
                const char* path,
                const std::string& title,
                const std::string& note,
                std::int16_t depth,
                const CRasterImage& converted,
                std::int32_t pan_x,
                std::int32_t pan_y,
                std::string& error) {
    // The header with the three resources' list, the preferences, then the note padded to its resource size.
    const std::size_t note_length = BoundedLength(note, kNoteMaxLength);
    std::array<std::uint8_t, kNoteBufferSize> note_buffer{};
    std::memcpy(note_buffer.data(), note.c_str(), note_length);
    const std::size_t note_size = NoteResourceSize(note_length);
    if (!file.Write(DatabaseHeader(title, note_size)) || !file.Write(PrefResource(note_length)) ||
        !file.Write(note_buffer.data(), note_size)) {
        return false;
    }

    // What the handheld cannot be given stops the file after the Note; the caller still hears of it, since the
    // file on disk is then of no use to the viewer.
    if (const std::string reason = CheckWindow(converted, pan_x, pan_y, depth); !reason.empty()) {
        error = CannotWrite(path, reason);
        return false;
    }

    // The 160 x 160 window packed at the depth, after the bitmap's own header.
    CRasterImage pixels;
    if (!pixels.Create(kPictureSide, kPictureSide, kDepth16Levels)) {
        error = CannotWrite(path, "no memory for the picture's pixels");
        return false;
    }
    const std::size_t capacity = static_cast<std::size_t>(pixels.GetHeight()) * pixels.GetStride();
    if (!PackWindow(converted, pan_x, pan_y, depth, pixels.GetBits(), capacity)) {
        error = CannotWrite(path, "the picture cannot be packed");
        return false;
    }
    return file.Write(BitmapHeader(depth)) && file.Write(pixels.GetBits(), PixelDataSize(depth));
}

}  // namespace
