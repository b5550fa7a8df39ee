// The HEIF decode measure over hand-built files: grids of huge or repeated tiles refused by the pixels they would
// decode, a real grid photo's tiles allowed, damaged box sizes refused, and the golden HEICs measured as they load.
#include "imaging/heif_boxes.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "imaging/heif_loader.h"
#include "platform/file_handle.h"
#include "support/jpeg_fixture.h"
#include "support/temp_folder.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// The low `count` bytes of the value, highest first, as box fields are stored: Put(out, 0x8001, 2)
// appends 80 01. Higher bits are dropped without notice, so an item id or a count written in two
// bytes has to stay at 65535 or below.
void Put(Bytes& out, std::uint64_t value, int count) {
    for (int i = count - 1; i >= 0; --i)
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

Bytes Join(const std::vector<Bytes>& parts) {
    Bytes out;
    for (const Bytes& part : parts)
        out.insert(out.end(), part.begin(), part.end());
    return out;
}

// The size field counts its own four bytes and the four of the type, hence the + 8. Exactly four
// characters of the type are taken, never its closing zero.
Bytes MakeBox(const char* type, const Bytes& content) {
    Bytes out;
    Put(out, content.size() + 8, 4);
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), content.begin(), content.end());
    return out;
}

// Version and flags go in as the first four bytes of the content, so the box is 12 bytes longer
// than what the caller passes.
Bytes FullBox(const char* type, std::uint8_t version, std::uint32_t flags, const Bytes& content) {
    Bytes head;
    Put(head, version, 1);
    Put(head, flags, 3);
    return MakeBox(type, Join({head, content}));
}

// 8 + 16 = 24 bytes, so the box that follows starts at offset 24; the cases below that patch or
// cut bytes by position rest on this length.
Bytes Ftyp() {
    return MakeBox("ftyp", {'h', 'e', 'i', 'c', 0, 0, 0, 0, 'm', 'i', 'f', '1', 'h', 'e', 'i', 'c'});
}

// An item left at width 0 gets neither an 'ispe' nor an 'ipma' entry, which is how the cases make
// a tile without a size.
struct Picture {
    std::uint32_t id;
    const char* type;
    std::uint32_t width = 0;  // 0: no 'ispe'
    std::uint32_t height = 0;
};

// A file's 'meta' content (after version and flags): the primary item, the items, their 'dimg' tiles (from, to
// list) and 'auxl' references, and an 'ispe' for each sized item.
Bytes MetaContent(std::uint32_t primary,
                  const std::vector<Picture>& pictures,
                  const std::vector<std::pair<std::uint32_t, std::vector<std::uint32_t>>>& tiles,
                  const std::vector<std::pair<std::uint32_t, std::uint32_t>>& auxiliaries = {}) {
    Bytes pitm_id;
    Put(pitm_id, primary, 2);
    Bytes entries;
    Put(entries, pictures.size(), 2);
    for (const Picture& picture : pictures) {
        // Version 2 of 'infe': a 16-bit id, a 16-bit protection index (0, not protected) and the
        // four-character item type.
        Bytes infe;
        Put(infe, picture.id, 2);
        Put(infe, 0, 2);
        infe.insert(infe.end(), picture.type, picture.type + 4);
        entries = Join({entries, FullBox("infe", 2, 0, infe)});
    }
    Bytes references;
    for (const auto& [from, to] : tiles) {
        // Version 0 of 'iref' has 16-bit ids and a 16-bit count, so one box lists at most 65535
        // tiles. An id may be listed repeatedly, and each listing is a tile to decode.
        Bytes dimg;
        Put(dimg, from, 2);
        Put(dimg, to.size(), 2);
        for (const std::uint32_t id : to)
            Put(dimg, id, 2);
        references = Join({references, MakeBox("dimg", dimg)});
    }
    for (const auto& [from, to] : auxiliaries) {
        // The reference runs from the auxiliary image to its picture: {2, 1} makes item 2 an
        // auxiliary of item 1.
        Bytes auxl;
        Put(auxl, from, 2);
        Put(auxl, 1, 2);
        Put(auxl, to, 2);
        references = Join({references, MakeBox("auxl", auxl)});
    }
    // One leading property that is not a size, so indices are not all their position.
    Bytes properties = MakeBox("hvcC", Bytes(4, 0));
    Bytes ipma;
    // 'ipma' states its entry count up front, so this has to count the same items the loop below
    // does not skip.
    std::uint32_t sized = 0;
    for (const Picture& picture : pictures)
        sized += picture.width > 0 ? 1 : 0;
    Put(ipma, sized, 4);
    // Property indices start at 1 and 'hvcC' holds that one, so the first 'ispe' is 2. Each sized
    // item gets its own 'ispe', even when the sizes are equal.
    std::uint32_t index = 2;
    for (const Picture& picture : pictures) {
        if (picture.width == 0)
            continue;
        Bytes ispe;
        Put(ispe, picture.width, 4);
        Put(ispe, picture.height, 4);
        properties = Join({properties, FullBox("ispe", 0, 0, ispe)});
        Put(ipma, picture.id, 2);
        Put(ipma, 2, 1);
        Put(ipma, 0x8001, 2);  // the essential 'hvcC', 15-bit indices
        Put(ipma, index++, 2);
    }
    return Join({FullBox("hdlr", 0, 0, Bytes(20, 0)), FullBox("pitm", 0, 0, pitm_id), FullBox("iinf", 0, 0, entries),
                 FullBox("iref", 0, 0, references),
                 MakeBox("iprp", Join({MakeBox("ipco", properties), FullBox("ipma", 0, 1, ipma)}))});
}

// There is no 'iloc' and 'mdat' is all zeros, so the file has no picture to decode; what the tests
// see comes from the box structure alone.
Bytes File(const Bytes& meta_content) {
    return Join({Ftyp(), FullBox("meta", 0, 0, meta_content), MakeBox("mdat", Bytes(16, 0))});
}

// A grid (item 1) of the given canvas over tiles 2.. of one size, referenced in order.
Bytes GridFile(std::uint32_t canvas_width,
               std::uint32_t canvas_height,
               std::uint32_t tile_width,
               std::uint32_t tile_height,
               std::uint32_t tiles,
               std::uint32_t references) {
    std::vector<Picture> pictures = {{1, "grid", canvas_width, canvas_height}};
    std::vector<std::uint32_t> to;
    for (std::uint32_t t = 0; t < tiles; ++t)
        pictures.push_back({2 + t, "hvc1", tile_width, tile_height});
    // With more references than tiles the ids wrap round: 1 tile and 65535 references list item 2
    // 65535 times. `tiles` must not be 0 when there are references.
    for (std::uint32_t r = 0; r < references; ++r)
        to.push_back(2 + r % tiles);
    return File(MetaContent(1, pictures, {{1, to}}));
}

// Width and height are compared only for TooManyPixels and pixels only for Within; the zeros in
// the other rows are fillers.
struct Case {
    const char* name;
    Bytes bytes;
    heif::Verdict verdict;
    std::uint32_t width;  // the claim a refusal names
    std::uint32_t height;
    std::uint64_t pixels;  // for a file within the bound
};

std::vector<Case> Cases() {
    using heif::Verdict;
    std::vector<Case> cases;
    // 12,582,912 pixels against the canvas's 12,192,768: the expected figure is that of the whole
    // tiles, overhang included.
    cases.push_back({"a phone's grid: 8 x 6 tiles of 512 overhanging a 4032 x 3024 canvas",
                     GridFile(4032, 3024, 512, 512, 48, 48), Verdict::Within, 0, 0, 48ull * 512 * 512});
    // 2 x 8000 x 10000 = 160,000,000, which is still allowed; the case two below adds one row to
    // each tile and gets 160,016,000.
    cases.push_back({"tiles whose sum is the bound itself", GridFile(16000, 10000, 8000, 10000, 2, 2), Verdict::Within,
                     0, 0, 160000000});
    // One tile alone is 1,073,741,824 pixels, so the claim is that tile's own size, not a sum over
    // the four.
    cases.push_back({"a small grid of tiles claiming 32768 x 32768", GridFile(64, 64, 32768, 32768, 4, 4),
                     Verdict::TooManyPixels, 32768, 32768, 0});
    // When only the sum is too large, the claim is the tile's width by the heights stacked: 2 x
    // 10001 = 20002.
    cases.push_back({"tiles each within the bound, together above it", GridFile(16000, 10000, 8000, 10001, 2, 2),
                     Verdict::TooManyPixels, 8000, 20002, 0});
    cases.push_back({"one tile referenced 65535 times (the most one reference box holds)",
                     GridFile(512, 512, 512, 512, 1, 65535), Verdict::TooManyPixels, 512, 512u * 65535, 0});
    // The one tile is small; the canvas by itself is 160,020,000 pixels.
    cases.push_back(
        {"a canvas above the bound", GridFile(20000, 8001, 512, 512, 1, 1), Verdict::TooManyPixels, 20000, 8001, 0});
    cases.push_back({"a plain coded image", File(MetaContent(5, {{5, "hvc1", 4032, 3024}}, {})), Verdict::Within, 0, 0,
                     4032ull * 3024});
    cases.push_back({"an alpha image far larger than its picture",
                     File(MetaContent(1, {{1, "hvc1", 1000, 1000}, {2, "hvc1", 32768, 32768}}, {}, {{2, 1}})),
                     Verdict::TooManyPixels, 32768, 32768, 0});
    // The identity lists the grid twice and the grid lists its tile 400 times. One pass is
    // 104,857,600 pixels and within the bound, two are 209,715,200, so a grid has to count each
    // time it is reached.
    cases.push_back({"an identity over a grid of a repeated tile",
                     File(MetaContent(1, {{1, "iden", 512, 512}, {2, "grid", 512, 512}, {3, "hvc1", 512, 512}},
                                      {{1, {2, 2}}, {2, std::vector<std::uint32_t>(400, 3)}})),
                     Verdict::TooManyPixels, 512, 800 * 512, 0});
    // Following the references without a limit would never end here.
    cases.push_back({"grids referencing each other",
                     File(MetaContent(1, {{1, "grid", 512, 512}, {2, "grid", 512, 512}}, {{1, {2}}, {2, {1}}})),
                     Verdict::Damaged, 0, 0, 0});
    cases.push_back({"a tile without a size", File(MetaContent(1, {{1, "grid", 512, 512}, {2, "hvc1"}}, {{1, {2}}})),
                     Verdict::TileWithoutSize, 0, 0, 0});
    // The primary item is 9 and the file has only item 1: nothing to measure, so 0 pixels and no
    // refusal.
    cases.push_back(
        {"no primary item entry", File(MetaContent(9, {{1, "hvc1", 512, 512}}, {})), Verdict::Within, 0, 0, 0});

    // Box sizes: 64-bit, 0 (to the end), and lying ones.
    const Bytes content = MetaContent(1, {{1, "hvc1", 300, 200}}, {});
    // A size field of 1 puts the real size in eight bytes after the type. The + 20 is 4 for the
    // size field, 4 for the type, 8 for the long size and 4 for version and flags.
    Bytes large = Ftyp();
    Put(large, 1, 4);
    large.insert(large.end(), {'m', 'e', 't', 'a'});
    Put(large, content.size() + 20, 8);
    Put(large, 0, 4);
    large.insert(large.end(), content.begin(), content.end());
    cases.push_back({"a 64-bit 'meta' size", large, Verdict::Within, 0, 0, 60000});
    // No 'mdat' follows, as a box of size 0 takes in everything up to the end of the file.
    Bytes to_end = Join({Ftyp(), FullBox("meta", 0, 0, content)});
    to_end[24] = to_end[25] = to_end[26] = to_end[27] = 0;
    cases.push_back({"a 'meta' of size 0 running to the end", to_end, Verdict::Within, 0, 0, 60000});
    // Offsets in this file: 'ftyp' at 0, the 'meta' size at 24, its type at 28, version and flags
    // at 32, the 'hdlr' size at 36.
    const Bytes good = File(content);
    cases.push_back({"cut inside 'meta'", Bytes(good.begin(), good.begin() + 60), Verdict::Damaged, 0, 0, 0});
    // 28 bytes leave the size field of 'meta' but not its type.
    cases.push_back(
        {"cut inside a top-level header", Bytes(good.begin(), good.begin() + 28), Verdict::Damaged, 0, 0, 0});
    // The size goes from 0x00AF (175) to 0x01F0 (496), so 'meta' would end at 520 in a file of 223
    // bytes.
    Bytes lying_meta = good;
    lying_meta[27] = 0xF0;  // 'meta' claims 240 more bytes than its own
    lying_meta[26] += 1;
    cases.push_back({"'meta' larger than the file", lying_meta, Verdict::Damaged, 0, 0, 0});
    Bytes lying_child = good;
    // The 'hdlr' inside 'meta' claims 4 GB.
    lying_child[36] = lying_child[37] = lying_child[38] = 0xFF;
    cases.push_back({"a child larger than 'meta'", lying_child, Verdict::Damaged, 0, 0, 0});
    Bytes short_box = good;
    short_box[0] = short_box[1] = short_box[2] = 0;
    short_box[3] = 4;
    cases.push_back({"a box smaller than its header", short_box, Verdict::Damaged, 0, 0, 0});
    // From the 'd' of the type, the four letters are followed by the two-byte source id and then
    // the count, hence i + 6 and i + 7.
    Bytes many_counts = File(MetaContent(1, {{1, "grid", 512, 512}, {2, "hvc1", 512, 512}}, {{1, {2}}}));
    // The 'dimg' box claims 65535 references where it holds one.
    for (std::size_t i = 0; i + 4 <= many_counts.size(); ++i)
        if (std::string(many_counts.begin() + i, many_counts.begin() + i + 4) == "dimg")
            many_counts[i + 6] = many_counts[i + 7] = 0xFF;
    cases.push_back({"a reference count past its box", many_counts, Verdict::Damaged, 0, 0, 0});
    return cases;
}

TEST(MeasureHeifDecode, HoldsTheTilesDecodedToTheBoundAndRefusesBoxesThatDoNotFit) {
    for (const Case& c : Cases()) {
        SCOPED_TRACE(c.name);
        const heif::Measure measure = heif::MeasureHeifDecode(c.bytes.data(), c.bytes.size());
        EXPECT_EQ(measure.verdict, c.verdict);
        if (c.verdict == heif::Verdict::TooManyPixels) {
            EXPECT_EQ(measure.width, c.width);
            EXPECT_EQ(measure.height, c.height);
        }
        if (c.verdict == heif::Verdict::Within) {
            EXPECT_EQ(measure.pixels, c.pixels);
        }
    }
}

TEST(MeasureHeifDecode, GoldenPhotosAreMeasuredByTheirTiles) {
    // turned-6.heic is a grid of one 243 x 163 tile; mirrored-2.heic a coded image.
    for (const char* name : {"turned-6.heic", "mirrored-2.heic"}) {
        SCOPED_TRACE(name);
        const Bytes bytes = testing_support::ReadBytes(std::string(TAVIREL_GOLDEN_DIR) + "/" + name);
        const heif::Measure measure = heif::MeasureHeifDecode(bytes.data(), bytes.size());
        EXPECT_EQ(measure.verdict, heif::Verdict::Within);
        // Loose limits, enough to tell a measured photo from one whose size was not found; the 243
        // x 163 tile is 39,609 pixels.
        EXPECT_GT(measure.pixels, 0u);
        EXPECT_LT(measure.pixels, 1000000u);
    }
}

// Each refusal has to come out as a single message, with the raster left invalid. The first text's
// 512 x 33553920 is 17,179,607,040 pixels, and the tenth of a megapixel is expected rounded up, to
// 17179.7.
TEST(MeasureHeifDecode, TheLoadRefusesWithAMessageBeforeDecoding) {
    const struct {
        Bytes bytes;
        const char* text;
    } refusals[] = {
        {GridFile(512, 512, 512, 512, 1, 65535),
         "The picture is 512 x 33553920 pixels (17179.7 megapixels); photos of up to 160 megapixels can be opened."},
        {File(MetaContent(1, {{1, "grid", 512, 512}, {2, "grid", 512, 512}}, {{1, {2}}, {2, {1}}})),
         "The HEIF file is damaged: its boxes do not fit in one another."},
        {File(MetaContent(1, {{1, "grid", 512, 512}, {2, "hvc1"}}, {{1, {2}}})),
         "The HEIF file's picture has no size."},
    };
    testing_support::TempFolder folder;
    for (const auto& refusal : refusals) {
        SCOPED_TRACE(refusal.text);
        // A new recorder for each file, set up before the load, so that the count of one below is
        // this file's alone.
        testing_support::MessageRecorder recorder;
        const std::string path = folder.File("photo.heic");
        testing_support::WriteBytes(path, refusal.bytes);
        platform::ScopedFile file(platform::OpenExistingFile(path.c_str(), platform::FileAccess::Read));
        ASSERT_TRUE(file.IsOpen());
        CRasterImage raster;
        std::int32_t width = 0, height = 0;
        EXPECT_EQ(LoadHeif(file.Get(), raster, photo::PictureSize::Fitted, Rotation::Upright, width, height),
                  FittedLoad::Unreadable);
        EXPECT_FALSE(raster.IsValid());
        // An ASSERT, since messages[0] is read next and must exist.
        ASSERT_EQ(recorder.messages.size(), 1u);
        EXPECT_EQ(recorder.messages[0].text, refusal.text);
        EXPECT_EQ(recorder.messages[0].caption, "HEIF Library Error");
    }
}

}  // namespace
