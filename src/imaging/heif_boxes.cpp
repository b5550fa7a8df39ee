// The HEIF decode measure: a bounded walk over 'meta' and the items, tiles and properties it lists.
#include "imaging/heif_boxes.h"

#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "imaging/jpeg_loader.h"

namespace heif {
namespace {

// Steps over the top-level boxes through the caller's read function until 'meta' turns up, loads
// its content into memory and hands it to a Walk. The walk locates four boxes in it, fills items_
// from the item list, the references and the properties in that order, and then adds up pixels
// recursively from the primary image. The order matters because sizes are attached only to items
// that already have an entry. The parsing steps report damage by returning false, while the pixel
// steps write their refusal into result_ themselves, and the first refusal ends the walk.
constexpr int kMostTopLevelBoxes = 4096;
// The primary image is measured at depth 0 and its auxiliaries at 1; an item not yet measured that
// is reached at depth 9 is refused, which bounds the recursion in Pixels.
constexpr int kDeepestDerivation = 8;

// Packs the four characters in file order, first one highest, so that the result compares directly
// with a type read by Big: "grid" gives 0x67726964.
std::uint32_t Type(const char* four) {
    return static_cast<std::uint32_t>(static_cast<std::uint8_t>(four[0])) << 24 |
           static_cast<std::uint32_t>(static_cast<std::uint8_t>(four[1])) << 16 |
           static_cast<std::uint32_t>(static_cast<std::uint8_t>(four[2])) << 8 |
           static_cast<std::uint32_t>(static_cast<std::uint8_t>(four[3]));
}

// Reads count bytes, most significant first: 01 02 gives 258. At most 8 fit the result, and the
// caller has to have checked that they exist.
std::uint64_t Big(const std::uint8_t* p, int count) {
    std::uint64_t value = 0;
    for (int i = 0; i < count; ++i)
        value = value << 8 | p[i];
    return value;
}

// A box inside [begin, end) of the bytes in memory: its type and the span of its content.
struct Box {
    // Walk::Run takes 0 here to mean that the box was not found.
    std::uint32_t type = 0;
    std::size_t content = 0;
    std::size_t end = 0;
};

// The header at position within [position, end); false when it or the size it claims does not fit there.
bool ReadHeader(const std::uint8_t* bytes, std::size_t position, std::size_t end, Box& box) {
    // Position must not be past end, or this unsigned difference would wrap; Children::Next checks
    // that before it calls.
    if (end - position < 8)
        return false;
    std::uint64_t size = Big(bytes + position, 4);
    box.type = static_cast<std::uint32_t>(Big(bytes + position + 4, 4));
    std::size_t header = 8;
    // A size of 1 announces that the real size follows the type as 8 bytes, which makes the header
    // 16 bytes long.
    if (size == 1) {
        if (end - position < 16)
            return false;
        size = Big(bytes + position + 8, 8);
        header = 16;
    } else if (size == 0) {
        size = end - position;
    }
    // The size counts the header too, so an accepted box moves its reader on by at least 8 bytes
    // and a walk cannot stall. Comparing with the space left avoids a sum that a huge 64-bit size
    // could overflow.
    if (size < header || size > end - position)
        return false;
    box.content = position + header;
    box.end = position + static_cast<std::size_t>(size);
    return true;
}

// The children of a box's content, one by one; broken once a header does not fit.
class Children {
  public:
    Children(const std::uint8_t* bytes, std::size_t begin, std::size_t end) : bytes_(bytes), next_(begin), end_(end) {}
    // The next child into box; false at the end or when the next header is damaged (then Damaged() is true).
    bool Next(Box& box) {
        if (next_ >= end_ || damaged_)
            return false;
        if (!ReadHeader(bytes_, next_, end_, box)) {
            // Leftover bytes too few for a header count as damage as well, not as a normal end.
            damaged_ = true;
            return false;
        }
        next_ = box.end;
        return true;
    }
    bool Damaged() const { return damaged_; }

  private:
    const std::uint8_t* bytes_;
    std::size_t next_;
    std::size_t end_;
    bool damaged_ = false;
};

// What the walk knows of one item ID. An entry comes from the item list or, for the target of an
// 'auxl' reference and the owner of a 'dimg' one, from the references.
struct Item {
    std::uint32_t type = 0;
    bool sized = false;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    // Where this item's 'dimg' and 'auxl' target lists lie in the bytes: start, count, bytes an ID.
    struct Targets {
        std::size_t start;
        std::size_t count;
        int id_bytes;
    };
    // Spans into the bytes rather than copied IDs, so a long list costs no memory; the bytes must
    // outlive the walk.
    std::vector<Targets> tiles;
    std::vector<std::uint32_t> auxiliaries;  // items whose 'auxl' points at this one
    int state = 0;                           // 0 unmeasured, 1 being measured, 2 measured
    // Valid once state is 2; further references to the item add this total again without a new
    // descent.
    std::uint64_t pixels = 0;
};

// Tests against the room left before adding, so a sum that would wrap to a small number sticks at
// the maximum and still exceeds the bound.
std::uint64_t SaturatingAdd(std::uint64_t a, std::uint64_t b) {
    return a > UINT64_MAX - b ? UINT64_MAX : a + b;
}

// Borrows the bytes and gathers its findings in members, so one object serves one Run.
class Walk {
  public:
    Walk(const std::uint8_t* bytes, std::size_t size) : bytes_(bytes), size_(size) {}

    Measure Run() {
        // 'meta' is a full box: version and flags come first.
        if (size_ < 4)
            return Fail(Verdict::Damaged);
        Box pitm, iinf, iref, iprp;
        Children children(bytes_, 4, size_);
        Box box;
        while (children.Next(box)) {
            Box* slot = box.type == Type("pitm")   ? &pitm
                        : box.type == Type("iinf") ? &iinf
                        : box.type == Type("iref") ? &iref
                        : box.type == Type("iprp") ? &iprp
                                                   : nullptr;
            // The first box of each type counts; later ones of the same type are passed over.
            if (slot != nullptr && slot->type == 0)
                *slot = box;
        }
        if (children.Damaged())
            return Fail(Verdict::Damaged);
        if (pitm.type == 0 || pitm.end - pitm.content < 4)
            return result_;  // no primary image: the decoder says so
        // Version 0 stores the ID in 2 bytes, later versions in 4, so the content must hold at
        // least 6 or 8 bytes.
        const int pitm_id_bytes = bytes_[pitm.content] == 0 ? 2 : 4;
        if (pitm.end - pitm.content < 4u + pitm_id_bytes)
            return Fail(Verdict::Damaged);
        const auto primary = static_cast<std::uint32_t>(Big(bytes_ + pitm.content + 4, pitm_id_bytes));

        // ReadItems has to run before ReadProperties, which skips IDs without an entry. The chain
        // stops at the first box that fails, and an absent box is no failure.
        if ((iinf.type != 0 && !ReadItems(iinf)) || (iref.type != 0 && !ReadReferences(iref)) ||
            (iprp.type != 0 && !ReadProperties(iprp)))
            return Fail(Verdict::Damaged);
        auto found = items_.find(primary);
        if (found == items_.end())
            return result_;  // the decoder refuses a primary image it has no entry for
        if (found->second.sized && !Hold(found->second.width, found->second.height))
            return result_;
        std::uint64_t pixels = 0;
        if (!Pixels(primary, 0, true, pixels))
            return result_;
        // Pixels looks items up without inserting any, so found stays valid throughout this loop.
        for (const std::uint32_t auxiliary : found->second.auxiliaries) {
            std::uint64_t more = 0;
            if (!Pixels(auxiliary, 1, false, more))
                return result_;
            pixels = SaturatingAdd(pixels, more);
        }
        result_.pixels = pixels;
        // The sizes counted so far passed Hold one by one; this catches many small tiles that
        // together exceed the bound.
        if (pixels > kLargestJpegPixels) {
            // Named as the widest tile's width by the rows those pixels fill.
            const std::uint32_t width = widest_ > 0 ? widest_ : 1;
            const std::uint64_t rows = (pixels + width - 1) / width;
            result_.verdict = Verdict::TooManyPixels;
            result_.width = width;
            result_.height = rows > UINT32_MAX ? UINT32_MAX : static_cast<std::uint32_t>(rows);
        }
        return result_;
    }

  private:
    Measure Fail(Verdict verdict) {
        result_.verdict = verdict;
        return result_;
    }

    // Whether a claim of width x height is within the bound; refuses it otherwise.
    bool Hold(std::uint32_t width, std::uint32_t height) {
        // One side is widened first, since a 32-bit product of 65536 x 65536 would come out as 0.
        if (std::uint64_t{width} * height <= kLargestJpegPixels)
            return true;
        result_.verdict = Verdict::TooManyPixels;
        result_.width = width;
        result_.height = height;
        return false;
    }

    bool ReadItems(const Box& iinf) {
        if (iinf.end - iinf.content < 4)
            return false;
        // The entry count is only stepped over; the children are read until the box ends, whatever
        // number it claims.
        const std::size_t count_bytes = bytes_[iinf.content] == 0 ? 2 : 4;
        if (iinf.end - iinf.content < 4 + count_bytes)
            return false;
        Children children(bytes_, iinf.content + 4 + count_bytes, iinf.end);
        Box infe;
        while (children.Next(infe)) {
            if (infe.type != Type("infe") || infe.end - infe.content < 4)
                continue;
            const std::uint8_t version = bytes_[infe.content];
            if (version < 2)
                continue;  // no item type: not a picture the decoder takes
            const std::size_t id_bytes = version == 2 ? 2 : 4;
            // After version and flags come the ID, 2 bytes that are not used here, and the type:
            // 12 bytes in version 2, 14 in later ones.
            if (infe.end - infe.content < 4 + id_bytes + 2 + 4)
                return false;
            const auto id = static_cast<std::uint32_t>(Big(bytes_ + infe.content + 4, static_cast<int>(id_bytes)));
            // A second entry with the same ID replaces the type of the first.
            Item& item = items_[id];
            item.type = static_cast<std::uint32_t>(Big(bytes_ + infe.content + 4 + id_bytes + 2, 4));
        }
        return !children.Damaged();
    }

    bool ReadReferences(const Box& iref) {
        if (iref.end - iref.content < 4)
            return false;
        const int id_bytes = bytes_[iref.content] == 0 ? 2 : 4;
        Children children(bytes_, iref.content + 4, iref.end);
        Box reference;
        while (children.Next(reference)) {
            // 'dimg' runs from a derived picture to the pictures it is made of, 'auxl' from an
            // auxiliary image to the one it belongs to.
            const bool tiles = reference.type == Type("dimg");
            if (!tiles && reference.type != Type("auxl"))
                continue;
            if (reference.end - reference.content < static_cast<std::size_t>(id_bytes) + 2)
                return false;
            const auto from = static_cast<std::uint32_t>(Big(bytes_ + reference.content, id_bytes));
            const std::size_t count = Big(bytes_ + reference.content + id_bytes, 2);
            const std::size_t start = reference.content + id_bytes + 2;
            // Dividing the space left gives the number of whole IDs that fit: 7 bytes hold three
            // 2-byte IDs, so a count of 4 is refused.
            if ((reference.end - start) / id_bytes < count)
                return false;
            if (tiles) {
                // Several 'dimg' references from one item add up.
                items_[from].tiles.push_back({start, count, id_bytes});
            } else {
                // Stored the other way round, under the target, so that Run finds the primary
                // image's auxiliaries in its own entry.
                for (std::size_t i = 0; i < count; ++i)
                    items_[static_cast<std::uint32_t>(Big(bytes_ + start + i * id_bytes, id_bytes))]
                        .auxiliaries.push_back(from);
            }
        }
        return !children.Damaged();
    }

    bool ReadProperties(const Box& iprp) {
        // The 'ispe' sizes in 'ipco' by their index there (from 1); then each item's associations in 'ipma'.
        struct Size {
            bool ispe;
            std::uint32_t width, height;
        };
        std::vector<Size> properties;
        std::vector<Box> associations;
        Children children(bytes_, iprp.content, iprp.end);
        Box box;
        bool have_properties = false;
        while (children.Next(box)) {
            if (box.type == Type("ipco") && !have_properties) {
                have_properties = true;
                Children list(bytes_, box.content, box.end);
                Box property;
                while (list.Next(property)) {
                    // Properties of other types get a placeholder, because the associations count
                    // every property in the list.
                    Size size{false, 0, 0};
                    if (property.type == Type("ispe")) {
                        if (property.end - property.content < 12)
                            return false;
                        size = {true, static_cast<std::uint32_t>(Big(bytes_ + property.content + 4, 4)),
                                static_cast<std::uint32_t>(Big(bytes_ + property.content + 8, 4))};
                    }
                    properties.push_back(size);
                }
                if (list.Damaged())
                    return false;
            } else if (box.type == Type("ipma")) {
                // Set aside until the loop is done, so an 'ipma' that precedes the 'ipco' is still
                // resolved against the full list.
                associations.push_back(box);
            }
        }
        if (children.Damaged())
            return false;
        for (const Box& ipma : associations) {
            if (ipma.end - ipma.content < 8)
                return false;
            const std::uint8_t version = bytes_[ipma.content];
            // The lowest flag bit selects 2-byte associations instead of single bytes.
            const bool wide_index = (bytes_[ipma.content + 3] & 1) != 0;
            const int id_bytes = version < 1 ? 2 : 4;
            const std::uint64_t entries = Big(bytes_ + ipma.content + 4, 4);
            std::size_t at = ipma.content + 8;
            // The claimed count may run into billions, but an entry takes at least 3 bytes, so the
            // fit test below ends the loop by the end of the box.
            for (std::uint64_t e = 0; e < entries; ++e) {
                if (ipma.end - at < static_cast<std::size_t>(id_bytes) + 1)
                    return false;
                const auto id = static_cast<std::uint32_t>(Big(bytes_ + at, id_bytes));
                const std::size_t count = bytes_[at + id_bytes];
                at += id_bytes + 1;
                const std::size_t each = wide_index ? 2 : 1;
                if ((ipma.end - at) / each < count)
                    return false;
                for (std::size_t a = 0; a < count; ++a, at += each) {
                    // The top bit is a flag and not part of the index: a byte of 0x83 means
                    // property 3.
                    const std::uint64_t index = Big(bytes_ + at, static_cast<int>(each)) & (wide_index ? 0x7FFF : 0x7F);
                    // Indices start at 1, and 0 names no property, so it must be ruled out before
                    // the subtraction.
                    if (index == 0 || index > properties.size() || !properties[index - 1].ispe)
                        continue;
                    auto found = items_.find(id);
                    // The first 'ispe' associated with an item sets its size.
                    if (found == items_.end() || found->second.sized)
                        continue;
                    found->second.sized = true;
                    found->second.width = properties[index - 1].width;
                    found->second.height = properties[index - 1].height;
                }
            }
        }
        return true;
    }

    // Pictures of these types are built from other items, so their cost is that of their sources
    // and not their own area.
    static bool Derived(std::uint32_t type) {
        return type == Type("grid") || type == Type("iovl") || type == Type("iden");
    }

    // The pixels decoding item makes, into pixels; false once the file is refused (result_ says why).
    bool Pixels(std::uint32_t id, int depth, bool primary, std::uint64_t& pixels) {
        auto found = items_.find(id);
        if (found == items_.end()) {
            // A tile or an auxiliary image without an entry: the decoder refuses the file.
            pixels = 0;
            return true;
        }
        Item& item = found->second;
        // Comes before the loop and depth tests, so an item shared by many lists is descended into
        // once yet counted at each mention: a 512 x 512 tile named four times adds 1048576.
        if (item.state == 2) {
            pixels = item.pixels;
            return true;
        }
        // State 1 here means the item was reached again through its own sources, a loop that would
        // never end.
        if (item.state == 1 || depth > kDeepestDerivation) {
            result_.verdict = Verdict::Damaged;
            return false;
        }
        // Applies to derived items too, although their own area does not enter the sum.
        if (item.sized && !Hold(item.width, item.height))
            return false;
        // Has to be set before the descent, as this mark is what reveals a loop.
        item.state = 1;
        std::uint64_t total = 0;
        if (Derived(item.type)) {
            for (const Item::Targets& targets : item.tiles) {
                for (std::size_t i = 0; i < targets.count; ++i) {
                    const auto tile = static_cast<std::uint32_t>(
                        Big(bytes_ + targets.start + i * targets.id_bytes, targets.id_bytes));
                    std::uint64_t more = 0;
                    if (!Pixels(tile, depth + 1, false, more))
                        return false;
                    total = SaturatingAdd(total, more);
                }
            }
        } else if (item.sized) {
            total = std::uint64_t{item.width} * item.height;
            if (item.width > widest_)
                widest_ = item.width;
        } else if (!primary) {
            // Without a size the cost of a tile or auxiliary image is unknown, so the file is
            // refused rather than counted as 0.
            result_.verdict = Verdict::TileWithoutSize;
            return false;
        }
        // (A coded primary image without a size is left to the decoder's own refusal.)
        item.state = 2;
        item.pixels = total;
        pixels = total;
        return true;
    }

    const std::uint8_t* bytes_;
    std::size_t size_;
    std::unordered_map<std::uint32_t, Item> items_;
    std::uint32_t widest_ = 0;
    Measure result_;
};

}  // namespace

Measure MeasureHeifDecode(const ReadAt& read, std::uint64_t file_size) {
    Measure result;
    std::uint64_t position = 0;
    for (int boxes = 0; position < file_size; ++boxes) {
        // A file of countless tiny boxes would cost a read for each, hence the cap.
        if (boxes == kMostTopLevelBoxes || file_size - position < 8) {
            result.verdict = Verdict::Damaged;
            return result;
        }
        std::uint8_t header[16];
        // Takes a possible 64-bit size along in the same read, but asks for only 8 bytes when
        // fewer than 16 are left.
        const std::size_t header_bytes = file_size - position < 16 ? 8 : 16;
        if (!read(position, header, header_bytes)) {
            result.verdict = Verdict::Damaged;
            return result;
        }
        std::uint64_t size = Big(header, 4);
        std::uint64_t skip = 8;
        if (size == 1) {
            if (header_bytes < 16) {
                result.verdict = Verdict::Damaged;
                return result;
            }
            size = Big(header + 8, 8);
            skip = 16;
        } else if (size == 0) {
            size = file_size - position;
        }
        // A size below its header, such as 4, would let position creep or stand still; one beyond
        // the space left would carry it past the end of the file.
        if (size < skip || size > file_size - position) {
            result.verdict = Verdict::Damaged;
            return result;
        }
        if (std::memcmp(header + 4, "meta", 4) == 0) {
            // Tested before the allocation, which would otherwise follow whatever size the file
            // claims.
            if (size - skip > kLargestMetaBox) {
                result.verdict = Verdict::TooLarge;
                return result;
            }
            std::vector<std::uint8_t> meta(static_cast<std::size_t>(size - skip));
            if (!meta.empty() && !read(position + skip, meta.data(), meta.size())) {
                result.verdict = Verdict::Damaged;
                return result;
            }
            // The walk points into meta, which lives until Run has returned its result by value.
            // Empty content is refused there as damaged.
            return Walk(meta.data(), meta.size()).Run();
        }
        position += size;
    }
    return result;  // no 'meta': the decoder says what is missing
}

Measure MeasureHeifDecode(const std::uint8_t* bytes, std::size_t size) {
    return MeasureHeifDecode(
        [bytes, size](std::uint64_t offset, std::uint8_t* out, std::size_t count) {
            // The offset is tested first so that size - offset cannot wrap, and the count is then
            // compared without an addition that could overflow.
            if (offset > size || count > size - offset)
                return false;
            std::memcpy(out, bytes + offset, count);
            return true;
        },
        size);
}

}  // namespace heif
